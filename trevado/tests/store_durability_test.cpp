// Flushes that fail or are killed, files that are not files or are too big,
// and memory that runs out: each leaves the caller running and a dictionary
// that loads as the old one or the new one, whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "datrie/da.h"
#include "store/dir_commit.h"
#include "store_process_util.h"
#include "store_test_util.h"
#include "trevado.h"

namespace {

using double_array_trie::test::add_and_flush;
using double_array_trie::test::ChildResult;
using double_array_trie::test::copy_files;
using double_array_trie::test::count_step;
using double_array_trie::test::kill_at_step;
using double_array_trie::test::make_dictionary;
using double_array_trie::test::read_file;
using double_array_trie::test::run_child;
using double_array_trie::test::ScratchDir;
using double_array_trie::test::Snapshot;
using double_array_trie::test::snapshot;
using double_array_trie::test::write_file;
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedMemory = true;  // the sanitizers need the address space
#else
constexpr bool kSanitizedMemory = false;
#endif
#ifdef NDEBUG
constexpr bool kSlowBuild = kSanitizedMemory;
#else
constexpr bool kSlowBuild = true;
#endif

// The dictionary files of a directory after a load, which finishes or drops
// whatever a killed flush left.
Snapshot loaded_files(const std::string& dir) {
  datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
  EXPECT_EQ(datrie_dict_load(dict), 0);
  datrie_dict_delete(dict);
  return snapshot(dir);
}

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

void limit_file_size(rlim_t bytes) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Regression: a flush whose write failed (EFBIG, as ENOSPC would) returned 0
// although the new terms were not on disk.
TEST(StoreFlushFailure, FailedWriteReturnsMinusOneAndKeepsTheOldFiles) {
  ScratchDir scratch;
  make_dictionary(scratch.str(), 200);
  const Snapshot before = snapshot(scratch.str());
  const std::size_t old_trie = before.at("0.trie").size();
  const struct {
    const char* what;
    int terms;
    std::size_t ext_bytes;
    rlim_t limit;
  } cases[] = {
      {"the new trie does not fit", 3000, 1, old_trie + 4096},
      // 3000 new terms take about 100 KB of trie; ext.txt takes 3 MB.
      {"ext.txt does not fit", 3000, 1000, 1 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildResult child = run_child([&] {
      return add_and_flush(scratch.str(), c.terms, c.ext_bytes, [&] {
               ignore_file_size_signal();
               limit_file_size(c.limit);
             }) == -1
                 ? 0
                 : 1;
    });
    EXPECT_TRUE(child.exited(0)) << child.status;
    EXPECT_EQ(snapshot(scratch.str()), before);
  }
}

TEST(StoreFlushFailure, FullFileSystemReturnsMinusOneAndKeepsTheOldFiles) {
  ScratchDir scratch;
  const std::string mount_point = scratch.file("small");
  fs::create_directory(mount_point);
  const std::string dir = mount_point + "/dict";
  // The mount lives in the child's own mount namespace and goes with it.
  const ChildResult child = run_child([&] {
    if (::unshare(CLONE_NEWNS) != 0) return 77;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    if (::mount("kestrin_small", mount_point.c_str(), "tmpfs", 0, "size=512k") != 0) return 77;
    fs::create_directory(dir);
    make_dictionary(dir, 200);
    if (testing::Test::HasFailure()) return 2;
    const Snapshot before = snapshot(dir);
    const int rc = add_and_flush(dir, 20000, 1, [&] {
      // Fill what is left.
      std::FILE* filler = std::fopen((mount_point + "/filler").c_str(), "wb");
      const std::string block(4096, 'f');
      while (filler != nullptr && std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
             std::fflush(filler) == 0) {
      }
      if (filler != nullptr) std::fclose(filler);
    });
    if (rc != -1) return 3;
    return snapshot(dir) == before ? 0 : 4;
  });
  if (child.exited(77)) GTEST_SKIP() << "cannot mount a small file system here";
  EXPECT_TRUE(child.exited(0)) << child.status;
}

// The expected files of the old and the new dictionary of the kill tests.
struct OldAndNew {
  ScratchDir old_dir, new_dir;
  Snapshot old_files, new_files;
  // Smaller where every step is slower: the kills still land anywhere.
  static constexpr int kOldTerms = kSlowBuild ? 4000 : 20000;
  static constexpr int kNewTerms = kSlowBuild ? 1000 : 5000;

  OldAndNew() {
    make_dictionary(old_dir.str(), kOldTerms);
    old_files = snapshot(old_dir.str());
    copy_files(old_dir.str(), new_dir.str());
    EXPECT_EQ(add_and_flush(new_dir.str(), kNewTerms, 8), 0);
    new_files = snapshot(new_dir.str());
    EXPECT_NE(old_files.at("0.trie"), new_files.at("0.trie"));
    EXPECT_NE(old_files.at("ext.txt"), new_files.at("ext.txt"));
  }

  // "old", "new", or what the directory holds instead.
  std::string which(const Snapshot& files) const {
    if (files == old_files) return "old";
    if (files == new_files) return "new";
    std::string names = "torn:";
    for (const auto& [name, bytes] : files) {
      names += " " + name + (old_files.count(name) && old_files.at(name) == bytes ? "(old)" : "") +
               (new_files.count(name) && new_files.at(name) == bytes ? "(new)" : "");
    }
    return names;
  }
};

// Regression: a process killed between the replacement of 0.trie and that
// of ext.txt left new terms without their extra strings. Here the flush is
// stopped at each of its steps in turn.
TEST(StoreFlushKilled, AtEveryStepLoadsAsOldOrNew) {
  OldAndNew expected;
  ScratchDir work;
  bool finished = false;
  int outcomes_new = 0;
  for (int step = 1; !finished && step < 50; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    copy_files(expected.old_dir.str(), work.str());
    const ChildResult child = run_child([&] {
      kill_at_step = step;
      double_array_trie::flush_step_for_testing = &count_step;
      return add_and_flush(work.str(), OldAndNew::kNewTerms, 8);
    });
    finished = child.exited(0);
    ASSERT_TRUE(finished || (WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL))
        << child.status;
    const std::string outcome = expected.which(loaded_files(work.str()));
    EXPECT_TRUE(outcome == "old" || outcome == "new") << outcome;
    outcomes_new += outcome == "new";
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(outcomes_new, 1);  // killed after the commit, finished by the load
}

TEST(StoreFlushKilled, AtRandomTimesLoadsAsOldOrNew) {
  OldAndNew expected;
  ScratchDir work;
  // How long a flush takes here, from the moment it starts.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const auto start_child = [&] {
    copy_files(expected.old_dir.str(), work.str());
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(::open("/dev/null", O_WRONLY), 1);
      const int rc = add_and_flush(work.str(), OldAndNew::kNewTerms, 8,
                                   [&] { (void)!::write(ready[1], "s", 1); });
      ::_exit(rc == 0 ? 0 : 1);
    }
    char c;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    return pid;
  };
  int status = 0;
  const pid_t first = start_child();
  const auto t0 = std::chrono::steady_clock::now();
  ::waitpid(first, &status, 0);
  const auto flush_us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::mt19937 random(28);
  std::uniform_int_distribution<long> delay(0, flush_us + flush_us / 5);
  std::map<std::string, int> outcomes;
  constexpr int kKills = kSlowBuild ? 40 : 60;
  for (int i = 0; i < kKills; ++i) {
    const pid_t pid = start_child();
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ++outcomes[expected.which(loaded_files(work.str()))];
  }
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(outcomes["old"] + outcomes["new"], kKills);
  for (const auto& [outcome, count] : outcomes) {
    if (outcome != "old" && outcome != "new") ADD_FAILURE() << count << " x " << outcome;
  }
}

pid_t dead_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// Regression: every kill during a trie write left its temporary file for
// good.
TEST(StoreTemporaries, LoadAndFlushRemoveOnlyStaleOnesOfTheirOwnNaming) {
  const std::string dead = std::to_string(dead_pid());
  const struct {
    std::string name;
    bool removed;
  } files[] = {
      {"0.trie.tmp-" + dead, true},
      {"12.trie.tmp-" + dead, true},
      {"ext.txt.tmp-" + dead, true},
      {"flush.commit.tmp-" + dead, true},
      {"0.trie.tmp-1", false},  // a live process
      {"0.trie.tmp-x" + dead, false},
      {"notes.tmp-" + dead, false},
      {"0.trie.bak.tmp-" + dead, false},
      {"ext.txt.tmp", false},
  };
  for (bool by_flush : {false, true}) {
    SCOPED_TRACE(by_flush ? "flush" : "load");
    ScratchDir scratch;
    for (const auto& f : files) write_file(scratch.file(f.name), "stale");
    datrie_dict_t dict = datrie_dict_create(-1, scratch.str().c_str());
    if (by_flush) {
      // One with something to write: a flush with nothing does not look.
      datrie_dict_add(dict, "term", nullptr, 0);
      EXPECT_EQ(datrie_dict_flush(dict), 0);
    } else {
      EXPECT_EQ(datrie_dict_load(dict), 0);
    }
    datrie_dict_delete(dict);
    for (const auto& f : files) EXPECT_EQ(fs::exists(scratch.file(f.name)), !f.removed) << f.name;
  }
}

TEST(StoreCommitRecord, LoadFinishesAWholeRecordAndDropsATornOne) {
  const std::string dead = std::to_string(dead_pid());
  const std::string staged = "0.trie.tmp-" + dead;
  datrie::da fresh;
  ScratchDir scratch;
  ASSERT_EQ(fresh.save(scratch.file("fresh")), 0);
  const std::string new_trie = read_file(scratch.file("fresh"));
  fs::remove(scratch.file("fresh"));
  const struct {
    const char* what;
    std::string record;
    bool replaced;
  } cases[] = {
      {"whole", staged + " 0.trie\nend\n", true},
      {"torn", staged + " 0.trie\n", false},
      {"foreign target", "notes.tmp-" + dead + " notes\nend\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_file(dir.file("ext.txt"), "1 old\r\n");
    write_file(dir.file(staged), new_trie);
    write_file(dir.file("notes.tmp-" + dead), "n");
    write_file(dir.file("flush.commit"), c.record);
    datrie_dict_t dict = datrie_dict_create(-1, dir.str().c_str());
    EXPECT_EQ(datrie_dict_load(dict), 0);
    datrie_dict_delete(dict);
    EXPECT_FALSE(fs::exists(dir.file("flush.commit")));
    EXPECT_FALSE(fs::exists(dir.file(staged)));
    EXPECT_EQ(fs::exists(dir.file("0.trie")), c.replaced);
    EXPECT_TRUE(fs::exists(dir.file("notes.tmp-" + dead)));
    EXPECT_EQ(read_file(dir.file("ext.txt")), "1 old\r\n");
  }
}

// Regression: a FIFO in place of a dictionary file blocked the call in
// open() for good (the child is killed after 20 s).
TEST(StoreOpenFiles, FifosAreNotOpened) {
  const struct {
    const char* fifo;
    int load;  // result of load; the import of the FIFO itself is -1
  } cases[] = {{"0.trie", -1}, {"0.ext", 0}, {"ext.txt", 0}, {"pairs.txt", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fifo);
    ScratchDir scratch;
    ASSERT_EQ(::mkfifo(scratch.file(c.fifo).c_str(), 0644), 0);
    const ChildResult child = run_child([&] {
      datrie_dict_t dict = datrie_dict_create(-1, scratch.str().c_str());
      if (datrie_dict_load(dict) != c.load) return 1;
      if (datrie_dict_import(dict, scratch.file(c.fifo).c_str()) != -1) return 2;
      datrie_dict_delete(dict);
      return 0;
    });
    EXPECT_TRUE(child.exited(0)) << child.status;
  }
}

// A node array whose first block is valid, followed by a hole.
void write_sparse_trie(const std::string& path, off_t bytes) {
  datrie::da trie;
  trie.update("a", 1, 1);
  ASSERT_EQ(trie.save(path), 0);
  ASSERT_EQ(::truncate(path.c_str(), bytes), 0);
}

// An .ext file declaring a 1 GiB offset table that is all hole, and no
// record.
void write_sparse_ext(const std::string& path) {
  const uint32_t size1 = (1u << 30) - 8;
  write_file(path, std::string(reinterpret_cast<const char*>(&size1), 4));
  ASSERT_EQ(::truncate(path.c_str(), off_t{size1} + 8), 0);
}

// Regression: a sparse 2 GB 0.trie (or .ext) was copied whole (with the
// mapping, 4 GB of resident memory) before it was refused or read.
TEST(StoreOpenFiles, SparseFilesCostLittle) {
  const struct {
    const char* name;
    int load;
  } cases[] = {{"0.trie", -1}, {"0.ext", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    if (c.load == -1) {
      write_sparse_trie(scratch.file(c.name), off_t{1} << 30);
    } else {
      write_sparse_ext(scratch.file(c.name));
    }
    const std::string err = scratch.file("stderr");
    const ChildResult child = run_child(
        [&] {
          // What the child brings from the parent is not counted.
          rusage before{}, after{};
          ::getrusage(RUSAGE_SELF, &before);
          datrie_dict_t dict = datrie_dict_create(-1, scratch.str().c_str());
          const int rc = datrie_dict_load(dict);
          datrie_dict_delete(dict);
          ::getrusage(RUSAGE_SELF, &after);
          const long grown_kb = after.ru_maxrss - before.ru_maxrss;
          std::fprintf(stderr, "resident memory grew by %ld KB\n", grown_kb);
          if (rc != c.load) return 1;
          // AddressSanitizer writes the shadow of the whole allocation, an
          // eighth of its size; the copy of a whole file would be 1 GiB.
          return grown_kb < (kSanitizedMemory ? 256 : 64) * 1024 ? 0 : 2;
        },
        err);
    EXPECT_TRUE(child.exited(0)) << child.status << ": " << read_file(err);
  }
}

// Address space now in use plus `extra` bytes.
void limit_address_space(std::size_t extra) {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm != nullptr) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  rlimit limit{};
  ::getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = pages * static_cast<unsigned long>(::sysconf(_SC_PAGESIZE)) + extra;
  ::setrlimit(RLIMIT_AS, &limit);
}

// Regression: an allocation that failed while opening or growing a trie
// ended the calling process (exit 1).
TEST(StoreMemory, FailedAllocationFailsTheCallOnly) {
  if (kSanitizedMemory) GTEST_SKIP() << "an address-space limit stops the sanitizer itself";
  ScratchDir scratch;
  const std::string err = scratch.file("stderr");
  const std::string dict_dir = scratch.file("dict");
  fs::create_directory(dict_dir);
  write_sparse_trie(dict_dir + "/0.trie", off_t{3} << 30);
  const struct {
    const char* what;
    std::function<int()> body;
    const char* message;
  } cases[] = {
      {"open",
       [&] {
         limit_address_space(std::size_t{4} << 30);  // room for the mapping, not the copy
         datrie_dict_t dict = datrie_dict_create(-1, dict_dir.c_str());
         return datrie_dict_load(dict) == -1 ? 0 : 1;
       },
       "memory allocation failed\n"},
      {"add",
       [&] {
         datrie_dict_t dict = datrie_dict_create(-1, "");
         limit_address_space(std::size_t{64} << 20);
         int i = 0;
         for (; i < 50'000'000; ++i) {
           const std::string term = "term" + std::to_string(i);
           if (datrie_dict_add(dict, term.c_str(), nullptr, 0) < 0) break;
         }
         if (i == 50'000'000 || i < 1000) return 1;
         // The terms added before are all there, and adding goes on once
         // memory is back.
         datrie_exact_result out;
         for (int j = 0; j < i; j += 997) {
           const std::string term = "term" + std::to_string(j);
           if (datrie_dict_exactsearch(dict, term.c_str(), &out) != 1 || out.id != j) return 2;
         }
         limit_address_space(std::size_t{1} << 30);
         return datrie_dict_add(dict, "after", nullptr, 0) == i ? 0 : 3;
       },
       "memory reallocation failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildResult child = run_child(c.body, err);
    EXPECT_TRUE(child.exited(0)) << child.status;
    const std::string messages = read_file(err);
    EXPECT_NE(messages.find("datrie: "), std::string::npos) << messages;
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
  }
}

}  // namespace
