// The sentence-boundary rules of one language, read from word_info.cfg.
//
// word_info.cfg (docs/word_info_format.md) lists per language the punctuation
// characters that may end a sentence and, for each, patterns that keep the
// character inside the text. CLangRules reads the element of one language
// and of its parent, and answers the scanner's two questions: is a unit a
// stop character, and do the rules of a symbol accept the current excerpt.
// A rules object is loaded once and read-only afterwards apart from its
// excerpt. No exception leaves the class.
#pragma once

#include "rules/regex_cache.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace concordel {

// Results of the rules file reader (LastReadResult).
enum RulesReadResult : int {
  kRulesRead = 0,               // read; entries loaded
  kRulesCannotOpen = -1,        // the file cannot be opened or read
  kRulesEmpty = -2,             // the file is empty
  kRulesNoMemory = -3,          // the read buffer cannot be allocated
  kRulesBadJson = -4,           // not JSON, or the root is not an array
  kRulesNoLangId = -1001,       // an element without "lang_id"
  kRulesNoSymbolList = -1002,   // a loaded element without "symbol_rule_list"
  kRulesSymbolListNotArray = -1004,  // its "symbol_rule_list" is not an array
  kRulesBadPattern = -1005,     // a "reg_exp" that does not compile
};

struct RulePattern {
  std::wstring reg_exp;               // widened from the file's UTF-8
  const CompiledPattern* compiled = nullptr;  // owned by the CRegexCache
};

// One pattern list: its call-wide id and its patterns in file order.
struct PatternList {
  int id = -1;
  std::vector<RulePattern> patterns;
};

struct SymbolRule {
  bool stop_char = false;
  PatternList rear_must_match;
  PatternList rear_must_not_match;
  PatternList front_must_match;
  PatternList front_must_not_match;
};

struct LangRuleEntry {
  int lang_id = 0;
  int parent_lang_id = -1;  // the parent known when the element was read
  std::map<char16_t, SymbolRule> rules;
};

// A set of UTF-16 units that is cheap to make and to empty: a rules object
// is made on every call and its symbols are few, in a few 256-unit pages. A
// page without a member shares the empty block; only the blocks in use are
// ever written or read.
class SymbolSet {
 public:
  SymbolSet() { reset(); }
  SymbolSet(const SymbolSet&) = delete;
  SymbolSet& operator=(const SymbolSet&) = delete;

  void reset() {
    std::fill(std::begin(page_), std::end(page_), uint16_t{0});
    std::fill(std::begin(blocks_[0]), std::end(blocks_[0]), uint64_t{0});
    used_ = 1;
  }
  void set(char16_t unit) {
    uint16_t& block = page_[unit >> 8];
    if (block == 0) {
      block = used_++;
      std::fill(std::begin(blocks_[block]), std::end(blocks_[block]), uint64_t{0});
    }
    blocks_[block][(unit >> 6) & 3] |= uint64_t{1} << (unit & 63);
  }
  bool operator[](char16_t unit) const {
    return (blocks_[page_[unit >> 8]][(unit >> 6) & 3] >> (unit & 63)) & 1;
  }

 private:
  uint16_t page_[256];
  uint64_t blocks_[257][4];  // the empty block, then one per page at most
  uint16_t used_ = 1;
};

// A successful read kept for later loads of the same bytes (rules_reader.cpp).
struct SharedRules;

class CLangRules {
 public:
  // Reads the process-wide rules path (config_path.h) when loading.
  CLangRules(CRegexCache* cache, int lang_id);
  // Reads rules_path instead; for tests and tools.
  CLangRules(CRegexCache* cache, int lang_id, std::u16string rules_path);
  CLangRules(const CLangRules&) = delete;
  CLangRules& operator=(const CLangRules&) = delete;

  // Reads the file. False when the reader fails (LastReadResult < 0) or the
  // file has no element for the language; then every question answers "no".
  bool Load();
  bool loaded() const { return loaded_; }

  // True when the language's rule for ch, or else its parent's, marks ch as
  // a stop character.
  bool IsStopChar(char16_t ch) const { return stop_chars_[ch]; }

  // Whether the language or its parent has a rule for symbol: when not,
  // Match answers -1 whatever the excerpt.
  bool HasRule(char16_t symbol) const { return has_rule_[symbol]; }

  // The text that the next Match judges. Copied.
  void SetExcerpt(std::u16string_view excerpt);
  const std::u16string& excerpt() const { return excerpt_; }

  // Judges the symbol at excerpt()[index] by its rear lists (rear true) or
  // its front lists: -1 no rule for the symbol in the language or its
  // parent; 1 the rule accepts (the symbol belongs to the text around it);
  // 0 it does not. An index outside the excerpt gives -1.
  int Match(int index, bool rear);

  int lang_id() const { return lang_id_; }
  int parent_lang_id() const { return parent_lang_id_; }
  const LangRuleEntry* selected() const { return selected_; }
  const LangRuleEntry* parent() const { return parent_; }
  const std::map<int, LangRuleEntry>& entries() const { return *entries_view_; }

  // Outcome of the last Load: the reader's result, the JSON error code and
  // byte offset, and the error text ("Error: ErrorCode= ..., Near: ...").
  int LastReadResult() const { return read_result_; }
  int ErrorCode() const { return error_code_; }
  size_t ErrorOffset() const { return error_offset_; }
  const std::string& ErrorText() const { return error_text_; }

 private:
  int ReadFile();
  // Takes the rules of an earlier read of the same bytes, as a fresh read
  // would give them to this call's cache.
  void TakeKept(const std::shared_ptr<const SharedRules>& kept, int first_id);
  void Summarise();
  const SymbolRule* FindRule(char16_t symbol) const;
  bool ListMatches(const PatternList& list);

  CRegexCache* cache_;
  std::u16string rules_path_;
  bool use_global_path_;
  int lang_id_;
  int parent_lang_id_ = -1;
  const LangRuleEntry* selected_ = nullptr;
  const LangRuleEntry* parent_ = nullptr;
  // Summaries of the two entries, filled by Load: the scanner asks about
  // every edge symbol and every one-character token.
  SymbolSet stop_chars_;
  SymbolSet has_rule_;
  // The rule Match found last, for its symbol; null when none is known.
  char16_t last_symbol_ = 0;
  const SymbolRule* last_rule_ = nullptr;
  // The rule of each symbol that has one, the language's before its
  // parent's, filled by Summarise (open addressing on the unit, at most
  // three quarters full); when there are more, FindRule asks the maps.
  struct RuleSlot {
    char16_t symbol = 0;
    const SymbolRule* rule = nullptr;  // null: free
  };
  static constexpr size_t kRuleSlots = 128;
  RuleSlot rule_slots_[kRuleSlots];
  bool rules_in_slots_ = false;
  std::map<int, LangRuleEntry> entries_;  // own: a failed read, or ids moved
  // A successful read is shared with later loads of the same bytes, read-only.
  std::shared_ptr<const SharedRules> shared_;
  const std::map<int, LangRuleEntry>* entries_view_ = &entries_;
  bool loaded_ = false;
  int read_result_ = kRulesRead;
  int error_code_ = 0;
  size_t error_offset_ = 0;
  std::string error_text_;
  std::u16string excerpt_;
  std::wstring wide_excerpt_;  // widened lazily, once per excerpt
  bool wide_valid_ = false;
  // Hashed once per excerpt, in SetExcerpt. When that fails the excerpt is
  // left empty, so Match answers before any search reads the key.
  ExcerptKey excerpt_key_{};
  // Reused by every search: a fresh one would allocate its stack each time.
  WideMatch match_;
};

}  // namespace concordel
