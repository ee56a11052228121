// One dictionary directory shared by several processes and handles: making
// it at once, locks held by a stopped process, readers that cannot write,
// names that are not files, two handles flushing, and what is synced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "datrie/da.h"
#include "store/dir_commit.h"
#include "store_process_util.h"
#include "store_test_util.h"
#include "trevado.h"

namespace {

using namespace double_array_trie::test;
namespace fs = std::filesystem;

// The paths fsync() was called on, in order, while the log is on. Every
// fsync of this program comes here (the library is linked in statically).
std::vector<std::string>* fsync_log = nullptr;

}  // namespace

extern "C" int fsync(int fd) {
  if (fsync_log != nullptr) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    fsync_log->push_back(n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "?");
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

std::string dead_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return std::to_string(pid);
}

// Regression: of two processes meeting a missing directory, the one that
// lost the race to make it got -1 ("create dir ... failed!").
TEST(StoreSharedDirectory, TwoProcessesMakingItAtOnceBothSucceed) {
  const struct {
    const char* what;
    bool first_flushes, second_flushes;
  } pairs[] = {{"load and load", false, false},
               {"flush and flush", true, true},
               {"load and flush", false, true}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.what);
    int failed_rounds = 0;
    for (int round = 0; round < 40; ++round) {
      ScratchDir scratch;
      const std::string dir = scratch.file("dict");
      int go[2];
      ASSERT_EQ(::pipe(go), 0);
      // A flush with a term to write (one with nothing makes no directory);
      // of two such, the second finds the first's dictionary and is
      // refused as a handle that never loaded it.
      const auto racer = [&](bool flushes) {
        return start_child([&] {
          datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
          if (flushes) datrie_dict_add(dict, "term", nullptr, 0);
          char c;
          if (::read(go[0], &c, 1) != 1) return 2;
          const int rc = flushes ? datrie_dict_flush(dict) : datrie_dict_load(dict);
          datrie_dict_delete(dict);
          return rc == 0 || (flushes && rc == TREVADO_STALE) ? 0 : 1;
        });
      };
      const pid_t a = racer(pair.first_flushes), b = racer(pair.second_flushes);
      ASSERT_EQ(::write(go[1], "gg", 2), 2);
      const ChildResult ra = wait_child(a), rb = wait_child(b);
      ::close(go[0]);
      ::close(go[1]);
      failed_rounds += !ra.exited(0) || !rb.exited(0);
      EXPECT_TRUE(fs::is_directory(dir));
    }
    EXPECT_EQ(failed_rounds, 0);
  }
}

// Regression: the trie temporary was only msync'ed (its size is metadata
// that need not be written), and a directory a flush made was not synced
// into its parent.
TEST(StoreSharedDirectory, FlushSyncsTheTrieBeforeTheRecordAndTheParentOfANewDirectory) {
  ScratchDir scratch;
  const std::string dir = scratch.file("dict");
  std::vector<std::string> log;
  datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
  datrie_dict_add(dict, "a", "x", 0);
  fsync_log = &log;
  const int rc = datrie_dict_flush(dict);
  fsync_log = nullptr;
  datrie_dict_delete(dict);
  ASSERT_EQ(rc, 0);
  const std::string pid = std::to_string(::getpid());
  const auto position = [&](const std::string& path) {
    return std::find(log.begin(), log.end(), path) - log.begin();
  };
  const auto end = static_cast<std::ptrdiff_t>(log.size());
  EXPECT_LT(position(scratch.str()), end);
  EXPECT_LT(position(dir + "/0.trie.tmp-" + pid), position(dir + "/flush.commit.tmp-" + pid));
  EXPECT_LT(position(dir + "/flush.commit.tmp-" + pid), end);
}

// A child that stops itself (SIGSTOP) at its first step under the lock.
void stop_once() {
  static bool stopped = false;
  if (!stopped) {
    stopped = true;
    ::raise(SIGSTOP);
  }
}

