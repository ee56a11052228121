// CSegmentAligner: pairs the sentences or paragraphs of a text with those of
// its translation. See segment_aligner.cpp for how the search works.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "align/align_types.h"
#include "align/dictionary.h"
#include "split/segment.h"
#include "split/text_view.h"

namespace concordel {

class CParagraphSpliter;
class CSentSpliter;
class CTextScanner;

class CSegmentAligner {
 public:
  // Sentence mode: each side is split by its sentence splitter and measured
  // with that splitter's scanner. The splitters are borrowed and must
  // outlive the aligner; so must the texts. dict is copied.
  CSegmentAligner(CSentSpliter* srcSplitter, const char16_t* srcText, int32_t srcBytes,
                  int32_t srcLangId, CSentSpliter* tgtSplitter, const char16_t* tgtText,
                  int32_t tgtBytes, int32_t tgtLangId, const CDictionary& dict);

  // Paragraph mode: each side is split into lines by its paragraph splitter
  // and measured with the given scanner (prepared on the same text, bound to
  // the side's rules). All borrowed.
  CSegmentAligner(CParagraphSpliter* srcSplitter, CTextScanner* srcScanner,
                  const char16_t* srcText, int32_t srcBytes, int32_t srcLangId,
                  CParagraphSpliter* tgtSplitter, CTextScanner* tgtScanner,
                  const char16_t* tgtText, int32_t tgtBytes, int32_t tgtLangId,
                  const CDictionary& dict);

  // A side already split and scanned, for tests of the search alone: the
  // text, its language id, its segments and its scanner tokens.
  struct PresetSide {
    std::u16string_view text;
    int32_t langId = 0;
    SegmentList segments;
    TokenList tokens;
  };
  static CSegmentAligner FromSegmentsForTesting(PresetSide src, PresetSide tgt,
                                                bool paragraphMode, const CDictionary& dict);

  CSegmentAligner(CSegmentAligner&&) = default;
  CSegmentAligner(const CSegmentAligner&) = delete;
  CSegmentAligner& operator=(const CSegmentAligner&) = delete;

  // Runs the alignment once. On success srcTexts and tgtTexts hold the texts
  // of the pairs in text order, equally many in each, and emittedChars() the
  // sum of their lengths. Fails when a side cannot be split or measured or
  // holds no segment with a word.
  bool Align(std::vector<std::u16string>& srcTexts, std::vector<std::u16string>& tgtTexts);

  // Code units of all texts yielded by Align.
  int64_t emittedChars() const { return emittedChars_; }

  // The search state after Align, for tests.
  const std::vector<AlignBlock>& blocks() const { return blocks_; }
  const std::vector<SegmentWords>& words(Side side) const { return sides_[side].words; }
  const SegmentList& segments(Side side) const { return sides_[side].segments; }

  // Word counts below are in scanner tokens that hold a letter, a digit or a
  // CJK character; no length is measured in characters.
  static constexpr double kThreshold = 100.0;

 private:
  struct SideState {
    TextView text;
    int32_t langId = 0;
    CSentSpliter* sentSplitter = nullptr;
    CParagraphSpliter* paraSplitter = nullptr;
    CTextScanner* scanner = nullptr;
    bool preset = false;
    TokenList presetTokens;
    SegmentList segments;
    std::vector<SegmentWords> words;
    int32_t totalWords = 0;
    int32_t count = 0;
  };

  // The best candidate of a block, the only entry of its candidate list the
  // search reads.
  struct BestCandidate {
    bool scored = false;  // the block has a candidate list
    bool found = false;   // and the list is not empty
    double score = 0.0;
    AlignCandidate candidate;
  };

  // A pair chosen for a block: first segments and counts of both sides.
  struct Choice {
    bool made = false;
    int32_t src = -1, srcCount = -1, tgt = -1, tgtCount = -1;
  };

