// Per-tuple state for flexible positions and pinning, and the rows whose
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
// whole tuple space. Plain arrays only: nothing here sees a SEXP.
#ifndef LORVEX_TUPLE_SLOTS_H
#define LORVEX_TUPLE_SLOTS_H

#include <cstddef>
#include <cstdint>

namespace lorvex {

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

// Rows that a column set marked and whose prefix positions (the set's first
// t - 1 columns) are still to be written. The prefix stays the same while
// the set's last column advances, so each row's prefix positions are written
// once per prefix instead of once per set: sets mark rows, and flush_prefix
// writes them when the prefix is about to change.
struct PendingRows {
  unsigned char* flag;  // n: 1 while the row is listed
  int* rows;            // n: the listed rows, in the order marked
  int count;
};

inline void mark_pending(PendingRows& p, int r) {
  if (!p.flag[r]) {
    p.flag[r] = 1;
    p.rows[p.count++] = r;
  }
}

// Writes `value` at each listed row's positions in columns cols[0 .. np-1]
// of the n-row result, then empties the list.
inline void flush_prefix(PendingRows& p, const int* cols, int np,
                         std::ptrdiff_t n, int* res, int value) {
  for (int i = 0; i < p.count; ++i) {
    const int r = p.rows[i];
    for (int q = 0; q < np; ++q)
      res[r + static_cast<std::ptrdiff_t>(cols[q]) * n] = value;
    p.flag[r] = 0;
  }
  p.count = 0;
}

}  // namespace lorvex

#endif
