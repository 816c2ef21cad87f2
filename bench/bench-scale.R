# Coverage at scale: the figures asked of coverage() on wide suites.
#
#  wide:    coverage(x, t = 3, table = FALSE) for N = 1000, k = 2000, binary
#           (1.33e9 column sets) on two local workers: elapsed time, and the
#           peak resident size of the calling process and of each worker;
#           the same call with the table is refused before any walk (its
#           time and the memory R allocates for it).
#  speedup: a walk of 10 s or more, sequential against two local workers
#           (elapsed and processor time, the better of a few rounds each).
#  table:   coverage(x, t = 4) with its table for N = 1000, k = 100, 4
#           symbols, against the native walk (C_count_core) on the same
#           suite: process time, the least over a few rounds, and the bytes
#           per column set of the table kept and of all R allocated.
#
#   Rscript bench/bench-scale.R [wide] [speedup] [table]   (default: all)
source("bench/common.R")
load_lorvex()

parts <- commandArgs(trailingOnly = TRUE)
if (!length(parts)) parts <- c("wide", "speedup", "table")
rounds <- as.integer(Sys.getenv("LORVEX_BENCH_ROUNDS", "3"))

# Peak resident size of a process (VmHWM), in MB.
peak_mb <- function(pid = Sys.getpid()) {
  status <- readLines(sprintf("/proc/%d/status", pid))
  kb <- as.numeric(gsub("[^0-9]", "", grep("^VmHWM", status, value = TRUE)))
  kb / 1024
}

binary_suite <- function(n, k) {
  set.seed(20261215)
  matrix(sample(0:1, n * k, replace = TRUE), n, k)
}

# Processor seconds a process has used (user and system).
cpu_seconds <- function(pid) {
  stat <- strsplit(sub(".*\\) ", "", readLines(sprintf("/proc/%d/stat", pid))), " ")[[1]]
  # utime and stime are fields 14 and 15, counted from the state (field 3).
  sum(as.numeric(stat[12:13])) / as.numeric(system("getconf CLK_TCK", intern = TRUE))
}

elapsed <- function(expr) {
  as.numeric(bench::system_time(expr)[["real"]])
}

two_workers <- function() {
  future::plan(future::multisession, workers = 2)
  # Both workers at once, so that each reports its process id.
  fs <- lapply(1:2, function(i) future::future({
    Sys.sleep(1)
    Sys.getpid()
  }))
  unlist(future::value(fs))
}

if ("wide" %in% parts) {
  x <- binary_suite(1000, 2000)
  sets <- choose(2000, 3)
  refused <- bench::mark(
    tryCatch(coverage(x, 3), error = conditionMessage),
    iterations = 1, check = FALSE)
  cat("with the table:", tryCatch(coverage(x, 3), error = conditionMessage), "\n")
  cat(sprintf("refused in %.2f s, R allocated %s for it (the table: %s)\n",
              as.numeric(refused$median), format(refused$mem_alloc),
              format(structure(sets * 16, class = "bench_bytes"))))

  pids <- two_workers()
  before <- vapply(c(Sys.getpid(), pids), cpu_seconds, 0)
  secs <- elapsed(cv <- coverage(x, 3, table = FALSE))
  cpu <- vapply(c(Sys.getpid(), pids), cpu_seconds, 0) - before
  print(cv)
  cat(sprintf("k = 2000, t = 3, two workers: %.1f s elapsed; processor time: caller %.1f s, workers %s s (the busier one is the time on two free cores)\n",
              secs, cpu[1], paste(sprintf("%.1f", cpu[-1]), collapse = ", ")))
  cat(sprintf("peak resident MB: caller %.0f, workers %s\n", peak_mb(),
              paste(sprintf("%.0f", vapply(pids, peak_mb, 0)), collapse = ", ")))
  future::plan(future::sequential)
}

if ("speedup" %in% parts) {
  # On a loaded machine two workers get less than two cores, so besides the
  # elapsed times this reports the processor time of the sequential walk
  # against that of the busier worker: the speed-up two free cores give.
  # The fewest factors whose walk the estimate from 300 factors puts at
  # 25 s or more (wider walks run faster per set, so the real walk is
  # shorter, but at least 10 s).
  per_set <- as.numeric(bench::system_time(coverage(
    binary_suite(1000, 300), 3, table = FALSE))[["process"]]) / choose(300, 3)
  k <- 300
  while (choose(k, 3) * per_set < 25) k <- k + 50
  x <- binary_suite(1000, k)
  seq_s <- par_s <- seq_cpu <- worker_cpu <- Inf
  for (r in seq_len(rounds)) {
    future::plan(future::sequential)
    before <- cpu_seconds(Sys.getpid())
    seq_s <- min(seq_s, elapsed(a <- coverage(x, 3, table = FALSE)))
    seq_cpu <- min(seq_cpu, cpu_seconds(Sys.getpid()) - before)
    pids <- two_workers()
    before <- vapply(pids, cpu_seconds, 0)
    par_s <- min(par_s, elapsed(b <- coverage(x, 3, table = FALSE)))
    worker_cpu <- min(worker_cpu, max(vapply(pids, cpu_seconds, 0) - before))
    future::plan(future::sequential)
    stopifnot(identical(a, b))
  }
  cat(sprintf("k = %d, t = 3, N = 1000 binary: elapsed sequential %.1f s, two workers %.1f s, speed-up %.2f\n",
              k, seq_s, par_s, seq_s / par_s))
  cat(sprintf("  processor time: sequential %.1f s, busier worker %.1f s, speed-up on two free cores %.2f\n",
              seq_cpu, worker_cpu, seq_cpu / worker_cpu))
}

if ("table" %in% parts) {
  set.seed(20261215)
  x <- matrix(sample.int(4, 1000 * 100, replace = TRUE) - 1L, 1000, 100)
  vs <- rep(4L, 100)
  sets <- choose(100, 4)
  native_s <- table_s <- Inf
  for (r in seq_len(rounds)) {
    native_s <- min(native_s, as.numeric(bench::system_time(
      native <- .Call(lorvex:::C_count_core, x, 4L, vs, FALSE))[["process"]]))
    table_s <- min(table_s, as.numeric(bench::system_time(
      cv <- coverage(x, 4))[["process"]]))
  }
  stopifnot(identical(as.data.frame(cv)$covered, native$ncovered))
  alloc <- bench::mark(coverage(x, 4), iterations = 1)$mem_alloc
  cat(sprintf("k = 100, t = 4, N = 1000, 4 symbols: native walk %.1f s, coverage() with the table %.1f s, ratio %.2f\n",
              native_s, table_s, table_s / native_s))
  cat(sprintf("bytes per column set: table kept %.1f, report kept %.1f, R allocated in the call %.1f\n",
              as.numeric(utils::object.size(cv$table)) / sets,
              as.numeric(utils::object.size(cv)) / sets,
              as.numeric(alloc) / sets))
}
