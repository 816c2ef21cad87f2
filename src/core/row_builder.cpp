#include "row_builder.h"
#include "constrained_cover.h"

#include <algorithm>

namespace lorvex {

// Under constraints: whether the candidate row (stride 1, open entries
// negative) can still be completed to a valid run. The witness answers
// at once when it agrees with every fixed entry of a constrained column
// (the others take any symbol); otherwise the complete search does, and
// its completion becomes the witness.
static bool still_extendable(const CoverState& st, RowBuilder& b,
                             const int* row) {
  bool agrees = true;
  for (int j = 0; j < st.k && agrees; ++j)
    agrees = row[j] < 0 || b.forbid->voff[j] < 0 || row[j] == b.witness[j];
  if (agrees) return true;
  if (constraint_extendable(*b.fs, row, b.trial) != Extend::yes) return false;
  std::copy(b.trial, b.trial + st.k, b.witness);
  return true;
}

// The symbol of most gain (b.density) for column j, ties at random, among
// those not ruled out (a density below 0).
static int top_symbol(const RowBuilder& b, Rng& rng, int v) {
  int pick = 0, ties = 0;
  double top = -1;
  for (int a = 0; a < v; ++a) {
    const double g = b.density[a];
    if (g > top) {
      top = g;
      pick = a;
      ties = 1;
    } else if (g == top && g >= 0 &&
               rng.below(static_cast<std::uint64_t>(++ties)) == 0) {
      pick = a;
    }
  }
  return pick;
}

// Under constraints, the symbol of most gain for the open constrained
// column j of the candidate that keeps it completable: the first choice
// `pick` unless a forbidden combination or the search rules it out, then
// the next best. The witness's own symbol always qualifies.
static int valid_symbol(const CoverState& st, RowBuilder& b, Rng& rng,
                        int* out, int j, int pick) {
  for (;;) {
    if (pick == b.witness[j]) return pick;
    if (!completes_combination(*b.forbid, out, j, pick)) {
      out[j] = pick;
      const bool ok = still_extendable(st, b, out);
      out[j] = -1;
      if (ok) return pick;
    }
    b.density[pick] = -2;
    pick = top_symbol(b, rng, st.vs[j]);
    if (b.density[pick] < 0) return b.witness[j];
  }
}

// Sets the open columns of set s in row (stride 1) to an uncovered tuple of
// s that agrees with the row's fixed entries there, chosen from a random
// starting point among the combinations of the open columns. False when
// the set has no open column or no such tuple.
static bool seed_from_set(const CoverState& st, RowBuilder& b, Rng& rng,
                          int s, int* row) {
  const int t = st.t;
  const int* sc = st.cols + static_cast<std::ptrdiff_t>(s) * t;
  const int* sm = st.place + static_cast<std::ptrdiff_t>(s) * t;
  int base = 0, nfree = 0;
  std::int64_t combos = 1;
  for (int i = 0; i < t; ++i) {
    const int e = row[sc[i]];
    if (e < 0) {
      b.free_pos[nfree++] = i;
      combos *= st.vs[sc[i]];
    } else {
      base += e * sm[i];
    }
  }
  if (nfree == 0) return false;
  const tuple_count* c = st.count + st.offset[s];
  const std::int64_t start = static_cast<std::int64_t>(
      rng.below(static_cast<std::uint64_t>(combos)));
  int refused = 0;
  for (std::int64_t i = 0; i < combos; ++i) {
    std::int64_t code = (start + i) % combos;
    int u = base;
    for (int f = 0; f < nfree; ++f) {
      const int p = b.free_pos[f], v = st.vs[sc[p]];
      u += static_cast<int>(code % v) * sm[p];
      code /= v;
    }
    if (c[u] != 0) continue;
    code = (start + i) % combos;
    for (int f = 0; f < nfree; ++f) {
      const int p = b.free_pos[f], v = st.vs[sc[p]];
      row[sc[p]] = static_cast<int>(code % v);
      code /= v;
    }
    if (!b.forbid || still_extendable(st, b, row)) return true;
    for (int f = 0; f < nfree; ++f) row[sc[b.free_pos[f]]] = -1;
    // An uncovered tuple is valid alone; one the fixed entries rule out
    // is passed over, a few times at most.
    if (++refused == 8) return false;
  }
  return false;
}

// Seeds the row with an uncovered tuple: from a set with the most uncovered
// tuples when `largest`, else from the first set with one, in cyclic order
// from a random set, that the row's fixed entries allow.
static void seed_row(const CoverState& st, RowBuilder& b, Rng& rng,
                     bool largest, int* row) {
  if (largest) {
    int top = -1;
    for (int s = 0; s < st.nsets; ++s)
      if (st.set_uncovered[s] > 0 &&
          (top < 0 || st.set_uncovered[s] > st.set_uncovered[top]))
        top = s;
    if (top >= 0 && seed_from_set(st, b, rng, top, row)) return;
  }
  const int from = static_cast<int>(rng.below(static_cast<std::uint64_t>(st.nsets)));
  for (int i = 0; i < st.nsets; ++i) {
    const int s = from + i < st.nsets ? from + i : from + i - st.nsets;
    if (st.set_uncovered[s] > 0 && seed_from_set(st, b, rng, s, row)) return;
  }
}

void marginal_offsets(const CoverState& st, RowBuilder& b) {
  std::int64_t off = 0;
  for (int s = 0; s < st.nsets; ++s) {
    b.marg_off[s] = off;
    const int* sc = st.cols + static_cast<std::ptrdiff_t>(s) * st.t;
    for (int p = 0; p < st.t; ++p) off += st.vs[sc[p]];
  }
  b.marg_off[st.nsets] = off;
}

// Adds `by` to the marginals of tuple u of set s, one entry per position.
static inline void add_marginals(const CoverState& st, RowBuilder& b, int s,
                                 int u, int by) {
  const int* sc = st.cols + static_cast<std::ptrdiff_t>(s) * st.t;
  int* m = b.marg + b.marg_off[s];
  for (int p = 0; p < st.t; ++p) {
    const int v = st.vs[sc[p]];
    m[u % v] += by;
    u /= v;
    m += v;
  }
}

void count_marginals(const CoverState& st, RowBuilder& b) {
  std::fill(b.marg, b.marg + b.marg_off[st.nsets], 0);
  for (int s = 0; s < st.nsets; ++s) {
    if (st.set_uncovered[s] == 0) continue;
    const tuple_count* c = st.count + st.offset[s];
    const int T = static_cast<int>(st.offset[s + 1] - st.offset[s]);
    for (int u = 0; u < T; ++u)
      if (c[u] == 0) add_marginals(st, b, s, u, 1);
  }
}

void uncount_row(const CoverState& st, RowBuilder& b, const int* row,
                 std::ptrdiff_t stride) {
  for (int s = 0; s < st.nsets; ++s) {
    const int u = tuple_index(st, s, row, stride);
    if (u >= 0 && st.count[st.offset[s] + u] == 1) add_marginals(st, b, s, u, -1);
  }
}

// How much a tuple of a set with u uncovered tuples counts. Every row shows
// one tuple of each set, so a set with many uncovered tuples bounds the
// rows still needed; favouring its tuples, by the square of its count,
// keeps the largest sets (in mixed-level suites, the pairs of the two
// largest factors) progressing by one tuple in nearly every row.
static inline double set_weight(int u) {
  return static_cast<double>(u) * static_cast<double>(u);
}

static void density_gains(const CoverState& st, RowBuilder& b, const int* row,
                          int col, double* gain) {
  const int v = st.vs[col], t = st.t;
  std::fill(gain, gain + v, 0.0);
  const int* sets = st.col_set + static_cast<std::ptrdiff_t>(col) * st.per_col;
  const int* pos = st.col_pos + static_cast<std::ptrdiff_t>(col) * st.per_col;
  for (int i = 0; i < st.per_col; ++i) {
    const int s = sets[i];
    if (st.set_uncovered[s] == 0) continue;
    const int* sc = st.cols + static_cast<std::ptrdiff_t>(s) * t;
    const int* sm = st.place + static_cast<std::ptrdiff_t>(s) * t;
    const int p = pos[i];
    int base = 0, nfree = 0, fpos = -1;
    std::int64_t before_p = 0;  // marginals of the positions before p
    double combos = 1;
    for (int q = 0; q < t; ++q) {
      if (q < p) before_p += st.vs[sc[q]];
      if (q == p) continue;
      const int e = row[sc[q]];
      if (e < 0) {
        ++nfree;
        fpos = q;
        combos *= st.vs[sc[q]];
      } else {
        base += e * sm[q];
      }
    }
    const tuple_count* c = st.count + st.offset[s] + base;
    const int m = sm[p];
    const double w = set_weight(st.set_uncovered[s]) / combos;
    if (nfree == 0) {
      for (int a = 0; a < v; ++a) gain[a] += (c[a * m] == 0) * w;
    } else if (nfree == 1) {
      const int fm = sm[fpos], fv = st.vs[sc[fpos]];
      for (int a = 0; a < v; ++a) {
        int open = 0;
        for (int d = 0; d < fv; ++d) open += c[a * m + d * fm] == 0;
        gain[a] += open * w;
      }
    } else if (nfree == t - 1) {
      const int* mg = b.marg + b.marg_off[s] + before_p;
      for (int a = 0; a < v; ++a) gain[a] += mg[a] * w;
    }
  }
}

// One candidate from the template: seed, then the open columns in random
// order, each given a symbol of most gain with the columns set before it.
static std::int64_t build_row(const CoverState& st, RowBuilder& b, Rng& rng,
                              const int* tmpl, bool largest, int* out) {
  const int k = st.k;
  std::copy(tmpl, tmpl + k, out);
  if (b.forbid) std::copy(b.tmpl_witness, b.tmpl_witness + k, b.witness);
  if (st.uncovered > 0) seed_row(st, b, rng, largest, out);
  int nopen = 0;
  for (int j = 0; j < k; ++j)
    if (out[j] < 0) b.order[nopen++] = j;
  shuffle(b.order, nopen, rng);
  if (b.weight && largest) {
    // Columns with the most uncovered tuples through them first; the
    // shuffle above breaks ties at random.
    const std::int64_t* w = b.weight;
    std::stable_sort(b.order, b.order + nopen,
                     [w](int a, int c) { return w[a] > w[c]; });
  }
  for (int i = 0; i < nopen; ++i) {
    const int j = b.order[i];
    const int v = st.vs[j];
    if (b.marg) {
      density_gains(st, b, out, j, b.density);
    } else {
      entry_gains(st, out, 1, j, b.gain);
      for (int a = 0; a < v; ++a) b.density[a] = static_cast<double>(b.gain[a]);
    }
    int pick = top_symbol(b, rng, v);
    if (b.forbid && b.forbid->voff[j] >= 0)
      pick = valid_symbol(st, b, rng, out, j, pick);
    out[j] = pick;
  }
  return row_gain(st, out, 1);
}

std::int64_t best_row(const CoverState& st, RowBuilder& b, Rng& rng,
                      const int* tmpl, int ncand, int* best) {
  std::int64_t top = -1;
  if (b.forbid && constraint_extendable(*b.fs, tmpl, b.tmpl_witness) != Extend::yes)
    return -1;
  for (int c = 0; c < ncand; ++c) {
    const std::int64_t g = build_row(st, b, rng, tmpl, c == 0, b.cand);
    if (g > top) {
      top = g;
      std::copy(b.cand, b.cand + st.k, best);
    }
  }
  return top;
}

int place_row(CoverState& st, RowBuilder& b, int* row, std::ptrdiff_t stride,
              const int* best, bool prune, int na) {
  const int k = st.k, t = st.t;
  // Open positions are marked in `needed` first: 1 = written here.
  int written = 0;
  for (int j = 0; j < k; ++j) {
    b.needed[j] = row[j * stride] < 0 && best[j] >= 0;
    if (b.needed[j]) {
      set_entry(st, row, stride, j, best[j]);
      ++written;
    }
  }
  if (!prune || written == 0) return written;
  // A written entry stays when some set through it shows a tuple that no
  // other row shows (2 = needed). Entries in no such tuple can all go at
  // once: every tuple they take part in is shown by another row too.
  for (int s = 0; s < st.nsets; ++s) {
    const int u = tuple_index(st, s, row, stride);
    if (u < 0 || st.count[st.offset[s] + u] != 1) continue;
    const int* sc = st.cols + static_cast<std::ptrdiff_t>(s) * t;
    for (int i = 0; i < t; ++i)
      if (b.needed[sc[i]] == 1) b.needed[sc[i]] = 2;
  }
  for (int j = 0; j < k; ++j)
    if (b.needed[j] == 1) {
      set_entry(st, row, stride, j, na);
      --written;
    }
  if (b.forbid && settle_columns(*b.forbid, row, stride, b.fill) > 0)
    for (int j = 0; j < k; ++j)
      if (b.fill[j]) {
        set_entry(st, row, stride, j, best[j]);
        ++written;
      }
  return written;
}

}  // namespace lorvex
