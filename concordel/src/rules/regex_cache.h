// Compiled patterns and match answers of one alignment call.
//
// One CRegexCache is made at the start of each align call and shared by the
// rule objects of both languages. The memo of answers lives and dies with
// the call (its tables are handed, emptied, to the thread's next cache).
// Compiled expressions come from a per-thread store keyed by the
// pattern text: the same text always compiles to the same expression, so
// reusing it changes no answer, and each thread has its own (the libraries
// take no locks; an expression is searched by one thread only). Patterns
// are Boost.Xpressive dynamic wide expressions (ECMAScript syntax, no flags).
// wchar_t is 32 bits here, so each UTF-16 unit is widened to one wchar_t
// without combining surrogates: patterns see the units and positions the
// rules were written for.
#pragma once

#include "rules/jit_pattern.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace concordel {

// What one Xpressive search may spend. Xpressive has no limits of its own:
// a rules file may hold a pattern that backtracks for ages or recurses past
// the end of the stack. Its matcher reaches the text only through the
// iterator below, so every read, move and comparison of a position spends
// a step and checks how deep the stack has grown.
struct SearchBudget {
  int64_t steps;
  uintptr_t stack_floor;  // the frame address a search must stay above
  [[noreturn]] static void Exhausted();  // throws SearchExhausted
};
struct SearchExhausted {};

// A position in the widened excerpt, for Xpressive's matcher.
class BoundedUnitIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = wchar_t;
  using difference_type = std::ptrdiff_t;
  using pointer = const wchar_t*;
  using reference = const wchar_t&;

  BoundedUnitIterator() = default;
  BoundedUnitIterator(const wchar_t* at, SearchBudget* budget) : at_(at), budget_(budget) {}

  reference operator*() const { return Spend(), *at_; }
  pointer operator->() const { return Spend(), at_; }
  reference operator[](difference_type n) const { return Spend(), at_[n]; }
  BoundedUnitIterator& operator++() { return Spend(), ++at_, *this; }
  BoundedUnitIterator& operator--() { return Spend(), --at_, *this; }
  BoundedUnitIterator operator++(int) {
    BoundedUnitIterator was = *this;
    ++*this;
    return was;
  }
  BoundedUnitIterator operator--(int) {
    BoundedUnitIterator was = *this;
    --*this;
    return was;
  }
  BoundedUnitIterator& operator+=(difference_type n) { return Spend(), at_ += n, *this; }
  BoundedUnitIterator& operator-=(difference_type n) { return Spend(), at_ -= n, *this; }
  friend BoundedUnitIterator operator+(BoundedUnitIterator it, difference_type n) { return it += n; }
  friend BoundedUnitIterator operator+(difference_type n, BoundedUnitIterator it) { return it += n; }
  friend BoundedUnitIterator operator-(BoundedUnitIterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const BoundedUnitIterator& a, const BoundedUnitIterator& b) {
    return a.Spend(), a.at_ - b.at_;
  }
  friend bool operator==(const BoundedUnitIterator& a, const BoundedUnitIterator& b) {
    return a.Spend(), a.at_ == b.at_;
  }
  friend bool operator<(const BoundedUnitIterator& a, const BoundedUnitIterator& b) {
    return a.Spend(), a.at_ < b.at_;
  }
  friend bool operator>(const BoundedUnitIterator& a, const BoundedUnitIterator& b) { return b < a; }
  friend bool operator<=(const BoundedUnitIterator& a, const BoundedUnitIterator& b) { return !(b < a); }
  friend bool operator>=(const BoundedUnitIterator& a, const BoundedUnitIterator& b) { return !(a < b); }

 private:
  // Iterators made by default (unmatched groups) have no budget.
  void Spend() const {
    if (budget_ != nullptr &&
        (--budget_->steps < 0 ||
         reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < budget_->stack_floor)) {
      SearchBudget::Exhausted();
    }
  }

  const wchar_t* at_ = nullptr;
  SearchBudget* budget_ = nullptr;
};

using WideRegex = boost::xpressive::basic_regex<BoundedUnitIterator>;
using WideMatch = boost::xpressive::match_results<BoundedUnitIterator>;

// Xpressive's search of regex anywhere in text, bounded: 1 found, 0 not
// found, -1 the search spent its steps or its stack (the rules take it for
// not found). match is scratch, reused between searches.
int SearchXpressive(const WideRegex& regex, std::wstring_view text, WideMatch& match);
int SearchXpressive(const WideRegex& regex, std::wstring_view text);

