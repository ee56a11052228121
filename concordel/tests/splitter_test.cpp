// CSentSpliter and CParagraphSpliter.
#include "rules/char_class.h"
#include "split/paragraph_spliter.h"
#include "split/sent_spliter.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace concordel {
namespace {

using testing::TempDir;
using Segments = std::vector<Segment>;

const char kRules[] = R"([{"lang_id": 2, "symbol_rule_list": [
  {"symbol": ".", "stop_char": true, "symbol_rule": [{"rear_include": true, "reg_exp": "Mr\\."}]},
  {"symbol": "!", "stop_char": true, "symbol_rule": []},
  {"symbol": "?", "stop_char": true, "symbol_rule": []},
  {"symbol": "\u3002", "stop_char": true, "symbol_rule": []}
]}])";

class SentSpliterTest : public ::testing::Test {
 protected:
  SentSpliterTest()
      : file_(dir_.Write("word_info.cfg", kRules)),
        spliter_(std::make_unique<CSentSpliter>(&cache_, 2, testing::PathU16(file_))) {
    EXPECT_TRUE(spliter_->loaded());
  }

  bool Split(const std::u16string& text) {
    text_ = text;
    return spliter_->Split(text_.c_str(), testing::Bytes(text_), out_);
  }

  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> texts;
    for (const Segment& s : out_) texts.push_back(testing::SegmentText(text_, s));
    return texts;
  }

  TempDir dir_;
  std::filesystem::path file_;
  CRegexCache cache_;
  std::unique_ptr<CSentSpliter> spliter_;
  std::u16string text_;
  SegmentList out_;
};

struct SplitCase {
  std::u16string text;
  Segments sentences;
};

