# Plain-R references for constraint models, by enumerating every complete
# run. A model is vs (symbol counts) and forbid, an integer matrix with one
# column per factor: each row a forbidden combination, NA where the row
# does not name the factor.

# Every complete run, one per row.
all_runs <- function(vs) {
  g <- expand.grid(lapply(vs, function(v) seq_len(v) - 1L), KEEP.OUT.ATTRS = FALSE)
  m <- as.matrix(g)
  storage.mode(m) <- "integer"
  dimnames(m) <- NULL
  m
}

# Whether a run's fixed entries hold all the named values of a row.
holds_row <- function(run, row) {
  named <- !is.na(row)
  all(!is.na(run[named]) & run[named] == row[named])
}

# Per complete run (a row of runs), whether it holds no row of forbid.
runs_valid <- function(runs, forbid) {
  ok <- rep(TRUE, nrow(runs))
  for (i in seq_len(nrow(forbid))) {
    named <- which(!is.na(forbid[i, ]))
    hit <- rep(TRUE, nrow(runs))
    for (j in named) hit <- hit & runs[, j] == forbid[i, j]
    ok <- ok & !hit
  }
  ok
}

# The valid complete runs.
valid_runs <- function(vs, forbid) {
  runs <- all_runs(vs)
  runs[runs_valid(runs, forbid), , drop = FALSE]
}

constrained_factors <- function(forbid) which(colSums(!is.na(forbid)) > 0)

# Feasibility, the values each factor takes in some valid run, and the
# constrained factors.
brute_model <- function(vs, forbid) {
  v <- valid_runs(vs, forbid)
  list(feasible = nrow(v) > 0,
       domains = lapply(seq_along(vs), function(j) sort(unique(v[, j]))),
       constrained = as.integer(constrained_factors(forbid)))
}

# Per set of constrained factors of size 1 .. t (lexicographic within a
# size), the codes of the assignments no valid run holds; code = sum of
# digit * place value, the first factor the least significant digit. A list
# per size of list(set, codes), sets with no invalid code left out.
brute_invalid <- function(vs, forbid, t) {
  v <- valid_runs(vs, forbid)
  cf <- constrained_factors(forbid)
  lapply(seq_len(t), function(u) {
    if (u > length(cf)) return(list())
    sets <- utils::combn(length(cf), u, simplify = FALSE)
    out <- list()
    for (s in sets) {
      U <- cf[s]
      place <- cumprod(c(1, vs[U]))[seq_along(U)]
      space <- prod(vs[U])
      held <- unique(as.vector(v[, U, drop = FALSE] %*% place))
      bad <- setdiff(seq_len(space) - 1, held)
      if (length(bad)) out[[length(out) + 1]] <- list(set = U, codes = sort(bad))
    }
    out
  })
}

# The same from C_invalid_tuples' result, for comparison.
native_invalid <- function(r) {
  lapply(seq_along(r$sets), function(u) {
    sets <- r$sets[[u]]
    ends <- cumsum(r$invalid[[u]])
    lapply(seq_len(nrow(sets)), function(i) {
      from <- if (i == 1) 1 else ends[i - 1] + 1
      list(set = sets[i, ], codes = r$codes[[u]][seq.int(from, length.out = r$invalid[[u]][i])])
    })
  })
}

# Per run: the first row of forbid its fixed entries hold, else -1 when no
# valid run agrees with its fixed entries, else 0.
brute_violations <- function(x, vs, forbid) {
  v <- valid_runs(vs, forbid)
  vapply(seq_len(nrow(x)), function(r) {
    run <- x[r, ]
    for (i in seq_len(nrow(forbid))) if (holds_row(run, forbid[i, ])) return(i)
    fixed <- which(!is.na(run))
    agree <- rep(TRUE, nrow(v))
    for (j in fixed) agree <- agree & v[, j] == run[j]
    if (any(agree)) 0L else -1L
  }, 1L)
}

# A random model: 2-8 factors of 2-4 values (at most `cells` complete runs),
# 0-6 forbidden combinations naming 1-3 factors each. A dense model has 2-4
# factors of 2-3 values and 4-6 combinations, which often leave a value, a
# pair or every run impossible.
random_model <- function(cells = 6000, dense = FALSE) {
  repeat {
    k <- if (dense) sample(2:4, 1) else sample(2:8, 1)
    vs <- sample(if (dense) 2:3 else 2:4, k, replace = TRUE)
    if (prod(vs) <= cells) break
  }
  nf <- if (dense) sample(4:6, 1) else sample(0:6, 1)
  forbid <- matrix(NA_integer_, nf, k)
  for (i in seq_len(nf)) {
    named <- sample(k, min(k, sample(1:3, 1)))
    forbid[i, named] <- vapply(named, function(j) sample.int(vs[j], 1) - 1L, 1L)
  }
  list(vs = as.integer(vs), forbid = forbid)
}

# Models whose forbidden combinations imply more than they name: a value no
# valid run holds, a pair neither combination names, and no valid run.
implied_models <- function() {
  na <- NA_integer_
  list(
    # Factor 1 = 0 with either value of factor 2 is forbidden: 1 = 0 is
    # impossible, and so is 3 = 1 through (1 = 1, 3 = 1).
    value = list(vs = c(2L, 2L, 3L),
                 forbid = matrix(c(0L, 0L, na,  0L, 1L, na,  1L, na, 1L), 3, 3, byrow = TRUE)),
    # (1 = 0, 2 = 0) and (2 = 1, 3 = 0) leave (1 = 0, 3 = 0) only through
    # factor 2, which is binary: the pair is forbidden by neither row.
    pair = list(vs = c(2L, 2L, 2L, 3L),
                forbid = matrix(c(0L, 0L, na, na,  na, 1L, 0L, na), 2, 4, byrow = TRUE)),
    # Every value of factor 2 is forbidden with factor 1 = 0, and 1 = 1 alone.
    none = list(vs = c(2L, 3L, 2L),
                forbid = matrix(c(0L, 0L, na,  0L, 1L, na,  0L, 2L, na,  1L, na, na), 4, 3,
                                byrow = TRUE)),
    # Two components, one infeasible on its own.
    split = list(vs = c(2L, 2L, 2L, 2L),
                 forbid = matrix(c(0L, na, na, na,  na, na, 1L, 0L,  1L, 0L, na, na,
                                   1L, 1L, na, na), 4, 4, byrow = TRUE)),
    # No constraint.
    free = list(vs = c(3L, 2L), forbid = matrix(integer(0), 0, 2))
  )
}

# n + 1 pigeons (factors) into n holes (values), no two in one hole: no
# valid run, and forward checking proves it only after about n! nodes.
pigeonhole <- function(n) {
  pairs <- utils::combn(n + 1, 2)
  forbid <- matrix(NA_integer_, ncol(pairs) * n, n + 1)
  r <- 0
  for (p in seq_len(ncol(pairs))) for (h in seq_len(n) - 1L) {
    r <- r + 1
    forbid[r, pairs[, p]] <- h
  }
  list(vs = rep(as.integer(n), n + 1), forbid = forbid)
}
