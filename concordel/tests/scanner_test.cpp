// CTextScanner: chunks, brackets, edge judgements, token layouts, candidates.
#include "rules/char_class.h"
#include "split/scan_layout.h"
#include "split/text_scanner.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace concordel {
namespace {

using testing::LoadedRules;

const char kRules[] = R"([{"lang_id": 2, "symbol_rule_list": [
  {"symbol": ".", "stop_char": true, "symbol_rule": [{"rear_include": true, "reg_exp": "Mr\\."}]},
  {"symbol": "!", "stop_char": true, "symbol_rule": []},
  {"symbol": "\u3002", "stop_char": true, "symbol_rule": []},
  {"symbol": "-", "stop_char": false, "symbol_rule": [{"front_include": true, "reg_exp": "^-"}]}
]}])";

class ScannerTest : public ::testing::Test {
 protected:
  ScannerTest() : rules_(kRules, 2) {
    EXPECT_TRUE(rules_.ok);
    scanner_.BindRules(rules_.rules.get());
  }

  // Scans text (its whole length) and returns whether Run was true.
  bool Scan(const std::u16string& text, bool collect = true) {
    text_ = text;
    scanner_.Prepare(text_.c_str(), testing::Bytes(text_), collect);
    return scanner_.Run();
  }

  std::vector<std::u16string> TokenTexts() const {
    std::vector<std::u16string> texts;
    for (const Token& t : scanner_.Tokens()) texts.push_back(testing::SegmentText(text_, t));
    return texts;
  }

  LoadedRules rules_;
  CTextScanner scanner_;
  std::u16string text_;
};

using Tokens = std::vector<Token>;
using Positions = std::vector<int>;

struct ScanCase {
  std::u16string text;
  Tokens tokens;
  Positions candidates;
};

// Texts with their tokens and candidates under kRules.
const std::vector<ScanCase>& ScanCases() {
  static const std::vector<ScanCase> cases = {
      // no rule keeps the full stop: the word and the stop apart
      {u"Hello.", {{0, 4}, {5, 5}}, {5}},
      // the rear rule accepts "Mr.": one token, no candidate
      {u"Mr.", {{0, 2}}, {}},
      // first and last two apart; the full stop is the only candidate
      {u"(Hello.)", {{0, 0}, {1, 5}, {6, 6}, {7, 7}}, {6}},
      // each CJK character is a chunk; the ideographic full stop a token
      {u"\u4e2d\u6587\u3002\u597d", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {2}},
      // a run of them: only the last one's spaces are looked at
      {u"\u4e2d\u6587\u65e5\u672c\n\u8a9e\u8a00", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 5}, {6, 6}}, {4}},
      {u"a\u4e2d\u6587 \u65e5.", {{0, 0}, {1, 1}, {2, 2}, {4, 4}, {5, 5}}, {5}},
      // spaces make no token; leading and trailing spaces neither
      {u"  ab  cd  ", {{2, 3}, {6, 7}}, {}},
      // U+FFFF among the spaces is skipped with them, at the start and end too
      {u" \uffff\t a \uffff", {{4, 4}}, {}},
      {u"\uffff\n\uffff.\n \uffff", {{3, 3}}, {3, 4}},
      // the first line feed after a chunk is a candidate, the second is not
      {u"a\n\nb", {{0, 0}, {3, 3}}, {1}},
      {u"a \t\n b", {{0, 0}, {5, 5}}, {3}},
      // a pair closed at S, then the final stop: the bracket goes apart
      {u"(a).", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {3}},
      // a stray closer before the final stop: last two apart
      {u"word).", {{0, 3}, {4, 4}, {5, 5}}, {5}},
      // an opening without its partner at S, or one at the end
      {u"(word", {{0, 0}, {1, 4}}, {}},
      {u"word(", {{0, 3}, {4, 4}}, {}},
      // a pair inside the chunk changes nothing
      {u"a(b)c", {{0, 4}}, {}},
      // a stop before a stray closer at the end: candidate, no extra one
      {u"a.)", {{0, 0}, {1, 1}, {2, 2}}, {1}},
      // the front rule accepts "-": the dash stands apart
      {u"-x", {{0, 0}, {1, 1}}, {}},
      // front accepted, then an opening at S+1 closed at E
      {u"-(x)", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {}},
      // front accepted, an opening at S+1: first two apart
      {u"-(xy", {{0, 0}, {1, 1}, {2, 3}}, {}},
      // ...and an opening before a rejected final stop: first two and last two
      {u"-(xy(.", {{0, 0}, {1, 1}, {2, 3}, {4, 4}, {5, 5}}, {5}},
      // a one-character chunk of punctuation
      {u"a ! b", {{0, 0}, {2, 2}, {4, 4}}, {2}},
      // a stop char inside a word is no candidate
      {u"a.b", {{0, 2}}, {}},
      // ASCII quotes pair in order of appearance
      {u"\"Hi!\"", {{0, 0}, {1, 2}, {3, 3}, {4, 4}}, {3}},
      // digits and letters share chunks
      {u"3.14 v1.2.3", {{0, 3}, {5, 10}}, {}},
      // long runs of letters, digits, '|' and accented letters: one word
      {u"abcdefgh12345678|xy\u00e9zABCDEFGHIJKLMNOPQRSTUVWXYZ. x", {{0, 46}, {47, 47}, {49, 49}}, {47}},
      {u"abcdefgh12345678|xy\u00e9zABCDEFGHIJKLMNOPQRSTUVWXYZ", {{0, 46}}, {}},
      // the excerpt of a rear judgement starts at the last token's end
      {u"x. Mr. y.", {{0, 0}, {1, 1}, {3, 5}, {7, 7}, {8, 8}}, {1, 8}},
  };
  return cases;
}

