// The invalid tuples of a constraint model: for every set U of constrained
// factors with 1 <= |U| <= t (sizes ascending, lexicographic within a size),
// the assignments of U that no valid run holds.
//
// An assignment of U is invalid at once when its projection on U minus one
// factor is invalid (the previous size's answer, looked up by the rank of
// that set). A set that meets two components needs nothing more: its part on
// each component is a proper subset, so an invalid part already shows in a
// projection. Within one component, the assignments that a valid run found
// earlier holds are valid; each remaining one is decided by the complete
// search (constraints.h), and a valid run it finds is kept as a witness for
// the sets that follow. After the sets of one factor, the values no valid
// run holds are excluded at the search's root for good.
//
// A tuple's code is sum d_i * m_i over the factors of U in increasing
// order, m_0 = 1 and m_{i+1} = m_i * vs[U_i]: the first factor is the least
// significant digit.
//
// Results go to a stream of records per size, one per set with an invalid
// assignment: its u factors (0-based), the number n of invalid codes, then
// the n codes, increasing. The stream is written into a buffer of the
// caller's; when the next record does not fit, the scan stops before that set
// and resumes with it once the caller has given more room.
//
// Plain C++ over plain arrays: no R object, no allocation, nothing that throws;
// the search polls through its callback.
#ifndef LORVEX_CONSTRAINT_TUPLES_H
#define LORVEX_CONSTRAINT_TUPLES_H

#include "constraints.h"

#include <cstddef>
#include <cstdint>

namespace lorvex {

enum class ScanStatus {
  done,        // every set of the size is written
  full,        // the next record does not fit in the buffer
  limit,       // the next record passes the caller's budget of codes
  interrupted  // the poll stopped the search
};

struct TupleScan {
  const ConstraintModel* m;
  ConstraintSearch* S;
  int t;                     // largest set size
  int u;                     // size being scanned
  bool more;                 // pos holds a set not yet written
  int* pos;                  // t: the current set, as positions in m->cfac
  int* sub;                  // t: positions of a projection
  int* place;                // t: place values of the current set
  std::int64_t* binom;       // (nc + 1) * (t + 1): C(n, r) at n * (t + 1) + r
  std::int64_t* prev_at;     // C(nc, u - 1): offset of a set's count in prev, -1
  const int* prev;           // the stream of size u - 1
  unsigned char* st;         // tuple space: 0 open, 1 invalid, 2 valid
  int* partial;              // k: the run searched for, -1 open
  int* run;                  // k: a witness
  int* wpool;                // wcap runs per component, by comp_f position
  int* wcount;               // ncomp: witnesses kept per component
  int wcap;                  // witnesses kept at most per component
  int sets_since_poll;       // sets scanned since the last poll
};

// Sizes for a scan up to size t (1 <= t): the largest tuple space of a set
// of at most t constrained factors and the entries of the rank index. False
// when the tuple space passes 2^31 - 1 (*why = 1) or the index passes 2^28
// entries (*why = 2).
bool tuple_scan_size(const ConstraintModel& m, int t, std::int64_t* tspace,
                     std::int64_t* nindex, int* why);
// Bytes of memory tuple_scan_init carves, for wcap witnesses per component.
std::size_t tuple_scan_bytes(const ConstraintModel& m, int t,
                             std::int64_t tspace, std::int64_t nindex,
                             int wcap);
// Carves the scan from mem; S must be initialised and feasible.
void tuple_scan_init(TupleScan& T, const ConstraintModel& m,
                     ConstraintSearch& S, int t, int wcap, void* mem);
// Starts size u (1 .. t) over the previous size's complete stream (ignored
// for u = 1). For u = 2 the invalid values it lists are excluded at the
// search's root.
void tuple_scan_level(TupleScan& T, int u, const int* prev,
                      std::int64_t prev_len);
// Writes records from the current set on into out[*len .. cap), advancing
// *len; *codes_left is the caller's budget of codes, lowered by each record.
ScanStatus tuple_scan_run(TupleScan& T, int* out, std::int64_t cap,
                          std::int64_t* len, double* codes_left);

}  // namespace lorvex

#endif
