// The constraint routines' entries: the model's summary (C_constraint_model),
// the invalid tuples of every set of constrained factors (C_invalid_tuples),
// and the combination each run of a suite violates (C_run_violations).
//
// A model is vs (k symbol counts) and forbid, an integer nf x k matrix whose
// rows are forbidden combinations (NA: the row does not name that factor).
// The entries check their arguments, take every array from R_alloc, and
// hand plain arrays to the core (core/constraints.h,
// core/constraint_tuples.h). The core polls for interrupts through a
// callback that runs R_CheckUserInterrupt under R_UnwindProtect: an
// interrupt unwinds only R's own frames, the callback tells the core to
// stop, and the entry resumes the interrupt once the core has returned.
#include "host.h"
#include "core/constraint_tuples.h"
#include "core/constraints.h"

#include <cmath>
#include <csetjmp>
#include <cstdint>

using lorvex::ConstraintModel;
using lorvex::ConstraintSearch;
using lorvex::Extend;
using lorvex::ScanStatus;
using lorvex::TupleScan;

namespace {

// Witnesses kept per component for the tuple scan.
constexpr int kWitnesses = 1024;

struct Poll {
  SEXP token;  // the continuation of an interrupt caught in the poll
};

SEXP check_interrupt(void*) {
  R_CheckUserInterrupt();
  return R_NilValue;
}

void stop_unwind(void* env, Rboolean jump) {
  if (jump) std::longjmp(*static_cast<std::jmp_buf*>(env), 1);
}

// True when R has an interrupt to deliver; its unwinding is then held in
// the token until the entry resumes it with R_ContinueUnwind.
bool poll_r(void* ctx) {
  Poll* p = static_cast<Poll*>(ctx);
  std::jmp_buf env;
  if (setjmp(env)) return true;
  R_UnwindProtect(check_interrupt, nullptr, stop_unwind, &env, p->token);
  return false;
}

// Reads and checks vs and forbid, and builds the model into R_alloc memory.
void read_model(SEXP vs, SEXP forbid, ConstraintModel* m) {
  if (TYPEOF(vs) != INTSXP) Rf_error("vs must be an integer vector");
  if (XLENGTH(vs) > 2147483647) Rf_error("vs must have at most 2^31 - 1 entries");
  const int k = static_cast<int>(XLENGTH(vs));
  const int* p_vs = INTEGER(vs);
  for (int j = 0; j < k; ++j)
    // NA_INTEGER is the most negative int and fails the test as well.
    if (p_vs[j] < 1) Rf_error("all symbol counts must be >= 1");
  SEXP dim = Rf_getAttrib(forbid, R_DimSymbol);
  if (TYPEOF(forbid) != INTSXP || TYPEOF(dim) != INTSXP || XLENGTH(dim) != 2)
    Rf_error("forbid must be an integer matrix");
  const int nf = INTEGER(dim)[0];
  if (INTEGER(dim)[1] != k)
    Rf_error("forbid must have one column per factor (%d)", k);
  // Widened: nf * k passes 2^31 long before memory runs out.
  if (XLENGTH(forbid) != static_cast<R_xlen_t>(nf) * k)
    Rf_error("forbid must be an integer matrix");
  const int* p_f = INTEGER(forbid);
  for (int i = 0; i < nf; ++i) {
    bool named = false;
    for (int j = 0; j < k; ++j) {
      const int v = p_f[i + static_cast<R_xlen_t>(j) * nf];
      if (v == NA_INTEGER) continue;
      if (v < 0 || v >= p_vs[j])
        Rf_error("forbid row %d: symbol %d out of range 0..%d in column %d",
                 i + 1, v, p_vs[j] - 1, j + 1);
      named = true;
    }
    if (!named) Rf_error("forbid row %d names no factor", i + 1);
  }
  std::size_t ints = 0;
  if (!lorvex::constraint_model_size(k, p_vs, nf, p_f, NA_INTEGER, &ints))
    Rf_error("the constrained factors have more than 2^28 values in all");
  lorvex::constraint_model_build(*m, k, p_vs, nf, p_f, NA_INTEGER,
                                 scratch<int>(ints));
}

// Sets up the search on m, polling through P; resumes an interrupt.
void start_search(ConstraintSearch* S, const ConstraintModel& m, Poll* P) {
  void* mem = scratch<double>(lorvex::constraint_search_bytes(m) / 8 + 1);
  if (lorvex::constraint_search_init(*S, m, mem, poll_r, P) ==
      Extend::interrupted)
    R_ContinueUnwind(P->token);
}

// t from R: one whole number in 1 .. k.
int read_t(SEXP t, int k) {
  double d = -1;
  if (TYPEOF(t) == INTSXP && XLENGTH(t) == 1 && INTEGER(t)[0] != NA_INTEGER)
    d = INTEGER(t)[0];
  else if (TYPEOF(t) == REALSXP && XLENGTH(t) == 1)
    d = REAL(t)[0];
  // NaN fails every comparison.
  if (!(d >= 1 && d <= k) || d != std::floor(d)) Rf_error("need 1 <= t <= k");
  return static_cast<int>(d);
}

double read_limit(SEXP limit) {
  double d = NAN;
  if (TYPEOF(limit) == INTSXP && XLENGTH(limit) == 1 &&
      INTEGER(limit)[0] != NA_INTEGER)
    d = INTEGER(limit)[0];
  else if (TYPEOF(limit) == REALSXP && XLENGTH(limit) == 1)
    d = REAL(limit)[0];
  if (!(d > 0)) Rf_error("limit must be a positive number");
  return d;
}

// Splits the record stream of size u (len entries) into the sets matrix
// (1-based factors), the counts and the codes: out[0 .. 2].
void split_stream(const int* s, R_xlen_t len, int u, SEXP* out, int* nprot) {
  R_xlen_t nsets = 0, ncodes = 0;
  for (R_xlen_t at = 0; at < len; at += u + 1 + s[at + u]) {
    ++nsets;
    ncodes += s[at + u];
  }
  if (nsets > 2147483647) Rf_error("too many sets of factors for a matrix");
  out[0] = Rf_protect(Rf_allocMatrix(INTSXP, static_cast<int>(nsets), u));
  out[1] = Rf_protect(Rf_allocVector(INTSXP, nsets));
  out[2] = Rf_protect(Rf_allocVector(INTSXP, ncodes));
  *nprot += 3;
  int* p_sets = INTEGER(out[0]);
  int* p_n = INTEGER(out[1]);
  int* p_codes = INTEGER(out[2]);
  R_xlen_t i = 0, c = 0;
  for (R_xlen_t at = 0; at < len; at += u + 1 + s[at + u], ++i) {
    for (int j = 0; j < u; ++j) p_sets[i + j * nsets] = s[at + j] + 1;
    const int n = s[at + u];
    p_n[i] = n;
    for (int q = 0; q < n; ++q) p_codes[c++] = s[at + u + 1 + q];
  }
}

}  // namespace

