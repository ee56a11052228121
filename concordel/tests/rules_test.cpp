// Reading word_info.cfg and judging symbols with CLangRules.
#include "rules/config_path.h"
#include "rules/lang_rules.h"
#include "rules/regex_cache.h"
#include "test_support.h"

#include <fcntl.h>
#include <pthread.h>
#include <gtest/gtest.h>
#include <rapidjson/error/error.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bitset>
#include <cwchar>
#include <ostream>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace concordel {
namespace {

using testing::LoadedRules;
using testing::PathU16;
using testing::TempDir;

// One language (2) with a full stop whose rear rule keeps "Mr." inside.
const char kEnglish[] = R"([
  {"lang_id": 2, "lang_name": "English", "symbol_rule_list": [
    {"symbol": ".", "stop_char": true, "symbol_rule": [
      {"rear_include": true, "reg_exp": "Mr\\.$"}]},
    {"symbol": "!", "stop_char": true, "symbol_rule": []}
  ]}
])";

TEST(RulesReader, LoadsTheRequestedLanguage) {
  LoadedRules r(kEnglish, 2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.rules->LastReadResult(), kRulesRead);
  EXPECT_TRUE(r.rules->IsStopChar(u'.'));
  EXPECT_TRUE(r.rules->IsStopChar(u'!'));
  EXPECT_FALSE(r.rules->IsStopChar(u'?'));
  EXPECT_EQ(r.rules->parent(), nullptr);
  EXPECT_EQ(r.rules->parent_lang_id(), -1);
}

// The set behind IsStopChar and HasRule against a plain bitset: members in
// every page, then emptied and filled again.
TEST(RulesReader, SymbolSetAgreesWithABitset) {
  std::mt19937 random(7);
  auto set = std::make_unique<SymbolSet>();
  for (int round = 0; round < 3; ++round) {
    std::bitset<65536> model;
    const int members = round == 1 ? 3 : 2000;
    for (int k = 0; k < members; ++k) {
      const auto unit = static_cast<char16_t>(random() % 65536);
      set->set(unit);
      model.set(unit);
    }
    for (int unit = 0; unit < 65536; ++unit) {
      ASSERT_EQ((*set)[static_cast<char16_t>(unit)], model[unit]) << round << " " << unit;
    }
    set->reset();
    for (int unit = 0; unit < 65536; ++unit) ASSERT_FALSE((*set)[static_cast<char16_t>(unit)]) << unit;
  }
}

TEST(RulesReader, LanguageWithoutElementDoesNotLoad) {
  LoadedRules r(kEnglish, 3);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.rules->LastReadResult(), kRulesRead);  // the file itself was fine
  EXPECT_FALSE(r.rules->IsStopChar(u'.'));
}

struct ReaderCase {
  const char* name;
  std::string content;
  int lang_id;
  int expected_result;
};

// Files that make Load false, each with the reader's exact code.
TEST(RulesReader, RejectedFilesGiveTheirCodes) {
  const std::vector<ReaderCase> cases = {
      {"empty file", "", 2, kRulesEmpty},
      {"not JSON", "this is not json", 2, kRulesBadJson},
      {"truncated JSON", R"([{"lang_id": 2, "symbol_rule_list": [)", 2, kRulesBadJson},
      {"root is an object", R"({"lang_id": 2, "symbol_rule_list": []})", 2, kRulesBadJson},
      {"root is a number", "42", 2, kRulesBadJson},
      {"element without lang_id at the end", R"([{"lang_id": 2, "symbol_rule_list": []}, {"x": 1}])",
       2, kRulesNoLangId},
      {"element without lang_id at the start", R"([{"x": 1}, {"lang_id": 2, "symbol_rule_list": []}])",
       2, kRulesNoLangId},
      {"element that is not an object", R"([{"lang_id": 2, "symbol_rule_list": []}, 7])", 2,
       kRulesNoLangId},
      {"loaded element without symbol_rule_list", R"([{"lang_id": 2}])", 2, kRulesNoSymbolList},
      {"symbol_rule_list not an array", R"([{"lang_id": 2, "symbol_rule_list": {}}])", 2,
       kRulesSymbolListNotArray},
      {"symbol_rule_list a string", R"([{"lang_id": 2, "symbol_rule_list": "."}])", 2,
       kRulesSymbolListNotArray},
      {"pattern that does not compile",
       R"([{"lang_id": 2, "symbol_rule_list": [{"symbol": ".", "stop_char": true,
           "symbol_rule": [{"rear_include": true, "reg_exp": "(unclosed"}]}]}])",
       2, kRulesBadPattern},
      {"bad pattern in a shadowed element",
       R"([{"lang_id": 2, "symbol_rule_list": [{"symbol": ".", "stop_char": true,
           "symbol_rule": [{"front_include": false, "reg_exp": "[z-a]"}]}]},
           {"lang_id": 2, "symbol_rule_list": []}])",
       2, kRulesBadPattern},
      {"zero byte inside", std::string("[\0]", 3), 2, kRulesBadJson},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedRules r(c.content, c.lang_id);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.rules->LastReadResult(), c.expected_result);
    EXPECT_FALSE(r.rules->IsStopChar(u'.'));
    r.rules->SetExcerpt(u"Mr.");
    EXPECT_EQ(r.rules->Match(2, true), -1);
  }
}

TEST(RulesReader, ElementsBeforeAFailureStayButLoadIsFalse) {
  // Walking from the end, element 2 is loaded before the element without an id.
  LoadedRules r(R"([{"x": 1}, {"lang_id": 2, "symbol_rule_list": []}])", 2);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.rules->entries().count(2), 1u);
  LoadedRules at_end(R"([{"lang_id": 2, "symbol_rule_list": []}, {"x": 1}])", 2);
  EXPECT_TRUE(at_end.rules->entries().empty());
}

TEST(RulesReader, MissingFileAndDirectoryCannotBeOpened) {
  TempDir dir;
  CRegexCache cache;
  CLangRules missing(&cache, 2, PathU16(dir.path() / "absent.cfg"));
  EXPECT_FALSE(missing.Load());
  EXPECT_EQ(missing.LastReadResult(), kRulesCannotOpen);
  CLangRules directory(&cache, 2, PathU16(dir.path()));
  EXPECT_FALSE(directory.Load());
  EXPECT_EQ(directory.LastReadResult(), kRulesCannotOpen);
  CLangRules empty_path(&cache, 2, u"");
  EXPECT_FALSE(empty_path.Load());
  EXPECT_EQ(empty_path.LastReadResult(), kRulesCannotOpen);
}

