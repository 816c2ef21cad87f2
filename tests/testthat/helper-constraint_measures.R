# Plain-R references for constraint models, written from the definitions:
# a model is `vs` and `forbid` (one row per forbidden combination, 0-based
# symbols, NA where the combination does not name the factor). Every
# complete run is enumerated, so keep the models small.

# all_runs() and runs_valid() come from helper-constraints.R.

ref_constraint_model <- function(vs, forbid) {
  runs <- all_runs(vs)
  valid <- runs[runs_valid(runs, forbid), , drop = FALSE]
  list(feasible = nrow(valid) > 0,
       domains = lapply(seq_along(vs), function(j) sort(unique(valid[, j]))),
       witness = if (nrow(valid)) valid[1, ] else NULL,
       constrained = which(colSums(!is.na(forbid)) > 0))
}

# For every set U of constrained factors (1 <= |U| <= t) with an invalid
# assignment (one that no valid run holds): the sets, their invalid counts
# and the invalid codes (first factor least significant), as lists over |U|.
ref_invalid_tuples <- function(vs, forbid, t) {
  runs <- all_runs(vs)
  valid <- runs[runs_valid(runs, forbid), , drop = FALSE]
  if (!nrow(valid)) stop("the constraints admit no valid run")
  cons <- which(colSums(!is.na(forbid)) > 0)
  out <- list(sets = list(), invalid = list(), codes = list())
  for (u in seq_len(t)) {
    sets <- if (length(cons) >= u) t(utils::combn(length(cons), u)) else
      matrix(0L, 0, u)
    sets <- matrix(cons[sets], ncol = u)
    keep <- logical(nrow(sets))
    counts <- integer(0)
    codes <- integer(0)
    for (r in seq_len(nrow(sets))) {
      U <- sets[r, ]
      place <- cumprod(c(1, vs[U]))[seq_len(u)]
      seen <- unique(drop(valid[, U, drop = FALSE] %*% place))
      bad <- setdiff(seq_len(prod(vs[U])) - 1, seen)
      if (length(bad)) {
        keep[r] <- TRUE
        counts <- c(counts, length(bad))
        codes <- c(codes, bad)
      }
    }
    sets <- sets[keep, , drop = FALSE]
    storage.mode(sets) <- "integer"
    out$sets[[u]] <- sets
    out$invalid[[u]] <- as.integer(counts)
    out$codes[[u]] <- as.integer(codes)
  }
  out
}

ref_run_violations <- function(x, vs, forbid) {
  runs <- all_runs(vs)
  valid <- runs[runs_valid(runs, forbid), , drop = FALSE]
  vapply(seq_len(nrow(x)), function(r) {
    row <- x[r, ]
    for (i in seq_len(nrow(forbid))) {
      named <- which(!is.na(forbid[i, ]))
      if (all(!is.na(row[named]) & row[named] == forbid[i, named])) return(i)
    }
    fixed <- which(!is.na(row))
    fits <- rep(TRUE, nrow(valid))
    for (j in fixed) fits <- fits & valid[, j] == row[j]
    if (any(fits)) 0L else -1L
  }, integer(1))
}

# The valid tuples of each t-set of columns, by brute force: a matrix of
# the sets' valid tuple counts and a per-set list of valid codes (first
# column most significant, as missing_tuples() orders them).
ref_valid_counts <- function(vs, forbid, t) {
  runs <- all_runs(vs)
  valid <- runs[runs_valid(runs, forbid), , drop = FALSE]
  sets <- t(utils::combn(length(vs), t))
  vapply(seq_len(nrow(sets)), function(r) {
    S <- sets[r, ]
    length(unique(drop(valid[, S, drop = FALSE] %*% cumprod(c(1, vs[S]))[seq_len(t)])))
  }, numeric(1))
}

# A random model: 2-8 factors of 2-4 values, 0-6 forbidden combinations of
# 1-3 factors each.
small_model <- function(k = sample(2:8, 1), nf = sample(0:6, 1)) {
  vs <- sample(2:4, k, replace = TRUE)
  forbid <- matrix(NA_integer_, nf, k)
  for (i in seq_len(nf)) {
    named <- sample.int(k, min(k, sample(1:3, 1, prob = c(0.2, 0.6, 0.2))))
    forbid[i, named] <- vapply(named, function(j) sample.int(vs[j], 1) - 1L,
                               integer(1))
  }
  list(vs = as.integer(vs), forbid = forbid)
}

# The folder of the constrained benchmark models (third-party data, never
# in the repository): LORVEX_CONSTRAINED_MODELS, or shared/constrained
# beside the repository or one of the folders above; NULL when absent.
constrained_models_dir <- function() {
  env <- Sys.getenv("LORVEX_CONSTRAINED_MODELS")
  if (nzchar(env) && dir.exists(env)) return(env)
  here <- normalizePath(getwd())
  for (i in 1:6) {
    cand <- file.path(here, "shared", "constrained")
    if (file.exists(file.path(cand, "README.md"))) return(cand)
    here <- dirname(here)
  }
  NULL
}