// Sizes 1 .. t in turn: the scan of a size writes its record stream into
// an R vector that doubles when full, reads the previous size's stream, and
// the stream is split into the result's three parts once it is complete.
extern "C" SEXP C_invalid_tuples(SEXP vs, SEXP forbid, SEXP t, SEXP limit) {
  int nprot = 0;
  ConstraintModel m;
  read_model(vs, forbid, &m);
  const int tt = read_t(t, m.k);
  double codes_left = read_limit(limit);
  Poll P;
  P.token = Rf_protect(R_MakeUnwindCont());
  ++nprot;
  ConstraintSearch S;
  start_search(&S, m, &P);
  if (!lorvex::constraint_feasible(S))
    Rf_error("the constraints admit no valid run");
  std::int64_t tspace = 1, nindex = 1;
  int why = 0;
  if (!lorvex::tuple_scan_size(m, tt, &tspace, &nindex, &why)) {
    if (why == 1)
      Rf_error("a set of at most %d constrained factors has more than 2^31 - 1 tuples", tt);
    Rf_error("too many sets of constrained factors for t = %d", tt);
  }
  TupleScan T;
  const std::size_t bytes = lorvex::tuple_scan_bytes(m, tt, tspace, nindex, kWitnesses);
  lorvex::tuple_scan_init(T, m, S, tt, kWitnesses, scratch<double>(bytes / 8 + 1));
  SEXP res = Rf_protect(Rf_allocVector(VECSXP, 3));
  ++nprot;
  SEXP parts[3];
  for (int i = 0; i < 3; ++i) {
    parts[i] = Rf_allocVector(VECSXP, tt);
    SET_VECTOR_ELT(res, i, parts[i]);
  }
  const char* names[] = {"sets", "invalid", "codes"};
  set_names(res, names, 3);
  // The stream of the size being scanned and the previous one's.
  PROTECT_INDEX ibuf, iprev;
  SEXP buf = R_NilValue, prev = R_NilValue;
  R_ProtectWithIndex(buf, &ibuf);
  R_ProtectWithIndex(prev, &iprev);
  nprot += 2;
  std::int64_t prev_len = 0;
  for (int u = 1; u <= tt; ++u) {
    R_xlen_t cap = 1024;
    R_Reprotect(buf = Rf_allocVector(INTSXP, cap), ibuf);
    std::int64_t len = 0;
    lorvex::tuple_scan_level(T, u, prev == R_NilValue ? nullptr : INTEGER(prev),
                             prev_len);
    for (;;) {
      const ScanStatus st = lorvex::tuple_scan_run(T, INTEGER(buf), cap, &len,
                                                   &codes_left);
      if (st == ScanStatus::done) break;
      if (st == ScanStatus::interrupted) R_ContinueUnwind(P.token);
      if (st == ScanStatus::limit)
        Rf_error("the invalid tuples number more than limit = %.0f",
                 read_limit(limit));
      if (cap > R_XLEN_T_MAX / 2) Rf_error("too many invalid tuples for a result vector");
      SEXP grown = Rf_allocVector(INTSXP, 2 * cap);
      int* p_new = INTEGER(grown);
      const int* p_old = INTEGER(buf);
      for (R_xlen_t i = 0; i < len; ++i) p_new[i] = p_old[i];
      cap *= 2;
      R_Reprotect(buf = grown, ibuf);
    }
    SEXP out[3];
    int local = 0;
    split_stream(INTEGER(buf), static_cast<R_xlen_t>(len), u, out, &local);
    for (int i = 0; i < 3; ++i) SET_VECTOR_ELT(VECTOR_ELT(res, i), u - 1, out[i]);
    Rf_unprotect(local);
    R_Reprotect(prev = buf, iprev);
    prev_len = len;
  }
  Rf_unprotect(nprot);
  return res;
}