// Regression: a FIFO in place of the rules file blocked Load() in open() for
// good (the child ends by its alarm if it still does).
TEST(RulesReader, FifoCannotBeOpened) {
  TempDir dir;
  const auto fifo = dir.path() / "word_info.cfg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(10);
    CRegexCache cache;
    CLangRules rules(&cache, 2, PathU16(fifo));
    ::_exit(!rules.Load() && rules.LastReadResult() == kRulesCannotOpen ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(RulesReader, RootObjectErrorTextShowsTheFileStart) {
  const std::string content = R"({"lang_id": 2, "symbol_rule_list": [], "lang_name": "English"})";
  LoadedRules r(content, 2);
  EXPECT_EQ(r.rules->LastReadResult(), kRulesBadJson);
  EXPECT_EQ(r.rules->ErrorCode(), 0);
  EXPECT_EQ(r.rules->ErrorOffset(), 0u);
  EXPECT_EQ(r.rules->ErrorText(),
            "Error: ErrorCode= 0, ErrorOffset= 0, Near: " + content.substr(0, 32));
}

TEST(RulesReader, ParseErrorTextShowsCodeOffsetAndNearText) {
  LoadedRules r("[1, 2, oops, 4]", 2);
  EXPECT_EQ(r.rules->LastReadResult(), kRulesBadJson);
  EXPECT_NE(r.rules->ErrorCode(), 0);
  EXPECT_EQ(r.rules->ErrorOffset(), 7u);
  EXPECT_EQ(r.rules->ErrorText(), "Error: ErrorCode= " + std::to_string(r.rules->ErrorCode()) +
                                      ", ErrorOffset= 7, Near: oops, 4]");
}

// Codes and offsets as RapidJSON's plain parser gives them.
TEST(RulesReader, ParseErrorCodesAndOffsets) {
  struct Case {
    std::string content;
    int code;
    size_t offset;
  };
  const std::vector<Case> cases = {
      {" ", rapidjson::kParseErrorDocumentEmpty, 1},
      {"]", rapidjson::kParseErrorValueInvalid, 0},
      {"  , [1]", rapidjson::kParseErrorValueInvalid, 2},
      {"\n}", rapidjson::kParseErrorValueInvalid, 1},
      {"[1] 2", rapidjson::kParseErrorDocumentRootNotSingular, 4},
      {"[1,]", rapidjson::kParseErrorValueInvalid, 3},
      {"[{\"a\" 1}]", rapidjson::kParseErrorObjectMissColon, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    LoadedRules r(c.content, 2);
    EXPECT_EQ(r.rules->LastReadResult(), kRulesBadJson);
    EXPECT_EQ(r.rules->ErrorCode(), c.code);
    EXPECT_EQ(r.rules->ErrorOffset(), c.offset);
  }
}

TEST(RulesReader, NearTextKeepsAtMost32Characters) {
  // 40 two-byte characters after the error: the text keeps 32 whole ones.
  std::string tail;
  for (int i = 0; i < 40; ++i) tail += "\xC3\xA9";
  LoadedRules r("[x" + tail + "]", 2);
  const std::string& text = r.rules->ErrorText();
  const std::string near = text.substr(text.find("Near: ") + 6);
  EXPECT_EQ(near, "x" + tail.substr(0, 31 * 2));
}

TEST(RulesReader, RuleWithoutStopCharIsIgnoredAndOnlyTrueCounts) {
  LoadedRules r(R"([{"lang_id": 2, "symbol_rule_list": [
      {"symbol": ".", "symbol_rule": [{"rear_include": true, "reg_exp": "x"}]},
      {"symbol": "!", "stop_char": 1, "symbol_rule": []},
      {"symbol": "?", "stop_char": "true", "symbol_rule": []},
      {"symbol": ";", "stop_char": true, "symbol_rule": []}]}])",
                2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.rules->selected()->rules.count(u'.'), 0u);
  EXPECT_EQ(r.rules->selected()->rules.count(u'!'), 1u);
  EXPECT_FALSE(r.rules->IsStopChar(u'!'));
  EXPECT_FALSE(r.rules->IsStopChar(u'?'));
  EXPECT_TRUE(r.rules->IsStopChar(u';'));
}

TEST(RulesReader, RulesThatDoNotQualifyAreSkipped) {
  LoadedRules r(R"([{"lang_id": 2, "symbol_rule_list": [
      "not an object", 12,
      {"symbol": "", "stop_char": true, "symbol_rule": []},
      {"symbol": 46, "stop_char": true, "symbol_rule": []},
      {"symbol": ".", "stop_char": true},
      {"symbol": ".", "stop_char": true, "symbol_rule": {}},
      {"symbol": "!?", "stop_char": true, "symbol_rule": [
        "not an object",
        {"reg_exp": "no flag"},
        {"rear_include": "yes", "reg_exp": "string flag"},
        {"rear_include": true},
        {"rear_include": true, "reg_exp": 5},
        {"rear_include": true, "reg_exp": "a"},
        {"rear_include": false, "reg_exp": "b"},
        {"front_include": true, "reg_exp": "c"},
        {"front_include": false, "reg_exp": "d"},
        {"rear_include": false, "front_include": true, "reg_exp": "e"},
        {"rear_include": 1, "front_include": true, "reg_exp": "f"}]}]}])",
                2);
  ASSERT_TRUE(r.ok);
  const auto& rules = r.rules->selected()->rules;
  ASSERT_EQ(rules.size(), 1u);  // only "!" (its first unit) qualifies
  const SymbolRule& rule = rules.at(u'!');
  auto texts = [](const PatternList& list) {
    std::wstring all;
    for (const auto& p : list.patterns) all += p.reg_exp;
    return all;
  };
  EXPECT_EQ(texts(rule.rear_must_match), L"a");
  EXPECT_EQ(texts(rule.rear_must_not_match), L"be");  // both flags: rear only
  EXPECT_EQ(texts(rule.front_must_match), L"cf");
  EXPECT_EQ(texts(rule.front_must_not_match), L"d");
}

TEST(RulesReader, FirstRuleOfASymbolWinsAndLastElementWins) {
  LoadedRules r(R"([
      {"lang_id": 2, "symbol_rule_list": [{"symbol": "?", "stop_char": true, "symbol_rule": []}]},
      {"lang_id": 2, "symbol_rule_list": [
        {"symbol": ".", "stop_char": true, "symbol_rule": []},
        {"symbol": ".", "stop_char": false, "symbol_rule": []}]}])",
                2);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.rules->IsStopChar(u'.'));   // the first "." rule
  EXPECT_FALSE(r.rules->IsStopChar(u'?'));  // the earlier element lost
}

