// Term normalisation and the term tokenizer. The tokenizer is the common
// word splitter with lower-casing and "keep one space after a token followed
// by white space", so that multi-word keys such as "new york" match the
// stretch "New   York" of a text.
#include "store/normalize.h"

#include <algorithm>

#include "chartables.h"
#include "utf.h"

namespace double_array_trie {
namespace {

constexpr int kTokenizeFlags = kestrin::kSplitLowerCase | kestrin::kSplitKeepSpace;

char16_t lower_unit(char16_t c) {
  if (c == kTokenSeparator || kestrin::CharTypeTable[c] == kestrin::kClassSymbol) return c;
  return kestrin::LowerCloseMap[c];
}

}  // namespace

int dict_normalize(char16_t* text) {
  if (text == nullptr) return -1;
  for (; *text != 0; ++text) *text = lower_unit(*text);
  return 0;
}

void normalize_units(std::u16string& text) {
  for (char16_t& c : text) c = lower_unit(c);
}

std::string normalize_utf8(std::string_view text) {
  std::u16string wide = kestrin::utf::Utf8ToUtf16Dropping(text);
  normalize_units(wide);
  return kestrin::utf::Utf16ToUtf8Dropping(wide);
}

std::u16string normalize_to_units(std::string_view text) {
  std::u16string wide = kestrin::utf::Utf8ToUtf16Dropping(text);
  normalize_units(wide);
  // The trip through UTF-8 changes nothing but surrogates, so it is only
  // taken when the text holds one.
  if (std::any_of(wide.begin(), wide.end(), [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; })) {
    wide = kestrin::utf::Utf8ToUtf16Dropping(kestrin::utf::Utf16ToUtf8Dropping(wide));
  }
  if (const std::size_t nul = wide.find(char16_t{0}); nul != wide.npos) wide.resize(nul);
  return wide;
}

std::u16string tokenize(std::u16string_view text) {
  if (std::size_t nul = text.find(char16_t{0}); nul != text.npos) text = text.substr(0, nul);
  return tokenize(std::u16string(text));
}

std::u16string tokenize(const std::u16string& text) {
  if (text.find(char16_t{0}) != text.npos) return tokenize(std::u16string_view(text));
  // The splitter writes into a buffer of the full capacity; one per thread
  // saves clearing and allocating it on every call.
  thread_local std::u16string buffer(kTokenBufferUnits, u'\0');
  const kestrin::SplitResult split =
      kestrin::SplitWords(text.c_str(), buffer.data(), buffer.size(), kTokenizeFlags);
  return buffer.substr(0, split.length);
}

int dict_tokenize(const char16_t* text, char16_t* out) {
  if (text == nullptr || out == nullptr || *text == 0) {
    if (out != nullptr && text != nullptr) out[0] = 0;
    return 0;
  }
  return static_cast<int>(
      kestrin::SplitWords(text, out, kTokenBufferUnits, kTokenizeFlags).separators);
}

}  // namespace double_array_trie
