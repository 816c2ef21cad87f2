#include "machine_memory.h"

#include <algorithm>
#include <limits>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace lorvex {

#if !defined(_WIN32)
// A resource limit in force (its soft value), or infinity when unset.
static double resource_limit(int resource) {
  struct rlimit rl;
  if (getrlimit(resource, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<double>::infinity();
  return static_cast<double>(rl.rlim_cur);
}
#endif

double machine_memory() {
  double cap = std::numeric_limits<double>::infinity();
#if defined(_WIN32)
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) {
    // The virtual space is what bounds a 32-bit process.
    cap = std::min(static_cast<double>(status.ullTotalPhys),
                   static_cast<double>(status.ullTotalVirtual));
  }
#else
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  // Each below 2^63; their product, in double, cannot overflow.
  if (pages > 0 && page > 0)
    cap = static_cast<double>(pages) * static_cast<double>(page);
#endif
#if defined(RLIMIT_AS)
  cap = std::min(cap, resource_limit(RLIMIT_AS));
#endif
#if defined(RLIMIT_DATA)
  cap = std::min(cap, resource_limit(RLIMIT_DATA));
#endif
#endif
  return cap;
}

}  // namespace lorvex
