// The usage-statistics sender against the stand-in's two services, and the
// machine identifier.
#include "uBiz.Log.TServerOpertion.h"

#include <gtest/gtest.h>

#include <regex>

#include "local_http_server.h"
#include "uUtils.Getmac.h"
#include "webapi.h"
#include "webapi_server.h"

using namespace uUtilsGetmacDetail;

namespace {

// Each test gets a local web API server on a free port with both sender addresses pointed at it,
// then reads back what the sender posted through api.Statistics().
class Statistics : public ::testing::Test {
 protected:
  void SetUp() override {
    // Start(0) asks for any free port; a result of zero or less means the server did not start,
    // and the ASSERT ends SetUp before the URLs are set.
    int port = server.Start(0);
    ASSERT_GT(port, 0);
    base = "http://127.0.0.1:" + std::to_string(port) + "/";
    sender.SetKestrinUrl(base);
    // Only the Delvor address gets the statistics path; the Kestrin address is the bare base. The
    // unreachable-service test later looks for this path in the log text.
    sender.SetDelvorUrl(base + "api/statistics/common");
    sender.SetVersion("2.0.1");
  }
  // Returns the value of the first pair named aName, or "<absent>" when there is none, so a
  // missing field fails the comparison visibly instead of matching an empty value.
  std::string Field(const standin::StatRecord& aRecord, const std::string& aName) {
    for (auto& [name, value] : aRecord.pairs)
      if (name == aName) return value;
    return "<absent>";
  }

  // api is declared before server because server is built from it, and members are initialized in
  // declaration order.
  standin::WebApi api{"", nullptr};
  standin::WebApiServer server{api};
  std::string base;
  TLogOpertion sender;
};

// The expected mac field is the hashed id from GetMac(true), or "mac_error" when GetMac throws, so
// the comparison also holds on machines where the lookup fails.
std::string ExpectedMac() {
  try {
    return GetMac(true);
  } catch (const std::exception&) {
    return "mac_error";
  }
}

}  // namespace

TEST_F(Statistics, OneRecordToEachServiceWithTheFieldsInOrder) {
  // One Log call must give exactly one record per service, Kestrin first and then Delvor; a time
  // of 0 leaves usetime empty.
  sender.Log("start_main", 0);
  auto records = api.Statistics();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].service, "kestrin");
  EXPECT_EQ(records[1].service, "delvor");
  // Pairs compare as an ordered sequence, so field order is checked too; username is empty because
  // SetUserName was never called here.
  standin::Pairs expected = {{"result", "1"},     {"action_type", "ime_Ver_2"}, {"mac", ExpectedMac()},
                             {"ver", "2.0.1"},    {"logtype", "start_main"},    {"usetime", ""},
                             {"username", ""}};
  EXPECT_EQ(records[0].pairs, expected);
  EXPECT_EQ(records[1].pairs, expected);
}

// Blank or empty types become "unknowLog", and any other text is sent as is, spaces included.
// Times are day fractions shown as hh:mm:ss: 90/1440 day is 90 minutes, "01:30:00"; 25/24 day is
// 25 hours yet shows "01:00:00", so only the time of day is kept; 1/86400 is one second.
TEST_F(Statistics, TypeAndTimeValues) {
  struct Case {
    std::string type;
    TDateTime time;
    std::string logtype, usetime;
  } cases[] = {
      {"   ", 0, "unknowLog", ""},
      {"", 0, "unknowLog", ""},
      {" use time ", 0, " use time ", ""},
      {"usetime", 90.0 / 1440, "usetime", "01:30:00"},
      {"usetime", 25.0 / 24, "usetime", "01:00:00"},
      {"usetime", 1.0 / 86400, "usetime", "00:00:01"},
  };
  sender.SetUserName("me@x.cn");
  for (const Case& c : cases) {
    sender.DelvorLog(c.type, c.time);
    // Records pile up over the iterations, so records.back() is read as the record the last call
    // produced.
    auto records = api.Statistics();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(Field(records.back(), "logtype"), c.logtype) << c.type;
    EXPECT_EQ(Field(records.back(), "usetime"), c.usetime) << c.time;
    EXPECT_EQ(Field(records.back(), "username"), "me@x.cn");
  }
}

