// The aligner's search: recursive bisection of a block of segments.
//
// A block is a range of source segments facing a range of target segments.
// The first block holds everything (in sentence mode without the first and
// last segments of each side, which pair with each other directly). A block
// is resolved by one pair chosen inside it; the segments before that pair
// and those after it become two child blocks, which are resolved the same
// way later. The blocks form a binary tree whose in-order walk is text order
// (aligner_emit.cpp), and since each block holds at least one segment no
// other block holds, srcCount + tgtCount records are enough for the whole
// tree. They are filled lowest index first and never released, so a single
// pass over the record list reaches every child after its parent.
//
// How a block is resolved depends on its shape:
//   1 x 1    the pair itself;
//   2 x 2    first with first, the rest becomes a 1 x 1 child;
//   1 x m    the single segment against every run of consecutive segments
//            of the other side (ScoreMerges), shortest runs first;
//   m x n    the best one-to-one candidate (ScoreBlock + ChooseBest);
//   0 x m    left unresolved: its segments face an empty text.
// A candidate's score is its cost (how far the word-count ratios before,
// inside and after it stray from the block's ratio, candidate_cost.h) plus
// 1 / similarity, where the similarity rests on shared number tokens; a
// candidate whose cost exceeds the threshold is not scored at all, and in a
// large block most do: for each source segment only the run of targets that
// can stay within it is costed (PassingBand, candidate_cost.h).
//
// A candidate that shares a number token always ranks before one that
// shares none, so a block first visits only the pairs that share one, found
// from where the tokens are (aligner_shared.cpp); only when none of them
// passes is the rest costed, and then the first candidate of cost 0 ends
// the search. Among the sharing pairs, a source segment whose best possible
// score (its words and tokens against the shortest target holding one of
// them, at cost 0) does not lie below the block's best so far is skipped
// unread, through a min-tree over the segments holding tokens; so equal
// lines that all hold one number, or a number that recurs through a long
// text, no longer cost each nested block its whole band. Joined runs that
// share no token are not scored one by one either: their cost depends on
// the run's words alone and never rises as the run grows. A text against
// itself, or one sentence against a whole text, thus costs little more
// than splitting it.
//
// Only the best candidate of a block is ever read: the lowest score, the
// first one met among equal scores. So instead of keeping a block's whole
// candidate list, sorted by score, the search keeps that one candidate; the
// results are the same and the memory does not grow with the block's size.
#include "align/segment_aligner.h"

#include <algorithm>

#include "align/candidate_cost.h"

