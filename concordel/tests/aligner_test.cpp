// The aligner's search on sides given as ready-made segments and tokens.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "aligner_test_util.h"
#include "align/candidate_cost.h"
#include "align/segment_aligner.h"

namespace concordel {
namespace {

using testing::MakeSide;
using testing::Pairs;
using testing::SideOfWords;
using testing::SideText;
using testing::Words;

struct Outcome {
  bool ok = false;
  Pairs pairs;
  std::vector<AlignBlock> blocks;
  int64_t emitted = 0;
};

Outcome Align(const SideText& src, const SideText& tgt, bool paragraphMode, int32_t srcLang = 2,
          int32_t tgtLang = 2) {
  CDictionary dict;
  CSegmentAligner aligner = CSegmentAligner::FromSegmentsForTesting(
      src.Preset(srcLang), tgt.Preset(tgtLang), paragraphMode, dict);
  std::vector<std::u16string> s, t;
  Outcome run;
  run.ok = aligner.Align(s, t);
  EXPECT_EQ(s.size(), t.size());
  run.pairs = testing::Zip(s, t);
  run.blocks = aligner.blocks();
  for (auto& x : s) run.emitted += static_cast<int64_t>(x.size());
  for (auto& x : t) run.emitted += static_cast<int64_t>(x.size());
  EXPECT_EQ(run.emitted, aligner.emittedChars());
  return run;
}

TEST(CandidateCost, TermsAndEmptySides) {
  // Sb > 0 with Tb = 0: the before ratio counts as 0, so dBefore = -r.
  // r = 1, w = (10/2 + 10/2) / 2 = 5, dAfter = 5/8 - 1, dSelf = 0.
  EXPECT_EQ(CandidateCost(10, 10, 2, 2, 3, 0), 0.140625 * 5 + 1.0 * 5);
  // A candidate on the block's diagonal with even ratios costs nothing.
  EXPECT_EQ(CandidateCost(15, 15, 5, 5, 5, 5), 0.0);
  // Integer divisions in the weight: 7/3 = 2, 7/2 = 3 -> w = 2.5.
  // dAfter = 5/4 - 1, dBefore = -1 (Tb = 0), dSelf = 2/3 - 1.
  EXPECT_EQ(CandidateCost(7, 7, 2, 3, 0, 0),
            0.25 * 0.25 * 2.5 + 1.0 * 2.5 + (2.0 / 3 - 1) * (2.0 / 3 - 1));
}

TEST(CandidateCost, TargetsOutsideThePassingBandFailTheThreshold) {
  // The band may only leave out targets that would be rejected anyway.
  std::mt19937 rng(7);
  for (int iteration = 0; iteration < 300; ++iteration) {
    const int n = 3 + static_cast<int>(rng() % 200), m = 3 + static_cast<int>(rng() % 200);
    const bool uniform = iteration % 4 == 0;
    std::vector<int32_t> src(n), before(m + 1, 0);
    const int32_t spread = 1 + static_cast<int32_t>(rng() % 40);
    for (int32_t& w : src) w = uniform ? 5 : 1 + static_cast<int32_t>(rng() % spread);
    int32_t Tmax = 1;
    for (int t = 0; t < m; ++t) {
      const int32_t w = uniform ? 5 : 1 + static_cast<int32_t>(rng() % spread);
      Tmax = std::max(Tmax, w);
      before[t + 1] = before[t] + w;
    }
    int32_t A = 0;
    for (int32_t w : src) A += w;
    const int32_t B = before[m];
    auto tb = [&](int32_t t) { return before[t]; };
    int32_t Sb = 0;
    for (int s = 0; s < n; Sb += src[s], ++s) {
      const TargetBand band = PassingBand(A, B, src[s], Sb, Tmax, 0, m - 1, 100.0, tb);
      ASSERT_GE(band.lo, 1);
      ASSERT_LE(band.hi, m - 2);
      for (int32_t t = 1; t < m - 1; ++t) {
        if (t >= band.lo && t <= band.hi) continue;
        ASSERT_GT(CandidateCost(A, B, src[s], before[t + 1] - before[t], Sb, before[t]), 100.0)
            << "iteration " << iteration << " s " << s << " t " << t;
      }
    }
  }
}

TEST(SegmentAligner, OneAndOneOrTwoAndTwoArePairedByPosition) {
  for (bool paragraphs : {false, true}) {
    Outcome one = Align(SideOfWords({3}), SideOfWords({9}), paragraphs);
    ASSERT_TRUE(one.ok);
    EXPECT_EQ(one.pairs, (Pairs{{u"w w w", u"w w w w w w w w w"}}));
    EXPECT_TRUE(one.blocks.empty());  // no search at all

    // Word counts that no scoring would pair this way.
    Outcome two = Align(SideOfWords({1, 9}), SideOfWords({9, 1}), paragraphs);
    ASSERT_TRUE(two.ok);
    ASSERT_EQ(two.pairs.size(), 2u);
    EXPECT_EQ(two.pairs[0].first, u"w");
    EXPECT_EQ(two.pairs[0].second, u"w w w w w w w w w");
    EXPECT_TRUE(two.blocks.empty());
  }
}

TEST(SegmentAligner, SentenceAnchorsTakeFirstAndLastPairs) {
  // The last source sentence is far longer than the last target one; the
  // anchors pair them anyway.
  SideText src = MakeSide({{u"a"}, {u"b", u"b"}, Words(30)});
  SideText tgt = MakeSide({Words(20), {u"x", u"x"}, {u"z"}});
  Outcome run = Align(src, tgt, /*paragraphMode=*/false);
  ASSERT_TRUE(run.ok);
  ASSERT_EQ(run.pairs.size(), 3u);
  EXPECT_EQ(run.pairs[0].first, u"a");
  EXPECT_EQ(run.pairs[1], (std::pair<std::u16string, std::u16string>{u"b b", u"x x"}));
  EXPECT_EQ(run.pairs[2].second, u"z");
  // The middle block is 1 x 1: resolved directly.
  EXPECT_EQ(run.blocks[0].chosenSrc, 1);
  EXPECT_EQ(run.blocks[0].chosenTgt, 1);
}

TEST(SegmentAligner, AnchorsHoldWithManySentences) {
  SideText src = SideOfWords({2, 7, 3, 9, 4, 1});
  SideText tgt = SideOfWords({8, 1, 6, 2, 5});
  Outcome run = Align(src, tgt, /*paragraphMode=*/false);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.pairs.front(), (std::pair<std::u16string, std::u16string>{
                                   u"w w", u"w w w w w w w w"}));
  EXPECT_EQ(run.pairs.back(), (std::pair<std::u16string, std::u16string>{u"w", u"w w w w w"}));
}

TEST(SegmentAligner, ParagraphsHaveNoAnchors) {
  // A number shared by the first source and the last target paragraph
  // outranks every candidate without one.
  SideText src = MakeSide({{u"a", u"a", u"a", u"a", u"12"}, Words(5), Words(5)});
  SideText tgt = MakeSide({Words(5), Words(5), {u"b", u"b", u"b", u"b", u"12"}});
  Outcome run = Align(src, tgt, /*paragraphMode=*/true);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.pairs, (Pairs{{u"", u"w w w w w w w w w w"},
                              {u"a a a a 12", u"b b b b 12"},
                              {u"w w w w w w w w w w", u""}}));
  // In sentence mode the same texts are paired by the anchors.
  Outcome sentences = Align(src, tgt, /*paragraphMode=*/false);
  EXPECT_EQ(sentences.pairs.size(), 3u);
  EXPECT_EQ(sentences.pairs[0].first, u"a a a a 12");
  EXPECT_EQ(sentences.pairs[0].second, u"w w w w w");
}

