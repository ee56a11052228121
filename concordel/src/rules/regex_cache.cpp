#include "rules/regex_cache.h"

#include "rules/search_bound.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <locale>
#include <new>

#include <pthread.h>
#include <boost/xpressive/regex_algorithms.hpp>

namespace concordel {

std::wstring WidenUnits(std::u16string_view text) {
  std::wstring wide(text.size(), L'\0');
  for (size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<wchar_t>(text[i]);
  return wide;
}

namespace {

// Whether a group may turn on x mode ("(?x", "(?ix-s", "(?x:"): white space
// and "#" comments are then inert, also inside a quantifier's braces.
bool MayTurnOnXMode(const std::wstring& pattern) {
  for (size_t at = pattern.find(L"(?"); at != std::wstring::npos; at = pattern.find(L"(?", at + 1)) {
    for (size_t k = at + 2; k < pattern.size(); ++k) {
      const wchar_t c = pattern[k];
      if (c == L'x') return true;
      if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'-')) break;
    }
  }
  return false;
}

// Whether a \Q quote or an x-mode group may make part of the pattern's text
// inert for Xpressive.
bool MayHoldInertText(const std::wstring& pattern) {
  return pattern.find(L"\\Q") != std::wstring::npos || MayTurnOnXMode(pattern);
}

// True when pattern stops right after "[:" or "[:^" whose "[" is not
// escaped, and nothing (a \Q quote, an x-mode comment) can make that text
// inert: the bracket is then never closed, so the pattern is invalid.
bool EndsInPosixOpener(const std::wstring& pattern) {
  size_t n = pattern.size();
  if (n >= 1 && pattern[n - 1] == L'^') --n;
  if (n < 2 || pattern[n - 1] != L':' || pattern[n - 2] != L'[') return false;
  size_t slashes = 0;
  for (size_t i = n - 2; i > 0 && pattern[i - 1] == L'\\'; --i) ++slashes;
  if (slashes % 2 != 0) return false;
  return !MayHoldInertText(pattern);
}

// The value of the digits from at on (saturated), and where they end.
uint64_t CountAt(const std::wstring& pattern, size_t& at) {
  uint64_t value = 0;
  for (; at < pattern.size() && pattern[at] >= L'0' && pattern[at] <= L'9'; ++at) {
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(pattern[at] - L'0'), 1ull << 40);
  }
  return value;
}

// True when a repeat count ("{n}", "{n,}", "{n,m}") outside a class is past
// INT_MAX: Xpressive reads such a count with a signed overflow. A \Q quote,
// a (?#…) comment or an x-mode comment may make the text inert; patterns
// with one are left to Xpressive.
bool HasOverflowingCount(const std::wstring& pattern) {
  if (pattern.find(L'{') == std::wstring::npos) return false;
  if (MayHoldInertText(pattern) || pattern.find(L"(?#") != std::wstring::npos) return false;
  constexpr uint64_t kMax = 2147483647;
  bool in_class = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const wchar_t c = pattern[i];
    if (c == L'\\') {
      ++i;  // the escaped unit
    } else if (in_class) {
      if (c == L'[' && i + 1 < pattern.size() &&
          (pattern[i + 1] == L':' || pattern[i + 1] == L'=' || pattern[i + 1] == L'.')) {
        const wchar_t close[] = {pattern[i + 1], L']', L'\0'};
        const size_t end = pattern.find(close, i + 2);
        if (end != std::wstring::npos) i = end + 1;
      } else if (c == L']') {
        in_class = false;
      }
    } else if (c == L'[') {
      in_class = true;
      if (i + 1 < pattern.size() && pattern[i + 1] == L'^') ++i;
      if (i + 1 < pattern.size() && pattern[i + 1] == L']') ++i;  // a leading ] is literal
    } else if (c == L'{') {
      size_t at = i + 1;
      if (CountAt(pattern, at) > kMax) return true;
      if (at < pattern.size() && pattern[at] == L',' && CountAt(pattern, ++at) > kMax) return true;
    }
  }
  return false;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// What the walk over a pattern found, for the checks before and after
// Xpressive compiles it.
struct PatternShape {
  // How deep Xpressive's parser may recurse: each open group is a level,
  // and so is each construct after which it parses the next atom from
  // within (an empty "(?:)" or "(?i)", a "(?#…)" comment, a "{0}" repeat),
  // counted over the whole pattern since such runs stack up.
  size_t levels = 0;
  int highest_single_digit_backref = 0;  // \1 to \9 outside classes
  bool empty_quote = false;              // \Q quoting nothing
  bool ends_in_zero_repeat = false;      // "a{0}" as the last thing
};

