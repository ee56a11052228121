#include "regex_cache.h"

namespace concordel {

std::wstring WidenUnits(std::u16string_view text) {
  std::wstring wide(text.size(), L'\0');
  for (size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<wchar_t>(text[i]);
  return wide;
}

const WideRegex* CRegexCache::Compile(const std::wstring& pattern) {
  auto found = compiled_.find(pattern);
  if (found != compiled_.end()) return found->second.get();
  // Throws regex_error before anything is stored for a bad pattern.
  auto regex = std::make_unique<WideRegex>(WideRegex::compile(pattern));
  const WideRegex* result = regex.get();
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
