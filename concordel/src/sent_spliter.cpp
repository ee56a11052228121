// Sentences from the scanner's candidate ends.
//
// A candidate is dropped when it lies inside a bracket pair that spans it
// (unless the pair follows a colon, which introduces quoted speech), and is
// extended over the closing marks and spaces that follow it; each sentence
// is then trimmed of surrounding white space.
#include "sent_spliter.h"

#include "ascii_lanes.h"
#include "char_class.h"

#include <algorithm>
#include <cstddef>

namespace concordel {
namespace {

bool IsColon(char16_t ch) { return ch == u':' || ch == u'\uFF1A'; }

#if defined(__SSE2__)
bool IsPlainUnit(char16_t c) {
  return c == u' ' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ||
         (c >= u'a' && c <= u'z') || (c >= 0x4E00 && c <= 0x9FFF);
}

// Whether no ASCII letter, digit or space and no CJK ideograph is an
// opening or closing symbol.
bool PlainUnitsHaveNoBrackets() {
  static const bool ok = [] {
    for (int c = 0; c < 0x10000; ++c) {
      const char16_t ch = static_cast<char16_t>(c);
      const int type = SymbolType(ch);
      if (IsPlainUnit(ch) && (type == kSymbolOpen || type == kSymbolClose)) return false;
    }
    return true;
  }();
  return ok;
}
#endif

}  // namespace

CSentSpliter::CSentSpliter(CRegexCache* cache, int lang_id) : rules_(cache, lang_id) {
  scanner_.BindRules(&rules_);
  loaded_ = rules_.Load();
}

CSentSpliter::CSentSpliter(CRegexCache* cache, int lang_id, std::u16string rules_path)
    : rules_(cache, lang_id, std::move(rules_path)) {
  scanner_.BindRules(&rules_);
  loaded_ = rules_.Load();
}

CSentSpliter::~CSentSpliter() = default;

bool CSentSpliter::Split(const char16_t* text, int bytes, SegmentList& out) {
  out.clear();
  bool ok = false;
  try {
    const TextView view(text, bytes);
    bytes_ = bytes;
    // text_ keeps the text of the last completed split until a new one
    // replaces it.
    if (has_last_ && view.view() == text_) {
      ok = last_result_;
    } else {
      has_last_ = false;
      text_.assign(view.view());
      ok = SplitText(TextView(text_), bytes);
      has_last_ = true;
      last_result_ = ok;
    }
    if (ok) out = segments_;
  } catch (...) {
    // Out of memory while splitting: the split fails as a whole.
    out.clear();
    segments_.clear();
    has_last_ = false;
    ok = false;
  }
  return ok;
}

bool CSentSpliter::SplitText(const TextView& text, int bytes) {
  segments_.clear();
  candidates_.clear();
  if (!loaded_) return false;
  // text_ holds the text until the next split, which compares with it.
  scanner_.Prepare(text, true, /*remember=*/false);
  // The candidates are all it needs; the tokens are made if asked for.
  if (!scanner_.RunForCandidates()) return false;
  candidates_ = scanner_.Candidates();
  if (bytes < 1) return false;
  BuildSentences(text);
  return true;
}

void CSentSpliter::BuildSentences(const TextView& text) {
  const int n = text.n();
  if (candidates_.empty()) {
    segments_.push_back({0, n});
    return;
  }
  // At most one sentence per candidate, and the tail.
  segments_.reserve(candidates_.size() + 1);
  FindBrackets(text);
  bracket_cursor_ = 0;
  // The text at a candidate is read long after the scan passed it: fetched
  // a few candidates ahead.
  constexpr size_t kAhead = 8;
  const char16_t* data = text.data();
  int c = 0;
  for (size_t k = 0; k < candidates_.size(); ++k) {
    if (k + kAhead < candidates_.size()) {
      __builtin_prefetch(data + std::clamp(candidates_[k + kAhead], 0, n));
    }
    int p = candidates_[k];
    if (c > n) return;  // no tail
    while (c <= n && IsSpace(text.At(c))) ++c;
    if (p < c) continue;
    if (IsRejected(text, k)) continue;
    if (p < n) p = Extend(text, p);
    int last = p;
    while (last > c && IsSpace(text.At(last))) --last;
    segments_.push_back({c, last});
    c = p + 1;
  }
  while (c <= n && IsSpace(text.At(c))) ++c;
  if (c <= n) segments_.push_back({c, n});
}

// Positions of the opening and closing symbols of the text, in order: the
// only positions where the rejection walk does anything. The scan gathers
// them when the character table lets it; otherwise they are looked for here.
void CSentSpliter::FindBrackets(const TextView& text) {
  if (scanner_.BracketsGathered()) {
    brackets_ = scanner_.Brackets();
    return;
  }
  brackets_.clear();
  const char16_t* data = text.data();
  const int n = text.n();
  const uint8_t* info = detail::CharInfoTable();
  int q = 0;
#if defined(__SSE2__)
  // Eight units of ASCII letters, digits, spaces and CJK ideographs hold no
  // bracket (when the character table agrees): skipped at once. Others are
  // looked up without a branch per unit, brackets being rare.
  if (PlainUnitsHaveNoBrackets()) {
    for (; q + 8 <= n; q += 8) {
      const __m128i v = ascii_lanes::Load8(data + q);
      const __m128i plain = _mm_or_si128(ascii_lanes::AlnumOrSpace(v), ascii_lanes::Ideograph(v));
      if (_mm_movemask_epi8(plain) == 0xFFFF) continue;
      int found[8];
      int count = 0;
      for (int k = q; k < q + 8; ++k) {
        const unsigned type = info[data[k]] >> 4;
        found[count] = k;
        count += (type == kSymbolOpen || type == kSymbolClose) ? 1 : 0;
      }
      if (count != 0) brackets_.insert(brackets_.end(), found, found + count);
    }
  }
#endif
  for (; q < n; ++q) {
    const int type = info[data[q]] >> 4;
    if (type == kSymbolOpen || type == kSymbolClose) brackets_.push_back(q);
  }
}

bool CSentSpliter::IsRejected(const TextView& text, size_t index) {
  const int n = text.n();
  const int p = candidates_[index];
  if (text.At(p) == u'\n' || p >= n || SymbolType(text.At(p + 1)) == kSymbolClose) return false;
  const int from = index == 0 ? 0 : candidates_[index - 1];
  const int to = index + 1 < candidates_.size() ? candidates_[index + 1] : n;
  std::vector<int>& opened = opened_;
  opened.clear();
  // The first bracket at or after from. Candidates ascend, so from does
  // too, and the walk goes on from where the last one started.
  size_t at = bracket_cursor_;
  if (at > 0 && brackets_[at - 1] >= from) {
    at = static_cast<size_t>(std::lower_bound(brackets_.begin(), brackets_.end(), from) -
                             brackets_.begin());
  } else {
    while (at < brackets_.size() && brackets_[at] < from) ++at;
  }
  bracket_cursor_ = at;
  auto it = brackets_.begin() + static_cast<std::ptrdiff_t>(at);
  for (; it != brackets_.end() && *it <= to; ++it) {
    const int q = *it;
    // Past p, only an opening that stands before p can enclose it.
    if (q > p && (opened.empty() || opened.front() >= p)) return false;
    const int type = SymbolType(text.At(q));
    if (type == kSymbolOpen) {
      opened.push_back(q);
    } else if (!opened.empty() && scanner_.PairTest(opened.back(), q)) {
      const int o = opened.back();
      opened.pop_back();
      if (o < p && q > p) {
        int before = o - 1;
        while (before >= 0 && IsSpace(text.At(before))) --before;
        return !(before >= 0 && IsColon(text.At(before)));
      }
    }
  }
  return false;
}

int CSentSpliter::Extend(const TextView& text, int p) const {
  const int n = text.n();
  if (IsColon(text.At(p)) && p < n && IsAsciiQuote(text.At(p + 1))) return p;
  for (int e = p + 1; e <= n; ++e) {
    const char16_t ch = text.At(e);
    const bool quote = IsAsciiQuote(ch);
    if (!quote && SymbolType(ch) != kSymbolClose) {
      if (ch == u'\n' || ch == u'\t' || !IsSpace(ch)) return e - 1;
      if (e < n && IsAsciiQuote(text.At(e + 1))) return e;
    } else if (quote && e < n) {
      const char16_t next = text.At(e + 1);
      if (SymbolType(next) != kSymbolClose && !IsAsciiQuote(next)) return e;
    }
  }
  return n;
}

}  // namespace concordel
