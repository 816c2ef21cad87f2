# covertable, a t-way generator that testers use, as a benchmark peer (never
# a dependency of lorvex): version 2.5.2 installed with npm into a scratch
# folder under /tmp and driven with node, seed "1", hash sorter, greedy
# criterion. Sourced by the benchmark scripts from the repository root.
peer_dir <- "/tmp/lorvex-bench-covertable"
peer_module <- file.path(peer_dir, "node_modules", "covertable")

install_covertable <- function() {
  if (dir.exists(peer_module)) return(invisible())
  dir.create(peer_dir, showWarnings = FALSE, recursive = TRUE)
  status <- system2("npm", c("install", "--prefix", peer_dir, "covertable@2.5.2"),
                    stdout = FALSE, stderr = FALSE)
  if (status != 0) stop("npm install of covertable failed")
}

# Prints the seconds make() took (node start-up excluded), then one row a line.
peer_driver <- file.path(tempdir(), "covertable-suite.js")
writeLines(c(
  "const { make, sorters, criteria } = require(process.argv[2]);",
  "const levels = JSON.parse(process.argv[3]);",
  "const t = Number(process.argv[4]);",
  "const factors = levels.map(v => Array.from({ length: v }, (_, i) => i));",
  "const t0 = process.hrtime.bigint();",
  "const rows = make(factors, { length: t, sorter: sorters.hash, criterion: criteria.greedy, seed: '1' });",
  "console.log(Number(process.hrtime.bigint() - t0) / 1e9);",
  "for (const r of rows) console.log(r.join(','));"), peer_driver)

# covertable's suite as an integer matrix, with the seconds it took as the
# attribute "seconds".
covertable_suite <- function(levels, t) {
  out <- system2("node", c(peer_driver, peer_module,
                           sprintf("'[%s]'", paste(levels, collapse = ",")), t),
                 stdout = TRUE)
  m <- do.call(rbind, lapply(strsplit(out[-1], ","), as.integer))
  dimnames(m) <- NULL
  structure(m, seconds = as.numeric(out[1]))
}
