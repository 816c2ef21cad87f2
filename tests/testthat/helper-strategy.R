# The t-way routines with the walk's strategy forced: "rows", "bits" or
# "auto" (the cost model's choice, as the routines themselves run).
with_strategy <- function(routine, args, how) {
  .Call(C_tway_strategy, routine, args, how)
}
