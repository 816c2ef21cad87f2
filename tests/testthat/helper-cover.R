# Plain-R references for the coverage state and the generators, written from
# the definitions: a tuple of a set of t columns is indexed with its first
# column as the least significant digit, and rows with an NA in the set show
# nothing there.

# Every tuple's count, sets in combn order, tuples by index within each set.
slow_tuple_counts <- function(x, t, vs) {
  unlist(lapply(utils::combn(ncol(x), t, simplify = FALSE), function(cols) {
    place <- cumprod(c(1, vs[cols]))[seq_along(cols)]
    sub <- x[, cols, drop = FALSE]
    shown <- stats::complete.cases(sub)
    idx <- as.vector(sub[shown, , drop = FALSE] %*% place)
    tabulate(idx + 1, nbins = prod(vs[cols]))
  }))
}

# Whether x covers every t-tuple, by the exact counting routine.
covers_all <- function(x, t, vs) {
  x <- unclass(x)
  attributes(x) <- list(dim = dim(x))
  all(.Call(C_count_core, x, as.integer(t), as.integer(vs), FALSE)$missing == 0)
}

# Tuple space of each set of t columns, combn order.
combn_spaces <- function(k, t, vs) {
  vapply(utils::combn(k, t, simplify = FALSE), function(cols) prod(vs[cols]), 0)
}
