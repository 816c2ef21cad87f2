#include "shrink.h"

#include <algorithm>
#include <cstring>

namespace lorvex {

int shown_per_set_bound(const CoverState& st) {
  std::int64_t most = 0;
  for (int s = 0; s < st.nsets; ++s)
    most = std::max(most, st.offset[s + 1] - st.offset[s] - st.set_uncovered[s]);
  return static_cast<int>(most);  // a set's tuple space is below 2^31
}

void shrink_record(ShrinkSearch& w, const CoverState& st) {
  if (st.uncovered != 0 || (w.best_n >= 0 && w.n >= w.best_n)) return;
  const std::size_t cells = static_cast<std::size_t>(w.n) * w.k;
  if (cells) std::memcpy(w.best, w.rows, cells * sizeof(int));
  if (w.n) std::memcpy(w.best_origin, w.origin, w.n * sizeof(int));
  w.best_n = w.n;
}

// Takes a row out of the complete working suite: the row that alone shows
// the fewest tuples (ties at random), or with `loose` the better of two
// rows drawn at random, for a fresh start. Its tuples become uncovered.
static void eliminate_row(ShrinkSearch& w, CoverState& st, Rng& rng,
                          bool loose) {
  const int k = w.k;
  int pick = 0, ties = 0, fewest = -1;
  for (int r = 0; r < w.n; ++r) {
    const int* row = w.rows + static_cast<std::ptrdiff_t>(r) * k;
    int unique = 0;
    for (int s = 0; s < st.nsets; ++s) {
      const int u = tuple_index(st, s, row, 1);
      unique += u >= 0 && count(st, s, u) == 1;
    }
    w.unique_count[r] = unique;
    if (fewest < 0 || unique < fewest) {
      fewest = unique;
      pick = r;
      ties = 1;
    } else if (unique == fewest &&
               rng.below(static_cast<std::uint64_t>(++ties)) == 0) {
      pick = r;
    }
  }
  if (loose) {
    const int a = static_cast<int>(rng.below(static_cast<std::uint64_t>(w.n)));
    const int b = static_cast<int>(rng.below(static_cast<std::uint64_t>(w.n)));
    pick = w.unique_count[a] <= w.unique_count[b] ? a : b;
  }
  int* row = w.rows + static_cast<std::ptrdiff_t>(pick) * k;
  remove_row(st, row, 1);
  // The rows after it move up one place, keeping their order.
  const std::size_t after = static_cast<std::size_t>(w.n - 1 - pick) * k;
  std::memmove(row, row + k, after * sizeof(int));
  std::int64_t* stamp = w.stamp + static_cast<std::ptrdiff_t>(pick) * k;
  std::memmove(stamp, stamp + k, after * sizeof(std::int64_t));
  std::memmove(w.origin + pick, w.origin + pick + 1,
               static_cast<std::size_t>(w.n - 1 - pick) * sizeof(int));
  --w.n;
  w.low_mark = st.uncovered;
  w.removed_at = w.step;
}

// The repair has run for its patience without success: back to the best
// suite, and another row out of it.
static void restart(ShrinkSearch& w, CoverState& st, Rng& rng) {
  const int k = w.k;
  for (int r = 0; r < w.n; ++r)
    remove_row(st, w.rows + static_cast<std::ptrdiff_t>(r) * k, 1);
  w.n = w.best_n;
  const std::size_t cells = static_cast<std::size_t>(w.n) * k;
  std::copy(w.best, w.best + cells, w.rows);
  std::copy(w.best_origin, w.best_origin + w.n, w.origin);
  std::fill(w.stamp, w.stamp + cells, INT64_MIN / 2);
  for (int r = 0; r < w.n; ++r)
    add_row(st, w.rows + static_cast<std::ptrdiff_t>(r) * k, 1);
  eliminate_row(w, st, rng, true);
}

// An uncovered tuple chosen uniformly: its set, written to *set, and the
// symbols of its columns in set order.
static int pick_uncovered(const CoverState& st, Rng& rng, int* vals) {
  const std::uint64_t top = static_cast<std::uint64_t>(
      std::min<std::int64_t>(st.uncovered, std::int64_t{1} << 31));
  std::int64_t idx = static_cast<std::int64_t>(rng.below(top));
  int s = 0;
  while (idx >= st.set_uncovered[s]) idx -= st.set_uncovered[s++];
  const tuple_count* c = st.count + st.offset[s];
  int u = 0;
  for (;; ++u)
    if (c[u] == 0 && idx-- == 0) break;
  const int* sc = st.cols + static_cast<std::ptrdiff_t>(s) * st.t;
  const int* sm = st.place + static_cast<std::ptrdiff_t>(s) * st.t;
  for (int i = 0; i < st.t; ++i) vals[i] = (u / sm[i]) % st.vs[sc[i]];
  return s;
}

// Change in uncovered tuples if entries changed[0 .. nc-1] of row (stride
// 1) took new_vals, the state unchanged. A set through several changed
// columns counts once, at the first of them in the list. cand and mark are
// k entries of scratch; mark must be all zero and is left so.
static std::int64_t move_delta(const CoverState& st, const int* row,
                               const int* changed, const int* new_vals, int nc,
                               int* cand, unsigned char* mark, int* fragile) {
  const int k = st.k, t = st.t;
  std::copy(row, row + k, cand);
  for (int i = 0; i < nc; ++i) {
    cand[changed[i]] = new_vals[i];
    mark[changed[i]] = static_cast<unsigned char>(i + 1);
  }
  std::int64_t delta = 0;
  int frag = 0;
  for (int i = 0; i < nc; ++i) {
    const int c = changed[i];
    const int* sets = st.col_set + static_cast<std::ptrdiff_t>(c) * st.per_col;
    for (int q = 0; q < st.per_col; ++q) {
      const int s = sets[q];
      const int* sc = st.cols + static_cast<std::ptrdiff_t>(s) * t;
      const int* sm = st.place + static_cast<std::ptrdiff_t>(s) * t;
      // Old and new tuple indices in one pass; -1 once an entry is NA. A
      // set through a changed column earlier in the list was counted there.
      int old = 0, now = 0;
      bool seen = false;
      for (int p = 0; p < t; ++p) {
        const int j = sc[p];
        seen |= mark[j] != 0 && mark[j] <= i;
        const int a = row[j], b = cand[j];
        old = (old < 0 || a < 0) ? -1 : old + a * sm[p];
        now = (now < 0 || b < 0) ? -1 : now + b * sm[p];
      }
      if (seen) continue;
      const tuple_count* cnt = st.count + st.offset[s];
      if (old >= 0) {
        delta += cnt[old] == 1;
        frag += cnt[old] == 2;
      }
      if (now >= 0) {
        delta -= cnt[now] == 0;
        frag -= cnt[now] == 1;
      }
    }
  }
  for (int i = 0; i < nc; ++i) mark[changed[i]] = 0;
  *fragile = frag;
  return delta;
}

// One move of the repair: an uncovered tuple at random is made shown by
// the row where that costs least.
static void repair_move(ShrinkSearch& w, CoverState& st, Rng& rng) {
  const int k = w.k, t = st.t;
  const int s = pick_uncovered(st, rng, w.tuple_vals);
  const int* sc = st.cols + static_cast<std::ptrdiff_t>(s) * t;
  const bool all = w.n <= w.sample;
  const int tries = all ? w.n : w.sample;
  const std::int64_t fresh = w.step - w.tenure;

  int best_row = -1, best_nc = 0, ties = 0, fallback = -1;
  std::int64_t best_delta = 0;
  int best_frag = 0, frag = 0;
  const int from = static_cast<int>(rng.below(static_cast<std::uint64_t>(w.n)));
  for (int i = 0; i < tries; ++i) {
    if (best_row >= 0 && best_delta < 0) break;
    const int r = all ? (from + i < w.n ? from + i : from + i - w.n)
                      : static_cast<int>(rng.below(static_cast<std::uint64_t>(w.n)));
    const int* row = w.rows + static_cast<std::ptrdiff_t>(r) * k;
    const std::int64_t* stamp = w.stamp + static_cast<std::ptrdiff_t>(r) * k;
    int nc = 0;
    bool tabu = false;
    for (int p = 0; p < t; ++p) {
      if (row[sc[p]] == w.tuple_vals[p]) continue;
      w.changed[nc] = sc[p];
      w.new_vals[nc++] = w.tuple_vals[p];
      tabu |= stamp[sc[p]] > fresh;
    }
    // Rows that differ in every column of the set are the costliest to
    // change and seldom the best; most of them are passed over.
    if (nc == t && t > 1 &&
        rng.below(1000) >= static_cast<std::uint64_t>(w.full_rate))
      continue;
    const std::int64_t d =
        move_delta(st, row, w.changed, w.new_vals, nc, w.cand, w.mark, &frag);
    if (!w.use_frag) frag = 0;
    if (tabu && st.uncovered + d >= w.low_mark) {
      if (fallback < 0) fallback = r;
      continue;
    }
    if (best_row < 0 || d < best_delta || (d == best_delta && frag < best_frag)) {
      best_delta = d;
      best_frag = frag;
      ties = 1;
    } else if (d > best_delta || frag > best_frag ||
               rng.below(static_cast<std::uint64_t>(++ties)) != 0) {
      continue;
    }
    best_row = r;
    best_nc = nc;
    std::copy(w.changed, w.changed + nc, w.best_changed);
    std::copy(w.new_vals, w.new_vals + nc, w.best_vals);
  }
  if (best_row < 0) {  // every row tried is tabu, or none was tried
    best_row = fallback >= 0
                   ? fallback
                   : static_cast<int>(rng.below(static_cast<std::uint64_t>(w.n)));
    const int* row = w.rows + static_cast<std::ptrdiff_t>(best_row) * k;
    best_nc = 0;
    for (int p = 0; p < t; ++p)
      if (row[sc[p]] != w.tuple_vals[p]) {
        w.best_changed[best_nc] = sc[p];
        w.best_vals[best_nc++] = w.tuple_vals[p];
      }
  }
  int* row = w.rows + static_cast<std::ptrdiff_t>(best_row) * k;
  std::int64_t* stamp = w.stamp + static_cast<std::ptrdiff_t>(best_row) * k;
  const int o = w.origin[best_row];
  for (int i = 0; i < best_nc; ++i) {
    const int c = w.best_changed[i], v = w.best_vals[i];
    set_entry(st, row, 1, c, v);
    stamp[c] = w.step;
    if (o >= 0) {
      const int e = w.x[static_cast<std::ptrdiff_t>(o) * k + c];
      if (e >= 0 && e != v) w.origin[best_row] = -1;
    }
  }
  w.low_mark = std::min(w.low_mark, st.uncovered);
}

std::int64_t shrink_run(ShrinkSearch& w, CoverState& st, Rng& rng,
                        std::int64_t steps) {
  std::int64_t done = 0;
  while (done < steps) {
    if (st.uncovered == 0) {
      shrink_record(w, st);
      if (w.n <= w.lower) break;
      eliminate_row(w, st, rng, false);
    } else if (w.patience > 0 && w.step - w.removed_at > w.patience &&
               w.best_n == w.n + 1) {
      restart(w, st, rng);
    } else if (w.n == 0) {
      break;  // tuples to show and no row to show them: nothing to try
    } else {
      repair_move(w, st, rng);
    }
    ++done;
    ++w.step;
  }
  return done;
}

}  // namespace lorvex
