// Saving never leaves a torn node-array file behind.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <cstring>
#include <string>

#include "datrie/da.h"
#include "datrie_test_util.h"

namespace {

using datrie::test::read_bytes;
using datrie::test::temp_dir;

// Builds a trie whose keys take the values 1, 2, 3 in the order given, so {"a", "bb", "ccc"} gives
// ccc the value 3, which the first test checks.
datrie::da trie_with(std::initializer_list<const char*> keys) {
  datrie::da t;
  int32_t v = 1;
  for (const char* k : keys) t.update(k, std::strlen(k), v++);
  return t;
}

std::size_t entries_in(const temp_dir& dir) {
  std::size_t n = 0;
  // Counts every directory entry, so a temporary file left beside the trie file would raise the
  // count above 1.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++n;
  return n;
}

TEST(DatrieFile, SaveReplacesTheFileAndLeavesNothingElse) {
  temp_dir dir;
  const std::string fn = dir.file("0.trie");
  ASSERT_EQ(trie_with({"a"}).save(fn), 0);
  // This save overwrites the file written by the first one; the trie opened next must see the
  // three-key version.
  ASSERT_EQ(trie_with({"a", "bb", "ccc"}).save(fn), 0);
  datrie::da t;
  ASSERT_EQ(t.open(fn), 0);
  EXPECT_EQ(t.exact_match("ccc", 3), 3);
  EXPECT_EQ(entries_in(dir), 1u);
}

// When the new file cannot be written the old one is kept whole.
TEST(DatrieFile, FailedSaveKeepsTheOldFile) {
  temp_dir dir;
  const std::string fn = dir.file("0.trie");
  ASSERT_EQ(trie_with({"old"}).save(fn), 0);
  const std::string before = read_bytes(fn);
  // A directory where the temporary file would go makes the write fail.
  std::filesystem::create_directory(fn + ".tmp-" + std::to_string(::getpid()));
  testing::internal::CaptureStdout();
  EXPECT_EQ(trie_with({"new", "newer"}).save(fn), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("error:file name or size is wrong\n"), std::string::npos) << out;
  EXPECT_EQ(read_bytes(fn), before);
}

// A file size limit stands in for a full disk: the new file cannot reach
// its length, and the old one stays as it was.
TEST(DatrieFile, SaveThatCannotGrowTheFileKeepsTheOldOne) {
  temp_dir dir;
  const std::string fn = dir.file("0.trie");
  ASSERT_EQ(trie_with({"a"}).save(fn), 0);
  const std::string before = read_bytes(fn);
  datrie::da big;
  for (int i = 0; i < 3000; ++i) {
    const std::string k = "key" + std::to_string(i);
    big.update(k.data(), k.size(), i + 1);
  }
  // The new node array, at 8 bytes per node, must outgrow the old file by more than the 4096 bytes
  // of slack allowed below, so the write has to run into the limit.
  ASSERT_GT(big.size() * 8, before.size() + 8192);

  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = before.size() + 4096;
  // With SIGXFSZ ignored, a write past the limit fails instead of ending the test process.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStdout();
  const int rc = big.save(fn);
  const std::string out = testing::internal::GetCapturedStdout();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(rc, -1);
  EXPECT_NE(out.find("Error writing last byte of the file\n"), std::string::npos) << out;
  EXPECT_EQ(read_bytes(fn), before);
  EXPECT_EQ(entries_in(dir), 1u);
}

TEST(DatrieFile, SaveIntoMissingDirectoryFails) {
  temp_dir dir;
  testing::internal::CaptureStdout();
  EXPECT_EQ(trie_with({"x"}).save(dir.file("nodir/0.trie")), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("error:file name or size is wrong\n"), std::string::npos) << out;
  // The failed save must not create the missing directory along the way.
  EXPECT_FALSE(std::filesystem::exists(dir.file("nodir")));
}

TEST(DatrieFile, ClearedTrieCannotBeSaved) {
  temp_dir dir;
  datrie::da t = trie_with({"x"});
  // clear() leaves no nodes at all, as ClearedTrieIsEmptyAndStartsAfresh checks, and save must
  // refuse such a trie without creating any file.
  t.clear();
  testing::internal::CaptureStdout();
  EXPECT_EQ(t.save(dir.file("0.trie")), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(entries_in(dir), 0u);
}

TEST(DatrieFile, OpenReplacesEarlierContent) {
  temp_dir dir;
  ASSERT_EQ(trie_with({"one", "two"}).save(dir.file("a.trie")), 0);
  // The trie holds "other" before the open, which shows that open discards it instead of merging.
  datrie::da t = trie_with({"other"});
  ASSERT_EQ(t.open(dir.file("a.trie")), 0);
  EXPECT_EQ(t.exact_match("other", 5), -1);
  // "two" was the second key given to trie_with, so its value is 2.
  EXPECT_EQ(t.exact_match("two", 3), 2);
  EXPECT_EQ(t.num_keys(), 2u);
}

}  // namespace
