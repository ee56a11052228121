#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <csignal>

#include "instance/SingleInstance.h"

namespace fs = std::filesystem;
using kestrin::platform::SingleInstanceLock;
using Result = SingleInstanceLock::Result;

namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/instance_test_XXXXXX";
    FDir = ::mkdtemp(tmpl);
    ::setenv("XDG_RUNTIME_DIR", FDir.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(FDir); }
  std::string FDir;
};

// What a freshly forked process gets for the lock.
Result ResultInChild(const std::string& aName) {
  pid_t pid = ::fork();
  if (pid == 0) {
    SingleInstanceLock lock(aName);
    ::_exit(static_cast<int>(lock.GetResult()));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return static_cast<Result>(WEXITSTATUS(status));
}

TEST_F(SingleInstanceTest, SecondHolderIsToldItIsAlreadyHeld) {
  SingleInstanceLock first("Kestrin互动翻译平台");
  ASSERT_EQ(first.GetResult(), Result::Acquired) << first.Error();
  EXPECT_EQ(first.FilePath(), FDir + "/kestrin/Kestrin互动翻译平台.lock");
  EXPECT_EQ(ResultInChild("Kestrin互动翻译平台"), Result::AlreadyHeld);
  EXPECT_EQ(ResultInChild("another name"), Result::Acquired);
}

TEST_F(SingleInstanceTest, LockGoesWithItsHolder) {
  { SingleInstanceLock first("app"); ASSERT_EQ(first.GetResult(), Result::Acquired); }
  EXPECT_EQ(ResultInChild("app"), Result::Acquired);

  // A holder that dies (however) frees the lock.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    SingleInstanceLock lock("app");
    if (lock.GetResult() != Result::Acquired) ::_exit(1);
    lock.KeepForProcessLife();
    (void)!::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(ResultInChild("app"), Result::AlreadyHeld);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(ResultInChild("app"), Result::Acquired);
}

TEST_F(SingleInstanceTest, SlashInANameCannotLeaveTheFolder) {
  SingleInstanceLock lock("../escape/x");
  ASSERT_EQ(lock.GetResult(), Result::Acquired) << lock.Error();
  EXPECT_EQ(lock.FilePath(), FDir + "/kestrin/.._escape_x.lock");
}

TEST_F(SingleInstanceTest, UnusableFolderFails) {
  std::ofstream(FDir + "/file") << "x";
  SingleInstanceLock lock("app", FDir + "/file/");
  EXPECT_EQ(lock.GetResult(), Result::Failed);
  EXPECT_FALSE(lock.Error().empty());
}

}  // namespace
