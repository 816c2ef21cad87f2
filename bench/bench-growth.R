# Coverage growth and prioritisation, as ratios to one coverage count
# (C_count_core) of the same suite in the same process: a 5000-run suite of
# 50 factors with 4 symbols each at t = 2 and t = 3, and a sparser one (10
# symbols, 30% open entries) where the column sets complete late, so that
# growth visits far more of them.
#   Rscript bench/bench-growth.R
source("bench/common.R")
load_lorvex()
set.seed(42)

workloads <- list(
  list(name = "N=5000 k=50 v=4 t=2", n = 5000, k = 50, v = 4, t = 2, na = 0),
  list(name = "N=5000 k=50 v=4 t=3", n = 5000, k = 50, v = 4, t = 3, na = 0),
  list(name = "N=5000 k=30 v=10 t=3 30% NA", n = 5000, k = 30, v = 10, t = 3, na = 0.3)
)

rows <- lapply(workloads, function(w) {
  x <- random_suite(w$n, w$k, w$v, w$na)
  vs <- rep(as.integer(w$v), w$k)
  t <- as.integer(w$t)
  b <- bench::mark(
    count = .Call(lorvex:::C_count_core, x, t, vs, FALSE),
    growth = .Call(lorvex:::C_growth, x, t, vs, 2^31, NULL),
    prioritise = .Call(lorvex:::C_prioritise, x, t, vs, 1, 2^31, NULL),
    check = FALSE, min_iterations = 3, time_unit = "s")
  s <- median_seconds(b)
  # The wrappers on top (R-side table building and reordering).
  w2 <- bench::mark(growth(x, t), prioritise(x, t), check = FALSE,
                    min_iterations = 3, time_unit = "s")
  s2 <- median_seconds(w2)
  data.frame(workload = w$name,
             count_s = signif(s[1], 3),
             growth_s = signif(s[2], 3),
             prioritise_s = signif(s[3], 3),
             growth_over_count = round(s[2] / s[1], 2),
             prioritise_over_count = round(s[3] / s[1], 2),
             wrapper_growth_over_count = round(s2[1] / s[1], 2),
             wrapper_prioritise_over_count = round(s2[2] / s[1], 2))
})
res <- do.call(rbind, rows)
print(res, row.names = FALSE)
cat("targets: growth <= 2 x count, prioritise <= 10 x count (first two workloads)\n")
