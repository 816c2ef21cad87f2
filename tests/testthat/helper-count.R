# Plain-R coverage counting, written from the definitions: for every set of
# t columns (combn order), the tuple space, the tuples that rows without a
# missing entry in the set show, and each such row's number of rows sharing
# its tuple.
ref_count_core <- function(x, t, vs, rowmult = FALSE) {
  sets <- utils::combn(ncol(x), t, simplify = FALSE)
  tots <- ncov <- numeric(length(sets))
  mult <- matrix(0, nrow(x), length(sets))
  for (s in seq_along(sets)) {
    cols <- sets[[s]]
    tots[s] <- prod(vs[cols])
    shown <- which(stats::complete.cases(x[, cols, drop = FALSE]))
    keys <- apply(x[shown, cols, drop = FALSE], 1, paste, collapse = ",")
    ncov[s] <- length(unique(keys))
    mult[shown, s] <- as.numeric(table(keys)[keys])
  }
  list(tots = tots, ncovered = ncov, missing = tots - ncov,
       rowmult = if (rowmult) mult else NULL)
}

count_core <- function(x, t, vs, rowmult = FALSE) {
  .Call(C_count_core, x, t, vs, rowmult)
}

# The first entry a walk under the exclude rule reads and finds out of range:
# sets in combn order (only those of ranks `ranks`, 0-based), rows
# ascending, a row's reading stopping at its first missing entry unless
# na_stops is FALSE (a missing entry read as one more symbol). Returns
# c(symbol, largest symbol, column) or NULL.
ref_first_range_error <- function(x, t, vs, ranks = NULL, na_stops = TRUE) {
  sets <- utils::combn(ncol(x), t, simplify = FALSE)
  if (!is.null(ranks)) sets <- sets[ranks + 1]
  for (cols in sets) {
    for (r in seq_len(nrow(x))) {
      for (j in cols) {
        e <- x[r, j]
        if (is.na(e)) {
          if (na_stops) break
          next
        }
        if (e < 0 || e >= vs[j]) return(c(e, vs[j] - 1L, j))
      }
    }
  }
  NULL
}
