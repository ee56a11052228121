// The scanner's automaton, bracket step and chunk judgement.
//
// Each chunk passes three steps: the automaton finds its bounds [S, E] and
// runs the bracket step for every symbol in it, left to right; the judgement
// (JudgeChunk) sums up brackets at its edges in contextCode and asks the
// rules about a neutral symbol at its front (frontResult) and rear
// (rearResult); the layout table turns the triple into tokens.
//
// Most chunks are plain: one CJK character, or a run of letters and digits
// with no punctuation after it. They meet no bracket and (unless an edge is
// a neutral symbol) no judgement, so ScanChunk records their one token
// directly and leaves the rest to the automaton (AutomatonChunk).
//
// U+FFFF ends the chunk before it and is then skipped like a space, so a
// chunk never starts on it.
#include "split/text_scanner.h"

#include "split/ascii_lanes.h"
#include "rules/char_class.h"
#include "rules/lang_rules.h"
#include "split/scan_layout.h"

#include <algorithm>

namespace concordel {
namespace {

// An excerpt starts at most this many units before its chunk: enough for
// any rule's look-behind, and it keeps excerpts short after chunks that
// record no token.
constexpr int kMaxLookBehind = 256;

bool IsNeutralNonQuote(const uint8_t* info, char16_t ch) {
  return (info[ch] >> 4) == kSymbolNeutral && !IsAsciiQuote(ch);
}

bool IsBracketOrQuote(const uint8_t* info, char16_t ch) {
  const unsigned entry = info[ch];
  if ((entry & 0x0F) != kClassSymbol) return false;
  const unsigned type = entry >> 4;
  return type == kSymbolOpen || type == kSymbolClose || IsAsciiQuote(ch);
}

bool IsAsciiAlnum(char16_t ch) {
  return (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
}

// Whether every ASCII letter and digit is a word unit (class 2 or 5): only
// then may eight of them be taken at once.
bool AsciiAlnumAreWords() {
  static const bool ok = [] {
    for (char16_t c = 0; c < 128; ++c) {
      const int cls = CharClass(c);
      if (IsAsciiAlnum(c) && cls != kClassLetter && cls != kClassDigit) return false;
    }
    return true;
  }();
  return ok;
}

// Whether every opening and closing symbol is a class-3 unit: then the
// bracket step meets them all.
bool BracketsAreSymbols() {
  static const bool ok = [] {
    for (int c = 0; c < 0x10000; ++c) {
      const char16_t ch = static_cast<char16_t>(c);
      const int type = SymbolType(ch);
      if ((type == kSymbolOpen || type == kSymbolClose) && CharClass(ch) != kClassSymbol) {
        return false;
      }
    }
    return true;
  }();
  return ok;
}

// The units a scan that keeps no tokens may pass over (SkipPlainChunks):
// U+0020, ASCII letters and digits, and the CJK ideographs of the basic
// block as the character table knows it (it takes the later additions, from
// U+9FA6 on, for letters).
constexpr char16_t kFirstPlainIdeograph = 0x4E00;
constexpr char16_t kLastPlainIdeograph = 0x9FA5;
bool IsPlainIdeograph(char16_t ch) {
  return ch >= kFirstPlainIdeograph && ch <= kLastPlainIdeograph;
}
bool IsPlainUnit(char16_t ch) { return ch == u' ' || IsAsciiAlnum(ch) || IsPlainIdeograph(ch); }

// Whether the character table treats the plain units as SkipPlainChunks
// takes them: U+0020 a space, letters and digits word units, ideographs
// class-1 units, and none of them a symbol (no edge judgement, no bracket).
bool PlainUnitsSkippable() {
  static const bool ok = [] {
    if (!AsciiAlnumAreWords() || CharClass(u' ') != kClassSpace ||
        CharClass(u'\n') != kClassSpace) {
      return false;
    }
    for (int c = 0; c < 0x10000; ++c) {
      const char16_t ch = static_cast<char16_t>(c);
      if (!IsPlainUnit(ch)) continue;
      if (SymbolType(ch) != kSymbolNone) return false;
      if (IsPlainIdeograph(ch) && CharClass(ch) != kClassSingle) return false;
    }
    return true;
  }();
  return ok;
}

// Some units of the punctuation most common in prose, which FindStop passes
// without asking when the scan takes them for quiet units (FindUnitKind).
// In their place a plain unit asks nothing either.
constexpr char16_t kCommonAsciiUnits[] = {u',', u'-', u'/', u':'};
constexpr char16_t kCommonWideUnits[] = {0xFF0C, 0x3001, 0xFF1A};  // ，、：
constexpr char16_t kAsciiStandIn = u'a';
constexpr char16_t kWideStandIn = kFirstPlainIdeograph;

// Units that end a chunk inside a stretch the skip passes over: U+0020, the
// line feed and the ideographs.
bool IsChunkEdge(char16_t ch) { return ch == u' ' || ch == u'\n' || IsPlainIdeograph(ch); }

// The first position from pos on that holds neither a plain unit nor one
// at which pass(position) lets the search go on, or n. The units of
// common_ascii and common_wide (the quiet units of the scan that are the
// most common punctuation) are passed without asking.
template <typename Pass>
[[gnu::always_inline]] inline int FindStop(const char16_t* data, int pos, int n,
                                           const uint8_t (&common_ascii)[4],
                                           const char16_t (&common_wide)[3], Pass pass) {
#if defined(__SSE2__)
  // Sixteen at a time: the ASCII tests on the units packed into bytes (a
  // unit above U+00FF packs to 0x00 or 0xFF, neither of them plain nor one
  // of the ASCII units of common), the ideograph test and the wide units of
  // common on the units themselves. The other units of a block are asked one
  // by one.
  const __m128i ascii0 = _mm_set1_epi8(static_cast<char>(common_ascii[0]));
  const __m128i ascii1 = _mm_set1_epi8(static_cast<char>(common_ascii[1]));
  const __m128i ascii2 = _mm_set1_epi8(static_cast<char>(common_ascii[2]));
  const __m128i ascii3 = _mm_set1_epi8(static_cast<char>(common_ascii[3]));
  const __m128i wide0 = _mm_set1_epi16(static_cast<int16_t>(common_wide[0]));
  const __m128i wide1 = _mm_set1_epi16(static_cast<int16_t>(common_wide[1]));
  const __m128i wide2 = _mm_set1_epi16(static_cast<int16_t>(common_wide[2]));
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i letter_a = _mm_set1_epi8('a');
  const __m128i digit_0 = _mm_set1_epi8('0');
  const __m128i letters = _mm_set1_epi8(25);
  const __m128i digits = _mm_set1_epi8(9);
  for (; pos + 16 <= n; pos += 16) {
    const __m128i a = ascii_lanes::Load8(data + pos);
    const __m128i b = ascii_lanes::Load8(data + pos + 8);
    const __m128i bytes = _mm_packus_epi16(a, b);
    const __m128i from_a = _mm_sub_epi8(_mm_or_si128(bytes, case_bit), letter_a);
    const __m128i from_0 = _mm_sub_epi8(bytes, digit_0);
    const __m128i alpha = _mm_cmpeq_epi8(_mm_min_epu8(from_a, letters), from_a);
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(from_0, digits), from_0);
    const __m128i space = _mm_cmpeq_epi8(bytes, case_bit);
    const __m128i ideograph =
        _mm_packs_epi16(ascii_lanes::InRange(a, kFirstPlainIdeograph, kLastPlainIdeograph),
                        ascii_lanes::InRange(b, kFirstPlainIdeograph, kLastPlainIdeograph));
    const __m128i plain = _mm_or_si128(_mm_or_si128(alpha, digit), _mm_or_si128(space, ideograph));
    const __m128i ascii = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, ascii0), _mm_cmpeq_epi8(bytes, ascii1)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, ascii2), _mm_cmpeq_epi8(bytes, ascii3)));
    const __m128i wide_a =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(a, wide0), _mm_cmpeq_epi16(a, wide1)),
                     _mm_cmpeq_epi16(a, wide2));
    const __m128i wide_b =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(b, wide0), _mm_cmpeq_epi16(b, wide1)),
                     _mm_cmpeq_epi16(b, wide2));
    const __m128i common_unit = _mm_or_si128(ascii, _mm_packs_epi16(wide_a, wide_b));
    const __m128i passed = _mm_or_si128(plain, common_unit);
    unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(passed)) & 0xFFFF;
    for (; other != 0; other &= other - 1) {
      const int k = __builtin_ctz(other);
      if (!pass(pos + k)) return pos + k;
    }
  }
  for (; pos + 8 <= n; pos += 8) {
    const __m128i v = ascii_lanes::Load8(data + pos);
    const __m128i ideograph = ascii_lanes::InRange(v, kFirstPlainIdeograph, kLastPlainIdeograph);
    const __m128i plain = _mm_or_si128(ascii_lanes::AlnumOrSpace(v), ideograph);
    unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xFFFF;
    while (other != 0) {
      const int k = __builtin_ctz(other) / 2;  // two bits a lane
      if (!pass(pos + k)) return pos + k;
      other &= ~(3u << (2 * k));
    }
  }