const char kFamily[] = R"([
  {"lang_id": 1, "symbol_rule_list": [
    {"symbol": "!", "stop_char": true, "symbol_rule": [{"rear_include": true, "reg_exp": "!x"}]},
    {"symbol": ";", "stop_char": true, "symbol_rule": []}]},
  {"lang_id": 8, "parent_lang_id": 1, "symbol_rule_list": [
    {"symbol": ";", "stop_char": false, "symbol_rule": [{"rear_include": true, "reg_exp": ";y"}]},
    {"symbol": ".", "stop_char": true, "symbol_rule": []}]},
  {"lang_id": 9, "parent_lang_id": 10, "symbol_rule_list": []},
  {"lang_id": 10, "symbol_rule_list": [{"symbol": "!", "stop_char": true, "symbol_rule": []}]}
])";

TEST(RulesReader, ParentServesSymbolBySymbol) {
  LoadedRules r(kFamily, 8);
  ASSERT_TRUE(r.ok);
  ASSERT_NE(r.rules->parent(), nullptr);
  EXPECT_EQ(r.rules->parent_lang_id(), 1);
  EXPECT_TRUE(r.rules->IsStopChar(u'.'));  // own rule
  EXPECT_TRUE(r.rules->IsStopChar(u'!'));  // parent's rule
  EXPECT_TRUE(r.rules->IsStopChar(u';'));  // own rule says no, the parent's yes
  r.rules->SetExcerpt(u"a!x");
  EXPECT_EQ(r.rules->Match(1, true), 1);  // judged by the parent's rule
  r.rules->SetExcerpt(u"a;x");
  EXPECT_EQ(r.rules->Match(1, true), 0);  // own rule wins over the parent's
  r.rules->SetExcerpt(u"a?x");
  EXPECT_EQ(r.rules->Match(1, true), -1);  // no rule anywhere
}

// Many symbols, in several pages and on the same table slots, some ruled by
// the language, some by its parent, some by both: each is judged by its own
// language's rule first, by the parent's otherwise, and gets -1 without
// either; with more symbols than the rule table takes, the same.
TEST(RulesReader, EachOfManySymbolsIsJudgedByTheRightRule) {
  auto rule = [](unsigned unit, const char* reg_exp) {
    char symbol[8];
    std::snprintf(symbol, sizeof symbol, "\\u%04X", unit);
    return std::string(R"({"symbol": ")") + symbol +
           R"(", "stop_char": true, "symbol_rule": [{"rear_include": true, "reg_exp": ")" +
           reg_exp + R"("}]})";
  };
  for (unsigned count : {6u, 40u, 150u}) {
    SCOPED_TRACE(count);
    std::vector<unsigned> units;
    for (unsigned k = 0; k < count; ++k) {
      // Units 128 apart share a slot; others spread over pages.
      units.push_back(k % 2 == 0 ? 0x100 + 128 * k : 0x3000 + 7 * k);
    }
    // Own rules for units 0, 1, 3 of every four; parent's for 0, 2.
    std::string own;
    std::string parent;
    for (unsigned k = 0; k < count; ++k) {
      if (k % 4 != 2) own += (own.empty() ? "" : ",") + rule(units[k], "own");
      if (k % 4 == 0 || k % 4 == 2) parent += (parent.empty() ? "" : ",") + rule(units[k], "parent");
    }
    const std::string json = R"([{"lang_id": 0, "symbol_rule_list": [)" + parent +
                             R"(]}, {"lang_id": 2, "parent_lang_id": 0, "symbol_rule_list": [)" +
                             own + "]}]";
    LoadedRules r(json, 2);
    ASSERT_TRUE(r.ok);
    for (unsigned k = 0; k < count; ++k) {
      const char16_t symbol = static_cast<char16_t>(units[k]);
      const int expected_own = k % 4 == 2 ? 0 : 1;
      r.rules->SetExcerpt(std::u16string(1, symbol) + u" own");
      EXPECT_EQ(r.rules->Match(0, true), expected_own) << k;
      r.rules->SetExcerpt(std::u16string(1, symbol) + u" parent");
      EXPECT_EQ(r.rules->Match(0, true), 1 - expected_own) << k;
      // A unit on the same slot but without a rule.
      r.rules->SetExcerpt(std::u16string(1, static_cast<char16_t>(symbol + 64)) + u" own");
      EXPECT_EQ(r.rules->Match(0, true), -1) << k;
    }
  }
}

TEST(RulesReader, ParentAfterItsChildIsNotLoaded) {
  LoadedRules r(kFamily, 9);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.rules->parent_lang_id(), 10);
  EXPECT_EQ(r.rules->parent(), nullptr);
  EXPECT_FALSE(r.rules->IsStopChar(u'!'));
}

TEST(RulesReader, ParentAloneDoesNotStandInForAMissingLanguage) {
  LoadedRules r(R"([{"lang_id": 0, "symbol_rule_list": []}])", 5);
  EXPECT_FALSE(r.ok);
}

TEST(RulesReader, NonNumericIdsNameNoLanguage) {
  LoadedRules r(R"([
      {"lang_id": 0, "symbol_rule_list": [{"symbol": "!", "stop_char": true, "symbol_rule": []}]},
      {"lang_id": "2", "symbol_rule_list": "never read"},
      {"lang_id": 2.0, "parent_lang_id": "0", "symbol_rule_list": []}])",
                2);
  ASSERT_TRUE(r.ok);  // 2.0 reads as 2; "2" names nothing
  EXPECT_EQ(r.rules->parent_lang_id(), -1);
  EXPECT_FALSE(r.rules->IsStopChar(u'!'));
}

TEST(RulesReader, HugeFileIsReadOrRejectedWithoutCrashing) {
  // About 6 MB: many elements of other languages, then a deep nesting that
  // a recursive parser could not survive.
  std::string big = "[";
  for (int i = 0; i < 60000; ++i) {
    big += R"({"lang_id": 7, "lang_name": "padding padding padding padding", "symbol_rule_list": []},)";
  }
  big += R"({"lang_id": 2, "symbol_rule_list": [{"symbol": ".", "stop_char": true, "symbol_rule": []}]}])";
  LoadedRules ok(big, 2);
  EXPECT_TRUE(ok.ok);
  EXPECT_TRUE(ok.rules->IsStopChar(u'.'));

  std::string deep(200000, '[');
  deep += std::string(200000, ']');
  LoadedRules nested(deep, 2);
  EXPECT_FALSE(nested.ok);
  EXPECT_EQ(nested.rules->LastReadResult(), kRulesNoLangId);

  LoadedRules unclosed(std::string(3000000, '['), 2);
  EXPECT_EQ(unclosed.rules->LastReadResult(), kRulesBadJson);
}

TEST(RulesReader, UsesTheProcessWideRulesPath) {
  TempDir dir;
  dir.Write("word_info.cfg", kEnglish);
  SetConfigDirectory(PathU16(dir.path()));
  CRegexCache cache;
  CLangRules rules(&cache, 2);
  EXPECT_TRUE(rules.Load());
  SetConfigDirectory(PathU16(dir.path() / "nowhere"));
  CLangRules elsewhere(&cache, 2);
  EXPECT_FALSE(elsewhere.Load());
  EXPECT_EQ(elsewhere.LastReadResult(), kRulesCannotOpen);
  SetConfigDirectory(u"");
}

