# Randomised differential test at scale: one routine against its plain-R
# reference from tests/testthat/helper-*.R, on inputs larger and more varied
# than the regular tests use, for a given number of minutes.
#
# Usage: Rscript tools/differential.R <routine> <minutes> [seed] [out dir]
#   routine  count_core, flexpos, markflex_pin, maxclique_disjoint or
#            pca_rows (with or without the C_ prefix)
#   seed     defaults to one drawn from the clock; it is printed
#   out dir  where the first mismatching case is saved (default ".") as
#            differential-<routine>.rds: list(routine, args, got, expected, seed, case)
#
# The installed lorvex is used (put a library first with R_LIBS). The last
# line printed is "<routine>: <cases> cases (<e> of them errors), <mismatches>
# mismatches in <m> minutes", where errors counts the cases the reference
# refuses (the routine must then raise the same message).

argv <- commandArgs(trailingOnly = TRUE)
if (length(argv) < 2) {
  stop("usage: Rscript tools/differential.R <routine> <minutes> [seed] [out dir]", call. = FALSE)
}
routine <- sub("^C_", "", argv[1])
minutes <- as.numeric(argv[2])
seed <- if (length(argv) >= 3) as.integer(argv[3]) else as.integer(Sys.time()) %% 100000L
out_dir <- if (length(argv) >= 4) argv[4] else "."

script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])
root <- normalizePath(file.path(dirname(script), ".."))

suppressPackageStartupMessages(library(lorvex))
native <- paste0("C_", routine)
if (!native %in% names(getDLLRegisteredRoutines("lorvex")$.Call)) {
  stop(native, " is not registered in the installed lorvex", call. = FALSE)
}
sym <- getNativeSymbolInfo(native, "lorvex")

# Each helper file in its own environment: helpers of different routines may
# use the same names for different things.
helpers <- list()
for (f in list.files(file.path(root, "tests", "testthat"), "^helper-.*\\.R$", full.names = TRUE)) {
  env <- new.env(parent = asNamespace("lorvex"))
  sys.source(f, env)
  helpers[[basename(f)]] <- env
}
find_helper <- function(candidates) {
  for (env in helpers) for (nm in candidates) {
    if (exists(nm, envir = env, inherits = FALSE)) return(get(nm, envir = env))
  }
  stop("no reference among: ", paste(candidates, collapse = ", "), call. = FALSE)
}

# Random symbols 0 .. vs[j] - 1 per column, NA at rate na.
suite <- function(n, vs, na) {
  k <- length(vs)
  x <- matrix(0L, n, k)
  for (j in seq_len(k)) x[, j] <- sample.int(vs[j], n, replace = TRUE) - 1L
  x[stats::runif(n * k) < na] <- NA_integer_
  x
}
# Rows drawn from few patterns repeat, so tuples are shared by many rows.
repetitive <- function(n, vs, na) {
  base <- suite(max(1L, n %/% sample(2:5, 1)), vs, na)
  base[sample.int(nrow(base), n, replace = TRUE), , drop = FALSE]
}
# One element of x; sample(x, 1) would draw from 1:x when x is one number.
some <- function(x) x[[sample.int(length(x), 1)]]
na_rate <- function() some(c(0, 0, 0.05, 0.2, 0.5))

# Per routine: a generator of argument lists, and the reference called on
# the same arguments. Sizes keep one reference call well under a second.
tway_case <- function(max_n, max_k, t_min) {
  k <- some(t_min:max_k)
  t <- some(t_min:k)
  # Large counts give tuple spaces far above the row count.
  vs <- sample(some(list(1:2, 1:3, 1:6, c(1L, 2L, 9L), c(2L, 40L, 300L))), k, replace = TRUE)
  # Mostly tens of rows; now and then none, one or two.
  n <- if (stats::runif(1) < 0.1) some(0:2) else some(3:max_n)
  gen <- if (stats::runif(1) < 0.3) repetitive else suite
  list(x = gen(n, vs, na_rate()), t = as.integer(t), vs = as.integer(vs))
}

