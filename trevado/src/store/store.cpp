// Construction and the small shared operations of the store.
#include <cstdio>
#include <cstring>

#include "store/datrie_wrapper_imp.h"

namespace double_array_trie {

datrie_wrapper_imp::datrie_wrapper_imp(int maxsize, std::string directory)
    : maxsize_(maxsize), directory_(std::move(directory)) {
  // File names are narrow strings on this platform; only the separator is added.
  wide_directory_ = directory_;
  // The trailing slash lets later code append file names directly, so "dict" becomes "dict/"; an
  // empty directory stays empty and names then resolve against the working directory.
  if (!wide_directory_.empty() && wide_directory_.back() != '/') wide_directory_ += '/';
}

datrie_wrapper_imp::~datrie_wrapper_imp() = default;

int32_t datrie_wrapper_imp::find_term(std::string_view key) const {
  auto it = tries_.find(get_trie_id(key));
  // A key that is empty, or whose trie number has no trie, is not found; -1 marks that.
  if (it == tries_.end() || key.empty()) return -1;
  return trie_find(*it->second, key);
}

int datrie_wrapper_imp::get_extinfo(int16_t t, int32_t v, char* info) const {
  auto it = extinfos_.find(t);
  if (it == extinfos_.end()) return -1;
  const char* record = it->second->record_of(v);
  if (record == nullptr) return -1;
  // info must have room for kExtRecordSize bytes.
  std::memcpy(info, record, kExtRecordSize);
  return 0;
}

bool datrie_wrapper_imp::is_over_maxsize() const {
  uint32_t total = 0;
  for (const auto& entry : tries_) {
    // Each node is counted as 8 bytes, so 1000 nodes make 8000; the store is full once this sum
    // reaches maxsize_.
    total += static_cast<uint32_t>(trie_node_count(*entry.second) * 8);
  }
  if (total < static_cast<uint32_t>(maxsize_)) return false;
  std::printf("over largesize,totalsize:%ld, maxsize:%ld\n", static_cast<long>(total),
              static_cast<long>(maxsize_));
  return true;
}

}  // namespace double_array_trie
