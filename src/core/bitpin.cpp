// Pinning from bitsets, up to 128 sets at a time. The sets that keep a
// prefix differ in their last column only, and a tuple's first occurrence
// is the first row, in row order, of its prefix tuple that holds its last
// symbol. So each prefix tuple's rows are read in order once for a window
// of one or two words of last columns: a row's entries there are a word or
// two per symbol (the transposed last columns), and the columns where each
// symbol is not yet seen with the prefix tuple are kept as words too. A
// row that shows a symbol first in some columns is pinned at those columns
// in one OR. The scan of a prefix tuple ends when every symbol that its
// columns hold somewhere has been seen in each of them: on uniform rows
// after a dozen rows or so, whatever the number of columns.
#include "bitwalk.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace lorvex {

namespace {

// The cost model's units (see bitwalk.cpp): a row read costs its index,
// one load and three operations per symbol, and the OR of its pins; a
// prefix tuple read in a window, its words of symbols set up and its loop.
inline double step_cost(double wc) { return 6.0 + 1.5 * wc; }
inline double top_cost(double wc) { return 10.0 + wc; }

// ln(1) .. ln(128): the logarithms of the spans a window can have.
double log_span(double span) {
  static const std::array<double, 129> table = [] {
    std::array<double, 129> t{};
    for (int i = 1; i <= 128; ++i) t[i] = std::log(static_cast<double>(i));
    return t;
  }();
  return table[static_cast<int>(std::min(std::max(span, 1.0), 128.0))];
}

// NW consecutive words (1 or 2) as one value: a window of two words of
// columns is read and updated two words at a time, in vector registers.
typedef std::uint64_t Pair __attribute__((vector_size(16)));
template <int NW>
struct Lanes {
  using type = std::uint64_t;
};
template <>
struct Lanes<2> {
  using type = Pair;
};
template <int NW>
using Words = typename Lanes<NW>::type;

template <int NW>
inline Words<NW> load_words(const std::uint64_t* p) {
  Words<NW> x;
  std::memcpy(&x, p, sizeof x);
  return x;
}
template <int NW>
inline void or_words(std::uint64_t* p, Words<NW> x) {
  Words<NW> y = load_words<NW>(p);
  y |= x;
  std::memcpy(p, &y, sizeof y);
}
inline bool any_bit(std::uint64_t x) { return x != 0; }
inline bool any_bit(Pair x) { return (x[0] | x[1]) != 0; }

// Row r's block of transposed columns: its symbols' words, then its pinned
// positions, kw words each.
inline std::ptrdiff_t row_stride(const BitWalk& b) {
  return static_cast<std::ptrdiff_t>(b.vmax + 1) * b.kw;
}

// One window: the columns of words cw .. cw + NW - 1 in mask, whose counts
// in force are wc: WC, or any count for WC 0. Returns the rows read.
template <int WC, int NW>
std::int64_t pin_window(BitWalk& b, int cw, Words<NW> mask, int wc_any) {
  const int wc = WC > 0 ? WC : wc_any;
  const std::int64_t V = b.vmax;
  const std::ptrdiff_t kw = b.kw;
  const std::uint64_t* present = b.present + cw;
  const std::uint64_t* rowbits = b.rowbits + cw;
  const std::ptrdiff_t stride = row_stride(b);
  std::uint64_t* pinned = b.rowbits + V * kw + cw;
  std::uint64_t* pend = b.pend;
  const std::uint64_t* lev = b.lev[b.t - 2];
  const int words = b.words;
  // The columns where each symbol is still to be seen: in registers for a
  // count known here, else in b.unres.
  Words<NW> fixed[WC > 0 ? WC : 1];
  Words<NW>* un = reinterpret_cast<Words<NW>*>(b.unres);  // 16-byte aligned
  if constexpr (WC > 0) un = fixed;
  std::int64_t steps = 0;
  for (int i = 0; i < b.ntop; ++i) {
    Words<NW> open = Words<NW>{};
#pragma GCC unroll 8
    for (int s = 0; s < wc; ++s) {
      un[s] = load_words<NW>(present + s * kw);
      un[s] &= mask;
      open |= un[s];
    }
    bool left = any_bit(open);
    const std::uint64_t* p = lev + static_cast<std::int64_t>(b.top[i]) * words;
    const std::uint64_t* q = b.bits + b.top_bits[i] * words;
    std::uint64_t marked = 0;  // rows of the current word pinned
    // One row read: its first sightings pinned, with no branch; with
    // `test`, whether any column is left to see.
    auto read_row = [&](std::ptrdiff_t r, auto test) {
      const std::uint64_t* rb = rowbits + r * stride;
      Words<NW> fresh = Words<NW>{}, still = Words<NW>{};
#pragma GCC unroll 8
      for (int s = 0; s < wc; ++s) {
        Words<NW> f = load_words<NW>(rb + s * kw);
        f &= un[s];
        un[s] ^= f;
        fresh |= f;
        if constexpr (decltype(test)::value) still |= un[s];
      }
      or_words<NW>(pinned + r * stride, fresh);
      marked |= static_cast<std::uint64_t>(any_bit(fresh)) << (r & 63);
      if constexpr (decltype(test)::value) left = any_bit(still);
    };
    for (int wi = b.top_lo[i], h = b.top_hi[i]; left && wi < h; ++wi) {
      const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(wi) * 64;
      marked = 0;
      // Four rows at a time while the word holds as many, else two: a row
      // read after the last sighting changes nothing.
      for (std::uint64_t a = p[wi] & q[wi]; a;) {
        const std::uint64_t a1 = a & (a - 1);    // all but the first row
        const std::uint64_t a2 = a1 & (a1 - 1);  // all but the first two
        if (a2 & (a2 - 1)) {
          for (int u = 0; u < 3; ++u) {
            read_row(base + ctz64(a), std::false_type{});
            a &= a - 1;
          }
          read_row(base + ctz64(a), std::true_type{});
          a &= a - 1;
          steps += 4;
        } else {
          const std::ptrdiff_t r0 = base + ctz64(a);
          a &= a - 1;
          if (a) {
            read_row(r0, std::false_type{});
            read_row(base + ctz64(a), std::true_type{});
            a &= a - 1;
            steps += 2;
          } else {
            read_row(r0, std::true_type{});
            ++steps;
          }
        }
        if (!left) break;
      }
      pend[wi] |= marked;
    }
  }
  return steps;
}

template <int NW>
std::int64_t pin_window_any(BitWalk& b, int cw, Words<NW> mask, int wc) {
  switch (wc) {
    case 1: return pin_window<1, NW>(b, cw, mask, wc);
    case 2: return pin_window<2, NW>(b, cw, mask, wc);
    case 3: return pin_window<3, NW>(b, cw, mask, wc);
    case 4: return pin_window<4, NW>(b, cw, mask, wc);
    default: return pin_window<0, NW>(b, cw, mask, wc);
  }
}

// The columns lo .. hi - 1 of word cw (as far as they lie in it).
inline std::uint64_t word_mask(int cw, int lo, int hi) {
  const int a = std::max(lo - cw * 64, 0), z = std::min(hi - cw * 64, 64);
  if (a >= z) return 0;
  const std::uint64_t upto =
      z == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << z) - 1;
  return upto & ~((std::uint64_t{1} << a) - 1);
}

}  // namespace

