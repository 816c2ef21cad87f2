// The kernels of first-occurrence pinning over one column set, row by
// row, and their per-call scratch. Plain C++ over plain arrays; static, as
// the one file that walks the sets inlines them.
#ifndef LORVEX_PIN_SETS_H
#define LORVEX_PIN_SETS_H

#include "colset.h"
#include "tuple_slots.h"
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

using lorvex::DirectSlots;
using lorvex::HashedSlots;
using lorvex::SetReading;

// The per-call state of the kernel that outlives a column set.
struct PinScratch {
  unsigned char* seen;  // per-tuple marks, all zero between sets
  int* touched;         // n + 1: the marks a set made, in order
  int* first_row;       // n + 1: the row that made each of them
  unsigned char* pending;  // n: rows pinned in a set of the current prefix
  // Direct slots: a tuple is seen in the current set when its stamp is the
  // set's number, so nothing is reset between sets.
  unsigned* stamp;
  unsigned set_no;
};

template <SetReading R, class Slots>
static std::ptrdiff_t pin_set(const int* pre, const int* last,
                              std::ptrdiff_t n, int m, int none,
                              const Slots& map, PinScratch& sc, int* res_last);

template <SetReading R>
static std::ptrdiff_t pin_set_stamped(const int* pre, const int* last,
                                      std::ptrdiff_t n, int m, int none,
                                      PinScratch& sc, int* res_last);

// One column set: walks the rows in order with their prefix indices `pre`
// and their entries `last` in the set's last column (place value m). A row
// whose tuple is not yet seen in this set is its first occurrence: its
// last-column position is pinned and the row marked for its prefix
// positions. Rows without a tuple share the key `none` (the set's tuple
// space), marked seen before the first row so that it never pins. Every
// seen mark is zero on entry and again on return: only the marks that rows
// made are reset, so a set costs O(n) whatever its tuple space, and less
// once some rows show every tuple.
template <SetReading R, class Slots>
static std::ptrdiff_t pin_set(const int* pre, const int* last,
                              std::ptrdiff_t n, int m, int none,
                              const Slots& map, PinScratch& sc,
                              int* res_last) {
  unsigned char* seen = sc.seen;
  int* touched = sc.touched;
  int* first_row = sc.first_row;
  // touched[j] is the j-th mark made and first_row[j] the row that made it;
  // entry 0 is the no-tuple key's.
  int fresh = 1;
  touched[0] = map.place(none);
  seen[touched[0]] = 1;
  // With all `none` tuples of the space seen no later row can pin.
  std::ptrdiff_t r = 0;
  for (; r < n && fresh <= none; ++r) {
    const int pos =
        map.place(lorvex::row_key<R>(pre[r], last[r], m, none, 0, 0));
    // First occurrences are scattered over the rows: written every time,
    // kept only when the mark is new, with no branch.
    const int first = !seen[pos];
    seen[pos] = 1;
    touched[fresh] = pos;
    first_row[fresh] = static_cast<int>(r);
    fresh += first;
  }
  seen[touched[0]] = 0;
  map.release(touched[0]);
  for (int j = 1; j < fresh; ++j) {
    const int row = first_row[j];
    res_last[row] = 1;
    sc.pending[row] = 1;
    seen[touched[j]] = 0;
    map.release(touched[j]);
  }
  return r;
}

// One column set as pin_set does it, over direct slots with stamps: a row
// whose tuple's stamp is not yet the set's number is its first occurrence
// and is pinned at once, in row order, with no branch. The no-tuple key is
// stamped first and counted among the `none` + 1 keys, so that the walk
// stops once every tuple has been seen.
template <SetReading R>
static std::ptrdiff_t pin_set_stamped(const int* pre, const int* last,
                                      std::ptrdiff_t n, int m, int none,
                                      PinScratch& sc, int* res_last) {
  unsigned* stamp = sc.stamp;
  unsigned char* pending = sc.pending;
  const unsigned set_no = sc.set_no;
  stamp[none] = set_no;
  int fresh = 1;
  std::ptrdiff_t r = 0;
  for (; r < n && fresh <= none; ++r) {
    const int key = lorvex::row_key<R>(pre[r], last[r], m, none, 0, 0);
    const int first = stamp[key] != set_no;
    stamp[key] = set_no;
    res_last[r] |= first;
    pending[r] |= static_cast<unsigned char>(first);
    fresh += first;
  }
  return r;
}

#endif
