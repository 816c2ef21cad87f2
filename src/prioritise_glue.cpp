// Prioritisation: the entry C_prioritise, its arguments, the parts' states
// and scratch. The greedy order itself is in core/prioritise.cpp.
#include "host.h"
#include "prioritise.h"
#include "shared_glue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

static void prepare_part(StrengthPart& p, const Suite& s, int t, double weight,
                         double limit, int words);

extern "C" SEXP C_prioritise(SEXP x, SEXP t_, SEXP vs_, SEXP weights_,
                             SEXP limit_, SEXP progress_) {
  int nprot = 0;
  Suite s;
  read_suite(x, vs_, &s);
  if (TYPEOF(t_) != INTSXP || XLENGTH(t_) < 1 || XLENGTH(t_) > s.k)
    Rf_error("t must hold one to k strengths");
  const int nparts = static_cast<int>(XLENGTH(t_));
  const int* ts = INTEGER(t_);
  for (int i = 0; i < nparts; ++i)
    // NA_INTEGER is the most negative int and fails the first comparison.
    if (ts[i] < 1 || ts[i] > s.k) Rf_error("need 1 <= t <= k");
  if (TYPEOF(weights_) != REALSXP || XLENGTH(weights_) != nparts)
    Rf_error("weights must be one positive number per strength");
  const double* w = REAL(weights_);
  for (int i = 0; i < nparts; ++i)
    if (!(std::isfinite(w[i]) && w[i] > 0))
      Rf_error("weights must be one positive number per strength");
  const double limit = limit_arg(limit_);
  // Reported in rows placed by the greedy choice.
  ProgressSink progress = progress_sink(progress_, s.n);

  Search sr;
  sr.n = s.n;
  sr.k = s.k;
  sr.words = s.k / 64 + 1;
  sr.nparts = nparts;
  sr.parts = scratch<StrengthPart>(nparts);
  for (int i = 0; i < nparts; ++i)
    prepare_part(sr.parts[i], s, ts[i], w[i], limit, sr.words);
  sr.xr = row_major_copy(s);
  sr.x = s.x;
  sr.agree_cols = scratch<int>(s.k);
  sr.pick_cols = scratch<int>(s.k);

  SEXP order = Rf_protect(Rf_allocVector(INTSXP, s.n)); ++nprot;
  // Widened: n rows times the strengths.
  SEXP gains = Rf_protect(Rf_allocMatrix(REALSXP, s.n, nparts)); ++nprot;
  double* pg = REAL(gains);
  std::fill(pg, pg + static_cast<std::size_t>(s.n) * nparts, 0.0);
  int* po = INTEGER(order);
  int* live = scratch<int>(s.n);
  // Widened: a mask per row.
  mask_word* masks = scratch<mask_word>(static_cast<std::size_t>(s.n) * sr.words);
  const int picked = greedy_order(sr, po, pg, live, masks, progress_hook(progress));

  // The rows never picked follow in their original order.
  unsigned char* taken = scratch<unsigned char>(s.n);
  std::fill(taken, taken + s.n, static_cast<unsigned char>(0));
  for (int i = 0; i < picked; ++i) taken[po[i]] = 1;
  int at = picked;
  for (int r = 0; r < s.n; ++r)
    if (!taken[r]) po[at++] = r;
  for (int i = 0; i < s.n; ++i) ++po[i];

  SEXP out = named_pair("order", order, "new", gains);
  Rf_unprotect(nprot);
  return out;
}

// The state of strength t, its scratch, and every row's first gain.
static void prepare_part(StrengthPart& p, const Suite& s, int t, double weight,
                         double limit, int words) {
  // The prefix masks count against the limit with the state: past half the
  // columns, C(k, t - 1) exceeds C(k, t), up to k-fold. Their number, in
  // double precision, is exact while it matters (below 2^53).
  double prefixes = 1;
  for (int i = 0; i < t - 1; ++i) prefixes = prefixes * (s.k - i) / (i + 1);
  // Prefix ranks are ints; C(k, t - 1) can pass 2^31 when C(k, t) does not.
  if (prefixes > 2147483647.0) Rf_error("too many column sets of size t - 1");
  const double mask_bytes = prefixes * words * sizeof(mask_word);
  make_cover_state(&p.st, s.k, t, s.vs, limit, mask_bytes, StateUse::measuring);
  p.weight = weight;
  const int k = s.k, w = t + 1;
  // Widened: (k + 1) * (t + 1) entries, k and t below 2^31.
  p.binom = scratch<std::int64_t>(static_cast<std::size_t>(k + 1) * w);
  binomial_table(p.binom, k, t);
  const std::size_t S = static_cast<std::size_t>(p.st.nsets);
  p.fresh_list = scratch<int>(S);
  p.nfresh = 0;
  p.nold = 0;
  p.idx = scratch<int>(t);
  p.part = scratch<std::int64_t>(static_cast<std::size_t>(t) + 1);

  // C(k, t - 1) < 2^31 times the words: within the limit just checked.
  const std::size_t cells =
      static_cast<std::size_t>(p.binom[static_cast<std::ptrdiff_t>(k) * w + t - 1]) *
      static_cast<std::size_t>(words);
  p.by_prefix = scratch<mask_word>(cells);
  std::fill(p.by_prefix, p.by_prefix + cells, mask_word{0});
  p.prefix_of = scratch<int>(S);
  p.gain = scratch<int>(s.n);
  part_tables(p, s.x, s.n, k);
}

