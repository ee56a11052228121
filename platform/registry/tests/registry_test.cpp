/*
 * Tests the search of MachineRegistryFile along XDG_CONFIG_DIRS, and the key navigation and value
 * reads of MachineRegistry, on hives written into a temporary folder. WriteHive puts the text at
 * <dir>/kestrin/registry.ini under the fixture folder, which is the relative path the search looks
 * for. The fixture gives ScopedEnv the variable's current value through Current, so the setenv
 * calls in each test do not outlast it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "registry/Registry.h"
#include "kestrin_test.h"

using kestrin::platform::MachineRegistry;
using kestrin::platform::MachineRegistryFile;
namespace fs = std::filesystem;

namespace {

// Keeps "unset" apart from "empty" so that the exact earlier state is handed to ScopedEnv.
std::optional<std::string> Current(const char* aName) {
  const char* value = std::getenv(aName);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

constexpr const char kUninstall[] = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char kImeKey[] = "{CB16C3F1-82B0-49FE-BFFE-7F6E29F0AA05}_is1";

class MachineRegistryTest : public ::testing::Test {
 protected:
  std::string WriteHive(const std::string& aDir, const std::string& aText) {
    fs::create_directories(FDir + "/" + aDir + "/kestrin");
    std::string path = FDir + "/" + aDir + "/kestrin/registry.ini";
    std::ofstream(path, std::ios::binary) << aText;
    return path;
  }

  kestrin::test::TempDir FTemp{"registry_test"};
  std::string FDir = FTemp.str();
  // The tests set the variable; it is as it was once each has ended.
  kestrin::test::ScopedEnv FDirs{"XDG_CONFIG_DIRS", Current("XDG_CONFIG_DIRS")};
};

// The list holds a relative entry, an empty entry, folder a with no hive, folder b with a trailing
// slash, and folder c. The first two are skipped and a has no file, so b wins even though c also
// holds a hive.
TEST_F(MachineRegistryTest, FirstConfigFolderHoldingAHiveWins) {
  std::string second = WriteHive("b", "[x]\n");
  std::string third = WriteHive("c", "[y]\n");
  ::setenv("XDG_CONFIG_DIRS", ("relative/dir::" + FDir + "/a:" + FDir + "/b/:" + FDir + "/c").c_str(), 1);
  EXPECT_EQ(MachineRegistryFile(), second);
  ::setenv("XDG_CONFIG_DIRS", (FDir + "/c").c_str(), 1);
  EXPECT_EQ(MachineRegistryFile(), third);
  ::setenv("XDG_CONFIG_DIRS", (FDir + "/none").c_str(), 1);
  EXPECT_EQ(MachineRegistryFile(), "");
  // With no hive found, the default constructor gets an empty file name, so opening a non-root key
  // fails and no value can be read.
  MachineRegistry empty;
  EXPECT_FALSE(empty.OpenKeyReadOnly(kUninstall));
  EXPECT_FALSE(empty.ReadString("anything"));
}

TEST_F(MachineRegistryTest, OpensKeysStepByStepAndReadsValues) {
  // The section and value names differ in case from the lookups below, which exercises the
  // case-insensitive match. "Empty=" checks that a value that is present but empty comes back as
  // "".
  std::string path = WriteHive("a",
                               "; written by the input method's installer\n"
                               "[software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                               "{cb16c3f1-82b0-49fe-bffe-7f6e29f0aa05}_is1]\n"
                               "Inno Setup: App Path = /opt/kestrin ime\n"
                               "Empty=\n");
  MachineRegistry reg(path);
  // An intermediate key exists because keys lie below it.
  ASSERT_TRUE(reg.OpenKeyReadOnly(kUninstall));
  EXPECT_FALSE(reg.OpenKeyReadOnly("{00000000-0000-0000-0000-000000000000}_is1"));
  EXPECT_EQ(reg.CurrentPath(), kUninstall);  // a failed open keeps the key
  // The intermediate key has no values of its own.
  EXPECT_FALSE(reg.ReadString("Inno Setup: App Path"));
  ASSERT_TRUE(reg.OpenKeyReadOnly(kImeKey));
  EXPECT_EQ(reg.ReadString("inno setup: app path").value_or("?"), "/opt/kestrin ime");
  EXPECT_EQ(reg.ReadString("Empty").value_or("?"), "");
  EXPECT_FALSE(reg.ReadString("Missing"));

  reg.CloseKey();
  EXPECT_FALSE(reg.OpenKeyReadOnly(kImeKey));  // not below the root
  // Normalizing drops the leading and trailing separators, so this full path opens from the root.
  EXPECT_TRUE(reg.OpenKeyReadOnly(std::string("\\") + kUninstall + "\\" + kImeKey + "\\"));
  EXPECT_FALSE(reg.OpenKeyReadOnly("SOFTWARE\\Wow6432"));  // a part of a name is no key
}

}  // namespace
