// Coverage counting's walk over a range of column sets (count_core_glue.cpp
// holds the entries): each set counted from bitsets or row by row
// (count_sets.h), its counts stored at its position in three vectors or
// into the pair table (pair_table.h). Static, as the one file that walks the
// sets inlines it into its call.
#ifndef LORVEX_COUNT_WALK_H
#define LORVEX_COUNT_WALK_H

#include "bitwalk.h"
#include "colset.h"
#include "count_sets.h"
#include "pair_table.h"
#include "tway_walk.h"

#include <algorithm>
#include <cstdint>

// Where the walk stores each set's counts: at its position in three
// vectors, or into the pair table.
struct CountSink {
  double* tots;
  double* ncov;
  double* miss;
  PairTable* pairs;  // non-null: aggregate
};

// Walks the sets of `range` (at least one), storing each set's counts, and
// calls poll after every 256th set of the range but the last. Only plain
// data lives in this frame when the poll or a growing pair table jumps.
template <class Slots>
static void count_walk(lorvex::TupleWalk& walk, lorvex::BitWalk* bits,
                       Strategy strategy, SetRange range, const Slots& slots,
                       SetCounters c, CountSink out, double* p_mult,
                       void (*poll)()) {
  const std::ptrdiff_t n = walk.n;
  const int t = walk.t;
  unsigned set_no = 0;  // the stamp of the current set
  lorvex::walk_begin(walk, range.from);
  for (std::int64_t s = 0;;) {
    const int lc = walk.cols[t - 1];
    const int* pre = walk.levels + static_cast<std::ptrdiff_t>(t - 1) * n;
    const int* last = walk.x + static_cast<std::ptrdiff_t>(lc) * n;
    const int m = walk.place[t - 1], T = walk.tspace;
    double* mult = p_mult ? p_mult + s * n : nullptr;
    int covered;
    int len = 1;  // sets decided here
    if (walk_bits(bits, walk, strategy, range.count - s)) {
      len = bits_run_length(walk, s, range.count - s);
      lorvex::bits_count_run(*bits, lc, len, c.run_covered);
      covered = c.run_covered[0];
    } else {
      lorvex::walk_rows(walk);
      const bool all_in = !lorvex::set_has_missing(walk.cols, t, walk.col_na);
      if (c.stamp) {
        // After 2^32 - 1 sets the stamps start again from a clean table.
        if (++set_no == 0) {
          std::fill(c.stamp, c.stamp + c.nslots, 0u);
          set_no = 1;
        }
        covered = all_in ? count_set_stamped<true>(pre, last, n, m, T, c.stamp, set_no)
                         : count_set_stamped<false>(pre, last, n, m, T, c.stamp, set_no);
      } else if (all_in)
        covered = p_mult ? count_set<true, true>(pre, last, n, m, T, slots, c, mult)
                         : count_set<false, true>(pre, last, n, m, T, slots, c, mult);
      else
        covered = p_mult ? count_set<true, false>(pre, last, n, m, T, slots, c, mult)
                         : count_set<false, false>(pre, last, n, m, T, slots, c, mult);
    }
    // A run's sets share the tuple space T.
    for (int j = 0; j < len; ++j, ++s) {
      if (j > 0) covered = c.run_covered[j];
      if (out.pairs) {
        pair_table_add(out.pairs, T, covered);
      } else {
        out.tots[s] = T;
        out.ncov[s] = covered;
        out.miss[s] = static_cast<double>(T) - covered;
      }
    }
    if (s == range.count) break;
    lorvex::walk_skip(walk, len - 1);
    lorvex::walk_next(walk);
    if (s % 256 == 0) poll();
  }
}

#endif
