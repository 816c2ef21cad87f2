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
