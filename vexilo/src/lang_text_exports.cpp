// The C surface of the language and text functions: argument checks, then a
// call into the C++ core. Nothing thrown inside leaves an export; a failure
// that gets here (in practice only memory exhaustion) becomes the function's
// error result.
#include <algorithm>
#include <string_view>

#include "lang_data.h"
#include "lang_detect.h"
#include "lang_table.h"
#include "match_rate.h"
#include "text_filter.h"
#include "text_sign.h"
#include "vexilo.h"
#include "word_split.h"

namespace vx = kestrin::vexilo;

// The public names are plain enums of their own: compare them as numbers.
constexpr bool Same(int aPublic, int aInner) { return aPublic == aInner; }
// The flags reach SplitWords as a raw int, so the public values must equal the splitter's.
static_assert(Same(VEXILO_SPLIT_LOWER_CASE, kestrin::kSplitLowerCase) &&
              Same(VEXILO_SPLIT_KEEP_SPACE, kestrin::kSplitKeepSpace) &&
              Same(VEXILO_SPLIT_SYMBOLS_ALONE, kestrin::kSplitSymbolsAlone) &&
              Same(VEXILO_SPLIT_SYMBOLS_AS_SPACE, kestrin::kSplitSymbolsAsSpace),
              "the public split flags are the splitter's");
// LoadLangData returns the loader's result unchanged, so the numbers must agree.
static_assert(Same(VEXILO_LOAD_OK, vx::kLoaded) && Same(VEXILO_LOAD_NO_TABLE, vx::kTableAllocFailed) &&
              Same(VEXILO_LOAD_NO_FILE, vx::kOpenFailed) && Same(VEXILO_LOAD_EMPTY, vx::kFileEmpty) &&
              Same(VEXILO_LOAD_NO_BUFFER, vx::kReadBufferAllocFailed) &&
              Same(VEXILO_LOAD_NOT_ARRAY, vx::kNotJsonArray),
              "the public load results are the loader's");

extern "C" {

VEXILO_EXPORT int32_t GetLangIDByISOCode(const char16_t* isoCode) {
  char16_t lowered[128];
  // A lowering failure or an empty code gives -1; a 0 from the lookup means only that no entry
  // matched.
  if (LowerCase(isoCode, 127, lowered, 128) != 0 || lowered[0] == 0) return -1;
  return vx::LangIdByLowerIsoCode(lowered);
}

VEXILO_EXPORT int32_t SetConfigPath(const char16_t* configDir) {
  // On a null directory or a failed allocation, the previously set path stays in place.
  if (configDir == nullptr) return -1;
  try {
    vx::GlobalLangData().SetConfigDir(configDir);
    return 0;
  } catch (...) {
    return -1;
  }
}

VEXILO_EXPORT int32_t LoadLangData(void) {
  try {
    return vx::GlobalLangData().Load();
  } catch (...) {
    // Only memory exhaustion throws here: report it as the table's
    // allocation failing. The earlier data stays in place.
    return vx::kTableAllocFailed;
  }
}

// The cast keeps the low 16 bits, so 0x10041 looks up the row of 0x41. Before any load the answer
// is 0.
VEXILO_EXPORT int32_t IsLangOfChar(int32_t langId, int32_t ch) {
  return vx::GlobalLangData().Contains(langId, static_cast<char16_t>(ch)) ? 1 : 0;
}

VEXILO_EXPORT int32_t DetectLang(const char16_t* text, int32_t maxChars,
                                 DetectLangResult* results, int32_t maxResults) {
  // DetectLanguages requires valid pointers and counts of at least 1, so these are checked here.
  if (text == nullptr || results == nullptr || maxChars < 1 || maxResults < 1) return -1;
  vx::LangCount counts[vx::kLangSlots];
  // The local array has 64 entries, so a larger maxResults is capped to 64.
  const int n = vx::DetectLanguages(vx::GlobalLangData(), text, maxChars, counts,
                                    std::min<int32_t>(maxResults, vx::kLangSlots));
  for (int i = 0; i < n; ++i) results[i] = {counts[i].lang_id, counts[i].count};
  return n;
}

VEXILO_EXPORT int32_t SplitWordSimple(const char16_t* text, char16_t* tokens,
                                      int32_t tokensLen, int32_t flags) {
  if (tokensLen < 2 || tokens == nullptr || text == nullptr) return -1;
  const kestrin::SplitResult split =
      kestrin::SplitWords(text, tokens, static_cast<std::size_t>(tokensLen), flags);
  // The separator count from the split is returned, not the length written.
  return static_cast<int32_t>(split.separators);
}

VEXILO_EXPORT int32_t TextFilter(const char16_t* text, char16_t* out, int32_t outLen,
                                 int32_t flags) {
  // No room even for a terminator, so nothing is written.
  if (out == nullptr || outLen < 1) return 0;
  // Only the terminator fits, or there is no text: an empty string is returned.
  if (outLen < 2 || text == nullptr) {
    out[0] = 0;
    return 0;
  }
  return static_cast<int32_t>(vx::FilterText(text, out, static_cast<std::size_t>(outLen), flags));
}

// minRate is ignored.
VEXILO_EXPORT int32_t CalMatchRate(const char16_t* text1, int32_t len1, const char16_t* text2,
                                   int32_t len2, int32_t /*minRate*/) {
  // Missing or empty input gives a rate of 0.
  if (text1 == nullptr || text2 == nullptr || len1 < 1 || len2 < 1) return 0;
  try {
    return vx::MatchRate(text1, static_cast<std::size_t>(len1), text2,
                         static_cast<std::size_t>(len2));
  } catch (...) {
    // A failed allocation during tokenizing or interning gives a rate of 0.
    return 0;
  }
}

VEXILO_EXPORT int32_t CalcTextSign(const char16_t* text, char16_t* sign, int32_t signLen,
                                   int32_t mode, int32_t filterFlags) {
  // Without a usable buffer, -1 is returned and nothing is written.
  if (sign == nullptr || signLen < 1) return -1;
  if (text == nullptr) {
    sign[0] = 0;
    return -1;
  }
  try {
    return vx::SignText(text, sign, static_cast<std::size_t>(signLen), mode, filterFlags) ? 0 : -1;
  } catch (...) {
    // A throw leaves an empty sign behind the -1.
    sign[0] = 0;
    return -1;
  }
}

}  // extern "C"
