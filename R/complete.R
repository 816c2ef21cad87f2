#' Complete a suite to full t-way coverage
#'
#' Adds what a suite lacks to cover every t-tuple of every set of t columns,
#' with as few new rows as a greedy search finds. First the open (`NA`)
#' positions of the existing rows are set to symbols that cover missing
#' tuples, the row that gains most first; then rows are appended one at a
#' time, each built greedily: it starts from a tuple still missing and gives
#' the remaining columns, in random order, the symbol that covers the most
#' missing tuples with the entries already chosen; the best of several such
#' candidates is kept.
#'
#' Entries that hold a symbol are never changed and the existing rows keep
#' their order. An entry set by the search that covers nothing new is left
#' open (`NA`), in the existing rows and in the new ones, unless
#' `fill = TRUE`: then every entry of the result holds a symbol, open
#' positions that cover nothing new taking a random one. A suite that already
#' covers every tuple comes back unchanged (with `fill = FALSE`). The search
#' is randomised: call [set.seed()] first for a reproducible result.
#'
#' The search keeps a count per tuple of every column set; it takes about
#' two bytes per tuple, and it is refused before anything is allocated when
#' it would take more than `limit` bytes.
#'
#' @inheritParams coverage
#' @param levels optional symbol counts or labels per column, as in
#'   [symbol_matrix()]: declares symbols that no row shows yet, so that their
#'   tuples are covered too.
#' @param t the strength, a whole number from 1 to `ncol(x)`.
#' @param fill `FALSE` to leave open the entries that cover nothing new,
#'   `TRUE` to give every entry a symbol.
#' @param limit the largest size of the per-tuple counts, in bytes.
#' @return A `"lorvex_matrix"` (see [symbol_matrix()]) with the rows of `x`
#'   followed by the new rows, the column names, counts and labels of `x`
#'   (after `levels`), and the attributes `"added"` (the number of rows
#'   appended) and `"filled"` (the number of open positions of the existing
#'   rows that were given a symbol).
#' @seealso [cover()] builds a covering array from the factors' levels alone;
#'   [missing_tuples()] lists what a suite lacks.
#' @examples
#' suite <- read.csv(system.file("extdata", "web_gaps.csv", package = "lorvex"))
#' set.seed(1)
#' full <- complete(suite)
#' attr(full, "added")
#' attr(full, "filled")
#' coverage(full)
#'
#' # A fourth network, not yet in any run:
#' done <- complete(suite, levels = list(network = c("3g", "4g", "wifi", "5g")))
#' tail(done, attr(done, "added"))
#' @export
complete <- function(x, t = 2, levels = NULL, fill = FALSE, limit = 2^31) {
  sm <- symbol_matrix(x, levels = levels)
  s <- as_suite(sm)
  k <- ncol(s$x)
  if (k < 1L) stop("'x' must have at least one column", call. = FALSE)
  t <- check_strength(t, k, lower = 1L)
  check_fill(fill)
  check_limit(limit)
  res <- complete_native(s$x, t, s$vs, fill, limit)
  m <- res$x
  rn <- rownames(s$x)
  if (!is.null(rn)) rn <- c(rn, character(res$added))
  dimnames(m) <- list(rn, s$names)
  out <- new_lorvex_matrix(m, attr(sm, "vs"), attr(sm, "labels"))
  attr(out, "added") <- res$added
  attr(out, "filled") <- as.integer(res$filled)
  out
}

# Candidates built for each new row: more find smaller suites, each costs
# one greedy pass over the columns. A suite that lacks only a few tuples
# gains little from many: its candidates differ in a few entries.
candidates_per_row <- function(missing, tuples) {
  if (missing < 0.1 * tuples) 20L else 50L
}

# The native completion, with progress reported through progressr when the
# search is expected to take more than a couple of seconds: a rough count of
# its steps is the candidates, times the sets and their columns (one
# greedy pass), times the rows (about a set's tuple space, times a log).
# The tuples missing are counted first, unless the limit refuses the state.
complete_native <- function(x, t, vs, fill, limit) {
  seed <- sample.int(.Machine$integer.max, 1L)
  nsets <- choose(ncol(x), t)
  space <- prod(sort(vs, decreasing = TRUE)[seq_len(t)])
  ncand <- 50L
  progress <- NULL
  if (2 * nsets * space <= limit) {
    counts <- .Call(C_count_core, x, t, vs, FALSE)
    missing <- sum(counts$missing)
    ncand <- candidates_per_row(missing, sum(counts$tots))
    steps <- ncand * nsets * t * (t + max(vs)) * space * log(nsets + 1)
    if (steps > 2e9 && missing > 0) {
      p <- progressr::progressor(steps = missing)
      progress <- function(n) p(amount = n)
    }
  }
  .Call(C_complete, x, t, vs, fill, seed, ncand, limit, progress)
}

