#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lang_test_util.h"
#include "vexilo.h"

namespace kestrin::vexilo {
namespace {

using test::Show;

// "t0 t1 ... t(n-1)" with the given prefix for each token.
std::u16string Tokens(int first, int count, const std::u16string& prefix = u"t") {
  std::u16string out;
  for (int i = first; i < first + count; ++i) {
    if (!out.empty()) out += u' ';
    out += prefix;
    for (char c : std::to_string(i)) out += static_cast<char16_t>(c);
  }
  return out;
}

int32_t Rate(const std::u16string& a, const std::u16string& b) {
  return CalMatchRate(a.c_str(), static_cast<int32_t>(a.size()) + 1, b.c_str(),
                      static_cast<int32_t>(b.size()) + 1, 0);
}

TEST(MatchRateTest, Rates) {
  const struct {
    std::u16string a, b;
    int32_t rate;
  } cases[] = {
      {u"Hello world", u"Hello world", 100},
      {u"Hello   world ", u"  Hello world", 100},  // white space only
      {u"Hello World", u"hello world", 99},      // case only
      {u"Hello, world", u"Hello world", 99},     // punctuation only
      {u"abc", u"xyz", 0},
      {u"\u6211\u7231\u5317\u4EAC", u"\u6211\u7231\u4E0A\u6D77", 50},
      {Tokens(0, 50), Tokens(0, 29) + u" " + Tokens(29, 21, u"u"), 57},  // 58 in exact arithmetic
      {Tokens(0, 100), Tokens(0, 99) + u" x", 98},                     // computed 99
      {Tokens(0, 100), Tokens(0, 100) + u" x", 98},                    // computed 99.5
      {u"", u"   ", 100},                                              // one empty token each
      {u"a b c d", u"d c b a", 25},
  };
  for (const auto& c : cases) EXPECT_EQ(Rate(c.a, c.b), c.rate) << Show(c.a) << " / " << Show(c.b);
}

TEST(MatchRateTest, BadArgumentsGiveZero) {
  EXPECT_EQ(CalMatchRate(nullptr, 5, u"a", 5, 0), 0);
  EXPECT_EQ(CalMatchRate(u"a", 5, nullptr, 5, 0), 0);
  EXPECT_EQ(CalMatchRate(u"a", 0, u"a", 5, 0), 0);
  EXPECT_EQ(CalMatchRate(u"a", 5, u"a", -1, 0), 0);
  EXPECT_EQ(CalMatchRate(u"a", 5, u"a", 5, 100), 100) << "minRate has no effect";
}

TEST(MatchRateTest, LengthsBoundTheSplitOnly) {
  // len 1 leaves room for two units of "hello": the token "he".
  EXPECT_EQ(CalMatchRate(u"hello world", 1, u"he", 10, 0), 100);
  // A length far beyond the text is harmless.
  EXPECT_EQ(CalMatchRate(u"a b", 1 << 30, u"a b", 1 << 30, 0), 100);
}

// The rate against a full-matrix LCS on random texts of a small vocabulary.
TEST(MatchRateTest, MatchesAFullMatrixModel) {
  const char16_t* vocabulary[] = {u"a", u"bb", u"ccc", u"dd", u"e", u"ff", u"g"};
  std::mt19937 rng(1215);
  auto random_words = [&](std::size_t n) {
    std::vector<std::u16string> words(n);
    for (auto& w : words) w = vocabulary[rng() % 7];
    return words;
  };
  auto join = [](const std::vector<std::u16string>& words) {
    std::u16string out;
    for (const auto& w : words) out += (out.empty() ? u"" : u" ") + w;
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    const auto a = random_words(1 + rng() % 30);
    const auto b = random_words(1 + rng() % 30);
    std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (std::size_t i = 1; i <= a.size(); ++i) {
      for (std::size_t j = 1; j <= b.size(); ++j) {
        lcs[i][j] = a[i - 1] == b[j - 1] ? lcs[i - 1][j - 1] + 1
                                         : std::max(lcs[i - 1][j], lcs[i][j - 1]);
      }
    }
    int want = static_cast<int>(2.0 * lcs[a.size()][b.size()] /
                                static_cast<double>(a.size() + b.size()) * 100.0);
    if (want == 99) want = 98;  // 100 needs equal lists, and then equal texts
    EXPECT_EQ(Rate(join(a), join(b)), want) << Show(join(a)) << " / " << Show(join(b));
  }
}

}  // namespace
}  // namespace kestrin::vexilo
