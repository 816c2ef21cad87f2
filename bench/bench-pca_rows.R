# Timings of C_pca_rows against the straightforward baseline (pca_plain.cpp,
# compiled here into a separate shared object), in one process so that the
# ratios are fair on a shared machine.  Run from the package root with the
# package installed:
#   Rscript bench/bench-pca_rows.R [library] [--no-baseline]
args <- commandArgs(TRUE)
lib <- args[!startsWith(args, "--")]
if (length(lib)) .libPaths(c(lib[1], .libPaths()))
with_baseline <- !("--no-baseline" %in% args)
library(lorvex)
source("bench/compile.R")
if (with_baseline) plain <- getNativeSymbolInfo("plain_pca_rows", compile_bench("pca_plain.cpp"))
pca <- function(x, m, budget) .Call(lorvex:::C_pca_rows, x, m, budget)

set.seed(20240605)
workloads <- list(
  list(N = 60, k = 64, v = 6, m = 6),
  list(N = 50, k = 300, v = 12, m = 5),
  list(N = 120, k = 60, v = 8, m = 5)
)
rows <- list()
for (w in workloads) {
  x <- random_suite(w$N, w$k, w$v, na = 0.05)
  exprs <- list(lorvex = quote(pca(x, w$m, Inf)))
  if (with_baseline) exprs$baseline <- quote(.Call(plain, x, w$m, Inf))
  b <- bench::mark(exprs = exprs, check = TRUE, min_iterations = 1, max_iterations = 10,
                   min_time = 0.5, filter_gc = FALSE)
  t <- as.numeric(b$median)
  res <- pca(x, w$m, Inf)
  rows[[length(rows) + 1]] <- data.frame(
    workload = sprintf("N=%d k=%d v=%d m=%d", w$N, w$k, w$v, w$m),
    lorvex_s = signif(t[1], 3), baseline_s = if (with_baseline) signif(t[2], 3) else NA,
    ratio = if (with_baseline) round(t[2] / t[1], 1) else NA,
    score = res[[2]], rows = paste(res[[1]], collapse = " "))
}
print(do.call(rbind, rows), row.names = FALSE)

# The score reached within a budget of one second.
x <- random_suite(300, 100, 8, na = 0.05)
a <- pca(x, 8L, 1)
cat(sprintf("\nN=300 k=100 v=8 m=8, budget 1 s: lorvex score %d (finished: %s)", a[[2]], a[[3]]))
if (with_baseline) {
  b <- .Call(plain, x, 8L, 1)
  cat(sprintf(", baseline score %d (finished: %s)", b[[2]], b[[3]]))
}
cat("\n")
