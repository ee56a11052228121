// The PCRE2 translation of the rules' patterns against Boost.Xpressive: the
// same answer for each construct the translator takes, for every pattern of
// the shipped word_info.cfg, on excerpts of the sentence tables, random
// texts over each pattern's own characters and short edge strings.
#include "rules/jit_pattern.h"
#include "rules/lang_rules.h"
#include "rules/regex_cache.h"
#include "test_support.h"
#include "sentence_tables.h"
#include "utf.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <boost/xpressive/regex_algorithms.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <locale>
#include <malloc.h>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace concordel {
namespace {

bool XpressiveFinds(const WideRegex& regex, std::u16string_view text) {
  return SearchXpressive(regex, WidenUnits(text)) == 1;
}

std::string Show(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char buffer[12];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out;
}

std::string Show(std::wstring_view text) {
  std::u16string units;
  for (wchar_t c : text) units.push_back(static_cast<char16_t>(c));
  return Show(std::u16string_view(units));
}

// Both engines on each text; reports the first few disagreements.
void ExpectSameAnswers(const std::wstring& pattern, const std::vector<std::u16string>& texts) {
  const WideRegex xpressive = WideRegex::compile(pattern);
  const auto jit = JitPattern::Compile(pattern);
  ASSERT_NE(jit, nullptr) << Show(pattern);
  int reported = 0;
  for (const std::u16string& text : texts) {
    const int fast = jit->Search(text);
    const int slow = XpressiveFinds(xpressive, text) ? 1 : 0;
    if (fast != slow && reported++ < 5) {
      ADD_FAILURE() << "pattern " << Show(pattern) << " text \"" << Show(text) << "\": pcre2 "
                    << fast << ", xpressive " << slow;
    }
  }
}

// Units that sit on the edges of what the translation spells out.
const std::u16string kEdgeUnits = {
    u'a', u'b', u'z', u'A', u'Z', u'_', u'0', u'9', u' ', u'\t', u'\n', u'\v', u'\f', u'\r',
    u'.', u'-', u'^', u']', u'\\', 0x1F, 0x7F, 0x80, 0x85, 0xA0, 0xDF, 0xE9, 0x100, 0x17F,
    0x2028, 0x2029, 0x3000, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFE, 0xFFFF, 0};

std::vector<std::u16string> RandomTexts(const std::u16string& alphabet, int count, size_t max_len,
                                        unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> length(0, max_len);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::vector<std::u16string> texts;
  for (int k = 0; k < count; ++k) {
    std::u16string text(length(random), u' ');
    for (char16_t& c : text) c = alphabet[pick(random)];
    texts.push_back(std::move(text));
  }
  return texts;
}

// Every text of up to two units over alphabet.
std::vector<std::u16string> ShortTexts(const std::u16string& alphabet) {
  std::vector<std::u16string> texts = {u""};
  for (char16_t a : alphabet) {
    texts.push_back(std::u16string(1, a));
    for (char16_t b : alphabet) texts.push_back(std::u16string{a, b});
  }
  return texts;
}

// Xpressive's meaning of each translated construct, stated as answers, then
// both engines on random and short texts.
TEST(JitPattern, TranslatedConstructsAnswerAsXpressive) {
  struct Row {
    const wchar_t* pattern;
    const char16_t* text;
    bool found;
  };
  const Row rows[] = {
      // \Z is the very end, a final line feed not allowed; \A the very start.
      {L"a\\Z", u"a", true}, {L"a\\Z", u"a\n", false}, {L"a\\Z", u"a\n\n", false},
      {L"\\Ab", u"ab", false}, {L"b\\A", u"ab", false}, {L"\\A\\Z", u"", true},
      // ^ and $ at inner line ends: LF, CR, FF, U+0085, U+2028, U+2029, not VT,
      // and never between CR and LF.
      {L"a$", u"a\nb", true}, {L"a$", u"a\rb", true}, {L"a$", u"a\fb", true},
      {L"a$", u"a\u0085b", true}, {L"a$", u"a\u2028b", true}, {L"a$", u"a\u2029b", true},
      {L"a$", u"a\vb", false}, {L"^b", u"a\vb", false}, {L"^b", u"a\u2029b", true},
      {L"\\r$\\n", u"\r\n", false}, {L"\\r^\\n", u"\r\n", false}, {L"\\n^\\r", u"\n\r", true},
      {L"\\r$", u"\r\n", false}, {L"\\r$", u"\r", true}, {L"^\\n", u"\r\n", false}, {L"^\\n", u"\n", true},
      {L"a$", u"a", true}, {L"^$", u"", true},
      // "." takes every unit, line feeds and lone surrogates too.
      {L"a.b", u"a\nb", true}, {L"a.b", u"a\xD800" u"b", true}, {L"a.b", u"ab", false},
      // \s \w \d know only ASCII; \b and \B go by \w.
      {L"\\s", u"\u00A0", false}, {L"\\s", u"\v", true}, {L"\\w", u"\u00E9", false},
      {L"\\w", u"_", true}, {L"\\d", u"\u0660", false}, {L"a\\b\u00E9", u"a\u00E9", true},
      {L"\\b", u"", false}, {L"\\B", u"", true}, {L"\\ba\\b", u"_a", false},
      // Classes: ranges over non-ASCII units, negation, escapes inside, a
      // hyphen first or last.
      {L"[\u00C0-\u024F]", u"\u0100", true}, {L"[^\u00C0-\u024F]", u"\u0100", false},
      {L"[\\s\\S]", u"\xDFFF", true}, {L"[^\\s]", u" ", false}, {L"[a-]", u"-", true},
      {L"[-a]", u"-", true}, {L"[^-a]", u"-", false}, {L"[\\]\\-]", u"-", true},
      {L"[.]", u"x", false}, {L"[\\t-\\r]", u"\v", true}, {L"[!-\\]]", u"\\", true},
      // Matches that a start-of-match shortcut would skip.
      {L"(?=a)a*a", u"a", true}, {L"(?=x)x?x", u"x", true}, {L"(?:a|)a*a", u"ba", true},
      {L"(?:a|) *\\S+", u"a\r", true},
      // Look-behind and look-ahead, at the edges too.
      {L"(?<![a-z])b", u"b", true}, {L"(?<=a)b", u"b", false}, {L"(?<=\\A)b", u"b", true},
      {L"a(?!b)", u"ab", false}, {L"a(?=b)", u"ab", true}, {L"(?<=a(?=b))b", u"ab", true},
      // Quantifiers, greedy and lazy, counted; groups and alternation.
      {L"a{2}", u"a", false}, {L"a{2,}", u"aaa", true}, {L"^a{1,2}$", u"aaa", false},
      {L"a+?b", u"aab", true}, {L"(?:ab)*?c\\Z", u"ababc", true}, {L"(a|b)c", u"bc", true},
      {L"a||b", u"x", true}, {L"(?:)", u"", true},
      // Characters that are literal outside a class.
      {L"a]", u"a]", true}, {L"a}", u"a}", true}, {L"\\.", u"x", false}, {L"\\\\", u"\\", true},
      {L"a b#", u"a b#", true}, {L"\\n\\t\\f\\v\\r", u"\n\t\f\v\r", true},
  };
  for (const Row& row : rows) {
    const WideRegex xpressive = WideRegex::compile(row.pattern);
    EXPECT_EQ(XpressiveFinds(xpressive, row.text), row.found)
        << "xpressive: " << Show(std::wstring_view(row.pattern)) << " on " << Show(row.text);
    const auto jit = JitPattern::Compile(row.pattern);
    ASSERT_NE(jit, nullptr) << Show(std::wstring_view(row.pattern));
    EXPECT_EQ(jit->Search(row.text), row.found ? 1 : 0)
        << "pcre2: " << Show(std::wstring_view(row.pattern)) << " on " << Show(row.text);
  }
  const std::u16string small = {u'a', u'b', u'_', u'0', u' ', u'\n', u'\r', u'\v', 0x85,
                                0x2028, 0xE9, 0xD800, u'-', u'.'};
  std::vector<std::u16string> texts = ShortTexts(small);
  const auto random = RandomTexts(kEdgeUnits, 300, 8, 7);
  texts.insert(texts.end(), random.begin(), random.end());
  unsigned seed = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(Show(std::wstring_view(row.pattern)));
    ExpectSameAnswers(row.pattern, texts);
    ExpectSameAnswers(row.pattern, RandomTexts(small, 100, 6, ++seed));
    // Held to the end, each construct is also searched backwards.
    const std::wstring at_end = L"(?:" + std::wstring(row.pattern) + L")\\Z";
    try {
      WideRegex::compile(at_end);
    } catch (const boost::xpressive::regex_error&) {
      continue;  // Xpressive refuses "(?:(?:))": no rules file can hold it
    }
    const auto backwards = JitPattern::Compile(at_end);
    ASSERT_NE(backwards, nullptr) << Show(at_end);
    EXPECT_TRUE(backwards->searches_backwards()) << Show(at_end);
    ExpectSameAnswers(at_end, texts);
    ExpectSameAnswers(at_end, RandomTexts(small, 100, 6, ++seed));
  }
}

