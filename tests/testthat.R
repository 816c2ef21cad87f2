library(testthat)
library(lorvex)

test_check("lorvex")
