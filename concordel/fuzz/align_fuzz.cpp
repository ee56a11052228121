// Both align calls over arbitrary UTF-16 on both sides, with the shipped
// rules file. Input: two bytes of language choice and split point, then the
// units of the two texts. Every successful result must have the documented
// shape and be released.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "concordel.h"

namespace {

const int32_t kLanguages[] = {0, 1, 2, 3, 4, 5, 6, 9999};

bool ConfigSet() {
  static const bool set = [] {
    const std::string dir = std::string(KESTRIN_SOURCE_DIR) + "/concordel/data";
    std::u16string wide(dir.begin(), dir.end());
    return SetConcordelConfigPath(wide.c_str()) == 0;
  }();
  return set;
}

void CheckShape(const char16_t* buffer, int32_t length) {
  // Segment texts are copied unescaped and may hold U+FFFF or line feeds
  // themselves, but never a NUL: only the last unit is one, and at least
  // one pair separator stands before it.
  if (buffer[length - 1] != 0) __builtin_trap();
  bool separator = false;
  for (int32_t i = 0; i + 1 < length; ++i) {
    if (buffer[i] == 0) __builtin_trap();
    if (buffer[i] == 0xFFFF) separator = true;
  }
  if (!separator) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!ConfigSet() || size < 2) return 0;
  // Cap the texts: the search is quadratic in the segments of a block, and
  // long inputs only slow the fuzzer down.
  constexpr size_t kMaxUnits = 4096;
  const uint8_t choice = data[0];
  const size_t units = std::min((size - 2) / 2, kMaxUnits);
  std::u16string all(units, u'\0');
  std::memcpy(all.data(), data + 2, units * 2);
  const size_t split = units == 0 ? 0 : data[1] % (units + 1);
  const std::u16string src = all.substr(0, split);
  const std::u16string tgt = all.substr(split);
  const int32_t srcLang = kLanguages[choice & 7];
  const int32_t tgtLang = kLanguages[(choice >> 3) & 7];
  // Byte counts: exact, or one odd byte more (still inside the terminator).
  const int32_t srcBytes = static_cast<int32_t>(src.size() * 2) + ((choice >> 6) & 1);
  const int32_t tgtBytes = static_cast<int32_t>(tgt.size() * 2);

  for (auto op : {SentenceAlignOperation, ParagraphAlignOperation}) {
    char16_t* result = nullptr;
    const int32_t length =
        op(src.c_str(), srcBytes, srcLang, tgt.c_str(), tgtBytes, tgtLang, &result, choice >> 7);
    if (length > 0) {
      if (result == nullptr) __builtin_trap();
      CheckShape(result, length);
      if (ConcordelReleaseOperation(&result) != 0) __builtin_trap();
    } else if (length < 0 && result != nullptr) {
      __builtin_trap();
    }
  }
  return 0;
}
