#' Read a constrained model in the benchmark text format
#'
#' Reads a model of the constrained covering-array benchmarks, given as two
#' whitespace-separated text files:
#' * the model file: the strength t, the number of factors k, then the k
#'   factors' level counts;
#' * the constraints file: the number of clauses, then each clause as its
#'   number of literals followed by the literals. A literal is a sign and a
#'   value number: `-` for "the run does not hold this value", `+` for "the
#'   run holds it". Values are numbered across all factors from 0: the first
#'   factor's values are 0 .. v1 - 1, the second's v1 .. v1 + v2 - 1, and so
#'   on. A run is valid when every clause has a true literal.
#'
#' A clause of `-` literals forbids the combination of its values; a `+`
#' literal stands for every other value of its factor, so a clause with
#' `+` literals forbids the combinations of each `-` value with any other
#' value of each `+` literal's factor. A clause that no run can violate
#' (two different `-` values of one factor) forbids nothing.
#'
#' @param model the path of the model file.
#' @param constraints the path of the constraints file; by default the
#'   model's path with `.model` replaced by `.constraints`.
#' @return A list with
#'   \item{levels}{the factors' level counts, named `p1`, `p2`, ...: what
#'     [cover()] and [valid_tuples()] take; the values of factor `pj` are
#'     labelled `"0"`, `"1"`, ... within the factor.}
#'   \item{t}{the strength given in the model file.}
#'   \item{constraints}{the constraint set, resolved against `levels` (see
#'     [constraints()]).}
#'   \item{clauses}{the number of clauses read.}
#' A malformed file stops with an error naming the file and the line.
#' @seealso [constraints()], [valid_tuples()].
#' @examples
#' dir <- tempdir()
#' writeLines(c("2", "4", "2 2 3 3"), file.path(dir, "tiny.model"))
#' # Not value 1 with value 3 (p1 = 1 with p2 = 1), and p3 = 0 needs
#' # p4 = 1 (value 4 with anything but value 8).
#' writeLines(c("2", "2", "- 1 - 3", "2", "- 4 + 8"),
#'            file.path(dir, "tiny.constraints"))
#' m <- read_constrained_model(file.path(dir, "tiny.model"))
#' m$levels
#' m$constraints
#' valid_tuples(m$levels, t = 2, constraints = m$constraints)
#' @export
read_constrained_model <- function(model,
                                   constraints = sub("\\.model$",
                                                     ".constraints", model)) {
  path_ok <- function(f) is.character(f) && length(f) == 1L && !is.na(f)
  if (!path_ok(model)) stop("'model' must be one file path", call. = FALSE)
  if (!path_ok(constraints))
    stop("'constraints' must be one file path", call. = FALSE)
  if (identical(constraints, model))
    stop("give the constraints file: '", model, "' does not end in .model",
         call. = FALSE)
  tk <- model_tokens(model)
  t <- tk$whole(1, "the strength")
  k <- tk$whole(1, "the number of factors")
  if (k > tk$left())
    tk$fail(sprintf("%.0f %s announced, but only %d level %s", k,
                    plural(k, "factor"), tk$left(),
                    if (tk$left() == 1) "count follows" else "counts follow"))
  vs <- vapply(seq_len(k), function(j)
    tk$whole(1, sprintf("the level count of factor %d", j)), 0)
  tk$end()
  names <- paste0("p", seq_len(k))
  levels <- stats::setNames(as.integer(vs), names)
  offset <- c(0, cumsum(vs))
  tk <- model_tokens(constraints)
  nc <- tk$whole(0, "the number of clauses")
  # A clause takes at least three tokens: its count, a sign and a value.
  if (nc > tk$left() / 3)
    tk$fail(sprintf("%.0f %s announced, more than the rest of the file holds",
                    nc, plural(nc, "clause")))
  forbid <- vector("list", nc)
  for (i in seq_len(nc)) {
    n <- tk$whole(1, sprintf("the literal count of clause %d", i))
    if (n > tk$left() / 2)
      tk$fail(sprintf("clause %d announces %.0f literals, more than the rest of the file holds",
                      i, n))
    allowed <- vector("list", k)
    for (l in seq_len(n)) {
      sign <- tk$sign(sprintf("literal %d of clause %d", l, i))
      value <- tk$whole(0, sprintf("the value of literal %d of clause %d", l, i),
                        upper = offset[k + 1] - 1)
      j <- findInterval(value, offset, rightmost.closed = FALSE)
      sym <- value - offset[j]
      held <- if (sign == "-") sym else setdiff(seq_len(vs[j]) - 1, sym)
      allowed[[j]] <- if (is.null(allowed[[j]])) held else
        intersect(allowed[[j]], held)
    }
    forbid[[i]] <- clause_combinations(allowed, k)
  }
  tk$end()
  forbid <- do.call(rbind, c(list(matrix(NA_integer_, 0L, k)), forbid))
  colnames(forbid) <- names
  table <- as.data.frame(forbid)
  cs <- constraints(table, levels = levels)
  list(levels = levels, t = as.integer(t), constraints = cs,
       clauses = as.integer(nc))
}

