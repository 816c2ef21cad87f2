// C_maxclique_disjoint: a largest set of pairwise disjoint rows of a symbol
// matrix, up to a target size, optionally holding given seed rows.
//
// Two rows are disjoint when no column holds the same non-missing symbol in
// both (symbols are compared as plain integers; NA never conflicts; with
// k <= 0 every pair is disjoint). The rows are the vertices of the
// disjointness graph and the answer is a clique of it:
//   unseeded: of all sets of min(target, M) pairwise disjoint rows (M the
//     largest such set), the one whose ascending row list is
//     lexicographically smallest;
//   seeded (seeds pairwise disjoint): the seeds in the caller's order, then
//     the lexicographically smallest ascending completion among the rows
//     disjoint from all seeds, kept unless the unseeded set is strictly
//     larger; seeds that are not pairwise disjoint are dropped silently.
//
// How it is found:
//  1. Each column's symbols are numbered into classes (rows sharing a
//     symbol); the graph is built bit-parallel from the classes, one bitset
//     row per vertex.
//  2. Phase one finds T = min(target, M). A greedy clique gives a lower
//     bound; min(target, N, max degree + 1, column bound) an upper one, the
//     column bound being, for the tightest column, its number of distinct
//     symbols plus its number of missing rows (a set of disjoint rows uses
//     every symbol of a column at most once). When they differ, a
//     branch-and-bound search over the graph relabelled by ascending degree
//     settles T.
//  3. Phase two searches the graph in ascending row order for the first set
//     of exactly T rows. Depth-first search over ascending lists meets them
//     in lexicographic order, and a bound that never undercuts the true
//     largest extension never cuts the branch of that first set, so the
//     set found is the lexicographically smallest one whatever the bounds.
//     With seeds, the completion is looked for first (T - seeds rows among
//     the rows disjoint from every seed): it exists exactly when the seeded
//     set ties with the unseeded one, which then wins.
// Both phases use the same node step (expand) with two bounds on a
// candidate set, each given as the largest candidate from which a set of
// the needed size may still start: a greedy colouring in descending label
// order, and per column the distinct classes plus missing rows.
//
// Memory: all scratch is taken in the entry with R_alloc before the search;
// the kernels take none and call no R API except through the poll callback,
// which the search calls every kPollEvery nodes so that a user can
// interrupt a long search (R_CheckUserInterrupt may longjmp: every frame it
// can cross holds plain data only).
#include "host.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

typedef std::uint64_t word_t;

// Search nodes between two polls for an interrupt: a node costs at most a
// few passes over its candidate bitset, so polls come every few ms at worst
// on graphs of some thousand rows.
static const unsigned kPollEvery = 4096;

// A class of at most this many rows marks its conflicts pair by pair; a
// larger one is ORed into each member's row as a bitset.
static const int kPairwiseClass = 24;

// ---------------------------------------------------------------------------
// Search state. Set up afresh by the entry before every search; after a call
// the pointers dangle into released R_alloc memory and are never read before
// the next call sets them again. Not re-entrant.
// ---------------------------------------------------------------------------
struct SearchState {
  int n;                  // vertices of the graph being searched
  int words;              // 64-bit words of an n-bit set
  const word_t* adj;      // n rows of `words` words: the neighbours of each vertex
  const int* label_row;   // vertex label -> matrix row, to read its classes
  const int* cls;         // class of (row, column) at column * n + row; -1: missing
  const int* walk_cols;   // columns whose classes can bound a candidate set
  int nwalk_cols;         // number of them
  unsigned* stamp;        // per class of the walked column: the walk that last met it
  int nstamp;             // entries of stamp: the most classes of one column
  unsigned walk;          // number of the current column walk (0 is never used)
  word_t* cand;           // candidate bitsets, depth d at cand + d * words
  word_t* left;           // colouring: candidates not coloured yet
  word_t* queue;          // colouring: candidates that may still join this colour
  int* clique;            // labels of the current set, in the order added
  int* best;              // labels of the best set recorded, in the order added
  int best_size;          // its size; a node records only a strictly larger set
  int stop;               // size at which the search ends
  bool done;              // best_size reached stop: every level returns at once
  unsigned ticks;         // nodes since the last poll
  void (*poll)();         // interrupt poll; may not return
};
static SearchState S;

