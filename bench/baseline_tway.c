/* Benchmark baselines for the t-way walk, kept out of the package.
 * naive_count: the straightforward walk, tuple index of every row from
 * scratch (N * t per set) and the whole tuple space cleared and scanned
 * (T per set).
 * stream: reads the t columns of every row in every set and nothing more,
 * a floor for any walk. */
#include <R.h>
#include <Rinternals.h>
#include <stdlib.h>
#include <string.h>

static int next_set(int *c, int t, int k) {
  int i = t - 1;
  while (i >= 0 && c[i] >= k - t + i) i--;
  if (i < 0) return 0;
  c[i]++;
  for (int j = i + 1; j < t; j++) c[j] = c[j - 1] + 1;
  return 1;
}

SEXP naive_count(SEXP x_, SEXP t_, SEXP vs_) {
  int n = Rf_nrows(x_), k = Rf_ncols(x_), t = Rf_asInteger(t_);
  const int *x = INTEGER(x_), *vs = INTEGER(vs_);
  int maxv = 1;
  for (int j = 0; j < k; j++) if (vs[j] > maxv) maxv = vs[j];
  long maxT = 1;
  for (int i = 0; i < t; i++) maxT *= maxv;
  int *cnt = (int *) R_alloc(maxT, sizeof(int));
  int c[64], m[64];
  double total = 0;
  for (int i = 0; i < t; i++) c[i] = i;
  do {
    int T = 1;
    for (int i = 0; i < t; i++) { m[i] = T; T *= vs[c[i]]; }
    memset(cnt, 0, sizeof(int) * (size_t) T);
    for (int r = 0; r < n; r++) {
      int idx = 0, ok = 1;
      for (int i = 0; i < t; i++) {
        int e = x[r + (R_xlen_t) c[i] * n];
        if (e == NA_INTEGER) { ok = 0; break; }
        if (e < 0 || e >= vs[c[i]]) Rf_error("out of range");
        idx += e * m[i];
      }
      if (ok) cnt[idx]++;
    }
    int cov = 0;
    for (int u = 0; u < T; u++) cov += cnt[u] != 0;
    total += cov;
  } while (next_set(c, t, k));
  return Rf_ScalarReal(total);
}

SEXP stream(SEXP x_, SEXP t_) {
  int n = Rf_nrows(x_), k = Rf_ncols(x_), t = Rf_asInteger(t_);
  const int *x = INTEGER(x_);
  int c[64];
  unsigned acc = 0;
  for (int i = 0; i < t; i++) c[i] = i;
  do {
    for (int i = 0; i < t; i++) {
      const int *col = x + (R_xlen_t) c[i] * n;
      for (int r = 0; r < n; r++) acc += (unsigned) col[r];
    }
  } while (next_set(c, t, k));
  return Rf_ScalarReal(acc);
}
