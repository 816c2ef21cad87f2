# The column-set range routines: any partition of the walk into ranges gives
# back the whole routine's result, a range starts at the set of its rank, the
# first bad symbol is the first one the range's own walk reads, and the
# range arguments are tested after the whole routine's.

test_that("ranges over a partition of the walk make up the whole routine", {
  set.seed(301)
  for (i in 1:150) {
    k <- sample(2:7, 1)
    vs <- sample(1:4, k, replace = TRUE)
    x <- random_suite(sample(0:14, 1), vs, na = sample(c(0, 0.1, 0.3), 1))
    info <- paste("case", i)

    t <- pick(seq_len(min(k, 5)))
    full <- count_core(x, t, vs)
    parts <- random_partition(length(full$tots))
    got <- lapply(parts, function(p) count_range(x, t, vs, p[1], p[2]))
    for (f in c("tots", "ncovered", "missing")) {
      expect_identical(unlist(lapply(got, `[[`, f)), full[[f]], info = info)
    }
    for (p in parts) {
      expect_equal(count_range(x, t, vs, p[1], p[2], TRUE),
                   ref_aggregate(full, p[1], p[2]), info = info)
    }

    t <- pick(2:min(k, 5))
    parts <- random_partition(choose(k, t))
    for (conv in 0:1) {
      and <- Reduce(`&`, lapply(parts, function(p) flexpos_range(x, t, vs, conv, p[1], p[2])))
      expect_identical(and, flexpos(x, t, vs, conv), info = paste(info, "conv", conv))
    }
    or <- Reduce(`|`, lapply(parts, function(p) markflex_pin_range(x, t, vs, p[1], p[2])))
    expect_identical(or, markflex_pin(x, t, vs), info = info)
  }
})

test_that("an empty range walks no set", {
  x <- matrix(c(0L, NA, 1L, 1L, 0L, 9L), 2)  # the 9 is never read
  vs <- c(2L, 2L, 2L)
  expect_identical(count_range(x, 2L, vs, 3, 0),
                   list(tots = double(0), ncovered = double(0), missing = double(0)))
  agg <- count_range(x, 2L, vs, 0L, 0L, TRUE)
  expect_identical(agg[1:3], list(tuples = 0, covered = 0, complete = 0))
  expect_identical(dim(agg$dist), c(0L, 3L))
  expect_identical(colnames(agg$dist), c("tuples", "covered", "sets"))
  # Only the pass over missing entries runs.
  expect_identical(flexpos_range(x, 2L, vs, 0L, 1, 0), is.na(x) | TRUE)
  expect_identical(flexpos_range(x, 2L, vs, 1L, 1, 0), matrix(TRUE, 2, 3))
  expect_identical(markflex_pin_range(x, 2L, vs, 2, 0), matrix(FALSE, 2, 3))
})

# The columns of the set of 0-based rank `rank` among the t-subsets of
# 1..k in combn order, by counting the sets that each choice skips.
ref_unrank <- function(rank, k, t) {
  cols <- integer(0)
  c <- 1
  for (i in seq_len(t)) {
    repeat {
      block <- choose(k - c, t - i)
      if (rank < block) break
      rank <- rank - block
      c <- c + 1
    }
    cols <- c(cols, c)
    c <- c + 1
  }
  cols
}

test_that("a range starts at the set of its rank, far into a long walk", {
  # A single complete row is pinned exactly at the columns of each set.
  cases <- list(c(200, 4), c(1000, 4), c(90, 28), c(7, 7), c(9, 2))
  set.seed(302)
  for (kt in cases) {
    k <- kt[1]
    t <- kt[2]
    n <- choose(k, t)
    # Ranks stop at 2^53, where doubles still hold every whole number; choose()
    # is exact below 2^53 for fewer than 30 columns, so the reference is too.
    top <- min(n - 1, 2^53)
    ranks <- unique(c(0, top, floor(stats::runif(4) * top)))
    if (n > 2^31) ranks <- c(ranks, 2^31 + 5)
    for (r in ranks) {
      pin <- markflex_pin_range(matrix(0L, 1, k), t, rep(1L, k), r, 1)
      expect_equal(which(pin), ref_unrank(r, k, t), info = paste(k, t, r))
    }
  }
  # With t = 1 a set's tuple space names its column.
  expect_identical(count_range(matrix(integer(0), 0, 9), 1L, 1:9, 4, 3)$tots, c(5, 6, 7))
})

