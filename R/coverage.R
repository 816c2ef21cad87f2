#' t-way coverage of a test suite
#'
#' For every set of t columns, counts the t-tuples of symbols that the set
#' can hold (its tuple space), how many of them some row shows and how many
#' none does. A row shows a tuple in a column set when it has no `NA` in the
#' set's columns. A suite that covers every tuple of every set of t columns
#' is a covering array of strength t.
#'
#' @param x a test suite: anything [symbol_matrix()] accepts.
#' @param t the strength: a whole number from 1 to `ncol(x)`, or a vector of
#'   them, e.g. `2:3` (a repeated strength is reported once).
#' @return An object of class `"lorvex_coverage"`, a list with
#'   \item{table}{the coverage table: one row per strength and column set,
#'     strengths in the order of `t`, column sets in lexicographic order of
#'     their column numbers, with the columns `strength`, `columns` (the set's
#'     column names joined by `":"`), `tuples`, `covered`, `missing` and
#'     `proportion` (`covered / tuples`).}
#'   \item{strength}{the strengths, as integers.}
#'   \item{rows, factors}{the dimensions of the suite.}
#'   \item{vs}{the symbol counts of the columns.}
#'
#' `print()` writes one line per strength; `summary()` condenses the table per
#' strength; `as.data.frame()` returns the table; `plot()` draws the
#' coverage-strength chart ([plot.lorvex_coverage()]).
#' @seealso [missing_tuples()] lists the tuples behind the `missing` counts.
#' @examples
#' suite <- read.csv(system.file("extdata", "web_gaps.csv", package = "lorvex"))
#' cv <- coverage(suite, t = 2:3)
#' cv
#' summary(cv)
#' head(as.data.frame(cv))
#'
#' # oa9.csv is an orthogonal array: every pair of columns is complete.
#' coverage(read.csv(system.file("extdata", "oa9.csv", package = "lorvex")))
#' @export
coverage <- function(x, t = 2) {
  s <- as_suite(x)
  k <- ncol(s$x)
  t <- unique(check_strength(t, k, lower = 1L, several = TRUE))
  parts <- lapply(t, function(ti) {
    counts <- .Call(C_count_core, s$x, ti, s$vs, FALSE)
    data.frame(strength = rep(ti, length(counts$tots)),
               columns = column_set_names(s$names, ti),
               tuples = counts$tots, covered = counts$ncovered,
               missing = counts$missing,
               proportion = counts$ncovered / counts$tots,
               stringsAsFactors = FALSE)
  })
  table <- do.call(rbind, parts)
  rownames(table) <- NULL
  structure(list(table = table, strength = t, rows = nrow(s$x), factors = k,
                 vs = attr(s$sm, "vs")),
            class = "lorvex_coverage")
}

#' @export
as.data.frame.lorvex_coverage <- function(x, row.names = NULL,
                                          optional = FALSE, ...) {
  out <- x$table
  if (!is.null(row.names)) row.names(out) <- row.names
  out
}

#' @export
print.lorvex_coverage <- function(x, ...) {
  cat(sprintf("Coverage of %d %s x %d %s\n", x$rows, plural(x$rows, "run"),
              x$factors, plural(x$factors, "factor")))
  for (ti in x$strength) {
    d <- x$table[x$table$strength == ti, , drop = FALSE]
    tuples <- sum(d$tuples)
    covered <- sum(d$covered)
    cat(sprintf("t = %d: %s of %s tuples covered (%s); %s of %s column sets complete\n",
                ti, fmt_count(covered), fmt_count(tuples),
                fmt_percent(covered / tuples),
                fmt_count(sum(d$missing == 0)), fmt_count(nrow(d))))
  }
  invisible(x)
}

# Shares of column sets whose coverage reaches these percentages.
coverage_levels <- c(50, 75, 90, 95, 100)