TEST(ConfigPath, RulesPathIsDirectorySlashFileName) {
  SetConfigDirectory(u"/etc/kestrin");
  EXPECT_EQ(ConfigDirectory(), u"/etc/kestrin");
  EXPECT_EQ(RulesFilePath(), u"/etc/kestrin/word_info.cfg");
  SetConfigDirectory(u"/etc/kestrin/");  // the separator is added all the same
  EXPECT_EQ(RulesFilePath(), u"/etc/kestrin//word_info.cfg");
  SetConfigDirectory(u"");
  EXPECT_EQ(RulesFilePath(), u"/word_info.cfg");
}

// Judging: empty must-match lists never accept; must-not-match vetoes.
TEST(RuleMatching, MustMatchAndMustNotMatchLists) {
  LoadedRules r(R"([{"lang_id": 2, "symbol_rule_list": [
      {"symbol": ".", "stop_char": true, "symbol_rule": [
        {"rear_include": true, "reg_exp": "Mr\\."},
        {"rear_include": true, "reg_exp": "Dr\\."},
        {"rear_include": false, "reg_exp": "Dr\\. [A-Z]"},
        {"front_include": false, "reg_exp": "."}]},
      {"symbol": "!", "stop_char": true, "symbol_rule": [
        {"rear_include": false, "reg_exp": "nothing matches this"}]}]}])",
                2);
  ASSERT_TRUE(r.ok);
  struct Case {
    std::u16string excerpt;
    int index;
    bool rear;
    int expected;
  };
  const std::vector<Case> cases = {
      {u"Mr.", 2, true, 1},       {u"Dr. x", 2, true, 1},  {u"Dr. X", 2, true, 0},
      {u"Ms.", 2, true, 0},       {u"Mr.", 2, false, 0},   {u"a!", 1, true, 0},
      {u"a!", 1, false, 0},       {u"a?", 1, true, -1},    {u"Mr.", 3, true, -1},
      {u"Mr.", -1, true, -1},     {u"Mr. Dr.", 2, true, 1},  // not anchored at the index
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Narrow(c.excerpt) + " at " + std::to_string(c.index));
    r.rules->SetExcerpt(c.excerpt);
    EXPECT_EQ(r.rules->Match(c.index, c.rear), c.expected);
  }
}

TEST(RuleMatching, PatternsSeeUtf16UnitsNotCodePoints) {
  // U+1F600 is two units; "^..x" only matches when each unit counts as one.
  LoadedRules r(R"([{"lang_id": 2, "symbol_rule_list": [
      {"symbol": ".", "stop_char": true, "symbol_rule": [
        {"rear_include": true, "reg_exp": "^..\\.$"}]}]}])",
                2);
  ASSERT_TRUE(r.ok);
  r.rules->SetExcerpt(u"\U0001F600.");
  EXPECT_EQ(r.rules->Match(2, true), 1);
  r.rules->SetExcerpt(u"a.");
  EXPECT_EQ(r.rules->Match(1, true), 0);
}

TEST(RegexCache, EqualPatternsCompileOnceAndListIdsAreUnique) {
  const char json[] = R"([
    {"lang_id": 0, "symbol_rule_list": [
      {"symbol": ".", "stop_char": true, "symbol_rule": [{"rear_include": true, "reg_exp": "x"}]}]},
    {"lang_id": 2, "parent_lang_id": 0, "symbol_rule_list": [
      {"symbol": "!", "stop_char": true, "symbol_rule": [{"rear_include": true, "reg_exp": "x"}]},
      {"symbol": "?", "stop_char": true, "symbol_rule": [{"front_include": true, "reg_exp": "y"}]}]}])";
  TempDir dir;
  const auto file = dir.Write("word_info.cfg", json);
  CRegexCache cache;
  CLangRules english(&cache, 2, PathU16(file));
  CLangRules generic(&cache, 0, PathU16(file));
  ASSERT_TRUE(english.Load());
  ASSERT_TRUE(generic.Load());
  EXPECT_EQ(cache.compiled_count(), 2u);  // "x" and "y", across both objects
  std::vector<int> ids;
  for (const CLangRules* rules : {&english, &generic}) {
    for (const auto& [id, entry] : rules->entries()) {
      for (const auto& [symbol, rule] : entry.rules) {
        for (const PatternList* list : {&rule.rear_must_match, &rule.rear_must_not_match,
                                        &rule.front_must_match, &rule.front_must_not_match}) {
          ids.push_back(list->id);
        }
      }
    }
  }
  ASSERT_EQ(ids.size(), 16u);  // four lists for each of the 3 + 1 rules read
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.front(), 0);
}

TEST(RegexCache, AnswersAreMemoisedPerListAndExcerpt) {
  LoadedRules r(R"([{"lang_id": 2, "symbol_rule_list": [
      {"symbol": ".", "stop_char": true, "symbol_rule": [{"rear_include": true, "reg_exp": "Mr\\."}]}]}])",
                2);
  ASSERT_TRUE(r.ok);
  r.rules->SetExcerpt(u"Mr.");
  EXPECT_EQ(r.rules->Match(2, true), 1);
  EXPECT_EQ(r.cache.memo_size(), 1u);
  EXPECT_EQ(r.rules->Match(2, true), 1);  // answered from the memo
  EXPECT_EQ(r.cache.memo_size(), 1u);
  r.rules->SetExcerpt(u"Ms.");
  EXPECT_EQ(r.rules->Match(2, true), 0);
  EXPECT_EQ(r.cache.memo_size(), 2u);
  bool answer = true;
  ASSERT_TRUE(r.cache.LookupAnswer(r.rules->selected()->rules.at(u'.').rear_must_match.id, u"Ms.",
                                   &answer));
  EXPECT_FALSE(answer);
}

// Later loads of the same bytes on a thread reuse what the first parsed;
// a file rewritten in place (same size, so no stamp could tell) is read
// afresh, and so is one that became invalid.
TEST(RulesReader, RewrittenFileIsReadAfresh) {
  const std::string mr = R"([{"lang_id": 2, "lang_name": "rewritten", "symbol_rule_list": [
      {"symbol": ".", "stop_char": true, "symbol_rule": [{"rear_include": true, "reg_exp": "Mr\\."}]}]}])";
  std::string ms = mr;
  ms.replace(ms.find("Mr"), 2, "Ms");
  TempDir dir;
  const auto file = dir.Write("word_info.cfg", mr);
  struct Step {
    const std::string* content;
    int mr, ms;  // Match of "Mr." and "Ms."
  };
  const std::string invalid(mr.size(), ' ');
  for (const Step& step : {Step{&mr, 1, 0}, Step{&mr, 1, 0}, Step{&ms, 0, 1}, Step{&ms, 0, 1},
                           Step{&invalid, -1, -1}, Step{&mr, 1, 0}}) {
    dir.Write("word_info.cfg", *step.content);
    CRegexCache cache;
    CLangRules rules(&cache, 2, PathU16(file));
    const bool loaded = rules.Load();
    ASSERT_EQ(loaded, step.mr >= 0);
    if (!loaded) {
      EXPECT_EQ(rules.LastReadResult(), kRulesBadJson);  // white space only
      continue;
    }
    rules.SetExcerpt(u"Mr.");
    EXPECT_EQ(rules.Match(2, true), step.mr);
    rules.SetExcerpt(u"Ms.");
    EXPECT_EQ(rules.Match(2, true), step.ms);
  }
}

