// Completion of a suite to full coverage at strength t: open entries of the
// existing rows are set first, row by row, the row whose best fill covers
// the most missing tuples first (a lazy greedy: a row's gain only falls as
// others are filled, so a stale gain is an upper estimate worth refreshing
// only at the top, with a bounded number of refreshes before a row is
// filled); then rows are appended one at a time, each the best of
// several greedy candidates. Entries set to cover nothing new are opened
// again unless every entry is to hold a symbol.
#include "host.h"
#include "constrained_glue.h"
#include "shared_glue.h"
#include "row_builder.h"
#include "gain_heap.h"
#include "colset.h"

#include <algorithm>
#include <cstring>

using lorvex::CoverState;
using lorvex::RowBuilder;

// What the entry hands its phases: the state, the builder and its rng, and
// how progress reaches R.
struct Completion {
  CoverState st;
  RowBuilder b;
  lorvex::Rng* rng;
  int ncand;
  bool prune;
  int* tmpl;       // k: a row copied out of the matrix
  int* best;       // k: the best candidate
  // R function of the rows given a first estimate and the tuples newly
  // covered since its last call, or R_NilValue.
  SEXP progress;
  std::int64_t unreported;       // tuples covered since the last report
  std::int64_t report_every;
  std::int64_t rows_unreported;  // rows estimated since the last report
  std::int64_t rows_every;
  double rescored;               // candidate searches for rows to fill
};

static void report(Completion& c, bool force) {
  if (c.progress == R_NilValue || (c.unreported == 0 && c.rows_unreported == 0))
    return;
  if (!force && c.unreported < c.report_every && c.rows_unreported < c.rows_every)
    return;
  SEXP call = Rf_protect(Rf_lang3(c.progress,
                                  Rf_ScalarReal(static_cast<double>(c.rows_unreported)),
                                  Rf_ScalarReal(static_cast<double>(c.unreported))));
  c.unreported = 0;
  c.rows_unreported = 0;
  Rf_eval(call, R_GlobalEnv);
  Rf_unprotect(1);
}

// Re-scorings between two placements, at most. Past them the best row
// re-scored since the last placement is filled, so that a placement costs
// a bounded number of candidate searches however many rows could take the
// tuples still missing (with most entries open, nearly every row can, and
// each placement leaves the stale gains of all of them above the fresh
// ones). Rarely reached on small suites, where the lazy order is exact.
constexpr int rescore_budget = 256;

// Writes the fill `best` into row r of x (n rows) and reports the tuples
// it newly covers. Returns the number of entries set.
static int fill_row(Completion& c, int* x, int n, int r, const int* best) {
  const std::int64_t before = c.st.uncovered;
  const int set = lorvex::place_row(c.st, c.b, x + r, n, best, c.prune, R_NaInt);
  c.unreported += before - c.st.uncovered;
  report(c, false);
  R_CheckUserInterrupt();
  return set;
}

// Sets open entries of the n existing rows of x (column-major), the most
// gainful row first. Returns the number of entries set.
static std::int64_t fill_open_entries(Completion& c, int* x, int n) {
  const int k = c.st.k;
  GainHeap heap{scratch<std::int64_t>(n), scratch<int>(n), 0};
  // A quick first estimate from fewer candidates; it is refreshed when the
  // row comes to the top.
  const int first = std::min(c.ncand, 4);
  c.rows_every = std::max(1, n / 100);
  for (int r = 0; r < n && c.st.uncovered > 0; ++r) {
    bool open = false;
    for (int j = 0; j < k; ++j) {
      c.tmpl[j] = x[r + static_cast<std::ptrdiff_t>(j) * n];
      open |= c.tmpl[j] < 0;
    }
    if (!open) continue;
    const std::int64_t g = lorvex::best_row(c.st, c.b, *c.rng, c.tmpl, first, c.best);
    if (g > 0) heap.push(g, r);
    ++c.rows_unreported;
    report(c, false);
    if (r % 64 == 63) R_CheckUserInterrupt();
  }
  // Rows filled out of heap order: their entries in the heap are skipped.
  unsigned char* done = scratch<unsigned char>(n);
  std::memset(done, 0, static_cast<std::size_t>(n));
  // The best row re-scored since the last placement, and its fill.
  int* held = scratch<int>(k);
  int held_row = -1;
  std::int64_t held_gain = 0;
  int rescored = 0;
  std::int64_t filled = 0;
  while (heap.size > 0 && c.st.uncovered > 0) {
    const int r = heap.row[0];
    heap.pop();
    if (done[r]) continue;
    for (int j = 0; j < k; ++j) c.tmpl[j] = x[r + static_cast<std::ptrdiff_t>(j) * n];
    const std::int64_t g =
        lorvex::best_row(c.st, c.b, *c.rng, c.tmpl, c.ncand, c.best);
    ++c.rescored;
    if (g <= 0) continue;
    // Stale gains only overstate, so a fresh gain at least the next one
    // is the best there is; otherwise the row waits with its fresh gain,
    // strictly lower than before, so the loop ends.
    if (heap.size > 0 && g < heap.gain[0]) {
      heap.push(g, r);
      if (g > held_gain) {
        held_gain = g;
        held_row = r;
        std::copy(c.best, c.best + k, held);
      }
      if (++rescored < rescore_budget) continue;
      done[held_row] = 1;
      filled += fill_row(c, x, n, held_row, held);
    } else {
      filled += fill_row(c, x, n, r, c.best);
    }
    rescored = 0;
    held_row = -1;
    held_gain = 0;
  }
  return filled;
}

