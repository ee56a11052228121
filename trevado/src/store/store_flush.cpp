// Saving (flush) and the text listing of a trie (dump).
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "store/datrie_wrapper_imp.h"
#include "store/dir_commit.h"

namespace double_array_trie {
namespace fs = std::filesystem;

// Every file is written whole under a temporary name first and all of them
// replace the old ones in one commit (dir_commit.h), so a failed write or a
// killed process leaves the old dictionary and a finished commit the new
// one, never a trie with the extra strings of another.
int datrie_wrapper_imp::flush() {
  std::error_code ec;
  const fs::path dir(wide_directory_);
  if (!fs::is_directory(dir, ec) && !fs::create_directory(dir, ec)) {
    std::printf("create dir %s failed!\n", wide_directory_.c_str());
    return -1;
  }
  const DirectoryLock lock(wide_directory_);
  // A flush cut short after its commit is finished before this one starts.
  if (recover_directory(wide_directory_, lock.held()) != 0) return -1;
  std::vector<StagedFile> staged;
  const auto give_up = [&] {
    for (const StagedFile& f : staged) std::remove((wide_directory_ + f.temporary).c_str());
    return -1;
  };
  for (int i = 0; i < 256; ++i) {
    if (dirty_[i] != 1) continue;
    auto trie = tries_.find(static_cast<int16_t>(i));
    if (trie == tries_.end()) continue;
    const std::string target = std::to_string(i) + ".trie";
    staged.push_back({staged_name(target), target});
    // A failed write is reported by the trie.
    if (trie_write(*trie->second, wide_directory_ + staged.back().temporary) != 0) return give_up();
    if (flush_step_for_testing != nullptr) flush_step_for_testing();
  }
  staged.push_back({staged_name("ext.txt"), "ext.txt"});
  if (!write_synced_file(wide_directory_ + staged.back().temporary, format_ext_text(extra_strings_)))
    return give_up();
  if (flush_step_for_testing != nullptr) flush_step_for_testing();
  return commit_staged(wide_directory_, staged);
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
