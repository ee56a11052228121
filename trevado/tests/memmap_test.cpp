/*
 * Tests the memmap layer against real files in a fresh temp_dir per test. Reads map the whole
 * file, and write mappings are checked by flushing, closing and reading the file back.
 * create_sized_file either yields a zero-filled file of the given length or prints one exact line
 * and returns false. Failed opens throw with exact messages, and a mapping stays usable after a
 * failure or a repeated close.
 */
#include "memmap/memmap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "datrie_test_util.h"

namespace {

using datrie::test::read_bytes;
using datrie::test::temp_dir;
using datrie::test::write_bytes;

TEST(Memmap, OpenForReadMapsTheWholeFile) {
  temp_dir dir;
  write_bytes(dir.file("f"), "hello mapping");
  memmap::mapping m;
  // open_for_read returns the start address and byte count; 13 is the length of "hello mapping"
  // with no terminator.
  const auto [address, length] = m.open_for_read(dir.file("f"));
  ASSERT_EQ(length, 13u);
  EXPECT_EQ(std::string(address, length), "hello mapping");
  m.close_mapping();
  m.close_mapping();  // nothing left to release
}

TEST(Memmap, MissingFileIsAnInvalidArgument) {
  temp_dir dir;
  memmap::mapping m;
  try {
    m.open_for_read(dir.file("absent"));
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "file not exit!");
  }
  m.close_mapping();
}

TEST(Memmap, EmptyFileCannotBeMapped) {
  temp_dir dir;
  write_bytes(dir.file("empty"), "");
  memmap::mapping m;
  // Only the base std::exception is required here, not a specific type.
  EXPECT_THROW(m.open_for_read(dir.file("empty")), std::exception);
  m.close_mapping();
  // The object is still usable.
  write_bytes(dir.file("one"), "x");
  EXPECT_EQ(m.open_for_read(dir.file("one")).second, 1u);
}

TEST(Memmap, CreateSizedFileTruncatesAndZeroFills) {
  temp_dir dir;
  write_bytes(dir.file("f"), std::string(10000, 'x'));
  ASSERT_TRUE(memmap::create_sized_file(dir.file("f"), 100));
  EXPECT_EQ(read_bytes(dir.file("f")), std::string(100, '\0'));
  ASSERT_TRUE(memmap::create_sized_file(dir.file("new"), 3));
  EXPECT_EQ(read_bytes(dir.file("new")), std::string(3, '\0'));
}

TEST(Memmap, CreateSizedFileReportsEachFailure) {
  temp_dir dir;
  // Each row pairs a path and size with the exact stdout text; the last passes the directory
  // itself as the file.
  struct {
    std::string path;
    std::size_t size;
    std::string message;
  } const table[] = {
      {dir.file("no/such/dir/f"), 8, "Error opening file: " + dir.file("no/such/dir/f") + " for writing\n"},
      {dir.file("zero"), 0, "seek to end failed!\n"},
      {dir.path().string(), 8, "Error opening file: " + dir.path().string() + " for writing\n"},
  };
  for (const auto& c : table) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(memmap::create_sized_file(c.path, c.size)) << c.path;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
  }
}

TEST(Memmap, OpenForWriteGivesExactlyTheLength) {
  temp_dir dir;
  write_bytes(dir.file("f"), std::string(5000, 'y'));
  memmap::mapping m;
  // The 5000-byte file comes back as 4096 zero bytes, so earlier contents are discarded rather
  // than mapped.
  char* p = m.open_for_write(dir.file("f"), 4096);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(p[i], '\0');
  p[0] = 'A';
  p[4095] = 'Z';
  m.flush();
  m.close_mapping();
  const std::string bytes = read_bytes(dir.file("f"));
  ASSERT_EQ(bytes.size(), 4096u);
  EXPECT_EQ(bytes.front(), 'A');
  EXPECT_EQ(bytes.back(), 'Z');
}

TEST(Memmap, OpenForWriteFailureIsAnInvalidArgument) {
  temp_dir dir;
  memmap::mapping m;
  testing::internal::CaptureStdout();
  try {
    m.open_for_write(dir.file("missing/f"), 16);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "file name or size is wrong");
  }
  testing::internal::GetCapturedStdout();
  m.close_mapping();
  m.flush();  // no view: nothing to do
}

}  // namespace
