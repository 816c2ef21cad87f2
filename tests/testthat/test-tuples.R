test_that("missing tuples are exactly the tuples no row shows", {
  set.seed(21)
  for (i in 1:40) {
    case <- suite_case(0:8, 1:4, 2:5, na = 0.2)
    x <- case$x
    vs <- case$vs
    t <- case$t
    sm <- case$sm
    miss <- missing_tuples(sm, t)
    expect_named(miss, c("columns", paste0("symbol", seq_len(t))))
    expect_equal(nrow(miss), sum(as.data.frame(coverage(sm, t))$missing))
    # Every tuple of every set in lexicographic order (the first column
    # varying slowest), less the ones rows show, as "set|tuple".
    expected <- as.character(unlist(lapply(utils::combn(ncol(x), t, simplify = FALSE), function(cols) {
      grid <- rev(expand.grid(rev(lapply(vs[cols], function(v) seq_len(v) - 1L))))
      all <- apply(grid, 1, paste, collapse = ",")
      miss <- setdiff(all, slow_keys(x, cols))
      if (length(miss)) paste(paste(colnames(x)[cols], collapse = ":"), miss, sep = "|")
    })))
    got <- paste(miss$columns, do.call(paste, c(miss[-1], sep = ",")), sep = "|")
    expect_identical(got, expected)
    # Listed a few sets at a time, and cut by max, it is the same.
    max <- sample(c(1, 5, Inf), 1)
    found <- lorvex:::walk_sets(lorvex:::walk_job("missing", lorvex:::as_suite(sm), t, max = max),
                                choose(ncol(x), t))
    sets <- lorvex:::colset_unrank(ncol(x), t, found$ranks)
    whole <- lorvex:::missing_codes(lorvex:::strip_lorvex(sm), vs, sets, found$missing, max)
    expect_identical(lorvex:::missing_codes(lorvex:::strip_lorvex(sm), vs, sets,
                                            found$missing, max, chunk = 1), whole)
    expect_identical(nrow(whole$symbols), as.integer(min(max, length(got))))
  }
})

test_that("tuples are listed by set, then in lexicographic order, with labels", {
  miss <- missing_tuples(suite_web_gaps())
  expect_identical(miss$columns[1:5], c("os:locale", "browser:locale",
                                        rep("browser:network", 3)))
  expect_identical(miss[3:5, "symbol1"], c("chrome", "firefox", "safari"))
  expect_identical(miss[3:5, "symbol2"], c("4g", "wifi", "3g"))
  none <- missing_tuples(suite_oa9())
  expect_identical(dim(none), c(0L, 3L))
  expect_identical(missing_tuples(matrix(c(0L, 0L), 1), t = 2)$symbol2, character(0))
})

test_that("the listing stops at 'max' with a message", {
  d <- suite_web_gaps()
  expect_message(few <- missing_tuples(d, 3, max = 7),
                 "listing stopped at 'max' = 7 of 134 missing tuples", fixed = TRUE)
  expect_identical(few, utils::head(missing_tuples(d, 3, max = Inf), 7))
  expect_silent(missing_tuples(d, 3, max = 134))
  for (max in list(0, 2.5, NA, -Inf, c(1, 2))) {
    expect_error(missing_tuples(d, 3, max = max),
                 "'max' must be a whole number of at least 1", fixed = TRUE)
  }
  expect_error(missing_tuples(d, 1:2), "'t' must be a whole number from 1 to ncol(x) = 5",
               fixed = TRUE)
})

test_that("a huge tuple space is listed without enumerating it", {
  x <- symbol_matrix(matrix(0L, 1, 2), levels = c(40000, 40000))
  expect_message(miss <- missing_tuples(x, max = 3), "of 1,599,999,999 missing")
  expect_identical(miss$symbol2, c("1", "2", "3"))
})

test_that("row multiplicity counts the rows sharing each tuple", {
  set.seed(22)
  for (i in 1:20) {
    case <- suite_case(1:8, 1:3, 2:5, na = 0.2)
    rm <- row_multiplicity(case$sm, case$t)
    expect_equal(unname(rm), slow_coverage(case$x, case$t, case$vs)$rowmult)
    expect_identical(colnames(rm), as.vector(utils::combn(colnames(case$x), case$t,
                                                          paste, collapse = ":")))
  }
  d <- data.frame(a = c(0, 0), b = c(1, 1), row.names = c("r1", "r2"))
  expect_identical(row_multiplicity(d),
                   matrix(2, 2, 1, dimnames = list(c("r1", "r2"), "a:b")))
})

test_that("a multiplicity matrix above 'limit' is refused, stating its size", {
  d <- suite_web_gaps()
  expect_error(row_multiplicity(d, limit = 879),
               "the row multiplicity matrix would take 880 bytes (11 rows x 10 column sets x 8), above 'limit' = 879",
               fixed = TRUE)
  expect_identical(dim(row_multiplicity(d, limit = 880)), c(11L, 10L))
  # 3000 rows and C(200, 3) sets would take 29 GiB; refused before anything.
  big <- matrix(0L, 3000, 200)
  expect_error(row_multiplicity(big, t = 3),
               "would take 31,521,600,000 bytes (29.4 GiB) (3,000 rows x 1,313,400 column sets x 8), above 'limit' = 1,073,741,824 bytes (1.0 GiB)",
               fixed = TRUE)
  expect_error(row_multiplicity(d, limit = NA), "'limit' must be a number of bytes",
               fixed = TRUE)
  expect_error(row_multiplicity(d, t = 2:3), "'t' must be a whole number from 1 to ncol(x) = 5",
               fixed = TRUE)
})