#endif
  for (; pos < n; ++pos) {
    if (!IsPlainUnit(data[pos]) && !pass(pos)) return pos;
  }
  return n;
}

// The first position of the chunk that holds pos, in a stretch where each
// unit other than a chunk edge (IsChunkEdge) belongs to a chunk of several
// units: the one after the last edge before pos, reading no further back
// than start; eight units at a time.
int ChunkStart(const char16_t* data, int pos, int start) {
#if defined(__SSE2__)
  while (pos - 8 >= start) {
    // Lanes hold data[pos - 8] to data[pos - 1]; the chunk starts after the
    // highest lane that holds an edge.
    const __m128i v = ascii_lanes::Load8(data + pos - 8);
    const __m128i space = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(0x20)),
                                       _mm_cmpeq_epi16(v, _mm_set1_epi16(0x0A)));
    const __m128i edge =
        _mm_or_si128(space, ascii_lanes::InRange(v, kFirstPlainIdeograph, kLastPlainIdeograph));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(edge));
    if (mask != 0) return pos - 8 + (31 - __builtin_clz(mask)) / 2 + 1;
    pos -= 8;
  }
#endif
  while (pos > start && !IsChunkEdge(data[pos - 1])) --pos;
  return pos;
}

// The last position of the run of word units (classes 2 and 5) that holds
// pos, reading no further than n - 1. With ascii_words (AsciiAlnumAreWords),
// runs of ASCII letters and digits go eight units at a time.
[[gnu::always_inline]] inline int WordRunEnd(const char16_t* data, int pos, int n,
                                             const uint8_t* info, bool ascii_words) {
  for (;;) {
#if defined(__SSE2__)
    if (ascii_words) {
      while (pos + 9 <= n) {
        const __m128i word = ascii_lanes::Alnum(ascii_lanes::Load8(data + pos + 1));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(word));
        if (mask != 0xFFFF) {
          pos += __builtin_ctz(~mask) / 2;  // the units before the first other one
          break;
        }
        pos += 8;
      }
    }
#endif
    if (pos + 1 >= n) return pos;
    const int run = info[data[pos + 1]] & 0x0F;
    if (run != kClassLetter && run != kClassDigit) return pos;
    ++pos;
  }
}

