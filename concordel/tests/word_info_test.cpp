// The shipped word_info.cfg: every language loads, and real prose in the
// major languages splits sentence by sentence as a reader would split it.
#include "split/sent_spliter.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace concordel {
namespace {

using testing::ShippedRulesPath;

// Builds a fresh cache and splitter on the shipped rules for every call and returns each segment's
// text. A load failure is reported with the rules' last read result and error text, and a failed
// Split yields an empty list, so the caller's comparison fails instead of crashing.
std::vector<std::u16string> SplitSentences(int lang_id, const std::u16string& text) {
  CRegexCache cache;
  CSentSpliter spliter(&cache, lang_id, ShippedRulesPath());
  EXPECT_TRUE(spliter.loaded()) << "language " << lang_id << ": "
                                << spliter.Rules().LastReadResult() << " "
                                << spliter.Rules().ErrorText();
  SegmentList segments;
  std::vector<std::u16string> sentences;
  // The length is given in bytes, two per UTF-16 unit: "Ja!" is 3 units, so 6 bytes.
  if (!spliter.Split(text.c_str(), testing::Bytes(text), segments)) return sentences;
  // SegmentText clips a segment's last index to the text, so a segment running past the end yields
  // only the characters that exist.
  for (const Segment& s : segments) sentences.push_back(testing::SegmentText(text, s));
  return sentences;
}

// Puts every sentence in brackets on its own line so failure output shows where boundaries and
// spaces fall, e.g. "[Ist das wahr?]" then "[Ja!]".
std::string Join(const std::vector<std::u16string>& sentences) {
  std::string all;
  for (const auto& s : sentences) all += "[" + testing::Narrow(s) + "]\n";
  return all;
}

// One expected split: the text is the sentences joined by separator, and the splitter must give
// back exactly that list. The Chinese and Japanese cases set an empty separator because no space
// follows their stops.
struct ProseCase {
  const char* name;
  int lang_id;
  std::vector<std::u16string> sentences;  // joined by single spaces
  std::u16string separator = u" ";
};

// The separator falls between expected sentences, so a passing case also shows that the joining
// spaces belong to neither neighbouring segment.
void ExpectSplit(const ProseCase& c) {
  std::u16string text;
  for (size_t i = 0; i < c.sentences.size(); ++i) {
    if (i > 0) text += c.separator;
    text += c.sentences[i];
  }
  const auto got = SplitSentences(c.lang_id, text);
  EXPECT_EQ(got, c.sentences) << c.name << "\ngot:\n" << Join(got);
}

TEST(ShippedRules, EveryLanguageOfTheTableLoads) {
  // Ids 0 to 55 without 46, 47 and 51 give 53 languages; those three gaps must fail below.
  std::vector<int> ids = {0};
  for (int id = 1; id <= 55; ++id) {
    if (id != 46 && id != 47 && id != 51) ids.push_back(id);
  }
  CRegexCache cache;  // one cache, as in one call: patterns are shared
  for (int id : ids) {
    SCOPED_TRACE("language " + std::to_string(id));
    CLangRules rules(&cache, id, ShippedRulesPath());
    ASSERT_TRUE(rules.Load()) << rules.ErrorText();
    // Every language's stop set must hold the ASCII full stop, the question mark and the
    // ideographic full stop U+3002, but not the comma.
    EXPECT_TRUE(rules.IsStopChar(u'.'));
    EXPECT_TRUE(rules.IsStopChar(u'?'));
    EXPECT_TRUE(rules.IsStopChar(u'\u3002'));
    EXPECT_FALSE(rules.IsStopChar(u','));
    if (id != 0) {
      // Every language falls back on the generic element, symbol by symbol.
      ASSERT_NE(rules.parent(), nullptr);
      EXPECT_EQ(rules.parent_lang_id(), 0);
    }
  }
  // These ids must fail to load rather than fall back on the generic rules: the gaps, ids just
  // past the table, large ids and a negative one.
  for (int id : {46, 47, 51, 56, 57, 9998, 9999, -1}) {
    CLangRules rules(&cache, id, ShippedRulesPath());
    EXPECT_FALSE(rules.Load()) << id;
  }
}

// Abbreviations, times, initials, addresses, decimals, version numbers and ellipses must not end a
// sentence, and a stop inside parentheses stays in its sentence. A semicolon does end one, as does
// a "…" followed by a capital.
TEST(ShippedRules, EnglishProse) {
  ExpectSplit({"English", 2,
               {u"Mr. Smith arrived at 9.30 a.m. on Monday.",
                u"He met Dr. Jones, who works for the U.S. Department of Energy.",
                u"\"Is the report ready?\" he asked.",
                u"She said it was not, e.g. because of delays in Fig. 3 and Sec. 2.1 of the plan.",
                u"See www.example.com or write to info@example.org for details.",
                u"Prices rose by 3.5 percent... and then fell.",
                u"J. R. R. Tolkien wrote it in 1937.",
                u"What a book!",
                u"The story (which is long. very long) ends well;", u"everyone is happy.",
                u"Chapter 1.2.3 covers versions 1.2.3 and 4.5 of the tool.",
                u"It knows apt, dpkg, \u2026 and more (aptitude, synaptic, \u2026).",
                u"He paused\u2026 Then he went on."}});
}

// A closing quote after 。 stays with its sentence. The full-width semicolon ends a sentence, while
// the comma, the 3.5 and "……" do not. Under id 8, "Mr." inside Chinese text is not a stop.
TEST(ShippedRules, ChineseProse) {
  ExpectSplit({"Chinese", 1,
               {u"今天天气很好。", u"我们去公园散步吧！", u"你觉得怎么样？",
                u"他说：“我明天再来。”", u"然后就走了。",
                u"价格上涨了3.5%，达到历史新高；", u"专家认为这种趋势将持续……至少到明年。"},
               u""});
  ExpectSplit({"Traditional Chinese", 8,
               {u"今天天氣很好。", u"你覺得怎麼樣？", u"我見到了Mr. Lee。", u"他明天到。"}, u""});
}

TEST(ShippedRules, JapaneseProse) {
  ExpectSplit({"Japanese", 3,
               {u"東京は日本の首都です。", u"人口は約1400万人です！", u"「こんにちは。」",
                u"と彼は言った。", u"本当ですか？", u"はい、そうです｡"},
               u""});
}

TEST(ShippedRules, GermanProse) {
  ExpectSplit({"German", 5,
               {u"Am 3. Oktober 1990 wurde Deutschland wiedervereinigt.",
                u"Die Feier fand z. B. in Berlin statt, d.h. in der Hauptstadt.",
                u"Dr. Müller kam um 14.30 Uhr an.",
                u"Er nannte ihn „einen historischen Tag“ und lächelte.",
                u"Weitere Angaben stehen auf S. 12 der Broschüre, Nr. 5 usw. und im Internet.",
                u"Ist das wahr?", u"Ja!"}});
}

TEST(ShippedRules, FrenchProse) {
  ExpectSplit({"French", 4,
               {u"M. Dupont est arrivé à Paris le 14 juillet.",
                u"Il a dit : « Je suis très content ! »", u"Puis il est reparti.",
                u"Mme Martin, directrice de la société, n'était pas là.",
                u"Le prix est de 12,50 € par personne, p. ex. pour les enfants.",
                u"Qu'en pensez-vous ?", u"C'est parfait."}});
}

TEST(ShippedRules, RussianProse) {
  ExpectSplit({"Russian", 6,
               {u"А. С. Пушкин родился в 1799 г. в Москве.",
                u"Он писал стихи, поэмы, романы и т.д.",
                u"Его произведения, т.е. стихи и проза, известны всем.",
                u"Вы читали «Евгения Онегина»?", u"Да, конечно!",
                u"Цена книги — 350 руб. за штуку, см. стр. 5."}});
  ExpectSplit({"Ukrainian", 27, {u"Київ — столиця України.", u"Це велике місто!"}});
}

// Each case pairs a language with its script's stop characters. Armenian and Ethiopic use id 0, so
// their stops must come from the generic rules. As the Thai case shows, the last sentence need not
// end with a stop.
TEST(ShippedRules, StopCharactersOfOtherScripts) {
  const std::vector<ProseCase> cases = {
      {"Hindi", 23, {u"यह एक वाक्य है।", u"यह दूसरा है॥"}},
      {"Arabic", 13, {u"هل أنت بخير؟", u"نعم، شكرا.", u"جيد۔"}},
      {"Greek", 31, {u"Τι κάνεις;", u"Καλά, ευχαριστώ.", u"Πού είσαι\u037e"}},
      {"Armenian (generic rules)", 0, {u"Բարեւ։", u"Ինչպես ես։"}},
      {"Ethiopic (generic rules)", 0, {u"ሰላም።", u"እንዴት ነህ፧"}},
      {"Myanmar", 44, {u"မင်္ဂလာပါ။", u"နေကောင်းလား။"}},
      {"Khmer", 25, {u"សួស្តី។", u"សុខសប្បាយទេ៕"}},
      {"Thai", 20, {u"สวัสดี๚", u"ลาก่อน"}},
      {"Korean", 7, {u"안녕하세요.", u"만나서 반갑습니다!"}},
      {"Spanish", 11, {u"¿Qué tal, Sr. García?", u"¡Muy bien!", u"Gracias."}},
      {"Polish", 32, {u"To jest np. kot.", u"Dnia 3. maja było święto."}},
  };
  for (const ProseCase& c : cases) ExpectSplit(c);
}

// A line break ends "Steps:" though it has no stop, the "1." of a numbered item does not split,
// and the blank line yields no empty segment.
TEST(ShippedRules, LinesAndListsInProse) {
  const std::u16string text =
      u"Steps:\n1. Open the box.\n2. Take out the manual.\n\nDone. Next time, read it first.";
  EXPECT_EQ(SplitSentences(2, text),
            (std::vector<std::u16string>{u"Steps:", u"1. Open the box.", u"2. Take out the manual.",
                                         u"Done.", u"Next time, read it first."}))
      << Join(SplitSentences(2, text));
}

}  // namespace
}  // namespace concordel
