// Loading, adding, importing, flushing and dumping: values, next values,
// file names, messages and the edge cases of the directory listing.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdint>
#include <filesystem>
#include <string>

#include "datrie/da.h"
#include "store/datrie_wrapper_imp.h"
#include "store_test_util.h"
#include "trevado.h"

namespace {

using double_array_trie::datrie_wrapper_imp;
using double_array_trie::test::CapturedStdout;
using double_array_trie::test::read_file;
using double_array_trie::test::ScratchDir;
using double_array_trie::test::write_file;
namespace fs = std::filesystem;

// The four raw bytes of v in host order, for building .ext headers and records by hand.
std::string u32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A node-array file holding the keys k0 ... k<n-1>.
void write_trie(const std::string& path, int keys) {
  datrie::da trie;
  for (int i = 0; i < keys; ++i) {
    const std::string key = "k" + std::to_string(i);
    // Values start at 1, so key ki is stored with i + 1, and a trie of n keys ends at value n.
    trie.update(key.data(), key.size(), i + 1);
  }
  ASSERT_EQ(trie.save(path), 0);
}

// A store never loaded numbers new terms from 0. A loaded one, even from an empty directory,
// numbers them from the key count of trie 0 plus 1. Terms are lower-cased first, so "A" finds "a"
// and returns its value.
TEST(StoreValues, FirstValueDependsOnLoading) {
  datrie_wrapper_imp never_loaded(-1, "");
  EXPECT_EQ(never_loaded.add("a", nullptr, 0), 0);
  EXPECT_EQ(never_loaded.add("b", nullptr, 0), 1);
  EXPECT_EQ(never_loaded.add("A", nullptr, 0), 0);  // same term, same value

  ScratchDir scratch;
  datrie_wrapper_imp empty_dir(-1, scratch.str());
  ASSERT_EQ(empty_dir.load(), 0);
  EXPECT_EQ(empty_dir.add("a", nullptr, 0), 1);

  write_trie(scratch.file("0.trie"), 5);
  datrie_wrapper_imp five(-1, scratch.str());
  ASSERT_EQ(five.load(), 0);
  // k3 was saved with 3 + 1 = 4; adding a term already present returns its stored value instead of
  // a new one.
  EXPECT_EQ(five.add("k3", nullptr, 0), 4);        // stored value
  // Five keys were loaded, so the first new value is 5 + 1 = 6.
  EXPECT_EQ(five.add("new", nullptr, 0), 6);
  EXPECT_EQ(five.add("", nullptr, 0), -1);
  EXPECT_EQ(five.add(nullptr, nullptr, 0), -1);
}

// With an empty directory name, load reads ext.txt from the current working directory. The old
// directory is restored before any assertion can stop the test.
TEST(StoreValues, EmptyDirectoryReadsExtTextFromTheCurrentDirectory) {
  ScratchDir scratch;
  write_file(scratch.file("ext.txt"), "1 from cwd\n");
  const fs::path previous = fs::current_path();
  fs::current_path(scratch.str());
  datrie_wrapper_imp store(-1, "");
  const int loaded = store.load();
  fs::current_path(previous);
  ASSERT_EQ(loaded, 0);
  // The only ext.txt line has value 1, and the first term after an empty load gets value 1, so it
  // picks up "from cwd".
  EXPECT_EQ(store.add("term", nullptr, 0), 1);
  datrie_exact_result out;
  ASSERT_EQ(store.exact_search("term", &out), 1);
  EXPECT_STREQ(out.info, "from cwd\n");
}

// Load sorts entries by name and kind. A stem that is not a number ("7.trie", "x") is skipped, and
// so is a directory. 65535.trie is read as trie -1, and a name with ".ext" in it is read as extra
// information. Other files are ignored.
TEST(StoreLoad, DirectoryEntriesByStem) {
  ScratchDir scratch;
  write_trie(scratch.file("0.trie"), 2);
  write_trie(scratch.file("7.trie.bak"), 1);  // stem "7.trie" is not a number
  write_trie(scratch.file("x.trie"), 1);
  write_trie(scratch.file("65535.trie"), 3);  // trie -1
  std::string record = "three";
  record.resize(2048, '\0');
  // A hand-built header of three u32 fields, then one 2048-byte record padded with NULs;
  // get_extinfo(3, 0) must return the record's text.
  write_file(scratch.file("3.extra"), u32(4) + u32(0) + u32(2048) + record);  // ".ext" in it
  // A lone header field with nothing after it: load still succeeds, but table 4 gives no record.
  write_file(scratch.file("4.ext"), u32(400));                               // truncated
  write_file(scratch.file("notes.txt"), "ignored");
  fs::create_directory(scratch.file("9.trie"));  // a directory is skipped

  datrie_wrapper_imp store(-1, scratch.str());
  ASSERT_EQ(store.load(), 0);
  char info[2048];
  ASSERT_EQ(store.get_extinfo(3, 0, info), 0);
  EXPECT_STREQ(info, "three");
  EXPECT_EQ(store.get_extinfo(4, 0, info), -1);
  // 7.trie.bak did not register as trie 7, so dump prints the missing name on stdout and returns
  // -1.
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(store.dump(7, nullptr), -1); }),
            "have no 7.trie!\n");
  // Trie -1 is the file 65535.trie, with 3 keys; dumping into a file prints nothing on stdout.
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(store.dump(-1, "/dev/null"), 3); }), "");
  // Only trie 0 sets the next value: its 2 keys give 2 + 1 = 3, and the 3 keys of 65535.trie do
  // not count.
  EXPECT_EQ(store.add("new", nullptr, 0), 3);
}

