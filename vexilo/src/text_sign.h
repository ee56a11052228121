// A text's MD5 signature as upper-case hexadecimal.
#pragma once

#include <cstddef>

namespace kestrin::vexilo {

inline constexpr int kSignFiltered = 1;  // sign the filtered text

// Digests the text's UTF-16 units (little-endian), or with mode
// kSignFiltered its filtered form, and writes two hex digits per digest byte
// while fewer than capacity - 4 units are written, then a NUL. Returns false
// (with an empty sign) only when the digest cannot be computed.
// REQUIRES: text and sign non-null, capacity >= 1.
bool SignText(const char16_t* text, char16_t* sign, std::size_t capacity, int mode,
              int filter_flags);

}  // namespace kestrin::vexilo
