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
// How it is found:
//  1. Each column's symbols are numbered into classes (the rows sharing a
//     symbol); the graph is built bit-parallel from the classes, one bitset
//     row per vertex: a row's neighbours are the complement of the union of
//     its classes.
//  2. Phase one finds T = min(target, M) and a witness set of T rows. A
//     greedy clique gives a lower bound; min(target, N, max degree + 1,
//     greedy colours, column bound) an upper one, the column bound being,
//     for the tightest column, its distinct symbols plus its missing
//     entries (disjoint rows use each symbol of a column once at most).
//     When the two differ, a branch-and-bound search settles T.
//  3. Phase two builds the lexicographically smallest ascending list of T
//     rows one row at a time: the next row is the smallest candidate whose
//     later neighbours still hold the rest, which a branch-and-bound search
//     for existence decides; the witness's smallest row always qualifies,
//     so only the candidates below it are searched. With seeds, a
//     completion of T - (number of seeds) rows among the rows disjoint from
//     every seed is looked for first: it exists exactly when the seeded set
//     ties with the unseeded one, and then it wins.
// The order in which the searches branch is free, since only sizes and
// existence come out of them. A search first takes the candidates adjacent
// to all others (rows with few symbols), then each node branches on the
// smaller of two branching sets: the candidates left after a greedy
// colouring with one colour fewer than needed (its classes started from
// rows with a single shared symbol, which makes them whole symbol classes
// when entries are mostly missing), or per column the smallest classes
// (and missing entries) beyond its slack, which at slack 0 makes the search
// an exact cover of the column's symbols. The descent keeps its nodes in
// per-depth arrays, not on the C stack.
//
// Memory: all scratch is taken with R_alloc before the search; the kernels
// take none and call no R API but the poll callback, which the searches
// call every kPollEvery steps so that a user can interrupt a long search.
// R_CheckUserInterrupt may longjmp: every frame it can cross holds plain
// data only, and nothing can throw (std::sort and std::nth_element on
// integers are the only library algorithms used).
#include "host.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

typedef std::uint64_t word_t;

// Search steps between two polls for an interrupt. A step costs a few
// passes over a candidate bitset, so on graphs of some thousand rows the
// polls come every few milliseconds at most.
static const unsigned kPollEvery = 4096;

// Classes of more rows than this get a bitset in the graph build and are
// ORed into their members' rows; smaller ones mark their pairs one by one
// (s * (s - 1) bit writes beat s * words word ORs only for small s).
static const int kPairwiseClass = 24;

// ---------------------------------------------------------------------------
// Search state. Set up afresh by find_rows before any search; after a call
// the pointers dangle into released R_alloc memory and are never read before
// the next call sets them again. Not re-entrant.
// ---------------------------------------------------------------------------
struct SearchState {
  int n;                  // vertices of the graph being searched
  int words;              // 64-bit words of an n-bit set
  const word_t* adj;      // n rows of `words` words: the neighbours of each vertex
  const int* cls;         // class of (row, column) at column * n + row; -1: missing
  const int* nmissing;    // per column: missing entries in the whole column
  const int* walk_cols;   // columns whose classes can bound a candidate set
  int nwalk_cols;         // number of them
  unsigned* stamp;        // per class of the walked column: the walk that last met it
  int* csize;             // per class met in a column walk: its candidates
  int* met;               // the classes met in a column walk
  int nstamp;             // entries of stamp, csize, met: the most classes of a column
  unsigned walk;          // number of the current column walk (0 is never used)
  word_t* cand;           // candidate bitsets, one per depth, depth d at cand + d * words
  word_t* branch;         // branching sets, one per depth, laid out as cand
  word_t* queue;          // colouring: candidates that may still join this colour
  const word_t* single;   // rows with one conflicting symbol (null: none)
  int* lo;                // per depth: first word of the node's bitsets that may be non-zero
  int* hi;                // per depth: last such word
  int* scan;              // per depth: first word of the branching set not yet spent
  int* seen;              // per depth: best_size when the branching set was taken
  int* clique;            // rows of the current set, in the order added
  int* best;              // rows of the best set recorded, in the order added
  int best_size;          // its size; a node records only a strictly larger set
  int stop;               // size at which the search ends
  bool done;              // best_size reached stop: every level returns at once
  unsigned ticks;         // search steps since the last poll
  void (*poll)();         // interrupt poll; may not return
};
static SearchState S;

// Column classes: what group_columns leaves for the graph build and bounds.
struct Columns {
  int n;                  // rows
  int k;                  // columns (k >= 1)
  int* cls;               // k * n class ids at column * n + row, -1 for missing;
                          // in each column the large classes come first
  int* nclass;            // per column: number of classes (distinct symbols)
  int* nbig;              // per column: classes of more than kPairwiseClass rows
  int* nmissing;          // per column: number of missing entries
  int* conflict_cols;     // columns with a class of two or more rows, tightest first
  int nconflict_cols;     // number of them
  int max_class;          // most classes of one column
  int max_big;            // most large classes of one column
  int total_big;          // large classes of all columns
};

static void group_columns(const int* cells, int na, Columns* col, int* map,
                          int* count, word_t* keys, void (*poll)());
static void build_graph(const Columns* col, word_t* adj, int words,
                        word_t* classbits, int nslots, std::size_t* src,
                        int* count, int* members, void (*poll)());
