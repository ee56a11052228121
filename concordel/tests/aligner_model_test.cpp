// The aligner against the literal search of literal_aligner.h on many
// random pairs of sides: the same blocks, the same pairs.
#include <gtest/gtest.h>

#include <random>

#include "aligner_test_util.h"
#include "literal_aligner.h"
#include "align/segment_aligner.h"

namespace concordel {
namespace {

using testing::LiteralAligner;
using testing::MakeSide;
using testing::SideText;

// The aligner's shortcuts against the literal scoring of every candidate:
// the same blocks and the same pairs, or the same failure.
void ExpectFastMatchesLiteral(const SideText& src, int32_t srcLang, const SideText& tgt,
                              int32_t tgtLang, bool paragraphs) {
  LiteralAligner literal({src.text, srcLang, src.segments, src.tokens},
                         {tgt.text, tgtLang, tgt.segments, tgt.tokens}, paragraphs);
  std::vector<std::u16string> ls, lt;
  const bool literalOk = literal.Align(ls, lt);
  CDictionary dict;
  CSegmentAligner fast = CSegmentAligner::FromSegmentsForTesting(
      src.Preset(srcLang), tgt.Preset(tgtLang), paragraphs, dict);
  std::vector<std::u16string> fs, ft;
  ASSERT_EQ(fast.Align(fs, ft), literalOk);
  ASSERT_EQ(fast.blocks(), literal.blocks());
  ASSERT_EQ(fs, ls);
  ASSERT_EQ(ft, lt);
}

// Builds a side whose segments hold the given word counts and number
// pieces; a segment of 0 words is punctuation only.
class SideMaker {
 public:
  explicit SideMaker(std::mt19937& rng) : rng_(rng) {}

  std::vector<std::u16string> Segment(int words, const std::vector<std::u16string>& numbers) {
    std::vector<std::u16string> pieces;
    if (words <= 0 && numbers.empty()) return {u"...", u"!"};
    for (int i = 0; i < words; ++i) pieces.push_back(kWords[Pick(std::size(kWords))]);
    for (const std::u16string& n : numbers) {
      size_t at = pieces.empty() ? 0 : Pick(pieces.size() + 1);
      pieces.insert(pieces.begin() + static_cast<long>(at), n);
    }
    return pieces;
  }

  std::u16string Number() { return kNumbers[Pick(std::size(kNumbers))]; }
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }

 private:
  static constexpr const char16_t* kWords[] = {u"a", u"bb", u"ccc", u"d-d", u"\u4e2d", u"x."};
  static constexpr const char16_t* kNumbers[] = {u"1", u"2", u"3", u"12", u"2016", u"1.5",
                                                 u"1,5", u"a4", u"3-5", u"(7)"};
  std::mt19937& rng_;
};

struct Case {
  SideText src, tgt;
};

// A source and a loose translation of it: most segments map one to one with
// a word ratio, some are merged, split or dropped, numbers mostly carried.
Case MakeCase(std::mt19937& rng, int maxSegments = 40) {
  SideMaker make(rng);
  std::vector<std::vector<std::u16string>> src, tgt;
  const int n = 1 + static_cast<int>(make.Pick(make.Chance(0.3) ? 6 : maxSegments));
  const double ratio = 0.5 + static_cast<double>(make.Pick(20)) / 10.0;
  const bool related = make.Chance(0.85);
  for (int i = 0; i < n; ++i) {
    int words = make.Chance(0.05) ? 0 : 1 + static_cast<int>(make.Pick(make.Chance(0.5) ? 4 : 15));
    std::vector<std::u16string> numbers;
    while (make.Chance(0.3)) numbers.push_back(make.Number());
    src.push_back(make.Segment(words, numbers));
    if (!related) {
      std::vector<std::u16string> other;
      while (make.Chance(0.3)) other.push_back(make.Number());
      tgt.push_back(make.Segment(static_cast<int>(make.Pick(15)), other));
      continue;
    }
    if (make.Chance(0.05)) continue;  // dropped in translation
    int tw = static_cast<int>(words * ratio) + static_cast<int>(make.Pick(3)) - 1;
    std::vector<std::u16string> carried;
    for (const auto& num : numbers)
      if (!make.Chance(0.1)) carried.push_back(num);
    if (make.Chance(0.05)) carried.push_back(make.Number());
    if (make.Chance(0.08) && !tgt.empty()) {
      auto extra = make.Segment(tw, carried);
      tgt.back().insert(tgt.back().end(), extra.begin(), extra.end());
    } else if (make.Chance(0.08) && tw > 1) {
      tgt.push_back(make.Segment(tw / 2, carried));
      tgt.push_back(make.Segment(tw - tw / 2, {}));
    } else {
      tgt.push_back(make.Segment(tw, carried));
    }
  }
  if (tgt.empty()) tgt.push_back(make.Segment(3, {}));
  return Case{MakeSide(src), MakeSide(tgt)};
}

TEST(AlignerModel, FastSearchMatchesLiteralSearch) {
  std::mt19937 rng(20161215);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    Case c = MakeCase(rng);
    const bool paragraphs = iteration % 2 == 0;
    const int32_t srcLang = iteration % 7 == 0 ? 1 : 2;
    const int32_t tgtLang = iteration % 5 == 0 ? 1 : 4;
    SCOPED_TRACE("iteration " + std::to_string(iteration) + "\nsource:\n" +
                 testing::Utf8(c.src.text) + "\ntarget:\n" + testing::Utf8(c.tgt.text));

    ASSERT_NO_FATAL_FAILURE(
        ExpectFastMatchesLiteral(c.src, srcLang, c.tgt, tgtLang, paragraphs));
  }
}

