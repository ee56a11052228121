/*
 * Cuts a UTF-16 text into its non-blank lines, each trimmed of surrounding white space, as [start,
 * end] index pairs. The segments_ member keeps the result and out receives a copy. Any exception
 * while filling them empties both and fails the call.
 */
#include "split/paragraph_spliter.h"

#include "rules/char_class.h"
#include "split/text_view.h"

namespace concordel {

CParagraphSpliter::~CParagraphSpliter() = default;

bool CParagraphSpliter::Split(const char16_t* text, int bytes, SegmentList& out) {
  out.clear();
  segments_.clear();
  bytes_ = bytes;
  const TextView view(text, bytes);
  const int length = view.n();
  if (length == 1) return false;
  const int last = length - 1;
  try {
    int d = 0;
    while (d <= last) {
      while (d <= last && IsSpace(view.At(d))) ++d;
      if (d >= last) break;  // a last line of one character is not a paragraph
      bool content = false;
      int stop = d;
      for (; stop <= last; ++stop) {
        const char16_t ch = view.At(stop);
        if (ch == u'\r' || ch == u'\n') break;
        if (!IsSpace(ch)) content = true;
      }
      int end = stop;
      while (end > d && IsSpace(view.At(end))) --end;
      // A line that reaches the last unit ends the text: its segment closes at last, whatever end
      // came to.
      if (end >= last) {
        if (content) segments_.push_back({d, last});
        break;
      }
      if (content) segments_.push_back({d, end});
      d = end + 1;
    }
    out = segments_;
  } catch (...) {
    segments_.clear();
    out.clear();
    return false;
  }
  return !segments_.empty();
}

}  // namespace concordel
