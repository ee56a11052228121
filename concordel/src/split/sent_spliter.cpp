// Sentences from the scanner's candidate ends.
//
// A candidate is dropped when it lies inside a bracket pair that spans it
// (unless the pair follows a colon, which introduces quoted speech), and is
// extended over the closing marks and spaces that follow it; each sentence
// is then trimmed of surrounding white space.
#include "split/sent_spliter.h"

#include "split/ascii_lanes.h"
#include "rules/char_class.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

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

// Where the sentence of the candidate p (p < n) ends: it takes the closing
// marks, quotation marks and spaces that follow. info is the character
// table.
int Extend(const uint8_t* info, const TextView& text, int p) {
  const int n = text.n();
  if (IsColon(text.At(p)) && IsAsciiQuote(text.At(p + 1))) return p;
  for (int e = p + 1; e <= n; ++e) {
    const char16_t ch = text.At(e);
    const unsigned type = info[ch];
    const bool quote = IsAsciiQuote(ch);
    if (!quote && (type >> 4) != kSymbolClose) {
      if (ch == u'\n' || ch == u'\t' || (type & 0x0F) != kClassSpace) return e - 1;
      if (e < n && IsAsciiQuote(text.At(e + 1))) return e;
    } else if (quote && e < n) {
      const char16_t next = text.At(e + 1);
      if ((info[next] >> 4) != kSymbolClose && !IsAsciiQuote(next)) return e;
    }
  }
  return n;
}

// Whether text, bounded as TextView bounds it, is kept (which holds no
// U+0000). Compared unit by unit, with no bound found first: the walk stops
// at the first unit that differs, so at the caller's U+0000 at the latest.
bool IsKeptText(const char16_t* text, int bytes, std::u16string_view kept) {
  const int limit = text == nullptr || bytes < 2 ? 0 : bytes / 2;
  const int n = static_cast<int>(kept.size());
  if (limit < n) return false;
  int i = 0;
  while (i < n && text[i] == kept[i]) ++i;
  return i == n && (limit == n || text[n] == 0);
}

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
    bytes_ = bytes;
    // text_ keeps the text of the last completed split until a new one
    // replaces it.
    if (has_last_ && IsKeptText(text, bytes, Text())) {
      ok = last_result_;
    } else {
      has_last_ = false;
      CopyText(text, bytes);
      ok = SplitText(TextView(Text()), bytes);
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

// Keeps the text up to its end (TextView's bound) in text_, with a U+0000
// after it. A copy of a text whose byte count is far beyond its end goes
// through TextView first, so that no room is taken for units the text
// does not have.
void CSentSpliter::CopyText(const char16_t* text, int bytes) {
  constexpr int kCopyWhileBounding = 1 << 22;  // units
  const int limit = text == nullptr || bytes < 2 ? 0 : bytes / 2;
  int n = 0;
  if (limit <= kCopyWhileBounding) {
    ReserveText(limit);
    n = CopyUpToNul(text, limit, text_.get());
  } else {
    const TextView view(text, bytes);
    n = view.n();
    ReserveText(n);
    std::copy(view.data(), view.data() + n, text_.get());
  }
  text_[n] = 0;
  text_n_ = n;
}

// Room for units and the U+0000 after them.
void CSentSpliter::ReserveText(int units) {
  const size_t need = static_cast<size_t>(units) + 1;
  if (text_capacity_ >= need) return;
  text_ = std::make_unique_for_overwrite<char16_t[]>(need);
  text_capacity_ = need;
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
  const std::vector<int>& brackets = FindBrackets(text);
  const uint8_t* info = detail::CharInfoTable();
  const auto space_at = [&](int i) { return (info[text.At(i)] & 0x0F) == kClassSpace; };
  const size_t count = candidates_.size();
  // The text at a candidate is read long after the scan passed it: fetched
  // a few candidates ahead.
  constexpr size_t kAhead = 8;
  const char16_t* data = text.data();
  const size_t bracket_count = brackets.size();
  // at: the first bracket at or after the previous candidate (the start of
  // this candidate's window). Candidates ascend, so each search goes on
  // from the last one.
  size_t at = 0;
  int previous = 0;
  int c = 0;
  for (size_t k = 0; k < count; ++k) {
    if (k + kAhead < count) __builtin_prefetch(data + std::clamp(candidates_[k + kAhead], 0, n));
    int p = candidates_[k];
    // The first bracket at or after p: the start of the next window.
    size_t here = at;
    if (p < previous) {
      here = static_cast<size_t>(std::lower_bound(brackets.begin(), brackets.end(), p) -
                                 brackets.begin());
    } else {
      while (here < bracket_count && brackets[here] < p) ++here;
    }
    const size_t window = at;
    at = here;
    previous = p;
    if (c > n) return;  // no tail
    while (c <= n && space_at(c)) ++c;
    if (p < c) continue;
    // A pair encloses p only when its opening stands between the previous
    // candidate and p and its closing between p and the next candidate;
    // most candidates have no bracket on one side or the other.
    const int to = k + 1 < count ? candidates_[k + 1] : n;
    const size_t after = here + (here < bracket_count && brackets[here] == p ? 1 : 0);
    if (window < here && after < bracket_count && brackets[after] <= to &&
        IsRejected(text, brackets, k, window, to)) {
      continue;
    }
    if (p < n) p = Extend(info, text, p);
    int last = p;
    while (last > c && space_at(last)) --last;
    segments_.push_back({c, last});
    c = p + 1;
  }
  while (c <= n && space_at(c)) ++c;
  if (c <= n) segments_.push_back({c, n});
}

// Positions of the opening and closing symbols of the text, in order: the
// only positions where the rejection walk does anything. The scan gathers
// them when the character table lets it; otherwise they are looked for
// here.
const std::vector<int>& CSentSpliter::FindBrackets(const TextView& text) {
  brackets_.clear();
  if (scanner_.BracketsGathered()) return scanner_.Brackets();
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
  return brackets_;
}

// Whether the candidate at index lies inside a bracket pair of its window;
// at is the window's first bracket, to the next candidate (or the end).
bool CSentSpliter::IsRejected(const TextView& text, const std::vector<int>& brackets, size_t index,
                              size_t at, int to) {
  const int n = text.n();
  const int p = candidates_[index];
  if (text.At(p) == u'\n' || p >= n || SymbolType(text.At(p + 1)) == kSymbolClose) return false;
  std::vector<Opening>& opened = opened_;
  opened.clear();
  for (size_t i = at; i < brackets.size() && brackets[i] <= to; ++i) {
    const int q = brackets[i];
    // Past p, only an opening that stands before p can enclose it.
    if (q > p && (opened.empty() || opened.front().pos >= p)) return false;
    const char16_t unit = text.At(q);
    // An opening and a closing symbol pair when the one's closing symbol
    // is the other (the scanner's pair test; its quotation-mark case needs
    // two equal units, never an opening and a closing one).
    if (SymbolType(unit) == kSymbolOpen) {
      opened.push_back({q, unit});
    } else if (!opened.empty() && CloseSymbol(opened.back().unit) == unit) {
      const int o = opened.back().pos;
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

}  // namespace concordel