// Walks pattern as Xpressive's parser reads it: escapes, \Q…\E quotes,
// classes and comments. With x mode possible the walk cannot tell inert
// text apart, so every "(" and "{" counts as a level.
PatternShape ShapeOf(const std::wstring& pattern) {
  PatternShape shape;
  const bool x_mode = MayTurnOnXMode(pattern);
  const size_t n = pattern.size();
  size_t depth = 0;
  size_t deepest = 0;
  size_t chained = 0;
  size_t opened = 0;
  size_t braces = 0;
  bool in_class = false;
  for (size_t i = 0; i < n; ++i) {
    const wchar_t c = pattern[i];
    if (in_class) {
      if (c == L'\\') {
        ++i;
      } else if (c == L'[' && i + 1 < n && pattern[i + 1] == L':') {
        // A class name runs over plain units up to ":]"; anything else
        // ends it, and the "[" is then a unit of the class. ("[=" and "[."
        // are errors: Xpressive parses nothing after them.)
        size_t k = i + 2;
        if (k < n && pattern[k] == L'^') ++k;
        while (k < n && pattern[k] != L'^' && pattern[k] != L'-' && pattern[k] != L']' &&
               pattern[k] != L'\\' && pattern[k] != L'[' && !(pattern[k] == L':' && k + 1 < n && pattern[k + 1] == L']')) {
          ++k;
        }
        if (k + 1 < n && pattern[k] == L':' && pattern[k + 1] == L']') i = k + 1;
      } else if (c == L']') {
        in_class = false;
      }
      continue;
    }
    if (c == L'\\') {
      if (i + 1 >= n) break;
      const wchar_t e = pattern[++i];
      if (e == L'Q') {
        // Quoted up to \E or the end; escapes inside skip their unit.
        const size_t first = i + 1;
        size_t k = first;
        while (k < n && !(pattern[k] == L'\\' && k + 1 < n && pattern[k + 1] == L'E')) {
          k += pattern[k] == L'\\' ? 2 : 1;
        }
        // In x mode leading white space or a comment may be all there is.
        const bool maybe_inert =
            x_mode && first < n && (pattern[first] == L'#' || pattern[first] == L' ' ||
                                    (pattern[first] >= L'\t' && pattern[first] <= L'\r'));
        if (k == first || first >= n || maybe_inert) shape.empty_quote = true;
        i = k + 1;  // at the E, or past the end
      } else if (e >= L'1' && e <= L'9' && !(i + 1 < n && IsDigit(pattern[i + 1]))) {
        shape.highest_single_digit_backref =
            std::max(shape.highest_single_digit_backref, static_cast<int>(e - L'0'));
      }
      continue;
    }
    if (c == L'[') {
      in_class = true;
      if (i + 1 < n && pattern[i + 1] == L'^') ++i;
      if (i + 1 < n && pattern[i + 1] == L']') ++i;  // a leading ] is literal
    } else if (c == L'(') {
      ++opened;
      if (i + 2 < n && pattern[i + 1] == L'?' && pattern[i + 2] == L'#') {
        ++chained;
        for (i += 3; i < n && pattern[i] != L')'; ++i) {
          if (pattern[i] == L'\\') ++i;
        }
        continue;
      }
      size_t k = i + 1;
      if (k < n && pattern[k] == L'?') {
        for (++k; k < n && ((pattern[k] >= L'a' && pattern[k] <= L'z') ||
                            (pattern[k] >= L'A' && pattern[k] <= L'Z') || pattern[k] == L'-');
             ++k) {
        }
        if (k < n && pattern[k] == L':') ++k;
        if (k < n && pattern[k] == L')') ++chained;  // "(?:)", "(?i)"
      }
      deepest = std::max(deepest, ++depth);
    } else if (c == L')') {
      if (depth > 0) --depth;
    } else if (c == L'{') {
      ++braces;
      size_t at = i + 1;
      const size_t low_start = at;
      const uint64_t low = CountAt(pattern, at);
      if (at == low_start || low != 0) continue;
      bool zero = at < n && pattern[at] == L'}';
      if (!zero && at < n && pattern[at] == L',') {
        const size_t high_start = ++at;
        zero = CountAt(pattern, at) == 0 && at != high_start && at < n && pattern[at] == L'}';
      }
      if (!zero) continue;
      ++chained;
      // Past the "}" and a lazy "?": nothing left, or in x mode nothing
      // but white space or a comment.
      size_t rest = at + 1;
      if (rest < n && pattern[rest] == L'?') ++rest;
      while (x_mode && rest < n && (pattern[rest] == L' ' || (pattern[rest] >= L'\t' && pattern[rest] <= L'\r'))) {
        ++rest;
      }
      if (rest >= n || (x_mode && pattern[rest] == L'#')) shape.ends_in_zero_repeat = true;
    }
  }
  shape.levels = x_mode ? opened + braces : deepest + chained;
  return shape;
}

}  // namespace

