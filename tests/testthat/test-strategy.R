# The two strategies of the column-set walk, row by row and bit-sliced, and
# the cost model's choice between them, against the plain-R references:
# rows counts around multiples of 64 (the last partial word), fewer than 64,
# none; 1 to 4 symbols; missing entries up to a fifth; t from 1 to 5.

strategy_case <- function(i) {
  k <- sample(3:6, 1)
  vs <- sample(1:4, k, replace = TRUE)
  n <- sample(c(0, 1, 5, 63, 64, 65, 127, 129, 300), 1)
  list(x = random_suite(n, vs, na = sample(c(0, 0, 0.05, 0.2), 1)),
       vs = as.integer(vs), t = pick(seq_len(min(k, 5))))
}

test_that("both strategies and the choice match the references", {
  set.seed(401)
  for (i in 1:60) {
    cs <- strategy_case(i)
    x <- cs$x
    vs <- cs$vs
    t <- cs$t
    info <- sprintf("case %d: n %d, t %d", i, nrow(x), t)
    want <- ref_count_core(x, t, vs)
    for (how in c("rows", "bits", "auto")) {
      expect_equal(with_strategy("C_count_core", list(x, t, vs, FALSE), how), want,
                   info = paste(info, how))
    }
    if (t < 2) next
    flex <- lapply(0:1, function(conv) flexpos_ref(x, t, vs, conv))
    pin <- markflex_pin_ref(x, t, vs)
    for (how in c("rows", "bits", "auto")) {
      for (conv in 0:1) {
        expect_identical(with_strategy("C_flexpos", list(x, t, vs, conv), how),
                         flex[[conv + 1]], info = paste(info, how, "conv", conv))
      }
      expect_identical(with_strategy("C_markflex_pin", list(x, t, vs), how), pin,
                       info = paste(info, how))
    }
  }
})

test_that("the strategies agree on larger suites and over ranges", {
  # Sets with many rows per tuple (first words decide), with few (prefix
  # tuples read from their rows), and mixed counts that switch between them.
  set.seed(402)
  shapes <- list(list(n = 1000, vs = rep(2L, 9), t = 3L, na = 0),
                 list(n = 700, vs = rep(3L, 7), t = 4L, na = 0.05),
                 list(n = 400, vs = c(2L, 9L, 3L, 8L, 4L, 2L, 7L), t = 3L, na = 0.1),
                 list(n = 150, vs = rep(10L, 8), t = 3L, na = 0.2),
                 list(n = 333, vs = rep(2L, 8), t = 5L, na = 0))
  for (sh in shapes) {
    x <- random_suite(sh$n, sh$vs, na = sh$na)
    vs <- sh$vs
    t <- sh$t
    x[2, ] <- x[1, ]  # a repeated row, so some tuples are shown twice
    nsets <- choose(length(vs), t)
    parts <- random_partition(nsets)
    routines <- list(
      list("C_count_core", list(x, t, vs, FALSE), "C_count_range",
           function(p) list(x, t, vs, p[1], p[2], FALSE), NULL),
      list("C_flexpos", list(x, t, vs, 0L), "C_flexpos_range",
           function(p) list(x, t, vs, 0L, p[1], p[2]), `&`),
      list("C_flexpos", list(x, t, vs, 1L), "C_flexpos_range",
           function(p) list(x, t, vs, 1L, p[1], p[2]), `&`),
      list("C_markflex_pin", list(x, t, vs), "C_markflex_pin_range",
           function(p) list(x, t, vs, p[1], p[2]), `|`))
    for (r in routines) {
      want <- with_strategy(r[[1]], r[[2]], "rows")
      info <- paste(r[[1]], sh$n, t)
      expect_identical(with_strategy(r[[1]], r[[2]], "bits"), want, info = info)
      expect_identical(with_strategy(r[[1]], r[[2]], "auto"), want, info = info)
      got <- lapply(parts, function(p) with_strategy(r[[3]], r[[4]](p), "bits"))
      if (is.null(r[[5]])) {
        expect_identical(unlist(lapply(got, `[[`, "ncovered")), want$ncovered, info = info)
      } else {
        expect_identical(Reduce(r[[5]], got), want, info = info)
      }
    }
  }
})

test_that("runs of sets that keep a prefix end at every poll, count change and range end", {
  # 1035 sets of 2 columns: the bit-sliced runs are up to 44 sets long, cut
  # after every 256th set of a walk (a range moves those cuts) and where the
  # count of the last column changes.
  set.seed(404)
  vs <- rep(2L, 46)
  vs[c(9, 30)] <- 3L
  x <- random_suite(300, vs, na = 0.02)
  t <- 2L
  range <- c(100, 700)
  calls <- list(
    list("C_count_core", list(x, t, vs, FALSE), "C_count_range",
         list(x, t, vs, range[1], range[2], FALSE)),
    list("C_flexpos", list(x, t, vs, 0L), "C_flexpos_range",
         list(x, t, vs, 0L, range[1], range[2])),
    list("C_markflex_pin", list(x, t, vs), "C_markflex_pin_range",
         list(x, t, vs, range[1], range[2])))
  for (cl in calls) {
    want <- with_strategy(cl[[1]], cl[[2]], "rows")
    want_range <- with_strategy(cl[[3]], cl[[4]], "rows")
    for (how in c("bits", "auto")) {
      expect_identical(with_strategy(cl[[1]], cl[[2]], how), want, info = cl[[1]])
      expect_identical(with_strategy(cl[[3]], cl[[4]], how), want_range, info = cl[[3]])
    }
  }
  whole <- with_strategy("C_count_core", calls[[1]][[2]], "bits")
  expect_equal(whole, ref_count_core(x, t, vs))
  expect_identical(with_strategy("C_count_range", calls[[1]][[4]], "bits")$ncovered,
                   whole$ncovered[range[1] + seq_len(range[2])])
})

