#include "text_view.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace concordel {
namespace {

// Index of the first U+0000 in text[0, limit), or limit. Once text + n is
// 16-byte aligned, eight units are tested at a time. The block holding the
// NUL may be read past it (as word-at-a-time strlen does), never past its
// own aligned 16 bytes, so never into a page the text does not reach; the
// lanes after the NUL decide nothing. The sanitizers would flag those
// bytes, hence the attribute.
__attribute__((no_sanitize("address", "thread"))) int FirstNul(const char16_t* text, int limit) {
  int n = 0;
#if defined(__SSE2__)
  while (n < limit && (reinterpret_cast<uintptr_t>(text + n) & 15) != 0) {
    if (text[n] == 0) return n;
    ++n;
  }
  for (; limit - n >= 8; n += 8) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(text + n));
    const unsigned zero =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())));
    if (zero != 0) return n + __builtin_ctz(zero) / 2;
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
