// Backward maximum matching of dictionary terms over the tokens of a text.
//
// The remaining tokens are tried whole, then ever shorter suffixes of them;
// the longest suffix found is recorded and removed, and an unmatched last
// token is recorded as unknown (-1) and removed. Discovery therefore runs
// from the end of the text to its start, and the output, its reverse, is in
// text order with each distinct term at its last occurrence.
//
// Candidates are never built by concatenation: the tokens are laid out once
// without their separators, in UTF-16 and in UTF-8 with a map between the
// two, so a candidate is a byte range whose trie walk stops at the first byte
// no key continues with. Comparing a candidate with the text's tokens goes
// through prefix hashes for the same reason: the number of candidates grows
// with the square of the number of tokens.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "store/datrie_wrapper_imp.h"
#include "store/normalize.h"
#include "store/utf_convert.h"

namespace double_array_trie {
namespace {

bool is_wide_space(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The tokens of a text, joined without separators.
class TokenLayout {
 public:
  explicit TokenLayout(const std::u16string& token_text) {
    starts_.push_back(0);
    for (char16_t c : token_text) {
      if (c == kTokenSeparator) {
        starts_.push_back(units_.size());
      } else {
        units_.push_back(c);
      }
    }
    starts_.push_back(units_.size());
    encode();
  }

  std::size_t token_count() const { return starts_.size() - 1; }

  // Units [first, last) of tokens [k, m), without white space at either end.
  std::pair<std::size_t, std::size_t> trimmed(std::size_t k, std::size_t m) const {
    std::size_t first = starts_[k], last = starts_[m];
    while (first < last && is_wide_space(units_[first])) ++first;
    while (last > first && is_wide_space(units_[last - 1])) --last;
    return {first, last};
  }

  std::string_view utf8(std::pair<std::size_t, std::size_t> range) const {
    const std::size_t begin = offsets_[range.first], end = offsets_[range.second];
    return std::string_view(bytes_).substr(begin, end - begin);
  }

  uint64_t hash(std::pair<std::size_t, std::size_t> range) const {
    const std::size_t begin = offsets_[range.first], end = offsets_[range.second];
    return prefix_hash_[end] - prefix_hash_[begin] * powers_[end - begin];
  }

 private:
  // UTF-8 of the units; offsets_[i] is where unit i starts. A surrogate pair
  // is encoded at its first unit; unpaired surrogates are dropped.
  void encode() {
    offsets_.reserve(units_.size() + 1);
    bytes_.reserve(units_.size() * 3);
    for (std::size_t i = 0; i < units_.size(); ++i) {
      offsets_.push_back(bytes_.size());
      uint32_t c = units_[i];
      if (is_high_surrogate(units_[i]) && i + 1 < units_.size() &&
          is_low_surrogate(units_[i + 1])) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units_[i + 1] - 0xDC00u);
        offsets_.push_back(bytes_.size() + 4);
        ++i;
      } else if (is_high_surrogate(units_[i]) || is_low_surrogate(units_[i])) {
        continue;
      }
      append_utf8(c);
    }
    offsets_.push_back(bytes_.size());
    constexpr uint64_t kBase = 1'000'003;
    prefix_hash_.assign(bytes_.size() + 1, 0);
    powers_.assign(bytes_.size() + 1, 1);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
      prefix_hash_[i + 1] = prefix_hash_[i] * kBase + static_cast<unsigned char>(bytes_[i]);
      powers_[i + 1] = powers_[i] * kBase;
    }
  }

  void append_utf8(uint32_t c) {
    if (c < 0x80) {
      bytes_ += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes_ += static_cast<char>(0xC0 | c >> 6);
      bytes_ += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes_ += static_cast<char>(0xE0 | c >> 12);
      bytes_ += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes_ += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes_ += static_cast<char>(0xF0 | c >> 18);
      bytes_ += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      bytes_ += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      bytes_ += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  std::u16string units_;
  std::vector<std::size_t> starts_;
  std::string bytes_;
  std::vector<std::size_t> offsets_;
  std::vector<uint64_t> prefix_hash_, powers_;
};

// The text's tokens, trimmed, for "is this candidate one of the tokens".
class TokenSet {
 public:
  explicit TokenSet(const TokenLayout& layout) : layout_(layout) {
    for (std::size_t i = 0; i < layout.token_count(); ++i) {
      const auto range = layout.trimmed(i, i + 1);
      const std::string_view bytes = layout.utf8(range);
      longest_ = std::max(longest_, bytes.size());
      by_hash_.emplace(layout.hash(range), bytes);
    }
  }

  bool contains(std::pair<std::size_t, std::size_t> range) const {
    const std::string_view bytes = layout_.utf8(range);
    if (bytes.size() > longest_) return false;
    auto [first, last] = by_hash_.equal_range(layout_.hash(range));
    return std::any_of(first, last, [&](const auto& entry) { return entry.second == bytes; });
  }

 private:
  const TokenLayout& layout_;
  std::size_t longest_ = 0;
  std::unordered_multimap<uint64_t, std::string_view> by_hash_;
};

}  // namespace

std::vector<MatchedTerm> datrie_wrapper_imp::match_terms(std::string_view text) const {
  const TokenLayout layout(tokenize(utf8_to_utf16(text)));
  const TokenSet tokens_of_text(layout);

  std::vector<MatchedTerm> discovered;
  std::unordered_set<std::string_view> recorded;
  auto record = [&](std::string_view term, int32_t value) {
    if (recorded.insert(term).second) discovered.push_back({std::string(term), value});
  };

  std::size_t count = layout.token_count();  // tokens [0, count) remain
  while (count > 0) {
    auto candidate = layout.trimmed(0, count);
    int32_t value = find_term(layout.utf8(candidate));
    if (value >= 0) {
      record(layout.utf8(candidate), value);
      count = 0;
      continue;
    }
    for (std::size_t k = 0;;) {
      if (candidate.first < candidate.second && tokens_of_text.contains(candidate)) {
        record(layout.utf8(candidate), -1);
      }
      if (candidate.second - candidate.first <= 1) {
        --count;
        break;
      }
      ++k;
      candidate = layout.trimmed(k, count);
      value = find_term(layout.utf8(candidate));
      if (value >= 0) {
        record(layout.utf8(candidate), value);
        count = k;
        break;
      }
    }
  }
  std::reverse(discovered.begin(), discovered.end());
  return discovered;
}

}  // namespace double_array_trie