static int column_bound(const Columns* col);
static bool single_symbol_rows(const Columns* col, int* count, int* nsym,
                               word_t* single, int words);
static int degrees(const word_t* adj, int n, int words, int* degree);
static int min_degree(const int* degree, int n);
static int greedy_clique(const word_t* adj, int n, int words,
                         const int* degree, int most, word_t* cand, int* out);
static int colour_bound(const word_t* adj, int n, int words, int most,
                        const word_t* single, word_t* left, word_t* queue);
static bool seeds_disjoint(const word_t* adj, int words, const int* seed,
                           int nseed);
static void fill_all_disjoint(int n, int size, const int* seed, int nseed,
                              const int* sorted_seed, int* out);
static void set_all(word_t* bits, int n, int words);
static int search(int s0, int lo, int hi, int floor, int stop);
static int take_universal(int s0, int lo, int hi, int stop);
static bool open_node(int s, int lo, int hi);
static bool next_branch(int s);
static inline void tick();
static int branch_set(const word_t* p, int lo, int hi, int need, word_t* b);
static int column_units(const word_t* p, int lo, int hi, int j, int need,
                        int limit, word_t* b = nullptr);
static inline unsigned next_walk();
static void lex_first(int total, int* wit, int* out);
static void later_neighbours(const word_t* p, int u, int hi, word_t* child,
                             int* clo, int* chi);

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
  S = SearchState();  // nothing of an earlier call is read, even by mistake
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
  // classes start from them (see branch_set).
  word_t* single = scratch<word_t>(words);
  const bool any_single = single_symbol_rows(&col, count, members, single, words);
  word_t* left = scratch<word_t>(words);
  word_t* queue = scratch<word_t>(words);
  upper = colour_bound(adj, n, words, upper, any_single ? single : nullptr, left, queue);

  // Search state; every field is set here, before any search reads it.
  S.n = n;
  S.words = words;
  S.adj = adj;
  S.cls = col.cls;
  S.nmissing = col.nmissing;
  S.walk_cols = col.conflict_cols;
  S.nwalk_cols = col.nconflict_cols;
  S.nstamp = col.max_class;
  S.stamp = scratch<unsigned>(S.nstamp);
  std::memset(S.stamp, 0, sizeof(unsigned) * static_cast<std::size_t>(S.nstamp));
  S.csize = scratch<int>(S.nstamp);
  S.met = scratch<int>(S.nstamp);
  S.walk = 0;
  const std::size_t depth_words = size_mul(static_cast<std::size_t>(upper) + 2, words);
  S.cand = scratch<word_t>(depth_words);
  S.branch = scratch<word_t>(depth_words);
  S.queue = queue;
  S.single = any_single ? single : nullptr;
  S.lo = scratch<int>(static_cast<std::size_t>(upper) + 2);
  S.hi = scratch<int>(static_cast<std::size_t>(upper) + 2);
  S.scan = scratch<int>(static_cast<std::size_t>(upper) + 2);
  S.seen = scratch<int>(static_cast<std::size_t>(upper) + 2);
  S.clique = scratch<int>(static_cast<std::size_t>(upper) + 1);
  S.best = scratch<int>(static_cast<std::size_t>(upper) + 1);
  S.best_size = 0;
  S.stop = 0;
  S.done = false;
  S.ticks = 0;
  S.poll = poll_interrupt;
  int* wit = scratch<int>(static_cast<std::size_t>(upper) + 1);

  // Phase one: T = min(target, M), and a set of T rows as a witness.
  int T = greedy_clique(adj, n, words, degree, upper, S.cand, S.best);
  if (T < upper) {
    set_all(S.cand, n, words);
    T = search(0, 0, words - 1, T, upper);
  }
  std::memcpy(wit, S.best, sizeof(int) * static_cast<std::size_t>(T));

  // Phase two: the lexicographically first set of T rows, or of T - nseed
  // rows completing the seeds when there is one.
  if (nseed > 0 && seeds_disjoint(adj, words, seed, nseed)) {
    // T >= nseed: the seeds are a set of pairwise disjoint rows.
    std::memcpy(out, seed, sizeof(int) * static_cast<std::size_t>(nseed));
    if (nseed == T) return T;
    // The rows disjoint from every seed (no row is its own neighbour); the
    // search consumes the buffer, so it is made again for lex_first.
    for (int pass = 0; pass < 2; ++pass) {
      std::memcpy(S.cand, adj + static_cast<std::size_t>(seed[0]) * words,
                  sizeof(word_t) * static_cast<std::size_t>(words));
      for (int i = 1; i < nseed; ++i) {
        const word_t* a = adj + static_cast<std::size_t>(seed[i]) * words;
        for (int w = 0; w < words; ++w) S.cand[w] &= a[w];
      }
      if (pass == 0) {
        if (search(0, 0, words - 1, T - nseed - 1, T - nseed) < T - nseed) break;
        // Phase one's witness is not needed any more.
        std::memcpy(wit, S.best, sizeof(int) * static_cast<std::size_t>(T - nseed));
      } else {
        lex_first(T - nseed, wit, out + nseed);
        return T;
      }
    }
  }
  set_all(S.cand, n, words);
  lex_first(T, wit, out);
  return T;
}

// ---------------------------------------------------------------------------
// Kernels: plain arrays only, no R API (the poll callback aside).
// ---------------------------------------------------------------------------

