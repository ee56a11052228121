/*
 * Exercises the UTF conversion routines: lead-byte length and legality checks, UTF-8 to UTF-16 and
 * UTF-32 decoding in strict and lenient mode, UTF-16 to UTF-8 encoding, the NUL-stopping string
 * wrappers, and the dropping and replacing variants. Expected values are either written out by
 * hand or, on random input, taken from ICU's u_strToUTF8 and u_strFromUTF8. The result codes kOk,
 * kIllFormed, kTruncated and kOutputFull are compared exactly. Bytes builds inputs, HexOf labels
 * failures and To16 wraps the raw decoder.
 */
#include "utf.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <random>
#include <string>
#include <vector>

namespace kestrin::utf {
namespace {

// Narrows each int to char, so bytes such as 0x00 or 0xFF can be listed without string escapes;
// 0x00 stays inside the string instead of ending it.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(static_cast<char>(x));
  return s;
}

// Prints each byte as two hex digits and a space, e.g. "A\xC3" gives "41 C3 "; buf holds those
// three characters plus the terminator.
std::string HexOf(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

struct Decoded {
  int rc;
  std::u16string text;
};

// The buffer gets two units per input byte plus two, more than any case here produces. n is the
// count written, so the resize drops the unused tail.
Decoded To16(const std::string& in, Mode mode) {
  std::u16string out(in.size() * 2 + 2, u'\0');
  size_t n = 0;
  int rc = Utf8ToUtf16(in.data(), in.size(), out.data(), out.size(), mode, &n);
  out.resize(n);
  return {rc, out};
}

// The length comes from the lead byte's bit pattern alone: trail bytes 0x80-0xBF report 1, and the
// obsolete 0xF8-0xFF forms report 5 or 6 even though no such sequence is legal.
TEST(UtfTest, SequenceLengthFromLeadByte) {
  const std::pair<int, int> cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1},
                                       {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
                                       {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5},
                                       {0xFC, 6}, {0xFF, 6}};
  for (auto [lead, len] : cases) EXPECT_EQ(SequenceLength(lead), len) << lead;
}

TEST(UtfTest, LegalityFollowsTheWellFormedTable) {
  struct Case {
    std::string seq;
    bool legal;
  };
  // The cases sit on the edges of the well-formed table: E0 needs a second byte of A0-BF, ED one
  // of 80-9F (surrogates excluded), and F4 one of 80-8F. C1 and F5 can never lead.
  const Case cases[] = {
      {Bytes({0x41}), true},         {Bytes({0x80}), false},
      {Bytes({0xC2, 0x80}), true},   {Bytes({0xC1, 0xBF}), false},
      {Bytes({0xDF, 0xC0}), false},  {Bytes({0xE0, 0xA0, 0x80}), true},
      {Bytes({0xE0, 0x9F, 0xBF}), false}, {Bytes({0xED, 0x9F, 0xBF}), true},
      {Bytes({0xED, 0xA0, 0x80}), false}, {Bytes({0xEF, 0xBF, 0xBF}), true},
      {Bytes({0xE4, 0xB8, 0x41}), false}, {Bytes({0xF0, 0x90, 0x80, 0x80}), true},
      {Bytes({0xF0, 0x8F, 0xBF, 0xBF}), false}, {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), true},
      {Bytes({0xF4, 0x90, 0x80, 0x80}), false}, {Bytes({0xF5, 0x80, 0x80, 0x80}), false},
      {Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), false},
      {Bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}), false},
  };
  for (const auto& c : cases) {
    const auto* p = reinterpret_cast<const uint8_t*>(c.seq.data());
    EXPECT_EQ(IsLegalSequence(p, static_cast<int>(c.seq.size())), c.legal) << HexOf(c.seq);
  }
}

