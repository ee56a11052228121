#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ini/IniFile.h"
#include "rtl/ProgramEnd.h"
#include "kestrin_test.h"

using kestrin::platform::IniFile;
using kestrin::platform::IniSnapshot;
namespace fs = std::filesystem;

namespace {

// The warnings of writes that went ahead without the lock.
std::mutex gWarningsLock;
std::vector<std::string> gWarnings;

void CaptureWarning(const std::string& aText) {
  std::lock_guard lock(gWarningsLock);
  gWarnings.push_back(aText);
}

std::vector<std::string> Warnings() {
  std::lock_guard lock(gWarningsLock);
  return gWarnings;
}

// The user a child runs as when the test runs as root (nobody).
constexpr uid_t kOtherUid = 65534;

// Runs aBody in a child process, as kOtherUid when this process is root
// (as this user otherwise); the child's report comes back ("" when all was
// well).
std::string InChild(const std::function<std::string()>& aBody) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "pipe failed";
  pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(pipeFds[0]);
    std::string report;
    if (::getuid() == 0 && (::setresgid(kOtherUid, kOtherUid, kOtherUid) != 0 ||
                            ::setresuid(kOtherUid, kOtherUid, kOtherUid) != 0))
      report = "could not become another user";
    else
      report = aBody();
    (void)!::write(pipeFds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "child did not end normally: " + report;
  return report;
}

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FPath = FDir + "/cfg.dat";
    {
      std::lock_guard lock(gWarningsLock);
      gWarnings.clear();
    }
    IniFile::SetWarningHandler(CaptureWarning);
  }
  void TearDown() override {
    IniFile::SetWarningHandler(nullptr);
    IniFile::SetFlockForTesting(nullptr);
  }

  void Write(const std::string& aText) { std::ofstream(FPath, std::ios::binary) << aText; }
  std::string Read() {
    std::ifstream in(FPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  kestrin::test::TempDir FTemp{"ini_test"};
  std::string FDir = FTemp.str(), FPath;
};

TEST_F(IniFileTest, ReadsWithProfileSemantics) {
  Write("\xEF\xBB\xBF; comment\r\n"
        "[Log]\r\n"
        "  LogToMode =  File  \r\n"
        "LogOutLevel=Debug\r\n"
        "logtomode=View\r\n"  // duplicate: the first wins
        "garbage line\r\n"
        "[ Server ]\r\n"
        "Url=http://a/b?x=1\r\n"
        "Empty=\r\n"
        "[userinfo]\r\n"
        "AutoLgoin=1\r\n"
        "Bad=12x\r\n"
        "Hex=0x1F\r\n");
  IniFile ini(FPath);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"Log", "LogToMode", "File"},   {"log", "LOGTOMODE", "File"},       {"LOG", "LogOutLevel", "Debug"},
      {"Server", "Url", "http://a/b?x=1"}, {"server", "Empty", ""},       {"Server", "Missing", "-"},
      {"Nope", "Url", "-"},           {"Log", "garbage line", "-"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "-"), c.expected) << c.section << "/" << c.key;
  EXPECT_TRUE(ini.ReadBool("userinfo", "AutoLgoin", false));
  EXPECT_EQ(ini.ReadInteger("userinfo", "Bad", -5), -5);
  EXPECT_EQ(ini.ReadInteger("userinfo", "Hex", 0), 31);
  EXPECT_TRUE(ini.SectionExists("SERVER"));
  EXPECT_FALSE(ini.SectionExists("main"));
  EXPECT_TRUE(ini.ValueExists("server", "empty"));
  EXPECT_EQ(ini.ReadSection("log"), (std::vector<std::string>{"LogToMode", "LogOutLevel", "logtomode"}));
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndFirstWriteCreatesIt0600) {
  IniFile ini(FPath);
  EXPECT_EQ(ini.ReadString("userinfo", "name", "none"), "none");
  EXPECT_FALSE(fs::exists(FPath));
  ASSERT_TRUE(ini.WriteString("userinfo", "name", "张三"));
  EXPECT_EQ(Read(), "[userinfo]\nname=张三\n");
  struct stat st {};
  ASSERT_EQ(::stat(FPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(IniFileTest, WritesKeepEveryOtherLine) {
  Write("; keep me\r\n[userinfo]\r\nname=a\r\n odd line\r\nPwd=x\r\n\r\n[Other]\r\nk=v\r\n");
  ::chmod(FPath.c_str(), 0644);
  IniFile ini(FPath);
  ASSERT_TRUE(ini.WriteString("USERINFO", "NAME", "b"));     // replaces in place, key as given
  ASSERT_TRUE(ini.WriteString("userinfo", "utag", "T1"));    // new key ends its section
  ASSERT_TRUE(ini.WriteString("New", "x", "line1\nline2"));  // new section at the end, one line
  EXPECT_EQ(Read(),
            "; keep me\r\n[userinfo]\r\nNAME=b\r\n odd line\r\nPwd=x\r\nutag=T1\r\n\r\n"
            "[Other]\r\nk=v\r\n\r\n[New]\r\nx=line1 line2\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(FPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE(ini.DeleteKey("userinfo", "pwd"));
  ASSERT_TRUE(ini.EraseSection("other"));
  EXPECT_EQ(Read(), "; keep me\r\n[userinfo]\r\nNAME=b\r\n odd line\r\nutag=T1\r\n\r\n[New]\r\nx=line1 line2\r\n");
}

TEST_F(IniFileTest, ReadsSeeChangesMadeByAnotherWriter) {
  IniFile ini(FPath);
  ASSERT_TRUE(ini.WriteString("userinfo", "name", "a"));
  Write("[userinfo]\nname=b\n");  // a sibling program rewrote the file
  EXPECT_EQ(ini.ReadString("userinfo", "name", ""), "b");
}

// Real reasons still fail the write, exactly as before the lock: no
// folder, a folder the user cannot write, the file a folder.
TEST_F(IniFileTest, FailedWriteLeavesTheFileAndNoTemporary) {
  IniFile ini(FDir + "/missing-folder/cfg.dat");
  EXPECT_FALSE(ini.WriteString("a", "b", "c"));
  Write("[a]\nb=1\n");
  // As another user when the test runs as root (root writes anywhere).
  ::chmod(FDir.c_str(), 0755);
  ::chmod(FPath.c_str(), 0666);
  EXPECT_EQ(InChild([this]() -> std::string {
              ::chmod(FDir.c_str(), 0500);  // effective only when the folder is ours
              IniFile ro(FPath);
              return ro.WriteString("a", "b", "2") ? "a write into a folder the user cannot write landed" : "";
            }),
            "");
  ::chmod(FDir.c_str(), 0700);
  EXPECT_EQ(Read(), "[a]\nb=1\n");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(FDir)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"cfg.dat"}));

  // Refused whoever runs the test: the file is a folder.
  fs::create_directory(FDir + "/folder.dat");
  IniFile folder(FDir + "/folder.dat");
  EXPECT_EQ(folder.ReadString("a", "b", "-"), "-");
  EXPECT_FALSE(folder.WriteStrings("a", {{"b", "1"}, {"c", "2"}}));
  EXPECT_FALSE(folder.DeleteKey("a", "b"));
  EXPECT_FALSE(folder.EraseSection("a"));
  EXPECT_TRUE(fs::is_directory(FDir + "/folder.dat"));
  EXPECT_EQ(Read(), "[a]\nb=1\n");
}

TEST_F(IniFileTest, SeveralKeysGoInOneReplacementAndASnapshotStaysAsRead) {
  Write("[userinfo]\nname=old\nutag=T0\nShowHint=0\n");
  int replacements = 0;
  bool fail = false;
  IniFile::SetWriteFailureForTesting([&](const std::string& aFile) {
    EXPECT_EQ(aFile, FPath);
    ++replacements;
    return fail;
  });
  IniFile ini(FPath);
  const IniSnapshot before = ini.Snapshot();
  ASSERT_TRUE(ini.WriteStrings("userinfo", {{"id", "7"}, {"name", "new"}, {"utag", "T1"}}));
  EXPECT_EQ(replacements, 1);
  EXPECT_EQ(Read(), "[userinfo]\nname=new\nutag=T1\nShowHint=0\nid=7\n");
  // Answers from the moment it was taken.
  EXPECT_EQ(before.ReadString("userinfo", "name", ""), "old");
  EXPECT_FALSE(before.ValueExists("userinfo", "id"));
  EXPECT_FALSE(before.ReadBool("userinfo", "ShowHint", true));
  EXPECT_EQ(before.ReadInteger("userinfo", "ShowHint", 5), 0);
  EXPECT_EQ(before.ReadSection("userinfo"), (std::vector<std::string>{"name", "utag", "ShowHint"}));

  // A refused replacement changes none of the keys.
  fail = true;
  EXPECT_FALSE(ini.WriteStrings("userinfo", {{"id", "8"}, {"name", "newer"}, {"utag", "T2"}}));
  EXPECT_EQ(replacements, 2);
  EXPECT_EQ(Read(), "[userinfo]\nname=new\nutag=T1\nShowHint=0\nid=7\n");
  EXPECT_FALSE(ini.WriteBool("userinfo", "ShowHint", true));
  IniFile::SetWriteFailureForTesting(nullptr);
  EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 2);  // and its lock file
  EXPECT_TRUE(fs::is_regular_file(FPath + IniFile::kLockSuffix));
}