// A file changed through a shared mapping keeps its size, and its times
// are put back here: the next load still sees the new bytes, as a fresh
// read does.
TEST(RulesReader, FileChangedThroughAMappingIsReadAfresh) {
  const std::string mr = R"([{"lang_id": 2, "lang_name": "mapped", "symbol_rule_list": [
      {"symbol": ".", "stop_char": true, "symbol_rule": [{"rear_include": true, "reg_exp": "Mr\\."}]}]}])";
  TempDir dir;
  const auto file = dir.Write("word_info.cfg", mr);
  auto match_mr = [&] {
    CRegexCache cache;
    CLangRules rules(&cache, 2, PathU16(file));
    EXPECT_TRUE(rules.Load());
    rules.SetExcerpt(u"Mr.");
    return rules.Match(2, true);
  };
  EXPECT_EQ(match_mr(), 1);
  EXPECT_EQ(match_mr(), 1);
  const int fd = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct stat before {};
  ASSERT_EQ(::fstat(fd, &before), 0);
  void* mapped = ::mmap(nullptr, mr.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* bytes = static_cast<char*>(mapped);
  bytes[mr.find("Mr") + 1] = 's';
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ::futimens(fd, times);
  EXPECT_EQ(match_mr(), 0);
  ::munmap(mapped, mr.size());
  ::close(fd);
}

// A load that reuses an earlier parse gives the call's cache exactly what a
// fresh read gives it: the rules, the patterns compiled and the list ids
// (counted on from the ids the cache already gave out).
TEST(RulesReader, ReusedParseGivesWhatAFreshReadGives) {
  const char json[] = R"([
    {"lang_id": 0, "lang_name": "reused parse", "symbol_rule_list": [
      {"symbol": ".", "stop_char": true, "symbol_rule": [
        {"rear_include": true, "reg_exp": "a\\."}, {"rear_include": false, "reg_exp": "b\\."}]},
      {"symbol": ".", "stop_char": false, "symbol_rule": [{"rear_include": true, "reg_exp": "c"}]}]},
    {"lang_id": 2, "parent_lang_id": 0, "symbol_rule_list": [
      {"symbol": "!", "stop_char": true, "symbol_rule": [{"front_include": true, "reg_exp": "d"}]}]},
    {"lang_id": 2, "parent_lang_id": 0, "symbol_rule_list": [
      {"symbol": "?", "stop_char": true, "symbol_rule": [{"front_include": true, "reg_exp": "e"}]}]}])";
  TempDir dir;
  const auto file = dir.Write("word_info.cfg", json);
  struct Seen {
    std::vector<std::string> lines;
    size_t compiled = 0;
    int next_id = 0;
  };
  auto load = [&](int ids_before) {
    CRegexCache cache;
    for (int i = 0; i < ids_before; ++i) cache.NextListId();
    CLangRules rules(&cache, 2, PathU16(file));
    EXPECT_TRUE(rules.Load());
    Seen seen;
    seen.compiled = cache.compiled_count();
    seen.next_id = cache.NextListId();
    seen.lines.push_back("parent " + std::to_string(rules.parent_lang_id()));
    for (const auto& [id, entry] : rules.entries()) {
      for (const auto& [symbol, rule] : entry.rules) {
        std::string line = std::to_string(id) + " " + std::to_string(symbol) + " " +
                           std::to_string(rule.stop_char);
        for (const PatternList* list : {&rule.rear_must_match, &rule.rear_must_not_match,
                                        &rule.front_must_match, &rule.front_must_not_match}) {
          line += " [" + std::to_string(list->id - ids_before);
          for (const RulePattern& pattern : list->patterns) {
            EXPECT_EQ(pattern.compiled, cache.Compile(pattern.reg_exp));
            line += " " + std::string(pattern.reg_exp.begin(), pattern.reg_exp.end());
          }
          line += "]";
        }
        seen.lines.push_back(line);
      }
    }
    seen.next_id -= ids_before;
    // The rules answer as loaded.
    rules.SetExcerpt(u"a.");
    EXPECT_EQ(rules.Match(1, true), 1);
    rules.SetExcerpt(u"b. a.");
    EXPECT_EQ(rules.Match(4, true), 0);
    return seen;
  };
  const Seen first = load(0);
  // e, and the shadowed element's d, and a, b, c of the parent.
  EXPECT_EQ(first.compiled, 5u);
  EXPECT_EQ(first.next_id, 16);  // four lists for each of the four rules read
  // 0: the kept rules shared; 7: copied with other ids, then kept that way
  // and shared too.
  for (int ids_before : {0, 7, 7, 0, 7}) {
    const Seen again = load(ids_before);
    EXPECT_EQ(again.lines, first.lines) << ids_before;
    EXPECT_EQ(again.compiled, first.compiled);
    EXPECT_EQ(again.next_id, first.next_id);
  }
}

// An empty cache leaves the thread's next one to start from the first table
// size, whatever earlier tests stored: the memo tests below go through
// every regrowth.
void StartFromTheFirstMemoSize() { CRegexCache empty; }

// Keys that differ only in list id, length or one unit stay apart however
// far the memo grows; storing a key again replaces its answer.
TEST(RegexCache, MemoKeepsEveryAnswerAsItGrows) {
  StartFromTheFirstMemoSize();
  CRegexCache cache;
  auto excerpt = [](int k) {
    std::u16string text(static_cast<size_t>(k % 17), u'a');  // "" and prefixes of each other
    text += static_cast<char16_t>(0xD800 + k / 17);
    return text;
  };
  auto answer_of = [](int list, int k) { return (list * 7 + k) % 3 == 0; };
  constexpr int kTexts = 3000;
  for (int k = 0; k < kTexts; ++k) {
    for (int list : {0, 1, -5}) cache.StoreAnswer(list, excerpt(k), answer_of(list, k));
  }
  cache.StoreAnswer(2, u"", true);
  EXPECT_EQ(cache.memo_size(), 3u * kTexts + 1);
  for (int k = 0; k < kTexts; ++k) {
    for (int list : {0, 1, -5}) {
      bool answer = !answer_of(list, k);
      ASSERT_TRUE(cache.LookupAnswer(list, excerpt(k), &answer)) << list << " " << k;
      EXPECT_EQ(answer, answer_of(list, k));
    }
    bool unused = false;
    EXPECT_FALSE(cache.LookupAnswer(3, excerpt(k), &unused));
    EXPECT_FALSE(cache.LookupAnswer(0, excerpt(k) + u"a", &unused));
  }
  bool answer = false;
  EXPECT_TRUE(cache.LookupAnswer(2, u"", &answer));
  EXPECT_TRUE(answer);
  cache.StoreAnswer(0, excerpt(5), !answer_of(0, 5));
  EXPECT_EQ(cache.memo_size(), 3u * kTexts + 1);
  ASSERT_TRUE(cache.LookupAnswer(0, excerpt(5), &answer));
  EXPECT_EQ(answer, !answer_of(0, 5));
}

