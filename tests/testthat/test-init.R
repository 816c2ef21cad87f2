test_that("the routine table registers .Call routines only, in table order", {
  routines <- getDLLRegisteredRoutines("lorvex")
  calls <- routines$.Call
  table_order <- c(C_maxclique_disjoint = 5L, C_count_core = 4L, C_flexpos = 4L,
                   C_markflex_pin = 3L, C_pca_rows = 3L, C_count_range = 6L,
                   C_flexpos_range = 6L, C_markflex_pin_range = 5L,
                   C_tway_strategy = 3L)
  expect_equal(names(calls), names(table_order))
  for (name in names(calls)) {
    expect_identical(calls[[name]]$numParameters, table_order[[name]])
  }
  expect_length(routines$.C, 0)
  expect_length(routines$.Fortran, 0)
  expect_length(routines$.External, 0)
})

test_that("registered routines are reached by object and by name", {
  expect_s3_class(C_count_core, "NativeSymbolInfo")
  x <- matrix(0L, 1, 2)
  expect_identical(.Call("C_count_core", x, 2L, c(1L, 1L), FALSE, PACKAGE = "lorvex"),
                   .Call(C_count_core, x, 2L, c(1L, 1L), FALSE))
})

test_that("a wrong argument count or an unregistered name is refused", {
  x <- matrix(0L, 1, 2)
  expect_error(.Call(C_count_core, x, 2L, c(1L, 1L)), "Incorrect number of arguments")
  expect_error(.Call(C_count_core, x, 2L, c(1L, 1L), FALSE, 1), "Incorrect number of arguments")
  expect_error(.Call("R_init_lorvex", PACKAGE = "lorvex"), "not available")
  expect_error(.Call("count_set", PACKAGE = "lorvex"), "not available")
})