WideRegex CompileXpressive(const std::wstring& pattern) {
  using boost::xpressive::regex_error;
  namespace constants = boost::xpressive::regex_constants;
  if (EndsInPosixOpener(pattern)) {
    throw regex_error(constants::error_brack, "unexpected end of pattern found");
  }
  if (HasOverflowingCount(pattern)) {
    throw regex_error(constants::error_badbrace, "repeat count too large");
  }
  // Xpressive's parser recurses once a level: a deep pattern would end the
  // process on its stack overflow.
  const PatternShape shape = ShapeOf(pattern);
  if (shape.levels > kMaxPatternLevels) {
    throw regex_error(constants::error_complexity, "groups nested too deeply");
  }
  // Xpressive takes an empty quote for a literal of no units, which its
  // matchers are not made for.
  if (shape.empty_quote) throw regex_error(constants::error_escape, "empty \\Q quote");
  // After a repeat of none its parser reads the next atom, and asserts that
  // there is one.
  if (shape.ends_in_zero_repeat) throw regex_error(constants::error_badrepeat, "repeat of none at the end");
  // Any other way into that read stops at the first "]" after the end (it
  // ends the class token loop), and the pattern is then rejected as an
  // unterminated class; nothing of the padding joins a valid pattern.
  std::wstring padded = pattern;
  padded.append(4, L']');
  WideRegex compiled =
      WideRegex::compile(padded.cbegin(), padded.cbegin() + static_cast<std::ptrdiff_t>(pattern.size()));
  // \1 to \9 are back-references whatever the groups; one past the last
  // group would be read outside the match's groups.
  if (static_cast<size_t>(shape.highest_single_digit_backref) > compiled.mark_count()) {
    throw regex_error(constants::error_subreg, "back-reference to a group that does not exist");
  }
  return compiled;
}

namespace {

// Steps of one Xpressive search: SearchSteps (a step is a read, move or
// comparison of a position). The shipped patterns take up to some 2,500 on
// an excerpt of 20 units and some 140 a unit on long ones.

// Stack of one Xpressive search: at most this much below where it starts,
// and never nearer the end of the thread's stack than the reserve.
constexpr uintptr_t kSearchStack = 1u << 20;
constexpr uintptr_t kStackReserve = 64u << 10;

// This thread's stack, [low, high); both 0 when unknown.
struct StackBounds {
  uintptr_t low = 0;
  uintptr_t high = 0;
};

StackBounds ThreadStack() {
  StackBounds bounds;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return bounds;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &low, &size) == 0) {
    bounds.low = reinterpret_cast<uintptr_t>(low);
    bounds.high = bounds.low + size;
  }
  pthread_attr_destroy(&attr);
  return bounds;
}

uintptr_t SearchStackFloor() {
  thread_local const StackBounds stack = ThreadStack();
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  uintptr_t floor = here > kSearchStack ? here - kSearchStack : 0;
  // A search running on another stack (a coroutine's) keeps the first bound.
  if (here >= stack.low && here < stack.high && floor < stack.low + kStackReserve) {
    floor = stack.low + kStackReserve;
  }
  return floor;
}

}  // namespace

void SearchBudget::Exhausted() { throw SearchExhausted(); }

int SearchXpressive(const WideRegex& regex, std::wstring_view text, WideMatch& match) {
  SearchBudget budget{SearchSteps(text.size()), SearchStackFloor()};
  const BoundedUnitIterator begin(text.data(), &budget);
  const BoundedUnitIterator end(text.data() + text.size(), &budget);
  try {
    return boost::xpressive::regex_search(begin, end, match, regex) ? 1 : 0;
  } catch (const SearchExhausted&) {
    match = WideMatch();  // its state is the abandoned search's
    return -1;
  }
}

