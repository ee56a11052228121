/*
 * Implements TVarRec's conversions and Format's single left-to-right scan of the format text.
 * Literal characters are copied as they stand. Each specifier's '-' flag, width, precision and
 * type letter are parsed, and the next argument is taken in order and rendered with snprintf in a
 * 64-bit form. The result is then padded with spaces to the width.
 */
#include "rtl/Format.h"

#include <cinttypes>
#include <cstdio>

namespace kestrin::platform {

std::int64_t TVarRec::AsInt() const {
  switch (FKind) {
    case Kind::Int: return FInt;
    case Kind::UInt:
    case Kind::Pointer: return static_cast<std::int64_t>(FUInt);
    // Float arguments are cast, which truncates toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    case Kind::Float: return static_cast<std::int64_t>(FFloat);
    case Kind::Text: return 0;
  }
  return 0;
}

std::uint64_t TVarRec::AsUInt() const {
  // A negative Int is reinterpreted in two's complement, so -1 prints under %u as
  // 18446744073709551615.
  return FKind == Kind::Int ? static_cast<std::uint64_t>(FInt) : static_cast<std::uint64_t>(AsInt());
}

double TVarRec::AsFloat() const {
  switch (FKind) {
    case Kind::Int: return static_cast<double>(FInt);
    case Kind::UInt:
    case Kind::Pointer: return static_cast<double>(FUInt);
    case Kind::Float: return FFloat;
    case Kind::Text: return 0;
  }
  return 0;
}

std::string TVarRec::AsText() const {
  char buf[64];
  switch (FKind) {
    case Kind::Int: std::snprintf(buf, sizeof buf, "%" PRId64, FInt); return buf;
    case Kind::UInt: std::snprintf(buf, sizeof buf, "%" PRIu64, FUInt); return buf;
    case Kind::Pointer: std::snprintf(buf, sizeof buf, "%016" PRIX64, FUInt); return buf;
    // Plain %g keeps six significant digits. Format's own %g branch uses 15.
    case Kind::Float: std::snprintf(buf, sizeof buf, "%g", FFloat); return buf;
    case Kind::Text: return std::string(FText);
  }
  return {};
}

std::string Format(std::string_view aFormat, std::initializer_list<TVarRec> aArgs) {
  std::string out;
  out.reserve(aFormat.size() + 16 * aArgs.size());
  auto next = aArgs.begin();
  std::size_t i = 0;
  while (i < aFormat.size()) {
    char c = aFormat[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    // "%%" prints one '%' and uses no argument.
    if (i + 1 < aFormat.size() && aFormat[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // %[-][width][.precision]type
    std::size_t j = i + 1;
    bool left = false;
    if (j < aFormat.size() && aFormat[j] == '-') { left = true; ++j; }
    int width = -1, precision = -1;
    while (j < aFormat.size() && aFormat[j] >= '0' && aFormat[j] <= '9') {
      // A width of -1 means none was given; the first digit starts it from 0. It is capped at
      // 4096, so "%99999s" pads to at most 4096 characters.
      width = (width < 0 ? 0 : width) * 10 + (aFormat[j] - '0');
      if (width > 4096) width = 4096;
      ++j;
    }
    if (j < aFormat.size() && aFormat[j] == '.') {
      ++j;
      precision = 0;
      while (j < aFormat.size() && aFormat[j] >= '0' && aFormat[j] <= '9') {
        precision = precision * 10 + (aFormat[j] - '0');
        if (precision > 4096) precision = 4096;
        ++j;
      }
    }
    // "50%" prints as "50%", and a trailing "%-5" is copied as it stands without using an
    // argument.
    if (j >= aFormat.size()) {  // a lone "%..." at the end: copy it
      out.append(aFormat.substr(i));
      break;
    }
    const char type = aFormat[j];
    i = j + 1;
    // With the arguments used up, the specifier is dropped and the scan goes on after it.
    if (next == aArgs.end()) continue;
    const TVarRec& arg = *next++;

    std::string piece;
    char buf[512];
    const bool textArg = arg.GetKind() == TVarRec::Kind::Text;
    switch (type) {
      case 'd': case 'D':
        if (textArg) { piece = arg.AsText(); break; }
        // The default precision of 1 gives at least one digit. A precision sets a minimum digit
        // count, so "%.3d" of 7 gives "007".
        std::snprintf(buf, sizeof buf, "%.*" PRId64, precision < 0 ? 1 : precision, arg.AsInt());
        piece = buf;
        break;
      case 'u': case 'U':
        if (textArg) { piece = arg.AsText(); break; }
        std::snprintf(buf, sizeof buf, "%.*" PRIu64, precision < 0 ? 1 : precision, arg.AsUInt());
        piece = buf;
        break;
      case 'x': case 'X':
        if (textArg) { piece = arg.AsText(); break; }
        std::snprintf(buf, sizeof buf, type == 'x' ? "%.*" PRIx64 : "%.*" PRIX64,
                      precision < 0 ? 1 : precision, arg.AsUInt());
        piece = buf;
        break;
      // n and m print like f with two decimals by default, without grouping or currency symbols.
      case 'f': case 'F': case 'n': case 'N': case 'm': case 'M':
        if (textArg) { piece = arg.AsText(); break; }
        std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 2 : precision, arg.AsFloat());
        piece = buf;
        break;
      case 'e': case 'E':
        if (textArg) { piece = arg.AsText(); break; }
        // Both 'e' and 'E' print an uppercase exponent: "%.2e" of 1234.5 gives "1.23E+03". The
        // default precision is 14 decimals.
        std::snprintf(buf, sizeof buf, "%.*E", precision < 0 ? 14 : precision, arg.AsFloat());
        piece = buf;
        break;
      case 'g': case 'G':
        if (textArg) { piece = arg.AsText(); break; }
        std::snprintf(buf, sizeof buf, "%.*G", precision < 0 ? 15 : precision, arg.AsFloat());
        piece = buf;
        break;
      // Text arguments are not passed through here: AsUInt gives 0 for text, so the result is
      // sixteen zeros.
      case 'p': case 'P':
        std::snprintf(buf, sizeof buf, "%016" PRIX64, arg.AsUInt());
        piece = buf;
        break;
      // Unknown type letters are treated like s. A precision truncates the text, so "%.3s" of
      // "abcdef" gives "abc"; numbers are first turned into text with AsText.
      case 's': case 'S':
      default:
        piece = arg.AsText();
        if (precision >= 0 && piece.size() > static_cast<std::size_t>(precision)) piece.resize(precision);
        break;
    }
    // "%5d" of 42 gives "   42" and "%-5d" gives "42   ". A piece longer than the width is not
    // cut.
    if (width > 0 && piece.size() < static_cast<std::size_t>(width)) {
      std::string pad(width - piece.size(), ' ');
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

}  // namespace kestrin::platform
