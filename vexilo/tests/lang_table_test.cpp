/*
 * Tests the lookup of language ids by ISO code and the invariants of the static kLangTable. The
 * lookup ignores case and can give regional variants their own id. An unknown code gives 0, an
 * empty or null code gives -1, and a code that is not an exact match falls back to the first
 * prefix match. The table checks cover ascending ids, the gaps in the numbering, the text lengths,
 * lowercase codes, and that each coded entry is found by its own code.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lang_table.h"
#include "lang_test_util.h"
#include "vexilo.h"

namespace kestrin::vexilo {
namespace {

using test::Show;

TEST(LangTableTest, IsoCodes) {
  // "fr" followed by 200 'x' still resolves to 4, so an overlong code is matched by its prefix
  // rather than rejected.
  const std::u16string long_french = u"fr" + std::u16string(200, u'x');
  const struct {
    std::u16string code;
    int32_t id;
  } cases[] = {
      {u"zh", 1},       {u"ZH", 1},    {u"zh-cn", 1}, {u"zh-sg", 1}, {u"zh-tw", 45},
      {u"ZH-TW", 45},   {u"zh-HK", 8}, {u"en", 2},    {u"EN-us", 2}, {u"ja", 3},
      {u"pt-br", 12},   {u"sl", 55},   {u"kk", 49},   {u"so", 52},   {u"my", 44},
      {u"x", 0},        {u"e", 0},     {u"xx", 0},    {u"hm", 0},    {long_french, 4},
      {u"zh-tw\u3000", 1},  // not an exact match, so the first prefix match
  };
  for (const auto& c : cases) EXPECT_EQ(GetLangIDByISOCode(c.code.c_str()), c.id) << Show(c.code);
  EXPECT_EQ(GetLangIDByISOCode(u""), -1);
  EXPECT_EQ(GetLangIDByISOCode(nullptr), -1);
}

TEST(LangTableTest, TableHoldsTheSharedNumbering) {
  std::set<int32_t> ids;
  int32_t last = 0;
  // Ids must rise strictly from above 0, every text field fits in 63 units, and stored ISO codes
  // hold no uppercase ASCII.
  for (const LangTableEntry& e : kLangTable) {
    EXPECT_GT(e.id, last) << "ids ascend";
    last = e.id;
    ids.insert(e.id);
    const std::u16string_view texts[] = {e.symbol,       e.lcid,       e.iso_code,
                                         e.chinese_name, e.english_name, e.short_code,
                                         e.short_label};
    for (std::u16string_view t : texts) EXPECT_LE(t.size(), 63u) << e.id;
    for (char16_t c : std::u16string_view(e.iso_code)) {
      EXPECT_FALSE(c >= u'A' && c <= u'Z') << e.id;
    }
  }
  // 52 distinct ids up to 55 means exactly three are missing, and the next line names them.
  EXPECT_EQ(ids.size(), 52u);
  EXPECT_EQ(*ids.rbegin(), 55);
  for (int32_t absent : {46, 47, 51}) EXPECT_EQ(ids.count(absent), 0u) << absent;
  // Every coded entry is found by its own code.
  for (const LangTableEntry& e : kLangTable) {
    // Entries with an empty iso_code have nothing to look up and are skipped.
    if (e.iso_code[0] != 0) {
      EXPECT_EQ(GetLangIDByISOCode(e.iso_code), e.id) << e.id;
    }
  }
}

}  // namespace
}  // namespace kestrin::vexilo