TEST_F(SentSpliterTest, SentenceBounds) {
  const std::vector<SplitCase> cases = {
      {u"Hello. World.", {{0, 5}, {7, 12}}},
      // the stop inside the parentheses is rejected...
      {u"He said (Stop. Now) ok.", {{0, 22}}},
      // ...unless a colon introduces the brackets
      {u"He said: (Stop. Now) ok.", {{0, 14}, {16, 23}}},
      {u"He said:\u3000(Stop. Now) ok.", {{0, 14}, {16, 23}}},
      // closing quotation marks and brackets join the sentence
      {u"He said \u201cStop.\u201d Then left.", {{0, 14}, {16, 25}}},
      {u"(Really?) Yes.", {{0, 8}, {10, 13}}},
      // an ASCII quote after a space opens the next sentence
      {u"It ended. \"Next,\" he said.", {{0, 8}, {10, 25}}},
      // an ASCII quote right after the stop closes the sentence
      {u"He said \"Stop.\" Then left.", {{0, 14}, {16, 25}}},
      // line feeds end sentences; the second one is no candidate
      {u"Hello\n\nWorld", {{0, 4}, {7, 12}}},
      {u"Hello\r\nWorld", {{0, 4}, {7, 12}}},
      // no candidate: one segment from 0 to n, spaces included
      {u"  no stop here  ", {{0, 16}}},
      // leading and trailing spaces are trimmed off sentences with ends
      {u"  One.  Two!  ", {{2, 5}, {8, 11}}},
      // the tail after the last candidate runs to n
      {u"One. Two", {{0, 3}, {5, 8}}},
      // a rule keeps "Mr." inside
      {u"Mr. Smith left. Bye.", {{0, 14}, {16, 19}}},
      // CJK full stops need no spaces
      {u"\u4f60\u597d\u3002\u518d\u89c1\u3002", {{0, 2}, {3, 5}}},
      // full-width brackets among ideographs reject the stop inside them,
      // unless a full-width colon introduces them
      {u"\u4ed6\u8bf4\uff08\u4f60\u597d\u3002\u518d\u89c1\uff09\u597d\u7684\u3002", {{0, 11}}},
      {u"\u4ed6\u8bf4\uff1a\uff08\u4f60\u597d\u3002\u518d\u89c1\uff09\u597d\u7684\u3002",
       {{0, 6}, {7, 12}}},
      // candidates in unbalanced brackets all stand
      {u"(One. Two. Three.", {{0, 4}, {6, 9}, {11, 16}}},
      {u"One.) Two.", {{0, 4}, {6, 9}}},
      // a pair rejects only when it closes before the next candidate: the
      // window reaches from the previous candidate to the next one
      {u"A (b. c) d.", {{0, 10}}},
      {u"A (b. [c.] d.) e.", {{0, 4}, {6, 9}, {11, 13}, {15, 16}}},
      // each candidate's window finds its own pair, one after another
      {u"A (b. c) d. E (f. g) h. I j.", {{0, 10}, {12, 22}, {24, 27}}},
      // brackets and stops far apart, past runs of plain letters and spaces
      {u"Some plain words here (and a long aside. With more words) and the end. Next one.", {{0, 69}, {71, 79}}},
      {u"Some plain words here: (and a long aside. With more words) and the end.", {{0, 40}, {42, 70}}},
      // a tab after the stop is not taken into the sentence
      {u"One.\tTwo.", {{0, 3}, {5, 8}}},
      // a colon before an ASCII quote keeps the candidate where it is
      {u"Stop. \"Go.\" Now.", {{0, 4}, {6, 10}, {12, 15}}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(testing::Narrow(c.text));
    ASSERT_TRUE(Split(c.text));
    EXPECT_EQ(out_, c.sentences);
  }
}

TEST_F(SentSpliterTest, TextsThatCannotBeSplit) {
  for (const std::u16string text : {u"", u"   ", u"\n\n\t", u"\u3000"}) {
    SCOPED_TRACE(testing::Narrow(text));
    out_.push_back({1, 2});  // the output is emptied on failure too
    EXPECT_FALSE(Split(text));
    EXPECT_TRUE(out_.empty());
  }
  const std::u16string text = u"Hello.";
  EXPECT_FALSE(spliter_->Split(text.c_str(), 0, out_));
  EXPECT_FALSE(spliter_->Split(text.c_str(), -2, out_));
  EXPECT_FALSE(spliter_->Split(nullptr, 12, out_));
  EXPECT_TRUE(out_.empty());
}

TEST_F(SentSpliterTest, SplitterWithoutRulesFailsEverySplit) {
  CSentSpliter missing(&cache_, 3, testing::PathU16(file_));  // no element for 3
  EXPECT_FALSE(missing.loaded());
  EXPECT_EQ(missing.Scanner(), nullptr);
  SegmentList out;
  const std::u16string text = u"Hello. World.";
  EXPECT_FALSE(missing.Split(text.c_str(), testing::Bytes(text), out));
  EXPECT_TRUE(out.empty());
  EXPECT_NE(spliter_->Scanner(), nullptr);
}

TEST_F(SentSpliterTest, SameTextIsNotScannedAgain) {
  ASSERT_TRUE(Split(u"Hello. World."));
  const Segments first = out_;
  // Use the scanner for something else; a repeated split must not rescan.
  CTextScanner* scanner = spliter_->Scanner();
  const std::u16string other = u"x";
  scanner->Prepare(other.c_str(), 2, false);
  ASSERT_TRUE(scanner->Run());
  ASSERT_TRUE(Split(u"Hello. World."));
  EXPECT_EQ(out_, first);
  EXPECT_EQ(scanner->Tokens().size(), 1u);  // still the other text's tokens
  ASSERT_TRUE(Split(u"New one. Here."));
  EXPECT_EQ(out_, (Segments{{0, 7}, {9, 13}}));
}

TEST_F(SentSpliterTest, ScannerHoldsTheTokensOfTheSplitText) {
  // The split needs the candidates only; the word counts read the tokens
  // afterwards, with or without running the scanner again.
  const std::u16string text = u"Mr. Li (b.) said \"hi!\" \u4e2d\u6587\u3002 end";
  CTextScanner alone;
  alone.BindRules(&spliter_->Rules());
  alone.Prepare(text.c_str(), testing::Bytes(text), true);
  ASSERT_TRUE(alone.Run());
  ASSERT_TRUE(Split(text));
  CTextScanner* scanner = spliter_->Scanner();
  EXPECT_EQ(scanner->Tokens(), alone.Tokens());
  EXPECT_EQ(scanner->Candidates(), alone.Candidates());
  EXPECT_EQ(spliter_->Candidates(), alone.Candidates());
  ASSERT_TRUE(scanner->Run());
  EXPECT_EQ(scanner->Tokens(), alone.Tokens());
  EXPECT_EQ(scanner->Candidates(), alone.Candidates());
}

TEST_F(SentSpliterTest, FailedResultIsRememberedForTheSameText) {
  EXPECT_FALSE(Split(u"   "));
  EXPECT_FALSE(Split(u"   "));
  EXPECT_TRUE(Split(u"a."));
}

TEST_F(SentSpliterTest, ReadsStayWithinByteCountAndTerminator) {
  // Exactly the units given, on the heap: ASan catches any read past them.
  const std::u16string content = u"One. Two.";
  auto exact = std::make_unique<char16_t[]>(content.size() + 1);
  std::copy(content.begin(), content.end(), exact.get());
  exact[content.size()] = 0;
  ASSERT_TRUE(spliter_->Split(exact.get(), 1 << 24, out_));
  EXPECT_EQ(out_, (Segments{{0, 3}, {5, 8}}));

  // A U+0000 inside the counted units ends the text there.
  const std::u16string with_nul(u"One. Two.\0Three. Four.", 22);
  ASSERT_TRUE(spliter_->Split(with_nul.c_str(), 44, out_));
  EXPECT_EQ(out_, (Segments{{0, 3}, {5, 8}}));

  // A byte count short of the terminator ends the text early; so does an
  // odd one, rounded down.
  const std::u16string text = u"One. Two. Three.";
  ASSERT_TRUE(spliter_->Split(text.c_str(), 14, out_));
  EXPECT_EQ(out_, (Segments{{0, 3}, {5, 7}}));
  ASSERT_TRUE(spliter_->Split(text.c_str(), 19, out_));
  EXPECT_EQ(out_, (Segments{{0, 3}, {5, 8}}));
}

TEST_F(SentSpliterTest, KeepsTheTextUpToItsEndWhereverItStarts) {
  // Texts of every length up to 160 at every start offset of a 64-byte
  // block, the NUL right after them on the heap, with byte counts short of,
  // at and beyond the text (odd ones too): the splitter keeps exactly the
  // units before the end, and splits them as it splits a copy of them.
  const std::u16string pattern = u"Ab. c\u4e2d! de? ";
  CSentSpliter reference(&cache_, 2, testing::PathU16(file_));
  SegmentList expected_out;
  for (int offset = 0; offset < 32; ++offset) {
    for (int len = 0; len <= 160; ++len) {
      auto buffer = std::make_unique<char16_t[]>(offset + len + 1);
      char16_t* text = buffer.get() + offset;
      for (int k = 0; k < len; ++k) text[k] = pattern[k % pattern.size()];
      text[len] = 0;
      for (int bytes : {len * 2 - 3, len * 2 - 1, len * 2, len * 2 + 1, len * 2 + 2, len * 2 + 1000}) {
        SCOPED_TRACE(::testing::Message() << "offset " << offset << " len " << len << " bytes " << bytes);
        const int n = bytes < 2 ? 0 : std::min(len, bytes / 2);
        const std::u16string content(text, static_cast<size_t>(n));
        // Another text first: the same text again would not be copied.
        const std::u16string other = u"x.";
        ASSERT_TRUE(spliter_->Split(other.c_str(), testing::Bytes(other), out_));
        const bool ok = spliter_->Split(text, bytes, out_);
        ASSERT_EQ(ok, reference.Split(content.c_str(), testing::Bytes(content), expected_out));
        EXPECT_EQ(out_, expected_out);
        if (ok) {
          EXPECT_EQ(spliter_->Scanner()->text().view(), content);
          EXPECT_EQ(spliter_->Scanner()->text().data()[n], 0);
        }
      }
    }
  }
}

TEST_F(SentSpliterTest, ReadsNothingPastAnUnreadablePage) {
  // The text ends with its NUL at the end of a page whose successor cannot
  // be read; the byte count claims much more.
  const long page = sysconf(_SC_PAGESIZE);
  void* area = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(area) + page, page, PROT_NONE), 0);
  char16_t* end = reinterpret_cast<char16_t*>(static_cast<char*>(area) + page);
  const std::u16string pattern = u"Ab. cd! ";
  for (int len = 1; len <= 100; ++len) {
    SCOPED_TRACE(len);
    char16_t* text = end - len - 1;
    for (int k = 0; k < len; ++k) text[k] = pattern[k % pattern.size()];
    text[len] = 0;
    ASSERT_TRUE(spliter_->Split(text, 1 << 20, out_));
    EXPECT_EQ(spliter_->Scanner()->text().view(), std::u16string_view(text, len));
  }
  munmap(area, 2 * page);
}

