test_that("flexpos matches the reference on random small inputs", {
  set.seed(101)
  for (i in 1:300) {
    cs <- if (i %% 4 == 0) sparse_case() else random_case()
    for (conv in 0:1) {
      expect_identical(flexpos(cs$x, cs$t, cs$vs, conv),
                       flexpos_ref(cs$x, cs$t, cs$vs, conv),
                       info = paste("case", i, "conv", conv))
    }
  }
})

test_that("flexpos matches the reference where many sets share a prefix", {
  set.seed(102)
  for (i in 1:6) {
    k <- 5L + i
    vs <- sample(2:3, k, replace = TRUE)
    x <- random_suite(60, vs, na = c(0, 0.05)[i %% 2 + 1])
    t <- 2L + i %% 3
    for (conv in 0:1)
      expect_identical(flexpos(x, t, vs, conv), flexpos_ref(x, t, vs, conv))
  }
})

test_that("flexpos follows its definition on small cases", {
  na <- NA_integer_
  two <- rbind(c(0L, 0L, 0L), c(0L, 0L, na))
  expect_identical(flexpos(two, 2L, vs_ok, 1L),
                   rbind(c(FALSE, FALSE, FALSE), c(TRUE, TRUE, TRUE)))
  expect_identical(flexpos(two, 2L, vs_ok, 0L),
                   rbind(c(FALSE, FALSE, FALSE), c(FALSE, FALSE, TRUE)))
  # One row: alone in every set under conv 0; under conv 1 with t = k a
  # missing entry keeps it out of the only set.
  one <- matrix(c(0L, na, 1L), 1)
  expect_identical(flexpos(one, 3L, vs_ok, 0L), matrix(c(FALSE, TRUE, FALSE), 1))
  expect_identical(flexpos(one, 3L, vs_ok, 1L), matrix(TRUE, 1, 3))
  # Two identical rows share every tuple.
  expect_identical(flexpos(rbind(c(1L, 0L, 1L), c(1L, 0L, 1L)), 2L, vs_ok, 1L),
                   matrix(TRUE, 2, 3))
  # No rows: a 0 x k logical matrix.
  expect_identical(flexpos(matrix(integer(0), 0, 3), 2L, vs_ok, 0L),
                   matrix(logical(0), 0, 3))
})

test_that("flexpos checks its arguments in order", {
  x_dbl <- matrix(0, 2, 3)
  cases <- list(
    list(1:6, 9L, 1L, 5L, "x must be an integer matrix"),
    list(array(0L, c(1, 2, 3)), 2L, vs_ok, 0L, "x must be an integer matrix"),
    list(NULL, 2L, vs_ok, 0L, "x must be an integer matrix"),
    list(list(1L, 2L), 2L, vs_ok, 0L, "x must be an integer matrix"),
    list(x_dbl, 9L, vs_ok, 0L, "need 2 <= t <= k"),
    list(x_ok, 1L, 1L, 5L, "need 2 <= t <= k"),
    list(x_ok, NA_integer_, vs_ok, 0L, "need 2 <= t <= k"),
    list(x_ok, 4L, vs_ok, 0L, "need 2 <= t <= k"),
    list(x_ok, NULL, vs_ok, 0L, "need 2 <= t <= k"),
    list(x_ok, 2L, c(2L, 2L), 5L, "vs must have one entry per column"),
    list(x_ok, 2L, NULL, 0L, "vs must have one entry per column"),
    # The integer contents of x and vs are taken before conv is read.
    list(x_dbl, 2L, vs_ok, 5L, "x must be an integer matrix"),
    list(x_ok, 2L, c(2, 2, 2), 5L, "vs must be an integer vector"),
    list(x_ok, 2L, list(2L, 2L, 2L), 0L, "vs must be an integer vector"),
    list(x_ok, 2L, c(0L, 2L, 2L), 2L, "conv must be 0 or 1"),
    list(x_ok, 2L, c(0L, 2L, 2L), -1L, "conv must be 0 or 1"),
    list(x_ok, 2L, c(0L, 2L, 2L), NA_integer_, "conv must be 0 or 1"),
    list(x_ok, 2L, c(0L, 2L, 2L), NULL, "conv must be 0 or 1"),
    list(x_ok, 2L, c(65536L, 0L, 32768L), 1L, "all symbol counts must be >= 1"),
    list(x_ok, 2L, c(65536L, NA, 32768L), 0L, "all symbol counts must be >= 1"),
    list(x_ok + 5L, 2L, c(65536L, 32768L, 2L), 1L,
         "tuple space per column set exceeds 2^31; not supported"),
    list(matrix(c(0L, 0L, 0L, 7L), 2), 2L, c(2L, 2L), 1L,
         "symbol 7 out of range 0..1 in column 2 (symbols must be consecutive from 0)")
  )
  for (cs in cases)
    expect_error(flexpos(cs[[1]], cs[[2]], cs[[3]], cs[[4]]), cs[[5]],
                 fixed = TRUE)
})

