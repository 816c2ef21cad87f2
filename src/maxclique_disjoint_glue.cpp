// C_maxclique_disjoint: a largest set of pairwise disjoint rows of a symbol
// matrix, up to a target size, optionally holding given seed rows.
//
// Two rows are disjoint when no column holds the same non-missing symbol in
// both (symbols are compared as plain integers; NA never conflicts; with
// k <= 0 every pair is disjoint). The rows are the vertices of the
// disjointness graph and the answer is a clique of it:
//   unseeded: of all sets of min(target, M) pairwise disjoint rows (M the
//     size of a largest one), the one whose ascending row list is
//     lexicographically smallest;
//   seeded (seeds pairwise disjoint): the seeds in the caller's order, then
//     the lexicographically smallest ascending completion among the rows
//     disjoint from all seeds, kept unless the unseeded set is strictly
//     larger; seeds that are not pairwise disjoint are dropped silently.
//
// How it is found: the rows' symbol classes give the disjointness graph
// and bounds on its largest clique (disjoint_graph.h); a branch-and-bound
// search settles the size of the answer, then builds the lexicographically
// smallest set of that size, completing the seeds when they allow one
// (clique_search.h).
//
// This file is the glue: it reads and checks the arguments, takes every
// scratch array with R_alloc before the search, and allocates the result;
// the kernels take no memory and call no R API but the poll callback given
// to them, which calls R_CheckUserInterrupt. That may longjmp: every frame
// it can cross holds plain data only, and nothing can throw (std::sort and
// std::nth_element on integers are the only library algorithms used).
#include "host.h"
#include "clique_search.h"
#include "disjoint_graph.h"

#include <algorithm>
#include <cstdint>

using lorvex::Columns;
using lorvex::SearchState;
using lorvex::word_t;
using lorvex::build_graph;
using lorvex::colour_bound;
using lorvex::column_bound;
using lorvex::degrees;
using lorvex::fill_all_disjoint;
using lorvex::group_columns;
using lorvex::min_degree;
using lorvex::search_disjoint_rows;
using lorvex::single_symbol_rows;

static int find_rows(const int* cells, int n, int k, int cap, const int* seed,
                     int nseed, const int* sorted_seed, int* out);

static void poll_interrupt() { R_CheckUserInterrupt(); }

// The first element of an integer argument; anything else (another type,
// length 0, NA) is refused with `msg`.
static int read_count(SEXP a, const char* msg) {
  if (TYPEOF(a) != INTSXP || XLENGTH(a) < 1 || INTEGER(a)[0] == NA_INTEGER)
    Rf_error("%s", msg);
  return INTEGER(a)[0];
}

// a * b for an allocation, refusing a product that size_t cannot hold (only
// possible on 32-bit hosts; R_alloc refuses the other impossible requests).
static std::size_t size_mul(std::size_t a, std::size_t b) {
  if (b != 0 && a > SIZE_MAX / b)
    Rf_error("the matrix is too large for the search memory");
  return a * b;
}

// ---------------------------------------------------------------------------
// Entry
// ---------------------------------------------------------------------------
extern "C" SEXP C_maxclique_disjoint(SEXP x, SEXP n_, SEXP k_, SEXP target_,
                                     SEXP seeds) {
  int nprot = 0;
  if (TYPEOF(x) != INTSXP) Rf_error("x must be an integer vector");
  const int n = read_count(n_, "n must be a non-missing integer");
  if (n < 0) Rf_error("n must not be negative");
  const int k = read_count(k_, "k must be a non-missing integer");
  const int target =
      read_count(target_, "target must be a non-missing integer");
  if (target < 0) Rf_error("target must not be negative");
  // n * k in 64 bits: both may be near INT_MAX; k <= 0 needs no entries.
  if (k > 0 && static_cast<std::int64_t>(XLENGTH(x)) <
                   static_cast<std::int64_t>(n) * k)
    Rf_error("x must hold at least n * k entries");
  if (TYPEOF(seeds) != INTSXP) Rf_error("seeds must be an integer vector");
  if (XLENGTH(seeds) > target)
    Rf_error("seeds must not hold more rows than target");
  const int nseed = static_cast<int>(XLENGTH(seeds));  // <= target <= INT_MAX
  const int* p_seed = INTEGER(seeds);
  for (int i = 0; i < nseed; ++i)
    if (p_seed[i] == NA_INTEGER) Rf_error("seeds must not contain NA");
  for (int i = 0; i < nseed; ++i)
    if (p_seed[i] < 1 || p_seed[i] > n)
      Rf_error("seeds must be row numbers in 1..n");
  // Zero-based seeds, and a sorted copy to find a row named twice.
  int* seed = scratch<int>(nseed);
  int* sorted_seed = scratch<int>(nseed);
  for (int i = 0; i < nseed; ++i) sorted_seed[i] = seed[i] = p_seed[i] - 1;
  std::sort(sorted_seed, sorted_seed + nseed);
  for (int i = 1; i < nseed; ++i)
    if (sorted_seed[i] == sorted_seed[i - 1])
      Rf_error("seeds must not name a row twice");

  // A target above n asks for no more than n: nothing is sized by target.
  const int cap = target < n ? target : n;
  int* out = scratch<int>(cap);
  const int size =
      cap == 0 ? 0 : find_rows(INTEGER(x), n, k, cap, seed, nseed, sorted_seed, out);

  SEXP res = Rf_protect(Rf_allocVector(INTSXP, size));
  ++nprot;
  int* p_res = INTEGER(res);
  for (int i = 0; i < size; ++i) p_res[i] = out[i] + 1;
  Rf_unprotect(nprot);
  return res;
}