TEST_F(Statistics, AnUnreachableServiceDoesNotStopTheOther) {
  // The Kestrin post is sent to a port that refuses connections, while Delvor still reaches the
  // local server.
  sender.SetKestrinUrl("http://127.0.0.1:" + std::to_string(testing_support::RefusingPort()));
  testing_support::LogCapture log;
  sender.Log("login", 0);
  auto records = api.Statistics();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].service, "delvor");
  std::string all = log.All();
  EXPECT_NE(all.find("Kestrin日志失败"), std::string::npos) << all;
  EXPECT_NE(all.find("Delvor日志成功"), std::string::npos) << all;
  // The logged Delvor request is its URL followed by "/?" and the query string, which starts with
  // the fixed result and action_type fields.
  EXPECT_NE(all.find(base + "api/statistics/common/?result=1&action_type=ime_Ver_2&mac="), std::string::npos) << all;
}

TEST(StatisticsSender, BuiltInAddressesAndQueryString) {
  TLogOpertion sender;
  // The parameters are a flat list of alternating names and values: 14 entries are 7 pairs, and
  // entries 8 and 9 form the fifth pair, logtype with its value unchanged.
  auto pairs = sender.BuildLogParams(" x ", 0);
  ASSERT_EQ(pairs.size(), 14u);
  EXPECT_EQ(pairs[8], "logtype");
  EXPECT_EQ(pairs[9], " x ");
  // A space is encoded as "+" and a literal "+" as "%2B", so the two stay distinct; an empty list
  // gives an empty string.
  EXPECT_EQ(TLogOpertion::BuildQueryString({"a", "x y", "b", "1+1"}), "a=x+y&b=1%2B1");
  EXPECT_EQ(TLogOpertion::BuildQueryString({}), "");
  // rfind(prefix, 0) == 0 is a starts-with test, so both built-in addresses must begin with https.
  EXPECT_EQ(std::string(TLogOpertion::kBuiltInKestrinUrl).rfind("https://", 0), 0u);
  EXPECT_EQ(std::string(TLogOpertion::kBuiltInDelvorUrl).rfind("https://", 0), 0u);
}

TEST(GetMac, AddressesSortedJoinedAndHashed) {
  std::vector<std::vector<uint8_t>> two = {{0x0A, 0x00, 0x27, 0x00, 0x00, 0x0F}, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
  // Each address is formatted, the texts are sorted and then joined with no separator: "00-1A-…"
  // sorts before "0A-…", so the second address comes first.
  EXPECT_EQ(MacFromAddresses(two, false), "00-1A-2B-3C-4D-5E0A-00-27-00-00-0F");
  EXPECT_EQ(MacFromAddresses(two, true), "3baaaa7580fbf2077a32699caa8aba1c");
  // Each address keeps its hyphens; duplicates stay; addresses without bytes are left out.
  std::vector<std::vector<uint8_t>> dup = {{0xAB}, {}, {0xAB}};
  EXPECT_EQ(MacFromAddresses(dup, false), "ABAB");
  // Without any non-empty address the result is "unknow", whether or not hashing is asked for.
  EXPECT_EQ(MacFromAddresses({{}, {}}, true), "unknow");
  EXPECT_EQ(MacFromAddresses({}, false), "unknow");
  // Md5Hex gives the digest as lowercase hex, as in the hashed case above.
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(GetMac, MacToStr) {
  uint8_t six[] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  // Each byte becomes two uppercase hex digits, joined by hyphens; one byte gives no hyphen and
  // zero bytes give "".
  EXPECT_EQ(MacToStr(six, 6), "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(MacToStr(six, 1), "00");
  EXPECT_EQ(MacToStr(six, 0), "");
}

// Uses this machine's real adapters; an EOSError from GetMac skips the test instead of failing it.
TEST(GetMac, ThisMachine) {
  std::string plain;
  try {
    plain = GetMac(false);
  } catch (const Exception& e) {
    EXPECT_EQ(e.ClassName(), "EOSError");
    GTEST_SKIP() << "no network adapter here: " << e.what();
  }
  // "unknow" is not hashed: GetMac(true) returns the same marker.
  if (plain == "unknow") {
    EXPECT_EQ(GetMac(true), "unknow");
    return;
  }
  // A real id has only uppercase hex and hyphens, and its hashed form is exactly Md5Hex of the
  // plain form.
  EXPECT_TRUE(std::regex_match(plain, std::regex("[0-9A-F-]+"))) << plain;
  EXPECT_EQ(GetMac(true), Md5Hex(plain));
}
