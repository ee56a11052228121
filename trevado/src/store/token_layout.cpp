/*
 * Lays out a token text whose tokens are separated by kTokenSeparator for range queries. The
 * separators are dropped from units_, starts_ keeps the token bounds, and lead_ and trail_ let
 * trimmed give the white-space-trimmed span of tokens k to m-1 in constant time. encode converts
 * the units to UTF-8 once, with per-unit byte offsets and prefix hashes, so utf8 and hash of a
 * range copy nothing. TokenSet holds a reference to its layout and stores each trimmed single
 * token in an open-addressing table that contains checks ranges against.
 */
#include "store/token_layout.h"

#include <algorithm>

#include "store/normalize.h"

namespace double_array_trie {
namespace {

// The white-space test of the trimming, fixed rather than taken from the
// locale so that results never depend on the environment.
bool is_wide_space(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

TokenLayout::TokenLayout(const std::u16string& token_text) {
  units_.reserve(token_text.size());
  starts_.reserve(token_text.size() / 2 + 2);
  // Token k spans units [starts_[k], starts_[k+1]); with "ab", separator, "c" the units are "abc"
  // and starts_ ends up 0, 2, 3.
  starts_.push_back(0);
  for (char16_t c : token_text) {
    if (c == kTokenSeparator) {
      starts_.push_back(units_.size());
    } else {
      units_.push_back(c);
    }
  }
  starts_.push_back(units_.size());
  const std::size_t n = token_count();
  lead_.assign(n + 1, units_.size());
  // Filled backward so lead_[k+1] is ready: a token that is all white space takes the next token's
  // first non-space unit, and lead_[n] is the end.
  for (std::size_t k = n; k-- > 0;) {
    std::size_t i = starts_[k];
    while (i < starts_[k + 1] && is_wide_space(units_[i])) ++i;
    lead_[k] = i < starts_[k + 1] ? i : lead_[k + 1];
  }
  trail_.assign(n + 1, 0);
  // trail_[m] is one past the last non-space unit before starts_[m], falling back to earlier
  // tokens; for " a", "b " lead_ is 1, 2, 4 and trail_ is 0, 2, 3.
  for (std::size_t m = 1; m <= n; ++m) {
    std::size_t e = starts_[m];
    while (e > starts_[m - 1] && is_wide_space(units_[e - 1])) --e;
    trail_[m] = e > starts_[m - 1] ? e : trail_[m - 1];
  }
  encode();
}

// The same range as skipping white space from both ends of
// [starts_[k], starts_[m]), read from the tables.
UnitRange TokenLayout::trimmed(std::size_t k, std::size_t m) const {
  // The min and max turn an all-space span into an empty range; for " a", "b ", trimmed(0, 2) is
  // {1, 3}, which is "ab".
  const std::size_t first = std::min(lead_[k], starts_[m]);
  return {first, std::max(trail_[m], first)};
}

std::string_view TokenLayout::utf8(UnitRange range) const {
  const std::size_t begin = offsets_[range.first], end = offsets_[range.second];
  return std::string_view(bytes_).substr(begin, end - begin);
}

uint64_t TokenLayout::hash(UnitRange range) const {
  const std::size_t begin = offsets_[range.first], end = offsets_[range.second];
  // Unsigned wrap-around makes this the hash of the range's bytes alone, modulo 2^64: for "ab",
  // prefix_hash_[2] - 97 * kBase is 98.
  return prefix_hash_[end] - prefix_hash_[begin] * powers_[end - begin];
}

// A surrogate pair is encoded at its first unit; unpaired surrogates are
// dropped, as the UTF-8 conversion does. Written through a pointer into
// buffers of the largest size: this runs once per text searched.
void TokenLayout::encode() {
  const std::size_t n = units_.size();
  offsets_.resize(n + 1);
  bytes_.resize(n * 3);
  char* const out = bytes_.data();
  std::size_t length = 0;
  for (std::size_t i = 0; i < n; ++i) {
    offsets_[i] = length;
    uint32_t c = units_[i];
    if (c < 0x80) {
      out[length++] = static_cast<char>(c);
      continue;
    }
    if (is_high_surrogate(units_[i]) && i + 1 < n && is_low_surrogate(units_[i + 1])) {
      // For D83D DE00 this gives 0x1F600; offsets_ of the low half points past the four bytes
      // written for the pair.
      c = 0x10000 + ((c - 0xD800) << 10) + (units_[i + 1] - 0xDC00u);
      offsets_[i + 1] = length + 4;
      ++i;
    } else if (is_high_surrogate(units_[i]) || is_low_surrogate(units_[i])) {
      continue;
    }
    length += put_utf8(c, out + length);
  }
  offsets_[n] = length;
  bytes_.resize(length);
  constexpr uint64_t kBase = 1'000'003;
  prefix_hash_.resize(length + 1);
  powers_.resize(length + 1);
  prefix_hash_[0] = 0;
  powers_[0] = 1;
  for (std::size_t i = 0; i < length; ++i) {
    prefix_hash_[i + 1] = prefix_hash_[i] * kBase + static_cast<unsigned char>(out[i]);
    powers_[i + 1] = powers_[i] * kBase;
  }
}

std::size_t TokenLayout::put_utf8(uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | c >> 6);
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | c >> 12);
    out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | c >> 18);
  out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

TokenSet::TokenSet(const TokenLayout& layout) : layout_(layout) {
  std::size_t size = 16;
  while (size < 2 * layout.token_count()) size *= 2;
  table_.assign(size, {0, {}});
  for (std::size_t i = 0; i < layout.token_count(); ++i) {
    const UnitRange range = layout.trimmed(i, i + 1);
    const uint64_t hash = layout.hash(range) | 1;  // 0 marks an empty slot
    const std::string_view bytes = layout.utf8(range);
    longest_ = std::max(longest_, bytes.size());
    std::size_t slot = hash & (size - 1);
    while (table_[slot].first != 0 && !(table_[slot].first == hash && table_[slot].second == bytes)) {
      slot = (slot + 1) & (size - 1);
    }
    table_[slot] = {hash, bytes};
  }
}

bool TokenSet::contains(UnitRange range) const {
  const uint64_t hash = layout_.hash(range) | 1;
  const std::size_t mask = table_.size() - 1;
  for (std::size_t slot = hash & mask; table_[slot].first != 0; slot = (slot + 1) & mask) {
    // The byte compare rules out hash collisions; the first empty slot ends the search.
    if (table_[slot].first == hash && table_[slot].second == layout_.utf8(range)) return true;
  }
  return false;
}

}  // namespace double_array_trie
