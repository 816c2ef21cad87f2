// Distinct-column row selection.
//
// C_pca_rows(x, m, budget) chooses m rows of a symbol matrix so that as many
// columns as possible are distinct for them: every chosen row holds a symbol
// in the column and no two chosen rows hold the same one.  It is an exact
// depth-first branch and bound over row selections in lexicographic order,
// bounded by a budget in seconds of the C library's clock() (processor time
// on POSIX systems, elapsed time on Windows); when the budget runs out it
// returns the best selection seen so far and says that it did not finish.
//
// Which selection comes back, and whether the budget stops the search, must
// not depend on how fast a step is: candidates are tried in ascending row
// order, a candidate is expanded exactly when the number of columns still
// distinct for it beats the best score, leaves are not counted as steps, and
// the clock is read on every 1024th counted step.  Speed comes only from
// doing one step with less work:
//
//   fast steps   For every depth d and every row r that may still be chosen
//                below it, a bitset of the columns barred for r at depth d:
//                r is missing there, or holds the symbol of one of the d rows
//                already chosen.  A candidate then costs W word operations
//                and W population counts; entering a depth ORs one row of the
//                pairwise-equality table into the barred sets of the rows
//                after the chosen one.
//   plain steps  When those tables would be too large (N^2 W words), a
//                candidate's columns are checked cell by cell against the
//                rows already chosen.
//
// The depths are walked with an explicit stack, so m may be as large as N
// without deep C recursion.  The entry (pca_rows_glue.cpp) reads and checks
// its arguments, takes every scratch array from R_alloc before the search,
// and builds the result; this file works on plain arrays, and polls for
// interrupts only through the function pointer it is given.
#include "pca_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

// ---- Search state: set up afresh by every call, before the search --------
// Pointers below point into the caller's scratch of the current call only.

static int n_rows;              // N: rows of x
static int n_cols;              // k: columns of x
static int n_pick;              // m: rows to choose
static std::size_t n_words;     // W: 64-bit words per column bitset
static int na_code;             // the missing-entry marker, from the caller
static const int* cells;        // x in place, column-major (row r, column j at r + j*N)
static std::uint64_t* levels;   // (m+1)*W words; level d = columns distinct for current_rows[0..d-1]
static int* current_rows;       // m: row chosen at each depth of the partial selection
static int* next_candidate;     // m: next row to try at each depth (the explicit stack)
static int* best_rows;          // m: best complete selection so far, zero-based, ascending
static int best_count;          // score of best_rows; -1 until a leaf is scored
static std::uint32_t step_count;  // counted (non-leaf) steps; wraps at 2^32, a multiple of 1024
static bool timed_out;          // a clock check found the budget used up
static std::clock_t start_ticks;  // clock() at the start of the call
static double time_budget;      // clock() seconds allowed; NaN or +Inf never runs out
static poll_fn poll_host;       // interrupt poll run at each clock check
// Tables of the fast steps (null for the plain steps):
static std::uint64_t* row_missing;  // N*W: columns in which row r is missing
static std::uint64_t* pair_equal;   // N*N*W: block c, row r = columns where r and c share a symbol
static std::uint64_t* barred;       // (m-2)*N*W: block d-1 = barred columns of each row at depth d
static std::uint64_t* sort_keys;    // N: (symbol, row) keys of one column while the tables are built

// The fast steps take N*N*W + (m-1)*N*W words of tables.  Above this many
// words (64 MB) the plain steps are used instead: inputs that large are far
// beyond a complete search and end by their budget, and the tables must
// never grow into a huge allocation.
static const double fast_table_cap = 8388608.0;

// ---- The search ------------------------------------------------------------

// The population count is the inner operation of every step.  Without a
// -m flag the compiler turns __builtin_popcountll into a library call on
// x86, several times slower than the processor's POPCNT instruction, and a
// package cannot assume that instruction at build time.  So on x86 the whole
// search is compiled twice, once as a target("popcnt") function, and the
// entry picks by asking the processor.  Every kernel function is therefore
// always inlined into the two search wrappers: a __builtin_popcountll
// expands with the instructions of the function it lands in.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(__POPCNT__)
#define PCA_POPCNT_DISPATCH 1
#endif
#if defined(__GNUC__)
#define PCA_INLINE inline __attribute__((always_inline))
#else
#define PCA_INLINE inline
#endif

static PCA_INLINE int popcount64(std::uint64_t v) {
  return __builtin_popcountll(v);
}

