# A random symbol matrix: column j holds symbols 0 .. vs[j] - 1, with
# missing entries at rate na.
random_suite <- function(n, vs, na = 0) {
  k <- length(vs)
  x <- matrix(0L, n, k)
  for (j in seq_len(k)) x[, j] <- sample.int(vs[j], n, replace = TRUE) - 1L
  x[stats::runif(n * k) < na] <- NA_integer_
  x
}

