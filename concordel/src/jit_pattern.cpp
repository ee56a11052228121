#include "jit_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <locale>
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
constexpr const char* kWord = "[\\x{30}-\\x{39}\\x{41}-\\x{5a}\\x{5f}\\x{61}-\\x{7a}]";

// Recursive descent over the Xpressive pattern; every failure means "not
// sure", never "invalid" (the pattern has compiled already).
class Translator {
 public:
  explicit Translator(std::wstring_view pattern) : p_(pattern) {}

  std::optional<std::u16string> Run() {
    for (wchar_t c : p_) {
      if (static_cast<unsigned long>(c) > 0xFFFF) return std::nullopt;
    }
    if (!Alternation(0) || pos_ != p_.size()) return std::nullopt;
    return std::move(out_);
  }

 private:
  bool AtEnd() const { return pos_ >= p_.size(); }
  wchar_t Peek(size_t ahead = 0) const {
    return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : L'\0';
  }

  bool Alternation(int depth) {
    if (depth > 200) return false;
    if (!Sequence(depth)) return false;
    while (!AtEnd() && Peek() == L'|') {
      ++pos_;
      out_.push_back(u'|');
      if (!Sequence(depth)) return false;
    }
    return true;
  }

  bool Sequence(int depth) {
    while (!AtEnd() && Peek() != L'|' && Peek() != L')') {
      bool quantifiable = false;
      if (!Atom(depth, &quantifiable)) return false;
      if (!Quantifier(quantifiable)) return false;
    }
    return true;
  }

  bool Atom(int depth, bool* quantifiable) {
    const wchar_t c = Peek();
    switch (c) {
      case L'(': return Group(depth, quantifiable);
      case L'[':
        *quantifiable = true;
        return Class();
      case L'.':
        ++pos_;
        *quantifiable = true;
        AppendAscii(out_, "[\\x{0}-\\x{ffff}]");
        return true;
      case L'^':
        ++pos_;
        AppendAscii(out_, "(?:\\A|(?<=");
        AppendAscii(out_, kLineEnd);
        AppendAscii(out_, ")");
        AppendAscii(out_, kNotInCrLf);
        AppendAscii(out_, ")");
        return true;
      case L'$':
        ++pos_;
        AppendAscii(out_, "(?:\\z|(?=");
        AppendAscii(out_, kLineEnd);
        AppendAscii(out_, ")");
        AppendAscii(out_, kNotInCrLf);
        AppendAscii(out_, ")");
        return true;
      case L'\\': return Escape(quantifiable);
      case L'*': case L'+': case L'?': case L'{':
        return false;  // a quantifier with nothing before it
      default:
        ++pos_;
        *quantifiable = true;
        AppendUnit(out_, static_cast<unsigned>(c));
        return true;
    }
  }

  bool Group(int depth, bool* quantifiable) {
    ++pos_;  // '('
    if (Peek() == L'?') {
      if (Peek(1) == L':') {
        pos_ += 2;
        AppendAscii(out_, "(?:");
        *quantifiable = true;
      } else if (Peek(1) == L'=' || Peek(1) == L'!') {
        AppendAscii(out_, Peek(1) == L'=' ? "(?=" : "(?!");
        pos_ += 2;
      } else if (Peek(1) == L'<' && (Peek(2) == L'=' || Peek(2) == L'!')) {
        AppendAscii(out_, Peek(2) == L'=' ? "(?<=" : "(?<!");
        pos_ += 3;
      } else {
        return false;  // modifiers, named groups, independent groups, ...
      }
    } else {
      AppendAscii(out_, "(?:");  // captures are never read
      *quantifiable = true;
    }
    if (!Alternation(depth + 1)) return false;
    if (AtEnd() || Peek() != L')') return false;
    ++pos_;
    out_.push_back(u')');
    // Xpressive never matches a counted repeat of a group that can only
    // match empty ("(?:^){1}a"); PCRE2 does. Counted groups stay with it.
    if (!AtEnd() && Peek() == L'{') return false;
    return true;
  }

