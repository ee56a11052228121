#include "jit_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <locale>
#include <string>
#include <new>
#include <utility>
#include <vector>

namespace concordel {
namespace {

// A set of units as ranges [first, last]; Normalise sorts and merges them.
struct UnitSet {
  std::vector<std::pair<unsigned, unsigned>> ranges;
  void Add(unsigned first, unsigned last) { ranges.emplace_back(first, last); }
  void Normalise() {
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<unsigned, unsigned>> merged;
    for (const auto& r : ranges) {
      if (!merged.empty() && r.first <= merged.back().second + 1) {
        merged.back().second = std::max(merged.back().second, r.second);
      } else {
        merged.push_back(r);
      }
    }
    ranges = std::move(merged);
  }
  // The units 0-FFFF that are not in the set.
  void Invert() {
    Normalise();
    std::vector<std::pair<unsigned, unsigned>> inverted;
    unsigned next = 0;
    for (const auto& r : ranges) {
      if (r.first > next) inverted.emplace_back(next, r.first - 1);
      next = r.second + 1;
    }
    if (next <= 0xFFFF) inverted.emplace_back(next, 0xFFFF);
    ranges = std::move(inverted);
  }
  void AddAll(UnitSet other) { ranges.insert(ranges.end(), other.ranges.begin(), other.ranges.end()); }
};

constexpr int kMaxCount = 1000;  // larger counted repetitions stay with Xpressive

// Xpressive's sets in the classic locale (checked unit by unit in the tests).
void AddSpace(UnitSet& set) { set.Add(0x09, 0x0D); set.Add(0x20, 0x20); }
void AddDigit(UnitSet& set) { set.Add('0', '9'); }
void AddWord(UnitSet& set) {
  AddDigit(set);
  set.Add('A', 'Z');
  set.Add('_', '_');
  set.Add('a', 'z');
}

bool IsAsciiPunct(wchar_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// One of \d \D \s \S \w \W: its set. False for any other letter.
bool ClassEscape(wchar_t c, UnitSet& set) {
  UnitSet own;
  switch (c) {
    case 'd': case 'D': AddDigit(own); break;
    case 's': case 'S': AddSpace(own); break;
    case 'w': case 'W': AddWord(own); break;
    default: return false;
  }
  if (c == 'D' || c == 'S' || c == 'W') own.Invert();
  set.AddAll(std::move(own));
  return true;
}

// \n \t \r \f \v: the unit. -1 for any other letter.
int ControlEscape(wchar_t c) {
  switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'f': return '\f';
    case 'v': return '\v';
    default: return -1;
  }
}

void AppendAscii(std::u16string& out, const char* text) {
  while (*text != '\0') out.push_back(static_cast<char16_t>(*text++));
}

// A unit as \x{h}: never taken for syntax, whatever it is.
void AppendUnit(std::u16string& out, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.append(u"\\x{");
  bool digits = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const unsigned digit = (unit >> shift) & 0xF;
    if (digit == 0 && !digits && shift != 0) continue;
    digits = true;
    out.push_back(static_cast<char16_t>(kHex[digit]));
  }
  out.push_back(u'}');
}

void AppendSet(std::u16string& out, UnitSet set) {
  set.Normalise();
  if (set.ranges.empty()) {
    AppendAscii(out, "(?!)");
    return;
  }
  out.push_back(u'[');
  for (const auto& [first, last] : set.ranges) {
    AppendUnit(out, first);
    if (last != first) {
      out.push_back(u'-');
      AppendUnit(out, last);
    }
  }
  out.push_back(u']');
}

// Xpressive's line ends, and "not between CR and LF".
constexpr const char* kLineEnd = "[\\x{a}\\x{c}\\x{d}\\x{85}\\x{2028}\\x{2029}]";
constexpr const char* kNotInCrLf = "(?!(?<=\\x{d})\\x{a})";
// The same read backwards: the LF comes first.
constexpr const char* kNotInLfCr = "(?<!\\x{a}(?=\\x{d}))";
constexpr const char* kWord = "[\\x{30}-\\x{39}\\x{41}-\\x{5a}\\x{5f}\\x{61}-\\x{7a}]";

// ^ or $ in one direction: at the text's edge, or next to a line end (look
// is "(?<=" or "(?="), but not between the CR and LF of a pair.
std::string LineEdge(const char* edge, const char* look, const char* not_in_pair) {
  return std::string("(?:") + edge + "|" + look + kLineEnd + ")" + not_in_pair + ")";
}

// A piece of the translation, and the same piece for the text read
// backwards: sequences in reverse order, look-aheads as look-behinds and
// the other way round, \A and \z swapped.
struct Out {
  std::u16string forward;
  std::u16string backward;
  void Append(const char* text) {
    AppendAscii(forward, text);
    AppendAscii(backward, text);
  }
  void Append(const char* forward_text, const char* backward_text) {
    AppendAscii(forward, forward_text);
    AppendAscii(backward, backward_text);
  }
  void Append(const std::u16string& text) {
    forward += text;
    backward += text;
  }
};

// Recursive descent over the Xpressive pattern; every failure means "not
// sure", never "invalid" (the pattern has compiled already).
class Translator {
 public:
  explicit Translator(std::wstring_view pattern) : p_(pattern) {}

