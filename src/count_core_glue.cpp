// Coverage counting: for every set of t columns, the size of its tuple
// space, how many tuples some complete row shows, how many none does, and on
// request how many rows share each row's tuple.
#include "host.h"
#include "colset.h"
#include "shared_glue.h"
#include "count_sets.h"
#include "count_walk.h"
#include "pair_table.h"
#include "tuple_slots.h"

#include <algorithm>
#include <cstdint>

using lorvex::MissingRule;
using lorvex::TupleWalk;

extern "C" SEXP C_count_core(SEXP x, SEXP t_, SEXP vs_, SEXP rowmult_) {
  return count_call(x, t_, vs_, rowmult_, nullptr, nullptr, nullptr,
                    Strategy::automatic);
}

extern "C" SEXP C_count_range(SEXP x, SEXP t_, SEXP vs_, SEXP from_,
                              SEXP count_, SEXP aggregate_) {
  return count_call(x, t_, vs_, nullptr, from_, count_, aggregate_,
                    Strategy::automatic);
}

// The pair table's arrays, from R_alloc.
static void* pair_scratch(std::size_t n, std::size_t size) {
  return R_alloc(n ? n : 1, static_cast<int>(size));
}

// list(tuples, covered, complete, dist) of the table; dist has one row per
// pair, sorted by tuple space, then covered count.
static SEXP pair_table_result(PairTable* p) {
  int nprot = 0;
  const std::size_t m = pair_table_compact(p);
  std::size_t* order = scratch<std::size_t>(m);
  pair_table_order(*p, m, order);
  const std::uint64_t* keys = p->keys;
  SEXP dist = Rf_protect(Rf_allocMatrix(REALSXP, static_cast<int>(m), 3)); ++nprot;
  double* d = REAL(dist);
  for (std::size_t i = 0; i < m; ++i) {
    const std::uint64_t key = keys[order[i]];
    d[i] = static_cast<double>(key >> 32);
    d[i + m] = static_cast<double>(key & 0xFFFFFFFFu);
    d[i + 2 * m] = p->sets[order[i]];
  }
  SEXP dimnames = Rf_protect(Rf_allocVector(VECSXP, 2)); ++nprot;
  SEXP colnames = Rf_protect(Rf_allocVector(STRSXP, 3)); ++nprot;
  SET_STRING_ELT(colnames, 0, Rf_mkChar("tuples"));
  SET_STRING_ELT(colnames, 1, Rf_mkChar("covered"));
  SET_STRING_ELT(colnames, 2, Rf_mkChar("sets"));
  SET_VECTOR_ELT(dimnames, 1, colnames);
  Rf_setAttrib(dist, R_DimNamesSymbol, dimnames);

  SEXP out = Rf_protect(Rf_allocVector(VECSXP, 4)); ++nprot;
  SET_VECTOR_ELT(out, 0, Rf_ScalarReal(static_cast<double>(p->tuples)));
  SET_VECTOR_ELT(out, 1, Rf_ScalarReal(static_cast<double>(p->covered)));
  SET_VECTOR_ELT(out, 2, Rf_ScalarReal(p->complete));
  SET_VECTOR_ELT(out, 3, dist);
  const char* names[] = {"tuples", "covered", "complete", "dist"};
  set_names(out, names, 4);
  Rf_unprotect(nprot);
  return out;
}

// The three per-set vectors of `len` sets, protected (returns 3), with the
// sink pointed at them.
static int set_vectors(R_xlen_t len, SEXP* tots, SEXP* ncov, SEXP* miss,
                       CountSink* out) {
  *tots = Rf_protect(Rf_allocVector(REALSXP, len));
  *ncov = Rf_protect(Rf_allocVector(REALSXP, len));
  *miss = Rf_protect(Rf_allocVector(REALSXP, len));
  out->tots = REAL(*tots);
  out->ncov = REAL(*ncov);
  out->miss = REAL(*miss);
  // Long walks write these at a few nanoseconds per set.
  for (double* p : {out->tots, out->ncov, out->miss})
    prefer_huge_pages(p, static_cast<std::size_t>(len) * sizeof(double));
  return 3;
}

// The n x nsets multiplicity matrix, unprotected; raises when too large.
static SEXP rowmult_matrix(int n, std::int64_t nsets) {
  if (static_cast<double>(n) * static_cast<double>(nsets) > 2000000000.0)
    Rf_error("rowmult matrix would exceed 2e9 cells; not supported");
  // With no rows the cell test never fires, but the column count is an int.
  if (nsets > 2147483647)
    Rf_error("too many column sets for a rowmult matrix");
  return Rf_allocMatrix(REALSXP, n, static_cast<int>(nsets));
}

