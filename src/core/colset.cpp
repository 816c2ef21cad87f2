#include "colset.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace lorvex {

void first_column_set(int* cols, int t) {
  for (int i = 0; i < t; ++i) cols[i] = i;
}

int next_column_set(int* cols, int t, int k) {
  // The rightmost position still below its highest value k - t + i moves up
  // by one and every later position follows it closely.
  int i = t - 1;
  while (i >= 0 && cols[i] >= k - t + i) --i;
  if (i < 0) return -1;
  ++cols[i];
  for (int j = i + 1; j < t; ++j) cols[j] = cols[j - 1] + 1;
  return i;
}

double largest_tuple_space(const std::int64_t* w, int k, int t,
                           std::int64_t* sorted) {
  std::copy(w, w + k, sorted);
  // Only the t largest matter; a full insertion sort would be quadratic in k.
  std::partial_sort(sorted, sorted + t, sorted + k,
                    std::greater<std::int64_t>());
  double prod = 1.0;
  for (int i = 0; i < t; ++i) prod *= static_cast<double>(sorted[i]);
  return prod;
}

std::int64_t column_set_count(int k, int t, std::int64_t limit) {
  if (t < 0 || t > k) return 0;
  int r = std::min(t, k - t);
  // C(k, i) grows with i up to r <= k / 2, so once it passes the limit the
  // result does too. 128 bits hold C(k, i) * (k - i) while C(k, i) <= limit.
  __extension__ typedef unsigned __int128 u128;
  u128 c = 1;
  for (int i = 0; i < r; ++i) {
    c = c * static_cast<u128>(k - i) / static_cast<u128>(i + 1);
    if (c > static_cast<u128>(limit)) return -1;
  }
  return static_cast<std::int64_t>(c);
}

// Recomputes the place values and tuple space that depend on the columns
// from position `from` on.
static void refresh_place(TupleWalk& w, int from) {
  // Place values and tuple spaces stay below 2^31 by the tuple-space bound
  // the caller applied to the counts in force.
  for (int i = from; i < w.t; ++i) {
    std::int64_t next = static_cast<std::int64_t>(w.place[i]) * w.w[w.cols[i]];
    if (i + 1 < w.t)
      w.place[i + 1] = static_cast<int>(next);
    else
      w.tspace = static_cast<int>(next);
  }
}

void walk_rows(TupleWalk& w) {
  const std::ptrdiff_t n = w.n;
  // Level i covers columns 0 .. i-1 of the set, so a change at position
  // `stale` reaches levels stale + 1 up.
  for (int i = w.stale + 1; i < w.t; ++i) {
    const int* prev = w.levels + static_cast<std::ptrdiff_t>(i - 1) * n;
    int* cur = w.levels + static_cast<std::ptrdiff_t>(i) * n;
    const int* col = w.x + static_cast<std::ptrdiff_t>(w.cols[i - 1]) * n;
    const int m = w.place[i - 1];
    if (w.rule == MissingRule::exclude) {
      if (!set_has_missing(w.cols, i, w.col_na)) {
        for (std::ptrdiff_t r = 0; r < n; ++r) cur[r] = prev[r] + col[r] * m;
      } else {
        for (std::ptrdiff_t r = 0; r < n; ++r)
          cur[r] = row_index_exclude(prev[r], col[r], m);
      }
    } else {
      const int na = w.na, extra = w.vs[w.cols[i - 1]];
      for (std::ptrdiff_t r = 0; r < n; ++r) {
        const int e = col[r];
        cur[r] = prev[r] + (e == na ? extra : e) * m;
      }
    }
  }
  w.stale = w.t;
}

void unrank_column_set(std::int64_t rank, int k, int t, int* cols) {
  // At position i, the sets that put column c there and go on from c + 1
  // number C(k - 1 - c, t - 1 - i); skip whole blocks of them until the
  // rank falls inside one. Counts above 2^62 stand for "more than any
  // rank", which is below 2^63.
  const std::int64_t cap = std::int64_t{1} << 62;
  __extension__ typedef unsigned __int128 u128;
  int c = 0;
  for (int i = 0; i < t; ++i) {
    const int r = t - 1 - i;
    std::int64_t block = column_set_count(k - 1 - c, r, cap);
    while (block >= 0 && rank >= block) {
      rank -= block;
      // C(m - 1, r) = C(m, r) (m - r) / m with m = k - 1 - c, exact in 128
      // bits; the block shrinks as c grows, so it stays below the cap.
      const int m = k - 1 - c;
      block = m > 0 ? static_cast<std::int64_t>(
                          static_cast<u128>(block) * static_cast<u128>(m - r) /
                          static_cast<u128>(m))
                    : 0;
      ++c;
    }
    cols[i] = c++;
  }
}

