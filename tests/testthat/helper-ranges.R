# Wrappers of the column-set range routines, random partitions of a walk
# into ranges, and a plain-R tabulation of per-set counts.

count_range <- function(x, t, vs, from, count, aggregate = FALSE) {
  .Call(C_count_range, x, t, vs, from, count, aggregate)
}
flexpos_range <- function(x, t, vs, conv, from, count) {
  .Call(C_flexpos_range, x, t, vs, conv, from, count)
}
markflex_pin_range <- function(x, t, vs, from, count) {
  .Call(C_markflex_pin_range, x, t, vs, from, count)
}

# Cuts 0 .. nsets - 1 into consecutive ranges, some of them empty, as a
# list of c(from, count); the ranks alternate between integer and double.
random_partition <- function(nsets) {
  cuts <- sort(sample(0:nsets, sample(0:4, 1), replace = TRUE))
  bounds <- c(0, cuts, nsets)
  lapply(seq_len(length(bounds) - 1), function(i) {
    r <- c(bounds[i], bounds[i + 1] - bounds[i])
    if (i %% 2 == 0) as.integer(r) else as.double(r)
  })
}

# What the aggregate mode gives, tabulated from the per-set counts of the
# whole walk restricted to ranks from .. from + count - 1.
ref_aggregate <- function(full, from, count) {
  idx <- from + seq_len(count)
  tots <- full$tots[idx]
  cov <- full$ncovered[idx]
  key <- unique(data.frame(tuples = tots, covered = cov))
  key <- key[order(key$tuples, key$covered), , drop = FALSE]
  sets <- vapply(seq_len(nrow(key)), function(i) {
    sum(tots == key$tuples[i] & cov == key$covered[i])
  }, 0)
  dist <- cbind(tuples = key$tuples, covered = key$covered, sets = as.numeric(sets))
  rownames(dist) <- NULL
  list(tuples = sum(tots), covered = sum(cov),
       complete = as.numeric(sum(tots == cov)), dist = dist)
}

# One element of v, also when v has length 1.
pick <- function(v) v[sample.int(length(v), 1)]

# Pinning by pairs of columns over a range of ranks in the order of pairs.
pin_pairs_range <- function(x, vs, from, count) {
  .Call(C_pin_pairs_range, x, 3L, vs, from, count)
}

# The 1-based columns of the set of 0-based rank `rank` in the order of
# pairs, from its definition: the columns fall in halves 1..h and h+1..k
# (h = k %/% 2); the pairs of the first half, then of the second, in
# lexicographic order; a pair (a, c) takes the columns after c, and one of
# the second half the whole first half before them.
pair_order_set <- function(rank, k) {
  h <- k %/% 2
  for (half in list(seq_len(h), seq_len(k - h) + h)) {
    for (a in half) for (c in half[half > a]) {
      last <- c(if (a > h) seq_len(h), seq_len(k - c) + c)
      if (rank < length(last)) return(sort(c(a, c, last[rank + 1])))
      rank <- rank - length(last)
    }
  }
  stop("rank past the last set")
}

# The 0-based lexicographic rank of the sorted 1-based columns `cols`
# among the t-subsets of 1..k.
lex_rank <- function(cols, k) {
  t <- length(cols)
  rank <- 0
  prev <- 0
  for (i in seq_len(t)) {
    for (j in seq_len(cols[i] - prev - 1) + prev) rank <- rank + choose(k - j, t - i)
    prev <- cols[i]
  }
  rank
}
