/*
 * Parses in one pass: leading blanks and tabs, a sign, a hexadecimal prefix, then digits. The
 * digits are summed in 64 bits and checked against the 32-bit unsigned bound after each one. The
 * sign is applied last, with separate range rules for hexadecimal and decimal.
 */
#include "rtl/StrUtils.h"

namespace kestrin::platform {

std::optional<std::int32_t> TryStrToInt(std::string_view aText) {
  std::size_t i = 0;
  while (i < aText.size() && (aText[i] == ' ' || aText[i] == '\t')) ++i;
  bool negative = false;
  if (i < aText.size() && (aText[i] == '+' || aText[i] == '-')) negative = aText[i++] == '-';
  bool hex = false;
  if (i < aText.size() && aText[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < aText.size() && aText[i] == '0' && (aText[i + 1] == 'x' || aText[i + 1] == 'X')) {
    hex = true;
    i += 2;
  } else if (i < aText.size() && (aText[i] == 'x' || aText[i] == 'X')) {
    hex = true;
    ++i;
  }
  // Text that ends after the blanks, sign or prefix is rejected: "", "-", "$" and "0x".
  if (i >= aText.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; i < aText.size(); ++i) {
    const char c = aText[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Checking after every digit stops the sum long before it could overflow 64 bits.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  if (hex) {
    // "$FFFFFFFF" gives -1. A sign negates the wrapped value, so "-$1" gives -1 and "-$FFFFFFFF"
    // gives 1.
    auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v)) : v;
  }
  if (negative) {
    // "-2147483648" is accepted, while "2147483648" is rejected below.
    if (value > 2147483648ull) return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
  }
  if (value > 2147483647ull) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace kestrin::platform
