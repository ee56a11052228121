// The shipped word_info.cfg on the sentence tables of sentence_cases_*.h:
// every row, language group by language group, splits into exactly the
// sentences a reader of the language expects; and sentence alignment, which
// stands on those splits, pairs translated texts sentence by sentence.
#include "concordel.h"
#include "split/sent_spliter.h"
#include "sentence_tables.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <string>
#include <utility>
#include <vector>

namespace concordel {
namespace {

using cases::CaseTable;
using cases::SentenceCase;

// Builds a fresh CRegexCache and CSentSpliter from the shipped rules for every call, so no cached
// state carries from one row to the next. It turns each returned Segment into its text. When Split
// reports failure, the result is an empty vector, which then differs from any expected row.
std::vector<std::u16string> Split(int lang_id, const std::u16string& text) {
  CRegexCache cache;
  CSentSpliter spliter(&cache, lang_id, testing::ShippedRulesPath());
  // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning void.
  // A splitter that fails to load is therefore recorded, with its language id, and the split is
  // still attempted.
  EXPECT_TRUE(spliter.loaded()) << "language " << lang_id;
  SegmentList segments;
  std::vector<std::u16string> sentences;
  if (!spliter.Split(text.c_str(), testing::Bytes(text), segments)) return sentences;
  for (const Segment& s : segments) sentences.push_back(testing::SegmentText(text, s));
  return sentences;
}

// Puts one bracketed, narrowed sentence on each line so leading or trailing spaces show in a
// failure message; {"A.", "B."} becomes "  [A.]\n  [B.]\n".
std::string Show(const std::vector<std::u16string>& sentences) {
  std::string all;
  for (const auto& s : sentences) all += "  [" + testing::Narrow(s) + "]\n";
  return all;
}

// Checks every row of every table with EXPECT_EQ, so one wrong row does not hide the rest. Each
// failure names the language, id, kind and text and shows both sentence lists.
void ExpectTables(const std::vector<CaseTable>& tables) {
  for (const CaseTable& table : tables) {
    for (const SentenceCase& row : table.rows) {
      const auto got = Split(table.lang_id, row.text);
      EXPECT_EQ(got, row.sentences) << table.language << " (" << table.lang_id << "), "
                                    << table.kind << ": " << testing::Narrow(row.text)
                                    << "\nwant:\n" << Show(row.sentences) << "got:\n" << Show(got);
    }
  }
}

// One test per language group, so a failure names the group and the groups pass or fail
// independently.
TEST(SentenceRules, English) { ExpectTables(cases::EnglishTables()); }

TEST(SentenceRules, WestEuropeanLanguages) { ExpectTables(cases::WestEuropeTables()); }

TEST(SentenceRules, NordicCentralEuropeanBalkanAndTurkish) {
  ExpectTables(cases::NorthCentralEuropeTables());
}

TEST(SentenceRules, CyrillicAndGreek) { ExpectTables(cases::CyrillicGreekTables()); }

TEST(SentenceRules, AsianAndOtherScripts) { ExpectTables(cases::AsiaOtherScriptsTables()); }

TEST(SentenceRules, TablesHoldEveryKindForEnglish) {
  // The kinds the benchmark reports; each has rows.
  std::vector<std::string> kinds;
  for (const CaseTable& t : cases::EnglishTables()) kinds.push_back(t.kind);
  // std::find compares each stored std::string with the literal; a kind that appears twice is
  // fine, and a missing one fails with its name.
  for (const char* kind : {"abbreviations", "numbers", "lists", "quotes", "ellipses", "stops"}) {
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;
  }
}

// Sentence alignment of a text and its translation: the pairs come out
// sentence by sentence only when both sides split where their readers would.
struct AlignCase {
  // Label printed when the case fails.
  const char* name;
  int src_lang;
  std::u16string src;
  int tgt_lang;
  std::u16string tgt;
  // Expected output in order: each source sentence paired with the target sentence it translates.
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
};

// SentenceAlignOperation allocates the result and returns its length in units. The last unit is
// dropped, and the block is released with ConcordelReleaseOperation once copied. The text holds
// one pair per line, with source and target separated by U+FFFF. A line with no separator gives an
// empty target. Because the loop runs while start <= size, a trailing '\n' would add a final ("",
// "") pair.
std::vector<std::pair<std::u16string, std::u16string>> AlignSentences(const AlignCase& c) {
  char16_t* result = nullptr;
  const int32_t length = SentenceAlignOperation(c.src.c_str(), testing::Bytes(c.src), c.src_lang,
                                                c.tgt.c_str(), testing::Bytes(c.tgt), c.tgt_lang,
                                                &result, 0);
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  // A failed or empty alignment gives no pairs, which mismatches every case here.
  if (length <= 0) return pairs;
  const std::u16string all(result, static_cast<size_t>(length) - 1);
  ConcordelReleaseOperation(&result);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(u'\n', start);
    if (end == std::u16string::npos) end = all.size();
    const std::u16string pair = all.substr(start, end - start);
    const size_t sep = pair.find(u'\uffff');
    // With sep at npos, substr(0, npos) keeps the whole line as the source.
    pairs.emplace_back(pair.substr(0, sep), sep == std::u16string::npos ? u"" : pair.substr(sep + 1));
    start = end + 1;
  }
  return pairs;
}

TEST(SentenceRules, SentenceAlignmentPairsTranslatedSentences) {
  // Each pair of texts mixes abbreviations, numbers, lists and quotes on both sides. The expected
  // pairs line up one to one only if both languages split as their readers would. For example,
  // English-Spanish needs five pairs, with the line feeds separating "Steps:" from "1. Sign in.".
  const std::vector<AlignCase> cases = {
      {"English-German",
       2,
       u"Dr. Smith arrived on Jan. 5 at 9 a.m. sharp. He met the U.S. Senate staff. "
       u"Then he left for the airport.",
       5,
       u"Dr. Smith kam am 5. Januar um Punkt 9 Uhr an. Er traf die Mitarbeiter des US-Senats. "
       u"Dann fuhr er z. B. zum Flughafen.",
       {{u"Dr. Smith arrived on Jan. 5 at 9 a.m. sharp.",
         u"Dr. Smith kam am 5. Januar um Punkt 9 Uhr an."},
        {u"He met the U.S. Senate staff.", u"Er traf die Mitarbeiter des US-Senats."},
        {u"Then he left for the airport.", u"Dann fuhr er z. B. zum Flughafen."}}},
      {"English-Chinese",
       2,
       u"Prices rose 3.5% in 2014. See Fig. 2 for details. The trend continued.",
       1,
       u"2014年价格上涨了3.5%。详见图2。这一趋势仍在继续。",
       {{u"Prices rose 3.5% in 2014.", u"2014年价格上涨了3.5%。"},
        {u"See Fig. 2 for details.", u"详见图2。"},
        {u"The trend continued.", u"这一趋势仍在继续。"}}},
      {"French-Russian",
       4,
       u"M. Dupont habite à Paris depuis 1990. Il travaille p. ex. le dimanche. C'est rare.",
       6,
       u"Г-н Дюпон живёт в г. Париж с 1990 г. Он работает, напр. По воскресеньям. Это редкость.",
       {{u"M. Dupont habite à Paris depuis 1990.", u"Г-н Дюпон живёт в г. Париж с 1990 г."},
        {u"Il travaille p. ex. le dimanche.", u"Он работает, напр. По воскресеньям."},
        {u"C'est rare.", u"Это редкость."}}},
      {"English-Spanish",
       2,
       u"The office opens at 9 a.m. on Mondays. Steps:\n1. Sign in.\n2. Wait for "
       u"Dr. Ruiz. \"Who is next?\" she asks.",
       11,
       u"La oficina abre a las 9 h los lunes. Pasos:\n1. Regístrese.\n2. Espere a la "
       u"Dra. Ruiz. «¿Quién sigue?», pregunta ella.",
       {{u"The office opens at 9 a.m. on Mondays.", u"La oficina abre a las 9 h los lunes."},
        {u"Steps:", u"Pasos:"},
        {u"1. Sign in.", u"1. Regístrese."},
        {u"2. Wait for Dr. Ruiz.", u"2. Espere a la Dra. Ruiz."},
        {u"\"Who is next?\" she asks.", u"«¿Quién sigue?», pregunta ella."}}},
  };
  // Points the library at the concordel/data directory under KESTRIN_SOURCE_DIR before any
  // alignment. ASSERT stops the test if this does not return 0, so no case runs without its
  // configuration.
  ASSERT_EQ(SetConcordelConfigPath(
                testing::PathU16(std::filesystem::path(KESTRIN_SOURCE_DIR) / "concordel/data")
                    .c_str()),
            0);
  // Each case is aligned and compared separately, named by its label.
  for (const AlignCase& c : cases) {
    const auto got = AlignSentences(c);
    EXPECT_EQ(got, c.pairs) << c.name;
  }
}

}  // namespace
}  // namespace concordel