setups <- list(
  count_core = list(
    reference = c("ref_count_core"),
    make = function() {
      a <- tway_case(150, 9, 1L)
      a$rowmult <- stats::runif(1) < 0.5
      a
    }),
  flexpos = list(
    reference = c("flexpos_ref", "ref_flexpos"),
    make = function() {
      a <- tway_case(150, 8, 2L)
      a$conv <- some(0:1)
      a
    }),
  markflex_pin = list(
    reference = c("markflex_pin_ref", "ref_markflex_pin"),
    make = function() tway_case(150, 8, 2L)),
  maxclique_disjoint = list(
    reference = c("ref_maxclique_disjoint", "maxclique_disjoint_ref"),
    make = function() {
      n <- if (stats::runif(1) < 0.1) some(0:2) else some(3:15)
      k <- some(0:4)
      v <- some(2:8)
      x <- matrix(sample.int(v, n * k, replace = TRUE) - 1L, n, k)
      x[stats::runif(n * k) < na_rate()] <- NA_integer_
      target <- some(c(0L, 1L, n, n + 3L, sample.int(max(n, 1), 1)))
      ns <- if (n == 0) 0L else min(some(0:3), n, target)
      seeds <- as.integer(sample.int(max(n, 1), ns))
      list(x = x, n = as.integer(n), k = as.integer(k), target = as.integer(target),
           seeds = seeds)
    }),
  pca_rows = list(
    reference = c("pca_brute", "ref_pca_rows", "pca_rows_ref"),
    make = function() {
      n <- if (stats::runif(1) < 0.1) some(0:2) else some(3:14)
      k <- some(c(0L, some(1:6), some(1:70), 130L))
      v <- some(2:9)
      x <- matrix(sample.int(v, n * k, replace = TRUE) - 1L, n, k)
      x[stats::runif(n * k) < na_rate()] <- NA_integer_
      m <- some(c(0L, 1L, n, n + 1L, some(seq_len(max(1, min(n, 5))))))
      list(x = x, m = as.integer(m), budget = Inf)
    })
)
if (!routine %in% names(setups)) stop("unknown routine ", routine, call. = FALSE)
setup <- setups[[routine]]
reference <- find_helper(setup$reference)
ref_args <- function(a) {
  # The references take the routine's arguments without the budget.
  if (routine == "pca_rows") a[c("x", "m")] else a
}
# The references model no size limit; the t-way routines refuse a tuple
# space above 2^31 - 1 over the counts in force (one more symbol per column
# when flexpos reads a missing entry as a symbol).
run_reference <- function(a) {
  if (routine %in% c("count_core", "flexpos", "markflex_pin")) {
    w <- as.numeric(a$vs) + if (routine == "flexpos" && a$conv == 0) 1 else 0
    if (prod(sort(w, decreasing = TRUE)[seq_len(a$t)]) > 2147483647) {
      stop("tuple space per column set exceeds 2^31; not supported")
    }
  }
  do.call(reference, ref_args(a), quote = TRUE)
}

# Result or "error: <message>", so that errors are compared too.
outcome <- function(f) tryCatch(f(), error = function(e) paste("error:", conditionMessage(e)))
same <- function(got, expected) {
  if (routine == "count_core") isTRUE(all.equal(got, expected, tolerance = 0)) else identical(got, expected)
}

set.seed(seed)
cat(sprintf("%s: seed %d, %g minutes\n", native, seed, minutes))
started <- proc.time()[["elapsed"]]
deadline <- started + 60 * minutes
cases <- 0
mismatches <- 0
errors <- 0  # cases where the reference ends in an error
next_report <- started + 60
while (proc.time()[["elapsed"]] < deadline) {
  a <- setup$make()
  got <- outcome(function() do.call(.Call, c(list(sym), a), quote = TRUE))
  expected <- outcome(function() run_reference(a))
  cases <- cases + 1
  if (is.character(expected) && length(expected) == 1 && startsWith(expected, "error:")) {
    errors <- errors + 1
  }
  if (!same(got, expected)) {
    mismatches <- mismatches + 1
    if (mismatches == 1) {
      file <- file.path(out_dir, sprintf("differential-%s.rds", routine))
      saveRDS(list(routine = native, args = a, got = got, expected = expected,
                   seed = seed, case = cases), file)
      cat(sprintf("first mismatch at case %d, saved to %s\n", cases, file))
    }
  }
  now <- proc.time()[["elapsed"]]
  if (now >= next_report) {
    cat(sprintf("  %.0f min: %d cases, %d mismatches\n", (now - started) / 60, cases, mismatches))
    next_report <- next_report + 60
  }
}
elapsed <- (proc.time()[["elapsed"]] - started) / 60
cat(sprintf("%s: %d cases (%d of them errors), %d mismatches in %.1f minutes\n",
            native, cases, errors, mismatches, elapsed))
quit(status = if (mismatches > 0) 1 else 0)
