// The disjointness graph of a symbol matrix and the bounds taken from it,
// for the largest set of pairwise disjoint rows (maxclique_disjoint.cpp).
//
// Two rows are disjoint when no column holds the same non-missing symbol in
// both; the rows are the vertices, joined when disjoint. Each column's
// symbols are numbered into classes (the rows sharing a symbol); the graph
// is built bit-parallel from the classes, one bitset row per vertex: a row's
// neighbours are the complement of the union of its classes.
//
// Bounds on a largest clique: a greedy clique from below; from above the
// largest degree + 1, the colours of a greedy colouring, and the column
// bound, for the tightest column its distinct symbols plus its missing
// entries (disjoint rows use each symbol of a column once at most).
//
// Plain C++ over plain arrays: nothing here sees an R object, allocates,
// throws or calls into R but through the poll callback the caller hands over,
// which may not return; every frame it can cross holds plain data only.
#ifndef LORVEX_DISJOINT_GRAPH_H
#define LORVEX_DISJOINT_GRAPH_H

#include <cstddef>
#include <cstdint>

namespace lorvex {

typedef std::uint64_t word_t;

inline int lowest_bit(word_t b) { return __builtin_ctzll(b); }
inline int highest_bit(word_t b) { return 63 - __builtin_clzll(b); }

// Inline population count: the portable build has no popcnt instruction,
// and the library call it would otherwise make costs more than this.
inline int count_bits(word_t b) {
  b = b - ((b >> 1) & 0x5555555555555555ULL);
  b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
  b = (b + (b >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<int>((b * 0x0101010101010101ULL) >> 56);
}

// Classes of more rows than this get a bitset in the graph build and are
// ORed into their members' rows; smaller ones mark their pairs one by one
// (s * (s - 1) bit writes beat s * words word ORs only for small s).
const int kPairwiseClass = 24;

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

// Numbers the symbols of every column of `cells` (col->n rows, col->k
// columns, column after column; `na` marks a missing entry) into col.
// Scratch: map (n entries), count (n + 1), keys (n). Polls once a column.
void group_columns(const int* cells, int na, Columns* col, int* map,
                   int* count, word_t* keys, void (*poll)());

// Builds the graph into adj (n rows of `words` words) from the classes.
// Scratch: classbits (nslots bitsets, nslots at least col->max_big), src
// (k entries), count (n + 1), members (n). Polls once a batch of columns.
void build_graph(const Columns* col, word_t* adj, int words,
                 word_t* classbits, int nslots, std::size_t* src,
                 int* count, int* members, void (*poll)());

// The column bound on any set of pairwise disjoint rows.
int column_bound(const Columns* col);

// Marks in `single` (words) the rows with exactly one symbol that some
// other row shares in its column; returns whether there is any. Scratch:
// count (n + 1), nsym (n).
bool single_symbol_rows(const Columns* col, int* count, int* nsym,
                        word_t* single, int words);

// Degrees of all vertices into degree (n); returns the largest.
int degrees(const word_t* adj, int n, int words, int* degree);
// The smallest degree (n for an empty graph).
int min_degree(const int* degree, int n);

// Colours of a greedy colouring of the whole graph, counted up to `most`.
// single: as from single_symbol_rows, or null. Scratch: left, queue (words).
int colour_bound(const word_t* adj, int n, int words, int most,
                 const word_t* single, word_t* left, word_t* queue);

// A greedy clique of at most `most` vertices into out; returns its size.
// Scratch: cand (words).
int greedy_clique(const word_t* adj, int n, int words, const int* degree,
                  int most, word_t* cand, int* out);

// True when the distinct zero-based seeds are pairwise disjoint.
bool seeds_disjoint(const word_t* adj, int words, const int* seed,
                    int nseed);

// The answer when every pair of rows is disjoint: the seeds in their order,
// then the lowest other rows, `size` rows in all, into out.
void fill_all_disjoint(int n, int size, const int* seed, int nseed,
                       const int* sorted_seed, int* out);

// Sets the n bits of a bitset of `words` words, and clears those past n.
void set_all(word_t* bits, int n, int words);

}  // namespace lorvex

#endif