TEST_F(SentSpliterTest, NoncharactersAndControlUnitsDoNotStopTheSplit) {
  // U+FFFF is no white space: it is not trimmed off a sentence.
  ASSERT_TRUE(Split(u"One.\uffffTwo. \uffff"));
  EXPECT_EQ(out_, (Segments{{0, 3}, {4, 8}, {10, 11}}));
  EXPECT_FALSE(Split(u"\uffff"));  // no token at all
  // Control units other than white space are letters: no boundary inside.
  ASSERT_TRUE(Split(u"a\x01" u"b.\x1f" u"c"));
  EXPECT_EQ(out_, (Segments{{0, 6}}));
}

TEST_F(SentSpliterTest, LongHostileTextsSplitWithoutTrouble) {
  std::u16string text;
  for (int i = 0; i < 20000; ++i) text += u"((\"a.\" b.))";
  ASSERT_TRUE(Split(text));
  std::u16string dots(200000, u'.');
  ASSERT_TRUE(Split(dots));
  for (const Segment& s : out_) {
    EXPECT_LE(s.first, s.last);
    EXPECT_LE(s.last, static_cast<int>(dots.size()));
  }
  std::u16string open(100000, u'(');
  open += u"a. b.";
  ASSERT_TRUE(Split(open));
}

