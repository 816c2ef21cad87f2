// The routine table and the initialisation entry R calls when it loads
// lorvex.so. Rows stand in their final order; R reaches the routines only
// through this table.
#include "host.h"

extern "C" {
SEXP C_count_core(SEXP x, SEXP t, SEXP vs, SEXP rowmult);
SEXP C_flexpos(SEXP x, SEXP t, SEXP vs, SEXP conv);
SEXP C_markflex_pin(SEXP x, SEXP t, SEXP vs);
SEXP C_pca_rows(SEXP x, SEXP m, SEXP budget);
}

// Through void (*)(void), the generic function pointer type, so that the
// cast to DL_FUNC is not taken for a mismatch of signatures.
#define CALLDEF(name, n) \
  { #name, reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(&name)), n }

static const R_CallMethodDef call_methods[] = {
    CALLDEF(C_count_core, 4),
    CALLDEF(C_flexpos, 4),
    CALLDEF(C_markflex_pin, 3),
    CALLDEF(C_pca_rows, 3),
    {nullptr, nullptr, 0}};

extern "C" void R_init_lorvex(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, call_methods, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
