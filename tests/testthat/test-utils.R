test_that("errors from the native code name the user's function and how to raise 'limit'", {
  d <- suite_web_gaps()
  cases <- list(
    list(quote(complete(d, limit = 10)), "complete"),
    list(quote(cover(rep(3, 5), limit = 10)), "cover"),
    list(quote(shrink(d, limit = 10)), "shrink"),
    list(quote(growth(d, limit = 10)), "growth"),
    list(quote(prioritise(d, limit = 10)), "prioritise"))
  for (case in cases) {
    e <- tryCatch(eval(case[[1]]), error = identity)
    expect_identical(as.character(conditionCall(e)[[1]]), case[[2]])
    expect_match(conditionMessage(e), "^the coverage state would take [0-9]+ bytes, above 'limit' = 10 bytes; a larger 'limit =' allows it$")
  }
  # Refusals made in R say it too.
  expect_error(coverage(d, limit = 10), "above 'limit' = 10 bytes; a larger 'limit =' allows it",
               fixed = TRUE)
  expect_error(row_multiplicity(d, limit = 10), "above 'limit' = 10 bytes; a larger 'limit =' allows it",
               fixed = TRUE)
})
