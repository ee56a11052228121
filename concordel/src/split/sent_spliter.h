// Cuts a text into sentences with the rules of one language.
//
// The scanner proposes candidate ends (stop characters the rules do not keep
// inside the text, line feeds); the splitter drops candidates that sit
// inside a bracket pair, extends the others over closing marks and spaces
// that follow, and trims white space off each sentence.
#pragma once

#include "rules/lang_rules.h"
#include "split/segment.h"
#include "split/text_scanner.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace concordel {

class CRegexCache;

class CSentSpliter {
 public:
  // Builds and loads the rules of lang_id through cache (borrowed; it must
  // outlive the splitter). Never fails: a splitter whose rules did not load
  // fails every split.
  CSentSpliter(CRegexCache* cache, int lang_id);
  // The same with an explicit rules file; for tests and tools.
  CSentSpliter(CRegexCache* cache, int lang_id, std::u16string rules_path);
  virtual ~CSentSpliter();
  CSentSpliter(const CSentSpliter&) = delete;
  CSentSpliter& operator=(const CSentSpliter&) = delete;

  // Empties out, splits text (NUL-terminated UTF-16; n = bytes / 2, ending
  // early at a U+0000) and on success fills out with the sentences in text
  // order. The last sentence may end at n. Fails when the rules did not
  // load, bytes < 1, or the text holds nothing but white space. Splitting
  // the same text again returns the previous result without scanning.
  bool Split(const char16_t* text, int bytes, SegmentList& out);

  bool loaded() const { return loaded_; }
  // The scanner, for word counting; null when the rules did not load.
  CTextScanner* Scanner() { return loaded_ ? &scanner_ : nullptr; }
  CLangRules& Rules() { return rules_; }

  const SegmentList& Segments() const { return segments_; }
  const std::vector<int>& Candidates() const { return candidates_; }

 private:
  // An opening symbol of the text and the unit there.
  struct Opening {
    int pos;
    char16_t unit;
  };

  std::u16string_view Text() const { return {text_.get(), static_cast<size_t>(text_n_)}; }
  void CopyText(const char16_t* text, int bytes);
  void ReserveText(int units);
  bool SplitText(const TextView& text, int bytes);
  void BuildSentences(const TextView& text);
  const std::vector<int>& FindBrackets(const TextView& text);
  bool IsRejected(const TextView& text, const std::vector<int>& brackets, size_t index, size_t at, int to);

  CLangRules rules_;
  CTextScanner scanner_;
  bool loaded_ = false;
  SegmentList segments_;
  std::vector<int> candidates_;
  // Copy of the current text, kept for the next split: text_n_ units and a
  // U+0000 after them, in text_capacity_ units of room.
  std::unique_ptr<char16_t[]> text_;
  int text_n_ = 0;
  size_t text_capacity_ = 0;
  int bytes_ = 0;
  bool has_last_ = false;  // text_ is the text of a completed split
  bool last_result_ = false;
  std::vector<int> brackets_;    // the brackets, when the scan did not gather them
  std::vector<Opening> opened_;  // scratch of IsRejected
};

}  // namespace concordel
