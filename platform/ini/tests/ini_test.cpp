#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "ini/IniFile.h"
#include "kestrin_test.h"

using kestrin::platform::IniFile;
using kestrin::platform::IniSnapshot;
namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FPath = FDir + "/cfg.dat";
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

TEST_F(IniFileTest, FailedWriteLeavesTheFileAndNoTemporary) {
  IniFile ini(FDir + "/missing-folder/cfg.dat");
  EXPECT_FALSE(ini.WriteString("a", "b", "c"));
  Write("[a]\nb=1\n");
  if (::getuid() != 0) {  // root writes anywhere
    ::chmod(FDir.c_str(), 0500);
    IniFile ro(FPath);
    EXPECT_FALSE(ro.WriteString("a", "b", "2"));
    ::chmod(FDir.c_str(), 0700);
    EXPECT_EQ(Read(), "[a]\nb=1\n");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 1);

  // Refused whoever runs the test: the file is a folder, or its lock file is.
  fs::create_directory(FDir + "/folder.dat");
  IniFile folder(FDir + "/folder.dat");
  EXPECT_EQ(folder.ReadString("a", "b", "-"), "-");
  EXPECT_FALSE(folder.WriteStrings("a", {{"b", "1"}, {"c", "2"}}));
  EXPECT_TRUE(fs::is_directory(FDir + "/folder.dat"));
  fs::create_directory(FPath + IniFile::kLockSuffix);
  IniFile locked(FPath);
  EXPECT_FALSE(locked.WriteString("a", "b", "2"));
  EXPECT_FALSE(locked.DeleteKey("a", "b"));
  EXPECT_FALSE(locked.EraseSection("a"));
  EXPECT_EQ(Read(), "[a]\nb=1\n");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(FDir)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"cfg.dat", "cfg.dat.lock", "folder.dat", "folder.dat.lock"}));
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

// A write waits while another program holds the lock file, and gives up
// after the bound.
TEST_F(IniFileTest, AWriteWaitsForAnotherProgramsLock) {
  Write("[a]\nb=1\n");
  int other = ::open((FPath + IniFile::kLockSuffix).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  IniFile ini(FPath);
  EXPECT_FALSE(ini.WriteString("a", "b", "2"));
  EXPECT_EQ(Read(), "[a]\nb=1\n");

  std::atomic<bool> released{false};
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    released = true;
    ::flock(other, LOCK_UN);
  });
  EXPECT_TRUE(ini.WriteString("a", "b", "3"));
  EXPECT_TRUE(released.load());
  holder.join();
  ::close(other);
  EXPECT_EQ(Read(), "[a]\nb=3\n");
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
