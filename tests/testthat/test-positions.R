test_that("flexible positions match the definition under both conventions", {
  set.seed(31)
  for (i in 1:40) {
    case <- suite_case(0:8, 1:3, 2:5, na = 0.25, t_lower = 2)
    expect_equal(unname(flexible(case$sm, case$t)),
                 slow_flexible(case$x, case$t, TRUE), info = i)
    expect_equal(unname(flexible(case$sm, case$t, "exclude")),
                 slow_flexible(case$x, case$t, FALSE), info = i)
  }
})

test_that("pinned positions are the first occurrences of each tuple", {
  set.seed(32)
  for (i in 1:40) {
    case <- suite_case(0:8, 1:3, 2:5, na = 0.25, t_lower = 2)
    expect_equal(unname(pinned(case$sm, case$t)), slow_pinned(case$x, case$t),
                 info = i)
  }
})

test_that("results carry the dimnames of the suite", {
  d <- data.frame(a = c(0, 1, 1), b = c(1, 0, 0), c = c(0, 0, 1),
                  row.names = c("r1", "r2", "r3"))
  dn <- list(c("r1", "r2", "r3"), c("a", "b", "c"))
  for (res in list(flexible(d), flexible(d, missing = "exclude"), pinned(d))) {
    expect_type(res, "logical")
    expect_identical(dimnames(res), dn)
  }
  expect_identical(dimnames(pinned(suite_web_gaps())),
                   list(NULL, c("os", "browser", "locale", "network", "cache")))
})

test_that("dont_care opens every unpinned position and keeps the coverage", {
  d <- suite_web_gaps()
  open <- dont_care(d)
  sm <- symbol_matrix(d)
  expect_s3_class(open, "lorvex_matrix")
  expect_identical(attr(open, "labels"), attr(sm, "labels"))
  expect_identical(is.na(open), !pinned(d))
  keep <- !is.na(open)
  expect_identical(open[keep], sm[keep])
  expect_equal(as.data.frame(coverage(open))$covered, as.data.frame(coverage(d))$covered)
  expect_identical(dont_care(open), open)
})

test_that("arguments are checked in R", {
  d <- suite_web_gaps()
  for (f in list(flexible, pinned, dont_care, drop_redundant_rows)) {
    for (t in list(1, 6, NA, 2:3)) {
      expect_error(f(d, t), "'t' must be a whole number from 2 to ncol(x) = 5",
                   fixed = TRUE)
    }
  }
  expect_error(flexible(d, missing = "drop"), "'arg' should be one of")
  expect_error(pinned(cbind(a = 0, b = 1.5)), "column 'b': 1.5 is not a whole number",
               fixed = TRUE)
})
