// First-occurrence pinning: in every column set, the first row (in row
// order) showing each tuple, among the rows with no missing entry in the
// set, is pinned at the set's t positions. The unpinned positions may all
// change together and every such tuple is still shown by some row.
#include "host.h"
#include "colset.h"
#include "tuple_slots.h"
#include "shared_glue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using lorvex::DirectSlots;
using lorvex::HashedSlots;
using lorvex::MissingRule;
using lorvex::SetReading;
using lorvex::TupleWalk;

namespace {
// The per-call state of the kernel that outlives a column set.
struct PinScratch {
  unsigned char* seen;  // per-tuple marks, all zero between sets
  int* touched;         // n + 1: the marks a set made, in order
  int* first_row;       // n + 1: the row that made each of them
  unsigned char* pending;  // n: rows pinned in a set of the current prefix
  // Direct slots: a tuple is seen in the current set when its stamp is the
  // set's number, so nothing is reset between sets.
  unsigned* stamp;
  unsigned set_no;
};
}  // namespace

template <SetReading R, class Slots>
static std::ptrdiff_t pin_set(const int* pre, const int* last,
                              std::ptrdiff_t n, int m, int none,
                              const Slots& map, PinScratch& sc, int* res_last);

template <SetReading R>
static std::ptrdiff_t pin_set_stamped(const int* pre, const int* last,
                                      std::ptrdiff_t n, int m, int none,
                                      PinScratch& sc, int* res_last);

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

// One column set: walks the rows in order with their prefix indices `pre`
// and their entries `last` in the set's last column (place value m). A row
// whose tuple is not yet seen in this set is its first occurrence: its
// last-column position is pinned and the row marked for its prefix
// positions. Rows without a tuple share the key `none` (the set's tuple
// space), marked seen before the first row so that it never pins. Every
// seen mark is zero on entry and again on return: only the marks that rows
// made are reset, so a set costs O(n) whatever its tuple space, and less
// once some rows show every tuple.
template <SetReading R, class Slots>
static std::ptrdiff_t pin_set(const int* pre, const int* last,
                              std::ptrdiff_t n, int m, int none,
                              const Slots& map, PinScratch& sc,
                              int* res_last) {
  unsigned char* seen = sc.seen;
  int* touched = sc.touched;
  int* first_row = sc.first_row;
  // touched[j] is the j-th mark made and first_row[j] the row that made it;
  // entry 0 is the no-tuple key's.
  int fresh = 1;
  touched[0] = map.place(none);
  seen[touched[0]] = 1;
  // With all `none` tuples of the space seen no later row can pin.
  std::ptrdiff_t r = 0;
  for (; r < n && fresh <= none; ++r) {
    const int pos =
        map.place(lorvex::row_key<R>(pre[r], last[r], m, none, 0, 0));
    // First occurrences are scattered over the rows: written every time,
    // kept only when the mark is new, with no branch.
    const int first = !seen[pos];
    seen[pos] = 1;
    touched[fresh] = pos;
    first_row[fresh] = static_cast<int>(r);
    fresh += first;
  }
  seen[touched[0]] = 0;
  map.release(touched[0]);
  for (int j = 1; j < fresh; ++j) {
    const int row = first_row[j];
    res_last[row] = 1;
    sc.pending[row] = 1;
    seen[touched[j]] = 0;
    map.release(touched[j]);
  }
  return r;
}

// One column set as pin_set does it, over direct slots with stamps: a row
// whose tuple's stamp is not yet the set's number is its first occurrence
// and is pinned at once, in row order, with no branch. The no-tuple key is
// stamped first and counted among the `none` + 1 keys, so that the walk
// stops once every tuple has been seen.
template <SetReading R>
static std::ptrdiff_t pin_set_stamped(const int* pre, const int* last,
                                      std::ptrdiff_t n, int m, int none,
                                      PinScratch& sc, int* res_last) {
  unsigned* stamp = sc.stamp;
  unsigned char* pending = sc.pending;
  const unsigned set_no = sc.set_no;
  stamp[none] = set_no;
  int fresh = 1;
  std::ptrdiff_t r = 0;
  for (; r < n && fresh <= none; ++r) {
    const int key = lorvex::row_key<R>(pre[r], last[r], m, none, 0, 0);
    const int first = stamp[key] != set_no;
    stamp[key] = set_no;
    res_last[r] |= first;
    pending[r] |= static_cast<unsigned char>(first);
    fresh += first;
  }
  return r;
}