// One counted step: the clock is read, and R polled, on every 1024th.
// Returns false once the budget is used up; the search then unwinds at once.
static PCA_INLINE bool count_step() {
  ++step_count;
  if ((step_count & 1023u) == 0) {
    poll_host();
    // CLOCKS_PER_SEC, not a fixed 1000: the rate differs between platforms.
    const double elapsed =
        static_cast<double>(std::clock() - start_ticks) / static_cast<double>(CLOCKS_PER_SEC);
    if (elapsed > time_budget) {  // false for a NaN budget: it never runs out
      timed_out = true;
      return false;
    }
  }
  return true;
}

// A leaf at depth m-1 scored s with row i: it is kept only when it beats the
// best, so every leaf reached replaces the best selection.
static PCA_INLINE void take_leaf(int d, int i, int s) {
  best_count = s;
  current_rows[d] = i;
  std::memcpy(best_rows, current_rows, static_cast<std::size_t>(n_pick) * sizeof(int));
}

// The depth-first search over selections, one depth per stack entry.
// Requires 1 <= m <= N.  Steps supplies three operations at depth d:
//   scan_inner(d, from, last)  (d < m-1) the first row i in [from, last]
//                              whose level d+1 beats best_count, with that
//                              level written; last + 1 when none does;
//   scan_leaves(d, from, last) (d = m-1) scores every row in [from, last] as
//                              the last row, keeping each one that beats best;
//   enter_child(d, c)          prepares depth d+1 after row c was chosen.
// Invariant at the top of the loop: depth d has been counted as a step,
// current_rows[0..d-1] is the partial selection, level d holds its columns,
// and next_candidate[d] is the next row to try there.
template <class Steps>
static PCA_INLINE void run_search() {
  int d = 0;
  if (!count_step()) return;
  next_candidate[0] = 0;
  for (;;) {
    // Leaves room for the m-d-1 rows still to come; N >= m, so no overflow.
    const int last = n_rows - n_pick + d;
    if (d == n_pick - 1) {
      Steps::scan_leaves(d, next_candidate[d], last);
    } else {
      const int i = Steps::scan_inner(d, next_candidate[d], last);
      if (i <= last) {
        next_candidate[d] = i + 1;
        current_rows[d] = i;
        Steps::enter_child(d, i);
        ++d;
        next_candidate[d] = i + 1;
        if (!count_step()) return;
        continue;
      }
    }
    // A best of k distinct columns can never be beaten: every candidate left
    // would be passed over without a counted step, so stopping here changes
    // neither the result nor the clock checks, only the time spent passing.
    if (d == 0 || best_count == n_cols) return;
    --d;
  }
}

// Fast steps.  WC is W when it is 1 or 2 (so the word loops unroll), else 0
// for a W read at run time.
template <int WC>
struct fast_steps {
  static PCA_INLINE std::size_t words() { return WC ? static_cast<std::size_t>(WC) : n_words; }

  // Barred sets of depth d (0 <= d <= m-2), indexed by row.  Depth 0 bars the
  // missing cells only.  Depth d >= 1 is valid for rows after current_rows[d-1].
  static PCA_INLINE const std::uint64_t* barred_at(int d) {
    return d == 0 ? row_missing
                  : barred + static_cast<std::size_t>(d - 1) * static_cast<std::size_t>(n_rows) * words();
  }

  static PCA_INLINE int scan_inner(int d, int from, int last) {
    const std::size_t W = words();
    const std::uint64_t* lv = levels + static_cast<std::size_t>(d) * W;
    const std::uint64_t* bar = barred_at(d);
    const int best = best_count;
    for (int i = from; i <= last; ++i) {
      const std::uint64_t* b = bar + static_cast<std::size_t>(i) * W;
      int s = 0;
      for (std::size_t w = 0; w < W; ++w) s += popcount64(lv[w] & ~b[w]);
      if (s > best) {
        std::uint64_t* out = levels + static_cast<std::size_t>(d + 1) * W;
        for (std::size_t w = 0; w < W; ++w) out[w] = lv[w] & ~b[w];
        return i;
      }
    }
    return last + 1;
  }

