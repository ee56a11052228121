#include "store/dir_commit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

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

std::string parent_of(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == path.npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void (*flush_step_for_testing)() = nullptr;
void (*load_step_for_testing)() = nullptr;
std::chrono::milliseconds lock_wait_bound = std::chrono::seconds(10);

bool is_target_name(std::string_view name) {
  if (name == "ext.txt") return true;
  constexpr std::string_view suffix = ".trie";
  return name.size() > suffix.size() && name.ends_with(suffix) &&
         all_digits(name.substr(0, name.size() - suffix.size()));
}

namespace {

// A flush waiting for the exclusive lock marks it with a read lock on the
// directory's first byte (an open-file-description lock, which a directory
// opened for reading can take and which goes with the descriptor): loads
// that see the mark let it go first for a while, or a stream of loads, each
// overlapping the next, would keep it out for good.
bool set_flush_mark(int fd, bool on) {
  struct flock mark {};
  mark.l_type = on ? F_RDLCK : F_UNLCK;
  mark.l_whence = SEEK_SET;
  mark.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &mark) == 0;
}

bool flush_waiting(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_len = 1;
  return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// True when nobody holds the directory's lock at all (fd holds none), so a
// flusher that is running would take it at its next poll.
bool lock_free(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  ::flock(fd, LOCK_UN);
  return true;
}

// How long a load lets waiting flushes go first before it takes its turn.
constexpr auto kYieldToFlush = std::chrono::seconds(1);
// A marked flusher polls at least every 20 ms: a lock free for longer than
// this has a flusher that is not running (stopped, or its process frozen),
// which a load then stops letting go first.
constexpr auto kIdleFlusher = std::chrono::milliseconds(25);
constexpr auto kMaxPause = std::chrono::milliseconds(20);

}  // namespace

DirectoryLock::DirectoryLock(const std::string& directory, Mode mode)
    : directory_(directory), deadline_(std::chrono::steady_clock::now() + lock_wait_bound) {
  fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0) acquire(mode == kShared ? LOCK_SH : LOCK_EX, true, false);
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

bool DirectoryLock::change(Mode mode, bool report) {
  if (fd_ < 0 || (!held_ && !timed_out_)) return true;  // unlocked
  release();
  return acquire(mode == kShared ? LOCK_SH : LOCK_EX, report, false);
}

bool DirectoryLock::try_exclusive() {
  if (fd_ < 0 || (!held_ && !timed_out_)) return true;  // unlocked
  release();
  return acquire(LOCK_EX, false, true);
}

void DirectoryLock::release() {
  held_ = false;
  timed_out_ = false;
  set_flush_mark(fd_, false);
  ::flock(fd_, LOCK_UN);
}

// Polled rather than blocking, so that a process stopped while it holds the
// lock costs the others lock_wait_bound and not their whole life; no signal
// or thread is needed to end the wait. Every wait of one lock ends at the
// one deadline, counted from its making.
bool DirectoryLock::acquire(int operation, bool report, bool once) {
  using Clock = std::chrono::steady_clock;
  auto yield_until = std::min(Clock::now() + kYieldToFlush, deadline_);
  std::optional<Clock::time_point> free_since;  // of a marked lock, probed free since
  if (operation == LOCK_EX && !once) set_flush_mark(fd_, true);
  auto pause = std::chrono::microseconds(500);
  for (;;) {
    bool yield = operation == LOCK_SH && Clock::now() < yield_until && flush_waiting(fd_);
    if (yield && lock_free(fd_)) {
      const auto now = Clock::now();
      if (!free_since) free_since = now;
      if (now - *free_since >= kIdleFlusher) yield_until = now;
      yield = now < yield_until;
    } else {
      free_since.reset();
    }
    if (!yield && ::flock(fd_, operation | LOCK_NB) == 0) {
      held_ = true;
      return true;
    }
    if (!yield && errno == EINTR) continue;
    if (!yield && errno != EWOULDBLOCK) return true;  // no locks here: unlocked, as before
    if (once || Clock::now() >= deadline_) break;
    // Probes of a free lock come close enough together to tell an idle
    // flusher from a running one within a few polls.
    std::this_thread::sleep_for(free_since ? std::min<std::chrono::microseconds>(pause, kIdleFlusher / 2) : pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, kMaxPause);
  }
  set_flush_mark(fd_, false);
  timed_out_ = true;
  if (!report) return false;
  const auto seconds = std::chrono::duration<double>(lock_wait_bound).count();
  std::fprintf(stderr, "trevado: %s is locked by another process; gave up after %g s\n",
               directory_.c_str(), seconds);
  return false;
}

bool make_directory(const std::string& directory) {
  if (::mkdir(directory.c_str(), 0777) == 0) {
    // The new entry in the parent survives a power loss only once synced.
    sync_directory(parent_of(directory));
    return true;
  }
  // Also when another process made it between our look and our mkdir.
  struct stat st {};
  return ::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool may_write_directory(const std::string& directory) {
  return ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool stamp_file(const std::string& path, FileStamp& stamp) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  stamp = {st.st_dev, st.st_ino, st.st_size,
           static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  return true;
}

FileStamps stamp_targets(const std::string& directory,
                         const std::map<std::string, std::string>& pending) {
  FileStamps stamps;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    FileStamp stamp;
    if (is_target_name(name) && stamp_file(directory + name, stamp)) stamps[name] = stamp;
  }
  for (const auto& [target, temporary] : pending) {
    FileStamp stamp;
    if (stamp_file(directory + temporary, stamp)) stamps[target] = stamp;
  }
  return stamps;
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

int commit_staged(const std::string& directory, const std::vector<StagedFile>& files,
                  bool& committed) {
  committed = false;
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
  committed = true;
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

int recover_directory(const std::string& directory, bool locked, bool exclusive) {
  const std::string record = directory + kRecordName;
  std::string text;
  int result = 0;
  if (read_small_file(record, text)) {
    std::vector<StagedFile> files;
    const bool whole = parse_record(text, files);
    // Renaming while others read under their shared locks would hand them
    // a trie with the strings of another.
    if (whole && !exclusive) return 0;
    if (whole) {
      // A file already renamed has no temporary any more.
      for (const StagedFile& f : files) {
        const std::string temporary = directory + f.temporary, target = directory + f.target;
        if (is_regular(temporary) && ::rename(temporary.c_str(), target.c_str()) != 0) {
          std::fprintf(stderr, "trevado: cannot finish the flush recorded in %s: %s -> %s: %s\n",
                       record.c_str(), f.temporary.c_str(), f.target.c_str(), std::strerror(errno));
          result = -1;
        }
      }
      if (result == 0 && !sync_directory(directory)) result = -1;
    }
    // A record that is not whole was never committed.
    if (result == 0 && (::unlink(record.c_str()) != 0 || !sync_directory(directory))) {
      if (whole)
        std::fprintf(stderr, "trevado: cannot remove %s: %s\n", record.c_str(), std::strerror(errno));
      result = -1;
    }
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

std::optional<std::map<std::string, std::string>> pending_files(const std::string& directory) {
  std::string text;
  std::vector<StagedFile> files;
  if (!read_small_file(directory + kRecordName, text) || !parse_record(text, files)) return {};
  std::map<std::string, std::string> pending;
  for (const StagedFile& f : files) {
    if (is_regular(directory + f.temporary)) pending[f.target] = f.temporary;
  }
  return pending;
}

}  // namespace double_array_trie
