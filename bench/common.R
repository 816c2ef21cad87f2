# Shared set-up of the benchmark scripts: the bench package, and lorvex
# installed from this checkout into a temporary library.
if (!requireNamespace("bench", quietly = TRUE)) {
  install.packages("bench", repos = "https://cloud.r-project.org")
}
# Run from the repository root: Rscript bench/<script>.R
bench_root <- normalizePath(".")
if (!file.exists(file.path(bench_root, "DESCRIPTION"))) {
  stop("run the benchmarks from the repository root")
}
load_lorvex <- function() {
  lib <- file.path(tempdir(), "lib")
  dir.create(lib, showWarnings = FALSE)
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "INSTALL", "--no-test-load", "-l", shQuote(lib),
                      shQuote(bench_root)), stdout = FALSE, stderr = FALSE)
  if (status != 0) stop("installing lorvex failed")
  # First in the library path, where worker processes find it too.
  .libPaths(c(lib, .libPaths()))
  library(lorvex, lib.loc = lib)
}

# Compiles a benchmark-only C file into the session (never part of the
# package).
load_baseline <- function(file) {
  src <- file.path(bench_root, "bench", file)
  out <- file.path(tempdir(), sub("\\.c$", .Platform$dynlib.ext, file))
  file.copy(src, tempdir(), overwrite = TRUE)
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "SHLIB", "-o", shQuote(out),
                      shQuote(file.path(tempdir(), file))),
                    stdout = FALSE, stderr = FALSE)
  if (status != 0) stop("compiling ", file, " failed")
  dyn.load(out)
}

random_suite <- function(n, k, v, na = 0) {
  x <- matrix(sample.int(v, n * k, replace = TRUE) - 1L, n, k)
  x[stats::runif(n * k) < na] <- NA_integer_
  x
}

median_seconds <- function(b) as.numeric(b$median)
