// Checks the checked-in tables entry by entry against ICU cut back to
// Unicode 8.0, and against the counts the tables are known to have. The
// expected values are derived here on their own, not through the generator,
// so a wrong rule in either shows up as a difference.
#include "bracket_pairs.h"
#include "chartables.h"

#include "casetables.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <array>
#include <cstdio>
#include <string>

namespace kestrin {
namespace {

bool Existed8(UChar32 c) {
  UVersionInfo v;
  u_charAge(c, v);
  return (v[0] > 0 && v[0] < 8) || (v[0] == 8 && v[1] == 0);
}

// General category in Unicode 8.0, as far as it matters here.
int Category8(UChar32 c) {
  if (c == 0x166D) return U_OTHER_PUNCTUATION;  // became So in 12.0
  return Existed8(c) ? int{u_charType(c)} : int{U_UNASSIGNED};
}

int ExpectedClass(UChar32 c) {
  if (c == 0xFFFF) return kClassNone;
  if ((c >= 0x0E00 && c <= 0x0E7F) || (c >= 0x3040 && c <= 0x30FF) ||
      (c >= 0x4E00 && c <= 0x9FA5))
    return kClassSingle;
  const int cat = Category8(c);
  if (c == 0 || c == 9 || c == 10 || c == 11 || c == 13 || cat == U_SPACE_SEPARATOR)
    return kClassSpace;
  if (cat == U_DECIMAL_DIGIT_NUMBER) return kClassDigit;
  const uint32_t punct = U_GC_PC_MASK | U_GC_PD_MASK | U_GC_PS_MASK | U_GC_PE_MASK |
                         U_GC_PI_MASK | U_GC_PF_MASK | U_GC_PO_MASK;
  if (U_MASK(cat) & punct) return kClassSymbol;
  if (c == '$' || c == '+' || c == '<' || c == '=' || c == '>' || c == '^' || c == '`' ||
      c == '~')
    return kClassSymbol;
  return kClassLetter;
}

// Simple case mapping of 8.0: a pair whose other end came later did not exist.
char16_t Mapped8(UChar32 c, UChar32 m) {
  return (Existed8(c) && m <= 0xFFFF && Existed8(m)) ? static_cast<char16_t>(m)
                                                     : static_cast<char16_t>(c);
}

std::string Hex(UChar32 c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

TEST(CharTablesTest, EveryEntryMatchesIcuLimitedToUnicode8) {
  std::array<char16_t, 65536> close{}, open{};
  for (UChar32 c = 0; c < 65536; ++c) {
    close[c] = open[c] = static_cast<char16_t>(c);
    if (ExpectedClass(c) != 3) {
      close[c] = Mapped8(c, u_tolower(c));
      open[c] = Mapped8(c, u_toupper(c));
    }
  }
  for (const auto& p : kBracketPairs) {
    close[p[0]] = p[1];
    open[p[1]] = p[0];
  }
  int wrong = 0;
  for (UChar32 c = 0; c < 65536 && wrong < 20; ++c) {
    bool ok = CharTypeTable[c] == ExpectedClass(c) && LowerCloseMap[c] == close[c] &&
              UpperOpenMap[c] == open[c];
    if (!ok) {
      ++wrong;
      ADD_FAILURE() << Hex(c) << ": class " << int{CharTypeTable[c]} << " want "
                    << ExpectedClass(c) << ", lower " << Hex(LowerCloseMap[c]) << " want "
                    << Hex(close[c]) << ", upper " << Hex(UpperOpenMap[c]) << " want "
                    << Hex(open[c]);
    }
  }
}

TEST(CharTablesTest, ClassCounts) {
  std::array<int, 6> counts{};
  for (int c = 0; c < 65536; ++c) {
    ASSERT_LT(CharTypeTable[c], kClassCount) << Hex(c);
    counts[CharTypeTable[c]]++;
  }
  EXPECT_EQ(counts, (std::array<int, 6>{1, 21222, 43334, 597, 22, 360}));
}

TEST(CharTablesTest, SeventyOnePairsAreMutualPartners) {
  int opening = 0, closing = 0;
  for (int c = 0; c < 65536; ++c) {
    if (CharTypeTable[c] != kClassSymbol) continue;
    if (LowerCloseMap[c] != c) {
      ++opening;
      EXPECT_EQ(UpperOpenMap[LowerCloseMap[c]], c) << Hex(c);
      EXPECT_EQ(UpperOpenMap[c], c) << Hex(c) << " is both opening and closing";
    }
    if (UpperOpenMap[c] != c) {
      ++closing;
      EXPECT_EQ(LowerCloseMap[UpperOpenMap[c]], c) << Hex(c);
    }
  }
  EXPECT_EQ(opening, 71);
  EXPECT_EQ(closing, 71);
}

TEST(CharTablesTest, MappingCounts) {
  int lowerLetters = 0, lowerAll = 0, upperLetters = 0, upperAll = 0;
  for (int c = 0; c < 65536; ++c) {
    const bool symbol = CharTypeTable[c] == kClassSymbol;
    lowerAll += LowerCloseMap[c] != c;
    upperAll += UpperOpenMap[c] != c;
    lowerLetters += !symbol && LowerCloseMap[c] != c;
    upperLetters += !symbol && UpperOpenMap[c] != c;
  }
  EXPECT_EQ(lowerLetters, 1110);
  EXPECT_EQ(lowerAll, 1181);
  EXPECT_EQ(upperLetters, 1118);
  EXPECT_EQ(upperAll, 1189);
}

// Entries that a plain current ICU would get wrong.
TEST(CharTablesTest, LaterUnicodeChangesAreAbsent) {
  struct Case {
    char16_t c;
    int cls;
    char16_t lower, upper;
  };
  const Case cases[] = {
      {0x10D0, 2, 0x10D0, 0x10D0},  // Georgian: capitals only from 11.0
      {0x10FF, 2, 0x10FF, 0x10FF},
      {0x1C80, 2, 0x1C80, 0x1C80},  // Cyrillic Extended-C: 9.0
      {0x1C88, 2, 0x1C88, 0x1C88},
      {0xA7AE, 2, 0xA7AE, 0xA7AE},  // Latin Extended-D: 9.0 and later
      {0xA7B8, 2, 0xA7B8, 0xA7B8},
      {0x0282, 2, 0x0282, 0x0282},  // capital U+A7C5 came in 12.0
      {0x166D, 3, 0x166D, 0x166D},  // punctuation in 8.0
      {0x2E42, 3, 0x2E42, 0x2E42},
      {0x2E43, 2, 0x2E43, 0x2E43},  // punctuation from 9.0
      {0x09FD, 2, 0x09FD, 0x09FD},
      {0x1B7D, 2, 0x1B7D, 0x1B7D},
      {0x13A0, 2, 0xAB70, 0x13A0},  // Cherokee lowercase arrived in 8.0
      {0xAB70, 2, 0xAB70, 0x13A0},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(CharTypeTable[k.c], k.cls) << Hex(k.c);
    EXPECT_EQ(LowerCloseMap[k.c], k.lower) << Hex(k.c);
    EXPECT_EQ(UpperOpenMap[k.c], k.upper) << Hex(k.c);
  }
}

TEST(CharTablesTest, CaseTablesAreTheMapsWithSymbolsLeftAlone) {
  for (int c = 0; c < 65536; ++c) {
    const bool symbol = CharTypeTable[c] == kClassSymbol;
    ASSERT_EQ(LowerCaseTable[c], symbol ? c : LowerCloseMap[c]) << Hex(c);
    ASSERT_EQ(UpperCaseTable[c], symbol ? c : UpperOpenMap[c]) << Hex(c);
  }
}

}  // namespace
}  // namespace kestrin
