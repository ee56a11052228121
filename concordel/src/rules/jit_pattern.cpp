#include "rules/jit_pattern.h"

#include "rules/search_bound.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <locale>
#include <map>
#include <string>
#include <new>
#include <tuple>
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

// An automaton read off a translation, run before PCRE2: most excerpts fail
// the shipped patterns within a few units of where the search starts, and a
// table walk over those units is far cheaper than entering PCRE2. It reads
// only what the translator writes (\x{h} units, classes of them, (?: (?= (?!
// (?<= (?<! groups, |, quantifiers, \A, \z); anything else gives no screen.
//
// Units, classes, alternation, quantifiers, \A, \z and a look-ahead of one
// class or unit (a guard on the next unit, or on the end) are kept as they
// are. Any other look-around is taken as always true, and a count above
// kMaxCopies as "that many or more": the automaton then passes a superset
// of the texts with a match, and a text it rejects has none. Without either
// it passes exactly the texts with a match.
class UnitScreen {
 public:
  // Null when the translation holds something not modelled or the
  // automaton would grow too large. anchored: a match must start at the
  // start of what is read (the backward search); otherwise anywhere.
  static std::unique_ptr<UnitScreen> Build(std::u16string_view translation, bool anchored);

  // 0 no match; 1 a match, maybe (exact() false) or for sure. backward:
  // reads the text from its end, as the backward search reads it.
  int Run(std::u16string_view text, bool backward) const {
    // A state is the offset of its row: no multiply between two steps.
    const uint32_t* rows = rows_.data();
    const uint32_t first = kFirstState * row_;
    uint32_t row = start_ * row_;
    if (row < first) return row != kDead ? 1 : 0;
    if (backward) {
      for (size_t i = text.size(); i-- > 0;) {
        row = rows[row + ClassOf(text[i])];
        if (row < first) return row != kDead ? 1 : 0;
      }
    } else {
      for (const char16_t unit : text) {
        row = rows[row + ClassOf(unit)];
        if (row < first) return row != kDead ? 1 : 0;
      }
    }
    return static_cast<int>(rows[row + classes_]);
  }
  bool exact() const { return exact_; }

  // States 0 and 1: no match can follow; a match was found.
  static constexpr uint32_t kDead = 0;
  static constexpr uint32_t kMatched = 1;
  static constexpr uint32_t kFirstState = 2;

 private:
  friend class ScreenBuilder;
  unsigned ClassOf(char16_t unit) const { return pages_[(page_of_[unit >> 8] << 8) | (unit & 0xFF)]; }

  // Class of each unit: a page of 256 classes per high byte, equal pages
  // shared.
  uint16_t page_of_[256] = {};
  std::vector<uint8_t> pages_;
  size_t classes_ = 0;
  // Per state, a row of classes_ + 1: the next state's row for each class,
  // then 1 when the text may end there (a match), else 0.
  uint32_t row_ = 0;
  std::vector<uint32_t> rows_;
  uint32_t start_ = kDead;
  bool exact_ = true;
};

class ScreenBuilder {
 public:
  ScreenBuilder(std::u16string_view t, bool anchored) : t_(t), anchored_(anchored) {}

  std::unique_ptr<UnitScreen> Run() {
    Fragment whole;
    if (!Alternation(0, &whole) || pos_ != t_.size()) return nullptr;
    const int final_node = NewNode(kFinal);
    if (final_node < 0) return nullptr;
    Link(whole.exit, final_node);
    final_ = final_node;
    if (!Classes()) return nullptr;
    return Determinise(whole.entry);
  }

 private:
  enum Kind : uint8_t { kEmpty, kConsume, kGuard, kAtStart, kFinal };
  struct Node {
    Kind kind = kEmpty;
    bool ok_at_end = false;  // a guard: passes at the end of the text
    int set = -1;            // kConsume, kGuard: index in sets_
    std::vector<int> next;
  };
  // One entry node, one exit node (empty, its next still to be linked).
  struct Fragment {
    int entry = -1;
    int exit = -1;
  };