int FindQuote(const std::vector<std::pair<int, int>>& map, int pos) {
  auto it = std::lower_bound(map.begin(), map.end(), std::make_pair(pos, 0));
  return (it != map.end() && it->first == pos) ? it->second : 0;
}

}  // namespace

CTextScanner::CTextScanner()
    : info_(detail::CharInfoTable()),
      ascii_words_(AsciiAlnumAreWords()),
      gather_brackets_(BracketsAreSymbols()),
      plain_units_(PlainUnitsSkippable()) {}

void CTextScanner::Prepare(const char16_t* text, int bytes, bool collect_candidates) {
  Prepare(TextView(text, bytes), collect_candidates);
}

void CTextScanner::Prepare(const TextView& text, bool collect_candidates, bool remember) {
  text_ = text;
  collect_ = collect_candidates;
  remember_ = remember;
  tokens_pending_ = false;
  pos_ = -1;
  state_ = State::kStart;
  open_stack_.clear();
  chunk_dirty_ = true;
}

bool CTextScanner::Run() {
  keep_tokens_ = true;
  tokens_pending_ = false;
  try {
    return Scan();
  } catch (...) {
    // Out of memory: no partial token list is left behind.
    tokens_.clear();
    candidates_.clear();
    brackets_.clear();
    has_tokens_ = false;
    scanned_ = false;
    return false;
  }
}

bool CTextScanner::RunForCandidates() {
  // Nothing to reuse and nothing to remember: the tokens are missing.
  const bool remember = remember_;
  remember_ = false;
  keep_tokens_ = false;
  skip_plain_ = plain_units_ && RulesLeavePlainUnits();
  if (skip_plain_) PrepareUnitKinds();
  bool ok = false;
  try {
    ok = Scan();
  } catch (...) {
    candidates_.clear();
    brackets_.clear();
    has_tokens_ = false;
    ok = false;
  }
  tokens_.clear();
  scanned_ = false;
  keep_tokens_ = true;
  skip_plain_ = false;
  remember_ = remember;
  tokens_pending_ = ok;
  return ok;
}

const TokenList& CTextScanner::Tokens() const {
  if (tokens_pending_) const_cast<CTextScanner*>(this)->MakeTokens();
  return tokens_;
}

// The scan of RunForCandidates again, this time keeping the tokens. The
// tokens do not depend on collecting, so the candidates are left alone.
void CTextScanner::MakeTokens() {
  tokens_pending_ = false;
  const bool collect = collect_;
  collect_ = false;
  try {
    ScanChunks();
  } catch (...) {
    tokens_.clear();
  }
  collect_ = collect;
}

bool CTextScanner::Scan() {
  const int n = text_.n();
  bool has_content = false;
  for (int i = 0; i < n && !has_content; ++i) has_content = !IsSpace(text_.At(i));
  if (!has_content) {
    tokens_.clear();
    candidates_.clear();
    brackets_.clear();
    has_tokens_ = false;
    scanned_ = false;
    return false;
  }
  if (remember_ && scanned_ && collect_ == last_collected_ && text_.view() == last_text_) {
    return has_tokens_;
  }
  scanned_ = false;
  if (remember_) {
    last_text_.assign(text_.view());
  } else {
    last_text_.clear();
  }
  last_collected_ = collect_;
  candidates_.clear();
  brackets_.clear();
  const bool any = ScanChunks();
  scanned_ = remember_;
  return any;
}

// Every chunk of the prepared text from its start; candidates are added to
// the list as it stands.
bool CTextScanner::ScanChunks() {
  tokens_.clear();
  has_tokens_ = false;
  last_token_end_ = 0;
  pos_ = -1;
  while (ScanChunk()) {
  }
  return has_tokens_;
}

void CTextScanner::ResetChunk() {
  open_at_start_ = close_at_start_ = open_at_end_ = close_at_end_ = false;
  start_pair_closed_ = end_close_matched_ = false;
  context_code_ = front_result_ = rear_result_ = 0;
  suppress_rear_candidate_ = false;
  start_closer_ = end_opener_ = second_closer_ = stray_closer_ = -1;
  quote_pairs_.clear();
  apostrophe_pairs_.clear();
  quote_parity_ = apostrophe_parity_ = true;
  open_stack_.clear();
  chunk_dirty_ = false;
}

