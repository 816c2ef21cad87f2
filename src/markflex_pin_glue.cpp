// First-occurrence pinning: in every column set, the first row (in row
// order) showing each tuple, among the rows with no missing entry in the
// set, is pinned at the set's t positions. The unpinned positions may all
// change together and every such tuple is still shown by some row.
#include "host.h"
#include "colset.h"
#include "tuple_slots.h"
#include "shared_glue.h"
#include "pin_sets.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using lorvex::DirectSlots;
using lorvex::HashedSlots;
using lorvex::MissingRule;
using lorvex::SetReading;
using lorvex::TupleWalk;

extern "C" SEXP C_markflex_pin(SEXP x, SEXP t_, SEXP vs_) {
  return pin_call(x, t_, vs_, nullptr, nullptr, Strategy::automatic);
}

extern "C" SEXP C_markflex_pin_range(SEXP x, SEXP t_, SEXP vs_, SEXP from_,
                                     SEXP count_) {
  return pin_call(x, t_, vs_, from_, count_, Strategy::automatic);
}

// The scratch of a walk over n rows with the slot map given, from R_alloc
// and cleared.
static PinScratch pin_scratch(const SlotMap& map, int n) {
  const std::size_t nslots = map.nslots;
  PinScratch sc;
  sc.seen = nullptr;
  sc.stamp = nullptr;
  sc.set_no = 0;
  if (map.direct) {
    sc.stamp = scratch<unsigned>(nslots);
    std::memset(sc.stamp, 0, nslots * sizeof(unsigned));
  } else {
    sc.seen = scratch<unsigned char>(nslots);
    std::memset(sc.seen, 0, nslots);
  }
  // A set's distinct tuples plus the no-tuple key.
  sc.touched = scratch<int>(static_cast<std::size_t>(n) + 1);
  sc.first_row = scratch<int>(static_cast<std::size_t>(n) + 1);
  sc.pending = scratch<unsigned char>(n);
  std::memset(sc.pending, 0, static_cast<std::size_t>(n));
  return sc;
}

// The row walk over the sets of `range`, with the bit-sliced walk where
// `bits` is set, pinning in p_res; polls after every 256th set.
LORVEX_ROW_WALK
static void pin_walk(TupleWalk& walk, lorvex::BitWalk* bits,
                     Strategy strategy, SetRange range, const TwayArgs& a,
                     const SlotMap& map, PinScratch sc, int* p_res) {
  const int n = a.n, k = a.k, t = a.t;
  const bool direct = map.direct;
  const HashedSlots hashed = map.hashed;
  const std::size_t nslots = map.nslots;
  // The rows that the sets of the current prefix walked row by row read
  // (and may have marked in sc.pending): the first rows_marked.
  std::ptrdiff_t rows_marked = 0;
  if (range.count > 0) lorvex::walk_begin(walk, range.from);
  for (std::int64_t s = 0; s < range.count;) {
    const int lc = walk.cols[t - 1];
    int* res_last = p_res + static_cast<std::ptrdiff_t>(lc) * n;
    int len = 1;  // sets decided here
    if (walk_bits(bits, walk, strategy, range.count - s, true)) {
      len = bits_run_length(walk, s, range.count - s);
      lorvex::bits_pin_run(*bits, lc, len);
    } else {
      const int* pre = walk.levels + static_cast<std::ptrdiff_t>(t - 1) * n;
      const int* last = a.x + static_cast<std::ptrdiff_t>(lc) * n;
      const int m = walk.place[t - 1];
      const bool missing = lorvex::set_has_missing(walk.cols, t, walk.col_na);
      lorvex::walk_rows(walk);
      if (direct) {
        // After 2^32 - 1 sets the stamps start again from a clean table.
        if (++sc.set_no == 0) {
          std::memset(sc.stamp, 0, nslots * sizeof(unsigned));
          sc.set_no = 1;
        }
      }
      std::ptrdiff_t read;
      if (direct && missing)
        read = pin_set_stamped<SetReading::exclude>(pre, last, n, m,
                                                    walk.tspace, sc, res_last);
      else if (direct)
        read = pin_set_stamped<SetReading::complete>(pre, last, n, m,
                                                     walk.tspace, sc, res_last);
      else if (missing)
        read = pin_set<SetReading::exclude>(pre, last, n, m, walk.tspace,
                                            hashed, sc, res_last);
      else
        read = pin_set<SetReading::complete>(pre, last, n, m, walk.tspace,
                                             hashed, sc, res_last);
      rows_marked = std::max(rows_marked, read);
    }
    // With the last column at k - 1 the next set has another prefix, and
    // after the last set of the range there is none: pin the prefix
    // positions of the rows marked.
    s += len;
    if (lc + len - 1 == k - 1 || s == range.count) {
      lorvex::flush_prefix<true>(sc.pending, walk.cols, t - 1, n,
                                 rows_marked, p_res);
      if (bits) lorvex::bits_pin_prefix(*bits, walk.cols, t - 1);
      rows_marked = 0;
    }
    if (s == range.count) break;
    lorvex::walk_skip(walk, len - 1);
    lorvex::walk_next(walk);
    if (s % 256 == 0) R_CheckUserInterrupt();
  }
}

