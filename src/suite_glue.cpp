#include "suite_glue.h"
#include "cover_state_glue.h"
#include "tway_args.h"

#include <algorithm>

void read_suite(SEXP x, SEXP vs, Suite* s) {
  SEXP dim = matrix_dims(x);
  s->n = INTEGER(dim)[0];
  s->k = INTEGER(dim)[1];
  s->x = matrix_data(x, s->n, s->k);
  if (TYPEOF(vs) != INTSXP || XLENGTH(vs) != s->k)
    Rf_error("vs must have one entry per column");
  s->vs = INTEGER(vs);
  check_symbol_counts(s->vs, s->k);
  check_entries(s->x, s->n, s->k, s->vs);
}

int* row_major_copy(const Suite& s) {
  // Widened: n * k entries pass 2^31 long before memory runs out.
  const std::size_t n = static_cast<std::size_t>(s.n);
  const std::size_t k = static_cast<std::size_t>(s.k);
  int* out = scratch<int>(n * k);
  for (std::size_t j = 0; j < k; ++j) {
    const int* col = s.x + j * n;
    for (std::size_t r = 0; r < n; ++r) out[r * k + j] = col[r];
  }
  return out;
}

SEXP named_pair(const char* name_a, SEXP a, const char* name_b, SEXP b) {
  SEXP out = Rf_protect(Rf_allocVector(VECSXP, 2));
  SET_VECTOR_ELT(out, 0, a);
  SET_VECTOR_ELT(out, 1, b);
  const char* names[] = {name_a, name_b};
  set_names(out, names, 2);
  Rf_unprotect(1);
  return out;
}

ProgressSink progress_sink(SEXP fn, std::int64_t total) {
  if (fn != R_NilValue && !Rf_isFunction(fn))
    Rf_error("progress must be a function or NULL");
  return ProgressSink{fn, 0, std::max<std::int64_t>(1, total / 100)};
}

void progress_add(ProgressSink& p, std::int64_t done, bool force) {
  p.unreported += done;
  if (p.fn == R_NilValue || p.unreported == 0) return;
  if (!force && p.unreported < p.every) return;
  SEXP amount = Rf_protect(Rf_ScalarReal(static_cast<double>(p.unreported)));
  SEXP call = Rf_protect(Rf_lang2(p.fn, amount));
  p.unreported = 0;
  Rf_eval(call, R_GlobalEnv);
  Rf_unprotect(2);
}