[[gnu::always_inline]] inline void CTextScanner::RecordToken(int first, int last) {
  if (keep_tokens_) tokens_.push_back({first, last});
  has_tokens_ = true;
  last_token_end_ = last;
  if (!collect_) return;
  if (first == last) {
    if (rules_ != nullptr && rules_->IsStopChar(text_.At(first))) candidates_.push_back(first);
  } else if (last > first && rear_result_ == 2 && !suppress_rear_candidate_) {
    candidates_.push_back(last - 1);
  }
}

// The first line feed among the spaces after a chunk may end a sentence.
[[gnu::always_inline]] inline void CTextScanner::CollectLineFeed() {
  const int n = text_.n();
  const char16_t* data = text_.data();
  for (int k = end_ + 1; k < n; ++k) {
    const char16_t c = data[k];
    if ((info_[c] & 0x0F) != kClassSpace) return;
    if (c == u'\n') {
      candidates_.push_back(k);
      return;
    }
  }
}

// A chunk [first, last] in which the bracket step found nothing to do. Its
// context is 0; unless a unit at its edge is a neutral symbol, which the
// rules may judge, neither edge judgement applies and the layout of
// (0, 0, 0) makes it one token.
[[gnu::always_inline]] inline bool CTextScanner::PlainChunk(int first, int last, State state) {
  start_ = first;
  pos_ = end_ = last;
  state_ = state;
  const char16_t* data = text_.data();
  if (first != last &&
      (IsNeutralNonQuote(info_, data[first]) || IsNeutralNonQuote(info_, data[last]))) {
    chunk_dirty_ = true;
    JudgeChunk();
    LayOutChunk();
    return true;
  }
  RecordToken(first, last);
  if (collect_) CollectLineFeed();
  return true;
}

// What the skip needs to know of a unit (UnitKind), for the scan under way.
enum : uint8_t {
  kUnitQuiet = 1,     // a unit that may stand in a chunk passed over (below)
  kUnitSymbol = 2,    // class 3
  kUnitStop = 4,      // a stop character of the rules
  kUnitBracket = 8,   // an opening or closing symbol, gathered
  kUnitLineFeed = 16,
};

// A unit is quiet when it may stand inside a chunk that the skip passes
// over: a word unit, or a symbol that is no opening or closing one; in
// either case no stop character and without a rule. In a chunk of such units
// and of ASCII letters and digits the bracket step sees only ASCII quotes,
// which pair among themselves: no bracket to gather, and a context that no
// rule judges at either edge. Its layout always ends with a token at its
// last unit, and no token of it is a candidate: a rear result of 2 needs a
// context of 1 or 16, whose layouts hold the candidate back (ScannerSkip
// tries every short chunk of them). As for a plain chunk, what it leaves is
// the last token's end: its last unit.
uint8_t CTextScanner::FindUnitKind(char16_t ch) const {
  const bool stop = rules_ != nullptr && rules_->IsStopChar(ch);
  const bool rule = rules_ != nullptr && rules_->HasRule(ch);
  const unsigned entry = info_[ch];
  const unsigned cls = entry & 0x0F;
  const unsigned type = entry >> 4;
  const bool bracket = type == kSymbolOpen || type == kSymbolClose;
  unsigned kind = 0;
  if ((cls == kClassLetter || cls == kClassDigit || cls == kClassSymbol) && !bracket && !stop &&
      !rule) {
    kind |= kUnitQuiet;
  }
  if (cls == kClassSymbol) kind |= kUnitSymbol;
  if (stop) kind |= kUnitStop;
  if (bracket && gather_brackets_) kind |= kUnitBracket;
  if (ch == u'\n') kind |= kUnitLineFeed;
  return static_cast<uint8_t>(kind);
}

// The ASCII units from a table made for the scan, the others from a small
// cache of the last ones asked.
[[gnu::always_inline]] inline uint8_t CTextScanner::UnitKind(char16_t ch) {
  if (ch < 128) return ascii_kinds_[ch];
  KindSlot& slot = kind_cache_[ch & (kKindCacheSize - 1)];
  if (slot.unit != ch) {
    slot.unit = ch;
    slot.kind = FindUnitKind(ch);
  }
  return slot.kind;
}

// Sets up UnitKind, and the common units FindStop passes, for the scan
// about to run.
void CTextScanner::PrepareUnitKinds() {
  for (char16_t c = 0; c < 128; ++c) ascii_kinds_[c] = FindUnitKind(c);
  // No unit above U+007F is cached (U+0000 marks a free slot).
  for (KindSlot& slot : kind_cache_) slot = KindSlot{};
  for (int k = 0; k < kCommonAscii; ++k) {
    const char16_t unit = kCommonAsciiUnits[k];
    const bool quiet = (ascii_kinds_[unit] & kUnitQuiet) != 0;
    common_quiet_.ascii[k] = static_cast<uint8_t>(quiet ? unit : kAsciiStandIn);
  }
  for (int k = 0; k < kCommonWide; ++k) {
    const char16_t unit = kCommonWideUnits[k];
    common_quiet_.wide[k] = (UnitKind(unit) & kUnitQuiet) ? unit : kWideStandIn;
  }
}