TEST(UtfTest, Utf8DecodingLenientAndStrict) {
  struct Case {
    std::string in;
    std::u16string lenient;  // expected with result 0
    int strict;              // result code in strict mode
  };
  // In lenient mode every byte of a rejected sequence becomes the unit of the same value and the
  // result is still kOk. For example, 41 C3 41 gives A, U+00C3, A, because the second 0x41 ends
  // C3's sequence early and is read afresh. A NUL byte is decoded like any other.
  const Case cases[] = {
      {"", u"", kOk},
      {"abc", u"abc", kOk},
      {"\xE4\xB8\xAD\xE6\x96\x87", u"中文", kOk},
      {Bytes({0x41, 0xC3, 0x41}), u"A\u00C3A", kIllFormed},
      {Bytes({0xC0, 0x80}), u"\u00C0\u0080", kIllFormed},
      {Bytes({0xED, 0xA0, 0x80}), u"\u00ED\u00A0\u0080", kIllFormed},
      {Bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600", kOk},
      {Bytes({0xF5, 0x80, 0x80, 0x80}), u"\u00F5\u0080\u0080\u0080", kIllFormed},
      {Bytes({0xED, 0x41, 0x80}), u"\u00EDA\u0080", kIllFormed},
      {Bytes({0x80}), u"\u0080", kIllFormed},
      {Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), u"\u00F8\u0088\u0080\u0080\u0080", kIllFormed},
      {Bytes({0x41, 0x00, 0x42}), std::u16string(u"A\0B", 3), kOk},
  };
  for (const auto& c : cases) {
    Decoded lenient = To16(c.in, Mode::kLenient);
    EXPECT_EQ(lenient.rc, kOk) << HexOf(c.in);
    EXPECT_EQ(lenient.text, c.lenient) << HexOf(c.in);
    EXPECT_EQ(To16(c.in, Mode::kStrict).rc, c.strict) << HexOf(c.in);
  }
}

TEST(UtfTest, CutOffSequenceIsTruncatedInBothModes) {
  std::vector<std::string> inputs = {"a\xE4\xB8", "\xF0\x9F\x98"};
  // Each lead byte 0xC0-0xFF is placed last, where its promised trail bytes are missing. That
  // gives kTruncated even in lenient mode, and the string wrapper then returns an empty string.
  for (int lead = 0xC0; lead <= 0xFF; ++lead) inputs.push_back("xy" + Bytes({lead}));
  for (const auto& in : inputs) {
    for (Mode mode : {Mode::kStrict, Mode::kLenient}) {
      EXPECT_EQ(To16(in, mode).rc, kTruncated) << HexOf(in);
      std::u32string out32(8, U'\0');
      EXPECT_EQ(Utf8ToUtf32(in.data(), in.size(), out32.data(), out32.size(), mode),
                kTruncated)
          << HexOf(in);
      EXPECT_EQ(Utf8ToUtf16String(in, mode), u"") << HexOf(in);
    }
  }
}

TEST(UtfTest, Utf8ToUtf32GivesScalarValues) {
  // The lone 0xC3 before "B" becomes U+00C3 in lenient mode. Strict mode rejects the whole input.
  std::string in = "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80" + Bytes({0xC3});
  in += "B";
  std::u32string out(16, U'\0');
  size_t n = 0;
  EXPECT_EQ(Utf8ToUtf32(in.data(), in.size(), out.data(), out.size(), Mode::kLenient, &n),
            kOk);
  out.resize(n);
  EXPECT_EQ(out, U"A\u00E9\u4E2D\U0001F600\u00C3B");
  EXPECT_EQ(Utf8ToUtf32(in.data(), in.size(), out.data(), out.size(), Mode::kStrict),
            kIllFormed);
}