// A 64 x 64 matrix of bits transposed in place: bit j of a[i] trades
// places with bit i of a[j] (blocks of 32, 16, ..., 1 swapped in turn).
static void transpose64(std::uint64_t* a) {
  std::uint64_t m = 0x00000000FFFFFFFFull;
  for (int j = 32; j != 0; j >>= 1, m ^= m << j) {
    for (int q = 0; q < 64; q = ((q | j) + 1) & ~j) {
      const std::uint64_t d = ((a[q] >> j) ^ a[q | j]) & m;
      a[q] ^= d << j;
      a[q | j] ^= d;
    }
  }
}

void pin_column(BitWalk& b, int j) {
  if (b.row_built[j]) return;
  // The whole word of columns j is in, from the columns' bitsets: a block
  // of 64 rows of a symbol in its 64 columns is transposed at a time.
  const int cw = j >> 6;
  const int c0 = cw * 64, c1 = std::min(b.k, c0 + 64);
  for (int c = c0; c < c1; ++c) bits_column(b, c);
  const std::int64_t V = b.vmax;
  const std::ptrdiff_t kw = b.kw, stride = row_stride(b);
  const int W = b.words;
  std::uint64_t block[64];
  for (std::int64_t s = 0; s < V; ++s) {
    std::uint64_t shown = 0;
    for (int c = c0; c < c1; ++c) {
      const std::int64_t bn = b.first[c] + s;
      if (s < b.w[c] && b.blo[bn] < b.bhi[bn])
        shown |= std::uint64_t{1} << (c - c0);
    }
    b.present[s * kw + cw] = shown;
    for (int wr = 0; wr < W; ++wr) {
      for (int c = c0; c < c0 + 64; ++c) {
        block[c - c0] = c < c1 && s < b.w[c]
            ? b.bits[(b.first[c] + s) * W + wr] : 0;
      }
      transpose64(block);
      const std::ptrdiff_t r0 = static_cast<std::ptrdiff_t>(wr) * 64;
      const int rows = static_cast<int>(std::min<std::ptrdiff_t>(64, b.n - r0));
      std::uint64_t* rb = b.rowbits + r0 * stride + s * kw + cw;
      for (int i = 0; i < rows; ++i) rb[i * stride] = block[i];
    }
  }
  // No position pinned yet.
  for (std::ptrdiff_t r = 0; r < b.n; ++r)
    b.rowbits[r * stride + V * kw + cw] = 0;
  for (int c = c0; c < c1; ++c) b.row_built[c] = 1;
  b.row_cols_left -= c1 - c0;
}