  std::optional<Translation> Run() {
    for (wchar_t c : p_) {
      if (static_cast<unsigned long>(c) > 0xFFFF) return std::nullopt;
    }
    Out out;
    bool end_anchored = false;
    if (!Alternation(0, out, &end_anchored) || pos_ != p_.size()) return std::nullopt;
    Translation translation;
    translation.forward = std::move(out.forward);
    if (end_anchored) translation.backward = std::move(out.backward);
    return translation;
  }

 private:
  bool AtEnd() const { return pos_ >= p_.size(); }
  wchar_t Peek(size_t ahead = 0) const {
    return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : L'\0';
  }

  // *end_anchored: every alternative can match only up to the very end.
  bool Alternation(int depth, Out& out, bool* end_anchored) {
    if (depth > 200) return false;
    *end_anchored = true;
    for (;;) {
      bool anchored = false;
      if (!Sequence(depth, out, &anchored)) return false;
      *end_anchored = *end_anchored && anchored;
      if (AtEnd() || Peek() != L'|') return true;
      ++pos_;
      out.Append("|");
    }
  }

  // *end_anchored: the last item is \Z, or a group whose alternatives all
  // end so, neither repeated.
  bool Sequence(int depth, Out& out, bool* end_anchored) {
    std::vector<std::u16string> backward;  // the items, to be put in reverse order
    *end_anchored = false;
    while (!AtEnd() && Peek() != L'|' && Peek() != L')') {
      Out item;
      bool quantifiable = false;
      bool anchored = false;
      if (!Atom(depth, item, &quantifiable, &anchored)) return false;
      const size_t before = item.forward.size();
      if (!Quantifier(quantifiable, item)) return false;
      *end_anchored = anchored && item.forward.size() == before;
      out.forward += item.forward;
      backward.push_back(std::move(item.backward));
    }
    for (auto it = backward.rbegin(); it != backward.rend(); ++it) out.backward += *it;
    return true;
  }

  bool Atom(int depth, Out& out, bool* quantifiable, bool* end_anchored) {
    const wchar_t c = Peek();
    switch (c) {
      case L'(': return Group(depth, out, quantifiable, end_anchored);
      case L'[':
        *quantifiable = true;
        return Class(out);
      case L'.':
        ++pos_;
        *quantifiable = true;
        out.Append("[\\x{0}-\\x{ffff}]");
        return true;
      case L'^':
        // At the start, or after a line end unless between CR and LF;
        // backwards: at the end, or before a line end unless between them.
        ++pos_;
        out.Append(LineEdge("\\A", "(?<=", kNotInCrLf).c_str(),
                   LineEdge("\\z", "(?=", kNotInLfCr).c_str());
        return true;
      case L'$':
        ++pos_;
        out.Append(LineEdge("\\z", "(?=", kNotInCrLf).c_str(),
                   LineEdge("\\A", "(?<=", kNotInLfCr).c_str());
        return true;
      case L'\\': return Escape(out, quantifiable, end_anchored);
      case L'*': case L'+': case L'?': case L'{':
        return false;  // a quantifier with nothing before it
      default: {
        ++pos_;
        *quantifiable = true;
        std::u16string unit;
        AppendUnit(unit, static_cast<unsigned>(c));
        out.Append(unit);
        return true;
      }
    }
  }

