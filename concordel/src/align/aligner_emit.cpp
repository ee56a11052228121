// Turning the solved block tree into the two lists of pair texts.
#include <utility>

#include "align/segment_aligner.h"

namespace concordel {

namespace {
// Segments of a side in this language are joined without spaces.
constexpr int32_t kJoinWithoutSpaces = 1;
}  // namespace

bool CSegmentAligner::Align(std::vector<std::u16string>& srcTexts,
                            std::vector<std::u16string>& tgtTexts) {
  emittedChars_ = 0;
  if (!SolveBlocks()) return false;
  srcTexts.clear();
  tgtTexts.clear();
  auto add = [&](std::vector<std::u16string>& list, std::u16string text) {
    emittedChars_ += static_cast<int64_t>(text.size());
    list.push_back(std::move(text));
  };
  const int32_t srcCount = sides_[kSource].count, tgtCount = sides_[kTarget].count;
  if ((srcCount == 1 && tgtCount == 1) || (srcCount == 2 && tgtCount == 2)) {
    for (int32_t i = 0; i < srcCount; ++i) {
      add(srcTexts, JoinSegments(kSource, i, i));
      add(tgtTexts, JoinSegments(kTarget, i, i));
    }
    return true;
  }
  const std::vector<int32_t> order = CollectOrder();
  if (order.empty()) return false;
  for (size_t i = 0; i < order.size(); ++i) {
    const bool first = anchors_ && i == 0;
    const bool last = anchors_ && i + 1 == order.size();
    EmitBlock(blocks_[order[i]], first, last, srcTexts, tgtTexts);
  }
  return true;
}

std::vector<int32_t> CSegmentAligner::CollectOrder() const {
  // In-order walk without recursion: a deep tree (one pair split off per
  // level) must not exhaust the call stack.
  std::vector<int32_t> order;
  std::vector<int32_t> stack;
  const int32_t n = static_cast<int32_t>(blocks_.size());
  auto valid = [n](int32_t b) { return b >= 0 && b < n; };
  if (n == 0) return order;
  int32_t current = 0;
  while (valid(current) || !stack.empty()) {
    while (valid(current)) {
      stack.push_back(current);
      current = blocks_[current].left;
    }
    const int32_t b = stack.back();
    stack.pop_back();
    order.push_back(b);
    current = blocks_[b].right;
  }
  return order;
}

void CSegmentAligner::EmitBlock(const AlignBlock& block, bool first, bool last,
                                std::vector<std::u16string>& srcTexts,
                                std::vector<std::u16string>& tgtTexts) {
  EmitSide(kSource, block, first, last, srcTexts);
  EmitSide(kTarget, block, first, last, tgtTexts);
}

void CSegmentAligner::EmitSide(Side side, const AlignBlock& block, bool first, bool last,
                               std::vector<std::u16string>& texts) {
  const bool src = side == kSource;
  const int32_t f = src ? block.srcFirst : block.tgtFirst;
  const int32_t l = src ? block.srcLast : block.tgtLast;
  const int32_t c = src ? block.chosenSrc : block.chosenTgt;
  const int32_t k = src ? block.chosenSrcCount : block.chosenTgtCount;
  const int32_t n = sides_[side].count;
  auto add = [&](std::u16string text) {
    emittedChars_ += static_cast<int64_t>(text.size());
    texts.push_back(std::move(text));
  };
  if (first) add(JoinSegments(side, 0, 0));
  if (c != -1 && k >= 1) {
    add(JoinSegments(side, c, c + k - 1));
  } else if (k == 0) {
    add(std::u16string());  // the block has no segment on this side
  } else {
    add(JoinSegments(side, f, l));  // unresolved: all its segments together
  }
  if (last) add(JoinSegments(side, n - 1, n - 1));
}

std::u16string CSegmentAligner::JoinSegments(Side side, int32_t from, int32_t to) const {
  std::u16string joined;
  const int32_t n = sides_[side].count;
  if (from < 0 || to < from || to > n - 1) return joined;
  const bool spaces = sides_[side].langId != kJoinWithoutSpaces;
  size_t size = 0;
  for (int32_t i = from; i <= to; ++i) size += SegmentText(side, i).size() + 1;
  joined.reserve(size);
  for (int32_t i = from; i <= to; ++i) {
    joined += SegmentText(side, i);
    if (i != to && spaces) joined += u' ';
  }
  return joined;
}

std::u16string_view CSegmentAligner::SegmentText(Side side, int32_t i) const {
  // The text is the caller's; a view of the span costs nothing to keep, so
  // segment texts need no cache of copies.
  return concordel::SegmentText(sides_[side].text.view(), sides_[side].segments, i);
}

}  // namespace concordel
