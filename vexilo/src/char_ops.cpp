// The character exports: every answer is a lookup or two in the constant
// tables, with no search. Nothing here allocates or throws.
#include "casetables.h"
#include "chartables.h"
#include "vexilo.h"

using kestrin::CharTypeTable;
using kestrin::kClassSingle;
using kestrin::kClassSymbol;
using kestrin::LowerCaseTable;
using kestrin::UpperCaseTable;
using kestrin::LowerCloseMap;
using kestrin::UpperOpenMap;

// GetCharType returns the table's classes as they are.
static_assert(int{CHARTYPE_NONE} == kestrin::kClassNone &&
              int{CHARTYPE_CJK} == kestrin::kClassSingle &&
              int{CHARTYPE_LETTER} == kestrin::kClassLetter &&
              int{CHARTYPE_SYMBOL} == kestrin::kClassSymbol &&
              int{CHARTYPE_SPACE} == kestrin::kClassSpace &&
              int{CHARTYPE_DIGIT} == kestrin::kClassDigit);

namespace {

inline char16_t Unit(int32_t ch) { return static_cast<char16_t>(ch & 0xFFFF); }

// Symbols keep their shape under case mapping (U+FFFF maps to itself
// anyway); the case tables have that built in, one lookup per unit.
inline char16_t Lower(char16_t c) { return LowerCaseTable[c]; }
inline char16_t Upper(char16_t c) { return UpperCaseTable[c]; }

template <char16_t (*Map)(char16_t)>
int32_t MapInto(const char16_t* src, int32_t srcLen, char16_t* dst, int32_t dstLen) {
  if (!src || !dst || srcLen < 1 || dstLen < 1) return -1;
  // A count, not an end pointer: srcLen may exceed the NUL-terminated text.
  for (int32_t n = srcLen < dstLen - 1 ? srcLen : dstLen - 1; n > 0 && *src != 0; --n)
    *dst++ = Map(*src++);
  *dst = 0;
  return 0;
}

template <char16_t (*Map)(char16_t)>
int32_t MapInPlace(char16_t* text) {
  if (!text) return -1;
  for (; *text; ++text) *text = Map(*text);
  return 0;
}

}  // namespace

extern "C" {

int32_t GetCharType(int32_t ch) { return CharTypeTable[Unit(ch)]; }

int32_t GetSymbolType(int32_t ch) {
  const char16_t c = Unit(ch);
  if (CharTypeTable[c] != kClassSymbol) return SYMTYPE_NONE;  // also U+FFFF
  if (UpperOpenMap[c] != c) return SYMTYPE_CLOSE;
  if (LowerCloseMap[c] != c) return SYMTYPE_OPEN;
  return SYMTYPE_NEUTRAL;
}

char16_t GetCloseSymbol(int32_t ch) { return LowerCloseMap[Unit(ch)]; }
char16_t GetOpenSymbol(int32_t ch) { return UpperOpenMap[Unit(ch)]; }

char16_t LowerCaseCh(int32_t ch) { return Lower(Unit(ch)); }
char16_t UpperCaseCh(int32_t ch) { return Upper(Unit(ch)); }

int32_t LowerCase(const char16_t* src, int32_t srcLen, char16_t* dst, int32_t dstLen) {
  return MapInto<Lower>(src, srcLen, dst, dstLen);
}

int32_t UpperCase(const char16_t* src, int32_t srcLen, char16_t* dst, int32_t dstLen) {
  return MapInto<Upper>(src, srcLen, dst, dstLen);
}

int32_t LowerCase2(char16_t* text) { return MapInPlace<Lower>(text); }
int32_t UpperCase2(char16_t* text) { return MapInPlace<Upper>(text); }

int32_t MultiLangChICmp(int32_t a, int32_t b) {
  return int32_t{LowerCloseMap[Unit(a)]} - int32_t{LowerCloseMap[Unit(b)]};
}

int32_t MultiLangStrICmp(const char16_t* a, const char16_t* b) {
  if (!a || !b) return 0;
  for (; *a && *b; ++a, ++b) {
    const char16_t x = LowerCloseMap[*a], y = LowerCloseMap[*b];
    if (x != y) return x > y ? 1 : -1;
  }
  if (*a) return 1;
  if (*b) return -1;
  return 0;
}

int32_t IsLatinLikeCh(int32_t ch) { return CharTypeTable[Unit(ch)] == kClassSingle ? 0 : 1; }

int32_t IsLatinLike(const char16_t* text) {
  if (!text) return -1;
  for (; *text; ++text)
    if (CharTypeTable[*text] == kClassSingle) return 0;
  return 1;
}

}  // extern "C"