TEST(UtfTest, Utf16ToUtf8Cases) {
  struct Case {
    std::u16string in;
    int rc;
    std::string out;
  };
  // The encoder writes a lone surrogate as a three-byte sequence with kOk (DC00 gives ED B0 80),
  // and a high surrogate not followed by a low one is encoded on its own. Only a high surrogate in
  // the last unit gives kTruncated, with the units before it already written.
  const Case cases[] = {
      {u"", kOk, ""},
      {u"A\u00E9", kOk, "A\xC3\xA9"},
      {u"\u4E2D", kOk, "\xE4\xB8\xAD"},
      {u"\U0001F600", kOk, "\xF0\x9F\x98\x80"},
      {u"\xDC00", kOk, "\xED\xB0\x80"},
      {u"\xD83Dx", kOk, "\xED\xA0\xBDx"},
      {u"a\xD83D", kTruncated, "a"},
  };
  for (const auto& c : cases) {
    // Three bytes per unit always suffice: a surrogate pair is two units and four bytes.
    std::string out(c.in.size() * 3, '\0');
    size_t n = 0;
    EXPECT_EQ(Utf16ToUtf8(c.in.data(), c.in.size(), out.data(), out.size(), &n), c.rc);
    out.resize(n);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(Utf16ToUtf8String(c.in), c.rc == kOk ? c.out : "");
  }
}

// Unlike the raw converters, the wrappers end the input at its first NUL. Any failure, ill-formed
// or truncated, yields an empty string.
TEST(UtfTest, StringWrappersStopAtNul) {
  EXPECT_EQ(Utf8ToUtf16String(std::string("ab\0cd", 5), Mode::kStrict), u"ab");
  EXPECT_EQ(Utf16ToUtf8String(std::u16string(u"中\0x", 3)), "\xE4\xB8\xAD");
  EXPECT_EQ(Utf8ToUtf16String("\xC3", Mode::kLenient), u"");
  EXPECT_EQ(Utf8ToUtf16String("a\xC3z", Mode::kStrict), u"");
  EXPECT_EQ(Utf8ToUtf16String("a\xC3z", Mode::kLenient), u"a\u00C3z");
}

// Every capacity from 0 to the full size: no write beyond it, -2 exactly when
// it is too small, and what was written is a prefix of the full result (a
// surrogate pair is never split).
TEST(UtfTest, ConvertersNeverWriteBeyondCapacity) {
  const std::string utf8 = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";
  const std::u16string full16 = u"a\u00E9\u4E2D\U0001F600z";
  // full16 has six units: a, é, 中, a two-unit pair and z. The buffer has four '#' sentinels past
  // cap to catch overruns. n starts at 99, so an unwritten count shows up too.
  for (size_t cap = 0; cap <= full16.size(); ++cap) {
    std::u16string buf(cap + 4, u'#');
    size_t n = 99;
    int rc = Utf8ToUtf16(utf8.data(), utf8.size(), buf.data(), cap, Mode::kStrict, &n);
    EXPECT_EQ(rc, cap == full16.size() ? kOk : kOutputFull) << cap;
    EXPECT_LE(n, cap);
    EXPECT_EQ(buf.substr(0, n), full16.substr(0, n)) << cap;
    EXPECT_EQ(buf.substr(cap), u"####") << cap;
    // At cap 4 the three units a, é, 中 fit and the pair does not, so exactly 3 units are written
    // rather than half a pair.
    if (cap == 4) {
      EXPECT_EQ(n, 3u) << "pair split";
    }
  }
  const std::u32string full32 = U"a\u00E9\u4E2D\U0001F600z";
  for (size_t cap = 0; cap <= full32.size(); ++cap) {
    std::u32string buf(cap + 2, U'#');
    size_t n = 99;
    int rc = Utf8ToUtf32(utf8.data(), utf8.size(), buf.data(), cap, Mode::kStrict, &n);
    EXPECT_EQ(rc, cap == full32.size() ? kOk : kOutputFull) << cap;
    // Each code point is one UTF-32 unit, so the count written equals the capacity at every size
    // short of the full five.
    EXPECT_EQ(n, cap);
    EXPECT_EQ(buf.substr(cap), U"##") << cap;
  }
  // The encoder is checked the same way over the eleven bytes of utf8: always a prefix, and
  // nothing past cap.
  for (size_t cap = 0; cap <= utf8.size(); ++cap) {
    std::string buf(cap + 4, '#');
    size_t n = 99;
    int rc = Utf16ToUtf8(full16.data(), full16.size(), buf.data(), cap, &n);
    EXPECT_EQ(rc, cap == utf8.size() ? kOk : kOutputFull) << cap;
    EXPECT_LE(n, cap);
    EXPECT_EQ(buf.substr(0, n), utf8.substr(0, n)) << cap;
    EXPECT_EQ(buf.substr(cap), "####") << cap;
  }
}

