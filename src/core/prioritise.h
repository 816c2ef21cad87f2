// Prioritisation (prioritise_glue.cpp holds the entry): the rows of a
// suite reordered greedily so that each next row covers the most tuples no
// earlier row covers, several strengths weighed together. See
// prioritise.cpp. The entry takes every array below from R_alloc.
#ifndef LORVEX_PRIORITISE_H
#define LORVEX_PRIORITISE_H

#include "cover_state.h"
#include "progress_hook.h"

#include <cstdint>

using mask_word = std::uint64_t;

// The search's view of one strength.
struct StrengthPart {
  lorvex::CoverState st;
  double weight;
  int* gain;                // n: tuples each row would newly cover
  std::int64_t* binom;      // (k + 1) * (t + 1): C(a, b) at a * (t + 1) + b,
                            // saturated; exact up to C(k, t)
  int* fresh_list;          // nsets: those sets, ascending
  int nfresh;
  int nold;                 // sets the pick shows that were covered before it
  int* idx;                 // t: subset positions while enumerating
  std::int64_t* part;       // t + 1: partial rank sums while enumerating
  // The sets of fresh_list by their first t - 1 columns: for set s with
  // last column c, bit c of the mask at prefix_of[s] (`words` words each).
  // All zero between picks.
  mask_word* by_prefix;
  int* prefix_of;           // nsets: rank of each set's first t - 1 columns
};

// The rows, the parts and shared scratch.
struct Search {
  const int* xr;            // n x k, row-major
  int n;
  int k;
  int words;                // mask words per column mask
  int nparts;
  StrengthPart* parts;
  const int* x;             // n x k, column-major (the R matrix)
  int* agree_cols;          // k: columns where a row and the pick agree
  int* pick_cols;           // k: the pick's columns holding a symbol
};

// C(a, b) for a <= k, b <= t into binom ((k + 1) * (t + 1) entries, row
// width t + 1), saturated at 2^62.
void binomial_table(std::int64_t* binom, int k, int t);

// The rest of part p once its state, binom, prefix_of and gain are taken:
// each set's prefix rank, and every row's first gain: in the empty state a
// row newly covers one tuple in each set where it holds no NA. x is the
// n x k suite, column-major.
void part_tables(StrengthPart& p, const int* x, int n, int k);

// Picks rows greedily until no row covers anything new, writing the picks
// (zero-based) to order and the tuples each newly covers, per strength, to
// gains (column i for part i, n rows). Returns the number of picks. live
// takes n entries, masks n * words. Reports picks to the hook, polling
// after each report but the last and every few thousand rows lowered.
int greedy_order(Search& sr, int* order, double* gains, int* live,
                 mask_word* masks, ProgressHook hook);

#endif