  bool Escape(bool* quantifiable) {
    ++pos_;  // '\'
    if (AtEnd()) return false;
    const wchar_t c = Peek();
    ++pos_;
    UnitSet set;
    if (ClassEscape(c, set)) {
      AppendSet(out_, set);
      *quantifiable = true;
      return true;
    }
    if (const int unit = ControlEscape(c); unit >= 0) {
      AppendUnit(out_, static_cast<unsigned>(unit));
      *quantifiable = true;
      return true;
    }
    switch (c) {
      case L'A':
        AppendAscii(out_, "\\A");
        return true;
      case L'Z':
        AppendAscii(out_, "\\z");
        return true;
      case L'b':
        AppendAscii(out_, "(?:(?<=");
        AppendAscii(out_, kWord);
        AppendAscii(out_, ")(?!");
        AppendAscii(out_, kWord);
        AppendAscii(out_, ")|(?<!");
        AppendAscii(out_, kWord);
        AppendAscii(out_, ")(?=");
        AppendAscii(out_, kWord);
        AppendAscii(out_, "))");
        return true;
      case L'B':
        AppendAscii(out_, "(?:(?<=");
        AppendAscii(out_, kWord);
        AppendAscii(out_, ")(?=");
        AppendAscii(out_, kWord);
        AppendAscii(out_, ")|(?<!");
        AppendAscii(out_, kWord);
        AppendAscii(out_, ")(?!");
        AppendAscii(out_, kWord);
        AppendAscii(out_, "))");
        return true;
      default:
        break;
    }
    // \< and \> are word-edge assertions in Xpressive.
    if (IsAsciiPunct(c) && c != L'<' && c != L'>') {
      AppendUnit(out_, static_cast<unsigned>(c));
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

  bool Class() {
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
    AppendSet(out_, std::move(set));
    return true;
  }

  bool Quantifier(bool quantifiable) {
    if (AtEnd()) return true;
    const wchar_t c = Peek();
    if (c != L'*' && c != L'+' && c != L'?' && c != L'{') return true;
    if (!quantifiable) return false;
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
      for (size_t k = start; k < pos_; ++k) out_.push_back(static_cast<char16_t>(p_[k]));
    } else {
      ++pos_;
      out_.push_back(static_cast<char16_t>(c));
    }
    if (Peek() == L'?') {
      ++pos_;
      out_.push_back(u'?');
    }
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
  std::u16string out_;
};

// One per thread: a search writes into it.
struct ThreadMatchData {
  pcre2_match_data_16* data = pcre2_match_data_create_16(1, nullptr);
  ~ThreadMatchData() { pcre2_match_data_free_16(data); }
};

}  // namespace

std::optional<std::u16string> TranslatePattern(std::wstring_view pattern) {
  try {
    return Translator(pattern).Run();
  } catch (...) {
    return std::nullopt;  // out of memory: Xpressive alone
  }
}

std::unique_ptr<JitPattern> JitPattern::Compile(std::wstring_view xpressive_pattern) {
  // Xpressive takes its classes from the global locale; the translation
  // knows only the classic one.
  if (std::locale() != std::locale::classic()) return nullptr;
  const std::optional<std::u16string> translated = TranslatePattern(xpressive_pattern);
  if (!translated) return nullptr;
  int error = 0;
  PCRE2_SIZE offset = 0;
  // PCRE2 10.42's start-of-match shortcuts miss matches Xpressive finds
  // ("(?=a)a*a" in "a"): off.
  pcre2_code_16* code =
      pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(translated->data()), translated->size(),
                       PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C |
                           PCRE2_NO_START_OPTIMIZE,
                       &error, &offset, nullptr);
  if (code == nullptr) return nullptr;
  // Without the JIT (no executable memory) PCRE2 interprets: slower, same answers.
  pcre2_jit_compile_16(code, PCRE2_JIT_COMPLETE);
  return std::unique_ptr<JitPattern>(new JitPattern(code));
}

JitPattern::~JitPattern() { pcre2_code_free_16(static_cast<pcre2_code_16*>(code_)); }

int JitPattern::Search(std::u16string_view text) const {
  thread_local ThreadMatchData match;
  if (match.data == nullptr) return -1;
  const int rc = pcre2_match_16(static_cast<const pcre2_code_16*>(code_),
                                reinterpret_cast<PCRE2_SPTR16>(text.data()), text.size(), 0, 0,
                                match.data, nullptr);
  if (rc >= 0) return 1;
  if (rc == PCRE2_ERROR_NOMATCH) return 0;
  return -1;
}

}  // namespace concordel
