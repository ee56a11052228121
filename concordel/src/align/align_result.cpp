/*
 * Builds the result buffer in one pass: the length is the text units plus two per pair, each pair
 * is written as source text, U+FFFF and target text with U+000A between pairs, and U+0000 ends it.
 * Any mismatch with the stated `units` frees the buffer and returns -1 with *result null.
 */
#include "align/align_result.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "concordel.h"

namespace concordel {

namespace {
constexpr char16_t kPairSeparator = CONCORDEL_PAIR_SEPARATOR;
constexpr char16_t kPairEnd = CONCORDEL_PAIR_END;

void Put(char16_t* buffer, int64_t& pos, const std::u16string& text) {
  std::memcpy(buffer + pos, text.data(), text.size() * sizeof(char16_t));
  pos += static_cast<int64_t>(text.size());
}
}  // namespace

int32_t BuildAlignResult(const std::vector<std::u16string>& srcTexts,
                         const std::vector<std::u16string>& tgtTexts, int64_t units,
                         char16_t** result) {
  const int64_t pairs = static_cast<int64_t>(srcTexts.size());
  // Each pair adds its separator plus either a pair end or the final U+0000, so two pairs holding
  // 10 units in all give 10 + 4 = 14.
  const int64_t length = units + 2 * pairs;
  *result = nullptr;
  if (units < 0 || length > std::numeric_limits<int32_t>::max()) return -1;
  char16_t* buffer =
      static_cast<char16_t*>(std::malloc(static_cast<size_t>(length) * sizeof(char16_t)));
  if (buffer == nullptr) return -1;
  *result = buffer;

  int64_t pos = 0;
  bool ok = true;
  for (int64_t i = 0; i < pairs && ok; ++i) {
    const std::u16string& s = srcTexts[static_cast<size_t>(i)];
    const std::u16string& t = tgtTexts[static_cast<size_t>(i)];
    const int64_t need = static_cast<int64_t>(s.size() + t.size()) + 2;
    // Stops before a memcpy could write past the buffer when the texts hold more units than
    // `units` claims.
    if (need > length - pos) {
      ok = false;
      break;
    }
    Put(buffer, pos, s);
    buffer[pos++] = kPairSeparator;
    Put(buffer, pos, t);
    if (i + 1 < pairs) buffer[pos++] = kPairEnd;
  }
  // Ending exactly one short of length proves the texts came to `units`; with fewer, part of the
  // buffer would be left unwritten.
  if (ok && pos == length - 1) {
    buffer[pos] = 0;
    return static_cast<int32_t>(length);
  }
  std::free(buffer);
  *result = nullptr;
  return -1;
}

void FreeAlignResult(char16_t* buffer) { std::free(buffer); }

}  // namespace concordel
