# Column sets of size t from k columns, in the walk order of the routines
# (lexicographic in the column numbers, as combn): their number, the set of
# a given rank (0-based), every set at once, and their names.

# Largest rank count the walks take: ranks are exact in a double up to 2^53.
max_rank <- 2^53

# Binomial coefficients C(n, m) for n = 0 .. k (rows) and m = 0 .. t
# (columns), exact or Inf from 2^53 up. Column m is the running sum of
# column m - 1, C(n, m) = sum over i < n of C(i, m - 1), so every entry is a
# sum of whole numbers and exact while it stays below 2^53.
colset_choose <- function(k, t) {
  tab <- matrix(0, k + 1, t + 1)
  tab[, 1] <- 1
  for (m in seq_len(t)) {
    col <- c(0, cumsum(tab[-(k + 1), m]))
    col[col >= max_rank] <- Inf
    tab[, m + 1] <- col
  }
  tab
}

# Number of sets of t columns among k, exact; a count from 2^53 up is an
# error, since no range of such a walk could be named exactly (nor walked).
colset_total <- function(k, t) {
  total <- colset_choose(k, t)[k + 1, t + 1]
  if (!is.finite(total))
    stop(sprintf("C(%d, %d) column sets are too many to walk (2^53 at most)",
                 k, t), call. = FALSE)
  total
}

# The sets of the given ranks, one row of t column numbers (1-based) each.
# Position by position: among the sets of size m over columns lo .. k, those
# whose first column is a number C(k - a, m - 1), and the sets whose first
# column is at least a number C(k - a + 1, m); so with
# need = C(k - lo + 1, m) - rank, the first column is k - u + 1 for the
# smallest u with C(u, m) >= need, and the rank within that block is
# C(u, m) - need.
colset_unrank <- function(k, t, ranks) {
  tab <- colset_choose(k, t)
  out <- matrix(0L, length(ranks), t)
  need <- tab[k + 1, t + 1] - ranks
  for (i in seq_len(t)) {
    m <- t - i + 1
    col <- tab[, m + 1]
    u <- findInterval(need, col, left.open = TRUE)
    out[, i] <- as.integer(k - u + 1)
    if (m > 1) need <- tab[u, m] - (col[u + 1] - need)
  }
  out
}

# Every set of t columns among k, in walk order, one row each. The sets of
# size m over columns a .. k are the last C(k - a + 1, m) sets of size m over
# 1 .. k, so the sets of size m are built from those of size m - 1: column a,
# then the last C(k - a, m - 1) sets of size m - 1, for a = 1, 2, ...
colset_all <- function(k, t) {
  sets <- matrix(seq_len(k), k, 1)
  for (m in seq_len(t)[-1]) {
    n <- nrow(sets)
    sizes <- colset_choose(k, m - 1)[k - seq_len(k - m + 1) + 1, m]
    tails <- sequence(sizes, from = n - sizes + 1)
    sets <- cbind(rep.int(seq_len(k - m + 1), sizes),
                  sets[tails, , drop = FALSE], deparse.level = 0)
  }
  sets
}

# Names of column sets (one row of column numbers each): the columns' names
# joined by ":".
colset_names <- function(nm, sets) {
  if (!nrow(sets)) return(character(0))
  do.call(paste, c(lapply(seq_len(ncol(sets)), function(i) nm[sets[, i]]),
                   sep = ":"))
}

# Tuple space of each column set: the product of its columns' symbol counts.
colset_tuples <- function(vs, sets) {
  out <- rep(1, nrow(sets))
  for (i in seq_len(ncol(sets))) out <- out * vs[sets[, i]]
  out
}
