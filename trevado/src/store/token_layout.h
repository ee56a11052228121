// The tokens of a text laid out for backward maximum matching: joined without
// their separators in UTF-16 and in UTF-8, with a map between the two and
// prefix hashes, so that any run of tokens is a byte range found in O(1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace double_array_trie {

// Units [first, last) of the joined tokens.
using UnitRange = std::pair<std::size_t, std::size_t>;

class TokenLayout {
 public:
  // token_text: tokens separated by U+FFFF, as the tokenizer writes them.
  explicit TokenLayout(const std::u16string& token_text);

  std::size_t token_count() const { return starts_.size() - 1; }

  // Tokens [k, m) without white space at either end.
  UnitRange trimmed(std::size_t k, std::size_t m) const;

  // The UTF-8 of all tokens, and where unit `unit` starts in it.
  const char* utf8_data() const { return bytes_.data(); }
  std::size_t utf8_offset(std::size_t unit) const { return offsets_[unit]; }
  std::string_view utf8(UnitRange range) const;
  // A hash of utf8(range), in O(1).
  uint64_t hash(UnitRange range) const;

 private:
  void encode();
  // Writes the UTF-8 of c at out; returns its length (4 at most).
  static std::size_t put_utf8(uint32_t c, char* out);

  std::u16string units_;
  std::vector<std::size_t> starts_;  // where each token starts, and the end
  // For each token boundary b: lead_[b], the first unit at or after
  // starts_[b] that is not white space (or the end); trail_[b], the end of
  // the last unit before starts_[b] that is not (or 0).
  std::vector<std::size_t> lead_, trail_;
  std::string bytes_;
  std::vector<std::size_t> offsets_;  // UTF-8 offset of each unit, and the end
  std::vector<uint64_t> prefix_hash_, powers_;
};

// The text's tokens, trimmed, for "is this candidate one of the tokens": an
// open-addressing table of their distinct byte strings with their hashes;
// a candidate whose hash matches is confirmed byte for byte.
class TokenSet {
 public:
  explicit TokenSet(const TokenLayout& layout);

  // Bytes of the longest token: no longer candidate can be one.
  std::size_t longest() const { return longest_; }
  bool contains(UnitRange range) const;

 private:
  const TokenLayout& layout_;
  std::vector<std::pair<uint64_t, std::string_view>> table_;
  std::size_t longest_ = 0;
};

}  // namespace double_array_trie
