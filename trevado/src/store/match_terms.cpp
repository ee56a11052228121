// Backward maximum matching of dictionary terms over the tokens of a text.
//
// The remaining tokens are tried whole, then ever shorter suffixes of them;
// the longest suffix found is recorded and removed, and an unmatched last
// token is recorded as unknown (-1) and removed. Discovery therefore runs
// from the end of the text to its start, and the output, its reverse, is in
// text order with each distinct term at its last occurrence.
//
// The number of candidates grows with the square of the number of tokens, so
// none is built or walked on its own. The tokens are laid out once without
// their separators, in UTF-16 and in UTF-8 with a map between the two. All
// candidates that start at token k are prefixes of one another, so one walk
// of the trie from token k answers them all (CandidateFinder) and stops where
// no key goes on. Comparing a candidate with the text's tokens goes through
// prefix hashes for the same reason.
#include <algorithm>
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

  // The UTF-8 of all tokens, and where the UTF-16 unit `unit` starts in it.
  const char* utf8_data() const { return bytes_.data(); }
  std::size_t utf8_offset(std::size_t unit) const { return offsets_[unit]; }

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

// The text's tokens, trimmed, for "is this candidate one of the tokens":
// an open-addressing table of their hashes answers most candidates, a sorted
// list confirms the rest byte for byte.
class TokenSet {
 public:
  explicit TokenSet(const TokenLayout& layout) : layout_(layout) {
    std::size_t size = 16;
    while (size < 2 * layout.token_count()) size *= 2;
    table_.assign(size, 0);
    for (std::size_t i = 0; i < layout.token_count(); ++i) {
      const auto range = layout.trimmed(i, i + 1);
      const uint64_t hash = layout.hash(range) | 1;  // 0 marks an empty slot
      tokens_.emplace_back(hash, layout.utf8(range));
      longest_ = std::max(longest_, layout.utf8(range).size());
      std::size_t slot = hash & (size - 1);
      while (table_[slot] != 0 && table_[slot] != hash) slot = (slot + 1) & (size - 1);
      table_[slot] = hash;
    }
    std::sort(tokens_.begin(), tokens_.end());
  }

  // Bytes of the longest token: no longer candidate can be one.
  std::size_t longest() const { return longest_; }

  bool contains(std::pair<std::size_t, std::size_t> range) const {
    const uint64_t hash = layout_.hash(range) | 1;
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = hash & mask;
    while (table_[slot] != hash) {
      if (table_[slot] == 0) return false;
      slot = (slot + 1) & mask;
    }
    const std::string_view bytes = layout_.utf8(range);
    auto first = std::lower_bound(tokens_.begin(), tokens_.end(),
                                  std::pair<uint64_t, std::string_view>(hash, {}));
    for (; first != tokens_.end() && first->first == hash; ++first) {
      if (first->second == bytes) return true;
    }
    return false;
  }

 private:
  const TokenLayout& layout_;
  std::vector<uint64_t> table_;
  std::vector<std::pair<uint64_t, std::string_view>> tokens_;
  std::size_t longest_ = 0;
};

// For every end c, the starts k whose candidate tokens [k, c) is a key, in
// ascending order, with the key's value. All candidates that start at token
// k are prefixes of one another, so one walk of the trie from k finds them
// all, and it stops where no key goes on.
std::vector<std::vector<std::pair<std::size_t, int32_t>>> keys_by_end(const Trie* trie,
                                                                      const TokenLayout& layout) {
  const std::size_t n = layout.token_count();
  std::vector<std::vector<std::pair<std::size_t, int32_t>>> ends(n + 1);
  if (trie == nullptr) return ends;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t from = 0, pos = std::string::npos;
    for (std::size_t c = k + 1; c <= n; ++c) {
      const auto range = layout.trimmed(k, c);
      if (range.first == range.second) continue;
      if (pos == std::string::npos) pos = layout.utf8_offset(range.first);
      int32_t value = -1;
      const std::size_t end = layout.utf8_offset(range.second);
      if (!trie_walk(*trie, layout.utf8_data(), end, from, pos, value)) break;
      if (value >= 0) ends[c].emplace_back(k, value);
    }
  }
  return ends;
}

// The smallest k in [first, last] for which pred holds; pred must be false
// up to some k and true from there on, and true at last.
template <typename Pred>
std::size_t first_true(std::size_t first, std::size_t last, Pred pred) {
  while (first < last) {
    const std::size_t mid = first + (last - first) / 2;
    if (pred(mid)) {
      last = mid;
    } else {
      first = mid + 1;
    }
  }
  return first;
}

}  // namespace

std::vector<MatchedTerm> datrie_wrapper_imp::match_terms(std::string_view text) const {
  const TokenLayout layout(tokenize(utf8_to_utf16(text)));
  const TokenSet tokens_of_text(layout);
  auto trie = tries_.find(get_trie_id({}));
  const auto keys_ending_at =
      keys_by_end(trie == tries_.end() ? nullptr : trie->second.get(), layout);

  std::vector<MatchedTerm> discovered;
  std::unordered_set<std::string_view> recorded;
  auto record = [&](std::string_view term, int32_t value) {
    if (recorded.insert(term).second) discovered.push_back({std::string(term), value});
  };

  // With tokens [0, count) left, the candidates are the suffixes [k, count)
  // for k = 0, 1, 2 ...: each is recorded as unknown when it equals a token
  // of the text; the walk ends at the first k whose candidate is a key
  // (recorded, tokens from k removed) or has at most one unit (the last
  // token removed), whichever comes first. Candidates only get shorter as k
  // grows, so the two ends are found by bisection and only the candidates
  // short enough to be a token are compared.
  std::size_t count = layout.token_count();
  while (count > 0) {
    const auto& keys = keys_ending_at[count];
    if (!keys.empty() && keys.front().first == 0) {
      record(layout.utf8(layout.trimmed(0, count)), keys.front().second);
      count = 0;
      continue;
    }
    const std::size_t key_start = keys.empty() ? count + 1 : keys.front().first;
    const std::size_t short_start = first_true(0, count, [&](std::size_t k) {
      const auto range = layout.trimmed(k, count);
      return range.second - range.first <= 1;
    });
    const std::size_t stop = std::min(short_start, key_start - 1);
    const std::size_t token_sized = first_true(0, count, [&](std::size_t k) {
      return layout.utf8(layout.trimmed(k, count)).size() <= tokens_of_text.longest();
    });
    for (std::size_t k = token_sized; k <= stop; ++k) {
      const auto candidate = layout.trimmed(k, count);
      if (candidate.first < candidate.second && tokens_of_text.contains(candidate)) {
        record(layout.utf8(candidate), -1);
      }
    }
    if (short_start <= stop) {
      --count;
    } else {
      record(layout.utf8(layout.trimmed(key_start, count)), keys.front().second);
      count = key_start;
    }
  }
  std::reverse(discovered.begin(), discovered.end());
  return discovered;
}

}  // namespace double_array_trie
