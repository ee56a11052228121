// Records shared by the aligner, its similarity score and the tests.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "split/segment.h"

namespace concordel {

// Size of one segment in word tokens, and the words of all earlier segments
// of its side (prefix sums, so a range's words are two lookups).
struct SegmentWords {
  int32_t words;
  int32_t wordsBefore;
};

// The search record of one block: a range of source segments facing a range
// of target segments. -1 means none; a free block has every field -1.
struct AlignBlock {
  int32_t srcFirst = -1;
  int32_t srcLast = -1;
  int32_t srcWords = -1;
  int32_t chosenSrc = -1;
  int32_t chosenSrcCount = -1;  // 0 marks a block without source segments
  int32_t tgtFirst = -1;
  int32_t tgtLast = -1;
  int32_t tgtWords = -1;
  int32_t chosenTgt = -1;
  int32_t chosenTgtCount = -1;  // 0 marks a block without target segments
  int32_t parent = -1;
  int32_t left = -1;
  int32_t right = -1;
  int32_t index = -1;

  bool operator==(const AlignBlock&) const = default;
};

// Outcome of one similarity: the number-token counts of both sides, the
// matches (-1, 0 or a positive count), two counts kept for term matches
// (always 0) and the similarity itself.
struct SimilarityResult {
  int32_t srcTokens = 0;
  int32_t tgtTokens = 0;
  int32_t matches = 0;
  int32_t srcTerms = 0;
  int32_t tgtTerms = 0;
  double similarity = 0.0;

  bool operator==(const SimilarityResult&) const = default;
};

// One scored candidate pair: source segments srcFirst .. srcFirst+srcCount-1
// facing target segments tgtFirst .. tgtFirst+tgtCount-1, with the word
// counts of the block before, inside and after it.
struct AlignCandidate {
  double cost = 0.0;
  int32_t srcFirst = -1;
  int32_t srcCount = 0;
  int32_t tgtFirst = -1;
  int32_t tgtCount = 0;
  int32_t srcBefore = 0;
  int32_t tgtBefore = 0;
  int32_t srcWords = 0;
  int32_t tgtWords = 0;
  int32_t srcAfter = 0;
  int32_t tgtAfter = 0;
  int32_t blockSrcWords = 0;
  int32_t blockTgtWords = 0;
  double similarity = 0.0;
  SimilarityResult details;

  bool operator==(const AlignCandidate&) const = default;
};

// The segments of one side as the similarity reads them: the side's text and
// spans, and the range of segment indices first .. last of a candidate.
struct SegmentRange {
  std::u16string_view text;
  const std::vector<Segment>* spans = nullptr;
  int32_t first = 0;
  int32_t last = -1;
};

// The text of segment i of a side: its span cut at the end of the text.
// REQUIRES: 0 <= i < spans.size().
inline std::u16string_view SegmentText(std::u16string_view text,
                                       const std::vector<Segment>& spans,
                                       int32_t i) {
  const Segment& s = spans[static_cast<size_t>(i)];
  if (s.first < 0 || s.last < s.first) return {};
  size_t first = static_cast<size_t>(s.first);
  if (first >= text.size()) return {};
  size_t end = static_cast<size_t>(s.last) + 1;
  if (end > text.size()) end = text.size();
  return text.substr(first, end - first);
}

}  // namespace concordel
