// How a long loop of the core reports its progress and lets its caller stop
// it: the glue hands a hook that adds to R's progress report and polls R for
// an interrupt. Either may jump out of the loop, whose frames therefore
// hold plain data only.
#ifndef LORVEX_PROGRESS_HOOK_H
#define LORVEX_PROGRESS_HOOK_H

#include <cstdint>

struct ProgressHook {
  // `done` units of work since the last report; `last` on the final one.
  void (*report)(void* ctx, std::int64_t done, bool last);
  void* ctx;       // handed to report
  void (*poll)();  // the interrupt poll
};

#endif
