# Plain-R references for the t-way routines, written from the definitions,
# and random symbol matrices to compare them on.

flexpos <- function(x, t, vs, conv) .Call(lorvex:::C_flexpos, x, t, vs, conv)
markflex_pin <- function(x, t, vs) .Call(lorvex:::C_markflex_pin, x, t, vs)

# One key per row for the entries of `sub` (a row's tuple in a column set);
# NA is spelled out, so that under the extra-symbol reading two rows with
# missing entries in the same columns share a key.
tuple_keys <- function(sub) {
  cols <- lapply(seq_len(ncol(sub)), function(i) sub[, i])
  do.call(paste, c(cols, sep = ","))
}

column_sets <- function(k, t) combn(k, t, simplify = FALSE)

# A position is flexible when it is missing, or when in no column set through
# its column its row is the only row showing its tuple. Under conv 1 rows with
# a missing entry in the set take no part in it; under conv 0 a missing entry
# is one more symbol.
flexpos_ref <- function(x, t, vs, conv) {
  res <- matrix(TRUE, nrow(x), ncol(x))
  for (cs in column_sets(ncol(x), t)) {
    sub <- x[, cs, drop = FALSE]
    part <- if (conv == 1) stats::complete.cases(sub) else rep(TRUE, nrow(x))
    keys <- tuple_keys(sub)[part]
    alone <- keys %in% names(which(table(keys) == 1))
    res[which(part)[alone], cs] <- FALSE
  }
  res[is.na(x)] <- TRUE
  res
}

# A position is pinned when, in some column set through its column, its row
# is the first of the rows without a missing entry there to show its tuple.
markflex_pin_ref <- function(x, t, vs) {
  res <- matrix(FALSE, nrow(x), ncol(x))
  for (cs in column_sets(ncol(x), t)) {
    sub <- x[, cs, drop = FALSE]
    part <- which(stats::complete.cases(sub))
    first <- part[!duplicated(tuple_keys(sub[part, , drop = FALSE]))]
    res[first, cs] <- TRUE
  }
  res
}

# Random small cases: few symbols, so that tuples repeat and both outcomes
# occur at many positions.
random_case <- function() {
  k <- 1L + sample.int(5, 1)
  t <- 1L + sample.int(k - 1L, 1)
  vs <- sample(1:3, k, replace = TRUE)
  n <- sample(0:12, 1)
  list(x = random_suite(n, vs, na = sample(c(0, 0.1, 0.3), 1)),
       t = t, vs = as.integer(vs))
}

# The same random cases with symbols spread over large declared counts, so
# that the tuple space is far larger than the number of rows while rows
# still share tuples.
sparse_case <- function() {
  cs <- random_case()
  k <- ncol(cs$x)
  cs$t <- min(k, 3L)
  cs$x <- cs$x * 50L
  cs$vs <- rep(300L, k)
  cs
}

# Runs `expr` under an elapsed-time limit of one second and gives back the
# error message it ends with (NULL if it returns) and the seconds it took.
# R raises the limit only where native code polls for interrupts.
under_time_limit <- function(expr) {
  started <- proc.time()[["elapsed"]]
  setTimeLimit(elapsed = 1, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  msg <- tryCatch({
    expr
    NULL
  }, error = conditionMessage)
  setTimeLimit(elapsed = Inf)
  list(message = msg, seconds = proc.time()[["elapsed"]] - started)
}

# A walk of about 3 * 10^8 column sets over 1000 rows: many minutes of work.
long_walk_suite <- function() {
  set.seed(42)
  list(x = random_suite(1000, rep(10L, 300), na = 0), t = 4L,
       vs = rep(10L, 300))
}

# Valid arguments that the failure tables spoil one or two at a time: where a
# case holds two faults, the earlier test decides the message.
x_ok <- matrix(0L, 2, 3)
vs_ok <- c(2L, 2L, 2L)
