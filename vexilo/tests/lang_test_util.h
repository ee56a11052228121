// Helpers for the language and text tests.
#pragma once

#include <string>
#include <string_view>

#include "kestrin_test.h"
#include "utf.h"

namespace kestrin::vexilo::test {

// UTF-8 for a UTF-16 text with each token separator shown as "|".
inline std::string Show(std::u16string_view text) {
  std::u16string copy(text);
  for (char16_t& c : copy) {
    if (c == 0xFFFF) c = u'|';
  }
  return utf::Utf16ToUtf8String(copy);
}

inline std::u16string U16(std::string_view utf8) {
  return utf::Utf8ToUtf16String(utf8, utf::Mode::kStrict);
}

// A fresh directory for one test, removed with the object.
class TempDir : public kestrin::test::TempDir {
 public:
  explicit TempDir(const std::string& name) : kestrin::test::TempDir("vexilo_" + name) {}
  std::u16string u16() const { return U16(str()); }
  void Write(const std::string& name, std::string_view bytes) const {
    kestrin::test::WriteFile(file(name), bytes);
  }
};

// The folder of the shipped language data.
inline std::u16string ShippedDataDir() { return U16(KESTRIN_SOURCE_DIR "/vexilo/data"); }

}  // namespace kestrin::vexilo::test