pid_t start_stopped(const std::function<int()>& body) {
  const pid_t pid = start_child(body);
  int status = 0;
  ::waitpid(pid, &status, WUNTRACED);
  EXPECT_TRUE(WIFSTOPPED(status)) << status;
  return pid;
}

// A child's load or flush of dir with the lock wait bounded by `bound`:
// exits with 0 when the call gave `expected`.
int call_in_child(const std::string& dir, bool flush, int expected, std::chrono::milliseconds bound,
                  const std::string& err_path) {
  return run_child(
             [&] {
               double_array_trie::lock_wait_bound = bound;
               datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
               int rc = datrie_dict_load(dict);
               if (flush && rc == 0) {
                 datrie_dict_add(dict, "other", nullptr, 0);
                 rc = datrie_dict_flush(dict);
               }
               datrie_dict_delete(dict);
               return rc == expected ? 0 : 1;
             },
             err_path)
      .status;
}

// A dictionary of 10 terms, and a file for the standard error of children.
struct SharedDictionary {
  ScratchDir scratch;
  std::string dir = scratch.file("dict"), err = scratch.file("stderr");
  SharedDictionary() {
    fs::create_directory(dir);
    make_dictionary(dir, 10);
  }
};

// A child stopped under the lock: a loader holding the shared one, a
// flusher of 5 new terms the exclusive one.
pid_t stopped_loader(const std::string& dir) {
  return start_stopped([&] {
    double_array_trie::load_step_for_testing = &stop_once;
    datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
    return datrie_dict_load(dict);
  });
}

pid_t stopped_flusher(const std::string& dir) {
  return start_stopped([&] {
    double_array_trie::flush_step_for_testing = &stop_once;
    return add_and_flush(dir, 5, 1);
  });
}

// Lets a stopped flusher of dir go on; its flush then gets through.
void continue_flusher(pid_t flusher, const std::string& dir) {
  ::kill(flusher, SIGCONT);
  EXPECT_TRUE(wait_child(flusher).exited(0));
  datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
  EXPECT_EQ(datrie_dict_load(dict), 0);
  EXPECT_EQ(info_of(dict, "new4"), "4y\n");
  datrie_dict_delete(dict);
}

// Regression: a flusher stopped under the lock (Ctrl-Z, a debugger) held
// every load of the directory in every other process for as long.
TEST(StoreDirectoryLock, StoppedFlusherHoldsOthersUpForTheBoundOnly) {
  const SharedDictionary shared;
  const std::string &dir = shared.dir, &err = shared.err;
  const pid_t flusher = stopped_flusher(dir);
  // The load waits its whole 10 s here; the flush a shorter bound.
  EXPECT_EQ(call_in_child(dir, false, -1, std::chrono::seconds(10), err), 0);
  EXPECT_NE(read_file(err).find("trevado: " + dir + "/ is locked by another process; gave up after 10 s"),
            std::string::npos)
      << read_file(err);
  EXPECT_EQ(call_in_child(dir, true, -1, std::chrono::milliseconds(200), err), 0);
  EXPECT_NE(read_file(err).find(dir), std::string::npos) << read_file(err);
  continue_flusher(flusher, dir);
}

// Regression: a stopped loader held up loads as well as flushes.
TEST(StoreDirectoryLock, StoppedLoaderHoldsUpOnlyFlushesAndForTheBoundOnly) {
  const SharedDictionary shared;
  const std::string &dir = shared.dir, &err = shared.err;
  const pid_t loader = stopped_loader(dir);
  // Readers share the lock: no wait at all.
  EXPECT_EQ(call_in_child(dir, false, 0, std::chrono::milliseconds(0), err), 0);
  EXPECT_EQ(call_in_child(dir, true, -1, std::chrono::milliseconds(200), err), 0);
  EXPECT_NE(read_file(err).find("trevado: " + dir + "/ is locked by another process"), std::string::npos)
      << read_file(err);
  ::kill(loader, SIGCONT);
  EXPECT_TRUE(wait_child(loader).exited(0));
  EXPECT_EQ(call_in_child(dir, true, 0, std::chrono::milliseconds(0), err), 0);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Waits (up to 5 s) until a flush of dir marks that it waits for the lock.
bool wait_for_flush_mark(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool marked = false;
  for (int i = 0; fd >= 0 && !marked && i < 5000; ++i) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_len = 1;
    marked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    if (!marked) ::usleep(1000);
  }
  if (fd >= 0) ::close(fd);
  return marked;
}

