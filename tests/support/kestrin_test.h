// Helpers every test program may use: a temporary directory, whole-file
// reads and writes, a bounded wait for a condition, captured standard
// output, and environment variables restored when the test ends.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kestrin::test {

// A fresh directory under /tmp (mkdtemp), removed with everything in it when
// the object goes. A directory that cannot be made ends the test program: a
// test must never go on with an empty path.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "kestrin_test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::string& str() const { return str_; }
  // The path of name inside the directory.
  std::string file(std::string_view name) const;

 private:
  std::filesystem::path path_;
  std::string str_;
};

// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Replaces the file with bytes (creating it). False when it cannot be written.
bool WriteFile(const std::string& path, std::string_view bytes);

// Calls done() until it gives true or bound has passed, pausing step between
// calls; true when done() gave true. For a negative check, wait on what must
// have happened first, then look once.
bool Eventually(const std::function<bool()>& done,
                std::chrono::milliseconds bound = std::chrono::seconds(10),
                std::chrono::milliseconds step = std::chrono::milliseconds(1));

// Runs body with standard output captured; returns what it printed.
template <typename Body>
std::string CapturedStdout(Body&& body) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

// Sets (or, given no value, removes) an environment variable for the life of
// the object, then puts back what was there before.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace kestrin::test