// Rows of a prefix tuple read, on uniform rows, before each of wc symbols
// has been seen in all of `span` columns: the expected largest of span * wc
// waiting times with success 1 / wc, its terms in wc kept for the last wc.
static double most_rows(BitWalk& b, std::int64_t wc, double span) {
  if (wc <= 1) return 1;
  if (b.most_w != wc) {
    const double v = static_cast<double>(wc);
    b.most_w = wc;
    b.most_base = std::log(v) + 0.58;
    b.most_scale = -1.0 / std::log1p(-1.0 / v);
  }
  return (log_span(span) + b.most_base) * b.most_scale;
}

double pin_window_cost(BitWalk& b, std::int64_t wc) {
  const double v = static_cast<double>(wc);
  const double most = most_rows(b, wc, b.span);
  double cost = 0;
  for (int i = 0; i < b.ntop; ++i)
    cost += top_cost(v) + step_cost(v) * std::min<double>(b.pop[i], most);
  return cost;
}

double pin_window_bound(BitWalk& b, double filled, std::int64_t wc,
                        double span) {
  const double v = static_cast<double>(wc);
  const double rows = static_cast<double>(b.n) / std::max(filled, 1.0);
  return filled *
         (top_cost(v) + step_cost(v) * std::min(rows, most_rows(b, wc, span)));
}

double pin_work(std::int64_t wc, double tops, double steps) {
  const double v = static_cast<double>(wc);
  return top_cost(v) * tops + step_cost(v) * steps;
}

void bits_pin_run(BitWalk& b, int lc0, int len) {
  if (b.row_cols_left > 0) {
    for (int j = 0; j < len; ++j)
      if (!b.row_built[lc0 + j]) pin_column(b, lc0 + j);
  }
  const int wc = static_cast<int>(b.w[lc0]);
  const int end = lc0 + len;
  std::int64_t steps = 0, windows = 0;
  // Windows of one or two whole words of columns, so that a row's words
  // are read as they are.
  for (int cw = lc0 >> 6; cw * 64 < end; cw += 2, ++windows) {
    const std::uint64_t m0 = word_mask(cw, lc0, end);
    const std::uint64_t m1 = word_mask(cw + 1, lc0, end);
    if (m1) {
      const Pair mask = {m0, m1};
      steps += pin_window_any<2>(b, cw, mask, wc);
    } else {
      steps += pin_window_any<1>(b, cw, m0, wc);
    }
  }
  b.acc_dense += steps;
  b.acc_tops += static_cast<std::int64_t>(b.ntop) * windows;
  b.acc_sets += windows;
}

