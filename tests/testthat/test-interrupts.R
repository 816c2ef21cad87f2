# Long-running routines whose own test files have no interrupt test: R must
# be able to stop them, and the next call must work. count_core, flexpos,
# markflex_pin and pca_rows (with an infinite budget) are tested in their
# own files.

# The message a call ends with under a one-second elapsed limit (NULL when
# it returns), and the seconds it took.
stopped_after_one_second <- function(f) {
  started <- proc.time()[["elapsed"]]
  setTimeLimit(elapsed = 1, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  msg <- tryCatch({
    f()
    NULL
  }, error = conditionMessage)
  setTimeLimit(elapsed = Inf)
  list(message = msg, seconds = proc.time()[["elapsed"]] - started)
}

interrupt_cases <- list(
  C_maxclique_disjoint = list(
    # 300 rows over 150 symbols in 2 columns: a dense disjointness graph
    # whose largest set is far below the target, searched for minutes.
    long = function() {
      set.seed(5)
      list(matrix(sample.int(150, 600, TRUE) - 1L, 300, 2), 300L, 2L, 300L, integer(0))
    },
    # One column (0), (1), (0), (1), seed 3, target 2: the seeded set wins
    # the tie and comes first.
    next_call = list(matrix(c(0L, 1L, 0L, 1L), 4, 1), 4L, 1L, 2L, 3L),
    expected = c(3L, 2L))
)

for (name in names(interrupt_cases)) {
  test_that(paste(name, "can be interrupted and the next call works"), {
    skip_unless_registered(name)
    case <- interrupt_cases[[name]]
    args <- case$long()
    run <- stopped_after_one_second(function() call_routine(name, args))
    expect_match(run$message, "time limit")
    expect_lt(run$seconds, 30)
    expect_identical(call_routine(name, case$next_call), case$expected)
  })
}