// Uncovered tuples through each column.
static void column_weights(const CoverState& st, std::int64_t* w) {
  for (int j = 0; j < st.k; ++j) {
    const int* sets = st.col_set + static_cast<std::ptrdiff_t>(j) * st.per_col;
    std::int64_t sum = 0;
    for (int i = 0; i < st.per_col; ++i) sum += st.set_uncovered[sets[i]];
    w[j] = sum;
  }
}

// Under constraints, the open entries of the existing rows at the end:
// with fill, constrained columns take the symbols of a valid completion of
// the row and the others random symbols; without, only the entries that
// are not free take the completion's symbols. Returns the entries set.
static std::int64_t settle_rows(Completion& c, int* x, int n, bool fill) {
  const int k = c.st.k;
  const lorvex::ConstraintModel& m = *c.b.forbid;
  std::int64_t filled = 0;
  for (int r = 0; r < n; ++r) {
    bool open = false;
    for (int j = 0; j < k; ++j) {
      c.tmpl[j] = x[r + static_cast<std::ptrdiff_t>(j) * n];
      open |= c.tmpl[j] < 0;
    }
    if (!open) continue;
    if (!fill && lorvex::settle_columns(m, c.tmpl, 1, c.b.fill) == 0) continue;
    if (lorvex::constraint_extendable(*c.b.fs, c.tmpl, c.best) != lorvex::Extend::yes)
      Rf_error("run %d cannot be completed to a valid run", r + 1);
    for (int j = 0; j < k; ++j) {
      int* e = x + r + static_cast<std::ptrdiff_t>(j) * n;
      if (*e >= 0 || (!fill && !c.b.fill[j])) continue;
      *e = fill && m.voff[j] < 0
               ? static_cast<int>(c.rng->below(static_cast<std::uint64_t>(c.st.vs[j])))
               : c.best[j];
      ++filled;
    }
    if (r % 256 == 255) R_CheckUserInterrupt();
  }
  return filled;
}

// The arguments of a completion, read and tested in order.
struct CompleteArgs {
  int n, k, t;       // rows, columns, strength
  const int* px;     // x, column-major
  const int* vs;     // symbol counts
  bool fill;         // every open entry a symbol at the end
  double seed;
  int ncand;         // candidate rows per new row
  double limit;      // the state's byte limit
};

static CompleteArgs read_complete_args(SEXP x, SEXP t_, SEXP vs_, SEXP fill_,
                                       SEXP seed_, SEXP ncand_, SEXP limit_,
                                       SEXP progress_) {
  CompleteArgs a;
  SEXP dim = matrix_dims(x);
  const int n = INTEGER(dim)[0], k = INTEGER(dim)[1];
  const int t = Rf_asInteger(t_);
  const int* px = matrix_data(x, n, k);
  if (TYPEOF(vs_) != INTSXP || XLENGTH(vs_) != k)
    Rf_error("vs must have one entry per column");
  const int* vs = INTEGER(vs_);
  if (t < 1 || t > k) Rf_error("need 1 <= t <= k");
  check_symbol_counts(vs, k);
  check_entries(px, n, k, vs);
  if (TYPEOF(fill_) != LGLSXP || XLENGTH(fill_) != 1 || LOGICAL(fill_)[0] == R_NaInt)
    Rf_error("fill must be TRUE or FALSE");
  a.fill = LOGICAL(fill_)[0] != 0;
  if ((TYPEOF(seed_) != INTSXP && TYPEOF(seed_) != REALSXP) || XLENGTH(seed_) != 1)
    Rf_error("seed must be a number");
  a.seed = Rf_asReal(seed_);
  if (!(a.seed >= 0 && a.seed < 9007199254740992.0)) Rf_error("seed must be a number");
  a.ncand = Rf_asInteger(ncand_);
  if (TYPEOF(ncand_) != INTSXP || XLENGTH(ncand_) != 1 || a.ncand < 1 || a.ncand > 100000)
    Rf_error("ncand must be a whole number from 1 to 100000");
  a.limit = limit_arg(limit_);
  if (progress_ != R_NilValue && !Rf_isFunction(progress_))
    Rf_error("progress must be a function or NULL");
  a.n = n;
  a.k = k;
  a.t = t;
  a.px = px;
  a.vs = vs;
  return a;
}