int SearchXpressive(const WideRegex& regex, std::wstring_view text) {
  WideMatch match;
  return SearchXpressive(regex, text, match);
}

bool SkipsAfterLeadingRepeat(const WideRegex& regex) {
  using Iter = BoundedUnitIterator;
  const auto& impl = boost::xpressive::detail::core_access<Iter>::get_regex_impl(regex);
  if (!impl) return false;
  return dynamic_cast<const boost::xpressive::detail::leading_simple_repeat_finder<Iter>*>(
             impl->finder_.get()) != nullptr;
}

CompiledPattern::CompiledPattern(const std::wstring& pattern)
    : text(pattern),
      hash(PatternKey::Of(pattern).hash),
      xpressive(CompileXpressive(pattern)),
      xpressive_only(SkipsAfterLeadingRepeat(xpressive)),
      classic_locale(std::locale() == std::locale::classic()) {}

CompiledPattern::~CompiledPattern() { delete jit_.load(std::memory_order_acquire); }

int CompiledPattern::SearchFast(std::u16string_view subject) const {
  const JitPattern* jit = jit_.load(std::memory_order_acquire);
  const bool long_subject = subject.size() > kLongSubject;
  if (jit == nullptr) {
    if (xpressive_only || !classic_locale) return -1;
    // The search that sees the count reach the mark builds; a long subject
    // builds at once, Xpressive's recursion being no match for it, so several
    // threads may build together.
    const bool mark = searches_.fetch_add(1, std::memory_order_relaxed) == kSearchesBeforeJit;
    if (!mark && (!long_subject || untranslated_.load(std::memory_order_relaxed))) return -1;
    std::unique_ptr<JitPattern> built;
    try {
      built = JitPattern::Compile(text);
    } catch (...) {
      return -1;  // out of memory: Xpressive keeps the pattern
    }
    if (built == nullptr) {
      untranslated_.store(true, std::memory_order_relaxed);
      return -1;  // no translation: Xpressive for good
    }
    const JitPattern* published = nullptr;
    if (jit_.compare_exchange_strong(published, built.get(), std::memory_order_acq_rel)) {
      jit = built.release();
    } else {
      jit = published;  // another thread's build came first
    }
  }
  const int found = jit->Search(subject);
  // PCRE2 gave up (a limit) on a text too long to hand to Xpressive: not
  // found, as when an Xpressive search reaches its bound.
  if (found < 0 && long_subject) return 0;
  return found;
}

namespace {

// Expressions compiled on this thread, by pattern text. Emptied when it
// grows past kMaxStored (rules files with ever new patterns); caches that
// hold an expression keep it alive.
constexpr size_t kMaxStored = 512;

PatternMap& ThreadStore() {
  thread_local PatternMap store;
  return store;
}

}  // namespace

// Four units a step; the length goes in first, so a key and the same key
// padded with U+0000 differ.
ExcerptKey ExcerptKey::Of(std::u16string_view text) {
  constexpr uint64_t kMul = 0x9FB21C651E98DF25ull;
  uint64_t h = 0xCBF29CE484222325ull ^ (text.size() * kMul);
  const char16_t* at = text.data();
  size_t left = text.size();
  for (; left >= 4; left -= 4, at += 4) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    h = std::rotl((h ^ word) * kMul, 29);
  }
  if (left != 0) {
    // The last units, low first; read as one word where the text allows
    // (a copy into a zeroed word would stall the load that follows).
    uint64_t word = 0;
    if (text.size() >= 4) {
      std::memcpy(&word, text.data() + text.size() - 4, sizeof word);
      word = std::endian::native == std::endian::little ? word >> ((4 - left) * 16) : word << ((4 - left) * 16);
    } else {
      for (size_t k = 0; k < left; ++k) word |= static_cast<uint64_t>(at[k]) << (16 * k);
    }
    h = std::rotl((h ^ word) * kMul, 29);
  }
  // SlotTag multiplies once more and keeps the high half.
  return {text, h ^ (h >> 32)};
}

