# cover() on many factors: rows and elapsed seconds of the calls that a
# tester or a configuration-space study makes (seed 1, one core, the
# sequential plan), each array checked with the counting routine, beside
# the sizes PICT 3.7.4 reached on the same machine (the WebAssembly build
# from npm, run separately; "-" where it had not finished in 10 minutes).
# As a baseline in the same process, the greedy completion of the smallest
# of them, the route cover() took before it grew columns.
#   Rscript bench/bench-scale-cover.R [library]
args <- commandArgs(TRUE)
if (length(args)) .libPaths(c(args[1], .libPaths()))
library(lorvex)

count_missing <- function(m, t) {
  x <- unclass(m)
  attributes(x) <- list(dim = dim(x))
  sum(.Call(lorvex:::C_count_core, x, as.integer(t), attr(m, "vs"), FALSE)$missing)
}

# (label, levels, t, target seconds, PICT's rows or NA)
calls <- list(
  list("2^150", rep(2, 150), 3, NA, 53),
  list("2^300", rep(2, 300), 3, 10, NA),
  list("2^1000", rep(2, 1000), 3, 60, NA),
  list("3^100", rep(3, 100), 3, 30, 169),
  list("5^30", rep(5, 30), 4, 60, NA),
  list("3^1000", rep(3, 1000), 2, 10, 47),
  list("300^2", c(300, 300), 2, NA, NA),
  list("6^11", rep(6, 11), 4, NA, NA))

rows <- list()
for (cl in calls) {
  set.seed(1)
  took <- bench::system_time(m <- cover(cl[[2]], t = cl[[3]]))[["real"]]
  if (count_missing(m, cl[[3]]) != 0) stop("cover() missed a tuple on ", cl[[1]])
  rows[[length(rows) + 1]] <- data.frame(
    t = cl[[3]], levels = cl[[1]], rows = nrow(m), seconds = round(as.numeric(took), 2),
    target_s = cl[[4]], pict = cl[[5]])
}
print(do.call(rbind, rows), row.names = FALSE)

# The greedy completion, as cover() ran it on every array before: 2^60 at
# strength 3, against cover() on the same levels.
set.seed(1)
empty <- matrix(integer(0), 0, 60)
b <- bench::mark(
  greedy = complete(empty, t = 3, levels = rep(2, 60), fill = TRUE),
  cover = cover(rep(2, 60), t = 3),
  check = FALSE, iterations = 1, filter_gc = FALSE)
print(data.frame(call = c("complete() of 2^60, t = 3", "cover(rep(2, 60), t = 3)"),
                 seconds = signif(as.numeric(b$median), 3)))