// The memo against a plain map, over random keys: short excerpts that are
// prefixes of each other, negative list ids, and keys given a few shared
// hashes so that equal tags must be told apart by the stored key. Lookups,
// stores (again, with another answer) and probes that a store in between
// made stale are mixed as they come.
TEST(RegexCache, MemoAgreesWithAMapModel) {
  std::mt19937 random(18);
  std::map<std::pair<int, std::u16string>, bool> model;
  StartFromTheFirstMemoSize();
  CRegexCache cache;
  // Texts of a length divisible by 4 get one of three hashes (a hash of the text
  // still, as the memo needs).
  auto key_of = [](const std::u16string& text) {
    ExcerptKey key = ExcerptKey::Of(text);
    if (text.size() % 4 == 0) key.hash = text.size() % 3;
    return key;
  };
  std::vector<std::pair<int, std::u16string>> seen;
  for (int step = 0; step < 30000; ++step) {
    std::pair<int, std::u16string> pair;
    if (!seen.empty() && random() % 3 == 0) {
      pair = seen[random() % seen.size()];
    } else {
      pair.first = static_cast<int>(random() % 9) - 3;
      const size_t length = random() % 14;
      for (size_t k = 0; k < length; ++k) pair.second += static_cast<char16_t>(u'a' + random() % 3);
      if (random() % 50 == 0) pair.second += u'\0';
      seen.push_back(pair);
    }
    const ExcerptKey key = key_of(pair.second);
    const auto it = model.find(pair);
    const CRegexCache::MemoProbe probe = cache.ProbeAnswer(pair.first, key);
    ASSERT_EQ(probe.found, it != model.end()) << step;
    if (probe.found) {
      ASSERT_EQ(probe.answer, it->second) << step;
    }
    const bool answer = random() % 2 == 0;
    switch (random() % 4) {
      case 0:
        break;  // looked up only
      case 1: {
        // Another pair stored first makes the probe stale.
        const std::u16string other = pair.second + u"z";
        cache.StoreAnswer(pair.first, key_of(other), !answer);
        model[{pair.first, other}] = !answer;
        [[fallthrough]];
      }
      default:
        cache.StoreAnswer(probe, pair.first, key, answer);
        model[pair] = answer;
    }
    ASSERT_EQ(cache.memo_size(), model.size()) << step;
  }
  for (const auto& [pair, answer] : model) {
    bool got = !answer;
    ASSERT_TRUE(cache.LookupAnswer(pair.first, key_of(pair.second), &got));
    EXPECT_EQ(got, answer);
  }
}

// A cache hands its tables to the next cache of its thread: the next one
// starts empty; a second cache alive at the same time, and a cache on
// another thread, have tables of their own.
TEST(RegexCache, CachesOfOneThreadAndOfAnotherStayApart) {
  auto excerpt = [](int k) { return std::u16string{u'x', static_cast<char16_t>(0x20 + k / 5)}; };
  auto fill = [&](CRegexCache& cache, int count, bool answer) {
    for (int k = 0; k < count; ++k) cache.StoreAnswer(k % 5, excerpt(k), answer);
  };
  auto holds = [&](CRegexCache& cache, int count, bool answer) {
    for (int k = 0; k < count; ++k) {
      bool got = !answer;
      if (!cache.LookupAnswer(k % 5, excerpt(k), &got) || got != answer) return false;
    }
    return true;
  };
  // Small enough for its tables to be handed on, and too large to be.
  for (int count : {40, 20000}) {
    SCOPED_TRACE(count);
    {
      CRegexCache first;
      fill(first, count, true);
      const CompiledPattern* pattern = first.Compile(L"a+");
      {
        CRegexCache second;
        EXPECT_EQ(second.memo_size(), 0u);
        EXPECT_EQ(second.compiled_count(), 0u);
        bool unused = false;
        EXPECT_FALSE(second.LookupAnswer(0, u"x", &unused));
        fill(second, count, false);
        EXPECT_EQ(second.Compile(L"a+"), pattern);  // the thread's store
        bool other = true;
        std::thread([&] {
          CRegexCache elsewhere;
          fill(elsewhere, count / 2, true);
          other = elsewhere.memo_size() == static_cast<size_t>(count / 2) && holds(elsewhere, count / 2, true);
        }).join();
        EXPECT_TRUE(other);
        EXPECT_TRUE(holds(second, count, false));
      }
      EXPECT_TRUE(holds(first, count, true));
      EXPECT_EQ(first.memo_size(), static_cast<size_t>(count));
    }
    for (int round = 0; round < 2; ++round) {
      CRegexCache next;
      EXPECT_EQ(next.memo_size(), 0u);
      EXPECT_EQ(next.compiled_count(), 0u);
      for (int k = 0; k < count; k += 7) {
        bool unused = false;
        EXPECT_FALSE(next.LookupAnswer(k % 5, excerpt(k), &unused)) << k;
      }
      fill(next, 10, round == 0);
      EXPECT_TRUE(holds(next, 10, round == 0));
    }
  }
}

// The table of compiled patterns keeps each text's expression as it grows.
TEST(RegexCache, CompiledPatternsStayAsTheTableGrows) {
  CRegexCache cache;
  std::vector<const CompiledPattern*> first;
  for (int k = 0; k < 300; ++k) first.push_back(cache.Compile(L"p" + std::to_wstring(k)));
  EXPECT_EQ(cache.compiled_count(), 300u);
  for (int k = 0; k < 300; ++k) {
    ASSERT_EQ(cache.Compile(L"p" + std::to_wstring(k)), first[k]) << k;
    EXPECT_EQ(first[k]->text, L"p" + std::to_wstring(k));
  }
  EXPECT_EQ(cache.compiled_count(), 300u);
  EXPECT_FALSE(cache.Adopt(std::make_shared<const CompiledPattern>(L"p7")));  // another expression
  EXPECT_TRUE(cache.Adopt(cache.CompileShared(L"p8")));
  EXPECT_EQ(cache.compiled_count(), 300u);
}

