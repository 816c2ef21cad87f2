// Pinning of the sets of three columns by pairs of columns (bitwalk.h),
// over the whole walk or over a range of ranks in the order of pairs. Any
// such ranges that together hold every rank pin, OR-ed, what the whole walk
// pins; their ranks are not those of the lexicographic walk.
#include "host.h"
#include "shared_glue.h"

#include <algorithm>
#include <cstdint>

// The walk's arguments, checked as pinning checks them, with its counts in
// force (w) and their descending order (sorted) in scratch.
static TwayArgs pair_args(SEXP x, SEXP t_, SEXP vs_, std::int64_t** w,
                          std::int64_t** sorted) {
  TwayArgs a;
  check_tway_args(x, t_, vs_, &a);
  check_symbol_counts(a.vs, a.k);
  *w = scratch<std::int64_t>(a.k);
  for (int j = 0; j < a.k; ++j) (*w)[j] = a.vs[j];
  *sorted = scratch<std::int64_t>(a.k);
  tuple_space_bound(*w, a.k, a.t, *sorted);
  return a;
}

// TRUE when pinning with t = 3 is expected to be cheaper by pairs than row
// by row, and its bitsets fit in memory; FALSE otherwise (any other t).
extern "C" SEXP C_pin_pairs_plan(SEXP x, SEXP t_, SEXP vs_) {
  std::int64_t *w, *sorted;
  const TwayArgs a = pair_args(x, t_, vs_, &w, &sorted);
  bool worth = false;
  lorvex::BitWalk b;
  if (a.t == 3 && a.n > 0 &&
      init_bit_walk(&b, a, w, sorted, lorvex::MissingRule::exclude,
                    Strategy::automatic, lorvex::Kernel::pinning)) {
    lorvex::pin_pairs_plan(b);
    worth = lorvex::pin_pairs_worth(b);
  }
  return Rf_ScalarLogical(worth);
}

// The positions pinned in the sets of ranks from .. from + count - 1 in the
// order of pairs, as C_markflex_pin_range gives them for lexicographic
// ranks. An entry out of range anywhere in x raises, as in the whole walk.
extern "C" SEXP C_pin_pairs_range(SEXP x, SEXP t_, SEXP vs_, SEXP from_,
                                  SEXP count_) {
  std::int64_t *w, *sorted;
  const TwayArgs a = pair_args(x, t_, vs_, &w, &sorted);
  if (a.t != 3) Rf_error("pairs of columns pin sets of three columns only");
  const SetRange range = read_set_range(from_, count_, a.k, a.t);
  check_symbol_range(a, lorvex::MissingRule::exclude,
                     consecutive_range_message,
                     whole_walk(lorvex::column_set_count(a.k, 3, INT64_MAX)));
  SEXP res = Rf_protect(Rf_allocMatrix(LGLSXP, a.n, a.k));
  int* p_res = LOGICAL(res);
  const R_xlen_t cells = static_cast<R_xlen_t>(a.n) * a.k;
  std::fill(p_res, p_res + cells, FALSE);
  lorvex::BitWalk b;
  if (range.count > 0 && a.n > 0) {
    if (!init_bit_walk(&b, a, w, sorted, lorvex::MissingRule::exclude,
                       Strategy::bits, lorvex::Kernel::pinning))
      Rf_error("the bitsets of pairs of columns would pass the memory limit");
    lorvex::pin_pairs_plan(b);
    pin_pairs_walk(b, range.from, range.count, poll_interrupt);
    lorvex::bits_pin_flush(b, p_res);
  }
  Rf_unprotect(1);
  return res;
}