// A write waits while another holder has the lock file, and takes it when
// that one lets go within the bound.
TEST_F(IniFileTest, AWriteWaitsForAnotherProgramsLock) {
  Write("[a]\nb=1\n");
  int other = ::open((FPath + IniFile::kLockSuffix).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  std::atomic<bool> released{false};
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    released = true;
    ::flock(other, LOCK_UN);
  });
  IniFile ini(FPath);
  EXPECT_TRUE(ini.WriteString("a", "b", "3"));
  EXPECT_TRUE(released.load());
  holder.join();
  ::close(other);
  EXPECT_EQ(Read(), "[a]\nb=3\n");
  EXPECT_TRUE(Warnings().empty());
}

// A lock that cannot be had never costs the write: it lands, the value is
// in the file, and one warning line says it went without the lock.
class LockUnavailableTest : public IniFileTest {
 protected:
  // A lock file that is not the writing user's: root's with aRootMode when
  // the test runs as root (the folder and cfg.dat then kOtherUid's, who
  // writes in InChild), else this user's with aOwnMode. Its path, "" when
  // it could not be made.
  std::string ForeignLockFile(mode_t aRootMode, mode_t aOwnMode) {
    const std::string lock = FPath + IniFile::kLockSuffix;
    if (!kestrin::test::WriteFile(lock, "")) return "";
    if (::getuid() != 0) return ::chmod(lock.c_str(), aOwnMode) == 0 ? lock : "";
    bool ok = ::chmod(lock.c_str(), aRootMode) == 0;
    ok = ::chown(FDir.c_str(), kOtherUid, kOtherUid) == 0 && ok;
    ok = ::chown(FPath.c_str(), kOtherUid, kOtherUid) == 0 && ok;
    return ok ? lock : "";
  }
  // True when a lock on the lock file could be taken right now.
  bool LockFree() {
    int fd = ::open((FPath + IniFile::kLockSuffix).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
  }
};

// Another user's lock file (say one a program run as root left), mode 0600,
// beside a cfg.dat the user may write. Root reads any file, so as root the
// write runs as another user in a child; otherwise the lock file is this
// user's with no permission at all, which no open gets past either.
TEST_F(LockUnavailableTest, ALockFileTheUserCannotOpenLeavesTheWriteUnlocked) {
  Write("[a]\nb=1\n");
  const std::string lock = ForeignLockFile(0600, 0000);
  ASSERT_FALSE(lock.empty());
  EXPECT_EQ(InChild([this, lock]() -> std::string {
              if (::open(lock.c_str(), O_RDONLY) >= 0) return "the lock file opens after all";
              IniFile::SetWarningHandler(CaptureWarning);
              IniFile ini(FPath);
              if (!ini.WriteStrings("a", {{"b", "2"}, {"c", "3"}})) return "write refused";
              if (!ini.DeleteKey("a", "c")) return "delete refused";
              if (ini.ReadString("a", "b", "") != "2" || ini.ValueExists("a", "c")) return "not in the file";
              const std::vector<std::string> warnings = Warnings();
              if (warnings.size() != 2) return std::to_string(warnings.size()) + " warnings for two writes";
              if (warnings[0].find("cannot be opened") == std::string::npos) return "warning: " + warnings[0];
              return "";
            }),
            "");
  EXPECT_EQ(Read(), "[a]\nb=2\n");
  EXPECT_TRUE(fs::is_regular_file(lock));  // left as it was
}

// A FIFO in the lock file's place that the user may only read: opening it
// for reading alone would wait for a writer that never comes.
TEST_F(LockUnavailableTest, AFifoInTheLockFilesPlaceHoldsNoWriteUp) {
  Write("[a]\nb=1\n");
  const std::string lock = FPath + IniFile::kLockSuffix;
  const bool root = ::getuid() == 0;
  ASSERT_EQ(::mkfifo(lock.c_str(), root ? 0644 : 0444), 0);
  if (root) {
    ASSERT_EQ(::chown(FDir.c_str(), kOtherUid, kOtherUid), 0);
    ASSERT_EQ(::chown(FPath.c_str(), kOtherUid, kOtherUid), 0);
  }
  EXPECT_EQ(InChild([this]() -> std::string {
              ::alarm(10);  // a hung open ends the child, and so fails the test
              IniFile ini(FPath);
              if (!ini.WriteString("a", "b", "2")) return "write refused";
              if (ini.ReadString("a", "b", "") != "2") return "not in the file";
              return "";
            }),
            "");
  EXPECT_EQ(Read(), "[a]\nb=2\n");
}

// One the user may only read is locked through a read-only descriptor: the
// write waits for another holder as with its own lock file, and no warning.
TEST_F(LockUnavailableTest, ALockFileTheUserMayOnlyReadStillLocks) {
  Write("[a]\nb=1\n");
  const std::string lock = ForeignLockFile(0644, 0444);
  ASSERT_FALSE(lock.empty());
  // Held here until the child's write has had to wait for it.
  int held = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::flock(held, LOCK_UN);
  });
  EXPECT_EQ(InChild([this, lock]() -> std::string {
              if (::open(lock.c_str(), O_RDWR) >= 0) return "the lock file opens for writing after all";
              IniFile::SetWarningHandler(CaptureWarning);
              int busy = 0;
              bool taken = false;
              IniFile::SetFlockForTesting([&](int aFd, int aOperation) {
                int rc = ::flock(aFd, aOperation);
                if (rc != 0 && errno == EWOULDBLOCK) ++busy;
                if (rc == 0 && (aOperation & LOCK_EX)) taken = true;
                return rc;
              });
              IniFile ini(FPath);
              if (!ini.WriteString("a", "b", "2")) return "write refused";
              if (ini.ReadString("a", "b", "") != "2") return "not in the file";
              if (busy == 0 || !taken) return "the write did not wait for the lock and take it";
              if (!Warnings().empty()) return "warning: " + Warnings()[0];
              return "";
            }),
            "");
  releaser.join();
  ::close(held);
  EXPECT_EQ(Read(), "[a]\nb=2\n");
}

