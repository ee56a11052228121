// A text's word tokens joined by single spaces.
#pragma once

#include <cstddef>

namespace kestrin::vexilo {

// Splits text into out (capacity units, NUL included) with the split flags
// and turns the separators into spaces. Returns the units before the NUL.
// REQUIRES: text and out non-null, capacity >= 2.
std::size_t FilterText(const char16_t* text, char16_t* out, std::size_t capacity, int flags);

}  // namespace kestrin::vexilo
