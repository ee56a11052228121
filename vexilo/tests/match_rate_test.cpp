#include <gtest/gtest.h>

#include <string>

#include "lang_test_util.h"
#include "vexilo.h"

namespace kestrin::vexilo {
namespace {

using testing::Show;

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

}  // namespace
}  // namespace kestrin::vexilo