LORVEX_ROW_WALK
SEXP pin_call(SEXP x, SEXP t_, SEXP vs_, SEXP from_, SEXP count_,
              Strategy strategy) {
  int nprot = 0;
  TwayArgs a;
  check_tway_args(x, t_, vs_, &a);  // also takes the integer contents
  const int n = a.n, k = a.k, t = a.t;
  check_symbol_counts(a.vs, k);

  SEXP res = Rf_protect(Rf_allocMatrix(LGLSXP, n, k)); ++nprot;
  int* p_res = LOGICAL(res);
  const R_xlen_t cells = static_cast<R_xlen_t>(n) * k;  // as long as x
  for (R_xlen_t i = 0; i < cells; ++i) p_res[i] = FALSE;

  std::int64_t* w = scratch<std::int64_t>(k);
  for (int j = 0; j < k; ++j) w[j] = a.vs[j];
  std::int64_t* sorted = scratch<std::int64_t>(k);
  const int max_space = tuple_space_bound(w, k, t, sorted);
  const SetRange range =
      from_ ? read_set_range(from_, count_, k, t)
            : whole_walk(lorvex::column_set_count(k, t, INT64_MAX));
  check_symbol_range(a, MissingRule::exclude, consecutive_range_message,
                     range);

  const SlotMap map = make_slot_map(max_space, n);
  PinScratch sc = pin_scratch(map, n);

  TupleWalk walk;
  init_walk(&walk, a, w, MissingRule::exclude);
  lorvex::BitWalk bw;
  const bool bits_ok =
      init_bit_walk(&bw, a, w, sorted, MissingRule::exclude, strategy,
                    lorvex::Kernel::pinning);
  lorvex::BitWalk* bits = bits_ok ? &bw : nullptr;
  // Sets of three columns over the whole walk (a range from the first set
  // to the last included) go by pairs of columns where that is the cheaper
  // (bitwalk.h).
  const bool whole = range.from == 0 &&
      range.count == lorvex::column_set_count(k, t, INT64_MAX);
  if (bits && t == 3 && whole && range.count > 0) {
    lorvex::pin_pairs_plan(*bits);
    if (strategy == Strategy::bits || lorvex::pin_pairs_worth(*bits)) {
      pin_pairs_walk(*bits, 0, range.count, poll_interrupt);
      lorvex::bits_pin_flush(*bits, p_res);
      Rf_unprotect(nprot);
      return res;
    }
  }
  pin_walk(walk, bits, strategy, range, a, map, sc, p_res);
  // The positions the bit-sliced runs pinned.
  if (bits) lorvex::bits_pin_flush(*bits, p_res);
  // Missing positions were never pinned: a row with a missing entry in a
  // set shows no tuple there.
  Rf_unprotect(nprot);
  return res;
}
