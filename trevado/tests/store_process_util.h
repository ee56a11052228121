// Helpers for the store tests that run dictionaries in child processes:
// directory snapshots, a child runner and small dictionaries made through
// the exports.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "store_test_util.h"
#include "trevado.h"

namespace double_array_trie::test {

// Every entry of a directory by name: a file's bytes, or what else it is
// (never opened, so a FIFO does not block the test).
using Snapshot = std::map<std::string, std::string>;

inline Snapshot snapshot(const std::string& dir) {
  Snapshot files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink() || !entry.is_regular_file()) {
      files[name] = entry.is_directory() ? "<directory>" : "<not a file>";
    } else {
      files[name] = read_file(entry.path().string());
    }
  }
  return files;
}

// Makes `to` hold copies of the files of `from` and nothing else.
inline void copy_files(const std::string& from, const std::string& to) {
  for (const auto& entry : std::filesystem::directory_iterator(to)) std::filesystem::remove_all(entry.path());
  for (const auto& entry : std::filesystem::directory_iterator(from))
    std::filesystem::copy_file(entry.path(), std::filesystem::path(to) / entry.path().filename());
}

struct ChildResult {
  int status = 0;
  rusage usage{};
  bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// Starts body in a child process whose exit code is body's result. The
// child's standard output goes to /dev/null and its standard error to
// err_path when given. A child still running after 20 s is killed (a call
// that blocks).
inline pid_t start_child(const std::function<int()>& body, const std::string& err_path = "") {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(20);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    if (!err_path.empty()) {
      const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err_fd, 2);
    }
    int code = 100;
    try {
      code = body();
    } catch (...) {
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
  }
  return pid;
}

inline ChildResult wait_child(pid_t pid) {
  ChildResult result;
  ::wait4(pid, &result.status, 0, &result.usage);
  return result;
}

inline ChildResult run_child(const std::function<int()>& body, const std::string& err_path = "") {
  return wait_child(start_child(body, err_path));
}

// Drops the child to the user nobody (65534), who cannot write what root
// made; false when that is not possible.
inline bool become_nobody() {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
         ::setresuid(65534, 65534, 65534) == 0;
}

// A dictionary of `terms` terms "t<i>" with the extra strings "x<i>".
inline void make_dictionary(const std::string& dir, int terms) {
  datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
  ASSERT_EQ(datrie_dict_load(dict), 0);
  for (int i = 0; i < terms; ++i) {
    const std::string term = "t" + std::to_string(i), ext = "x" + std::to_string(i);
    ASSERT_GE(datrie_dict_add(dict, term.c_str(), ext.c_str(), 0), 0);
  }
  ASSERT_EQ(datrie_dict_flush(dict), 0);
  datrie_dict_delete(dict);
}

// Loads dir, adds `terms` new terms "new<i>" with extra strings of
// `ext_bytes` bytes ("<i>yyy...") and flushes: the flush's result.
inline int add_and_flush(const std::string& dir, int terms, std::size_t ext_bytes,
                         const std::function<void()>& before_flush = {}) {
  datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
  if (datrie_dict_load(dict) != 0) return 50;
  for (int i = 0; i < terms; ++i) {
    const std::string term = "new" + std::to_string(i);
    const std::string ext = std::to_string(i) + std::string(ext_bytes, 'y');
    if (datrie_dict_add(dict, term.c_str(), ext.c_str(), 0) < 0) return 51;
  }
  if (before_flush) before_flush();
  const int rc = datrie_dict_flush(dict);
  datrie_dict_delete(dict);
  return rc;
}

// The info of term in dict, or "<absent>".
inline std::string info_of(datrie_dict_t dict, const std::string& term) {
  datrie_exact_result out{};
  return datrie_dict_exactsearch(dict, term.c_str(), &out) == 1 ? std::string(out.info) : "<absent>";
}

// The flush step at which count_step kills the process (1 = the first).
inline int kill_at_step = 0;

inline void count_step() {
  if (--kill_at_step == 0) ::raise(SIGKILL);
}

}  // namespace double_array_trie::test
