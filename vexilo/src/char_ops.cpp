// The character exports: every answer is a lookup or two in the constant
// tables, with no search. Nothing here allocates or throws.
#include "casetables.h"
#include "chartables.h"
#include "vexilo.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Eight units at a time: letters of [first, first + 25] move by delta,
// everything else below U+0080 stays, and so do the units of two ranges
// that are kept whole by the table (U+0080..U+00BF, where the no-break
// space lives, and the CJK block: punctuation, kana, ideographs); other
// units go through the table. Each shortcut is taken only when the table
// agrees with it for every unit it covers, so the result is the table's.
template <char16_t (*Map)(char16_t), char16_t kFirst, int kDelta>
bool AsciiLanesAgree() {
  static const bool ok = [] {
    for (char16_t c = 0; c < 0x80; ++c) {
      const bool letter = c >= kFirst && c < kFirst + 26;
      if (Map(c) != static_cast<char16_t>(letter ? c + kDelta : c)) return false;
    }
    return true;
  }();
  return ok;
}

template <char16_t (*Map)(char16_t), char16_t kLo, char16_t kHi>
bool RangeKept() {
  static const bool ok = [] {
    for (char32_t c = kLo; c <= kHi; ++c)
      if (Map(static_cast<char16_t>(c)) != c) return false;
    return true;
  }();
  return ok;
}

constexpr char16_t kLatinFirst = 0x80, kLatinLast = 0xBF;
constexpr char16_t kCjkFirst = 0x3000, kCjkLast = 0x9FFF;

// All bits of a lane set where its unit lies in [lo, hi] (the compare is
// signed: both sides are shifted by 0x8000).
inline __m128i InRange(__m128i v, uint16_t lo, uint16_t hi) {
  const __m128i shifted = _mm_sub_epi16(v, _mm_set1_epi16(static_cast<int16_t>(lo + 0x8000)));
  return _mm_cmplt_epi16(shifted, _mm_set1_epi16(static_cast<int16_t>(hi - lo + 1 - 0x8000)));
}

// Maps whole blocks of eight units while a block holds no NUL and n leaves
// room for it; returns the units done (a multiple of 8). Lanes of other
// units are mapped from the table after the block is stored. src must be
// 16-byte aligned. The loads are aligned, so a block never crosses a page:
// the one holding the NUL may read up to seven units past it (as
// word-at-a-time strlen does), but that block is left to the unit loop and
// its extra lanes decide nothing that reaches the caller. The sanitizers
// would flag those bytes, hence the attribute.
template <char16_t (*Map)(char16_t), char16_t kFirst, int kDelta>
__attribute__((no_sanitize("address", "thread"))) int32_t Blocks(const char16_t* src,
                                                                 char16_t* dst, int32_t n,
                                                                 bool latin, bool cjk) {
  int32_t done = 0;
  const __m128i delta = _mm_set1_epi16(static_cast<int16_t>(kDelta));
  const __m128i latin_lanes = latin ? _mm_set1_epi16(-1) : _mm_setzero_si128();
  const __m128i cjk_lanes = cjk ? _mm_set1_epi16(-1) : _mm_setzero_si128();
  auto mapped = [&](__m128i v) {
    return _mm_add_epi16(v, _mm_and_si128(InRange(v, kFirst, kFirst + 25), delta));
  };
  while (n - done >= 8) {
    // Pairs of blocks of ASCII without a NUL: the common case.
    // The second block is loaded only once the first holds no NUL: the
    // text then reaches into it, so its page is the text's.
    for (; n - done >= 16; done += 16) {
      const __m128i v0 = _mm_load_si128(reinterpret_cast<const __m128i*>(src + done));
      if (_mm_movemask_epi8(InRange(v0, 1, 0x7F)) != 0xFFFF) break;
      const __m128i v1 = _mm_load_si128(reinterpret_cast<const __m128i*>(src + done + 8));
      if (_mm_movemask_epi8(InRange(v1, 1, 0x7F)) != 0xFFFF) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + done), mapped(v0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + done + 8), mapped(v1));
    }
    // Blocks of any units but the NUL, at least four (text that leaves
    // ASCII tends to stay out for a while, and each switch costs a missed
    // branch), then until one is all ASCII again.
    for (int blocks = 0; n - done >= 8; done += 8, ++blocks) {
      const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(src + done));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())) != 0) return done;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + done), mapped(v));
      // Lanes the shortcut does not cover are mapped from the table; two
      // mask bits a lane.
      const __m128i ascii = InRange(v, 1, 0x7F);
      const __m128i latin_kept = _mm_and_si128(latin_lanes, InRange(v, kLatinFirst, kLatinLast));
      const __m128i cjk_kept = _mm_and_si128(cjk_lanes, InRange(v, kCjkFirst, kCjkLast));
      const unsigned kept = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(ascii, _mm_or_si128(latin_kept, cjk_kept))));
      for (unsigned other = ~kept & 0xFFFF; other != 0; other &= other - 1) {
        const int32_t i = done + __builtin_ctz(other) / 2;
        other &= other - 1;
        dst[i] = Map(src[i]);
      }
      if (blocks >= 3 && _mm_movemask_epi8(ascii) == 0xFFFF) {
        done += 8;
        break;
      }
    }
  }
  return done;
}
#endif