// Whether the bound rules leave every plain unit alone: none is a stop
// character (a one-unit token that is one is a candidate) or has a rule.
bool CTextScanner::RulesLeavePlainUnits() const {
  const CLangRules* rules = rules_;
  if (rules == nullptr) return true;
  for (char16_t c = 0; c < 128; ++c) {
    if (IsPlainUnit(c) && (rules->IsStopChar(c) || rules->HasRule(c))) return false;
  }
  // The ideographs are too many to ask one by one; only the symbols of the
  // two entries can be stop characters or have rules.
  for (const LangRuleEntry* entry : {rules->selected(), rules->parent()}) {
    if (entry == nullptr) continue;
    for (const auto& item : entry->rules) {
      if (IsPlainIdeograph(item.first)) return false;
    }
  }
  return true;
}

// What the skip makes of a unit at p (start <= p < n) that is no plain unit:
// true when it goes on past it, having noted what the unit's chunk gives.
// - A quiet unit (kUnitQuiet) gives nothing.
// - A line feed is the candidate of the chunk before it when it is the
//   first one after that chunk; one with only spaces between it and start
//   belongs to the chunk before start, which has been looked at.
// - A symbol alone between chunk edges (IsChunkEdge) is a chunk of one
//   unit: no judgement, its one token; a candidate when it is a stop
//   character, a gathered bracket when it is one.
// The positions noted are all below the next chunk's; SkipPlainChunks drops
// those of the chunks it does not pass over.
[[gnu::always_inline]] inline bool CTextScanner::PassUnit(const char16_t* data, int p, int start,
                                                          int n) {
  const unsigned kind = UnitKind(data[p]);
  if ((kind & kUnitQuiet) != 0) return true;
  if ((kind & kUnitLineFeed) != 0) {
    int q = p - 1;
    while (q >= start && data[q] == u' ') --q;
    if (collect_ && q >= start && data[q] != u'\n') candidates_.push_back(p);
    return true;
  }
  if ((kind & kUnitSymbol) == 0 || p == start || p + 1 >= n || !IsChunkEdge(data[p - 1]) ||
      !IsChunkEdge(data[p + 1])) {
    return false;
  }
  if (collect_) {
    if ((kind & kUnitStop) != 0) candidates_.push_back(p);
    if ((kind & kUnitBracket) != 0) brackets_.push_back(p);
  }
  return true;
}

// In a scan that keeps no tokens, a plain chunk that another chunk follows
// leaves nothing but the last token's end, and so does a chunk of words and
// quiet units (FindUnitKind); a line feed among the spaces between them, or
// a symbol alone, gives what PassUnit notes. Finds the first unit from
// pos + 1 that is none of these and passes over the chunks before the last
// one ahead of it, which looks at that unit (a chunk that goes on into it,
// punctuation after it, a tab among its spaces); that one too when it is an
// ideograph right before a unit that is no space. Returns the position to
// go on from, as if those chunks had been scanned.
int CTextScanner::SkipPlainChunks(int pos) {
  const int n = text_.n();
  const char16_t* data = text_.data();
  const int start = pos + 1;
  const size_t candidates_before = candidates_.size();
  const size_t brackets_before = brackets_.size();
  const auto pass = [&](int p) __attribute__((always_inline)) {
    return PassUnit(data, p, start, n);
  };
  const int stop = FindStop(data, start, n, common_quiet_.ascii, common_quiet_.wide, pass);
  int resume = pos;
  // The last chunk before the stop: one ideograph or symbol, or a run of
  // letters, digits and quiet units, after the spaces.
  int chunk = stop - 1;
  while (chunk >= start && (data[chunk] == u' ' || data[chunk] == u'\n')) --chunk;
  if (chunk >= start && IsPlainIdeograph(data[chunk]) && chunk == stop - 1 && stop < n &&
      (info_[data[stop]] & 0x0F) != kClassSpace) {
    // Right before a unit that is no space, the ideograph has nothing to
    // look at after it (no spaces, so no line feed; no punctuation joins
    // it): it is passed over as well.
    has_tokens_ = true;
    last_token_end_ = chunk;
    resume = chunk;
  } else if (chunk >= start) {
    if (!IsPlainIdeograph(data[chunk])) chunk = ChunkStart(data, chunk, start);
    // The last unit of the last chunk passed over.
    int last = chunk - 1;
    while (last >= start && (data[last] == u' ' || data[last] == u'\n')) --last;
    if (last >= start) {
      has_tokens_ = true;
      last_token_end_ = last;
      resume = chunk - 1;
    }
  }
  // What the chunks from resume + 1 on gave, the walk gives again.
  while (candidates_.size() > candidates_before && candidates_.back() > resume) {
    candidates_.pop_back();
  }
  while (brackets_.size() > brackets_before && brackets_.back() > resume) brackets_.pop_back();
  return resume;
}

