#include "text_view.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace concordel {
namespace {

// Index of the first U+0000 in text[0, limit), or limit. Once text + n is
// 16-byte aligned, eight units are tested at a time, and once it is 64-byte
// aligned, thirty-two. The block holding the NUL may be read past it (as
// word-at-a-time strlen does), never past its own aligned 16 or 64 bytes,
// so never into a page the text does not reach; the lanes after the NUL
// decide nothing. The sanitizers would flag those bytes, hence the
// attribute.
#if defined(__SSE2__)
// Bit pairs set for the U+0000 lanes of the aligned eight units at p.
__attribute__((no_sanitize("address", "thread"))) unsigned NulLanes(const char16_t* p) {
  const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())));
}
#endif

__attribute__((no_sanitize("address", "thread"))) int FirstNul(const char16_t* text, int limit) {
  int n = 0;
#if defined(__SSE2__)
  while (n < limit && (reinterpret_cast<uintptr_t>(text + n) & 15) != 0) {
    if (text[n] == 0) return n;
    ++n;
  }
  const __m128i zero = _mm_setzero_si128();
  for (; limit - n >= 8 && (reinterpret_cast<uintptr_t>(text + n) & 63) != 0; n += 8) {
    if (const unsigned lanes = NulLanes(text + n)) return n + __builtin_ctz(lanes) / 2;
  }
  for (; limit - n >= 32; n += 32) {
    const __m128i* p = reinterpret_cast<const __m128i*>(text + n);
    const __m128i any = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi16(_mm_load_si128(p), zero),
                     _mm_cmpeq_epi16(_mm_load_si128(p + 1), zero)),
        _mm_or_si128(_mm_cmpeq_epi16(_mm_load_si128(p + 2), zero),
                     _mm_cmpeq_epi16(_mm_load_si128(p + 3), zero)));
    if (_mm_movemask_epi8(any) != 0) break;  // the eight-unit loop finds it
  }
  for (; limit - n >= 8; n += 8) {
    if (const unsigned lanes = NulLanes(text + n)) return n + __builtin_ctz(lanes) / 2;
  }
#endif
  while (n < limit && text[n] != 0) ++n;
  return n;
}

}  // namespace

TextView::TextView(const char16_t* text, int bytes) {
  if (text == nullptr || bytes < 2) return;
  text_ = text;
  n_ = FirstNul(text, bytes / 2);
}

}  // namespace concordel
