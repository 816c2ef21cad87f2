# Progress on against progress off: elapsed time and peak resident size of
# the same call, each in a fresh R process (progressr enabled and a text
# progress bar as handler, or no handler at all).
#
#  wide4:   coverage(x, t = 4, table = FALSE), N = 40, k = 300, binary
#           (330 million column sets; the README's example with progress)
#  rows3:   coverage(x, t = 3, table = FALSE), N = 1000, k = 600, binary
#  rows3s:  the same, walked in steps of 0.05 s, so that it reports progress
#           even where it takes under two seconds
#  wide4w:  wide4 on two local workers (peak of the calling process)
#
#   Rscript bench/bench-progress.R [wide4] [rows3] [rows3s] [wide4w]
source("bench/common.R")
load_lorvex()

parts <- commandArgs(trailingOnly = TRUE)
if (!length(parts)) parts <- c("wide4", "rows3", "rows3s", "wide4w")
rounds <- as.integer(Sys.getenv("LORVEX_BENCH_ROUNDS", "2"))

cases <- list(
  wide4 = "x <- matrix(sample(0:1, 40 * 300, TRUE), 40); t <- 4",
  rows3 = "x <- matrix(sample(0:1, 1000 * 600, TRUE), 1000); t <- 3",
  rows3s = "x <- matrix(sample(0:1, 1000 * 600, TRUE), 1000); t <- 3; options(lorvex.chunk_seconds = 0.05)",
  wide4w = "x <- matrix(sample(0:1, 40 * 300, TRUE), 40); t <- 4; future::plan(future::multisession, workers = 2)")

# Elapsed seconds, processor seconds of the calling process and its peak
# resident size (MB), for one call in a fresh process. On a shared machine
# the processor time is the steadier measure.
run_case <- function(setup, progress) {
  script <- tempfile(fileext = ".R")
  out <- tempfile()
  writeLines(c(
    sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
    "library(lorvex)", "set.seed(1)", setup,
    if (progress) c("options(progressr.enable = TRUE)",
                    "progressr::handlers(global = TRUE)",
                    "progressr::handlers('txtprogressbar')"),
    "started <- proc.time()",
    "cv <- coverage(x, t = t, table = FALSE)",
    "took <- proc.time() - started",
    "hwm <- grep('^VmHWM', readLines('/proc/self/status'), value = TRUE)",
    "cat(took[[3]], took[[1]] + took[[2]], as.numeric(gsub('[^0-9]', '', hwm)) / 1024, '\\n')"), script)
  status <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = out,
                    stderr = FALSE)
  if (status != 0) return(c(NA, NA, NA))
  as.numeric(strsplit(trimws(tail(readLines(out), 1)), " +")[[1]])
}

for (part in parts) {
  res <- lapply(seq_len(rounds), function(i)
    rbind(off = run_case(cases[[part]], FALSE),
          on = run_case(cases[[part]], TRUE)))
  # The better of the rounds for each mode.
  off <- apply(do.call(rbind, lapply(res, function(r) r["off", , drop = FALSE])), 2, min)
  on <- apply(do.call(rbind, lapply(res, function(r) r["on", , drop = FALSE])), 2, min)
  cat(sprintf(paste("%-7s off: %6.2f s (cpu %6.2f s) %6.1f MB   on: %6.2f s (cpu %6.2f s) %6.1f MB",
                    "  on/off: elapsed %.3f, cpu %.3f, memory %.3f\n"),
              part, off[1], off[2], off[3], on[1], on[2], on[3],
              on[1] / off[1], on[2] / off[2], on[3] / off[3]))
}
