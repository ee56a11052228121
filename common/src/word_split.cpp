// One pass over the text with the previous character's final class as the
// only state. A separator goes out where the class changes; CJK, kana and
// Thai characters are followed by one each, as every such character is a
// word. A symbol followed by a letter or symbol joins what follows, which
// keeps "Don't" and "e.g" whole.
//
// Two loops share the work. The first, for the flags without 2, takes each
// character's writes from a table by the classes of it and its neighbours,
// without a branch, while the output has room to spare. The second follows
// the rules unit by unit with every capacity check and finishes the text;
// it copies the rest of a word and skips the rest of a run of white space
// in inner loops, since inside such runs every character would take the
// same path.
#include "word_split.h"

#include <array>
#include <cstdint>

#include "casetables.h"
#include "chartables.h"

namespace kestrin {

namespace {

// Character classes with digits folded into letters: digits split like
// letters. One byte per unit keeps the table small in cache.
struct SplitClassTable {
  uint8_t of[65536];
  SplitClassTable() {
    for (int c = 0; c < 65536; ++c) {
      const uint8_t k = static_cast<uint8_t>(CharTypeTable[c]);
      of[c] = k == kClassDigit ? uint8_t{kClassLetter} : k;
    }
  }
};

const SplitClassTable& Classes() {
  static const SplitClassTable table;
  return table;
}

// The class a character of split class k takes when the next one has class
// `next`: a symbol joins a following letter or symbol, or counts as space.
constexpr int FinalClass(unsigned k, unsigned next, bool alone, bool as_space) {
  if (k != kClassSymbol) return static_cast<int>(k);
  if (as_space) return kClassSpace;
  return !alone && (next == kClassLetter || next == kClassSymbol) ? kClassLetter : kClassSymbol;
}

// What one character writes, by the classes of the previous character, its
// own and the next: a separator before it, itself, a separator after it.
struct Step {
  uint8_t separate, word, cjk;
};

using StepTable = std::array<Step, 125>;

constexpr StepTable MakeSteps(bool alone, bool as_space) {
  StepTable t{};
  for (unsigned b = 0; b < 5; ++b) {
    for (unsigned h = 0; h < 5; ++h) {
      for (unsigned a = 0; a < 5; ++a) {
        // The previous character's own next is this one.
        const int prev = FinalClass(b, h, alone, as_space);
        const int k = FinalClass(h, a, alone, as_space);
        const bool open = prev == kClassLetter || prev == kClassSymbol;
        Step& s = t[(b * 5 + h) * 5 + a];
        s.separate = open && k != prev;
        s.word = k == kClassSingle || k == kClassLetter || k == kClassSymbol;
        s.cjk = k == kClassSingle;
      }
    }
  }
  return t;
}

// Indexed by flag 4 (+1) and flag 8 (+2).
constexpr StepTable kStepTables[4] = {MakeSteps(false, false), MakeSteps(true, false),
                                      MakeSteps(false, true), MakeSteps(true, true)};
const Step* const kSteps[4] = {kStepTables[0].data(), kStepTables[1].data(),
                               kStepTables[2].data(), kStepTables[3].data()};

// LowerCaseCh: punctuation and U+FFFF keep their shape.
inline char16_t LowerForSplit(char16_t c) { return LowerCaseTable[c]; }

template <bool kLower>
SplitResult Split(const char16_t* text, char16_t* out, std::size_t capacity, int flags) {
  const uint8_t* cls = Classes().of;
  const bool symbols_as_space = (flags & kSplitSymbolsAsSpace) != 0;
  const bool symbols_alone = (flags & kSplitSymbolsAlone) != 0;
  const bool keep_space = (flags & kSplitKeepSpace) != 0;
  const std::size_t limit = capacity - 1;
  std::size_t n = 0;
  std::size_t separators = 0;
  bool open = false;  // the output ends in a unit other than a separator
  int prev = kClassNone;

  const char16_t* p = text;
  if (!keep_space && *p != 0) {
    // Without flag 2 the output ends in a non-separator exactly when the
    // previous final class was letter or symbol, so what a character writes
    // depends only on the classes of itself and its two neighbours. A table
    // of those 125 cases gives it without a branch (a branch would
    // mispredict at every change of class). A character writes at most
    // three units, so this runs while three more always fit; the checked
    // loop below finishes the text.
    const Step* steps = kSteps[(symbols_alone ? 1 : 0) + (symbols_as_space ? 2 : 0)];
    unsigned before = kClassNone;
    unsigned here = cls[*p];
    for (; *p != 0 && n + 3 <= limit; ++p) {
      char16_t c = *p;
      // Lower-casing never changes a split class, so the classes of the text
      // serve both cases.
      if constexpr (kLower) c = LowerForSplit(c);
      const unsigned after = cls[p[1]];
      const Step step = steps[(before * 5 + here) * 5 + after];
      out[n] = kTokenSeparator;
      out[n + step.separate] = c;
      out[n + step.separate + step.word] = kTokenSeparator;
      n += step.separate + step.word + step.cjk;
      separators += step.separate + step.cjk;
      before = here;
      here = after;
    }
    prev = FinalClass(before, here, symbols_alone, symbols_as_space);
    open = prev == kClassLetter || prev == kClassSymbol;
  }

  for (; *p != 0; ++p) {
    char16_t c = *p;
    if constexpr (kLower) c = LowerForSplit(c);
    int k = cls[c];
    if (k == kClassSymbol) {
      if (symbols_as_space) {
        k = kClassSpace;
      } else if (!symbols_alone) {
        // The next character as it stands in the text, not lower-cased.
        const int next = cls[p[1]];
        if (next == kClassLetter || next == kClassSymbol) k = kClassLetter;
      }
    }

    const bool separate = open && k != prev;
    if (separate) {
      if (n == limit) break;
      out[n++] = kTokenSeparator;
      ++separators;
      open = false;
    }
    switch (k) {
      case kClassSingle:
        if (n == limit) goto done;
        out[n++] = c;
        if (n == limit) goto done;
        out[n++] = kTokenSeparator;
        ++separators;
        break;
      case kClassLetter:
        if (n == limit) goto done;
        out[n++] = c;
        open = true;
        while (true) {
          char16_t d = p[1];
          if constexpr (kLower) d = LowerForSplit(d);
          if (cls[d] != kClassLetter) break;
          if (n == limit) goto done;
          out[n++] = d;
          ++p;
        }
        break;
      case kClassSymbol:
        if (n == limit) goto done;
        out[n++] = c;
        open = true;
        break;
      case kClassSpace:
        if (separate && keep_space) {
          out[n - 1] = u' ';
          --separators;
          if (n == limit) goto done;
          out[n++] = kTokenSeparator;
          ++separators;
        }
        // Spaces are caseless, and the NUL (class 4 too) ends the text.
        while (p[1] != 0 && cls[p[1]] == kClassSpace) ++p;
        break;
      default:  // a U+FFFF in the text only separates
        break;
    }
    prev = k;
  }
done:
  while (n != 0 && (out[n - 1] == kTokenSeparator || out[n - 1] == u' ')) {
    if (out[--n] == kTokenSeparator) --separators;
  }
  out[n] = 0;
  return {n, separators};
}

}  // namespace

SplitResult SplitWords(const char16_t* text, char16_t* out, std::size_t capacity, int flags) {
  return (flags & kSplitLowerCase) ? Split<true>(text, out, capacity, flags)
                                   : Split<false>(text, out, capacity, flags);
}

}  // namespace kestrin