namespace {

// What a cache allocates, handed from one call's cache to the next on the
// thread so that calls do not allocate and regrow the same tables again.
// Tables above the caps are freed instead: a whole document's memo would
// otherwise stay with the thread.
struct SpareStorage {
  std::vector<std::shared_ptr<const CompiledPattern>> compiled;
  std::vector<uint8_t> memo_marks;
  CRegexCache::MemoSlots memo;
  std::vector<uint8_t> memo_spare_marks;
  CRegexCache::MemoSlots memo_spare;
  std::u16string units;
  bool held = false;  // by a cache: a second cache alive at once allocates its own
  // The table size the last cache's pairs would fit in: calls on a thread
  // tend to be alike, and a whole document's memo otherwise regrows from
  // the first size each time.
  size_t memo_slots = 0;
};
constexpr size_t kMaxSpareSlots = 4096;
constexpr size_t kMaxSpareUnits = 16384;
constexpr size_t kMaxSpareCompiled = 256;
constexpr size_t kFirstCompiledSlots = 128;
constexpr size_t kFirstMemoSlots = 256;
constexpr size_t kMaxFirstMemoSlots = size_t{1} << 20;
// The marks of the first slots again after the last, so that a probe reads
// the marks of eight slots at once without wrapping.
constexpr size_t kMarkClones = 8;

// Set when the thread's spare is destroyed at thread exit: a cache made or
// destroyed after that (by another thread_local's destructor) keeps to its
// own storage.
thread_local bool spare_gone = false;
struct SpareHolder {
  SpareStorage storage;
  ~SpareHolder() { spare_gone = true; }
};

SpareStorage* ThreadSpare() {
  if (spare_gone) return nullptr;
  thread_local SpareHolder holder;
  return &holder.storage;
}

template <typename Container>
void GiveBack(Container& from, Container& to, size_t cap) {
  from.clear();
  if (from.capacity() <= cap) from.swap(to);
}

// A record of the memo: list id and length (two units each), then the
// excerpt's units.
constexpr size_t kRecordHead = 4;
// Record offsets keep one bit of a slot for the answer.
constexpr size_t kMaxMemoUnits = size_t{1} << 31;

void PutWord(char16_t* at, uint32_t value) {
  at[0] = static_cast<char16_t>(value & 0xFFFF);
  at[1] = static_cast<char16_t>(value >> 16);
}
uint32_t GetWord(const char16_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 16);
}

}  // namespace

CRegexCache::CRegexCache() : first_memo_slots_(kFirstMemoSlots) {
  SpareStorage* spare = ThreadSpare();
  if (spare == nullptr || spare->held) return;
  spare->held = true;
  first_memo_slots_ = std::clamp(spare->memo_slots, kFirstMemoSlots, kMaxFirstMemoSlots);
  took_spare_ = true;
  compiled_.swap(spare->compiled);
  memo_marks_.swap(spare->memo_marks);
  memo_.swap(spare->memo);
  memo_spare_marks_.swap(spare->memo_spare_marks);
  memo_spare_.swap(spare->memo_spare);
  memo_units_.swap(spare->units);
}

CRegexCache::~CRegexCache() {
  if (!took_spare_) return;
  SpareStorage* spare = ThreadSpare();
  if (spare == nullptr) return;
  // The smallest size (first size times a power of four) that holds this
  // call's pairs at most three quarters full.
  size_t fits = kFirstMemoSlots;
  while (memo_count_ * 4 > fits * 3 && fits < kMaxFirstMemoSlots) fits *= 4;
  spare->memo_slots = fits;
  // Clearing releases the expressions now, not at the next call.
  GiveBack(compiled_, spare->compiled, kMaxSpareCompiled);
  GiveBack(memo_marks_, spare->memo_marks, kMaxSpareSlots + kMarkClones);
  GiveBack(memo_, spare->memo, kMaxSpareSlots);
  GiveBack(memo_spare_marks_, spare->memo_spare_marks, kMaxSpareSlots + kMarkClones);
  GiveBack(memo_spare_, spare->memo_spare, kMaxSpareSlots);
  GiveBack(memo_units_, spare->units, kMaxSpareUnits);
  spare->held = false;
}

// The slot that holds key, or the free slot where it goes.
size_t CRegexCache::FindCompiled(const PatternKey& key) const {
  const size_t mask = compiled_.size() - 1;
  for (size_t i = key.hash & mask;; i = (i + 1) & mask) {
    const CompiledPattern* held = compiled_[i].get();
    if (held == nullptr || (held->hash == key.hash && held->text == key.text)) return i;
  }
}

