# Fixtures and plain-R references for the exported functions, written from
# their definitions. Names start with slow_ so that they stay apart from the
# helpers of the routine tests.

# Skips a test whose native routine this build does not register yet.
skip_without_routine <- function(name) {
  registered <- names(getDLLRegisteredRoutines("lorvex")$.Call)
  skip_if_not(name %in% registered, paste(name, "is not in this build"))
}

extdata <- function(file) system.file("extdata", file, package = "lorvex")
web_gaps <- function() read.csv(extdata("web_gaps.csv"))
oa9 <- function() read.csv(extdata("oa9.csv"))

# Keys of the tuples rows show in the columns `cols`; NA for rows left out.
# With na_symbol, an NA is a symbol of its own.
slow_keys <- function(x, cols, na_symbol = FALSE) {
  keys <- apply(x[, cols, drop = FALSE], 1, paste, collapse = ",")
  if (!na_symbol) keys[!stats::complete.cases(x[, cols, drop = FALSE])] <- NA
  keys
}

# Positions of each tuple's first occurrence, over every set of t columns.
slow_pinned <- function(x, t) {
  pin <- matrix(FALSE, nrow(x), ncol(x))
  for (cols in utils::combn(ncol(x), t, simplify = FALSE)) {
    keys <- slow_keys(x, cols)
    first <- !is.na(keys) & !duplicated(keys)
    pin[first, cols] <- TRUE
  }
  pin
}

# Flexible positions: NA, or never the only row with its tuple in a set.
slow_flexible <- function(x, t, na_symbol) {
  flex <- matrix(TRUE, nrow(x), ncol(x))
  for (cols in utils::combn(ncol(x), t, simplify = FALSE)) {
    keys <- slow_keys(x, cols, na_symbol)
    alone <- !is.na(keys) & keys %in% names(which(table(keys) == 1))
    flex[alone, cols] <- FALSE
  }
  flex[is.na(x)] <- TRUE
  flex
}

slow_disjoint_pair <- function(x, a, b) !any(x[a, ] == x[b, ], na.rm = TRUE)

# The first set in combn order, of the largest size up to target, whose rows
# are pairwise disjoint.
slow_disjoint <- function(x, target) {
  for (size in rev(seq_len(min(target, nrow(x))))) {
    for (rows in utils::combn(nrow(x), size, simplify = FALSE)) {
      pairs <- if (size > 1) utils::combn(rows, 2, simplify = FALSE) else list()
      if (all(vapply(pairs, function(p) slow_disjoint_pair(x, p[1], p[2]),
                     logical(1)))) return(rows)
    }
  }
  integer()
}

# Number of columns in which the rows all hold different symbols, no NA.
slow_distinct_count <- function(x, rows) {
  sub <- x[rows, , drop = FALSE]
  sum(apply(sub, 2, function(v) !anyNA(v) && !anyDuplicated(v)))
}

slow_distinct <- function(x, m) {
  sets <- utils::combn(nrow(x), m, simplify = FALSE)
  scores <- vapply(sets, function(r) slow_distinct_count(x, r), numeric(1))
  list(rows = sets[[which.max(scores)]], distinct = max(scores))
}

# A random suite with columns named f1, f2, ... and some missing entries.
named_suite <- function(n, vs, na = 0) {
  x <- random_suite(n, vs, na)
  colnames(x) <- paste0("f", seq_along(vs))
  x
}