extern "C" SEXP C_constraint_model(SEXP vs, SEXP forbid) {
  int nprot = 0;
  ConstraintModel m;
  read_model(vs, forbid, &m);
  Poll P;
  P.token = Rf_protect(R_MakeUnwindCont());
  ++nprot;
  ConstraintSearch S;
  start_search(&S, m, &P);
  const bool feasible = lorvex::constraint_feasible(S);
  const int* p_vs = INTEGER(vs);
  // The values no valid run holds, as marks by value index, from the scan
  // of single factors.
  unsigned char* bad = scratch<unsigned char>(static_cast<std::size_t>(m.nvals));
  for (int g = 0; g < m.nvals; ++g) bad[g] = 0;
  if (feasible && m.nc > 0) {
    std::int64_t tspace = 1, nindex = 1;
    int why = 0;
    lorvex::tuple_scan_size(m, 1, &tspace, &nindex, &why);
    TupleScan T;
    const std::size_t bytes = lorvex::tuple_scan_bytes(m, 1, tspace, nindex, kWitnesses);
    lorvex::tuple_scan_init(T, m, S, 1, kWitnesses, scratch<double>(bytes / 8 + 1));
    lorvex::tuple_scan_level(T, 1, nullptr, 0);
    // A record per factor at most: two entries plus one per value.
    const std::int64_t cap = 2 * static_cast<std::int64_t>(m.nc) + m.nvals;
    int* stream = scratch<int>(static_cast<std::size_t>(cap));
    std::int64_t len = 0;
    double budget = INFINITY;
    if (lorvex::tuple_scan_run(T, stream, cap, &len, &budget) ==
        ScanStatus::interrupted)
      R_ContinueUnwind(P.token);
    for (std::int64_t at = 0; at < len; at += 2 + stream[at + 1])
      for (int q = 0; q < stream[at + 1]; ++q)
        bad[m.voff[stream[at]] + stream[at + 2 + q]] = 1;
  }
  if (feasible) {
    // Widened: k counts of up to 2^31 - 1 each.
    double total = 0;
    for (int j = 0; j < m.k; ++j) total += p_vs[j];
    if (total > 268435456.0) Rf_error("the domains would hold more than 2^28 values");
  }
  SEXP res = Rf_protect(Rf_allocVector(VECSXP, 4));
  ++nprot;
  SET_VECTOR_ELT(res, 0, Rf_ScalarLogical(feasible ? TRUE : FALSE));
  SEXP dom = Rf_allocVector(VECSXP, m.k);
  SET_VECTOR_ELT(res, 1, dom);
  for (int j = 0; j < m.k; ++j) {
    int n = 0;
    if (feasible)
      for (int a = 0; a < p_vs[j]; ++a) n += m.voff[j] < 0 || !bad[m.voff[j] + a];
    SEXP d = Rf_allocVector(INTSXP, n);
    SET_VECTOR_ELT(dom, j, d);
    int* p_d = INTEGER(d);
    if (feasible)
      for (int a = 0, i = 0; a < p_vs[j]; ++a)
        if (m.voff[j] < 0 || !bad[m.voff[j] + a]) p_d[i++] = a;
  }
  if (feasible) {
    int* open = scratch<int>(static_cast<std::size_t>(m.k));
    for (int j = 0; j < m.k; ++j) open[j] = -1;
    SEXP w = Rf_allocVector(INTSXP, m.k);
    SET_VECTOR_ELT(res, 2, w);
    if (lorvex::constraint_extendable(S, open, INTEGER(w)) == Extend::interrupted)
      R_ContinueUnwind(P.token);
  }
  SEXP cons = Rf_allocVector(INTSXP, m.nc);
  SET_VECTOR_ELT(res, 3, cons);
  for (int i = 0; i < m.nc; ++i) INTEGER(cons)[i] = m.cfac[i] + 1;
  const char* names[] = {"feasible", "domains", "witness", "constrained"};
  set_names(res, names, 4);
  Rf_unprotect(nprot);
  return res;
}

