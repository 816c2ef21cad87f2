// Prioritisation: the rows of a suite reordered greedily so that each next
// row covers the most tuples no earlier row covers (several strengths may
// be weighed together), ties going to the earlier original row. Rows that
// cover nothing new come last, in their original order.
//
// Every row's gain, the tuples it would newly cover, is kept exact rather
// than re-scored lazily: early on a pick covers a tuple in nearly every set
// and lowers the gain of nearly every row, so a lazy queue would re-score
// almost all rows at every pick, each at the cost of a pass over all sets.
// Instead, a pick p lowers the gain of row r by the number of sets whose
// tuple p newly covered and r shows too, that is, of those sets lying in
// the columns A where r and p hold the same symbol. The pick enters the
// coverage state of each strength, which says which of its tuples are new,
// and those sets are filed by their first t - 1 columns as bit masks of
// their last column; the count is then one masked popcount per (t - 1)-
// subset of A, or, when the pick covered only a few new sets, a scan of
// them. Either costs far less than a pass over all sets.
#include "prioritise.h"

#include <algorithm>
#include <cstdint>

using lorvex::CoverState;

// Rank of the r columns c[0] < ... < c[r-1] among the r-subsets of k
// columns in lexicographic order: C(k, r) - 1 - sum_i C(k - 1 - c_i, r - i),
// with C from the table of row width w.
static std::int64_t subset_rank(const std::int64_t* binom, int w, int k, int r,
                                const int* c) {
  std::int64_t sum = 0;
  for (int i = 0; i < r; ++i)
    sum += binom[static_cast<std::ptrdiff_t>(k - 1 - c[i]) * w + r - i];
  return binom[static_cast<std::ptrdiff_t>(k) * w + r] - 1 - sum;
}

void binomial_table(std::int64_t* binom, int k, int t) {
  const int w = t + 1;
  const std::int64_t cap = std::int64_t{1} << 62;
  for (int a = 0; a <= k; ++a) {
    std::int64_t* row = binom + static_cast<std::ptrdiff_t>(a) * w;
    row[0] = 1;
    for (int b = 1; b <= t; ++b) {
      const std::int64_t* up = row - w;
      row[b] = a == 0 ? 0 : std::min(cap, up[b - 1] + up[b]);
    }
  }
}

void part_tables(StrengthPart& p, const int* x, int n, int k) {
  const int t = p.st.t, w = t + 1;
  const std::size_t S = static_cast<std::size_t>(p.st.nsets);
  for (std::size_t q = 0; q < S; ++q)
    p.prefix_of[q] = static_cast<int>(subset_rank(
        p.binom, w, k, t - 1, p.st.cols + q * static_cast<std::size_t>(t)));
  const std::size_t nz = static_cast<std::size_t>(n);
  for (std::size_t r = 0; r < nz; ++r) {
    int held = 0;
    for (int j = 0; j < k; ++j) held += x[r + static_cast<std::size_t>(j) * nz] >= 0;
    // At most C(k, t), which the state has checked to fit.
    p.gain[r] = static_cast<int>(p.binom[static_cast<std::ptrdiff_t>(held) * w + t]);
  }
}

static double score(const Search& sr, int r) {
  double sc = 0;
  for (int i = 0; i < sr.nparts; ++i) sc += sr.parts[i].weight * sr.parts[i].gain[r];
  return sc;
}

// Lists the sets whose tuple the pick newly covers in part p and files
// them by prefix, then adds the pick to the state.
static void enter_pick(StrengthPart& p, const int* pick, int words) {
  CoverState& st = p.st;
  const int t = st.t;
  p.nfresh = 0;
  p.nold = 0;
  for (int s = 0; s < st.nsets; ++s) {
    const int u = lorvex::tuple_index(st, s, pick, 1);
    if (u < 0) continue;
    if (lorvex::count(st, s, u) != 0) {
      ++p.nold;
      continue;
    }
    p.fresh_list[p.nfresh++] = s;
    const int c = st.cols[static_cast<std::ptrdiff_t>(s) * t + t - 1];
    p.by_prefix[static_cast<std::ptrdiff_t>(p.prefix_of[s]) * words + c / 64] |=
        mask_word{1} << (c % 64);
  }
  lorvex::add_row(st, pick, 1);
}

// Clears what enter_pick filed.
static void leave_pick(StrengthPart& p, int words) {
  const int t = p.st.t;
  for (int i = 0; i < p.nfresh; ++i) {
    const int s = p.fresh_list[i];
    const int c = p.st.cols[static_cast<std::ptrdiff_t>(s) * t + t - 1];
    p.by_prefix[static_cast<std::ptrdiff_t>(p.prefix_of[s]) * words + c / 64] = 0;
  }
}

