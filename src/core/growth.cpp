// Coverage growth: how many t-tuples each row of a suite newly covers when
// the rows are run in order, in one pass over the rows through a coverage
// state. Only sets with a tuple still uncovered are visited: a complete set
// gains nothing from later rows, and in most suites sets complete early, so
// the pass costs far less than its worst case of one visit per row and set.
// Rows go in blocks, each set taking the whole block before the next set:
// the block's rows then meet one set's counts at a time, where one row at a
// time would sweep all the counts, far more than a cache holds, per row.
#include "growth.h"

#include <algorithm>

using lorvex::CoverState;

void growth_pass(CoverState& st, const int* x, int n, int* live,
                 double* fresh, std::int64_t* block, int* idx,
                 ProgressHook hook) {
  int nlive = st.nsets;
  for (int s = 0; s < nlive; ++s) live[s] = s;
  std::int64_t visited = 0, rows = 0;
  int size = first_block_rows;
  // r0 is wide: after the last block it may pass INT_MAX.
  for (std::ptrdiff_t r0 = 0; r0 < n; r0 += size, size = std::min(2 * size, block_rows)) {
    const int m = static_cast<int>(std::min<std::ptrdiff_t>(n - r0, size));
    std::fill(block, block + m, std::int64_t{0});
    visited += static_cast<std::int64_t>(nlive) * m;
    if (nlive > 0) lorvex::add_rows_listed(st, x + r0, n, m, live, &nlive, block, idx);
    for (int i = 0; i < m; ++i) fresh[r0 + i] = static_cast<double>(block[i]);
    rows += m;
    if (visited >= sets_per_poll) {
      visited = 0;
      hook.report(hook.ctx, rows, false);
      rows = 0;
      hook.poll();
    }
  }
  hook.report(hook.ctx, rows, true);
}