test_that("flexpos reports the first out-of-range entry that the walk reads", {
  na <- NA_integer_
  msg <- function(e, hi, col)
    sprintf("symbol %d out of range 0..%d in column %d (symbols must be consecutive from 0)",
            e, hi, col)
  # Column sets come first, then rows, then the set's columns.
  x <- rbind(c(0L, 0L, 0L, 9L), c(0L, 0L, 7L, 0L))
  expect_error(flexpos(x, 2L, rep(2L, 4), 1L), msg(7L, 1L, 3L), fixed = TRUE)
  x <- rbind(c(0L, 0L, 0L, 9L), c(7L, 0L, 0L, 0L))
  expect_error(flexpos(x, 2L, rep(2L, 4), 1L), msg(7L, 1L, 1L), fixed = TRUE)
  # An entry hidden behind a missing one in every set is never read under
  # conv 1; under conv 0 every entry is read.
  hidden <- matrix(c(na, na, 5L), 1)
  expect_identical(flexpos(hidden, 2L, vs_ok, 1L), matrix(TRUE, 1, 3))
  expect_error(flexpos(hidden, 2L, vs_ok, 0L), msg(5L, 1L, 3L), fixed = TRUE)
  expect_identical(flexpos(matrix(c(na, 0L, 5L), 1), 3L, vs_ok, 1L),
                   matrix(TRUE, 1, 3))
  expect_error(flexpos(matrix(c(5L, 0L, na), 1), 3L, vs_ok, 1L),
               msg(5L, 1L, 1L), fixed = TRUE)
  # Hidden in one set, read in another.
  expect_error(flexpos(matrix(c(0L, na, 5L), 1), 2L, vs_ok, 1L),
               msg(5L, 1L, 3L), fixed = TRUE)
  # The extra symbol of conv 0 is no entry of x, and negatives are out too.
  expect_error(flexpos(matrix(c(0L, 2L), 1), 2L, c(2L, 2L), 0L),
               msg(2L, 1L, 2L), fixed = TRUE)
  expect_error(flexpos(matrix(c(-1L, 0L), 1), 2L, c(2L, 2L), 1L),
               msg(-1L, 1L, 1L), fixed = TRUE)
})

test_that("flexpos bounds the tuple space by the effective counts", {
  x <- rbind(c(0L, 0L), c(1L, 0L), c(0L, 0L))
  big <- "tuple space per column set exceeds 2^31; not supported"
  vs <- c(65536L, 32767L)
  expect_identical(flexpos(x, 2L, vs, 1L), flexpos_ref(x, 2L, vs, 1L))
  expect_error(flexpos(x, 2L, vs, 0L), big, fixed = TRUE)
  expect_error(flexpos(x, 2L, c(65536L, 32768L), 1L), big, fixed = TRUE)
  # A product of exactly 2^31 - 1 passes; the largest count plus its extra
  # symbol does not.
  vs <- c(2147483647L, 1L)
  expect_identical(flexpos(x[, c(2, 2)], 2L, vs, 1L), matrix(TRUE, 3, 2))
  expect_error(flexpos(x[, c(2, 2)], 2L, vs, 0L), big, fixed = TRUE)
})

test_that("flexpos can be interrupted between column sets", {
  s <- long_walk_suite()
  run <- under_time_limit(flexpos(s$x, s$t, s$vs, 1L))
  expect_match(run$message, "time limit")
  # Polled every 256 sets, the call stops soon after the limit, long before
  # the minutes its walk would take.
  expect_lt(run$seconds, 30)
  set.seed(7)
  cs <- random_case()
  expect_identical(flexpos(cs$x, cs$t, cs$vs, 0L),
                   flexpos_ref(cs$x, cs$t, cs$vs, 0L))
})
