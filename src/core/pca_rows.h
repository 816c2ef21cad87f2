// Distinct-column row selection (pca_rows_glue.cpp holds the entry): an
// exact depth-first branch and bound over selections of m rows, bounded by a
// budget in seconds of the C library's clock().  See pca_rows.cpp.
#ifndef LORVEX_PCA_ROWS_H
#define LORVEX_PCA_ROWS_H

#include <cstddef>
#include <cstdint>

// Called on every clock check; the entry supplies one that lets R stop the
// search on a user interrupt (it may longjmp out of the kernel, whose frames
// therefore hold nothing with a destructor).
typedef void (*poll_fn)(void);

// The matrix and the search asked for.
struct PcaProblem {
  const int* cells;  // N x k, column-major (row r, column j at r + j*N)
  int n_rows;        // N
  int n_cols;        // k
  int n_pick;        // m
  int na_code;       // the missing-entry marker
  double budget;     // clock() seconds allowed; NaN or +Inf never runs out
  poll_fn poll;      // interrupt poll run at each clock check
};

// The caller's scratch for a search with 1 <= m <= N: levels (m+1)*W words,
// the three row arrays m entries each; the tables of the fast steps as
// sized by pca_fast_tables (all four null for the plain steps).
struct PcaScratch {
  std::uint64_t* levels;
  int* current_rows;
  int* next_candidate;
  int* best_rows;       // the best selection, zero-based, ascending
  std::uint64_t* row_missing;  // N*W
  std::uint64_t* pair_equal;   // N*N*W when m >= 2, else null
  std::uint64_t* barred;       // (m-2)*N*W when m >= 3, else null
  std::uint64_t* sort_keys;    // N
};

// How the search ended: best_count is -1 when no leaf was scored.
struct PcaOutcome {
  int best_count;
  bool timed_out;
};

// Sets up the whole search state afresh and starts the clock; nothing is
// searched yet.  Returns W, the 64-bit words per column bitset.
std::size_t pca_start(const PcaProblem& problem);

// Whether the tables of the fast steps fit their cap for the problem of
// the last pca_start (with W words per bitset); the plain steps run
// otherwise.
bool pca_fast_tables(std::size_t W);

// The search of the last pca_start with 0 <= m <= N; for m >= 1 on the
// scratch given (which it fills first), for m = 0 scoring the empty
// selection.
PcaOutcome pca_search(const PcaScratch& s);

// Counted steps of the last search (for the step-for-step check harness).
std::uint32_t pca_steps();

#endif
