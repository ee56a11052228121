#include "align/align_operations.h"

#include <string>
#include <vector>

#include "align/align_result.h"
#include "rules/lang_rules.h"
#include "split/paragraph_spliter.h"
#include "align/process_state.h"
#include "rules/regex_cache.h"
#include "align/segment_aligner.h"
#include "split/sent_spliter.h"
#include "split/text_scanner.h"
#include "split/text_view.h"

namespace concordel {

namespace {

// A private copy of a caller's text, cut where it ends (its byte count or
// its first U+0000, whichever comes first) and terminated, so that every
// later read sees one consistent length.
struct OwnedText {
  OwnedText(const char16_t* text, int32_t bytes) : units(TextView(text, bytes).view()) {}
  const char16_t* data() const { return units.c_str(); }
  int32_t bytes() const { return static_cast<int32_t>(units.size() * 2); }
  std::u16string units;
};

// Packs the aligner's two lists into the result buffer.
int32_t Pack(const std::vector<std::u16string>& srcTexts,
             const std::vector<std::u16string>& tgtTexts, int64_t units, char16_t** result) {
  if (srcTexts.size() != tgtTexts.size() || srcTexts.empty()) return 0;
  return BuildAlignResult(srcTexts, tgtTexts, units, result);
}

}  // namespace

// Objects are declared in their order of creation, so they are destroyed
// in reverse order when the call returns.

int32_t SentenceAlign(const char16_t* srcText, int32_t srcBytes, int32_t srcLangId,
                      const char16_t* tgtText, int32_t tgtBytes, int32_t tgtLangId,
                      char16_t** result, bool useDict) {
  const OwnedText src(srcText, srcBytes), tgt(tgtText, tgtBytes);
  CRegexCache cache;
  CSentSpliter srcSplitter(&cache, srcLangId);
  CSentSpliter tgtSplitter(&cache, tgtLangId);
  if (useDict) ProcessDictionary().SelectLanguagePair(srcLangId, tgtLangId);
  CSegmentAligner aligner(&srcSplitter, src.data(), src.bytes(), srcLangId, &tgtSplitter,
                          tgt.data(), tgt.bytes(), tgtLangId, ProcessDictionary());
  std::vector<std::u16string> srcTexts, tgtTexts;
  if (!aligner.Align(srcTexts, tgtTexts)) return 0;
  return Pack(srcTexts, tgtTexts, aligner.emittedChars(), result);
}

int32_t ParagraphAlign(const char16_t* srcText, int32_t srcBytes, int32_t srcLangId,
                       const char16_t* tgtText, int32_t tgtBytes, int32_t tgtLangId,
                       char16_t** result, bool useDict) {
  const OwnedText src(srcText, srcBytes), tgt(tgtText, tgtBytes);
  CRegexCache cache;
  CParagraphSpliter srcSplitter, tgtSplitter;
  CTextScanner srcScanner, tgtScanner;
  CLangRules srcRules(&cache, srcLangId);
  CLangRules tgtRules(&cache, tgtLangId);
  srcScanner.BindRules(&srcRules);
  if (!srcRules.Load()) return 0;
  tgtScanner.BindRules(&tgtRules);
  if (!tgtRules.Load()) return 0;
  srcScanner.Prepare(src.data(), src.bytes(), /*collect_candidates=*/false);
  tgtScanner.Prepare(tgt.data(), tgt.bytes(), /*collect_candidates=*/false);
  if (useDict) ProcessDictionary().SelectLanguagePair(srcLangId, tgtLangId);
  CSegmentAligner aligner(&srcSplitter, &srcScanner, src.data(), src.bytes(), srcLangId,
                          &tgtSplitter, &tgtScanner, tgt.data(), tgt.bytes(), tgtLangId,
                          ProcessDictionary());
  std::vector<std::u16string> srcTexts, tgtTexts;
  if (!aligner.Align(srcTexts, tgtTexts)) return 0;
  return Pack(srcTexts, tgtTexts, aligner.emittedChars(), result);
}

}  // namespace concordel
