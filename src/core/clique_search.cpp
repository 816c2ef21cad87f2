// The branch-and-bound searches for the largest set of pairwise disjoint
// rows (see clique_search.h).
#include "clique_search.h"

#include <algorithm>
#include <cstring>

namespace lorvex {

// Search steps between two polls for an interrupt. A step costs a few
// passes over a candidate bitset, so on graphs of some thousand rows the
// polls come every few milliseconds at most.
static const unsigned kPollEvery = 4096;

static int search(SearchState* S, int s0, int lo, int hi, int floor, int stop);
static int take_universal(SearchState* S, int s0, int lo, int hi, int stop);
static bool open_node(SearchState* S, int s, int lo, int hi);
static bool next_branch(SearchState* S, int s);
static inline void tick(SearchState* S);
static int branch_set(SearchState* S, const word_t* p, int lo, int hi, int need,
                      word_t* b);
static int column_units(SearchState* S, const word_t* p, int lo, int hi, int j,
                        int need, int limit, word_t* b = nullptr);
static inline unsigned next_walk(SearchState* S);
static void lex_first(SearchState* S, int total, int* wit, int* out);
static void later_neighbours(const SearchState* S, const word_t* p, int u,
                             int hi, word_t* child, int* clo, int* chi);

// Both phases: see clique_search.h.
int search_disjoint_rows(SearchState* S, const int* degree, int upper,
                         const int* seed, int nseed, int* wit, int* out) {
  const int n = S->n, words = S->words;
  const word_t* adj = S->adj;
  // Nothing of an earlier search is read: the stamps and counters start
  // afresh.
  std::memset(S->stamp, 0, sizeof(unsigned) * static_cast<std::size_t>(S->nstamp));
  S->walk = 0;
  S->best_size = 0;
  S->stop = 0;
  S->done = false;
  S->ticks = 0;

  // Phase one: T = min(target, M), and a set of T rows as a witness.
  int T = greedy_clique(adj, n, words, degree, upper, S->cand, S->best);
  if (T < upper) {
    set_all(S->cand, n, words);
    T = search(S, 0, 0, words - 1, T, upper);
  }
  std::memcpy(wit, S->best, sizeof(int) * static_cast<std::size_t>(T));

  // Phase two: the lexicographically first set of T rows, or of T - nseed
  // rows completing the seeds when there is one.
  if (nseed > 0 && seeds_disjoint(adj, words, seed, nseed)) {
    // T >= nseed: the seeds are a set of pairwise disjoint rows.
    std::memcpy(out, seed, sizeof(int) * static_cast<std::size_t>(nseed));
    if (nseed == T) return T;
    // The rows disjoint from every seed (no row is its own neighbour); the
    // search consumes the buffer, so it is made again for lex_first.
    for (int pass = 0; pass < 2; ++pass) {
      std::memcpy(S->cand, adj + static_cast<std::size_t>(seed[0]) * words,
                  sizeof(word_t) * static_cast<std::size_t>(words));
      for (int i = 1; i < nseed; ++i) {
        const word_t* a = adj + static_cast<std::size_t>(seed[i]) * words;
        for (int w = 0; w < words; ++w) S->cand[w] &= a[w];
      }
      if (pass == 0) {
        if (search(S, 0, 0, words - 1, T - nseed - 1, T - nseed) < T - nseed) break;
        // Phase one's witness is not needed any more.
        std::memcpy(wit, S->best, sizeof(int) * static_cast<std::size_t>(T - nseed));
      } else {
        lex_first(S, T - nseed, wit, out + nseed);
        return T;
      }
    }
  }
  set_all(S->cand, n, words);
  lex_first(S, T, wit, out);
  return T;
}

// One branch-and-bound search from the candidates in buffer s0 of S->cand
// (words lo..hi), the current set being S->clique[0 .. s0 - 1]: records only
// sets larger than `floor` rows and ends at `stop` rows. Returns the best
// size (floor when no larger set exists); the set stands in S->best. With
// floor = stop - 1 it answers whether the candidates hold stop - s0
// pairwise disjoint rows, and S->best[s0 .. stop - 1] shows them. The
// buffers from depth s0 upward are overwritten.
//
// The depth-first descent keeps its nodes in the per-depth arrays of S,
// not on the C stack: a set may hold tens of thousands of rows, and the
// depth is bounded by the buffers alone.
static int search(SearchState* S, int s0, int lo, int hi, int floor, int stop) {
  S->best_size = floor;
  S->stop = stop;
  S->done = false;
  if (floor >= stop) return floor;
  // A candidate adjacent to every other one joins any largest set of the
  // candidates (swap it in for any member): take those at once, so that a
  // near-complete graph (rows with few symbols) needs no deep descent.
  const int s1 = take_universal(S, s0, lo, hi, stop);
  if (s1 > S->best_size) {
    S->best_size = s1;
    std::memcpy(S->best, S->clique, sizeof(int) * static_cast<std::size_t>(s1));
    if (s1 >= stop) {
      S->done = true;
      return s1;
    }
  }
  if (!open_node(S, s1, lo, hi)) return S->best_size;
  int s = s1;
  for (;;) {
    if (next_branch(S, s)) {
      if (S->done) break;
      ++s;  // the child was opened at s + 1
    } else if (s == s1) {
      break;
    } else {
      --s;  // node s is spent; back to its parent
    }
  }
  return S->best_size;
}

// Moves the candidates of buffer s0 (words lo..hi) that are adjacent to
// every other candidate into S->clique[s0 ..], at most stop - s0 of them,
// and leaves the other candidates in buffer s0 + (number moved). Returns
// s0 + (number moved). The test of a vertex stops at the first word that
// shows a non-neighbour, so on sparse graphs it costs little.
static int take_universal(SearchState* S, int s0, int lo, int hi, int stop) {
  const int words = S->words;
  word_t* p = S->cand + static_cast<std::size_t>(s0) * words;
  int s = s0;
  for (int w = lo; w <= hi; ++w)
    for (word_t bits = p[w]; bits; bits &= bits - 1) {
      if (s >= stop) break;
      const int v = (w << 6) | lowest_bit(bits);
      const word_t* a = S->adj + static_cast<std::size_t>(v) * words;
      const word_t self = word_t(1) << (v & 63);
      bool all = true;
      for (int i = lo; i <= hi && all; ++i)
        all = (p[i] & ~a[i] & (i == w ? ~self : ~word_t(0))) == 0;
      if (all) S->clique[s++] = v;
    }
  if (s == s0) return s0;
  // The others move up to buffer s, where the search goes on.
  word_t* q = S->cand + static_cast<std::size_t>(s) * words;
  for (int w = lo; w <= hi; ++w) q[w] = p[w];
  for (int i = s0; i < s; ++i) q[S->clique[i] >> 6] &= ~(word_t(1) << (S->clique[i] & 63));
  return s;
}

// open_node(S, s, lo, hi): opens the node at depth s of the search.
// Parameters: s, the size of the current set S->clique[0 .. s - 1]; lo..hi,
//   the words of the node's candidate bitset (buffer s of S->cand) that may
//   be non-zero; the words outside are stale and never read.
// Invariants on entry: the current set is a clique, and the candidates are
//   the vertices adjacent to all of it; S->best_size >= s.
// What it does: takes a branching set B (buffer s of S->branch) of
//   candidates such that the candidates outside B hold no clique that
//   would beat S->best_size. Returns false when the bounds show that no
//   candidate set can beat it (the node is then closed).
// State written: S->lo[s], S->hi[s], S->scan[s], S->seen[s], buffer s of
//   S->branch, the column-walk stamps, S->ticks.
static bool open_node(SearchState* S, int s, int lo, int hi) {
  tick(S);
  S->lo[s] = lo;
  S->hi[s] = hi;
  S->scan[s] = lo;
  S->seen[s] = S->best_size;
  const std::size_t at = static_cast<std::size_t>(s) * S->words;
  return branch_set(S, S->cand + at, lo, hi, S->best_size + 1 - s,
                    S->branch + at) >= 0;
}

// next_branch(S, s): takes the next branch of the open node at depth s.
// Invariants on entry: as for open_node, and B holds the vertices not yet
//   branched on; S->scan[s] is the first word of B that may be non-zero.
// What it does: when a larger best was recorded (below, or by this node)
//   since B was taken, the untried candidates must now beat more: B is
//   taken afresh (and the node closes when none can). Then the lowest
//   vertex v of B: the set plus
//   v (recorded when larger than the best; at S->stop the search is done),
//   and v leaves the candidates and B, so that every later branch of the
//   node looks only at sets without it. v's neighbours among the untried
//   candidates go to buffer s + 1, and the child node is opened there.
//   When B is spent, the candidates left cannot win: the node closes.
// Returns true when a child was opened at s + 1 (or S->done was set), false
//   when the node at s is closed.
// State written: buffers s and s + 1 of S->cand and S->branch, S->clique[s],
//   S->best, S->best_size, S->done, the node state at s and s + 1.
static bool next_branch(SearchState* S, int s) {
  const int words = S->words;
  word_t* p = S->cand + static_cast<std::size_t>(s) * words;
  word_t* b = S->branch + static_cast<std::size_t>(s) * words;
  const int lo = S->lo[s], hi = S->hi[s];
  for (;;) {
    if (S->best_size != S->seen[s]) {
      S->seen[s] = S->best_size;
      S->scan[s] = lo;
      if (branch_set(S, p, lo, hi, S->best_size + 1 - s, b) < 0) return false;
    }
    int w = S->scan[s];
    while (w <= hi && b[w] == 0) ++w;
    S->scan[s] = w;
    if (w > hi) return false;
    const int v = (w << 6) | lowest_bit(b[w]);
    const word_t bit = word_t(1) << (v & 63);
    b[w] &= ~bit;
    p[w] &= ~bit;
    word_t* child = p + words;
    const word_t* a = S->adj + static_cast<std::size_t>(v) * words;
    int clo = -1, chi = -1;
    for (int i = lo; i <= hi; ++i) {
      child[i] = p[i] & a[i];
      if (child[i]) {
        if (clo < 0) clo = i;
        chi = i;
      }
    }
    S->clique[s] = v;
    if (s + 1 > S->best_size) {
      S->best_size = s + 1;
      std::memcpy(S->best, S->clique, sizeof(int) * static_cast<std::size_t>(s + 1));
      if (S->best_size >= S->stop) {
        S->done = true;
        return true;
      }
    }
    // A child that cannot win is closed at once; then the next branch
    // (with B taken afresh first if the best grew).
    if (clo >= 0 && open_node(S, s + 1, clo, chi)) return true;
  }
}

// Counts a search step and polls for an interrupt every kPollEvery steps.
static inline void tick(SearchState* S) {
  if (++S->ticks >= kPollEvery) {
    S->ticks = 0;
    S->poll();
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
static int branch_set(SearchState* S, const word_t* p, int lo, int hi, int need,
                      word_t* b) {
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
  const int words = S->words;
  word_t* queue = S->queue;
  int top = hi;
  for (int colour = 1; colour < need; ++colour) {
    for (int w = lo; w <= top; ++w) queue[w] = b[w];
    int qt = top;
    if (S->single) {
      // Started from a row with one conflicting symbol, the class can only
      // gather rows that share that symbol: it becomes the whole symbol
      // class, the best colour class when many entries are missing.
      int sw = top;
      while (sw >= lo && (b[sw] & S->single[sw]) == 0) --sw;
      if (sw >= lo) {
        const int hb = highest_bit(b[sw] & S->single[sw]);
        b[sw] &= ~(word_t(1) << hb);
        queue[sw] &= ~(word_t(1) << hb);
        const word_t* a = S->adj + static_cast<std::size_t>((sw << 6) | hb) * words;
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
      const word_t* a = S->adj + static_cast<std::size_t>((qt << 6) | hb) * words;
      for (int w = lo; w <= qt; ++w) queue[w] &= ~a[w];
    }
    while (top >= lo && b[top] == 0) --top;
    if (top < lo) return -1;
  }
  int size = 0;
  for (int w = lo; w <= top; ++w) size += count_bits(b[w]);

  int pick = -1;
  // 64-bit: pop * missing may pass INT_MAX.
  const std::int64_t many = static_cast<std::int64_t>(size + need - 1) * S->n;
  for (int c = 0; c < S->nwalk_cols; ++c) {
    const int j = S->walk_cols[c];
    if (static_cast<std::int64_t>(pop) * S->nmissing[j] >= many) continue;
    const int units = column_units(S, p, lo, hi, j, need, size);
    if (units < 0) return -1;
    if (units < size) {
      size = units;
      pick = j;
    }
  }
  if (pick >= 0) column_units(S, p, lo, hi, pick, need, -1, b);
  return size;
}

// Walks the candidates p (words lo..hi) in column j: the classes met, with
// their sizes, and the missing entries. Returns -1 when the classes plus
// the missing entries are fewer than `need`, else the size of the column's
// branching set (see branch_set), or `limit` when it is no smaller than
// that. With b given (limit unused), also writes the set into b.
static int column_units(SearchState* S, const word_t* p, int lo, int hi, int j,
                        int need, int limit, word_t* b) {
  const int* cl = S->cls + static_cast<std::size_t>(j) * S->n;
  const unsigned walk = next_walk(S);
  int missing = 0, met = 0;
  for (int w = lo; w <= hi; ++w)
    for (word_t bits = p[w]; bits; bits &= bits - 1) {
      const int q = cl[(w << 6) | lowest_bit(bits)];
      if (q < 0) {
        ++missing;
      } else if (S->stamp[q] != walk) {
        S->stamp[q] = walk;
        S->csize[q] = 1;
        S->met[met++] = q;
      } else {
        ++S->csize[q];
      }
    }
  const int slack = met + missing - need;
  if (slack < 0) return -1;
  // The slack + 1 smallest units: missing rows first, then whole classes.
  const int take = slack + 1;
  const int extra = take > missing ? take - missing : 0;  // classes, < met
  int size = take < missing ? take : missing;
  if (extra > 0) {
    const int* csize = S->csize;
    std::nth_element(S->met, S->met + (extra - 1), S->met + met,
                     [csize](int x, int y) { return csize[x] < csize[y]; });
    for (int i = 0; i < extra; ++i) size += csize[S->met[i]];
  }
  if (!b) return size < limit ? size : limit;

  // The chosen classes get a stamp of their own; then one more walk.
  const unsigned chosen = next_walk(S);
  for (int i = 0; i < extra; ++i) S->stamp[S->met[i]] = chosen;
  int rows_missing = take < missing ? take : missing;
  for (int w = lo; w <= hi; ++w) {
    word_t keep = 0;
    for (word_t bits = p[w]; bits; bits &= bits - 1) {
      const int low = lowest_bit(bits);
      const int q = cl[(w << 6) | low];
      if (q < 0 ? rows_missing-- > 0 : S->stamp[q] == chosen)
        keep |= word_t(1) << low;
    }
    b[w] = keep;
  }
  return size;
}

// A fresh stamp value for a column walk; on wrap-around, clears the stamps
// so that no old value can match again.
static inline unsigned next_walk(SearchState* S) {
  if (++S->walk == 0) {
    std::memset(S->stamp, 0, sizeof(unsigned) * static_cast<std::size_t>(S->nstamp));
    S->walk = 1;
  }
  return S->walk;
}

// Writes into out[0 .. total - 1] the lexicographically first ascending
// list of `total` pairwise disjoint rows among the candidates in buffer 0 of
// S->cand (all words valid), given wit[0 .. total - 1], some such set. The
// first row is the smallest u from which a set of `total` can start, that
// is, whose later neighbours among the candidates hold total - 1 disjoint
// rows; the witness's smallest row qualifies, so only the rows below it
// need a search, each a branch-and-bound search for existence; the rest of
// the list follows in the same way among u's later neighbours, with the
// witness the search found (or the old one, less its smallest row).
static void lex_first(SearchState* S, int total, int* wit, int* out) {
  const int words = S->words;
  int lo = 0, hi = words - 1;
  for (int level = 0; level < total; ++level) {
    word_t* p = S->cand + static_cast<std::size_t>(level) * words;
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
        tick(S);
        if (m == 1) {
          chosen = u;
          break;
        }
        int clo = -1, chi = -1;
        later_neighbours(S, p, u, hi, child, &clo, &chi);
        if (clo < 0) continue;
        S->clique[level] = u;
        if (search(S, level + 1, clo, chi, level + m - 1, level + m) == level + m) {
          chosen = u;
          std::memcpy(wit, S->best + level + 1, sizeof(int) * static_cast<std::size_t>(m - 1));
          break;
        }
      }
    }
    if (chosen < 0) {
      chosen = wmin;
      wit[at] = wit[m - 1];
    }
    out[level] = chosen;
    S->clique[level] = chosen;
    later_neighbours(S, p, chosen, hi, child, &lo, &hi);
  }
}

// child <- the candidates of p above u that are adjacent to u, over the
// words from u's word to hi; *clo, *chi get its first and last non-zero
// words (-1 when it is empty).
static void later_neighbours(const SearchState* S, const word_t* p, int u,
                             int hi, word_t* child, int* clo, int* chi) {
  const word_t* a = S->adj + static_cast<std::size_t>(u) * S->words;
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

}  // namespace lorvex
