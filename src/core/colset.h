// The column-set walk shared by the t-way routines: column sets of size t in
// lexicographic order, place values, prefix tuple indices that are reused
// while the last column of a set advances, the largest tuple space, and the
// search for the first out-of-range symbol that a walk would read.
//
// Plain C++ over plain arrays: nothing here sees an R object, allocates,
// throws or calls back into R. The entries take every array from R_alloc
// and drive the walk, polling for interrupts between column sets.
#ifndef LORVEX_COLSET_H
#define LORVEX_COLSET_H

#include <cstddef>
#include <cstdint>

namespace lorvex {

// How a missing entry (NA_INTEGER) takes part in a tuple.
enum class MissingRule {
  exclude,       // the row has no tuple in any set through that column
  extra_symbol   // the entry reads as one more symbol, the declared count
};

// Column sets c[0] < ... < c[t-1] of 0 .. k-1, in lexicographic order.
void first_column_set(int* cols, int t);
// Advances to the next set and returns the lowest position whose column
// changed, or -1 when the walk is over (the set is then left as it was).
int next_column_set(int* cols, int t, int k);

// The column set of lexicographic rank `rank` (0-based), which must be
// below C(k, t).
void unrank_column_set(std::int64_t rank, int k, int t, int* cols);

// Product of the t largest of the k counts w, in double precision. `sorted`
// receives a copy of w in descending order (k entries).
double largest_tuple_space(const std::int64_t* w, int k, int t,
                           std::int64_t* sorted);

// Number of column sets C(k, t) for 0 <= t <= k, or -1 when it exceeds
// `limit`.
std::int64_t column_set_count(int k, int t, std::int64_t limit);

// The walk over column sets with the tuple index of every row in the
// set's first t-1 columns (the prefix) kept in levels: level i holds, for
// each row, the index over the set's first i columns, or -1 when the row has
// no tuple there (exclude rule). Level 0 is all zeros. Only levels from the
// lowest changed position up are recomputed, so a row's prefix costs one
// read per set on average rather than t - 1; and only when a set is walked
// row by row (walk_rows), so sets decided from bitsets cost no row reads.
//
// Every entry of x that the walk reads is assumed to be in range (the
// caller has run find_range_error first); an out-of-range entry that stands
// behind a missing entry of its row is never used in arithmetic.
struct TupleWalk {
  const int* x;          // the symbol matrix, column after column
  std::ptrdiff_t n;      // rows
  int k;                 // columns
  int t;                 // set size
  const int* vs;         // declared counts (the extra symbol of a column)
  const std::int64_t* w; // counts in force (place values, tuple spaces)
  MissingRule rule;
  int na;                // NA_INTEGER
  int* cols;             // t: the current set
  int* place;            // t: place values of the current set
  int* levels;           // t * n: prefix indices, level i at i * n
  int tspace;            // tuple space of the current set
  int stale;             // levels above this position are out of date
  int moved;             // the lowest position the last step changed
  unsigned char* col_na; // k: whether column j holds a missing entry
  int* same_w;           // k: one past the last column from j on whose
                         // count in force is w[j] with no other between
};

// Sets up the column set of rank `from` (below C(k, t)) and its prefix
// levels. levels, cols and place must hold t * n, t and t entries, col_na k.
void walk_begin(TupleWalk& w, std::int64_t from);
// Advances to the next column set; false when the walk is over. The place
// values and tuple space follow at once, the prefix levels on walk_rows.
// Most steps move the last column only, and keep the prefix: inline.
bool walk_next_prefix(TupleWalk& w);
inline bool walk_next(TupleWalk& w) {
  const int last = w.t - 1;
  if (w.cols[last] >= w.k - 1) return walk_next_prefix(w);
  const int c = ++w.cols[last];
  // Below 2^31 by the tuple-space bound, as in walk_next_prefix.
  w.tspace = static_cast<int>(static_cast<std::int64_t>(w.place[last]) * w.w[c]);
  w.moved = last;
  if (w.stale > last) w.stale = last;
  return true;
}
// Moves the last column `steps` further (it stays at most k - 1): the sets
// skipped were decided elsewhere.
inline void walk_skip(TupleWalk& w, int steps) {
  if (steps <= 0) return;
  const int last = w.t - 1;
  const int c = w.cols[last] += steps;
  w.tspace = static_cast<int>(static_cast<std::int64_t>(w.place[last]) * w.w[c]);
  w.moved = last;
  if (w.stale > last) w.stale = last;
}

// Brings the prefix levels up to date with the current set.
void walk_rows(TupleWalk& w);

// Index over the whole set of a row from its prefix p (level t-1) and its
// entry e in the last column, whose place value is m; `none` when the row
// has no tuple in the set (exclude rule). NA_INTEGER is negative, in-range
// symbols are not, and a prefix of -1 marks a row already out of the set.
// Computed without a branch: a missing entry in a few percent of the rows
// would otherwise be a mispredicted jump each time. Unsigned arithmetic
// keeps the product of a row that is out (and maybe holds an unread,
// out-of-range symbol) defined; it is masked away.
inline int row_index_or(int p, int e, int m, int none) {
  const unsigned out = 0u - (static_cast<unsigned>(p | e) >> 31);
  const unsigned idx = static_cast<unsigned>(p) +
                       static_cast<unsigned>(e) * static_cast<unsigned>(m);
  return static_cast<int>((idx & ~out) | (static_cast<unsigned>(none) & out));
}

inline int row_index_exclude(int p, int e, int m) {
  return row_index_or(p, e, m, -1);
}

// col_missing[j] = 1 when column j of the n x k matrix x holds a missing
// entry, else 0.
inline void find_missing_columns(const int* x, std::ptrdiff_t n, int k,
                                 int na, unsigned char* col_missing) {
  for (int j = 0; j < k; ++j) {
    const int* col = x + static_cast<std::ptrdiff_t>(j) * n;
    unsigned char any = 0;
    for (std::ptrdiff_t r = 0; r < n; ++r) any |= col[r] == na;
    col_missing[j] = any;
  }
}

// Whether column set cols[0 .. t-1] meets a column with a missing entry.
inline bool set_has_missing(const int* cols, int t,
                            const unsigned char* col_missing) {
  unsigned char any = 0;
  for (int i = 0; i < t; ++i) any |= col_missing[cols[i]];
  return any != 0;
}

// Finds the first entry that a walk over the column sets from `lo` up to,
// not including, `hi` (nullptr: to the end of the walk) would read and
// reject as out of range: column sets in lexicographic order, rows
// ascending, the columns of a set in order, reading stopping at a missing
// entry under the exclude rule. Returns false when the walk reads no such
// entry; otherwise sets row and col (zero-based) of that entry. Scratch:
// row_bad holds n entries, class_of k, work 3 * (k + 1), cand and best t
// each.
bool find_range_error(const int* x, std::ptrdiff_t n, int k, int t,
                      const int* vs, int na, MissingRule rule,
                      const int* lo, const int* hi,
                      unsigned char* row_bad, unsigned char* class_of,
                      int* work, int* cand, int* best, std::ptrdiff_t* row,
                      int* col);

}  // namespace lorvex

#endif