// Patterns whose every match ends at the very end are searched backwards,
// with the same answers; the others, and those whose look-ahead has no
// fixed length (a look-behind backwards), forwards.
TEST(JitPattern, PatternsHeldToTheEndAreSearchedBackwards) {
  struct Row {
    const wchar_t* pattern;
    bool backwards;
  };
  const Row rows[] = {
      {L"a\\Z", true}, {L"\\Z", true}, {L"a\\Z|b\\Z", true}, {L"(?:a\\Z|b)\\Z", true},
      {L"(a\\Z|(?:b|c\\Z)\\Z)", true}, {L"(?<![a-z])(?:ab|b[.])\\s*\\Z", true},
      {L"^a$\\Z", true}, {L"\\ba\\B.\\Z", true}, {L"\\A[ab]+\\Z", true},
      {L"(?<=a(?=b))b\\Z", true}, {L"a(?!b)\\Z", true}, {L"(?=a.)a\\Z", true},
      {L"a\\Z|b", false}, {L"(?:a\\Z)?", false}, {L"(?:a\\Z)*", false}, {L"a\\Z(?=)", false},
      {L"(?=a\\Z)", false}, {L"a\\Z$", false}, {L"a", false},
      {L"(?=a+b)a\\Z", false}, {L"(?!a*b)a\\Z", false},
  };
  const std::u16string small = {u'a', u'b', u'c', u'.', u' ', u'\n', u'\r', 0x2028, u'_'};
  std::vector<std::u16string> texts = ShortTexts(small);
  const auto random = RandomTexts(small, 400, 9, 41);
  texts.insert(texts.end(), random.begin(), random.end());
  for (const Row& row : rows) {
    SCOPED_TRACE(Show(std::wstring_view(row.pattern)));
    const auto jit = JitPattern::Compile(row.pattern);
    ASSERT_NE(jit, nullptr);
    EXPECT_EQ(jit->searches_backwards(), row.backwards);
    ExpectSameAnswers(row.pattern, texts);
  }
}

