// Compiled patterns and match answers of one alignment call.
//
// One CRegexCache is made at the start of each align call and shared by the
// rule objects of both languages. The memo of answers lives and dies with
// the call. Compiled expressions come from a per-thread store keyed by the
// pattern text: the same text always compiles to the same expression, so
// reusing it changes no answer, and each thread has its own (the libraries
// take no locks; an expression is searched by one thread only). Patterns
// are Boost.Xpressive dynamic wide expressions (ECMAScript syntax, no flags).
// wchar_t is 32 bits here, so each UTF-16 unit is widened to one wchar_t
// without combining surrogates: patterns see the units and positions the
// rules were written for.
#pragma once

#include "jit_pattern.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace concordel {

using WideRegex = boost::xpressive::wsregex;

// A pattern compiled for both engines. The Xpressive form decides whether
// the pattern is valid and answers when there is no PCRE2 form or its
// search fails.
struct CompiledPattern {
  explicit CompiledPattern(const std::wstring& pattern);  // throws regex_error
  WideRegex xpressive;
  std::unique_ptr<JitPattern> jit;  // null: Xpressive only
};

// Widens each UTF-16 unit to one wchar_t.
std::wstring WidenUnits(std::u16string_view text);

class CRegexCache {
 public:
  CRegexCache() = default;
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
  const CompiledPattern* Compile(const std::wstring& pattern);

  // The memo of list answers, keyed by (list id, excerpt).
  // Lookup returns false when the pair was never stored.
  bool LookupAnswer(int list_id, std::u16string_view excerpt, bool* answer);
  void StoreAnswer(int list_id, std::u16string_view excerpt, bool answer);

  size_t compiled_count() const { return compiled_.size(); }
  size_t memo_size() const { return memo_.size(); }

 private:
  struct MemoKey {
    int list_id;
    std::u16string excerpt;
  };
  // Looked up by view, so a lookup copies nothing.
  struct MemoKeyView {
    int list_id;
    std::u16string_view excerpt;
  };
  struct MemoHash {
    using is_transparent = void;
    size_t operator()(const MemoKeyView& k) const {
      return std::hash<std::u16string_view>()(k.excerpt) * 31 + static_cast<size_t>(k.list_id);
    }
    size_t operator()(const MemoKey& k) const { return (*this)(MemoKeyView{k.list_id, k.excerpt}); }
  };
  struct MemoEqual {
    using is_transparent = void;
    static MemoKeyView View(const MemoKey& k) { return {k.list_id, k.excerpt}; }
    static MemoKeyView View(const MemoKeyView& k) { return k; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return View(a).list_id == View(b).list_id && View(a).excerpt == View(b).excerpt;
    }
  };

  int next_list_id_ = 0;
  std::unordered_map<std::wstring, std::shared_ptr<const CompiledPattern>> compiled_;
  std::unordered_map<MemoKey, bool, MemoHash, MemoEqual> memo_;
};

}  // namespace concordel
