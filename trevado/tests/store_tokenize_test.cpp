// The term normaliser and tokenizer: tables of texts and their token texts,
// with U+FFFF shown as "|".
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/normalize.h"
#include "utf.h"

namespace double_array_trie {
namespace {

std::string shown(const std::u16string& tokens) {
  std::u16string copy = tokens;
  for (char16_t& c : copy) {
    if (c == kTokenSeparator) c = u'|';
  }
  return kestrin::utf::Utf16ToUtf8Dropping(copy);
}

struct TokenCase {
  const char* text;
  const char* tokens;
  int separators;
};

TEST(StoreTokenize, SplitsLowerCasesAndKeepsOneSpaceAfterAToken) {
  const TokenCase cases[] = {
      {"Hello, world!", "hello|, |world|!", 3},
      {"New   York", "new |york", 1},
      {"a\tb\nc", "a |b |c", 2},
      {"中文 词", "中|文|词", 2},             // no space after a CJK character
      {"ab中cd", "ab|中|cd", 2},
      {"a-b x+y", "a-b |x+y", 1},             // a symbol before a letter joins it
      {"e.g.", "e.g|.", 1},
      {"Don't", "don't", 0},
      {"ABC123", "abc123", 0},                 // digits count as letters
      {"1,000", "1,000", 0},
      {"(Test)", "(test|)", 1},                // brackets keep their direction
      {"--x", "--x", 0},
      {"x --", "x |-|-", 2},              // the last symbol has no letter after it
      {"a\xEF\xBF\xBF" "b", "a|b", 1},         // U+FFFF in the text separates
      {"x   ", "x", 0},                        // trailing spaces and separators go
      {"   ", "", 0},
      {"", "", 0},
      {"ÄÖÜ İ", "äöü |i", 1},
      {"a, b", "a|, |b", 2},
  };
  for (const TokenCase& c : cases) {
    const std::u16string text = kestrin::utf::Utf8ToUtf16Dropping(c.text);
    char16_t out[kTokenBufferUnits];
    const int separators = dict_tokenize(text.c_str(), out);
    EXPECT_EQ(shown(out), c.tokens) << "text: " << c.text;
    EXPECT_EQ(separators, c.separators) << "text: " << c.text;
  }
}

TEST(StoreTokenize, StopsAtTheBufferCapacity) {
  // 5,000 letters: the token text holds 4,094 of them and no separator.
  const std::u16string letters(5000, u'a');
  EXPECT_EQ(tokenize(letters), std::u16string(kTokenBufferUnits - 1, u'a'));

  // CJK characters take two units each (the character and its separator);
  // the last separator is then removed.
  const std::u16string cjk(3000, u'中');
  const std::u16string tokens = tokenize(cjk);
  EXPECT_EQ(tokens.size(), kTokenBufferUnits - 2);
  EXPECT_EQ(tokens.back(), u'中');

  // A word cut at the capacity ends the text without a separator.
  std::u16string words;
  for (int i = 0; i < 2000; ++i) words += u"ab ";
  const std::u16string cut = tokenize(words);
  EXPECT_LE(cut.size(), kTokenBufferUnits - 1);
  EXPECT_NE(cut.back(), kTokenSeparator);
  EXPECT_NE(cut.back(), u' ');
}

TEST(StoreTokenize, NormaliseLowerCasesLettersOnly) {
  std::u16string text = kestrin::utf::Utf8ToUtf16Dropping("Hello (World) «X» ΣΑΣ \xEF\xBF\xBF");
  ASSERT_EQ(dict_normalize(text.data()), 0);
  EXPECT_EQ(kestrin::utf::Utf16ToUtf8Dropping(text), "hello (world) «x» σασ \xEF\xBF\xBF");
  EXPECT_EQ(dict_normalize(nullptr), -1);
  EXPECT_EQ(normalize_utf8("Apple"), "apple");
}

TEST(StoreTokenize, NormaliseDropsInvalidUtf8) {
  EXPECT_EQ(normalize_utf8("a\xFF" "b\xC3"), "ab");
  EXPECT_EQ(normalize_utf8("\xED\xA0\x80x"), "x");  // an encoded surrogate
  EXPECT_EQ(normalize_utf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");  // above U+FFFF
}

// Search and add input is normalised in one pass over the bytes; it must
// give the bytes of the trip through UTF-16 for every character, every
// broken sequence and a buffer reused from a longer text.
TEST(StoreTokenize, NormaliseUtf8IsTheTripThroughUtf16) {
  auto trip = [](std::string_view text) {
    std::u16string wide = kestrin::utf::Utf8ToUtf16Dropping(text);
    normalize_units(wide);
    return kestrin::utf::Utf16ToUtf8Dropping(wide);
  };
  std::string out(300, 'x');  // reused: left from a longer text
  auto check = [&](const std::string& text) {
    normalize_utf8(text, out);
    ASSERT_EQ(out, trip(text)) << ::testing::PrintToString(text);
    ASSERT_EQ(normalize_utf8(text), out);
    std::string room(normalized_capacity(text.size()), '\xAB');
    room.resize(normalize_utf8(text, room.data()));
    ASSERT_EQ(room, out);
  };
  for (char32_t c = 1; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string utf8 = kestrin::utf::Utf16ToUtf8Dropping(
        c < 0x10000 ? std::u16string(1, static_cast<char16_t>(c))
                    : std::u16string{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                     static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))});
    check(utf8);
    check("A" + utf8 + "Z");
  }
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) check({static_cast<char>(a), static_cast<char>(b)});
    check(std::string(1, static_cast<char>(a)) + "\x80\x80Q");
  }
  const std::string cases[] = {
      "Hello World ABC xyz [{(<>)}] 0123456789 ~!@#$%^&*_+-=|\\:;'\",./?",
      "\xC3\x89T\xC3\x89 \xC3\x84PFEL \xC4\xB0stanbul \xC8\xBA \xCE\xA3\xCE\x91\xCE\xA3 \xD0\x9C\xD0\xBE",
      "\xE4\xB8\xAD\xE6\x96\x87" "Abc",              // CJK then ASCII
      "\xC0\x80\xC1\xBF\xE0\x80\x80\xF0\x80\x80\x80",  // overlong forms
      "\xED\xA0\x80\xED\xBF\xBFx",                    // encoded surrogates
      "\xF4\x90\x80\x80\xF5\x80\xFF\xFEy",             // beyond U+10FFFF, bytes no form has
      "\xE4\xB8" "A\xE4" "B\xF0\x9F\x98" "C",            // cut off by an ASCII byte
      "AB\xE4\xB8",                                   // cut off by the end
      "\xF0\x9F\x98\x80\xEF\xBF\xBF\xEF\xBF\xBE",       // above U+FFFF, U+FFFF, U+FFFE
      std::string("a\0B\0\xC3\x89", 6),
      "",
  };
  for (const std::string& text : cases) check(text);
  // Random texts of the shapes search input has, mostly broken.
  std::mt19937 random(27);
  const char pieces[][5] = {"A", "z", " ", "-", "\xC3", "\x89", "\xE4", "\xB8", "\xAD",
                            "\xF0", "\x9F", "\x98", "\x80", "\xFF", "\xC3\x9C", "\xE6\x96\x87"};
  for (int i = 0; i < 50000; ++i) {
    std::string text;
    for (int n = static_cast<int>(random() % 12); n > 0; --n) text += pieces[random() % 16];
    check(text);
  }
}