// Large blocks, where the weights are high and most candidates fail the
// threshold, and sides of equal segments, where many pass and tie.
TEST(AlignerModel, FastSearchMatchesLiteralSearchOnLargeAndUniformSides) {
  std::mt19937 rng(4106);
  for (int iteration = 0; iteration < 24; ++iteration) {
    Case c;
    if (iteration % 3 == 0) {
      const int n = 50 + static_cast<int>(rng() % 150), m = n + static_cast<int>(rng() % 7) - 3;
      c.src = testing::SideOfWords(std::vector<int>(n, 4));
      c.tgt = testing::SideOfWords(std::vector<int>(m, 3 + iteration % 2));
    } else {
      c = MakeCase(rng, 300);
    }
    const bool paragraphs = iteration % 2 == 0;
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    ASSERT_NO_FATAL_FAILURE(
        ExpectFastMatchesLiteral(c.src, 2, c.tgt, 5, paragraphs));
  }
}

// Sides of equal segments where the first diagonal candidate costs 0: with
// no number on one side nothing can rank before it, with numbers on both
// sides a later candidate can.
TEST(AlignerModel, FastSearchMatchesLiteralSearchOnEqualSidesWithFewNumbers) {
  struct EqualCase {
    int srcSegments, tgtSegments, srcWords, tgtWords;
    std::vector<int> srcNumbers, tgtNumbers;  // segments that hold "42"
  };
  const EqualCase cases[] = {
      {120, 120, 5, 5, {}, {}},
      {121, 120, 5, 5, {}, {}},
      {90, 90, 3, 6, {}, {}},
      {100, 100, 4, 4, {50}, {}},
      {100, 100, 4, 4, {}, {3, 70}},
      {100, 100, 4, 4, {60}, {60}},
      {100, 100, 4, 4, {2}, {97}},
      {80, 80, 4, 4, {10, 20, 30}, {10, 21, 30}},
  };
  for (const EqualCase& e : cases) {
    auto side = [](int segments, int words, const std::vector<int>& numbered) {
      std::vector<std::vector<std::u16string>> pieces(static_cast<size_t>(segments),
                                                      std::vector<std::u16string>(
                                                          static_cast<size_t>(words), u"w"));
      for (int i : numbered) pieces[static_cast<size_t>(i)].push_back(u"42");
      return MakeSide(pieces);
    };
    const SideText src = side(e.srcSegments, e.srcWords, e.srcNumbers);
    const SideText tgt = side(e.tgtSegments, e.tgtWords, e.tgtNumbers);
    for (const bool paragraphs : {false, true}) {
      SCOPED_TRACE(std::to_string(e.srcSegments) + " x " + std::to_string(e.tgtSegments) +
                   (paragraphs ? " paragraphs" : " sentences"));
      ASSERT_NO_FATAL_FAILURE(
          ExpectFastMatchesLiteral(src, 2, tgt, 5, paragraphs));
    }
  }
}

// Sides drawn independently: one side often far shorter than the other (so
// blocks of one segment against many, and joins of long runs, are common),
// and a few small numbers spread densely (many shared tokens, many ties).
TEST(AlignerModel, FastSearchMatchesLiteralSearchOnUnrelatedSkewedSides) {
  std::mt19937 rng(4105);
  const char16_t* const numbers[] = {u"1", u"2", u"3", u"4", u"5"};
  auto side = [&](int segments, int maxWords) {
    std::vector<std::vector<std::u16string>> pieces(static_cast<size_t>(segments));
    for (auto& p : pieces) {
      const int words = rng() % 20 == 0 ? 0 : 1 + static_cast<int>(rng() % maxWords);
      for (int j = 0; j < words; ++j) p.push_back(u"w");
      if (rng() % 3 == 0) p.push_back(numbers[rng() % 5]);
      if (rng() % 6 == 0) p.push_back(numbers[rng() % 5]);
      if (p.empty()) p.push_back(u"...");
    }
    return MakeSide(pieces);
  };
  for (int iteration = 0; iteration < 2000; ++iteration) {
    const int n = 1 + static_cast<int>(rng() % (iteration % 3 == 0 ? 5 : 40));
    const int m = 1 + static_cast<int>(rng() % (iteration % 4 == 0 ? 4 : 40));
    const SideText src = side(n, 1 + static_cast<int>(rng() % 25));
    const SideText tgt = side(m, 1 + static_cast<int>(rng() % 25));
    const bool paragraphs = iteration % 2 == 1;
    const int32_t srcLang = iteration % 7 == 0 ? 1 : 2;
    const int32_t tgtLang = iteration % 5 == 0 ? 1 : 3;
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    ASSERT_NO_FATAL_FAILURE(
        ExpectFastMatchesLiteral(src, srcLang, tgt, tgtLang, paragraphs));
  }
}