// Finds the next chunk and records its tokens; false when none is left.
// Plain chunks are taken here, the others by the automaton.
bool CTextScanner::ScanChunk() {
  if (chunk_dirty_) ResetChunk();
  const int n = text_.n();
  const char16_t* data = text_.data();
  const uint8_t* info = info_;
  int pos = pos_;
  start_ = end_ = pos + 1;
  // The text holds no U+0000 before n, so only its end stops here.
  if (pos + 1 >= n) return false;
  // After punctuation the next unit is often punctuation again: nothing to skip.
  if (skip_plain_ && (IsPlainUnit(data[pos + 1]) || data[pos + 1] == u'\n')) {
    pos = SkipPlainChunks(pos);
  }
  // Spaces (and U+FFFF) before the chunk: what Start, Space and the restart
  // would do, without the automaton. The last one is left to it, so the
  // end of the text is met as before.
  while (pos + 2 < n) {
    const int cls = info[data[pos + 1]] & 0x0F;
    if (cls != kClassSpace && cls != kClassNone) break;
    ++pos;
  }
  start_ = end_ = pos + 1;

  // The common chunks take a short way: one CJK character, or a run of
  // letters and digits with no punctuation after it. Neither meets a
  // bracket, so what the automaton would find is known at once.
  const int first = pos + 1;  // below n: the check above and the skip see to it
  const int first_class = info[data[first]] & 0x0F;
  if (first_class == kClassSingle) {
    // Each unit of a run of them is a chunk and a token of its own, and
    // none but the last has spaces after it to look at.
    int last = first;
    for (; last + 1 < n && (info[data[last + 1]] & 0x0F) == kClassSingle; ++last) {
      RecordToken(last, last);
    }
    return PlainChunk(last, last, State::kSingle);
  }
  if (first_class == kClassLetter || first_class == kClassDigit) {
    const int last = WordRunEnd(data, first, n, info, ascii_words_);
    const char16_t after = last + 1 < n ? data[last + 1] : char16_t(0);
    if ((info[after] & 0x0F) != kClassSymbol) return PlainChunk(first, last, State::kWord);
    if (!keep_tokens_ && WordThenSymbol(first, last)) return true;
    // Punctuation follows: the automaton goes on from the end of the run.
    return AutomatonChunk(last, State::kWord);
  }
  if (first_class == kClassSymbol && !keep_tokens_ && !WordOrSymbolAt(first + 1)) {
    // A lone symbol: the judgement of a one-unit chunk leaves it whole,
    // whatever the bracket step noted, so of that step only the gathering
    // of brackets is left.
    const int type = info[data[first]] >> 4;
    if (collect_ && gather_brackets_ && (type == kSymbolOpen || type == kSymbolClose)) {
      brackets_.push_back(first);
    }
    return PlainChunk(first, first, State::kSymbol);
  }
  return AutomatonChunk(pos, State::kStart);
}

// Whether the unit at p (U+0000 at n) would carry the automaton on: a word
// unit or a symbol.
bool CTextScanner::WordOrSymbolAt(int p) const {
  const int cls = info_[text_.At(p)] & 0x0F;
  return cls == kClassLetter || cls == kClassDigit || cls == kClassSymbol;
}

// A run of word units [first, last] and one neutral symbol, no quote, that
// ends the chunk ("word." or "word,"): the bracket step finds nothing, so
// the automaton would only hand the chunk to the judgement. Without a rule
// for the symbol (and no symbol at the front) the judgement is known too:
// the symbol stands apart. Returns false to leave other chunks to the
// automaton. Used where the tokens are not kept, to keep the two ways
// checkable against each other.
bool CTextScanner::WordThenSymbol(int first, int last) {
  const int e = last + 1;
  if (e >= text_.n()) return false;
  const char16_t* data = text_.data();
  const char16_t symbol = data[e];
  if (!IsNeutralNonQuote(info_, symbol) || WordOrSymbolAt(e + 1)) return false;
  start_ = first;
  pos_ = end_ = e;
  state_ = State::kSymbol;
  if (IsNeutralNonQuote(info_, data[first]) || (rules_ != nullptr && rules_->HasRule(symbol))) {
    chunk_dirty_ = true;
    JudgeChunk();
    LayOutChunk();
    return true;
  }
  // The bracket context and the front stay 0, as reset; putting the rear
  // back leaves the chunk state clean for the next chunk.
  rear_result_ = 1;
  LayOutChunk();
  rear_result_ = 0;
  return true;
}

