// The coverage state of a suite at strength t: for every set of t columns
// and every tuple of that set, how many rows show it, and how many tuples no
// row shows, kept up to date as rows come, go or change one entry.
//
// Layout. Column sets are ranked 0 .. nsets - 1 in lexicographic order (the
// order of the t-way walk and of combn()). Set s has its columns at
// cols[s*t .. s*t + t - 1], ascending, with place values place[s*t + i]
// (first column least significant) and its tuples at counts
// count[offset[s] .. offset[s + 1] - 1], indexed by the tuple index of the
// walk. For every column j, col_set[j*per_col + i] and col_pos[j*per_col + i]
// (i < per_col = C(k-1, t-1)) list the sets through j in rank order and the
// position of j within each.
//
// Rows are never stored here: every operation takes a row as a pointer and a
// stride, so a row of a column-major N x k matrix (stride N) and a row of a
// row-major buffer (stride 1) are read alike. An entry is a symbol in range
// or NA_INTEGER (any negative value counts as NA here); NA entries show no
// tuple in any set through them, as coverage() counts.
//
// API in a paragraph. cover_state_size() gives the number of sets, of
// tuples and the bytes a state takes before anything is allocated; the
// caller checks that against its limit, carves the arrays (any allocator)
// and calls cover_state_init(), after which every tuple is uncovered (an
// entry does all this with make_cover_state() of cover_state_glue.h, from
// R_alloc, refusing a state over its limit). Rows enter and leave with
// add_row() and remove_row(), in O(C(k, t) t); add_rows_listed() adds a
// block of rows to a list of sets only, for callers that follow coverage
// alone; set_entry() changes one
// entry of a row already in the state, in O(C(k-1, t-1) t); each returns the
// change in the number of uncovered tuples (negative when coverage grows).
// row_gain() says how many uncovered tuples a candidate row, NA entries
// allowed, would newly cover, and entry_gains() how many each symbol of one
// column would cover given the row's other entries; neither changes the
// state. tuple_index() and count() read a single tuple's count by set rank
// and tuple index; sets through a column come from col_set/col_pos, and
// uncovered / set_uncovered hold the totals.
//
// Counts are 16-bit and saturate: a count that reaches 65535 stays there (a
// removal no longer lowers it), so counts are exact while below 65535 and a
// saturated tuple is never reported uncovered. Pure C++ over plain arrays:
// nothing here sees an R object, allocates or calls back into R.
#ifndef LORVEX_COVER_STATE_H
#define LORVEX_COVER_STATE_H

#include <cstddef>
#include <cstdint>

namespace lorvex {

using tuple_count = std::uint16_t;
constexpr tuple_count count_saturated = 65535;

struct CoverState {
  int k;                     // columns
  int t;                     // set size, 1 .. k
  const int* vs;             // k symbol counts, each >= 1
  int nsets;                 // C(k, t)
  int per_col;               // C(k - 1, t - 1): sets through one column
  int* cols;                 // nsets * t: columns of each set
  int* place;                // nsets * t: place values of each set
  std::int64_t* offset;      // nsets + 1: first tuple of each set
  tuple_count* count;        // offset[nsets]: rows showing each tuple
  int* set_uncovered;        // nsets: tuples of each set no row shows
  int* col_set;              // k * per_col: ranks of the sets through column j
  int* col_pos;              // k * per_col: position of j in each of them
  std::int64_t uncovered;    // tuples no row shows, over all sets
};

// Sizes of a state for k columns of counts vs at strength t (1 <= t <= k,
// every count >= 1, tuple spaces below 2^31). Returns false when the number
// of sets does not fit the state's index type (more than 2^31 - 1 sets) or
// the tuples are past 2^53; `bytes` is then infinite. Costs O(k min(t, k-t)).
struct CoverStateSize {
  std::int64_t nsets;
  std::int64_t per_col;
  std::int64_t ntuples;
  double bytes;              // what the arrays of the state take in all
};
bool cover_state_size(int k, int t, const int* vs, CoverStateSize* out);

// The bytes the arrays of a state would take, and its number of sets, in
// double precision for any 1 <= t <= k, also past what cover_state_size()
// accepts: what a refusal names. f is scratch of min(t, k - t) + 1 entries.
// Infinite past the range of a double.
double cover_state_bytes(int k, int t, const int* vs, double* f,
                         double* nsets);

// Fills the index arrays of a state whose k, t, vs, nsets, per_col and
// arrays are set, zeroes every count and marks every tuple uncovered.
void cover_state_init(CoverState& st);

// Tuple index of the row in set s, or -1 when an entry of the set is NA.
inline int tuple_index(const CoverState& st, int s, const int* row,
                       std::ptrdiff_t stride) {
  const int* c = st.cols + static_cast<std::ptrdiff_t>(s) * st.t;
  const int* m = st.place + static_cast<std::ptrdiff_t>(s) * st.t;
  int u = 0;
  for (int i = 0; i < st.t; ++i) {
    const int e = row[c[i] * stride];
    if (e < 0) return -1;
    u += e * m[i];
  }
  return u;
}

// Rows showing tuple u of set s.
inline int count(const CoverState& st, int s, int u) {
  return st.count[st.offset[s] + u];
}

// Counts every tuple the row shows. Returns the change in uncovered tuples
// (minus the number the row newly covers).
std::int64_t add_row(CoverState& st, const int* row, std::ptrdiff_t stride);
// Adds m consecutive rows of a column-major matrix (rows points at the
// first of them in column 0, columns stride apart) to the listed sets, set
// after set, each over all m rows in order, so that the rows meet one set's
// counts at a time; fresh[i] is increased by the tuples row i newly
// covers. Afterwards the sets left complete leave the list, keeping its
// order. A set off the list is not touched: its counts stop following the
// rows, while its coverage, complete, cannot change. idx is scratch of m
// entries.
void add_rows_listed(CoverState& st, const int* rows, std::ptrdiff_t stride,
                     int m, int* sets, int* nlist, std::int64_t* fresh,
                     int* idx);
// Uncounts every tuple the row shows (the row must have been added).
// Returns the change in uncovered tuples (the number only it showed).
std::int64_t remove_row(CoverState& st, const int* row, std::ptrdiff_t stride);
// Sets entry `col` of a row already in the state to `value` (a symbol, or
// NA_INTEGER or any negative value for NA), writing it into the row as
// given, and moves the counts of
// the sets through col. Returns the change in uncovered tuples.
std::int64_t set_entry(CoverState& st, int* row, std::ptrdiff_t stride,
                       int col, int value);

// Takes every tuple no row shows now out of the search: its count is set to
// saturated, so it is never reported uncovered and no later change of the
// rows counts it. A search that must keep the tuples a suite shows, and no
// others, calls this once the suite's rows are in.
void waive_uncovered(CoverState& st);

// Uncovered tuples a row not in the state would cover if added.
std::int64_t row_gain(const CoverState& st, const int* row,
                      std::ptrdiff_t stride);
// For each symbol v of column col, gain[v] = uncovered tuples of the sets
// through col whose other columns hold symbols in the row, with v in col.
// The row's own entry in col is not read. gain holds vs[col] entries.
void entry_gains(const CoverState& st, const int* row, std::ptrdiff_t stride,
                 int col, std::int64_t* gain);

}  // namespace lorvex

#endif