TEST_F(ScannerTest, TokensAndCandidates) {
  for (const ScanCase& c : ScanCases()) {
    SCOPED_TRACE(testing::Narrow(c.text));
    EXPECT_TRUE(Scan(c.text));
    EXPECT_EQ(scanner_.Tokens(), c.tokens);
    EXPECT_EQ(scanner_.Candidates(), c.candidates);
  }
}

TEST_F(ScannerTest, CandidatesOnlyScanGivesWhatRunGives) {
  for (const ScanCase& c : ScanCases()) {
    SCOPED_TRACE(testing::Narrow(c.text));
    text_ = c.text;
    // Not remembered, as the sentence splitter prepares it; then a plain
    // Run of the same text rescans.
    scanner_.Prepare(TextView(text_), true, /*remember=*/false);
    EXPECT_TRUE(scanner_.RunForCandidates());
    EXPECT_EQ(scanner_.Candidates(), c.candidates);
    // The tokens are made when asked for, and leave the candidates be.
    EXPECT_EQ(scanner_.Tokens(), c.tokens);
    EXPECT_EQ(scanner_.Tokens(), c.tokens);
    EXPECT_EQ(scanner_.Candidates(), c.candidates);
    EXPECT_TRUE(scanner_.Run());
    EXPECT_EQ(scanner_.Tokens(), c.tokens);
    EXPECT_EQ(scanner_.Candidates(), c.candidates);
  }
  // Texts of spaces only: false, nothing to make.
  text_ = u"  \n ";
  scanner_.Prepare(TextView(text_), true, false);
  EXPECT_FALSE(scanner_.RunForCandidates());
  EXPECT_TRUE(scanner_.Tokens().empty());
  EXPECT_TRUE(scanner_.Candidates().empty());
  // A remembering scanner does not take a candidates-only scan for a
  // complete one: the next Run of the same text records its tokens.
  ASSERT_TRUE(Scan(u"Hello. World."));
  scanner_.Prepare(TextView(text_), true);
  ASSERT_TRUE(scanner_.RunForCandidates());
  ASSERT_TRUE(scanner_.Run());
  EXPECT_EQ(scanner_.Tokens(), (Tokens{{0, 4}, {5, 5}, {7, 11}, {12, 12}}));
  // Preparing another text drops the tokens still to be made: they would
  // be the new text's, which has not been scanned.
  ASSERT_TRUE(scanner_.RunForCandidates());
  const std::u16string other = u"ab cd";
  scanner_.Prepare(TextView(other), true);
  EXPECT_TRUE(scanner_.Tokens().empty());
  EXPECT_EQ(scanner_.Candidates(), (Positions{5, 12}));
}

// Every position of an opening or closing symbol, the plain way.
Positions BracketPositions(const std::u16string& text) {
  Positions positions;
  for (size_t k = 0; k < text.size(); ++k) {
    const int type = SymbolType(text[k]);
    if (type == kSymbolOpen || type == kSymbolClose) positions.push_back(static_cast<int>(k));
  }
  return positions;
}

