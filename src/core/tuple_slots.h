// Pieces shared by flexible positions and pinning: the key of a row's tuple
// in a column set, the map from keys to per-tuple slots, and the rows whose
// positions in the prefix columns of a set still have to be written.
//
// A column set's tuples map to slots of a per-tuple array. When the largest
// tuple space is small, or not much larger than the number of rows, the slot
// of a tuple is its index (DirectSlots). Otherwise at most n + 1 tuples can
// occur in a set, so the slots come from an open-addressing table of about
// 4n entries keyed by tuple index (HashedSlots): a set still costs O(n), and
// memory stays O(n) where a direct array would take up to 2^31 entries.
//
// In both maps the payload of a slot is zero before a set and is reset after
// it through the list of slots the set touched, so no set ever scans its
// whole tuple space. Plain arrays only: nothing here sees an R object.
#ifndef LORVEX_TUPLE_SLOTS_H
#define LORVEX_TUPLE_SLOTS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "colset.h"

namespace lorvex {

// How a column set reads each row's entry in its last column, given the
// row's prefix index p (level t - 1 of the shared walk).
enum class SetReading {
  complete,      // no column of the set holds a missing entry
  exclude,       // a row with a missing entry has no tuple: key `none`
  extra_symbol   // a missing entry reads as the column's extra symbol
};

// The key of a row's tuple: its index, or `none` for a row without one.
// The last two readings compute it without a branch: rows without a tuple
// come and go at random where entries are missing, and a mispredicted
// branch costs more than the index itself.
template <SetReading R>
inline int row_key(int p, int e, int m, int none, int extra, int na) {
  if (R == SetReading::complete) return p + e * m;
  if (R == SetReading::extra_symbol) return p + (e == na ? extra : e) * m;
  return row_index_or(p, e, m, none);
}

struct DirectSlots {
  int place(int u) const { return u; }
  int key(int pos) const { return pos; }
  void release(int) const {}
};

struct HashedSlots {
  int* keys;        // size mask + 1; -1 marks a free slot
  unsigned mask;    // table size - 1, a power of two minus one
  int shift;        // 64 - log2(table size)

  // The slot holding tuple u, claimed for it when u is new in this set.
  // The table is never more than half full, so the probe ends.
  int place(int u) const {
    // Fibonacci hashing: the top bits of the product spread runs of
    // consecutive tuple indices over the table.
    unsigned h = static_cast<unsigned>(
        (static_cast<std::uint64_t>(static_cast<unsigned>(u)) *
         0x9E3779B97F4A7C15ull) >> shift);
    while (keys[h] != u) {
      if (keys[h] < 0) {
        keys[h] = u;
        break;
      }
      h = (h + 1) & mask;
    }
    return static_cast<int>(h);
  }
  int key(int pos) const { return keys[pos]; }
  void release(int pos) const { keys[pos] = -1; }
};

// Whether a direct array of max_space + 1 slots is the better choice for n
// rows: small spaces always (cache-resident, zeroed once per call), larger
// ones while they stay within a few slots per row.
inline bool use_direct_slots(int max_space, std::ptrdiff_t n) {
  const std::int64_t space = max_space;
  return space <= (std::int64_t{1} << 16) || space <= 16 * static_cast<std::int64_t>(n);
}

// log2 of the hashed table size for n rows: at least 2 (n + 1) slots, so a
// set's n rows plus its no-tuple key leave it at most half full. Hashing is
// only chosen when 16 n < max_space < 2^31, so n < 2^27 and the table has
// fewer than 2^29 slots.
inline int hashed_slot_bits(std::ptrdiff_t n) {
  int bits = 4;
  while ((std::int64_t{1} << bits) < 2 * (static_cast<std::int64_t>(n) + 1)) ++bits;
  return bits;
}

// Rows marked by the sets of one prefix, whose positions in the prefix
// columns (a set's first t - 1 columns) are still to be written. The prefix
// stays the same while the set's last column advances, so a row's prefix
// positions are written once per prefix instead of once per set: the sets
// set pending[r] to 1, and flush_prefix writes every marked row's prefix
// positions when the prefix is about to change. It goes column after column
// with no branch on the marks, which are scattered over the rows.
//
// Sets positions (r, cols[q]), q < np, of the n-row result to 1 (Pin) or to
// 0 for every marked row r, then unmarks every row. Only the first `upto`
// rows may be marked (a walk that stops early marks no later row).
template <bool Pin>
inline void flush_prefix(unsigned char* pending, const int* cols, int np,
                         std::ptrdiff_t n, std::ptrdiff_t upto, int* res) {
  for (int q = 0; q < np; ++q) {
    int* col = res + static_cast<std::ptrdiff_t>(cols[q]) * n;
    for (std::ptrdiff_t r = 0; r < upto; ++r) {
      if (Pin)
        col[r] |= pending[r];
      else
        col[r] &= pending[r] ^ 1;
    }
  }
  std::memset(pending, 0, static_cast<std::size_t>(upto));
}

}  // namespace lorvex

#endif