TEST(StoreLoad, DirectoryNameDoesNotDecideTheKindOfFile) {
  // Regression: the kind used to be told from the whole path, so the 0.trie
  // of a directory named like this was read as an extra-information file,
  // skipped, and replaced by a new trie on the next flush.
  ScratchDir scratch;
  // The directory name holds both ".ext" and ".trie". Only the entry name inside it decides, so
  // 0.trie is read as a trie: dump gives 3 keys and the next value is 4.
  const std::string dir = scratch.file("terms.ext.trie");
  fs::create_directory(dir);
  write_trie(dir + "/0.trie", 3);
  datrie_wrapper_imp store(-1, dir);
  ASSERT_EQ(store.load(), 0);
  EXPECT_EQ(store.dump(0, "/dev/null"), 3);
  EXPECT_EQ(store.add("new", nullptr, 0), 4);
}

// Both names parse to trie 1. Entries are taken in sorted order and the first one is kept, so the
// one-key file wins over the four-key file.
TEST(StoreLoad, FirstOfTwoNamesForOneTrieWins) {
  ScratchDir scratch;
  write_trie(scratch.file("01.trie"), 1);
  write_trie(scratch.file("1.trie"), 4);
  datrie_wrapper_imp store(-1, scratch.str());
  ASSERT_EQ(store.load(), 0);
  EXPECT_EQ(store.dump(1, "/dev/null"), 1);  // "01.trie" sorts first
}

// An empty 0.trie cannot be mapped, so load returns -1 and prints a line starting "error:" on
// stdout. A directory path that is a plain file fails too, and so does one whose parents do not
// exist. A missing directory whose parent exists is created.
TEST(StoreLoad, FailuresReturnMinusOne) {
  ScratchDir scratch;
  write_file(scratch.file("0.trie"), "");  // cannot be mapped
  datrie_wrapper_imp broken(-1, scratch.str());
  std::string printed = CapturedStdout([&] { EXPECT_EQ(broken.load(), -1); });
  EXPECT_EQ(printed.rfind("error:", 0), 0u) << printed;

  write_file(scratch.file("plain"), "x");
  datrie_wrapper_imp not_a_dir(-1, scratch.file("plain"));
  EXPECT_EQ(not_a_dir.load(), -1);
  datrie_wrapper_imp no_parent(-1, scratch.file("a/b/c"));
  EXPECT_EQ(no_parent.load(), -1);

  datrie_wrapper_imp missing(-1, scratch.file("made"));
  EXPECT_EQ(missing.load(), 0);  // a missing directory is made
  EXPECT_TRUE(fs::is_directory(scratch.file("made")));
}

// A second load reads ext.txt again and attaches its strings to value 1 once more, so k0 holds
// "one" twice. The next value stays at 1 key + 1 = 2.
TEST(StoreLoad, LoadingTwiceAttachesExtTextAgain) {
  ScratchDir scratch;
  write_trie(scratch.file("0.trie"), 1);
  write_file(scratch.file("ext.txt"), "1 one\r\n");
  datrie_wrapper_imp store(-1, scratch.str());
  ASSERT_EQ(store.load(), 0);
  ASSERT_EQ(store.load(), 0);
  datrie_exact_result out;
  ASSERT_EQ(store.exact_search("k0", &out), 1);
  EXPECT_STREQ(out.info, "one\none\n");
  EXPECT_EQ(store.add("k1", nullptr, 0), 2);
}