// Maps up to n units of src to dst, stopping before a NUL; returns the
// units written. src and dst may be the same.
template <char16_t (*Map)(char16_t), char16_t kFirst, int kDelta>
int32_t MapUnits(const char16_t* src, char16_t* dst, int32_t n) {
  int32_t done = 0;
#if defined(__SSE2__)
  if (AsciiLanesAgree<Map, kFirst, kDelta>()) {
    const bool latin = RangeKept<Map, kLatinFirst, kLatinLast>();
    const bool cjk = RangeKept<Map, kCjkFirst, kCjkLast>();
    while (done < n) {
      if ((reinterpret_cast<uintptr_t>(src + done) & 15) == 0) {
        done += Blocks<Map, kFirst, kDelta>(src + done, dst + done, n - done, latin, cjk);
        if (done == n) break;
      }
      // Unit by unit up to the next block boundary (or to the end when src
      // is not even 2-byte aligned).
      do {
        const char16_t c = src[done];
        if (c == 0) return done;
        dst[done++] = Map(c);
      } while (done < n && (reinterpret_cast<uintptr_t>(src + done) & 15) != 0);
    }
    return done;
  }
#endif
  for (; done < n && src[done] != 0; ++done) dst[done] = Map(src[done]);
  return done;
}

template <char16_t (*Map)(char16_t), char16_t kFirst, int kDelta>
int32_t MapInto(const char16_t* src, int32_t srcLen, char16_t* dst, int32_t dstLen) {
  if (!src || !dst || srcLen < 1 || dstLen < 1) return -1;
  // A count, not an end pointer: srcLen may exceed the NUL-terminated text.
  const int32_t n = srcLen < dstLen - 1 ? srcLen : dstLen - 1;
  dst[MapUnits<Map, kFirst, kDelta>(src, dst, n)] = 0;
  return 0;
}

template <char16_t (*Map)(char16_t), char16_t kFirst, int kDelta>
int32_t MapInPlace(char16_t* text) {
  if (!text) return -1;
  // Blocks of INT32_MAX units until the NUL.
  while (MapUnits<Map, kFirst, kDelta>(text, text, INT32_MAX) == INT32_MAX) text += INT32_MAX;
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
  return MapInto<Lower, u'A', 0x20>(src, srcLen, dst, dstLen);
}

int32_t UpperCase(const char16_t* src, int32_t srcLen, char16_t* dst, int32_t dstLen) {
  return MapInto<Upper, u'a', -0x20>(src, srcLen, dst, dstLen);
}

int32_t LowerCase2(char16_t* text) { return MapInPlace<Lower, u'A', 0x20>(text); }
int32_t UpperCase2(char16_t* text) { return MapInPlace<Upper, u'a', -0x20>(text); }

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
