/*
 * Tests loading language ranges and weights from a lang_info.cfg JSON array. Loading goes both
 * through the global SetConfigPath, LoadLangData, IsLangOfChar and DetectLang calls and through
 * LangData objects loaded from a string. Each entry maps a lang_id to an inclusive start..end
 * range of 16-bit units. Each unit's row lists its languages in file order without repeats.
 * Malformed, out-of-range or wrongly typed input must load what it can, and a failed load keeps
 * the data already there.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lang_data.h"
#include "lang_detect.h"
#include "lang_test_util.h"
#include "vexilo.h"

namespace kestrin::vexilo {
namespace {

using test::TempDir;

// Points the library at dir and loads the file written there.
int32_t LoadJson(const TempDir& dir, std::string_view json) {
  // The path is set anew for each load because other tests repoint it; EXPECT is used since ASSERT
  // cannot appear in a function that returns a value.
  dir.Write("lang_info.cfg", json);
  EXPECT_EQ(SetConfigPath(dir.u16().c_str()), 0);
  return LoadLangData();
}

// The directory and file name are joined with one slash even for an empty directory, giving
// /lang_info.cfg.
TEST(LangDataTest, PathIsDirectorySlashFileName) {
  LangData data;
  data.SetConfigDir(u"/opt/kestrin");
  EXPECT_EQ(data.path(), u"/opt/kestrin/lang_info.cfg");
  data.SetConfigDir(u"");
  EXPECT_EQ(data.path(), u"/lang_info.cfg");
  EXPECT_EQ(SetConfigPath(nullptr), -1);
}

// A file with no bytes is kFileEmpty, and anything but one complete JSON array is kNotJsonArray,
// including trailing data as in "[] []"; an array whose elements are not objects still loads.
TEST(LangDataTest, LoadResults) {
  const TempDir dir("load-results");
  const struct {
    const char* json;
    int32_t result;
  } cases[] = {
      {"", kFileEmpty},
      {"{}", kNotJsonArray},
      {"\"text\"", kNotJsonArray},
      {"not json", kNotJsonArray},
      {"[", kNotJsonArray},
      {"[{\"lang_id\":20,\"start\":3584", kNotJsonArray},
      {"[] []", kNotJsonArray},
      {"\xEF\xBB\xBF[]", kLoaded},  // the parser skips a byte-order mark
      {"[]", kLoaded},
      {" [ ] \n", kLoaded},
      {"[1, \"x\", null, [], {}]", kLoaded},  // elements that are not objects are skipped
  };
  for (const auto& c : cases) EXPECT_EQ(LoadJson(dir, c.json), c.result) << c.json;

  // A directory without the file, a directory in the file's place and a LangData with no directory
  // set all give kOpenFailed.
  const TempDir missing("load-missing");
  ASSERT_EQ(SetConfigPath(missing.u16().c_str()), 0);
  EXPECT_EQ(LoadLangData(), kOpenFailed);

  const TempDir folder("load-folder");
  std::filesystem::create_directory(folder.path() / "lang_info.cfg");
  ASSERT_EQ(SetConfigPath(folder.u16().c_str()), 0);
  EXPECT_EQ(LoadLangData(), kOpenFailed);

  LangData unset;
  EXPECT_EQ(unset.Load(), kOpenFailed);
}

// Regression: a FIFO in place of lang_info.cfg blocked the load in open()
// for good (the child ends by its alarm if it still does).
TEST(LangDataTest, FifoCannotBeOpened) {
  const TempDir dir("load-fifo");
  ASSERT_EQ(::mkfifo((dir.path() / "lang_info.cfg").c_str(), 0644), 0);
  ASSERT_EQ(SetConfigPath(dir.u16().c_str()), 0);
  // The load runs in a forked child so that a blocking open hangs only the child; the alarm then
  // kills it by signal, WIFEXITED is false, and the test fails instead of hanging.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(10);
    ::_exit(LoadLangData() == kOpenFailed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Ranges include both ends, so 3584..3711 is 0x0E00..0x0E7F and 0x0E80 is out; start above end
// adds nothing, and an entry without start or end covers U+0000 alone.
TEST(LangDataTest, RangesAssignLanguages) {
  const TempDir dir("ranges");
  ASSERT_EQ(LoadJson(dir, R"([
      {"lang_id": 20, "start": 3584, "end": 3711},
      {"lang_id": 20, "start": 3584, "end": 3711},
      {"lang_id": 5, "start": 200, "end": 100},
      {"lang_id": 7}
  ])"),
            kLoaded);
  EXPECT_EQ(IsLangOfChar(20, 0x0E01), 1);
  EXPECT_EQ(IsLangOfChar(20, 0x0E00), 1);
  EXPECT_EQ(IsLangOfChar(20, 0x0E7F), 1);
  EXPECT_EQ(IsLangOfChar(20, 0x0E80), 0);
  EXPECT_EQ(IsLangOfChar(20, 'A'), 0);
  EXPECT_EQ(IsLangOfChar(20, 0x10E01), 1) << "only the low 16 bits count";
  EXPECT_EQ(IsLangOfChar(20 + 65536, 0x0E01), 0) << "the id is not truncated";
  EXPECT_EQ(IsLangOfChar(0, 0x0E01), 0);
  EXPECT_EQ(IsLangOfChar(5, 150), 0) << "start above end adds nothing";
  EXPECT_EQ(IsLangOfChar(5, 100), 0);
  EXPECT_EQ(IsLangOfChar(7, 0), 1) << "no range means U+0000 only";
  EXPECT_EQ(IsLangOfChar(7, 1), 0);

  // The duplicate entry left one slot with 20 per code point.
  DetectLangResult r[4];
  // The return is the number of results filled, and count is the number of text units that carry
  // the language, 2 here.
  EXPECT_EQ(DetectLang(u"\u0E01\u0E02", 10, r, 4), 1);
  EXPECT_EQ(r[0].langId, 20);
  EXPECT_EQ(r[0].count, 2);
}

// A hostile file must neither crash nor write outside the tables (the
// sanitizer builds check the second part).
TEST(LangDataTest, HostileEntriesAreClampedOrSkipped) {
  // Starts and ends are clamped into 0..0xFFFF, so lang 3 covers every unit and lang 4's huge end
  // still reaches 0xFFFF; ids 0, 64, 200 and -1 are skipped, and 65556 is not folded onto 20.
  const TempDir dir("hostile");
  // The letter holds a raw byte that is not UTF-8.
  const std::string bad_letter = "{\"lang_id\": 24, \"letter\": \"\xC3\xA9 \xFF\", \"start\": 66, \"end\": 66},";
  ASSERT_EQ(LoadJson(dir, "[" + bad_letter + R"(
      {"lang_id": 3, "weight": 5, "start": -1000000000000, "end": 1000000000000},
      {"lang_id": 4, "start": 65000, "end": 18446744073709551615},
      {"lang_id": 0, "weight": 9, "start": 0, "end": 65535},
      {"lang_id": 64, "weight": 9, "start": 0, "end": 65535},
      {"lang_id": 200, "weight": 9, "start": 0, "end": 65535},
      {"lang_id": -1, "weight": 9, "start": 0, "end": 65535},
      {"lang_id": 65556, "start": 0, "end": 65535},
      {"lang_id": "20", "start": 0, "end": 65535},
      {"lang_id": 21, "start": "0", "end": 10},
      {"lang_id": 22, "start": 1.5, "end": true},
      {"lang_id": 23, "weight": "heavy", "letter": 5, "start": 65, "end": 65},
      {"lang_id": 25, "start": {"x": 1}, "end": [1, 2]},
      {"lang_id": 26, "start": 65536, "end": 70000},
      {"lang_id": 27, "start": 65535, "end": 65535}
  ])"),
            kLoaded);
  EXPECT_EQ(IsLangOfChar(3, 0), 1);
  EXPECT_EQ(IsLangOfChar(3, 0xFFFF), 1);
  EXPECT_EQ(IsLangOfChar(4, 64999), 0);
  EXPECT_EQ(IsLangOfChar(4, 0xFFFF), 1);
  for (int32_t id : {64, 200, -1}) EXPECT_EQ(IsLangOfChar(id, 'A'), 0) << id;
  EXPECT_EQ(IsLangOfChar(20, 'A'), 0) << "65556 is not stored as 20, nor \"20\" as 20";
  // A member of the wrong type counts as absent, that is 0.
  EXPECT_EQ(IsLangOfChar(21, 0), 1);
  EXPECT_EQ(IsLangOfChar(21, 10), 1);
  EXPECT_EQ(IsLangOfChar(22, 0), 1);
  EXPECT_EQ(IsLangOfChar(22, 1), 0);
  EXPECT_EQ(IsLangOfChar(23, 'A'), 1);
  // The invalid letter string does not stop the entry's range 66..66 from loading.
  EXPECT_EQ(IsLangOfChar(24, 'B'), 1);
  EXPECT_EQ(IsLangOfChar(25, 0), 1);
  EXPECT_EQ(IsLangOfChar(26, 0xFFFF), 0) << "a range wholly above U+FFFF adds nothing";
  EXPECT_EQ(IsLangOfChar(27, 0xFFFF), 1);

  DetectLangResult r[64];
  // Exactly 3 results: ids 0, 64, 200 and -1 were dropped at load, and 26's range lies wholly
  // above U+FFFF.
  ASSERT_EQ(DetectLang(u"\uFFFF", 1, r, 64), 3);
  EXPECT_EQ(r[0].langId, 4);  // weight 0 before 3's weight 5; 4 and 27 tie: id order
  EXPECT_EQ(r[1].langId, 27);
  EXPECT_EQ(r[2].langId, 3);
}

TEST(LangDataTest, EveryLanguageFitsInOneRow) {
  std::string json = "[";
  // Ids run from 63 down to 1 and then 1 again, so one unit holds 63 languages at once and the
  // repeated 1 is not stored twice.
  for (int id = 63; id >= 1; --id) {
    json += "{\"lang_id\":" + std::to_string(id) + ",\"start\":65,\"end\":65},";
  }
  json += "{\"lang_id\":1,\"start\":65,\"end\":65}]";
  const TempDir dir("full-row");
  ASSERT_EQ(LoadJson(dir, json), kLoaded);
  for (int id = 1; id <= 63; ++id) EXPECT_EQ(IsLangOfChar(id, 'A'), 1) << id;
  DetectLangResult r[64];
  EXPECT_EQ(DetectLang(u"A", 1, r, 64), 63);
}

// Rows against a plain model: each row lists its languages in file order,
// without repeats.
TEST(LangDataTest, RowsMatchAModelOfTheEntries) {
  // The fixed seed makes every round repeatable. start runs from -20 to 379 and end from start -
  // 10 to start + 139, so clamped, empty and overlapping ranges all occur. The model clamps to
  // 0..399 in the same way.
  std::mt19937 rng(2103);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::vector<int>> model(400);
    std::string json = "[";
    for (int e = 0; e < 60; ++e) {
      const int lang = 1 + static_cast<int>(rng() % 63);
      const int first = static_cast<int>(rng() % 400) - 20;
      const int last = first + static_cast<int>(rng() % 150) - 10;
      json += (e ? "," : "") + std::string("{\"lang_id\":") + std::to_string(lang) +
              ",\"start\":" + std::to_string(first) + ",\"end\":" + std::to_string(last) + "}";
      for (int k = std::max(first, 0); k <= last && k < 400; ++k) {
        if (std::find(model[k].begin(), model[k].end(), lang) == model[k].end()) {
          model[k].push_back(lang);
        }
      }
    }
    json += "]";
    LangData data;
    ASSERT_EQ(data.LoadFromJson(json), kLoaded);
    for (int k = 0; k < 400; ++k) {
      const uint16_t* row = data.Row(static_cast<char16_t>(k));
      std::vector<int> got;
      // A row ends at its first 0 or after kLangSlots entries.
      for (int slot = 0; slot < kLangSlots && row[slot] != 0; ++slot) got.push_back(row[slot]);
      ASSERT_EQ(got, model[k]) << "round " << round << " row " << k;
    }
  }
}

TEST(LangDataTest, ManyWideRangesLoad) {
  std::string json = "[";
  // 20000 entries clamped to the whole 16-bit range cycle through ids 1 to 63, so every unit sees
  // each id about 317 times, and the repeats must not fill its row.
  for (int e = 0; e < 20000; ++e) {
    json += (e ? "," : "") + std::string("{\"lang_id\":") + std::to_string(1 + e % 63) +
            ",\"start\":-5,\"end\":99999999}";
  }
  json += "]";
  LangData data;
  ASSERT_EQ(data.LoadFromJson(json), kLoaded);
  EXPECT_TRUE(data.Contains(63, 0xFFFF));
  EXPECT_TRUE(data.Contains(1, 0));
}

// A non-array file, an empty file and a missing file each fail without touching the table loaded
// before.
TEST(LangDataTest, FailedLoadKeepsThePreviousData) {
  const TempDir dir("keep");
  ASSERT_EQ(LoadJson(dir, R"([{"lang_id": 20, "start": 3584, "end": 3711}])"), kLoaded);
  EXPECT_EQ(LoadJson(dir, "{}"), kNotJsonArray);
  EXPECT_EQ(IsLangOfChar(20, 0x0E01), 1);
  EXPECT_EQ(LoadJson(dir, ""), kFileEmpty);
  EXPECT_EQ(IsLangOfChar(20, 0x0E01), 1);
  const TempDir missing("keep-missing");
  ASSERT_EQ(SetConfigPath(missing.u16().c_str()), 0);
  EXPECT_EQ(LoadLangData(), kOpenFailed);
  EXPECT_EQ(IsLangOfChar(20, 0x0E01), 1);
}

// The stored weight is the integer mod 65536, even for negatives and for values above INT64_MAX.
// So 70000 keeps 4464, -1 keeps 0xFFFF, and 18446744073709486085 (2^64 - 65531) keeps 5. A
// non-integer or a string is absent and gives 0.
TEST(LangDataTest, WeightsKeepTheLow16BitsOfAnyInteger) {
  const struct {
    const char* weight;
    uint16_t stored;
  } cases[] = {
      {"3", 3},
      {"70000", 70000 & 0xFFFF},
      {"-1", 0xFFFF},
      {"-65536", 0},
      {"4294967297", 1},
      {"9223372036854775807", 0xFFFF},
      {"9223372036854775808", 0},  // above INT64_MAX: still its low bits
      {"18446744073709486085", 5},
      {"18446744073709551615", 0xFFFF},
      {"2.5", 0},  // not an integer: absent
      {"\"7\"", 0},
  };
  for (const auto& c : cases) {
    LangData data;
    ASSERT_EQ(data.LoadFromJson(std::string("[{\"lang_id\": 9, \"weight\": ") + c.weight + "}]"),
              kLoaded)
        << c.weight;
    EXPECT_EQ(data.weight(9), c.stored) << c.weight;
  }
}

// A second load drops every earlier range and resets each id it names to weight 0 when it gives
// none; ids it does not name keep their weights.
TEST(LangDataTest, ReloadReplacesTheTableAndKeepsUnnamedWeights) {
  LangData data;
  ASSERT_EQ(data.LoadFromJson(R"([{"lang_id": 2, "weight": 3, "start": 97, "end": 97},
                                  {"lang_id": 4, "weight": 70000, "start": 97, "end": 97}])"),
            kLoaded);
  EXPECT_EQ(data.weight(4), 70000 & 0xFFFF) << "weights keep their low 16 bits";
  ASSERT_EQ(data.LoadFromJson(R"([{"lang_id": 2, "start": 98, "end": 98}])"), kLoaded);
  EXPECT_FALSE(data.Contains(2, u'a'));
  EXPECT_FALSE(data.Contains(4, u'a'));
  EXPECT_TRUE(data.Contains(2, u'b'));
  EXPECT_EQ(data.weight(2), 0) << "named again, with the default weight";
  EXPECT_EQ(data.weight(4), 70000 & 0xFFFF) << "not named: kept";
}

// An unloaded LangData answers false and finds 0 languages, and a failed first load leaves it
// unloaded.
TEST(LangDataTest, NothingLoadedAnswersNo) {
  LangData data;
  EXPECT_FALSE(data.loaded());
  EXPECT_FALSE(data.Contains(1, u'A'));
  LangCount r[4];
  EXPECT_EQ(DetectLanguages(data, u"abc", 3, r, 4), 0);
  EXPECT_EQ(data.LoadFromJson("{}"), kNotJsonArray);
  EXPECT_FALSE(data.loaded());
}

// 200000 unclosed brackets are rejected. Once closed, the outer array holds one non-object
// element, which is skipped, so the load succeeds; neither case may overflow the stack.
TEST(LangDataTest, DeepNestingIsRejectedWithoutRecursion) {
  LangData data;
  std::string deep(200000, '[');
  EXPECT_EQ(data.LoadFromJson(deep), kNotJsonArray);
  deep += std::string(200000, ']');
  EXPECT_EQ(data.LoadFromJson(deep), kLoaded);
}

}  // namespace
}  // namespace kestrin::vexilo
