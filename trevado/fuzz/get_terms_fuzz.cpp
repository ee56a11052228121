// datrie_dict_get_terms over arbitrary bytes with a small dictionary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "trevado.h"

namespace {
// Built once in LLVMFuzzerInitialize and shared by every input.
datrie_dict_t dict = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Negative maxsize never limits, and the empty directory keeps no trie files, so no flush can
  // write.
  dict = datrie_dict_create(-1, "");
  const char* keys[] = {"a", "new york", "york", "a-b", "中文词", "中", "x y z", "(a)", "ab"};
  for (const char* key : keys) datrie_dict_add(dict, key, "info", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Copying into std::string gives the NUL terminator the C calls need; an embedded zero byte ends
  // the text early.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<datrie_term_result> out(64);
  const int n = datrie_dict_get_terms(dict, text.c_str(), out.data(), 64);
  if (n < 0 || n > 64) std::abort();
  for (int i = 0; i < n; ++i) {
    // Each written field must stay NUL-terminated within its fixed size.
    if (std::memchr(out[i].term, 0, sizeof out[i].term) == nullptr) std::abort();
    if (std::memchr(out[i].info, 0, sizeof out[i].info) == nullptr) std::abort();
  }
  datrie_exact_result exact;
  datrie_dict_exactsearch(dict, text.c_str(), &exact);
  datrie_dict_prefixsearch(dict, text.c_str(), out.data(), 64);
  return 0;
}
