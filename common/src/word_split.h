// The word splitter: cuts a text into word tokens separated by U+FFFF using
// the character classes. Vexilo's SplitWord and the dictionary store's
// tokenizer both use it, so a dictionary key and the text it is looked up
// in are split alike.
#pragma once

#include <cstddef>

namespace kestrin {

inline constexpr char16_t kTokenSeparator = 0xFFFF;

// Split flags.
enum SplitFlags : int {
  kSplitLowerCase = 1,       // lower-case each character before classing it
  kSplitKeepSpace = 2,       // keep one space after a token followed by white space
  kSplitSymbolsAlone = 4,    // never join a symbol to the characters after it
  kSplitSymbolsAsSpace = 8,  // treat every symbol as white space
};

struct SplitResult {
  std::size_t length;      // units written before the NUL
  std::size_t separators;  // U+FFFF units among them
};

// Splits text (up to its NUL) into out, writing at most capacity - 1 units
// and then a NUL; the first unit that does not fit ends the split.
// REQUIRES: text and out non-null, capacity >= 1.
SplitResult SplitWords(const char16_t* text, char16_t* out, std::size_t capacity, int flags);

}  // namespace kestrin
