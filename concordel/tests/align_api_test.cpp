// The five exports as a caller uses them, with the shipped rules file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "align/align_result.h"
#include "concordel.h"
#include "rules/config_path.h"
#include "test_support.h"
#include "utf.h"

namespace concordel {
namespace {

const char16_t kSep = 0xFFFF;

std::u16string U16(const std::string& utf8) {
  return kestrin::utf::Utf8ToUtf16String(utf8, kestrin::utf::Mode::kLenient);
}

std::u16string DataDir() {
  return U16(std::string(KESTRIN_SOURCE_DIR) + "/concordel/data");
}

int32_t Bytes(const std::u16string& s) { return static_cast<int32_t>(s.size() * 2); }

using Pair = std::pair<std::u16string, std::u16string>;

// Splits a result buffer of length L back into its pairs.
std::vector<Pair> Parse(const char16_t* buffer, int32_t length) {
  std::vector<Pair> pairs;
  std::u16string all(buffer, static_cast<size_t>(length) - 1);
  EXPECT_EQ(buffer[length - 1], 0);
  size_t start = 0;
  while (true) {
    size_t end = all.find(u'\n', start);
    // A segment text may hold a line feed itself only when joined; the
    // tests below use texts without that case.
    std::u16string pair = all.substr(start, end == std::u16string::npos ? end : end - start);
    size_t sep = pair.find(kSep);
    EXPECT_NE(sep, std::u16string::npos);
    pairs.emplace_back(pair.substr(0, sep), pair.substr(sep + 1));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return pairs;
}

enum Mode { kSentences, kParagraphs };

struct Aligned {
  int32_t length = 0;
  std::vector<Pair> pairs;
  std::u16string raw;
};

Aligned AlignTexts(Mode mode, const std::u16string& src, int32_t srcLang,
                   const std::u16string& tgt, int32_t tgtLang, int32_t useDict = 0,
                   int32_t srcBytes = -2) {
  char16_t* result = nullptr;
  auto op = mode == kSentences ? SentenceAlignOperation : ParagraphAlignOperation;
  Aligned out;
  out.length = op(src.c_str(), srcBytes == -2 ? Bytes(src) : srcBytes, srcLang, tgt.c_str(),
                  Bytes(tgt), tgtLang, &result, useDict);
  if (out.length > 0) {
    EXPECT_NE(result, nullptr);
    out.raw.assign(result, static_cast<size_t>(out.length));
    out.pairs = Parse(result, out.length);
    EXPECT_EQ(ConcordelReleaseOperation(&result), 0);
  }
  return out;
}

class AlignApi : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SetConcordelConfigPath(DataDir().c_str()), 0); }
};

TEST(ConfigPath, RulesPathIsTheDirectoryAndTheFileName) {
  ASSERT_EQ(SetConcordelConfigPath(u"/etc/cfg"), 0);
  EXPECT_EQ(RulesFilePath(), u"/etc/cfg/word_info.cfg");
  ASSERT_EQ(SetConcordelConfigPath(u"/etc/cfg/"), 0);
  EXPECT_EQ(RulesFilePath(), u"/etc/cfg//word_info.cfg");
  EXPECT_EQ(ConfigDirectory(), u"/etc/cfg/");
  // Null changes nothing.
  EXPECT_EQ(SetConcordelConfigPath(nullptr), -1);
  EXPECT_EQ(RulesFilePath(), u"/etc/cfg//word_info.cfg");
}

TEST_F(AlignApi, OneSentenceEachGivesOnePair) {
  Aligned a = AlignTexts(kSentences, u"Hello.", 2, u"Ja.", 5);
  ASSERT_EQ(a.length, 11);
  EXPECT_EQ(a.raw, std::u16string(u"Hello.") + kSep + u"Ja." + char16_t(0));
}

TEST_F(AlignApi, TwoSentencesEachArePairedInOrder) {
  Aligned a = AlignTexts(kSentences, u"One two three. Four.", 2, u"Eins. Zwei drei vier.", 5);
  ASSERT_GT(a.length, 0);
  EXPECT_EQ(a.pairs, (std::vector<Pair>{{u"One two three.", u"Eins."},
                                        {u"Four.", u"Zwei drei vier."}}));
  EXPECT_EQ(a.length, static_cast<int32_t>(14 + 5 + 5 + 15 + 4));
}