// The state (under the limit with the density search's marginals) and
// the row builder's scratch.
static void setup_completion(Completion& c, const CompleteArgs& a,
                             lorvex::Rng* rng, SEXP progress_) {
  const int k = a.k, t = a.t;
  const int* vs = a.vs;
  // The density search keeps C(k-1, t-1) * (vs[0] + ... + vs[k-1])
  // marginals and C(k, t) + 1 offsets besides the state, under the same
  // limit.
  const double per_col = static_cast<double>(lorvex::column_set_count(k - 1, t - 1, 2147483647));
  const double nsets = static_cast<double>(lorvex::column_set_count(k, t, 2147483647));
  double marg_cells = 0;
  for (int j = 0; j < k; ++j) marg_cells += per_col * vs[j];
  // Too many sets (a count of -1) is refused with the state below.
  const double marg_bytes = per_col < 0 || nsets < 0 ? 0 :
      marg_cells * sizeof(int) + (nsets + 1) * sizeof(std::int64_t);

  make_cover_state(&c.st, k, t, vs, a.limit, marg_bytes);
  c.rng = rng;
  c.ncand = a.ncand;
  c.prune = !a.fill;
  c.progress = progress_;
  c.unreported = 0;
  c.rows_unreported = 0;
  c.rows_every = 1;
  c.rescored = 0;
  int vmax = 1;
  for (int j = 0; j < k; ++j) vmax = std::max(vmax, vs[j]);
  c.b.cand = scratch<int>(k);
  c.b.order = scratch<int>(k);
  c.b.gain = scratch<std::int64_t>(vmax);
  c.b.density = scratch<double>(vmax);
  c.b.marg = nullptr;
  c.b.marg_off = nullptr;
  c.b.weight = nullptr;
  c.b.free_pos = scratch<int>(t);
  c.b.needed = scratch<unsigned char>(k);
  c.tmpl = scratch<int>(k);
  c.best = scratch<int>(k);
}

// New rows, row after row in a buffer that doubles when full, until every
// tuple is covered. Returns the rows (row-major), *added their number.
static int* add_new_rows(Completion& c, lorvex::Rng& rng, int n, int k,
                         int ncand, std::size_t* added_out) {
  std::size_t cap = 16, added = 0;
  int* rows = scratch<int>(cap * static_cast<std::size_t>(k));
  while (c.st.uncovered > 0) {
    if (added == cap) {
      int* more = scratch<int>(2 * cap * static_cast<std::size_t>(k));
      std::memcpy(more, rows, cap * static_cast<std::size_t>(k) * sizeof(int));
      rows = more;
      cap *= 2;
    }
    if (static_cast<std::size_t>(n) + added >= 2147483647u)
      Rf_error("the completed suite would have more than 2^31 - 1 rows");
    int* row = rows + added * static_cast<std::size_t>(k);
    for (int j = 0; j < k; ++j) {
      row[j] = R_NaInt;
      c.tmpl[j] = R_NaInt;
    }
    column_weights(c.st, c.b.weight);
    const std::int64_t g = lorvex::best_row(c.st, c.b, rng, c.tmpl, ncand, c.best);
    if (g <= 0) Rf_error("no row covers a missing tuple; please report this");
    const std::int64_t before = c.st.uncovered;
    lorvex::place_row(c.st, c.b, row, 1, c.best, c.prune, R_NaInt);
    lorvex::uncount_row(c.st, c.b, row, 1);
    ++added;
    c.unreported += before - c.st.uncovered;
    report(c, false);
    R_CheckUserInterrupt();
  }
  *added_out = added;
  return rows;
}

