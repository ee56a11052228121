// The reader keeps at most kTermSideBytes of each side, so a line of any
// length is read in bounded memory and never ends the import: with a fixed
// line buffer, a longer line would silently lose every line after it.
#include "store/term_pairs.h"

#include <string>

namespace double_array_trie {
namespace {

class PairLine {
 public:
  explicit PairLine(const std::function<void(std::string_view, std::string_view)>& pair)
      : pair_(pair) {}

  void feed(char c) {
    if (pending_cr_) {
      pending_cr_ = false;
      if (c == '\n') return finish();  // CR LF
      append('\r');
    }
    if (c == '\n') return finish();
    if (c == '\r') {
      pending_cr_ = true;
      return;
    }
    append(c);
  }

  void end_of_file() {
    if (pending_cr_) append('\r');
    if (started_) finish();
  }

 private:
  void append(char c) {
    started_ = true;
    if (ended_) return;  // a NUL ends the line's text
    if (c == '\0') {
      ended_ = true;
    } else if (c == '\t' && !tab_) {
      tab_ = true;
    } else {
      std::string& side = tab_ ? right_ : left_;
      if (side.size() < kTermSideBytes) side.push_back(c);
    }
  }

  void finish() {
    if (tab_) pair_(left_, right_);
    left_.clear();
    right_.clear();
    tab_ = ended_ = pending_cr_ = started_ = false;
  }

  const std::function<void(std::string_view, std::string_view)>& pair_;
  std::string left_, right_;
  bool tab_ = false, ended_ = false, pending_cr_ = false, started_ = false;
};

}  // namespace

void read_term_pairs(std::FILE* file,
                     const std::function<void(std::string_view, std::string_view)>& pair) {
  PairLine line(pair);
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    for (std::size_t i = 0; i < n; ++i) line.feed(buffer[i]);
  }
  line.end_of_file();
}

}  // namespace double_array_trie