TEST_F(AlignApi, ThreeOrMoreSentencesKeepFirstAndLastAnchors) {
  std::u16string src = u"Short. This one is a much longer sentence with many words in it. "
                       u"Another one here. The end of it all, at last.";
  std::u16string tgt = u"Ein sehr langer erster Satz mit vielen, vielen Worten darin. Kurz. "
                       u"Mitte. Ende.";
  Aligned a = AlignTexts(kSentences, src, 2, tgt, 5);
  ASSERT_GT(a.length, 0);
  EXPECT_EQ(a.pairs.front(),
            (Pair{u"Short.", u"Ein sehr langer erster Satz mit vielen, vielen Worten darin."}));
  EXPECT_EQ(a.pairs.back(), (Pair{u"The end of it all, at last.", u"Ende."}));
}

TEST_F(AlignApi, ByteCountLimitsTheText) {
  // 11 bytes are five units: "Hello" of "Hello world".
  Aligned a = AlignTexts(kSentences, u"Hello world", 2, u"Hallo", 5, 0, 11);
  ASSERT_GT(a.length, 0);
  EXPECT_EQ(a.pairs, (std::vector<Pair>{{u"Hello", u"Hallo"}}));
  // A terminator inside the counted units ends the text there.
  std::u16string early = u"Hi there";
  early[2] = 0;
  char16_t* result = nullptr;
  int32_t length = SentenceAlignOperation(early.data(), Bytes(early), 2, u"Hallo", 10, 5,
                                          &result, 0);
  ASSERT_GT(length, 0);
  EXPECT_EQ(std::u16string(result, 2), u"Hi");
  EXPECT_EQ(ConcordelReleaseOperation(&result), 0);
}

TEST_F(AlignApi, NoAlignmentLeavesTheResultAlone) {
  char16_t sentinel[1] = {u'x'};
  const std::u16string words = u"Some words here.";
  struct Case {
    const char* name;
    Mode mode;
    std::u16string src;
    int32_t srcLang;
  };
  const Case cases[] = {
      {"punctuation only", kSentences, u" ... !!! ", 2},
      {"spaces only", kParagraphs, u"   \n  \n", 2},
      {"empty", kSentences, u"", 2},
      {"empty paragraphs", kParagraphs, u"", 2},
      {"language without rules", kSentences, u"Hello.", 9999},
      {"language without rules, paragraphs", kParagraphs, u"Hello.", 9999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool sourceSide : {true, false}) {
      char16_t* result = sentinel;
      auto op = c.mode == kSentences ? SentenceAlignOperation : ParagraphAlignOperation;
      const int32_t r =
          sourceSide ? op(c.src.c_str(), Bytes(c.src), c.srcLang, words.c_str(), Bytes(words), 2,
                          &result, 0)
                     : op(words.c_str(), Bytes(words), 2, c.src.c_str(), Bytes(c.src), c.srcLang,
                          &result, 0);
      EXPECT_EQ(r, 0);
      EXPECT_EQ(result, sentinel);
    }
  }
}

TEST_F(AlignApi, BadArgumentsGiveZero) {
  const std::u16string t = u"Text.";
  char16_t* result = nullptr;
  for (auto op : {SentenceAlignOperation, ParagraphAlignOperation}) {
    EXPECT_EQ(op(t.c_str(), 10, 2, t.c_str(), 10, 2, nullptr, 0), 0);
    EXPECT_EQ(op(nullptr, 10, 2, t.c_str(), 10, 2, &result, 0), 0);
    EXPECT_EQ(op(t.c_str(), 10, 2, nullptr, 10, 2, &result, 0), 0);
    EXPECT_EQ(op(t.c_str(), -2, 2, t.c_str(), 10, 2, &result, 0), 0);
    EXPECT_EQ(op(t.c_str(), 10, 2, t.c_str(), -1, 2, &result, 0), 0);
    EXPECT_EQ(result, nullptr);
  }
}

TEST_F(AlignApi, MissingRulesFileGivesZero) {
  ASSERT_EQ(SetConcordelConfigPath(u"/nonexistent/concordel"), 0);
  EXPECT_EQ(AlignTexts(kSentences, u"Hello.", 2, u"Hallo.", 5).length, 0);
  EXPECT_EQ(AlignTexts(kParagraphs, u"Hello.", 2, u"Hallo.", 5).length, 0);
}