// Column classes: what group_columns leaves for the graph build and the bounds.
struct Columns {
  int n;                  // rows
  int k;                  // columns (k >= 1)
  int* cls;               // k * n class ids, -1 for missing
  int* nclass;            // per column: number of distinct symbols
  int* nmissing;          // per column: number of missing entries
  int* conflict_cols;     // columns with a class of two or more rows, tightest first
  int nconflict_cols;     // number of them
  int max_class;          // largest number of classes of one column
};

static void group_columns(const int* cells, int na, Columns* col, int* map,
                          word_t* keys, void (*poll)());
static void build_graph(const Columns* col, const int* pos, word_t* adj,
                        int words, int* count, int* members, word_t* tmp,
                        void (*poll)());
static int column_bound(const Columns* col);
static int degrees(const word_t* adj, int n, int words, int* degree);
static int min_degree(const int* degree, int n);
static int greedy_clique(const word_t* adj, int n, int words,
                         const int* degree, word_t* cand);
static void order_by_degree(const int* degree, int n, int* count,
                            int* label_row, int* pos);
static bool seeds_disjoint(const word_t* adj, int words, const int* seed,
                           int nseed);
static void fill_all_disjoint(int n, int size, const int* seed, int nseed,
                              int* sorted_seed, int* out);
static int search(int lo, int hi, int floor, int stop);
static void expand(int s, int lo, int hi);
static int bound_cut(const word_t* p, int lo, int hi, int need);

static void poll_interrupt() { R_CheckUserInterrupt(); }

// Reads the first element of an integer argument, refusing anything else
// with `msg`.
static int read_count(SEXP a, const char* msg) {
  if (TYPEOF(a) != INTSXP || XLENGTH(a) < 1 || INTEGER(a)[0] == NA_INTEGER)
    Rf_error("%s", msg);
  return INTEGER(a)[0];
}

