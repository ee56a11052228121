// The ext.txt reader over arbitrary bytes: lines of any length, each string
// one line's text (no line feed, no zero byte), never more bytes in all
// than the content holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/ext_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  std::size_t total = 0;
  double_array_trie::parse_ext_text(content, [&](int32_t, std::string_view text) {
    if (text.find('\n') != text.npos || text.find('\0') != text.npos) std::abort();
    total += text.size() + 1;  // and at least the space before it
  });
  if (total > size) std::abort();
  return 0;
}