// Counts the sets of `range` (at least one) into `out`, with the
// multiplicities into p_mult when want_rowmult (which keeps the row walk).
LORVEX_ROW_WALK
static void count_range(const TwayArgs& a, const std::int64_t* w,
                        const std::int64_t* sorted, int max_space,
                        Strategy strategy, SetRange range, int want_rowmult,
                        double* p_mult, CountSink out) {
  const int n = a.n;
  const std::int64_t nsets = range.count;
  TupleWalk walk;
  init_walk(&walk, a, w, MissingRule::exclude);
  // The multiplicities need every row: they keep the row walk.
  lorvex::BitWalk bw;
  const bool bits_ok =
      want_rowmult == 0 &&
      init_bit_walk(&bw, a, w, sorted, MissingRule::exclude, strategy,
                    lorvex::Kernel::count);
  lorvex::BitWalk* bits = bits_ok ? &bw : nullptr;
  // A set touches at most n + 1 distinct slots (its tuples and the key of
  // rows without one).
  int* touched = scratch<int>(static_cast<std::size_t>(n) + 1);
  int* row_slot = want_rowmult != 0 ? scratch<int>(n) : nullptr;
  if (p_mult)
    prefer_huge_pages(p_mult, static_cast<std::size_t>(n) *
                                  static_cast<std::size_t>(nsets) * sizeof(double));
  SetCounters c{nullptr, touched, row_slot, nullptr, 0, scratch<int>(256)};
  const SlotMap map = make_slot_map(max_space, n);
  c.nslots = map.nslots;
  if (map.direct && want_rowmult == 0) {
    c.stamp = scratch<unsigned>(map.nslots);
    std::fill(c.stamp, c.stamp + map.nslots, 0u);
  } else {
    c.count = scratch<int>(map.nslots);
    std::fill(c.count, c.count + map.nslots, 0);
  }
  if (map.direct)
    count_walk(walk, bits, strategy, range, lorvex::DirectSlots(), c, out,
               p_mult, poll_interrupt);
  else
    count_walk(walk, bits, strategy, range, map.hashed, c, out, p_mult,
               poll_interrupt);
}

LORVEX_ROW_WALK
SEXP count_call(SEXP x, SEXP t_, SEXP vs_, SEXP rowmult_, SEXP from_,
                SEXP count_, SEXP aggregate_, Strategy strategy) {
  int nprot = 0;
  const bool ranged = from_ != nullptr;
  SEXP dim = matrix_dims(x);
  const int t = Rf_asInteger(t_);
  TwayArgs a;
  a.n = INTEGER(dim)[0];
  a.k = INTEGER(dim)[1];
  a.t = t;
  // NA asks for it too.
  const int want_rowmult = ranged ? 0 : Rf_asInteger(rowmult_);

  // NA_INTEGER is the most negative int and fails the first comparison.
  if (t < 1 || t > a.k) Rf_error("need 1 <= t <= k");
  a.x = matrix_data(x, a.n, a.k);
  a.vs = counts_data(vs_, a.k);
  const int n = a.n, k = a.k;
  check_symbol_counts(a.vs, k);

  SetRange range{0, 0};
  if (!ranged) {
    const std::int64_t nsets = lorvex::column_set_count(k, t, R_XLEN_T_MAX);
    if (nsets < 0) Rf_error("too many column sets for a result vector");
    range = whole_walk(nsets);
  }

  std::int64_t* w = scratch<std::int64_t>(k);
  for (int j = 0; j < k; ++j) w[j] = a.vs[j];
  std::int64_t* sorted = scratch<std::int64_t>(k);
  const int max_space = tuple_space_bound(w, k, t, sorted);

  int aggregate = 0;
  if (ranged) {
    range = read_set_range(from_, count_, k, t);
    aggregate = Rf_asLogical(aggregate_);
    if (aggregate == NA_LOGICAL) Rf_error("aggregate must be TRUE or FALSE");
  }

  CountSink out{nullptr, nullptr, nullptr, nullptr};
  SEXP tots = R_NilValue, ncov = R_NilValue, miss = R_NilValue;
  PairTable pairs;
  if (aggregate) {
    pairs.tuples = pairs.covered = 0;
    pairs.complete = 0.0;
    pairs.alloc = pair_scratch;
    pair_table_init(&pairs, 64);
    out.pairs = &pairs;
  } else {
    nprot += set_vectors(static_cast<R_xlen_t>(range.count), &tots, &ncov,
                         &miss, &out);
  }
  SEXP mult = R_NilValue;
  const std::int64_t nsets = range.count;
  if (want_rowmult != 0) {
    mult = Rf_protect(rowmult_matrix(n, nsets));
    ++nprot;
  }

  check_symbol_range(a, MissingRule::exclude, range_message, range);

  if (range.count > 0)
    count_range(a, w, sorted, max_space, strategy, range, want_rowmult,
                want_rowmult != 0 ? REAL(mult) : nullptr, out);

  if (aggregate) return pair_table_result(&pairs);
  const int nout = ranged ? 3 : 4;
  SEXP res = Rf_protect(Rf_allocVector(VECSXP, nout)); ++nprot;
  SET_VECTOR_ELT(res, 0, tots);
  SET_VECTOR_ELT(res, 1, ncov);
  SET_VECTOR_ELT(res, 2, miss);
  if (!ranged) SET_VECTOR_ELT(res, 3, mult);
  const char* names[] = {"tots", "ncovered", "missing", "rowmult"};
  set_names(res, names, nout);
  Rf_unprotect(nprot);
  return res;
}