// Calls visit(rank, last) for every r-subset of the a columns cols
// (ascending), in lexicographic order, with the subset's rank among all
// r-subsets of the k columns (see subset_rank) and its last column (-1 for
// the empty subset). part[i] holds the rank sum over the subset's first i
// columns; idx and part take r and r + 1 entries.
template <class Visit>
static void for_each_subset(const std::int64_t* binom, int w, int k, int r,
                            const int* cols, int a, int* idx,
                            std::int64_t* part, Visit visit) {
  const std::int64_t top = binom[static_cast<std::ptrdiff_t>(k) * w + r] - 1;
  if (r == 0) {
    visit(top, -1);
    return;
  }
  int i = 0;
  idx[0] = -1;
  part[0] = 0;
  while (i >= 0) {
    // idx[i] runs over the positions that leave room for the r - 1 - i
    // columns after it.
    if (++idx[i] > a - (r - i)) {
      --i;
      continue;
    }
    const int c = cols[idx[i]];
    part[i + 1] = part[i] + binom[static_cast<std::ptrdiff_t>(k - 1 - c) * w + r - i];
    if (i == r - 1) {
      visit(top - part[r], c);
    } else {
      idx[i + 1] = idx[i];
      ++i;
    }
  }
}

// Bit c of a column mask.
static inline bool has_column(const mask_word* bits, int c) {
  return (bits[c / 64] >> (c % 64)) & 1u;
}

