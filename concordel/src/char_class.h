// The character questions Concordel asks of Vexilo, in Concordel's terms.
#pragma once

#include <vexilo.h>

namespace concordel {

// Character classes (GetCharType).
inline constexpr int kClassNone = 0;    // U+FFFF
inline constexpr int kClassSingle = 1;  // CJK, kana, Thai: a word by itself
inline constexpr int kClassLetter = 2;
inline constexpr int kClassSymbol = 3;
inline constexpr int kClassSpace = 4;   // also U+0000
inline constexpr int kClassDigit = 5;

// Symbol types (GetSymbolType).
inline constexpr int kSymbolNone = 0;
inline constexpr int kSymbolOpen = 1;
inline constexpr int kSymbolClose = 2;
inline constexpr int kSymbolNeutral = 3;

inline int CharClass(char16_t ch) { return GetCharType(ch); }
inline bool IsSpace(char16_t ch) { return GetCharType(ch) == kClassSpace; }
inline int SymbolType(char16_t ch) { return GetSymbolType(ch); }
inline char16_t CloseSymbol(char16_t ch) { return GetCloseSymbol(ch); }

inline bool IsAsciiQuote(char16_t ch) { return ch == u'"' || ch == u'\''; }

}  // namespace concordel
