// Eight UTF-16 units at a time: which of them are ASCII letters, digits or
// spaces (or CJK ideographs). The scanner and the sentence splitter skip
// such runs with these, each only after checking that the character table
// treats the skipped units as the scalar code would.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

namespace concordel::ascii_lanes {

// All bits of a lane set where v's unit lies in [lo, hi] (SSE2 compares
// are signed: both sides are shifted by 0x8000).
inline __m128i InRange(__m128i v, uint16_t lo, uint16_t hi) {
  const __m128i shifted = _mm_sub_epi16(v, _mm_set1_epi16(static_cast<int16_t>(lo + 0x8000)));
  return _mm_cmplt_epi16(shifted, _mm_set1_epi16(static_cast<int16_t>(hi - lo + 1 - 0x8000)));
}

// Lanes holding A-Z, a-z or 0-9.
inline __m128i Alnum(__m128i v) {
  const __m128i alpha = InRange(_mm_or_si128(v, _mm_set1_epi16(0x20)), u'a', u'z');
  return _mm_or_si128(alpha, InRange(v, u'0', u'9'));
}

// Lanes holding A-Z, a-z, 0-9 or U+0020.
inline __m128i AlnumOrSpace(__m128i v) {
  return _mm_or_si128(Alnum(v), _mm_cmpeq_epi16(v, _mm_set1_epi16(0x20)));
}

// Lanes holding a CJK unified ideograph of the basic block, U+4E00-U+9FFF.
inline __m128i Ideograph(__m128i v) { return InRange(v, 0x4E00, 0x9FFF); }

// Eight units from p (unaligned).
inline __m128i Load8(const char16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace concordel::ascii_lanes

#endif  // __SSE2__
