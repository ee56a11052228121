#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ini/IniFile.h"
#include "kestrin_test.h"

using kestrin::platform::IniFile;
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
}

}  // namespace
