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

// Scratch of n elements from R's transient allocator. R frees it when the
// .Call returns or is abandoned by an error or an interrupt. R_alloc itself
// raises an R error for a request it cannot meet (including one whose byte
// count overflows), so callers only need their own products to be sound.
template <typename T>
inline T* scratch(std::size_t n) {
  return reinterpret_cast<T*>(R_alloc(n ? n : 1, static_cast<int>(sizeof(T))));
}

#endif