// Search state: the graph and the scratch of the searches for a set of at
// most `upper` rows; the search resets its counters itself. Nothing of an
// earlier call is read.
static void setup_search(SearchState& S, const Columns& col, word_t* adj,
                         int n, int words, int upper, word_t* single,
                         word_t* queue) {
  S = SearchState();
  S.n = n;
  S.words = words;
  S.adj = adj;
  S.cls = col.cls;
  S.nmissing = col.nmissing;
  S.walk_cols = col.conflict_cols;
  S.nwalk_cols = col.nconflict_cols;
  S.nstamp = col.max_class;
  S.stamp = scratch<unsigned>(S.nstamp);
  S.csize = scratch<int>(S.nstamp);
  S.met = scratch<int>(S.nstamp);
  const std::size_t depth_words = size_mul(static_cast<std::size_t>(upper) + 2, words);
  S.cand = scratch<word_t>(depth_words);
  S.branch = scratch<word_t>(depth_words);
  S.queue = queue;
  S.single = single;
  S.lo = scratch<int>(static_cast<std::size_t>(upper) + 2);
  S.hi = scratch<int>(static_cast<std::size_t>(upper) + 2);
  S.scan = scratch<int>(static_cast<std::size_t>(upper) + 2);
  S.seen = scratch<int>(static_cast<std::size_t>(upper) + 2);
  S.clique = scratch<int>(static_cast<std::size_t>(upper) + 1);
  S.best = scratch<int>(static_cast<std::size_t>(upper) + 1);
  S.poll = poll_interrupt;
}

// The glue under the entry: takes the scratch of each stage with R_alloc
// (all of it before the search) and runs the kernels. Writes the zero-based
// answer for 1 <= cap = min(target, n) into out and returns its length.
// seed: the distinct zero-based seeds in the caller's order, at most
// `target` of them; sorted_seed: the same, ascending.
static int find_rows(const int* cells, int n, int k, int cap, const int* seed,
                     int nseed, const int* sorted_seed, int* out) {
  if (k <= 0) {
    fill_all_disjoint(n, cap, seed, nseed, sorted_seed, out);
    return cap;
  }

  // Classes of every column.
  Columns col;
  col.n = n;
  col.k = k;
  col.cls = scratch<int>(size_mul(static_cast<std::size_t>(n), k));
  col.nclass = scratch<int>(k);
  col.nbig = scratch<int>(k);
  col.nmissing = scratch<int>(k);
  col.conflict_cols = scratch<int>(k);
  int* map = scratch<int>(n);
  int* count = scratch<int>(static_cast<std::size_t>(n) + 1);
  word_t* keys = scratch<word_t>(n);
  group_columns(cells, R_NaInt, &col, map, count, keys, poll_interrupt);
  if (col.nconflict_cols == 0) {
    // No column holds a symbol twice: every pair is disjoint, no graph.
    fill_all_disjoint(n, cap, seed, nseed, sorted_seed, out);
    return cap;
  }

  // The graph. Bitsets of the large classes, a batch of columns at a time:
  // all of them when they fit in about n / 8 bitsets (an eighth of the
  // graph), else that many, and at least one column's worth.
  // (n + 63) / 64 in size_t: n + 63 overflows int near INT_MAX.
  const int words = static_cast<int>((static_cast<std::size_t>(n) + 63) / 64);
  int nslots = col.total_big < n / 8 + 64 ? col.total_big : n / 8 + 64;
  if (nslots < col.max_big) nslots = col.max_big;
  word_t* classbits = scratch<word_t>(size_mul(static_cast<std::size_t>(nslots), words));
  int* members = map;  // map is free once the columns are grouped
  word_t* adj = scratch<word_t>(size_mul(static_cast<std::size_t>(n), words));
  std::size_t* src = scratch<std::size_t>(k);
  build_graph(&col, adj, words, classbits, nslots, src, count, members,
              poll_interrupt);
  int* degree = scratch<int>(n);
  const int max_degree = degrees(adj, n, words, degree);
  if (min_degree(degree, n) == n - 1) {
    fill_all_disjoint(n, cap, seed, nseed, sorted_seed, out);
    return cap;
  }

  // An upper bound on min(target, M): no search goes deeper, so it sizes
  // the per-depth buffers.
  int upper = cap;
  if (max_degree + 1 < upper) upper = max_degree + 1;
  const int colb = column_bound(&col);
  if (colb < upper) upper = colb;
  // Rows with exactly one symbol that some other row shares: colour
  // classes start from them (see branch_set in clique_search.cpp).
  word_t* single = scratch<word_t>(words);
  const bool any_single = single_symbol_rows(&col, count, members, single, words);
  word_t* left = scratch<word_t>(words);
  word_t* queue = scratch<word_t>(words);
  upper = colour_bound(adj, n, words, upper, any_single ? single : nullptr, left, queue);

  SearchState S;
  setup_search(S, col, adj, n, words, upper, any_single ? single : nullptr,
               queue);
  int* wit = scratch<int>(static_cast<std::size_t>(upper) + 1);

  // Phase one settles the size, phase two builds the set (with the seeds
  // when they tie).
  return search_disjoint_rows(&S, degree, upper, seed, nseed, wit, out);
}
