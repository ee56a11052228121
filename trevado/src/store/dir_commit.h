// Replacing several files of a dictionary directory as one step.
//
// A flush writes every new file whole beside the one it replaces
// ("<name>.tmp-<pid>"), then the commit record "flush.commit" naming each
// pair, then renames the files over the old ones and removes the record. A
// process killed before the record is in place leaves the old files and
// some temporaries; one killed after it leaves the record, and the next load
// or flush of the directory finishes the renames. Both hold an exclusive
// lock on the directory meanwhile, and both remove temporaries of this
// naming whose process is gone. docs/dictionary_files.md has the whole
// scheme.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace double_array_trie {

// An exclusive flock() on the directory for the object's lifetime. Where
// the file system has no such locks the work goes on unlocked (held() is
// false).
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& directory);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// A file written whole under `temporary`, to replace `target`; both are
// plain names inside the directory.
struct StagedFile {
  std::string temporary;
  std::string target;
};

// The temporary name of target for this process: "<target>.tmp-<pid>".
std::string staged_name(const std::string& target);

// Writes bytes to path and syncs it; false (and path removed) on any
// failed write, sync or close.
bool write_synced_file(const std::string& path, std::string_view bytes);

// Commits the staged files of directory (which ends with "/"): 0 when every
// target is replaced and synced. -1 before the commit record is in place
// means nothing changed (the temporaries are removed); -1 after it means
// the next load or flush finishes the replacement.
int commit_staged(const std::string& directory, const std::vector<StagedFile>& files);

// Finishes a committed flush whose renames were cut short, drops a record
// that is not whole, and removes temporaries of this naming left by
// processes that are gone (and this process's own, when `locked`). -1 when
// a committed flush cannot be finished.
int recover_directory(const std::string& directory, bool locked);

// Called at each step of a flush (tests stop the process there).
extern void (*flush_step_for_testing)();

}  // namespace double_array_trie
