// Growable C arrays for the trie's node, link and block tables. Growth goes
// through realloc so the node array can double in place; failure is fatal.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "datrie/fatal.h"

namespace datrie::detail {

// Resizes *p to n elements; new elements are left uninitialised.
// On failure the old block is freed and the process ends.
template <typename T>
void grow_array(T*& p, std::size_t n) {
  void* q = std::realloc(p, n * sizeof(T));
  if (q == nullptr) {
    std::free(p);
    p = nullptr;
    DATRIE_FATAL("memory reallocation failed\n");
  }
  p = static_cast<T*>(q);
}

template <typename T>
void free_array(T*& p) {
  std::free(p);
  p = nullptr;
}

}  // namespace datrie::detail
