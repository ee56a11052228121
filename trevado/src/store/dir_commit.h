// Replacing several files of a dictionary directory as one step.
//
// A flush writes every new file whole beside the one it replaces
// ("<name>.tmp-<pid>"), then the commit record "flush.commit" naming each
// pair, then renames the files over the old ones and removes the record. A
// process killed before the record is in place leaves the old files and
// some temporaries; one killed after it leaves the record, and the next load
// or flush of the directory that may write it finishes the renames; one
// that may not reads the files the record names in place of their targets.
// A flush holds an exclusive lock on the directory, a load a shared one,
// and each waits for it a bounded time. docs/dictionary_files.md has the
// whole scheme.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace double_array_trie {

// How long a load or flush waits for the directory's lock: 10 s.
extern std::chrono::milliseconds lock_wait_bound;

// A flock() on the directory for the object's lifetime, shared or
// exclusive. All its waits end lock_wait_bound after it was made, so a call
// that changes its lock still waits that long at most. Where the file
// system has no such locks (or the directory cannot be opened) the work
// goes on unlocked: held() is false and timed_out() too.
class DirectoryLock {
 public:
  enum Mode { kShared, kExclusive };
  DirectoryLock(const std::string& directory, Mode mode);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  // Turns the lock into one of the other mode; it is not held in between,
  // so what was read under it must be read again. False when the wait timed
  // out (nothing is held then), reported on standard error when `report`.
  bool change(Mode mode, bool report = true);
  // Tries once, without waiting, to turn the lock into the exclusive one;
  // false (not reported, nothing held) when another process holds it.
  bool try_exclusive();
  bool held() const { return held_; }
  // The wait ran out: reported on standard error, the call must fail.
  bool timed_out() const { return timed_out_; }

 private:
  bool acquire(int operation, bool report, bool once);
  void release();

  std::string directory_;
  std::chrono::steady_clock::time_point deadline_;
  int fd_ = -1;
  bool held_ = false;
  bool timed_out_ = false;
};

// Makes directory (and syncs its parent) unless it is there already, also
// when another process made it a moment ago. False when it cannot be made
// or is not a directory.
bool make_directory(const std::string& directory);

// True when this process may create, rename and remove files in directory.
bool may_write_directory(const std::string& directory);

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
// means nothing changed (the temporaries are removed, committed is false);
// -1 after it (committed is true) means the next load or flush finishes the
// replacement.
int commit_staged(const std::string& directory, const std::vector<StagedFile>& files,
                  bool& committed);

// Finishes a committed flush whose renames were cut short, drops a record
// that is not whole, and removes temporaries of this naming left by
// processes that are gone (and this process's own, when `locked`). Renames
// only with an exclusive lock: under a shared one (`exclusive` false) a
// whole record is left alone. -1 (reported on standard error) when a
// committed flush cannot be finished.
int recover_directory(const std::string& directory, bool locked, bool exclusive);

// The files a whole record in directory names whose temporaries are still
// there: target name -> temporary name, what a load reads in place of the
// target. Nothing without a whole record.
std::optional<std::map<std::string, std::string>> pending_files(const std::string& directory);

// True for the names a flush writes: "<digits>.trie" and "ext.txt".
bool is_target_name(std::string_view name);

// What identifies one version of a file: a flush writes a new file and
// renames it into place, so another flush's file differs in these.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamps of the target names in directory, the temporaries of `pending`
// standing for their targets; an absent name has no entry.
using FileStamps = std::map<std::string, FileStamp>;
FileStamps stamp_targets(const std::string& directory,
                         const std::map<std::string, std::string>& pending);
// The stamp of path; false when there is nothing under that name.
bool stamp_file(const std::string& path, FileStamp& stamp);

// Called at each step of a flush, and once in a load while it holds the
// lock (tests stop the process there).
extern void (*flush_step_for_testing)();
extern void (*load_step_for_testing)();

}  // namespace double_array_trie
