// Flexible positions: a position is flexible when its entry is missing, or
// when in no column set through its column is its row the only row showing
// its tuple. A missing entry either reads as one extra symbol of its column
// (conv 0) or keeps its row out of every set through it (conv 1).
#include "host.h"
#include "colset.h"
#include "tuple_slots.h"
#include "shared_glue.h"
#include "flex_sets.h"

#include <cstdint>
#include <cstring>

using lorvex::DirectSlots;
using lorvex::HashedSlots;
using lorvex::MissingRule;
using lorvex::SetReading;
using lorvex::TupleWalk;

extern "C" SEXP C_flexpos(SEXP x, SEXP t_, SEXP vs_, SEXP conv_) {
  return flexpos_call(x, t_, vs_, conv_, nullptr, nullptr, Strategy::automatic);
}

extern "C" SEXP C_flexpos_range(SEXP x, SEXP t_, SEXP vs_, SEXP conv_,
                                SEXP from_, SEXP count_) {
  return flexpos_call(x, t_, vs_, conv_, from_, count_, Strategy::automatic);
}

// The scratch of a walk over n rows (cells: n * k) with the slot map and
// the largest tuple space given, all from R_alloc and cleared.
static FlexScratch flex_scratch(const SlotMap& map, int max_space, int n,
                                R_xlen_t cells) {
  const std::size_t nslots = map.nslots;
  FlexScratch sc;
  sc.slots = nullptr;
  sc.stamped = nullptr;
  sc.cleared = nullptr;
  sc.base = 0;
  sc.slots = scratch<TupleSlot>(nslots);
  std::memset(sc.slots, 0, nslots * sizeof(TupleSlot));
  if (map.direct && max_space > n) {
    sc.stamped = scratch<unsigned>(nslots);
    std::memset(sc.stamped, 0, nslots * sizeof(unsigned));
    sc.cleared = scratch<unsigned char>(static_cast<std::size_t>(cells));
    std::memset(sc.cleared, 0, static_cast<std::size_t>(cells));
  }
  sc.touched = scratch<int>(static_cast<std::size_t>(n) + 1);
  sc.pending = scratch<unsigned char>(n);
  sc.alone = scratch<unsigned char>(n);
  std::memset(sc.alone, 0, static_cast<std::size_t>(n));
  std::memset(sc.pending, 0, static_cast<std::size_t>(n));
  return sc;
}

// The walk over the sets of `range` (the bit-sliced walk where `bits` is
// set), clearing in p_res the positions found not flexible; polls after
// every 256th set.
LORVEX_ROW_WALK
static void flex_walk(TupleWalk& walk, lorvex::BitWalk* bits,
                      Strategy strategy, SetRange range, const TwayArgs& a,
                      const SlotMap& map, FlexScratch sc,
                      SetReading with_missing, int* p_res) {
  const int n = a.n, k = a.k, t = a.t;
  const bool direct = map.direct;
  const HashedSlots hashed = map.hashed;
  const std::size_t nslots = map.nslots;
  // Whether a set of the current prefix went row by row (and marked rows
  // in sc.pending).
  bool rows_marked = false;
  if (range.count > 0) lorvex::walk_begin(walk, range.from);
  for (std::int64_t s = 0; s < range.count;) {
    const int lc = walk.cols[t - 1];
    int* res_last = p_res + static_cast<std::ptrdiff_t>(lc) * n;
    int len = 1;  // sets decided here
    if (walk_bits(bits, walk, strategy, range.count - s)) {
      len = bits_run_length(walk, s, range.count - s);
      lorvex::bits_flex_run(*bits, lc, len, p_res);
    } else {
      const int* pre = walk.levels + static_cast<std::ptrdiff_t>(t - 1) * n;
      const int* last = a.x + static_cast<std::ptrdiff_t>(lc) * n;
      const SetReading reading =
          lorvex::set_has_missing(walk.cols, t, walk.col_na)
              ? with_missing : SetReading::complete;
      rows_marked = true;
      lorvex::walk_rows(walk);
      if (direct && walk.tspace > n) {
        // A zero slot reads as older than any base up to 2^32 - n. When
        // the next set's owners would pass 2^32 the slots start again from
        // a clean table (n < 2^31, so some set fits).
        sc.base += static_cast<std::uint64_t>(n);
        if (sc.base + static_cast<std::uint64_t>(n) > (std::uint64_t{1} << 32)) {
          std::memset(sc.stamped, 0, nslots * sizeof(unsigned));
          sc.base = static_cast<std::uint64_t>(n);
        }
        const int m = walk.place[t - 1], T = walk.tspace, e = a.vs[lc];
        unsigned char* cl = sc.cleared + static_cast<std::ptrdiff_t>(lc) * n;
        switch (reading) {
          case SetReading::complete:
            flex_set_stamped<SetReading::complete>(pre, last, n, m, T, e,
                                                   R_NaInt, sc, cl);
            break;
          case SetReading::exclude:
            flex_set_stamped<SetReading::exclude>(pre, last, n, m, T, e,
                                                  R_NaInt, sc, cl);
            break;
          case SetReading::extra_symbol:
            flex_set_stamped<SetReading::extra_symbol>(pre, last, n, m, T, e,
                                                       R_NaInt, sc, cl);
            break;
        }
      } else if (direct) {
        flex_set_any(reading, pre, last, n, walk.place[t - 1], walk.tspace,
                     a.vs[lc], R_NaInt, DirectSlots(), sc, res_last);
      } else {
        flex_set_any(reading, pre, last, n, walk.place[t - 1], walk.tspace,
                     a.vs[lc], R_NaInt, hashed, sc, res_last);
      }
    }
    // With the last column at k - 1 the next set has another prefix, and
    // after the last set of the range there is none: clear the prefix
    // positions of the rows marked.
    s += len;
    if (lc + len - 1 == k - 1 || s == range.count) {
      if (rows_marked)
        lorvex::flush_prefix<false>(sc.pending, walk.cols, t - 1, n, n, p_res);
      if (bits) lorvex::bits_flush(*bits, walk.cols, t - 1, p_res);
      rows_marked = false;
    }
    if (s == range.count) break;
    lorvex::walk_skip(walk, len - 1);
    lorvex::walk_next(walk);
    if (s % 256 == 0) R_CheckUserInterrupt();
  }

}