TEST_F(ScannerTest, BracketsGatheredWhileCollecting) {
  std::vector<std::u16string> texts;
  for (const ScanCase& c : ScanCases()) texts.push_back(c.text);
  // Brackets at the ends, next to CJK, quotes, U+FFFF, spaces and digits,
  // closing before opening, in runs of symbols.
  const std::u16string pieces[] = {u"(", u")", u"[", u"]", u"\u300c", u"\u300d", u"\uff08",
                                   u"\uff09", u"<", u">", u"\"", u"'", u".", u",", u"-", u" ",
                                   u"\n", u"\uffff", u"ab", u"x", u"12", u"\u4e2d", u"\u3002"};
  uint32_t seed = 12345;
  for (int t = 0; t < 300; ++t) {
    std::u16string text;
    const int count = 1 + t % 17;
    for (int k = 0; k < count; ++k) {
      seed = seed * 1103515245u + 12345u;
      text += pieces[(seed >> 16) % std::size(pieces)];
    }
    texts.push_back(text);
  }
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(testing::Narrow(text));
    Scan(text);
    ASSERT_TRUE(scanner_.BracketsGathered());
    EXPECT_EQ(scanner_.Brackets(), BracketPositions(text));
    text_ = text;
    scanner_.Prepare(TextView(text_), true, /*remember=*/false);
    scanner_.RunForCandidates();
    EXPECT_EQ(scanner_.Brackets(), BracketPositions(text));
    scanner_.Tokens();  // making the tokens gathers nothing twice
    EXPECT_EQ(scanner_.Brackets(), BracketPositions(text));
  }
  // Not collecting: nothing gathered, and the splitter looks for them itself.
  Scan(u"(a)", false);
  EXPECT_FALSE(scanner_.BracketsGathered());
}

