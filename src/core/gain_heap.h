// A max-heap of (gain, row) pairs over arrays the caller takes: the open
// rows of a completion, the best first.
#ifndef LORVEX_GAIN_HEAP_H
#define LORVEX_GAIN_HEAP_H

#include <cstdint>

// A max-heap of (gain, row) pairs over arrays taken before the search.
struct GainHeap {
  std::int64_t* gain;
  int* row;
  int size;

  void push(std::int64_t g, int r) {
    int i = size++;
    while (i > 0) {
      const int up = (i - 1) / 2;
      if (gain[up] >= g) break;
      gain[i] = gain[up];
      row[i] = row[up];
      i = up;
    }
    gain[i] = g;
    row[i] = r;
  }
  void pop() {
    const std::int64_t g = gain[--size];
    const int r = row[size];
    int i = 0;
    for (;;) {
      int c = 2 * i + 1;
      if (c >= size) break;
      if (c + 1 < size && gain[c + 1] > gain[c]) ++c;
      if (gain[c] <= g) break;
      gain[i] = gain[c];
      row[i] = row[c];
      i = c;
    }
    gain[i] = g;
    row[i] = r;
  }
};

#endif
