// Argument tests shared by the t-way routines. These raise R errors, so they
// belong to the glue; the walk itself is in colset.h.
#ifndef LORVEX_TWAY_ARGS_H
#define LORVEX_TWAY_ARGS_H

#include "host.h"
#include "colset.h"
#include "tuple_slots.h"

#include <cstdint>

struct TwayArgs {
  int n;           // rows, from the dimension attribute
  int k;           // columns
  int t;           // strength
  const int* x;    // integer data of x, n * k entries
  const int* vs;   // declared symbol counts, at least k entries
};

// Dimension attribute present with two entries; returns it. Raises
// "x must be an integer matrix" otherwise.
SEXP matrix_dims(SEXP x);

// Tests of flexible positions and pinning, in their order: x a matrix,
// 2 <= t <= k, one count per column, then integer storage of x and vs.
void check_tway_args(SEXP x, SEXP t, SEXP vs, TwayArgs* a);

// Integer storage of x with n * k entries, and of vs with at least k.
const int* matrix_data(SEXP x, int n, int k);
const int* counts_data(SEXP vs, int k);

// The first count below 1, in column order, raises.
void check_symbol_counts(const int* vs, int k);

// Largest tuple space over the k counts w; raises when it passes 2^31 - 1.
// `sorted` is k entries of scratch.
int tuple_space_bound(const std::int64_t* w, int k, int t,
                      std::int64_t* sorted);

// The range message of coverage counting and of the coverage state.
inline constexpr const char* range_message =
    "symbol %d out of range 0..%d in column %d";

// The range message of flexible positions and pinning.
inline constexpr const char* consecutive_range_message =
    "symbol %d out of range 0..%d in column %d "
    "(symbols must be consecutive from 0)";

// Raises `fmt` (three %d: symbol, largest symbol, one-based column) for the
// first out-of-range entry a walk under `rule` would read, if any.
void check_symbol_range(const TwayArgs& a, lorvex::MissingRule rule,
                        const char* fmt);

// A walk over the column sets of a under `rule`, with counts in force w;
// its set, place values and prefix levels come from R_alloc. The walk is
// not begun.
void init_walk(lorvex::TupleWalk* walk, const TwayArgs& a,
               const std::int64_t* w, lorvex::MissingRule rule);

// The map from tuple indices to per-tuple slots for a walk whose largest
// tuple space is max_space over n rows: direct (slot = index, one more for
// the key of rows without a tuple) or an open-addressing table taken here.
// nslots is the number of per-tuple payload entries a routine must take.
struct SlotMap {
  bool direct;
  lorvex::HashedSlots hashed;  // its keys are free (-1) on return
  std::size_t nslots;
};
SlotMap make_slot_map(int max_space, std::ptrdiff_t n);

#endif
