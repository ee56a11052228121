/*
 * Checks the character helpers against fixed expectations: type classes, bracket classes and
 * partners, single-unit case maps, case-insensitive comparison, case conversion into a buffer and
 * in place, and the Latin-like tests. Several tests sweep every unit from 0 to 65535, so a table
 * change anywhere in the range shows up. The long-text tests compare bulk conversion with
 * LowerCaseCh and UpperCaseCh unit by unit. A guard page turns any read past the NUL into a crash.
 * Inputs wider than 16 bits show that only the low 16 bits of a code point are looked at.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "vexilo.h"

namespace {

// Formats a code point as 0x and at least four upper-case hex digits for failure messages; -1
// prints through its unsigned value as 0xFFFFFFFF.
std::string Hex(int32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(c));
  return buf;
}

// Entries straddle class edges, such as 0x9FA5 and 0x9FA6 or 0x2E42 and 0x2E43; 0x10041 and
// 0x10028 expect the classes of 'A' and '(', their low 16 bits.
TEST(CharOpsTest, GetCharType) {
  const std::pair<int32_t, int32_t> cases[] = {
      {0xFFFF, CHARTYPE_NONE},   {0x0000, CHARTYPE_SPACE},   {0x000C, CHARTYPE_LETTER},
      {'|', CHARTYPE_LETTER},    {'$', CHARTYPE_SYMBOL},     {'~', CHARTYPE_SYMBOL},
      {0x0E50, CHARTYPE_CJK},    {0xFF10, CHARTYPE_DIGIT},   {0x3002, CHARTYPE_SYMBOL},
      {0x30FB, CHARTYPE_CJK},    {0x30A0, CHARTYPE_CJK},     {0x9FA5, CHARTYPE_CJK},
      {0x9FA6, CHARTYPE_LETTER}, {0x2E42, CHARTYPE_SYMBOL},  {0x2E43, CHARTYPE_LETTER},
      {0x166D, CHARTYPE_SYMBOL}, {0x10041, CHARTYPE_LETTER}, {0x10028, CHARTYPE_SYMBOL},
      {'\t', CHARTYPE_SPACE},    {' ', CHARTYPE_SPACE},      {0x3000, CHARTYPE_SPACE},
      {0x202F, CHARTYPE_SPACE},  {0x0085, CHARTYPE_LETTER},  {0x2028, CHARTYPE_LETTER},
      {0x180E, CHARTYPE_LETTER}, {0xFEFF, CHARTYPE_LETTER},  {'7', CHARTYPE_DIGIT},
      {0x0660, CHARTYPE_DIGIT},  {0xD800, CHARTYPE_LETTER},  {0xFFFE, CHARTYPE_LETTER},
      {0x20AC, CHARTYPE_LETTER}, {'-', CHARTYPE_SYMBOL},     {'_', CHARTYPE_SYMBOL},
      {0x09FD, CHARTYPE_LETTER}, {0x1B7F, CHARTYPE_LETTER},  {0x061D, CHARTYPE_LETTER},
      {-1, CHARTYPE_NONE},  // only the low 16 bits count: U+FFFF
  };
  for (auto [ch, want] : cases) EXPECT_EQ(GetCharType(ch), want) << Hex(ch);
}

// Over printable ASCII, only digits, letters and '|' fall outside SYMBOL, so a table edit that
// reclassifies any punctuation mark fails here.
TEST(CharOpsTest, AsciiSymbolsAreEveryPrintableButLettersDigitsSpaceAndBar) {
  for (int c = 0x21; c < 0x7F; ++c) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '|';
    const int32_t want = digit ? CHARTYPE_DIGIT : letter ? CHARTYPE_LETTER : CHARTYPE_SYMBOL;
    EXPECT_EQ(GetCharType(c), want) << static_cast<char>(c);
  }
}

TEST(CharOpsTest, GetSymbolType) {
  const std::pair<int32_t, int32_t> cases[] = {
      {'(', SYMTYPE_OPEN},       {'<', SYMTYPE_OPEN},       {')', SYMTYPE_CLOSE},
      {'>', SYMTYPE_CLOSE},      {'"', SYMTYPE_NEUTRAL},    {'\'', SYMTYPE_NEUTRAL},
      {':', SYMTYPE_NEUTRAL},    {'.', SYMTYPE_NEUTRAL},    {'?', SYMTYPE_NEUTRAL},
      {0x3001, SYMTYPE_NEUTRAL}, {0x3002, SYMTYPE_NEUTRAL}, {0xFF1A, SYMTYPE_NEUTRAL},
      {'a', SYMTYPE_NONE},       {'|', SYMTYPE_NONE},       {0xFFFF, SYMTYPE_NONE},
      {0x300C, SYMTYPE_OPEN},    {0x300D, SYMTYPE_CLOSE},   {0x201A, SYMTYPE_NEUTRAL},
      {0x201E, SYMTYPE_NEUTRAL}, {0x2308, SYMTYPE_NEUTRAL}, {0x230B, SYMTYPE_NEUTRAL},
      {0x2E22, SYMTYPE_NEUTRAL}, {0x2E29, SYMTYPE_NEUTRAL}, {0xFF3B, SYMTYPE_OPEN},
      {0xFF3D, SYMTYPE_CLOSE},   {0x1005B, SYMTYPE_OPEN},   {'A', SYMTYPE_NONE},
  };
  for (auto [ch, want] : cases) EXPECT_EQ(GetSymbolType(ch), want) << Hex(ch);
}

// Across the 16-bit range there are 71 openers, 71 closers and 455 neutral symbols, 597 in all;
// every other unit is NONE.
TEST(CharOpsTest, SymbolTypeCounts) {
  std::array<int, 4> counts{};
  for (int32_t c = 0; c < 65536; ++c) counts[GetSymbolType(c)]++;
  EXPECT_EQ(counts[SYMTYPE_OPEN], 71);
  EXPECT_EQ(counts[SYMTYPE_CLOSE], 71);
  EXPECT_EQ(counts[SYMTYPE_NEUTRAL], 455);
  EXPECT_EQ(counts[SYMTYPE_NONE], 65536 - 597);
}

// Partners through GetCloseSymbol / GetOpenSymbol, case through the *CaseCh
// functions: the two differ exactly on the brackets.
TEST(CharOpsTest, PartnersAndCase) {
  // In some rows lower and upper are not inverses: 0x00B5 and 0x0131 lower to themselves but upper
  // to another unit, and 0x01C5 lowers to 0x01C6 but uppers to 0x01C4.
  struct Case {
    int32_t ch;
    char16_t close, open, lower, upper;
  };
  const Case cases[] = {
      {'(', ')', '(', '(', '('},
      {')', ')', '(', ')', ')'},
      {'<', '>', '<', '<', '<'},
      {'A', 'a', 'A', 'a', 'A'},
      {'a', 'a', 'A', 'a', 'A'},
      {0x0130, 0x0069, 0x0130, 0x0069, 0x0130},
      {0x1E9E, 0x00DF, 0x1E9E, 0x00DF, 0x1E9E},
      {0x2126, 0x03C9, 0x2126, 0x03C9, 0x2126},
      {0x13A0, 0xAB70, 0x13A0, 0xAB70, 0x13A0},
      {0x13EF, 0xABBF, 0x13EF, 0xABBF, 0x13EF},
      {0x00B5, 0x00B5, 0x039C, 0x00B5, 0x039C},
      {0x0131, 0x0131, 0x0049, 0x0131, 0x0049},
      {0x017F, 0x017F, 0x0053, 0x017F, 0x0053},
      {0x01C5, 0x01C6, 0x01C4, 0x01C6, 0x01C4},
      {0x01C6, 0x01C6, 0x01C4, 0x01C6, 0x01C4},
      {0x1F80, 0x1F80, 0x1F88, 0x1F80, 0x1F88},
      {0x1FB3, 0x1FB3, 0x1FBC, 0x1FB3, 0x1FBC},
      {0x00DF, 0x00DF, 0x00DF, 0x00DF, 0x00DF},
      {0x10D0, 0x10D0, 0x10D0, 0x10D0, 0x10D0},
      {0x1C80, 0x1C80, 0x1C80, 0x1C80, 0x1C80},
      {0xA7AE, 0xA7AE, 0xA7AE, 0xA7AE, 0xA7AE},
      {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
      {0x300A, 0x300B, 0x300A, 0x300A, 0x300A},
      {0x10041, 'a', 'A', 'a', 'A'},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(GetCloseSymbol(k.ch), k.close) << Hex(k.ch);
    EXPECT_EQ(GetOpenSymbol(k.ch), k.open) << Hex(k.ch);
    EXPECT_EQ(LowerCaseCh(k.ch), k.lower) << Hex(k.ch);
    EXPECT_EQ(UpperCaseCh(k.ch), k.upper) << Hex(k.ch);
  }
}

// ASSERT stops at the first symbol that a case map changes, rather than reporting thousands of
// failures.
TEST(CharOpsTest, CaseOfSymbolsIsTheSymbolItself) {
  for (int32_t c = 0; c < 65536; ++c) {
    if (GetCharType(c) != CHARTYPE_SYMBOL) continue;
    ASSERT_EQ(LowerCaseCh(c), c) << Hex(c);
    ASSERT_EQ(UpperCaseCh(c), c) << Hex(c);
  }
}

// The expected values are differences of folded units, under which '(' and ')', 'A' and 'a', and
// 0x0130 and 'i' fold alike; 0 against 0xFFFF gives -65535, so the result is not clamped to -1, 0
// or 1.
TEST(CharOpsTest, MultiLangChICmp) {
  struct Case {
    int32_t a, b, want;
  };
  const Case cases[] = {
      {'(', ')', 0}, {'A', 'a', 0}, {'a', 'b', -1}, {'b', 'a', 1},
      {0, 0xFFFF, -65535}, {0xFFFF, 0, 65535}, {0x10041, 'a', 0}, {0x0130, 'i', 0},
  };
  for (const auto& k : cases) EXPECT_EQ(MultiLangChICmp(k.a, k.b), k.want) << Hex(k.a);
}

// nullptr on either side gives 0, the same as equal texts. A shorter prefix compares below, so
// "ab" against "abc" gives -1. "Straße" compares above "STRASSE" because 0x00DF folds to itself
// and is set against one 's'.
TEST(CharOpsTest, MultiLangStrICmp) {
  struct Case {
    const char16_t *a, *b;
    int32_t want;
  };
  const Case cases[] = {
      {u"ab", u"b", -1},      {u"abc", u"ABC", 0},     {u"ab", u"abc", -1},
      {u"abc", u"ab", 1},     {u"(x)", u")x)", 0},     {u"", u"", 0},
      {u"", u"a", -1},        {u"a", u"", 1},          {nullptr, u"a", 0},
      {u"a", nullptr, 0},     {nullptr, nullptr, 0},   {u"ΣΑΣ", u"σας", 1},
      {u"Straße", u"STRASSE", 1}, {u"中文", u"中文", 0}, {u"b", u"ab", 1},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(MultiLangStrICmp(k.a, k.b), k.want)
        << (k.a ? "a" : "null") << " vs " << (k.b ? "b" : "null");
  }
}

// LowerCase / UpperCase into a buffer: which prefix is written, the NUL, and
// that nothing is touched on -1.
TEST(CharOpsTest, LowerCaseAndUpperCaseIntoBuffer) {
  // srcLen bounds the units read, and dstLen counts the NUL. {ABCDE, 5, 3} writes "ab" and a NUL,
  // and dstLen 1 writes only the NUL. A zero or negative length, or a null source, returns -1 and
  // writes nothing.
  struct Case {
    const char16_t* src;
    int32_t srcLen, dstLen, rc;
    std::u16string lower, upper;  // content up to the NUL, when rc is 0
  };
  const Case cases[] = {
      {u"ABCDE", 3, 10, 0, u"abc", u"ABC"},
      {u"ABCDE", 5, 3, 0, u"ab", u"AB"},
      {u"ABCDE", 5, 1, 0, u"", u""},
      {u"ABCDE", 0, 10, -1, u"", u""},
      {u"ABCDE", 5, 0, -1, u"", u""},
      {u"ABCDE", -3, 10, -1, u"", u""},
      {u"Ab(", 100, 100, 0, u"ab(", u"AB("},
      {u"aB\0CD", 5, 10, 0, u"ab", u"AB"},
      {nullptr, 5, 10, -1, u"", u""},
      {u"\u0130\u00DF\u01C5", 3, 4, 0, u"i\u00DF\u01C6", u"\u0130\u00DF\u01C4"},
  };
  for (const auto& k : cases) {
    for (bool lower : {true, false}) {
      // Prefilled with '#' so that a write on failure, or past the NUL, shows.
      std::array<char16_t, 12> dst;
      dst.fill(u'#');
      const int32_t rc = lower ? LowerCase(k.src, k.srcLen, dst.data(), k.dstLen)
                               : UpperCase(k.src, k.srcLen, dst.data(), k.dstLen);
      ASSERT_EQ(rc, k.rc) << k.srcLen << "/" << k.dstLen;
      if (rc != 0) {
        EXPECT_EQ(dst[0], u'#') << "written on failure";
        continue;
      }
      const std::u16string& want = lower ? k.lower : k.upper;
      EXPECT_EQ(std::u16string(dst.data()), want) << k.srcLen << "/" << k.dstLen;
      // Only the mapped units and the NUL are written.
      const size_t end = want.size() + 1;
      for (size_t i = end; i < dst.size(); ++i) EXPECT_EQ(dst[i], u'#') << i;
    }
  }
  char16_t dst[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(LowerCase(u"A", 1, nullptr, 4), -1);
  EXPECT_EQ(UpperCase(u"a", 1, dst, 0), -1);
  EXPECT_EQ(dst[0], u'#');
}

// Long texts take the eight-units-at-a-time path: every start alignment,
// every NUL position near block edges and bounds that cut blocks must give
// exactly the unit-by-unit mapping and write nothing past the NUL.
TEST(CharOpsTest, CaseMappingOfLongTextsMatchesUnitByUnit) {
  // Runs of ASCII, Latin-1, CJK edges and units with case mappings outside
  // the shortcuts (fullwidth letters, Greek, U+00B5, U+00FF, surrogates).
  const char16_t kUnits[] = {u'a', u'Z', u'@', u'[', u'`', u'{', u' ', u'0', 0x7F, 0x80, 0xA0,
                             0xB5, 0xBF, 0xC0, 0xD7, 0xDE, 0xDF, 0xE0, 0xFF, 0x2FFF, 0x3000,
                             0x3002, 0x4E2D, 0x9FFF, 0xA000, 0xFF21, 0xFF41, 0x0391, 0x03B1,
                             0x0130, 0xD83D, 0xDE00, 0xFFFF};
  // For i % 37 below 24 the unit is 'a' + i % 26 on even i and 'A' + i % 26 on odd i; otherwise it
  // comes from kUnits, and for i = 24 that is index 168 % 33 = 3, the '['.
  std::u16string text;
  for (int i = 0; i < 300; ++i) {
    // Mostly ASCII letters, with others in bursts.
    text.push_back(i % 37 < 24 ? static_cast<char16_t>((i % 2 ? u'A' : u'a') + i % 26)
                               : kUnits[(i * 7) % std::size(kUnits)]);
  }
  for (bool lower : {true, false}) {
    const auto map = lower ? LowerCaseCh : UpperCaseCh;
    // Offsets 0 to 8 start the text at every position of an eight-unit block and one past it.
    for (size_t offset = 0; offset < 9; ++offset) {
      // -1 puts no NUL inside, so the text runs to its end; the other values put the NUL just
      // before, on and after the block edges at 8 and 16, and farther in.
      for (int nul : {-1, 0, 1, 7, 8, 9, 15, 16, 17, 40, 111}) {
        std::u16string src = text.substr(offset);
        if (nul >= 0) src[static_cast<size_t>(nul)] = 0;
        const size_t len = nul >= 0 ? static_cast<size_t>(nul) : src.size();
        // dstLen is bound + 1, so the output always has room and the mapped length is min(len,
        // bound); with nul 9 and bound 8, eight units are mapped and dst[8] is the NUL.
        for (int32_t bound : {1, 8, 16, 23, 64, 1000}) {
          std::u16string dst(src.size() + 8, u'#');
          const int32_t rc = lower ? LowerCase(src.data(), bound, dst.data(), bound + 1)
                                   : UpperCase(src.data(), bound, dst.data(), bound + 1);
          ASSERT_EQ(rc, 0);
          const size_t n = std::min(len, static_cast<size_t>(bound));
          for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(dst[i], map(src[i])) << lower << " " << offset << "/" << nul << "/" << bound << " at " << i;
          ASSERT_EQ(dst[n], 0) << offset << "/" << nul << "/" << bound;
          for (size_t i = n + 1; i < dst.size(); ++i) ASSERT_EQ(dst[i], u'#') << "written at " << i;
        }
        // The in-place forms take no bound: units before the NUL are mapped, and the NUL and
        // everything after it must stay as they were.
        std::u16string in_place = src;
        ASSERT_EQ(lower ? LowerCase2(in_place.data()) : UpperCase2(in_place.data()), 0);
        for (size_t i = 0; i < in_place.size(); ++i)
          ASSERT_EQ(in_place[i], i < len ? map(src[i]) : src[i]) << offset << "/" << nul << " at " << i;
      }
    }
  }
}

// Texts that end at the very end of a page followed by an unmapped one: no
// load may reach past the block holding the NUL (a crash, not a failure).
TEST(CharOpsTest, CaseMappingOfTextsEndingAtAPageEndReadsNoFurther) {
  // Two pages are mapped and the second is made inaccessible, so the text's NUL sits in the last
  // unit before the guard and any wider read faults.
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  void* area = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(::mprotect(static_cast<char*>(area) + page, page, PROT_NONE), 0);
  char16_t* end = reinterpret_cast<char16_t*>(static_cast<char*>(area) + page);
  // units counts the NUL, so 1 is the empty text; up to 40 covers several eight-unit blocks that
  // end exactly at the page edge.
  for (size_t units = 1; units <= 40; ++units) {  // the NUL is the page's last unit
    char16_t* text = end - units;
    for (bool lower : {true, false}) {
      for (size_t i = 0; i + 1 < units; ++i) text[i] = static_cast<char16_t>((lower ? u'A' : u'a') + i % 26);
      text[units - 1] = 0;
      ASSERT_EQ(lower ? LowerCase2(text) : UpperCase2(text), 0) << units;
      for (size_t i = 0; i + 1 < units; ++i)
        ASSERT_EQ(text[i], static_cast<char16_t>((lower ? u'a' : u'A') + i % 26)) << units << " at " << i;
      std::u16string dst(units + 64, u'#');
      // A bound of 1000, far past the text, leaves only the NUL to stop the read; dst[units - 1]
      // must then be the copied NUL.
      ASSERT_EQ(lower ? LowerCase(text, 1000, dst.data(), 1000) : UpperCase(text, 1000, dst.data(), 1000), 0);
      ASSERT_EQ(dst[units - 1], 0) << units;
    }
  }
  ::munmap(area, 2 * page);
}

// 0x0130 lowers to 'i', which uppers to plain 'I', so lowering then uppering does not restore it;
// 0x1F80 uppers to 0x1F88, and 0x00DF is unchanged both ways.
TEST(CharOpsTest, CaseInPlace) {
  std::u16string text = u"Hello (WORLD) \u0130 \u1F80 \u00DF";
  EXPECT_EQ(LowerCase2(text.data()), 0);
  EXPECT_EQ(text, u"hello (world) i \u1F80 \u00DF");
  EXPECT_EQ(UpperCase2(text.data()), 0);
  EXPECT_EQ(text, u"HELLO (WORLD) I \u1F88 \u00DF");
  std::u16string empty;
  EXPECT_EQ(UpperCase2(empty.data()), 0);
  EXPECT_EQ(LowerCase2(nullptr), -1);
  EXPECT_EQ(UpperCase2(nullptr), -1);
  // Stops at the NUL.
  char16_t buf[] = {u'A', 0, u'B', 0};
  EXPECT_EQ(LowerCase2(buf), 0);
  EXPECT_EQ(buf[0], u'a');
  EXPECT_EQ(buf[2], u'B');
}

// The sweep shows IsLatinLikeCh is 0 exactly for the units GetCharType calls CJK; 0x14E00 gives 0
// because only its low 16 bits, 0x4E00, count.
TEST(CharOpsTest, LatinLike) {
  const std::pair<int32_t, int32_t> chars[] = {
      {'a', 1},    {0xFFFF, 1}, {0x4E00, 0}, {0x9FA5, 0}, {0x9FA6, 1}, {0x3040, 0},
      {0x30FF, 0}, {0x0E00, 0}, {0x0E7F, 0}, {0x0E80, 1}, {0x3100, 1}, {0x14E00, 0},
  };
  for (auto [ch, want] : chars) EXPECT_EQ(IsLatinLikeCh(ch), want) << Hex(ch);
  for (int32_t c = 0; c < 65536; ++c)
    ASSERT_EQ(IsLatinLikeCh(c), GetCharType(c) == CHARTYPE_CJK ? 0 : 1) << Hex(c);

  // One non-Latin-like unit anywhere makes a text 0, the empty text gives 1, and nullptr gives -1.
  const std::pair<const char16_t*, int32_t> texts[] = {
      {u"", 1}, {u"hello world", 1}, {u"中", 0}, {u"abc中def", 0},
      {u"カタカナ", 0}, {u"ไทย", 0}, {u"Ελληνικά", 1}, {nullptr, -1},
  };
  for (auto [text, want] : texts) EXPECT_EQ(IsLatinLike(text), want);
}

}  // namespace
