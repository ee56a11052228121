// Adding terms, importing term-pair files and removing extra strings.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "regular_file.h"
#include "store/datrie_wrapper_imp.h"
#include "store/normalize.h"
#include "store/term_pairs.h"

namespace double_array_trie {

int datrie_wrapper_imp::add(const char* term, const char* ext, int reserved) {
  (void)reserved;
  if (term == nullptr) return -1;
  std::string key(term);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const int16_t t = get_trie_id(key);
  auto& trie = tries_[t];
  if (!trie) trie = new_trie();

  int32_t v = key.empty() ? -1 : trie_find(*trie, key);
  if (v < 0) {
    if (is_over_maxsize()) {
      std::printf("over largesize!\n");
      return -1;
    }
    if (key.empty()) return -1;
    int32_t& next = next_values_[t];  // 0 in a store that was never loaded
    v = next;
    trie_insert(*trie, key, v);
    dirty_[static_cast<uint16_t>(t) & 0xFF] = 1;
    next = v + 1;
  }
  if (ext != nullptr) {
    std::vector<std::string>& strings = extra_strings_[v];
    if (std::find(strings.begin(), strings.end(), ext) == strings.end()) attach(v, ext);
  }
  return v;
}

int datrie_wrapper_imp::import(const char* path) {
  if (path == nullptr) return -1;
  // Only a regular file: a directory holds no lines, and a FIFO would block.
  const int fd = kestrin::OpenRegularFile(path);
  std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "rb");
  if (file == nullptr) {
    if (fd >= 0) ::close(fd);
    std::printf("%s不存在！\n", path);
    return -1;
  }
  // Closed also when an add runs out of memory and the import fails.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
  // Adds one side and attaches the other, as read, to its value.
  auto add_side = [this](std::string_view side, std::string_view partner) {
    if (side.empty()) return;
    const std::string key = normalize_utf8(side);
    const int v = add(key.c_str(), nullptr, 0);
    if (v < 0) {
      std::printf("add_term:%s failed!", key.c_str());
      return;
    }
    attach(v, partner);
  };
  read_term_pairs(file, [&](std::string_view left, std::string_view right) {
    add_side(left, right);
    add_side(right, left);
  });
  return 0;
}

int datrie_wrapper_imp::delete_extra_string(const char* term, const char* ext) {
  if (term == nullptr || ext == nullptr) return -1;
  auto trie = tries_.find(0);
  if (trie == tries_.end()) return -1;
  const int32_t v = *term ? trie_find(*trie->second, term) : -1;
  if (v < 0) return 0;
  auto strings = extra_strings_.find(v);
  if (strings == extra_strings_.end()) return 0;
  if (std::erase(strings->second, std::string_view(ext)) > 0) ++string_edits_;
  if (strings->second.empty()) extra_strings_.erase(strings);
  return 0;
}

}  // namespace double_array_trie
