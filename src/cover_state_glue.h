// The coverage state as the entries take it: argument tests, the size check
// against a byte limit, and arrays from R_alloc. Raises R errors, so it is
// glue; the state itself is in cover_state.h.
#ifndef LORVEX_COVER_STATE_GLUE_H
#define LORVEX_COVER_STATE_GLUE_H

#include "host.h"
#include "cover_state.h"

// The state of k columns of counts vs at strength t, empty (every tuple
// uncovered). Refuses, before allocating, a state that with `extra` bytes
// the caller takes besides would pass `limit` bytes, with a message naming
// both sizes; also refuses t outside 1..k, counts below 1 and tuple spaces
// past 2^31.
void make_cover_state(lorvex::CoverState* st, int k, int t, const int* vs,
                      double limit, double extra = 0);

// A byte limit from R: one non-negative number (Inf allowed).
double limit_arg(SEXP limit);

// Raises the range message for the first entry of the n x k matrix x, in
// column order, that is neither NA nor a symbol of its column.
void check_entries(const int* x, int n, int k, const int* vs);

#endif
