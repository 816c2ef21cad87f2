// Constraint models: forbidden combinations of values, and a complete search
// that decides whether a partial run can be completed to a valid run.
//
// A model has k factors with vs[j] >= 1 values each and nf forbidden
// combinations; a combination names one value of each of some factors (at
// least one). A complete run is valid when it holds no combination's named
// values all at once; a partial run (some entries open) is extendable when
// some valid complete run agrees with its fixed entries. The constrained
// factors are those some combination names; they fall into connected
// components (factors linked by sharing a combination), and a partial run is
// extendable exactly when its part on each component is, since no
// combination reaches across two components and an unconstrained factor
// takes any value.
//
// The search is backtracking with forward checking over the combinations
// (nogoods): assigning a value counts, for every combination naming it, the
// named values now held; a combination none of whose named values is
// excluded and all but one held excludes the last one from its factor's
// domain, and an emptied domain backtracks. The factor with the smallest
// domain is taken next, and only the factors of one component are searched
// at a time. Each value is tried from a random start in its factor's range,
// so that the witnesses found for different questions differ and each one
// answers many later questions (constraint_tuples.h).
//
// Plain C++ over plain arrays: nothing here sees an R object, allocates, throws
// or calls back into R but through the poll callback, which returns true to
// stop the search. The caller supplies every array, sized by the functions
// below; every frame holds plain data only.
#ifndef LORVEX_CONSTRAINTS_H
#define LORVEX_CONSTRAINTS_H

#include <cstddef>
#include <cstdint>

namespace lorvex {

// The model in index form. Built by constraint_model_build into one int
// array of constraint_model_ints() entries.
struct ConstraintModel {
  int k;              // factors
  const int* vs;      // k: values per factor
  int nf;             // forbidden combinations
  int nlit;           // named values over all combinations
  int* lit_start;     // nf + 1: combination c names lits lit_start[c] ..
  int* lit_f;         // nlit: factor of each named value, increasing in c
  int* lit_v;         // nlit: the value
  int nvals;          // values of the constrained factors
  int* voff;          // k: first value index of a constrained factor, -1
  int* fac_of;        // nvals: factor of each value index
  int* occ_start;     // nvals + 1: combinations naming value index g are
  int* occ_c;         // nlit:      occ_c[occ_start[g] .. occ_start[g+1])
  int nc;             // constrained factors
  int* cfac;          // nc: the constrained factors, increasing
  int* comp_of;       // k: component of a constrained factor, -1
  int* cpos;          // k: position of a factor within its component
  int ncomp;          // components
  int* comp_start;    // ncomp + 1: component c holds comp_f[comp_start[c] ..
  int* comp_f;        // nc: factors by component, increasing within one
};

// Scans the nf x k matrix forbid (column after column; entries equal to na
// are not named) for the counts the model needs. Returns false when the
// constrained factors have more than 2^28 values in all; otherwise
// sets *ints to the entries of the model's int array.
bool constraint_model_size(int k, const int* vs, int nf, const int* forbid,
                           int na, std::size_t* ints);
// Builds the model into mem (constraint_model_size's *ints entries). The
// entries of forbid must be na or in 0 .. vs[j] - 1, and every row must
// name at least one factor; vs is kept by pointer.
void constraint_model_build(ConstraintModel& m, int k, const int* vs, int nf,
                            const int* forbid, int na, int* mem);

// The first combination (0-based) whose named values the run's fixed
// entries all hold, or -1. run: k entries, negative = open.
int constraint_violated(const ConstraintModel& m, const int* run);

enum class Extend { yes, no, interrupted };

// Search state. constraint_search_init carves it from caller memory and
// sets the root state: every value of every factor alive, but those that a
// combination of one named value excludes. Between calls the state is
// always back at the root; the root only grows by constraint_exclude_value.
struct ConstraintSearch {
  const ConstraintModel* m;
  int* asg;               // k: assigned value, -1
  unsigned char* dead;    // nvals: 1 when the value is excluded
  int* dsz;               // k: values alive of a constrained factor
  int* nmatch;            // nf: named values held by the assignment
  int* nsat;              // nf: named values excluded
  int* trail;             // nvals + k: exclusions (index) and assignments (~index)
  int top;                // entries in the trail
  int base;               // trail entries of the root, never undone
  int* dvar;              // nc + 1 per depth: the factor branched on
  int* diter;             //   values tried so far
  int* dstart;            //   first value tried
  int* dmark;             //   trail top before the depth's assignment
  bool root_failed;       // a factor has no value alive at the root
  unsigned char* comp_ok; // ncomp: 1 when the component has a valid run
  int* comp_wit;          // nc: a valid run of each component, by comp_f
  std::uint64_t rng;      // xorshift state for the value order
  unsigned ticks;         // search nodes since the last poll
  bool (*poll)(void*);    // interrupt poll: true stops the search; may be null
  void* poll_ctx;
};

// Bytes of memory constraint_search_init carves (8-byte aligned start).
std::size_t constraint_search_bytes(const ConstraintModel& m);
// Carves the state from mem and sets up the root state; then settles each
// component's feasibility and a witness of it. Returns interrupted when the
// poll stopped it (the state is then unusable).
Extend constraint_search_init(ConstraintSearch& S, const ConstraintModel& m,
                              void* mem, bool (*poll)(void*), void* poll_ctx);
// Whether every component has a valid run (after constraint_search_init).
bool constraint_feasible(const ConstraintSearch& S);

// Whether the partial run (k entries, negative = open, fixed entries in
// range) can be completed to a valid run; on yes, witness (k entries, may
// be null) receives one, with 0 in the open unconstrained entries.
Extend constraint_extendable(ConstraintSearch& S, const int* partial,
                             int* witness);
// The same question for component c only: fixed entries of factors outside
// it are ignored, and only the component's entries of witness are written.
Extend constraint_extend_component(ConstraintSearch& S, int c,
                                   const int* partial, int* witness);

// Excludes value a of constrained factor f at the root for good: the caller
// knows that no valid run holds it. Later searches prune with it.
void constraint_exclude_value(ConstraintSearch& S, int f, int a);

}  // namespace lorvex

#endif
