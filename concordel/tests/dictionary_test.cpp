// Number tokens, the similarity of a candidate and the term dictionary state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "concordel.h"
#include "kestrin_test.h"
#include "align/dictionary.h"
#include "align/number_token_cache.h"
#include "align/number_tokens.h"
#include "align/process_state.h"

namespace concordel {
namespace {

using Tokens = std::vector<std::u16string>;

// Each case lists the tokens in order. As the rows show, a token runs from a run's first digit to
// its last, so "ab12cd34ef" gives "12cd34" and the final full stop of "1,234.50." is dropped. A
// space, a CJK character or U+FFFF splits a run.
TEST(NumberTokens, ExtractedFromRunsOfLettersPunctuationAndDigits) {
  struct Case {
    std::u16string text;
    Tokens tokens;
  };
  const Case cases[] = {
      {u"Price:$1,234.50.", {u"1,234.50"}},
      {u"A4", {u"4"}},
      {u"3-5", {u"3-5"}},
      {u"3 5", {u"3", u"5"}},
      {u"ab12cd34ef", {u"12cd34"}},
      {u"10%", {u"10"}},
      {u"10 %", {u"10"}},
      {u"1\u4e2d2", {u"1", u"2"}},      // a CJK character ends a run
      {u"1\t2\n3", {u"1", u"2", u"3"}},  // so does any space
      {u"no digits here", {}},
      {u"", {}},
      {u"(2016)", {u"2016"}},
      {u"v1.5b and 1,5", {u"1.5", u"1,5"}},
      {u"x7\uFFFF8", {u"7", u"8"}},  // U+FFFF (class 0) ends a run too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractNumberTokens(c.text), c.tokens) << c.tokens.size();
  }
}

// CountMatches pairs each token at most once, so {1, 1} against {1} counts 1. In these rows the
// verdict is 0 when both sides are empty, -1 when nothing matches or two or more source tokens
// stay unmatched, and the count otherwise.
TEST(NumberTokens, MatchesAndTheirVerdict) {
  struct Case {
    Tokens src, tgt;
    int32_t count;    // CountMatches
    int32_t verdict;  // JudgeMatches
  };
  const Case cases[] = {
      {{u"2016", u"3"}, {u"3", u"2016", u"7"}, 2, 2},
      {{u"1", u"1"}, {u"1"}, 1, 1},                // one source token unmatched
      {{u"1", u"2", u"3"}, {u"1"}, 1, -1},         // two unmatched
      {{u"1.5"}, {u"1,5"}, 0, -1},                 // exact comparison only
      {{}, {}, 0, 0},
      {{}, {u"1"}, 0, -1},
      {{u"1"}, {}, 0, -1},
      {{u"1", u"1", u"2"}, {u"1", u"2", u"1"}, 3, 3},
      {{u"9"}, {u"1", u"2", u"3", u"9"}, 1, 1},    // extra target tokens are fine
  };
  for (const Case& c : cases) {
    const int32_t count = CountMatches(c.src, c.tgt);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(JudgeMatches(static_cast<int32_t>(c.src.size()),
                           static_cast<int32_t>(c.tgt.size()), count),
              c.verdict);
  }
}

TEST(NumberTokens, IdMergeEqualsGreedyMatching) {
  // The cache compares sorted ids; that must count what the greedy
  // first-free-partner walk counts.
  NumberTokenCache cache;
  const std::u16string src = u"1 2 2 3 x9\n5 5\n7";
  const std::u16string tgt = u"2 9 1 2 2\n5\n8 7 7";
  // Spans are inclusive unit indexes into the text, so {11, 13} is "5 5" and {15, 15} is "7"; the
  // repeated numbers on both sides exercise duplicates.
  const SegmentList srcSpans = {{0, 9}, {11, 13}, {15, 15}};
  const SegmentList tgtSpans = {{0, 8}, {10, 10}, {12, 16}};
  // All six contiguous segment ranges of one side meet all six of the other, 36 comparisons, with
  // one cache reused across them.
  for (int32_t s0 = 0; s0 < 3; ++s0)
    for (int32_t s1 = s0; s1 < 3; ++s1)
      for (int32_t t0 = 0; t0 < 3; ++t0)
        for (int32_t t1 = t0; t1 < 3; ++t1) {
          // The expected count comes from the number tokens of every segment in the range,
          // concatenated in order and counted by the plain token matcher.
          Tokens a, b;
          for (int32_t i = s0; i <= s1; ++i)
            for (auto& t : ExtractNumberTokens(SegmentText(src, srcSpans, i))) a.push_back(t);
          for (int32_t i = t0; i <= t1; ++i)
            for (auto& t : ExtractNumberTokens(SegmentText(tgt, tgtSpans, i))) b.push_back(t);
          const auto ids = cache.Range(kSource, {src, &srcSpans, s0, s1});
          const auto& other = cache.Range(kTarget, {tgt, &tgtSpans, t0, t1});
          EXPECT_EQ(NumberTokenCache::CountCommon(ids, other), CountMatches(a, b));
        }
}

TEST(Similarity, SharedNumbersOverWords) {
  const std::u16string src = u"In 2016 there were 3 of them";
  const std::u16string tgt = u"3 Stück, 2016, 7 Tage";
  const SegmentList srcSpans = {{0, static_cast<int>(src.size()) - 1}};
  const SegmentList tgtSpans = {{0, static_cast<int>(tgt.size()) - 1}};
  CDictionary dict;
  SimilarityResult r = dict.Similarity({src, &srcSpans, 0, 0}, 7, {tgt, &tgtSpans, 0, 0}, 5);
  // The source tokens are 2016 and 3, the target tokens 3, 2016 and 7. The first two fields are
  // these token counts, and the third is 2, as JudgeMatches gives for two matches. 4.0 / 12 equals
  // twice the 2 matches over the word counts 7 + 5 passed in.
  EXPECT_EQ(r, (SimilarityResult{2, 3, 2, 0, 0, 4.0 / 12}));

  // Tokens on one side only, or on neither: similarity 0. (A fresh state
  // each time: tokens are cached per segment index for one pair of texts.)
  const std::u16string none = u"no numbers";
  const SegmentList noneSpans = {{0, static_cast<int>(none.size()) - 1}};
  // With tokens on one side only, the third field is -1, as in JudgeMatches' rows; with tokens on
  // neither side it is 0.
  EXPECT_EQ(CDictionary().Similarity({none, &noneSpans, 0, 0}, 2, {tgt, &tgtSpans, 0, 0}, 5),
            (SimilarityResult{0, 3, -1, 0, 0, 0.0}));
  EXPECT_EQ(CDictionary().Similarity({none, &noneSpans, 0, 0}, 2, {none, &noneSpans, 0, 0}, 2),
            (SimilarityResult{0, 0, 0, 0, 0, 0.0}));
}

TEST(Similarity, SeveralSegmentsOfASideGiveAllTheirTokens) {
  const std::u16string src = u"1 and 2\n3";
  const std::u16string tgt = u"3, 2, 1";
  const SegmentList srcSpans = {{0, 6}, {8, 8}};
  const SegmentList tgtSpans = {{0, 6}};
  CDictionary dict;
  int32_t ns = 0, nt = 0;
  // The range 0..1 joins both source segments, so the three tokens 1, 2 and 3 are all found and
  // matched.
  EXPECT_EQ(dict.MatchNumberTokens({src, &srcSpans, 0, 1}, {tgt, &tgtSpans, 0, 0}, &ns, &nt), 3);
  EXPECT_EQ(ns, 3);
  EXPECT_EQ(nt, 3);
}

// Writes a pair file "0_1.txt" of two tab-separated term lines into a temporary directory held in
// dir_.
class TermFile {
 public:
  explicit TermFile(const std::string& name) : dir_("concordel_dict_" + name) {
    kestrin::test::WriteFile(dir_.file("0_1.txt"), "hello\t你好\nworld\t世界\n");
  }
  std::u16string Dir() const {
    std::u16string out;
    // Each byte becomes one UTF-16 unit, which reproduces the path only while it is ASCII.
    for (char c : dir_.str()) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
  }
  std::filesystem::path path() const { return dir_.path(); }

