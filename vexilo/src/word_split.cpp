// One pass over the text with the previous character's final class as the
// only state. A separator goes out where the class changes; CJK, kana and
// Thai characters are followed by one each, as every such character is a
// word. A symbol followed by a letter or symbol joins what follows, which
// keeps "Don't" and "e.g" whole.
#include "word_split.h"

#include "chartables.h"

namespace kestrin::vexilo {

namespace {

enum : int { kNone = 0, kCjk = 1, kLetter = 2, kSymbol = 3, kSpace = 4, kDigit = 5 };

// Digits split like letters.
inline int SplitClass(char16_t c) {
  const int k = CharTypeTable[c];
  return k == kDigit ? kLetter : k;
}

inline char16_t LowerForSplit(char16_t c) {
  return (c == 0xFFFF || CharTypeTable[c] == kSymbol) ? c : LowerCloseMap[c];
}

}  // namespace

SplitResult SplitWords(const char16_t* text, char16_t* out, std::size_t capacity, int flags) {
  const std::size_t limit = capacity - 1;
  std::size_t n = 0;
  std::size_t separators = 0;
  int prev = kNone;

  for (const char16_t* p = text; *p != 0; ++p) {
    char16_t c = *p;
    if (flags & kSplitLowerCase) c = LowerForSplit(c);
    int k = SplitClass(c);
    if (k == kSymbol) {
      if (flags & kSplitSymbolsAsSpace) {
        k = kSpace;
      } else if (!(flags & kSplitSymbolsAlone)) {
        const int next = SplitClass(p[1]);
        if (next == kLetter || next == kSymbol) k = kLetter;
      }
    }

    const bool separate = n != 0 && out[n - 1] != kTokenSeparator && k != prev;
    if (separate) {
      if (n == limit) break;
      out[n++] = kTokenSeparator;
      ++separators;
    }
    switch (k) {
      case kCjk:
        if (n == limit) goto done;
        out[n++] = c;
        if (n == limit) goto done;
        out[n++] = kTokenSeparator;
        ++separators;
        break;
      case kLetter:
      case kSymbol:
        if (n == limit) goto done;
        out[n++] = c;
        break;
      case kSpace:
        if (separate && (flags & kSplitKeepSpace)) {
          out[n - 1] = u' ';
          --separators;
          if (n == limit) goto done;
          out[n++] = kTokenSeparator;
          ++separators;
        }
        break;
      default:  // a U+FFFF in the text only separates
        break;
    }
    prev = k;
  }
done:
  while (n != 0 && (out[n - 1] == kTokenSeparator || out[n - 1] == u' ')) {
    if (out[--n] == kTokenSeparator) --separators;
  }
  out[n] = 0;
  return {n, separators};
}

}  // namespace kestrin::vexilo
