# The native constraint routines, called from this file only. A model is
# `vs` (integer symbol counts, one per factor) and `forbid`, an integer
# matrix with one row per forbidden combination and one column per factor:
# entry [i, j] is a 0-based symbol of factor j, or NA where combination i
# does not name factor j.

# list(feasible, domains, witness, constrained): whether some complete run
# is valid, the symbols of each factor that occur in a valid run, one valid
# run (NULL when none) and the constrained factors (1-based).
native_constraint_model <- function(vs, forbid) {
  native(.Call(C_constraint_model, vs, forbid))
}

# For every set U of constrained factors, 1 <= |U| <= t, with an invalid
# assignment: list(sets, invalid, codes), each a list over |U| = 1 .. t of
# the sets (a matrix, 1-based factors), their invalid counts and their
# invalid tuples' codes (first factor least significant), concatenated in
# set order.
native_invalid_tuples <- function(vs, forbid, t, limit) {
  native(.Call(C_invalid_tuples, vs, forbid, t, limit))
}

# Per run of x: 0 when valid, the first forbidden combination it holds, or
# -1 when it holds none but its open entries cannot be completed validly.
native_run_violations <- function(x, vs, forbid) {
  native(.Call(C_run_violations, x, vs, forbid))
}