// Regression: a flusher stopped while it waited for the lock kept its mark,
// and every load in every other process let it go first for 1 s, call
// after call, for as long as it stayed stopped.
TEST(StoreDirectoryLock, FlusherStoppedWhileWaitingDoesNotSlowLoads) {
  const SharedDictionary shared;
  const std::string& dir = shared.dir;
  // A reader holds the shared lock, so the flusher has to wait.
  const pid_t reader = stopped_loader(dir);
  const pid_t flusher = start_child([&] { return add_and_flush(dir, 5, 1); });
  ASSERT_TRUE(wait_for_flush_mark(dir));
  ::kill(flusher, SIGSTOP);
  int status = 0;
  ::waitpid(flusher, &status, WUNTRACED);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  ::kill(reader, SIGCONT);
  EXPECT_TRUE(wait_child(reader).exited(0));
  for (int load = 0; load < 4; ++load) {
    SCOPED_TRACE("load " + std::to_string(load));
    const auto start = std::chrono::steady_clock::now();
    datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
    EXPECT_EQ(datrie_dict_load(dict), 0);
    EXPECT_LT(seconds_since(start), 0.5);
    EXPECT_EQ(info_of(dict, "t9"), "x9\n");
    datrie_dict_delete(dict);
  }
  continue_flusher(flusher, dir);  // which then gets its lock
}

// Regression: each change of a lock waited the whole bound again, so a load
// that changed its lock could wait three bounds.
TEST(StoreDirectoryLock, ChangesOfALockWaitWithinTheFirstBound) {
  const SharedDictionary shared;
  const pid_t flusher = stopped_flusher(shared.dir);
  const auto bound = double_array_trie::lock_wait_bound;
  double_array_trie::lock_wait_bound = std::chrono::milliseconds(300);
  {
    using double_array_trie::DirectoryLock;
    DirectoryLock lock(shared.dir + "/", DirectoryLock::kShared);
    EXPECT_TRUE(lock.timed_out());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(lock.change(DirectoryLock::kShared, false));
    EXPECT_FALSE(lock.try_exclusive());
    EXPECT_LT(seconds_since(start), 0.15);
  }
  double_array_trie::lock_wait_bound = bound;
  continue_flusher(flusher, shared.dir);
}

// A dictionary of 100 terms (the old one) and a flush of 10 more, killed at
// a step of the caller's choice (4: committed, nothing renamed yet; 5: the
// trie renamed; 2: not committed).
struct KilledFlush {
  ScratchDir scratch;
  std::string dir = scratch.file("dict");

  explicit KilledFlush(int step) {
    fs::create_directory(dir);
    make_dictionary(dir, 100);
    const ChildResult child = run_child([&] {
      kill_at_step = step;
      double_array_trie::flush_step_for_testing = &count_step;
      return add_and_flush(dir, 10, 1);
    });
    EXPECT_TRUE(WIFSIGNALED(child.status)) << child.status;
    // nobody may reach the directory and read its files, not write it.
    fs::permissions(scratch.path(), fs::perms(0755));
    fs::permissions(dir, fs::perms(0555));
  }
  ~KilledFlush() { fs::permissions(dir, fs::perms(0755)); }
};

