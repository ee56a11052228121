// The .ext reader over arbitrary bytes: it must never read past them.
#include <cstddef>
#include <cstdint>

#include "store/extinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto info = double_array_trie::parse_extinfo(data, size);
  if (!info) return 0;
  volatile char sink = 0;
  for (int32_t v = -1; v <= static_cast<int32_t>(info->offset_count); ++v) {
    if (const char* record = info->record_of(v)) sink = sink + record[0] + record[2047];
  }
  return 0;
}
