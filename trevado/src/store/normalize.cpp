// Term normalisation and the term tokenizer. The tokenizer is the common
// word splitter with lower-casing and "keep one space after a token followed
// by white space", so that multi-word keys such as "new york" match the
// stretch "New   York" of a text.
#include "store/normalize.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "chartables.h"
#include "utf.h"

namespace double_array_trie {
namespace {

constexpr int kTokenizeFlags = kestrin::kSplitLowerCase | kestrin::kSplitKeepSpace;

char16_t lower_unit(char16_t c) {
  if (c == kTokenSeparator || kestrin::CharTypeTable[c] == kestrin::kClassSymbol) return c;
  return kestrin::LowerCloseMap[c];
}

// lower_unit of every ASCII unit, which stays ASCII, so that ASCII text is
// normalised byte by byte; -1 where the table says otherwise.
const std::array<int8_t, 128> kAsciiLower = [] {
  std::array<int8_t, 128> table{};
  for (int c = 0; c < 128; ++c) {
    const char16_t lower = lower_unit(static_cast<char16_t>(c));
    table[c] = lower < 0x80 ? static_cast<int8_t>(lower) : int8_t{-1};
  }
  return table;
}();

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Writes the UTF-8 of the scalar value v at to; returns the bytes written.
std::size_t put_utf8(char* to, char32_t v) {
  if (v < 0x80) {
    to[0] = static_cast<char>(v);
    return 1;
  }
  if (v < 0x800) {
    to[0] = static_cast<char>(0xC0 | (v >> 6));
    to[1] = static_cast<char>(0x80 | (v & 0x3F));
    return 2;
  }
  if (v < 0x10000) {
    to[0] = static_cast<char>(0xE0 | (v >> 12));
    to[1] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    to[2] = static_cast<char>(0x80 | (v & 0x3F));
    return 3;
  }
  to[0] = static_cast<char>(0xF0 | (v >> 18));
  to[1] = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
  to[2] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
  to[3] = static_cast<char>(0x80 | (v & 0x3F));
  return 4;
}

// UTF-8 -> UTF-16 -> lower_unit -> UTF-8 in one pass, without the UTF-16:
// ASCII bytes through the table, other sequences decoded, dropped by the
// rules of Utf8ToUtf16Dropping, lower-cased when in the BMP and encoded
// again. The UTF-16 decoded that way holds only whole surrogate pairs, which
// lower_unit keeps, so Utf16ToUtf8Dropping would drop nothing. Returns the
// bytes written at begin, which has room for 1.5 times the text (a sequence
// grows by half at most: two bytes may lower-case to a character of three);
// nothing where the tables would make the round trip differ from that (a
// lower case that is a surrogate, or not ASCII for an ASCII unit), and the
// caller then takes the round trip itself.
std::optional<std::size_t> normalize_direct(std::string_view text, char* const begin) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const std::size_t n = text.size();
  char* to = begin;
  std::size_t i = 0;
  for (;;) {
    // Runs of ASCII, the common case, one table lookup a byte.
    while (i < n && s[i] < 0x80) {
      const int8_t lower = kAsciiLower[s[i++]];
      if (lower < 0) return std::nullopt;
      *to++ = static_cast<char>(lower);
    }
    if (i == n) break;
    const uint8_t lead = s[i++];
    const int trail = lead < 0xC2 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead <= 0xF4 ? 3 : -1;
    if (trail < 0) continue;  // a stray trail byte or a lead byte no scalar value has
    char32_t v = lead & ((1u << (6 - trail)) - 1);
    bool ok = true;
    for (int k = 0; k < trail && ok; ++k) {
      if (i == n) return static_cast<std::size_t>(to - begin);  // cut off: the rest is dropped
      const uint8_t b = s[i++];
      ok = b >= 0x80 && b <= 0xBF;
      v = (v << 6) | (b & 0x3F);
    }
    // Ill-formed (the byte that broke it goes too), a surrogate, beyond
    // U+10FFFF or overlong: dropped.
    const int length = v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
    if (!ok || v > 0x10FFFF || is_surrogate(v) || length != trail + 1) continue;
    if (v < 0x10000) {
      const char16_t lower = lower_unit(static_cast<char16_t>(v));
      if (is_surrogate(lower)) return std::nullopt;
      to += put_utf8(to, lower);
    } else {
      const char32_t w = v - 0x10000;
      const auto high = static_cast<char16_t>(0xD800 | (w >> 10));
      const auto low = static_cast<char16_t>(0xDC00 | (w & 0x3FF));
      if (lower_unit(high) != high || lower_unit(low) != low) return std::nullopt;
      to += put_utf8(to, v);
    }
  }
  return static_cast<std::size_t>(to - begin);
}

std::string normalize_through_utf16(std::string_view text) {
  std::u16string wide = kestrin::utf::Utf8ToUtf16Dropping(text);
  normalize_units(wide);
  return kestrin::utf::Utf16ToUtf8Dropping(wide);
}

}  // namespace

int dict_normalize(char16_t* text) {
  if (text == nullptr) return -1;
  for (; *text != 0; ++text) *text = lower_unit(*text);
  return 0;
}

void normalize_units(std::u16string& text) {
  for (char16_t& c : text) c = lower_unit(c);
}

std::string normalize_utf8(std::string_view text) {
  std::string out;
  normalize_utf8(text, out);
  return out;
}

void normalize_utf8(std::string_view text, std::string& out) {
  out.resize(text.size() + text.size() / 2);
  if (const auto n = normalize_direct(text, out.data())) {
    out.resize(*n);
  } else {
    out = normalize_through_utf16(text);
  }
}

std::size_t normalize_utf8(std::string_view text, char* out) {
  if (const auto n = normalize_direct(text, out)) return *n;
  const std::string trip = normalize_through_utf16(text);
  std::memcpy(out, trip.data(), trip.size());
  return trip.size();
}

std::u16string normalize_to_units(std::string_view text) {
  std::u16string wide = kestrin::utf::Utf8ToUtf16Dropping(text);
  normalize_units(wide);
  // The trip through UTF-8 changes nothing but surrogates, so it is only
  // taken when the text holds one.
  if (std::any_of(wide.begin(), wide.end(), [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; })) {
    wide = kestrin::utf::Utf8ToUtf16Dropping(kestrin::utf::Utf16ToUtf8Dropping(wide));
  }
  if (const std::size_t nul = wide.find(char16_t{0}); nul != wide.npos) wide.resize(nul);
  return wide;
}

std::u16string tokenize(std::u16string_view text) {
  if (std::size_t nul = text.find(char16_t{0}); nul != text.npos) text = text.substr(0, nul);
  return tokenize(std::u16string(text));
}

std::u16string tokenize(const std::u16string& text) {
  if (text.find(char16_t{0}) != text.npos) return tokenize(std::u16string_view(text));
  // The splitter writes into a buffer of the full capacity; one per thread
  // saves clearing and allocating it on every call.
  thread_local std::u16string buffer(kTokenBufferUnits, u'\0');
  const kestrin::SplitResult split =
      kestrin::SplitWords(text.c_str(), buffer.data(), buffer.size(), kTokenizeFlags);
  return buffer.substr(0, split.length);
}

int dict_tokenize(const char16_t* text, char16_t* out) {
  if (text == nullptr || out == nullptr || *text == 0) {
    if (out != nullptr && text != nullptr) out[0] = 0;
    return 0;
  }
  return static_cast<int>(
      kestrin::SplitWords(text, out, kTokenBufferUnits, kTokenizeFlags).separators);
}

}  // namespace double_array_trie