 private:
  kestrin::test::TempDir dir_;
};

TEST(Dictionary, PathIsTheDirectoryAndThePairFile) {
  EXPECT_EQ(PairDictionaryPath(u"/cfg", 0, 1), "/cfg/0_1.txt");
  // An empty directory still yields a leading slash, and a non-ASCII one is written out as UTF-8.
  EXPECT_EQ(PairDictionaryPath(u"", 0, 1), "/0_1.txt");
  EXPECT_EQ(PairDictionaryPath(u"/\u4e2d", 0, 1), "/\xe4\xb8\xad/0_1.txt");
}

TEST(Dictionary, FirstSuccessfulLoadKeepsTheRegisteredStore) {
  TermFile first("first"), second("second");
  CDictionary dict;
  dict.directory = first.Dir();
  ASSERT_TRUE(dict.LoadPairDictionary());
  ASSERT_EQ(dict.stores.size(), 1u);
  // The handle is kept to show that the second load, from another directory, neither replaces nor
  // adds a store.
  const datrie_dict_t registered = dict.stores.begin()->second;
  ASSERT_NE(registered, nullptr);

  dict.directory = second.Dir();
  EXPECT_TRUE(dict.LoadPairDictionary());
  ASSERT_EQ(dict.stores.size(), 1u);
  EXPECT_EQ(dict.stores.begin()->second, registered);

  // The reversed order (1, 0) still finds the store registered for (0, 1).
  dict.SelectLanguagePair(1, 0);
  EXPECT_TRUE(dict.pairFound);
  EXPECT_EQ(dict.selectedStore, registered);
  datrie_dict_delete(registered);  // this instance is the test's, not the process's
}

TEST(Dictionary, MissingFileRegistersNothing) {
  CDictionary dict;
  dict.directory = u"/nonexistent/concordel";
  // A failed load leaves the map empty, so selection finds nothing and selectedStore stays null.
  EXPECT_FALSE(dict.LoadPairDictionary());
  EXPECT_TRUE(dict.stores.empty());
  dict.SelectLanguagePair(0, 1);
  EXPECT_FALSE(dict.pairFound);
  EXPECT_EQ(dict.selectedStore, nullptr);
}

TEST(Dictionary, SelectLanguagePairFindsOnlyARegisteredDistinctPair) {
  CDictionary dict;
  datrie_dict_t fake = reinterpret_cast<datrie_dict_t>(&dict);  // never dereferenced
  dict.stores[{0, 1}] = fake;
  struct Case {
    int32_t a, b;
    bool found;
  };
  // A pair is found only when it is the registered pair in either order; equal ids, a negative id
  // or an unregistered id are not.
  const Case cases[] = {{0, 1, true}, {1, 0, true}, {0, 0, false}, {-1, 1, false},
                        {1, -1, false}, {2, 1, false}, {1, 1, false}};
  for (const Case& c : cases) {
    dict.SelectLanguagePair(c.a, c.b);
    // The requested ids are recorded whether or not the pair is found.
    EXPECT_EQ(dict.srcLangId, c.a);
    EXPECT_EQ(dict.tgtLangId, c.b);
    EXPECT_EQ(dict.pairFound, c.found) << c.a << "," << c.b;
    EXPECT_EQ(dict.selectedStore, fake);  // kept from the first hit
  }
}

TEST(Dictionary, LoadDictionaryExportReportsTheImport) {
  TermFile file("export");
  // This works on the process-wide dictionary and config path, so the state left at the end
  // carries into later tests of the same process.
  ASSERT_EQ(SetConcordelConfigPath(file.Dir().c_str()), 0);
  EXPECT_EQ(LoadDictionary(), 0);
  EXPECT_TRUE(ProcessDictionary().loaded);
  EXPECT_EQ(ProcessDictionary().stores.size(), 1u);
  EXPECT_EQ(LoadDictionary(), 0);  // again: the same store stays registered
  EXPECT_EQ(ProcessDictionary().stores.size(), 1u);

  ASSERT_EQ(SetConcordelConfigPath(u"/nonexistent/concordel"), 0);
  // The failed reload clears loaded but leaves the earlier store registered.
  EXPECT_EQ(LoadDictionary(), -1);
  EXPECT_FALSE(ProcessDictionary().loaded);
  EXPECT_EQ(ProcessDictionary().stores.size(), 1u);
}

}  // namespace
}  // namespace concordel