test_that("the first bad symbol is the first the range's own walk reads", {
  set.seed(303)
  for (i in 1:300) {
    k <- sample(2:6, 1)
    vs <- rep(2L, k)
    x <- random_suite(sample(1:5, 1), vs, na = 0.4)
    x[sample(length(x), sample(1:2, 1))] <- sample(c(2L, 3L, -1L), 1)
    t <- pick(2:k)
    n <- choose(k, t)
    from <- pick(0:(n - 1))
    count <- pick(0:(n - from))
    ranks <- from + seq_len(count) - 1
    check <- function(got, na_stops, fmt) {
      expected <- ref_first_range_error(x, t, vs, ranks, na_stops)
      if (is.null(expected)) {
        expect_true(is.list(got) || is.logical(got))
      } else {
        expect_identical(got, sprintf(fmt, expected[1], expected[2], expected[3]),
                         info = paste("case", i))
      }
    }
    msg <- function(expr) tryCatch(expr, error = conditionMessage)
    long <- "symbol %d out of range 0..%d in column %d (symbols must be consecutive from 0)"
    check(msg(count_range(x, t, vs, from, count)), TRUE,
          "symbol %d out of range 0..%d in column %d")
    check(msg(flexpos_range(x, t, vs, 0L, from, count)), FALSE, long)
    check(msg(flexpos_range(x, t, vs, 1L, from, count)), TRUE, long)
    check(msg(markflex_pin_range(x, t, vs, from, count)), TRUE, long)
  }
})

test_that("range arguments are tested after the whole routine's, in order", {
  x <- matrix(c(0L, 1L, 5L, 0L), 2)
  vs <- c(2L, 2L)
  from_msg <- "from must be a whole number >= 0"
  count_msg <- "count must be a whole number >= 0"
  past <- "column set range passes the last set"
  bad_ranks <- list(-1, NA, NA_real_, 0.5, NaN, Inf, 2^53 + 2, c(0, 1), integer(0),
                    "0", TRUE, list(0))
  cases <- list(
    # The whole routine's tests come first.
    list(count_range, list(x, 0L, vs, -1, -1, NA), "need 1 <= t <= k"),
    list(count_range, list(x, 2L, c(70000L, 70000L), -1, -1, NA),
         "tuple space per column set exceeds 2^31; not supported"),
    list(flexpos_range, list(x, 2L, vs, 3L, -1, -1), "conv must be 0 or 1"),
    list(markflex_pin_range, list(x, 1L, vs, -1, -1), "need 2 <= t <= k"),
    # Then from, count, the end of the walk, and aggregate.
    list(count_range, list(x, 2L, vs, 1, 1, FALSE), past),
    list(count_range, list(x, 1L, vs, 1, 2, FALSE), past),
    list(count_range, list(x, 1L, vs, 2^53, 2^53, FALSE), past),
    list(flexpos_range, list(x, 2L, vs, 0L, 2L, 0L), past),
    list(markflex_pin_range, list(x, 2L, vs, 0, 2), past),
    list(count_range, list(x, 2L, vs, 0, 1, NA), "aggregate must be TRUE or FALSE"),
    # The walk of the range reads the 5.
    list(count_range, list(x, 2L, vs, 0, 1, TRUE), "symbol 5 out of range 0..1 in column 2")
  )
  for (b in bad_ranks) {
    cases <- c(cases, list(
      list(count_range, list(x, 1L, vs, b, -1, NA), from_msg),
      list(count_range, list(x, 1L, vs, 0, b, NA), count_msg),
      list(flexpos_range, list(x, 2L, vs, 0L, b, 0), from_msg),
      list(markflex_pin_range, list(x, 2L, vs, 0, b), count_msg)))
  }
  for (case in cases) {
    expect_error(do.call(case[[1]], case[[2]]), case[[3]], fixed = TRUE)
  }
  # Whole doubles at the limits pass; the 5 is in column 2, past the range.
  expect_identical(count_range(x, 1L, vs, 1, 0)$tots, double(0))
  expect_identical(count_range(x, 1L, vs, 0L, 1L)$tots, 2)
})

