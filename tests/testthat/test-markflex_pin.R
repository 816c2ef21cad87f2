test_that("markflex_pin matches the reference on random small inputs", {
  set.seed(201)
  for (i in 1:300) {
    cs <- if (i %% 4 == 0) sparse_case() else random_case()
    expect_identical(markflex_pin(cs$x, cs$t, cs$vs),
                     markflex_pin_ref(cs$x, cs$t, cs$vs), info = paste("case", i))
  }
  for (i in 1:6) {
    k <- 5L + i
    vs <- sample(2:3, k, replace = TRUE)
    x <- random_suite(60, vs, na = c(0, 0.05)[i %% 2 + 1])
    t <- 2L + i %% 3
    expect_identical(markflex_pin(x, t, vs), markflex_pin_ref(x, t, vs))
  }
})

test_that("every unpinned position is flexible under conv 1", {
  # Equivalently: every position that is not flexible there is pinned.
  set.seed(202)
  for (i in 1:200) {
    cs <- random_case()
    pinned <- markflex_pin(cs$x, cs$t, cs$vs)
    flexible <- flexpos(cs$x, cs$t, cs$vs, 1L)
    expect_true(all(flexible[!pinned]), info = paste("case", i))
    expect_false(any(pinned[is.na(cs$x)]))
  }
})

test_that("markflex_pin follows its definition on small cases", {
  na <- NA_integer_
  two <- rbind(c(0L, 0L, 0L), c(0L, 0L, na))
  expect_identical(markflex_pin(two, 2L, vs_ok),
                   rbind(c(TRUE, TRUE, TRUE), c(FALSE, FALSE, FALSE)))
  # Two equal complete rows: the first is pinned everywhere, though both are
  # flexible everywhere; row order decides.
  same <- rbind(c(1L, 0L, 1L), c(1L, 0L, 1L))
  expect_identical(markflex_pin(same, 2L, vs_ok),
                   rbind(c(TRUE, TRUE, TRUE), c(FALSE, FALSE, FALSE)))
  expect_identical(flexpos(same, 2L, vs_ok, 1L), matrix(TRUE, 2, 3))
  # One row: pinned at its entries when it has at least t of them.
  expect_identical(markflex_pin(matrix(c(0L, na, 1L), 1), 2L, vs_ok),
                   matrix(c(TRUE, FALSE, TRUE), 1))
  expect_identical(markflex_pin(matrix(c(0L, na, na), 1), 2L, vs_ok),
                   matrix(FALSE, 1, 3))
  expect_identical(markflex_pin(matrix(integer(0), 0, 3), 2L, vs_ok),
                   matrix(logical(0), 0, 3))
})

test_that("markflex_pin checks its arguments in order", {
  cases <- list(
    list(1:6, 9L, 1L, "x must be an integer matrix"),
    list(array(0L, c(1, 2, 3)), 2L, vs_ok, "x must be an integer matrix"),
    list(NULL, 2L, vs_ok, "x must be an integer matrix"),
    list(matrix(0, 2, 3), 2L, vs_ok, "x must be an integer matrix"),
    list(matrix(0, 2, 3), 9L, vs_ok, "need 2 <= t <= k"),
    list(x_ok, 1L, 1L, "need 2 <= t <= k"),
    list(x_ok, NA_integer_, vs_ok, "need 2 <= t <= k"),
    list(x_ok, 2L, c(0L, 2L), "vs must have one entry per column"),
    list(x_ok, 2L, c(2, 2, 2), "vs must be an integer vector"),
    list(x_ok, 2L, c(65536L, 0L, 32768L), "all symbol counts must be >= 1"),
    list(x_ok, 2L, c(65536L, NA, 32768L), "all symbol counts must be >= 1"),
    list(x_ok + 5L, 2L, c(65536L, 32768L, 2L),
         "tuple space per column set exceeds 2^31; not supported"),
    list(matrix(c(0L, 0L, 0L, 7L), 2), 2L, c(2L, 2L),
         "symbol 7 out of range 0..1 in column 2 (symbols must be consecutive from 0)")
  )
  for (cs in cases)
    expect_error(markflex_pin(cs[[1]], cs[[2]], cs[[3]]), cs[[4]], fixed = TRUE)
})

test_that("markflex_pin reads only the entries the walk reaches", {
  na <- NA_integer_
  msg <- "symbol 5 out of range 0..1 in column %d (symbols must be consecutive from 0)"
  expect_identical(markflex_pin(matrix(c(na, na, 5L), 1), 2L, vs_ok),
                   matrix(FALSE, 1, 3))
  expect_identical(markflex_pin(matrix(c(na, 0L, 5L), 1), 3L, vs_ok),
                   matrix(FALSE, 1, 3))
  expect_error(markflex_pin(matrix(c(5L, 0L, na), 1), 3L, vs_ok),
               sprintf(msg, 1L), fixed = TRUE)
  expect_error(markflex_pin(matrix(c(0L, na, 5L), 1), 2L, vs_ok),
               sprintf(msg, 3L), fixed = TRUE)
  x <- rbind(c(0L, 0L, 0L, 9L), c(0L, 0L, 5L, 0L))
  expect_error(markflex_pin(x, 2L, rep(2L, 4)), sprintf(msg, 3L), fixed = TRUE)
})

test_that("markflex_pin bounds the tuple space by the declared counts", {
  x <- rbind(c(0L, 0L), c(1L, 0L), c(0L, 0L))
  expect_identical(markflex_pin(x, 2L, c(65536L, 32767L)),
                   markflex_pin_ref(x, 2L, c(65536L, 32767L)))
  expect_error(markflex_pin(x, 2L, c(65536L, 32768L)),
               "tuple space per column set exceeds 2^31; not supported",
               fixed = TRUE)
  expect_identical(markflex_pin(x[, c(2, 2)], 2L, c(2147483647L, 1L)),
                   rbind(c(TRUE, TRUE), c(FALSE, FALSE), c(FALSE, FALSE)))
})

test_that("markflex_pin can be interrupted between column sets", {
  s <- long_walk_suite()
  run <- under_time_limit(markflex_pin(s$x, s$t, s$vs))
  expect_match(run$message, "time limit")
  # Polled every 256 sets, the call stops soon after the limit, long before
  # the minutes its walk would take.
  expect_lt(run$seconds, 30)
  set.seed(8)
  cs <- random_case()
  expect_identical(markflex_pin(cs$x, cs$t, cs$vs),
                   markflex_pin_ref(cs$x, cs$t, cs$vs))
})