// maxsize is compared with the trie's total size, which starts at 2048 bytes. With maxsize 0, even
// the first term is refused with two lines on stdout.
TEST(StoreAdd, MaxsizeLimitsNewTermsOnly) {
  datrie_wrapper_imp none(0, "");
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(none.add("a", nullptr, 0), -1); }),
            "over largesize,totalsize:2048, maxsize:0\nover largesize!\n");

  datrie_wrapper_imp small(4096, "");
  // 2048 is below 4096, so "a" is added; the trie then reaches 4096 and the next new term is
  // refused.
  EXPECT_EQ(small.add("a", "x", 0), 0);  // 2,048 bytes before
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(small.add("b", nullptr, 0), -1); }),
            "over largesize,totalsize:4096, maxsize:4096\nover largesize!\n");
  // Existing terms skip the size check and still take new strings. The empty term is caught by the
  // size check first, so it prints the message too.
  EXPECT_EQ(small.add("a", "y", 0), 0);  // existing terms still answer
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(small.add("", nullptr, 0), -1); }),
            "over largesize,totalsize:4096, maxsize:4096\nover largesize!\n");

  datrie_wrapper_imp unlimited(-1, "");
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(unlimited.add(std::to_string(i).c_str(), nullptr, 0), i);
  // Without a limit, the empty term fails silently.
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(unlimited.add("", nullptr, 0), -1); }), "");
}

// A missing path or a directory prints the path and a fixed message, and returns -1. A side whose
// add fails prints the size message, then "add_term:<term> failed!" with no newline, and import
// still returns 0.
TEST(StoreImport, ReportsMissingFilesAndFailedSides) {
  ScratchDir scratch;
  datrie_wrapper_imp store(0, "");
  const std::string missing = scratch.file("none.txt");
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(store.import(missing.c_str()), -1); }),
            missing + "不存在！\n");
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(store.import(scratch.str().c_str()), -1); }),
            scratch.str() + "不存在！\n");  // a directory
  write_file(scratch.file("pairs.txt"), "Apple\t\n");
  const std::string printed =
      CapturedStdout([&] { EXPECT_EQ(store.import(scratch.file("pairs.txt").c_str()), 0); });
  EXPECT_EQ(printed,
            "over largesize,totalsize:2048, maxsize:0\nover largesize!\nadd_term:apple failed!");
}

// Each line of a pair is added both ways, each side with the other as its string: "\xFF\xFE\tbad"
// gives "bad" the string "\xFF\xFE". A leading tab adds the right side with an empty partner.
TEST(StoreImport, HostilePairFiles) {
  ScratchDir scratch;
  const std::string nul(1, '\0');
  write_file(scratch.file("pairs.txt"),
             "\xEF\xBB\xBF" "Bom\tb\n" + std::string(100000, 'x') + "\ty\n" + "a" + nul +
                 "b\tc\n" + "\xFF\xFE\tbad\n" + "\tonly right\r\n" + "later\tline\n");
  datrie_wrapper_imp store(-1, "");
  const std::string printed =
      CapturedStdout([&] { EXPECT_EQ(store.import(scratch.file("pairs.txt").c_str()), 0); });
  // "\xFF\xFE" normalises to nothing: its add fails and is reported.
  EXPECT_EQ(printed, "add_term: failed!");
  datrie_exact_result out;
  EXPECT_EQ(store.exact_search("\xEF\xBB\xBF" "bom", &out), 1);  // the BOM stays
  EXPECT_STREQ(out.info, "b\n");
  // The 100000-character left side is found under its first 2047 characters, and reading goes on
  // to later lines.
  EXPECT_EQ(store.exact_search(std::string(2047, 'x').c_str(), &out), 1);
  EXPECT_EQ(store.exact_search("bad", &out), 1);
  EXPECT_STREQ(out.info, "\xFF\xFE\n");
  EXPECT_EQ(store.exact_search("only right", &out), 1);
  EXPECT_STREQ(out.info, "\n");
  EXPECT_EQ(store.exact_search("later", &out), 1);  // after the long line
  // The line with an embedded NUL leaves no term "a".
  EXPECT_EQ(store.exact_search("a", &out), 0);
}

