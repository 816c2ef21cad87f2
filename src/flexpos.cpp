// Flexible positions: a position is flexible when its entry is missing, or
// when in no column set through its column is its row the only row showing
// its tuple. A missing entry either reads as one extra symbol of its column
// (conv 0) or keeps its row out of every set through it (conv 1).
#include "host.h"
#include "colset.h"
#include "tuple_slots.h"
#include "tway_args.h"

#include <cstdint>
#include <cstring>

using lorvex::DirectSlots;
using lorvex::HashedSlots;
using lorvex::MissingRule;
using lorvex::PendingRows;
using lorvex::TupleWalk;

namespace {
// What a set knows of one tuple: how many rows show it, and the last of
// them, which is the only one when the count is 1. Side by side, so a row
// touches one cache line.
struct TupleSlot {
  int count;
  int owner;
};
}  // namespace

template <MissingRule Rule, class Slots>
static void flex_set(const int* pre, const int* last, std::ptrdiff_t n, int m,
                     int none, int extra, int na, const Slots& map,
                     TupleSlot* slots, int* touched, int* res_last,
                     PendingRows& pend);

extern "C" SEXP C_flexpos(SEXP x, SEXP t_, SEXP vs_, SEXP conv_) {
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

  const int max_space = tuple_space_bound(w, k, t, scratch<std::int64_t>(k));
  check_symbol_range(a, rule,
                     "symbol %d out of range 0..%d in column %d "
                     "(symbols must be consecutive from 0)");

  const bool direct = lorvex::use_direct_slots(max_space, n);
  HashedSlots hashed = {nullptr, 0u, 0};
  std::size_t nslots;
  if (direct) {
    // One slot past the largest space collects the rows without a tuple.
    nslots = static_cast<std::size_t>(max_space) + 1;
  } else {
    const int bits = lorvex::hashed_slot_bits(n);
    nslots = std::size_t{1} << bits;
    hashed.keys = scratch<int>(nslots);
    for (std::size_t i = 0; i < nslots; ++i) hashed.keys[i] = -1;
    hashed.mask = static_cast<unsigned>(nslots - 1);
    hashed.shift = 64 - bits;
  }
  TupleSlot* slots = scratch<TupleSlot>(nslots);
  std::memset(slots, 0, nslots * sizeof(TupleSlot));
  int* touched = scratch<int>(static_cast<std::size_t>(n) + 1);
  PendingRows pend = {scratch<unsigned char>(n), scratch<int>(n), 0};
  std::memset(pend.flag, 0, static_cast<std::size_t>(n));

  TupleWalk walk;
  init_walk(&walk, a, w, rule);
  lorvex::walk_begin(walk);
  for (R_xlen_t s = 0;;) {
    const int* pre = walk.levels + static_cast<std::ptrdiff_t>(t - 1) * n;
    const int lc = walk.cols[t - 1];
    const int* last = a.x + static_cast<std::ptrdiff_t>(lc) * n;
    int* res_last = p_res + static_cast<std::ptrdiff_t>(lc) * n;
    const int m = walk.place[t - 1];
    const int none = walk.tspace;
    if (conv == 0) {
      if (direct)
        flex_set<MissingRule::extra_symbol>(pre, last, n, m, none, a.vs[lc],
                                            R_NaInt, DirectSlots(), slots,
                                            touched, res_last, pend);
      else
        flex_set<MissingRule::extra_symbol>(pre, last, n, m, none, a.vs[lc],
                                            R_NaInt, hashed, slots, touched,
                                            res_last, pend);
    } else {
      if (direct)
        flex_set<MissingRule::exclude>(pre, last, n, m, none, 0, R_NaInt,
                                       DirectSlots(), slots, touched,
                                       res_last, pend);
      else
        flex_set<MissingRule::exclude>(pre, last, n, m, none, 0, R_NaInt,
                                       hashed, slots, touched, res_last, pend);
    }
    // With the last column at k - 1 the next set has another prefix, or
    // there is none: write the prefix positions of this one's listed rows.
    if (lc == k - 1) lorvex::flush_prefix(pend, walk.cols, t - 1, n, p_res, FALSE);
    ++s;
    if (!lorvex::walk_next(walk)) break;
    if (s % 256 == 0) R_CheckUserInterrupt();
  }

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

// One column set: counts the tuples of the rows from their prefix indices
// `pre` and their entries `last` in the set's last column (place value m),
// then clears the last-column position of every row that is alone with its
// tuple and lists that row for its prefix positions. Under the exclude rule
// the rows without a tuple share the key `none` (the set's tuple space),
// which never clears anything; under the extra-symbol rule a missing entry
// in the last column reads as `extra`. Every slot count is zero on entry and
// again on return: only the slots that rows touched are reset, so a set
// costs O(n) whatever its tuple space.
template <MissingRule Rule, class Slots>
static void flex_set(const int* pre, const int* last, std::ptrdiff_t n, int m,
                     int none, int extra, int na, const Slots& map,
                     TupleSlot* slots, int* touched, int* res_last,
                     PendingRows& pend) {
  int fresh = 0;  // distinct slots touched so far
  for (std::ptrdiff_t r = 0; r < n; ++r) {
    int u;
    if (Rule == MissingRule::exclude) {
      u = lorvex::row_index_exclude(pre[r], last[r], m);
      u = u < 0 ? none : u;
    } else {
      const int e = last[r];
      u = pre[r] + (e == na ? extra : e) * m;
    }
    const int pos = map.place(u);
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
    if (s.count == 1 &&
        (Rule != MissingRule::exclude || map.key(pos) != none)) {
      res_last[s.owner] = 0;
      lorvex::mark_pending(pend, s.owner);
    }
    s.count = 0;
    map.release(pos);
  }
}
