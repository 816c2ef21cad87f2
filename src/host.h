// R headers and the small pieces of glue that every routine's entry uses.
// Only the entries (the C_* functions) and the glue include this file; the
// kernels work on plain arrays and never see a SEXP.
#ifndef LORVEX_HOST_H
#define LORVEX_HOST_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Scratch of n elements from R's transient allocator. R frees it when the
// .Call returns or is abandoned by an error or an interrupt. R_alloc itself
// raises an R error for a request it cannot meet (including one whose byte
// count overflows), so callers only need their own products to be sound.
template <typename T>
inline T* scratch(std::size_t n) {
  return reinterpret_cast<T*>(R_alloc(n ? n : 1, static_cast<int>(sizeof(T))));
}

// Names the first n elements of a protected list; names[i] is a C string.
inline void set_names(SEXP list, const char* const* names, int n) {
  SEXP nm = Rf_protect(Rf_allocVector(STRSXP, n));
  for (int i = 0; i < n; ++i) SET_STRING_ELT(nm, i, Rf_mkChar(names[i]));
  Rf_setAttrib(list, R_NamesSymbol, nm);
  Rf_unprotect(1);
}

// A large result is written once, right after R maps it afresh, and on
// Linux a first touch per 4 KiB page can cost more than the writing itself.
// Asking for transparent huge pages over the aligned interior of the block
// cuts the faults 512-fold; elsewhere, or if the kernel declines, nothing
// changes.
inline void prefer_huge_pages(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const std::uintptr_t huge = std::uintptr_t{1} << 21;
  if (bytes < 4 * huge) return;
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t begin = (from + huge - 1) & ~(huge - 1);
  const std::uintptr_t end = (from + bytes) & ~(huge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

#endif
