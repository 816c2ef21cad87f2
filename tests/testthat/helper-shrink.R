# Checks of shrink() results with the counting routine and from the
# definitions, never with the state the search keeps.

# The plain integer matrix of a suite, with no attributes but its dim.
suite_plain <- function(x) {
  x <- unclass(x)
  attributes(x) <- list(dim = dim(x))
  x
}

# Whether `out` shows every t-tuple that `x` shows: adding the rows of x to
# out covers no further tuple in any set.
keeps_tuples <- function(out, x, t, vs) {
  a <- suite_plain(out)
  b <- suite_plain(x)
  count <- function(m) .Call(C_count_core, m, as.integer(t), as.integer(vs), FALSE)$ncovered
  identical(count(a), count(rbind(a, b)))
}

# Whether every row of out with an origin agrees with that row of x
# wherever both hold a symbol, and the rows with an origin keep their order.
origins_agree <- function(out, x) {
  o <- attr(out, "origin")
  a <- suite_plain(out)
  b <- suite_plain(x)
  kept <- which(!is.na(o))
  ok <- length(o) == nrow(a) && !is.unsorted(o[kept], strictly = TRUE)
  for (i in kept) {
    both <- !is.na(a[i, ]) & !is.na(b[o[i], ])
    ok <- ok && identical(a[i, both], b[o[i], both])
  }
  ok
}
