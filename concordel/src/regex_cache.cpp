#include "regex_cache.h"

namespace concordel {

std::wstring WidenUnits(std::u16string_view text) {
  std::wstring wide(text.size(), L'\0');
  for (size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<wchar_t>(text[i]);
  return wide;
}

CompiledPattern::CompiledPattern(const std::wstring& pattern)
    : xpressive(WideRegex::compile(pattern)), jit(JitPattern::Compile(pattern)) {}

namespace {

// Expressions compiled on this thread, by pattern text. Emptied when it
// grows past kMaxStored (rules files with ever new patterns); caches that
// hold an expression keep it alive.
constexpr size_t kMaxStored = 512;

std::unordered_map<std::wstring, std::shared_ptr<const CompiledPattern>>& ThreadStore() {
  thread_local std::unordered_map<std::wstring, std::shared_ptr<const CompiledPattern>> store;
  return store;
}

}  // namespace

const CompiledPattern* CRegexCache::Compile(const std::wstring& pattern) {
  auto found = compiled_.find(pattern);
  if (found != compiled_.end()) return found->second.get();
  auto& store = ThreadStore();
  auto stored = store.find(pattern);
  std::shared_ptr<const CompiledPattern> regex;
  if (stored != store.end()) {
    regex = stored->second;
  } else {
    // Throws regex_error before anything is stored for a bad pattern.
    regex = std::make_shared<const CompiledPattern>(pattern);
    if (store.size() >= kMaxStored) store.clear();
    store.emplace(pattern, regex);
  }
  const CompiledPattern* result = regex.get();
  compiled_.emplace(pattern, std::move(regex));
  return result;
}

bool CRegexCache::LookupAnswer(int list_id, std::u16string_view excerpt, bool* answer) {
  auto found = memo_.find(MemoKeyView{list_id, excerpt});
  if (found == memo_.end()) return false;
  *answer = found->second;
  return true;
}

void CRegexCache::StoreAnswer(int list_id, std::u16string_view excerpt, bool answer) {
  memo_.insert_or_assign(MemoKey{list_id, std::u16string(excerpt)}, answer);
}

}  // namespace concordel
