# Timing of the t-way routines on the coverage-counting workloads: ns per row
# per column set, and each routine's time as a ratio to C_count_core without
# rowmult on the same input. Ratios within one run are what to compare; the
# absolute figures follow the machine and its load.
#
#   Rscript bench/bench-tway.R   (from the repository root)
source("bench/common.R")
load_lorvex()

C_count_core <- lorvex:::C_count_core
C_flexpos <- lorvex:::C_flexpos
C_markflex_pin <- lorvex:::C_markflex_pin

suite <- function(n, k, v, na = 0) {
  set.seed(20240501)
  x <- matrix(sample.int(v, n * k, replace = TRUE) - 1L, n, k)
  x[stats::runif(n * k) < na] <- NA_integer_
  x
}

workloads <- list(
  list(name = "N=2000 k=40 v=4 t=3",        n = 2000, k = 40, v = 4,  t = 3L, na = 0),
  list(name = "N=2000 k=40 v=4 t=3 5% NA",  n = 2000, k = 40, v = 4,  t = 3L, na = 0.05),
  list(name = "N=1000 k=30 v=4 t=4",        n = 1000, k = 30, v = 4,  t = 4L, na = 0),
  list(name = "N=200 k=60 v=10 t=3 (T-heavy)", n = 200, k = 60, v = 10, t = 3L, na = 0)
)

# The machine is shared, so the routines take turns: each round times every
# routine once per workload, and a routine's figure is its least process
# (CPU) time over the rounds, the one least disturbed by other load.
rounds <- as.integer(Sys.getenv("LORVEX_BENCH_ROUNDS", "7"))
rows <- list()
for (w in workloads) {
  x <- suite(w$n, w$k, w$v, w$na)
  vs <- rep(as.integer(w$v), w$k)
  t <- w$t
  calls <- list(
    count_core = function() .Call(C_count_core, x, t, vs, 0L),
    flexpos_conv0 = function() .Call(C_flexpos, x, t, vs, 0L),
    flexpos_conv1 = function() .Call(C_flexpos, x, t, vs, 1L),
    markflex_pin = function() .Call(C_markflex_pin, x, t, vs)
  )
  best <- rep(Inf, length(calls))
  for (r in seq_len(rounds)) {
    for (i in seq_along(calls)) {
      # The outputs differ between routines, so they are not compared here;
      # the tests compare each routine with its reference.
      st <- bench::system_time(for (q in 1:3) calls[[i]]())
      best[i] <- min(best[i], as.numeric(st[["process"]]) / 3)
    }
  }
  row_sets <- w$n * choose(w$k, w$t)
  rows[[length(rows) + 1]] <- data.frame(
    workload = w$name,
    routine = names(calls),
    ns_per_row_set = round(best / row_sets * 1e9, 3),
    ratio_to_count_core = round(best / best[1], 2)
  )
}
out <- do.call(rbind, rows)
print(out, row.names = FALSE)