// a * b for an allocation, refusing a product that size_t cannot hold (only
// possible on 32-bit hosts; R_alloc refuses the rest).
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
  if (TYPEOF(x) != INTSXP) Rf_error("'x' must be an integer vector");
  const int n = read_count(n_, "'n' must be a non-missing integer");
  if (n < 0) Rf_error("'n' must not be negative");
  const int k = read_count(k_, "'k' must be a non-missing integer");
  const int target = read_count(target_, "'target' must be a non-missing integer");
  if (target < 0) Rf_error("'target' must not be negative");
  // n * k in 64 bits: both may be near INT_MAX; k <= 0 needs no entries.
  if (k > 0 && static_cast<std::int64_t>(XLENGTH(x)) <
                   static_cast<std::int64_t>(n) * k)
    Rf_error("'x' must hold at least n * k entries");
  if (TYPEOF(seeds) != INTSXP) Rf_error("'seeds' must be an integer vector");
  const R_xlen_t nseed_x = XLENGTH(seeds);
  if (nseed_x > target) Rf_error("'seeds' must not hold more rows than 'target'");
  const int nseed = static_cast<int>(nseed_x);  // <= target <= INT_MAX
  const int* p_seed = INTEGER(seeds);
  for (int i = 0; i < nseed; ++i)
    if (p_seed[i] == NA_INTEGER) Rf_error("'seeds' must not contain NA");
  for (int i = 0; i < nseed; ++i)
    if (p_seed[i] < 1 || p_seed[i] > n)
      Rf_error("'seeds' must be row numbers in 1..n");
  // Zero-based seeds, plus a sorted copy to find a repeated row.
  int* seed = scratch<int>(nseed);
  int* sorted_seed = scratch<int>(nseed);
  for (int i = 0; i < nseed; ++i) sorted_seed[i] = seed[i] = p_seed[i] - 1;
  std::sort(sorted_seed, sorted_seed + nseed);
  for (int i = 1; i < nseed; ++i)
    if (sorted_seed[i] == sorted_seed[i - 1])
      Rf_error("'seeds' must not name a row twice");

  // A target above n asks for nothing more than n: no buffer is sized by it.
  const int cap = target < n ? target : n;
  int* out = scratch<int>(cap);
  int size = 0;

  if (cap == 0) {
    size = 0;  // also n == 0 (then there are no seeds either)
  } else if (k <= 0) {
    fill_all_disjoint(n, cap, seed, nseed, sorted_seed, out);
    size = cap;
  } else {
    const int words = static_cast<int>((static_cast<std::size_t>(n) + 63) / 64);
    const std::size_t graph_words = size_mul(static_cast<std::size_t>(n), words);

    Columns col;
    col.n = n;
    col.k = k;
    col.cls = scratch<int>(size_mul(static_cast<std::size_t>(n), k));
    col.nclass = scratch<int>(k);
    col.nmissing = scratch<int>(k);
    col.conflict_cols = scratch<int>(k);
    int* map = scratch<int>(n);
    word_t* keys = scratch<word_t>(n);
    group_columns(INTEGER(x), R_NaInt, &col, map, keys, poll_interrupt);

    int* count = scratch<int>(static_cast<std::size_t>(n) + 1);
    int* members = scratch<int>(n);
    word_t* tmp = scratch<word_t>(words);
    word_t* adj = scratch<word_t>(graph_words);
    build_graph(&col, nullptr, adj, words, count, members, tmp, poll_interrupt);

    int* degree = scratch<int>(n);
    const int max_degree = degrees(adj, n, words, degree);
    if (min_degree(degree, n) == n - 1) {
      // Every pair disjoint (e.g. all entries missing): no search needed.
      fill_all_disjoint(n, cap, seed, nseed, sorted_seed, out);
      size = cap;
    } else {
      // Upper bound on the answer min(target, M); the search depth never
      // exceeds it, so neither do the per-depth buffers.
      int upper = cap;
      if (max_degree + 1 < upper) upper = max_degree + 1;
      const int colb = column_bound(&col);
      if (colb < upper) upper = colb;

      std::size_t depth_words = size_mul(static_cast<std::size_t>(upper) + 2, words);
      S = SearchState();
      S.n = n;
      S.words = words;
      S.cls = col.cls;
      S.walk_cols = col.conflict_cols;
      S.nwalk_cols = col.nconflict_cols;
      S.nstamp = col.max_class;
      S.stamp = scratch<unsigned>(S.nstamp);
      std::memset(S.stamp, 0, sizeof(unsigned) * static_cast<std::size_t>(S.nstamp));
      S.cand = scratch<word_t>(depth_words);
      S.left = scratch<word_t>(words);
      S.queue = scratch<word_t>(words);
      S.clique = scratch<int>(static_cast<std::size_t>(upper) + 1);
      S.best = scratch<int>(static_cast<std::size_t>(upper) + 1);
      S.poll = poll_interrupt;
      int* identity = scratch<int>(n);
      for (int v = 0; v < n; ++v) identity[v] = v;

      // Phase one: T = min(target, M).
      int found = greedy_clique(adj, n, words, degree, S.cand);
      if (found > upper) found = upper;
      if (found < upper) {
        int* label_row = scratch<int>(n);
        int* pos = scratch<int>(n);
        order_by_degree(degree, n, count, label_row, pos);
        word_t* adj_deg = scratch<word_t>(graph_words);
        build_graph(&col, pos, adj_deg, words, count, members, tmp, poll_interrupt);
        S.adj = adj_deg;
        S.label_row = label_row;
        std::memset(S.cand, 0, sizeof(word_t) * static_cast<std::size_t>(words));
        for (int v = 0; v < n; ++v) S.cand[v >> 6] |= word_t(1) << (v & 63);
        found = search(0, words - 1, found, upper);
      }
      const int T = found;

      // Phase two, in ascending row order.
      S.adj = adj;
      S.label_row = identity;
      bool seeded = false;
      if (nseed > 0 && seeds_disjoint(adj, words, seed, nseed)) {
        if (nseed == T) {
          seeded = true;
        } else {
          // Rows disjoint from every seed (a seed is not its own neighbour).
          word_t* root = S.cand;
          std::memcpy(root, adj + static_cast<std::size_t>(seed[0]) * words,
                      sizeof(word_t) * static_cast<std::size_t>(words));
          for (int i = 1; i < nseed; ++i) {
            const word_t* a = adj + static_cast<std::size_t>(seed[i]) * words;
            for (int w = 0; w < words; ++w) root[w] &= a[w];
          }
          seeded = search(0, words - 1, T - nseed - 1, T - nseed) == T - nseed;
        }
        if (seeded) {
          std::memcpy(out, seed, sizeof(int) * static_cast<std::size_t>(nseed));
          for (int i = 0; i < T - nseed; ++i) out[nseed + i] = S.best[i];
        }
      }
      if (!seeded) {
        std::memset(S.cand, 0, sizeof(word_t) * static_cast<std::size_t>(words));
        for (int v = 0; v < n; ++v) S.cand[v >> 6] |= word_t(1) << (v & 63);
        search(0, words - 1, T - 1, T);
        std::memcpy(out, S.best, sizeof(int) * static_cast<std::size_t>(T));
      }
      size = T;
    }
  }

  SEXP res = Rf_protect(Rf_allocVector(INTSXP, size));
  ++nprot;
  int* p_res = INTEGER(res);
  for (int i = 0; i < size; ++i) p_res[i] = out[i] + 1;
  Rf_unprotect(nprot);
  return res;
}