// Bits set in a mask, by adding bit counts in ever wider fields: without
// a popcount instruction enabled, the standard library calls a function.
static inline int popcount(mask_word m) {
  m = m - ((m >> 1) & 0x5555555555555555u);
  m = (m & 0x3333333333333333u) + ((m >> 2) & 0x3333333333333333u);
  m = (m + (m >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<int>((m * 0x0101010101010101u) >> 56);
}

// Index of the lowest set bit of a mask that is not zero.
static inline int lowest_bit(mask_word m) {
#if defined(__GNUC__)
  return __builtin_ctzll(m);
#else
  return popcount((m & (0 - m)) - 1);
#endif
}

// Sum of popcount(m[q] & bits[q]) over the words q from the one holding
// column `from` on (the mask of a prefix has no bit at or below its last
// column).
static inline int masked_count(const mask_word* m, const mask_word* bits,
                               int from, int words) {
  int c = 0;
  for (int q = from / 64; q < words; ++q) c += popcount(m[q] & bits[q]);
  return c;
}

// Sets of the latest pick's fresh list lying within the columns whose bits
// are set, from the prefix table: one masked count per (t - 1)-subset of
// the a columns cols. Pairs are walked directly at t = 3, where a pair
// (i, j) has rank C(k, 2) - 1 - C(k - 1 - i, 2) - (k - 1) + j.
static int fresh_within_by_prefix(StrengthPart& p, int k, int words,
                                  const mask_word* bits, const int* cols, int a) {
  const int t = p.st.t, w = t + 1;
  const mask_word* table = p.by_prefix;
  int lost = 0;
  if (t == 1) return masked_count(table, bits, 0, words);
  if (t == 2) {
    for (int i = 0; i < a; ++i)
      lost += masked_count(table + static_cast<std::ptrdiff_t>(cols[i]) * words, bits,
                           cols[i], words);
    return lost;
  }
  if (t == 3) {
    const std::int64_t top = p.binom[static_cast<std::ptrdiff_t>(k) * w + 2] - 1 - (k - 1);
    for (int i = 0; i + 1 < a; ++i) {
      const std::int64_t base =
          top - p.binom[static_cast<std::ptrdiff_t>(k - 1 - cols[i]) * w + 2];
      const mask_word* row = table + base * words;
      for (int j = i + 1; j < a; ++j)
        lost += masked_count(row + static_cast<std::ptrdiff_t>(cols[j]) * words, bits,
                             cols[j], words);
    }
    return lost;
  }
  for_each_subset(p.binom, w, k, t - 1, cols, a, p.idx, p.part,
                  [&](std::int64_t rank, int last) {
                    lost += masked_count(table + rank * words, bits, last, words);
                  });
  return lost;
}

// The tuples a row would no longer newly cover in part p once the pick is
// in, given the a columns where the two agree (ascending in cols, and set
// in the mask bits).
static int gain_lost(StrengthPart& p, int k, int words, const mask_word* bits,
                     const int* cols, int a) {
  const int t = p.st.t, w = t + 1;
  if (a < t || p.nfresh == 0) return 0;
  const std::int64_t subsets = p.binom[static_cast<std::ptrdiff_t>(a) * w + t];
  // Every set within the agreeing columns is shown by the pick; with none
  // covered before it, all of them are new.
  if (p.nold == 0) return static_cast<int>(subsets);
  // One masked count per prefix, or a test per set newly covered.
  const std::int64_t prefixes = p.binom[static_cast<std::ptrdiff_t>(a) * w + t - 1];
  if (prefixes * words <= p.nfresh) return fresh_within_by_prefix(p, k, words, bits, cols, a);
  int lost = 0;
  const int* c = p.st.cols;
  for (int i = 0; i < p.nfresh; ++i) {
    const int* sc = c + static_cast<std::ptrdiff_t>(p.fresh_list[i]) * t;
    int q = 0;
    while (q < t && has_column(bits, sc[q])) ++q;
    lost += q == t;
  }
  return lost;
}

// Rows lowered between two polls for an interrupt.
constexpr int rows_per_poll = 4096;

// Marks in masks (words per row) the columns where each live row agrees
// with the pick: both hold the same symbol. With most rows live, column by
// column over all rows of the column-major x, a loop the compiler
// vectorises; otherwise row by row over the live rows of xr.
static void agreement_masks(const Search& sr, const int* pick, const int* pick_cols,
                            int npick, const int* live, int nlive, mask_word* masks) {
  const int n = sr.n, k = sr.k, words = sr.words;
  if (nlive >= n / 4) {
    std::fill(masks, masks + static_cast<std::size_t>(n) * words, mask_word{0});
    for (int q = 0; q < npick; ++q) {
      const int j = pick_cols[q], v = pick[j], sh = j % 64;
      const int* col = sr.x + static_cast<std::ptrdiff_t>(j) * n;
      mask_word* m = masks + j / 64;
      for (int r = 0; r < n; ++r)
        m[static_cast<std::ptrdiff_t>(r) * words] |= static_cast<mask_word>(col[r] == v) << sh;
    }
    return;
  }
  for (int i = 0; i < nlive; ++i) {
    const int r = live[i];
    const int* row = sr.xr + static_cast<std::ptrdiff_t>(r) * k;
    mask_word* m = masks + static_cast<std::ptrdiff_t>(r) * words;
    std::fill(m, m + words, mask_word{0});
    for (int q = 0; q < npick; ++q) {
      const int j = pick_cols[q];
      m[j / 64] |= static_cast<mask_word>(row[j] == pick[j]) << (j % 64);
    }
  }
}

int greedy_order(Search& sr, int* order, double* gains, int* live,
                 mask_word* masks, ProgressHook hook) {
  const int n = sr.n, k = sr.k, words = sr.words;
  // Rows that still cover something new, ascending: a strictly greater
  // score is needed to displace the earlier row.
  int nlive = 0;
  for (int r = 0; r < n; ++r)
    if (score(sr, r) > 0) live[nlive++] = r;
  int* cols = sr.agree_cols;
  int picked = 0;
  while (nlive > 0) {
    int best = 0;
    double best_score = score(sr, live[0]);
    for (int i = 1; i < nlive; ++i) {
      const double sc = score(sr, live[i]);
      if (sc > best_score) {
        best_score = sc;
        best = i;
      }
    }
    const int p = live[best];
    order[picked] = p;
    const int* pick = sr.xr + static_cast<std::ptrdiff_t>(p) * k;
    for (int i = 0; i < sr.nparts; ++i) {
      StrengthPart& part = sr.parts[i];
      gains[picked + static_cast<std::ptrdiff_t>(i) * n] = part.gain[p];
      enter_pick(part, pick, words);
    }
    ++picked;
    int npick = 0;
    for (int j = 0; j < k; ++j)
      if (pick[j] >= 0) sr.pick_cols[npick++] = j;
    agreement_masks(sr, pick, sr.pick_cols, npick, live, nlive, masks);

    // Lower every other live row's gains; drop the rows left with none.
    int kept = 0;
    for (int i = 0; i < nlive; ++i) {
      const int r = live[i];
      if (r == p) continue;
      const mask_word* bits = masks + static_cast<std::ptrdiff_t>(r) * words;
      int a = 0;
      for (int q = 0; q < words; ++q)
        for (mask_word m = bits[q]; m != 0; m &= m - 1)
          cols[a++] = q * 64 + lowest_bit(m);
      bool alive = false;
      for (int m = 0; m < sr.nparts; ++m) {
        StrengthPart& part = sr.parts[m];
        if (part.gain[r] > 0) part.gain[r] -= gain_lost(part, k, words, bits, cols, a);
        alive |= part.gain[r] > 0;
      }
      live[kept] = r;
      kept += alive;
      if (i % rows_per_poll == rows_per_poll - 1) hook.poll();
    }
    nlive = kept;
    for (int i = 0; i < sr.nparts; ++i) leave_pick(sr.parts[i], words);
    hook.report(hook.ctx, 1, false);
    hook.poll();
  }
  // The rest are placed at once, in their original order.
  hook.report(hook.ctx, n - picked, true);
  return picked;
}