test_that("bitsets never hold an entry the walk does not read", {
  # The 5s stand behind a missing entry in every set through their column,
  # so no walk reads them and no bitset may take them in.
  na <- NA_integer_
  x <- random_suite(130, c(2L, 2L, 2L), na = 0)
  x[c(3, 70, 130), ] <- rbind(c(na, na, 5L), c(na, na, 5L), c(0L, na, 5L))
  vs <- c(2L, 2L, 2L)
  want_pin <- markflex_pin_ref(x, 3L, vs)
  want_count <- ref_count_core(x, 3L, vs)
  for (how in c("bits", "auto")) {
    expect_identical(with_strategy("C_markflex_pin", list(x, 3L, vs), how), want_pin)
    expect_identical(with_strategy("C_flexpos", list(x, 3L, vs, 1L), how),
                     flexpos_ref(x, 3L, vs, 1L))
    expect_equal(with_strategy("C_count_core", list(x, 3L, vs, FALSE), how), want_count)
    # Under the extra-symbol rule every entry is read: the first 5 is reported.
    expect_error(with_strategy("C_flexpos", list(x, 2L, vs, 0L), how),
                 "symbol 5 out of range 0..1 in column 3", fixed = TRUE)
  }
})

test_that("bitsets that would pass the memory limit fall back to the row walk", {
  # 2 * 46000 bitsets of 1563 words: about 1.15 GB.
  set.seed(403)
  x <- cbind(sample.int(46000L, 100000L, TRUE), sample.int(46000L, 100000L, TRUE)) - 1L
  x[1:3, ] <- x[4, ]
  got <- with_strategy("C_count_core", list(x, 2L, c(46000L, 46000L), FALSE), "bits")
  expect_identical(got$ncovered, as.numeric(nrow(unique(x))))
})

test_that("the strategy routine checks its own arguments", {
  x <- matrix(0L, 2, 2)
  cases <- list(
    list("C_count_core", list(x, 2L, c(1L, 1L), FALSE), "fast",
         "strategy must be \"auto\", \"rows\" or \"bits\""),
    list("C_count_core", list(x, 2L, c(1L, 1L), FALSE), NA_character_,
         "strategy must be \"auto\", \"rows\" or \"bits\""),
    list("C_pca_rows", list(x, 1L, 1), "rows", "routine must be one of the t-way routines"),
    list(NA_character_, list(), "rows", "routine must be a routine name"),
    list("C_count_core", list(x, 2L, c(1L, 1L)), "bits",
         "args must hold 4 arguments for C_count_core"),
    list("C_markflex_pin_range", x, "bits", "args must be a list"))
  for (cs in cases) {
    expect_error(with_strategy(cs[[1]], cs[[2]], cs[[3]]), cs[[4]], fixed = TRUE)
  }
  # The routine's own tests are unchanged.
  expect_error(with_strategy("C_flexpos", list(x, 2L, c(1L, 1L), 2L), "bits"),
               "conv must be 0 or 1", fixed = TRUE)
})

test_that("pinning from bitsets over many columns matches the row walk and the reference", {
  # Past 64 and 128 columns a run of sets spans several words of last
  # columns, and so do the windows of pairs of columns (sets of three over
  # the whole walk); counts change along the columns (runs end there, and a
  # window takes the largest of them), or stay at 6 and more (symbols'
  # words kept in memory); a declared count above the symbols used leaves
  # tuples that no row shows; missing entries leave rows out of sets.
  set.seed(405)
  shapes <- list(list(n = 70, k = 150, t = 2L, na = 0),
                 list(n = 300, k = 140, t = 2L, na = 0.1),
                 list(n = 129, k = 131, t = 3L, na = 0.05),
                 list(n = 300, k = 131, t = 3L, na = 0.02),
                 list(n = 500, k = 70, t = 3L, na = 0),
                 list(n = 150, k = 140, t = 2L, na = 0.05, v = 6L),
                 list(n = 400, k = 3, t = 2L, na = 0, v = 300L))
  for (sh in shapes) {
    vs <- if (is.null(sh$v)) sample(c(2L, 2L, 3L, 4L), sh$k, replace = TRUE)
          else rep(sh$v, sh$k)
    wide <- sh$k >= 66
    if (wide) vs[c(5, 66)] <- pmax(vs[c(5, 66)], 5L)
    x <- random_suite(sh$n, vs, na = sh$na)
    if (wide) x[, 66] <- x[, 66] %% 2L  # symbols from 2 on never used
    x[3, ] <- x[1, ]
    t <- sh$t
    want <- with_strategy("C_markflex_pin", list(x, t, vs), "rows")
    info <- paste(sh$n, sh$k, t)
    for (how in c("bits", "auto")) {
      expect_identical(with_strategy("C_markflex_pin", list(x, t, vs), how), want, info = info)
      whole <- list(x, t, vs, 0, choose(sh$k, t))
      expect_identical(with_strategy("C_markflex_pin_range", whole, how), want, info = info)
    }
    if (t == 2L) expect_identical(want, markflex_pin_ref(x, t, vs), info = info)
    parts <- random_partition(choose(sh$k, t))
    got <- lapply(parts, function(p) {
      with_strategy("C_markflex_pin_range", list(x, t, vs, p[1], p[2]), "bits")
    })
    expect_identical(Reduce(`|`, got), want, info = info)
  }
})