// The candidates-only scan passes over runs of plain chunks (ASCII words,
// CJK ideographs, single spaces between) when the rules leave their units
// alone; it must find what the full scan finds: candidates, brackets,
// whether there is a token and where the last one ends (which sets where
// a judgement's excerpt starts). Rule sets that make a letter or an
// ideograph a stop character, or give a letter a rule, turn that off.
TEST(ScannerSkip, CandidatesOnlyScanMatchesFullScan) {
  const std::string kRuleSets[] = {
      kRules,
      // the excerpt of the judgement must start at the last token's end
      R"([{"lang_id": 2, "symbol_rule_list": [
        {"symbol": ".", "stop_char": true, "symbol_rule": [{"rear_include": true, "reg_exp": "^[a-z] ab\\."}]},
        {"symbol": "-", "stop_char": false, "symbol_rule": [{"front_include": true, "reg_exp": "^[a-z]+ -"}]}
      ]}])",
      R"([{"lang_id": 2, "symbol_rule_list": [
        {"symbol": ".", "stop_char": true, "symbol_rule": []},
        {"symbol": "a", "stop_char": true, "symbol_rule": []}]}])",
      R"([{"lang_id": 2, "symbol_rule_list": [
        {"symbol": "\u4e2d", "stop_char": true, "symbol_rule": []}]}])",
      R"([{"lang_id": 2, "symbol_rule_list": [
        {"symbol": "x", "stop_char": false, "symbol_rule": [{"rear_include": true, "reg_exp": "x"}]}]}])",
      // rules and stops on symbols that are quiet otherwise, on a letter
      // that is no plain unit, and a judgement that sees the last token's
      // end after a chunk of words and symbols
      R"([{"lang_id": 2, "symbol_rule_list": [
        {"symbol": ".", "stop_char": true, "symbol_rule": [{"rear_include": true, "reg_exp": "^[,:/\\-_\u3001\uff0cy] ab\\."}]},
        {"symbol": "\uff0c", "stop_char": false, "symbol_rule": [{"rear_include": true, "reg_exp": "^[a-z]+\uff0c"}]},
        {"symbol": "\u3001", "stop_char": true, "symbol_rule": []},
        {"symbol": "\u00e9", "stop_char": true, "symbol_rule": []},
        {"symbol": ":", "stop_char": false, "symbol_rule": [{"front_include": true, "reg_exp": "^[a-z]+ :"}]},
        {"symbol": "_", "stop_char": false, "symbol_rule": [{"rear_include": true, "reg_exp": "_ "}]}
      ]}])",
  };
  // Every ASCII symbol a stop character, and two wide ones: a symbol taken
  // for a plain unit would lose its candidate.
  std::string all_stops = R"([{"lang_id": 2, "symbol_rule_list": [
      {"symbol": "\uff0c", "stop_char": true, "symbol_rule": []},
      {"symbol": "\u3002", "stop_char": true, "symbol_rule": []},)";
  for (char c : std::string("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~")) {
    const std::string symbol = (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    all_stops += R"({"symbol": ")" + symbol + R"(", "stop_char": true, "symbol_rule": []},)";
  }
  all_stops.back() = ']';
  all_stops += "}]";
  std::u16string long_run;
  for (int k = 0; k < 70; ++k) long_run += u"word ";
  std::vector<std::u16string> texts = {
      u"ab cd ef gh\nij kl mn op qr.",         // the skip ends at a line feed
      u"ab cd ef gh  \n  ij kl mn op qr st",   // ...with spaces around it
      u"one two three four five six, seven",  // punctuation right after a word
      u"\u4e2d\u6587 abc \u65e5\u672c\u8a9e def ghi jkl\u3002mno \u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d x",
      u"ab\u4e2dcd\u6587 \u65e5ef gh ij kl mn. a",  // CJK right next to Latin
      u"alpha beta gamma delta epsilon zeta eta",  // ends inside a skipped stretch
      u"     a b c d e f g h i j k l m n o p",   // spaces first, one-letter words
      u"a b c d e f g h i j k l m n o p q r s t.",
      u"a",
      u"\u4e2d",
      u" ab",
      u"12345678 90123456 78901234 5.6 7",
      u"abcdefgh ijklmnop\tqrstuvwx yz",        // a tab, a carriage return
      u"ab cd ef gh ij\r\nkl mn op.",
      u"caf\u00e9 ab cd ef gh ij kl mn",          // a letter that is not ASCII
      u"ab cd ef \u00e9t\u00e9 gh ij kl mn",
      u"ab cd ef gh\uffffij kl mn op qr",
      u"ab \u4e2d\u9fa5\u9fa6\u9fff cd ef gh ij kl",  // past the table's ideographs
      u"x y z w ab. q r s t u v x ab. k",       // judgements after skipped words
      u"ab cd ef gh ij kl -mn op qr st uv -wx",
      u"a b (c d e f g h i) j k l m n. \"o p q r s t\" u",
      long_run + u"x ab. " + long_run + u"Mr. x",  // the look-behind limit
      u"ab cd ef gh ij kl mn op qr st uv wx yz x",
      u"a, bc, de: f,g h,\n\u4e2d\uff0c\u6587\u3002 , ; -",  // one symbol after a word, or alone
      // an ideograph right before punctuation, a line feed, a tab, U+FFFF, a
      // letter that is no plain unit, and the end
      u"\u4e2d\u6587\uff0c\u4e2d\u6587\n\u4e2d\u6587\t\u4e2d\uffff\u6587\u4e2d\u00e9 \u4e2d\u3002\u6587",
      // lone brackets and quotes, next to CJK, spaces, line feeds and the end
      u"\u4e2d\uff08\u6587\uff09\u4e2d \u201c\u6587 \u201d ( ab ) [\n] \" ' \u300c\u4e2d\u300d\u3002 (",
      u"ab ( cd \" ef \" gh ' ij ' kl ) mn \u201c op \u201d qr.\" st",
      // chunks of words and symbols that are no bracket, quote or stop
      u"a-b c/d e_f g:h i,j k+l m=n o*p q~r s#t u%v w|x y&z ab cd.",
      u"ab, cd: ef; gh- ij/ kl_ mn, op.",
      u"-ab ,cd :ef /gh _ij ,kl -mn ,op ,qr .st",
      u"x, ab. x: ab. x- ab. x/ ab. x_ ab. xy ab. x\u3001 ab. x\uff0c ab.",
      u"\u4e2d\uff0c\u6587\u3001\u5b57\uff1a\u4e2d\u2192\u6587\u2014\u4e2d\u2026\u6587\u3002\u4e2d",
      u"\u4e2d\uff0cab\uff0c\u6587ab\u3001cd\uff1a ef\uff0c\u4e2d,\u6587-\u4e2d/ \u6587",
      u"ab,, cd,,ef ,, -- gh--ij \u4e2d\uff0c\uff0c\u6587\uff0c\uff0c",
      u"ab, \ncd, \n ef,\ngh \u4e2d\uff0c \n\u6587\uff0c\n\u4e2d\uff0c\t\u6587\uff0c\uffff\u4e2d\uff0c",
      u"ab,\"cd\" ef,(gh) ij-[kl] mn,\u201cop\u201d qr\uff0c\uff08st\uff09 uv,'w' x,",
      u"caf\u00e9, na\u00efve-\u00e9t\u00e9 ab/\u00e9 cd \u00e9, ef.",
      u"ab cd ef gh ij kl mn op qr st uv wx yz ab-cd-ef-gh-ij-kl-mn-op-qr-st-uv-wx-yz, ab.",
      // line feeds in a skipped stretch: only the first after a chunk counts
      u"ab\ncd\n\nef \n gh\n \n ij kl\nmn op\n\n\nqr st uv wx yz\n",
      u"\u4e2d\n\n\u6587 \n \u5b57\n\u4e2d\u6587\u5b57\u4e2d\u6587\u5b57\u4e2d\n\u6587\n",
      u"\n\n  \n ab cd ef gh ij kl mn op\n  \n qr",
      u"ab, \n cd- \n\n ef\u3001\n gh ij kl mn op qr st\n\t uv\n",
      // symbols alone between ideographs, spaces and line feeds
      u"\u4e2d\u3002\u6587\u3002\u5b57\uff08\u4e2d\uff09\u6587\u201c\u4e2d\u201d\u6587\"\u4e2d'\u6587.\u4e2d",
      u"a \u3002 b . c ( d ) e \" f ' g ! h ; i \u201c j \u201d k \u300c l \u300d m",
      u"\u4e2d\u3002\n\u6587\u3002 \n \u5b57\uff09\n\u4e2d\u3002\n\n\u6587 \u3002\t\u5b57\u3002",
      u"\u4e2d\u3002\u3002\u6587\u3002\uff09\u5b57\uff0c\u3002\u4e2d\u3002a\u6587a\u3002\u5b57\u3002",
      u"\u4e2d\uff0c\u6587\u300c\u5b57\uff0c\u4e2d\u300c\u6587\u300d\u5b57\uff0c",  // one cache slot
  };
  const std::u16string alphabet[] = {u"a", u"b", u"x", u"Z", u"0", u"9", u" ", u" ",
                                     u" ", u"ab", u"Mr", u"\u4e2d", u"\u6587", u"\u9fa5",
                                     u"\u9fa6", u".", u",", u":", u"\uff0c", u"!", u"-", u"\n", u"\t",
                                     u"(", u")", u"\"", u"'", u"\u00e9", u"\uffff", u"\u3002"};
  std::mt19937 rng(1806);
  for (int t = 0; t < 300; ++t) {
    std::u16string text;
    const int count = static_cast<int>(rng() % 40);
    for (int k = 0; k < count; ++k) {
      // Mostly the units the skip passes over.
      const size_t pick = rng() % 3 != 0 ? rng() % 14 : rng() % std::size(alphabet);
      text += alphabet[pick];
    }
    texts.push_back(text);
  }
  // Punctuated chunks as in Chinese text: wide and ASCII punctuation,
  // brackets and quotes, alone or in runs, between ideographs and words.
  const std::u16string punctuated[] = {u"\u4e2d", u"\u6587", u"\u4e2d\u6587", u"ab", u"x", u"7",
                                       u" ", u"\uff0c", u"\u3002", u"\uff1a", u"\u3001",
                                       u"\uff08", u"\uff09", u"\u201c", u"\u201d", u"\u300c",
                                       u"\u300d", u"(", u")", u"\"", u"'", u".", u",", u"-",
                                       u"\n"};
  for (int t = 0; t < 300; ++t) {
    std::u16string text;
    const int count = static_cast<int>(rng() % 30);
    for (int k = 0; k < count; ++k) text += punctuated[rng() % std::size(punctuated)];
    texts.push_back(text);
  }
  // Chunks of words and quiet symbols, with the units that stop the skip.
  const std::u16string quiet[] = {u"ab", u"x", u"7", u"\u4e2d", u"\u6587", u" ", u" ", u",", u"-",
                                  u"/", u":", u"_", u"\uff0c", u"\u3001", u"\uff1a", u"\u2192",
                                  u"\u00e9", u".", u"\u3002", u"(", u")", u"\u201c", u"\"",
                                  u"'", u"\n", u"\t", u"\uffff", u"\u9fa6"};
  for (int t = 0; t < 300; ++t) {
    std::u16string text;
    const int count = static_cast<int>(rng() % 40);
    for (int k = 0; k < count; ++k) {
      // Mostly what the skip passes over.
      const size_t pick = rng() % 4 != 0 ? rng() % 16 : rng() % std::size(quiet);
      text += quiet[pick];
    }
    texts.push_back(text);
  }
  // Each unit near the edges of the plain ones, alone and inside a word, at
  // every offset in a block of sixteen.
  std::vector<char16_t> units;
  for (char16_t c = 1; c < 0x100; ++c) units.push_back(c);
  for (char16_t c : {0x100, 0x2014, 0x201C, 0x201D, 0x2026, 0x2192, 0x3000, 0x3001, 0x3002, 0x4DFF,
                     0x4E00, 0x7FFF, 0x8000, 0x9FA5, 0x9FA6, 0xFF08, 0xFF09, 0xFF0C, 0xFF1A,
                     0xFFFF}) {
    units.push_back(c);
  }
  std::vector<std::u16string> unit_texts;
  for (char16_t c : units) {
    for (int offset = 0; offset < 16; ++offset) {
      const std::u16string lead = std::u16string(offset % 4, u' ') + std::u16string(offset / 4, u'q');
      unit_texts.push_back(lead + u"ab cd ef gh ij kl mn " + c + u" op qr st uv wx yz ab");
      unit_texts.push_back(lead + u"ab cd ef gh ij kl mn" + c + u"op qr st uv wx yz ab");
    }
  }
  const std::pair<std::string, const std::vector<std::u16string>*> runs[] = {
      {kRuleSets[0], &texts}, {kRuleSets[1], &texts}, {kRuleSets[2], &texts},
      {kRuleSets[3], &texts}, {kRuleSets[4], &texts}, {kRuleSets[5], &texts},
      {all_stops, &texts},    {all_stops, &unit_texts}, {kRules, &unit_texts},
      {kRuleSets[5], &unit_texts}};
  for (const auto& [rule_set, run_texts] : runs) {
    testing::LoadedRules rules(rule_set, 2);
    ASSERT_TRUE(rules.ok);
    CTextScanner skipping;
    CTextScanner full;
    skipping.BindRules(rules.rules.get());
    full.BindRules(rules.rules.get());
    for (const std::u16string& whole : *run_texts) {
      // Also cut short: the text ends where the view does.
      for (size_t cut : {whole.size(), whole.size() * 2 / 3}) {
        const std::u16string_view text(whole.data(), cut);
        SCOPED_TRACE(testing::Narrow(std::u16string(text)) + " / " + rule_set.substr(0, 60));
        full.Prepare(TextView(text), true, false);
        const bool any = full.Run();
        skipping.Prepare(TextView(text), true, false);
        ASSERT_EQ(skipping.RunForCandidates(), any);
        EXPECT_EQ(skipping.Candidates(), full.Candidates());
        EXPECT_EQ(skipping.Brackets(), full.Brackets());
        if (any) {
          EXPECT_EQ(skipping.last_token_end(), full.Tokens().back().last);
        }
        EXPECT_EQ(skipping.Tokens(), full.Tokens());
      }
    }
  }
}

