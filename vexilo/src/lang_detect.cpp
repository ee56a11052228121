/*
 * Counts, for each language id, how many characters of the text list it in their row of the
 * language data. It then sorts the ids that were counted by count and weight and copies the best
 * of them into the caller's array.
 */
#include "lang_detect.h"

#include <algorithm>
#include <array>

namespace kestrin::vexilo {

namespace {

struct LangScore {
  int32_t lang_id;
  int32_t count;
  int32_t weight;
};

}  // namespace

int DetectLanguages(const LangData& data, const char16_t* text, int max_chars,
                    LangCount* results, int max_results) {
  if (!data.loaded()) return 0;

  std::array<uint32_t, kLangSlots> counters{};
  for (int i = 0; i < max_chars && text[i] != 0; ++i) {
    const uint16_t* row = data.Row(text[i]);
    for (int slot = 0; slot < kLangSlots; ++slot) {
      const uint16_t id = row[slot];
      // A 0 ends the row, and so does any id above 64. Id 64 has no counter and is passed over,
      // and the scan goes on.
      if (id == 0 || id > kLangSlots) break;
      if (id < kLangSlots) ++counters[id];
    }
  }

  std::array<LangScore, kLangSlots> scores;
  int n = 0;
  for (int id = 0; id < kLangSlots; ++id) {
    if (counters[id] != 0) {
      scores[n++] = {id, static_cast<int32_t>(counters[id]), data.weight(id)};
    }
  }
  // Stable, so scores equal in count and weight keep ascending id order.
  std::stable_sort(scores.begin(), scores.begin() + n, [](const LangScore& a, const LangScore& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.weight < b.weight;
  });

  // Never more than max_results, and never more than the ids that were actually counted.
  const int written = std::min(n, max_results);
  for (int i = 0; i < written; ++i) results[i] = {scores[i].lang_id, scores[i].count};
  return written;
}

}  // namespace kestrin::vexilo
