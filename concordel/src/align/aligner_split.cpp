// Building an aligner and measuring its two sides: splitting each text into
// segments and counting the word tokens of every segment.
#include "rules/char_class.h"
#include "split/paragraph_spliter.h"
#include "align/segment_aligner.h"
#include "split/sent_spliter.h"
#include "split/text_scanner.h"

namespace concordel {

namespace {

// A token is a word when it holds a CJK character, a letter or a digit.
bool IsWordToken(const TextView& text, const Token& token) {
  for (int p = token.first; p <= token.last; ++p) {
    const int cls = CharClass(text.At(p));
    if (cls == kClassSingle || cls == kClassLetter || cls == kClassDigit) return true;
  }
  return false;
}

}  // namespace

CSegmentAligner::CSegmentAligner(bool paragraphMode, const CDictionary& dict)
    : paragraphMode_(paragraphMode), dict_(dict) {}

CSegmentAligner::CSegmentAligner(CSentSpliter* srcSplitter, const char16_t* srcText,
                                 int32_t srcBytes, int32_t srcLangId, CSentSpliter* tgtSplitter,
                                 const char16_t* tgtText, int32_t tgtBytes, int32_t tgtLangId,
                                 const CDictionary& dict)
    : CSegmentAligner(false, dict) {
  sides_[kSource].text = TextView(srcText, srcBytes);
  sides_[kSource].langId = srcLangId;
  sides_[kSource].sentSplitter = srcSplitter;
  sides_[kTarget].text = TextView(tgtText, tgtBytes);
  sides_[kTarget].langId = tgtLangId;
  sides_[kTarget].sentSplitter = tgtSplitter;
}

CSegmentAligner::CSegmentAligner(CParagraphSpliter* srcSplitter, CTextScanner* srcScanner,
                                 const char16_t* srcText, int32_t srcBytes, int32_t srcLangId,
                                 CParagraphSpliter* tgtSplitter, CTextScanner* tgtScanner,
                                 const char16_t* tgtText, int32_t tgtBytes, int32_t tgtLangId,
                                 const CDictionary& dict)
    : CSegmentAligner(true, dict) {
  sides_[kSource].text = TextView(srcText, srcBytes);
  sides_[kSource].langId = srcLangId;
  sides_[kSource].paraSplitter = srcSplitter;
  sides_[kSource].scanner = srcScanner;
  sides_[kTarget].text = TextView(tgtText, tgtBytes);
  sides_[kTarget].langId = tgtLangId;
  sides_[kTarget].paraSplitter = tgtSplitter;
  sides_[kTarget].scanner = tgtScanner;
}

CSegmentAligner CSegmentAligner::FromSegmentsForTesting(PresetSide src, PresetSide tgt,
                                                        bool paragraphMode,
                                                        const CDictionary& dict) {
  CSegmentAligner aligner(paragraphMode, dict);
  PresetSide* presets[2] = {&src, &tgt};
  for (int s = 0; s < 2; ++s) {
    SideState& side = aligner.sides_[s];
    side.text = TextView(presets[s]->text);
    side.langId = presets[s]->langId;
    side.preset = true;
    side.segments = std::move(presets[s]->segments);
    side.presetTokens = std::move(presets[s]->tokens);
  }
  return aligner;
}

bool CSegmentAligner::SplitSide(SideState& side) {
  if (side.preset) return !side.segments.empty();
  const char16_t* text = side.text.data();
  const int bytes = side.text.n() * 2;
  if (side.sentSplitter) {
    side.scanner = side.sentSplitter->Scanner();  // null when its rules did not load
    return side.sentSplitter->Split(text, bytes, side.segments);
  }
  if (side.paraSplitter) return side.paraSplitter->Split(text, bytes, side.segments);
  return false;
}

bool CSegmentAligner::SplitTexts() {
  const bool srcSplit = SplitSide(sides_[kSource]);
  const bool tgtSplit = SplitSide(sides_[kTarget]);
  if (!srcSplit || !tgtSplit) return false;
  const int32_t srcWords = CountSegmentWords(sides_[kSource]);
  const int32_t tgtWords = CountSegmentWords(sides_[kTarget]);
  return srcWords != 0 && tgtWords != 0;
}

int32_t CSegmentAligner::CountSegmentWords(SideState& side) {
  const TokenList* tokens = &side.presetTokens;
  if (!side.preset) {
    if (side.scanner == nullptr || !side.scanner->Run()) return 0;
    tokens = &side.scanner->Tokens();  // read in place: nothing else changes it meanwhile
  }
  side.words.clear();
  side.totalWords = 0;
  SegmentList kept;
  kept.reserve(side.segments.size());
  size_t cursor = 0;
  for (const Segment& span : side.segments) {
    int32_t count = 0;
    // One forward walk over the tokens: those that start before the span
    // are passed over, the first that starts after it ends this span's walk
    // and begins the next one's. A token straddling the span's end is not
    // counted.
    for (; cursor < tokens->size(); ++cursor) {
      const Token& t = (*tokens)[cursor];
      if (t.first > span.last) break;
      if (t.first >= span.first && t.last <= span.last && IsWordToken(side.text, t)) ++count;
    }
    if (count > 0) {
      side.words.push_back(SegmentWords{count, side.totalWords});
      side.totalWords += count;
      kept.push_back(span);
    }
    // A segment without a word takes no part in the alignment.
  }
  side.segments = std::move(kept);
  side.count = static_cast<int32_t>(side.segments.size());
  return side.totalWords;
}

}  // namespace concordel
