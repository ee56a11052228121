// Growable C arrays for the trie's node, link and block tables. Growth goes
// through realloc so the node array can double in place; failure throws.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "datrie/fatal.h"

namespace datrie::detail {

// Lookups touch one node per key byte at random places of the array; on
// large arrays huge pages spare most of the TLB misses. Pages already in use
// when the advice comes (those realloc moved while growing the array) keep
// their small size unless collapsed, so they are collapsed at once. Advice
// only: a kernel without either leaves the array as it is.
inline void advise_huge_pages(void* p, std::size_t bytes) {
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
#ifdef MADV_COLLAPSE
  constexpr int collapse = MADV_COLLAPSE;
#else
  constexpr int collapse = 25;  // Linux 6.1 and later
#endif
  if (bytes < huge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(huge - 1);
  if (end <= begin) return;
  if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) == 0)
    ::madvise(reinterpret_cast<void*>(begin), end - begin, collapse);
}

// Resizes *p to n elements; new elements are left uninitialised.
// On failure *p is kept as it was and allocation_failure is thrown.
template <typename T>
void grow_array(T*& p, std::size_t n) {
  void* q = std::realloc(p, n * sizeof(T));
  if (q == nullptr) DATRIE_ALLOC_FAILED("memory reallocation failed\n");
  p = static_cast<T*>(q);
  advise_huge_pages(p, n * sizeof(T));
}

template <typename T>
void free_array(T*& p) {
  std::free(p);
  p = nullptr;
}

}  // namespace datrie::detail