// Every short chunk of letters, neutral symbols, quotes, a bracket and a
// full stop, in the middle of a stretch of plain chunks.
TEST(ScannerSkip, EveryShortChunkAmongPlainOnes) {
  testing::LoadedRules rules(kRules, 2);
  ASSERT_TRUE(rules.ok);
  const char16_t units[] = {u'a', u',', u'"', u'\'', u'-', u'(', u'.', u'/'};
  CTextScanner skipping;
  CTextScanner full;
  skipping.BindRules(rules.rules.get());
  full.BindRules(rules.rules.get());
  int checked = 0;
  for (int length = 1; length <= 5; ++length) {
    int count = 1;
    for (int k = 0; k < length; ++k) count *= static_cast<int>(std::size(units));
    for (int code = 0; code < count; ++code) {
      std::u16string chunk;
      for (int k = 0, rest = code; k < length; ++k, rest /= static_cast<int>(std::size(units))) {
        chunk += units[rest % std::size(units)];
      }
      const std::u16string text = u"ab cd " + chunk + u" ef gh ij kl mn op qr st uv wx yz";
      full.Prepare(TextView(text), true, false);
      const bool any = full.Run();
      skipping.Prepare(TextView(text), true, false);
      ASSERT_EQ(skipping.RunForCandidates(), any) << testing::Narrow(text);
      ASSERT_EQ(skipping.Candidates(), full.Candidates()) << testing::Narrow(text);
      ASSERT_EQ(skipping.Brackets(), full.Brackets()) << testing::Narrow(text);
      ASSERT_EQ(skipping.last_token_end(), full.Tokens().back().last) << testing::Narrow(text);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 8 + 64 + 512 + 4096 + 32768);
}

// A scanner bound to other rules asks them again about the units it meets.
TEST(ScannerSkip, RulesBoundAgainAreAskedAgain) {
  testing::LoadedRules quiet(kRules, 2);
  testing::LoadedRules loud(R"([{"lang_id": 2, "symbol_rule_list": [
      {"symbol": "\uff0c", "stop_char": true, "symbol_rule": []},
      {"symbol": "\u3001", "stop_char": true, "symbol_rule": []},
      {"symbol": ",", "stop_char": true, "symbol_rule": []}]}])",
                            2);
  ASSERT_TRUE(quiet.ok);
  ASSERT_TRUE(loud.ok);
  const std::u16string text =
      u"\u4e2d\uff0c\u6587\u3001\u5b57 ab, cd\uff0c ef gh ij kl mn op qr st uv wx yz\uff0c\u4e2d";
  CTextScanner reused;
  for (const testing::LoadedRules* rules : {&quiet, &loud, &quiet}) {
    CTextScanner full;
    full.BindRules(rules->rules.get());
    full.Prepare(TextView(text), true, false);
    ASSERT_TRUE(full.Run());
    reused.BindRules(rules->rules.get());
    reused.Prepare(TextView(text), true, false);
    ASSERT_TRUE(reused.RunForCandidates());
    EXPECT_EQ(reused.Candidates(), full.Candidates());
  }
  EXPECT_EQ(reused.Candidates(), Positions{});
}