// Every unit alone against the class constructs, both engines.
TEST(JitPattern, ClassesHoldTheSameUnits) {
  const wchar_t* patterns[] = {L"\\A\\s\\Z", L"\\A\\S\\Z", L"\\A\\w\\Z", L"\\A\\W\\Z",
                               L"\\A\\d\\Z", L"\\A\\D\\Z", L"\\A.\\Z",   L"\\A[^\\s]\\Z",
                               L"\\A[\\w\u00C0-\u024F\\-]\\Z", L"\\A[^a-z\u3000\\d]\\Z",
                               L"\\A$", L"^\\Z"};
  std::vector<std::u16string> units;
  for (unsigned c = 0; c < 0x10000; ++c) units.push_back(std::u16string(1, char16_t(c)));
  for (const wchar_t* pattern : patterns) ExpectSameAnswers(pattern, units);
}

// Constructs outside the verified set give no translation; Xpressive keeps
// them.
TEST(JitPattern, OtherConstructsStayWithXpressive) {
  const wchar_t* patterns[] = {
      L"(a)\\1",      L"(?i:a)",  L"(?i)a",    L"\\Qa.\\E", L"\\<a",   L"a\\>",
      L"[[:alpha:]]", L"[\\b]",   L"\\x41",    L"\\u0041",  L"\\cA",   L"\\0",
      L"[]a]",        L"[^]a]",   L"a{1001}",  L"(?>a)",    L"\\e",    L"\\a",
      L"(?#c)a",      L"[a-c-e]", L"(?m:^a)",  L"(?s:.)",   L"\\\u00E9", L"(?x: a)",
      L"[!-:]x",      L"[^!-:]x", L"[!-:]|!", L"(?:\\b|^){0,1}X", L"(?:^){1}a", L"a(?:$){1}",
      L"(?:(?=a)){1}a", L"(?:ab){2}",
  };
  for (const wchar_t* pattern : patterns) {
    bool compiles = true;
    try {
      WideRegex::compile(pattern);
    } catch (const boost::xpressive::regex_error&) {
      compiles = false;
    }
    if (!compiles) continue;
    EXPECT_FALSE(TranslatePattern(pattern).has_value()) << Show(std::wstring_view(pattern));
    EXPECT_EQ(JitPattern::Compile(pattern), nullptr) << Show(std::wstring_view(pattern));
  }
}

