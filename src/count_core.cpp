// Coverage counting: for every set of t columns, the size of its tuple
// space, how many tuples some complete row shows, how many none does, and on
// request how many rows share each row's tuple.
#include "host.h"
#include "colset.h"
#include "tway_args.h"

#include <algorithm>
#include <cstdint>

using lorvex::MissingRule;
using lorvex::TupleWalk;

template <bool RowMult, bool AllIn, class Slots>
static int count_set(const int* pre, const int* last, std::ptrdiff_t n,
                     int m, int tspace, Slots slots, int* touched,
                     int* row_slot, double* mult);

template <class Slots>
static void count_walk(lorvex::TupleWalk& walk, Slots slots, int* touched,
                       int* row_slot, double* p_tots, double* p_ncov,
                       double* p_miss, double* p_mult);

extern "C" SEXP C_count_core(SEXP x, SEXP t_, SEXP vs_, SEXP rowmult_) {
  int nprot = 0;
  SEXP dim = matrix_dims(x);
  const int t = Rf_asInteger(t_);
  TwayArgs a;
  a.n = INTEGER(dim)[0];
  a.k = INTEGER(dim)[1];
  a.t = t;
  const int want_rowmult = Rf_asInteger(rowmult_);  // NA asks for it too

  // NA_INTEGER is the most negative int and fails the first comparison.
  if (t < 1 || t > a.k) Rf_error("need 1 <= t <= k");
  a.x = matrix_data(x, a.n, a.k);
  a.vs = counts_data(vs_, a.k);
  const int n = a.n, k = a.k;
  check_symbol_counts(a.vs, k);

  const std::int64_t nsets = lorvex::column_set_count(k, t, R_XLEN_T_MAX);
  if (nsets < 0) Rf_error("too many column sets for a result vector");

  std::int64_t* w = scratch<std::int64_t>(k);
  for (int j = 0; j < k; ++j) w[j] = a.vs[j];
  const int max_space = tuple_space_bound(w, k, t, scratch<std::int64_t>(k));

  SEXP tots = Rf_protect(Rf_allocVector(REALSXP, nsets)); ++nprot;
  SEXP ncov = Rf_protect(Rf_allocVector(REALSXP, nsets)); ++nprot;
  SEXP miss = Rf_protect(Rf_allocVector(REALSXP, nsets)); ++nprot;
  SEXP mult = R_NilValue;
  if (want_rowmult != 0) {
    if (static_cast<double>(n) * static_cast<double>(nsets) > 2000000000.0)
      Rf_error("rowmult matrix would exceed 2e9 cells; not supported");
    // With no rows the cell test never fires, but the column count is an int.
    if (nsets > 2147483647)
      Rf_error("too many column sets for a rowmult matrix");
    mult = Rf_protect(Rf_allocMatrix(REALSXP, n, static_cast<int>(nsets)));
    ++nprot;
  }

  check_symbol_range(a, MissingRule::exclude,
                     "symbol %d out of range 0..%d in column %d");

  TupleWalk walk;
  walk.x = a.x;
  walk.n = n;
  walk.k = k;
  walk.t = t;
  walk.vs = a.vs;
  walk.w = w;
  walk.rule = MissingRule::exclude;
  walk.na = R_NaInt;
  walk.cols = scratch<int>(t);
  walk.place = scratch<int>(t);
  // Widened: t * n prefix indices.
  walk.levels = scratch<int>(static_cast<std::size_t>(t) * static_cast<std::size_t>(n));
  walk.tspace = 0;
  walk.col_na = scratch<unsigned char>(k);
  walk.level_out = scratch<unsigned char>(t);

  // A set touches at most min(n, its space + 1) distinct slots.
  const std::size_t distinct =
      static_cast<std::size_t>(n) < static_cast<std::size_t>(max_space) + 1
          ? static_cast<std::size_t>(n)
          : static_cast<std::size_t>(max_space) + 1;
  int* touched = scratch<int>(distinct + 1);
  int* row_slot = want_rowmult != 0 ? scratch<int>(n) : nullptr;
  double* p_mult = want_rowmult != 0 ? REAL(mult) : nullptr;
  if (p_mult)
    prefer_huge_pages(p_mult, static_cast<std::size_t>(n) *
                                  static_cast<std::size_t>(nsets) * sizeof(double));
  if (lorvex::direct_slots(max_space, n)) {
    // One counter per tuple index, and one past the largest for the rows
    // without a tuple.
    const std::size_t cells = static_cast<std::size_t>(max_space) + 1;
    lorvex::DirectSlots slots{scratch<int>(cells)};
    std::fill(slots.count, slots.count + cells, 0);
    count_walk(walk, slots, touched, row_slot, REAL(tots), REAL(ncov),
               REAL(miss), p_mult);
  } else {
    const int bits = lorvex::hashed_slots_bits(n);
    const std::size_t cells = std::size_t{1} << bits;
    lorvex::HashedSlots slots{scratch<int>(cells), scratch<int>(cells),
                              static_cast<unsigned>(cells - 1), 32 - bits};
    std::fill(slots.key, slots.key + cells, -1);
    std::fill(slots.count, slots.count + cells, 0);
    count_walk(walk, slots, touched, row_slot, REAL(tots), REAL(ncov),
               REAL(miss), p_mult);
  }

  SEXP out = Rf_protect(Rf_allocVector(VECSXP, 4)); ++nprot;
  SET_VECTOR_ELT(out, 0, tots);
  SET_VECTOR_ELT(out, 1, ncov);
  SET_VECTOR_ELT(out, 2, miss);
  SET_VECTOR_ELT(out, 3, mult);
  SEXP names = Rf_protect(Rf_allocVector(STRSXP, 4)); ++nprot;
  SET_STRING_ELT(names, 0, Rf_mkChar("tots"));
  SET_STRING_ELT(names, 1, Rf_mkChar("ncovered"));
  SET_STRING_ELT(names, 2, Rf_mkChar("missing"));
  SET_STRING_ELT(names, 3, Rf_mkChar("rowmult"));
  Rf_setAttrib(out, R_NamesSymbol, names);
  Rf_unprotect(nprot);
  return out;
}

