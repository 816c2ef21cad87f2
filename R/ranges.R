# The native range routines: the column sets of ranks from .. from + count - 1
# of a walk. (Stand-ins over the full routines until the native ones land.)

range_counts <- function(x, t, vs, from, count, aggregate) {
  r <- .Call(C_count_core, x, t, vs, FALSE)
  i <- seq_len(count) + from
  out <- list(tots = r$tots[i], ncovered = r$ncovered[i], missing = r$missing[i])
  if (!aggregate) return(out)
  list(tuples = sum(out$tots), covered = sum(out$ncovered),
       complete = sum(out$missing == 0),
       dist = dist_of_sets(out$tots, out$ncovered))
}

range_flexible <- function(x, t, vs, conv, from, count) {
  .Call(C_flexpos, x, t, vs, conv)
}

range_pinned <- function(x, t, vs, from, count) {
  .Call(C_markflex_pin, x, t, vs)
}