test_that("a long range can be interrupted", {
  s <- long_walk_suite()
  got <- under_time_limit(count_range(s$x, s$t, s$vs, 1e6, 1e8, TRUE))
  expect_match(got$message, "time limit")
  expect_lt(got$seconds, 10)
})

test_that("pinning by pairs ranks every set once, and its ranges make up the whole", {
  set.seed(311)
  # Columns of two words and more (windows across words, counts changing
  # along them), a few columns, rows fewer than 64 and none, missing entries.
  shapes <- list(list(n = 129, k = 131, na = 0.05), list(n = 300, k = 9, na = 0.1),
                 list(n = 40, k = 3, na = 0), list(n = 70, k = 4, na = 0.2),
                 list(n = 0, k = 5, na = 0), list(n = 65, k = 70, na = 0))
  for (sh in shapes) {
    vs <- sample(c(2L, 2L, 3L, 4L), sh$k, replace = TRUE)
    x <- random_suite(sh$n, vs, na = sh$na)
    info <- paste(sh$n, sh$k)
    total <- choose(sh$k, 3)
    want <- with_strategy("C_markflex_pin", list(x, 3L, vs), "rows")
    expect_identical(pin_pairs_range(x, vs, 0, total), want, info = info)
    got <- lapply(random_partition(total), function(p) pin_pairs_range(x, vs, p[1], p[2]))
    expect_identical(Reduce(`|`, got), want, info = info)
    # A set alone pins what it pins in the lexicographic walk.
    ranks <- if (total <= 100) seq_len(total) - 1 else sample(total, 40) - 1
    for (r in ranks) {
      lex <- lex_rank(pair_order_set(r, sh$k), sh$k)
      expect_identical(pin_pairs_range(x, vs, r, 1L),
                       markflex_pin_range(x, 3L, vs, lex, 1), info = paste(info, r))
    }
  }
})

test_that("pinning by pairs is chosen where it pays and checks its arguments", {
  set.seed(312)
  x <- random_suite(2000, rep(3L, 100))
  expect_true(.Call(C_pin_pairs_plan, x, 3L, rep(3L, 100)))
  expect_false(.Call(C_pin_pairs_plan, x, 2L, rep(3L, 100)))
  few <- random_suite(30, rep(20L, 12))  # tuples far more than rows
  expect_false(.Call(C_pin_pairs_plan, few, 3L, rep(20L, 12)))
  expect_false(.Call(C_pin_pairs_plan, x[0, ], 3L, rep(3L, 100)))
  small <- matrix(c(0L, 1L, 1L, 0L, 1L, 2L), 2)
  expect_error(pin_pairs_range(small[, 1:2], c(2L, 2L), 0, 1), "need 2 <= t <= k",
               fixed = TRUE)
  expect_error(.Call(C_pin_pairs_range, small, 2L, c(2L, 2L, 3L), 0, 1),
               "sets of three columns only")
  expect_error(pin_pairs_range(small, c(2L, 2L, 3L), 0, 2), "passes the last set")
  expect_error(pin_pairs_range(small, c(2L, 2L, 2L), 0, 1),
               "symbol 2 out of range 0..1 in column 3")
})
