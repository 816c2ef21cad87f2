test_that("coverage counts match the definition on random suites", {
  set.seed(1)
  for (i in 1:300) {
    k <- sample(1:5, 1)
    vs <- sample(1:4, k, replace = TRUE)
    x <- random_suite(sample(0:9, 1), vs, na = runif(1, 0, 0.3))
    t <- sample(seq_len(k), 1)
    rm <- i %% 2 == 0
    expect_equal(count_core(x, t, vs, rm), ref_count_core(x, t, vs, rm),
                 info = paste("case", i))
  }
})

test_that("column sets come in lexicographic order", {
  # One set per pair, told apart by its tuple space.
  vs <- c(2L, 3L, 5L, 7L)
  out <- count_core(matrix(integer(0), 0, 4), 2L, vs)
  expect_equal(out$tots, c(6, 10, 14, 15, 21, 35))
  expect_equal(out$ncovered, rep(0, 6))
  expect_equal(out$missing, out$tots)
  expect_equal(count_core(matrix(integer(0), 0, 4), 4L, vs)$tots, 210)
})

test_that("the result is a named list of doubles, rowmult NULL unless asked", {
  x <- matrix(c(0L, 0L, 1L, 1L, 1L, 1L), 3)
  out <- count_core(x, 1L, c(2L, 2L), 0L)
  expect_named(out, c("tots", "ncovered", "missing", "rowmult"))
  expect_null(out$rowmult)
  expect_type(out$tots, "double")
  for (flag in list(TRUE, NA, 5L)) {
    expect_equal(count_core(x, 2L, c(2L, 2L), flag)$rowmult,
                 matrix(c(2, 2, 1), 3, 1))
  }
  expect_equal(dim(count_core(x[0, , drop = FALSE], 1L, c(2L, 2L), TRUE)$rowmult),
               c(0L, 2L))
})

test_that("arguments are tested in order with their messages", {
  x <- matrix(c(0L, 1L, 5L, 0L), 2)
  cases <- list(
    list(list(1:4, 2L, 2:3, FALSE), "x must be an integer matrix"),
    list(list(NULL, 9L, 2:3, FALSE), "x must be an integer matrix"),
    list(list(x, 0L, c(0L, 0L), FALSE), "need 1 <= t <= k"),
    list(list(x, NA, c(0L, 0L), FALSE), "need 1 <= t <= k"),
    list(list(x, 3L, c(2L, 2L), FALSE), "need 1 <= t <= k"),
    list(list(x + 0.5, 2L, c(2L, 2L), FALSE), "x must be an integer matrix"),
    list(list(x, 2L, 2L, FALSE), "vs must have one entry per column"),
    list(list(x, 2L, c(2, 2), FALSE), "vs must be an integer vector"),
    list(list(x, 2L, c(0L, 70000L), FALSE), "all symbol counts must be >= 1"),
    list(list(x, 2L, c(70000L, 70000L), FALSE),
         "tuple space per column set exceeds 2^31; not supported"),
    list(list(x, 2L, c(2L, 2L), TRUE),
         "symbol 5 out of range 0..1 in column 2")
  )
  for (case in cases) {
    expect_error(do.call(count_core, case[[1]]), case[[2]], fixed = TRUE)
  }
  # A count vector longer than k is accepted; only its first k are read.
  expect_equal(count_core(matrix(0L, 1, 2), 2L, c(1L, 1L, 0L))$tots, 1)
})

test_that("the tuple-space bound passes 2^31 - 1 and refuses 2^31", {
  none <- function(k) matrix(integer(0), 0, k)
  expect_equal(count_core(none(2), 2L, c(2147483647L, 1L))$tots, 2147483647)
  expect_equal(count_core(none(3), 2L, c(65536L, 32767L, 1L))$tots,
               c(65536 * 32767, 65536, 32767))
  expect_error(count_core(none(3), 2L, c(65536L, 1L, 32768L)),
               "tuple space per column set exceeds 2^31; not supported",
               fixed = TRUE)
})

