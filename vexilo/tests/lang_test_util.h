// Helpers for the language and text tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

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
class TempDir {
 public:
  explicit TempDir(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              ("vexilo-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::u16string u16() const { return U16(path_.string()); }

  void Write(const std::string& file, std::string_view bytes) const {
    std::ofstream out(path_ / file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::filesystem::path path_;
};

// The folder of the shipped language data.
inline std::u16string ShippedDataDir() { return U16(KESTRIN_SOURCE_DIR "/vexilo/data"); }

}  // namespace kestrin::vexilo::test
