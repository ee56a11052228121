// How alike two texts are, 0 to 100, from the longest common subsequence of
// their word tokens.
#pragma once

#include <cstddef>

namespace kestrin::vexilo {

// len1 and len2 bound the split of each text (3 units per character); the
// texts are read up to their NUL. 100 means the same tokens and the same
// characters apart from white space; 99 the same tokens otherwise (case,
// punctuation); a computed 99 is reported as 98.
// REQUIRES: text1 and text2 non-null, len1 and len2 >= 1.
int MatchRate(const char16_t* text1, std::size_t len1, const char16_t* text2, std::size_t len2);

}  // namespace kestrin::vexilo