// ---------------------------------------------------------------------------
// Kernels: plain arrays only, no R API (the poll callback aside).
// ---------------------------------------------------------------------------

static inline int lowest_bit(word_t b) { return __builtin_ctzll(b); }
static inline int highest_bit(word_t b) { return 63 - __builtin_clzll(b); }
static inline int count_bits(word_t b) { return __builtin_popcountll(b); }

// Numbers the symbols of every column into classes 0 .. nclass - 1 (rows
// holding the same symbol share a class; missing entries get -1), counts the
// missing entries, and lists the columns in which some class holds two or
// more rows (the only ones that make rows conflict), by ascending number of
// classes plus missing rows, so that the tightest bound is walked first.
// Symbols are plain integers of any range: a column whose range fits in n
// is numbered through `map` (n entries), any other by sorting (value, row)
// keys (n entries).
static void group_columns(const int* cells, int na, Columns* col, int* map,
                          word_t* keys, void (*poll)()) {
  const int n = col->n;
  col->nconflict_cols = 0;
  col->max_class = 1;
  for (int j = 0; j < col->k; ++j) {
    poll();
    // Column j starts at j * n: widened, as the matrix may exceed INT_MAX cells.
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
    } else if (static_cast<std::int64_t>(hi) - lo < n) {  // 64-bit: hi - lo may overflow int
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
          const word_t key = static_cast<word_t>(static_cast<std::uint32_t>(v) ^ 0x80000000u);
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
    col->nclass[j] = nclass;
    col->nmissing[j] = missing;
    if (nclass > col->max_class) col->max_class = nclass;
    if (nclass < n - missing) col->conflict_cols[col->nconflict_cols++] = j;
  }
  // Insertion sort by bound: few columns, and stable for a fixed walk order.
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

// Builds the disjointness graph into adj (n rows of `words` words), the row
// r standing at label pos[r] (at r when pos is null). First each row gets
// the set of rows it conflicts with: per column and class, every member
// conflicts with every other member; then the rows are complemented and the
// vertex itself removed. Scratch: count (n + 1), members (n), tmp (words,
// all zero on entry and on return).
static void build_graph(const Columns* col, const int* pos, word_t* adj,
                        int words, int* count, int* members, word_t* tmp,
                        void (*poll)()) {
  const int n = col->n;
  std::memset(adj, 0, sizeof(word_t) * static_cast<std::size_t>(n) * words);
  std::memset(tmp, 0, sizeof(word_t) * static_cast<std::size_t>(words));
  for (int c = 0; c < col->nconflict_cols; ++c) {
    poll();
    const int j = col->conflict_cols[c];
    const int* cl = col->cls + static_cast<std::size_t>(j) * n;
    const int nclass = col->nclass[j];
    // Counting sort of the rows by class: class q's rows are
    // members[count[q] .. count[q + 1] - 1], ascending.
    for (int q = 0; q <= nclass; ++q) count[q] = 0;
    for (int r = 0; r < n; ++r)
      if (cl[r] >= 0) ++count[cl[r] + 1];
    for (int q = 0; q < nclass; ++q) count[q + 1] += count[q];
    for (int r = 0; r < n; ++r)
      if (cl[r] >= 0) members[count[cl[r]]++] = r;
    // count[q] now ends class q; shift back to starts.
    for (int q = nclass; q > 0; --q) count[q] = count[q - 1];
    count[0] = 0;
    for (int q = 0; q < nclass; ++q) {
      const int* m = members + count[q];
      const int size = count[q + 1] - count[q];
      if (size < 2) continue;
      if (size <= kPairwiseClass) {
        for (int a = 0; a < size; ++a) {
          const int la = pos ? pos[m[a]] : m[a];
          word_t* ra = adj + static_cast<std::size_t>(la) * words;
          for (int b = a + 1; b < size; ++b) {
            const int lb = pos ? pos[m[b]] : m[b];
            ra[lb >> 6] |= word_t(1) << (lb & 63);
            adj[static_cast<std::size_t>(lb) * words + (la >> 6)] |= word_t(1) << (la & 63);
          }
        }
      } else {
        int wlo = words, whi = -1;
        for (int a = 0; a < size; ++a) {
          const int la = pos ? pos[m[a]] : m[a];
          tmp[la >> 6] |= word_t(1) << (la & 63);
          if ((la >> 6) < wlo) wlo = la >> 6;
          if ((la >> 6) > whi) whi = la >> 6;
        }
        for (int a = 0; a < size; ++a) {
          const int la = pos ? pos[m[a]] : m[a];
          word_t* ra = adj + static_cast<std::size_t>(la) * words;
          for (int w = wlo; w <= whi; ++w) ra[w] |= tmp[w];
        }
        for (int w = wlo; w <= whi; ++w) tmp[w] = 0;
      }
    }
  }
  // Conflicts to neighbours; bits past n stay clear, and so does the vertex
  // itself (its own class set it; a row without symbols never had it).
  const word_t last = (n & 63) ? (word_t(1) << (n & 63)) - 1 : ~word_t(0);
  for (int v = 0; v < n; ++v) {
    word_t* rv = adj + static_cast<std::size_t>(v) * words;
    for (int w = 0; w < words; ++w) rv[w] = ~rv[w];
    rv[words - 1] &= last;
    rv[v >> 6] &= ~(word_t(1) << (v & 63));
  }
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

// A clique grown greedily, each time by the candidate of largest degree:
// its size is the lower bound the first phase starts from. cand: words.
static int greedy_clique(const word_t* adj, int n, int words,
                         const int* degree, word_t* cand) {
  for (int w = 0; w < words; ++w) cand[w] = ~word_t(0);
  if (n & 63) cand[words - 1] = (word_t(1) << (n & 63)) - 1;
  int size = 0;
  for (;;) {
    int pick = -1;
    for (int w = 0; w < words; ++w)
      for (word_t b = cand[w]; b; b &= b - 1) {
        const int v = (w << 6) | lowest_bit(b);
        if (pick < 0 || degree[v] > degree[pick]) pick = v;
      }
    if (pick < 0) return size;
    ++size;
    const word_t* a = adj + static_cast<std::size_t>(pick) * words;
    for (int w = 0; w < words; ++w) cand[w] &= a[w];
  }
}

// Labels by ascending degree (ties by row): label_row[label] = row and
// pos[row] = label. Low-degree vertices are branched on first, with only
// their later (higher-degree) neighbours as candidates, and the colouring
// of a candidate set starts from the dense end. count: n + 1 entries.
static void order_by_degree(const int* degree, int n, int* count,
                            int* label_row, int* pos) {
  for (int d = 0; d <= n; ++d) count[d] = 0;
  for (int v = 0; v < n; ++v) ++count[degree[v] + 1];
  for (int d = 0; d < n; ++d) count[d + 1] += count[d];
  for (int v = 0; v < n; ++v) {
    const int l = count[degree[v]]++;
    label_row[l] = v;
    pos[v] = l;
  }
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

// The answer when every pair of rows is disjoint (k <= 0, or a graph found
// complete): the seeds in their order, then the lowest other rows up to
// `size` rows; without seeds rows 0 .. size - 1. sorted_seed: the seeds,
// ascending, to skip them in one merge walk.
static void fill_all_disjoint(int n, int size, const int* seed, int nseed,
                              int* sorted_seed, int* out) {
  int m = 0;
  for (int i = 0; i < nseed; ++i) out[m++] = seed[i];
  int s = 0;
  for (int r = 0; r < n && m < size; ++r) {
    if (s < nseed && sorted_seed[s] == r) {
      ++s;
      continue;
    }
    out[m++] = r;
  }
}

// Runs one search from the candidates in S.cand (buffer 0, words lo..hi)
// with S.adj and S.label_row set: records only sets larger than `floor`
// and ends at `stop` rows. Returns the best size (floor when nothing larger
// exists); the set stands in S.best. With floor = stop - 1 it finds the
// lexicographically first set of `stop` rows if there is one.
static int search(int lo, int hi, int floor, int stop) {
  S.best_size = floor;
  S.stop = stop;
  S.done = false;
  S.ticks = 0;
  if (floor < stop) expand(0, lo, hi);
  return S.best_size;
}

// expand(s, lo, hi): one node of the depth-first search.
// Parameters: s, the size of the current set S.clique[0 .. s - 1]; lo..hi,
//   the words of the node's candidate bitset (buffer s of S.cand) that may
//   be non-zero; words outside are stale and never read.
// Invariants on entry: the candidates are the vertices adjacent to every
//   vertex of the current set and above its last (largest) label; the
//   current set is a clique; S.best_size >= s; S.done is false.
// What it does: tries the candidates in ascending order while the bound
//   leaves room for a set larger than S.best_size; adding v gives a set of
//   s + 1 rows, recorded when strictly larger than the best; v's later
//   neighbours among the candidates go to buffer s + 1 for the child node.
//   Ascending labels on every path make the search meet the sets in
//   lexicographic order, and a bound only cuts branches holding no larger
//   set, so the first set of each size recorded is the lexicographically
//   smallest one of that size.
// State written: buffer s (each candidate is cleared once tried, so the
//   buffer always holds the untried ones), the buffers above s,
//   S.clique[s ..], S.best, S.best_size, S.done (when S.stop is reached),
//   S.ticks. The frame holds plain data only: the poll may longjmp over it.
static void expand(int s, int lo, int hi) {
  const int words = S.words;
  word_t* p = S.cand + static_cast<std::size_t>(s) * words;
  word_t* child = p + words;
  if (++S.ticks >= kPollEvery) {
    S.ticks = 0;
    S.poll();
  }
  int seen = S.best_size;
  int cut = bound_cut(p, lo, hi, seen + 1 - s);
  for (int w = lo; w <= hi; ++w) {
    while (p[w] != 0) {
      const int v = (w << 6) | lowest_bit(p[w]);
      if (v > cut) return;
      p[w] &= p[w] - 1;
      // Candidates below v are all tried and cleared, so words below w
      // are zero in p and in the child.
      const word_t* a = S.adj + static_cast<std::size_t>(v) * words;
      int clo = -1, chi = -1;
      for (int i = w; i <= hi; ++i) {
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
          return;
        }
      }
      if (clo >= 0) {
        expand(s + 1, clo, chi);
        if (S.done) return;
      }
      if (S.best_size != seen) {
        // A larger best asks more of the untried candidates.
        seen = S.best_size;
        cut = bound_cut(p, w, hi, seen + 1 - s);
      }
    }
  }
}

// The largest candidate v of p (words lo..hi) such that the candidates
// from v upward may still hold a clique of `need` vertices; -1 when none
// may. Every candidate above the returned one can be skipped: any clique
// the search builds from it uses only candidates above it. Two bounds, the
// smaller cut wins:
//  - per column, the classes met plus the missing entries among the
//    candidates from v upward (a clique holds one row of a class at most);
//  - a greedy colouring in descending label order (first fit, one colour
//    class at a time): the candidates from v upward use max-colour colours,
//    so the cut is the highest vertex left uncoloured after need - 1
//    classes.
static int bound_cut(const word_t* p, int lo, int hi, int need) {
  while (hi >= lo && p[hi] == 0) --hi;
  if (hi < lo) return -1;
  int cut = (hi << 6) | highest_bit(p[hi]);
  if (need <= 1) return cut;

  for (int c = 0; c < S.nwalk_cols; ++c) {
    const int* cl = S.cls + static_cast<std::size_t>(S.walk_cols[c]) * S.n;
    if (++S.walk == 0) {  // wrapped: old stamps could match again
      std::memset(S.stamp, 0, sizeof(unsigned) * static_cast<std::size_t>(S.nstamp));
      S.walk = 1;
    }
    const unsigned walk = S.walk;
    int met = 0, at = -1;
    for (int w = hi; w >= lo && at < 0; --w) {
      for (word_t b = p[w]; b;) {
        const int hb = highest_bit(b);
        b &= ~(word_t(1) << hb);
        const int u = (w << 6) | hb;
        const int q = cl[S.label_row[u]];
        if (q >= 0) {
          if (S.stamp[q] == walk) continue;
          S.stamp[q] = walk;
        }
        if (++met == need) {
          at = u;
          break;
        }
      }
    }
    if (at < cut) cut = at;
    if (cut < 0) return -1;
  }

  const int words = S.words;
  word_t* left = S.left;
  word_t* queue = S.queue;
  for (int w = lo; w <= hi; ++w) left[w] = p[w];
  int top = hi;
  for (int colour = 1; colour < need; ++colour) {
    for (int w = lo; w <= top; ++w) queue[w] = left[w];
    int qt = top;
    for (;;) {
      while (qt >= lo && queue[qt] == 0) --qt;
      if (qt < lo) break;
      const int hb = highest_bit(queue[qt]);
      const word_t bit = word_t(1) << hb;
      left[qt] &= ~bit;
      queue[qt] &= ~bit;
      const word_t* a = S.adj + static_cast<std::size_t>((qt << 6) | hb) * words;
      for (int w = lo; w <= qt; ++w) queue[w] &= ~a[w];
    }
    while (top >= lo && left[top] == 0) --top;
    if (top < lo) return -1;
  }
  const int at = (top << 6) | highest_bit(left[top]);
  return at < cut ? at : cut;
}
