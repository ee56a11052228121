// Language data: which languages each UTF-16 code unit belongs to, and a
// weight per language, loaded from "lang_info.cfg".
//
// The character-language table has one row of 64 slots per code unit; a row
// lists language ids in its first slots and ends at the first 0 slot. Rows
// are filled in file order, so detection sees the ids in the order the file
// named them.
//
// The process keeps one instance (GlobalLangData). It is not guarded:
// a load must not overlap any other call on the same instance.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kestrin::vexilo {

inline constexpr int kLangSlots = 64;     // slots per row, and weight entries
inline constexpr int kCodeUnits = 65536;  // rows

// Results of Load and LoadFromJson.
enum LoadResult : int {
  kLoaded = 0,
  kTableAllocFailed = -1,
  kOpenFailed = -2,
  kFileEmpty = -3,
  kReadBufferAllocFailed = -4,
  kNotJsonArray = -5,
};

class LangData {
 public:
  // The file read by Load: directory, "/" and "lang_info.cfg".
  void SetConfigDir(std::u16string_view dir);
  const std::u16string& path() const { return path_; }

  // Reads the file at path() and replaces the table. A failure leaves the
  // previous table and weights as they were.
  int Load();

  // The same from JSON text already in memory (kFileEmpty for no bytes).
  int LoadFromJson(std::string_view json);

  bool loaded() const { return table_ != nullptr; }

  // 1 if lang_id is listed in the row of ch; 0 also before any load.
  bool Contains(int32_t lang_id, char16_t ch) const;

  // The 64 slots of ch's row; REQUIRES: loaded().
  const uint16_t* Row(char16_t ch) const {
    return table_.get() + static_cast<std::size_t>(ch) * kLangSlots;
  }

  uint16_t weight(int lang_id) const { return weights_[lang_id]; }

 private:
  std::u16string path_;
  std::unique_ptr<uint16_t[]> table_;
  std::array<uint16_t, kLangSlots> weights_{};
};

LangData& GlobalLangData();

}  // namespace kestrin::vexilo
