// Feeds arbitrary bytes to the language-data reader (as a lang_info.cfg),
// then uses them as UTF-16 text for detection, splitting, filtering, the
// match rate and the signature, with flags and buffer sizes taken from the
// input. Any crash, out-of-bounds access or over-long output is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lang_data.h"
#include "lang_detect.h"
#include "match_rate.h"
#include "text_filter.h"
#include "text_sign.h"
#include "word_split.h"

using namespace kestrin;
using namespace kestrin::vexilo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static LangData lang_data;
  lang_data.LoadFromJson(std::string_view(reinterpret_cast<const char*>(data), size));

  if (size < 3) return 0;
  const int flags = data[0] & 15;
  const std::size_t capacity = 2 + data[1] % 64;
  std::u16string text((size - 2) / 2, u'\0');
  std::memcpy(text.data(), data + 2, text.size() * 2);
  // Half the text and the rest, each ending at its first NUL.
  const std::u16string a = text.substr(0, text.size() / 2);
  const std::u16string b = text.substr(text.size() / 2);

  LangCount counts[kLangSlots];
  DetectLanguages(lang_data, text.c_str(), 1 + data[1], counts, kLangSlots);

  // Guard units past the capacity must survive.
  std::vector<char16_t> out(capacity + 8, 0xBEEF);
  const SplitResult split = SplitWords(text.c_str(), out.data(), capacity, flags);
  if (split.length >= capacity || out[split.length] != 0) std::abort();
  for (std::size_t i = capacity; i < out.size(); ++i) {
    if (out[i] != 0xBEEF) std::abort();
  }
  FilterText(text.c_str(), out.data(), capacity, flags);

  const int rate = MatchRate(a.c_str(), 1 + a.size(), b.c_str(), 1 + data[1] % 8);
  if (rate < 0 || rate > 100) std::abort();

  char16_t sign[40];
  SignText(text.c_str(), sign, 1 + data[1] % 40, data[0] >> 7, flags);
  return 0;
}