// Picks one of five ranges per character: ASCII without NUL, the two-byte range, the CJK block,
// U+E000-U+FFFF, and the supplementary planes. None of them touches U+D800-U+DFFF, so the result
// is always well-formed UTF-16.
std::u16string RandomValidUtf16(std::mt19937& rng, int chars) {
  std::uniform_int_distribution<int> kind(0, 4);
  std::u16string s;
  for (int i = 0; i < chars; ++i) {
    char32_t v;
    switch (kind(rng)) {
      case 0: v = std::uniform_int_distribution<char32_t>(1, 0x7F)(rng); break;
      case 1: v = std::uniform_int_distribution<char32_t>(0x80, 0x7FF)(rng); break;
      case 2: v = std::uniform_int_distribution<char32_t>(0x4E00, 0x9FA5)(rng); break;
      case 3: v = std::uniform_int_distribution<char32_t>(0xE000, 0xFFFF)(rng); break;
      default: v = std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(rng); break;
    }
    if (v < 0x10000) {
      s.push_back(static_cast<char16_t>(v));
    } else {
      // For U+1F600, v - 0x10000 = 0xF600. 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF =
      // 0x200 gives DE00.
      s.push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
      s.push_back(static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF)));
    }
  }
  return s;
}

// Valid text survives UTF-16 -> UTF-8 -> UTF-16 in strict mode, and the
// UTF-8 is byte for byte what ICU makes of it.
// The dictionary store's conversions, worked out by hand from the rule: what
// was read while recognising a bad sequence goes with it.
TEST(UtfTest, DroppingConversionsLeaveOutWhatIsNotWellFormed) {
  const struct {
    std::string in;
    std::u16string out;
  } to16[] = {
      {"a\xFF" "b\xC3", u"ab"},                      // a byte that cannot lead; a cut-off pair
      {"\xED\xA0\x80x", u"x"},                       // an encoded surrogate
      {"\xC3" "Ab", u"b"},                           // the non-trail byte goes with its lead
      {"\xE0\x80\x80z", u"z"},                       // overlong
      {"\xC0\x80z", u"z"},                           // two bytes that cannot lead
      {"\xF4\x90\x80\x80z", u"z"},                   // above U+10FFFF
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},         // a pair of surrogates
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"x\xE4\xB8", u"x"},
  };
  for (const auto& c : to16) EXPECT_EQ(Utf8ToUtf16Dropping(c.in), c.out) << HexOf(c.in);

  const struct {
    std::u16string in;
    std::string out;
  } to8[] = {
      {u"a\xDC00" u"b", "ab"},                // a lone low surrogate
      {u"x\xD800" u"ab", "xb"},               // a high surrogate takes the unit after it
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {u"y\xD800", "y"},                      // cut off
      {std::u16string(u"a\0\u00E9", 3), std::string("a\0\xC3\xA9", 4)},
  };
  for (const auto& c : to8) EXPECT_EQ(Utf16ToUtf8Dropping(c.in), c.out) << HexOf(c.out);
}

// Dropping never fails and keeps well-formed text as it is.
TEST(UtfTest, DroppingConversionsRoundTripWellFormedText) {
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    std::u16string text;
    for (int i = 0; i < 20; ++i) {
      // Values run from 0 to U+10FFFF, so NUL and supplementary characters occur. Surrogate code
      // points become 'A' to keep the text well-formed.
      char32_t v = rng() % 0x110000;
      if (v >= 0xD800 && v <= 0xDFFF) v = 0x41;
      if (v > 0xFFFF) {
        v -= 0x10000;
        text.push_back(static_cast<char16_t>(0xD800 | (v >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 | (v & 0x3FF)));
      } else {
        text.push_back(static_cast<char16_t>(v));
      }
    }
    ASSERT_EQ(Utf8ToUtf16Dropping(Utf16ToUtf8Dropping(text)), text);
  }
}