void walk_begin(TupleWalk& w, std::int64_t from) {
  find_missing_columns(w.x, w.n, w.k, w.na, w.col_na);
  unrank_column_set(from, w.k, w.t, w.cols);
  std::fill(w.levels, w.levels + w.n, 0);
  w.place[0] = 1;
  refresh_place(w, 0);
  w.stale = 0;
  w.moved = 0;
}

bool walk_next_prefix(TupleWalk& w) {
  int from = next_column_set(w.cols, w.t, w.k);
  if (from < 0) return false;
  refresh_place(w, from);
  w.stale = std::min(w.stale, from);
  w.moved = from;
  return true;
}

namespace {
enum : unsigned char { plain = 0, missing = 1, bad = 2 };
}

// The lexicographically first column set, at or after the set `lo`, in
// which reading a row meets a bad entry before any missing one (missing
// entries stop the reading only under the exclude rule), given the class of
// each of the row's k columns. Returns the column of the bad entry read, or
// -1 when no such set fails; the set is left in cand.
//
// A set fails when its first column that is not plain is bad. Its later
// positions are chosen greedily by complete_failing_set. Among the sets at or
// after lo, those that keep lo's first i columns and raise position i come
// before those that leave lo earlier, so the longest kept prefix that can
// still be completed into a failing set wins; lo itself, if it fails, comes
// first of all.
static int first_failing_set(int k, int t, const unsigned char* class_of,
                             const int* next_bad, const int* plain_before,
                             const int* best_tail, const int* lo, int* cand);

// Fills cand[from .. t-1] with the smallest columns above `prev` that make a
// set failing, given cand[0 .. from-1] all plain. A plain column is taken
// only if the set can still fail after it: some bad column b must follow
// with enough columns left, either plain ones before b or any after it.
// With p(j) the plain columns before j, that is
// p(b) - p(c + 1) + (k - 1 - b) >= rem - 2 for the rem - 1 positions after
// c, tested through the suffix maximum of p(b) - b over bad b. Returns the
// bad column read, or -1 when no completion fails.
static int complete_failing_set(int k, int t, int from, int prev,
                                const unsigned char* class_of,
                                const int* next_bad, const int* plain_before,
                                const int* best_tail, int* cand) {
  int failing_col = -1;
  for (int i = from; i < t; ++i) {
    const int rem = t - i;  // positions still to fill, this one included
    int chosen = -1;
    for (int c = prev + 1; c <= k - rem; ++c) {
      if (failing_col >= 0) { chosen = c; break; }
      if (class_of[c] == missing) continue;
      if (class_of[c] == bad) { chosen = c; failing_col = c; break; }
      if (rem > 1 &&
          best_tail[c + 1] >= rem - 1 - k + plain_before[c + 1]) {
        chosen = c;
        break;
      }
      // No later plain column can do better: only a bad column can fill
      // this position.
      c = next_bad[c + 1] - 1;
    }
    if (chosen < 0) return -1;
    cand[i] = chosen;
    prev = chosen;
  }
  return failing_col;
}

static int first_failing_set(int k, int t, const unsigned char* class_of,
                             const int* next_bad, const int* plain_before,
                             const int* best_tail, const int* lo, int* cand) {
  // How far lo's own columns read plain; lo fails when the first other one
  // is bad.
  int plain_len = 0;
  while (plain_len < t && class_of[lo[plain_len]] == plain) ++plain_len;
  if (plain_len < t && class_of[lo[plain_len]] == bad) {
    std::copy(lo, lo + t, cand);
    return lo[plain_len];
  }
  // Keep lo[0 .. i-1] (all plain) and put a column above lo[i] at i.
  for (int i = std::min(plain_len, t - 1); i >= 0; --i) {
    std::copy(lo, lo + i, cand);
    const int c = complete_failing_set(k, t, i, lo[i], class_of, next_bad,
                                       plain_before, best_tail, cand);
    if (c >= 0) return c;
  }
  return -1;
}