  bool Group(int depth, Out& out, bool* quantifiable, bool* end_anchored) {
    ++pos_;  // '('
    bool plain = false;
    if (Peek() == L'?') {
      if (Peek(1) == L':') {
        pos_ += 2;
        out.Append("(?:");
        plain = true;
      } else if (Peek(1) == L'=' || Peek(1) == L'!') {
        // Read backwards, a look-ahead looks behind.
        out.Append(Peek(1) == L'=' ? "(?=" : "(?!", Peek(1) == L'=' ? "(?<=" : "(?<!");
        pos_ += 2;
      } else if (Peek(1) == L'<' && (Peek(2) == L'=' || Peek(2) == L'!')) {
        out.Append(Peek(2) == L'=' ? "(?<=" : "(?<!", Peek(2) == L'=' ? "(?=" : "(?!");
        pos_ += 3;
      } else {
        return false;  // modifiers, named groups, independent groups, ...
      }
    } else {
      out.Append("(?:");  // captures are never read
      plain = true;
    }
    *quantifiable = plain;
    bool anchored = false;
    if (!Alternation(depth + 1, out, &anchored)) return false;
    if (AtEnd() || Peek() != L')') return false;
    ++pos_;
    out.Append(")");
    *end_anchored = plain && anchored;
    // Xpressive never matches a counted repeat of a group that can only
    // match empty ("(?:^){1}a"); PCRE2 does. Counted groups stay with it.
    if (!AtEnd() && Peek() == L'{') return false;
    return true;
  }

  bool Escape(Out& out, bool* quantifiable, bool* end_anchored) {
    ++pos_;  // '\'
    if (AtEnd()) return false;
    const wchar_t c = Peek();
    ++pos_;
    UnitSet set;
    if (ClassEscape(c, set)) {
      std::u16string text;
      AppendSet(text, set);
      out.Append(text);
      *quantifiable = true;
      return true;
    }
    if (const int unit = ControlEscape(c); unit >= 0) {
      std::u16string text;
      AppendUnit(text, static_cast<unsigned>(unit));
      out.Append(text);
      *quantifiable = true;
      return true;
    }
    switch (c) {
      case L'A':
        out.Append("\\A", "\\z");
        return true;
      case L'Z':
        out.Append("\\z", "\\A");
        *end_anchored = true;
        return true;
      case L'b': {
        // Backwards, each alternative's two looks swap sides and order.
        const std::string w = kWord;
        const std::string forward = "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
        const std::string backward = "(?:(?<!" + w + ")(?=" + w + ")|(?<=" + w + ")(?!" + w + "))";
        out.Append(forward.c_str(), backward.c_str());
        return true;
      }
      case L'B': {
        const std::string w = kWord;
        out.Append(("(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))").c_str());
        return true;
      }
      default:
        break;
    }
    // \< and \> are word-edge assertions in Xpressive.
    if (IsAsciiPunct(c) && c != L'<' && c != L'>') {
      std::u16string text;
      AppendUnit(text, static_cast<unsigned>(c));
      out.Append(text);
      *quantifiable = true;
      return true;
    }
    return false;  // back-references, octal, \x, \u, \c, \Q, other letters
  }

