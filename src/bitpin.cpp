// Pinning from bitsets, up to 128 sets at a time. The sets that keep a
// prefix differ in their last column only, and a tuple's first occurrence
// is the first row, in row order, of its prefix tuple that holds its last
// symbol. So each prefix tuple's rows are read in order once for a word of
// last columns: a row's entries there are one word per symbol (the
// transposed last columns), and the columns of each symbol not yet seen
// with the prefix tuple are kept as a word too. A row that shows a symbol
// first in some columns is pinned at those columns, in one OR. The scan of
// a prefix tuple ends when every symbol that its columns hold somewhere has
// been seen in each of them: on uniform rows after a few dozen rows at
// most, whatever the number of columns.
#include "bitwalk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lorvex {

namespace {

// The cost model's units (see bitwalk.cpp): a row read costs its index,
// one load and three operations per symbol, and the OR of its pins; a
// prefix tuple read in a window, its words of symbols set up and its loop.
inline double step_cost(double wc) { return 6.0 + 1.5 * wc; }
inline double top_cost(double wc) { return 10.0 + wc; }

// Rows of a prefix tuple read, on uniform rows, before each of wc symbols
// has been seen in all of `span` columns: the expected largest of span * wc
// waiting times with success 1 / wc.
double rows_to_see_all(double wc, double span) {
  if (wc <= 1) return 1;
  return (std::log(span * wc) + 0.58) / -std::log1p(-1.0 / wc);
}

// The first words of column word cw for every row, zeroed once.
void ready_word(BitWalk& b, int cw) {
  if (b.word_ready[cw]) return;
  const std::int64_t V = b.vmax;
  for (std::ptrdiff_t r = 0; r < b.n; ++r) {
    std::uint64_t* rb = b.rowbits + (r * b.kw + cw) * V;
    std::fill(rb, rb + V, std::uint64_t{0});
    b.pinned[r * b.kw + cw] = 0;
  }
  b.word_ready[cw] = 1;
}

// One window: the columns of words cw .. cw + NW - 1 in mask[0 .. NW),
// whose counts in force are wc: WC, or any count for WC 0 (then the
// symbols' words are in b.unres). Returns the rows read.
template <int WC, int NW>
std::int64_t pin_window(BitWalk& b, int cw, const std::uint64_t* mask,
                        int wc_any) {
  const int wc = WC > 0 ? WC : wc_any;
  const std::int64_t V = b.vmax;
  const std::ptrdiff_t kw = b.kw;
  const std::uint64_t* present = b.present + cw * V;
  const std::uint64_t* rowbits = b.rowbits + cw * V;
  std::uint64_t* pinned = b.pinned + cw;
  std::uint64_t* pend = b.pend;
  const std::uint64_t* lev = b.lev[b.t - 2];
  const int words = b.words;
  // The columns where each symbol is still to be seen, word j of symbol s
  // at s * NW + j: in registers for a count known here.
  std::uint64_t fixed[WC > 0 ? WC * NW : 1];
  std::uint64_t* un = b.unres;
  if constexpr (WC > 0) un = fixed;
  std::int64_t steps = 0;
  for (int i = 0; i < b.ntop; ++i) {
    std::uint64_t left = 0;
#pragma GCC unroll 8
    for (int s = 0; s < wc; ++s) {
#pragma GCC unroll 2
      for (int j = 0; j < NW; ++j) {
        un[s * NW + j] = mask[j] & present[j * V + s];
        left |= un[s * NW + j];
      }
    }
    const std::uint64_t* p = lev + static_cast<std::int64_t>(b.top[i]) * words;
    const std::uint64_t* q = b.bits + b.top_bits[i] * words;
    // One row read: its first sightings pinned.
    std::uint64_t marked = 0;  // rows of the current word pinned
    auto read_row = [&](std::ptrdiff_t r) {
      const std::uint64_t* rb = rowbits + r * kw * V;
      std::uint64_t fresh[NW];
      std::uint64_t any = 0;
      left = 0;
#pragma GCC unroll 2
      for (int j = 0; j < NW; ++j) fresh[j] = 0;
#pragma GCC unroll 8
      for (int s = 0; s < wc; ++s) {
#pragma GCC unroll 2
        for (int j = 0; j < NW; ++j) {
          const std::uint64_t f = un[s * NW + j] & rb[j * V + s];
          un[s * NW + j] ^= f;
          fresh[j] |= f;
          left |= un[s * NW + j];
        }
      }
      // Pins are scattered: written every time, with no branch.
      std::uint64_t* pr = pinned + r * kw;
#pragma GCC unroll 2
      for (int j = 0; j < NW; ++j) {
        pr[j] |= fresh[j];
        any |= fresh[j];
      }
      marked |= static_cast<std::uint64_t>(any != 0) << (r & 63);
    };
    for (int wi = b.top_lo[i], h = b.top_hi[i]; left && wi < h; ++wi) {
      const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(wi) * 64;
      marked = 0;
      // Two rows at a time: a row read after the last sighting changes
      // nothing.
      for (std::uint64_t a = p[wi] & q[wi]; a;) {
        read_row(base + ctz64(a));
        a &= a - 1;
        ++steps;
        if (a) {
          read_row(base + ctz64(a));
          a &= a - 1;
          ++steps;
        }
        if (!left) break;
      }
      pend[wi] |= marked;
    }
  }
  return steps;
}

template <int NW>
std::int64_t pin_window_any(BitWalk& b, int cw, const std::uint64_t* mask,
                            int wc) {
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

void pin_column(BitWalk& b, int j) {
  if (b.row_built[j]) return;
  const int cw = j >> 6;
  ready_word(b, cw);
  const std::uint64_t bit = std::uint64_t{1} << (j & 63);
  const int* col = b.x + static_cast<std::ptrdiff_t>(j) * b.n;
  const unsigned v = static_cast<unsigned>(b.w[j]);
  const std::int64_t V = b.vmax;
  std::uint64_t* present = b.present + cw * V;
  // A missing entry shows no tuple, and an entry out of range is never
  // read by a set of this walk (the range test found none that is).
  for (std::ptrdiff_t r = 0; r < b.n; ++r) {
    const int e = col[r];
    if (e == b.na) continue;
    const unsigned s = static_cast<unsigned>(e);  // negative symbols wrap
    if (s >= v) continue;
    b.rowbits[(r * b.kw + cw) * V + s] |= bit;
    present[s] |= bit;
  }
  b.row_built[j] = 1;
  --b.row_cols_left;
}

// rows_to_see_all, remembered for the last count and span asked and for
// full windows.
double most_rows(BitWalk& b, std::int64_t wc, double span) {
  if (b.most_w != wc) {
    b.most_w = wc;
    b.most_full = rows_to_see_all(static_cast<double>(wc), 128);
    b.most_span = 0;
  }
  if (span == 128) return b.most_full;
  if (b.most_span != span) {
    b.most_rows = rows_to_see_all(static_cast<double>(wc), span);
    b.most_span = span;
  }
  return b.most_rows;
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
    const std::uint64_t mask[2] = {word_mask(cw, lc0, end),
                                   word_mask(cw + 1, lc0, end)};
    if (mask[1])
      steps += pin_window_any<2>(b, cw, mask, wc);
    else
      steps += pin_window_any<1>(b, cw, mask, wc);
  }
  b.acc_dense += steps;
  b.acc_tops += static_cast<std::int64_t>(b.ntop) * windows;
  b.acc_sets += windows;
}

void bits_pin_flush(const BitWalk& b, int* res) {
  for (int cw = 0; cw < b.kw; ++cw) {
    if (!b.word_ready[cw]) continue;
    int* base = res + static_cast<std::ptrdiff_t>(cw) * 64 * b.n;
    for (std::ptrdiff_t r = 0; r < b.n; ++r) {
      for (std::uint64_t a = b.pinned[r * b.kw + cw]; a; a &= a - 1)
        base[static_cast<std::ptrdiff_t>(ctz64(a)) * b.n + r] = 1;
    }
  }
}

}  // namespace lorvex
