// Coverage growth: how many t-tuples each row of a suite newly covers when
// the rows are run in order, in one pass over the rows through a coverage
// state. Only sets with a tuple still uncovered are visited: a complete set
// gains nothing from later rows, and in most suites sets complete early, so
// the pass costs far less than its worst case of one visit per row and set.
#include "host.h"
#include "cover_state_glue.h"
#include "suite_glue.h"

using lorvex::CoverState;

// Rows visited between two polls for an interrupt are those that together
// visit about this many sets.
constexpr std::int64_t sets_per_poll = std::int64_t{1} << 22;

static void growth_pass(CoverState& st, const int* xr, int n, int k, int* live,
                        double* fresh, ProgressSink& progress);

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
  make_cover_state(&st, s.k, t, s.vs, limit);
  const int* xr = row_major_copy(s);
  int* live = scratch<int>(static_cast<std::size_t>(st.nsets));

  SEXP fresh = Rf_protect(Rf_allocVector(REALSXP, s.n)); ++nprot;
  SEXP tuples = Rf_protect(Rf_ScalarReal(static_cast<double>(st.offset[st.nsets])));
  ++nprot;
  growth_pass(st, xr, s.n, s.k, live, REAL(fresh), progress);

  SEXP out = Rf_protect(Rf_allocVector(VECSXP, 2)); ++nprot;
  SET_VECTOR_ELT(out, 0, fresh);
  SET_VECTOR_ELT(out, 1, tuples);
  SEXP nm = Rf_protect(Rf_allocVector(STRSXP, 2)); ++nprot;
  SET_STRING_ELT(nm, 0, Rf_mkChar("new"));
  SET_STRING_ELT(nm, 1, Rf_mkChar("tuples"));
  Rf_setAttrib(out, R_NamesSymbol, nm);
  Rf_unprotect(nprot);
  return out;
}

// Adds the n rows of xr (row-major, k entries each) to the empty state in
// order, writing to fresh[r] the tuples row r newly covers. live (nsets
// entries) lists the sets not yet complete; once it is empty every later
// row covers nothing new.
static void growth_pass(CoverState& st, const int* xr, int n, int k, int* live,
                        double* fresh, ProgressSink& progress) {
  int nlive = st.nsets;
  for (int s = 0; s < nlive; ++s) live[s] = s;
  std::int64_t visited = 0, rows = 0;
  for (int r = 0; r < n; ++r) {
    const int* row = xr + static_cast<std::ptrdiff_t>(r) * k;
    fresh[r] = nlive == 0 ? 0.0
                          : static_cast<double>(-lorvex::add_row_listed(st, row, 1, live, &nlive));
    visited += nlive + 1;
    ++rows;
    if (visited >= sets_per_poll) {
      visited = 0;
      progress_add(progress, rows, false);
      rows = 0;
      R_CheckUserInterrupt();
    }
  }
  progress_add(progress, rows, true);
}