# The combinations a clause forbids, from the values each factor may hold
# in a run that violates it (NULL for a factor the clause does not name):
# one row per combination, NA where not named; no rows when some factor
# has no such value (no run violates the clause).
clause_combinations <- function(allowed, k) {
  named <- which(!vapply(allowed, is.null, TRUE))
  if (any(lengths(allowed[named]) == 0L)) return(matrix(NA_integer_, 0L, k))
  grid <- expand.grid(allowed[named], KEEP.OUT.ATTRS = FALSE)
  out <- matrix(NA_integer_, nrow(grid), k)
  for (i in seq_along(named)) out[, named[i]] <- as.integer(grid[[i]])
  out
}

# A reader of a whitespace-separated file's tokens that knows each token's
# line: whole(lower, what) reads a whole number, sign(what) a "-" or "+"
# (also when written against its number, as "-3"), end() checks that
# nothing follows. Each error names the file and the line.
model_tokens <- function(path) {
  if (!file.exists(path))
    stop("cannot read '", path, "': no such file", call. = FALSE)
  lines <- readLines(path, warn = FALSE)
  split <- strsplit(gsub("([-+])", " \\1 ", lines), "[[:space:]]+")
  split <- lapply(split, function(x) x[x != ""])
  tokens <- unlist(split)
  line_of <- rep(seq_along(split), lengths(split))
  pos <- 0L
  fail <- function(msg, at = pos) {
    line <- if (at >= 1L && at <= length(tokens)) line_of[at] else
      length(lines)
    stop(sprintf("'%s', line %d: %s", path, line, msg), call. = FALSE)
  }
  next_token <- function(what) {
    if (pos >= length(tokens)) fail(sprintf("the file ends before %s", what))
    pos <<- pos + 1L
    tokens[pos]
  }
  list(
    left = function() length(tokens) - pos,
    fail = fail,
    whole = function(lower, what, upper = .Machine$integer.max) {
      tok <- next_token(what)
      v <- suppressWarnings(as.numeric(tok))
      if (!grepl("^[0-9]+$", tok) || is.na(v) || v < lower || v > upper)
        fail(sprintf("expected %s, a whole number from %d%s, found '%s'", what,
                     lower, if (upper < .Machine$integer.max)
                       sprintf(" to %d", upper) else "", tok))
      v
    },
    sign = function(what) {
      tok <- next_token(what)
      if (!tok %in% c("-", "+"))
        fail(sprintf("expected the sign of %s, '-' or '+', found '%s'", what,
                     tok))
      tok
    },
    end = function() {
      if (pos < length(tokens))
        fail(sprintf("unexpected '%s' after the end of the model",
                     tokens[pos + 1L]), pos + 1L)
    })
}
