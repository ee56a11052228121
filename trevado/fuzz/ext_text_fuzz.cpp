// The ext.txt reader over arbitrary bytes: pieces stay within 1,022 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/ext_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  double_array_trie::parse_ext_text(content, [](int32_t, std::string_view text) {
    if (text.size() > 1022) std::abort();
  });
  return 0;
}
