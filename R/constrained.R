# Constraints as the generators take them: the forbidden combinations of a
# suite's factors as an integer matrix (one row per combination, one column
# per factor, a symbol or NA where the combination does not name the
# factor), checks of a suite's runs against them, and the settling of open
# entries that are not free.

# The forbidden combinations of `constraints` over the factors of the
# symbol matrix sm, or NULL when there is none. Takes NULL, a data frame
# (or matrix) of forbidden combinations whose columns are named by factor,
# its entries the factors' labels or symbols and NA where a combination
# does not name the factor, or an already resolved "lorvex_forbid" matrix.
suite_forbid <- function(constraints, sm) {
  if (is.null(constraints)) return(NULL)
  vs <- unname(attr(sm, "vs"))
  k <- length(vs)
  if (inherits(constraints, "lorvex_forbid")) {
    if (ncol(constraints) != k)
      stop("'constraints' do not match the factors", call. = FALSE)
    f <- unclass(constraints)
  } else {
    if (is.matrix(constraints)) constraints <- as.data.frame(constraints,
                                                             stringsAsFactors = FALSE)
    if (!is.data.frame(constraints))
      stop("'constraints' must be a data frame of forbidden combinations, ",
           "one row each, columns named by factor", call. = FALSE)
    f <- matrix(NA_integer_, nrow(constraints), k)
    labels <- attr(sm, "labels")
    for (nm in names(constraints)) {
      j <- match(nm, colnames(sm))
      if (is.na(j))
        stop(sprintf("'constraints' name the unknown factor '%s'", nm), call. = FALSE)
      v <- constraints[[nm]]
      given <- !is.na(v)
      code <- match(as.character(v), labels[[j]]) - 1L
      bad <- given & is.na(code)
      if (any(bad))
        stop(sprintf("'constraints' name '%s' = '%s', not one of its values",
                     nm, as.character(v[bad][1])), call. = FALSE)
      f[given, j] <- code[given]
    }
    if (any(rowSums(!is.na(f)) == 0L))
      stop("every forbidden combination in 'constraints' must name a factor",
           call. = FALSE)
  }
  storage.mode(f) <- "integer"
  dimnames(f) <- NULL
  if (nrow(f) == 0L) return(NULL)
  structure(f, class = "lorvex_forbid")
}

# Stops when the constraints leave a factor no valid value, or no valid
# run at all.
check_forbid_model <- function(forbid, sm) {
  vs <- unname(attr(sm, "vs"))
  f <- unclass(forbid)
  if (.Call(C_constraint_model, vs, f)$feasible) return(invisible())
  # A factor every value of which a combination of that factor alone
  # forbids; otherwise the constraints only rule out runs together.
  single <- rowSums(!is.na(f)) == 1L
  for (j in which(colSums(!is.na(f[single, , drop = FALSE])) > 0L)) {
    if (all((seq_len(vs[j]) - 1L) %in% f[single, j]))
      stop(sprintf("the constraints leave factor '%s' no valid value",
                   colnames(sm)[j]), call. = FALSE)
  }
  stop("the constraints leave no valid run", call. = FALSE)
}

# Stops, naming the runs and what each violates, when runs of the suite x
# (an integer matrix of the symbol matrix sm) hold a forbidden combination
# or cannot be completed to a valid run. `who` names the function.
check_runs_valid <- function(x, forbid, sm, who) {
  status <- .Call(C_run_violations, x, unname(attr(sm, "vs")), unclass(forbid))
  bad <- which(status != 0L)
  if (length(bad) == 0L) return(invisible())
  labels <- attr(sm, "labels")
  f <- unclass(forbid)
  say <- vapply(head(bad, 5L), function(r) {
    if (status[r] < 0L)
      return(sprintf("run %d cannot be completed to a valid run", r))
    named <- which(!is.na(f[status[r], ]))
    pairs <- vapply(named, function(j) sprintf("%s = %s", colnames(sm)[j],
                                               labels[[j]][f[status[r], j] + 1L]), "")
    sprintf("run %d holds %s", r, paste(pairs, collapse = ", "))
  }, "")
  more <- if (length(bad) > 5L) sprintf("; and %d more", length(bad) - 5L) else ""
  stop(sprintf("%s(): %d run%s violate%s the constraints: %s%s", who,
               length(bad), if (length(bad) > 1L) "s" else "",
               if (length(bad) > 1L) "" else "s",
               paste(say, collapse = "; "), more), call. = FALSE)
}

# The suite m (integer matrix of valid runs) with every open entry that is
# not free given the symbols of a valid completion of its run.
settle_open <- function(m, vs, forbid) {
  if (is.null(forbid) || length(m) == 0L) return(m)
  dn <- dimnames(m)
  out <- native(.Call(C_settle_open, m, vs, unclass(forbid)))
  dimnames(out) <- dn
  out
}