LORVEX_ROW_WALK
SEXP flexpos_call(SEXP x, SEXP t_, SEXP vs_, SEXP conv_, SEXP from_,
                  SEXP count_, Strategy strategy) {
  int nprot = 0;
  TwayArgs a;
  check_tway_args(x, t_, vs_, &a);  // also takes the integer contents
  const int conv = Rf_asInteger(conv_);
  if (conv != 0 && conv != 1) Rf_error("conv must be 0 or 1");
  const int n = a.n, k = a.k, t = a.t;
  check_symbol_counts(a.vs, k);
  const MissingRule rule =
      conv == 0 ? MissingRule::extra_symbol : MissingRule::exclude;
  // Effective counts, widened: vs[j] + 1 is 2^31 for the largest count.
  std::int64_t* w = scratch<std::int64_t>(k);
  for (int j = 0; j < k; ++j)
    w[j] = static_cast<std::int64_t>(a.vs[j]) + (conv == 0 ? 1 : 0);

  SEXP res = Rf_protect(Rf_allocMatrix(LGLSXP, n, k)); ++nprot;
  int* p_res = LOGICAL(res);
  const R_xlen_t cells = static_cast<R_xlen_t>(n) * k;  // as long as x
  for (R_xlen_t i = 0; i < cells; ++i) p_res[i] = TRUE;

  std::int64_t* sorted = scratch<std::int64_t>(k);
  const int max_space = tuple_space_bound(w, k, t, sorted);
  const SetRange range =
      from_ ? read_set_range(from_, count_, k, t)
            : whole_walk(lorvex::column_set_count(k, t, INT64_MAX));
  check_symbol_range(a, rule, consecutive_range_message, range);

  const SlotMap map = make_slot_map(max_space, n);
  FlexScratch sc = flex_scratch(map, max_space, n, cells);
  const SetReading with_missing =
      conv == 0 ? SetReading::extra_symbol : SetReading::exclude;

  TupleWalk walk;
  init_walk(&walk, a, w, rule);
  lorvex::BitWalk bw;
  lorvex::BitWalk* bits =
      init_bit_walk(&bw, a, w, sorted, rule, strategy,
                    lorvex::Kernel::flexible) ? &bw : nullptr;
  flex_walk(walk, bits, strategy, range, a, map, sc, with_missing, p_res);

  if (sc.cleared)
    for (R_xlen_t i = 0; i < cells; ++i) p_res[i] &= sc.cleared[i] ^ 1;
  // Under conv 0 a missing entry may have been cleared as part of a row's
  // unique tuple; it stays flexible. Under conv 1 it never was.
  if (conv == 0) {
    const int na = R_NaInt;
    for (R_xlen_t i = 0; i < cells; ++i)
      if (a.x[i] == na) p_res[i] = TRUE;
  }
  Rf_unprotect(nprot);
  return res;
}