// A rule with a repeated group judged over a chunk of a million units:
// Xpressive would recurse once per repeat and run out of stack, so such an
// excerpt is searched by PCRE2 alone, from the first call on.
TEST_F(SentSpliterTest, ARepeatedGroupOverAHugeChunkIsJudgedWithoutDeepRecursion) {
  const auto rules = dir_.Write("repeat.cfg", R"([{"lang_id": 2, "symbol_rule_list": [
    {"symbol": ".", "stop_char": true, "symbol_rule":
      [{"rear_include": true, "reg_exp": "(?:ab|a)*c(?<=c)[.]"}]}]}])");
  for (int repeats : {5, 500000}) {
    std::u16string text;
    for (int k = 0; k < repeats; ++k) text += u"ab";
    text += u"c. Next one.";
    for (int call = 0; call < 2; ++call) {
      SCOPED_TRACE(::testing::Message() << repeats << " repeats, call " << call);
      CRegexCache cache;
      CSentSpliter spliter(&cache, 2, testing::PathU16(rules));
      ASSERT_TRUE(spliter.Split(text.c_str(), testing::Bytes(text), out_));
      // The rule keeps the first stop inside: one sentence.
      EXPECT_EQ(out_, (Segments{{0, static_cast<int>(text.size()) - 1}}));
    }
  }
}

// The sentences of text from the scanner's candidates, built the plain way:
// every position of a window is looked at, with a fresh stack for each
// candidate, and every read is bounded.
Segments ModelSentences(const std::u16string& text, const std::vector<int>& candidates,
                        const CTextScanner& scanner) {
  const int n = static_cast<int>(text.size());
  const auto at = [&](int i) { return i >= 0 && i < n ? text[i] : char16_t(0); };
  const auto space = [&](int i) { return IsSpace(at(i)); };
  const auto colon = [&](int i) { return at(i) == u':' || at(i) == u'\uFF1A'; };
  const auto quote = [&](int i) { return at(i) == u'"' || at(i) == u'\''; };
  const auto closing = [&](int i) { return SymbolType(at(i)) == kSymbolClose; };
  const auto rejected = [&](size_t k) {
    const int p = candidates[k];
    if (at(p) == u'\n' || p >= n || closing(p + 1)) return false;
    const int from = k == 0 ? 0 : candidates[k - 1];
    const int to = k + 1 < candidates.size() ? candidates[k + 1] : n;
    std::vector<int> stack;
    for (int q = from; q <= to; ++q) {
      if (SymbolType(at(q)) == kSymbolOpen) {
        stack.push_back(q);
      } else if (closing(q) && !stack.empty() && scanner.PairTest(stack.back(), q)) {
        const int o = stack.back();
        stack.pop_back();
        if (o < p && q > p) {
          int before = o - 1;
          while (before >= 0 && space(before)) --before;
          return !(before >= 0 && colon(before));
        }
      }
    }
    return false;
  };
  const auto extend = [&](int p) {
    if (colon(p) && quote(p + 1)) return p;
    for (int e = p + 1; e <= n; ++e) {
      if (!quote(e) && !closing(e)) {
        if (at(e) == u'\n' || at(e) == u'\t' || !space(e)) return e - 1;
        if (e < n && quote(e + 1)) return e;
      } else if (quote(e) && e < n && !closing(e + 1) && !quote(e + 1)) {
        return e;
      }
    }
    return n;
  };
  if (candidates.empty()) return {{0, n}};
  Segments out;
  int c = 0;
  for (size_t k = 0; k < candidates.size(); ++k) {
    int p = candidates[k];
    if (c > n) return out;
    while (c <= n && space(c)) ++c;
    if (p < c || rejected(k)) continue;
    if (p < n) p = extend(p);
    int last = p;
    while (last > c && space(last)) --last;
    out.push_back({c, last});
    c = p + 1;
  }
  while (c <= n && space(c)) ++c;
  if (c <= n) out.push_back({c, n});
  return out;
}

