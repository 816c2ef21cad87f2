# cover() under constraints on the constrained benchmark models (read from
# ../shared/constrained/ where they are; skipped when the folder is absent),
# strength t with a budget in seconds per model and seed 1: rows, time and
# the ratio to FastCA's published size. Every array is checked: no run
# violates a constraint (violations()) and no valid tuple is missing
# (missing_tuples() under the constraints).
#
# Rscript bench/bench-constrained-cover.R [t] [budget] [models...]
.libPaths(c(Sys.getenv("LORVEX_LIB", unset = .libPaths()[1]), .libPaths()))
library(lorvex)

dir <- Sys.getenv("LORVEX_CONSTRAINED", unset = "../shared/constrained")
if (!dir.exists(dir)) {
  message("no benchmark models at ", dir, "; nothing to do")
  quit(save = "no")
}
args <- commandArgs(trailingOnly = TRUE)
t <- if (length(args) >= 1) as.integer(args[1]) else 2L
budget <- if (length(args) >= 2) as.numeric(args[2]) else 30
models <- if (length(args) >= 3) args[-(1:2)] else
  c("spins", "spinv", "gcc", "apache", "bugzilla", paste0("Syn_", 1:10))

# FastCA's published sizes (README of the models' folder).
fastca <- list(
  `2` = c(spins = 19, spinv = 31, gcc = 16, apache = 30, bugzilla = 16,
          Syn_1 = 36, Syn_2 = 30, Syn_3 = 18, Syn_4 = 20, Syn_5 = 42, Syn_6 = 24,
          Syn_7 = 9, Syn_8 = 36, Syn_9 = 20, Syn_10 = 38),
  `3` = c(spins = 80, spinv = 195, gcc = 75, apache = 133, bugzilla = 48,
          Syn_1 = 243, Syn_2 = 133, Syn_3 = 51, Syn_4 = 80, Syn_5 = 330, Syn_6 = 96,
          Syn_7 = 25, Syn_8 = 256, Syn_9 = 60, Syn_10 = 277))

read_model <- function(name)
  read_constrained_model(file.path(dir, paste0(name, ".model")))

res <- NULL
for (name in models) {
  md <- read_model(name)
  set.seed(1)
  el <- system.time(m <- cover(md$levels, t = t, constraints = md$constraints,
                               budget = budget))[["elapsed"]]
  bad <- nrow(violations(m, md$constraints))
  missing <- nrow(missing_tuples(m, t = t, constraints = md$constraints))
  ref <- fastca[[as.character(t)]][[name]]
  row <- data.frame(model = name, rows = nrow(m), seconds = round(el, 1),
                    fastca = ref, ratio = round(nrow(m) / ref, 3),
                    invalid_runs = bad, missing_valid = missing)
  print(row, row.names = FALSE)
  res <- rbind(res, row)
}
print(res, row.names = FALSE)
syn <- grepl("^Syn", res$model)
if (any(syn)) cat(sprintf("synthetic: mean ratio %.3f, largest %.3f\n",
                          mean(res$ratio[syn]), max(res$ratio[syn])))
