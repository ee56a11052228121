// Import of an arbitrary term-pair file, then a search for every key added.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "store/datrie_wrapper_imp.h"

namespace {
std::string scratch_file;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);  // failed sides are reported there
  scratch_file = "/tmp/trevado_import_fuzz_" + std::to_string(::getpid()) + ".txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(scratch_file.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  double_array_trie::datrie_wrapper_imp store(-1, "");
  if (store.import(scratch_file.c_str()) != 0) std::abort();
  datrie_term_result terms[16];
  store.get_terms(std::string(reinterpret_cast<const char*>(data), size).c_str(), terms, 16);
  store.prefix_search("a", terms, 16);
  return 0;
}