test_that("large tuple spaces are counted without a counter per tuple", {
  set.seed(2)
  vs <- c(50000L, 40000L, 3L)
  x <- random_suite(40, vs, na = 0.1)
  x[2, ] <- x[1, ]
  expect_equal(count_core(x, 2L, vs, TRUE), ref_count_core(x, 2L, vs, TRUE))
})

test_that("the rowmult cell bound is checked before allocating", {
  # C(1000, 2) = 499500 sets: 4005 rows need just over 2e9 cells.
  x <- matrix(0L, 4005, 1000)
  expect_error(count_core(x, 2L, rep(1L, 1000), TRUE),
               "rowmult matrix would exceed 2e9 cells; not supported",
               fixed = TRUE)
})

test_that("the first out-of-range symbol in walk order is reported", {
  na <- NA_integer_
  cases <- list(
    # Set (1,2) is walked first: row 2 column 2 before row 1 column 3.
    list(rbind(c(0L, 0L, 9L), c(0L, 7L, 0L)), 2L, "symbol 7 out of range 0..1 in column 2"),
    # A missing entry earlier in the set hides the symbol in every set.
    list(rbind(c(na, na, 5L)), 2L, NULL),
    list(rbind(c(na, 5L)), 2L, NULL),
    list(rbind(c(5L, na)), 2L, "symbol 5 out of range 0..1 in column 1"),
    # Hidden in set (1,3) but read first in set (2,3).
    list(rbind(c(na, 0L, 5L)), 2L, "symbol 5 out of range 0..1 in column 3"),
    list(rbind(c(0L, 0L, -1L)), 1L, "symbol -1 out of range 0..1 in column 3"),
    # Within a set the lower row is reported first.
    list(rbind(c(0L, 0L, 3L), c(0L, 0L, 4L)), 3L, "symbol 3 out of range 0..1 in column 3")
  )
  for (case in cases) {
    vs <- rep(2L, ncol(case[[1]]))
    if (is.null(case[[3]])) {
      expect_equal(count_core(case[[1]], case[[2]], vs),
                   ref_count_core(case[[1]], case[[2]], vs))
    } else {
      expect_error(count_core(case[[1]], case[[2]], vs), case[[3]], fixed = TRUE)
    }
  }
})

test_that("the first rejected entry matches a plain walk on random suites", {
  set.seed(3)
  for (i in 1:600) {
    k <- sample(2:6, 1)
    vs <- rep(2L, k)
    x <- random_suite(sample(1:5, 1), vs, na = 0.4)
    x[sample(length(x), sample(1:2, 1))] <- sample(c(2L, 3L, -1L), 1)
    t <- sample(seq_len(k), 1)
    expected <- ref_first_range_error(x, t, vs)
    if (is.null(expected)) {
      expect_equal(count_core(x, t, vs), ref_count_core(x, t, vs))
    } else {
      expect_error(count_core(x, t, vs),
                   sprintf("symbol %d out of range 0..%d in column %d",
                           expected[1], expected[2], expected[3]), fixed = TRUE)
    }
  }
})

test_that("a long walk can be interrupted and the next call works", {
  # C(300, 3) sets of 20000 rows run for minutes; the three result vectors
  # stay near 100 MB (1500 columns needed 13 GB, slow to map under ASan).
  # 50 symbols: tuple spaces of 125000, about 0.16 rows per tuple, so that
  # neither the row walk nor the bit-sliced one is quick.
  set.seed(7)
  x <- matrix(sample.int(50L, 20000 * 300, TRUE) - 1L, 20000, 300)
  vs <- rep(50L, 300)
  setTimeLimit(elapsed = 1, transient = TRUE)
  started <- proc.time()[["elapsed"]]
  # The time limit itself, not some other error such as a failed allocation.
  expect_error(count_core(x, 3L, vs), "time limit")
  setTimeLimit()
  expect_lt(proc.time()[["elapsed"]] - started, 10)
  small <- matrix(c(0L, 1L, 1L, 0L), 2)
  expect_equal(count_core(small, 2L, c(2L, 2L)), ref_count_core(small, 2L, c(2L, 2L)))
})
