/*
 * Tests SplitWordSimple, which writes the tokens of a text separated by U+FFFF and returns how
 * many separators it kept, and TextFilter, which gives the same output with spaces instead and
 * returns its length. Flag 1 lowercases, 2 keeps spaces, 4 makes symbols tokens of their own and 8
 * treats symbols as space. Each CJK, Thai or kana character is a token of its own. A symbol before
 * a letter or symbol joins the word. Separators at the end are trimmed. Output buffers are filled
 * with kGuard beforehand, so a write past the given length shows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang_test_util.h"
#include "vexilo.h"

namespace kestrin::vexilo {
namespace {

using test::Show;

// A value no test output contains, used to detect units written past the limit.
constexpr char16_t kGuard = 0xBEEF;

TEST(WordSplitTest, TokensAndSeparators) {
  const struct {
    int32_t flags;
    std::u16string text;
    const char* tokens;  // separators shown as "|"
    int32_t separators;
  } cases[] = {
      {0, u"Hello, world!", "Hello|,|world|!", 3},
      {8, u"Hello, world!", "Hello|world", 1},
      {1, u"Hello, world!", "hello|,|world|!", 3},
      {2, u"Hello, world!", "Hello|, |world|!", 3},
      {2, u"a b", "a |b", 1},
      {2, u"a b  ", "a |b", 1},
      {2, u"\u4E2D \u6587", "\u4E2D|\u6587", 1},
      {0, u"\u4E2D\u6587abc", "\u4E2D|\u6587|abc", 2},
      {0, u"\u0E20\u0E32\u0E29\u0E32", "\u0E20|\u0E32|\u0E29|\u0E32", 3},
      {0, u"\u3053\u308C\u30AB", "\u3053|\u308C|\u30AB", 2},
      {0, u"   ", "", 0},
      {0, u"", "", 0},
      {0, u"Don't stop", "Don't|stop", 1},
      {0, u"e.g. this", "e.g|.|this", 2},
      {0, u"--abc", "--abc", 0},
      {0, u"abc-- x", "abc-|-|x", 2},
      {0, u"abc123 456", "abc123|456", 1},
      {0, u"(abc)", "(abc|)", 1},
      {0, u"A\uFF0CB\u3002", "A\uFF0CB|\u3002", 1},
      {0, u"a\uFFFFb", "a|b", 1},
      {0, u"\uFFFF\uFFFFa\uFFFF", "a", 0},
      {0, u"x  \t\r\n y", "x|y", 1},
      {4, u"--abc", "--|abc", 1},
      {4, u"Don't", "Don|'|t", 2},
      {9, u"Don't Stop!", "don|t|stop", 2},
      {1, u"\u00C0B(C)", "\u00E0b(c|)", 1},
      {1, u"\u0130X", "ix", 0},
  };
  // "e.g. this": the first period precedes a letter and stays in the word, while the second
  // precedes a space and becomes its own token. "abc-- x" splits the same way at its second dash.
  for (const auto& c : cases) {
    char16_t out[64];
    // 64 units are enough for every case, so no output here is cut.
    const int32_t n = SplitWordSimple(c.text.c_str(), out, 64, c.flags);
    EXPECT_EQ(Show(out), c.tokens) << Show(c.text) << " flags " << c.flags;
    EXPECT_EQ(n, c.separators) << Show(c.text) << " flags " << c.flags;
  }
}

// len counts the NUL. With 8, the 7 units "Hello|w" fit. With 7 the separator fits but "w" does
// not, and the trailing separator is trimmed, so the count drops to 0.
TEST(WordSplitTest, FullOutputCutsTheLastToken) {
  const struct {
    std::u16string text;
    int32_t len;
    const char* tokens;
    int32_t separators;
  } cases[] = {
      {u"Hello world", 8, "Hello|w", 1},   // 7 units fit
      {u"Hello world", 7, "Hello", 0},     // the separator fits, the word not
      {u"Hello world", 6, "Hello", 0},
      {u"Hello world", 2, "H", 0},
      {u"\u4E2D\u6587", 3, "\u4E2D", 0},
      {u"\u4E2D\u6587", 4, "\u4E2D|\u6587", 1},
      {u"a b c", 5, "a|b", 1},
  };
  for (const auto& c : cases) {
    std::vector<char16_t> out(c.len + 8, kGuard);
    const int32_t n = SplitWordSimple(c.text.c_str(), out.data(), c.len, 0);
    EXPECT_EQ(Show(out.data()), c.tokens) << Show(c.text) << " len " << c.len;
    EXPECT_EQ(n, c.separators) << Show(c.text) << " len " << c.len;
    // Nothing may be written at or beyond len.
    for (std::size_t i = c.len; i < out.size(); ++i) ASSERT_EQ(out[i], kGuard) << "wrote past " << c.len;
  }
}

TEST(WordSplitTest, BadArgumentsWriteNothing) {
  char16_t out[4] = {kGuard, kGuard, kGuard, kGuard};
  // A length of 1 leaves room only for the NUL and is rejected along with zero and negative
  // lengths.
  for (int32_t len : {1, 0, -5}) {
    EXPECT_EQ(SplitWordSimple(u"abc", out, len, 0), -1) << len;
  }
  EXPECT_EQ(SplitWordSimple(nullptr, out, 4, 0), -1);
  EXPECT_EQ(SplitWordSimple(u"abc", nullptr, 4, 0), -1);
  for (char16_t c : out) EXPECT_EQ(c, kGuard);
}

// The return must equal the filtered length. With flag 2 a kept space sits beside the separator's
// space, giving "a  b".
TEST(TextFilterTest, SeparatorsBecomeSpaces) {
  const struct {
    int32_t flags;
    std::u16string text;
    const char* filtered;
  } cases[] = {
      {0, u"Hello, world!", "Hello , world !"},
      {8, u"  Hello,   world!  ", "Hello world"},
      {9, u"Don't Stop!", "don t stop"},
      {2, u"a b", "a  b"},
      {0, u"\u4E2D\u6587abc", "\u4E2D \u6587 abc"},
      {0, u" \t ", ""},
  };
  for (const auto& c : cases) {
    char16_t out[64];
    const int32_t n = TextFilter(c.text.c_str(), out, 64, c.flags);
    EXPECT_EQ(Show(out), c.filtered) << Show(c.text);
    EXPECT_EQ(n, static_cast<int32_t>(std::u16string_view(out).size())) << Show(c.text);
  }
}

// A length of 0 writes nothing, 1 writes only the NUL, and 3 holds "ab" plus the NUL. A null text
// writes an empty string, and a null output returns 0.
TEST(TextFilterTest, ShortOrMissingBuffers) {
  char16_t out[3] = {kGuard, kGuard, kGuard};
  EXPECT_EQ(TextFilter(u"abc", out, 0, 0), 0);
  EXPECT_EQ(out[0], kGuard) << "outLen 0 writes nothing";
  EXPECT_EQ(TextFilter(u"abc", out, 1, 0), 0);
  EXPECT_EQ(out[0], 0) << "outLen 1 writes the NUL";
  EXPECT_EQ(out[1], kGuard);
  EXPECT_EQ(TextFilter(u"abc", out, 3, 0), 2);
  EXPECT_EQ(Show(out), "ab");
  out[0] = kGuard;
  EXPECT_EQ(TextFilter(nullptr, out, 3, 0), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(TextFilter(u"abc", nullptr, 3, 0), 0);
}

}  // namespace
}  // namespace kestrin::vexilo
