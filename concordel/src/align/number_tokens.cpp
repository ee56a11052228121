/*
 * Scans text unit by unit with GetCharType to cut number tokens, pairs source and target tokens
 * greedily, and turns the counts into a verdict.
 */
#include "align/number_tokens.h"

#include <cstdlib>

#include "rules/char_class.h"
#include "vexilo.h"

namespace concordel {

std::vector<std::u16string> ExtractNumberTokens(std::u16string_view text) {
  std::vector<std::u16string> tokens;
  // Positions of the first and last digit of the current run; -1 for none.
  size_t firstDigit = 0, lastDigit = 0;
  bool hasDigit = false;
  auto endRun = [&] {
    // Only the span between the run's first and last digit is kept, trimming letters and symbols
    // at its edges.
    if (hasDigit) tokens.emplace_back(text.substr(firstDigit, lastDigit - firstDigit + 1));
    hasDigit = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    int32_t cls = GetCharType(text[i]);
    if (cls == kClassDigit) {
      if (!hasDigit) firstDigit = i;
      hasDigit = true;
      lastDigit = i;
    } else if (cls != kClassLetter && cls != kClassSymbol) {
      endRun();
    }
  }
  endRun();
  return tokens;
}

int32_t CountMatches(const std::vector<std::u16string>& source,
                     const std::vector<std::u16string>& target) {
  // Marks paired targets so each pairs at most once.
  std::vector<bool> taken(target.size(), false);
  int32_t count = 0;
  for (const std::u16string& s : source) {
    for (size_t j = 0; j < target.size(); ++j) {
      if (!taken[j] && target[j] == s) {
        taken[j] = true;
        ++count;
        break;
      }
    }
  }
  return count;
}

int32_t JudgeMatches(int32_t nSrc, int32_t nTgt, int32_t matches) {
  if (nSrc == 0) return nTgt == 0 ? 0 : -1;
  if (nTgt == 0) return -1;
  if (matches == 0) return -1;
  // With nSrc 3, 1 match leaves 2 unmatched and is rejected; 2 matches are accepted.
  if (std::abs(nSrc - matches) > 1) return -1;
  return matches;
}

}  // namespace concordel