#' Covering array from the factors' levels
#'
#' Builds a suite in which every set of t columns shows every t-tuple of
#' symbols: a covering array of strength t. Two cases have a direct
#' construction that is known to be optimal and is used as is:
#' * strength 2 over two symbols per factor, any number k of factors: the
#'   smallest N for which there are k distinct binary vectors of length
#'   N - 1 and weight ceiling(N / 2) gives N rows: a first row of zeros, and
#'   those vectors as the columns below it;
#' * strength 2 with every factor at the same prime number v of symbols and
#'   k <= v + 1 factors: the orthogonal array of v^2 rows from the field of
#'   v elements.
#'
#' Otherwise the array is [complete()] applied to a suite with no rows,
#' and with a `budget` of more than 0 seconds [shrink()] then removes what
#' rows it can in that time.
#'
#' @param levels the factors: a vector of symbol counts (named for factor
#'   names), or a list of label vectors (or counts), one per factor.
#' @param t the strength, a whole number from 1 to the number of factors.
#' @param budget seconds for [shrink()] to take rows out of the greedy
#'   array; 0 for none.
#' @param fill as in [complete()]: `FALSE` leaves open the entries of the
#'   greedy rows that cover nothing new.
#' @param limit as in [complete()].
#' @return A `"lorvex_matrix"` (see [symbol_matrix()]) with one column per
#'   factor.
#' @seealso [complete()], [coverage()].
#' @examples
#' cover(rep(2, 40))                   # 9 rows, the fewest possible
#' nrow(cover(rep(7, 8)))              # 49: an orthogonal array
#' set.seed(1)
#' ca <- cover(c(os = 3, browser = 4, locale = 2, network = 3), t = 2)
#' nrow(ca)
#' coverage(ca)
#' nrow(cover(c(os = 3, browser = 4, locale = 2, network = 3), budget = 0.5))
#' cover(list(size = c("S", "M", "L"), colour = c("red", "blue")), t = 2)
#' @export
cover <- function(levels, t = 2, budget = 0, fill = FALSE, limit = 2^31) {
  lev <- check_cover_levels(levels)
  k <- length(lev)
  t <- check_strength(t, k, lower = 1L, upper = "the number of factors")
  check_budget(budget)
  check_fill(fill)
  check_limit(limit)
  empty <- matrix(integer(0), 0L, k, dimnames = list(NULL, names(lev)))
  sm <- symbol_matrix(empty, levels = unname(lev))
  vs <- attr(sm, "vs")
  m <- direct_cover(vs, t)
  if (is.null(m)) {
    m <- strip_completion(complete(sm, t = t, fill = fill, limit = limit))
    if (budget > 0) m <- strip_shrink(shrink(m, t = t, budget = budget,
                                             fill = fill, limit = limit))
    return(m)
  }
  dimnames(m) <- list(NULL, colnames(sm))
  new_lorvex_matrix(m, vs, attr(sm, "labels"))
}

check_fill <- function(fill) {
  if (!is.logical(fill) || length(fill) != 1L || is.na(fill))
    stop("'fill' must be TRUE or FALSE", call. = FALSE)
}

strip_completion <- function(x) {
  attr(x, "added") <- NULL
  attr(x, "filled") <- NULL
  x
}

# levels -> a named list of counts or label vectors, one per factor.
check_cover_levels <- function(levels) {
  if (is.numeric(levels)) {
    if (length(levels) < 1L || anyNA(levels) || any(levels < 1) ||
        any(levels != round(levels)) || any(levels > .Machine$integer.max))
      stop("'levels' must be whole numbers of at least 1, one per factor",
           call. = FALSE)
    lev <- as.list(as.integer(levels))
  } else if (is.list(levels) && length(levels) >= 1L) {
    lev <- levels
  } else {
    stop("'levels' must be a vector of symbol counts or a list of label ",
         "vectors, one per factor", call. = FALSE)
  }
  nm <- names(levels)
  if (is.null(nm)) nm <- character(length(lev))
  nm[is.na(nm) | nm == ""] <- paste0("V", seq_along(lev))[is.na(nm) | nm == ""]
  if (anyDuplicated(nm))
    stop("factor names in 'levels' must be distinct", call. = FALSE)
  names(lev) <- nm
  lev
}

# The symbol matrix of a direct construction, or NULL when none applies.
direct_cover <- function(vs, t) {
  if (t != 2L) return(NULL)
  k <- length(vs)
  if (all(vs == 2L)) return(binary_pairs_cover(k))
  v <- vs[1]
  if (all(vs == v) && is_prime(v) && k <= v + 1L) return(field_cover(v, k))
  NULL
}

# Strength 2 over two symbols: N rows with a first row of zeros, the columns
# below it k distinct vectors of length N - 1 and weight w = ceiling(N / 2).
# Two such columns differ, so each shows (0, 1) and (1, 0) somewhere; 2w >
# N - 1 makes them share a 1; the first row shows (0, 0).
binary_pairs_cover <- function(k) {
  n <- 4L
  while (choose(n - 1L, ceiling(n / 2)) < k) n <- n + 1L
  w <- ceiling(n / 2)
  m <- matrix(0L, n, k)
  # The first k w-subsets of the lower rows in lexicographic order, made
  # one after the other rather than all C(n - 1, w) of them.
  pos <- seq_len(w)
  for (j in seq_len(k)) {
    m[1L + pos, j] <- 1L
    i <- w
    while (i > 0L && pos[i] == n - 1L - w + i) i <- i - 1L
    if (i == 0L) break
    pos[i:w] <- pos[i] + seq_len(w - i + 1L)
  }
  m
}

# Strength 2, v prime, k <= v + 1: rows (a, b) over the field of v
# elements, columns b and a + c b (c = 0 .. v - 1). Any two columns are a
# bijection of (a, b), so they show every pair exactly once.
field_cover <- function(v, k) {
  a <- rep(0:(v - 1L), times = v)
  b <- rep(0:(v - 1L), each = v)
  cols <- c(list(b), lapply(0:(v - 1L), function(c) (a + c * b) %% v))
  m <- do.call(cbind, cols[seq_len(k)])
  storage.mode(m) <- "integer"
  m
}

is_prime <- function(v) {
  if (v < 2) return(FALSE)
  if (v < 4) return(TRUE)
  all(v %% 2:floor(sqrt(v)) != 0)
}