  static constexpr size_t kMaxNodes = 20000;
  static constexpr int kMaxCopies = 8;
  static constexpr size_t kMaxStates = 4000;
  // The kept table, in entries (4 bytes each): a thread keeps hundreds of
  // compiled patterns. The shipped rules need at most 16 Ki.
  static constexpr size_t kMaxTable = size_t{1} << 16;
  // Work of the subset construction (nodes visited, set members compared):
  // the caps above bound what is kept, not the time to build it, which a
  // large alternation under a few repeats can push to minutes. The shipped
  // rules need at most some 30,000 steps.
  static constexpr size_t kMaxSteps = size_t{1} << 21;

  int NewNode(Kind kind, int set = -1, bool ok_at_end = false) {
    if (nodes_.size() >= kMaxNodes) return -1;
    Node node;
    node.kind = kind;
    node.set = set;
    node.ok_at_end = ok_at_end;
    nodes_.push_back(std::move(node));
    return static_cast<int>(nodes_.size() - 1);
  }
  void Link(int from, int to) { nodes_[from].next.push_back(to); }
  bool Single(Kind kind, int set, bool ok_at_end, Fragment* out) {
    const int node = NewNode(kind, set, ok_at_end);
    const int exit = NewNode(kEmpty);
    if (node < 0 || exit < 0) return false;
    Link(node, exit);
    *out = {node, exit};
    return true;
  }
  bool Empty(Fragment* out) {
    const int node = NewNode(kEmpty);
    if (node < 0) return false;
    *out = {node, node};
    return true;
  }
  int AddSet(UnitSet set) {
    set.Normalise();
    for (size_t k = 0; k < sets_.size(); ++k) {
      if (sets_[k].ranges == set.ranges) return static_cast<int>(k);
    }
    sets_.push_back(std::move(set));
    return static_cast<int>(sets_.size() - 1);
  }

  bool AtEnd() const { return pos_ >= t_.size(); }
  char16_t Peek(size_t ahead = 0) const { return pos_ + ahead < t_.size() ? t_[pos_ + ahead] : u'\0'; }
  bool Take(std::u16string_view text) {
    if (t_.substr(pos_, text.size()) != text) return false;
    pos_ += text.size();
    return true;
  }

  bool Alternation(int depth, Fragment* out) {
    if (depth > 300) return false;
    std::vector<Fragment> alternatives;
    for (;;) {
      Fragment sequence;
      if (!Sequence(depth, &sequence)) return false;
      alternatives.push_back(sequence);
      if (Peek() != u'|') break;
      ++pos_;
    }
    if (alternatives.size() == 1) {
      *out = alternatives[0];
      return true;
    }
    Fragment joined;
    if (!Empty(&joined) || (joined.exit = NewNode(kEmpty)) < 0) return false;
    for (const Fragment& alternative : alternatives) {
      Link(joined.entry, alternative.entry);
      Link(alternative.exit, joined.exit);
    }
    *out = joined;
    return true;
  }

  bool Sequence(int depth, Fragment* out) {
    if (!Empty(out)) return false;
    while (!AtEnd() && Peek() != u'|' && Peek() != u')') {
      Fragment item;
      if (!Repeated(depth, &item)) return false;
      Link(out->exit, item.entry);
      out->exit = item.exit;
    }
    return true;
  }