// Puts regex in the free slot found for its text, growing the table to stay
// at most half full.
std::shared_ptr<const CompiledPattern>& CRegexCache::InsertCompiled(
    size_t slot, std::shared_ptr<const CompiledPattern> regex) {
  if ((compiled_count_ + 1) * 2 > compiled_.size()) {
    std::vector<std::shared_ptr<const CompiledPattern>> grown(compiled_.size() * 2);
    const size_t mask = grown.size() - 1;
    for (auto& held : compiled_) {
      if (held == nullptr) continue;
      size_t i = held->hash & mask;
      while (grown[i] != nullptr) i = (i + 1) & mask;
      grown[i] = std::move(held);
    }
    compiled_.swap(grown);
    slot = FindCompiled(PatternKey{regex->text, regex->hash});
  }
  ++compiled_count_;
  compiled_[slot] = std::move(regex);
  return compiled_[slot];
}


const std::shared_ptr<const CompiledPattern>& CRegexCache::Stored(const std::wstring& pattern) {
  if (compiled_.empty()) compiled_.resize(kFirstCompiledSlots);
  const PatternKey key = PatternKey::Of(pattern);
  const size_t slot = FindCompiled(key);
  if (compiled_[slot] != nullptr) return compiled_[slot];
  auto& store = ThreadStore();
  auto stored = store.find(key);
  std::shared_ptr<const CompiledPattern> regex;
  if (stored != store.end()) {
    regex = stored->second;
  } else {
    // Throws regex_error before anything is stored for a bad pattern.
    regex = std::make_shared<const CompiledPattern>(pattern);
    if (store.size() >= kMaxStored) store.clear();
    store.emplace(PatternKey{regex->text, regex->hash}, regex);
  }
  return InsertCompiled(slot, std::move(regex));
}

bool CRegexCache::Adopt(const std::shared_ptr<const CompiledPattern>& compiled) {
  if (compiled_.empty()) compiled_.resize(kFirstCompiledSlots);
  const size_t slot = FindCompiled(PatternKey{compiled->text, compiled->hash});
  if (compiled_[slot] != nullptr) return compiled_[slot] == compiled;
  InsertCompiled(slot, compiled);
  return true;
}

uint32_t CRegexCache::SlotTag(int list_id, uint64_t excerpt_hash) {
  const uint64_t h =
      (excerpt_hash ^ (static_cast<uint64_t>(static_cast<uint32_t>(list_id)) * 0x9E3779B97F4A7C15ull)) *
      0xD6E8FEB86659FD93ull;
  const auto tag = static_cast<uint32_t>(h >> 32);
  return tag != 0 ? tag : 1;
}

namespace {
// The mark of a used slot: bits of the tag that the index (its low bits)
// does not use, and the top bit, so that 0 stays free.
uint8_t MarkOf(uint32_t tag) { return static_cast<uint8_t>((tag >> 25) | 0x80); }


void SetMark(std::vector<uint8_t>& marks, size_t slots, size_t at, uint8_t mark) {
  marks[at] = mark;
  if (at < kMarkClones) marks[slots + at] = mark;
}

}  // namespace

// The slot that holds (list_id, excerpt), or the free slot where it goes.
// Linear probing, eight marks a step: a free slot's mark has its top bit
// clear, a used one's set.
size_t CRegexCache::FindSlot(int list_id, const ExcerptKey& excerpt, uint32_t tag) const {
  const size_t mask = memo_.size() - 1;
  const size_t length = excerpt.text.size();
  const uint8_t mark = MarkOf(tag);
  auto holds = [&](size_t i) {
    const MemoSlot& slot = memo_[i];
    if (slot.tag != tag) return false;
    const char16_t* record = memo_units_.data() + (slot.ref >> 1);
    return GetWord(record) == static_cast<uint32_t>(list_id) && GetWord(record + 2) == length &&
           std::memcmp(record + kRecordHead, excerpt.text.data(), length * sizeof(char16_t)) == 0;
  };
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kLows = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    const uint64_t wanted = kLows * mark;
    const uint8_t* marks = memo_marks_.data();
    for (size_t i = tag & mask;; i = (i + 8) & mask) {
      uint64_t group;
      std::memcpy(&group, marks + i, sizeof group);
      const uint64_t free = ~group & kHighs;
      // Bytes equal to the mark, and perhaps some above one that is: the
      // tag check tells them apart. Only those before the first free slot.
      const uint64_t x = group ^ wanted;
      uint64_t same = (x - kLows) & ~x & kHighs;
      if (free != 0) same &= (free & (0 - free)) - 1;
      for (; same != 0; same &= same - 1) {
        const size_t at = (i + (static_cast<size_t>(std::countr_zero(same)) >> 3)) & mask;
        if (holds(at)) return at;
      }
      if (free != 0) return (i + (static_cast<size_t>(std::countr_zero(free)) >> 3)) & mask;
    }
  } else {
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
      const uint8_t at = memo_marks_[i];
      if (at == 0) return i;
      if (at == mark && holds(i)) return i;
    }
  }
}

