# The native range routines: a walk over the column sets of ranks
# from .. from + count - 1 only (0-based, in walk order).

# list(tots, ncovered, missing) per set of the range, or with aggregate the
# range's totals and its distribution (list(tuples, covered, complete,
# dist)).
range_counts <- function(x, t, vs, from, count, aggregate) {
  native(.Call(C_count_range, x, t, vs, from, count, aggregate))
}

# Flexible positions over the range: AND-combinable over ranges.
range_flexible <- function(x, t, vs, conv, from, count) {
  native(.Call(C_flexpos_range, x, t, vs, conv, from, count))
}

# Pinned positions over the range: OR-combinable over ranges.
range_pinned <- function(x, t, vs, from, count) {
  native(.Call(C_markflex_pin_range, x, t, vs, from, count))
}

# Whether pinning sets of three goes faster by pairs of columns, whose walk
# ranks the sets in an order of its own.
pairs_worth <- function(x, t, vs) {
  native(.Call(C_pin_pairs_plan, x, t, vs))
}

# Pinned positions over a range of ranks in the order of pairs: OR-combinable
# over ranges too.
range_pinned_pairs <- function(x, t, vs, from, count) {
  native(.Call(C_pin_pairs_range, x, t, vs, from, count))
}