namespace concordel {

namespace {

int32_t Count(int32_t first, int32_t last) { return first < 0 ? 0 : last - first + 1; }

bool IsFree(const AlignBlock& b) {
  return b.srcFirst < 0 && b.srcLast < 0 && b.chosenSrc < 0 && b.tgtFirst < 0 && b.tgtLast < 0 &&
         b.chosenTgt < 0;
}

}  // namespace

int32_t CSegmentAligner::RangeWords(Side side, int32_t first, int32_t last) const {
  const std::vector<SegmentWords>& w = sides_[side].words;
  return w[last].wordsBefore + w[last].words - w[first].wordsBefore;
}

SegmentRange CSegmentAligner::Range(Side side, int32_t first, int32_t last) const {
  return SegmentRange{sides_[side].text.view(), &sides_[side].segments, first, last};
}

bool CSegmentAligner::InitBlocks(int32_t* blockCount) {
  blocks_.clear();
  best_.clear();
  freeHint_ = 0;
  const SideState& src = sides_[kSource];
  const SideState& tgt = sides_[kTarget];
  const int32_t srcCount = src.count, tgtCount = tgt.count;
  *blockCount = 0;
  if ((srcCount == 1 && tgtCount == 1) || (srcCount == 2 && tgtCount == 2)) return false;

  anchors_ = !paragraphMode_ && srcCount >= 3 && tgtCount >= 3;
  AlignBlock first;
  if (anchors_) {
    first.srcFirst = 1;
    first.srcLast = srcCount - 2;
    first.srcWords = src.totalWords - src.words[0].words - src.words[srcCount - 1].words;
    first.tgtFirst = 1;
    first.tgtLast = tgtCount - 2;
    first.tgtWords = tgt.totalWords - tgt.words[0].words - tgt.words[tgtCount - 1].words;
  } else {
    first.srcFirst = 0;
    first.srcLast = srcCount - 1;
    first.srcWords = src.totalWords;
    first.tgtFirst = 0;
    first.tgtLast = tgtCount - 1;
    first.tgtWords = tgt.totalWords;
  }
  first.parent = 0;
  first.index = 0;
  const int32_t n = srcCount + tgtCount;
  blocks_.push_back(first);
  blocks_.resize(static_cast<size_t>(n));  // the rest are free
  best_.resize(static_cast<size_t>(n));
  ScoreBlock(0);
  *blockCount = n;
  return true;
}

bool CSegmentAligner::SolveBlocks() {
  if (!SplitTexts()) return false;
  int32_t n = 0;
  if (!InitBlocks(&n)) return true;  // 1 x 1 or 2 x 2: paired by position

  for (int32_t i = 0; i < n; ++i) {
    const AlignBlock block = blocks_[i];
    if (IsFree(block)) continue;
    const int32_t srcN = Count(block.srcFirst, block.srcLast);
    const int32_t tgtN = Count(block.tgtFirst, block.tgtLast);
    if ((srcN == 0 && block.srcWords == 0 && tgtN > 0 && block.tgtWords > 0) ||
        (tgtN == 0 && block.tgtWords == 0 && srcN > 0 && block.srcWords > 0)) {
      continue;  // one-sided: its segments face an empty text
    }
    if (srcN == 1 && tgtN == 1) {
      AlignBlock& b = blocks_[i];
      b.chosenSrc = block.srcFirst;
      b.chosenSrcCount = 1;
      b.chosenTgt = block.tgtFirst;
      b.chosenTgtCount = 1;
      continue;
    }
    if (srcN == 2 && tgtN == 2) {
      AlignBlock& b = blocks_[i];
      b.chosenSrc = block.srcFirst;
      b.chosenSrcCount = 1;
      b.chosenTgt = block.tgtFirst;
      b.chosenTgtCount = 1;
      if (!AddChild(i, block.srcLast, block.srcLast, sides_[kSource].words[block.srcLast].words,
                    block.tgtLast, block.tgtLast, sides_[kTarget].words[block.tgtLast].words,
                    /*left=*/false)) {
        return false;
      }
      continue;
    }
    Choice choice;
    if ((srcN == 1 && tgtN > 1) || (srcN > 1 && tgtN == 1)) {
      choice = ScoreMerges(i);
    } else if (srcN > 1 && tgtN > 1) {
      if (!best_[i].scored) ScoreBlock(i);
      choice = ChooseBest(i);
    }
    if (!choice.made) continue;  // unresolved: all its segments in one pair

    AlignBlock& b = blocks_[i];
    b.chosenSrc = choice.src;
    b.chosenSrcCount = choice.srcCount;
    b.chosenTgt = choice.tgt;
    b.chosenTgtCount = choice.tgtCount;
    b.index = i;
    // The chosen pair is the block's best candidate; its word counts before
    // and after it give the children.
    const AlignCandidate c = best_[i].candidate;
    if (c.srcBefore != 0 || c.tgtBefore != 0) {
      if (!AddChild(i, block.srcFirst, choice.src - 1, c.srcBefore, block.tgtFirst,
                    choice.tgt - 1, c.tgtBefore, /*left=*/true)) {
        return false;
      }
    }
    if (c.srcAfter != 0 || c.tgtAfter != 0) {
      if (!AddChild(i, choice.src + choice.srcCount, block.srcLast, c.srcAfter,
                    choice.tgt + choice.tgtCount, block.tgtLast, c.tgtAfter, /*left=*/false)) {
        return false;
      }
    }
  }
  return true;
}

bool CSegmentAligner::AddChild(int32_t parent, int32_t srcFirst, int32_t srcLast,
                               int32_t srcWords, int32_t tgtFirst, int32_t tgtLast,
                               int32_t tgtWords, bool left) {
  AlignBlock child;
  if (srcFirst > srcLast) {
    srcFirst = srcLast = -1;
  } else if (tgtFirst > tgtLast) {
    tgtFirst = tgtLast = -1;
  }
  child.srcFirst = srcFirst;
  child.srcLast = srcLast;
  child.srcWords = srcWords;
  child.tgtFirst = tgtFirst;
  child.tgtLast = tgtLast;
  child.tgtWords = tgtWords;
  if (srcWords != 0 && tgtWords == 0) child.chosenTgtCount = 0;
  if (srcWords == 0 && tgtWords != 0) child.chosenSrcCount = 0;
  const int32_t at = FindFreeBlock();
  if (at < 0) return false;  // cannot happen: every block owns a segment
  child.parent = parent;
  blocks_[at] = child;
  (left ? blocks_[parent].left : blocks_[parent].right) = at;
  return true;
}

int32_t CSegmentAligner::FindFreeBlock() {
  // Blocks are taken lowest index first and never given back, so the free
  // ones form a suffix and the scan can start where the last one ended.
  for (size_t i = static_cast<size_t>(freeHint_); i < blocks_.size(); ++i) {
    if (IsFree(blocks_[i])) {
      freeHint_ = static_cast<int32_t>(i);
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

double CSegmentAligner::ScoreCandidate(int32_t s0, int32_t s1, int32_t t0, int32_t t1,
                                       const AlignBlock& block, AlignCandidate* out) {
  if (!(block.srcFirst <= s0 && s0 <= s1 && s1 <= block.srcLast && block.tgtFirst <= t0 &&
        t0 <= t1 && t1 <= block.tgtLast && (s0 == s1 || t0 == t1))) {
    return -1.0;
  }
  const int32_t A = block.srcWords, B = block.tgtWords;
  if (s0 < 0 || t0 < 0 || A <= 0 || B <= 0) return -1.0;
  const std::vector<SegmentWords>& sw = sides_[kSource].words;
  const std::vector<SegmentWords>& tw = sides_[kTarget].words;
  const int32_t S = RangeWords(kSource, s0, s1);
  const int32_t T = RangeWords(kTarget, t0, t1);
  const int32_t Sb = sw[s0].wordsBefore - sw[block.srcFirst].wordsBefore;
  const int32_t Tb = tw[t0].wordsBefore - tw[block.tgtFirst].wordsBefore;
  const double cost = CandidateCost(A, B, S, T, Sb, Tb);
  if (cost > threshold_) return -1.0;

  AlignCandidate& c = *out;
  c.cost = cost;
  c.srcFirst = s0;
  c.srcCount = s1 - s0 + 1;
  c.tgtFirst = t0;
  c.tgtCount = t1 - t0 + 1;
  c.srcBefore = Sb;
  c.tgtBefore = Tb;
  c.srcWords = S;
  c.tgtWords = T;
  c.srcAfter = A - Sb - S;
  c.tgtAfter = B - Tb - T;
  c.blockSrcWords = A;
  c.blockTgtWords = B;
  c.details = dict_.Similarity(Range(kSource, s0, s1), S, Range(kTarget, t0, t1), T);
  double sim = c.details.similarity;
  c.similarity = sim;
  return CandidateScore(sim, cost);
}

void CSegmentAligner::ScoreBlock(int32_t b) {
  const AlignBlock block = blocks_[b];
  BestCandidate best;
  best.scored = true;
  if (block.srcFirst >= 0 && block.tgtFirst >= 0 && block.srcWords > 0 &&
      block.tgtWords > 0) {
    // A candidate sharing a number token ranks before every one that shares
    // none, so when one passes the threshold the rest need not be costed.
    const Leader shared = BestSharedPair(block);
    if (shared.found && shared.score < kUnsharedScore) {
      const int32_t s = static_cast<int32_t>(shared.at >> 32);
      const int32_t t = static_cast<int32_t>(shared.at & 0xffffffff);
      best.found = true;
      best.score = ScoreCandidate(s, s, t, t, block, &best.candidate);
      best_[b] = best;
      return;
    }
    const int32_t A = block.srcWords, B = block.tgtWords;
    const std::vector<SegmentWords>& sw = sides_[kSource].words;
    const std::vector<SegmentWords>& tw = sides_[kTarget].words;
    const int32_t srcBase = sw[block.srcFirst].wordsBefore;
    const int32_t tgtBase = tw[block.tgtFirst].wordsBefore;
    const int32_t first = block.tgtFirst, last = block.tgtLast;
    const int32_t Tmax = std::max(1, MaxTargetWords(first, last));
    auto before = [&](int32_t t) { return tw[t].wordsBefore - tgtBase; };
    // Now no candidate scores below 1 / kMinSimilarity, the score of one
    // that costs 0, so the first of those met ends the search. Texts whose
    // segments are all alike (a text against itself) would otherwise cost
    // nearly every candidate of each of their many nested blocks.
    auto atFloor = [&] { return best.found && best.score == kUnsharedScore; };

    AlignCandidate candidate;
    for (int32_t s = block.srcFirst; s <= block.srcLast && !atFloor(); ++s) {
      const int32_t S = sw[s].words;
      const int32_t Sb = sw[s].wordsBefore - srcBase;
      auto consider = [&](int32_t t) {
        // Test the cost before building the record and scoring the
        // similarity: most candidates of a large block fail the threshold.
        if (CandidateCost(A, B, S, tw[t].words, Sb, before(t)) > threshold_) return;
        const double score = ScoreCandidate(s, s, t, t, block, &candidate);
        if (score > 0 && (!best.found || score < best.score)) {
          best.found = true;
          best.score = score;
          best.candidate = candidate;
        }
      };
      // Targets in ascending order, as equal scores are ranked: the first
      // and the last (whose before or after ratio counts as 0), and between
      // them only those that can pass the threshold.
      consider(first);
      if (last == first || atFloor()) continue;
      const TargetBand band = PassingBand(A, B, S, Sb, Tmax, first, last, threshold_, before);
      for (int32_t t = band.lo; t <= band.hi && !atFloor(); ++t) consider(t);
      if (!atFloor()) consider(last);
    }
  }
  best_[b] = best;
}

CSegmentAligner::Choice CSegmentAligner::ScoreMerges(int32_t b) {
  const AlignBlock block = blocks_[b];
  const bool fixedSource = block.srcFirst == block.srcLast;
  const Side fixedSide = fixedSource ? kSource : kTarget;
  const Side runSide = fixedSource ? kTarget : kSource;
  const int32_t f = fixedSource ? block.srcFirst : block.tgtFirst;
  const int32_t m0 = fixedSource ? block.tgtFirst : block.srcFirst;
  const int32_t m1 = fixedSource ? block.tgtLast : block.srcLast;
  // Each side's words are those of its segments, so a run's cost depends on
  // its words alone (aligner_shared.cpp); otherwise every run is scored.
  const int32_t fixedWords = fixedSource ? block.srcWords : block.tgtWords;
  const int32_t runWords = fixedSource ? block.tgtWords : block.srcWords;
  if (fixedWords != RangeWords(fixedSide, f, f) || runWords != RangeWords(runSide, m0, m1) ||
      fixedWords <= 0 || runWords <= 0) {
    return ScoreMergesByEnumeration(b);
  }
  Leader leader = BestSharedRun(block, fixedSource);
  if (leader.found && !(leader.score < kUnsharedScore)) return ScoreMergesByEnumeration(b);
  if (!leader.found) leader = BestUnsharedRun(block, fixedSource);

  BestCandidate best;
  best.scored = true;
  if (leader.found) {
    const int32_t k = static_cast<int32_t>(leader.at >> 32);
    const int32_t i = static_cast<int32_t>(leader.at & 0xffffffff);
    best.found = true;
    best.score = fixedSource ? ScoreCandidate(f, f, i, i + k, block, &best.candidate)
                             : ScoreCandidate(i, i + k, f, f, block, &best.candidate);
  }
  return ChooseJoined(b, best);
}

// A joined candidate found for block b becomes its best and its choice.
CSegmentAligner::Choice CSegmentAligner::ChooseJoined(int32_t b, const BestCandidate& best) {
  Choice choice;
  if (!best.found) return choice;
  best_[b] = best;
  choice.made = true;
  choice.src = best.candidate.srcFirst;
  choice.srcCount = best.candidate.srcCount;
  choice.tgt = best.candidate.tgtFirst;
  choice.tgtCount = best.candidate.tgtCount;
  return choice;
}

// Every run scored in the order they are met: the shortest runs first,
// each length from the left.
CSegmentAligner::Choice CSegmentAligner::ScoreMergesByEnumeration(int32_t b) {
  const AlignBlock block = blocks_[b];
  const bool fixedSource = block.srcFirst == block.srcLast;
  const int32_t f = fixedSource ? block.srcFirst : block.tgtFirst;
  const int32_t m0 = fixedSource ? block.tgtFirst : block.srcFirst;
  const int32_t m1 = fixedSource ? block.tgtLast : block.srcLast;

  BestCandidate best;
  best.scored = true;
  AlignCandidate candidate;
  for (int32_t k = 0; k <= m1 - m0; ++k) {
    for (int32_t i = m0; i + k <= m1; ++i) {
      const double score = fixedSource ? ScoreCandidate(f, f, i, i + k, block, &candidate)
                                       : ScoreCandidate(i, i + k, f, f, block, &candidate);
      if (score > 0 && (!best.found || score < best.score)) {
        best.found = true;
        best.score = score;
        best.candidate = candidate;
      }
    }
  }
  return ChooseJoined(b, best);
}

CSegmentAligner::Choice CSegmentAligner::ChooseBest(int32_t b) {
  Choice choice;
  const AlignBlock& block = blocks_[b];
  const BestCandidate& best = best_[b];
  if (!best.found) return choice;
  const AlignCandidate& c = best.candidate;
  // A block's candidates all lie inside it, so its best one qualifies.
  if (c.srcFirst < block.srcFirst || c.srcFirst > block.srcLast || c.tgtFirst < block.tgtFirst ||
      c.tgtFirst > block.tgtLast) {
    return choice;
  }
  choice.made = true;
  choice.src = c.srcFirst;
  choice.srcCount = 1;
  choice.tgt = c.tgtFirst;
  choice.tgtCount = 1;
  return choice;
}

}  // namespace concordel