// A file system without flock (a network home folder without a lock
// service, and its kin).
TEST_F(LockUnavailableTest, AFileSystemThatDoesNotLockLeavesTheWriteUnlocked) {
  const struct {
    int error;
    const char* name;
  } cases[] = {{ENOLCK, "ENOLCK"}, {EOPNOTSUPP, "EOPNOTSUPP"}, {ENOSYS, "ENOSYS"}};
  int value = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(gWarningsLock);
      gWarnings.clear();
    }
    int calls = 0;
    IniFile::SetFlockForTesting([&](int, int) {
      ++calls;
      errno = c.error;
      return -1;
    });
    IniFile ini(FPath);
    ++value;
    EXPECT_TRUE(ini.WriteInteger("a", "b", value));
    EXPECT_EQ(calls, 1);  // no waiting on a lock that never comes
    EXPECT_EQ(Read(), "[a]\nb=" + std::to_string(value) + "\n");
    const std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("does not lock"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(std::strerror(c.error)), std::string::npos) << warnings[0];
  }
}

// Another program holds the lock beyond the bound: stopped (SIGSTOP), it
// holds it for ever. The write waits out the bound, then goes ahead while
// that program still holds it; once it is killed the lock is free again.
TEST_F(LockUnavailableTest, ALockHeldBeyondTheWaitLeavesTheWriteUnlocked) {
  Write("[a]\nb=1\n");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    int fd = ::open((FPath + IniFile::kLockSuffix).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    (void)!::write(ready[1], "l", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(::kill(holder, SIGSTOP), 0);

  IniFile ini(FPath);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ini.WriteString("a", "b", "2"));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(IniFile::kLockWaitMs));  // it did wait its bound
  EXPECT_FALSE(LockFree());  // and the other program holds the lock still
  EXPECT_EQ(Read(), "[a]\nb=2\n");
  std::vector<std::string> warnings = Warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("still held by another program after 2000 ms"), std::string::npos) << warnings[0];

  ASSERT_EQ(::kill(holder, SIGKILL), 0);
  ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
  EXPECT_TRUE(LockFree());
  EXPECT_TRUE(ini.WriteString("a", "b", "3"));
  EXPECT_EQ(Read(), "[a]\nb=3\n");
  EXPECT_EQ(Warnings().size(), 1u);  // locked this time
}

