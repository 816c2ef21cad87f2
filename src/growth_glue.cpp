// Coverage growth: how many t-tuples each row of a suite newly covers when
// the rows are run in order, in one pass over the rows through a coverage
// state. Only sets with a tuple still uncovered are visited: a complete set
// gains nothing from later rows, and in most suites sets complete early, so
// the pass costs far less than its worst case of one visit per row and set.
// Rows go in blocks, each set taking the whole block before the next set:
// the block's rows then meet one set's counts at a time, where one row at a
// time would sweep all the counts, far more than a cache holds, per row.
#include "host.h"
#include "shared_glue.h"

#include <algorithm>

using lorvex::CoverState;

// Rows per block: the first block is small, since most sets complete
// within the first rows and a set takes a whole block once it is listed;
// each next block is twice as large, up to block_rows. Blocks between two
// polls for an interrupt make about sets_per_poll visits of a row to a set.
constexpr int first_block_rows = 32;
constexpr int block_rows = 4096;
constexpr std::int64_t sets_per_poll = std::int64_t{1} << 22;

static void growth_pass(CoverState& st, const int* x, int n, int* live,
                        double* fresh, std::int64_t* block, int* idx,
                        ProgressSink& progress);

extern "C" SEXP C_growth(SEXP x, SEXP t_, SEXP vs_, SEXP limit_, SEXP progress_) {
  int nprot = 0;
  Suite s;
  read_suite(x, vs_, &s);
  const int t = Rf_asInteger(t_);
  // NA_INTEGER is the most negative int and fails the first comparison.
  if (t < 1 || t > s.k) Rf_error("need 1 <= t <= k");
  const double limit = limit_arg(limit_);
  ProgressSink progress = progress_sink(progress_, s.n);

  CoverState st;
  make_cover_state(&st, s.k, t, s.vs, limit, 0, StateUse::measuring);
  int* live = scratch<int>(static_cast<std::size_t>(st.nsets));
  std::int64_t* block = scratch<std::int64_t>(block_rows);
  int* idx = scratch<int>(block_rows);

  SEXP fresh = Rf_protect(Rf_allocVector(REALSXP, s.n)); ++nprot;
  SEXP tuples = Rf_protect(Rf_ScalarReal(static_cast<double>(st.offset[st.nsets])));
  ++nprot;
  growth_pass(st, s.x, s.n, live, REAL(fresh), block, idx, progress);

  SEXP out = named_pair("new", fresh, "tuples", tuples);
  Rf_unprotect(nprot);
  return out;
}

// Adds the n rows of the column-major x to the empty state in order,
// writing to fresh[r] the tuples row r newly covers. live (nsets entries)
// lists the sets not yet complete; once it is empty every later row covers
// nothing new. block and idx hold block_rows entries.
static void growth_pass(CoverState& st, const int* x, int n, int* live,
                        double* fresh, std::int64_t* block, int* idx,
                        ProgressSink& progress) {
  int nlive = st.nsets;
  for (int s = 0; s < nlive; ++s) live[s] = s;
  std::int64_t visited = 0, rows = 0;
  int size = first_block_rows;
  // r0 is wide: after the last block it may pass INT_MAX.
  for (std::ptrdiff_t r0 = 0; r0 < n; r0 += size, size = std::min(2 * size, block_rows)) {
    const int m = static_cast<int>(std::min<std::ptrdiff_t>(n - r0, size));
    std::fill(block, block + m, std::int64_t{0});
    visited += static_cast<std::int64_t>(nlive) * m;
    if (nlive > 0) lorvex::add_rows_listed(st, x + r0, n, m, live, &nlive, block, idx);
    for (int i = 0; i < m; ++i) fresh[r0 + i] = static_cast<double>(block[i]);
    rows += m;
    if (visited >= sets_per_poll) {
      visited = 0;
      progress_add(progress, rows, false);
      rows = 0;
      R_CheckUserInterrupt();
    }
  }
  progress_add(progress, rows, true);
}