  // An item and its quantifier: the item's text is read again for each copy.
  bool Repeated(int depth, Fragment* out) {
    const size_t start = pos_;
    bool repeatable = false;
    if (!Item(depth, out, &repeatable)) return false;
    if (AtEnd() || (Peek() != u'*' && Peek() != u'+' && Peek() != u'?' && Peek() != u'{')) return true;
    if (!repeatable) return false;
    const size_t end = pos_;
    int low = 0;
    int high = -1;  // unbounded
    const char16_t q = Peek();
    ++pos_;
    if (q == u'+') {
      low = 1;
    } else if (q == u'?') {
      high = 1;
    } else if (q == u'{') {
      if (!Count(&low)) return false;
      high = low;
      if (Peek() == u',') {
        ++pos_;
        high = -1;
        if (Peek() != u'}' && !Count(&high)) return false;
      }
      if (Peek() != u'}') return false;
      ++pos_;
    }
    if (Peek() == u'?') ++pos_;  // lazy: the same texts match
    const size_t after = pos_;
    if (low > kMaxCopies) {
      low = kMaxCopies;
      high = -1;
      exact_ = false;
    }
    if (high > kMaxCopies) {
      high = -1;
      exact_ = false;
    }
    Fragment whole;
    if (!Empty(&whole)) return false;
    auto copy = [&](Fragment* item) {
      pos_ = start;
      bool ignored = false;
      return Item(depth, item, &ignored) && pos_ == end;
    };
    for (int k = 0; k < low; ++k) {
      Fragment item;
      if (!copy(&item)) return false;
      Link(whole.exit, item.entry);
      whole.exit = item.exit;
    }
    if (high < 0) {
      Fragment item;
      if (!copy(&item)) return false;
      const int loop = NewNode(kEmpty);
      const int exit = NewNode(kEmpty);
      if (loop < 0 || exit < 0) return false;
      Link(whole.exit, loop);
      Link(loop, item.entry);
      Link(item.exit, loop);
      Link(loop, exit);
      whole.exit = exit;
    } else {
      for (int k = low; k < high; ++k) {
        Fragment item;
        if (!copy(&item)) return false;
        const int exit = NewNode(kEmpty);
        if (exit < 0) return false;
        Link(whole.exit, item.entry);
        Link(whole.exit, exit);
        Link(item.exit, exit);
        whole.exit = exit;
      }
    }
    pos_ = after;
    *out = whole;
    return true;
  }

  bool Count(int* value) {
    int n = 0;
    size_t digits = 0;
    while (Peek() >= u'0' && Peek() <= u'9') {
      n = n * 10 + (Peek() - u'0');
      if (n > 100000) return false;
      ++pos_;
      ++digits;
    }
    *value = n;
    return digits > 0;
  }

  bool Item(int depth, Fragment* out, bool* repeatable) {
    if (AtEnd()) return false;
    const char16_t c = Peek();
    if (c == u'[' || (c == u'\\' && Peek(1) == u'x')) {
      UnitSet set;
      if (!Units(&set)) return false;
      *repeatable = true;
      return Single(kConsume, AddSet(std::move(set)), false, out);
    }
    if (Take(u"\\A")) return Single(kAtStart, -1, false, out);
    if (Take(u"\\z")) return Single(kGuard, AddSet(UnitSet()), true, out);
    if (Take(u"(?:")) {
      *repeatable = true;
      return Alternation(depth + 1, out) && Take(u")");
    }
    const bool ahead = Take(u"(?=") || Take(u"(?!");
    const bool behind = !ahead && (Take(u"(?<=") || Take(u"(?<!"));
    if (!ahead && !behind) return false;
    const bool negative = t_[pos_ - 1] == u'!';
    // A look-ahead of one unit set: a guard on the next unit.
    const size_t inside = pos_;
    if (ahead) {
      UnitSet set;
      if ((Peek() == u'[' || (Peek() == u'\\' && Peek(1) == u'x')) && Units(&set) && Take(u")")) {
        if (negative) set.Invert();
        return Single(kGuard, AddSet(std::move(set)), negative, out);
      }
      pos_ = inside;
    }
    if (Take(u")")) {
      // (?!) never holds, (?=) always.
      if (negative) return Single(kConsume, AddSet(UnitSet()), false, out);
      return Empty(out);
    }
    // Anything else: read (unreachable) and taken as true.
    Fragment ignored;
    if (!Alternation(depth + 1, &ignored) || !Take(u")")) return false;
    exact_ = false;
    return Empty(out);
  }

