// The profile texts the dialogs read and write: focus language ids and
// industries as the server stores them.
#include <gtest/gtest.h>

#include "uBiz.Profile.h"

using namespace uBizProfile;

namespace {

TEST(ProfileTextTest, DecimalIntegersOnly) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"2", 2},           {"55", 55},     {" 11 ", 11},   {"+3", 3},      {"-1", -1},
      {"2147483647", 2147483647},        {"-2147483648", INT32_MIN},     {"", std::nullopt},
      {" ", std::nullopt}, {"abc", std::nullopt},         {"2x", std::nullopt},
      {"$2", std::nullopt}, {"0x2", std::nullopt},        {"1.5", std::nullopt},
      {"+-3", std::nullopt}, {"++3", std::nullopt},       {"2147483648", std::nullopt},
      {"1 1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << "'" << c.text << "'";
}

TEST(ProfileTextTest, FocusLanguagesSkipWhatIsNotANumber) {
  struct Case {
    const char* text;
    std::vector<std::int32_t> ids;
  };
  const Case cases[] = {
      {"", {}},
      {"2", {2}},
      {"2,11", {2, 11}},
      {"11,2,3", {11, 2, 3}},        // the order chosen
      {"2,英文,11", {2, 11}},         // a value the server sent that is no id
      {"2,,11,", {2, 11}},
      {",", {}},
      {"7,8,46", {7, 8, 46}},        // no box in the picker, still ids
      {"2，11", {}},                  // the full-width comma does not split ids
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLangIds(c.text), c.ids) << "'" << c.text << "'";
  EXPECT_EQ(JoinLangIds({}), "");
  EXPECT_EQ(JoinLangIds({2, 11, 3}), "2,11,3");
}

TEST(ProfileTextTest, IndustriesSplitAtBothCommas) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"", {}},
      {"法律", {"法律"}},
      {"法律,IT,金融", {"法律", "IT", "金融"}},
      {"法律，IT，金融", {"法律", "IT", "金融"}},
      {"法律，IT,金融", {"法律", "IT", "金融"}},
      {"法律,,IT，", {"法律", "IT"}},
      {"计算机", {"计算机"}},
      {"a b,c", {"a b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitIndustries(c.text), c.names) << "'" << c.text << "'";
  EXPECT_EQ(JoinTexts({"法律", "IT"}), "法律,IT");
  EXPECT_EQ(JoinTexts({}), "");
  EXPECT_TRUE(IsBlank(" \t"));
  EXPECT_FALSE(IsBlank(" 英文 "));
}

}  // namespace
