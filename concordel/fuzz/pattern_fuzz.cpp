// Arbitrary patterns and texts through both engines: wherever the PCRE2
// translation exists, its answer must be Xpressive's, forwards and (for the
// pattern held to the end) backwards, and so must its screen's verdict.
//
// Input: a pattern, a zero byte, a text. Bytes below 0x80 stand for
// themselves; the others for units at the edges of what the translation
// spells out (non-ASCII spaces, line ends, surrogates, the last units).
#include "rules/jit_pattern.h"
#include "rules/regex_cache.h"

#include <boost/xpressive/regex_algorithms.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

wchar_t Unit(uint8_t byte) {
  static const wchar_t kHigh[] = {0x80,   0x85,   0xA0,   0xE9,   0x100,  0x17F,  0x2028, 0x2029,
                                  0x3000, 0x3002, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFE, 0xFFFF};
  return byte < 0x80 ? static_cast<wchar_t>(byte) : kHigh[byte % 16];
}

// Whether a repeated group holds a repeat or an alternation ("((a?){9}){9}",
// "(a|a)*"): Xpressive's backtracking over them grows without bound even on
// short texts, so one input could outlast the run. Escapes and classes are
// skipped roughly; a wrong guess only skips or keeps an input.
bool HasNestedRepeat(const std::wstring& p) {
  std::vector<bool> open;  // per open group: holds a repeat or '|'
  bool in_class = false;
  for (size_t i = 0; i < p.size(); ++i) {
    const wchar_t c = p[i];
    if (c == L'\\') {
      ++i;
    } else if (in_class) {
      in_class = c != L']';
    } else if (c == L'[') {
      in_class = true;
    } else if (c == L'(') {
      open.push_back(false);
    } else if (c == L')' && !open.empty()) {
      const bool inner = open.back();
      open.pop_back();
      const wchar_t next = i + 1 < p.size() ? p[i + 1] : L'\0';
      const bool repeated = next == L'*' || next == L'+' || next == L'?' || next == L'{';
      if (repeated && inner) return true;
      if (!open.empty() && (inner || repeated)) open.back() = true;
    } else if ((c == L'*' || c == L'+' || c == L'?' || c == L'{' || c == L'|') && !open.empty()) {
      if (!(c == L'?' && i > 0 && p[i - 1] == L'(')) open.back() = true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  if (split == nullptr) return 0;
  const size_t pattern_size = static_cast<size_t>(split - data);
  const size_t text_size = size - pattern_size - 1;
  // Short inputs: Xpressive's backtracking can take exponential time.
  if (pattern_size > 40 || text_size > 16) return 0;
  std::wstring pattern;
  for (size_t i = 0; i < pattern_size; ++i) pattern.push_back(Unit(data[i]));
  std::wstring wide_text;
  std::u16string text;
  for (size_t i = 0; i < text_size; ++i) {
    wide_text.push_back(Unit(split[1 + i]));
    text.push_back(static_cast<char16_t>(wide_text.back()));
  }
  // Modifier groups ("(?m", "(?i-s") are never translated, and Xpressive's
  // flag arithmetic on them trips UBSan's enum check.
  for (size_t at = pattern.find(L"(?"); at != std::wstring::npos; at = pattern.find(L"(?", at + 1)) {
    const wchar_t next = at + 2 < pattern.size() ? pattern[at + 2] : L'\0';
    if (next != L':' && next != L'=' && next != L'!' && next != L'<') return 0;
  }
  // The pattern as it is, and held to the end, which is searched backwards
  // (a stray ")" in it may close the added group: checked again).
  for (const std::wstring& p : {pattern, L"(?:" + pattern + L")\\Z"}) {
    if (HasNestedRepeat(p)) continue;
    concordel::WideRegex xpressive;
    try {
      xpressive = concordel::CompileXpressive(p);
    } catch (...) {
      continue;  // the rules reader rejects it
    }
    if (concordel::SkipsAfterLeadingRepeat(xpressive)) continue;  // stays with Xpressive
    const auto jit = concordel::JitPattern::Compile(p);
    if (jit == nullptr) continue;
    const int fast = jit->Search(text);
    if (fast < 0) continue;  // a limit: Xpressive answers in the rules
    bool slow = false;
    try {
      const int found = concordel::SearchXpressive(xpressive, wide_text);
      if (found < 0) continue;  // its bound: not found in the rules, whatever PCRE2 says
      slow = found == 1;
    } catch (...) {
      continue;
    }
    if (fast != (slow ? 1 : 0)) __builtin_trap();
    // The screen alone: it never turns away a text with a match, and an
    // exact one passes no other.
    const int screened = jit->Screen(text);
    if (screened == 0 && slow) __builtin_trap();
    if (screened == 1 && !slow && jit->screen_kind() == concordel::JitPattern::kExact) __builtin_trap();
  }
  return 0;
}
