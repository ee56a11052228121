// Tokens are split lower-cased with symbols as white space, interned to
// integers, and compared by the classic LCS recurrence kept in two rows, so
// memory stays linear in the token count.
#include "match_rate.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chartables.h"
#include "word_split.h"

namespace kestrin::vexilo {

namespace {

constexpr int kMatchSplitFlags = kSplitLowerCase | kSplitSymbolsAsSpace;

std::size_t Length(const char16_t* text) {
  return std::u16string_view(text).size();
}

// The split of one text and the interned ids of its tokens.
class TokenList {
 public:
  TokenList(const char16_t* text, std::size_t len) {
    // The split never writes more than two units per character (a CJK
    // character and its separator), so a buffer beyond that holds the same
    // output; capping it keeps a huge len from allocating for nothing.
    const std::size_t capacity = std::min(3 * len, 2 * Length(text) + 2);
    buffer_ = std::make_unique<char16_t[]>(capacity + 4);
    const SplitResult split = SplitWords(text, buffer_.get(), std::max<std::size_t>(capacity, 1),
                                         kMatchSplitFlags);
    std::u16string_view all(buffer_.get(), split.length);
    // A buffer without tokens still counts as one empty token.
    std::size_t start = 0;
    while (true) {
      const std::size_t end = all.find(kTokenSeparator, start);
      tokens_.push_back(all.substr(start, end == all.npos ? all.npos : end - start));
      if (end == all.npos) break;
      start = end + 1;
    }
  }

  const std::vector<std::u16string_view>& tokens() const { return tokens_; }

 private:
  std::unique_ptr<char16_t[]> buffer_;
  std::vector<std::u16string_view> tokens_;
};

// Row r holds, for each prefix of b, the best length against the first r
// tokens of a. The cell to the left and the diagonal one ride in registers.
std::size_t LongestCommonSubsequence(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  const std::size_t m = b.size();
  std::vector<uint32_t> prev_row(m + 1, 0), cur_row(m + 1, 0);
  for (uint32_t ta : a) {
    const uint32_t* prev = prev_row.data();
    uint32_t* cur = cur_row.data();
    uint32_t left = 0;
    for (std::size_t j = 0; j < m; ++j) {
      const uint32_t up = prev[j + 1];
      left = ta == b[j] ? prev[j] + 1 : std::max(up, left);
      cur[j + 1] = left;
    }
    std::swap(prev_row, cur_row);
  }
  return prev_row[m];
}

// True when the texts hold the same characters once white space is skipped
// on both sides, up to the end of the shorter one.
bool SameApartFromSpace(const char16_t* a, const char16_t* b) {
  while (true) {
    while (*a != 0 && CharTypeTable[*a] == kClassSpace) ++a;
    while (*b != 0 && CharTypeTable[*b] == kClassSpace) ++b;
    if (*a == 0 || *b == 0) return true;
    if (*a != *b) return false;
    ++a;
    ++b;
  }
}

}  // namespace

int MatchRate(const char16_t* text1, std::size_t len1, const char16_t* text2, std::size_t len2) {
  const TokenList list_a(text1, len1);
  const TokenList list_b(text2, len2);

  std::unordered_map<std::u16string_view, uint32_t> ids;
  ids.reserve(list_a.tokens().size() + list_b.tokens().size());
  auto intern = [&ids](const std::vector<std::u16string_view>& tokens) {
    std::vector<uint32_t> out;
    out.reserve(tokens.size());
    for (std::u16string_view t : tokens) {
      out.push_back(ids.try_emplace(t, static_cast<uint32_t>(ids.size())).first->second);
    }
    return out;
  };
  const std::vector<uint32_t> a = intern(list_a.tokens());
  const std::vector<uint32_t> b = intern(list_b.tokens());

  const std::size_t common = LongestCommonSubsequence(a, b);
  // The product in double precision, truncated: 29 common of 100 gives 57.
  int rate = static_cast<int>(2.0 * static_cast<double>(common) /
                              static_cast<double>(a.size() + b.size()) * 100.0);
  if (rate == 100) {
    if (!SameApartFromSpace(text1, text2)) rate = 99;
  } else if (rate == 99) {
    rate = 98;
  }
  return rate;
}

}  // namespace kestrin::vexilo
