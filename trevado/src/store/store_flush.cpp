// Saving (flush) and the text listing of a trie (dump).
#include <sys/stat.h>

#include <cstdio>

#include "store/datrie_wrapper_imp.h"
#include "store/dir_commit.h"

namespace double_array_trie {

namespace {

// A name that is taken by something other than a file (a directory there
// would fail the rename after the commit) is refused before anything is
// written. A symbolic link is replaced, as rename does.
bool target_is_free(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return true;
  std::fprintf(stderr, "trevado: %s is not a regular file; nothing written\n", path.c_str());
  return false;
}

}  // namespace

void datrie_wrapper_imp::remember_saved(FileStamps stamps) {
  saved_stamps_ = std::move(stamps);
  saved_next_values_ = next_values_;
  saved_string_edits_ = string_edits_;
  seen_directory_ = true;
}

// Every file is written whole under a temporary name first and all of them
// replace the old ones in one commit (dir_commit.h), so a failed write or a
// killed process leaves the old dictionary and a finished commit the new
// one, never a trie with the extra strings of another.
int datrie_wrapper_imp::flush() {
  // The tries that got new terms since the last load or flush.
  std::vector<int> changed;
  for (int i = 0; i < 256; ++i) {
    if (dirty_[i] != 1) continue;
    const auto trie = tries_.find(static_cast<int16_t>(i));
    const auto next = next_values_.find(static_cast<int16_t>(i));
    const auto saved = saved_next_values_.find(static_cast<int16_t>(i));
    if (trie == tries_.end() || next == next_values_.end()) continue;
    if (saved == saved_next_values_.end() || saved->second != next->second) changed.push_back(i);
  }
  // Nothing to write is told from memory: no directory is made, no lock
  // waited for and no record finished, so it succeeds wherever it is.
  if (!wide_directory_.empty() && changed.empty() && string_edits_ == saved_string_edits_) return 0;

  if (!make_directory(wide_directory_)) {
    std::printf("create dir %s failed!\n", wide_directory_.c_str());
    return -1;
  }
  const DirectoryLock lock(wide_directory_, DirectoryLock::kExclusive);
  if (lock.timed_out()) return -1;
  // A flush cut short after its commit is finished before this one starts.
  if (recover_directory(wide_directory_, lock.held(), true) != 0) return -1;

  std::vector<StagedFile> staged;
  for (int i : changed) {
    const std::string target = std::to_string(i) + ".trie";
    staged.push_back({staged_name(target), target});
  }
  staged.push_back({staged_name("ext.txt"), "ext.txt"});
  // Another handle's flush since this one loaded would be lost under ours.
  const FileStamps now = stamp_targets(wide_directory_, {});
  for (const StagedFile& f : staged) {
    const auto was = saved_stamps_.find(f.target);
    const auto is = now.find(f.target);
    const bool same = was == saved_stamps_.end() ? is == now.end()
                                                 : is != now.end() && is->second == was->second;
    if (!same) {
      std::fprintf(stderr,
                   "trevado: %s%s was saved by another flush since this handle loaded the "
                   "directory (or it never loaded it); nothing written\n",
                   wide_directory_.c_str(), f.target.c_str());
      return TREVADO_STALE;
    }
  }
  for (const StagedFile& f : staged) {
    if (!target_is_free(wide_directory_ + f.target)) return -1;
  }

  const auto give_up = [&] {
    for (const StagedFile& f : staged) std::remove((wide_directory_ + f.temporary).c_str());
    return -1;
  };
  for (std::size_t k = 0; k < changed.size(); ++k) {
    // A failed write is reported by the trie.
    if (trie_write(*tries_.at(static_cast<int16_t>(changed[k])), wide_directory_ + staged[k].temporary) != 0)
      return give_up();
    if (flush_step_for_testing != nullptr) flush_step_for_testing();
  }
  if (!write_synced_file(wide_directory_ + staged.back().temporary, format_ext_text(extra_strings_)))
    return give_up();
  if (flush_step_for_testing != nullptr) flush_step_for_testing();
  // The renames keep each file's identity, so the temporaries' stamps are
  // what the directory holds once the commit is finished.
  FileStamps saved = now;
  for (const StagedFile& f : staged) {
    if (!stamp_file(wide_directory_ + f.temporary, saved[f.target])) return give_up();
  }
  bool committed = false;
  const int result = commit_staged(wide_directory_, staged, committed);
  if (committed) remember_saved(std::move(saved));
  return result;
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