// Term extraction reads the normalised text in UTF-16 straight away; it must
// be the UTF-16 of normalize_utf8 for every character and for broken input.
TEST(StoreTokenize, NormaliseToUnitsIsTheUtf16OfNormaliseUtf8) {
  auto expected = [](std::string_view text) {
    const std::string normal = normalize_utf8(text);
    return kestrin::utf::Utf8ToUtf16Dropping(normal.c_str());  // as far as a NUL
  };
  std::string every;
  for (char32_t c = 1; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string utf8 = kestrin::utf::Utf16ToUtf8Dropping(
        c < 0x10000 ? std::u16string(1, static_cast<char16_t>(c))
                    : std::u16string{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                     static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))});
    ASSERT_EQ(normalize_to_units(utf8), expected(utf8)) << static_cast<uint32_t>(c);
    if (c % 7 == 0) every += utf8;
  }
  const std::string cases[] = {
      every,
      "Hello (World) \xC2\xAB X \xC2\xBB",
      "a\xFF" "b\xC3",
      "\xED\xA0\x80x\xED\xB0\x80y",          // encoded surrogates
      "\xF0\x9F\x98\x80" "A\xF0\x9F\x98",  // a whole and a cut-off 4-byte form
      std::string("a\0B", 3),
      "",
  };
  for (const std::string& text : cases) EXPECT_EQ(normalize_to_units(text), expected(text));
}

}  // namespace
}  // namespace double_array_trie
