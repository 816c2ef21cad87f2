# Plain-R references for growth() and prioritise(), written from the
# definitions: the tuples covered by the first i rows are recounted with the
# counting routine, and the greedy order is rebuilt from every row's tuples.

# Tuples of strength t covered by rows 1..i, for each i, recounted from
# scratch on each prefix.
slow_growth <- function(x, t, vs) {
  vapply(seq_len(nrow(x)), function(i) {
    sum(.Call(C_count_core, x[seq_len(i), , drop = FALSE], as.integer(t),
              as.integer(vs), FALSE)$ncovered)
  }, numeric(1))
}

# For each row, the ids of the tuples it shows over every set of t columns
# (a row x set matrix; NA where the row has an NA in the set). Ids number
# the tuples of all sets one after another.
slow_tuple_ids <- function(x, t, vs) {
  sets <- utils::combn(ncol(x), t, simplify = FALSE)
  offset <- 0
  ids <- matrix(NA_real_, nrow(x), length(sets))
  for (s in seq_along(sets)) {
    cols <- sets[[s]]
    place <- cumprod(c(1, vs[cols]))[seq_along(cols)]
    ids[, s] <- offset + as.vector(x[, cols, drop = FALSE] %*% place)
    offset <- offset + prod(vs[cols])
  }
  list(ids = ids, total = offset)
}

# The greedy order: repeatedly the row whose tuples not yet covered weigh
# most (the weighted sum over strengths), the earliest row on a tie; once no
# row adds anything, the rest in their original order.
slow_prioritise <- function(x, ts, vs, weights = rep(1, length(ts))) {
  parts <- lapply(ts, function(t) slow_tuple_ids(x, t, vs))
  covered <- lapply(parts, function(p) logical(p$total))
  left <- seq_len(nrow(x))
  chosen <- integer(0)
  while (length(left)) {
    gain <- vapply(left, function(r) {
      sum(vapply(seq_along(parts), function(i) {
        id <- parts[[i]]$ids[r, ]
        weights[i] * sum(!covered[[i]][id[!is.na(id)] + 1])
      }, numeric(1)))
    }, numeric(1))
    if (max(gain) <= 0) break
    best <- left[which.max(gain)]
    for (i in seq_along(parts)) {
      id <- parts[[i]]$ids[best, ]
      covered[[i]][id[!is.na(id)] + 1] <- TRUE
    }
    chosen <- c(chosen, best)
    left <- setdiff(left, best)
  }
  c(chosen, left)
}
