// The splitter against a literal, one-character-at-a-time model of its rules
// on random texts, for every flag combination and many buffer sizes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "chartables.h"
#include "lang_test_util.h"
#include "vexilo.h"

namespace kestrin::vexilo {
namespace {

using test::Show;

int ModelClass(char16_t c) {
  const int k = CharTypeTable[c];
  return k == 5 ? 2 : k;
}

// The rules as written, reading back the output where they say so.
int32_t ModelSplit(const std::u16string& text, std::vector<char16_t>& out, std::size_t len,
                   int flags) {
  std::u16string o;
  int prev = 0;
  bool full = false;
  auto put = [&](char16_t u) {
    if (o.size() + 1 > len - 1) {
      full = true;
      return false;
    }
    o += u;
    return true;
  };
  for (std::size_t i = 0; i < text.size() && !full; ++i) {
    char16_t c = text[i];
    if (flags & 1) c = LowerCaseCh(c);
    int k = ModelClass(c);
    const int next = ModelClass(i + 1 < text.size() ? text[i + 1] : 0);
    if (k == 3) {
      if (flags & 8) {
        k = 4;
      } else if ((next == 2 || next == 3) && !(flags & 4)) {
        k = 2;
      }
    }
    bool separated = false;
    if (!o.empty() && o.back() != 0xFFFF && k != prev) {
      if (!put(0xFFFF)) break;
      separated = true;
    }
    if (k == 1) {
      if (!put(c) || !put(0xFFFF)) break;
    } else if (k == 2 || k == 3) {
      if (!put(c)) break;
    } else if (k == 4 && (flags & 2) && separated) {
      o.back() = u' ';
      if (!put(0xFFFF)) break;
    }
    prev = k;
  }
  while (!o.empty() && (o.back() == 0xFFFF || o.back() == u' ')) o.pop_back();
  std::copy(o.begin(), o.end(), out.begin());
  out[o.size()] = 0;
  int32_t separators = 0;
  for (char16_t u : o) separators += u == 0xFFFF;
  return separators;
}

TEST(WordSplitModelTest, LowerCasingKeepsTheSplitClass) {
  for (int c = 0; c < 65536; ++c) {
    ASSERT_EQ(ModelClass(LowerCaseCh(c)), ModelClass(static_cast<char16_t>(c))) << c;
  }
}

TEST(WordSplitModelTest, MatchesTheModelOnRandomTexts) {
  // A pool rich in class changes: letters of two cases, digits, CJK, Thai,
  // kana, symbols that join or not, spaces of several kinds, U+FFFF.
  const std::u16string pool =
      u"aZ\u00C0\u0130\u03A9 09\u0660 \u4E2D\u6587\u0E01\u3042\u30AB .,'!-(\")[]$|~\u3002\uFF0C"
      u" \t\n\u3000\u00A0\uFFFF";
  std::mt19937 rng(20261215);
  for (int round = 0; round < 3000; ++round) {
    std::u16string text(rng() % 40, u'a');
    for (char16_t& c : text) c = pool[rng() % pool.size()];
    const int flags = static_cast<int>(rng() % 16);
    const std::size_t len = 2 + rng() % 90;
    std::vector<char16_t> want(len + 1), got(len + 8, 0xBEEF);
    const int32_t want_n = ModelSplit(text, want, len, flags);
    const int32_t got_n = SplitWordSimple(text.c_str(), got.data(), static_cast<int32_t>(len), flags);
    ASSERT_EQ(Show(got.data()), Show(want.data()))
        << Show(text) << " flags " << flags << " len " << len;
    ASSERT_EQ(got_n, want_n) << Show(text) << " flags " << flags << " len " << len;
    for (std::size_t i = len; i < got.size(); ++i) ASSERT_EQ(got[i], 0xBEEF);
  }
}

}  // namespace
}  // namespace kestrin::vexilo
