// Saving (flush) and the text listing of a trie (dump).
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "store/datrie_wrapper_imp.h"

namespace double_array_trie {
namespace fs = std::filesystem;

void datrie_wrapper_imp::flush() {
  std::error_code ec;
  const fs::path dir(wide_directory_);
  if (!fs::is_directory(dir, ec) && !fs::create_directory(dir, ec)) {
    std::printf("create dir %s failed!\n", wide_directory_.c_str());
    return;
  }
  for (int i = 0; i < 256; ++i) {
    if (dirty_[i] != 1) continue;
    auto trie = tries_.find(static_cast<int16_t>(i));
    if (trie == tries_.end()) continue;
    // A failed save is reported by the trie; the others are still written.
    trie_save(*trie->second, wide_directory_ + std::to_string(i) + ".trie");
  }
  // Through a temporary file, so a crash mid-flush never leaves the
  // dictionary without its extra strings.
  replace_file_atomically(wide_directory_ + "ext.txt", format_ext_text(extra_strings_));
}

int datrie_wrapper_imp::dump(int16_t number, const char* path) {
  auto it = tries_.find(number);
  if (it == tries_.end()) {
    std::printf("have no %d.trie!\n", static_cast<int>(static_cast<uint16_t>(number)));
    return -1;
  }
  Trie& trie = *it->second;
  const std::vector<KeyHit> keys = trie_dump(trie);
  std::FILE* out = stdout;
  if (path != nullptr) {
    out = std::fopen(path, "w");
    if (out == nullptr) {
      std::printf("open %s failed!\n", path);
      return -1;
    }
  }
  for (const KeyHit& key : keys) {
    const std::string bytes = trie_key_at(trie, key.node, key.length);
    std::fprintf(out, "id:%lu\tlen:%lu\tterm:%s\n", static_cast<unsigned long>(key.node),
                 static_cast<unsigned long>(key.length), bytes.c_str());
  }
  if (out != stdout) {
    std::fclose(out);
  } else {
    std::fflush(stdout);
  }
  return static_cast<int>(keys.size());
}

}  // namespace double_array_trie
