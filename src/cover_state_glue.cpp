// The coverage state's replay entry, which drives a state through a
// sequence of updates so that its counts can be compared with a recount.
#include "shared_glue.h"
#include "machine_memory.h"

using lorvex::CoverState;

// Applies the nops ops (column-major, four columns) to the rows of m
// (n x k) and the state, rows in the state marked in p_in; each op's
// returned change or gain goes to change[o].
static void apply_ops(CoverState& st, int* m, int n, int k, const int* vs,
                      const int* ops, int nops, int* p_in, double* change) {
  std::int64_t* gain = scratch<std::int64_t>(1);
  for (int o = 0; o < nops; ++o) {
    const int code = ops[o], row = ops[o + nops], col = ops[o + 2 * nops],
              value = ops[o + 3 * nops];
    if (row == R_NaInt || row < 1 || row > n)
      Rf_error("op %d: row out of range", o + 1);
    int* prow = m + (row - 1);
    double res = 0;
    if (code == 1 || code == 2) {
      if ((p_in[row - 1] != 0) != (code == 2))
        Rf_error("op %d: row %d is %s the state", o + 1, row,
                 code == 1 ? "already in" : "not in");
      p_in[row - 1] = code == 1;
      res = static_cast<double>(code == 1 ? lorvex::add_row(st, prow, n)
                                          : lorvex::remove_row(st, prow, n));
    } else if (code == 3 || code == 5) {
      if (col == R_NaInt || col < 1 || col > k)
        Rf_error("op %d: column out of range", o + 1);
      const bool na = value == R_NaInt;
      if (!na && (value < 0 || value >= vs[col - 1]))
        Rf_error("op %d: symbol out of range", o + 1);
      if (code == 3) {
        if (!p_in[row - 1]) Rf_error("op %d: row %d is not in the state", o + 1, row);
        res = static_cast<double>(lorvex::set_entry(st, prow, n, col - 1, value));
      } else {
        if (na) Rf_error("op %d: symbol out of range", o + 1);
        gain = scratch<std::int64_t>(vs[col - 1]);
        lorvex::entry_gains(st, prow, n, col - 1, gain);
        res = static_cast<double>(gain[value]);
      }
    } else if (code == 4) {
      res = static_cast<double>(lorvex::row_gain(st, prow, n));
    } else {
      Rf_error("op %d: unknown code", o + 1);
    }
    change[o] = res;
    if (o % 256 == 255) R_CheckUserInterrupt();
  }

}

// Replays updates on a copy of x through a state of strength t. ops is an
// integer matrix of four columns (code, row, column, value; one-based row
// and column): 1 adds a row, 2 removes it, 3 sets an entry of a row in the
// state to value (NA for NA), 4 asks for a row's gain, 5 for the gain of
// symbol `value` in a column of a row. Rows start outside the state. The
// result: the matrix after the updates, which rows are in the state, each
// op's returned change or gain, every tuple's count (sets in rank order),
// each set's uncovered tuples and the uncovered total.
extern "C" SEXP C_cover_state_replay(SEXP x, SEXP t_, SEXP vs_, SEXP ops_,
                                     SEXP limit_) {
  int nprot = 0;
  SEXP dim = matrix_dims(x);
  const int n = INTEGER(dim)[0], k = INTEGER(dim)[1];
  const int t = Rf_asInteger(t_);
  const double limit = limit_arg(limit_);
  const int* px = matrix_data(x, n, k);
  const int* vs = counts_data(vs_, k);
  if (t < 1 || t > k) Rf_error("need 1 <= t <= k");
  check_symbol_counts(vs, k);
  check_entries(px, n, k, vs);
  SEXP odim = Rf_getAttrib(ops_, R_DimSymbol);
  if (TYPEOF(ops_) != INTSXP || TYPEOF(odim) != INTSXP || XLENGTH(odim) != 2 ||
      INTEGER(odim)[1] != 4 || INTEGER(odim)[0] < 0 ||
      XLENGTH(ops_) != 4 * static_cast<R_xlen_t>(INTEGER(odim)[0]))
    Rf_error("ops must be an integer matrix of four columns");
  const int nops = INTEGER(odim)[0];
  const int* ops = INTEGER(ops_);

  CoverState st;
  make_cover_state(&st, k, t, vs, limit);

  SEXP out_x = Rf_protect(Rf_duplicate(x)); ++nprot;
  Rf_setAttrib(out_x, R_DimNamesSymbol, R_NilValue);
  int* m = INTEGER(out_x);
  SEXP in = Rf_protect(Rf_allocVector(LGLSXP, n)); ++nprot;
  int* p_in = LOGICAL(in);
  for (int r = 0; r < n; ++r) p_in[r] = 0;
  SEXP change = Rf_protect(Rf_allocVector(REALSXP, nops)); ++nprot;

  apply_ops(st, m, n, k, vs, ops, nops, p_in, REAL(change));

  const std::int64_t total = st.offset[st.nsets];
  if (total > R_XLEN_T_MAX) Rf_error("too many tuples for a result vector");
  SEXP counts = Rf_protect(Rf_allocVector(INTSXP, total)); ++nprot;
  for (std::int64_t i = 0; i < total; ++i) INTEGER(counts)[i] = st.count[i];
  SEXP sets = Rf_protect(Rf_allocVector(INTSXP, st.nsets)); ++nprot;
  for (int s = 0; s < st.nsets; ++s) INTEGER(sets)[s] = st.set_uncovered[s];

  SEXP out = Rf_protect(Rf_allocVector(VECSXP, 6)); ++nprot;
  SET_VECTOR_ELT(out, 0, out_x);
  SET_VECTOR_ELT(out, 1, in);
  SET_VECTOR_ELT(out, 2, change);
  SET_VECTOR_ELT(out, 3, counts);
  SET_VECTOR_ELT(out, 4, sets);
  SET_VECTOR_ELT(out, 5, Rf_ScalarReal(static_cast<double>(st.uncovered)));
  const char* names[] = {"x", "in_state", "change", "counts", "set_uncovered",
                         "uncovered"};
  set_names(out, names, 6);
  Rf_unprotect(nprot);
  return out;
}

// The most bytes this machine can give one allocation, for the checks made
// in R.
extern "C" SEXP C_memory_ceiling() {
  return Rf_ScalarReal(lorvex::machine_memory());
}