// delete_extra_string returns -1 before trie 0 exists and on null arguments. Otherwise it looks
// the term up exactly as given, so "A" or an unknown term returns 0 and changes nothing. Deleting
// "x" keeps the value and "y".
TEST(StoreExtraStrings, DeleteMatchesTheTermAsPassed) {
  datrie_wrapper_imp store(-1, "");
  EXPECT_EQ(store.delete_extra_string("a", "x"), -1);  // no trie 0
  const int v = store.add("a", "x", 0);
  store.add("a", "y", 0);
  EXPECT_EQ(store.delete_extra_string("A", "x"), 0);  // not lower-cased: no effect
  EXPECT_EQ(store.delete_extra_string("missing", "x"), 0);
  EXPECT_EQ(store.delete_extra_string(nullptr, "x"), -1);
  EXPECT_EQ(store.delete_extra_string("a", nullptr), -1);
  datrie_exact_result out;
  ASSERT_EQ(store.exact_search("a", &out), 1);
  EXPECT_STREQ(out.info, "x\ny\n");
  EXPECT_EQ(store.delete_extra_string("a", "x"), 0);
  ASSERT_EQ(store.exact_search("a", &out), 1);
  EXPECT_EQ(out.id, v);
  EXPECT_STREQ(out.info, "y\n");
}

// Flush writes 0.trie, here two 2048-byte blocks, and ext.txt as "value string\r\n" lines. The
// loaded 0.ext is left as it was, and no ext.txt.tmp is left behind. The value is 1 because the
// store was loaded.
TEST(StoreFlush, WritesTrieAndExtTextOnly) {
  ScratchDir scratch;
  write_file(scratch.file("0.ext"), u32(0) + u32(0));
  datrie_wrapper_imp store(-1, scratch.str());
  ASSERT_EQ(store.load(), 0);
  store.add("a", "x", 0);
  store.flush();
  const std::string first = read_file(scratch.file("0.trie"));
  EXPECT_EQ(first.size(), 4096u);
  EXPECT_EQ(read_file(scratch.file("ext.txt")), "1 x\r\n");
  EXPECT_EQ(read_file(scratch.file("0.ext")), u32(0) + u32(0));
  EXPECT_FALSE(fs::exists(scratch.file("ext.txt.tmp")));
}

// Regression: a flush with nothing changed rewrote ext.txt (and every trie
// changed since the load) from memory, over what another flush had saved.
TEST(StoreFlush, NothingChangedWritesNothing) {
  // A flush with nothing added creates no file. Re-adding an existing pair keeps both timestamps.
  // A new string rewrites only ext.txt, and a new term rewrites the trie.
  ScratchDir scratch;
  datrie_wrapper_imp store(-1, scratch.str());
  ASSERT_EQ(store.load(), 0);
  EXPECT_EQ(store.flush(), 0);
  EXPECT_TRUE(fs::is_empty(scratch.path()));  // not even an empty ext.txt
  store.add("a", "x", 0);
  ASSERT_EQ(store.flush(), 0);
  const auto stamps = [&] {
    return std::pair(fs::last_write_time(scratch.file("0.trie")),
                     fs::last_write_time(scratch.file("ext.txt")));
  };
  const auto written = stamps();
  const std::string trie = read_file(scratch.file("0.trie"));
  store.add("a", "x", 0);  // already there: no change
  EXPECT_EQ(store.flush(), 0);
  EXPECT_EQ(stamps(), written);
  // Only the strings changed: ext.txt is written, the trie is not.
  store.add("a", "y", 0);
  EXPECT_EQ(store.flush(), 0);
  EXPECT_EQ(fs::last_write_time(scratch.file("0.trie")), written.first);
  EXPECT_EQ(read_file(scratch.file("ext.txt")), "1 x\r\n1 y\r\n");
  store.add("b", nullptr, 0);
  EXPECT_EQ(store.flush(), 0);
  EXPECT_NE(read_file(scratch.file("0.trie")), trie);
}

