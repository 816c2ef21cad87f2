# complete() on suites whose rows hold mostly open entries: 10 factors of 3
# symbols, 95% of the entries open, t = 3. Nearly every row can take nearly
# every missing tuple, so filling the open entries is where the time goes.
# The issue's call (10,000 rows) and a sweep over the number of rows give
# the seconds per row filled or added, as a ratio to the smallest suite in
# the same process: flat when a placement costs the same however many rows
# could take it. Every result is checked with the exact count
# (C_count_core) and the rows it fills or adds are shown.
#   Rscript bench/bench-complete.R
source("bench/common.R")
load_lorvex()

sparse_suite <- function(n) {
  set.seed(2)
  x <- matrix(sample(0:2, n * 10, TRUE), n)
  x[stats::runif(n * 10) < 0.95] <- NA
  x
}

covers <- function(m, t, vs) {
  m <- unclass(m)
  attributes(m) <- list(dim = dim(m))
  all(.Call(lorvex:::C_count_core, m, as.integer(t), as.integer(vs),
            FALSE)$missing == 0)
}

sweep <- c(1250, 2500, 5000, 10000, 20000, 1e5)
rows <- lapply(sweep, function(n) {
  x <- sparse_suite(n)
  out <- NULL
  b <- bench::mark({ set.seed(1); out <- complete(x, t = 3) },
                   iterations = if (n >= 1e5) 1 else 3, check = FALSE,
                   time_unit = "s")
  old <- unclass(out)[seq_len(n), , drop = FALSE]
  filled_rows <- sum(rowSums(!is.na(old)) > rowSums(!is.na(x)))
  placed <- filled_rows + attr(out, "added")
  # The candidate searches behind the rows filled (the work that used to
  # grow with the rows), from the same search.
  set.seed(1)
  native <- lorvex:::complete_native(x, 3L, rep(3L, 10), FALSE, 2^31)
  data.frame(rows = n, seconds = signif(median_seconds(b), 3),
             rows_filled = filled_rows, rows_added = attr(out, "added"),
             rescored_per_row = round(native$rescored / placed, 1),
             per_placement_ms = signif(1000 * median_seconds(b) / placed, 3),
             covers = covers(out, 3, rep(3, 10)))
})
res <- do.call(rbind, rows)
res$per_placement_ratio <- round(res$per_placement_ms / res$per_placement_ms[1], 2)
print(res, row.names = FALSE)
cat("targets: the 10,000-row call under 5 s; per_placement_ratio about 1",
    "(the first estimate of each row, O(rows), aside), rescored_per_row at",
    "most 257\n")