// Walks every column set, storing each set's counts at its position in the
// result vectors, and polls for an interrupt after every 256th set but the
// last. Only plain data lives in this frame when the poll jumps.
template <class Slots>
static void count_walk(lorvex::TupleWalk& walk, Slots slots, int* touched,
                       int* row_slot, double* p_tots, double* p_ncov,
                       double* p_miss, double* p_mult) {
  const std::ptrdiff_t n = walk.n;
  const int t = walk.t;
  lorvex::walk_begin(walk);
  for (R_xlen_t s = 0;;) {
    const int* pre = walk.levels + static_cast<std::ptrdiff_t>(t - 1) * n;
    const int* last = walk.x + static_cast<std::ptrdiff_t>(walk.cols[t - 1]) * n;
    const int m = walk.place[t - 1];
    const bool all_in = lorvex::walk_all_rows_in(walk);
    double* mult = p_mult ? p_mult + s * n : nullptr;
    int covered;
    if (all_in)
      covered = p_mult ? count_set<true, true>(pre, last, n, m, walk.tspace, slots,
                                               touched, row_slot, mult)
                       : count_set<false, true>(pre, last, n, m, walk.tspace, slots,
                                                touched, nullptr, nullptr);
    else
      covered = p_mult ? count_set<true, false>(pre, last, n, m, walk.tspace, slots,
                                                touched, row_slot, mult)
                       : count_set<false, false>(pre, last, n, m, walk.tspace, slots,
                                                 touched, nullptr, nullptr);
    p_tots[s] = walk.tspace;
    p_ncov[s] = covered;
    p_miss[s] = static_cast<double>(walk.tspace) - covered;
    ++s;
    if (!lorvex::walk_next(walk)) break;
    if (s % 256 == 0) R_CheckUserInterrupt();
  }
}

// Counts the tuples of one column set from the rows' prefix indices and
// their entries in the set's last column, whose place value is m. Returns
// the number of distinct tuples shown. On entry every counter is zero, and
// on return too: only the slots a row touched are reset, so a set costs
// O(n) whatever its tuple space. Rows without a tuple count under the key
// tspace, one past the set's last index. With RowMult, mult[r] receives the
// count of row r's tuple, 0 for a row without one. AllIn: no row misses an
// entry of the set, so the index needs no test.
template <bool RowMult, bool AllIn, class Slots>
static int count_set(const int* pre, const int* last, std::ptrdiff_t n,
                     int m, int tspace, Slots slots, int* touched,
                     int* row_slot, double* mult) {
  int* count = slots.count;
  int fresh = 0;  // distinct slots touched, the no-tuple key included
  for (std::ptrdiff_t r = 0; r < n; ++r) {
    const int slot = slots.add(AllIn ? pre[r] + last[r] * m
                                     : lorvex::row_index_or(pre[r], last[r], m, tspace));
    const int before = count[slot]++;
    // Written every time, kept only when the slot is new: no branch.
    touched[fresh] = slot;
    fresh += before == 0;
    if (RowMult) row_slot[r] = slot;
  }
  const int none = slots.find(tspace);
  const bool any_none = none >= 0 && count[none] != 0;
  if (RowMult) {
    if (any_none) count[none] = 0;  // rows without a tuple: multiplicity 0
    for (std::ptrdiff_t r = 0; r < n; ++r) mult[r] = count[row_slot[r]];
  }
  for (int j = 0; j < fresh; ++j) slots.release(touched[j]);
  return fresh - any_none;
}