TEST(SegmentAligner, ScoreMergesPrefersOneToOneWithASharedNumber) {
  SideText src = MakeSide({{u"a", u"b", u"5"}});
  SideText tgt = MakeSide({{u"x"}, {u"c", u"d", u"5"}, {u"y"}});
  Outcome run = Align(src, tgt, /*paragraphMode=*/false);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.pairs, (Pairs{{u"", u"x"}, {u"a b 5", u"c d 5"}, {u"", u"y"}}));
}

TEST(SegmentAligner, ScoreMergesJoinsWhenTheWholeRunFitsBest) {
  // Without numbers the cost decides, and the three joined targets match
  // the block's ratio exactly.
  SideText one = MakeSide({{u"a", u"b", u"c"}});
  SideText three = MakeSide({{u"x"}, {u"y", u"y", u"y"}, {u"z"}});
  Outcome run = Align(one, three, /*paragraphMode=*/true);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.pairs, (Pairs{{u"a b c", u"x y y y z"}}));

  // The same with the sides swapped: the fixed side is the target.
  Outcome swapped = Align(three, one, /*paragraphMode=*/true);
  EXPECT_EQ(swapped.pairs, (Pairs{{u"x y y y z", u"a b c"}}));

  // Language 1 is joined without spaces; the other side keeps them.
  Outcome chinese = Align(one, three, /*paragraphMode=*/true, /*srcLang=*/2, /*tgtLang=*/1);
  EXPECT_EQ(chinese.pairs, (Pairs{{u"a b c", u"xy y yz"}}));
  Outcome chineseSource = Align(three, one, /*paragraphMode=*/true, /*srcLang=*/1, /*tgtLang=*/2);
  EXPECT_EQ(chineseSource.pairs, (Pairs{{u"xy y yz", u"a b c"}}));
}