// What a load of dir by nobody finds ("new" / "old" / a failure), and then
// whether a flush by nobody fails; the directory must stay as it was.
std::string load_as_nobody(const std::string& dir, const std::string& err) {
  const Snapshot before = snapshot(dir);
  const ChildResult child = run_child(
      [&] {
        if (!become_nobody()) return 77;
        datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
        if (datrie_dict_load(dict) != 0) return 1;
        const std::string old_term = info_of(dict, "t99"), new_term = info_of(dict, "new9");
        const bool flush_failed = datrie_dict_add(dict, "mine", nullptr, 0) >= 0 &&
                                  datrie_dict_flush(dict) == -1;
        datrie_dict_delete(dict);
        if (!flush_failed) return 2;
        if (old_term != "x99\n") return 3;
        if (new_term == "9y\n") return 10;
        return new_term == "<absent>" ? 11 : 4;
      },
      err);
  EXPECT_EQ(snapshot(dir), before);
  if (child.exited(77)) return "skip";
  if (child.exited(10)) return "new";
  if (child.exited(11)) return "old";
  return "failed " + std::to_string(child.status) + ": " + read_file(err);
}

// Regression: a reader that may not write held its shared lock (stopped),
// and a writer's load that would finish the record waited its whole bound
// for the exclusive lock. It reads the record in place at once instead.
TEST(StoreReadOnlyDirectory, StoppedReaderDoesNotKeepAWriterFromLoading) {
  KilledFlush killed(4);
  const pid_t reader = start_stopped([&] {
    if (!become_nobody()) return 77;
    double_array_trie::load_step_for_testing = &stop_once;
    datrie_dict_t dict = datrie_dict_create(-1, killed.dir.c_str());
    return datrie_dict_load(dict);
  });
  fs::permissions(killed.dir, fs::perms(0755));
  const ChildResult writer = run_child([&] {
    const auto start = std::chrono::steady_clock::now();
    datrie_dict_t dict = datrie_dict_create(-1, killed.dir.c_str());
    const bool ok = datrie_dict_load(dict) == 0 && info_of(dict, "new9") == "9y\n" &&
                    info_of(dict, "t99") == "x99\n";
    datrie_dict_delete(dict);
    if (!ok) return 1;
    return seconds_since(start) < 2 ? 0 : 2;
  });
  ::kill(reader, SIGCONT);
  const ChildResult read = wait_child(reader);
  if (read.exited(77)) GTEST_SKIP() << "cannot become the user nobody here";
  EXPECT_TRUE(read.exited(0)) << read.status;
  EXPECT_TRUE(writer.exited(0)) << writer.status;
  EXPECT_TRUE(fs::exists(killed.dir + "/flush.commit"));  // finished by the next writer
}

