// Pinning of the sets of three columns by pairs of columns (tway_walk.h):
// the walk over a range of ranks in the order of pairs.
#include "tway_walk.h"

#include <algorithm>
#include <cstdint>

void pin_pairs_walk(lorvex::BitWalk& b, std::int64_t from,
                    std::int64_t count, void (*poll)()) {
  lorvex::pin_pairs_begin(b);
  const std::int64_t end = from + count;
  std::int64_t rank = 0;  // of the current pair's first set
  std::int64_t done = 0, next_poll = 256;
  for (int half = 0; half < 2; ++half) {
    const int lo = half ? b.half : 0, hi = half ? b.k : b.half;
    for (int c0 = lo; c0 < hi; ++c0) {
      // The pairs of c0 whose sets all come before the range, at once.
      const std::int64_t block = lorvex::pin_pairs_sets_from(b, c0, hi);
      if (rank + block <= from) {
        rank += block;
        continue;
      }
      for (int c1 = c0 + 1; c1 < hi; ++c1) {
        const std::int64_t sets = lorvex::pin_pair_sets(b, c0, c1);
        if (rank >= end) return;
        if (rank + sets > from && sets > 0) {
          // Its sets from position p0 to p1 - 1, whose last columns rise
          // with the position.
          const std::int64_t p0 = std::max<std::int64_t>(from - rank, 0);
          const std::int64_t p1 = std::min(end - rank, sets);
          done += lorvex::bits_pin_pair(
              b, c0, c1, lorvex::pin_pair_column(b, c0, c1, p0),
              lorvex::pin_pair_column(b, c0, c1, p1 - 1) + 1);
          for (; next_poll <= done && next_poll < count; next_poll += 256)
            poll();
        }
        rank += sets;
      }
    }
  }
}
