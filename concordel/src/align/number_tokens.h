// Number tokens: the runs of digits (with the letters and punctuation between
// them) that a segment and its translation are expected to share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace concordel {

// The number tokens of text in text order. A run is a maximal stretch of
// letters, punctuation and digits; a run holding a digit yields the units
// from its first digit to its last. "Price:$1,234.50." yields "1,234.50",
// "A4" yields "4", "3 5" yields "3" and "5".
std::vector<std::u16string> ExtractNumberTokens(std::u16string_view text);

// How many source tokens find a partner among the target tokens: each takes
// the first free target token equal to it (exact code-unit equality).
int32_t CountMatches(const std::vector<std::u16string>& source,
                     const std::vector<std::u16string>& target);

// The match verdict for token counts nSrc and nTgt with `matches` partners:
// 0 when neither side has tokens, -1 when only one side has some, when none
// matched or when more than one source token found no partner; otherwise
// `matches`. The target side may keep any number of unmatched tokens.
int32_t JudgeMatches(int32_t nSrc, int32_t nTgt, int32_t matches);

}  // namespace concordel
