# The progress a call signals through progressr: the steps each progressor
# announces and the amounts of the updates, in order.
progress_seen <- function(expr) {
  steps <- amounts <- numeric(0)
  types <- character(0)
  # progressr signals nothing outside interactive sessions unless told to.
  op <- options(progressr.enable = TRUE)
  on.exit(options(op))
  withCallingHandlers(expr, progression = function(p) {
    if (identical(p$type, "initiate")) steps <<- c(steps, p$steps)
    if (identical(p$type, "update")) amounts <<- c(amounts, p$amount)
    types <<- c(types, p$type)
  })
  list(steps = steps, amounts = amounts, types = types)
}

# Whether a progress seen ends its updates before it finishes, as a handler
# that stops listening at the finish needs.
progress_in_order <- function(seen) {
  finish <- match("finish", seen$types, nomatch = length(seen$types) + 1L)
  !("update" %in% seen$types[-seq_len(finish)])
}

# The most steps a call may report: progressr keeps state per step.
progress_bound <- 100