// One segment holding several numbers against a long run of segments that
// hold some of them, on either side: a joined run must match all but one of
// the fixed segment's numbers (or leave at most one of its own unmatched),
// and long runs of equal words tie.
TEST(AlignerModel, FastSearchMatchesLiteralSearchOnOneNumberedSegmentAgainstMany) {
  std::mt19937 rng(4106105);
  const char16_t* const numbers[] = {u"1", u"2", u"3", u"4"};
  for (int iteration = 0; iteration < 600; ++iteration) {
    std::vector<std::vector<std::u16string>> one(1), many(4 + rng() % 60);
    for (int j = 0, n = 1 + static_cast<int>(rng() % 4); j < n; ++j) one[0].push_back(numbers[j]);
    for (int j = 0, n = 1 + static_cast<int>(rng() % 12); j < n; ++j) one[0].push_back(u"w");
    const int maxWords = 1 + static_cast<int>(rng() % (iteration % 3 == 0 ? 2 : 8));
    for (auto& p : many) {
      for (int j = 0, n = 1 + static_cast<int>(rng() % maxWords); j < n; ++j) p.push_back(u"w");
      while (rng() % 3 == 0) p.push_back(numbers[rng() % 4]);
    }
    const bool fixedSource = iteration % 2 == 0;
    const SideText src = MakeSide(fixedSource ? one : many);
    const SideText tgt = MakeSide(fixedSource ? many : one);
    const bool paragraphs = iteration % 4 < 2;
    SCOPED_TRACE("iteration " + std::to_string(iteration) + "\nsource:\n" +
                 testing::Utf8(src.text) + "\ntarget:\n" + testing::Utf8(tgt.text));
    ASSERT_NO_FATAL_FAILURE(
        ExpectFastMatchesLiteral(src, 2, tgt, 3, paragraphs));
  }
}

// Segments that all hold the same few numbers, so that nearly every pair
// shares a token and scores tie: equal segments holding one number (a list
// that names its item in every line), a text against itself and against a
// copy with segments dropped, changed or joined, and segments of two or
// three numbers whose shortest sharing partner lies elsewhere in the text.
TEST(AlignerModel, FastSearchMatchesLiteralSearchOnRepeatedNumbers) {
  std::mt19937 rng(34106);
  const char16_t* const numbers[] = {u"7", u"8", u"2016"};
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int iteration = 0; iteration < 500; ++iteration) {
    const int n = 2 + pick(iteration % 10 == 0 ? 120 : 50);
    const bool equal = iteration % 5 == 0;
    const int kinds = 1 + iteration % 3, lengths = 1 + pick(3);
    std::vector<std::vector<std::u16string>> src(static_cast<size_t>(n));
    for (auto& segment : src) {
      segment = testing::Words(equal ? 5 : 1 + 3 * pick(lengths));
      const int held = equal || pick(4) != 0 ? 1 : pick(4);
      for (int j = 0; j < held; ++j) {
        const int at = pick(static_cast<int>(segment.size()) + 1);
        segment.insert(segment.begin() + at, numbers[equal ? 0 : pick(kinds)]);
      }
    }
    std::vector<std::vector<std::u16string>> tgt;
    const int edit = iteration % 4;  // 0: the text itself
    for (size_t i = 0; i < src.size(); ++i) {
      if (edit == 1 && pick(8) == 0) continue;
      std::vector<std::u16string> segment = src[i];
      if (edit == 2 && pick(6) == 0) {
        segment = testing::Words(1 + pick(8));
        if (pick(2)) segment.push_back(numbers[pick(kinds)]);
      }
      if (edit == 3 && !tgt.empty() && pick(6) == 0) {
        tgt.back().insert(tgt.back().end(), segment.begin(), segment.end());
      } else {
        tgt.push_back(std::move(segment));
      }
    }
    if (tgt.empty()) tgt.push_back(testing::Words(3));
    const SideText srcSide = MakeSide(src), tgtSide = MakeSide(tgt);
    const bool paragraphs = iteration % 2 == 1;
    const int32_t srcLang = 2, tgtLang = iteration % 7 == 0 ? 1 : 5;
    SCOPED_TRACE("iteration " + std::to_string(iteration) + "\nsource:\n" +
                 testing::Utf8(srcSide.text) + "\ntarget:\n" + testing::Utf8(tgtSide.text));
    ASSERT_NO_FATAL_FAILURE(
        ExpectFastMatchesLiteral(srcSide, srcLang, tgtSide, tgtLang, paragraphs));
  }
}

}  // namespace
}  // namespace concordel
