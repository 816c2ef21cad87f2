#include "constraint_tuples.h"

#include <cstring>

namespace lorvex {

namespace {

// Sets scanned between two polls of the search's callback.
constexpr int kSetsPerPoll = 1024;

template <typename T>
T* carve(char*& cur, std::size_t n) {
  T* p = reinterpret_cast<T*>(cur);
  cur += (n * sizeof(T) + 7) & ~static_cast<std::size_t>(7);
  return p;
}

inline std::size_t round8(std::size_t b) {
  return (b + 7) & ~static_cast<std::size_t>(7);
}

// C(n, r) for n <= nc, r <= t, saturating at 2^62.
void fill_binom(std::int64_t* b, int nc, int t) {
  const std::int64_t cap = std::int64_t{1} << 62;
  for (int n = 0; n <= nc; ++n)
    for (int r = 0; r <= t; ++r) {
      std::int64_t v;
      if (r == 0) v = 1;
      else if (n == 0) v = 0;
      else {
        v = b[(n - 1) * (t + 1) + r - 1] + b[(n - 1) * (t + 1) + r];
        if (v > cap) v = cap;
      }
      b[n * (t + 1) + r] = v;
    }
}

// Colex rank of the increasing positions p[0 .. s-1].
inline std::int64_t colex_rank(const TupleScan& T, const int* p, int s) {
  std::int64_t r = 0;
  for (int i = 0; i < s; ++i) r += T.binom[p[i] * (T.t + 1) + i + 1];
  return r;
}

// The first set of u positions, or false when there are fewer than u.
bool first_set(TupleScan& T) {
  if (T.u > T.m->nc) return false;
  for (int i = 0; i < T.u; ++i) T.pos[i] = i;
  return true;
}

bool next_set(TupleScan& T) {
  const int u = T.u, n = T.m->nc;
  int i = u - 1;
  while (i >= 0 && T.pos[i] == n - u + i) --i;
  if (i < 0) return false;
  ++T.pos[i];
  for (int j = i + 1; j < u; ++j) T.pos[j] = T.pos[j - 1] + 1;
  return true;
}

// Marks in T.st the codes of the current set whose projection on the set
// minus one factor is invalid.
void mark_projections(TupleScan& T) {
  const ConstraintModel& m = *T.m;
  const int u = T.u;
  for (int x = 0; x < u; ++x) {
    for (int i = 0, s = 0; i < u; ++i)
      if (i != x) T.sub[s++] = T.pos[i];
    const std::int64_t at = T.prev_at[colex_rank(T, T.sub, u - 1)];
    if (at < 0) continue;
    const int n = T.prev[at];
    const int* codes = T.prev + at + 1;
    const int vx = m.vs[m.cfac[T.pos[x]]], mx = T.place[x];
    for (int q = 0; q < n; ++q) {
      int rest = codes[q], code = 0;
      for (int i = 0; i < u; ++i) {
        if (i == x) continue;
        const int v = m.vs[m.cfac[T.pos[i]]];
        code += (rest % v) * T.place[i];
        rest /= v;
      }
      for (int a = 0; a < vx; ++a) T.st[code + a * mx] = 1;
    }
  }
}

// Decides the open codes of the current set, all of whose factors lie in
// component c: first by the witnesses kept, then by searching.
Extend decide_in_component(TupleScan& T, int c, int tspace) {
  const ConstraintModel& m = *T.m;
  const int u = T.u;
  const int nfac = m.comp_start[c + 1] - m.comp_start[c];
  int* pool = T.wpool + static_cast<std::ptrdiff_t>(m.comp_start[c]) * T.wcap;
  for (int w = 0; w < T.wcount[c]; ++w) {
    const int* wit = pool + static_cast<std::ptrdiff_t>(w) * nfac;
    int code = 0;
    for (int i = 0; i < u; ++i) code += wit[m.cpos[m.cfac[T.pos[i]]]] * T.place[i];
    if (T.st[code] == 0) T.st[code] = 2;
  }
  for (int code = 0; code < tspace; ++code) {
    if (T.st[code] != 0) continue;
    int rest = code;
    for (int i = 0; i < u; ++i) {
      const int f = m.cfac[T.pos[i]];
      T.partial[f] = rest % m.vs[f];
      rest /= m.vs[f];
    }
    const Extend r = constraint_extend_component(*T.S, c, T.partial, T.run);
    for (int i = 0; i < u; ++i) T.partial[m.cfac[T.pos[i]]] = -1;
    if (r == Extend::interrupted) return r;
    if (r == Extend::no) {
      T.st[code] = 1;
      continue;
    }
    T.st[code] = 2;
    if (T.wcount[c] < T.wcap) {
      int* wit = pool + static_cast<std::ptrdiff_t>(T.wcount[c]++) * nfac;
      for (int i = 0; i < nfac; ++i) wit[i] = T.run[m.comp_f[m.comp_start[c] + i]];
    }
  }
  return Extend::yes;
}

}  // namespace

bool tuple_scan_size(const ConstraintModel& m, int t, std::int64_t* tspace,
                     std::int64_t* nindex, int* why) {
  // Product of the t largest counts among the constrained factors, by a
  // partial selection that keeps the t largest seen so far.
  const std::int64_t big = 2147483647;
  std::int64_t top[64];
  const int keep = t < 64 ? t : 64;
  int held = 0;
  for (int i = 0; i < m.nc; ++i) {
    std::int64_t v = m.vs[m.cfac[i]];
    for (int j = 0; j < held && v > 0; ++j)
      if (v > top[j]) {
        const std::int64_t s = top[j];
        top[j] = v;
        v = s;
      }
    if (held < keep) top[held++] = v;
  }
  // For t > 64: the 64 largest counts multiply to at most 2^31 - 1 only
  // when at most 30 of them exceed 1, and then every further count is 1.
  std::int64_t p = 1;
  for (int j = 0; j < held; ++j) {
    p *= top[j];
    if (p > big) {
      *why = 1;
      return false;
    }
  }
  *tspace = p;
  // Entries of the rank index: the largest C(nc, r) for r < t.
  std::int64_t c = 1, most = 1;
  for (int r = 1; r <= t - 1 && r <= m.nc; ++r) {
    // C(nc, r - 1) * (nc - r + 1) is r * C(nc, r), exact below the cap.
    c = c * (m.nc - r + 1) / r;
    if (c > (std::int64_t{1} << 28)) {
      *why = 2;
      return false;
    }
    if (c > most) most = c;
  }
  c = most;
  *nindex = c < 1 ? 1 : c;
  return true;
}

std::size_t tuple_scan_bytes(const ConstraintModel& m, int t,
                             std::int64_t tspace, std::int64_t nindex,
                             int wcap) {
  const std::size_t T = static_cast<std::size_t>(t);
  const std::size_t K = static_cast<std::size_t>(m.k);
  return 3 * round8(T * 4) +
         round8((static_cast<std::size_t>(m.nc) + 1) * (T + 1) * 8) +
         round8(static_cast<std::size_t>(nindex) * 8) +
         round8(static_cast<std::size_t>(tspace)) + 2 * round8(K * 4) +
         round8(static_cast<std::size_t>(m.nc) * static_cast<std::size_t>(wcap) * 4) +
         round8(static_cast<std::size_t>(m.ncomp) * 4) + 8;
}

void tuple_scan_init(TupleScan& T, const ConstraintModel& m,
                     ConstraintSearch& S, int t, int wcap, void* mem) {
  const std::size_t K = static_cast<std::size_t>(m.k);
  std::int64_t tspace = 1, nindex = 1;
  int why = 0;
  tuple_scan_size(m, t, &tspace, &nindex, &why);
  char* cur = reinterpret_cast<char*>(mem);
  T.m = &m;
  T.S = &S;
  T.t = t;
  T.u = 0;
  T.more = false;
  T.sets_since_poll = 0;
  T.pos = carve<int>(cur, static_cast<std::size_t>(t));
  T.sub = carve<int>(cur, static_cast<std::size_t>(t));
  T.place = carve<int>(cur, static_cast<std::size_t>(t));
  T.binom = carve<std::int64_t>(cur, (static_cast<std::size_t>(m.nc) + 1) *
                                         (static_cast<std::size_t>(t) + 1));
  T.prev_at = carve<std::int64_t>(cur, static_cast<std::size_t>(nindex));
  T.prev = nullptr;
  T.st = carve<unsigned char>(cur, static_cast<std::size_t>(tspace));
  T.partial = carve<int>(cur, K);
  T.run = carve<int>(cur, K);
  T.wpool = carve<int>(cur, static_cast<std::size_t>(m.nc) * static_cast<std::size_t>(wcap));
  T.wcount = carve<int>(cur, static_cast<std::size_t>(m.ncomp));
  T.wcap = wcap;
  fill_binom(T.binom, m.nc, t);
  for (int j = 0; j < m.k; ++j) T.partial[j] = -1;
  // Each component's root witness is the first one kept.
  for (int c = 0; c < m.ncomp; ++c) {
    T.wcount[c] = 0;
    if (wcap < 1) continue;
    int* pool = T.wpool + static_cast<std::ptrdiff_t>(m.comp_start[c]) * wcap;
    for (int i = m.comp_start[c]; i < m.comp_start[c + 1]; ++i)
      pool[i - m.comp_start[c]] = S.comp_wit[i];
    T.wcount[c] = 1;
  }
}

void tuple_scan_level(TupleScan& T, int u, const int* prev,
                      std::int64_t prev_len) {
  const ConstraintModel& m = *T.m;
  T.u = u;
  T.prev = prev;
  if (u >= 2) {
    const std::int64_t n = T.binom[m.nc * (T.t + 1) + u - 1];
    for (std::int64_t i = 0; i < n; ++i) T.prev_at[i] = -1;
    // Factor numbers back to positions: cfac is increasing.
    std::int64_t at = 0;
    while (at < prev_len) {
      for (int i = 0; i < u - 1; ++i) {
        const int f = prev[at + i];
        int lo = 0, hi = m.nc - 1;
        while (lo < hi) {
          const int mid = (lo + hi) / 2;
          if (m.cfac[mid] < f) lo = mid + 1;
          else hi = mid;
        }
        T.sub[i] = lo;
      }
      const std::int64_t count_at = at + (u - 1);
      T.prev_at[colex_rank(T, T.sub, u - 1)] = count_at;
      if (u == 2)
        for (int q = 0; q < prev[count_at]; ++q)
          constraint_exclude_value(*T.S, prev[at], prev[count_at + 1 + q]);
      at = count_at + 1 + prev[count_at];
    }
  }
  T.more = first_set(T);
}

ScanStatus tuple_scan_run(TupleScan& T, int* out, std::int64_t cap,
                          std::int64_t* len, double* codes_left) {
  const ConstraintModel& m = *T.m;
  const int u = T.u;
  while (T.more) {
    // Sets decided without a search cost little each, but there can be
    // millions of them: poll between sets too.
    if (++T.sets_since_poll >= kSetsPerPoll) {
      T.sets_since_poll = 0;
      if (T.S->poll && T.S->poll(T.S->poll_ctx)) return ScanStatus::interrupted;
    }
    int tspace = 1;
    for (int i = 0; i < u; ++i) {
      T.place[i] = tspace;
      tspace *= m.vs[m.cfac[T.pos[i]]];
    }
    std::memset(T.st, 0, static_cast<std::size_t>(tspace));
    if (u >= 2) mark_projections(T);
    const int c = m.comp_of[m.cfac[T.pos[0]]];
    bool one = true;
    for (int i = 1; i < u && one; ++i) one = m.comp_of[m.cfac[T.pos[i]]] == c;
    if (one && decide_in_component(T, c, tspace) == Extend::interrupted)
      return ScanStatus::interrupted;
    int n = 0;
    for (int code = 0; code < tspace; ++code) n += T.st[code] == 1;
    if (n > 0) {
      if (*len + u + 1 + n > cap) return ScanStatus::full;
      if (n > *codes_left) return ScanStatus::limit;
      *codes_left -= n;
      int* w = out + *len;
      for (int i = 0; i < u; ++i) *w++ = m.cfac[T.pos[i]];
      *w++ = n;
      for (int code = 0; code < tspace; ++code)
        if (T.st[code] == 1) *w++ = code;
      *len += u + 1 + n;
    }
    T.more = next_set(T);
  }
  return ScanStatus::done;
}

}  // namespace lorvex
