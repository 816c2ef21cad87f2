#include "cover_state.h"
#include "colset.h"

#include <algorithm>
#include <limits>

namespace lorvex {

// Sum over all t-subsets of the product of their counts, in double
// precision. Every partial sum is at most the final one (counts are >= 1),
// so the result is exact whenever it is below 2^53. The recurrence runs
// over the smaller of t and k - t: for t > k / 2 it chooses the k - t
// columns left out of a set rather than the t taken.
static double tuple_total(int k, int t, const int* vs, double* f, int r) {
  const bool by_left_out = t > k - t;
  std::fill(f, f + r + 1, 0.0);
  f[0] = 1.0;
  for (int j = 0; j < k; ++j) {
    const double v = vs[j];
    for (int e = std::min(j + 1, r); e >= 0; --e) {
      // f[e]: sets over columns 0..j with e columns taken (or left out).
      const double prev = e > 0 ? f[e - 1] : 0.0;
      f[e] = by_left_out ? f[e] * v + prev : f[e] + prev * v;
    }
  }
  return f[r];
}

// What the arrays of a state of S sets of T columns and the given tuples
// take in all.
static double state_bytes(double S, double T, double ntuples) {
  return S * T * 4.0 * sizeof(int)             // cols, place, col_set, col_pos
         + (S + 1.0) * sizeof(std::int64_t)    // offset
         + S * sizeof(int)                     // set_uncovered
         + ntuples * sizeof(tuple_count);      // counts
}

double cover_state_bytes(int k, int t, const int* vs, double* f,
                         double* nsets) {
  const int r = std::min(t, k - t);
  double sets = 1.0;
  for (int i = 1; i <= r; ++i) sets = sets * (k - r + i) / i;
  *nsets = sets;
  return state_bytes(sets, t, tuple_total(k, t, vs, f, r));
}

bool cover_state_size(int k, int t, const int* vs, CoverStateSize* out) {
  const std::int64_t imax = std::numeric_limits<int>::max();
  out->nsets = column_set_count(k, t, imax);
  out->per_col = column_set_count(k - 1, t - 1, imax);
  out->ntuples = 0;
  out->bytes = std::numeric_limits<double>::infinity();
  if (out->nsets < 0 || out->per_col < 0) return false;
  // C(k, r) <= 2^31 - 1 with r = min(t, k - t) leaves r <= 17.
  const int r = std::min(t, k - t);
  double f[64];
  const double ntuples = tuple_total(k, t, vs, f, r);
  if (!(ntuples < 9007199254740992.0)) return false;  // 2^53
  out->ntuples = static_cast<std::int64_t>(ntuples);
  out->bytes = state_bytes(static_cast<double>(out->nsets), t, ntuples);
  return true;
}

void cover_state_init(CoverState& st) {
  const int t = st.t, k = st.k;
  // Sets in rank order: each is the next of the one before it.
  first_column_set(st.cols, t);
  std::int64_t off = 0;
  for (int s = 0; s < st.nsets; ++s) {
    int* sc = st.cols + static_cast<std::ptrdiff_t>(s) * t;
    int* sm = st.place + static_cast<std::ptrdiff_t>(s) * t;
    if (s > 0) {
      std::copy(sc - t, sc, sc);
      next_column_set(sc, t, k);
    }
    std::int64_t m = 1;
    for (int i = 0; i < t; ++i) {
      sm[i] = static_cast<int>(m);  // below 2^31 by the tuple-space bound
      m *= st.vs[sc[i]];
    }
    st.offset[s] = off;
    st.set_uncovered[s] = static_cast<int>(m);
    off += m;
  }
  st.offset[st.nsets] = off;
  st.uncovered = off;
  std::fill(st.count, st.count + off, tuple_count{0});

  // Each column's list of sets, in rank order.
  if (t == k) {  // one set, through every column
    for (int j = 0; j < k; ++j) {
      st.col_set[j] = 0;
      st.col_pos[j] = j;
    }
    return;
  }
  // Otherwise C(k, t) >= k, so the first k places of set_uncovered can
  // serve as the columns' fill cursors; they are restored afterwards.
  int* fill = st.set_uncovered;
  std::fill(fill, fill + k, 0);
  for (int s = 0; s < st.nsets; ++s) {
    const int* sc = st.cols + static_cast<std::ptrdiff_t>(s) * t;
    for (int p = 0; p < t; ++p) {
      const std::ptrdiff_t at =
          static_cast<std::ptrdiff_t>(sc[p]) * st.per_col + fill[sc[p]]++;
      st.col_set[at] = s;
      st.col_pos[at] = p;
    }
  }
  for (int s = 0; s < k; ++s)
    st.set_uncovered[s] = static_cast<int>(st.offset[s + 1] - st.offset[s]);
}

// One more row shows tuple u of set s; true when it was uncovered.
static inline bool bump_up(CoverState& st, int s, int u) {
  tuple_count& c = st.count[st.offset[s] + u];
  if (c == count_saturated) return false;
  if (c++ != 0) return false;
  --st.set_uncovered[s];
  --st.uncovered;
  return true;
}

// One row fewer shows tuple u of set s; true when it is now uncovered.
static inline bool bump_down(CoverState& st, int s, int u) {
  tuple_count& c = st.count[st.offset[s] + u];
  if (c == count_saturated || c == 0) return false;
  if (--c != 0) return false;
  ++st.set_uncovered[s];
  ++st.uncovered;
  return true;
}

// Index of the row over the columns of a set other than position p (its
// columns sc, place values sm); false when one of them is NA.
static inline bool other_index(int t, const int* sc, const int* sm, int p,
                               const int* row, std::ptrdiff_t stride,
                               int* base) {
  int u = 0;
  for (int q = 0; q < t; ++q) {
    if (q == p) continue;
    const int e = row[sc[q] * stride];
    if (e < 0) return false;
    u += e * sm[q];
  }
  *base = u;
  return true;
}

std::int64_t add_row(CoverState& st, const int* row, std::ptrdiff_t stride) {
  std::int64_t fresh = 0;
  for (int s = 0; s < st.nsets; ++s) {
    const int u = tuple_index(st, s, row, stride);
    if (u >= 0) fresh += bump_up(st, s, u);
  }
  return -fresh;
}

void add_rows_listed(CoverState& st, const int* rows, std::ptrdiff_t stride,
                     int m, int* sets, int* nlist, std::int64_t* fresh,
                     int* idx) {
  const int t = st.t;
  int kept = 0;
  const int nl = *nlist;
  for (int i = 0; i < nl; ++i) {
    const int s = sets[i];
    const int* c = st.cols + static_cast<std::ptrdiff_t>(s) * t;
    const int* pm = st.place + static_cast<std::ptrdiff_t>(s) * t;
    // Each row's tuple index, column after column, in loops without a
    // branch: an NA (negative) entry makes the index negative through the
    // sign bit, and unsigned arithmetic keeps its product defined. The
    // first column's place value is 1.
    const int* col = rows + c[0] * stride;
    for (int r = 0; r < m; ++r) idx[r] = col[r];
    for (int q = 1; q < t; ++q) {
      col = rows + c[q] * stride;
      const unsigned mq = static_cast<unsigned>(pm[q]);
      for (int r = 0; r < m; ++r) {
        const int e = col[r];
        const unsigned sum = static_cast<unsigned>(idx[r]) + static_cast<unsigned>(e) * mq;
        idx[r] = static_cast<int>(sum | static_cast<unsigned>((idx[r] | e) >> 31));
      }
    }
    // Rows in order: a tuple is new to the first row that shows it. A row
    // without a tuple here bumps a saturated stand-in, which never moves.
    tuple_count* base = st.count + st.offset[s];
    tuple_count none = count_saturated;
    int newly = 0;
    for (int r = 0; r < m; ++r) {
      tuple_count* p = idx[r] >= 0 ? base + idx[r] : &none;
      const tuple_count was = *p;
      *p = static_cast<tuple_count>(was + (was != count_saturated));
      const int is_new = was == 0;
      fresh[r] += is_new;
      newly += is_new;
    }
    st.set_uncovered[s] -= newly;
    st.uncovered -= newly;
    sets[kept] = s;
    kept += st.set_uncovered[s] != 0;
  }
  *nlist = kept;
}

std::int64_t remove_row(CoverState& st, const int* row,
                        std::ptrdiff_t stride) {
  std::int64_t lost = 0;
  for (int s = 0; s < st.nsets; ++s) {
    const int u = tuple_index(st, s, row, stride);
    if (u >= 0) lost += bump_down(st, s, u);
  }
  return lost;
}

std::int64_t set_entry(CoverState& st, int* row, std::ptrdiff_t stride,
                       int col, int value) {
  int* cell = row + col * stride;
  const int old = *cell;
  *cell = value;
  if (old == value || (old < 0 && value < 0)) return 0;
  const int* sets = st.col_set + static_cast<std::ptrdiff_t>(col) * st.per_col;
  const int* pos = st.col_pos + static_cast<std::ptrdiff_t>(col) * st.per_col;
  std::int64_t change = 0;
  for (int i = 0; i < st.per_col; ++i) {
    const int s = sets[i];
    const int* sc = st.cols + static_cast<std::ptrdiff_t>(s) * st.t;
    const int* sm = st.place + static_cast<std::ptrdiff_t>(s) * st.t;
    // Index over the set's other columns; the set drops out on an NA.
    int base = 0;
    if (!other_index(st.t, sc, sm, pos[i], row, stride, &base)) continue;
    const int m = sm[pos[i]];
    if (old >= 0) change += bump_down(st, s, base + old * m);
    if (value >= 0) change -= bump_up(st, s, base + value * m);
  }
  return change;
}

void waive_uncovered(CoverState& st) {
  const std::int64_t total = st.offset[st.nsets];
  for (std::int64_t i = 0; i < total; ++i)
    if (st.count[i] == 0) st.count[i] = count_saturated;
  std::fill(st.set_uncovered, st.set_uncovered + st.nsets, 0);
  st.uncovered = 0;
}

std::int64_t row_gain(const CoverState& st, const int* row,
                      std::ptrdiff_t stride) {
  std::int64_t gain = 0;
  for (int s = 0; s < st.nsets; ++s) {
    if (st.set_uncovered[s] == 0) continue;
    const int u = tuple_index(st, s, row, stride);
    if (u >= 0) gain += st.count[st.offset[s] + u] == 0;
  }
  return gain;
}

void entry_gains(const CoverState& st, const int* row, std::ptrdiff_t stride,
                 int col, std::int64_t* gain) {
  const int v = st.vs[col];
  std::fill(gain, gain + v, std::int64_t{0});
  const int* sets = st.col_set + static_cast<std::ptrdiff_t>(col) * st.per_col;
  const int* pos = st.col_pos + static_cast<std::ptrdiff_t>(col) * st.per_col;
  for (int i = 0; i < st.per_col; ++i) {
    const int s = sets[i];
    if (st.set_uncovered[s] == 0) continue;
    const int* sc = st.cols + static_cast<std::ptrdiff_t>(s) * st.t;
    const int* sm = st.place + static_cast<std::ptrdiff_t>(s) * st.t;
    int base = 0;
    if (!other_index(st.t, sc, sm, pos[i], row, stride, &base)) continue;
    const tuple_count* c = st.count + st.offset[s] + base;
    const int m = sm[pos[i]];
    for (int a = 0; a < v; ++a) gain[a] += c[a * m] == 0;
  }
}

}  // namespace lorvex
