// The routine table and the initialisation entry R calls when it loads
// lorvex.so. Rows stand in their final order; R reaches the routines only
// through this table.
#include "host.h"

extern "C" {
SEXP C_maxclique_disjoint(SEXP x, SEXP n, SEXP k, SEXP target, SEXP seeds);
}

// Through void (*)(void), the type GCC's -Wcast-function-type accepts from
// and to any function type; R calls each routine with its true signature.
#define CALLDEF(name, n) \
  { #name, reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(&name)), n }

static const R_CallMethodDef call_methods[] = {
    CALLDEF(C_maxclique_disjoint, 5),
    {nullptr, nullptr, 0}};

extern "C" void R_init_lorvex(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, call_methods, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