// Xpressive's leading-repeat shortcut resumes a search after a repeat that
// does not lead the pattern and misses matches PCRE2 finds; patterns it is
// used for keep Xpressive's search, so the rules answer as before.
TEST(JitPattern, PatternsWithXpressivesRepeatShortcutStayWithIt) {
  struct Row {
    const wchar_t* pattern;
    const char16_t* text;
    bool xpressive_finds;
  };
  const Row rows[] = {
      {L"x?(?:.+%|)Y", u"`xY", false},
      {L".?#?(.+%|())Y", u"`xY", false},
      {L".?#?(.+%|())Y", u"xY", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Show(std::wstring_view(row.pattern)));
    const WideRegex xpressive = CompileXpressive(row.pattern);
    EXPECT_EQ(XpressiveFinds(xpressive, row.text), row.xpressive_finds);
    EXPECT_TRUE(SkipsAfterLeadingRepeat(xpressive));
    const auto jit = JitPattern::Compile(row.pattern);
    ASSERT_NE(jit, nullptr);
    EXPECT_EQ(jit->Search(row.text), 1);  // the match is there
    const CompiledPattern compiled(row.pattern);
    for (uint32_t k = 0; k < 2 * CompiledPattern::kSearchesBeforeJit; ++k) {
      EXPECT_EQ(compiled.SearchFast(row.text), -1);
    }
    EXPECT_EQ(compiled.jit(), nullptr);
  }
  EXPECT_FALSE(SkipsAfterLeadingRepeat(CompileXpressive(L"(?<![a-z])a+\\.")));
}

// Through the rules: the first searches of a pattern go to Xpressive, later
// ones to PCRE2 when the pattern has a translation; the answers are the same
// throughout, and an untranslated pattern stays with Xpressive.
// Xpressive takes its classes from the global locale when it compiles; a
// pattern compiled under another locale never switches to the translation,
// whose classes are the classic locale's, whatever the locale is later.
TEST(JitPattern, APatternCompiledUnderAnotherLocaleStaysWithXpressive) {
  const std::optional<std::locale> other = testing::LocaleNamed("C.UTF-8");
  if (!other) GTEST_SKIP() << "no C.UTF-8 locale";
  const std::locale previous = std::locale::global(*other);
  const CompiledPattern compiled(L"\\w");
  std::locale::global(previous);
  for (int k = 0; k < 2 * static_cast<int>(CompiledPattern::kSearchesBeforeJit); ++k) {
    EXPECT_EQ(compiled.SearchFast(u"\u00E9"), -1);
  }
  EXPECT_EQ(compiled.jit(), nullptr);
}

TEST(JitPattern, RulesAnswerBeforeAndAfterTheSwitch) {
  for (const char* reg_exp : {"(?<![a-z])[A-Z][a-z]?\\\\.\\\\s*\\\\S?\\\\Z",
                              "(?<![a-z])(A|B)\\\\1?[a-z]?\\\\.\\\\s*\\\\S?\\\\Z"}) {
    SCOPED_TRACE(reg_exp);
    testing::TempDir dir;
    const std::string json = std::string(R"([{"lang_id": 2, "symbol_rule_list": [
        {"symbol": ".", "stop_char": true, "symbol_rule": [{"rear_include": true, "reg_exp": ")") +
                             reg_exp + R"("}]}]}])";
    const auto file = dir.Write("word_info.cfg", json);
    CRegexCache cache;
    CLangRules rules(&cache, 2, testing::PathU16(file));
    ASSERT_TRUE(rules.Load());
    const CompiledPattern* compiled =
        rules.selected()->rules.at(u'.').rear_must_match.patterns.at(0).compiled;
    const WideRegex& xpressive = compiled->xpressive;
    int searched = 0;
    for (const char16_t* word : {u"A", u"Ab", u"ab", u"B", u"BB", u"x A", u"xA", u"AA"}) {
      for (const char16_t* after : {u"", u" ", u" S", u" Sx", u"\n", u"  q"}) {
        const std::u16string excerpt = std::u16string(word) + u"." + after;
        rules.SetExcerpt(excerpt);
        const int index = static_cast<int>(std::u16string_view(word).size());
        EXPECT_EQ(rules.Match(index, true), XpressiveFinds(xpressive, excerpt) ? 1 : 0)
            << Show(excerpt) << " search " << searched;
        ++searched;
      }
    }
    ASSERT_GT(searched, static_cast<int>(CompiledPattern::kSearchesBeforeJit) + 10);
    const bool translated = TranslatePattern(compiled->text).has_value();
    EXPECT_EQ(compiled->jit() != nullptr, translated);
  }
}

