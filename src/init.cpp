// The routine table and the initialisation entry R calls when it loads
// lorvex.so. Rows stand in their final order; R reaches the routines only
// through this table.
#include "host.h"

extern "C" {
}

#define CALLDEF(name, n) \
  { #name, reinterpret_cast<DL_FUNC>(&name), n }

static const R_CallMethodDef call_methods[] = {
    {nullptr, nullptr, 0}};

extern "C" void R_init_lorvex(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, call_methods, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
