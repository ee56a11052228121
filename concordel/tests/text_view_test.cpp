// TextView: the text ends at the first U+0000 or at bytes / 2, whichever
// comes first.
#include "split/text_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace concordel {
namespace {

TEST(TextView, EndsAtTheTerminatorOrTheByteCount) {
  // Texts of every length up to 100 at every start offset of a 64-byte
  // block, the NUL placed exactly after them on the heap, with byte counts
  // short of, at and beyond the text (odd ones too).
  for (int offset = 0; offset < 32; ++offset) {
    for (int len = 0; len <= 100; ++len) {
      auto buffer = std::make_unique<char16_t[]>(offset + len + 1);
      char16_t* text = buffer.get() + offset;
      for (int k = 0; k < len; ++k) {
        text[k] = static_cast<char16_t>(k % 3 == 0 ? 0x4e00 + k : u'a' + k % 26);
      }
      text[len] = 0;
      for (int bytes : {len * 2 - 3, len * 2 - 1, len * 2, len * 2 + 1, len * 2 + 2, len * 2 + 1000}) {
        SCOPED_TRACE(::testing::Message() << "offset " << offset << " len " << len << " bytes " << bytes);
        const TextView view(text, bytes);
        const int expected = bytes < 2 ? 0 : std::min(len, bytes / 2);
        EXPECT_EQ(view.n(), expected);
        EXPECT_EQ(view.At(expected), 0);
        if (expected > 0) {
          EXPECT_EQ(view.At(expected - 1), text[expected - 1]);
        }
      }
    }
  }
}

TEST(TextView, NulInsideTheText) {
  std::u16string text(160, u'x');
  for (int at = 0; at < 160; ++at) {
    SCOPED_TRACE(at);
    std::u16string t = text;
    t[at] = 0;
    EXPECT_EQ(TextView(t.c_str(), 320).n(), at);
    EXPECT_EQ(TextView(t.c_str(), 2 * at + 2).n(), at);
    EXPECT_EQ(TextView(t.c_str(), 2 * at).n(), at);
    EXPECT_EQ(TextView(t.c_str(), 2 * at - 2).n(), at < 2 ? 0 : at - 1);
  }
  EXPECT_EQ(TextView(nullptr, 100).n(), 0);
  EXPECT_EQ(TextView(text.c_str(), 1).n(), 0);
  EXPECT_EQ(TextView(text.c_str(), -4).n(), 0);
}

}  // namespace
}  // namespace concordel
