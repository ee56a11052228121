#include "regex_cache.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <locale>
#include <new>

namespace concordel {

std::wstring WidenUnits(std::u16string_view text) {
  std::wstring wide(text.size(), L'\0');
  for (size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<wchar_t>(text[i]);
  return wide;
}

namespace {

// Whether a \Q quote or an x-mode group ("(?x", "(?ix-s") may make part of
// the pattern's text inert for Xpressive.
bool MayHoldInertText(const std::wstring& pattern) {
  if (pattern.find(L"\\Q") != std::wstring::npos) return true;
  for (size_t at = pattern.find(L"(?"); at != std::wstring::npos; at = pattern.find(L"(?", at + 1)) {
    for (size_t k = at + 2; k < pattern.size(); ++k) {
      const wchar_t c = pattern[k];
      if (c == L'x') return true;
      if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'-')) break;
    }
  }
  return false;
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

}  // namespace

WideRegex CompileXpressive(const std::wstring& pattern) {
  if (EndsInPosixOpener(pattern)) {
    throw boost::xpressive::regex_error(boost::xpressive::regex_constants::error_brack,
                                        "unexpected end of pattern found");
  }
  if (HasOverflowingCount(pattern)) {
    throw boost::xpressive::regex_error(boost::xpressive::regex_constants::error_badbrace,
                                        "repeat count too large");
  }
  // Any other way into that read stops at the first "]" after the end (it
  // ends the class token loop), and the pattern is then rejected as an
  // unterminated class; nothing of the padding joins a valid pattern.
  std::wstring padded = pattern;
  padded.append(4, L']');
  return WideRegex::compile(padded.cbegin(),
                            padded.cbegin() + static_cast<std::ptrdiff_t>(pattern.size()));
}

bool SkipsAfterLeadingRepeat(const WideRegex& regex) {
  using Iter = std::wstring::const_iterator;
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
  if (jit == nullptr) {
    if (xpressive_only || !classic_locale) return -1;
    // Exactly one search sees the count reach the mark and builds.
    if (searches_.fetch_add(1, std::memory_order_relaxed) != kSearchesBeforeJit) return -1;
    std::unique_ptr<JitPattern> built;
    try {
      built = JitPattern::Compile(text);
    } catch (...) {
      return -1;  // out of memory: Xpressive keeps the pattern
    }
    if (built == nullptr) return -1;  // no translation: Xpressive for good
    jit = built.release();
    jit_.store(jit, std::memory_order_release);
  }
  return jit->Search(subject);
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

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

ExcerptKey ExcerptKey::Of(std::u16string_view text) {
  uint64_t h = 0xCBF29CE484222325ull ^ text.size();
  for (char16_t c : text) h = (h ^ c) * 0x100000001B3ull;
  return {text, Mix(h)};
}

const std::shared_ptr<const CompiledPattern>& CRegexCache::Stored(const std::wstring& pattern) {
  const PatternKey key = PatternKey::Of(pattern);
  auto found = compiled_.find(key);
  if (found != compiled_.end()) return found->second;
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
  const PatternKey own{regex->text, regex->hash};
  return compiled_.emplace(own, std::move(regex)).first->second;
}

bool CRegexCache::Adopt(const std::shared_ptr<const CompiledPattern>& compiled) {
  const auto [at, inserted] =
      compiled_.try_emplace(PatternKey{compiled->text, compiled->hash}, compiled);
  return inserted || at->second == compiled;
}

uint64_t CRegexCache::SlotHash(int list_id, uint64_t excerpt_hash) {
  return Mix(excerpt_hash ^ (static_cast<uint64_t>(static_cast<uint32_t>(list_id)) *
                             0x9E3779B97F4A7C15ull));
}

// The slot that holds (list_id, excerpt), or the free slot where it goes.
size_t CRegexCache::FindSlot(int list_id, const ExcerptKey& excerpt, uint64_t hash) const {
  const size_t mask = memo_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const MemoSlot& slot = memo_[i];
    if (!slot.used) return i;
    if (slot.hash == hash && slot.list_id == list_id && slot.length == excerpt.text.size() &&
        std::memcmp(memo_units_.data() + slot.offset, excerpt.text.data(),
                    excerpt.text.size() * sizeof(char16_t)) == 0) {
      return i;
    }
  }
}

bool CRegexCache::LookupAnswer(int list_id, const ExcerptKey& excerpt, bool* answer) const {
  if (memo_.empty()) return false;
  const MemoSlot& slot = memo_[FindSlot(list_id, excerpt, SlotHash(list_id, excerpt.hash))];
  if (!slot.used) return false;
  *answer = slot.answer;
  return true;
}

void CRegexCache::GrowMemo() {
  std::vector<MemoSlot> grown(memo_.empty() ? 256 : memo_.size() * 2);
  const size_t mask = grown.size() - 1;
  for (const MemoSlot& slot : memo_) {
    if (!slot.used) continue;
    size_t i = slot.hash & mask;
    while (grown[i].used) i = (i + 1) & mask;
    grown[i] = slot;
  }
  memo_.swap(grown);
}

void CRegexCache::StoreAnswer(int list_id, const ExcerptKey& excerpt, bool answer) {
  // At most half full: probes stay short and a free slot always exists.
  if ((memo_count_ + 1) * 2 > memo_.size()) GrowMemo();
  const uint64_t hash = SlotHash(list_id, excerpt.hash);
  MemoSlot& slot = memo_[FindSlot(list_id, excerpt, hash)];
  if (slot.used) {
    slot.answer = answer;
    return;
  }
  if (memo_units_.size() + excerpt.text.size() > UINT32_MAX) throw std::bad_alloc();
  const auto offset = static_cast<uint32_t>(memo_units_.size());
  memo_units_.append(excerpt.text);
  slot.hash = hash;
  slot.list_id = list_id;
  slot.offset = offset;
  slot.length = static_cast<uint32_t>(excerpt.text.size());
  slot.used = true;
  slot.answer = answer;
  ++memo_count_;
}

}  // namespace concordel
