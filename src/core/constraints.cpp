#include "constraints.h"

#include <cstring>

namespace lorvex {

namespace {

// Search nodes between two polls: a node costs a pass over the component's
// factors and the combinations of one value, so polls come every few
// milliseconds at most on the largest models.
constexpr unsigned kPollEvery = 4096;

// Takes n objects of T from the cursor, 8-byte aligned.
template <typename T>
T* carve(char*& cur, std::size_t n) {
  T* p = reinterpret_cast<T*>(cur);
  cur += (n * sizeof(T) + 7) & ~static_cast<std::size_t>(7);
  return p;
}

inline std::uint64_t next_random(std::uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

}  // namespace

bool constraint_model_size(int k, const int* vs, int nf, const int* forbid,
                           int na, std::size_t* ints) {
  std::size_t nlit = 0;
  std::int64_t nvals = 0;
  for (int j = 0; j < k; ++j) {
    const int* col = forbid + static_cast<std::ptrdiff_t>(j) * nf;
    std::size_t named = 0;
    for (int i = 0; i < nf; ++i) named += col[i] != na;
    nlit += named;
    if (named) nvals += vs[j];
  }
  // Value indices and the trail (nvals + k entries) are ints; the per-value
  // arrays are kept to a size no sensible model comes near.
  if (nvals > (std::int64_t{1} << 28)) return false;
  const std::size_t K = static_cast<std::size_t>(k);
  const std::size_t F = static_cast<std::size_t>(nf);
  const std::size_t V = static_cast<std::size_t>(nvals);
  *ints = (F + 1) + 2 * nlit + K + V + (V + 1) + nlit + K + K + K + K +
          (K + 1) + K;
  return true;
}

namespace {

// The combinations' literals, the constrained factors' value indices and
// the combinations naming each value; returns the memory not yet used.
int* build_literals(ConstraintModel& m, int k, const int* vs, int nf,
                    const int* forbid, int na, int* mem) {
  m.k = k;
  m.vs = vs;
  m.nf = nf;
  m.lit_start = mem;
  mem += nf + 1;
  // Literals row by row, factors increasing within a row.
  int nlit = 0;
  for (int i = 0; i < nf; ++i) {
    m.lit_start[i] = nlit;
    for (int j = 0; j < k; ++j)
      nlit += forbid[i + static_cast<std::ptrdiff_t>(j) * nf] != na;
  }
  m.lit_start[nf] = nlit;
  m.nlit = nlit;
  m.lit_f = mem;
  mem += nlit;
  m.lit_v = mem;
  mem += nlit;
  for (int i = 0; i < nf; ++i) {
    int p = m.lit_start[i];
    for (int j = 0; j < k; ++j) {
      const int v = forbid[i + static_cast<std::ptrdiff_t>(j) * nf];
      if (v == na) continue;
      m.lit_f[p] = j;
      m.lit_v[p] = v;
      ++p;
    }
  }
  // Constrained factors and their value indices.
  m.voff = mem;
  mem += k;
  for (int j = 0; j < k; ++j) m.voff[j] = -1;
  for (int p = 0; p < nlit; ++p) m.voff[m.lit_f[p]] = 0;
  int nvals = 0, nc = 0;
  for (int j = 0; j < k; ++j) {
    if (m.voff[j] < 0) continue;
    m.voff[j] = nvals;
    nvals += vs[j];
    ++nc;
  }
  m.nvals = nvals;
  m.nc = nc;
  m.fac_of = mem;
  mem += nvals;
  for (int j = 0; j < k; ++j)
    if (m.voff[j] >= 0)
      for (int a = 0; a < vs[j]; ++a) m.fac_of[m.voff[j] + a] = j;
  // Occurrences: a counting sort of the literals by value index.
  m.occ_start = mem;
  mem += nvals + 1;
  m.occ_c = mem;
  mem += nlit;
  std::memset(m.occ_start, 0, sizeof(int) * (static_cast<std::size_t>(nvals) + 1));
  for (int p = 0; p < nlit; ++p) ++m.occ_start[m.voff[m.lit_f[p]] + m.lit_v[p] + 1];
  for (int g = 0; g < nvals; ++g) m.occ_start[g + 1] += m.occ_start[g];
  for (int c = 0; c < nf; ++c)
    for (int p = m.lit_start[c]; p < m.lit_start[c + 1]; ++p) {
      const int g = m.voff[m.lit_f[p]] + m.lit_v[p];
      // occ_start[g] serves as the cursor and is shifted back below.
      m.occ_c[m.occ_start[g]++] = c;
    }
  for (int g = nvals; g > 0; --g) m.occ_start[g] = m.occ_start[g - 1];
  m.occ_start[0] = 0;
  return mem;
}

// The constrained factors and their components, numbered by their smallest
// factor.
void build_components(ConstraintModel& m, int* mem) {
  const int k = m.k, nf = m.nf;
  m.cfac = mem;
  mem += k;
  for (int j = 0, i = 0; j < k; ++j)
    if (m.voff[j] >= 0) m.cfac[i++] = j;
  // Components by union-find over the factors of each combination; parent
  // lives in comp_of until the components are numbered.
  m.comp_of = mem;
  mem += k;
  int* parent = m.comp_of;
  for (int j = 0; j < k; ++j) parent[j] = j;
  auto find = [parent](int x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  for (int c = 0; c < nf; ++c)
    for (int p = m.lit_start[c] + 1; p < m.lit_start[c + 1]; ++p) {
      const int a = find(m.lit_f[m.lit_start[c]]), b = find(m.lit_f[p]);
      if (a != b) parent[a < b ? b : a] = a < b ? a : b;
    }
  m.cpos = mem;
  mem += k;
  int* root_comp = m.cpos;  // component number of a root, before cpos
  for (int j = 0; j < k; ++j) root_comp[j] = -1;
  int ncomp = 0;
  // A root is the smallest factor of its set, so roots come first in order.
  for (int j = 0; j < k; ++j) {
    if (m.voff[j] < 0) continue;
    const int r = find(j);
    if (root_comp[r] < 0) root_comp[r] = ncomp++;
  }
  m.ncomp = ncomp;
  m.comp_start = mem;
  mem += k + 1;
  m.comp_f = mem;
  for (int c = 0; c <= ncomp; ++c) m.comp_start[c] = 0;
  for (int j = 0; j < k; ++j) {
    if (m.voff[j] < 0) continue;
    ++m.comp_start[root_comp[find(j)] + 1];
  }
  for (int c = 0; c < ncomp; ++c) m.comp_start[c + 1] += m.comp_start[c];
  // Number each factor (roots are final once every find has run).
  for (int j = 0; j < k; ++j) {
    if (m.voff[j] < 0) continue;
    parent[j] = find(j);
  }
  for (int j = 0; j < k; ++j) {
    if (m.voff[j] < 0) continue;
    const int c = root_comp[parent[j]];
    m.comp_f[m.comp_start[c]++] = j;
  }
  for (int c = ncomp; c > 0; --c) m.comp_start[c] = m.comp_start[c - 1];
  m.comp_start[0] = 0;
  // root_comp is read for every factor before cpos overwrites it.
  for (int j = 0; j < k; ++j)
    m.comp_of[j] = m.voff[j] < 0 ? -1 : root_comp[parent[j]];
  for (int j = 0; j < k; ++j) m.cpos[j] = -1;
  for (int c = 0; c < ncomp; ++c)
    for (int i = m.comp_start[c]; i < m.comp_start[c + 1]; ++i)
      m.cpos[m.comp_f[i]] = i - m.comp_start[c];
}

}  // namespace

void constraint_model_build(ConstraintModel& m, int k, const int* vs, int nf,
                            const int* forbid, int na, int* mem) {
  build_components(m, build_literals(m, k, vs, nf, forbid, na, mem));
}

int constraint_violated(const ConstraintModel& m, const int* run) {
  for (int c = 0; c < m.nf; ++c) {
    int p = m.lit_start[c];
    const int end = m.lit_start[c + 1];
    while (p < end && run[m.lit_f[p]] == m.lit_v[p]) ++p;
    if (p == end) return c;
  }
  return -1;
}

namespace {

// Excludes value index g (alive) of an unassigned or just assigned factor;
// false when its factor has no value left.
bool exclude(ConstraintSearch& S, int g) {
  const ConstraintModel& m = *S.m;
  S.dead[g] = 1;
  S.trail[S.top++] = g;
  for (int i = m.occ_start[g]; i < m.occ_start[g + 1]; ++i) ++S.nsat[m.occ_c[i]];
  return --S.dsz[m.fac_of[g]] > 0;
}

// Assigns value a to the unassigned constrained factor f and propagates:
// every other value of f is excluded, and a combination through f = a with
// no excluded named value and all but one held excludes the last one.
// False on a conflict; the caller undoes the trail either way.
bool assign(ConstraintSearch& S, int f, int a) {
  const ConstraintModel& m = *S.m;
  const int g0 = m.voff[f];
  const int g = g0 + a;
  if (S.dead[g]) return false;
  S.asg[f] = a;
  S.trail[S.top++] = ~g;
  for (int b = 0; b < m.vs[f]; ++b)
    if (b != a && !S.dead[g0 + b]) exclude(S, g0 + b);
  const int lo = m.occ_start[g], hi = m.occ_start[g + 1];
  for (int i = lo; i < hi; ++i) ++S.nmatch[m.occ_c[i]];
  for (int i = lo; i < hi; ++i) {
    const int c = m.occ_c[i];
    if (S.nsat[c] != 0) continue;
    const int len = m.lit_start[c + 1] - m.lit_start[c];
    if (S.nmatch[c] == len) return false;
    if (S.nmatch[c] != len - 1) continue;
    // The one named value not held: its factor is open (held by another
    // value it would be excluded) and the value alive.
    for (int p = m.lit_start[c]; p < m.lit_start[c + 1]; ++p) {
      const int h = m.lit_f[p];
      if (S.asg[h] == m.lit_v[p]) continue;
      if (!exclude(S, m.voff[h] + m.lit_v[p])) return false;
      break;
    }
  }
  return true;
}

void undo(ConstraintSearch& S, int mark) {
  const ConstraintModel& m = *S.m;
  while (S.top > mark) {
    const int e = S.trail[--S.top];
    if (e >= 0) {
      S.dead[e] = 0;
      ++S.dsz[m.fac_of[e]];
      for (int i = m.occ_start[e]; i < m.occ_start[e + 1]; ++i) --S.nsat[m.occ_c[i]];
    } else {
      const int g = ~e;
      S.asg[m.fac_of[g]] = -1;
      for (int i = m.occ_start[g]; i < m.occ_start[g + 1]; ++i) --S.nmatch[m.occ_c[i]];
    }
  }
}

// The open factor of component c with the fewest values alive (the first
// among equals), or -1 when every factor is assigned.
int select_factor(const ConstraintSearch& S, int c) {
  const ConstraintModel& m = *S.m;
  int best = -1, bsz = 0;
  for (int i = m.comp_start[c]; i < m.comp_start[c + 1]; ++i) {
    const int f = m.comp_f[i];
    if (S.asg[f] >= 0) continue;
    if (best < 0 || S.dsz[f] < bsz) {
      best = f;
      bsz = S.dsz[f];
      if (bsz == 1) break;
    }
  }
  return best;
}

// Depth-first search over the open factors of component c from the current
// (propagated, conflict-free) state. Depth d branches on factor dvar[d],
// trying its alive values from dstart[d] on, wrapping around; dmark[d] is
// the trail top before the depth's assignment. On yes the assignment is
// complete on c and left in place; the caller reads it and undoes.
Extend search_component(ConstraintSearch& S, int c) {
  const ConstraintModel& m = *S.m;
  int g = select_factor(S, c);
  if (g < 0) return Extend::yes;
  int d = 0;
  S.dvar[0] = g;
  S.diter[0] = 0;
  S.dstart[0] = static_cast<int>(next_random(S.rng) % static_cast<unsigned>(m.vs[g]));
  for (;;) {
    if (++S.ticks >= kPollEvery) {
      S.ticks = 0;
      if (S.poll && S.poll(S.poll_ctx)) return Extend::interrupted;
    }
    const int f = S.dvar[d], n = m.vs[f];
    int a = -1;
    while (S.diter[d] < n) {
      int v = S.dstart[d] + S.diter[d]++;
      if (v >= n) v -= n;
      if (!S.dead[m.voff[f] + v]) {
        a = v;
        break;
      }
    }
    if (a < 0) {
      if (d == 0) return Extend::no;
      --d;
      undo(S, S.dmark[d]);
      continue;
    }
    S.dmark[d] = S.top;
    if (!assign(S, f, a)) {
      undo(S, S.dmark[d]);
      continue;
    }
    g = select_factor(S, c);
    if (g < 0) return Extend::yes;
    ++d;
    S.dvar[d] = g;
    S.diter[d] = 0;
    S.dstart[d] = static_cast<int>(next_random(S.rng) % static_cast<unsigned>(m.vs[g]));
  }
}

}  // namespace

std::size_t constraint_search_bytes(const ConstraintModel& m) {
  const std::size_t K = static_cast<std::size_t>(m.k);
  const std::size_t V = static_cast<std::size_t>(m.nvals);
  const std::size_t F = static_cast<std::size_t>(m.nf);
  const std::size_t D = static_cast<std::size_t>(m.nc) + 1;
  auto r = [](std::size_t b) { return (b + 7) & ~static_cast<std::size_t>(7); };
  return r(K * 4) + r(V) + r(K * 4) + 2 * r(F * 4) + r((V + K) * 4) +
         4 * r(D * 4) + r(static_cast<std::size_t>(m.ncomp)) +
         r(static_cast<std::size_t>(m.nc) * 4) + 8;
}

Extend constraint_extend_component(ConstraintSearch& S, int c,
                                   const int* partial, int* witness) {
  const ConstraintModel& m = *S.m;
  if (S.root_failed) return Extend::no;
  // A question settled by propagation alone takes no search node: count it
  // as one, so that millions of them still poll.
  if (++S.ticks >= kPollEvery) {
    S.ticks = 0;
    if (S.poll && S.poll(S.poll_ctx)) return Extend::interrupted;
  }
  const int mark = S.top;
  Extend r = Extend::yes;
  for (int i = m.comp_start[c]; i < m.comp_start[c + 1]; ++i) {
    const int f = m.comp_f[i];
    if (partial[f] < 0) continue;
    if (!assign(S, f, partial[f])) {
      r = Extend::no;
      break;
    }
  }
  if (r == Extend::yes) r = search_component(S, c);
  if (r == Extend::yes && witness)
    for (int i = m.comp_start[c]; i < m.comp_start[c + 1]; ++i)
      witness[m.comp_f[i]] = S.asg[m.comp_f[i]];
  undo(S, mark);
  return r;
}

Extend constraint_search_init(ConstraintSearch& S, const ConstraintModel& m,
                              void* mem, bool (*poll)(void*), void* poll_ctx) {
  const std::size_t K = static_cast<std::size_t>(m.k);
  const std::size_t V = static_cast<std::size_t>(m.nvals);
  const std::size_t D = static_cast<std::size_t>(m.nc) + 1;
  char* cur = reinterpret_cast<char*>(mem);
  S.m = &m;
  S.asg = carve<int>(cur, K);
  S.dead = carve<unsigned char>(cur, V);
  S.dsz = carve<int>(cur, K);
  S.nmatch = carve<int>(cur, static_cast<std::size_t>(m.nf));
  S.nsat = carve<int>(cur, static_cast<std::size_t>(m.nf));
  S.trail = carve<int>(cur, V + K);
  S.dvar = carve<int>(cur, D);
  S.diter = carve<int>(cur, D);
  S.dstart = carve<int>(cur, D);
  S.dmark = carve<int>(cur, D);
  S.comp_ok = carve<unsigned char>(cur, static_cast<std::size_t>(m.ncomp));
  S.comp_wit = carve<int>(cur, static_cast<std::size_t>(m.nc));
  S.rng = 0x9e3779b97f4a7c15ULL;
  S.ticks = 0;
  S.poll = poll;
  S.poll_ctx = poll_ctx;
  S.top = 0;
  S.root_failed = false;
  for (int j = 0; j < m.k; ++j) {
    S.asg[j] = -1;
    S.dsz[j] = m.vs[j];
  }
  std::memset(S.dead, 0, V);
  for (int c = 0; c < m.nf; ++c) S.nmatch[c] = S.nsat[c] = 0;
  // A combination of one named value excludes it at the root.
  for (int c = 0; c < m.nf; ++c) {
    if (m.lit_start[c + 1] - m.lit_start[c] != 1) continue;
    const int p = m.lit_start[c];
    const int g = m.voff[m.lit_f[p]] + m.lit_v[p];
    if (!S.dead[g] && !exclude(S, g)) S.root_failed = true;
  }
  S.base = S.top;
  for (int c = 0; c < m.ncomp; ++c) {
    S.comp_ok[c] = 0;
    if (S.root_failed) continue;
    const int mark = S.top;
    const Extend r = search_component(S, c);
    if (r == Extend::interrupted) {
      undo(S, mark);
      return r;
    }
    if (r == Extend::yes) {
      S.comp_ok[c] = 1;
      for (int i = m.comp_start[c]; i < m.comp_start[c + 1]; ++i)
        S.comp_wit[i] = S.asg[m.comp_f[i]];
    }
    undo(S, mark);
  }
  return Extend::yes;
}

bool constraint_feasible(const ConstraintSearch& S) {
  if (S.root_failed) return false;
  for (int c = 0; c < S.m->ncomp; ++c)
    if (!S.comp_ok[c]) return false;
  return true;
}

Extend constraint_extendable(ConstraintSearch& S, const int* partial,
                             int* witness) {
  const ConstraintModel& m = *S.m;
  if (!constraint_feasible(S)) return Extend::no;
  for (int c = 0; c < m.ncomp; ++c) {
    bool fixed = false;
    for (int i = m.comp_start[c]; i < m.comp_start[c + 1] && !fixed; ++i)
      fixed = partial[m.comp_f[i]] >= 0;
    if (fixed) {
      const Extend r = constraint_extend_component(S, c, partial, witness);
      if (r != Extend::yes) return r;
    } else if (witness) {
      for (int i = m.comp_start[c]; i < m.comp_start[c + 1]; ++i)
        witness[m.comp_f[i]] = S.comp_wit[i];
    }
  }
  if (witness)
    for (int j = 0; j < m.k; ++j)
      if (m.voff[j] < 0) witness[j] = partial[j] >= 0 ? partial[j] : 0;
  return Extend::yes;
}

void constraint_exclude_value(ConstraintSearch& S, int f, int a) {
  const int g = S.m->voff[f] + a;
  if (S.dead[g]) return;
  if (!exclude(S, g)) S.root_failed = true;
  S.base = S.top;
}

}  // namespace lorvex