  bool Hex(unsigned* unit) {
    if (!Take(u"\\x{")) return false;
    unsigned value = 0;
    size_t digits = 0;
    for (; !AtEnd() && Peek() != u'}'; ++pos_, ++digits) {
      const char16_t h = Peek();
      unsigned digit = 0;
      if (h >= u'0' && h <= u'9') {
        digit = h - u'0';
      } else if (h >= u'a' && h <= u'f') {
        digit = h - u'a' + 10;
      } else {
        return false;
      }
      value = value * 16 + digit;
      if (value > 0xFFFF) return false;
    }
    if (digits == 0 || !Take(u"}")) return false;
    *unit = value;
    return true;
  }

  // \x{h}, or a class of \x{h} and \x{h}-\x{h} (never negated, never empty).
  bool Units(UnitSet* set) {
    if (Peek() != u'[') {
      unsigned unit = 0;
      if (!Hex(&unit)) return false;
      set->Add(unit, unit);
      return true;
    }
    ++pos_;
    while (Peek() != u']') {
      unsigned first = 0;
      unsigned last = 0;
      if (!Hex(&first)) return false;
      last = first;
      if (Peek() == u'-') {
        ++pos_;
        if (!Hex(&last) || last < first) return false;
      }
      set->Add(first, last);
    }
    ++pos_;
    return !set->ranges.empty();
  }

