// The disjointness graph and its bounds (see disjoint_graph.h).
#include "disjoint_graph.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace lorvex {

// Numbers the symbols of column cj (n rows) into classes 0 .. nclass - 1 in
// cl, rows holding the same symbol sharing a class and missing entries -1;
// returns nclass and the missing entries in *missing. Symbols are plain
// integers of any range: a column whose range is below n is numbered
// through `map` (n entries), any other by sorting (value, row) keys (n
// entries).
static int number_column(const int* cj, int n, int na, int* cl, int* map,
                         word_t* keys, int* missing_out) {
  int lo = INT_MAX, hi = INT_MIN, missing = 0;
  for (int r = 0; r < n; ++r) {
    const int v = cj[r];
    if (v == na) {
      ++missing;
    } else {
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  *missing_out = missing;
  int nclass = 0;
  if (missing == n) {
    for (int r = 0; r < n; ++r) cl[r] = -1;
  } else if (static_cast<std::int64_t>(hi) - lo < n) {  // hi - lo may overflow int
    const int range = hi - lo + 1;
    for (int i = 0; i < range; ++i) map[i] = -1;
    for (int r = 0; r < n; ++r) {
      const int v = cj[r];
      if (v == na) {
        cl[r] = -1;
      } else {
        int& id = map[v - lo];
        if (id < 0) id = nclass++;
        cl[r] = id;
      }
    }
  } else {
    int m = 0;
    for (int r = 0; r < n; ++r) {
      const int v = cj[r];
      if (v == na) {
        cl[r] = -1;
      } else {
        // The sign bit flipped makes the unsigned order the signed one.
        const word_t key =
            static_cast<word_t>(static_cast<std::uint32_t>(v) ^ 0x80000000u);
        keys[m++] = (key << 32) | static_cast<word_t>(r);
      }
    }
    std::sort(keys, keys + m);
    for (int i = 0; i < m; ++i) {
      if (i > 0 && (keys[i] >> 32) != (keys[i - 1] >> 32)) ++nclass;
      cl[keys[i] & 0xffffffffu] = nclass;
    }
    ++nclass;
  }
  return nclass;
}

// Renumbers the nclass classes of cl (n rows): the classes of more than
// kPairwiseClass rows first, in their old order, then the others. Returns
// the number of large classes, and the rows of the largest class in
// *largest. count: nclass entries, map: nclass.
static int renumber_classes(int* cl, int n, int nclass, int* count, int* map,
                            int* largest_out) {
  for (int q = 0; q < nclass; ++q) count[q] = 0;
  for (int r = 0; r < n; ++r)
    if (cl[r] >= 0) ++count[cl[r]];
  int nbig = 0, largest = 0;
  for (int q = 0; q < nclass; ++q) {
    if (count[q] > kPairwiseClass) map[q] = nbig++;
    if (count[q] > largest) largest = count[q];
  }
  for (int q = 0, small = nbig; q < nclass; ++q)
    if (count[q] <= kPairwiseClass) map[q] = small++;
  for (int r = 0; r < n; ++r)
    if (cl[r] >= 0) cl[r] = map[cl[r]];
  *largest_out = largest;
  return nbig;
}

// Sorts the conflict columns by ascending classes plus missing entries,
// the tightest bound first. Insertion sort: stable, so the walk order is
// fixed.
static void sort_conflict_columns(Columns* col) {
  int* c = col->conflict_cols;
  for (int i = 1; i < col->nconflict_cols; ++i) {
    const int j = c[i];
    const int key = col->nclass[j] + col->nmissing[j];
    int p = i;
    while (p > 0 && col->nclass[c[p - 1]] + col->nmissing[c[p - 1]] > key) {
      c[p] = c[p - 1];
      --p;
    }
    c[p] = j;
  }
}

// Numbers the symbols of every column into classes 0 .. nclass - 1 (rows
// holding the same symbol share a class; missing entries get -1), the
// classes of more than kPairwiseClass rows first; counts the missing
// entries; lists the columns in which some class holds two or more rows
// (the only ones that make rows conflict), by ascending classes plus
// missing entries, the tightest bound first. Symbols are plain integers of
// any range: a column whose range is below n is numbered through `map` (n
// entries), any other by sorting (value, row) keys (n entries).
// count: n + 1 entries.
void group_columns(const int* cells, int na, Columns* col, int* map,
                   int* count, word_t* keys, void (*poll)()) {
  const int n = col->n;
  col->nconflict_cols = 0;
  col->max_class = 1;
  col->max_big = 0;
  col->total_big = 0;
  for (int j = 0; j < col->k; ++j) {
    poll();
    // Column j starts at j * n, widened: the matrix may pass INT_MAX cells.
    const int* cj = cells + static_cast<std::size_t>(j) * n;
    int* cl = col->cls + static_cast<std::size_t>(j) * n;
    int missing;
    const int nclass = number_column(cj, n, na, cl, map, keys, &missing);
    int largest;
    const int nbig = renumber_classes(cl, n, nclass, count, map, &largest);
    col->nclass[j] = nclass;
    col->nbig[j] = nbig;
    col->nmissing[j] = missing;
    if (nclass > col->max_class) col->max_class = nclass;
    if (nbig > col->max_big) col->max_big = nbig;
    // Only conflict columns count; a class of kPairwiseClass + 1 rows or
    // more makes one. total_big <= n * k / 25 cannot overflow: n * k
    // entries exist in x.
    col->total_big += nbig;
    if (largest >= 2) col->conflict_cols[col->nconflict_cols++] = j;
  }
  sort_conflict_columns(col);
}

// No set of pairwise disjoint rows is larger than, for any column, its
// number of distinct symbols plus its number of missing entries.
int column_bound(const Columns* col) {
  int b = col->n;
  for (int j = 0; j < col->k; ++j) {
    const int cj = col->nclass[j] + col->nmissing[j];
    if (cj < b) b = cj;
  }
  return b;
}

// Writes into adj each row's conflicts through large classes: the OR of
// its large classes' bitsets, made a batch of columns at a time into
// classbits (nslots bitsets, nslots at least the large classes of any one
// column), each row written whole in one pass. Returns whether any pass
// wrote the rows. Scratch: src (k entries).
static bool or_large_classes(const Columns* col, word_t* adj, int words,
                             word_t* classbits, int nslots, std::size_t* src,
                             void (*poll)()) {
  const int n = col->n;
  const int* cc = col->conflict_cols;
  const int ncc = col->nconflict_cols;
  bool written = false;  // has a pass over the rows written them yet?
  for (int c0 = 0; c0 < ncc;) {
    // Batch: columns c0 .. c1 - 1, their large classes in slots from 0.
    int c1 = c0, used = 0;
    while (c1 < ncc && used + col->nbig[cc[c1]] <= nslots) used += col->nbig[cc[c1++]];
    if (used > 0) {
      poll();
      std::memset(classbits, 0, sizeof(word_t) * static_cast<std::size_t>(used) * words);
      for (int c = c0, base = 0; c < c1; base += col->nbig[cc[c]], ++c) {
        const int* cl = col->cls + static_cast<std::size_t>(cc[c]) * n;
        const int nbig = col->nbig[cc[c]];
        for (int r = 0; r < n; ++r) {
          const int q = cl[r];
          if (q >= 0 && q < nbig) {
            classbits[static_cast<std::size_t>(base + q) * words + (r >> 6)] |=
                word_t(1) << (r & 63);
          }
        }
      }
      for (int r = 0; r < n; ++r) {
        // The row's large classes in this batch, then each word of the row
        // written once from a register.
        int m = 0;
        for (int c = c0, base = 0; c < c1; base += col->nbig[cc[c]], ++c) {
          const int q = col->cls[static_cast<std::size_t>(cc[c]) * n + r];
          if (q >= 0 && q < col->nbig[cc[c]])
            src[m++] = static_cast<std::size_t>(base + q) * words;
        }
        word_t* row = adj + static_cast<std::size_t>(r) * words;
        for (int w = 0; w < words; ++w) {
          word_t acc = written ? row[w] : 0;
          for (int i = 0; i < m; ++i) acc |= classbits[src[i] + w];
          row[w] = acc;
        }
      }
      written = true;
    }
    c0 = c1;
  }
  return written;
}

// Marks in adj the pairs of rows that share a small class of a conflict
// column. Scratch: count (n + 1), members (n).
static void mark_small_classes(const Columns* col, word_t* adj, int words,
                               int* count, int* members, void (*poll)()) {
  const int n = col->n;
  const int* cc = col->conflict_cols;
  const int ncc = col->nconflict_cols;
  for (int c = 0; c < ncc; ++c) {
    const int j = cc[c];
    const int nbig = col->nbig[j], nclass = col->nclass[j];
    if (nbig == nclass) continue;
    poll();
    // Counting sort of the rows of small classes: class q's rows end up in
    // members[count[q] .. count[q + 1] - 1], ascending.
    const int* cl = col->cls + static_cast<std::size_t>(j) * n;
    for (int q = 0; q <= nclass; ++q) count[q] = 0;
    for (int r = 0; r < n; ++r)
      if (cl[r] >= nbig) ++count[cl[r] + 1];
    for (int q = nbig; q < nclass; ++q) count[q + 1] += count[q];
    for (int r = 0; r < n; ++r)
      if (cl[r] >= nbig) members[count[cl[r]]++] = r;
    for (int q = nclass; q > nbig; --q) count[q] = count[q - 1];
    count[nbig] = 0;
    for (int q = nbig; q < nclass; ++q) {
      const int* m = members + count[q];
      const int size = count[q + 1] - count[q];
      for (int a = 0; a < size; ++a) {
        const int ra = m[a];
        word_t* rowa = adj + static_cast<std::size_t>(ra) * words;
        for (int b = a + 1; b < size; ++b) {
          const int rb = m[b];
          rowa[rb >> 6] |= word_t(1) << (rb & 63);
          adj[static_cast<std::size_t>(rb) * words + (ra >> 6)] |= word_t(1) << (ra & 63);
        }
      }
    }
  }
}

// Builds the disjointness graph into adj (n rows of `words` words). Each
// row first gets the set of rows it conflicts with: the OR of its large
// classes' bitsets, made a batch of columns at a time into classbits
// (nslots bitsets, nslots at least the large classes of any one column),
// each row written whole in one pass; then the small classes mark their
// pairs. Last, the rows are complemented and the vertex itself removed.
// Scratch: src (k entries), count (n + 1), members (n).
void build_graph(const Columns* col, word_t* adj, int words,
                 word_t* classbits, int nslots, std::size_t* src,
                 int* count, int* members, void (*poll)()) {
  const int n = col->n;
  const bool written = or_large_classes(col, adj, words, classbits, nslots, src, poll);
  if (!written) std::memset(adj, 0, sizeof(word_t) * static_cast<std::size_t>(n) * words);
  mark_small_classes(col, adj, words, count, members, poll);

  // Conflicts to neighbours; the bits past n stay clear, and so does the
  // vertex itself (its own class set it; a row without symbols never did).
  const word_t last = (n & 63) ? (word_t(1) << (n & 63)) - 1 : ~word_t(0);
  for (int v = 0; v < n; ++v) {
    word_t* rv = adj + static_cast<std::size_t>(v) * words;
    for (int w = 0; w < words; ++w) rv[w] = ~rv[w];
    rv[words - 1] &= last;
    rv[v >> 6] &= ~(word_t(1) << (v & 63));
  }
}

// Marks in `single` the rows that hold exactly one symbol some other row
// shares in its column; returns whether there is any. Scratch: count
// (n + 1), nsym (n).
bool single_symbol_rows(const Columns* col, int* count, int* nsym,
                        word_t* single, int words) {
  const int n = col->n;
  for (int r = 0; r < n; ++r) nsym[r] = 0;
  for (int c = 0; c < col->nconflict_cols; ++c) {
    const int j = col->conflict_cols[c];
    const int* cl = col->cls + static_cast<std::size_t>(j) * n;
    for (int q = 0; q < col->nclass[j]; ++q) count[q] = 0;
    for (int r = 0; r < n; ++r)
      if (cl[r] >= 0) ++count[cl[r]];
    for (int r = 0; r < n; ++r)
      if (cl[r] >= 0 && count[cl[r]] >= 2) ++nsym[r];
  }
  bool any = false;
  for (int w = 0; w < words; ++w) single[w] = 0;
  for (int r = 0; r < n; ++r)
    if (nsym[r] == 1) {
      single[r >> 6] |= word_t(1) << (r & 63);
      any = true;
    }
  return any;
}

// Degrees of all vertices; returns the largest.
int degrees(const word_t* adj, int n, int words, int* degree) {
  int top = 0;
  for (int v = 0; v < n; ++v) {
    const word_t* rv = adj + static_cast<std::size_t>(v) * words;
    int d = 0;
    for (int w = 0; w < words; ++w) d += count_bits(rv[w]);
    degree[v] = d;
    if (d > top) top = d;
  }
  return top;
}

int min_degree(const int* degree, int n) {
  int low = n;
  for (int v = 0; v < n; ++v)
    if (degree[v] < low) low = degree[v];
  return low;
}

// The number of colours of a greedy colouring of the whole graph (first
// fit, one class at a time, each started from a row of `single` while
// there is one), a bound on any clique; counting stops at `most`, the
// bound already known. left, queue: words each.
int colour_bound(const word_t* adj, int n, int words, int most,
                 const word_t* single, word_t* left, word_t* queue) {
  set_all(left, n, words);
  int colours = 0, top = words - 1;
  while (colours < most) {
    while (top >= 0 && left[top] == 0) --top;
    if (top < 0) break;
    ++colours;
    for (int w = 0; w <= top; ++w) queue[w] = left[w];
    if (single) {  // a row with one conflicting symbol first, as in the search
      int sw = top;
      while (sw >= 0 && (left[sw] & single[sw]) == 0) --sw;
      if (sw >= 0) {
        const int hb = highest_bit(left[sw] & single[sw]);
        left[sw] &= ~(word_t(1) << hb);
        queue[sw] &= ~(word_t(1) << hb);
        const word_t* a = adj + static_cast<std::size_t>((sw << 6) | hb) * words;
        for (int w = 0; w <= top; ++w) queue[w] &= ~a[w];
      }
    }
    for (int qt = top;;) {
      while (qt >= 0 && queue[qt] == 0) --qt;
      if (qt < 0) break;
      const int hb = highest_bit(queue[qt]);
      left[qt] &= ~(word_t(1) << hb);
      queue[qt] &= ~(word_t(1) << hb);
      const word_t* a = adj + static_cast<std::size_t>((qt << 6) | hb) * words;
      for (int w = 0; w <= qt; ++w) queue[w] &= ~a[w];
    }
  }
  return colours;
}

// A clique grown greedily, each time by the candidate of largest degree,
// up to `most` vertices: written to out, its size returned. It is the lower
// bound and witness phase one starts from. cand: words.
int greedy_clique(const word_t* adj, int n, int words,
                  const int* degree, int most, word_t* cand, int* out) {
  set_all(cand, n, words);
  int size = 0;
  while (size < most) {
    int pick = -1;
    for (int w = 0; w < words; ++w)
      for (word_t b = cand[w]; b; b &= b - 1) {
        const int v = (w << 6) | lowest_bit(b);
        if (pick < 0 || degree[v] > degree[pick]) pick = v;
      }
    if (pick < 0) break;
    out[size++] = pick;
    const word_t* a = adj + static_cast<std::size_t>(pick) * words;
    for (int w = 0; w < words; ++w) cand[w] &= a[w];
  }
  return size;
}

// True when the (distinct, zero-based) seeds are pairwise disjoint.
bool seeds_disjoint(const word_t* adj, int words, const int* seed,
                    int nseed) {
  for (int p = 0; p < nseed; ++p) {
    const word_t* a = adj + static_cast<std::size_t>(seed[p]) * words;
    for (int q = p + 1; q < nseed; ++q)
      if (!((a[seed[q] >> 6] >> (seed[q] & 63)) & 1)) return false;
  }
  return true;
}

// The answer when every pair of rows is disjoint (k <= 0, or a complete
// graph): the seeds in their order, then the lowest other rows up to
// `size` rows. sorted_seed (the seeds ascending) skips them in one merge.
void fill_all_disjoint(int n, int size, const int* seed, int nseed,
                       const int* sorted_seed, int* out) {
  int m = 0;
  for (int i = 0; i < nseed; ++i) out[m++] = seed[i];
  for (int r = 0, s = 0; r < n && m < size; ++r) {
    if (s < nseed && sorted_seed[s] == r) {
      ++s;
      continue;
    }
    out[m++] = r;
  }
}

// Sets the n bits of a bitset of `words` words, and clears those past n.
void set_all(word_t* bits, int n, int words) {
  for (int w = 0; w < words; ++w) bits[w] = ~word_t(0);
  if (n & 63) bits[words - 1] = (word_t(1) << (n & 63)) - 1;
}

}  // namespace lorvex