// The last columns of pair (a, c) in block cw of two words: those after c
// and, for a pair of the second half, those of the first half; their
// largest and smallest counts. False when there are none.
struct PairWindow {
  std::uint64_t m0, m1;
  int wmax, wmin;
};
static bool pair_window(const BitWalk& b, int a, int c, int cw,
                        PairWindow* pw) {
  const int k = b.k, h = b.half;
  const int z0 = cw * 64, z1 = std::min(k, z0 + 128);
  pw->m0 = word_mask(cw, c + 1, k);
  pw->m1 = word_mask(cw + 1, c + 1, k);
  pw->wmax = 0;
  pw->wmin = INT_MAX;
  if (c + 1 < z1) {
    const int from = std::max(c + 1, z0);
    pw->wmax = b.wmax_from[from];
    pw->wmin = b.wmin_from[from];
  }
  if (a >= h && z0 < h) {
    pw->m0 |= word_mask(cw, 0, h);
    pw->m1 |= word_mask(cw + 1, 0, h);
    const int upto = std::min(h, z1) - 1;
    pw->wmax = std::max(pw->wmax, b.wmax_upto[upto]);
    pw->wmin = std::min(pw->wmin, b.wmin_upto[upto]);
  }
  return (pw->m0 | pw->m1) != 0;
}

void pin_pairs_plan(BitWalk& b) {
  b.half = b.k / 2;
  for (int z0 = 0; z0 < b.k; z0 += 128) {
    const int z1 = std::min(b.k, z0 + 128);
    int most = 0, least = INT_MAX;
    for (int j = z0; j < z1; ++j) {
      const int v = static_cast<int>(b.w[j]);
      b.wmax_upto[j] = most = std::max(most, v);
      b.wmin_upto[j] = least = std::min(least, v);
    }
    most = 0;
    least = INT_MAX;
    for (int j = z1 - 1; j >= z0; --j) {
      const int v = static_cast<int>(b.w[j]);
      b.wmax_from[j] = most = std::max(most, v);
      b.wmin_from[j] = least = std::min(least, v);
    }
  }
}

// Pairs against a floor under the row walk, in the units of the model:
// the pairs build every column's bitsets and transposed words first, list
// each pair's prefix tuples and keep their pinned rows, and read each
// window as pin_window_bound says; the row walk rebuilds its prefix levels
// for every prefix (a row's index a level) and reads in each set at least
// the rows it would on uniform rows for the fewest tuples in the window.
bool pin_pairs_worth(BitWalk& b) {
  const double n = static_cast<double>(b.n);
  const double k = static_cast<double>(b.k);
  double pairs = 12.5 * n * k;
  double rows = 2.0 * n * (k * (k - 1) / 2 + k);
  // One-entry memories: neighbouring pairs share their counts.
  double last_combos = -1, filled = 0, last_T = -1, read = 0;
  // Past 2^14 pairs, a grid of them stands for the others around it.
  const double h = b.half;
  const double npairs = h * (h - 1) / 2 + (k - h) * (k - h - 1) / 2;
  const int step = npairs > 16384.0
      ? static_cast<int>(std::ceil(std::sqrt(npairs / 16384.0))) : 1;
  const double weight = static_cast<double>(step) * step;
  for (int half = 0; half < 2; ++half) {
    const int lo = half ? b.half : 0, hi = half ? b.k : b.half;
    for (int a = lo; a < hi; a += step) {
      for (int c = a + 1; c < hi; c += step) {
        const double combos = static_cast<double>(b.w[a]) * b.w[c];
        if (combos != last_combos) {
          last_combos = combos;
          filled = combos * -std::expm1(-n / combos);
        }
        double cost = 6.0 * combos + 4.0 * b.words, least = 0;
        PairWindow pw;
        for (int cw = 0; cw < b.kw; cw += 2) {
          if (!pair_window(b, a, c, cw, &pw)) continue;
          const double span = popcount64(pw.m0) + popcount64(pw.m1);
          cost += pin_window_bound(b, filled, pw.wmax, span);
          const double T = combos * pw.wmin;
          if (T != last_T) {
            last_T = T;
            read = row_walk_cost(std::min(n, T * (std::log(T) + 1.0)));
          }
          least += span * read;
        }
        pairs += weight * cost;
        rows += weight * least;
      }
    }
  }
  // A margin: the floor holds on uniform rows only, and windows of many
  // symbols cost more than the model's units say.
  return pairs < 0.75 * rows;
}

