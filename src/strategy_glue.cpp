// An internal routine for tests and benchmarks: runs one of the t-way
// routines (whole or over a range) with the walk's strategy given instead of
// chosen by the cost model. The results are the same either way; only the
// time differs.
#include "host.h"
#include "shared_glue.h"

#include <cstring>

extern "C" SEXP C_tway_strategy(SEXP routine, SEXP args, SEXP strategy) {
  if (TYPEOF(routine) != STRSXP || XLENGTH(routine) != 1 ||
      STRING_ELT(routine, 0) == NA_STRING)
    Rf_error("routine must be a routine name");
  if (TYPEOF(strategy) != STRSXP || XLENGTH(strategy) != 1 ||
      STRING_ELT(strategy, 0) == NA_STRING)
    Rf_error("strategy must be \"auto\", \"rows\" or \"bits\"");
  const char* how = CHAR(STRING_ELT(strategy, 0));
  Strategy s;
  if (std::strcmp(how, "auto") == 0)
    s = Strategy::automatic;
  else if (std::strcmp(how, "rows") == 0)
    s = Strategy::rows;
  else if (std::strcmp(how, "bits") == 0)
    s = Strategy::bits;
  else
    Rf_error("strategy must be \"auto\", \"rows\" or \"bits\"");
  if (TYPEOF(args) != VECSXP) Rf_error("args must be a list");
  const char* name = CHAR(STRING_ELT(routine, 0));
  const R_xlen_t nargs = XLENGTH(args);
  auto arg = [args](int i) { return VECTOR_ELT(args, i); };
  struct Known {
    const char* name;
    R_xlen_t nargs;
  };
  static const Known known[] = {
      {"C_count_core", 4}, {"C_flexpos", 4},       {"C_markflex_pin", 3},
      {"C_count_range", 6}, {"C_flexpos_range", 6}, {"C_markflex_pin_range", 5}};
  int which = -1;
  for (int i = 0; i < 6; ++i)
    if (std::strcmp(name, known[i].name) == 0) which = i;
  if (which < 0) Rf_error("routine must be one of the t-way routines");
  if (nargs != known[which].nargs)
    Rf_error("args must hold %d arguments for %s",
             static_cast<int>(known[which].nargs), known[which].name);
  switch (which) {
    case 0: return count_call(arg(0), arg(1), arg(2), arg(3), nullptr, nullptr, nullptr, s);
    case 1: return flexpos_call(arg(0), arg(1), arg(2), arg(3), nullptr, nullptr, s);
    case 2: return pin_call(arg(0), arg(1), arg(2), nullptr, nullptr, s);
    case 3: return count_call(arg(0), arg(1), arg(2), nullptr, arg(3), arg(4), arg(5), s);
    case 4: return flexpos_call(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), s);
    default: return pin_call(arg(0), arg(1), arg(2), arg(3), arg(4), s);
  }
}
