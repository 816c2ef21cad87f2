// The kernels of flexible positions over one column set, row by row, and
// their per-call scratch. Plain C++ over plain arrays; static, as the one
// file that walks the sets inlines them.
#ifndef LORVEX_FLEX_SETS_H
#define LORVEX_FLEX_SETS_H

#include "colset.h"
#include "tuple_slots.h"
#include <cstddef>
#include <cstdint>
#include <cstring>

using lorvex::DirectSlots;
using lorvex::HashedSlots;
using lorvex::SetReading;

// What a set knows of one tuple: how many rows show it, and the last of
// them, which is the only one when the count is 1. Side by side, so a row
// touches one cache line.
struct TupleSlot {
  int count;
  int owner;
};

// The per-call state of the kernel that outlives a column set.
//
// With direct slots and a set of more tuples than rows, the sets are
// stamped: a tuple's slot holds base + r, r the last row of the current set
// that showed it, and the set's base grows by n from set to set, so a slot
// below the base was written by an earlier set and nothing is reset between
// sets. (With fewer tuples than rows the list of the tuples touched is the
// shorter pass, and flex_set goes through it.)
struct FlexScratch {
  TupleSlot* slots;  // per-tuple state, all counts zero between sets
  int* touched;      // n + 1: the slots a set touched
  unsigned char* pending;  // n: rows alone in a set of the current prefix
  unsigned char* alone;    // n: stamped sets: rows alone in the set so far,
                           // all zero between sets
  unsigned* stamped;  // direct slots: per-tuple owners of stamped sets
  // n * k, with the stamps: 1 where a stamped set found the row alone
  // through that column as its last; merged into the result at the end.
  unsigned char* cleared;
  std::uint64_t base;  // the base of the current set
};

template <SetReading R, class Slots>
static void flex_set(const int* pre, const int* last, std::ptrdiff_t n, int m,
                     int none, int extra, int na, const Slots& map,
                     FlexScratch& sc, int* res_last);

template <SetReading R>
static void flex_set_stamped(const int* pre, const int* last,
                             std::ptrdiff_t n, int m, int none, int extra,
                             int na, FlexScratch& sc,
                             unsigned char* cleared_last);

template <class Slots>
static void flex_set_any(SetReading reading, const int* pre, const int* last,
                         std::ptrdiff_t n, int m, int none, int extra, int na,
                         const Slots& map, FlexScratch& sc, int* res_last);

// The kernel for the set's reading: each is compiled with its own row key.
template <class Slots>
static void flex_set_any(SetReading reading, const int* pre, const int* last,
                         std::ptrdiff_t n, int m, int none, int extra, int na,
                         const Slots& map, FlexScratch& sc, int* res_last) {
  switch (reading) {
    case SetReading::complete:
      flex_set<SetReading::complete>(pre, last, n, m, none, extra, na, map,
                                     sc, res_last);
      break;
    case SetReading::exclude:
      flex_set<SetReading::exclude>(pre, last, n, m, none, extra, na, map, sc,
                                    res_last);
      break;
    case SetReading::extra_symbol:
      flex_set<SetReading::extra_symbol>(pre, last, n, m, none, extra, na,
                                         map, sc, res_last);
      break;
  }
}

// One column set: counts the tuples of the rows from their prefix indices
// `pre` and their entries `last` in the set's last column (place value m),
// then clears the last-column position of every row that is alone with its
// tuple and marks that row for its prefix positions. Under the exclude
// reading the rows without a tuple share the key `none` (the set's tuple
// space), which never clears anything; under the extra-symbol reading a
// missing entry in the last column reads as `extra`. Every slot count is
// zero on entry and again on return: only the slots that rows touched are
// reset, so a set costs O(n) whatever its tuple space.
template <SetReading R, class Slots>
static void flex_set(const int* pre, const int* last, std::ptrdiff_t n, int m,
                     int none, int extra, int na, const Slots& map,
                     FlexScratch& sc, int* res_last) {
  TupleSlot* slots = sc.slots;
  int* touched = sc.touched;
  unsigned char* pending = sc.pending;
  int fresh = 0;  // distinct slots touched so far
  for (std::ptrdiff_t r = 0; r < n; ++r) {
    const int pos =
        map.place(lorvex::row_key<R>(pre[r], last[r], m, none, extra, na));
    TupleSlot& s = slots[pos];
    // Written every time, kept only when the slot is new: no branch.
    touched[fresh] = pos;
    fresh += s.count == 0;
    ++s.count;
    s.owner = static_cast<int>(r);
  }
  for (int j = 0; j < fresh; ++j) {
    const int pos = touched[j];
    TupleSlot& s = slots[pos];
    // Alone or not varies from tuple to tuple: no branch on it either.
    const int alone =
        (s.count == 1) & (R != SetReading::exclude || map.key(pos) != none);
    res_last[s.owner] &= alone ^ 1;
    pending[s.owner] |= static_cast<unsigned char>(alone);
    s.count = 0;
    map.release(pos);
  }
}

// Marks every row marked alone in the set as cleared in its last column
// and for its prefix positions, eight rows to a word, and unmarks it.
static inline void mark_alone(unsigned char* alone, std::ptrdiff_t n,
                              unsigned char* cleared_last,
                              unsigned char* pending) {
  std::ptrdiff_t r = 0;
  for (; r + 8 <= n; r += 8) {
    std::uint64_t a, c, p;
    std::memcpy(&a, alone + r, 8);
    std::memcpy(&c, cleared_last + r, 8);
    std::memcpy(&p, pending + r, 8);
    c |= a;
    p |= a;
    std::memcpy(cleared_last + r, &c, 8);
    std::memcpy(pending + r, &p, 8);
    std::memset(alone + r, 0, 8);
  }
  for (; r < n; ++r) {
    cleared_last[r] |= alone[r];
    pending[r] |= alone[r];
    alone[r] = 0;
  }
}

// One column set as flex_set does it, over direct slots with stamps: a
// single pass goes through the rows in order, and a row's tuple is new to
// the set when its slot lies below the set's base. A row with a new tuple
// is alone with it until a later row shows the tuple too, which clears the
// mark of the slot's owner; the marks then go into the last column's
// cleared positions and the prefix marks in a pass that reads no slot.
// Nothing is reset but the marks.
template <SetReading R>
static void flex_set_stamped(const int* pre, const int* last,
                             std::ptrdiff_t n, int m, int none, int extra,
                             int na, FlexScratch& sc,
                             unsigned char* cleared_last) {
  unsigned* slots = sc.stamped;
  unsigned char* alone = sc.alone;
  unsigned char* pending = sc.pending;
  const unsigned base = static_cast<unsigned>(sc.base);
  const unsigned rows = static_cast<unsigned>(n);
  for (std::ptrdiff_t r = 0; r < n; ++r) {
    const int key = lorvex::row_key<R>(pre[r], last[r], m, none, extra, na);
    // The owner in this set, or a number of n or more when there is none
    // (unsigned wrap). No branch: whether a tuple was seen before varies
    // from row to row.
    const unsigned owner = slots[key] - base;
    const bool seen = owner < rows;
    // One store: a new tuple marks its row, a tuple seen before unmarks
    // its owner (the row's own mark is still 0).
    const unsigned at = seen ? owner : static_cast<unsigned>(r);
    alone[at] = static_cast<unsigned char>(
        !seen & (R != SetReading::exclude || key != none));
    slots[key] = base + static_cast<unsigned>(r);
  }
  mark_alone(alone, n, cleared_last, pending);
}

#endif
