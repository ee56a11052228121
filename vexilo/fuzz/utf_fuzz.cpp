// Arbitrary bytes through the UTF-8 decoders and the UTF-16 encoder, with
// exact-size output buffers so that any write past the capacity trips the
// address sanitizer. Strictly accepted input must encode back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "utf.h"

using namespace kestrin::utf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks a capacity, so full outputs are exercised too.
  const size_t cap = data[0] == 0 ? size : data[0] % (size + 1);
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t len = size - 1;

  for (Mode mode : {Mode::kStrict, Mode::kLenient}) {
    std::vector<char16_t> out16(cap);
    size_t n16 = 0;
    const int rc16 = Utf8ToUtf16(text, len, out16.data(), cap, mode, &n16);
    if (n16 > cap) std::abort();
    if (mode == Mode::kLenient && rc16 == kIllFormed) std::abort();

    std::vector<char32_t> out32(cap);
    size_t n32 = 0;
    const int rc32 = Utf8ToUtf32(text, len, out32.data(), cap, mode, &n32);
    if (n32 > cap) std::abort();
    if ((rc32 == kOk) != (rc16 == kOk) && cap >= 2 * len) std::abort();

    if (mode == Mode::kStrict && rc16 == kOk) {
      std::string back(n16 * 3, '\0');
      size_t n8 = 0;
      if (Utf16ToUtf8(out16.data(), n16, back.data(), back.size(), &n8) != kOk) std::abort();
      if (n8 != len || std::memcmp(back.data(), text, len) != 0) std::abort();
    }
  }

  // The same bytes read as UTF-16 units, unpaired surrogates and all.
  std::vector<char16_t> units(len / 2);
  if (!units.empty()) std::memcpy(units.data(), text, units.size() * 2);
  std::vector<char> out8(cap);
  size_t n8 = 0;
  Utf16ToUtf8(units.data(), units.size(), out8.data(), cap, &n8);
  if (n8 > cap) std::abort();

  const std::u16string wide = Utf8ToUtf16String(std::string_view(text, len), Mode::kLenient);
  const std::string narrow = Utf16ToUtf8String(std::u16string_view(units.data(), units.size()));
  (void)wide;
  (void)narrow;
  return 0;
}
