// String-to-number conversion with the run-time library's rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrin::platform {

// A 32-bit signed integer: optional leading blanks, an optional sign, then
// decimal digits, or hexadecimal ones after "$", "0x" or "x" (a hexadecimal
// value up to FFFFFFFF wraps to negative). Nothing for anything else: an
// empty text, letters, trailing characters, a decimal value out of range.
std::optional<std::int32_t> TryStrToInt(std::string_view aText);

}  // namespace kestrin::platform