TEST(SegmentAligner, ScoreMergesTiesGoToTheCandidateMetFirst) {
  // One source segment against three targets; the two best candidates tie
  // exactly, and the one met first (shorter runs first, then the lower
  // target) must win.
  struct Case {
    const char* name;
    std::vector<std::vector<std::u16string>> targets;
    Pairs pairs;
  };
  const Case cases[] = {
      // "y 5" alone and the join "5 x" both score 2 + 1.0.
      {"one-to-one before a join",
       {{u"5"}, {u"x"}, {u"y", u"5"}},
       {{u"", u"5 x"}, {u"a 5", u"y 5"}}},
      // "y 5" and "z 5" both score 2 + 0.84, bit for bit.
      {"lower target among one-to-one",
       {{u"y", u"5"}, {u"x"}, {u"z", u"5"}},
       {{u"a 5", u"y 5"}, {u"", u"x z 5"}}},
  };
  const SideText src = MakeSide({{u"a", u"5"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool paragraphs : {false, true}) {
      Outcome run = Align(src, MakeSide(c.targets), paragraphs);
      ASSERT_TRUE(run.ok);
      EXPECT_EQ(run.pairs, c.pairs);
    }
  }
}

TEST(SegmentAligner, ThresholdIsInclusive) {
  // Of all candidates only (source 0, target 1) passes, at a cost of
  // exactly 100.0.
  {
    SideText src = SideOfWords({8, 4, 12});
    SideText tgt = SideOfWords({1, 4});
    EXPECT_EQ(CandidateCost(24, 5, 8, 4, 0, 1), 100.0);
    Outcome run = Align(src, tgt, /*paragraphMode=*/true);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.pairs.size(), 3u);
    EXPECT_EQ(run.pairs[0].first, u"");
    EXPECT_EQ(run.pairs[0].second, u"w");
    EXPECT_EQ(run.pairs[1].second, u"w w w w");
    EXPECT_EQ(run.pairs[2].second, u"");
  }
  // Here the cheapest candidate costs 100.00000000000001: nothing passes,
  // and the unresolved block yields all its segments in one pair.
  {
    SideText src = SideOfWords({20, 20, 20});
    SideText tgt = SideOfWords({6, 3});
    Outcome run = Align(src, tgt, /*paragraphMode=*/true);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.pairs.size(), 1u);
    EXPECT_EQ(run.pairs[0].first.size(), 60u * 2 - 1);
    EXPECT_EQ(run.pairs[0].second, u"w w w w w w w w w");
    EXPECT_EQ(run.blocks[0].chosenSrc, -1);
  }
}

TEST(SegmentAligner, EqualScoresKeepEnumerationOrder) {
  // (1, 1) and (2, 2) both cost 0; the lower source segment wins.
  Outcome run = Align(SideOfWords({5, 5, 5, 5}), SideOfWords({5, 5, 5, 5}), /*paragraphMode=*/true);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.blocks[0].chosenSrc, 1);
  EXPECT_EQ(run.blocks[0].chosenTgt, 1);
  EXPECT_EQ(run.pairs.size(), 4u);

  // (1, 0) and (1, 2) mirror each other: equal costs, and "7" shared with
  // both; for the same source segment the lower target wins.
  Outcome mirrored = Align(MakeSide({{u"a", u"b"}, {u"c", u"7"}, {u"e", u"f"}}),
                           MakeSide({{u"x", u"7"}, {u"y", u"q"}, {u"z", u"7"}}),
                           /*paragraphMode=*/true);
  ASSERT_TRUE(mirrored.ok);
  EXPECT_EQ(mirrored.blocks[0].chosenSrc, 1);
  EXPECT_EQ(mirrored.blocks[0].chosenTgt, 0);
  EXPECT_EQ(mirrored.pairs, (Pairs{{u"a b", u""}, {u"c 7", u"x 7"}, {u"e f", u"y q z 7"}}));
}

TEST(SegmentAligner, SegmentsWithoutWordsDisappear) {
  SideText src = MakeSide({{u"a", u"b"}, {u"...", u"--"}, {u"c", u"d"}});
  SideText tgt = MakeSide({{u"x", u"y"}, {u"z", u"v"}});
  Outcome run = Align(src, tgt, /*paragraphMode=*/true);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.pairs, (Pairs{{u"a b", u"x y"}, {u"c d", u"z v"}}));
}

TEST(SegmentAligner, ATokenAcrossTheSegmentEndIsNotCounted) {
  // The second source segment ends inside its only token "cc": it holds no
  // whole word and is gone, leaving one source segment against two.
  SideText src = MakeSide({{u"a", u"b"}, {u"cc"}});
  src.segments[1].last -= 1;
  SideText tgt = MakeSide({{u"x"}, {u"y"}});
  Outcome run = Align(src, tgt, /*paragraphMode=*/true);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.pairs, (Pairs{{u"a b", u"x y"}}));
}

TEST(SegmentAligner, FailsWhenASideHasNoWord) {
  SideText words = SideOfWords({2, 3});
  SideText none = MakeSide({{u"..."}, {u"!"}});
  EXPECT_FALSE(Align(words, none, true).ok);
  EXPECT_FALSE(Align(none, words, false).ok);
  SideText empty;
  EXPECT_FALSE(Align(words, empty, true).ok);
}

}  // namespace
}  // namespace concordel