  // One unit of a class: a literal or an escaped literal. Sets *unit, or
  // adds a class escape to set (*unit = -1). False when not sure.
  bool ClassItem(UnitSet& set, int* unit) {
    const wchar_t c = Peek();
    if (c == L'[') return false;  // POSIX classes, collating elements
    if (c != L'\\') {
      ++pos_;
      *unit = static_cast<int>(c);
      return true;
    }
    ++pos_;
    if (AtEnd()) return false;
    const wchar_t e = Peek();
    ++pos_;
    if (ClassEscape(e, set)) {
      *unit = -1;
      return true;
    }
    if (const int control = ControlEscape(e); control >= 0) {
      *unit = control;
      return true;
    }
    if (IsAsciiPunct(e)) {
      *unit = static_cast<int>(e);
      return true;
    }
    return false;  // \b (backspace here), octal, \x, \u, \c, letters
  }

  bool Class(Out& out) {
    ++pos_;  // '['
    bool invert = false;
    if (Peek() == L'^') {
      invert = true;
      ++pos_;
    }
    if (AtEnd() || Peek() == L']') return false;  // "[]...]" or "[^]...]"
    UnitSet set;
    bool first = true;
    while (true) {
      if (AtEnd()) return false;
      if (Peek() == L']') {
        ++pos_;
        break;
      }
      if (Peek() == L'-' && !first && Peek(1) != L']') return false;
      int lo = -1;
      if (!ClassItem(set, &lo)) return false;
      first = false;
      if (Peek() == L'-' && Peek(1) != L']' && pos_ + 1 < p_.size()) {
        if (lo < 0) return false;  // a range from a class
        ++pos_;
        int hi = -1;
        if (Peek() == L'-') return false;
        // Xpressive reads ":]" after the dash as something other than a
        // range to ':' ("[!-:]" does not hold '#').
        if (Peek() == L':' && Peek(1) == L']') return false;
        if (!ClassItem(set, &hi) || hi < 0 || hi < lo) return false;
        set.Add(static_cast<unsigned>(lo), static_cast<unsigned>(hi));
        if (Peek() == L'-' && Peek(1) != L']') return false;  // "a-b-c"
        continue;
      }
      if (lo >= 0) set.Add(static_cast<unsigned>(lo), static_cast<unsigned>(lo));
    }
    if (invert) set.Invert();
    std::u16string text;
    AppendSet(text, std::move(set));
    out.Append(text);
    return true;
  }

  bool Quantifier(bool quantifiable, Out& out) {
    if (AtEnd()) return true;
    const wchar_t c = Peek();
    if (c != L'*' && c != L'+' && c != L'?' && c != L'{') return true;
    if (!quantifiable) return false;
    std::u16string text;
    if (c == L'{') {
      const size_t start = pos_;
      ++pos_;
      int low = 0;
      int high = 0;
      if (!Number(&low)) return false;
      high = low;
      if (Peek() == L',') {
        ++pos_;
        if (Peek() == L'}') {
          high = -1;
        } else if (!Number(&high) || high < low) {
          return false;
        }
      }
      if (Peek() != L'}') return false;
      ++pos_;
      for (size_t k = start; k < pos_; ++k) text.push_back(static_cast<char16_t>(p_[k]));
    } else {
      ++pos_;
      text.push_back(static_cast<char16_t>(c));
    }
    if (Peek() == L'?') {
      ++pos_;
      text.push_back(u'?');
    }
    out.Append(text);
    const wchar_t next = Peek();
    if (!AtEnd() && (next == L'*' || next == L'+' || next == L'?' || next == L'{')) return false;
    return true;
  }

  bool Number(int* value) {
    size_t digits = 0;
    int n = 0;
    while (!AtEnd() && Peek() >= L'0' && Peek() <= L'9') {
      n = n * 10 + static_cast<int>(Peek() - L'0');
      if (n > kMaxCount) return false;
      ++pos_;
      ++digits;
    }
    *value = n;
    return digits > 0;
  }

  std::wstring_view p_;
  size_t pos_ = 0;
};

// One per thread: a search writes into it.
struct ThreadMatchData {
  pcre2_match_data_16* data = pcre2_match_data_create_16(1, nullptr);
  ~ThreadMatchData() { pcre2_match_data_free_16(data); }
};

}  // namespace