// A pattern compiled for both engines. The Xpressive form decides whether
// the pattern is valid and answers until the PCRE2 form is built, when
// there is none, and when a PCRE2 search fails.
struct CompiledPattern {
  // PCRE2's compilation (and its JIT) costs more than Xpressive's: a
  // pattern is translated and compiled for PCRE2 at its
  // kSearchesBeforeJit-th search, so patterns searched only a few times on a
  // thread never pay for it.
  static constexpr uint32_t kSearchesBeforeJit = 16;
  // Xpressive's matcher recurses about once per repeat: on longer subjects
  // it would soon reach its stack bound, so they are searched with PCRE2
  // only where there is a PCRE2 form.
  static constexpr size_t kLongSubject = 1024;

  explicit CompiledPattern(const std::wstring& pattern);  // throws regex_error
  ~CompiledPattern();
  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;

  // 1 found anywhere in text, 0 not found, -1 not searched (no PCRE2 form
  // yet or at all, or its search failed): Xpressive answers. Past
  // kLongSubject units a failed PCRE2 search is "not found".
  int SearchFast(std::u16string_view text) const;
  // The PCRE2 form once built; null before and for untranslated patterns.
  const JitPattern* jit() const { return jit_.load(std::memory_order_acquire); }

  std::wstring text;
  size_t hash;  // of text, as PatternKey hashes it
  WideRegex xpressive;
  bool xpressive_only;  // SkipsAfterLeadingRepeat(xpressive)
  // Xpressive fixes its classes from the global locale at compile time; the
  // translation knows only the classic one.
  bool classic_locale;

 private:
  // Published whole; when several searches build it, the first to publish
  // wins and the others drop theirs.
  mutable std::atomic<const JitPattern*> jit_{nullptr};
  mutable std::atomic<uint32_t> searches_{0};
  mutable std::atomic<bool> untranslated_{false};  // a build found no translation
};

// A pattern text and its hash, computed once: the shipped patterns run to
// thousands of units.
struct PatternKey {
  std::wstring_view text;
  size_t hash;
  static PatternKey Of(std::wstring_view text) {
    return {text, std::hash<std::wstring_view>()(text)};
  }
  bool operator==(const PatternKey& other) const {
    return hash == other.hash && text == other.text;
  }
};
struct PatternKeyHash {
  size_t operator()(const PatternKey& key) const { return key.hash; }
};
// Keys view the text of the expression they map to.
using PatternMap =
    std::unordered_map<PatternKey, std::shared_ptr<const CompiledPattern>, PatternKeyHash>;

// Widens each UTF-16 unit to one wchar_t.
std::wstring WidenUnits(std::u16string_view text);

// Levels of a pattern's nesting that Xpressive's parser is trusted with
// (kept inside the stack of small threads and sanitizer builds).
inline constexpr size_t kMaxPatternLevels = 100;

// Boost.Xpressive's compile of pattern, kept inside the pattern's memory: its
// class parser reads past the end of a pattern that stops in "[:" or "[:^"
// within brackets. Throws regex_error as Xpressive does, and also for what
// Xpressive would accept but cannot run safely: nesting past
// kMaxPatternLevels, an empty \Q quote, a back-reference \1 to \9 past the
// last group.
WideRegex CompileXpressive(const std::wstring& pattern);

// True when Xpressive searches regex with its leading-repeat shortcut: after
// a failed attempt it resumes where a greedy one-unit repeat stopped, and it
// also takes that from repeats that do not lead the pattern ("x?(?:.+%|)Y"
// misses "xY" in "`xY"). Such a pattern keeps Xpressive's search, answers
// and all.
bool SkipsAfterLeadingRepeat(const WideRegex& regex);

// An excerpt and its hash, for the memo; computed once per excerpt.
struct ExcerptKey {
  std::u16string_view text;
  uint64_t hash;
  static ExcerptKey Of(std::u16string_view text);
};

class CRegexCache {
 public:
  // Takes the thread's spare storage when no other cache holds it.
  CRegexCache();
  // Gives its storage back to the thread, emptied.
  ~CRegexCache();
  CRegexCache(const CRegexCache&) = delete;
  CRegexCache& operator=(const CRegexCache&) = delete;

  // Ids for pattern lists: 0, 1, 2, ... unique within the call.
  int NextListId() { return next_list_id_++; }
  // The id NextListId gives next, and count ids at once (the first returned).
  int PeekListId() const { return next_list_id_; }
  int ReserveListIds(int count) {
    const int first = next_list_id_;
    next_list_id_ += count;
    return first;
  }

