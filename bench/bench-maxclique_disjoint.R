# Benchmark of C_maxclique_disjoint: the full search (target = N) on random
# symbol matrices, graph build included, against two peers on the same
# disjointness graph in the same run:
#   - igraph: the graph built in R (one-hot indicators, tcrossprod) plus
#     graph_from_adjacency_matrix() and clique_num();
#   - Cliquer (Debian's `cliquer` command) on a DIMACS file of the graph,
#     reported as its whole run and as its search by its own clock (its
#     vertex ordering and search, without reading the file; 10 ms
#     resolution, so "< 10 ms" at 0), each the best of three runs.
# Our time is always the whole call: grouping the columns and building the
# graph from the matrix, then both searches.
# Slow peers are capped: a run past the cap is reported as "> cap".
#
# Usage, with lorvex installed in a library on .libPaths():
#   Rscript bench/bench-maxclique_disjoint.R [cap seconds, default 30]
# Needs bench and igraph (installed from Debian's r-cran-* packages when
# missing, else from CRAN); neither is a dependency of lorvex.

args <- commandArgs(TRUE)
cap <- if (length(args) >= 1) as.numeric(args[1]) else 30

need <- function(pkg) {
  if (requireNamespace(pkg, quietly = TRUE)) return(invisible())
  deb <- paste0("r-cran-", tolower(pkg))
  if (nzchar(Sys.which("apt-get"))) {
    system2("apt-get", c("install", "-y", "-qq", deb), stdout = FALSE, stderr = FALSE)
  }
  if (!requireNamespace(pkg, quietly = TRUE)) {
    install.packages(pkg, repos = "https://cloud.r-project.org")
  }
}
need("bench")
need("igraph")
library(lorvex)

workloads <- list(
  list(name = "sparse N=1000 k=10 v=4 10% NA", n = 1000, k = 10, v = 4, na = 0.1),
  list(name = "sparse N=2000 k=10 v=4 10% NA", n = 2000, k = 10, v = 4, na = 0.1),
  list(name = "sparse N=2000 k=20 v=5", n = 2000, k = 20, v = 5, na = 0),
  list(name = "sparse N=1000 k=30 v=3", n = 1000, k = 30, v = 3, na = 0),
  list(name = "dense N=200 k=5 v=10", n = 200, k = 5, v = 10, na = 0),
  list(name = "dense N=500 k=5 v=10", n = 500, k = 5, v = 10, na = 0),
  list(name = "dense N=1000 k=5 v=10", n = 1000, k = 5, v = 10, na = 0),
  list(name = "dense N=2000 k=5 v=10", n = 2000, k = 5, v = 10, na = 0)
)

random_symbols <- function(n, k, v, na) {
  x <- matrix(sample.int(v, n * k, replace = TRUE) - 1L, n, k)
  x[stats::runif(n * k) < na] <- NA_integer_
  x
}

# The disjointness graph in R: rows conflict when their one-hot indicator
# rows (one column per column and symbol, none for a missing entry) share a 1.
adjacency_r <- function(x) {
  n <- nrow(x)
  z <- NULL
  for (j in seq_len(ncol(x))) {
    col <- x[, j]
    ok <- !is.na(col)
    sym <- sort(unique(col[ok]))
    if (length(sym) == 0) next
    ind <- matrix(0, n, length(sym))
    ind[cbind(which(ok), match(col[ok], sym))] <- 1
    z <- cbind(z, ind)
  }
  a <- if (is.null(z)) matrix(TRUE, n, n) else tcrossprod(z) == 0
  diag(a) <- FALSE
  a
}

ours <- function(x) {
  length(.Call(lorvex:::C_maxclique_disjoint, x, nrow(x), ncol(x), nrow(x), integer()))
}

# In an environment of its own, so that it travels to the child process
# with the graph build it calls.
peer_igraph <- local({
  adjacency_r <- adjacency_r
  function(x) {
    g <- igraph::graph_from_adjacency_matrix(adjacency_r(x), mode = "undirected")
    igraph::clique_num(g)
  }
})

