// match_terms against a plain model of backward maximum matching that builds
// every candidate by concatenation, over random texts and dictionaries made
// of a few pieces that meet at every kind of token boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/datrie_wrapper_imp.h"
#include "store/normalize.h"
#include "utf.h"

namespace double_array_trie {
namespace {

// The whitespace code units the model trims from candidates: the ASCII controls tab through
// carriage return, space, and the Unicode space characters listed.
bool model_space(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::u16string trim(std::u16string s) {
  while (!s.empty() && model_space(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && model_space(s[i])) ++i;
  return s.substr(i);
}

std::vector<MatchedTerm> model_match(const std::map<std::string, int32_t>& keys,
                                     const std::string& text) {
  // The tokenizer marks boundaries with kTokenSeparator; splitting on it yields the tokens, and an
  // empty token appears wherever two separators meet or the text starts or ends with one.
  const std::u16string token_text = tokenize(kestrin::utf::Utf8ToUtf16Dropping(text));
  std::vector<std::u16string> tokens(1);
  for (char16_t c : token_text) {
    if (c == kTokenSeparator) {
      tokens.emplace_back();
    } else {
      tokens.back() += c;
    }
  }
  // A candidate equal to one trimmed token is recorded with -1, the model's marker for an unknown
  // token.
  std::set<std::u16string> trimmed_tokens;
  for (const auto& t : tokens) trimmed_tokens.insert(trim(t));
  // Builds the candidate made of tokens k to the end, trimmed, so raising k shortens the remaining
  // text from the left.
  auto join = [&](std::size_t k) {
    std::u16string s;
    for (std::size_t i = k; i < tokens.size(); ++i) s += tokens[i];
    return trim(s);
  };
  auto lookup = [&](const std::u16string& candidate) {
    auto it = keys.find(kestrin::utf::Utf16ToUtf8Dropping(candidate));
    return candidate.empty() || it == keys.end() ? -1 : it->second;
  };
  std::vector<MatchedTerm> found;
  std::set<std::string> recorded;
  // Keeps only the first time a term is seen; because matching runs from the end backwards, this
  // is the term's last occurrence in the text.
  auto record = [&](const std::u16string& term, int32_t value) {
    if (recorded.insert(kestrin::utf::Utf16ToUtf8Dropping(term)).second) found.push_back({kestrin::utf::Utf16ToUtf8Dropping(term), value});
  };
  // For example, with tokens [x, y, z] where only z is a key: join(0) and join(1) miss,
  // join(2)="z" hits, z is recorded and tokens shrink to [x, y].
  while (!tokens.empty()) {
    std::u16string candidate = join(0);
    if (int32_t v = lookup(candidate); v >= 0) {
      record(candidate, v);
      tokens.clear();
      continue;
    }
    for (std::size_t k = 0;;) {
      if (!candidate.empty() && trimmed_tokens.count(candidate)) record(candidate, -1);
      // The loop stops once the candidate is at most one code unit long, which includes the empty
      // candidate past the last token; that last token is dropped as unmatched.
      if (candidate.size() <= 1) {
        tokens.pop_back();
        break;
      }
      ++k;
      candidate = join(k);
      if (int32_t v = lookup(candidate); v >= 0) {
        record(candidate, v);
        tokens.resize(k);
        break;
      }
    }
  }
  // The list is reversed so the result runs from the start of the text, the order match_terms is
  // compared in.
  std::reverse(found.begin(), found.end());
  return found;
}

std::string shown(const std::vector<MatchedTerm>& terms) {
  std::string s;
  for (const auto& t : terms) s += "[" + t.term + " " + std::to_string(t.value) + "]";
  return s;
}

TEST(StoreMatchModel, RandomTextsMatchThePlainModel) {
  const std::vector<std::string> pieces = {
      "a", "b", "ab", " ", "  ", ",", "-", "中", "文", "\xEF\xBF\xBF", "A", "\t", ".", "\f",
      "x", "1", "(", ")", "\xE3\x80\x80", "y z"};
  const std::vector<std::string> key_pool = {
      "a", "b", "ab", "a b", "ab a", "中文", "中", "a,", ",a", "a-b", "b a", "x", "a b a",
      "中文a", "(a)", "1", "ab,", "a.b", "y z", "z", "\f", "a\f", "b 中"};
  // A fixed seed makes every failing text reproducible.
  std::mt19937 random(20261215);
  for (int round = 0; round < 400; ++round) {
    datrie_wrapper_imp store(-1, "");
    std::map<std::string, int32_t> keys;
    for (const std::string& key : key_pool) {
      // About a third of the pool is added each round; the value returned by add is the value the
      // model must report for that key.
      if (random() % 3 == 0) keys[key] = store.add(key.c_str(), nullptr, 0);
    }
    for (int text_round = 0; text_round < 20; ++text_round) {
      std::string text;
      const int n = static_cast<int>(random() % 30);
      for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
      // Both sides get the same normalised text, so any difference comes from the matching alone.
      const std::string normal = normalize_utf8(text);
      const auto expected = model_match(keys, normal);
      const auto actual = store.match_terms(normal);
      ASSERT_EQ(shown(actual), shown(expected)) << "text: [" << text << "]";
    }
  }
}

}  // namespace
}  // namespace double_array_trie
