// The character classes, the values of CharTypeTable. Vexilo's GetCharType
// returns them as plain integers (CHARTYPE_* in vexilo.h), and Concordel
// reads them through that export; everything inside uses these names.
#pragma once

namespace kestrin {

enum CharClass : unsigned char {
  kClassNone = 0,    // U+FFFF only, the token separator
  kClassSingle = 1,  // CJK ideographs, kana and Thai: each one a word by itself
  kClassLetter = 2,  // letters and everything not in another class
  kClassSymbol = 3,  // punctuation
  kClassSpace = 4,   // white space, and U+0000
  kClassDigit = 5,   // decimal digits
};

inline constexpr int kClassCount = 6;

}  // namespace kestrin
