// The readers of the dictionary's files: .ext tables, ext.txt, term pairs and
// trie numbers from file names. Hostile input gets a clear "no" and is never
// read beyond its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "store/ext_text.h"
#include "store/extinfo.h"
#include "store/term_pairs.h"
#include "store/trie_stem.h"

namespace double_array_trie {
namespace {

std::string u32le(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

std::string record(const std::string& text) {
  std::string r = text;
  r.resize(kExtRecordSize, '\0');
  return r;
}

// Offsets {1, -1, 7} and the records "first" and "second".
std::string sample_ext() {
  return u32le(12) + u32le(1) + u32le(0xFFFFFFFF) + u32le(7) + u32le(2 * kExtRecordSize) +
         record("first") + record("second");
}

std::shared_ptr<dat_extinfo> parse(const std::string& bytes) {
  return parse_extinfo(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(StoreExtInfo, ReadsOffsetsAndRecords) {
  auto info = parse(sample_ext());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->offset_count, 3u);
  EXPECT_EQ(info->record_count, 2u);
  ASSERT_NE(info->record_of(0), nullptr);
  EXPECT_STREQ(info->record_of(0), "second");
  EXPECT_EQ(info->record_of(1), nullptr);   // -1: no record
  EXPECT_EQ(info->record_of(2), nullptr);   // record 7 does not exist
  EXPECT_EQ(info->record_of(3), nullptr);   // beyond the offset table
  EXPECT_EQ(info->record_of(-1), nullptr);
}

TEST(StoreExtInfo, RejectsFilesShorterThanTheyDeclare) {
  const std::string good = sample_ext();
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"three bytes", good.substr(0, 3)},
      {"offset table cut", good.substr(0, 10)},
      {"no size2", good.substr(0, 16)},
      {"record area cut", good.substr(0, good.size() - 1)},
      {"huge size1", u32le(0xFFFFFFF0) + std::string(64, '\0')},
      {"huge size2", u32le(0) + u32le(0xFFFFFFFF) + record("x")},
  };
  for (const auto& [name, bytes] : cases) EXPECT_EQ(parse(bytes), nullptr) << name;
}

TEST(StoreExtInfo, AcceptsPartialRecordsAndTrailingBytes) {
  // size2 not a multiple of 2,048: the partial record is not a record.
  auto info = parse(u32le(4) + u32le(0) + u32le(3000) + std::string(3000, 'r') + "tail");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->record_count, 1u);
  EXPECT_EQ(info->records.size(), kExtRecordSize);
  // size1 not a multiple of 4: the last bytes belong to no entry.
  info = parse(u32le(6) + u32le(0) + "xx" + u32le(0));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->offset_count, 1u);
  EXPECT_EQ(info->record_of(0), nullptr);  // no record area
}

std::vector<std::pair<int32_t, std::string>> ext_lines(const std::string& content) {
  std::vector<std::pair<int32_t, std::string>> lines;
  parse_ext_text(content, [&](int32_t v, std::string_view s) { lines.emplace_back(v, s); });
  return lines;
}

using Lines = std::vector<std::pair<int32_t, std::string>>;

TEST(StoreExtText, ReadsValueAndStringPerLine) {
  const std::string a1020(1020, 'a'), a1019(1019, 'a');
  const std::pair<std::string, Lines> cases[] = {
      {"1 abc\r\n2 d e\n3 \n", {{1, "abc"}, {2, "d e"}, {3, ""}}},
      {"nospace\n7 x", {{7, "x"}}},
      {"\t-5 x\n+6 y\n", {{-5, "x"}, {6, "y"}}},
      {" 5 x\n", {{0, "5 x"}}},                           // the first space splits
      {"12abc y\nabc z\n", {{12, "y"}, {0, "z"}}},          // atoi stops at a non-digit
      {"99999999999 z\n-99999999999 w\n", {{2147483647, "z"}, {-2147483647 - 1, "w"}}},
      {std::string(62, '0') + "12 x\n", {{1, "x"}}},         // 63 characters considered
      {"4 ab" + std::string(1, '\0') + "cd\n5 e\n", {{4, "ab"}, {5, "e"}}},
      {"8 a\rb\r\n", {{8, "a\rb"}}},
      // A long line is read in pieces of 1,022 characters, each one a line.
      {"7 " + a1020 + "9 tail\n", {{7, a1020}, {9, "tail"}}},
      // CR LF counts as one character of a piece.
      {"7 " + a1019 + "\r\n8 x\n", {{7, a1019}, {8, "x"}}},
      {"", {}},
  };
  for (const auto& [content, expected] : cases) {
    EXPECT_EQ(ext_lines(content), expected) << "content: " << content.substr(0, 40);
  }
}

