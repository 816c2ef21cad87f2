// Step-for-step check harness, not part of the package: src/pca_rows_glue.cpp
// with its search (src/core/pca_rows.cpp) and the baseline pca_plain.cpp
// compiled together with a clock that advances one tick per reading.  A budget of s / CLOCKS_PER_SEC then stops
// both searches at the same clock check, the (s+1)-th, so their results can
// be compared for stops deep inside the search.  verify_steps() and
// plain_steps() give the step counts of the last calls.
#include <ctime>

namespace std {
static clock_t fake_ticks = 0;
static inline clock_t fake_clock() { return ++fake_ticks; }
}  // namespace std
#define clock fake_clock

#include "../src/core/pca_rows.cpp"
#include "../src/pca_rows_glue.cpp"
#include "pca_plain.cpp"

extern "C" SEXP verify_steps(void) { return Rf_ScalarReal((double)pca_steps()); }