// A cache that holds its own expression for a pattern text (compiled after
// the thread's store was emptied) gets rules that point to that expression,
// as a fresh read would give it; kept rules are not changed by it.
TEST(RulesReader, KeptRulesFollowTheCallsOwnExpressions) {
  TempDir dir;
  const auto file = dir.Write("word_info.cfg", R"([{"lang_id": 2, "symbol_rule_list": [
      {"symbol": ".", "stop_char": true, "symbol_rule": [{"rear_include": true, "reg_exp": "Mr\\."}]}]}])");
  auto rule_pattern = [](const CLangRules& rules) {
    return rules.selected()->rules.at(u'.').rear_must_match.patterns.at(0).compiled;
  };
  {
    CRegexCache cache;
    CLangRules rules(&cache, 2, PathU16(file));
    ASSERT_TRUE(rules.Load());
  }
  {
    CRegexCache filler;  // empties the thread's store
    for (int k = 0; k < 600; ++k) filler.Compile(L"x" + std::to_wstring(k));
  }
  for (int round = 0; round < 2; ++round) {
    CRegexCache cache;
    const CompiledPattern* own = cache.Compile(L"Mr\\.");
    CLangRules rules(&cache, 2, PathU16(file));
    ASSERT_TRUE(rules.Load());
    EXPECT_EQ(rule_pattern(rules), own);
    EXPECT_EQ(cache.compiled_count(), 1u);
    rules.SetExcerpt(u"Mr.");
    EXPECT_EQ(rules.Match(2, true), 1);
  }
  CRegexCache cache;
  CLangRules rules(&cache, 2, PathU16(file));
  ASSERT_TRUE(rules.Load());
  EXPECT_EQ(rule_pattern(rules), cache.Compile(L"Mr\\."));
  rules.SetExcerpt(u"Ms.");
  EXPECT_EQ(rules.Match(2, true), 0);
}

// A pattern that stops inside a POSIX class opener is rejected without a
// read past its end (the address sanitizer build checks the reads); the
// same characters escaped, or closed, still compile.
TEST(RegexCache, UnterminatedPosixClassIsRejected) {
  for (const wchar_t* bad : {L"[[:", L"[[:^", L"a[b[:", L"[:2b[:^", L"[[:alpha:][:", L"x|[[:^"}) {
    CRegexCache cache;
    EXPECT_THROW(cache.Compile(bad), boost::xpressive::regex_error);
    EXPECT_EQ(cache.compiled_count(), 0u);
  }
  for (const wchar_t* good : {L"a\\[:", L"a\\[:^", L"[[:alpha:]]", L"[[:^digit:]]x"}) {
    CRegexCache cache;
    EXPECT_NO_THROW(cache.Compile(good));
  }
  TempDir dir;
  const auto file = dir.Write("word_info.cfg", R"([{"lang_id": 2, "symbol_rule_list": [
      {"symbol": ".", "stop_char": true, "symbol_rule": [{"rear_include": true, "reg_exp": "[[:^"}]}]}])");
  CRegexCache cache;
  CLangRules rules(&cache, 2, PathU16(file));
  EXPECT_FALSE(rules.Load());
  EXPECT_EQ(rules.LastReadResult(), kRulesBadPattern);
}

// A repeat count past INT_MAX is refused before Xpressive reads it with a
// signed overflow (the undefined-behaviour sanitizer build checks); the same
// digits escaped, in a class, quoted or as a count that fits still compile.
TEST(RegexCache, RepeatCountPastIntMaxIsRejected) {
  for (const wchar_t* bad :
       {L"a{7777777777}", L"a{2147483648}", L"a{1,99999999999}", L"(?:ab){00000000002147483648,}",
        L"[x]{9999999999}", L"\\\\{9999999999}"}) {
    CRegexCache cache;
    EXPECT_THROW(cache.Compile(bad), boost::xpressive::regex_error) << ::testing::PrintToString(std::wstring(bad));
    EXPECT_EQ(cache.compiled_count(), 0u);
  }
  for (const wchar_t* good : {L"a{2147483647}", L"a{0021474836}", L"a\\{7777777777}", L"[{7777777777]",
                              L"[[:digit:]{7777777777]", L"\\Qa{7777777777}\\E", L"a{2,3}",
                              L"a(?#{99999999999})b", L"(?x)a # {99999999999}\n b"}) {
    CRegexCache cache;
    EXPECT_NO_THROW(cache.Compile(good)) << ::testing::PrintToString(std::wstring(good));
  }
}

TEST(RegexCache, BadPatternThrowsAndIsNotStored) {
  CRegexCache cache;
  EXPECT_THROW(cache.Compile(L"(a"), boost::xpressive::regex_error);
  EXPECT_EQ(cache.compiled_count(), 0u);
  const CompiledPattern* first = cache.Compile(L"a+");
  EXPECT_EQ(cache.Compile(L"a+"), first);
  EXPECT_EQ(cache.NextListId(), 0);
  EXPECT_EQ(cache.NextListId(), 1);
}

// A rules file for language 2 whose full stop has pattern as its one rear
// rule.
std::string RearRuleFile(const std::wstring& pattern) {
  std::string escaped;
  for (wchar_t c : pattern) {
    if (c == L'\n') {
      escaped += "\\n";
      continue;
    }
    if (c == L'\\' || c == L'"') escaped.push_back('\\');
    escaped.push_back(static_cast<char>(c));  // the patterns here are ASCII
  }
  return R"([{"lang_id": 2, "symbol_rule_list": [{"symbol": ".", "stop_char": true, "symbol_rule": [
      {"rear_include": true, "reg_exp": ")" +
         escaped + R"("}]}]}])";
}

std::wstring Repeat(const std::wstring& text, size_t times) {
  std::wstring out;
  for (size_t k = 0; k < times; ++k) out += text;
  return out;
}