// Whether any entry other than na is out of 0 .. vs[j] - 1 in its column
// j. Most suites hold none, so this pass is the whole test for them: four
// entries at a time, with no branch. Unsigned compares: negative symbols
// wrap above every count, and so does na, which is told apart first.
static bool any_out_of_range(const int* x, std::ptrdiff_t n, int k,
                             const int* vs, int na) {
  typedef unsigned Four __attribute__((vector_size(16)));
  typedef int Mask __attribute__((vector_size(16)));
  Mask out = Mask{};
  unsigned tail = 0;
  const unsigned una = static_cast<unsigned>(na);
  const Four missing = {una, una, una, una};
  for (int j = 0; j < k; ++j) {
    const int* p = x + static_cast<std::ptrdiff_t>(j) * n;
    const unsigned v = static_cast<unsigned>(vs[j]);
    const Four count = {v, v, v, v};
    std::ptrdiff_t r = 0;
    for (; r + 4 <= n; r += 4) {
      Four e;
      std::memcpy(&e, p + r, sizeof e);
      out |= (e != missing) & (e >= count);
    }
    for (; r < n; ++r) {
      const unsigned e = static_cast<unsigned>(p[r]);
      tail |= (e != una) & (e >= v);
    }
  }
  return (out[0] | out[1] | out[2] | out[3] | static_cast<int>(tail)) != 0;
}

bool find_range_error(const int* x, std::ptrdiff_t n, int k, int t,
                      const int* vs, int na, MissingRule rule,
                      const int* lo, const int* hi,
                      unsigned char* row_bad, unsigned char* class_of,
                      int* work, int* cand, int* best, std::ptrdiff_t* row,
                      int* col) {
  if (!any_out_of_range(x, n, k, vs, na)) return false;
  // Column after column: one streaming pass marks the rows that hold any
  // symbol out of range.
  bool any = false;
  std::fill(row_bad, row_bad + n, 0);
  for (int j = 0; j < k; ++j) {
    const int* p = x + static_cast<std::ptrdiff_t>(j) * n;
    const int v = vs[j];
    for (std::ptrdiff_t r = 0; r < n; ++r) {
      const int e = p[r];
      // Unsigned compare: negative symbols wrap above every count.
      const bool out = e != na && static_cast<unsigned>(e) >= static_cast<unsigned>(v);
      row_bad[r] |= out;
      any |= out;
    }
  }
  if (!any) return false;

  int* next_bad = work;              // k + 1: first bad column >= j
  int* plain_before = work + k + 1;  // k + 1: plain columns before j
  int* best_tail = work + 2 * (k + 1);  // k + 1: max of p(b) - b, bad b >= j
  bool found = false;
  for (std::ptrdiff_t r = 0; r < n; ++r) {
    if (!row_bad[r]) continue;
    for (int j = 0; j < k; ++j) {
      const int e = x[r + static_cast<std::ptrdiff_t>(j) * n];
      if (e == na)
        class_of[j] = rule == MissingRule::exclude ? missing : plain;
      else
        class_of[j] = (e < 0 || e >= vs[j]) ? bad : plain;
    }
    plain_before[0] = 0;
    for (int j = 0; j < k; ++j)
      plain_before[j + 1] = plain_before[j] + (class_of[j] == plain);
    next_bad[k] = k;
    best_tail[k] = -2 * k - 2;  // below any threshold: no bad column left
    for (int j = k - 1; j >= 0; --j) {
      const bool is_bad = class_of[j] == bad;
      next_bad[j] = is_bad ? j : next_bad[j + 1];
      const int here = is_bad ? plain_before[j] - j : best_tail[k];
      best_tail[j] = std::max(here, best_tail[j + 1]);
    }
    const int c = first_failing_set(k, t, class_of, next_bad, plain_before,
                                    best_tail, lo, cand);
    if (c < 0) continue;
    // Rows come in ascending order, so a set equal to the best keeps the
    // earlier row.
    if (!found || std::lexicographical_compare(cand, cand + t, best, best + t)) {
      std::copy(cand, cand + t, best);
      *row = r;
      *col = c;
      found = true;
    }
  }
  // A failing set at or past hi lies beyond the walk.
  if (found && hi && !std::lexicographical_compare(best, best + t, hi, hi + t))
    return false;
  return found;
}

}  // namespace lorvex