void pin_pairs_begin(BitWalk& b) {
  for (int j = 0; j < b.k; j += 64) pin_column(b, j);
}

std::int64_t pin_pair_sets(const BitWalk& b, int a, int c) {
  return (b.k - 1 - c) + (a >= b.half ? b.half : 0);
}

std::int64_t pin_pairs_sets_from(const BitWalk& b, int a, int hi) {
  const std::int64_t m = hi - 1 - a;  // pairs
  if (m <= 0) return 0;
  // k - 1 - c for c = a + 1 .. hi - 1: from k - 2 - a down to k - hi.
  const std::int64_t after = m * ((b.k - 2 - a) + (b.k - hi)) / 2;
  return after + (a >= b.half ? m * b.half : 0);
}

int pin_pair_column(const BitWalk& b, int a, int c, std::int64_t pos) {
  const std::int64_t first = a >= b.half ? b.half : 0;
  return static_cast<int>(pos < first ? pos : c + 1 + (pos - first));
}

std::int64_t bits_pin_pair(BitWalk& b, int a, int c, int lo, int hi) {
  pin_pair_ready(b, a, c);
  std::int64_t sets = 0;
  PairWindow pw;
  for (int cw = 0; cw < b.kw; cw += 2) {
    if (!pair_window(b, a, c, cw, &pw)) continue;
    // The largest count of the whole window stays in force: a count above
    // every symbol of the columns only costs time.
    pw.m0 &= word_mask(cw, lo, hi);
    pw.m1 &= word_mask(cw + 1, lo, hi);
    if (!(pw.m0 | pw.m1)) continue;
    sets += popcount64(pw.m0) + popcount64(pw.m1);
    if (pw.m0 && pw.m1) {
      const Pair mask = {pw.m0, pw.m1};
      pin_window_any<2>(b, cw, mask, pw.wmax);
    } else if (pw.m0) {
      pin_window_any<1>(b, cw, pw.m0, pw.wmax);
    } else {
      pin_window_any<1>(b, cw + 1, pw.m1, pw.wmax);
    }
  }
  const int cols[2] = {a, c};
  bits_pin_prefix(b, cols, 2);
  return sets;
}

void bits_pin_prefix(BitWalk& b, const int* cols, int np) {
  const int W = b.words;
  for (int q = 0; q < np; ++q) {
    std::uint64_t* rows = b.colrows + static_cast<std::ptrdiff_t>(cols[q]) * W;
    if (!b.col_used[cols[q]]) {
      std::copy(b.pend, b.pend + W, rows);
      b.col_used[cols[q]] = 1;
    } else {
      for (int wi = 0; wi < W; ++wi) rows[wi] |= b.pend[wi];
    }
  }
  std::fill(b.pend, b.pend + W, std::uint64_t{0});
}

void bits_pin_flush(const BitWalk& b, int* res) {
  const int W = b.words;
  for (int c = 0; c < b.k; ++c) {
    if (!b.col_used[c]) continue;
    const std::uint64_t* rows = b.colrows + static_cast<std::ptrdiff_t>(c) * W;
    int* col = res + static_cast<std::ptrdiff_t>(c) * b.n;
    for (int wi = 0; wi < W; ++wi) {
      for (std::uint64_t a = rows[wi]; a; a &= a - 1)
        col[wi * 64 + ctz64(a)] = 1;
    }
  }
  for (int cw = 0; cw < b.kw; ++cw) {
    if (!b.row_built[cw * 64]) continue;  // a word is built whole
    int* base = res + static_cast<std::ptrdiff_t>(cw) * 64 * b.n;
    for (std::ptrdiff_t r = 0; r < b.n; ++r) {
      const std::uint64_t pins =
          b.rowbits[r * row_stride(b) + b.vmax * b.kw + cw];
      for (std::uint64_t a = pins; a; a &= a - 1)
        base[static_cast<std::ptrdiff_t>(ctz64(a)) * b.n + r] = 1;
    }
  }
}

}  // namespace lorvex
