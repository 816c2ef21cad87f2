// What the t-way walks share beyond the walk itself (colset.h, bitwalk.h):
// the checked arguments, the range of column sets, the choice between the
// row walk and the bit-sliced walk for each set, and pinning by pairs.
// Plain C++: the glue (shared_glue.h) reads and checks what it holds.
#ifndef LORVEX_TWAY_WALK_H
#define LORVEX_TWAY_WALK_H

#include "bitwalk.h"
#include "colset.h"
#include "tuple_slots.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

struct TwayArgs {
  int n;           // rows, from the dimension attribute
  int k;           // columns
  int t;           // strength
  const int* x;    // integer data of x, n * k entries
  const int* vs;   // declared symbol counts, at least k entries
};

// The range message of coverage counting and of the coverage state.
inline constexpr const char* range_message =
    "symbol %d out of range 0..%d in column %d";

// The range message of flexible positions and pinning.
inline constexpr const char* consecutive_range_message =
    "symbol %d out of range 0..%d in column %d "
    "(symbols must be consecutive from 0)";

// The column sets a walk visits: ranks from .. from + count - 1 in
// lexicographic order.
struct SetRange {
  std::int64_t from;
  std::int64_t count;
};

// All C(k, t) sets, given that number or -1 when it passes 2^63 - 1; no
// walk gets that far, but the poll ends it.
inline SetRange whole_walk(std::int64_t nsets) {
  return SetRange{0, nsets < 0 ? INT64_MAX : nsets};
}

// How the walk decides each set: by the cost model, or always one way (for
// tests and benchmarks).
enum class Strategy { automatic, rows, bits };

// Whether the current set of `walk` goes from bitsets (then made ready), as
// `strategy` says or the cost model finds; `left` is the number of sets of
// the range from this one on. With `until_all_seen` the row walk stops once
// every tuple of the set has been seen (pinning): on uniform rows after
// about T (ln T + 1) of them.
inline bool walk_bits(lorvex::BitWalk* b, const lorvex::TupleWalk& walk,
                      Strategy strategy, std::int64_t left,
                      bool until_all_seen = false) {
  if (!b) return false;
  // The usual step: the last column moved, and the prefix it keeps was
  // ready for the set before.
  const int lc = walk.cols[walk.t - 1];
  const bool ready = walk.moved == walk.t - 1 && b->ready &&
                     b->est_w == walk.w[lc] && lorvex::last_built(*b, lc);
  if (strategy == Strategy::bits) {
    if (!ready) lorvex::bits_ready(*b, walk.cols);
    return true;
  }
  double rows = static_cast<double>(walk.n);
  if (until_all_seen) {
    // The logarithm only when the tuple space changes.
    if (walk.tspace != b->seen_T) {
      const double T = walk.tspace;
      b->seen_T = walk.tspace;
      b->seen_rows = T * (std::log(T) + 1.0);
    }
    rows = std::min(rows, b->seen_rows);
  }
  // The sets that keep this one's prefix: the last column runs on to k - 1.
  const std::int64_t group =
      walk.t == 1 ? left : std::min<std::int64_t>(left, walk.k - lc);
  // The row walk first brings its prefix levels up to date, once for the
  // group: a row's index per level, about one unit.
  const int stale_levels = walk.t - 1 - std::min(walk.stale, walk.t - 1);
  const double row_build = static_cast<double>(stale_levels) * walk.n;
  // Then only the correction, folded every few sets, may change the choice
  // (pinning counts the row walk's levels, as bits_worth does).
  if (ready && b->acc_sets < 16)
    return b->est_cost * b->corr <
           lorvex::row_walk_cost(rows) +
               (b->pin ? row_build / static_cast<double>(group) : 0.0);
  // A shape of set found never worth building, and a prefix found not
  // worth building for the rest of its sets.
  if (b->hopeless_w == walk.w[lc] &&
      b->hopeless_prefix == static_cast<double>(walk.place[walk.t - 1]) &&
      b->hopeless_rows == rows)
    return false;
  if (b->rej_w == walk.w[lc]) {
    int q = 0;
    while (q < walk.t - 1 && b->rej[q] == walk.cols[q]) ++q;
    if (q == walk.t - 1) return false;
  }
  return lorvex::bits_worth(*b, walk.cols, group, rows, row_build);
}

// The sets from the current one, number s of the range with `left` sets
// from it on, that one bit-sliced run may take: they keep its prefix and
// its count in force in the last column, and end before the next poll
// (after every 256th set of the range), so the polls fall where they would
// set by set. At most 256.
inline int bits_run_length(const lorvex::TupleWalk& walk, std::int64_t s,
                           std::int64_t left) {
  const int lc = walk.cols[walk.t - 1];
  const std::int64_t most = std::min<std::int64_t>(left, 256 - s % 256);
  return static_cast<int>(std::min<std::int64_t>(most, walk.same_w[lc] - lc));
}

// The t-way routines' row walks are inlined into their calls (count_call,
// flexpos_call, pin_call, through the walk functions the calls hand them
// to), and where their loops fall against 32-byte boundaries has changed
// their speed by a fifth between builds that differed elsewhere: those
// functions start on a cache line, whichever of them the compiler keeps.
#if defined(__GNUC__)
#define LORVEX_ROW_WALK __attribute__((aligned(64)))
#else
#define LORVEX_ROW_WALK
#endif

// Pinning by pairs of columns (bitwalk.h) over the sets of ranks from ..
// from + count - 1 in the order of pairs, with every transposed column
// built first; calls poll after every 256th set but the last.
void pin_pairs_walk(lorvex::BitWalk& b, std::int64_t from,
                    std::int64_t count, void (*poll)());

// The map from tuple indices to per-tuple slots for a walk whose largest
// tuple space is max_space over n rows: direct (slot = index, one more for
// the key of rows without a tuple) or an open-addressing table taken here.
// nslots is the number of per-tuple payload entries a routine must take.
struct SlotMap {
  bool direct;
  lorvex::HashedSlots hashed;  // its keys are free (-1) on return
  std::size_t nslots;
};

#endif