  // The compiled form of pattern, compiled on the thread's first use and
  // shared by every rule that has the same text. Throws
  // boost::xpressive::regex_error when the pattern does not compile (the
  // rules reader catches it). The pointer stays valid as long as the cache.
  const CompiledPattern* Compile(const std::wstring& pattern) { return Stored(pattern).get(); }
  // The same, shared: for rules kept beyond the call.
  std::shared_ptr<const CompiledPattern> CompileShared(const std::wstring& pattern) {
    return Stored(pattern);
  }
  // Takes an expression compiled earlier on this thread, as Compile of its
  // text would have stored it. False (nothing changed) when the cache holds
  // another expression for that text.
  bool Adopt(const std::shared_ptr<const CompiledPattern>& compiled);

  // The memo of list answers, keyed by (list id, excerpt).
  // Lookup returns false when the pair was never stored.
  bool LookupAnswer(int list_id, std::u16string_view excerpt, bool* answer) {
    return LookupAnswer(list_id, ExcerptKey::Of(excerpt), answer);
  }
  void StoreAnswer(int list_id, std::u16string_view excerpt, bool answer) {
    StoreAnswer(list_id, ExcerptKey::Of(excerpt), answer);
  }
  bool LookupAnswer(int list_id, const ExcerptKey& excerpt, bool* answer) const;
  void StoreAnswer(int list_id, const ExcerptKey& excerpt, bool answer);

  // A lookup that remembers where the pair goes, so that storing its answer
  // right after needs no second search of the memo.
  struct MemoProbe {
    size_t slot = 0;
    uint32_t tag = 0;
    uint32_t stores = 0;  // memo stores when probed: valid until the next
    bool found = false;
    bool answer = false;
  };
  MemoProbe ProbeAnswer(int list_id, const ExcerptKey& excerpt) const;
  // Stores answer for the pair probe was made for (same list id and excerpt).
  void StoreAnswer(const MemoProbe& probe, int list_id, const ExcerptKey& excerpt, bool answer);

  size_t compiled_count() const { return compiled_count_; }
  size_t memo_size() const { return memo_count_; }

  // Read only where its mark is set: a table is never zeroed.
  struct MemoSlot {
    uint32_t tag;  // never 0
    uint32_t ref;  // offset of the key in memo_units_ << 1 | answer
  };
  // Leaves what it makes uninitialised.
  template <typename T>
  struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
    template <typename U>
    void construct(U* at) {
      ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
      ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
  };
  using MemoSlots = std::vector<MemoSlot, UninitialisedAllocator<MemoSlot>>;

 private:
  const std::shared_ptr<const CompiledPattern>& Stored(const std::wstring& pattern);
  size_t FindCompiled(const PatternKey& key) const;
  std::shared_ptr<const CompiledPattern>& InsertCompiled(size_t slot,
                                                         std::shared_ptr<const CompiledPattern> regex);
  static uint32_t SlotTag(int list_id, uint64_t excerpt_hash);
  size_t FindSlot(int list_id, const ExcerptKey& excerpt, uint32_t tag) const;
  void GrowMemo();
  void Store(size_t slot, uint32_t tag, int list_id, const ExcerptKey& excerpt, bool answer);

  int next_list_id_ = 0;
  // Open addressing on the pattern's hash: a size of a power of two, null
  // for a free slot.
  std::vector<std::shared_ptr<const CompiledPattern>> compiled_;
  size_t compiled_count_ = 0;
  // Open addressing on the tag: a size of a power of two, or empty. A
  // probe walks a byte per slot, memo_marks_ (0 free, else seven bits of
  // the tag and the top bit), eight at a time (the first eight are repeated
  // after the last): those stay in cache, and the slot itself is read only
  // when its mark agrees, mostly on a repeat. The keys (list id,
  // length, units) lie back to back in memo_units_, so a stored answer
  // costs no allocation of its own.
  std::vector<uint8_t> memo_marks_;
  MemoSlots memo_;
  std::vector<uint8_t> memo_spare_marks_;  // the other table of a regrowth
  MemoSlots memo_spare_;
  std::u16string memo_units_;
  size_t memo_count_ = 0;
  uint32_t memo_stores_ = 0;
  bool took_spare_ = false;  // the thread's spare storage, given back at the end
  size_t first_memo_slots_;  // the size of the first table
};

}  // namespace concordel
