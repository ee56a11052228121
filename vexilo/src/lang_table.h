// The built-in language table: ids of the shared numbering with their codes
// and names. Constant data; safe to read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrin::vexilo {

struct LangTableEntry {
  int32_t id;
  const char16_t* symbol;
  const char16_t* lcid;         // decimal text, empty for some
  const char16_t* iso_code;     // lower case, empty for one entry
  const char16_t* chinese_name;
  const char16_t* english_name;
  const char16_t* short_code;
  const char16_t* short_label;
};

inline constexpr std::size_t kLangTableSize = 52;
extern const LangTableEntry kLangTable[kLangTableSize];

// Id for an ISO code that is already lower case: the entry whose code equals
// it, else the first entry whose code starts with the same two units, else 0.
int32_t LangIdByLowerIsoCode(const char16_t* code);

}  // namespace kestrin::vexilo
