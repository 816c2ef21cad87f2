test_that("dropped rows leave every shown tuple covered", {
  set.seed(41)
  for (i in 1:40) {
    case <- suite_case(1:12, 1:3, 2:5, na = 0.2, t_lower = 2)
    kept <- drop_redundant_rows(case$sm, case$t)
    removed <- attr(kept, "removed")
    expect_equal(removed, which(rowSums(slow_pinned(case$x, case$t)) == 0))
    expect_equal(nrow(kept), nrow(case$x) - length(removed))
    expect_equal(as.data.frame(coverage(kept, case$t))$covered,
                 as.data.frame(coverage(case$sm, case$t))$covered, info = i)
  }
})

test_that("the suite keeps its class, and earlier rows are kept first", {
  m <- matrix(c(0L, 1L, 0L, 1L, 0L, 1L, 0L, 1L), 4)  # rows 3, 4 repeat rows 1, 2
  d <- data.frame(a = c("x", "y", "x", "y"), b = c("x", "y", "x", "y"))
  for (x in list(m, d, symbol_matrix(m))) {
    kept <- drop_redundant_rows(x)
    expect_identical(class(kept), class(x))
    expect_identical(attr(kept, "removed"), 3:4)
  }
  expect_identical(attr(drop_redundant_rows(m[4:1, ]), "removed"), 3:4)
  full <- drop_redundant_rows(suite_oa9())
  expect_identical(attr(full, "removed"), integer(0))
  expect_identical(nrow(full), 9L)
  gaps <- drop_redundant_rows(suite_web_gaps())
  expect_identical(rownames(gaps), setdiff(as.character(1:11), attr(gaps, "removed")))
})

test_that("disjoint rows are a largest set, first in row order", {
  set.seed(42)
  for (i in 1:40) {
    case <- suite_case(1:8, 2:4, 1:4, na = 0.3)
    target <- sample.int(9, 1)
    expect_equal(disjoint_rows(case$sm, target), slow_disjoint(case$x, target),
                 info = i)
  }
  # Two runs of this orthogonal array always share one symbol.
  expect_identical(disjoint_rows(suite_oa9()), 1L)
  expect_identical(disjoint_rows(suite_web_gaps()), c(1L, 5L))
  expect_identical(disjoint_rows(suite_oa9(), target = 0), integer(0))
})

test_that("seeds come first when a largest set holds them", {
  one <- matrix(c(0L, 1L, 0L, 1L), 4)
  expect_identical(disjoint_rows(one, 2, seeds = 3), c(3L, 2L))
  expect_identical(disjoint_rows(one, 2, seeds = c(4, 1)), c(4L, 1L))
  expect_message(res <- disjoint_rows(one, 2, seeds = c(1, 3)),
                 "the seed rows are not pairwise disjoint; searching without them",
                 fixed = TRUE)
  expect_identical(res, 1:2)
  expect_identical(disjoint_rows(one, target = Inf), 1:2)
})

test_that("disjoint_rows checks its arguments", {
  d <- suite_oa9()
  cases <- list(
    list(-1, integer(), "'target' must be a whole number of at least 0"),
    list(NA, integer(), "'target' must be a whole number of at least 0"),
    list(3, 10, "'seeds' must be row numbers from 1 to nrow(x) = 9"),
    list(3, 1.5, "'seeds' must be row numbers from 1 to nrow(x) = 9"),
    list(3, "1", "'seeds' must be row numbers from 1 to nrow(x) = 9"),
    list(3, c(2, 2), "'seeds' must not name a row twice"),
    list(1, c(1, 5), "'seeds' names 2 rows, more than 'target' = 1")
  )
  for (case in cases) {
    expect_error(disjoint_rows(d, case[[1]], case[[2]]), case[[3]], fixed = TRUE)
  }
})

test_that("distinct rows give the most distinct columns, first in row order", {
  set.seed(43)
  for (i in 1:40) {
    case <- suite_case(1:8, 2:4, 1:5, na = 0.2)
    m <- suite_pick(seq_len(nrow(case$x)))
    res <- distinct_rows(case$sm, m)
    expect_identical(names(res), c("rows", "distinct", "complete"))
    expect_equal(res[1:2], slow_distinct(case$x, m), info = i)
    expect_true(res$complete)
  }
  expect_identical(distinct_rows(suite_oa9(), 0), list(rows = integer(0), distinct = 4L,
                                                 complete = TRUE))
})

test_that("a search stopped by its budget says so with a message", {
  set.seed(44)
  x <- matrix(sample(0:9, 200 * 20, replace = TRUE), 200)
  expect_message(res <- distinct_rows(x, 5, budget = 1e-9),
                 "the time budget of 1e-09 s ran out", fixed = TRUE)
  expect_false(res$complete)
  expect_length(res$rows, 5)
  expect_equal(res$distinct, slow_distinct_count(x, res$rows))
})

test_that("distinct_rows checks its arguments", {
  d <- suite_oa9()
  expect_error(distinct_rows(d), "'m' is missing", fixed = TRUE)
  for (m in list(-1, 10, 2.5, NA)) {
    expect_error(distinct_rows(d, m), "'m' must be a whole number from 0 to 9",
                 fixed = TRUE)
  }
  for (budget in list(0, -1, NA, "1", c(1, 2))) {
    expect_error(distinct_rows(d, 2, budget), "'budget' must be a positive number of seconds",
                 fixed = TRUE)
  }
})