std::vector<std::wstring> ShippedPatterns() {
  std::ifstream in(std::string(KESTRIN_SOURCE_DIR) + "/concordel/data/word_info.cfg",
                   std::ios::binary);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  rapidjson::Document doc;
  doc.Parse(json.c_str(), json.size());
  std::set<std::wstring> patterns;
  if (doc.HasParseError() || !doc.IsArray()) return {};
  for (const auto& element : doc.GetArray()) {
    if (!element.IsObject() || !element.HasMember("symbol_rule_list")) continue;
    for (const auto& rule : element["symbol_rule_list"].GetArray()) {
      if (!rule.IsObject() || !rule.HasMember("symbol_rule")) continue;
      for (const auto& pattern : rule["symbol_rule"].GetArray()) {
        if (!pattern.IsObject() || !pattern.HasMember("reg_exp")) continue;
        const auto& text = pattern["reg_exp"];
        patterns.insert(WidenUnits(kestrin::utf::Utf8ToUtf16String(
            std::string_view(text.GetString(), text.GetStringLength()),
            kestrin::utf::Mode::kLenient)));
      }
    }
  }
  return {patterns.begin(), patterns.end()};
}

// Stretches of the sentence tables around each punctuation mark, as the
// scanner cuts them: a few units before, the mark, a few after.
std::vector<std::u16string> TableExcerpts() {
  std::set<std::u16string> excerpts;
  for (const auto& table : cases::AllTables()) {
    for (const auto& row : table.rows) {
      const std::u16string& text = row.text;
      for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool mark = c != u' ' && !(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'z') &&
                          !(c >= u'A' && c <= u'Z') && (c < 0x80 || c == 0x3002 || c == 0xFF01 ||
                                                        c == 0xFF1F || c == 0xFF0E || c == 0x964 ||
                                                        c == 0x6D4 || c == 0xFF61);
        if (!mark) continue;
        for (size_t before : {0, 1, 2, 3, 5, 8, 13}) {
          for (size_t after : {1, 2, 3, 4, 7}) {
            const size_t first = i >= before ? i - before : 0;
            excerpts.insert(text.substr(first, i + after - first));
          }
        }
      }
    }
  }
  return {excerpts.begin(), excerpts.end()};
}

TEST(JitPattern, ShippedPatternsAnswerAsXpressive) {
  const std::vector<std::wstring> patterns = ShippedPatterns();
  ASSERT_GT(patterns.size(), 20u);
  const std::vector<std::u16string> all_excerpts = TableExcerpts();
  ASSERT_GT(all_excerpts.size(), 5000u);
  // Every pattern meets a different slice of the excerpts; together they see
  // them all, and each sees some 2,500.
  const size_t stride = std::max<size_t>(1, all_excerpts.size() / 2500);
  unsigned seed = 100;
  int backwards = 0;
  for (size_t k = 0; k < patterns.size(); ++k) {
    const std::wstring& pattern = patterns[k];
    SCOPED_TRACE(Show(pattern));
    ASSERT_TRUE(TranslatePattern(pattern).has_value());
    EXPECT_FALSE(SkipsAfterLeadingRepeat(CompileXpressive(pattern)));
    std::vector<std::u16string> texts;
    for (size_t e = k % stride; e < all_excerpts.size(); e += stride) {
      texts.push_back(all_excerpts[e]);
    }
    // Random texts over the pattern's own characters, with spaces, line
    // ends and letters of both cases.
    std::set<char16_t> own = {u' ', u'\n', u'\r', u'a', u'A', u'1', 0xA0};
    for (wchar_t c : pattern) {
      if (c != L'\\' && c != L'[' && c != L']' && c != L'(' && c != L')' && c != L'|') {
        own.insert(static_cast<char16_t>(c));
      }
    }
    const std::u16string alphabet(own.begin(), own.end());
    for (size_t max_len : {4, 8, 14}) {
      const auto random = RandomTexts(alphabet, 150, max_len, ++seed);
      texts.insert(texts.end(), random.begin(), random.end());
    }
    for (const char16_t* edge : {u".", u". ", u" .", u".\n", u"\n.", u"\n1. A", u"1. A", u". a",
                                 u"Mr. S", u"[...] T", u"\u3002", u"\u30022", u"a.\u00A0b"}) {
      texts.push_back(edge);
    }
    ExpectSameAnswers(pattern, texts);
    if (JitPattern::Compile(pattern)->searches_backwards()) ++backwards;
  }
  // The full stop's and the other stops' rules end in \\Z.
  EXPECT_GE(backwards, 2);
}


