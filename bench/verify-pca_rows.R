# Step-for-step comparison of C_pca_rows (src/core/pca_rows.cpp) with the
# straightforward baseline (pca_plain.cpp), both driven by a clock that
# ticks once per reading (pca_verify.cpp): same rows, score, completion and
# step count, for complete searches and for searches stopped at the 1st to
# 20th clock check.
# Run from the package root:  Rscript bench/verify-pca_rows.R [cases]
source("bench/compile.R")
dll <- compile_bench("pca_verify.cpp")
fast <- getNativeSymbolInfo("C_pca_rows", dll)
plain <- getNativeSymbolInfo("plain_pca_rows", dll)
fast_steps <- getNativeSymbolInfo("verify_steps", dll)
plain_steps <- getNativeSymbolInfo("plain_steps", dll)

same_run <- function(x, m, budget) {
  a <- .Call(fast, x, m, budget)
  sa <- .Call(fast_steps)
  b <- .Call(plain, x, m, budget)
  sb <- .Call(plain_steps)
  if (!identical(a, b) || sa != sb) {
    saveRDS(list(x = x, m = m, budget = budget), "/tmp/pca-mismatch.rds")
    stop(sprintf("mismatch: N=%d k=%d m=%d budget=%g steps %g vs %g",
                 nrow(x), ncol(x), m, budget, sa, sb))
  }
  sb
}

args <- commandArgs(TRUE)
cases <- if (length(args)) as.integer(args[1]) else 300L
set.seed(20240605)
stopped <- 0L
for (case in seq_len(cases)) {
  N <- sample(c(2:12, 20, 40, 70), 1)
  k <- sample(c(0:3, 10, 63, 64, 65, 128, 130, 200), 1)
  v <- sample(c(1:4, 8, 20), 1)
  x <- random_suite(N, k, v, na = sample(c(0, 0.05, 0.3), 1))
  if (runif(1) < 0.2) x[] <- x[] - 5L + sample(c(0L, .Machine$integer.max - 30L, -.Machine$integer.max + 30L), 1)
  m <- sample(0:min(N + 1, 9), 1)
  # At most 300 clock checks (about 300k steps) per search; the fake clock
  # makes a budget of s / CLOCKS_PER_SEC stop at the (s+1)-th check.
  steps <- same_run(x, m, 300 / 1e6)
  same_run(x, m, -1)
  if (steps < 300 * 1024) {
    same_run(x, m, Inf)
    same_run(x, m, NA_real_)
  }
  if (steps >= 2048)
    for (s in unique(pmin(c(1, 2, 5, 20), steps %/% 1024 - 1))) {
      same_run(x, m, s / 1e6)  # CLOCKS_PER_SEC is 1e6 on POSIX systems
      stopped <- stopped + 1L
    }
}
# The plain steps of src/core/pca_rows.cpp: tables above 2^23 words (N = 3000, W = 1).
for (m in 1:3) {
  x <- random_suite(3000, 40, 3, na = 0.2)
  same_run(x, m, 2 / 1e6)
  if (m <= 2) same_run(x, m, Inf)
}
# m >= 1024 stopped inside the first descent.
x <- matrix(0L, 1100, 2)
invisible(same_run(x, 1030L, -1))
invisible(same_run(x, 1030L, Inf))
cat(sprintf("%d cases agree (%d stopped at a later clock check)\n", cases, stopped))