// Regression: after a flush killed past its commit, a process that could not
// write the directory got -1 from every load until a writer came.
TEST(StoreReadOnlyDirectory, ReaderReadsACommittedFlushInPlace) {
  const struct {
    int step;
    const char* outcome;
  } cases[] = {{4, "new"}, {5, "new"}, {2, "old"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("killed at step " + std::to_string(c.step));
    KilledFlush killed(c.step);
    const std::string outcome = load_as_nobody(killed.dir, killed.scratch.file("stderr"));
    if (outcome == "skip") GTEST_SKIP() << "cannot become the user nobody here";
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(fs::exists(killed.dir + "/flush.commit"), c.step > 3);
    // A writer finishes the record, to the same dictionary.
    fs::permissions(killed.dir, fs::perms(0755));
    datrie_dict_t dict = datrie_dict_create(-1, killed.dir.c_str());
    EXPECT_EQ(datrie_dict_load(dict), 0);
    EXPECT_EQ(info_of(dict, "new9"), c.step > 3 ? "9y\n" : "<absent>");
    datrie_dict_delete(dict);
    EXPECT_FALSE(fs::exists(killed.dir + "/flush.commit"));
  }
}

TEST(StoreReadOnlyDirectory, TornForeignOrIncompleteRecordsAreReadAsFarAsTheyGo) {
  const std::string dead = dead_pid();
  const std::string trie_temp = "0.trie.tmp-" + dead, ext_temp = "ext.txt.tmp-" + dead;
  const std::string both = trie_temp + " 0.trie\n" + ext_temp + " ext.txt\n";
  const struct {
    const char* what;
    std::string record;
    bool trie_temp_left;
    const char* outcome;
  } cases[] = {
      {"torn", both, true, "old"},
      {"foreign", "notes.tmp-" + dead + " notes\nend\n", true, "old"},
      {"whole", both + "end\n", true, "new"},
      // Where a temporary is missing, the file itself: the old trie here.
      {"whole, trie temporary missing", both + "end\n", false, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The temporaries of a flush from 100 terms to 110, as a killed
    // process left them.
    ScratchDir scratch, newer;
    const std::string dir = scratch.file("dict");
    fs::create_directory(dir);
    make_dictionary(dir, 100);
    copy_files(dir, newer.str());
    ASSERT_EQ(add_and_flush(newer.str(), 10, 1), 0);
    if (c.trie_temp_left) fs::copy_file(newer.file("0.trie"), dir + "/" + trie_temp);
    fs::copy_file(newer.file("ext.txt"), dir + "/" + ext_temp);
    write_file(dir + "/flush.commit", c.record);
    fs::permissions(scratch.path(), fs::perms(0755));
    fs::permissions(dir, fs::perms(0555));
    const std::string outcome = load_as_nobody(dir, scratch.file("stderr"));
    fs::permissions(dir, fs::perms(0755));
    if (outcome == "skip") GTEST_SKIP() << "cannot become the user nobody here";
    EXPECT_EQ(outcome, c.outcome);
  }
}

// Regression: a flush with nothing to write still made a missing directory,
// waited for the exclusive lock and finished a record first, so it failed
// behind a stopped reader and in a read-only directory.
TEST(StoreNothingToFlush, ReturnsZeroAtOnceAndLeavesTheDirectoryAlone) {
  {
    SCOPED_TRACE("missing directory");
    ScratchDir scratch;
    const std::string dir = scratch.file("none");
    datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
    EXPECT_EQ(datrie_dict_flush(dict), 0);
    datrie_dict_delete(dict);
    EXPECT_FALSE(fs::exists(dir));
  }
  {
    SCOPED_TRACE("a stopped reader holds the lock");
    const SharedDictionary shared;
    const pid_t reader = stopped_loader(shared.dir);
    const ChildResult flusher = run_child([&] {
      datrie_dict_t dict = datrie_dict_create(-1, shared.dir.c_str());
      if (datrie_dict_load(dict) != 0) return 1;
      const auto start = std::chrono::steady_clock::now();
      const int rc = datrie_dict_flush(dict);
      datrie_dict_delete(dict);
      if (rc != 0) return 2;
      return seconds_since(start) < 0.5 ? 0 : 3;
    }, shared.err);
    ::kill(reader, SIGCONT);
    EXPECT_TRUE(wait_child(reader).exited(0));
    EXPECT_TRUE(flusher.exited(0)) << flusher.status << read_file(shared.err);
  }
  {
    SCOPED_TRACE("read-only directory with a record");
    KilledFlush killed(4);
    const Snapshot before = snapshot(killed.dir);
    const ChildResult child = run_child([&] {
      if (!become_nobody()) return 77;
      datrie_dict_t dict = datrie_dict_create(-1, killed.dir.c_str());
      if (datrie_dict_load(dict) != 0) return 1;
      const int rc = datrie_dict_flush(dict);
      datrie_dict_delete(dict);
      return rc == 0 ? 0 : 2;
    }, killed.scratch.file("stderr"));
    if (child.exited(77)) GTEST_SKIP() << "cannot become the user nobody here";
    EXPECT_TRUE(child.exited(0)) << child.status << read_file(killed.scratch.file("stderr"));
    EXPECT_EQ(snapshot(killed.dir), before);
  }
}

// Regression: with a directory where ext.txt (or 0.trie) belongs, a flush
// committed, its rename failed, and no load or flush worked from then on.
TEST(StoreFlushTargets, NameThatIsNotAFileIsRefusedBeforeTheCommit) {
  const struct {
    const char* name;
    bool fifo;
  } cases[] = {{"ext.txt", false}, {"0.trie", false}, {"ext.txt", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.fifo ? " (FIFO)" : ""));
    ScratchDir scratch;
    const std::string dir = scratch.file("dict"), err = scratch.file("stderr");
    fs::create_directory(dir);
    write_file(dir + "/ext.txt", "1 kept\r\n");
    fs::remove(dir + "/" + c.name);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo((dir + "/" + c.name).c_str(), 0644), 0);
    } else {
      fs::create_directory(dir + "/" + c.name);
    }
    const Snapshot before = snapshot(dir);
    const ChildResult child = run_child(
        [&] {
          datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
          if (datrie_dict_load(dict) != 0) return 1;
          datrie_dict_add(dict, "new", "n", 0);
          const int rc = datrie_dict_flush(dict);
          datrie_dict_delete(dict);
          return rc == -1 ? 0 : 2;
        },
        err);
    EXPECT_TRUE(child.exited(0)) << child.status;
    EXPECT_NE(read_file(err).find(dir + "/" + c.name + " is not a regular file"), std::string::npos)
        << read_file(err);
    EXPECT_EQ(snapshot(dir), before);
    datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
    EXPECT_EQ(datrie_dict_load(dict), 0);
    datrie_dict_delete(dict);
  }
}

