// Glue shared by the routines that walk a suite row by row over coverage
// states (growth and prioritisation): reading the suite and its symbol
// counts, a row-major copy of it, and progress reports to an R function.
// Raises R errors, so it is glue; the state itself is in cover_state.h.
#ifndef LORVEX_SUITE_GLUE_H
#define LORVEX_SUITE_GLUE_H

#include "host.h"

#include <cstdint>

struct Suite {
  int n;          // rows
  int k;          // columns
  const int* x;   // n x k, column after column
  const int* vs;  // k symbol counts, each >= 1
};

// x an integer matrix, vs one integer count of at least 1 per column, and
// every entry of x NA or a symbol of its column; raises otherwise.
void read_suite(SEXP x, SEXP vs, Suite* s);

// The rows of s one after another (row r at r * k), from R_alloc.
int* row_major_copy(const Suite& s);

// A list of two elements with these names; a and b must be protected.
// Protects nothing on return.
SEXP named_pair(const char* name_a, SEXP a, const char* name_b, SEXP b);

// An R function of the amount of work done since its last call, or NULL.
struct ProgressSink {
  SEXP fn;                  // the function, or R_NilValue for none
  std::int64_t unreported;  // work done since the last call
  std::int64_t every;       // call once at least this much is done
};

// Checks the progress argument (a function or NULL) and sets up a sink that
// reports about every hundredth part of `total`.
ProgressSink progress_sink(SEXP fn, std::int64_t total);

// Adds `done` to the sink and calls the function when enough has gathered,
// or whenever something is left with force.
void progress_add(ProgressSink& p, std::int64_t done, bool force);

#endif