// The automaton from pos (the last unit taken) in state, to the end of the
// chunk; then the judgement and the layout.
bool CTextScanner::AutomatonChunk(int pos, State state) {
  chunk_dirty_ = true;
  const int n = text_.n();
  const char16_t* data = text_.data();
  const uint8_t* info = info_;
  // The automaton runs on locals; members are written back at the end.
  enum Action { kContinue, kRestart, kStop };
  for (;;) {
    const int next = pos + 1;
    const char16_t c = next < n ? data[next] : char16_t(0);  // U+0000 at n
    const int cls = info[c] & 0x0F;
    const bool word = cls == kClassLetter || cls == kClassDigit;
    Action action = kStop;
    switch (state) {
      case State::kStart:
        action = kContinue;
        if (cls == kClassSingle) state = State::kSingle;
        else if (word) state = State::kWord;
        else if (cls == kClassSymbol) state = State::kSymbol;
        else state = State::kSpace;  // spaces, and U+FFFF skipped like one
        break;
      case State::kSpace:
        action = (cls == kClassSpace || cls == kClassNone) ? kContinue : kRestart;
        break;
      case State::kWord:
        if (word) {
          // Take the rest of the run at once: the common case.
          pos = WordRunEnd(data, next, n, info, ascii_words_);
          continue;
        }
        if (cls == kClassSymbol) {
          state = State::kSymbol;
          action = kContinue;
        }
        break;
      case State::kSingle:
        break;
      case State::kSymbol:
        BracketStep(pos, !(word || cls == kClassSymbol));
        if (word) {
          state = State::kWord;
          action = kContinue;
        } else if (cls == kClassSymbol) {
          action = kContinue;
        }
        break;
    }
    if (c == 0 || action == kStop) break;
    if (action == kRestart) {
      start_ = end_ = pos + 1;
      state = State::kStart;
      continue;
    }
    if (pos < n) ++pos;
  }
  pos_ = pos;
  end_ = pos;
  state_ = state;
  // A run of spaces up to the end of the text is no chunk.
  if (state == State::kSpace || state == State::kStart) return true;
  JudgeChunk();
  LayOutChunk();
  return true;
}

int CTextScanner::StoredQuoteType(int p) const {
  const char16_t c = text_.At(p);
  if (c == u'"') return FindQuote(quote_pairs_, p);
  if (c == u'\'') return FindQuote(apostrophe_pairs_, p);
  return 0;
}

int CTextScanner::PairType(int p) {
  const char16_t c = text_.At(p);
  if (!IsAsciiQuote(c)) return SymbolType(c);
  auto& map = c == u'"' ? quote_pairs_ : apostrophe_pairs_;
  bool& parity = c == u'"' ? quote_parity_ : apostrophe_parity_;
  auto it = std::lower_bound(map.begin(), map.end(), std::make_pair(p, 0));
  if (it != map.end() && it->first == p) return it->second;
  const int type = parity ? 1 : 2;
  parity = !parity;
  map.insert(it, {p, type});
  return type;
}

bool CTextScanner::PairTest(int a, int b) const {
  const char16_t ca = text_.At(a);
  const char16_t cb = text_.At(b);
  if (SymbolType(ca) == kSymbolOpen && SymbolType(cb) == kSymbolClose &&
      CloseSymbol(ca) == cb) {
    return true;
  }
  return ca == cb && IsAsciiQuote(ca) && StoredQuoteType(a) == 1 && StoredQuoteType(b) == 2;
}

void CTextScanner::BracketStep(int p, bool at_end) {
  const char16_t c = text_.At(p);
  if (!IsBracketOrQuote(info_, c)) return;
  if (collect_ && gather_brackets_) {
    const int symbol = SymbolType(c);
    if (symbol == kSymbolOpen || symbol == kSymbolClose) brackets_.push_back(p);
  }
  const int type = PairType(p);
  if (type == 1) {
    if (at_end) {
      open_at_end_ = true;
      return;
    }
    open_stack_.emplace_back(p, c);
    if (p == start_) open_at_start_ = true;
    return;
  }
  if (type != 2) return;
  if (p == start_) {
    close_at_start_ = true;
    start_closer_ = end_opener_ = -1;
    return;
  }
  if (at_end) close_at_end_ = true;
  if (open_stack_.empty() || !PairTest(open_stack_.back().first, p)) {
    stray_closer_ = p;
    start_closer_ = end_opener_ = -1;
    return;
  }
  const int q = open_stack_.back().first;
  open_stack_.pop_back();
  if (q == start_) {
    context_code_ = 2;
    start_pair_closed_ = true;
    if (at_end) {
      context_code_ = 1;
      end_close_matched_ = true;
    }
    start_closer_ = p;
    end_opener_ = at_end ? start_ : -1;
    return;
  }
  if (at_end) {
    context_code_ |= 4;
    end_close_matched_ = true;
    start_closer_ = -1;
    end_opener_ = q;
  } else {
    if (q == start_ + 1) second_closer_ = p;
    start_closer_ = end_opener_ = -1;
  }
}