// A record whose renames cannot all be made (here ext.txt is a directory)
// leaves a dictionary that still loads, what it can of the new one.
TEST(StoreFlushTargets, RecordThatCannotBeFinishedStillLoads) {
  const std::string dead = dead_pid();
  ScratchDir scratch;
  const std::string dir = scratch.file("dict"), err = scratch.file("stderr");
  fs::create_directory(dir);
  datrie::da trie;
  trie.update("fresh", 5, 1);
  ASSERT_EQ(trie.save(dir + "/0.trie.tmp-" + dead), 0);
  write_file(dir + "/ext.txt.tmp-" + dead, "1 new\r\n");
  fs::create_directory(dir + "/ext.txt");
  write_file(dir + "/flush.commit",
             "0.trie.tmp-" + dead + " 0.trie\next.txt.tmp-" + dead + " ext.txt\nend\n");
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE("load " + std::to_string(load));
    const ChildResult child = run_child(
        [&] {
          datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
          const bool ok = datrie_dict_load(dict) == 0 && info_of(dict, "fresh") == "new\n";
          datrie_dict_delete(dict);
          return ok ? 0 : 1;
        },
        err);
    EXPECT_TRUE(child.exited(0)) << child.status;
    EXPECT_NE(read_file(err).find("trevado: cannot finish the flush recorded in " + dir +
                                  "/flush.commit: ext.txt.tmp-" + dead + " -> ext.txt"),
              std::string::npos)
        << read_file(err);
  }
  EXPECT_TRUE(fs::is_regular_file(dir + "/0.trie"));  // what could be finished was
}