// A folder in the lock file's place: flock works on its descriptor too.
TEST_F(LockUnavailableTest, ALockFileThatIsAFolderStillLocks) {
  Write("[a]\nb=1\n");
  fs::create_directory(FPath + IniFile::kLockSuffix);
  IniFile ini(FPath);
  EXPECT_TRUE(ini.WriteString("a", "b", "2"));
  EXPECT_TRUE(ini.EraseSection("a"));
  EXPECT_EQ(Read(), "");
  EXPECT_TRUE(Warnings().empty());
}

// The program's end beginning while a write waits for another holder: the
// write goes ahead at once, without the lock.
TEST_F(LockUnavailableTest, TheProgramsEndCutsTheWaitShort) {
  Write("[a]\nb=1\n");
  int other = ::open((FPath + IniFile::kLockSuffix).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  std::thread ender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kestrin::platform::BeginProgramEnd();
  });
  IniFile ini(FPath);
  EXPECT_TRUE(ini.WriteString("a", "b", "2"));
  ender.join();
  kestrin::platform::ResetProgramEndForTesting();
  ::close(other);
  EXPECT_EQ(Read(), "[a]\nb=2\n");
  const std::vector<std::string> warnings = Warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("as this one ends"), std::string::npos) << warnings[0];
}

// Two processes each adding keys of their own to the same file: every key
// of both is there at the end (without the lock each rename could drop the
// keys the other had just added).
TEST_F(IniFileTest, TwoProcessesWritingAtOnceLoseNoKey) {
  constexpr int kKeys = 150;
  auto addKeys = [this](const char* aPrefix) {
    IniFile ini(FPath);
    bool ok = true;
    for (int i = 0; i < kKeys; ++i) ok = ini.WriteString("s", aPrefix + std::to_string(i), "v") && ok;
    return ok;
  };
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(addKeys("child") ? 0 : 1);
  EXPECT_TRUE(addKeys("parent"));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const IniSnapshot file = IniFile(FPath).Snapshot();
  int missing = 0;
  for (const char* prefix : {"child", "parent"})
    for (int i = 0; i < kKeys; ++i) missing += file.ValueExists("s", prefix + std::to_string(i)) ? 0 : 1;
  EXPECT_EQ(missing, 0);
}

}  // namespace