// Stops that are brackets themselves: a pair can then end at the next
// candidate, or open or close at the candidate.
const char kBracketStopRules[] = R"json([{"lang_id": 2, "symbol_rule_list": [
  {"symbol": ".", "stop_char": true, "symbol_rule": []},
  {"symbol": "(", "stop_char": true, "symbol_rule": []},
  {"symbol": ")", "stop_char": true, "symbol_rule": []},
  {"symbol": "\u300d", "stop_char": true, "symbol_rule": []}
]}])json";

TEST_F(SentSpliterTest, SentencesAgreeWithAPlainModelOnRandomTexts) {
  // Stops next to brackets, colons, quotation marks and spaces, nested and
  // unbalanced pairs, half-width and full-width, in chunks and apart.
  const std::vector<std::u16string> pieces = {
      u"a",      u"bc",     u" ",      u"  ",     u".",      u"!",      u"?",      u"\u3002",
      u"(",      u")",      u"[",      u"]",      u"\uff08", u"\uff09", u"\u300c", u"\u300d",
      u"\u201c", u"\u201d", u"\"",     u"'",      u":",      u"\uff1a", u"\n",     u"\t",
      u"\u3000", u"\u4e2d", u"Mr.",    u". ",     u".)",     u"(a. b)", u": (",    u". \"",
  };
  const auto bracket_rules = dir_.Write("brackets.cfg", kBracketStopRules);
  CSentSpliter bracket_stops(&cache_, 2, testing::PathU16(bracket_rules));
  ASSERT_TRUE(bracket_stops.loaded());
  std::mt19937 rng(18);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  for (CSentSpliter* spliter : {spliter_.get(), &bracket_stops}) {
    int split = 0;
    for (int i = 0; i < 20000; ++i) {
      std::u16string text;
      for (int k = length(rng); k > 0; --k) text += pieces[pick(rng)];
      if (!spliter->Split(text.c_str(), testing::Bytes(text), out_)) continue;
      ++split;
      const Segments expected = ModelSentences(text, spliter->Candidates(), *spliter->Scanner());
      if (out_ != expected) {
        ADD_FAILURE() << "text: " << testing::Narrow(text);
        break;
      }
    }
    EXPECT_GT(split, 15000);
  }
}

struct ParagraphCase {
  std::u16string text;
  bool ok;
  Segments paragraphs;
};

TEST(ParagraphSpliter, Lines) {
  const std::vector<ParagraphCase> cases = {
      {u"one\r\n\r\ntwo", true, {{0, 2}, {7, 9}}},
      {u"one\ntwo\n", true, {{0, 2}, {4, 6}}},
      {u"  one  \n\t two \r\n", true, {{2, 4}, {10, 12}}},
      {u"one\nx", true, {{0, 2}}},  // a last line of one character is dropped
      {u"one\n  x", true, {{0, 2}}},
      {u"x", false, {}},  // one unit: no paragraph
      {u"ab", true, {{0, 1}}},
      {u"x\nab", true, {{0, 0}, {2, 3}}},  // one character is a paragraph unless last
      {u"", false, {}},
      {u"  \n \r\n\t", false, {}},
      {u"a\rb\rcd", true, {{0, 0}, {2, 2}, {4, 5}}},
      {u"\u4e2d\u6587\n\n\u65e5\u672c\u8a9e", true, {{0, 1}, {4, 6}}},
  };
  CParagraphSpliter spliter;
  for (const ParagraphCase& c : cases) {
    SCOPED_TRACE(testing::Narrow(c.text));
    SegmentList out = {{9, 9}};
    EXPECT_EQ(spliter.Split(c.text.c_str(), testing::Bytes(c.text), out), c.ok);
    EXPECT_EQ(out, c.paragraphs);
  }
}

TEST(ParagraphSpliter, ReadsStayWithinByteCountAndTerminator) {
  CParagraphSpliter spliter;
  SegmentList out;
  auto exact = std::make_unique<char16_t[]>(4);
  exact[0] = u'a';
  exact[1] = u'\n';
  exact[2] = u'b';
  exact[3] = 0;
  EXPECT_TRUE(spliter.Split(exact.get(), 1000, out));
  EXPECT_EQ(out, (Segments{{0, 0}}));
  const std::u16string text(u"one\0two\nthree", 13);
  EXPECT_TRUE(spliter.Split(text.c_str(), 26, out));
  EXPECT_EQ(out, (Segments{{0, 2}}));
  EXPECT_TRUE(spliter.Split(text.c_str(), 4, out));  // "on"
  EXPECT_EQ(out, (Segments{{0, 1}}));
  EXPECT_FALSE(spliter.Split(nullptr, 8, out));
  EXPECT_FALSE(spliter.Split(text.c_str(), -8, out));
}

}  // namespace
}  // namespace concordel