CRegexCache::MemoProbe CRegexCache::ProbeAnswer(int list_id, const ExcerptKey& excerpt) const {
  MemoProbe probe;
  probe.stores = memo_stores_;
  if (memo_.empty()) return probe;
  probe.tag = SlotTag(list_id, excerpt.hash);
  probe.slot = FindSlot(list_id, excerpt, probe.tag);
  probe.found = memo_marks_[probe.slot] != 0;
  if (probe.found) probe.answer = (memo_[probe.slot].ref & 1) != 0;
  return probe;
}

bool CRegexCache::LookupAnswer(int list_id, const ExcerptKey& excerpt, bool* answer) const {
  const MemoProbe probe = ProbeAnswer(list_id, excerpt);
  if (probe.found) *answer = probe.answer;
  return probe.found;
}

void CRegexCache::GrowMemo() {
  // Four times as large: a whole document's memo regrows a few times only.
  const size_t size = memo_.empty() ? first_memo_slots_ : memo_.size() * 4;
  memo_spare_marks_.assign(size + kMarkClones, 0);
  memo_spare_.resize(size);  // a slot is read only where its mark is set
  const size_t mask = size - 1;
  for (size_t k = 0; k < memo_.size(); ++k) {
    if (memo_marks_[k] == 0) continue;
    const MemoSlot& slot = memo_[k];
    size_t i = slot.tag & mask;
    while (memo_spare_marks_[i] != 0) i = (i + 1) & mask;
    SetMark(memo_spare_marks_, size, i, memo_marks_[k]);
    memo_spare_[i] = slot;
  }
  memo_marks_.swap(memo_spare_marks_);
  memo_.swap(memo_spare_);
}

void CRegexCache::Store(size_t at, uint32_t tag, int list_id, const ExcerptKey& excerpt,
                        bool answer) {
  MemoSlot& slot = memo_[at];
  ++memo_stores_;
  if (memo_marks_[at] != 0) {
    slot.ref = (slot.ref & ~1u) | (answer ? 1u : 0u);
    return;
  }
  const size_t length = excerpt.text.size();
  const size_t offset = memo_units_.size();
  if (length > kMaxMemoUnits || offset + kRecordHead + length > kMaxMemoUnits) {
    throw std::bad_alloc();
  }
  char16_t head[kRecordHead];
  PutWord(head, static_cast<uint32_t>(list_id));
  PutWord(head + 2, static_cast<uint32_t>(length));
  memo_units_.append(head, kRecordHead);
  memo_units_.append(excerpt.text);
  SetMark(memo_marks_, memo_.size(), at, MarkOf(tag));
  slot.tag = tag;
  slot.ref = static_cast<uint32_t>(offset << 1) | (answer ? 1u : 0u);
  ++memo_count_;
}

void CRegexCache::StoreAnswer(int list_id, const ExcerptKey& excerpt, bool answer) {
  StoreAnswer(ProbeAnswer(list_id, excerpt), list_id, excerpt, answer);
}

void CRegexCache::StoreAnswer(const MemoProbe& probe, int list_id, const ExcerptKey& excerpt,
                              bool answer) {
  const bool fresh = probe.stores == memo_stores_ && !memo_.empty();
  if (fresh && probe.found) {
    Store(probe.slot, probe.tag, list_id, excerpt, answer);
    return;
  }
  // At most three quarters full: probes stay short and a free slot always
  // exists.
  if ((memo_count_ + 1) * 4 > memo_.size() * 3) {
    GrowMemo();
  } else if (fresh) {
    Store(probe.slot, probe.tag, list_id, excerpt, answer);
    return;
  }
  const uint32_t tag = SlotTag(list_id, excerpt.hash);
  Store(FindSlot(list_id, excerpt, tag), tag, list_id, excerpt, answer);
}

}  // namespace concordel
