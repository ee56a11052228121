// Positions and ranges shared by the scanner, the splitters and the aligner.
#pragma once

#include <vector>

namespace concordel {

// A stretch of a UTF-16 text, both ends inclusive, as code-unit indexes.
// A range with first > last covers no character (the scanner records such
// ranges as they come when a chunk is too short for its layout).
struct TextRange {
  int first = 0;
  int last = 0;

  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// A sentence or a paragraph. The last sentence of a text ends at n, one past
// its last character (the terminator position), so a reader of a segment's
// text stops at min(last, n - 1).
using Segment = TextRange;

// A scanner token: a word, a number, a CJK character or a punctuation mark.
using Token = TextRange;

using SegmentList = std::vector<Segment>;
using TokenList = std::vector<Token>;

}  // namespace concordel