// The screen Search runs before PCRE2, on its own: a text it rejects has no
// match, and an exact screen passes exactly the texts with one. Look-arounds
// of more than one unit set, look-arounds against the direction read, ^, $,
// \b and large counts make it a necessary condition only; a look-ahead of
// one set in the direction read, \A and \Z keep it exact.
TEST(JitPattern, ScreensRejectOnlyTextsWithoutAMatch) {
  using Kind = JitPattern::ScreenKind;
  struct Row {
    const wchar_t* pattern;
    Kind kind;
  };
  const Row rows[] = {
      // Searched forwards.
      {L"ab", Kind::kExact}, {L"a|b[.]c", Kind::kExact}, {L"\\Aa", Kind::kExact},
      {L"(?:)", Kind::kExact}, {L"a(?!b)", Kind::kExact}, {L"a(?=b)", Kind::kExact},
      {L"(?:a(?![bc])|c)+d", Kind::kExact}, {L"a(?!)", Kind::kExact}, {L"a{2,3}b", Kind::kExact},
      {L"(?:ab)??c", Kind::kExact}, {L"(?!a)", Kind::kExact}, {L"\\A(?=a)", Kind::kExact},
      {L"a(?=b|c)", Kind::kNecessary}, {L"a(?!bc)", Kind::kNecessary},
      {L"(?<=a)b", Kind::kNecessary}, {L"^a", Kind::kNecessary}, {L"a$", Kind::kNecessary},
      {L"a{12}", Kind::kNecessary}, {L"\\bd", Kind::kNecessary},
      // Held to the end: searched backwards, look-behinds read ahead.
      {L"a\\Z", Kind::kExact}, {L"\\A\\Z", Kind::kExact}, {L".\\Z", Kind::kExact},
      {L"(?<![a-z])b\\Z", Kind::kExact}, {L"(?<=a)b\\Z", Kind::kExact},
      {L"(?<![a-z])(?:ab|b)\\s*\\Z", Kind::kExact}, {L"(?!)a\\Z", Kind::kExact},
      {L"a{0,}b\\Z", Kind::kExact}, {L"[^\\s]?\\Z", Kind::kExact}, {L"\\A[ab]+\\Z", Kind::kExact},
      {L"(?<=[ab])(?<![b-d])\\Z", Kind::kExact},
      {L"(?:a(?!b)|c)+d\\Z", Kind::kNecessary}, {L"a(?![b-c])\\Z", Kind::kNecessary},
      {L"(?<!ab)c\\Z", Kind::kNecessary}, {L"\\A(?=a)\\Z", Kind::kNecessary},
      {L"(?!a)\\Z", Kind::kNecessary}, {L"\\ba\\Z", Kind::kNecessary},
      {L"a{2,40}\\Z", Kind::kNecessary}, {L"^a$\\Z", Kind::kNecessary},
      {L"[a-z][.](?<![.][a-z][.])\\s+\\S\\Z", Kind::kNecessary},
  };
  const std::u16string small = {u'a', u'b', u'c', u'd', u'z', u'.', u' ', u'\n', 0x2028, 0xE9};
  std::vector<std::u16string> texts = ShortTexts(small);
  for (unsigned seed : {3u, 4u}) {
    const auto random = RandomTexts(small, 600, 14, seed);
    texts.insert(texts.end(), random.begin(), random.end());
  }
  texts.push_back(std::u16string(50, u'a') + u"b");
  for (const Row& row : rows) {
    SCOPED_TRACE(Show(std::wstring_view(row.pattern)));
    const WideRegex xpressive = WideRegex::compile(row.pattern);
    const auto jit = JitPattern::Compile(row.pattern);
    ASSERT_NE(jit, nullptr);
    EXPECT_EQ(jit->screen_kind(), row.kind);
    int rejected = 0;
    int without_match = 0;
    int passed_without_match = 0;
    for (const std::u16string& text : texts) {
      const int screened = jit->Screen(text);
      const bool found = XpressiveFinds(xpressive, text);
      ASSERT_GE(screened, 0);
      if (screened == 0) ++rejected;
      if (!found) ++without_match;
      if (screened == 1 && !found) ++passed_without_match;
      if (found) {
        EXPECT_EQ(screened, 1) << "rejected \"" << Show(text) << "\", which has a match";
      } else if (row.kind == Kind::kExact) {
        EXPECT_EQ(screened, 0) << "passed \"" << Show(text) << "\", which has no match";
      }
    }
    if (without_match > 0) {
      EXPECT_GT(rejected, 0);  // no mere pass
    }
    if (row.kind == Kind::kExact) {
      EXPECT_EQ(passed_without_match, 0);
    }
  }
  // The full stop's rules: necessary conditions that turn away most
  // excerpts of the sentence tables before PCRE2.
  const std::vector<std::u16string> excerpts = TableExcerpts();
  int full_stop_rules = 0;
  for (const std::wstring& pattern : ShippedPatterns()) {
    if (pattern.size() < 500) continue;
    SCOPED_TRACE(Show(pattern));
    ++full_stop_rules;
    const WideRegex xpressive = CompileXpressive(pattern);
    const auto jit = JitPattern::Compile(pattern);
    ASSERT_NE(jit, nullptr);
    EXPECT_EQ(jit->screen_kind(), Kind::kNecessary);
    size_t rejected = 0;
    size_t checked = 0;
    for (size_t e = full_stop_rules % 7; e < excerpts.size(); e += 7, ++checked) {
      if (jit->Screen(excerpts[e]) != 0) continue;
      ++rejected;
      EXPECT_FALSE(XpressiveFinds(xpressive, excerpts[e])) << Show(excerpts[e]);
    }
    EXPECT_GT(rejected * 2, checked);
  }
  EXPECT_GT(full_stop_rules, 20);
}

