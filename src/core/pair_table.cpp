// The pair table of coverage counting in aggregate (pair_table.h): its
// pairs in order for the result.
#include "pair_table.h"

std::size_t pair_table_compact(PairTable* p) {
  std::size_t m = 0;
  for (std::size_t i = 0; i < p->cap; ++i) {
    if (p->keys[i] == 0) continue;
    p->keys[m] = p->keys[i];
    p->sets[m] = p->sets[i];
    ++m;
  }
  return m;
}

void pair_table_order(const PairTable& p, std::size_t m, std::size_t* order) {
  for (std::size_t i = 0; i < m; ++i) order[i] = i;
  const std::uint64_t* keys = p.keys;
  // The packed key orders by tuple space first.
  std::sort(order, order + m,
            [keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
}