void CTextScanner::JudgeChunk() {
  const int s = start_;
  const int e = end_;
  const int n = text_.n();
  if (e - s < 1) {
    context_code_ = front_result_ = rear_result_ = 0;
    return;
  }
  if ((open_at_start_ && !start_pair_closed_) || close_at_start_) context_code_ |= 8;
  if ((close_at_end_ && !end_close_matched_) || open_at_end_) context_code_ |= 16;

  int d = has_tokens_ ? last_token_end_ : 0;
  d = std::clamp(d, std::max(0, s - kMaxLookBehind), s);
  auto excerpt = [&](int last) {
    last = std::min(last, n - 1);
    return text_.view().substr(d, last - d + 1);
  };

  // Front: a neutral symbol opening the chunk may belong to the text before.
  if (rules_ != nullptr && IsNeutralNonQuote(info_, text_.At(s)) && rules_->HasRule(text_.At(s))) {
    rules_->SetExcerpt(excerpt(e));
    if (rules_->Match(s - d, false) == 1) front_result_ = 4;
  }

  // Rear: the neutral symbol at E, or the one before a bracket or quote that
  // closes the chunk. The excerpt runs on to the first unit after the spaces.
  int judged = -1;
  bool at_end = false;
  if (IsNeutralNonQuote(info_, text_.At(e))) {
    judged = e;
    at_end = true;
  } else if ((context_code_ & (1 | 16)) != 0 && IsNeutralNonQuote(info_, text_.At(e - 1)) &&
             e - 1 != s) {
    judged = e - 1;
  }
  if (judged >= 0) {
    int match = -1;
    if (rules_ != nullptr && rules_->HasRule(text_.At(judged))) {
      int i = e;
      while (i < n) {
        ++i;
        if (!IsSpace(text_.At(i))) break;
      }
      rules_->SetExcerpt(excerpt(i));
      match = rules_->Match(judged - d, true);
    }
    if (match != 1) rear_result_ = at_end ? 1 : 2;
  }

  // Second character: a bracket or quote right after an accepted front symbol.
  if (front_result_ == 4 && IsBracketOrQuote(info_, text_.At(s + 1))) {
    const int type = PairType(s + 1);
    const bool second = second_closer_ != -1;
    if (type == 2) {
      context_code_ = context_code_ == 16 ? 24 : (context_code_ | 8);
    } else if (type == 1) {
      if (context_code_ == 4) {
        context_code_ = end_opener_ == s + 1 ? 1 : (second ? 6 : 12);
      } else if (context_code_ == 0) {
        context_code_ = second ? 2 : 8;
      } else {
        context_code_ |= second ? 2 : 8;
      }
    }
  }

  // Last but one: a bracket or quote right before a rejected final symbol.
  if (rear_result_ == 1 && IsBracketOrQuote(info_, text_.At(e - 1))) {
    const int type = PairType(e - 1);
    const bool stray = stray_closer_ == e - 1;
    if (type == 1) {
      context_code_ = context_code_ == 8 ? 24 : 16;
    } else if (type == 2) {
      if (context_code_ == 2) {
        context_code_ = (start_closer_ == e - 1 || second_closer_ == e - 1) ? 1
                        : stray                                           ? 18
                                                                          : 6;
      } else if (context_code_ == 0) {
        context_code_ = stray ? 16 : 4;
      } else {
        context_code_ |= stray ? 16 : 4;
      }
    }
  }
}

void CTextScanner::LayOutChunk() {
  // Most punctuated chunks judge nothing at their front and have no bracket
  // at an edge: (0, 0, 0) keeps them whole, (0, 0, 1) sets the last unit
  // apart, and neither holds back a candidate.
  if ((context_code_ | front_result_) == 0 && (rear_result_ == 0 || rear_result_ == 1)) {
    suppress_rear_candidate_ = false;
    if (rear_result_ == 0) {
      RecordToken(start_, end_);
    } else {
      RecordToken(start_, end_ - 1);
      RecordToken(end_, end_);
    }
    if (collect_) CollectLineFeed();
    return;
  }
  const LayoutChoice choice = ChooseLayout(context_code_, front_result_, rear_result_);
  suppress_rear_candidate_ = choice.suppress_rear_candidate;
  const int s = start_;
  const int e = end_;
  // The layout's tokens in order, then one place that records them.
  TextRange pieces[5];
  int count = 0;
  auto piece = [&](int first, int last) { pieces[count++] = {first, last}; };
  switch (choice.layout) {
    case ChunkLayout::kNone:
      return;
    case ChunkLayout::kWhole:
      piece(s, e);
      break;
    case ChunkLayout::kFirstApart:
      piece(s, s);
      piece(s + 1, e);
      break;
    case ChunkLayout::kLastApart:
      piece(s, e - 1);
      piece(e, e);
      break;
    case ChunkLayout::kFirstAndLastApart:
      piece(s, s);
      piece(s + 1, e - 1);
      piece(e, e);
      break;
    case ChunkLayout::kFirstTwoApart:
      piece(s, s);
      piece(s + 1, s + 1);
      piece(s + 2, e);
      break;
    case ChunkLayout::kLastTwoApart:
      piece(s, e - 2);
      piece(e - 1, e - 1);
      piece(e, e);
      break;
    case ChunkLayout::kFirstTwoAndLastApart:
      piece(s, s);
      piece(s + 1, s + 1);
      piece(s + 2, e - 1);
      piece(e, e);
      break;
    case ChunkLayout::kFirstAndLastTwoApart:
      piece(s, s);
      piece(s + 1, e - 2);
      piece(e - 1, e - 1);
      piece(e, e);
      break;
    case ChunkLayout::kFirstTwoAndLastTwoApart:
      piece(s, s);
      piece(s + 1, s + 1);
      piece(s + 2, e - 2);
      piece(e - 1, e - 1);
      piece(e, e);
      break;
  }
  for (int k = 0; k < count; ++k) RecordToken(pieces[k].first, pieces[k].last);
  if (collect_) CollectLineFeed();
}

int CTextScanner::WordClass(int first, int last) const {
  if (first > last) return -1;
  int cls = -1;
  for (int p = first; p <= last; ++p) {
    cls = CharClass(text_.At(p));
    if (cls == kClassSingle) return 1;
    if (cls == kClassLetter || cls == kClassDigit) return 2;
  }
  return cls;
}

}  // namespace concordel
