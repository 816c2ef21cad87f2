# Constraint formulas: a one-sided formula over factor names that every
# valid run satisfies, turned into the combinations of its factors' values
# where it fails.

# Most combinations of values a formula's factors may have.
formula_max_combinations <- 1e6

# The forbidden combinations of formula f over the factors names / vs /
# labels: a matrix of symbols with one row per failing combination, NA in
# the columns of the factors it does not name.
formula_forbidden <- function(f, names, vs, labels) {
  what <- formula_text(f)
  expr <- f[[2L]]
  vars <- all.vars(expr)
  if (!length(vars))
    stop("constraint ", what, " names no factor", call. = FALSE)
  unknown <- setdiff(vars, names)
  if (length(unknown))
    stop("constraint ", what, " names '", unknown[1], "', which is not a ",
         "factor (factors: ", values_text(names), ")", call. = FALSE)
  cols <- sort(match(vars, names))
  n <- prod(as.double(vs[cols]))
  if (n > formula_max_combinations)
    stop("constraint ", what, " names factors with ", fmt_count(n),
         " combinations of values, more than ",
         fmt_count(formula_max_combinations), "; split it into constraints ",
         "over fewer factors", call. = FALSE)
  check_literals(expr, names, labels, what)
  idx <- expand.grid(lapply(vs[cols], function(v) seq_len(v) - 1L),
                     KEEP.OUT.ATTRS = FALSE)
  data <- lapply(seq_along(cols), function(i)
    typed_labels(labels[[cols[i]]])[idx[[i]] + 1L])
  names(data) <- names[cols]
  env <- environment(f)
  if (is.null(env)) env <- baseenv()
  res <- tryCatch(eval(expr, data, env), error = function(e) e)
  if (inherits(res, "error"))
    stop("constraint ", what, " fails: ", conditionMessage(res),
         call. = FALSE)
  if (!is.logical(res) || length(res) != n || !is.null(dim(res)) &&
      length(dim(res)) > 1L)
    stop("constraint ", what, " must give one TRUE or FALSE per ",
         "combination of its factors' values (", fmt_count(n), "), not ",
         if (is.logical(res)) paste(length(res), "values") else
           paste("a", class(res)[1]), call. = FALSE)
  if (anyNA(res)) {
    i <- which(is.na(res))[1]
    at <- paste(names[cols], "=", vapply(seq_along(cols), function(c)
      labels[[cols[c]]][idx[[c]][i] + 1L], ""), collapse = ", ")
    stop("constraint ", what, " gives NA for ", at, call. = FALSE)
  }
  bad <- which(!res)
  fails <- matrix(0L, length(bad), length(cols))
  for (i in seq_along(cols)) fails[, i] <- idx[[i]][bad]
  fails <- merge_combinations(fails, vs[cols])
  out <- matrix(NA_integer_, nrow(fails), length(names))
  out[, cols] <- fails
  out
}

# Failing combinations merged where a factor does not matter: when the
# rows that agree everywhere else hold every value of a factor, every run
# with those other values fails, and one row without the factor says so.
# Merged rows are added until none is new, then every row that names more
# than another and agrees with it is dropped. A row keeps at least one
# factor (a formula that fails everywhere leaves a model without any valid
# run, which the search reports). Large sets are left as they are.
merge_combinations <- function(rows, vs) {
  if (nrow(rows) > 2000L || ncol(rows) < 2L) return(rows)
  row_key <- function(m) do.call(paste, c(as.data.frame(m), sep = ","))
  repeat {
    added <- FALSE
    for (j in seq_len(ncol(rows))) {
      rest <- rows[, -j, drop = FALSE]
      cand <- which(!is.na(rows[, j]) & rowSums(!is.na(rest)) > 0)
      if (length(cand) < vs[j]) next
      key <- row_key(rest[cand, , drop = FALSE])
      held <- tapply(rows[cand, j], key, function(v) length(unique(v)))
      full <- names(held)[held == vs[j]]
      if (!length(full)) next
      new <- rows[cand[match(full, key)], , drop = FALSE]
      new[, j] <- NA_integer_
      new <- new[!(row_key(new) %in% row_key(rows)), , drop = FALSE]
      if (!nrow(new)) next
      rows <- rbind(rows, new)
      added <- TRUE
    }
    if (!added) break
  }
  named <- !is.na(rows)
  size <- rowSums(named)
  keep <- vapply(seq_len(nrow(rows)), function(r) {
    for (s in which(size < size[r])) {
      on <- named[s, ]
      if (all(named[r, on]) && all(rows[r, on] == rows[s, on])) return(FALSE)
    }
    TRUE
  }, TRUE)
  rows[keep, , drop = FALSE]
}

# A factor's labels as the values a formula sees: numbers where every
# label is a number written plainly, TRUE / FALSE for a logical factor,
# text otherwise.
typed_labels <- function(labs) {
  if (length(labs) && all(labs %in% c("FALSE", "TRUE")))
    return(labs == "TRUE")
  num <- suppressWarnings(as.numeric(labs))
  if (length(labs) && !anyNA(num) && identical(number_text(num), labs))
    return(num)
  labs
}

# Values compared with a factor by ==, != or %in% in the expression must
# be values of the factor: a misspelt value would otherwise just make the
# comparison FALSE everywhere.
check_literals <- function(expr, names, labels, what) {
  if (!is.call(expr)) return(invisible())
  op <- expr[[1L]]
  if (is.name(op) && as.character(op) %in% c("==", "!=", "%in%") &&
      length(expr) == 3L) {
    sides <- list(expr[[2L]], expr[[3L]])
    for (s in 1:2) {
      fac <- sides[[s]]
      if (!is.name(fac) || !(as.character(fac) %in% names)) next
      if (as.character(op) == "%in%" && s == 2L) next
      value <- literal_value(sides[[3L - s]])
      if (is.null(value)) next
      j <- match(as.character(fac), names)
      txt <- if (is.numeric(value)) number_text(value) else as.character(value)
      bad <- setdiff(txt[!is.na(txt)], labels[[j]])
      if (length(bad))
        stop("constraint ", what, " compares factor '", names[j], "' with '",
             bad[1], "', which is not one of its values (",
             values_text(labels[[j]]), ")", call. = FALSE)
    }
  }
  for (a in as.list(expr)[-1L]) check_literals(a, names, labels, what)
  invisible()
}

# The value of a literal (a constant, or a call such as c("a", "b") or -1
# over constants only), or NULL for anything else.
literal_value <- function(e) {
  if (is.atomic(e)) return(e)
  if (!is.call(e) || length(all.vars(e))) return(NULL)
  v <- tryCatch(eval(e, baseenv()), error = function(err) NULL)
  if (is.atomic(v) && (is.character(v) || is.numeric(v) || is.logical(v))) v
  else NULL
}
