# Plain-R reference for C_maxclique_disjoint, written from the definitions
# with no search cleverness: every subset, by size, in lexicographic order.
# Only for small n.

# Rows a and b (one-based) are disjoint when no column holds the same
# non-missing symbol in both; with k <= 0 every pair is.
ref_rows_disjoint <- function(x, n, k, a, b) {
  if (k <= 0) return(TRUE)
  for (j in seq_len(k)) {
    u <- x[a + (j - 1) * n]
    v <- x[b + (j - 1) * n]
    if (!is.na(u) && !is.na(v) && u == v) return(FALSE)
  }
  TRUE
}

ref_pairwise_disjoint <- function(x, n, k, rows) {
  for (p in seq_along(rows)) for (q in seq_along(rows)) {
    if (p < q && !ref_rows_disjoint(x, n, k, rows[p], rows[q])) return(FALSE)
  }
  TRUE
}

# The lexicographically smallest ascending list of pairwise disjoint rows
# drawn from `pool`, of the largest size up to `cap`.
ref_first_largest <- function(x, n, k, pool, cap) {
  pool <- sort(pool)
  for (size in rev(seq_len(min(cap, length(pool))))) {
    sets <- utils::combn(length(pool), size)  # columns in lexicographic order
    for (i in seq_len(ncol(sets))) {
      rows <- pool[sets[, i]]
      if (ref_pairwise_disjoint(x, n, k, rows)) return(as.integer(rows))
    }
  }
  integer()
}

ref_maxclique_disjoint <- function(x, n, k, target, seeds = integer()) {
  unseeded <- ref_first_largest(x, n, k, seq_len(n), target)
  if (length(seeds) == 0 || !ref_pairwise_disjoint(x, n, k, seeds)) {
    return(unseeded)
  }
  pool <- Filter(function(m) {
    !(m %in% seeds) &&
      all(vapply(seeds, function(s) ref_rows_disjoint(x, n, k, s, m), TRUE))
  }, seq_len(n))
  seeded <- c(as.integer(seeds),
              ref_first_largest(x, n, k, pool, target - length(seeds)))
  if (length(unseeded) > length(seeded)) unseeded else seeded
}

# A random n x k symbol matrix with v symbols and missing entries at rate na.
random_symbols <- function(n, k, v, na = 0) {
  x <- matrix(sample.int(v, n * k, replace = TRUE) - 1L, n, k)
  x[stats::runif(n * k) < na] <- NA_integer_
  x
}
