// Coverage growth (growth_glue.cpp holds the entry): how many t-tuples each
// row of a suite newly covers when the rows are run in order, in one pass
// over the rows through a coverage state. See growth.cpp.
#ifndef LORVEX_GROWTH_H
#define LORVEX_GROWTH_H

#include "cover_state.h"
#include "progress_hook.h"

#include <cstdint>

// Rows per block: the first block is small, since most sets complete
// within the first rows and a set takes a whole block once it is listed;
// each next block is twice as large, up to block_rows. Blocks between two
// polls for an interrupt make about sets_per_poll visits of a row to a set.
constexpr int first_block_rows = 32;
constexpr int block_rows = 4096;
constexpr std::int64_t sets_per_poll = std::int64_t{1} << 22;

// Adds the n rows of the column-major x to the empty state in order,
// writing to fresh[r] the tuples row r newly covers. live (nsets entries)
// lists the sets not yet complete; once it is empty every later row covers
// nothing new. block and idx hold block_rows entries. Reports rows done to
// the hook, polling after each report but the last.
void growth_pass(lorvex::CoverState& st, const int* x, int n, int* live,
                 double* fresh, std::int64_t* block, int* idx,
                 ProgressHook hook);

#endif
