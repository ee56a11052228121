#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "instance/SingleInstance.h"
#include "kestrin_test.h"

namespace fs = std::filesystem;
using kestrin::platform::SingleInstanceLock;
using Result = SingleInstanceLock::Result;

namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FRunDir.emplace("XDG_RUNTIME_DIR", FDir);
  }
  kestrin::test::TempDir FTemp{"instance_test"};
  std::optional<kestrin::test::ScopedEnv> FRunDir;
  std::string FDir = FTemp.str();
};

// What a freshly forked process gets for the lock. A child that could not
// be made or did not end by its own _exit is a test failure (reported as
// Failed), never mistaken for a result.
Result ResultInChild(const std::string& aName) {
  constexpr int kBase = 10;  // exit codes below are not ours (crash, sanitizer report)
  pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return Result::Failed;
  }
  if (pid == 0) {
    SingleInstanceLock lock(aName);
    ::_exit(kBase + static_cast<int>(lock.GetResult()));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) < kBase) {
    ADD_FAILURE() << "lock child ended with wait status " << status;
    return Result::Failed;
  }
  return static_cast<Result>(WEXITSTATUS(status) - kBase);
}

// The result a fresh process gets once aWanted is due; polls up to 5 s.
Result ResultInChildSoon(const std::string& aName, Result aWanted) {
  Result result = ResultInChild(aName);
  for (int i = 0; i < 100 && result != aWanted; ++i) {
    ::usleep(50 * 1000);
    result = ResultInChild(aName);
  }
  return result;
}

// A process that takes the lock and holds it until it is killed. It dies
// with the test process too, so a failed test never leaves it behind
// (holding the lock, and the test runner's output pipe).
class Holder {
 public:
  explicit Holder(const std::string& aName) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    const pid_t parent = ::getpid();
    FPid = ::fork();
    if (FPid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(1);
      ::close(ready[0]);
      SingleInstanceLock lock(aName);
      if (lock.GetResult() != Result::Acquired) ::_exit(1);
      lock.KeepForProcessLife();
      (void)!::write(ready[1], "x", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    if (FPid > 0) {
      pollfd p{ready[0], POLLIN, 0};
      char byte = 0;
      FReady = ::poll(&p, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 1;
    }
    ::close(ready[0]);
  }
  ~Holder() { Kill(); }
  bool Ready() const { return FReady; }
  void Kill() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGKILL);
    while (::waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
    }
    FPid = -1;
  }

 private:
  pid_t FPid = -1;
  bool FReady = false;
};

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
  Holder holder("app");
  ASSERT_TRUE(holder.Ready());
  EXPECT_EQ(ResultInChild("app"), Result::AlreadyHeld);
  holder.Kill();
  EXPECT_EQ(ResultInChildSoon("app", Result::Acquired), Result::Acquired);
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
