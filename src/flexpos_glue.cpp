// Flexible positions: a position is flexible when its entry is missing, or
// when in no column set through its column is its row the only row showing
// its tuple. A missing entry either reads as one extra symbol of its column
// (conv 0) or keeps its row out of every set through it (conv 1).
#include "host.h"
#include "colset.h"
#include "tuple_slots.h"
#include "shared_glue.h"

#include <cstdint>
#include <cstring>

using lorvex::DirectSlots;
using lorvex::HashedSlots;
using lorvex::MissingRule;
using lorvex::SetReading;
using lorvex::TupleWalk;

namespace {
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
}  // namespace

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
