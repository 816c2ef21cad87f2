// The searches for the largest set of pairwise disjoint rows
// (maxclique_disjoint.cpp), over the disjointness graph of
// disjoint_graph.h: the answer is a clique of it.
//
//  1. Phase one finds T = min(target, M), M the size of a largest clique,
//     and a witness set of T rows. A greedy clique gives a lower bound;
//     min(target, N, max degree + 1, greedy colours, column bound) an upper
//     one (the caller's `upper`). When the two differ, a branch-and-bound
//     search settles T.
//  2. Phase two builds the lexicographically smallest ascending list of T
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
// Plain C++ over plain arrays: nothing here sees an R object, allocates or
// throws (std::nth_element on integers is the only library algorithm
// used). The searches call the state's poll callback every few thousand
// steps, so that a user can interrupt a long search; it may not return, so
// every frame it can cross holds plain data only.
#ifndef LORVEX_CLIQUE_SEARCH_H
#define LORVEX_CLIQUE_SEARCH_H

#include "disjoint_graph.h"

namespace lorvex {

// Search state. The caller sets the graph, the column classes, the scratch
// pointers and the poll callback; search_disjoint_rows resets the rest
// before any search reads it. Plain data: it may live in a frame that the
// poll callback jumps over.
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

// Both phases. The graph in S has a pair of non-disjoint rows; `upper`
// (>= 1) bounds min(target, M) from above, and the per-depth buffers of S
// hold upper + 2 bitsets (cand, branch, lo, hi, scan, seen) or upper + 1
// rows (clique, best); degree: the vertex degrees; wit: upper + 1 rows of
// scratch; seed: nseed distinct zero-based rows in the caller's order.
// Writes the zero-based answer into out (room for min(target, n) rows, and
// for the seeds) and returns its length T.
int search_disjoint_rows(SearchState* S, const int* degree, int upper,
                         const int* seed, int nseed, int* wit, int* out);

}  // namespace lorvex

#endif
