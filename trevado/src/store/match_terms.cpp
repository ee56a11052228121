// Backward maximum matching of dictionary terms over the tokens of a text.
//
// The remaining tokens are tried whole, then ever shorter suffixes of them;
// the longest suffix found is recorded and removed, and an unmatched last
// token is recorded as unknown (-1) and removed. Discovery therefore runs
// from the end of the text to its start, and the output, its reverse, is in
// text order with each distinct term at its last occurrence.
//
// The number of candidates grows with the square of the number of tokens, so
// none is built or walked on its own: the tokens are laid out once
// (TokenLayout), one trie walk per start token finds every key that starts
// there (keys_by_end), and each backward step bisects for its two possible
// ends instead of trying the suffixes one by one.
#include <algorithm>

#include "store/datrie_wrapper_imp.h"
#include "store/normalize.h"
#include "store/token_layout.h"
#include "utf.h"

namespace double_array_trie {
namespace {

// For every end c, the smallest start k whose candidate tokens [k, c) is a
// key, with the key's value ({npos, -1} when none). All candidates that start
// at token k are prefixes of one another, so one walk of the trie from k
// finds them all, and it stops where no key goes on; starts are walked in
// ascending order, so the first key found for an end is the one kept.
constexpr std::size_t kNoStart = std::string::npos;

std::vector<std::pair<std::size_t, int32_t>> keys_by_end(const Trie* trie,
                                                         const TokenLayout& layout) {
  const std::size_t n = layout.token_count();
  std::vector<std::pair<std::size_t, int32_t>> ends(n + 1, {kNoStart, -1});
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
      if (value >= 0 && ends[c].first == kNoStart) ends[c] = {k, value};
    }
  }
  return ends;
}

// The set of terms recorded, by the layout's hash of their bytes, in one
// open-addressing table sized for the most terms a text can record.
class RecordedTerms {
 public:
  explicit RecordedTerms(std::size_t most) {
    std::size_t size = 16;
    while (size < 2 * most) size *= 2;
    slots_.assign(size, {0, {}});
  }

  // True when term was not in the set (and now is).
  bool insert(uint64_t hash, std::string_view term) {
    hash |= 1;  // 0 marks an empty slot
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      auto& entry = slots_[slot];
      if (entry.first == 0) {
        entry = {hash, term};
        return true;
      }
      if (entry.first == hash && entry.second == term) return false;
    }
  }

 private:
  std::vector<std::pair<uint64_t, std::string_view>> slots_;
};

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
  return match_terms(kestrin::utf::Utf8ToUtf16Dropping(text));
}

std::vector<MatchedTerm> datrie_wrapper_imp::match_terms(const std::u16string& units) const {
  const TokenLayout layout(tokenize(units));
  const TokenSet tokens_of_text(layout);
  auto trie = tries_.find(get_trie_id({}));
  const auto keys_ending_at =
      keys_by_end(trie == tries_.end() ? nullptr : trie->second.get(), layout);

  // Each term recorded is a token of the text or a key that removes at
  // least one token, so there are at most twice as many as tokens.
  const std::size_t most = 2 * layout.token_count() + 1;
  std::vector<MatchedTerm> discovered;
  discovered.reserve(most);
  RecordedTerms recorded(most);
  auto record = [&](UnitRange range, int32_t value) {
    const std::string_view term = layout.utf8(range);
    if (recorded.insert(layout.hash(range), term)) discovered.push_back({std::string(term), value});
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
    const auto [first_key_start, key_value] = keys_ending_at[count];
    const bool has_key = first_key_start != kNoStart;
    if (has_key && first_key_start == 0) {
      record(layout.trimmed(0, count), key_value);
      count = 0;
      continue;
    }
    const std::size_t key_start = has_key ? first_key_start : count + 1;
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
        record(candidate, -1);
      }
    }
    if (short_start <= stop) {
      --count;
    } else {
      record(layout.trimmed(key_start, count), key_value);
      count = key_start;
    }
  }
  std::reverse(discovered.begin(), discovered.end());
  return discovered;
}

}  // namespace double_array_trie