// Xpressive's parser recurses once a level of nesting (and once a chained
// empty group, comment or zero repeat): a pattern that would overflow its
// stack is refused, as are a back-reference to a missing group and an
// empty quote, which its matcher reads past, and a repeat of none at the
// end, after which its parser asserts there is more (assertions in Debug
// builds).
// Patterns just inside each rule still compile.
TEST(RegexCache, PatternsXpressiveCannotParseOrRunSafelyAreRefused) {
  const std::wstring deep = std::to_wstring(kMaxPatternLevels + 1);
  const std::vector<std::wstring> bad = {
      Repeat(L"(?:", 10000) + L"a" + Repeat(L")", 10000),
      Repeat(L"(", 10000) + L"a" + Repeat(L")", 10000),
      Repeat(L"(?=", 10000) + L"a" + Repeat(L")", 10000),
      Repeat(L"(", kMaxPatternLevels + 1) + Repeat(L")", kMaxPatternLevels + 1),
      Repeat(L"(?:)", 10000) + L"a",
      Repeat(L"(?i)", 10000) + L"a",
      Repeat(L"(?#c)", 10000) + L"a",
      Repeat(L"a{0}", 10000),
      Repeat(L"a{0,0}b", kMaxPatternLevels + 1),
      L"a{0}",
      L"ab{00,0}?",
      L"(?x)a{0} # c",
      L"(?x)" + Repeat(L"(a)", kMaxPatternLevels),
      L"[[:a]" + Repeat(L"(", 10000) + L":]" + Repeat(L")", 10000),
      L"\\1",
      L"a\\1",
      L"(a)\\2",
      L"(a)(b)|\\9",
      L"\\Q",
      L"a\\Q",
      L"a\\Q\\Eb",
      L"(?x)a\\Q \\E",
      L"(?x)a\\Q#c\n\\E",
  };
  for (const std::wstring& pattern : bad) {
    SCOPED_TRACE(testing::Narrow(std::u16string(pattern.begin(), pattern.end())).substr(0, 40));
    CRegexCache cache;
    EXPECT_THROW(cache.Compile(pattern), boost::xpressive::regex_error);
    EXPECT_EQ(cache.compiled_count(), 0u);
    LoadedRules r(RearRuleFile(pattern), 2);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.rules->LastReadResult(), kRulesBadPattern);
  }
  const std::vector<std::wstring> good = {
      Repeat(L"(?:", kMaxPatternLevels) + L"a" + Repeat(L")", kMaxPatternLevels),
      Repeat(L"(a)", 1000),
      Repeat(L"[(]", 1000),
      Repeat(L"\\(", 1000),
      L"\\Q" + Repeat(L"(", 1000) + L"\\E",
      Repeat(L"(?:)", kMaxPatternLevels / 2 - 1) + Repeat(L"a{0}", kMaxPatternLevels / 2 - 1) + L"b",
      L"a{0}|b",
      L"(a{0})",
      L"a{0,1}",
      L"(a)\\1",
      L"\\1(a)",
      L"(a)(b)(c)(d)(e)(f)(g)(h)(i)\\9",
      L"[\\1]",
      L"[[:alpha:]" + Repeat(L"(", 50) + L"]" + Repeat(L"(a)", 50) + L"[[:^digit:]]",
      L"\\\\1",
      L"\\Q\\1\\E",
      L"a\\Qb",
      L"a\\Q\\\\E",
      L"(?x)a\\Qb \\E",
  };
  for (const std::wstring& pattern : good) {
    SCOPED_TRACE(testing::Narrow(std::u16string(pattern.begin(), pattern.end())).substr(0, 40));
    CRegexCache cache;
    EXPECT_NO_THROW(cache.Compile(pattern));
  }
}

// Patterns that backtrack for ages or recurse once a letter, on excerpts of
// so many letters "a" and a full stop, none of which holds a match (but for
// "(a*)*$", whose match at the end every engine gives up before reaching);
// and an excerpt that does hold one.
struct RunawayCase {
  const wchar_t* pattern;
  std::vector<size_t> letters;
  std::u16string match;
};

void PrintTo(const RunawayCase& c, std::ostream* out) {
  *out << testing::Narrow(std::u16string(c.pattern, c.pattern + std::wcslen(c.pattern)));
}

class RunawaySearch : public ::testing::TestWithParam<RunawayCase> {};

// Every search has a bound on its steps and its stack, whichever engine
// runs it, and a search that reaches it is not found.
TEST_P(RunawaySearch, EndsAsNotFound) {
  const RunawayCase& c = GetParam();
  LoadedRules r(RearRuleFile(c.pattern), 2);
  ASSERT_TRUE(r.ok);
  auto judge = [&](size_t letters, char16_t letter) {
    std::u16string excerpt(letters, letter);
    excerpt.push_back(u'.');
    r.rules->SetExcerpt(excerpt);
    return r.rules->Match(static_cast<int>(letters), true);
  };
  // The first searches of a pattern are Xpressive's; from the sixteenth on
  // PCRE2 answers where the pattern has a form for it (at once on a long
  // excerpt), and Xpressive again when PCRE2 reaches its own limits.
  for (size_t letters : c.letters) EXPECT_EQ(judge(letters, u'a'), 0) << letters << " letters";
  for (size_t k = 1; k <= CompiledPattern::kSearchesBeforeJit; ++k) judge(k, u'x');
  for (size_t letters : c.letters) EXPECT_EQ(judge(letters + 1, u'a'), 0) << letters + 1 << " letters";
  if (c.match.empty()) return;  // held to the end, which is the full stop
  std::u16string excerpt = c.match + u".";
  r.rules->SetExcerpt(excerpt);
  EXPECT_EQ(r.rules->Match(static_cast<int>(c.match.size()), true), 1);
}

// The stack bound follows the thread's own stack: a search that recurses
// once a unit stays inside a small one.
TEST(RuleMatching, RunawaySearchStaysInsideASmallThreadStack) {
  LoadedRules r(RearRuleFile(L"(a)\\1*b"), 2);
  ASSERT_TRUE(r.ok);
  struct Job {
    CLangRules* rules;
    std::u16string excerpt;
    int answer = -2;
  } job{r.rules.get(), std::u16string(100000, u'a') + u"."};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 << 10), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  auto* job = static_cast<Job*>(arg);
                  job->rules->SetExcerpt(job->excerpt);
                  job->answer = job->rules->Match(static_cast<int>(job->excerpt.size() - 1), true);
                  return nullptr;
                },
                &job),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(job.answer, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, RunawaySearch,
    ::testing::Values(RunawayCase{L"(a)\\1*b", {10000, 100000}, u"aaab"},
                      RunawayCase{L"(a+)+b", {24, 28, 1000}, u"aab"},
                      RunawayCase{L"(?:a|aa)*(?:a|aa)*c\\Z", {24, 28, 1000}, u""},
                      RunawayCase{L"(?=(a+)+b)", {24, 28, 1000, 200000}, u"aab"},
                      RunawayCase{L"(a*)*b$", {24, 28, 1000}, u""},
                      RunawayCase{L"(a*)*$", {24, 28, 1000}, u""},
                      RunawayCase{L"(a|\\1a)+b", {30, 1000, 100000}, u"aab"},
                      RunawayCase{L"(a)(?:\\1|aa)*(?:\\1|a)*c", {30, 1000, 100000}, u"aaac"},
                      RunawayCase{L"(?i)(a+)+b", {30, 1000, 100000}, u"AAb"},
                      RunawayCase{L"(?i)(?:a|aa)*(?:a|aa)*c", {30, 1000, 100000}, u"aAc"}));

}  // namespace
}  // namespace concordel
