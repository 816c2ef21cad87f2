// The counting kernels of one column set, row by row: with per-slot
// counters (and the rows' multiplicities) or with stamps. Plain C++ over
// plain arrays; static, as the one file that walks the sets inlines them.
#ifndef LORVEX_COUNT_SETS_H
#define LORVEX_COUNT_SETS_H

#include "colset.h"
#include "tuple_slots.h"
#include <cstddef>
#include <cstdint>

// Per-slot counters of a set, and the slots it touched (reset afterwards).
// Without the rowmult matrix and with direct slots, a set only needs to know
// which tuples it has seen: stamp[i] is the number of the last set that saw
// tuple i, so nothing is reset between sets.
struct SetCounters {
  int* count;     // one counter per slot, zero between sets
  int* touched;   // n + 1: the distinct slots of the current set
  int* row_slot;  // n: each row's slot, kept only for the rowmult matrix
  unsigned* stamp;  // one per slot, or null when the counters are used
  std::size_t nslots;
  int* run_covered;  // the covered counts of a bit-sliced run (256)
};

template <bool RowMult, bool AllIn, class Slots>
static int count_set(const int* pre, const int* last, std::ptrdiff_t n,
                     int m, int tspace, const Slots& slots, SetCounters c,
                     double* mult);
template <bool AllIn>
static int count_set_stamped(const int* pre, const int* last,
                             std::ptrdiff_t n, int m, int tspace,
                             unsigned* stamp, unsigned set_no);

// Counts the tuples of one column set from the rows' prefix indices and
// their entries in the set's last column, whose place value is m. Returns
// the number of distinct tuples shown. On entry every counter is zero, and
// on return too: only the slots a row touched are reset, so a set costs
// O(n) whatever its tuple space. Rows without a tuple count under the key
// tspace, one past the set's last index. With RowMult, mult[r] receives the
// count of row r's tuple, 0 for a row without one. AllIn: no row misses an
// entry of the set, so the index needs no test.
template <bool RowMult, bool AllIn, class Slots>
static int count_set(const int* pre, const int* last, std::ptrdiff_t n,
                     int m, int tspace, const Slots& slots, SetCounters c,
                     double* mult) {
  int* count = c.count;
  int* touched = c.touched;
  int fresh = 0;  // distinct slots touched, the no-tuple key included
  int none = -1;  // slot of the no-tuple key, if touched
  for (std::ptrdiff_t r = 0; r < n; ++r) {
    const int key = AllIn ? pre[r] + last[r] * m
                          : lorvex::row_index_or(pre[r], last[r], m, tspace);
    const int slot = slots.place(key);
    const int before = count[slot]++;
    // Written every time, kept only when the slot is new: no branch.
    touched[fresh] = slot;
    fresh += before == 0;
    if (RowMult) c.row_slot[r] = slot;
  }
  if (!AllIn)
    for (int j = 0; j < fresh; ++j)
      if (slots.key(touched[j]) == tspace) none = touched[j];
  if (RowMult) {
    if (none >= 0) count[none] = 0;  // rows without a tuple: multiplicity 0
    for (std::ptrdiff_t r = 0; r < n; ++r) mult[r] = count[c.row_slot[r]];
  }
  for (int j = 0; j < fresh; ++j) {
    count[touched[j]] = 0;
    slots.release(touched[j]);
  }
  return fresh - (none >= 0);
}

// Counts the tuples of one column set as count_set does, for the direct
// slots and no rowmult matrix: a row's tuple is new to the set when its
// stamp is not the set's number. Rows without a tuple stamp the key tspace,
// which is not counted. Two reads and a store per row, no reset.
template <bool AllIn>
static int count_set_stamped(const int* pre, const int* last,
                             std::ptrdiff_t n, int m, int tspace,
                             unsigned* stamp, unsigned set_no) {
  int fresh = 0;
  for (std::ptrdiff_t r = 0; r < n; ++r) {
    const int key = AllIn ? pre[r] + last[r] * m
                          : lorvex::row_index_or(pre[r], last[r], m, tspace);
    fresh += stamp[key] != set_no;
    stamp[key] = set_no;
  }
  if (!AllIn) fresh -= stamp[tspace] == set_no;
  return fresh;
}

#endif