// A translation whose automaton would grow too large leaves the search to
// PCRE2 alone.
TEST(JitPattern, PatternsWithoutAScreenAreSearchedAsBefore) {
  std::wstring wide = L"a";  // forwards: the last 15 units' a's make 2^15 state sets
  for (int k = 0; k < 14; ++k) wide += L"[ab]";
  const auto jit = JitPattern::Compile(wide);
  ASSERT_NE(jit, nullptr);
  EXPECT_EQ(jit->screen_kind(), JitPattern::kNoScreen);
  EXPECT_EQ(jit->Screen(u"ab"), -1);
  EXPECT_EQ(jit->Search(u"xxabbbbbbbbbbbbbbx"), 1);
  EXPECT_EQ(jit->Search(u"xxabbbbbbbbbbbbbx"), 0);
}

// A wide alternation under a run of dots: few states are kept, but building
// them visits every branch for every state and class. The builder gives up
// within its work budget instead of taking seconds per compile.
TEST(JitPattern, AScreenTooCostlyToBuildIsLeftOut) {
  std::wstring words;
  for (wchar_t unit = 0x4E00; unit < 0x4E00 + 250; ++unit) {
    words += words.empty() ? L"(?:" : L"|";
    words += unit;
  }
  words += L")";
  for (const std::wstring& pattern :
       {words + std::wstring(11, L'.'), L"(?:" + words + L"|" + words + L")" + std::wstring(11, L'.')}) {
    const auto jit = JitPattern::Compile(pattern);
    ASSERT_NE(jit, nullptr);
    EXPECT_EQ(jit->screen_kind(), JitPattern::kNoScreen);
    EXPECT_EQ(jit->Search(u"x\u4E05" + std::u16string(11, u'y')), 1);
    EXPECT_EQ(jit->Search(u"x\u4E05" + std::u16string(10, u'y')), 0);
    EXPECT_EQ(jit->Search(u"\u4DFF" + std::u16string(11, u'y')), 0);
  }
}

// Deep backtracking over a long text runs out of the JIT's stack; the
// interpreter answers, and the frames it grew are not kept with the thread.
TEST(JitPattern, ALongBacktrackIsAnsweredAndKeepsNoFramesWithTheThread) {
  const auto jit = JitPattern::Compile(L"(?:ab|a)*c(?<=c)[.]");
  ASSERT_NE(jit, nullptr);
  std::u16string text;
  for (int k = 0; k < 500000; ++k) text += u"ab";
  const auto held = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const size_t before = held();
  EXPECT_EQ(jit->Search(text + u"c."), 1);
  EXPECT_EQ(jit->Search(text + u"c"), 0);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)before;  // the sanitizers' allocators are not glibc's
