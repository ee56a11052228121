// The character questions Concordel asks of Vexilo, in Concordel's terms.
//
// The scanner asks for the class and symbol type of every unit it reads.
// The answers come from Vexilo's exports, read once per process into a
// 65,536-entry table (the tables behind them never change), so the scanner
// pays an array lookup instead of two calls through the PLT per unit.
#pragma once

#include <vexilo.h>

#include <cstdint>

#include "char_classes.h"

namespace concordel {

// Character classes, as GetCharType returns them.
using kestrin::kClassDigit;
using kestrin::kClassLetter;
using kestrin::kClassNone;
using kestrin::kClassSingle;
using kestrin::kClassSpace;
using kestrin::kClassSymbol;

// Symbol types (GetSymbolType).
inline constexpr int kSymbolNone = 0;
inline constexpr int kSymbolOpen = 1;
inline constexpr int kSymbolClose = 2;
inline constexpr int kSymbolNeutral = 3;

namespace detail {

// Low nibble: GetCharType; high nibble: GetSymbolType.
const uint8_t* BuildCharInfoTable();

inline const uint8_t* CharInfoTable() {
  // Thread-safe as a function-local static; inline, so a use costs a load.
  static const uint8_t* const table = BuildCharInfoTable();
  return table;
}

}  // namespace detail

inline int CharClass(char16_t ch) { return detail::CharInfoTable()[ch] & 0x0F; }
inline bool IsSpace(char16_t ch) { return CharClass(ch) == kClassSpace; }
inline int SymbolType(char16_t ch) { return detail::CharInfoTable()[ch] >> 4; }
inline char16_t CloseSymbol(char16_t ch) { return GetCloseSymbol(ch); }

inline bool IsAsciiQuote(char16_t ch) { return ch == u'"' || ch == u'\''; }

}  // namespace concordel
