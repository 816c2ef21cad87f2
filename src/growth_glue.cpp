// Coverage growth: the entry C_growth. The pass over the rows is in
// core/growth.cpp.
#include "host.h"
#include "growth.h"
#include "shared_glue.h"

using lorvex::CoverState;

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
  growth_pass(st, s.x, s.n, live, REAL(fresh), block, idx,
              progress_hook(progress));

  SEXP out = named_pair("new", fresh, "tuples", tuples);
  Rf_unprotect(nprot);
  return out;
}
