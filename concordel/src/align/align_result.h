// AlignResult: the one buffer an alignment hands to its caller.
//
// For pairs 1..P: the source text, U+FFFF, the target text, then U+000A
// after every pair but the last and U+0000 after the last. Its length is
// L = C + 2P units, C being the units of all texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace concordel {

// Allocates and fills the buffer for the pairs (srcTexts[i], tgtTexts[i]),
// whose texts hold `units` code units in all, and stores it in *result.
// Returns L; -1 with *result null when the buffer cannot be allocated, L
// does not fit an int32, or the texts do not come out at `units` (an
// inconsistent caller). REQUIRES: the two lists have the same length.
int32_t BuildAlignResult(const std::vector<std::u16string>& srcTexts,
                         const std::vector<std::u16string>& tgtTexts, int64_t units,
                         char16_t** result);

// Frees a buffer made by BuildAlignResult.
void FreeAlignResult(char16_t* buffer);

}  // namespace concordel
