// The download line of the pop-up browser: byte sizes, the label text and
// the bar for sizes past the bar's int range or unknown.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "uUtils.Download.h"

using namespace uUtilsDownload;

namespace {

TEST(DownloadLineTest, ByteSizeThresholdsAndPatterns) {
  struct Case {
    float size;
    const char* text;
  };
  const Case cases[] = {
      {0, "0B"},
      {1, "1B"},
      {512, "512B"},
      {100.25f, "100.25B"},
      {1023, "1023B"},
      {1023.5f, "1023.5B"},
      {1024, "1K"},
      {1536, "2K"},                    // 1.5 rounds away from zero
      {2559, "2K"},
      {2560, "3K"},
      {1048575, "1024K"},              // below the M threshold, rounded up
      {1048576, "1.00M"},
      {1572864, "1.50M"},
      {10 * 1048576.0f + 5243, "10.01M"},
      {1073741823.0f, "1.00G"},        // as a float this is already 1024³
      {1073741824.0f * 3, "3.00G"},
      {3e9f, "2.79G"},                 // 3 GB
      {1073741824.0f * 1536, "1536.00G"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.size), c.text) << c.size;
}

TEST(DownloadLineTest, LabelShowsReceivedTotalAndSpeed) {
  EXPECT_EQ(ProgressText(512, 1536, 512), "512B / 2K 当前网速: 512B");
  EXPECT_EQ(ProgressText(0, 3000000000LL, 2048), "0B / 2.79G 当前网速: 2K");
  EXPECT_EQ(ProgressText(1048576, -1, 0), "1.00M / 0B 当前网速: 0B");  // total unknown
}

// The application takes LC_NUMERIC from the environment, so under de_DE the
// separator is a comma: whole numbers still stand without one.
TEST(DownloadLineTest, CommaDecimalLocaleKeepsWholeNumbersBare) {
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup makes it)";
  EXPECT_EQ(ProgressText(512, 1536, 0), "512B / 2K 当前网速: 0B");
  EXPECT_EQ(FormatByteSize(100.25f), "100,25B");
  EXPECT_EQ(FormatByteSize(1023.5f), "1023,5B");
  EXPECT_EQ(FormatByteSize(1572864), "1,50M");
  EXPECT_EQ(FormatByteSize(3e9f), "2,79G");
  std::setlocale(LC_NUMERIC, before.c_str());
}

TEST(DownloadLineTest, BarFollowsSixtyFourBitCounts) {
  struct Case {
    std::int64_t received, total;
    int maximum, value;
  };
  const Case cases[] = {
      {512, 1536, 1536, 512},
      {0, 0, 0, 0},                              // unknown: busy
      {100, -1, 0, 0},                           // unknown: busy
      {1536, 1536, 1536, 1536},
      {2000, 1536, 1536, 1536},                  // never past the end
      {-5, 100, 100, 0},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
  };
  for (const auto& c : cases) {
    TBarState bar = BarState(c.received, c.total);
    EXPECT_EQ(bar.Maximum, c.maximum) << c.received << "/" << c.total;
    EXPECT_EQ(bar.Value, c.value) << c.received << "/" << c.total;
  }
  EXPECT_TRUE(BarState(1, 0).Busy());
  EXPECT_FALSE(BarState(0, 1).Busy());

  // Past 2 GiB the bar keeps the proportion: a quarter, half and all of 5 GiB.
  const std::int64_t total = 5LL << 30;
  for (std::int64_t part : {total / 4, total / 2, total}) {
    TBarState bar = BarState(part, total);
    ASSERT_GT(bar.Maximum, 0);
    EXPECT_NEAR(static_cast<double>(bar.Value) / bar.Maximum, static_cast<double>(part) / total, 1e-6);
  }
}

}  // namespace
