// Helpers shared by the Concordel unit tests.
#pragma once

#include "kestrin_test.h"
#include "rules/lang_rules.h"
#include "rules/regex_cache.h"
#include "split/segment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

namespace concordel::testing {

inline std::u16string ToU16(const std::string& s) {
  std::u16string out;
  // Test texts are ASCII or written with u"" literals; this covers ASCII.
  for (unsigned char c : s) out.push_back(c);
  return out;
}

inline std::u16string PathU16(const std::filesystem::path& p) {
  std::u16string out;
  const std::u8string u8 = p.u8string();
  for (char8_t c : u8) out.push_back(static_cast<unsigned char>(c));
  return out;  // test paths are ASCII
}

inline int Bytes(const std::u16string& text) { return static_cast<int>(text.size() * 2); }

// The text of a segment, stopping at the end of the text.
inline std::u16string SegmentText(const std::u16string& text, const Segment& s) {
  const int last = std::min<int>(s.last, static_cast<int>(text.size()) - 1);
  if (s.first > last) return {};
  return text.substr(s.first, last - s.first + 1);
}

inline std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// A scratch directory removed with the object.
class TempDir : public kestrin::test::TempDir {
 public:
  TempDir() : kestrin::test::TempDir("concordel_test") {}
  std::filesystem::path Write(const std::string& name, const std::string& content) const {
    kestrin::test::WriteFile(file(name), content);
    return path() / name;
  }
};

// Writes a rules file and loads it for one language.
struct LoadedRules {
  TempDir dir;
  CRegexCache cache;
  std::unique_ptr<CLangRules> rules;
  bool ok = false;

  LoadedRules(const std::string& json, int lang_id) {
    const auto file = dir.Write("word_info.cfg", json);
    rules = std::make_unique<CLangRules>(&cache, lang_id, PathU16(file));
    ok = rules->Load();
  }
};

// The shipped rules file.
inline std::u16string ShippedRulesPath() {
  return PathU16(std::filesystem::path(KESTRIN_SOURCE_DIR) / "concordel/data/word_info.cfg");
}

// The locale of that name, or nothing where the system has none.
inline std::optional<std::locale> LocaleNamed(const char* name) {
  try {
    return std::locale(name);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

}  // namespace concordel::testing
