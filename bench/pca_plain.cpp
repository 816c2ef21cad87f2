// Baseline for benchmarks and step-for-step checks, not part of the package:
// the row-selection search written the straightforward way (recursive, one
// cell comparison after another, level copied for every candidate, the
// compiler's generic popcount), with the same order of candidates, bound and
// clock checks as src/core/pca_rows.cpp.  plain_steps() gives the number of
// counted steps of the last call.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include <cstdint>
#include <cstring>
#include <ctime>

namespace plain {

static int N, k, m, W;
static const int* cells;
static std::uint64_t* levels;
static int* current_rows;
static int* best_rows;
static int best_count;
static std::uint32_t step_count;
static bool timed_out;
static std::clock_t start_ticks;
static double time_budget;

static int count_level(const std::uint64_t* lv) {
  int s = 0;
  for (int w = 0; w < W; ++w) s += __builtin_popcountll(lv[w]);
  return s;
}

static void extend_selection(int d, int first) {
  if (d == m) {
    const int score = count_level(levels + (std::size_t)m * W);
    if (score > best_count) {
      best_count = score;
      std::memcpy(best_rows, current_rows, m * sizeof(int));
    }
    return;
  }
  ++step_count;
  if ((step_count & 1023u) == 0) {
    const double elapsed = (double)(std::clock() - start_ticks) / (double)CLOCKS_PER_SEC;
    if (elapsed > time_budget) {
      timed_out = true;
      return;
    }
  }
  if (timed_out) return;
  for (int i = first; i <= N - m + d; ++i) {
    std::uint64_t* lv = levels + (std::size_t)d * W;
    std::uint64_t* nx = lv + W;
    std::memcpy(nx, lv, W * sizeof(std::uint64_t));
    for (int j = 0; j < k; ++j) {
      const std::uint64_t bit = std::uint64_t{1} << (j % 64);
      if (!(nx[j / 64] & bit)) continue;
      const int e = cells[i + (std::size_t)j * N];
      if (e == NA_INTEGER) {
        nx[j / 64] &= ~bit;
      } else {
        for (int t = 0; t < d; ++t)
          if (cells[current_rows[t] + (std::size_t)j * N] == e) {
            nx[j / 64] &= ~bit;
            break;
          }
      }
    }
    if (count_level(nx) > best_count) {
      current_rows[d] = i;
      extend_selection(d + 1, i + 1);
      if (timed_out) return;
    }
  }
}

static SEXP run(SEXP x, SEXP m_, SEXP budget) {
  N = Rf_nrows(x);
  k = Rf_ncols(x);
  m = Rf_asInteger(m_);
  cells = INTEGER(x);
  W = (k + 63) / 64;
  time_budget = Rf_asReal(budget);
  start_ticks = std::clock();
  timed_out = false;
  step_count = 0;
  best_count = -1;
  levels = (std::uint64_t*)R_alloc((std::size_t)(m + 1) * W + 1, 8);
  current_rows = (int*)R_alloc(m + 1, 4);
  best_rows = (int*)R_alloc(m + 1, 4);
  std::memset(levels, 0, W * 8);
  for (int j = 0; j < k; ++j) levels[j / 64] |= std::uint64_t{1} << (j % 64);
  for (int i = 0; i < m; ++i) best_rows[i] = i;
  if (N >= m) extend_selection(0, 0);
  SEXP out = Rf_protect(Rf_allocVector(VECSXP, 3));
  SEXP rows = Rf_protect(Rf_allocVector(INTSXP, m));
  for (int i = 0; i < m; ++i) INTEGER(rows)[i] = best_rows[i] + 1;
  SET_VECTOR_ELT(out, 0, rows);
  SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(best_count < 0 ? 0 : best_count));
  SET_VECTOR_ELT(out, 2, Rf_ScalarLogical(!timed_out));
  Rf_unprotect(2);
  return out;
}

}  // namespace plain

extern "C" SEXP plain_pca_rows(SEXP x, SEXP m, SEXP budget) { return plain::run(x, m, budget); }

extern "C" SEXP plain_steps(void) { return Rf_ScalarReal((double)plain::step_count); }
