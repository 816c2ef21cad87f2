// Pinning from bitsets, up to 64 sets at a time. The sets that keep a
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

// The 64 columns from bit sh of word w0 on, the rest from word w1 (for sh
// 0, none of w1), with no branch.
inline std::uint64_t from_bit(std::uint64_t w0, std::uint64_t w1, int sh) {
  return (w0 >> sh) | ((w1 << 1) << (63 - sh));
}

// One window: the columns c0 .. c0 + len - 1 (len <= 64), window bit i
// for column c0 + i, whose counts in force are wc: WC, or any count for
// WC 0 (then the symbols' words are in b.unres). Returns the rows read.
template <int WC>
std::int64_t pin_window(BitWalk& b, int c0, int len, int wc_any) {
  const int wc = WC > 0 ? WC : wc_any;
  const std::int64_t V = b.vmax;
  const std::ptrdiff_t kw = b.kw;
  const int cw = c0 >> 6, sh = c0 & 63;
  // Whether the window reaches into the next word of columns; if not, the
  // bits read from the same word again lie outside the window.
  const bool two = sh + len > 64;
  const std::int64_t next = two ? V : 0;
  const std::uint64_t win =
      len == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << len) - 1;
  const std::uint64_t* present = b.present + cw * V;
  const std::uint64_t* rowbits = b.rowbits + cw * V;
  std::uint64_t* pinned = b.pinned + cw;
  std::uint64_t* pend = b.pend;
  const std::uint64_t* lev = b.lev[b.t - 2];
  const int words = b.words;
  // The columns where each symbol is still to be seen: in registers for a
  // count known here.
  std::uint64_t fixed[WC > 0 ? WC : 1];
  std::uint64_t* un = b.unres;
  if constexpr (WC > 0) un = fixed;
  std::int64_t steps = 0;
  for (int i = 0; i < b.ntop; ++i) {
    const int e = b.top[i];
    std::uint64_t left = 0;
#pragma GCC unroll 4
    for (int s = 0; s < wc; ++s) {
      un[s] = win & from_bit(present[s], present[next + s], sh);
      left |= un[s];
    }
    const std::uint64_t* p = lev + static_cast<std::int64_t>(e) * words;
    const std::uint64_t* q = b.bits + b.top_bits[i] * words;
    for (int wi = b.top_lo[i], h = b.top_hi[i]; left && wi < h; ++wi) {
      // The rows of this word pinned in some column, kept in a register.
      std::uint64_t marked = 0;
      for (std::uint64_t a = p[wi] & q[wi]; a; a &= a - 1) {
        const std::ptrdiff_t r =
            static_cast<std::ptrdiff_t>(wi) * 64 + ctz64(a);
        const std::uint64_t* rb = rowbits + r * kw * V;
        std::uint64_t fresh = 0;
        left = 0;
#pragma GCC unroll 4
        for (int s = 0; s < wc; ++s) {
          const std::uint64_t f = un[s] & from_bit(rb[s], rb[next + s], sh);
          un[s] ^= f;
          fresh |= f;
          left |= un[s];
        }
        ++steps;
        // Pins are scattered: written every time, with no branch.
        std::uint64_t* pr = pinned + r * kw;
        pr[0] |= fresh << sh;
        if (two) pr[1] |= fresh >> (64 - sh);
        marked |= static_cast<std::uint64_t>(fresh != 0) << (r & 63);
        if (!left) break;
      }
      pend[wi] |= marked;
    }
  }
  return steps;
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

double pin_window_cost(BitWalk& b, std::int64_t wc) {
  const double v = static_cast<double>(wc);
  if (b.most_w != wc || b.most_span != b.span) {
    b.most_rows = rows_to_see_all(v, b.span);
    b.most_w = wc;
    b.most_span = b.span;
  }
  const double most = b.most_rows;
  double cost = 0;
  for (int i = 0; i < b.ntop; ++i)
    cost += top_cost(v) + step_cost(v) * std::min<double>(b.pop[i], most);
  return cost;
}

double pin_window_bound(double filled, double n, std::int64_t wc,
                        double span) {
  const double v = static_cast<double>(wc);
  const double rows = n / std::max(filled, 1.0);
  return filled *
         (top_cost(v) + step_cost(v) * std::min(rows, rows_to_see_all(v, span)));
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
  for (int c0 = lc0; c0 < end; c0 += 64, ++windows) {
    const int m = std::min(64, end - c0);
    switch (wc) {
      case 1: steps += pin_window<1>(b, c0, m, wc); break;
      case 2: steps += pin_window<2>(b, c0, m, wc); break;
      case 3: steps += pin_window<3>(b, c0, m, wc); break;
      case 4: steps += pin_window<4>(b, c0, m, wc); break;
      default: steps += pin_window<0>(b, c0, m, wc); break;
    }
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