static inline int lowest_bit(word_t b) { return __builtin_ctzll(b); }
static inline int highest_bit(word_t b) { return 63 - __builtin_clzll(b); }

// Inline population count: the portable build has no popcnt instruction,
// and the library call it would otherwise make costs more than this.
static inline int count_bits(word_t b) {
  b = b - ((b >> 1) & 0x5555555555555555ULL);
  b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
  b = (b + (b >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<int>((b * 0x0101010101010101ULL) >> 56);
}

// Numbers the symbols of every column into classes 0 .. nclass - 1 (rows
// holding the same symbol share a class; missing entries get -1), the
// classes of more than kPairwiseClass rows first; counts the missing
// entries; lists the columns in which some class holds two or more rows
// (the only ones that make rows conflict), by ascending classes plus
// missing entries, the tightest bound first. Symbols are plain integers of
// any range: a column whose range is below n is numbered through `map` (n
// entries), any other by sorting (value, row) keys (n entries).
// count: n + 1 entries.
static void group_columns(const int* cells, int na, Columns* col, int* map,
                          int* count, word_t* keys, void (*poll)()) {
  const int n = col->n;
  col->nconflict_cols = 0;
  col->max_class = 1;
  col->max_big = 0;
  col->total_big = 0;
  for (int j = 0; j < col->k; ++j) {
    poll();
    // Column j starts at j * n, widened: the matrix may pass INT_MAX cells.
    const int* cj = cells + static_cast<std::size_t>(j) * n;
    int* cl = col->cls + static_cast<std::size_t>(j) * n;
    int lo = INT_MAX, hi = INT_MIN, missing = 0;
    for (int r = 0; r < n; ++r) {
      const int v = cj[r];
      if (v == na) {
        ++missing;
      } else {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
    }
    int nclass = 0;
    if (missing == n) {
      for (int r = 0; r < n; ++r) cl[r] = -1;
    } else if (static_cast<std::int64_t>(hi) - lo < n) {  // hi - lo may overflow int
      const int range = hi - lo + 1;
      for (int i = 0; i < range; ++i) map[i] = -1;
      for (int r = 0; r < n; ++r) {
        const int v = cj[r];
        if (v == na) {
          cl[r] = -1;
        } else {
          int& id = map[v - lo];
          if (id < 0) id = nclass++;
          cl[r] = id;
        }
      }
    } else {
      int m = 0;
      for (int r = 0; r < n; ++r) {
        const int v = cj[r];
        if (v == na) {
          cl[r] = -1;
        } else {
          // The sign bit flipped makes the unsigned order the signed one.
          const word_t key =
              static_cast<word_t>(static_cast<std::uint32_t>(v) ^ 0x80000000u);
          keys[m++] = (key << 32) | static_cast<word_t>(r);
        }
      }
      std::sort(keys, keys + m);
      for (int i = 0; i < m; ++i) {
        if (i > 0 && (keys[i] >> 32) != (keys[i - 1] >> 32)) ++nclass;
        cl[keys[i] & 0xffffffffu] = nclass;
      }
      ++nclass;
    }
    // Renumber: large classes first, in their old order, then the others.
    for (int q = 0; q < nclass; ++q) count[q] = 0;
    for (int r = 0; r < n; ++r)
      if (cl[r] >= 0) ++count[cl[r]];
    int nbig = 0, largest = 0;
    for (int q = 0; q < nclass; ++q) {
      if (count[q] > kPairwiseClass) map[q] = nbig++;
      if (count[q] > largest) largest = count[q];
    }
    for (int q = 0, small = nbig; q < nclass; ++q)
      if (count[q] <= kPairwiseClass) map[q] = small++;
    for (int r = 0; r < n; ++r)
      if (cl[r] >= 0) cl[r] = map[cl[r]];
    col->nclass[j] = nclass;
    col->nbig[j] = nbig;
    col->nmissing[j] = missing;
    if (nclass > col->max_class) col->max_class = nclass;
    if (nbig > col->max_big) col->max_big = nbig;
    // Only conflict columns count; a class of kPairwiseClass + 1 rows or
    // more makes one. total_big <= n * k / 25 cannot overflow: n * k
    // entries exist in x.
    col->total_big += nbig;
    if (largest >= 2) col->conflict_cols[col->nconflict_cols++] = j;
  }
  // Insertion sort by bound; stable, so the walk order is fixed.
  int* c = col->conflict_cols;
  for (int i = 1; i < col->nconflict_cols; ++i) {
    const int j = c[i];
    const int key = col->nclass[j] + col->nmissing[j];
    int p = i;
    while (p > 0 && col->nclass[c[p - 1]] + col->nmissing[c[p - 1]] > key) {
      c[p] = c[p - 1];
      --p;
    }
    c[p] = j;
  }
}

// No set of pairwise disjoint rows is larger than, for any column, its
// number of distinct symbols plus its number of missing entries.
static int column_bound(const Columns* col) {
  int b = col->n;
  for (int j = 0; j < col->k; ++j) {
    const int cj = col->nclass[j] + col->nmissing[j];
    if (cj < b) b = cj;
  }
  return b;
}

// Builds the disjointness graph into adj (n rows of `words` words). Each
// row first gets the set of rows it conflicts with: the OR of its large classes' bitsets, made
// a batch of columns at a time into classbits (nslots bitsets, nslots at
// least the large classes of any one column), each row written whole in
// one pass; then the small classes mark their pairs. Last, the rows are
// complemented and the vertex itself removed. Scratch: src (k entries),
// count (n + 1), members (n).
static void build_graph(const Columns* col, word_t* adj, int words,
                        word_t* classbits, int nslots, std::size_t* src,
                        int* count, int* members, void (*poll)()) {
  const int n = col->n;
  const int* cc = col->conflict_cols;
  const int ncc = col->nconflict_cols;
  bool written = false;  // has a pass over the rows written them yet?
  for (int c0 = 0; c0 < ncc;) {
    // Batch: columns c0 .. c1 - 1, their large classes in slots from 0.
    int c1 = c0, used = 0;
    while (c1 < ncc && used + col->nbig[cc[c1]] <= nslots) used += col->nbig[cc[c1++]];
    if (used > 0) {
      poll();
      std::memset(classbits, 0, sizeof(word_t) * static_cast<std::size_t>(used) * words);
      for (int c = c0, base = 0; c < c1; base += col->nbig[cc[c]], ++c) {
        const int* cl = col->cls + static_cast<std::size_t>(cc[c]) * n;
        const int nbig = col->nbig[cc[c]];
        for (int r = 0; r < n; ++r) {
          const int q = cl[r];
          if (q >= 0 && q < nbig) {
            classbits[static_cast<std::size_t>(base + q) * words + (r >> 6)] |=
                word_t(1) << (r & 63);
          }
        }
      }
      for (int r = 0; r < n; ++r) {
        // The row's large classes in this batch, then each word of the row
        // written once from a register.
        int m = 0;
        for (int c = c0, base = 0; c < c1; base += col->nbig[cc[c]], ++c) {
          const int q = col->cls[static_cast<std::size_t>(cc[c]) * n + r];
          if (q >= 0 && q < col->nbig[cc[c]])
            src[m++] = static_cast<std::size_t>(base + q) * words;
        }
        word_t* row = adj + static_cast<std::size_t>(r) * words;
        for (int w = 0; w < words; ++w) {
          word_t acc = written ? row[w] : 0;
          for (int i = 0; i < m; ++i) acc |= classbits[src[i] + w];
          row[w] = acc;
        }
      }
      written = true;
    }
    c0 = c1;
  }
  if (!written) std::memset(adj, 0, sizeof(word_t) * static_cast<std::size_t>(n) * words);

  for (int c = 0; c < ncc; ++c) {
    const int j = cc[c];
    const int nbig = col->nbig[j], nclass = col->nclass[j];
    if (nbig == nclass) continue;
    poll();
    // Counting sort of the rows of small classes: class q's rows end up in
    // members[count[q] .. count[q + 1] - 1], ascending.
    const int* cl = col->cls + static_cast<std::size_t>(j) * n;
    for (int q = 0; q <= nclass; ++q) count[q] = 0;
    for (int r = 0; r < n; ++r)
      if (cl[r] >= nbig) ++count[cl[r] + 1];
    for (int q = nbig; q < nclass; ++q) count[q + 1] += count[q];
    for (int r = 0; r < n; ++r)
      if (cl[r] >= nbig) members[count[cl[r]]++] = r;
    for (int q = nclass; q > nbig; --q) count[q] = count[q - 1];
    count[nbig] = 0;
    for (int q = nbig; q < nclass; ++q) {
      const int* m = members + count[q];
      const int size = count[q + 1] - count[q];
      for (int a = 0; a < size; ++a) {
        const int ra = m[a];
        word_t* rowa = adj + static_cast<std::size_t>(ra) * words;
        for (int b = a + 1; b < size; ++b) {
          const int rb = m[b];
          rowa[rb >> 6] |= word_t(1) << (rb & 63);
          adj[static_cast<std::size_t>(rb) * words + (ra >> 6)] |= word_t(1) << (ra & 63);
        }
      }
    }
  }

  // Conflicts to neighbours; the bits past n stay clear, and so does the
  // vertex itself (its own class set it; a row without symbols never did).
  const word_t last = (n & 63) ? (word_t(1) << (n & 63)) - 1 : ~word_t(0);
  for (int v = 0; v < n; ++v) {
    word_t* rv = adj + static_cast<std::size_t>(v) * words;
    for (int w = 0; w < words; ++w) rv[w] = ~rv[w];
    rv[words - 1] &= last;
    rv[v >> 6] &= ~(word_t(1) << (v & 63));
  }
}

// Marks in `single` the rows that hold exactly one symbol some other row
// shares in its column; returns whether there is any. Scratch: count
// (n + 1), nsym (n).
static bool single_symbol_rows(const Columns* col, int* count, int* nsym,
                               word_t* single, int words) {
  const int n = col->n;
  for (int r = 0; r < n; ++r) nsym[r] = 0;
  for (int c = 0; c < col->nconflict_cols; ++c) {
    const int j = col->conflict_cols[c];
    const int* cl = col->cls + static_cast<std::size_t>(j) * n;
    for (int q = 0; q < col->nclass[j]; ++q) count[q] = 0;
    for (int r = 0; r < n; ++r)
      if (cl[r] >= 0) ++count[cl[r]];
    for (int r = 0; r < n; ++r)
      if (cl[r] >= 0 && count[cl[r]] >= 2) ++nsym[r];
  }
  bool any = false;
  for (int w = 0; w < words; ++w) single[w] = 0;
  for (int r = 0; r < n; ++r)
    if (nsym[r] == 1) {
      single[r >> 6] |= word_t(1) << (r & 63);
      any = true;
    }
  return any;
}

// Degrees of all vertices; returns the largest.
static int degrees(const word_t* adj, int n, int words, int* degree) {
  int top = 0;
  for (int v = 0; v < n; ++v) {
    const word_t* rv = adj + static_cast<std::size_t>(v) * words;
    int d = 0;
    for (int w = 0; w < words; ++w) d += count_bits(rv[w]);
    degree[v] = d;
    if (d > top) top = d;
  }
  return top;
}

static int min_degree(const int* degree, int n) {
  int low = n;
  for (int v = 0; v < n; ++v)
    if (degree[v] < low) low = degree[v];
  return low;
}

// The number of colours of a greedy colouring of the whole graph (first
// fit, one class at a time, each started from a row of `single` while
// there is one), a bound on any clique; counting stops at `most`, the
// bound already known. left, queue: words each.
static int colour_bound(const word_t* adj, int n, int words, int most,
                        const word_t* single, word_t* left, word_t* queue) {
  set_all(left, n, words);
  int colours = 0, top = words - 1;
  while (colours < most) {
    while (top >= 0 && left[top] == 0) --top;
    if (top < 0) break;
    ++colours;
    for (int w = 0; w <= top; ++w) queue[w] = left[w];
    if (single) {  // a row with one conflicting symbol first, as in branch_set
      int sw = top;
      while (sw >= 0 && (left[sw] & single[sw]) == 0) --sw;
      if (sw >= 0) {
        const int hb = highest_bit(left[sw] & single[sw]);
        left[sw] &= ~(word_t(1) << hb);
        queue[sw] &= ~(word_t(1) << hb);
        const word_t* a = adj + static_cast<std::size_t>((sw << 6) | hb) * words;
        for (int w = 0; w <= top; ++w) queue[w] &= ~a[w];
      }
    }
    for (int qt = top;;) {
      while (qt >= 0 && queue[qt] == 0) --qt;
      if (qt < 0) break;
      const int hb = highest_bit(queue[qt]);
      left[qt] &= ~(word_t(1) << hb);
      queue[qt] &= ~(word_t(1) << hb);
      const word_t* a = adj + static_cast<std::size_t>((qt << 6) | hb) * words;
      for (int w = 0; w <= qt; ++w) queue[w] &= ~a[w];
    }
  }
  return colours;
}

// A clique grown greedily, each time by the candidate of largest degree,
// up to `most` vertices: written to out, its size returned. It is the lower
// bound and witness phase one starts from. cand: words.
static int greedy_clique(const word_t* adj, int n, int words,
                         const int* degree, int most, word_t* cand, int* out) {
  set_all(cand, n, words);
  int size = 0;
  while (size < most) {
    int pick = -1;
    for (int w = 0; w < words; ++w)
      for (word_t b = cand[w]; b; b &= b - 1) {
        const int v = (w << 6) | lowest_bit(b);
        if (pick < 0 || degree[v] > degree[pick]) pick = v;
      }
    if (pick < 0) break;
    out[size++] = pick;
    const word_t* a = adj + static_cast<std::size_t>(pick) * words;
    for (int w = 0; w < words; ++w) cand[w] &= a[w];
  }
  return size;
}

// True when the (distinct, zero-based) seeds are pairwise disjoint.
static bool seeds_disjoint(const word_t* adj, int words, const int* seed,
                           int nseed) {
  for (int p = 0; p < nseed; ++p) {
    const word_t* a = adj + static_cast<std::size_t>(seed[p]) * words;
    for (int q = p + 1; q < nseed; ++q)
      if (!((a[seed[q] >> 6] >> (seed[q] & 63)) & 1)) return false;
  }
  return true;
}

// The answer when every pair of rows is disjoint (k <= 0, or a complete
// graph): the seeds in their order, then the lowest other rows up to
// `size` rows. sorted_seed (the seeds ascending) skips them in one merge.
static void fill_all_disjoint(int n, int size, const int* seed, int nseed,
                              const int* sorted_seed, int* out) {
  int m = 0;
  for (int i = 0; i < nseed; ++i) out[m++] = seed[i];
  for (int r = 0, s = 0; r < n && m < size; ++r) {
    if (s < nseed && sorted_seed[s] == r) {
      ++s;
      continue;
    }
    out[m++] = r;
  }
}

// Sets the n bits of a bitset of `words` words, and clears those past n.
static void set_all(word_t* bits, int n, int words) {
  for (int w = 0; w < words; ++w) bits[w] = ~word_t(0);
  if (n & 63) bits[words - 1] = (word_t(1) << (n & 63)) - 1;
}

// One branch-and-bound search from the candidates in buffer s0 of S.cand
// (words lo..hi), the current set being S.clique[0 .. s0 - 1]: records only
// sets larger than `floor` rows and ends at `stop` rows. Returns the best
// size (floor when no larger set exists); the set stands in S.best. With
// floor = stop - 1 it answers whether the candidates hold stop - s0
// pairwise disjoint rows, and S.best[s0 .. stop - 1] shows them. The
// buffers from depth s0 upward are overwritten.
//
// The depth-first descent keeps its nodes in the per-depth arrays of S,
// not on the C stack: a set may hold tens of thousands of rows, and the
// depth is bounded by the buffers alone.
static int search(int s0, int lo, int hi, int floor, int stop) {
  S.best_size = floor;
  S.stop = stop;
  S.done = false;
  if (floor >= stop) return floor;
  // A candidate adjacent to every other one joins any largest set of the
  // candidates (swap it in for any member): take those at once, so that a
  // near-complete graph (rows with few symbols) needs no deep descent.
  const int s1 = take_universal(s0, lo, hi, stop);
  if (s1 > S.best_size) {
    S.best_size = s1;
    std::memcpy(S.best, S.clique, sizeof(int) * static_cast<std::size_t>(s1));
    if (s1 >= stop) {
      S.done = true;
      return s1;
    }
  }
  if (!open_node(s1, lo, hi)) return S.best_size;
  int s = s1;
  for (;;) {
    if (next_branch(s)) {
      if (S.done) break;
      ++s;  // the child was opened at s + 1
    } else if (s == s1) {
      break;
    } else {
      --s;  // node s is spent; back to its parent
    }
  }
  return S.best_size;
}

// Moves the candidates of buffer s0 (words lo..hi) that are adjacent to
// every other candidate into S.clique[s0 ..], at most stop - s0 of them,
// and leaves the other candidates in buffer s0 + (number moved). Returns
// s0 + (number moved). The test of a vertex stops at the first word that
// shows a non-neighbour, so on sparse graphs it costs little.
static int take_universal(int s0, int lo, int hi, int stop) {
  const int words = S.words;
  word_t* p = S.cand + static_cast<std::size_t>(s0) * words;
  int s = s0;
  for (int w = lo; w <= hi; ++w)
    for (word_t bits = p[w]; bits; bits &= bits - 1) {
      if (s >= stop) break;
      const int v = (w << 6) | lowest_bit(bits);
      const word_t* a = S.adj + static_cast<std::size_t>(v) * words;
      const word_t self = word_t(1) << (v & 63);
      bool all = true;
      for (int i = lo; i <= hi && all; ++i)
        all = (p[i] & ~a[i] & (i == w ? ~self : ~word_t(0))) == 0;
      if (all) S.clique[s++] = v;
    }
  if (s == s0) return s0;
  // The others move up to buffer s, where the search goes on.
  word_t* q = S.cand + static_cast<std::size_t>(s) * words;
  for (int w = lo; w <= hi; ++w) q[w] = p[w];
  for (int i = s0; i < s; ++i) q[S.clique[i] >> 6] &= ~(word_t(1) << (S.clique[i] & 63));
  return s;
}

// open_node(s, lo, hi): opens the node at depth s of the search.
// Parameters: s, the size of the current set S.clique[0 .. s - 1]; lo..hi,
//   the words of the node's candidate bitset (buffer s of S.cand) that may
//   be non-zero; the words outside are stale and never read.
// Invariants on entry: the current set is a clique, and the candidates are
//   the vertices adjacent to all of it; S.best_size >= s.
// What it does: takes a branching set B (buffer s of S.branch) of
//   candidates such that the candidates outside B hold no clique that
//   would beat S.best_size. Returns false when the bounds show that no
//   candidate set can beat it (the node is then closed).
// State written: S.lo[s], S.hi[s], S.scan[s], S.seen[s], buffer s of
//   S.branch, the column-walk stamps, S.ticks.
static bool open_node(int s, int lo, int hi) {
  tick();
  S.lo[s] = lo;
  S.hi[s] = hi;
  S.scan[s] = lo;
  S.seen[s] = S.best_size;
  return branch_set(S.cand + static_cast<std::size_t>(s) * S.words, lo, hi,
                    S.best_size + 1 - s, S.branch + static_cast<std::size_t>(s) * S.words) >= 0;
}

// next_branch(s): takes the next branch of the open node at depth s.
// Invariants on entry: as for open_node, and B holds the vertices not yet
//   branched on; S.scan[s] is the first word of B that may be non-zero.
// What it does: when a larger best was recorded (below, or by this node)
//   since B was taken, the untried candidates must now beat more: B is
//   taken afresh (and the node closes when none can). Then the lowest
//   vertex v of B: the set plus
//   v (recorded when larger than the best; at S.stop the search is done),
//   and v leaves the candidates and B, so that every later branch of the
//   node looks only at sets without it. v's neighbours among the untried
//   candidates go to buffer s + 1, and the child node is opened there.
//   When B is spent, the candidates left cannot win: the node closes.
// Returns true when a child was opened at s + 1 (or S.done was set), false
//   when the node at s is closed.
// State written: buffers s and s + 1 of S.cand and S.branch, S.clique[s],
//   S.best, S.best_size, S.done, the node state at s and s + 1.
static bool next_branch(int s) {
  const int words = S.words;
  word_t* p = S.cand + static_cast<std::size_t>(s) * words;
  word_t* b = S.branch + static_cast<std::size_t>(s) * words;
  const int lo = S.lo[s], hi = S.hi[s];
  for (;;) {
    if (S.best_size != S.seen[s]) {
      S.seen[s] = S.best_size;
      S.scan[s] = lo;
      if (branch_set(p, lo, hi, S.best_size + 1 - s, b) < 0) return false;
    }
    int w = S.scan[s];
    while (w <= hi && b[w] == 0) ++w;
    S.scan[s] = w;
    if (w > hi) return false;
    const int v = (w << 6) | lowest_bit(b[w]);
    const word_t bit = word_t(1) << (v & 63);
    b[w] &= ~bit;
    p[w] &= ~bit;
    word_t* child = p + words;
    const word_t* a = S.adj + static_cast<std::size_t>(v) * words;
    int clo = -1, chi = -1;
    for (int i = lo; i <= hi; ++i) {
      child[i] = p[i] & a[i];
      if (child[i]) {
        if (clo < 0) clo = i;
        chi = i;
      }
    }
    S.clique[s] = v;
    if (s + 1 > S.best_size) {
      S.best_size = s + 1;
      std::memcpy(S.best, S.clique, sizeof(int) * static_cast<std::size_t>(s + 1));
      if (S.best_size >= S.stop) {
        S.done = true;
        return true;
      }
    }
    // A child that cannot win is closed at once; then the next branch
    // (with B taken afresh first if the best grew).
    if (clo >= 0 && open_node(s + 1, clo, chi)) return true;
  }
}

// Counts a search step and polls for an interrupt every kPollEvery steps.
static inline void tick() {
  if (++S.ticks >= kPollEvery) {
    S.ticks = 0;
    S.poll();
  }
}

// Fills b (all words lo..hi) with a branching set for the candidates p: the
// candidates outside it hold no clique of `need` vertices. Returns its size,
// or -1 when p itself holds none by these bounds. The smaller of:
//  - the colouring remainder: the candidates left after need - 1 greedy
//    colour classes (first fit, highest row first, one class at a time);
//    the rest is need - 1 independent sets;
//  - per column, with `units` its classes met plus its missing entries among
//    the candidates (a clique holds one row of a class at most, any number
//    of missing ones), and slack = units - need: the slack + 1 smallest
//    units (a missing entry is a unit of one row). Without them, a column
//    shows need - 1 units and no clique of `need` fits; with slack 0 this
//    branches on the smallest class, as an exact cover would. A column
//    whose missing entries alone would likely make a set no smaller than
//    the remainder is not walked.
static int branch_set(const word_t* p, int lo, int hi, int need, word_t* b) {
  // b is written over all of lo..hi: the words past the last candidate are
  // cleared here, as the node scans b up to its own hi.
  const int hi0 = hi;
  while (hi >= lo && p[hi] == 0) --hi;
  for (int w = hi + 1; w <= hi0; ++w) b[w] = 0;
  if (hi < lo) return -1;
  int pop = 0;
  for (int w = lo; w <= hi; ++w) pop += count_bits(p[w]);
  if (pop < need) return -1;
  for (int w = lo; w <= hi; ++w) b[w] = p[w];
  if (need <= 1) return pop;

  // Colouring: b holds the vertices not coloured yet.
  const int words = S.words;
  word_t* queue = S.queue;
  int top = hi;
  for (int colour = 1; colour < need; ++colour) {
    for (int w = lo; w <= top; ++w) queue[w] = b[w];
    int qt = top;
    if (S.single) {
      // Started from a row with one conflicting symbol, the class can only
      // gather rows that share that symbol: it becomes the whole symbol
      // class, the best colour class when many entries are missing.
      int sw = top;
      while (sw >= lo && (b[sw] & S.single[sw]) == 0) --sw;
      if (sw >= lo) {
        const int hb = highest_bit(b[sw] & S.single[sw]);
        b[sw] &= ~(word_t(1) << hb);
        queue[sw] &= ~(word_t(1) << hb);
        const word_t* a = S.adj + static_cast<std::size_t>((sw << 6) | hb) * words;
        for (int w = lo; w <= top; ++w) queue[w] &= ~a[w];
      }
    }
    for (;;) {
      while (qt >= lo && queue[qt] == 0) --qt;
      if (qt < lo) break;
      const int hb = highest_bit(queue[qt]);
      const word_t bit = word_t(1) << hb;
      b[qt] &= ~bit;
      queue[qt] &= ~bit;
      // Only the words up to qt matter: the queue holds nothing above.
      const word_t* a = S.adj + static_cast<std::size_t>((qt << 6) | hb) * words;
      for (int w = lo; w <= qt; ++w) queue[w] &= ~a[w];
    }
    while (top >= lo && b[top] == 0) --top;
    if (top < lo) return -1;
  }
  int size = 0;
  for (int w = lo; w <= top; ++w) size += count_bits(b[w]);

  int pick = -1;
  // 64-bit: pop * missing may pass INT_MAX.
  const std::int64_t many = static_cast<std::int64_t>(size + need - 1) * S.n;
  for (int c = 0; c < S.nwalk_cols; ++c) {
    const int j = S.walk_cols[c];
    if (static_cast<std::int64_t>(pop) * S.nmissing[j] >= many) continue;
    const int units = column_units(p, lo, hi, j, need, size);
    if (units < 0) return -1;
    if (units < size) {
      size = units;
      pick = j;
    }
  }
  if (pick >= 0) column_units(p, lo, hi, pick, need, -1, b);
  return size;
}

// Walks the candidates p (words lo..hi) in column j: the classes met, with
// their sizes, and the missing entries. Returns -1 when the classes plus
// the missing entries are fewer than `need`, else the size of the column's
// branching set (see branch_set), or `limit` when it is no smaller than
// that. With b given (limit unused), also writes the set into b.
static int column_units(const word_t* p, int lo, int hi, int j, int need,
                        int limit, word_t* b) {
  const int* cl = S.cls + static_cast<std::size_t>(j) * S.n;
  const unsigned walk = next_walk();
  int missing = 0, met = 0;
  for (int w = lo; w <= hi; ++w)
    for (word_t bits = p[w]; bits; bits &= bits - 1) {
      const int q = cl[(w << 6) | lowest_bit(bits)];
      if (q < 0) {
        ++missing;
      } else if (S.stamp[q] != walk) {
        S.stamp[q] = walk;
        S.csize[q] = 1;
        S.met[met++] = q;
      } else {
        ++S.csize[q];
      }
    }
  const int slack = met + missing - need;
  if (slack < 0) return -1;
  // The slack + 1 smallest units: missing rows first, then whole classes.
  const int take = slack + 1;
  const int extra = take > missing ? take - missing : 0;  // classes, < met
  int size = take < missing ? take : missing;
  if (extra > 0) {
    const int* csize = S.csize;
    std::nth_element(S.met, S.met + (extra - 1), S.met + met,
                     [csize](int x, int y) { return csize[x] < csize[y]; });
    for (int i = 0; i < extra; ++i) size += csize[S.met[i]];
  }
  if (!b) return size < limit ? size : limit;

  // The chosen classes get a stamp of their own; then one more walk.
  const unsigned chosen = next_walk();
  for (int i = 0; i < extra; ++i) S.stamp[S.met[i]] = chosen;
  int rows_missing = take < missing ? take : missing;
  for (int w = lo; w <= hi; ++w) {
    word_t keep = 0;
    for (word_t bits = p[w]; bits; bits &= bits - 1) {
      const int low = lowest_bit(bits);
      const int q = cl[(w << 6) | low];
      if (q < 0 ? rows_missing-- > 0 : S.stamp[q] == chosen)
        keep |= word_t(1) << low;
    }
    b[w] = keep;
  }
  return size;
}

// A fresh stamp value for a column walk; on wrap-around, clears the stamps
// so that no old value can match again.
static inline unsigned next_walk() {
  if (++S.walk == 0) {
    std::memset(S.stamp, 0, sizeof(unsigned) * static_cast<std::size_t>(S.nstamp));
    S.walk = 1;
  }
  return S.walk;
}

// Writes into out[0 .. total - 1] the lexicographically first ascending
// list of `total` pairwise disjoint rows among the candidates in buffer 0 of
// S.cand (all words valid), given wit[0 .. total - 1], some such set. The
// first row is the smallest u from which a set of `total` can start, that
// is, whose later neighbours among the candidates hold total - 1 disjoint
// rows; the witness's smallest row qualifies, so only the rows below it
// need a search, each a branch-and-bound search for existence; the rest of
// the list follows in the same way among u's later neighbours, with the
// witness the search found (or the old one, less its smallest row).
static void lex_first(int total, int* wit, int* out) {
  const int words = S.words;
  int lo = 0, hi = words - 1;
  for (int level = 0; level < total; ++level) {
    word_t* p = S.cand + static_cast<std::size_t>(level) * words;
    word_t* child = p + words;
    const int m = total - level;  // rows still to choose; wit[0 .. m - 1] has them
    int at = 0;
    for (int i = 1; i < m; ++i)
      if (wit[i] < wit[at]) at = i;
    const int wmin = wit[at];
    int chosen = -1;
    for (int w = lo; w <= (wmin >> 6) && chosen < 0; ++w) {
      for (word_t bits = p[w]; bits; bits &= bits - 1) {
        const int u = (w << 6) | lowest_bit(bits);
        if (u >= wmin) break;
        tick();
        if (m == 1) {
          chosen = u;
          break;
        }
        int clo = -1, chi = -1;
        later_neighbours(p, u, hi, child, &clo, &chi);
        if (clo < 0) continue;
        S.clique[level] = u;
        if (search(level + 1, clo, chi, level + m - 1, level + m) == level + m) {
          chosen = u;
          std::memcpy(wit, S.best + level + 1, sizeof(int) * static_cast<std::size_t>(m - 1));
          break;
        }
      }
    }
    if (chosen < 0) {
      chosen = wmin;
      wit[at] = wit[m - 1];
    }
    out[level] = chosen;
    S.clique[level] = chosen;
    later_neighbours(p, chosen, hi, child, &lo, &hi);
  }
}

// child <- the candidates of p above u that are adjacent to u, over the
// words from u's word to hi; *clo, *chi get its first and last non-zero
// words (-1 when it is empty).
static void later_neighbours(const word_t* p, int u, int hi, word_t* child,
                             int* clo, int* chi) {
  const word_t* a = S.adj + static_cast<std::size_t>(u) * S.words;
  const int wu = u >> 6;
  *clo = *chi = -1;
  for (int i = wu; i <= hi; ++i) {
    child[i] = p[i] & a[i];
    if (i == wu) child[i] &= ~((word_t(2) << (u & 63)) - 1);  // bits <= u off
    if (child[i]) {
      if (*clo < 0) *clo = i;
      *chi = i;
    }
  }
}