std::optional<Translation> Translate(std::wstring_view pattern) {
  try {
    return Translator(pattern).Run();
  } catch (...) {
    return std::nullopt;  // out of memory: Xpressive alone
  }
}

std::optional<std::u16string> TranslatePattern(std::wstring_view pattern) {
  std::optional<Translation> translation = Translate(pattern);
  if (!translation) return std::nullopt;
  return std::move(translation->forward);
}

namespace {

// *jitted: PCRE2's JIT compiled it, so its matcher may be called directly.
pcre2_code_16* CompilePcre2(const std::u16string& pattern, uint32_t options, bool* jitted) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // PCRE2 10.42's start-of-match shortcuts miss matches Xpressive finds
  // ("(?=a)a*a" in "a"): off.
  pcre2_code_16* code = pcre2_compile_16(
      reinterpret_cast<PCRE2_SPTR16>(pattern.data()), pattern.size(),
      options | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C | PCRE2_NO_START_OPTIMIZE,
      &error, &offset, nullptr);
  // Without the JIT (no executable memory) PCRE2 interprets: slower, same answers.
  *jitted = code != nullptr && pcre2_jit_compile_16(code, PCRE2_JIT_COMPLETE) == 0;
  return code;
}

}  // namespace

std::unique_ptr<JitPattern> JitPattern::Compile(std::wstring_view xpressive_pattern) {
  // Xpressive takes its classes from the global locale; the translation
  // knows only the classic one.
  if (std::locale() != std::locale::classic()) return nullptr;
  const std::optional<Translation> translated = Translate(xpressive_pattern);
  if (!translated) return nullptr;
  bool jitted = false;
  pcre2_code_16* code = CompilePcre2(translated->forward, 0, &jitted);
  if (code == nullptr) return nullptr;
  auto jit = std::unique_ptr<JitPattern>(new JitPattern(code));
  jit->forward_jitted_ = jitted;
  // PCRE2 refuses a look-behind of no fixed length, which a look-ahead
  // becomes backwards: the pattern is then searched forwards.
  if (translated->backward) {
    jit->backward_ = CompilePcre2(*translated->backward, PCRE2_ANCHORED, &jitted);
    jit->backward_jitted_ = jitted;
  }
  return jit;
}

JitPattern::~JitPattern() {
  pcre2_code_free_16(static_cast<pcre2_code_16*>(code_));
  pcre2_code_free_16(static_cast<pcre2_code_16*>(backward_));
}

namespace {

// The reversed text of backward searches; one that grew past this is given
// back after its search.
constexpr size_t kKeptReversedUnits = 1 << 16;

int Match(const void* code, bool jitted, std::u16string_view text, pcre2_match_data_16* data) {
  const auto* compiled = static_cast<const pcre2_code_16*>(code);
  const auto subject = reinterpret_cast<PCRE2_SPTR16>(text.data());
  const int rc = jitted ? pcre2_jit_match_16(compiled, subject, text.size(), 0, 0, data, nullptr)
                        : pcre2_match_16(compiled, subject, text.size(), 0, 0, data, nullptr);
  if (rc >= 0) return 1;
  if (rc == PCRE2_ERROR_NOMATCH) return 0;
  return -1;
}

}  // namespace

int JitPattern::Search(std::u16string_view text) const {
  thread_local ThreadMatchData match;
  if (match.data == nullptr) return -1;
  if (backward_ != nullptr) {
    // Every match ends at the end of the text: read backwards, one that
    // starts at its start, tried once instead of at every position.
    thread_local std::u16string reversed;
    try {
      reversed.resize(text.size());  // no allocation once it has grown
    } catch (const std::bad_alloc&) {
      return Match(code_, forward_jitted_, text, match.data);  // needs no copy
    }
    std::reverse_copy(text.begin(), text.end(), reversed.begin());
    const int found = Match(backward_, backward_jitted_, reversed, match.data);
    if (reversed.capacity() > kKeptReversedUnits) std::u16string().swap(reversed);
    return found;
  }
  return Match(code_, forward_jitted_, text, match.data);
}

}  // namespace concordel
