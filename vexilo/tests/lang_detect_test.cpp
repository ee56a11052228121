/*
 * Tests DetectLang against small language tables written to a temporary config file, and against
 * the shipped data. The fixture's Load must run before any detection: it writes the JSON, points
 * SetConfigPath at the temporary folder and loads it with LoadLangData. Each table entry gives a
 * lang_id, an optional weight and an inclusive start..end range of character codes. The tests
 * check the rejected arguments, the ranking of results (higher count first, then lower weight,
 * then lower id), the limits on characters read and results written, and the language picked for
 * real sentences.
 */
#include <gtest/gtest.h>

#include <string>

#include "lang_data.h"
#include "lang_test_util.h"
#include "vexilo.h"

namespace kestrin::vexilo {
namespace {

using test::Show;
using test::TempDir;
using test::U16;

class LangDetectTest : public ::testing::Test {
 protected:
  // Each call replaces the config file in the same folder and loads it again, so a test sees only
  // the table it last passed here.
  void Load(std::string_view json) {
    dir_.Write("lang_info.cfg", json);
    ASSERT_EQ(SetConfigPath(dir_.u16().c_str()), 0);
    ASSERT_EQ(LoadLangData(), 0);
  }

  TempDir dir_{"detect"};
};

// A null text or result array, a character limit of zero or less, or a result limit of zero gives
// -1. With the empty table "[]" a valid call gives 0 results, and so does an empty text.
TEST_F(LangDetectTest, RejectsBadArguments) {
  Load("[]");
  DetectLangResult r[2];
  EXPECT_EQ(DetectLang(nullptr, 5, r, 2), -1);
  EXPECT_EQ(DetectLang(u"a", 5, nullptr, 2), -1);
  EXPECT_EQ(DetectLang(u"a", 0, r, 2), -1);
  EXPECT_EQ(DetectLang(u"a", -3, r, 2), -1);
  EXPECT_EQ(DetectLang(u"a", 5, r, 0), -1);
  EXPECT_EQ(DetectLang(u"a", 5, r, 2), 0) << "no language claims the text";
  EXPECT_EQ(DetectLang(u"", 5, r, 2), 0);
}

// With "abc", ids 2 and 4 (a..z) each count 3, id 9 (x..z) and id 6 (digits) count nothing, so two
// results. Their counts tie, and weight 1 ranks id 4 above weight 3.
TEST_F(LangDetectTest, HigherCountThenLowerWeight) {
  Load(R"([{"lang_id": 2, "weight": 3, "start": 97, "end": 122},
           {"lang_id": 4, "weight": 1, "start": 97, "end": 122},
           {"lang_id": 9, "weight": 0, "start": 120, "end": 122},
           {"lang_id": 6, "weight": 0, "start": 48, "end": 57}])");
  DetectLangResult r[8];
  ASSERT_EQ(DetectLang(u"abc", 100, r, 8), 2);
  EXPECT_EQ(r[0].langId, 4) << "equal counts: the lower weight first";
  EXPECT_EQ(r[0].count, 3);
  EXPECT_EQ(r[1].langId, 2);

  // "xyz1 a": ids 2 and 4 count x, y, z and a for 4 each, id 9 counts x, y and z for 3, id 6
  // counts "1" for 1, and no range holds the space. The result is ids 4, 2, 9, 6.
  ASSERT_EQ(DetectLang(u"xyz1 a", 100, r, 8), 4);
  const int32_t ids[] = {4, 2, 9, 6};
  const int32_t counts[] = {4, 4, 3, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r[i].langId, ids[i]) << i;
    EXPECT_EQ(r[i].count, counts[i]) << i;
  }
}

// Entry 6 has no weight, and each slot starts at -7 so any write shows.
TEST_F(LangDetectTest, LimitsOfCharsAndResults) {
  Load(R"([{"lang_id": 2, "weight": 3, "start": 97, "end": 122},
           {"lang_id": 4, "weight": 1, "start": 97, "end": 122},
           {"lang_id": 6, "start": 48, "end": 57}])");
  DetectLangResult r[3] = {{-7, -7}, {-7, -7}, {-7, -7}};
  // A limit of 3 reads only "abc", so the digits score nothing and only ids 2 and 4 are found.
  ASSERT_EQ(DetectLang(u"abc123456", 3, r, 3), 2) << "only the first three characters";
  EXPECT_EQ(r[0].count, 3);

  r[1] = {-7, -7};
  // Over the whole text the six digits give id 6 a count of 6, above the 3 of ids 2 and 4, so it
  // is the one result even without a weight.
  ASSERT_EQ(DetectLang(u"abc123456", 100, r, 1), 1);
  EXPECT_EQ(r[0].langId, 6);
  EXPECT_EQ(r[0].count, 6);
  // r[1] was reset just before the call, so any write to it would show here.
  EXPECT_EQ(r[1].langId, -7) << "nothing written past maxResults";

  // The literal holds a NUL after "ab", and DetectLang stops there although the limit is 100, so
  // the count is 2.
  ASSERT_EQ(DetectLang(u"ab\0cd", 100, r, 3), 2) << "the NUL ends the text";
  EXPECT_EQ(r[0].count, 2);
}