  // Splits the units into classes that no set tells apart.
  bool Classes() {
    std::vector<unsigned> cuts = {0, 0x10000};
    for (const UnitSet& set : sets_) {
      for (const auto& [first, last] : set.ranges) {
        cuts.push_back(first);
        cuts.push_back(last + 1);
      }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // The sets each piece between two cuts lies in, as bits.
    const size_t pieces = cuts.size() - 1;
    const size_t words = (sets_.size() + 63) / 64;
    std::vector<uint64_t> in_sets(pieces * words);
    for (size_t k = 0; k < sets_.size(); ++k) {
      for (const auto& [first, last] : sets_[k].ranges) {
        const size_t from = static_cast<size_t>(std::lower_bound(cuts.begin(), cuts.end(), first) - cuts.begin());
        const size_t to = static_cast<size_t>(std::lower_bound(cuts.begin(), cuts.end(), last + 1) - cuts.begin());
        for (size_t piece = from; piece < to; ++piece) in_sets[piece * words + k / 64] |= uint64_t{1} << (k % 64);
      }
    }
    std::map<std::vector<uint64_t>, size_t> ids;
    std::vector<std::vector<uint64_t>> signatures;
    std::vector<uint8_t> unit_class(0x10000);
    for (size_t piece = 0; piece < pieces; ++piece) {
      std::vector<uint64_t> signature(in_sets.begin() + piece * words, in_sets.begin() + (piece + 1) * words);
      auto [found, added] = ids.emplace(std::move(signature), signatures.size());
      if (added) {
        if (signatures.size() >= 255) return false;
        signatures.push_back(found->first);
      }
      std::fill(unit_class.begin() + cuts[piece], unit_class.begin() + cuts[piece + 1],
                static_cast<uint8_t>(found->second));
    }
    classes_ = signatures.size();
    set_classes_.assign(sets_.size() * classes_, 0);
    for (size_t c = 0; c < classes_; ++c) {
      for (size_t s = 0; s < sets_.size(); ++s) {
        set_classes_[s * classes_ + c] = (signatures[c][s / 64] >> (s % 64)) & 1;
      }
    }
    std::vector<std::vector<uint8_t>> pages;
    for (size_t page = 0; page < 256; ++page) {
      std::vector<uint8_t> own(unit_class.begin() + page * 256, unit_class.begin() + page * 256 + 256);
      auto found = std::find(pages.begin(), pages.end(), own);
      page_of_[page] = static_cast<uint16_t>(found - pages.begin());
      if (found == pages.end()) pages.push_back(std::move(own));
    }
    for (const auto& page : pages) pages_.insert(pages_.end(), page.begin(), page.end());
    return true;
  }

  // The nodes reached from seeds without reading a unit: units, guards and
  // the final node, sorted. \A passes only at the start.
  void Closure(const std::vector<int>& seeds, bool at_start, std::vector<int>* out) {
    out->clear();
    ++stamp_;
    std::vector<int>& stack = stack_;
    stack.assign(seeds.rbegin(), seeds.rend());
    while (!stack.empty()) {
      const int n = stack.back();
      stack.pop_back();
      ++steps_;
      if (seen_[n] == stamp_) continue;
      seen_[n] = stamp_;
      const Node& node = nodes_[n];
      if (node.kind == kConsume || node.kind == kGuard || node.kind == kFinal) {
        out->push_back(n);
        continue;
      }
      if (node.kind == kAtStart && !at_start) continue;
      for (auto it = node.next.rbegin(); it != node.next.rend(); ++it) stack.push_back(*it);
    }
    std::sort(out->begin(), out->end());
  }

  struct SetKey {
    std::vector<int> nodes;
    bool at_start;
    bool operator<(const SetKey& other) const {
      return std::tie(at_start, nodes) < std::tie(other.at_start, other.nodes);
    }
  };

  // Every node of set and those its guards pass on to (on unit class
  // cls, or at the end when cls < 0), and whether the final node is among
  // them.
  bool Expand(const SetKey& set, int cls, std::vector<int>* consumers) {
    consumers->clear();
    std::vector<int>& work = work_;
    std::vector<int>& reached = reached_;
    work = set.nodes;
    const uint32_t taken = ++stamp_;
    for (int n : work) taken_[n] = taken;
    for (size_t k = 0; k < work.size(); ++k) {
      ++steps_;
      const Node& node = nodes_[work[k]];
      if (node.kind == kFinal) return true;
      if (node.kind == kConsume) {
        consumers->push_back(work[k]);
        continue;
      }
      // A guard.
      const bool passes = cls < 0 ? node.ok_at_end : set_classes_[node.set * classes_ + cls] != 0;
      if (!passes) continue;
      Closure(node.next, set.at_start, &reached);
      for (int r : reached) {
        if (taken_[r] == taken) continue;
        taken_[r] = taken;
        work.push_back(r);
      }
    }
    return false;
  }

  std::unique_ptr<UnitScreen> Determinise(int entry) {
    seen_.assign(nodes_.size(), 0);
    taken_.assign(nodes_.size(), 0);
    std::vector<int> restart;
    if (!anchored_) Closure({entry}, false, &restart);
    std::map<SetKey, uint32_t> ids;
    std::vector<SetKey> states;
    std::vector<int> consumers;
    std::vector<int> seeds;
    std::vector<int> closed;
    auto intern = [&](SetKey key) -> int64_t {
      if (std::binary_search(key.nodes.begin(), key.nodes.end(), final_)) return UnitScreen::kMatched;
      if (key.nodes.empty()) return UnitScreen::kDead;
      // A lookup compares the key with some twelve others.
      steps_ += 12 * key.nodes.size();
      if (steps_ > kMaxSteps) return -1;
      auto found = ids.find(key);
      if (found != ids.end()) return found->second;
      if (states.size() >= kMaxStates) return -1;
      const auto id = static_cast<uint32_t>(states.size() + UnitScreen::kFirstState);
      ids.emplace(key, id);
      states.push_back(std::move(key));
      return id;
    };
    SetKey first{{}, true};
    Closure({entry}, true, &first.nodes);
    const int64_t start = intern(std::move(first));
    if (start < 0) return nullptr;
    auto made = std::make_unique<UnitScreen>();
    UnitScreen& screen = *made;
    screen.start_ = static_cast<uint32_t>(start);
    const size_t width = classes_;
    std::vector<uint16_t> next(UnitScreen::kFirstState * width, UnitScreen::kDead);  // [state * width + class]
    for (size_t c = 0; c < width; ++c) next[UnitScreen::kMatched * width + c] = UnitScreen::kMatched;
    std::vector<uint8_t> accepts_at_end(UnitScreen::kFirstState, 0);
    accepts_at_end[UnitScreen::kMatched] = 1;
    for (size_t s = 0; s < states.size(); ++s) {
      if ((s + UnitScreen::kFirstState + 1) * width > kMaxTable) return nullptr;
      const SetKey set = states[s];  // states may grow below
      accepts_at_end.push_back(Expand(set, -1, &consumers) ? 1 : 0);
      // Without guards the set's nodes are its consumers, on every class.
      const bool guarded = std::any_of(set.nodes.begin(), set.nodes.end(),
                                       [&](int n) { return nodes_[n].kind == kGuard; });
      if (!guarded) consumers = set.nodes;
      for (size_t c = 0; c < width; ++c) {
        steps_ += consumers.size();
        if (steps_ > kMaxSteps) return nullptr;
        int64_t target = UnitScreen::kMatched;
        if (!guarded || !Expand(set, static_cast<int>(c), &consumers)) {
          seeds.clear();
          for (int n : consumers) {
            const Node& node = nodes_[n];
            if (set_classes_[node.set * classes_ + c] != 0) seeds.insert(seeds.end(), node.next.begin(), node.next.end());
          }
          if (seeds.empty() && restart.empty()) {
            next.push_back(UnitScreen::kDead);
            continue;
          }
          seeds.insert(seeds.end(), restart.begin(), restart.end());
          SetKey key{{}, false};
          Closure(seeds, false, &key.nodes);
          target = intern(std::move(key));
          if (target < 0) return nullptr;
        }
        next.push_back(static_cast<uint16_t>(target));
      }
    }
    screen.classes_ = width;
    std::copy(std::begin(page_of_), std::end(page_of_), std::begin(screen.page_of_));
    screen.pages_ = std::move(pages_);
    screen.exact_ = exact_;
    screen.row_ = static_cast<uint32_t>(width + 1);
    const size_t count = accepts_at_end.size();
    screen.rows_.resize(count * (width + 1));
    for (size_t s = 0; s < count; ++s) {
      for (size_t c = 0; c < width; ++c) {
        screen.rows_[s * (width + 1) + c] = next[s * width + c] * screen.row_;
      }
      screen.rows_[s * (width + 1) + width] = accepts_at_end[s];
    }
    return made;
  }

  std::u16string_view t_;
  bool anchored_;
  size_t pos_ = 0;
  bool exact_ = true;
  std::vector<Node> nodes_;
  std::vector<UnitSet> sets_;
  std::vector<uint8_t> set_classes_;  // [set * classes + class]
  std::vector<int> stack_;
  std::vector<int> work_;
  std::vector<int> reached_;
  std::vector<uint32_t> taken_;  // by Expand: stamp_ of the nodes in work_

  int final_ = -1;
  // Unit classes, as Classes() finds them; handed to the screen at the end.
  size_t classes_ = 0;
  uint16_t page_of_[256] = {};
  std::vector<uint8_t> pages_;
  std::vector<uint32_t> seen_;
  uint32_t stamp_ = 0;
  size_t steps_ = 0;  // work done by the subset construction, against kMaxSteps
};

std::unique_ptr<UnitScreen> UnitScreen::Build(std::u16string_view translation, bool anchored) {
  return ScreenBuilder(translation, anchored).Run();
}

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
  // Read off the translation that is searched, in its direction.
  const bool backward = jit->backward_ != nullptr;
  try {
    jit->screen_ = UnitScreen::Build(backward ? *translated->backward : translated->forward, backward);
  } catch (const std::bad_alloc&) {
    // No screen: PCRE2 answers every search.
  }
  return jit;
}