extern "C" SEXP C_run_violations(SEXP x, SEXP vs, SEXP forbid) {
  int nprot = 0;
  ConstraintModel m;
  read_model(vs, forbid, &m);
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  if (TYPEOF(x) != INTSXP || TYPEOF(dim) != INTSXP || XLENGTH(dim) != 2)
    Rf_error("x must be an integer matrix");
  const int n = INTEGER(dim)[0];
  if (INTEGER(dim)[1] != m.k) Rf_error("x must have one column per factor (%d)", m.k);
  if (XLENGTH(x) != static_cast<R_xlen_t>(n) * m.k) Rf_error("x must be an integer matrix");
  const int* p_x = INTEGER(x);
  for (int j = 0; j < m.k; ++j)
    for (int r = 0; r < n; ++r) {
      const int e = p_x[r + static_cast<R_xlen_t>(j) * n];
      if (e != NA_INTEGER && (e < 0 || e >= m.vs[j]))
        Rf_error("symbol %d out of range 0..%d in column %d", e, m.vs[j] - 1, j + 1);
    }
  Poll P;
  P.token = Rf_protect(R_MakeUnwindCont());
  ++nprot;
  ConstraintSearch S;
  start_search(&S, m, &P);
  SEXP res = Rf_protect(Rf_allocVector(INTSXP, n));
  ++nprot;
  int* p_res = INTEGER(res);
  int* run = scratch<int>(static_cast<std::size_t>(m.k) + 1);
  for (int r = 0; r < n; ++r) {
    if (r % 4096 == 4095 && poll_r(&P)) R_ContinueUnwind(P.token);
    bool open = false;
    for (int j = 0; j < m.k; ++j) {
      const int e = p_x[r + static_cast<R_xlen_t>(j) * n];
      run[j] = e == NA_INTEGER ? -1 : e;
      open = open || (e == NA_INTEGER && m.voff[j] >= 0);
    }
    const int c = lorvex::constraint_violated(m, run);
    if (c >= 0) {
      p_res[r] = c + 1;
      continue;
    }
    p_res[r] = 0;
    if (!open) continue;
    const Extend e = lorvex::constraint_extendable(S, run, nullptr);
    if (e == Extend::interrupted) R_ContinueUnwind(P.token);
    if (e == Extend::no) p_res[r] = -1;
  }
  Rf_unprotect(nprot);
  return res;
}