  // The lowest score met so far and where: `at` orders candidates as the
  // enumeration meets them (source then target segment for one-to-one
  // candidates; extra segments then first segment for joined ones), so
  // candidates can be met in any order and equal scores still go to the
  // one the enumeration meets first.
  struct Leader {
    bool found = false;
    double score = 0.0;
    int64_t at = 0;
    bool Beaten(double s, int64_t where) const {
      return !found || s < score || (s == score && where < at);
    }
    void Take(double s, int64_t where) {
      found = true;
      score = s;
      at = where;
    }
  };

  // Where the number tokens are, so that the pairs which share one can be
  // visited without the rest. Built when the first block is scored.
  struct TokenIndex {
    bool built = false;
    std::vector<int32_t> holders[2];              // segments holding a token, ascending
    std::vector<std::vector<int32_t>> targetsOf;  // token id -> target segments holding it
    std::vector<std::vector<int32_t>> maxWords;   // sparse table: level k spans 2^k targets
    std::vector<int32_t> fewestWords;             // token id -> fewest words of a target holding it
    // Min-tree over holders[kSource]: the lowest score a source row's
    // sharing candidates can reach, in any block; leaves from rowLeaves on.
    std::vector<double> rowFloor;
    size_t rowLeaves = 0;
    std::vector<uint64_t> seen;                   // per target: the row that last visited it
    uint64_t row = 0;                             // wide enough never to come round again
  };

  CSegmentAligner(bool paragraphMode, const CDictionary& dict);

  bool SplitTexts();
  bool SplitSide(SideState& side);
  int32_t CountSegmentWords(SideState& side);
  bool InitBlocks(int32_t* blockCount);
  bool SolveBlocks();
  void ScoreBlock(int32_t b);
  double ScoreCandidate(int32_t s0, int32_t s1, int32_t t0, int32_t t1, const AlignBlock& block,
                        AlignCandidate* out);
  Choice ScoreMerges(int32_t b);
  Choice ScoreMergesByEnumeration(int32_t b);
  Choice ChooseJoined(int32_t b, const BestCandidate& best);
  Leader BestSharedPair(const AlignBlock& block);
  Leader BestSharedRun(const AlignBlock& block, bool fixedSource);
  Leader BestUnsharedRun(const AlignBlock& block, bool fixedSource);
  double RunCost(const AlignBlock& block, bool fixedSource, int32_t runWords) const;
  void BuildTokenIndex();
  const std::vector<uint32_t>& Tokens(Side side, int32_t i);
  bool AnyTokens(Side side, int32_t first, int32_t last) const;
  int32_t NextSharingRow(int32_t from, int32_t to, double limit) const;
  int32_t MaxTargetWords(int32_t first, int32_t last) const;
  Choice ChooseBest(int32_t b);
  bool AddChild(int32_t parent, int32_t srcFirst, int32_t srcLast, int32_t srcWords,
                int32_t tgtFirst, int32_t tgtLast, int32_t tgtWords, bool left);
  int32_t FindFreeBlock();
  std::vector<int32_t> CollectOrder() const;
  void EmitBlock(const AlignBlock& block, bool first, bool last,
                 std::vector<std::u16string>& srcTexts, std::vector<std::u16string>& tgtTexts);
  void EmitSide(Side side, const AlignBlock& block, bool first, bool last,
                std::vector<std::u16string>& texts);
  std::u16string JoinSegments(Side side, int32_t from, int32_t to) const;
  std::u16string_view SegmentText(Side side, int32_t i) const;
  int32_t RangeWords(Side side, int32_t first, int32_t last) const;
  SegmentRange Range(Side side, int32_t first, int32_t last) const;

  SideState sides_[2];
  int64_t emittedChars_ = 0;
  std::vector<BestCandidate> best_;
  std::vector<AlignBlock> blocks_;
  bool anchors_ = false;
  bool paragraphMode_ = false;
  CDictionary dict_;
  TokenIndex index_;
  double threshold_ = kThreshold;
  int32_t freeHint_ = 0;  // blocks below it are known to be in use
};

}  // namespace concordel
