// Cuts a text into paragraphs for the paragraph alignment call.
#pragma once

#include "split/segment.h"

namespace concordel {

// Cuts a text into paragraphs: its non-blank lines, trimmed of white space.
class CParagraphSpliter {
 public:
  CParagraphSpliter() = default;
  virtual ~CParagraphSpliter();
  CParagraphSpliter(const CParagraphSpliter&) = delete;
  CParagraphSpliter& operator=(const CParagraphSpliter&) = delete;

  // Empties out and fills it with the lines that hold a character other
  // than white space. U+000D and U+000A both end a line. A last line of
  // one character is dropped. Fails for a text of one unit and when no
  // line has content.
  bool Split(const char16_t* text, int bytes, SegmentList& out);

  const SegmentList& Segments() const { return segments_; }

 private:
  SegmentList segments_;
  int bytes_ = 0;
};

}  // namespace concordel