#' Summary of a coverage report
#'
#' Condenses a coverage report to one row per strength.
#'
#' @param object a `"lorvex_coverage"` object from [coverage()].
#' @param x a `"summary.lorvex_coverage"` object.
#' @param ... unused.
#' @return `summary()` returns an object of class `"summary.lorvex_coverage"`,
#'   a data frame with one row per strength and the columns `strength`,
#'   `sets` (number of column sets), `tuples`, `covered`, `coverage` (the
#'   total proportion covered), `min` and `mean` (the smallest and the mean
#'   proportion covered per column set), and `at_50`, `at_75`, `at_90`,
#'   `at_95`, `at_100`: the share of column sets whose coverage reaches 50,
#'   75, 90, 95 and 100 percent. Its `print()` method shows the proportions as
#'   percentages.
#' @examples
#' suite <- read.csv(system.file("extdata", "web_gaps.csv", package = "lorvex"))
#' s <- summary(coverage(suite, t = 2:4))
#' s
#' s$at_100
#' @export
summary.lorvex_coverage <- function(object, ...) {
  rows <- lapply(object$strength, function(ti) {
    d <- object$table[object$table$strength == ti, , drop = FALSE]
    # Compared in whole numbers: covered * 100 and tuples * level are exact.
    at <- vapply(coverage_levels, function(l)
      mean(d$covered * 100 >= d$tuples * l), numeric(1))
    names(at) <- paste0("at_", coverage_levels)
    data.frame(strength = ti, sets = nrow(d), tuples = sum(d$tuples),
               covered = sum(d$covered),
               coverage = sum(d$covered) / sum(d$tuples),
               min = min(d$proportion), mean = mean(d$proportion),
               as.list(at))
  })
  out <- do.call(rbind, rows)
  rownames(out) <- NULL
  class(out) <- c("summary.lorvex_coverage", "data.frame")
  out
}

#' @rdname summary.lorvex_coverage
#' @export
print.summary.lorvex_coverage <- function(x, ...) {
  d <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
  shown <- data.frame(t = d$strength, sets = fmt_count(d$sets),
                      tuples = fmt_count(d$tuples),
                      covered = fmt_percent(d$coverage),
                      min = fmt_percent(d$min), mean = fmt_percent(d$mean),
                      check.names = FALSE)
  for (l in coverage_levels)
    shown[[paste0(">=", l, "%")]] <- fmt_percent(d[[paste0("at_", l)]])
  cat("Coverage per strength; the last columns give the share of column",
      "sets\nwhose coverage reaches 50, 75, 90, 95 and 100%:\n")
  print(shown, row.names = FALSE, right = TRUE)
  invisible(x)
}

#' Coverage-strength chart
#'
#' Draws, for each strength of a coverage report, the share of column sets
#' (y) whose coverage is at least x, for x from 0 to 1, as a step line. A
#' covering array of strength t keeps the line of t at 1 up to x = 1; the
#' area under a line is the mean coverage per column set. Base graphics;
#' every column set counts, however many factors the suite has.
#'
#' @param x a `"lorvex_coverage"` object from [coverage()].
#' @param col,lty colours and line types, recycled over the strengths.
#' @param main,xlab,ylab titles.
#' @param legend where to put the legend (a keyword of
#'   [graphics::legend()]), or `NULL` for none.
#' @param ... further graphical parameters for [graphics::plot.default()].
#' @return The steps drawn, invisibly: a list with one data frame (`x`, `y`)
#'   per strength, named `"t = 2"`, ...
#' @examples
#' suite <- read.csv(system.file("extdata", "web_gaps.csv", package = "lorvex"))
#' plot(coverage(suite, t = 2:4))
#' @export
plot.lorvex_coverage <- function(x, col = seq_along(x$strength),
                                 lty = 1, main = "Coverage by strength",
                                 xlab = "coverage of a column set",
                                 ylab = "share of column sets at least that covered",
                                 legend = "bottomleft", ...) {
  col <- rep_len(col, length(x$strength))
  lty <- rep_len(lty, length(x$strength))
  graphics::plot(NA, xlim = c(0, 1), ylim = c(0, 1), main = main,
                 xlab = xlab, ylab = ylab, ...)
  steps <- lapply(x$strength, function(ti)
    coverage_steps(x$table$proportion[x$table$strength == ti]))
  names(steps) <- paste("t =", x$strength)
  for (i in seq_along(steps))
    graphics::lines(steps[[i]]$x, steps[[i]]$y, type = "s", col = col[i],
                    lty = lty[i], lwd = 2)
  if (!is.null(legend))
    graphics::legend(legend, legend = names(steps), col = col, lty = lty,
                     lwd = 2, bty = "n")
  invisible(steps)
}

# Corners of y(x) = share of p >= x on [0, 1], for lines(type = "s"): at
# each distinct proportion the line stays at the share reaching it and drops
# just after.
coverage_steps <- function(p) {
  u <- sort(unique(p))
  share <- vapply(u, function(v) mean(p >= v), numeric(1))
  data.frame(x = c(0, u, 1), y = c(share, 0, 0))
}