// Regression: of two handles that loaded one directory, the second to flush
// wrote its memory over what the first had saved ("beta" was lost).
TEST(StoreTwoHandles, FlushOverAnotherHandlesSaveIsRefused) {
  ScratchDir scratch;
  make_dictionary(scratch.str(), 10);
  datrie_dict_t a = datrie_dict_create(-1, scratch.str().c_str());
  datrie_dict_t b = datrie_dict_create(-1, scratch.str().c_str());
  ASSERT_EQ(datrie_dict_load(a), 0);
  ASSERT_EQ(datrie_dict_load(b), 0);
  datrie_dict_add(b, "beta", "b-ext", 0);
  ASSERT_EQ(datrie_dict_flush(b), 0);
  const Snapshot saved = snapshot(scratch.str());
  EXPECT_EQ(datrie_dict_flush(a), 0);  // nothing changed: nothing written
  EXPECT_EQ(snapshot(scratch.str()), saved);
  datrie_dict_add(a, "alpha", "a-ext", 0);
  EXPECT_EQ(datrie_dict_flush(a), TREVADO_STALE);
  EXPECT_EQ(datrie_dict_flush(a), TREVADO_STALE);  // until it loads again
  datrie_del_extinfo(b, "beta", "b-ext");
  datrie_dict_add(b, "beta", "b-ext2", 0);
  EXPECT_EQ(datrie_dict_flush(b), 0);  // b's own save is what b replaces
  datrie_dict_delete(a);
  datrie_dict_delete(b);

  // A handle that never loaded would drop the dictionary there.
  datrie_dict_t fresh = datrie_dict_create(-1, scratch.str().c_str());
  datrie_dict_add(fresh, "gamma", nullptr, 0);
  EXPECT_EQ(datrie_dict_flush(fresh), TREVADO_STALE);
  datrie_dict_delete(fresh);

  // Loading again and repeating the change is how the refused flush goes on.
  a = datrie_dict_create(-1, scratch.str().c_str());
  ASSERT_EQ(datrie_dict_load(a), 0);
  EXPECT_EQ(info_of(a, "beta"), "b-ext2\n");
  EXPECT_EQ(info_of(a, "alpha"), "<absent>");
  datrie_dict_add(a, "alpha", "a-ext", 0);
  EXPECT_EQ(datrie_dict_flush(a), 0);
  datrie_dict_delete(a);
  a = datrie_dict_create(-1, scratch.str().c_str());
  ASSERT_EQ(datrie_dict_load(a), 0);
  EXPECT_EQ(info_of(a, "beta"), "b-ext2\n");
  EXPECT_EQ(info_of(a, "alpha"), "a-ext\n");
  EXPECT_EQ(info_of(a, "t9"), "x9\n");
  datrie_dict_delete(a);
}

TEST(StoreTwoHandles, TwoProcessesDoNotLoseEachOthersTerms) {
  ScratchDir scratch;
  make_dictionary(scratch.str(), 10);
  int loaded[2], go[2];
  ASSERT_EQ(::pipe(loaded), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t a = start_child([&] {
    datrie_dict_t dict = datrie_dict_create(-1, scratch.str().c_str());
    if (datrie_dict_load(dict) != 0) return 1;
    char c;
    if (::write(loaded[1], "l", 1) != 1 || ::read(go[0], &c, 1) != 1) return 2;
    datrie_dict_add(dict, "alpha", "a-ext", 0);
    const int rc = datrie_dict_flush(dict);
    datrie_dict_delete(dict);
    return rc == TREVADO_STALE ? 0 : 3;
  });
  char c;
  ASSERT_EQ(::read(loaded[0], &c, 1), 1);
  datrie_dict_t b = datrie_dict_create(-1, scratch.str().c_str());
  ASSERT_EQ(datrie_dict_load(b), 0);
  datrie_dict_add(b, "beta", "b-ext", 0);
  ASSERT_EQ(datrie_dict_flush(b), 0);
  datrie_dict_delete(b);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  EXPECT_TRUE(wait_child(a).exited(0));
  for (int fd : {loaded[0], loaded[1], go[0], go[1]}) ::close(fd);
  b = datrie_dict_create(-1, scratch.str().c_str());
  ASSERT_EQ(datrie_dict_load(b), 0);
  EXPECT_EQ(info_of(b, "beta"), "b-ext\n");
  datrie_dict_delete(b);
}

}  // namespace
