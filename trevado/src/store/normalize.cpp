// Term normalisation and the term tokenizer. The tokenizer follows the word
// splitter rules of the text toolkit with lower-casing and "keep one space
// after a token followed by white space", so that multi-word keys such as
// "new york" match the stretch "New   York" of a text.
#include "store/normalize.h"

#include "chartables.h"
#include "store/utf_convert.h"

namespace double_array_trie {
namespace {

// Character classes of the table.
constexpr char16_t kNone = 0;
constexpr char16_t kCjk = 1;
constexpr char16_t kLetter = 2;
constexpr char16_t kSymbol = 3;
constexpr char16_t kSpace = 4;
constexpr char16_t kDigit = 5;

char16_t lower_unit(char16_t c) {
  if (c == kTokenSeparator || kestrin::CharTypeTable[c] == kSymbol) return c;
  return kestrin::LowerCloseMap[c];
}

// Digits count as letters for the splitter.
char16_t split_class(char16_t c) {
  char16_t k = kestrin::CharTypeTable[c];
  return k == kDigit ? kLetter : k;
}

// Bounded output: a unit is written only while the text stays within the
// buffer's capacity; the first unit that does not fit ends the split.
class TokenWriter {
 public:
  explicit TokenWriter(std::size_t capacity) : capacity_(capacity) {}
  bool put(char16_t c) {
    if (out_.size() >= capacity_) return false;
    out_.push_back(c);
    return true;
  }
  bool empty() const { return out_.empty(); }
  char16_t& back() { return out_.back(); }
  std::u16string& text() { return out_; }

 private:
  std::size_t capacity_;
  std::u16string out_;
};

}  // namespace

int dict_normalize(char16_t* text) {
  if (text == nullptr) return -1;
  for (; *text != 0; ++text) *text = lower_unit(*text);
  return 0;
}

void normalize_units(std::u16string& text) {
  for (char16_t& c : text) c = lower_unit(c);
}

std::string normalize_utf8(std::string_view text) {
  std::u16string wide = utf8_to_utf16(text);
  normalize_units(wide);
  return utf16_to_utf8(wide);
}

std::u16string tokenize(std::u16string_view text) {
  if (std::size_t nul = text.find(char16_t{0}); nul != text.npos) text = text.substr(0, nul);
  TokenWriter out(kTokenBufferUnits - 1);
  char16_t prev = kNone;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = lower_unit(text[i]);
    char16_t k = split_class(c);
    const char16_t next = i + 1 < text.size() ? split_class(text[i + 1]) : kSpace;
    // A symbol before a letter, digit or symbol joins the token after it.
    if (k == kSymbol && (next == kLetter || next == kSymbol)) k = kLetter;
    bool separated = false;
    if (!out.empty() && out.back() != kTokenSeparator && k != prev) {
      if (!out.put(kTokenSeparator)) break;
      separated = true;
    }
    bool full = false;
    switch (k) {
      case kCjk:
        full = !out.put(c) || !out.put(kTokenSeparator);
        break;
      case kLetter:
      case kSymbol:
        full = !out.put(c);
        break;
      case kSpace:
        if (separated) {
          out.back() = u' ';
          full = !out.put(kTokenSeparator);
        }
        break;
      default:  // U+FFFF only separates
        break;
    }
    if (full) break;
    prev = k;
  }
  std::u16string& result = out.text();
  while (!result.empty() && (result.back() == kTokenSeparator || result.back() == u' ')) {
    result.pop_back();
  }
  return std::move(result);
}

int dict_tokenize(const char16_t* text, char16_t* out) {
  if (text == nullptr || out == nullptr || *text == 0) {
    if (out != nullptr && text != nullptr) out[0] = 0;
    return 0;
  }
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  const std::u16string tokens = tokenize(std::u16string_view(text, length));
  int separators = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    out[i] = tokens[i];
    if (tokens[i] == kTokenSeparator) ++separators;
  }
  out[tokens.size()] = 0;
  return separators;
}

}  // namespace double_array_trie