// A rules file from elsewhere cannot end or hang the call: a pattern that
// backtracks for ages is not found when its search reaches its bound (the
// full stop then ends the sentence), and one nested too deep to parse
// safely makes the rules fail to load.
TEST_F(AlignApi, HostileRulesFileEndsTheCall) {
  testing::TempDir dir;
  const auto rules = [](const std::string& pattern) {
    std::string file = "[";
    for (int lang : {2, 5}) {
      if (lang != 2) file += ",";
      file += R"({"lang_id": )" + std::to_string(lang) + R"(, "symbol_rule_list": [{"symbol": ".",
          "stop_char": true, "symbol_rule": [{"rear_include": true, "reg_exp": ")" + pattern + R"("}]}]})";
    }
    return file + "]";
  };
  dir.Write("word_info.cfg", rules("(a+)+b"));
  ASSERT_EQ(SetConcordelConfigPath(U16(dir.path().string()).c_str()), 0);
  const std::u16string src = std::u16string(1000, u'a') + u". " + std::u16string(28, u'a') + u". End.";
  const std::u16string tgt = u"Eins. " + std::u16string(24, u'a') + u". Ende.";
  Aligned a = AlignTexts(kSentences, src, 2, tgt, 5);
  ASSERT_GT(a.length, 0);
  EXPECT_EQ(a.pairs.size(), 3u);

  std::string deep;
  for (int k = 0; k < 10000; ++k) deep += "(?:";
  deep += "a";
  for (int k = 0; k < 10000; ++k) deep += ")";
  dir.Write("word_info.cfg", rules(deep));
  EXPECT_EQ(AlignTexts(kSentences, src, 2, tgt, 5).length, 0);
}

// A chunk without spaces is judged whole: the full stop of "e.g." at the
// end of a long hyphenated chunk stays inside, as it does after a short one,
// and the caller's global locale (under which every pattern is searched with
// Xpressive) changes no pair. Each call runs on a thread of its own, which
// compiles the patterns afresh under the locale it runs with.
TEST_F(AlignApi, ALongChunkEndsNoSentenceWhereAShortOneDoesNot) {
  const std::optional<std::locale> utf8 = testing::LocaleNamed("C.UTF-8");
  if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale";
  for (size_t units : {20000, 150000}) {
    SCOPED_TRACE(units);
    std::u16string chunk;
    while (chunk.size() < units) chunk += u"x-";
    const std::u16string text = u"First sentence here. X" + chunk + u"-e.g. Next words here. Last sentence here.";
    std::vector<Pair> pairs[2];
    for (int k = 0; k < 2; ++k) {
      std::thread([&] {
        const std::locale previous = std::locale::global(k == 0 ? std::locale::classic() : *utf8);
        pairs[k] = AlignTexts(kSentences, text, 2, text, 2).pairs;
        std::locale::global(previous);
      }).join();
    }
    ASSERT_EQ(pairs[0].size(), 3u);
    EXPECT_EQ(pairs[0][1].first, u"X" + chunk + u"-e.g. Next words here.");
    EXPECT_EQ(pairs[1], pairs[0]);
  }
}

TEST_F(AlignApi, ReleaseFreesOnceAndLeavesThePointer) {
  char16_t* result = nullptr;
  ASSERT_GT(SentenceAlignOperation(u"Hello.", 12, 2, u"Hallo.", 12, 5, &result, 0), 0);
  char16_t* const before = result;
  EXPECT_EQ(ConcordelReleaseOperation(&result), 0);
  EXPECT_EQ(result, before);
  char16_t* none = nullptr;
  EXPECT_EQ(ConcordelReleaseOperation(&none), -1);
  EXPECT_EQ(ConcordelReleaseOperation(nullptr), -1);
}

TEST_F(AlignApi, ParagraphsArePairedAcrossBlankLines) {
  std::u16string src = u"First paragraph with 3 words.\r\n\r\nSecond one, and 42 more.\n  \nThird.";
  std::u16string tgt = u"Erster Absatz mit 3 Worten.\nZweiter, und 42 mehr.\nDritter.";
  Aligned a = AlignTexts(kParagraphs, src, 2, tgt, 5);
  ASSERT_GT(a.length, 0);
  EXPECT_EQ(a.pairs, (std::vector<Pair>{{u"First paragraph with 3 words.", u"Erster Absatz mit 3 Worten."},
                                        {u"Second one, and 42 more.", u"Zweiter, und 42 mehr."},
                                        {u"Third.", u"Dritter."}}));
}

