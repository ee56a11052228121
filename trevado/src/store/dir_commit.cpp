#include "store/dir_commit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "regular_file.h"

namespace double_array_trie {
namespace {

constexpr char kRecordName[] = "flush.commit";
constexpr char kTempMark[] = ".tmp-";

void step() {
  if (flush_step_for_testing != nullptr) flush_step_for_testing();
}

bool all_digits(std::string_view text) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The names a flush replaces: "<digits>.trie" and "ext.txt".
bool is_target_name(std::string_view name) {
  if (name == "ext.txt") return true;
  constexpr std::string_view suffix = ".trie";
  return name.size() > suffix.size() && name.ends_with(suffix) &&
         all_digits(name.substr(0, name.size() - suffix.size()));
}

// The pid of a temporary of this naming ("<target or record>.tmp-<pid>"),
// or -1 for any other name.
long temporary_pid(std::string_view name) {
  const std::size_t mark = name.rfind(kTempMark);
  if (mark == name.npos) return -1;
  const std::string_view base = name.substr(0, mark), pid = name.substr(mark + 5);
  if (!all_digits(pid) || (!is_target_name(base) && base != kRecordName)) return -1;
  return std::stol(std::string(pid));
}

bool process_gone(long pid) {
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool sync_directory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::string record_text(const std::vector<StagedFile>& files) {
  std::string text;
  for (const StagedFile& f : files) text += f.temporary + ' ' + f.target + '\n';
  return text + "end\n";
}

// The pairs of a whole record; false for a torn or foreign one.
bool parse_record(std::string_view text, std::vector<StagedFile>& files) {
  constexpr std::string_view end = "end\n";
  if (!text.ends_with(end)) return false;
  text.remove_suffix(end.size());
  while (!text.empty()) {
    const std::size_t line_end = text.find('\n');
    if (line_end == text.npos) return false;
    const std::string_view line = text.substr(0, line_end);
    text.remove_prefix(line_end + 1);
    const std::size_t space = line.find(' ');
    if (space == line.npos) return false;
    StagedFile f{std::string(line.substr(0, space)), std::string(line.substr(space + 1))};
    if (!is_target_name(f.target) || !f.temporary.starts_with(f.target + kTempMark) ||
        temporary_pid(f.temporary) < 0)
      return false;
    files.push_back(std::move(f));
  }
  return true;
}

bool read_small_file(const std::string& path, std::string& text) {
  const int fd = kestrin::OpenRegularFile(path.c_str());
  if (fd < 0) return false;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() > (1u << 20)) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return n == 0;
}

bool is_regular(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void (*flush_step_for_testing)() = nullptr;

DirectoryLock::DirectoryLock(const std::string& directory) {
  fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  int rc;
  while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
  }
  held_ = rc == 0;
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

std::string staged_name(const std::string& target) {
  return target + kTempMark + std::to_string(::getpid());
}

bool write_synced_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

int commit_staged(const std::string& directory, const std::vector<StagedFile>& files) {
  const auto remove_temporaries = [&] {
    for (const StagedFile& f : files) ::unlink((directory + f.temporary).c_str());
  };
  const std::string record = directory + kRecordName;
  const std::string record_temp = staged_name(record);
  if (!write_synced_file(record_temp, record_text(files))) {
    remove_temporaries();
    return -1;
  }
  step();
  if (::rename(record_temp.c_str(), record.c_str()) != 0) {
    ::unlink(record_temp.c_str());
    remove_temporaries();
    return -1;
  }
  if (!sync_directory(directory)) {
    // Not known to be durable: taken back, as if never committed.
    ::unlink(record.c_str());
    remove_temporaries();
    return -1;
  }
  step();
  // Committed: from here a failure leaves the record for the next load.
  for (const StagedFile& f : files) {
    if (::rename((directory + f.temporary).c_str(), (directory + f.target).c_str()) != 0) return -1;
    step();
  }
  if (!sync_directory(directory)) return -1;
  if (::unlink(record.c_str()) != 0) return -1;
  step();
  return sync_directory(directory) ? 0 : -1;
}

int recover_directory(const std::string& directory, bool locked) {
  const std::string record = directory + kRecordName;
  std::string text;
  int result = 0;
  if (read_small_file(record, text)) {
    std::vector<StagedFile> files;
    if (parse_record(text, files)) {
      // A file already renamed has no temporary any more.
      for (const StagedFile& f : files) {
        const std::string temporary = directory + f.temporary;
        if (is_regular(temporary) && ::rename(temporary.c_str(), (directory + f.target).c_str()) != 0)
          result = -1;
      }
      if (result == 0 && !sync_directory(directory)) result = -1;
    }
    // A record that is not whole was never committed.
    if (result == 0 && (::unlink(record.c_str()) != 0 || !sync_directory(directory))) result = -1;
  }
  // The temporaries of a record still in place are the flush itself.
  if (result != 0) return result;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const long pid = temporary_pid(name);
    if (pid < 0) continue;
    if (process_gone(pid) || (locked && pid == ::getpid())) ::unlink((directory + name).c_str());
  }
  return result;
}

}  // namespace double_array_trie