TEST_F(ScannerTest, NoCandidatesWithoutCollecting) {
  EXPECT_TRUE(Scan(u"Hello. World!\n", false));
  EXPECT_EQ(scanner_.Tokens().size(), 4u);
  EXPECT_TRUE(scanner_.Candidates().empty());
  // The same text collected next time is scanned again, with candidates.
  EXPECT_TRUE(Scan(u"Hello. World!\n", true));
  EXPECT_EQ(scanner_.Candidates(), (Positions{5, 12, 13}));
}

TEST_F(ScannerTest, WhiteSpaceOnlyTextsRecordNothing) {
  for (const std::u16string text : {u"", u" ", u"   \t\n\r ", u"\u3000\u00a0"}) {
    SCOPED_TRACE(testing::Narrow(text));
    EXPECT_FALSE(Scan(text));
    EXPECT_TRUE(scanner_.Tokens().empty());
    EXPECT_TRUE(scanner_.Candidates().empty());
  }
}

TEST_F(ScannerTest, QuoteMapsStartAfreshInEachChunk) {
  // x"y"z: the second quote closes the first, inside one chunk.
  ASSERT_TRUE(Scan(u"x\"y\"z"));
  EXPECT_EQ(scanner_.Tokens(), (Tokens{{0, 4}}));
  // The quote ending the first chunk opens; so does the next chunk's first.
  ASSERT_TRUE(Scan(u"a\" \"b!\""));
  EXPECT_EQ(scanner_.Tokens(), (Tokens{{0, 0}, {1, 1}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}));
  EXPECT_EQ(scanner_.Candidates(), (Positions{5}));
  // The maps belong to the chunk being scanned: none is left after Run.
  EXPECT_FALSE(scanner_.PairTest(3, 6));
  // ...also when the last chunk is a plain word or a CJK character.
  for (const std::u16string text : {u"\"x\" y", u"\"x\"\u4e2d"}) {
    SCOPED_TRACE(testing::Narrow(text));
    ASSERT_TRUE(Scan(text));
    EXPECT_FALSE(scanner_.PairTest(0, 2));
  }
}