TEST_F(AlignApi, UseDictNeverChangesTheResult) {
  const std::u16string src = u"Line 1 of text.\nLine two has 2 numbers: 7 and 8.\nThe 3rd.\nLast";
  const std::u16string tgt = u"Zeile 1.\nZeile zwei hat 2 Zahlen: 7 und 8.\nDie 3.\nLetzte";
  for (Mode mode : {kSentences, kParagraphs}) {
    Aligned plain = AlignTexts(mode, src, 0, tgt, 1, 0);
    Aligned dict = AlignTexts(mode, src, 0, tgt, 1, 1);
    ASSERT_GT(plain.length, 0);
    EXPECT_EQ(plain.raw, dict.raw);
  }
}

TEST(AlignResult, LengthMismatchGivesMinusOne) {
  const std::vector<std::u16string> src = {u"ab", u"c"}, tgt = {u"d", u""};
  char16_t* result = reinterpret_cast<char16_t*>(1);
  // The texts hold 4 units; a count of 5 leaves the buffer one unit short
  // of full, a count of 3 makes the last pair overrun it.
  EXPECT_EQ(BuildAlignResult(src, tgt, 5, &result), -1);
  EXPECT_EQ(result, nullptr);
  result = reinterpret_cast<char16_t*>(1);
  EXPECT_EQ(BuildAlignResult(src, tgt, 3, &result), -1);
  EXPECT_EQ(result, nullptr);
  // Too large for an int32 result.
  EXPECT_EQ(BuildAlignResult(src, tgt, int64_t{1} << 32, &result), -1);
  EXPECT_EQ(result, nullptr);

  ASSERT_EQ(BuildAlignResult(src, tgt, 4, &result), 8);
  EXPECT_EQ(std::u16string(result, 8), std::u16string(u"ab\uFFFFd\nc\uFFFF") + char16_t(0));
  FreeAlignResult(result);
}

std::vector<std::u16string> ReadLines(const std::string& name) {
  std::ifstream in(std::string(KESTRIN_TEST_DATA) + "/" + name);
  std::vector<std::u16string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(U16(line));
  return lines;
}

std::u16string JoinLines(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (const auto& l : lines) text += l + u"\n";
  return text;
}

TEST_F(AlignApi, RealChaptersAlignParagraphByParagraph) {
  // Chapters of a manual and their translations, made paragraph by
  // paragraph: line i faces line i.
  struct Case {
    const char* source;
    const char* target;
    int32_t targetLang;
    size_t minPercent;  // of the paragraphs paired exactly with their own
  };
  // At this writing all 111 of chapter 3 and 72 of the 84 of chapter 5.
  const Case cases[] = {
      {"reference_ch03.en.txt", "reference_ch03.zh-cn.txt", 1, 95},
      {"reference_ch05.en.txt", "reference_ch05.de.txt", 5, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const auto src = ReadLines(c.source);
    const auto tgt = ReadLines(c.target);
    ASSERT_EQ(src.size(), tgt.size());
    ASSERT_GT(src.size(), 80u);
    Aligned a = AlignTexts(kParagraphs, JoinLines(src), 2, JoinLines(tgt), c.targetLang);
    ASSERT_GT(a.length, 0);
    size_t exact = 0;
    for (const Pair& p : a.pairs) {
      for (size_t j = 0; j < src.size(); ++j) {
        if (p.first == src[j] && p.second == tgt[j]) {
          ++exact;
          break;
        }
      }
    }
    // Most paragraphs find their own translation; short list items of
    // similar lengths are where the word counts mislead.
    EXPECT_GE(exact * 100, src.size() * c.minPercent) << exact << " of " << src.size();
    // Every paragraph of both sides is in the result exactly once.
    std::u16string allSrc, allTgt;
    for (const Pair& p : a.pairs) {
      allSrc += p.first;
      allTgt += p.second;
    }
    std::u16string wantSrc, wantTgt;
    for (const auto& l : src) wantSrc += l;
    for (const auto& l : tgt) wantTgt += l;
    auto squeeze = [](std::u16string s) {
      std::erase(s, u' ');
      return s;
    };
    EXPECT_EQ(squeeze(allSrc), squeeze(wantSrc));
    EXPECT_EQ(squeeze(allTgt), squeeze(wantTgt));
  }
}

}  // namespace
}  // namespace concordel
