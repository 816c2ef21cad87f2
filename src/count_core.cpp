// Coverage counting: for every set of t columns, the size of its tuple
// space, how many tuples some complete row shows, how many none does, and on
// request how many rows share each row's tuple.
#include "host.h"
#include "colset.h"
#include "tway_args.h"
#include "tuple_slots.h"

#include <algorithm>
#include <cstdint>

using lorvex::MissingRule;
using lorvex::TupleWalk;

// Per-slot counters of a set, and the slots it touched (reset afterwards).
struct SetCounters {
  int* count;     // one counter per slot, zero between sets
  int* touched;   // n + 1: the distinct slots of the current set
  int* row_slot;  // n: each row's slot, kept only for the rowmult matrix
};

template <bool RowMult, bool AllIn, class Slots>
static int count_set(const int* pre, const int* last, std::ptrdiff_t n,
                     int m, int tspace, const Slots& slots, SetCounters c,
                     double* mult);

template <class Slots>
static void count_walk(lorvex::TupleWalk& walk, const Slots& slots,
                       SetCounters c, double* p_tots, double* p_ncov,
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

  check_symbol_range(a, MissingRule::exclude, range_message);

  TupleWalk walk;
  init_walk(&walk, a, w, MissingRule::exclude);

  // A set touches at most n + 1 distinct slots (its tuples and the key of
  // rows without one).
  int* touched = scratch<int>(static_cast<std::size_t>(n) + 1);
  int* row_slot = want_rowmult != 0 ? scratch<int>(n) : nullptr;
  double* p_mult = want_rowmult != 0 ? REAL(mult) : nullptr;
  if (p_mult)
    prefer_huge_pages(p_mult, static_cast<std::size_t>(n) *
                                  static_cast<std::size_t>(nsets) * sizeof(double));
  SetCounters c{nullptr, touched, row_slot};
  const SlotMap map = make_slot_map(max_space, n);
  c.count = scratch<int>(map.nslots);
  std::fill(c.count, c.count + map.nslots, 0);
  if (map.direct)
    count_walk(walk, lorvex::DirectSlots(), c, REAL(tots), REAL(ncov),
               REAL(miss), p_mult);
  else
    count_walk(walk, map.hashed, c, REAL(tots), REAL(ncov), REAL(miss), p_mult);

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
static void count_walk(lorvex::TupleWalk& walk, const Slots& slots,
                       SetCounters c, double* p_tots, double* p_ncov,
                       double* p_miss, double* p_mult) {
  const std::ptrdiff_t n = walk.n;
  const int t = walk.t;
  lorvex::walk_begin(walk);
  for (R_xlen_t s = 0;;) {
    const int* pre = walk.levels + static_cast<std::ptrdiff_t>(t - 1) * n;
    const int* last = walk.x + static_cast<std::ptrdiff_t>(walk.cols[t - 1]) * n;
    const int m = walk.place[t - 1], T = walk.tspace;
    double* mult = p_mult ? p_mult + s * n : nullptr;
    int covered;
    if (!lorvex::set_has_missing(walk.cols, t, walk.col_na))
      covered = p_mult ? count_set<true, true>(pre, last, n, m, T, slots, c, mult)
                       : count_set<false, true>(pre, last, n, m, T, slots, c, mult);
    else
      covered = p_mult ? count_set<true, false>(pre, last, n, m, T, slots, c, mult)
                       : count_set<false, false>(pre, last, n, m, T, slots, c, mult);
    p_tots[s] = T;
    p_ncov[s] = covered;
    p_miss[s] = static_cast<double>(T) - covered;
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
                     int m, int tspace, const Slots& slots, SetCounters c,
                     double* mult) {
  int* count = c.count;
  int* touched = c.touched;
  int fresh = 0;  // distinct slots touched, the no-tuple key included
  int none = -1;  // slot of the no-tuple key, if touched
  for (std::ptrdiff_t r = 0; r < n; ++r) {
    const int key = AllIn ? pre[r] + last[r] * m
                          : lorvex::row_index_or(pre[r], last[r], m, tspace);
    const int slot = slots.place(key);
    const int before = count[slot]++;
    // Written every time, kept only when the slot is new: no branch.
    touched[fresh] = slot;
    fresh += before == 0;
    if (RowMult) c.row_slot[r] = slot;
  }
  if (!AllIn)
    for (int j = 0; j < fresh; ++j)
      if (slots.key(touched[j]) == tspace) none = touched[j];
  if (RowMult) {
    if (none >= 0) count[none] = 0;  // rows without a tuple: multiplicity 0
    for (std::ptrdiff_t r = 0; r < n; ++r) mult[r] = count[c.row_slot[r]];
  }
  for (int j = 0; j < fresh; ++j) {
    count[touched[j]] = 0;
    slots.release(touched[j]);
  }
  return fresh - (none >= 0);
}