JitPattern::JitPattern(void* code) : code_(code) {}

JitPattern::~JitPattern() {
  pcre2_code_free_16(static_cast<pcre2_code_16*>(code_));
  pcre2_code_free_16(static_cast<pcre2_code_16*>(backward_));
}

JitPattern::ScreenKind JitPattern::screen_kind() const {
  if (screen_ == nullptr) return kNoScreen;
  return screen_->exact() ? kExact : kNecessary;
}

int JitPattern::Screen(std::u16string_view text) const {
  if (screen_ == nullptr) return -1;
  return screen_->Run(text, backward_ != nullptr);
}

namespace {

// The reversed text of backward searches; one that grew past this is given
// back after its search.
constexpr size_t kKeptReversedUnits = 1 << 16;

// The interpreter's heap for one search, in KiB: enough for a repeated
// group over some millions of units. It does not grow with the text: a
// frame costs some hundred bytes, so a limit that followed the text would
// let one search take a hundred times the text's memory.
constexpr uint32_t kInterpreterHeapKiB = 256 * 1024;

// PCRE2's match limit (and the interpreter's depth limit) for a search of
// units units. Both are counted afresh at each start position (the JIT code
// counts its own way). PCRE2's own 10,000,000 ends a search that is only
// long (a lazy repeat over 10 million units), so the limit grows with the
// text as Xpressive's bound does: never below that default, which every
// answer so far was found within, and at most what the 32-bit limit holds
// (4 a unit on the longest excerpt).
uint32_t MatchLimit(size_t units) {
  constexpr int64_t kPcre2Default = 10'000'000;
  return static_cast<uint32_t>(std::clamp<int64_t>(SearchSteps(units), kPcre2Default, UINT32_MAX));
}

// One per thread, its limits set for each search. Null (PCRE2's own limits)
// when it cannot be made.
struct ThreadMatchContext {
  pcre2_match_context_16* context = [] {
    pcre2_match_context_16* made = pcre2_match_context_create_16(nullptr);
    if (made != nullptr) pcre2_set_heap_limit_16(made, kInterpreterHeapKiB);
    return made;
  }();
  ~ThreadMatchContext() { pcre2_match_context_free_16(context); }
};

pcre2_match_context_16* ContextFor(size_t units) {
  thread_local ThreadMatchContext held;
  if (held.context != nullptr) {
    const uint32_t limit = MatchLimit(units);
    pcre2_set_match_limit_16(held.context, limit);
    pcre2_set_depth_limit_16(held.context, limit);
  }
  return held.context;
}

int Match(const void* code, bool jitted, std::u16string_view text, pcre2_match_data_16* data) {
  const auto* compiled = static_cast<const pcre2_code_16*>(code);
  const auto subject = reinterpret_cast<PCRE2_SPTR16>(text.data());
  pcre2_match_context_16* context = ContextFor(text.size());
  int rc = jitted ? pcre2_jit_match_16(compiled, subject, text.size(), 0, 0, data, context)
                  : pcre2_match_16(compiled, subject, text.size(), 0, 0, data, context);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    // The JIT code's small machine stack is spent (deep backtracking over a
    // long text); the interpreter keeps its backtracking on the heap. Its
    // frames stay with the match data they ran in: a scratch one, freed
    // here, so the thread's keeps none of them.
    pcre2_match_data_16* scratch = pcre2_match_data_create_from_pattern_16(compiled, nullptr);
    if (scratch == nullptr) return -1;
    rc = pcre2_match_16(compiled, subject, text.size(), 0, PCRE2_NO_JIT, scratch, context);
    pcre2_match_data_free_16(scratch);
  }
  if (rc >= 0) return 1;
  if (rc == PCRE2_ERROR_NOMATCH) return 0;
  return -1;
}

}  // namespace

int JitPattern::Search(std::u16string_view text) const {
  const int screened = Screen(text);
  if (screened == 0 || (screened == 1 && screen_->exact())) return screened;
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
