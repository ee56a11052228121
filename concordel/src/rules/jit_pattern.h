// A faster search for the rules' patterns: PCRE2 (16-bit code units, JIT).
//
// The patterns are written for Boost.Xpressive's ECMAScript syntax (no
// flags, each UTF-16 unit one character). TranslatePattern rewrites a
// pattern into PCRE2 syntax when every construct in it is one whose meaning
// in Xpressive has been pinned down (jit_pattern_test.cpp compares the two
// engines construct by construct and on every shipped pattern); any other
// construct gives no translation, and the pattern is then searched with
// Xpressive alone. The translation spells out what Xpressive means instead
// of relying on PCRE2's defaults: classes become explicit unit ranges (so
// \s, \w and \d are the ASCII sets Xpressive uses), "." any unit, \Z the very
// end, ^ and $ Xpressive's line ends (LF, CR, FF, U+0085, U+2028, U+2029;
// none between CR and LF), \b and \B look-arounds over \w.
//
// A pattern whose matches all end at the very end of the text is also
// translated for the text read backwards (a match of [i, n) becomes one of
// [0, n - i)), so one anchored attempt replaces one at every position.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace concordel {

struct Translation {
  std::u16string forward;
  // When every match can end only at the very end of the text (each
  // alternative ends in \Z): the pattern for the text read backwards, in
  // which every match starts at the start.
  std::optional<std::u16string> backward;
};

// The PCRE2 pattern with the same answers as the Xpressive pattern, or
// nothing when the pattern holds a construct outside the translated set.
// The pattern must be one Xpressive compiles.
std::optional<Translation> Translate(std::wstring_view pattern);
// Its forward pattern alone.
std::optional<std::u16string> TranslatePattern(std::wstring_view pattern);

class UnitScreen;

// A compiled translation. Searches may run on several threads at once
// (each thread has its own match data and reversed text).
class JitPattern {
 public:
  // Nothing when the pattern has no translation or PCRE2 rejects it.
  static std::unique_ptr<JitPattern> Compile(std::wstring_view xpressive_pattern);
  ~JitPattern();
  JitPattern(const JitPattern&) = delete;
  JitPattern& operator=(const JitPattern&) = delete;

  // 1 found anywhere in text, 0 not found, -1 the search failed (a match or
  // stack limit): the caller then asks Xpressive.
  int Search(std::u16string_view text) const;
  // Whether Search reads the text backwards, matching once at its start.
  bool searches_backwards() const { return backward_ != nullptr; }

  // The screen Search runs before PCRE2: an automaton read off the
  // translation that Search uses in the direction it searches. kNoScreen
  // when the translation holds something it does not model; kNecessary
  // when it passes every text that has a match (and some that have none:
  // PCRE2 then decides); kExact when it passes exactly those.
  enum ScreenKind { kNoScreen, kNecessary, kExact };
  ScreenKind screen_kind() const;
  // The screen's verdict alone: -1 no screen, 0 no match, 1 a match maybe
  // (kNecessary) or for sure (kExact).
  int Screen(std::u16string_view text) const;

 private:
  explicit JitPattern(void* code);
  void* code_;              // pcre2_code_16
  void* backward_ = nullptr;  // pcre2_code_16, anchored; or none
  std::unique_ptr<const UnitScreen> screen_;
  // Whether PCRE2's JIT compiled each: its matcher may then be called directly.
  bool forward_jitted_ = false;
  bool backward_jitted_ = false;
};

}  // namespace concordel