// A trie loaded from disk is not written back even when its file has gone. Only trie 0, which add
// changed, is saved. ext.txt is written empty because "a" has no string.
TEST(StoreFlush, LoadedTriesAreNotWrittenBack) {
  ScratchDir scratch;
  write_trie(scratch.file("2.trie"), 1);
  datrie_wrapper_imp store(-1, scratch.str());
  ASSERT_EQ(store.load(), 0);
  fs::remove(scratch.file("2.trie"));
  store.add("a", nullptr, 0);
  EXPECT_EQ(store.flush(), 0);
  EXPECT_FALSE(fs::exists(scratch.file("2.trie")));
  EXPECT_TRUE(fs::exists(scratch.file("0.trie")));
  EXPECT_EQ(read_file(scratch.file("ext.txt")), "");
}

// With an empty directory name, flush prints a failure with the empty name between two spaces and
// writes no trie into the current directory.
TEST(StoreFlush, EmptyDirectoryCannotBeSaved) {
  datrie_wrapper_imp store(-1, "");
  store.add("a", "x", 0);
  EXPECT_EQ(CapturedStdout([&] { store.flush(); }), "create dir  failed!\n");
  EXPECT_FALSE(fs::exists("0.trie"));
}

// Old lines ending in "\n" are read back, and the whole file is rewritten with "\r\n", old lines
// first.
TEST(StoreFlush, ReplacesExtTextWhole) {
  ScratchDir scratch;
  write_file(scratch.file("ext.txt"), "1 old\n");
  datrie_wrapper_imp store(-1, scratch.str());
  ASSERT_EQ(store.load(), 0);
  store.add("a", "new", 0);
  store.flush();
  EXPECT_EQ(read_file(scratch.file("ext.txt")), "1 old\r\n1 new\r\n");
}

TEST(StoreFlush, FailedExtTextWriteKeepsTheOldFile) {
  // Regression: ext.txt used to be truncated and rewritten in place, so a
  // write that failed half-way left the dictionary without its strings.
  ScratchDir scratch;
  write_file(scratch.file("ext.txt"), "1 old\n");
  datrie_wrapper_imp store(-1, scratch.str());
  ASSERT_EQ(store.load(), 0);
  // The strings come to about 20 KB of ext.txt, more than the 16 KiB allowed below. SIGXFSZ is
  // ignored, so the write fails with EFBIG instead of ending the process.
  const std::string long_string(1000, 'x');
  for (int i = 0; i < 20; ++i) store.add(("t" + std::to_string(i)).c_str(), long_string.c_str(), 0);

  // Writes beyond 16 KiB fail (EFBIG) while the limit holds.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 16 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  store.flush();
  // Limit and handler are restored before any assertion can return early.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_EQ(read_file(scratch.file("ext.txt")), "1 old\n");
  EXPECT_FALSE(fs::exists(scratch.file("ext.txt.tmp")));
  store.flush();
  const std::string written = read_file(scratch.file("ext.txt"));
  EXPECT_EQ(written.rfind("1 old\r\n1 xxx", 0), 0u);
  // t0..t19 get values 1..20. "1 old\r\n" is 7 bytes, each line with a one-digit value is 1 + 1 +
  // 1000 + 2 = 1004 bytes, and each two-digit one is 1005, so 7 + 9036 + 11055 = 20098.
  EXPECT_EQ(written.size(), 7u + 9 * 1004 + 11 * 1005);  // values 1-9 and 10-20
}

// Each dump line gives the index of the key's last node, its length and the key; for "a" the node
// is 97.
TEST(StoreDump, ListsKeysWithTheirLastNode) {
  ScratchDir scratch;
  datrie_dict_t dict = datrie_dict_create(-1, scratch.str().c_str());
  datrie_dict_add(dict, "a", nullptr, 0);
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(datrie_dict_dump(dict, 0, nullptr), 1); }),
            "id:97\tlen:1\tterm:a\n");
  // The trie number is narrowed to 16 bits: 65536 becomes 0, and -1 becomes 65535, which does not
  // exist.
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(datrie_dict_dump(dict, 65536, nullptr), 1); }),
            "id:97\tlen:1\tterm:a\n");  // narrowed to 16 bits: trie 0
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(datrie_dict_dump(dict, -1, nullptr), -1); }),
            "have no 65535.trie!\n");
  const std::string bad = scratch.file("no/such/dir.txt");
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(datrie_dict_dump(dict, 0, bad.c_str()), -1); }),
            "open " + bad + " failed!\n");
  datrie_dict_delete(dict);
}

}  // namespace