TEST(UtfTest, RoundTripOfRandomValidText) {
  std::mt19937 rng(20261215);
  for (int round = 0; round < 2000; ++round) {
    // round % 64 varies the length from 0 to 63 characters, so empty text is covered too.
    const std::u16string text = RandomValidUtf16(rng, round % 64);
    const std::string utf8 = Utf16ToUtf8String(text);
    // Three bytes per unit plus one leaves ICU room for its terminator.
    std::string icu(text.size() * 3 + 1, '\0');
    int32_t icuLen = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8(icu.data(), static_cast<int32_t>(icu.size()), &icuLen,
                reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                &err);
    ASSERT_TRUE(U_SUCCESS(err));
    icu.resize(icuLen);
    ASSERT_EQ(utf8, icu) << "round " << round;
    ASSERT_EQ(Utf8ToUtf16String(utf8, Mode::kStrict), text) << "round " << round;
  }
}

// On arbitrary bytes, strict mode accepts exactly what ICU accepts and decodes
// it the same way; lenient mode turns every byte of a rejected sequence into
// one unit and so never yields more units than bytes.
TEST(UtfTest, StrictDecodingAgreesWithIcuOnRandomBytes) {
  std::mt19937 rng(7);
  // pick is zero one time in four, so most bytes come from likely. These are lead and boundary
  // trail bytes, which make near-legal sequences far more often than uniform bytes would.
  // byte(rng) % 11 indexes its eleven entries.
  std::uniform_int_distribution<int> byte(0, 255), pick(0, 3), len(0, 12);
  const int likely[] = {0x41, 0xC3, 0xE4, 0xF0, 0xED, 0x80, 0x9F, 0xBF, 0xA0, 0xF4, 0x90};
  for (int round = 0; round < 20000; ++round) {
    std::string in;
    for (int i = len(rng); i > 0; --i)
      in.push_back(static_cast<char>(pick(rng) ? likely[byte(rng) % 11] : byte(rng)));
    Decoded ours = To16(in, Mode::kStrict);
    // UTF-8 never gives more UTF-16 units than bytes, so in.size() + 1 units is enough for ICU.
    std::u16string icu(in.size() + 1, u'\0');
    int32_t icuLen = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(icu.data()), static_cast<int32_t>(icu.size()),
                  &icuLen, in.data(), static_cast<int32_t>(in.size()), &err);
    // Only success against failure is compared, since ICU's error codes are not the same set as
    // these result codes.
    ASSERT_EQ(ours.rc == kOk, U_SUCCESS(err)) << HexOf(in) << " rc " << ours.rc;
    if (ours.rc == kOk) {
      icu.resize(icuLen);
      ASSERT_EQ(ours.text, icu) << HexOf(in);
    }
    Decoded lenient = To16(in, Mode::kLenient);
    // Lenient decoding can still return kTruncated, so the length bound is checked only on kOk.
    if (lenient.rc == kOk) {
      ASSERT_LE(lenient.text.size(), in.size()) << HexOf(in);
    }
  }
}

TEST(UtfTest, ReplacingPutsOneReplacementPerByteThatBeginsNoCharacter) {
  // r is the UTF-8 encoding of U+FFFD.
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"ok \xE4\xBD\xA0", "ok \xE4\xBD\xA0"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xC0\xAF", r + r},                       // overlong: both bytes replaced
      {"\xED\xA0\x80", r + r + r},               // an encoded surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},       // above U+10FFFF
      {"x\xE4\xB8", "x" + r + r},                // cut off at the end
      {"\xE4" "A", r + "A"},                     // the next byte is read afresh
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four bytes
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8Replacing(c.in), c.out) << HexOf(c.in);
}

}  // namespace
}  // namespace kestrin::utf