  // The barred set of a last row is that of depth m-2 plus the columns it
  // shares with current_rows[m-2]; it is formed on the fly, never stored.
  static PCA_INLINE void scan_leaves(int d, int from, int last) {
    const std::size_t W = words();
    const std::uint64_t* lv = levels + static_cast<std::size_t>(d) * W;
    int best = best_count;
    if (d == 0) {
      for (int i = from; i <= last; ++i) {
        const std::uint64_t* b = row_missing + static_cast<std::size_t>(i) * W;
        int s = 0;
        for (std::size_t w = 0; w < W; ++w) s += popcount64(lv[w] & ~b[w]);
        if (s > best) {
          take_leaf(d, i, s);
          best = s;
        }
      }
      return;
    }
    const std::uint64_t* bar = barred_at(d - 1);
    const std::uint64_t* eq =
        pair_equal + static_cast<std::size_t>(current_rows[d - 1]) * static_cast<std::size_t>(n_rows) * W;
    for (int i = from; i <= last; ++i) {
      const std::size_t o = static_cast<std::size_t>(i) * W;
      int s = 0;
      for (std::size_t w = 0; w < W; ++w) s += popcount64(lv[w] & ~(bar[o + w] | eq[o + w]));
      if (s > best) {
        take_leaf(d, i, s);
        best = s;
      }
    }
  }

  // Depth d+1 bars, for each row after c, what depth d barred plus the
  // columns it shares with c.  Rows up to N-1 are filled, not only those
  // that depth d+1 may choose, because deeper depths reach further.  The
  // last inner depth needs no table (scan_leaves forms it).
  static PCA_INLINE void enter_child(int d, int c) {
    if (d + 1 > n_pick - 2) return;
    const std::size_t W = words();
    const std::size_t N = static_cast<std::size_t>(n_rows);
    const std::uint64_t* from = barred_at(d);
    std::uint64_t* to = barred + static_cast<std::size_t>(d) * N * W;
    const std::uint64_t* eq = pair_equal + static_cast<std::size_t>(c) * N * W;
    for (std::size_t o = (static_cast<std::size_t>(c) + 1) * W; o < N * W; ++o) to[o] = from[o] | eq[o];
  }
};

// Plain steps: level d+1 of candidate i is level d less the columns where i
// is missing or repeats the symbol of a chosen row, checked cell by cell.
// The chosen rows hold no missing cell in a column still set, since that
// column was cleared when they were chosen.
struct plain_steps {
  static PCA_INLINE int make_level(int d, int i, std::uint64_t* out) {
    const std::size_t W = n_words;
    const std::size_t N = static_cast<std::size_t>(n_rows);
    const std::uint64_t* lv = levels + static_cast<std::size_t>(d) * W;
    int s = 0;
    for (std::size_t w = 0; w < W; ++w) {
      std::uint64_t v = lv[w];
      std::uint64_t rest = v;
      while (rest) {
        const int b = __builtin_ctzll(rest);
        rest &= rest - 1;
        const std::size_t j = w * 64 + static_cast<std::size_t>(b);
        const int e = cells[static_cast<std::size_t>(i) + j * N];
        bool clash = e == na_code;
        for (int t = 0; t < d && !clash; ++t)
          clash = cells[static_cast<std::size_t>(current_rows[t]) + j * N] == e;
        if (clash) v &= ~(std::uint64_t{1} << b);
      }
      out[w] = v;
      s += popcount64(v);
    }
    return s;
  }

  static PCA_INLINE int scan_inner(int d, int from, int last) {
    std::uint64_t* out = levels + static_cast<std::size_t>(d + 1) * n_words;
    for (int i = from; i <= last; ++i)
      if (make_level(d, i, out) > best_count) return i;
    return last + 1;
  }

  static PCA_INLINE void scan_leaves(int d, int from, int last) {
    std::uint64_t* out = levels + static_cast<std::size_t>(d + 1) * n_words;
    for (int i = from; i <= last; ++i) {
      const int s = make_level(d, i, out);
      if (s > best_count) take_leaf(d, i, s);
    }
  }

  static PCA_INLINE void enter_child(int, int) {}
};

// The search compiled for any processor, and with POPCNT where available.
template <class Steps>
static void search_generic() {
  run_search<Steps>();
}
#ifdef PCA_POPCNT_DISPATCH
template <class Steps>
__attribute__((target("popcnt"))) static void search_popcnt() {
  run_search<Steps>();
}
#endif

template <class Steps>
static void search_with(bool popcnt) {
#ifdef PCA_POPCNT_DISPATCH
  if (popcnt) {
    search_popcnt<Steps>();
    return;
  }
#endif
  (void)popcnt;
  search_generic<Steps>();
}

