// Greedy construction of one row over a coverage state: start from a tuple
// no row shows yet (one that agrees with the row's fixed entries), then give
// the open columns, in random order, the symbol that newly covers the most
// tuples together with the entries already set (ties at random); keep the
// best of several such candidates. Used to fill the open entries of
// existing rows and to build new rows. Plain C++ over plain arrays.
#ifndef LORVEX_ROW_BUILDER_H
#define LORVEX_ROW_BUILDER_H

#include "cover_state.h"
#include "constraints.h"
#include "rng.h"

#include <cstddef>
#include <cstdint>

namespace lorvex {

// Scratch for the builder, sized for the state's k columns and t, and for
// the largest symbol count vmax.
struct RowBuilder {
  int* cand;             // k: the candidate being built
  int* order;            // k: open columns in the order they are set
  std::int64_t* gain;    // vmax: gains of one column's symbols
  double* density;       // vmax: densities of one column's symbols
  int* free_pos;         // t: positions of a set still open in the row
  unsigned char* needed; // k: columns of a tuple only the row shows
  // With marg, the open columns are chosen by density: a set whose other
  // columns are not all set yet counts the share of its uncovered tuples
  // that agree with the row's choices so far, rather than nothing. Set s
  // keeps its marginals at marg[marg_off[s] ..]: for each position p in
  // turn, vs[cols[p]] entries, entry a holding the uncovered tuples of s
  // with symbol a at p. count_marginals() fills them from the counts;
  // uncount_row() keeps them up to date as a new row is placed.
  int* marg;
  std::int64_t* marg_off;  // nsets + 1
  // With weight (k entries), the first candidate sets the open columns in
  // descending order of weight rather than at random.
  std::int64_t* weight;
  // With forbid, every candidate is a valid run: the seed and each symbol
  // of a constrained column are taken only while the row so far can still
  // be completed (witness holds such a completion; a symbol that differs
  // from it is put to the complete search), and place_row() gives a value
  // to every open entry that is not free. Null: no constraint.
  const ConstraintModel* forbid;
  ConstraintSearch* fs;  // the complete search over forbid
  int* witness;          // k: a valid completion of the candidate so far
  int* trial;            // k: the search's completion of a trial
  int* tmpl_witness;     // k: a valid completion of the template
  unsigned char* fill;   // k
};

// Sets b.marg_off from the state's sets (nsets + 1 entries).
void marginal_offsets(const CoverState& st, RowBuilder& b);
// Fills b.marg from the state's counts, in O(t) per tuple.
void count_marginals(const CoverState& st, RowBuilder& b);
// Takes out of b.marg the tuples a row just placed covers alone (those it
// newly covered, for a row new to the state), in O(C(k, t) t).
void uncount_row(const CoverState& st, RowBuilder& b, const int* row,
                 std::ptrdiff_t stride);

// The best of ncand candidates (ncand >= 1) for template tmpl (k entries,
// stride 1; negative entries are open), written to best with every open
// entry set. Returns its gain: the uncovered tuples it would newly cover,
// tuples the template already shows aside; -1 when, under constraints, the
// template cannot be completed to a valid run. The first candidate starts from
// a set with the most uncovered tuples, the others from random sets.
std::int64_t best_row(const CoverState& st, RowBuilder& b, Rng& rng,
                      const int* tmpl, int ncand, int* best);

// Writes into a row already in the state (stride apart) the entries of
// `best` at the row's open positions, then, with prune, opens again (sets to
// na) those written entries that no tuple shown by this row alone needs,
// and under constraints writes back those that are then not free. Returns
// the number of written entries kept.
int place_row(CoverState& st, RowBuilder& b, int* row, std::ptrdiff_t stride,
              const int* best, bool prune, int na);

}  // namespace lorvex

#endif
