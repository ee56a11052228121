#include "split/text_view.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace concordel {
namespace {

// FirstNul and CopyUpToNul walk the text alike. Once text + n is 16-byte
// aligned, eight units are tested at a time, and once it is 64-byte
// aligned, thirty-two. The block holding the NUL may be read past it (as
// word-at-a-time strlen does), never past its own aligned 16 or 64 bytes,
// so never into a page the text does not reach; the lanes after the NUL
// decide nothing, and the copy writes only the units before it. The
// sanitizers would flag those bytes, hence the attribute.
#if defined(__SSE2__)
// The aligned eight units at p. Not inlined where the sanitizers are on,
// so it carries their exemption itself.
__attribute__((no_sanitize("address", "thread"))) inline __m128i LoadAligned(const char16_t* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

// Bit pairs set for the U+0000 lanes of the aligned eight units at p.
unsigned NulLanes(const char16_t* p) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(LoadAligned(p), _mm_setzero_si128())));
}
#endif

// Index of the first U+0000 in text[0, limit), or limit.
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
    const char16_t* p = text + n;
    const __m128i any = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi16(LoadAligned(p), zero), _mm_cmpeq_epi16(LoadAligned(p + 8), zero)),
        _mm_or_si128(_mm_cmpeq_epi16(LoadAligned(p + 16), zero), _mm_cmpeq_epi16(LoadAligned(p + 24), zero)));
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

__attribute__((no_sanitize("address", "thread"))) int CopyUpToNul(const char16_t* text, int limit,
                                                                  char16_t* out) {
  int i = 0;
#if defined(__SSE2__)
  while (i < limit && (reinterpret_cast<uintptr_t>(text + i) & 15) != 0) {
    if (text[i] == 0) return i;
    out[i] = text[i];
    ++i;
  }
  const __m128i zero = _mm_setzero_si128();
  const auto load = [&](int at) { return LoadAligned(text + at); };
  const auto store = [&](int at, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v);
  };
  for (; limit - i >= 8 && (reinterpret_cast<uintptr_t>(text + i) & 63) != 0; i += 8) {
    const __m128i v = load(i);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)) != 0) break;
    store(i, v);
  }
  if ((reinterpret_cast<uintptr_t>(text + i) & 63) == 0) {
    for (; limit - i >= 32; i += 32) {
      const __m128i a = load(i);
      const __m128i b = load(i + 8);
      const __m128i c = load(i + 16);
      const __m128i d = load(i + 24);
      const __m128i any =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero)),
                       _mm_or_si128(_mm_cmpeq_epi16(c, zero), _mm_cmpeq_epi16(d, zero)));
      if (_mm_movemask_epi8(any) != 0) break;  // the eight-unit loop finds it
      store(i, a);
      store(i + 8, b);
      store(i + 16, c);
      store(i + 24, d);
    }
  }
  // Here text + i is 16-byte aligned, or fewer than eight units are left.
  for (; limit - i >= 8; i += 8) {
    const __m128i v = load(i);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)) != 0) break;  // found unit by unit below
    store(i, v);
  }
#endif
  while (i < limit && text[i] != 0) {
    out[i] = text[i];
    ++i;
  }
  return i;
}

TextView::TextView(const char16_t* text, int bytes) {
  if (text == nullptr || bytes < 2) return;
  text_ = text;
  n_ = FirstNul(text, bytes / 2);
}

}  // namespace concordel
