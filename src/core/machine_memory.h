// The memory this machine can give the process: what a byte limit of Inf
// still stops at. Plain C++, no R.
#ifndef LORVEX_MACHINE_MEMORY_H
#define LORVEX_MACHINE_MEMORY_H

namespace lorvex {

// The least of the physical memory and the process's limits on its
// address space and data segment, where the system sets them; in bytes,
// infinite when none of them can be read.
double machine_memory();

}  // namespace lorvex

#endif
