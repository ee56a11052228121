/*
 * Tests the path helpers inside a temporary folder by pointing XDG_RUNTIME_DIR, TMPDIR and
 * XDG_STATE_HOME into it through ScopedEnv for each test. The run and tmp subfolders exist
 * beforehand, but the state folder does not, so the last fallback of PrivateRuntimeFolder has to
 * create it. Mode reads permission bits with lstat, so a link would report its own mode rather
 * than its target's.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "paths/Paths.h"
#include "kestrin_test.h"

namespace fs = std::filesystem;
using namespace kestrin::platform;

namespace {

class PathsTest : public ::testing::Test {
 protected:
  // The optionals delay building ScopedEnv until SetUp, when FDir is known.
  void SetUp() override {
    FRunDir.emplace("XDG_RUNTIME_DIR", FDir + "/run");
    FTmpDir.emplace("TMPDIR", FDir + "/tmp");
    FStateHome.emplace("XDG_STATE_HOME", FDir + "/state");
    fs::create_directories(FDir + "/run");
    fs::create_directories(FDir + "/tmp");
  }
  kestrin::test::TempDir FTemp{"paths_test"};
  std::optional<kestrin::test::ScopedEnv> FRunDir, FTmpDir, FStateHome;
  // Declared after FTemp, because members are built in declaration order and FDir reads FTemp.
  std::string FDir = FTemp.str();
};

mode_t Mode(const std::string& aPath) {
  struct stat st {};
  ::lstat(aPath.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(PathsTest, ProgramFolderIsTheExecutablesFolder) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // This check depends on the test executable being named platform_paths_tests.
  EXPECT_TRUE(fs::exists(folder + "platform_paths_tests"));
}

TEST_F(PathsTest, XdgFoldersAndTheirHomeDefaults) {
  using kestrin::test::ScopedEnv;
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/cfg/here");
    ScopedEnv state("XDG_STATE_HOME", "/state/here/");
    EXPECT_EQ(AppDataFolder(), "/cfg/here/");
    EXPECT_EQ(StateFolder(), "/state/here/");
  }
  ScopedEnv home("HOME", "/home/someone");
  ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
  ScopedEnv state("XDG_STATE_HOME", std::nullopt);
  EXPECT_EQ(AppDataFolder(), "/home/someone/.config/");
  EXPECT_EQ(StateFolder(), "/home/someone/.local/state/");
}

// The first call creates run/kestrin with mode 0700. After the mode is loosened to 0755, a second
// call accepts the existing folder and tightens it back to 0700.
TEST_F(PathsTest, PrivateRuntimeFolderIsMadeAndTightenedTo0700) {
  std::string error;
  EXPECT_EQ(PrivateRuntimeFolder(&error), FDir + "/run/kestrin/");
  EXPECT_EQ(Mode(FDir + "/run/kestrin"), 0700u);
  ::chmod((FDir + "/run/kestrin").c_str(), 0755);
  EXPECT_EQ(PrivateRuntimeFolder(&error), FDir + "/run/kestrin/");
  EXPECT_EQ(Mode(FDir + "/run/kestrin"), 0700u);
}

TEST_F(PathsTest, WithoutRuntimeDirTheTemporaryFolderIsUsed) {
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(PrivateRuntimeFolder(), FDir + "/tmp/kestrin-" + std::to_string(::getuid()) + "/");
}

TEST_F(PathsTest, ALinkOrAFolderOfAnotherUserIsRefusedForOneUnderTheUsersHome) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string fallback = FDir + "/tmp/kestrin-" + std::to_string(::getuid());
  const std::string own = FDir + "/state/kestrin/run";
  fs::create_directories(FDir + "/elsewhere");
  // The temporary candidate is a link to another folder. O_NOFOLLOW refuses it, so the state
  // fallback wins, and nothing is created where the link points.
  fs::create_directory_symlink(FDir + "/elsewhere", fallback);
  std::string error;
  EXPECT_EQ(PrivateRuntimeFolder(&error), own + "/");
  EXPECT_EQ(Mode(own), 0700u);
  EXPECT_TRUE(fs::is_empty(FDir + "/elsewhere"));
  if (::getuid() == 0) {  // only root can hand a folder to someone else
    fs::remove(fallback);
    fs::create_directory(fallback);
    // Hands the folder to another uid, so the ownership check refuses it even though it is a real
    // directory.
    ASSERT_EQ(::chown(fallback.c_str(), 65534, 65534), 0);
    EXPECT_EQ(PrivateRuntimeFolder(&error), own + "/");
  }
  // Nothing private anywhere: empty, saying why for each place tried.
  fs::remove_all(FDir + "/state");
  // The state path becomes a plain file, so the state fallback cannot be made. XDG_RUNTIME_DIR
  // then points at that file, so the runtime candidate fails too. The temporary candidate is still
  // refused as above, so all three fail and the error must name each one.
  std::ofstream(FDir + "/state") << "a file";
  ::setenv("XDG_RUNTIME_DIR", (FDir + "/state").c_str(), 1);
  EXPECT_EQ(PrivateRuntimeFolder(&error), "");
  EXPECT_NE(error.find(FDir + "/state/kestrin"), std::string::npos) << error;
  EXPECT_NE(error.find(fallback), std::string::npos) << error;
}

TEST_F(PathsTest, ForceDirectoriesAndWritableFolders) {
  // A trailing slash is accepted. "file/sub" fails because its parent is a regular file.
  EXPECT_TRUE(ForceDirectories(FDir + "/a/b/c/"));
  EXPECT_TRUE(fs::is_directory(FDir + "/a/b/c"));
  std::ofstream(FDir + "/file") << "x";
  EXPECT_FALSE(ForceDirectories(FDir + "/file/sub"));
  EXPECT_TRUE(IsWritableFolder(FDir + "/a/b"));
  EXPECT_FALSE(IsWritableFolder(FDir + "/file"));
}

}  // namespace