static bool cpu_has_popcnt() {
#ifdef PCA_POPCNT_DISPATCH
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

// Fills row_missing and pair_equal from the cells.  Each column's symbols
// are grouped once by sorting (symbol, row) keys, so only the pairs that
// really share a symbol are visited.
static void build_fast_tables() {
  std::uint64_t* keys = sort_keys;
  const std::size_t N = static_cast<std::size_t>(n_rows);
  const std::size_t W = n_words;
  std::memset(row_missing, 0, N * W * sizeof(std::uint64_t));
  if (pair_equal) std::memset(pair_equal, 0, N * N * W * sizeof(std::uint64_t));
  for (std::size_t j = 0; j < static_cast<std::size_t>(n_cols); ++j) {
    const int* col = cells + j * N;
    const std::size_t w = j / 64;
    const std::uint64_t bit = std::uint64_t{1} << (j % 64);
    std::size_t nk = 0;
    for (std::size_t r = 0; r < N; ++r) {
      if (col[r] == na_code) {
        row_missing[r * W + w] |= bit;
      } else {
        // Flipping the sign bit orders symbols as unsigned keys; the row
        // fills the low half, so rows ascend within a symbol.
        const std::uint32_t sym = static_cast<std::uint32_t>(col[r]) ^ 0x80000000u;
        keys[nk++] = (static_cast<std::uint64_t>(sym) << 32) | r;
      }
    }
    if (!pair_equal) continue;
    std::sort(keys, keys + nk);
    for (std::size_t a = 0, b; a < nk; a = b) {
      for (b = a + 1; b < nk && (keys[b] >> 32) == (keys[a] >> 32); ++b) {}
      for (std::size_t p = a; p < b; ++p) {
        const std::size_t rp = keys[p] & 0xffffffffu;
        for (std::size_t q = p + 1; q < b; ++q) {
          const std::size_t rq = keys[q] & 0xffffffffu;
          pair_equal[(rp * N + rq) * W + w] |= bit;
          pair_equal[(rq * N + rp) * W + w] |= bit;
        }
      }
    }
  }
}

// Requires 1 <= m <= N and the state of the entry; the fast steps run when
// the entry took their tables.
static void search_rows(void) {
  const bool popcnt = cpu_has_popcnt();
  if (!row_missing) {
    search_with<plain_steps>(popcnt);
    return;
  }
  build_fast_tables();
  if (n_words == 1)
    search_with<fast_steps<1>>(popcnt);
  else if (n_words == 2)
    search_with<fast_steps<2>>(popcnt);
  else
    search_with<fast_steps<0>>(popcnt);
}

// ---- The interface (pca_rows.h) -------------------------------------------

std::size_t pca_start(const PcaProblem& problem) {
  // Reset the whole search state before anything reads it.
  n_rows = problem.n_rows;
  n_cols = problem.n_cols;
  n_pick = problem.n_pick;
  n_words = (static_cast<std::size_t>(problem.n_cols) + 63) / 64;  // size_t: k + 63 overflows int
  na_code = problem.na_code;
  cells = problem.cells;
  levels = nullptr;
  current_rows = next_candidate = best_rows = nullptr;
  row_missing = pair_equal = barred = sort_keys = nullptr;
  time_budget = problem.budget;
  poll_host = problem.poll;
  start_ticks = std::clock();
  timed_out = false;
  step_count = 0;
  best_count = -1;
  return n_words;
}

bool pca_fast_tables(std::size_t W) {
  // Table sizes in double: N*N*W may not fit in size_t; compared with a
  // small cap, so exact whenever it matters.
  const int N = n_rows, pick = n_pick;
  const double wd = static_cast<double>(W), nd = static_cast<double>(N);
  const double equal_words = pick >= 2 ? nd * nd * wd : 0.0;
  const double barred_words = pick >= 3 ? (static_cast<double>(pick) - 2.0) * nd * wd : 0.0;
  // Without columns every selection scores 0 and the plain steps compare
  // nothing: tables sized by the rows would only cost memory.
  return W > 0 && equal_words + barred_words + nd * wd <= fast_table_cap;
}

PcaOutcome pca_search(const PcaScratch& s) {
  const int k = n_cols, pick = n_pick;
  if (pick == 0) {
    // The empty selection is the only leaf: every column is distinct for
    // no rows.  No step is counted, so the clock is never read.
    best_count = k;
    return PcaOutcome{best_count, timed_out};
  }
  const std::size_t W = n_words;
  levels = s.levels;
  current_rows = s.current_rows;
  next_candidate = s.next_candidate;
  best_rows = s.best_rows;
  // Level 0: all k columns; the bits from k up stay clear.
  for (std::size_t w = 0; w < W; ++w) {
    const std::size_t left = static_cast<std::size_t>(k) - 64 * w;
    levels[w] = left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
  }
  for (int i = 0; i < pick; ++i) best_rows[i] = i;
  row_missing = s.row_missing;
  pair_equal = s.pair_equal;
  barred = s.barred;
  sort_keys = s.sort_keys;
  search_rows();
  return PcaOutcome{best_count, timed_out};
}

std::uint32_t pca_steps() { return step_count; }