TEST(StoreExtText, BinaryLinesStayBounded) {
  std::string content;
  for (int i = 0; i < 4096; ++i) content += static_cast<char>(i * 37);
  for (const auto& [value, text] : ext_lines(content)) EXPECT_LE(text.size(), 1022u) << value;
}

TEST(StoreExtText, FormatsAscendingValuesWithCrLf) {
  ExtraStrings strings;
  strings[2] = {"b"};
  strings[1] = {"a", "c", "a"};
  strings[-3] = {""};
  strings[9] = {};
  EXPECT_EQ(format_ext_text(strings), "-3 \r\n1 a\r\n1 c\r\n1 a\r\n2 b\r\n");
}

TEST(StoreExtText, AtoiRules) {
  const std::pair<const char*, int32_t> cases[] = {
      {"42", 42}, {" \t42", 42}, {"-7", -7}, {"+7", 7}, {"", 0}, {"x1", 0},
      {"1x", 1},  {"- 1", 0},    {"--1", 0}, {"2147483648", 2147483647},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_atoi(text), value) << text;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs term_pairs(const std::string& content) {
  Pairs pairs;
  std::string copy = content;
  std::FILE* file = fmemopen(copy.data(), copy.size(), "rb");
  if (content.empty()) file = std::tmpfile();
  read_term_pairs(file, [&](std::string_view l, std::string_view r) { pairs.emplace_back(l, r); });
  std::fclose(file);
  return pairs;
}

TEST(StoreTermPairs, SplitsAtTheFirstTab) {
  const std::string nul(1, '\0');
  const std::pair<std::string, Pairs> cases[] = {
      {"Apple\t苹果\n", {{"Apple", "苹果"}}},
      {"\tx\r\n", {{"", "x"}}},
      {"x\t\n", {{"x", ""}}},
      {"no tab\n\n", {}},
      {"a\tb\tc\n", {{"a", "b\tc"}}},
      {"a" + nul + "\tb\nc\td\n", {{"c", "d"}}},         // a NUL ends the line's text
      {"a\tb" + nul + "c\n", {{"a", "b"}}},
      {"\xEF\xBB\xBFx\ty\n", {{"\xEF\xBB\xBFx", "y"}}},  // a BOM is kept
      {"p\tq", {{"p", "q"}}},
      {"a\r\tb\r\r\n", {{"a\r", "b\r"}}},
      {"a\tb\r", {{"a", "b\r"}}},
      {"", {}},
  };
  for (const auto& [content, expected] : cases) {
    EXPECT_EQ(term_pairs(content), expected) << "content: " << content;
  }
}

TEST(StoreTermPairs, LongLinesAreCutNotFatal) {
  // A 100,000-byte line no longer ends the import: each side is cut to
  // 2,047 bytes and the lines after it are read.
  const std::string content = "k\t" + std::string(100000, 'v') + "\n" +
                              std::string(5000, 'l') + "\tr\nnext\tline\n";
  const Pairs expected = {{"k", std::string(kTermSideBytes, 'v')},
                          {std::string(kTermSideBytes, 'l'), "r"},
                          {"next", "line"}};
  EXPECT_EQ(term_pairs(content), expected);
}

TEST(StoreTrieStem, ReadsUnsigned16BitNumbersWithSign) {
  const std::pair<const char*, std::optional<int16_t>> cases[] = {
      {"0", 0},          {"7", 7},           {"+7", 7},           {"01", 1},
      {"-1", -1},        {"65535", -1},      {"32768", -32768},   {"-0", 0},
      {"-65535", 1},     {"65536", {}},      {"", {}},            {"+", {}},
      {"-", {}},         {"1a", {}},         {" 1", {}},          {"7.trie", {}},
      {"0x1", {}},       {"99999999999", {}},
  };
  for (const auto& [stem, number] : cases) EXPECT_EQ(parse_trie_stem(stem), number) << stem;
}

TEST(StoreTrieStem, StemIsTheNameUpToItsLastDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"7.trie.bak", "7.trie"}, {"3.extra", "3"}, {"ext.txt", "ext"},
      {"noext", "noext"},       {".hidden", ""},  {"0.trie", "0"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(file_stem(name), stem) << name;
}

}  // namespace
}  // namespace double_array_trie
