// Distinct-column row selection: the entry C_pca_rows(x, m, budget).  It
// reads and checks its arguments, takes every scratch array from R_alloc
// before the search, and builds the result; the search itself, with its
// order of steps and clock checks, is in core/pca_rows.cpp.
#include "host.h"
#include "pca_rows.h"

#include <cstdint>

static void poll_r_interrupt(void) { R_CheckUserInterrupt(); }

// a * b into *out, false when it does not fit in size_t.
static bool size_product(std::size_t a, std::size_t b, std::size_t* out) {
  if (a != 0 && b > SIZE_MAX / a) return false;
  *out = a * b;
  return true;
}

// The scratch of a search with 1 <= m <= N over W words per bitset, the
// tables of the fast steps only when they fit.
static PcaScratch pca_scratch(int N, int pick, std::size_t W) {
  const std::size_t Nz = static_cast<std::size_t>(N);
  const std::size_t mz = static_cast<std::size_t>(pick);
  PcaScratch s{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  std::size_t level_words;
  if (!size_product(mz + 1, W, &level_words))
    Rf_error("'x' and 'm' are too large for this platform");
  s.levels = scratch<std::uint64_t>(level_words);
  s.current_rows = scratch<int>(mz);
  s.next_candidate = scratch<int>(mz);
  s.best_rows = scratch<int>(mz);
  if (pca_fast_tables(W)) {
    s.row_missing = scratch<std::uint64_t>(Nz * W);
    if (pick >= 2) s.pair_equal = scratch<std::uint64_t>(Nz * Nz * W);
    if (pick >= 3) s.barred = scratch<std::uint64_t>((mz - 2) * Nz * W);
    s.sort_keys = scratch<std::uint64_t>(Nz);
  }
  return s;
}

extern "C" SEXP C_pca_rows(SEXP x, SEXP m, SEXP budget) {
  int nprot = 0;

  // x: an integer matrix.  The dimensions must account for every element,
  // so that every size below is bounded by the data R already holds.
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  const bool shaped = TYPEOF(x) == INTSXP && TYPEOF(dim) == INTSXP && XLENGTH(dim) == 2;
  const int N = shaped ? INTEGER(dim)[0] : 0;
  const int k = shaped ? INTEGER(dim)[1] : 0;
  // R_xlen_t: N*k may exceed INT_MAX for a long matrix
  if (!shaped || N < 0 || k < 0 || static_cast<R_xlen_t>(N) * k != XLENGTH(x))
    Rf_error("x must be an integer matrix");

  const int pick = Rf_asInteger(m);
  if (pick == R_NaInt || pick < 0) Rf_error("m must be a non-negative integer");
  const double budget_s = Rf_asReal(budget);

  const std::size_t W =
      pca_start(PcaProblem{INTEGER(x), N, k, pick, R_NaInt, budget_s, poll_r_interrupt});
  const bool search = N >= pick;
  PcaScratch s{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  if (search && pick > 0) s = pca_scratch(N, pick, W);
  const PcaOutcome found = search ? pca_search(s) : PcaOutcome{-1, false};

  SEXP out = Rf_protect(Rf_allocVector(VECSXP, 3));
  ++nprot;
  SEXP rows = Rf_protect(Rf_allocVector(INTSXP, pick));
  ++nprot;
  int* p_rows = INTEGER(rows);
  // Without a search (m > N) the rows are 1..m.
  for (int i = 0; i < pick; ++i) p_rows[i] = (search ? s.best_rows[i] : i) + 1;
  SET_VECTOR_ELT(out, 0, rows);
  SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(found.best_count < 0 ? 0 : found.best_count));
  SET_VECTOR_ELT(out, 2, Rf_ScalarLogical(found.timed_out ? 0 : 1));
  Rf_unprotect(nprot);
  return out;
}
