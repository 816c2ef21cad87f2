# Row counts of shrink() and cover(budget =) against covertable, a t-way
# generator that testers use, run here as a peer (never a dependency of
# lorvex). covertable 2.5.2 is installed with npm into a scratch folder under
# /tmp and driven with node: seed "1", hash sorter, greedy criterion. For
# each configuration: covertable's suite, cover() alone, cover(budget =),
# shrink() of covertable's suite with the same budget, and the lower bound
# (the product of the t largest level counts). Every result is checked for
# full coverage with the counting routine.
# Run from the package root with lorvex installed:
#   Rscript bench/bench-shrink.R [library] [--budget=10]
args <- commandArgs(TRUE)
lib <- args[!startsWith(args, "--")]
if (length(lib)) .libPaths(c(lib[1], .libPaths()))
budget <- 10
b_arg <- args[startsWith(args, "--budget=")]
if (length(b_arg)) budget <- as.numeric(sub("--budget=", "", b_arg[1]))
library(lorvex)

source(file.path("bench", "covertable.R"))
install_covertable()
peer_suite <- function(levels, t) {
  m <- covertable_suite(levels, t)
  attr(m, "seconds") <- NULL
  m
}

covers_all <- function(m, t, vs) {
  x <- unclass(m)
  attributes(x) <- list(dim = dim(x))
  x[is.na(x)] <- NA_integer_
  all(.Call(lorvex:::C_count_core, x, as.integer(t), as.integer(vs), FALSE)$missing == 0)
}

configs <- list(
  list("4^10", rep(4, 10), 2), list("3^20", rep(3, 20), 2), list("2^40", rep(2, 40), 2),
  list("2^2 3^3 4^2 5^2 6 7 8", c(2, 2, 3, 3, 3, 4, 4, 5, 5, 6, 7, 8), 2),
  list("10^15", rep(10, 15), 2),
  list("3^8", rep(3, 8), 3), list("4^10", rep(4, 10), 3),
  list("2^2 3^2 4^2 5^2", c(2, 2, 3, 3, 4, 4, 5, 5), 3), list("2^20", rep(2, 20), 3),
  list("5^14", rep(5, 14), 3), list("3^30", rep(3, 30), 3))

rows <- list()
for (cf in configs) {
  lev <- cf[[2]]
  t <- cf[[3]]
  peer <- peer_suite(lev, t)
  if (!covers_all(peer, t, lev)) stop("covertable missed a tuple on ", cf[[1]])
  set.seed(1)
  greedy <- cover(lev, t = t)
  set.seed(1)
  shrunk_cover <- cover(lev, t = t, budget = budget)
  set.seed(1)
  shrunk_peer <- shrink(peer, t = t, budget = budget)
  for (m in list(greedy, shrunk_cover))
    if (!covers_all(m, t, lev)) stop("cover() missed a tuple on ", cf[[1]])
  if (!covers_all(shrunk_peer, t, lev))
    stop("shrink() lost a tuple of covertable's suite on ", cf[[1]])
  rows[[length(rows) + 1]] <- data.frame(
    t = t, configuration = cf[[1]], covertable = nrow(peer), cover = nrow(greedy),
    cover_budget = nrow(shrunk_cover), shrink_covertable = nrow(shrunk_peer),
    lower_bound = prod(sort(lev, decreasing = TRUE)[seq_len(t)]))
  print(rows[[length(rows)]], row.names = FALSE)
}
res <- do.call(rbind, rows)
res$shrink_cut <- round(100 * (1 - res$shrink_covertable / res$covertable), 1)
res$cover_budget_cut <- round(100 * (1 - res$cover_budget / res$covertable), 1)
cat(sprintf("\nbudget %g s per suite\n", budget))
print(res, row.names = FALSE)
cat(sprintf(paste0("\nshrink() of covertable's suites: %.1f%% fewer rows on average ",
                   "(10^15: %.1f%%)\ncover(budget = %g): %.1f%% fewer rows than ",
                   "covertable on average, larger on %d configuration(s)\n"),
            mean(res$shrink_cut), res$shrink_cut[res$configuration == "10^15"],
            budget, mean(res$cover_budget_cut), sum(res$cover_budget > res$covertable)))

# The table for the README.
cat("\n| t | configuration | covertable | cover() | cover(budget = ", budget,
    ") | shrink() of covertable | lower bound |\n|---|---|---:|---:|---:|---:|---:|\n",
    sep = "")
for (i in seq_len(nrow(res)))
  with(res[i, ], cat(sprintf("| %d | %s | %d | %d | %d | %d | %d |\n", t, configuration,
                             covertable, cover, cover_budget, shrink_covertable,
                             lower_bound)))
