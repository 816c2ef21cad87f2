# Listing missing tuples against counting coverage, in the same process:
# 40 runs x 300 binary factors at t = 3 (4.5 million column sets), the
# README's wide suite. missing_tuples(max = Inf) lists every missing tuple;
# the cost of the result's size is measured as the time to build a data
# frame of the same shape from its columns (the column-set names repeated
# and the labels), which any listing pays.
#
#   Rscript bench/bench-missing.R
source("bench/common.R")
load_lorvex()

set.seed(1)
wide <- matrix(sample(0:1, 40 * 300, replace = TRUE), 40)
rounds <- as.integer(Sys.getenv("LORVEX_BENCH_ROUNDS", "3"))

listing <- suppressMessages(missing_tuples(wide, 3, max = Inf))
stopifnot(nrow(listing) == sum(as.data.frame(coverage(wide, 3))$missing))
cols <- lapply(listing, as.character)
size_cost <- function() {
  # The same columns copied into a new frame, each value touched once.
  data.frame(lapply(cols, function(v) paste0(v)), stringsAsFactors = FALSE)
}

m <- bench::mark(
  coverage = coverage(wide, 3),
  lean = coverage(wide, 3, table = FALSE),
  listing = suppressMessages(missing_tuples(wide, 3, max = Inf)),
  capped = suppressMessages(missing_tuples(wide, 3)),
  size = size_cost(),
  iterations = rounds, check = FALSE, memory = FALSE, filter_gc = FALSE)
secs <- vapply(m$time, function(x) min(as.numeric(x)), numeric(1))
names(secs) <- as.character(m$expression)
cat(sprintf("%s missing tuples over %s column sets\n",
            format(nrow(listing), big.mark = ","),
            format(choose(300, 3), big.mark = ",")))
print(round(secs, 3))
cat(sprintf("listing / coverage: %.2f; (listing - size) / coverage: %.2f; target: listing <= 3 x coverage + size = %.3f s\n",
            secs[["listing"]] / secs[["coverage"]],
            (secs[["listing"]] - secs[["size"]]) / secs[["coverage"]],
            3 * secs[["coverage"]] + secs[["size"]]))
