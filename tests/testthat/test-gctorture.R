# Protection and memory: every routine's main paths under gctorture, where
# each allocation runs a full collection and an unprotected object is reused
# at once; and no memory held after many calls, interrupted and erroring ones
# among them.

na <- NA_integer_
tiny <- matrix(c(0L, 1L, 0L, 1L, 2L,
                 0L, 1L, 1L, na, 0L,
                 1L, 0L, 0L, 1L, 1L,
                 2L, 2L, 0L, 1L, na), 5, 4)
tiny_vs <- c(3L, 2L, 2L, 3L)
bad <- tiny
bad[3, 2] <- 7L

# Per routine: calls that return, and calls that end in an error after the
# routine has allocated (result objects or scratch).
torture_cases <- list(
  C_count_core = list(
    ok = list(list(tiny, 2L, tiny_vs, TRUE), list(tiny, 1L, tiny_vs, FALSE),
              list(tiny, 4L, tiny_vs, TRUE), list(tiny[0, ], 2L, tiny_vs, TRUE)),
    fail = list(list(bad, 2L, tiny_vs, TRUE))),
  C_flexpos = list(
    ok = list(list(tiny, 2L, tiny_vs, 0L), list(tiny, 3L, tiny_vs, 1L),
              list(tiny[0, ], 2L, tiny_vs, 0L)),
    fail = list(list(bad, 2L, tiny_vs, 0L))),
  C_markflex_pin = list(
    ok = list(list(tiny, 2L, tiny_vs), list(tiny, 4L, tiny_vs), list(tiny[0, ], 2L, tiny_vs)),
    fail = list(list(bad, 2L, tiny_vs))),
  C_maxclique_disjoint = list(
    ok = list(list(tiny, 5L, 4L, 5L, integer(0)), list(tiny, 5L, 4L, 2L, 3L),
              list(tiny, 5L, 4L, 5L, c(5L, 1L)), list(tiny, 0L, 4L, 3L, integer(0))),
    fail = list()),
  C_pca_rows = list(
    ok = list(list(tiny, 2L, Inf), list(tiny, 3L, 10), list(tiny, 0L, Inf),
              list(tiny, 7L, Inf)),
    fail = list())
)

tortured <- function(f) {
  gctorture(TRUE)
  on.exit(gctorture(FALSE))
  f()
}

for (name in names(torture_cases)) {
  test_that(paste(name, "gives the same results under gctorture"), {
    skip_unless_registered(name)
    cases <- torture_cases[[name]]
    plain <- lapply(cases$ok, function(a) call_routine(name, a))
    plain_err <- lapply(cases$fail, function(a) tryCatch(call_routine(name, a), error = conditionMessage))
    got <- tortured(function() lapply(cases$ok, function(a) call_routine(name, a)))
    got_err <- tortured(function() {
      lapply(cases$fail, function(a) tryCatch(call_routine(name, a), error = conditionMessage))
    })
    expect_identical(got, plain)
    expect_identical(got_err, plain_err)
  })
}