TEST_F(ScannerTest, PairTestForBrackets) {
  ASSERT_TRUE(Scan(u"(a] [b) \u300cc\u300d <d>"));
  EXPECT_FALSE(scanner_.PairTest(0, 2));  // ( and ]
  EXPECT_FALSE(scanner_.PairTest(6, 4));  // wrong order
  EXPECT_TRUE(scanner_.PairTest(0, 6));   // ( and ) across chunks
  EXPECT_TRUE(scanner_.PairTest(8, 10));  // corner brackets
  EXPECT_TRUE(scanner_.PairTest(12, 14)); // < and >
  EXPECT_FALSE(scanner_.PairTest(-1, 100));
}

TEST_F(ScannerTest, SameTextKeepsPreviousResult) {
  ASSERT_TRUE(Scan(u"Hello. World."));
  const Tokens first = scanner_.Tokens();
  ASSERT_TRUE(Scan(u"Hello. World."));
  EXPECT_EQ(scanner_.Tokens(), first);
  EXPECT_EQ(scanner_.Candidates(), (Positions{5, 12}));
  ASSERT_TRUE(Scan(u"Other."));
  EXPECT_EQ(scanner_.Tokens(), (Tokens{{0, 4}, {5, 5}}));
}

TEST_F(ScannerTest, WordClassOfRanges) {
  ASSERT_TRUE(Scan(u"ab \u4e2d 12 .; \uffff"));
  struct Case {
    int first, last, expected;
  };
  for (const Case& c : std::vector<Case>{{0, 1, 2}, {3, 3, 1}, {5, 6, 2}, {8, 9, 3}, {7, 7, 4},
                                         {8, 10, 4}, {11, 11, 0}, {2, 3, 1}, {1, 0, -1},
                                         {9, 5, -1}, {50, 60, 4}}) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    EXPECT_EQ(scanner_.WordClass(c.first, c.last), c.expected);
  }
}

TEST_F(ScannerTest, NoncharacterFFFFEndsAChunkAndIsSkipped) {
  EXPECT_TRUE(Scan(u"ab\uffffcd"));
  EXPECT_EQ(scanner_.Tokens(), (Tokens{{0, 1}, {3, 4}}));
  EXPECT_FALSE(Scan(u"\uffff\uffff"));  // not white space, but no token either
  EXPECT_TRUE(scanner_.Tokens().empty());
  EXPECT_TRUE(Scan(u"a.\uffff"));
  EXPECT_EQ(scanner_.Candidates(), (Positions{1}));
}