// The completed matrix (x's rows, then the new ones) with the entries
// filled, the rows added and the candidate searches of rows to fill.
static SEXP completion_result(const int* work, int n, int k, const int* rows,
                              std::size_t added, std::int64_t filled,
                              double rescored) {
  int nprot = 0;
  const int total = n + static_cast<int>(added);
  SEXP out_x = Rf_protect(Rf_allocMatrix(INTSXP, total, k)); ++nprot;
  int* po = INTEGER(out_x);
  for (int j = 0; j < k; ++j) {
    int* col = po + static_cast<std::ptrdiff_t>(j) * total;
    if (n) std::memcpy(col, work + static_cast<std::ptrdiff_t>(j) * n, n * sizeof(int));
    for (std::size_t a = 0; a < added; ++a) col[n + a] = rows[a * k + j];
  }
  SEXP out = Rf_protect(Rf_allocVector(VECSXP, 4)); ++nprot;
  SET_VECTOR_ELT(out, 0, out_x);
  SET_VECTOR_ELT(out, 1, Rf_ScalarReal(static_cast<double>(filled)));
  SET_VECTOR_ELT(out, 2, Rf_ScalarInteger(static_cast<int>(added)));
  SET_VECTOR_ELT(out, 3, Rf_ScalarReal(rescored));
  const char* names[] = {"x", "filled", "added", "rescored"};
  set_names(out, names, 4);
  Rf_unprotect(nprot);
  return out;
}

extern "C" SEXP C_complete(SEXP x, SEXP t_, SEXP vs_, SEXP fill_, SEXP seed_,
                           SEXP ncand_, SEXP limit_, SEXP progress_,
                           SEXP forbid_) {
  const CompleteArgs a = read_complete_args(x, t_, vs_, fill_, seed_, ncand_,
                                            limit_, progress_);
  const int n = a.n, k = a.k;
  const int* vs = a.vs;
  Completion c;
  lorvex::Rng rng(static_cast<std::uint64_t>(a.seed));
  setup_completion(c, a, &rng, progress_);
  lorvex::ConstraintModel model;
  lorvex::ConstraintSearch search;
  c.b.forbid = nullptr;
  if (forbid_arg(forbid_, k, vs, &model, &search)) {
    refuse_held(model, a.px, n);
    c.b.forbid = &model;
    c.b.fs = &search;
    c.b.witness = scratch<int>(k);
    c.b.trial = scratch<int>(k);
    c.b.tmpl_witness = scratch<int>(k);
    c.b.fill = scratch<unsigned char>(k);
  }

  // Widened: n * k entries.
  const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(k);
  int* work = scratch<int>(cells);
  if (cells) std::memcpy(work, a.px, cells * sizeof(int));
  for (int r = 0; r < n; ++r) {
    lorvex::add_row(c.st, work + r, n);
    if (r % 256 == 255) R_CheckUserInterrupt();
  }
  // Tuples no valid run holds are never needed.
  if (c.b.forbid) waive_invalid_tuples(c.st, search);
  c.report_every = std::max<std::int64_t>(1, c.st.uncovered / 100);

  std::int64_t filled = 0;
  if (c.st.uncovered > 0) filled = fill_open_entries(c, work, n);

  // New rows are chosen by density, from marginals counted once and then
  // kept up to date row by row.
  if (c.st.uncovered > 0) {
    c.b.marg_off = scratch<std::int64_t>(static_cast<std::size_t>(c.st.nsets) + 1);
    lorvex::marginal_offsets(c.st, c.b);
    c.b.marg = scratch<int>(static_cast<std::size_t>(c.b.marg_off[c.st.nsets]));
    lorvex::count_marginals(c.st, c.b);
    c.b.weight = scratch<std::int64_t>(k);
  }

  std::size_t added = 0;
  const int* rows = add_new_rows(c, rng, n, k, a.ncand, &added);
  report(c, true);

  // Every entry a symbol: what is still open in the existing rows (new rows
  // were never opened) takes a random symbol.
  if (c.b.forbid)
    filled += settle_rows(c, work, n, a.fill);
  else if (a.fill)
    for (std::size_t i = 0; i < cells; ++i)
      if (work[i] == R_NaInt) {
        work[i] = static_cast<int>(rng.below(static_cast<std::uint64_t>(vs[i / n])));
        ++filled;
      }

  return completion_result(work, n, k, rows, added, filled, c.rescored);
}
