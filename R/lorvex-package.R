#' lorvex: coverage and row-set analysis of test suites
#'
#' A test suite is a symbol matrix: rows are runs, columns are factors and
#' entries are symbols \code{0 .. v - 1}, with \code{NA} where a run leaves a
#' factor open.
#'
#' @keywords internal
#' @useDynLib lorvex, .registration = TRUE
"_PACKAGE"