TEST_F(LangDetectTest, ManyEqualScoresKeepAscendingIds) {
  // Named from 63 down to 1, all with one weight: more than 32 equal scores.
  std::string json = "[";
  // Each entry covers only 'A' (65), and the ids are written in descending order, so an ascending
  // result shows that ties are ordered by id and not by table order.
  for (int id = 63; id >= 1; --id) {
    json += "{\"lang_id\":" + std::to_string(id) + ",\"weight\":7,\"start\":65,\"end\":65}";
    json += id > 1 ? "," : "]";
  }
  Load(json);
  DetectLangResult r[64];
  ASSERT_EQ(DetectLang(u"AAAA", 4, r, 64), 63);
  for (int i = 0; i < 63; ++i) {
    EXPECT_EQ(r[i].langId, i + 1);
    EXPECT_EQ(r[i].count, 4);
  }
}

// The shipped data names the language of real texts in its own script.
TEST(ShippedLangDataTest, DetectsTheLanguageOfRealTexts) {
  // Points the loader at the data folder in the source tree rather than at a temporary one.
  ASSERT_EQ(SetConfigPath(test::ShippedDataDir().c_str()), 0);
  ASSERT_EQ(LoadLangData(), 0);
  const struct {
    int32_t lang;
    const char* text;
  } cases[] = {
      {1, "我们今天去公园散步，天气非常好。这个国家的经济发展很快。"},
      {8, "我們今天去公園散步，天氣非常好。這個國家的經濟發展很快。"},
      {3, "今日は公園を散歩しました。天気がとても良かったです。"},
      {7, "오늘은 공원에서 산책을 했습니다. 날씨가 아주 좋았어요."},
      {2, "The quick brown fox jumps over the lazy dog."},
      {2, "Yesterday José Müller met his wife at a café in Zürich, where they talked for hours about the weather, their work and everything they had seen."},
      {4, "Le cœur a ses raisons que la raison ne connaît point. Où êtes-vous allé ?"},
      {5, "Die Straße ist für alle Menschen, auch für Kinder, gefährlich."},
      {11, "¿Dónde está la biblioteca? El niño comió una manzana."},
      {12, "A comunicação não é fácil, mas a informação está disponível."},
      {10, "Perché la città è così bella? Però non è più aperta."},
      {14, "Türkiye'nin başkenti Ankara'dır ve İstanbul en büyük şehirdir."},
      {32, "Zażółć gęślą jaźń, a potem idź do sklepu."},
      {35, "Příliš žluťoučký kůň úpěl ďábelské ódy."},
      {36, "Kŕdeľ ďatľov učí koňa žrať kôru."},
      {37, "Árvíztűrő tükörfúrógép, és ő is eljött."},
      {33, "Ți-am spus că mâine vom merge în oraș."},
      {41, "Flygande bäckasiner söka hwila på mjuka tuvor."},
      {28, "Høj over jorden flyver en ørn, og på søen svømmer ænder."},
      {30, "Hyvää päivää, tämä on hyvä työ."},
      {21, "Tiếng Việt là ngôn ngữ chính thức của Việt Nam."},
      {55, "Čez žive meje šepetajo."},
      {42, "Ćevapčići su đakonova omiljena hrana."},
      {43, "Shqipëria është një vend i bukur."},
      {38, "Gallia est omnis dīvīsa in partēs trēs."},
      {54, "Oʻzbekiston Respublikasi poytaxti Toshkent shahri."},
      {6, "Съешь же ещё этих мягких французских булок, да выпей чаю."},
      {27, "Їжак їсть яблуко, а ґава співає пісню."},
      {53, "Љубав је најлепша ствар на свету, рекао је Ђорђе."},
      {49, "Қазақстан Республикасы әлемдегі ең үлкен елдердің бірі."},
      {17, "Монгол хэл бол Монгол улсын албан ёсны хэл юм. Өнөөдөр үүлтэй."},
      {31, "Η γρήγορη καφέ αλεπού πηδά πάνω από το τεμπέλικο σκυλί."},
      {13, "اللغة العربية هي لغة رسمية في كثير من الدول."},
      {16, "زبان فارسی یکی از زبان‌های هندواروپایی است که در ایران گفتگو می‌شود."},
      {15, "ئۇيغۇر تىلى تۈركىي تىللار ئائىلىسىگە تەۋە."},
      {39, "עברית היא שפה שמית ממשפחת השפות האפרו-אסייתיות."},
      {40, "ייִדיש איז אַ שפּראַך װאָס װערט גערעדט."},
      {23, "हिन्दी भारत की राजभाषा है।"},
      {24, "বাংলা ভাষা দক্ষিণ এশিয়ার একটি ভাষা।"},
      {20, "ภาษาไทยเป็นภาษาราชการของประเทศไทย"},
      {22, "ພາສາລາວເປັນພາສາທາງການຂອງລາວ"},
      {25, "ភាសាខ្មែរជាភាសាផ្លូវការរបស់កម្ពុជា"},
      {44, "မြန်မာဘာသာစကားသည် မြန်မာနိုင်ငံ၏ ရုံးသုံးဘာသာစကား ဖြစ်သည်။"},
  };
  for (const auto& c : cases) {
    // The sample texts are UTF-8 literals. The strict conversion turns them into the UTF-16 that
    // DetectLang reads.
    const std::u16string text = U16(c.text);
    DetectLangResult r[3] = {};
    // The limit of 100000 is far above any sample, so the whole sentence is read. r starts zeroed,
    // so if only one language is found the failure message shows 0 as the second.
    ASSERT_GE(DetectLang(text.c_str(), 100000, r, 3), 1) << c.text;
    EXPECT_EQ(r[0].langId, c.lang) << c.text << " (second: " << r[1].langId << ")";
  }
}

}  // namespace
}  // namespace kestrin::vexilo
