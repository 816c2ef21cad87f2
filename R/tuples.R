#' Tuples that a test suite misses
#'
#' Lists every t-tuple of symbols that no row shows, column set by column
#' set. A row shows a tuple in a column set when it has no `NA` in the set's
#' columns. Only column sets that the coverage counts report as incomplete
#' are searched, so a suite close to complete is listed quickly.
#'
#' @inheritParams coverage
#' @param t the strength: a whole number from 1 to `ncol(x)`.
#' @param max the largest number of tuples to list (`Inf` for all). When the
#'   suite misses more, the listing stops at `max` with a message.
#' @return A data frame with one row per missing tuple: `columns` (the column
#'   set, its column names joined by `":"`) and `symbol1`, ..., `symbol<t>`,
#'   the labels of the tuple's symbols in the set's columns, in order. Column
#'   sets come in the order of [coverage()], and within a set the tuples in
#'   lexicographic order of their symbols. Unless stopped by `max` it has
#'   as many rows as the `missing` counts of `coverage(x, t)` add up to.
#' @examples
#' suite <- read.csv(system.file("extdata", "web_gaps.csv", package = "lorvex"))
#' missing_tuples(suite)
#' head(missing_tuples(suite, t = 3, max = 5))
#' @export
missing_tuples <- function(x, t = 2, max = 10000) {
  s <- as_suite(x)
  k <- ncol(s$x)
  t <- check_strength(t, k, lower = 1L)
  max <- check_whole_arg(max, "max", lower = 1, allow_inf = TRUE)
  counts <- .Call(C_count_core, s$x, t, s$vs, FALSE)
  total <- sum(counts$missing)
  incomplete <- which(counts$missing > 0)
  sets <- combn(k, t)
  found <- list()
  left <- if (is.finite(max)) min(max, total) else total
  for (si in incomplete) {
    if (left <= 0) break
    cols <- sets[, si]
    tuples <- missing_in_set(s$x[, cols, drop = FALSE], s$vs[cols], left)
    symbols <- lapply(seq_len(t), function(i)
      s$labels[[cols[i]]][tuples[, i] + 1L])
    names(symbols) <- paste0("symbol", seq_len(t))
    found[[length(found) + 1L]] <- data.frame(
      columns = rep(paste(s$names[cols], collapse = ":"), nrow(tuples)),
      symbols, stringsAsFactors = FALSE)
    left <- left - nrow(tuples)
  }
  out <- if (length(found)) do.call(rbind, found) else {
    empty <- rep(list(character(0)), t)
    names(empty) <- paste0("symbol", seq_len(t))
    data.frame(columns = character(0), empty, stringsAsFactors = FALSE)
  }
  rownames(out) <- NULL
  if (total > nrow(out))
    message(sprintf("missing_tuples(): listing stopped at 'max' = %s of %s missing tuples",
                    fmt_count(nrow(out)), fmt_count(total)))
  out
}

# The first `limit` tuples, in lexicographic order (first column most
# significant), that no complete row of the n x t matrix `xs` shows; one row
# of symbols each. Rows shown are at most n, so the first `limit` missing
# tuples lie among the first limit + n codes, and only those are made.
missing_in_set <- function(xs, vs, limit) {
  t <- length(vs)
  place <- rev(cumprod(c(1, rev(vs)[-t])))
  shown <- xs[complete.cases(xs), , drop = FALSE]
  codes <- unique(drop(shown %*% place))
  space <- prod(vs)
  upto <- min(space, limit + length(codes))
  cand <- seq_len(upto) - 1
  miss <- head(cand[!(cand %in% codes)], limit)
  out <- matrix(0L, length(miss), t)
  for (i in seq_len(t)) out[, i] <- as.integer((miss %/% place[i]) %% vs[i])
  out
}

#' Row multiplicity at strength t
#'
#' For every row and every set of t columns, the number of rows, the row
#' itself included, that show the same tuple as the row in that set; 0 where
#' the row has an `NA` in the set. A row whose multiplicity is 1 in some set is
#' the only one that shows that tuple there.
#'
#' The matrix takes `nrow(x) * choose(ncol(x), t) * 8` bytes; it is refused
#' before anything is allocated when that exceeds `limit`.
#'
#' @inheritParams missing_tuples
#' @param limit the largest size of the result in bytes.
#' @return A numeric matrix with one row per row of `x` (with its row names)
#'   and one column per column set, in the order of [coverage()], named by
#'   the set's column names joined by `":"`.
#' @examples
#' suite <- read.csv(system.file("extdata", "web_gaps.csv", package = "lorvex"))
#' rm <- row_multiplicity(suite)
#' rm[1:4, 1:3]
#' # Rows that show some pair no other row shows:
#' which(apply(rm == 1, 1, any))
#' @export
row_multiplicity <- function(x, t = 2, limit = 2^30) {
  s <- as_suite(x)
  n <- nrow(s$x)
  k <- ncol(s$x)
  t <- check_strength(t, k, lower = 1L)
  check_limit(limit)
  sets <- choose(k, t)
  bytes <- n * sets * 8
  if (bytes > limit)
    stop(sprintf("the row multiplicity matrix would take %s (%s rows x %s column sets x 8), above 'limit' = %s",
                 fmt_bytes(bytes), fmt_count(n), fmt_count(sets),
                 fmt_bytes(limit)), call. = FALSE)
  out <- .Call(C_count_core, s$x, t, s$vs, TRUE)$rowmult
  dimnames(out) <- list(rownames(s$x), column_set_names(s$names, t))
  out
}

# "1,234,567,890 bytes (1.1 GiB)"
fmt_bytes <- function(b) {
  units <- c("KiB", "MiB", "GiB", "TiB", "PiB")
  p <- if (b < 1024) 0 else min(floor(log(b, 1024)), length(units))
  exact <- paste(formatC(b, format = "f", digits = 0, big.mark = ","), "bytes")
  if (p == 0) exact else sprintf("%s (%.1f %s)", exact, b / 1024^p, units[p])
}