#else
  // The interpreter's frames for a million units run to some 150 MB.
  EXPECT_LT(held(), before + (32u << 20));
#endif
}


// Excerpts as long as a chunk without spaces makes them: a search whose cost
// is a fixed amount a unit gives the answer it gives unbounded, on either
// engine, where a search bounded to 1,000,000 steps gave up from some
// thousands of units on.
std::u16string LongText(std::u16string_view head, std::u16string_view unit, std::u16string_view tail) {
  constexpr size_t kUnits = 200000;
  std::u16string text(head);
  while (text.size() + tail.size() < kUnits) text += unit;
  text.resize(kUnits - tail.size());
  text += tail;
  return text;
}

// Every shipped pattern, and one that only Xpressive searches.
const std::vector<std::wstring>& LongExcerptPatterns() {
  static const std::vector<std::wstring> patterns = [] {
    std::vector<std::wstring> all = ShippedPatterns();
    all.push_back(L"(?i)\\b(?:etc|vs|approx)\\.\\s*\\Z");
    return all;
  }();
  return patterns;
}

// By index: the patterns hold units (";" among them) that CTest's list of
// tests cannot carry.
class LongExcerpt : public ::testing::TestWithParam<size_t> {};

TEST_P(LongExcerpt, GetsTheUnboundedAnswerFromBothEngines) {
  const std::wstring& pattern = LongExcerptPatterns().at(GetParam());
  SCOPED_TRACE(Show(pattern));
  // Rear judgements of "e.g." after a long hyphenated chunk (which the
  // shipped rules keep inside), of "etc." (the last pattern's), of a full
  // stop before a lower-case word, of a list number after a run of dashes
  // and of "!" before a lower-case word; a full-width stop glued to a digit.
  static const std::vector<std::u16string> excerpts = {
      LongText(u". X", u"x-", u"-e.g. N"), LongText(u"\u30022", u"1.", u"-etc. "),
      LongText(u"\n", u"a.", u" b"),      LongText(u"", u"-", u"1. X"),
      LongText(u"", u"x-", u"-stop! h"),
  };
  const auto unbounded = boost::xpressive::wsregex::compile(pattern);
  const WideRegex bounded = CompileXpressive(pattern);
  const auto jit = JitPattern::Compile(pattern);
  int found = 0;
  for (const std::u16string& excerpt : excerpts) {
    SCOPED_TRACE(Show(excerpt.substr(0, 8)) + "..." + Show(excerpt.substr(excerpt.size() - 8)));
    const std::wstring wide = WidenUnits(excerpt);
    const int expected = boost::xpressive::regex_search(wide, unbounded) ? 1 : 0;
    found += expected;
    EXPECT_EQ(SearchXpressive(bounded, wide), expected);
    if (jit != nullptr) {
      EXPECT_EQ(jit->Search(excerpt), expected);
    }
  }
  // Each finds one, but for those tied to both ends, which match only short
  // excerpts.
  if (pattern.rfind(L"\\A", 0) != 0) {
    EXPECT_GT(found, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, LongExcerpt, ::testing::Range(size_t{0}, LongExcerptPatterns().size()));

// PCRE2 counts towards its match limit within one start position's
// attempt, about once a unit for a lazy repeat: past its own limit of
// 10,000,000 such a search of a longer text gave up. Searched forwards and
// backwards; the look-behinds keep the screens from answering alone.
TEST(JitPattern, ALazyRepeatOverMoreThanTenMillionUnitsIsFound) {
  const std::u16string text = u"b" + std::u16string(12'000'000, u'a');
  const auto forward = JitPattern::Compile(L"b[a-z]*?c(?<=ac)");
  const auto backward = JitPattern::Compile(L"b[a-z]*?(?<=aa)\\Z");
  ASSERT_NE(forward, nullptr);
  ASSERT_NE(backward, nullptr);
  EXPECT_FALSE(forward->searches_backwards());
  EXPECT_TRUE(backward->searches_backwards());
  for (const auto* jit : {forward.get(), backward.get()}) EXPECT_EQ(jit->screen_kind(), JitPattern::kNecessary);
  EXPECT_EQ(forward->Search(text + u"c"), 1);
  EXPECT_EQ(forward->Search(text), 0);
  EXPECT_EQ(backward->Search(text), 1);
  EXPECT_EQ(backward->Search(text + u"c"), 0);
}

}  // namespace
}  // namespace concordel
