// Questions answered from loaded rules. Loading is in rules_reader.cpp.
#include "rules/lang_rules.h"

#include <new>

#include "rules/config_path.h"


namespace concordel {

CLangRules::CLangRules(CRegexCache* cache, int lang_id)
    : cache_(cache), use_global_path_(true), lang_id_(lang_id) {}

CLangRules::CLangRules(CRegexCache* cache, int lang_id, std::u16string rules_path)
    : cache_(cache),
      rules_path_(std::move(rules_path)),
      use_global_path_(false),
      lang_id_(lang_id) {}

namespace {
size_t RuleSlotOf(char16_t symbol, size_t slots) { return (symbol * 40503u >> 7) & (slots - 1); }
}  // namespace

const SymbolRule* CLangRules::FindRule(char16_t symbol) const {
  if (!has_rule_[symbol]) return nullptr;
  if (rules_in_slots_) {
    for (size_t i = RuleSlotOf(symbol, kRuleSlots);; i = (i + 1) & (kRuleSlots - 1)) {
      const RuleSlot& slot = rule_slots_[i];
      if (slot.rule == nullptr) return nullptr;
      if (slot.symbol == symbol) return slot.rule;
    }
  }
  if (selected_ != nullptr) {
    auto found = selected_->rules.find(symbol);
    if (found != selected_->rules.end()) return &found->second;
  }
  if (parent_lang_id_ != -1 && parent_ != nullptr) {
    auto found = parent_->rules.find(symbol);
    if (found != parent_->rules.end()) return &found->second;
  }
  return nullptr;
}

// A stop character by the language's rule or, failing that, its parent's.
void CLangRules::Summarise() {
  last_rule_ = nullptr;
  stop_chars_.reset();
  has_rule_.reset();
  std::fill(std::begin(rule_slots_), std::end(rule_slots_), RuleSlot{});
  rules_in_slots_ = true;
  size_t in_slots = 0;
  for (const LangRuleEntry* entry : {selected_, parent_lang_id_ != -1 ? parent_ : nullptr}) {
    if (entry == nullptr) continue;
    for (const auto& [symbol, rule] : entry->rules) {
      has_rule_.set(symbol);
      if (rule.stop_char) stop_chars_.set(symbol);
      if (!rules_in_slots_) continue;
      size_t i = RuleSlotOf(symbol, kRuleSlots);
      while (rule_slots_[i].rule != nullptr && rule_slots_[i].symbol != symbol) i = (i + 1) & (kRuleSlots - 1);
      if (rule_slots_[i].rule != nullptr) continue;  // the language's own rule comes first
      if (++in_slots * 4 > kRuleSlots * 3) {
        rules_in_slots_ = false;
        continue;
      }
      rule_slots_[i] = {symbol, &rule};
    }
  }
}

void CLangRules::SetExcerpt(std::u16string_view excerpt) {
  wide_valid_ = false;
  try {
    excerpt_.assign(excerpt);
    // Hashed from the caller's text: reading the copy just written would
    // wait for its stores.
    excerpt_key_ = ExcerptKey::Of(excerpt);
    excerpt_key_.text = excerpt_;
  } catch (...) {
    excerpt_.clear();  // out of memory: nothing to judge
  }
}

int CLangRules::Match(int index, bool rear) {
  if (!loaded_ || index < 0 || static_cast<size_t>(index) >= excerpt_.size()) return -1;
  // Prose asks about the same few symbols over and over.
  const char16_t symbol = excerpt_[index];
  if (symbol != last_symbol_ || last_rule_ == nullptr) {
    last_rule_ = FindRule(symbol);
    last_symbol_ = symbol;
  }
  const SymbolRule* rule = last_rule_;
  if (rule == nullptr) return -1;
  const PatternList& must = rear ? rule->rear_must_match : rule->front_must_match;
  const PatternList& must_not = rear ? rule->rear_must_not_match : rule->front_must_not_match;
  if (must.patterns.empty()) return 0;
  try {
    if (!must_not.patterns.empty() && ListMatches(must_not)) return 0;
    return ListMatches(must) ? 1 : 0;
  } catch (...) {
    return 0;  // out of memory in the memo: not accepted
  }
}

// A list matches when one of its patterns is found anywhere in the excerpt.
// Each (list, excerpt) pair is searched once per call; the memo answers
// repeats.
bool CLangRules::ListMatches(const PatternList& list) {
  bool answer = false;
  const CRegexCache::MemoProbe probe = cache_->ProbeAnswer(list.id, excerpt_key_);
  if (probe.found) return probe.answer;
  for (const RulePattern& pattern : list.patterns) {
    if (pattern.compiled == nullptr) continue;
    int found = pattern.compiled->SearchFast(excerpt_);
    if (found < 0) {
      // No PCRE2 form (yet), or its search hit a limit: Xpressive answers.
      if (!wide_valid_) {
        wide_excerpt_.resize(excerpt_.size());
        for (size_t i = 0; i < excerpt_.size(); ++i) wide_excerpt_[i] = excerpt_[i];
        wide_valid_ = true;
      }
      try {
        // A search that spends its steps or its stack is not found.
        found = SearchXpressive(pattern.compiled->xpressive, wide_excerpt_, match_) == 1 ? 1 : 0;
      } catch (...) {
        found = 0;  // out of memory in the matcher: not found either
      }
    }
    if (found == 1) {
      answer = true;
      break;
    }
  }
  try {
    cache_->StoreAnswer(probe, list.id, excerpt_key_, answer);
  } catch (const std::bad_alloc&) {
    // The memo is full: the answer stands, searched again next time.
  }
  return answer;
}

}  // namespace concordel
