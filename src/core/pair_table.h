// The (tuple space, covered) pairs of a range's sets with the number of
// sets having each, for coverage counting in aggregate: an open-addressing
// table that doubles when half full, so it grows with the number of
// distinct pairs only. A key packs the pair as T * 2^32 + covered; T >= 1,
// so no key is 0, the mark of a free slot. The adding is inline: the walk
// over the sets takes it in.
#ifndef LORVEX_PAIR_TABLE_H
#define LORVEX_PAIR_TABLE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

__extension__ typedef unsigned __int128 u128;

// Takes n elements of `size` bytes for the table's arrays; they stay with
// the caller until its call ends (the glue hands R's transient allocator,
// which may jump: the table's frames hold plain data only).
typedef void* (*pair_alloc_fn)(std::size_t n, std::size_t size);

struct PairTable {
  std::uint64_t* keys;
  double* sets;
  std::size_t cap;   // a power of two
  std::size_t used;
  u128 tuples;   // sum of T over the sets, exact
  u128 covered;    // sum of the covered counts, exact
  double complete;            // sets with no tuple missing
  pair_alloc_fn alloc;  // where the arrays come from
};

inline void pair_table_init(PairTable* p, std::size_t cap) {
  p->cap = cap;
  p->used = 0;
  p->keys = static_cast<std::uint64_t*>(p->alloc(cap, sizeof(std::uint64_t)));
  p->sets = static_cast<double*>(p->alloc(cap, sizeof(double)));
  std::fill(p->keys, p->keys + cap, std::uint64_t{0});
}

inline std::size_t pair_slot(const PairTable& p, std::uint64_t key) {
  std::size_t h =
      static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (p.cap - 1);
  while (p.keys[h] != 0 && p.keys[h] != key) h = (h + 1) & (p.cap - 1);
  return h;
}

// Adds one set. The arrays of a table that grows stay with the caller until
// its call ends: at most as much again as the final table.
inline void pair_table_add(PairTable* p, int tspace, int covered) {
  p->tuples += static_cast<unsigned>(tspace);
  p->covered += static_cast<unsigned>(covered);
  p->complete += covered == tspace;
  const std::uint64_t key = (static_cast<std::uint64_t>(tspace) << 32) |
                            static_cast<std::uint64_t>(covered);
  std::size_t h = pair_slot(*p, key);
  if (p->keys[h] == key) {
    p->sets[h] += 1.0;
    return;
  }
  if (2 * (p->used + 1) > p->cap) {
    const PairTable old = *p;
    pair_table_init(p, 2 * old.cap);
    for (std::size_t i = 0; i < old.cap; ++i) {
      if (old.keys[i] == 0) continue;
      const std::size_t g = pair_slot(*p, old.keys[i]);
      p->keys[g] = old.keys[i];
      p->sets[g] = old.sets[i];
    }
    p->used = old.used;
    h = pair_slot(*p, key);
  }
  p->keys[h] = key;
  p->sets[h] = 1.0;
  ++p->used;
}

// Moves the pairs to the front of the arrays; returns their number m.
std::size_t pair_table_compact(PairTable* p);

// Fills order (m entries) with the positions of the m compacted pairs
// sorted by tuple space, then covered count.
void pair_table_order(const PairTable& p, std::size_t m, std::size_t* order);

#endif