// A U+0000 inside the counted units ends the text; a byte count beyond the
// terminator is never read past it; a short byte count ends the text early.
TEST_F(ScannerTest, ReadsStayWithinByteCountAndTerminator) {
  const std::u16string with_nul(u"ab\0cd", 5);
  scanner_.Prepare(with_nul.c_str(), 10, true);
  EXPECT_TRUE(scanner_.Run());
  EXPECT_EQ(scanner_.Tokens(), (Tokens{{0, 1}}));

  // Exactly three units on the heap, so any read past them trips ASan.
  auto exact = std::make_unique<char16_t[]>(3);
  exact[0] = u'a';
  exact[1] = u'.';
  exact[2] = 0;
  scanner_.Prepare(exact.get(), 1 << 20, true);
  EXPECT_TRUE(scanner_.Run());
  EXPECT_EQ(scanner_.Tokens(), (Tokens{{0, 0}, {1, 1}}));
  EXPECT_EQ(scanner_.text().n(), 2);

  const std::u16string text = u"abc def";
  scanner_.Prepare(text.c_str(), 6, true);
  EXPECT_TRUE(scanner_.Run());
  EXPECT_EQ(scanner_.Tokens(), (Tokens{{0, 2}}));
  scanner_.Prepare(text.c_str(), 11, true);  // odd: five units
  EXPECT_TRUE(scanner_.Run());
  EXPECT_EQ(scanner_.Tokens(), (Tokens{{0, 2}, {4, 4}}));
  scanner_.Prepare(text.c_str(), 1, true);
  EXPECT_FALSE(scanner_.Run());
  scanner_.Prepare(nullptr, 100, true);
  EXPECT_FALSE(scanner_.Run());
  scanner_.Prepare(text.c_str(), -4, true);
  EXPECT_FALSE(scanner_.Run());
}

TEST_F(ScannerTest, UnbalancedBracketsAndQuotesScanToTheEnd) {
  const std::vector<std::u16string> texts = {
      u"((((((((((a.", u"a.))))))))))", u"\"\"\"\"\"\"\"", u"'a' 'b 'c''", u"([{<\u300c",
      u")]}>\u300d.", u"\"(a\".)", u"-)", u"-(", u"-\"a", u"a\"-", u".-.-.-.-"};
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(testing::Narrow(text));
    EXPECT_TRUE(Scan(text));
    for (const Token& t : scanner_.Tokens()) {
      EXPECT_GE(t.first, 0);
      EXPECT_LT(t.last, static_cast<int>(text.size()));
    }
    for (int p : scanner_.Candidates()) {
      EXPECT_GE(p, 0);
      EXPECT_LT(p, static_cast<int>(text.size()));
    }
  }
}

TEST_F(ScannerTest, ScannerWithoutRulesStillTokenises) {
  CTextScanner bare;
  const std::u16string text = u"Hello. (x)";
  bare.Prepare(text.c_str(), testing::Bytes(text), true);
  ASSERT_TRUE(bare.Run());
  EXPECT_EQ(bare.Tokens(), (Tokens{{0, 4}, {5, 5}, {7, 7}, {8, 8}, {9, 9}}));
  EXPECT_TRUE(bare.Candidates().empty());
}

// Layouts worked out by hand from what each part of the triple means (the
// whole table is exercised through real chunks in TokensAndCandidates):
// contextCode 1 a pair from S to E, 2 a pair closed at S, 4 a pair closed at
// E, 8 an unmatched bracket at S, 16 one at E; front 4 the symbol at S
// stands apart; rear 1 the symbol at E stands apart, 2 the one at E-1.
TEST(ScanLayout, HandWorkedTriples) {
  using L = ChunkLayout;
  struct Row {
    int code, front, rear;
    ChunkLayout layout;
    bool suppress;
    const char* why;
  };
  const std::vector<Row> rows = {
      {0, 0, 0, L::kWhole, false, "nothing at either edge"},
      {0, 0, 1, L::kLastApart, false, "a rejected stop at E"},
      {0, 4, 0, L::kFirstApart, false, "an accepted front symbol"},
      {0, 4, 1, L::kFirstAndLastApart, false, "front symbol and final stop"},
      {1, 0, 0, L::kFirstAndLastApart, false, "brackets around the chunk"},
      {1, 0, 2, L::kFirstAndLastTwoApart, true, "(Hello.): the stop keeps its own candidate"},
      {1, 4, 1, L::kFirstTwoAndLastTwoApart, false, "front symbol, brackets, final stop"},
      {8, 0, 0, L::kFirstApart, false, "an unmatched opening at S"},
      {16, 0, 0, L::kLastApart, false, "an unmatched bracket at E"},
      {24, 0, 0, L::kFirstAndLastApart, false, "unmatched brackets at both edges"},
      {8, 4, 0, L::kFirstTwoApart, false, "-(xy: front symbol, then an opening"},
      {3, 0, 0, L::kNone, false, "no chunk gives 1 and 2 together"},
      {0, 4, 2, L::kNone, false, "a judgement at E-1 needs brackets at E"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const LayoutChoice choice = ChooseLayout(row.code, row.front, row.rear);
    EXPECT_EQ(choice.layout, row.layout);
    EXPECT_EQ(choice.suppress_rear_candidate, row.suppress);
  }
  EXPECT_EQ(ChooseLayout(-1, 0, 0).layout, L::kNone);
  EXPECT_EQ(ChooseLayout(0, 3, 0).layout, L::kNone);
  EXPECT_EQ(ChooseLayout(0, 0, 3).layout, L::kNone);
  EXPECT_EQ(ChooseLayout(64, 0, 0).layout, L::kNone);
}

}  // namespace
}  // namespace concordel
