# Compiles a benchmark-only source of bench/ into a shared object under
# tempdir() and loads it; returns the DLLInfo.  Keeps object files out of the
# source tree.  Run from the package root.
compile_bench <- function(file) {
  dir <- file.path(tempdir(), "pca-bench")
  dir.create(file.path(dir, "bench"), recursive = TRUE, showWarnings = FALSE)
  dir.create(file.path(dir, "src", "core"), recursive = TRUE, showWarnings = FALSE)
  file.copy(c("src/pca_rows_glue.cpp", "src/host.h"), file.path(dir, "src"), overwrite = TRUE)
  file.copy(c("src/core/pca_rows.cpp", "src/core/pca_rows.h"), file.path(dir, "src", "core"),
            overwrite = TRUE)
  file.copy(list.files("bench", "[.]cpp$", full.names = TRUE), file.path(dir, "bench"),
            overwrite = TRUE)
  so <- file.path(dir, "bench", sub("[.]cpp$", .Platform$dynlib.ext, file))
  old <- setwd(file.path(dir, "bench"))
  on.exit(setwd(old))
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "SHLIB", "--preclean", "-o", basename(so), file),
                    stdout = FALSE, env = c("PKG_CXXFLAGS=-std=gnu++17", "PKG_CPPFLAGS=-I../src/core"))
  if (status != 0) stop("cannot compile ", file)
  dyn.load(so)
}

# A random N x k symbol matrix with v symbols and a share of missing cells.
random_suite <- function(N, k, v, na = 0.05) {
  x <- matrix(sample.int(v, N * k, replace = TRUE) - 1L, N, k)
  x[runif(N * k) < na] <- NA_integer_
  x
}