# Runs fun(x) in a child R process with a wall-clock cap: its time in
# seconds and its value, or NA when the cap was reached.
capped <- function(fun, x) {
  f <- tempfile(fileext = ".rds")
  saveRDS(list(fun = fun, x = x), f)
  out <- tempfile(fileext = ".rds")
  # igraph is loaded before the clock starts.
  code <- sprintf(paste(
    "suppressMessages(loadNamespace('igraph')); a <- readRDS('%s');",
    "t <- system.time(v <- a$fun(a$x))[['elapsed']]; saveRDS(list(t = t, v = v), '%s')"),
    f, out)
  status <- system2("timeout", c(cap, file.path(R.home("bin"), "Rscript"), "-e", shQuote(code)),
                    stdout = FALSE, stderr = FALSE)
  if (status != 0 || !file.exists(out)) return(list(t = NA_real_, v = NA))
  readRDS(out)
}

cliquer_cmd <- Sys.which("cliquer")
write_dimacs <- function(a, file) {
  e <- which(a & upper.tri(a), arr.ind = TRUE)
  writeLines(c(sprintf("p edge %d %d", nrow(a), nrow(e)), sprintf("e %d %d", e[, 1], e[, 2])), file)
}
# One cliquer run, capped: its wall time (reading the file included), the
# time of its search by its own clock (its ordering and search, reading
# excluded; the last progress line, at 10 ms resolution) and the size.
cliquer_run <- function(file) {
  t0 <- proc.time()[["elapsed"]]
  out <- suppressWarnings(system2("timeout", c(cap, cliquer_cmd, file), stdout = TRUE, stderr = TRUE))
  t <- proc.time()[["elapsed"]] - t0
  status <- attr(out, "status")
  if (!is.null(status) && status != 0) return(list(t = NA_real_, search = NA_real_, v = NA))
  prog <- grep("^ *[0-9]+/[0-9]+ \\(max +[0-9]+\\) +[0-9.]+ s", out, value = TRUE)
  search <- as.numeric(sub(".*\\) +([0-9.]+) s.*", "\\1", prog[length(prog)]))
  size <- as.integer(sub("^size=([0-9]+),.*", "\\1", grep("^size=", out, value = TRUE)[1]))
  list(t = t, search = search, v = size)
}

fmt <- function(t) if (is.na(t)) sprintf("> %gs", cap) else sprintf("%.2f ms", 1000 * t)
# Peer time over ours: above 1 means lorvex is faster.
ratio <- function(t, base) {
  r <- if (is.na(t)) cap / base else t / base
  paste0(if (is.na(t)) "> " else "", if (r < 10) sprintf("%.1f", r) else sprintf("%.0f", r), "x")
}

set.seed(2024)
rows <- list()
for (w in workloads) {
  x <- random_symbols(w$n, w$k, w$v, w$na)
  m <- bench::mark(ours(x), iterations = 20, check = FALSE, filter_gc = FALSE)
  t_ours <- as.numeric(m$median)
  size <- ours(x)

  ig <- capped(peer_igraph, x)
  if (!is.na(ig$t) && ig$v != size) stop("igraph disagrees on ", w$name)

  cl <- list(t = NA_real_, search = NA_real_, v = NA)
  if (nzchar(cliquer_cmd)) {
    f <- tempfile(fileext = ".dimacs")
    write_dimacs(adjacency_r(x), f)
    cl <- cliquer_run(f)
    if (!is.na(cl$t)) {  # a capped run is not repeated
      for (i in 1:2) {
        again <- cliquer_run(f)
        cl$t <- min(cl$t, again$t)
        cl$search <- min(cl$search, again$search)
      }
      if (cl$v != size) stop("cliquer disagrees on ", w$name)
    }
  }
  cl_search <- if (is.na(cl$search)) "> cap" else if (cl$search == 0) "< 10 ms" else fmt(cl$search)
  rows[[length(rows) + 1]] <- data.frame(
    workload = w$name, size = size, ours = fmt(t_ours),
    igraph = fmt(ig$t), vs_igraph = ratio(ig$t, t_ours),
    cliquer = fmt(cl$t), vs_cliquer = ratio(cl$t, t_ours),
    cliquer_search = cl_search,
    vs_search = if (!is.na(cl$search) && cl$search == 0) "-" else ratio(cl$search, t_ours))
  message("done: ", w$name)
}
cat("Ratios are the peer's time over ours (above 1: lorvex is faster).\n")
print(do.call(rbind, rows), row.names = FALSE)
