/*
 * Tests CalcTextSign, which writes the MD5 digest of the text's UTF-16LE bytes as uppercase hex
 * and ends it with a NUL. Mode 0 signs the text as given. Mode 1 signs the filtered text, so white
 * space and, under the filter flags, case or punctuation do not change the sign. The known answers
 * are checked directly and also against a digest that OpenSSL builds from the same bytes. The
 * other tests cover how a short buffer limits the digits, and the results for bad arguments.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "lang_test_util.h"
#include "vexilo.h"

namespace kestrin::vexilo {
namespace {

using test::Show;

// 40 units hold the 32 hex digits and the NUL. A nonzero return fails the calling test.
std::string Sign(const std::u16string& text, int32_t mode = 0, int32_t flags = 0) {
  char16_t sign[40];
  EXPECT_EQ(CalcTextSign(text.c_str(), sign, 40, mode, flags), 0);
  return Show(sign);
}

// The digest of the UTF-16LE bytes, built byte by byte here.
std::string IndependentMd5(const std::u16string& text) {
  // Low byte first gives the UTF-16LE order that the sign uses, whatever the host's byte order.
  std::vector<unsigned char> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<unsigned char>(c & 0xFF));
    bytes.push_back(static_cast<unsigned char>(c >> 8));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr), 1);
  std::string hex;
  for (unsigned i = 0; i < len; ++i) {
    // Uppercase digits to match the form CalcTextSign writes.
    static const char kHex[] = "0123456789ABCDEF";
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

TEST(TextSignTest, KnownAnswers) {
  const struct {
    std::u16string text;
    const char* md5;  // of the UTF-16LE bytes
  } cases[] = {
      {u"", "D41D8CD98F00B204E9800998ECF8427E"},  // the empty message of RFC 1321
      {u"abc", "CE1473CF80C6B3FDA8E3DFC006ADC315"},
      {u"\u4E2D\u6587", "73C6C8CD2F94355EF015E5265D5E65B1"},
      {u"Hello, world!", "D227F77FC6C5C3969A0AF57CE1789144"},
      {u"a\U0001F600b", "0F5DC1CCBC31A508AA71ACAF1F9AAF6A"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sign(c.text), c.md5) << Show(c.text);
}

TEST(TextSignTest, MatchesAnIndependentDigestOfALongText) {
  std::u16string text;
  // Every unit falls in 1..0xFFFE. CalcTextSign takes no length, so a zero unit would end the text
  // early.
  for (int i = 0; i < 20000; ++i) text += static_cast<char16_t>(1 + (i * 7919) % 0xFFFE);
  EXPECT_EQ(Sign(text), IndependentMd5(text));
}

TEST(TextSignTest, FilteredSignIgnoresWhiteSpace) {
  const std::string plain = Sign(u"Hello world", 1);
  EXPECT_EQ(plain, "E6760D555C32F66F5E159331DB20FD8E");
  EXPECT_EQ(Sign(u"  Hello    world \t\n", 1), plain);
  EXPECT_NE(Sign(u"  Hello    world", 0), plain) << "mode 0 signs the text as it is";
  // Flag 8 drops the comma and the exclamation mark, leaving the same filtered text as "Hello
  // world".
  EXPECT_EQ(Sign(u"Hello, world!", 1, 8), plain) << "filter flags apply";
  EXPECT_EQ(Sign(u"HELLO  WORLD", 1, 1), Sign(u"hello world"));
  // Filtering an empty or all-space text leaves nothing, so both give the digest of the empty
  // message.
  EXPECT_EQ(Sign(u"", 1), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(Sign(u"   ", 1), "D41D8CD98F00B204E9800998ECF8427E");
}

// Digits come in whole byte pairs, with 3 units of the buffer held back. For sign_len 10: 10 - 3 =
// 7, rounded down to 6 digits. For 35 that gives 32, the most there are. At 4 or less no digit
// fits and only the NUL is written.
TEST(TextSignTest, SignLengthBoundsTheDigits) {
  const struct {
    int32_t sign_len;
    std::size_t digits;
  } cases[] = {{100, 32}, {35, 32}, {34, 30}, {10, 6}, {5, 2}, {4, 0}, {1, 0}};
  for (const auto& c : cases) {
    std::vector<char16_t> sign(c.sign_len + 4, 0xBEEF);
    ASSERT_EQ(CalcTextSign(u"abc", sign.data(), c.sign_len, 0, 0), 0);
    EXPECT_EQ(std::u16string_view(sign.data()).size(), c.digits) << c.sign_len;
    EXPECT_EQ(Show(sign.data()), std::string("CE1473CF80C6B3FDA8E3DFC006ADC315").substr(0, c.digits));
    // Nothing may be written at or beyond sign_len.
    for (std::size_t i = c.sign_len; i < sign.size(); ++i) ASSERT_EQ(sign[i], 0xBEEF) << c.sign_len;
  }
}

// A zero length writes nothing at all. A null text still writes an empty sign, although the call
// returns -1.
TEST(TextSignTest, BadArguments) {
  char16_t sign[40] = {0xBEEF};
  EXPECT_EQ(CalcTextSign(u"abc", sign, 0, 0, 0), -1);
  EXPECT_EQ(sign[0], 0xBEEF) << "signLen 0 writes nothing";
  EXPECT_EQ(CalcTextSign(u"abc", nullptr, 40, 0, 0), -1);
  EXPECT_EQ(CalcTextSign(nullptr, sign, 40, 0, 0), -1);
  EXPECT_EQ(sign[0], 0) << "a null text leaves an empty sign";
}

}  // namespace
}  // namespace kestrin::vexilo
