// The web API client: every action against the stand-in web API over real
// HTTP, and the reply tests against canned replies (empty, HTML, an array,
// members missing or of other types).
#include "uBiz.Config.TServerOpertion.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "local_http_server.h"
#include "uVorn.Error.ErrorCode.h"
#include "webapi.h"
#include "webapi_server.h"

using namespace uBizConfigServerDetail;
using testing_support::LocalHttpServer;

namespace {

// Requires an upper-case hex GUID in 8-4-4-4-12 form, 36 characters with dashes; regex_match must
// match the whole tag, not just part of it.
const std::regex kGuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");

class AgainstStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, and Start returns the bound one; a value of zero or
    // less means the server did not come up, so the test stops before the client is used.
    int port = server.Start(0);
    ASSERT_GT(port, 0);
    // With no trailing slash here and one in UnreachableServer, both URL forms must reach the same
    // action paths.
    client.SetServerUrl("http://127.0.0.1:" + std::to_string(port));  // no trailing slash on purpose
    client.InitService();
  }

  // Registers aName with the Base64 password aPwd through the code flow.
  void Register(const std::string& aName, const std::string& aPwd) {
    ASSERT_TRUE(client.SendCode(aName));
    auto code = api.CodeFor(aName);
    ASSERT_TRUE(code);
    std::string err;
    ASSERT_TRUE(client.RegAccount(aName, aPwd, *code, err)) << err;
  }

  // api must be declared before server, because server is built from it and members are built in
  // declaration order.
  standin::WebApi api{"", nullptr};
  standin::WebApiServer server{api};
  TServiceOpertion client;
};

}  // namespace

TEST_F(AgainstStandIn, InitServiceAnnouncesANewTagEachTime) {
  std::string first = client.Tag();
  EXPECT_TRUE(std::regex_match(first, kGuid)) << first;
  client.UnLogin();
  std::string second = client.Tag();
  EXPECT_TRUE(std::regex_match(second, kGuid));
  EXPECT_NE(first, second);
  EXPECT_EQ(api.AnnouncedTags(), (std::vector<std::string>{first, second}));
}

TEST_F(AgainstStandIn, RegisterVerifyLoginAndResetPassword) {
  const std::string name = "13800000000";
  EXPECT_FALSE(client.ExistAccount(name));
  ASSERT_TRUE(client.SendCode(name));
  std::string code = *api.CodeFor(name);
  // Picks a six-digit code that surely differs from the sent one: if the real code is "000000",
  // "111111" is tried instead.
  EXPECT_FALSE(client.VerifyCode(name, "000000" == code ? "111111" : "000000"));
  EXPECT_TRUE(client.VerifyCode(name, code));

  // err starts non-empty so the checks show RegAccount writes it on both outcomes, setting it to
  // empty on success.
  std::string err = "stale";
  EXPECT_FALSE(client.RegAccount(name, "cGFzcw==", "wrong", err));
  EXPECT_EQ(err, "验证码错误");
  EXPECT_TRUE(client.RegAccount(name, "cGFzcw==", code, err));
  EXPECT_EQ(err, "");
  EXPECT_TRUE(client.ExistAccount(name));

  TAccount account;
  // A failed login clears the account's fields instead of leaving earlier values.
  EXPECT_FALSE(client.Login(name, "d3Jvbmc=", account));
  EXPECT_EQ(account.UserName, "");
  EXPECT_EQ(account.Tag, "");
  ASSERT_TRUE(client.Login(name, "cGFzcw==", account));
  EXPECT_EQ(account.UserName, name);
  EXPECT_EQ(account.Pwd, "cGFzcw==");
  EXPECT_EQ(account.Tag.size(), 32u);
  EXPECT_TRUE(api.IsSession(account.Tag));
  EXPECT_FALSE(account.UId.empty());
  EXPECT_FALSE(account.TermToken.empty());

  ASSERT_TRUE(client.SendCode(name));
  code = *api.CodeFor(name);
  // An unknown account fails even with a valid code, and err carries the server's message.
  EXPECT_FALSE(client.ResetPassword("nobody", "bmV3", code, err));
  EXPECT_EQ(err, "账号不存在");
  EXPECT_TRUE(client.ResetPassword(name, "bmV3", code, err));
  EXPECT_EQ(err, "");
  EXPECT_FALSE(client.Login(name, "cGFzcw==", account));
  EXPECT_TRUE(client.Login(name, "bmV3", account));
}

TEST_F(AgainstStandIn, PetIsSavedAndReadBack) {
  Register("a@b.cn", "cHc=");
  TAccount account;
  ASSERT_TRUE(client.Login("a@b.cn", "cHc=", account));

  // error starts null, so after a successful call it must still test false.
  IError error;
  IPet pet = client.GetPet(account.Tag, &error);
  ASSERT_TRUE(pet);
  EXPECT_FALSE(error);
  EXPECT_EQ(pet->MotherLang(), "-1");
  EXPECT_EQ(pet->Energy(), 100);
  EXPECT_EQ(pet->Level(), 1);

  // Quotes and non-ASCII text must be escaped on save and restored on read for the name to come
  // back unchanged.
  pet->SetName("小\"明\"");
  pet->SetMotherLang("1");
  pet->SetExpertLang("2,3");
  pet->SetSpecialty("5");
  EXPECT_TRUE(client.SavePet(account.Tag, pet, &error));
  EXPECT_FALSE(error);
  IPet back = client.GetPet(account.Tag, &error);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Name(), "小\"明\"");
  EXPECT_EQ(back->MotherLang(), "1");
  EXPECT_EQ(back->ExpertLang(), "2,3");
  EXPECT_EQ(back->Specialty(), "5");
  EXPECT_EQ(back->Energy(), 100);

  // A tag that is no session: the server refuses, and the client says so.
  EXPECT_FALSE(client.SavePet("not-a-session", pet, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code(), ERR_SERVER);
  // Reset so that the next check sees only what GetPet sets: a refused read returns null without
  // an error, unlike the refused save above.
  error = nullptr;
  EXPECT_FALSE(client.GetPet("not-a-session", &error));
  EXPECT_FALSE(error);
}

// Nothing listens on the refusing port, so every request fails in transport; the URL here ends
// with a slash.
TEST(ServiceOpertion, UnreachableServer) {
  TServiceOpertion client;
  client.SetServerUrl("http://127.0.0.1:" + std::to_string(testing_support::RefusingPort()) + "/");
  client.InitService();  // failure ignored, tag made
  std::string tag = client.Tag();
  // Even when the announcement fails, InitService still makes a 36-character tag.
  EXPECT_EQ(tag.size(), 36u);
  client.UnLogin();
  EXPECT_NE(client.Tag(), tag);

  IError error;
  EXPECT_FALSE(client.GetPet("t", &error));
  ASSERT_TRUE(error);
  // A transport failure reads as ERR_RESULT for GetPet but ERR_SERVER for SavePet below.
  EXPECT_EQ(error->Code(), ERR_RESULT);
  EXPECT_EQ(error->Message(), "返回结果错误");

  error = nullptr;
  auto pet = std::make_shared<TPet>();
  EXPECT_FALSE(client.SavePet("t", pet, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code(), ERR_SERVER);
  // All five fields start non-empty, so the concatenation check proves each one is cleared on
  // failure.
  TAccount account{"x", "y", "z", "u", "t"};
  EXPECT_FALSE(client.Login("a", "b", account));
  EXPECT_EQ(account.UserName + account.Pwd + account.Tag + account.UId + account.TermToken, "");
}

// Canned replies per action, and what each operation makes of them.
class CannedReplies : public ::testing::Test {
 protected:
  // Replies is a member because the handler captures this and looks it up on every request. The
  // key is the path without its leading slash, or the "a" parameter when the path is the root.
  // Unknown keys get an empty body, which the tests use as the empty-reply case. Assigning server
  // destroys any previous one.
  void Serve(std::map<std::string, std::string> aReplies) {
    replies = std::move(aReplies);
    server = std::make_unique<LocalHttpServer>([this](httplib::Server& s) {
      s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::string key = req.path.substr(1);
        if (key.empty()) key = req.get_param_value("a");
        auto it = replies.find(key);
        res.set_content(it == replies.end() ? "" : it->second, "application/json");
      });
    });
    client.SetServerUrl(server->Url());
  }
  std::map<std::string, std::string> replies;
  std::unique_ptr<LocalHttpServer> server;
  TServiceOpertion client;
};

// Only rs exactly "y" succeeds; "Y", "yes", " y", a missing rs, an array, HTML and an empty body
// all fail. On success a missing utag gives an empty tag, a numeric utag 7 becomes "7", and
// UserName is set; on failure every field is emptied.
TEST_F(CannedReplies, LoginSucceedsOnlyOnALowerCaseY) {
  struct Case {
    std::string reply;
    bool ok;
    std::string tag;
  } cases[] = {
      {R"({"rs":"y","utag":"T","uid":"1","term_token":"K"})", true, "T"},
      {R"({"rs":"y"})", true, ""},
      {R"({"rs":"Y","utag":"T"})", false, ""},
      {R"({"rs":"yes","utag":"T"})", false, ""},
      {R"({"rs":" y","utag":"T"})", false, ""},
      {R"({"utag":"T"})", false, ""},
      {R"(["rs","y"])", false, ""},
      {"<html><body>maintenance</body></html>", false, ""},
      {"", false, ""},
      {R"({"rs":"y","utag":7,"uid":12})", true, "7"},
  };
  for (const Case& c : cases) {
    Serve({{"index.php/Home/Login/userLogin", c.reply}});
    TAccount account{"old", "old", "old", "old", "old"};
    EXPECT_EQ(client.Login("n", "p", account), c.ok) << c.reply;
    EXPECT_EQ(account.Tag, c.tag) << c.reply;
    EXPECT_EQ(account.UserName, c.ok ? "n" : "") << c.reply;
    server.reset();
  }
}

// One reply goes to all four actions, so each column shows which members an action reads.
// ExistAccount and RegAccount accept a truthy success (true, "true" or 1). SendCode, VerifyCode
// and ResetPassword need code to be exactly "y", so a boolean true fails. RegAccount takes err
// from "err", and ResetPassword takes it from "errMsg".
TEST_F(CannedReplies, AccountAndCodeReplies) {
  struct Case {
    std::string reply;
    bool exists, code, reg, reset;
    std::string regErr, resetErr;
  } cases[] = {
      {R"({"success":true,"code":"y"})", true, true, true, true, "", ""},
      {R"({"success":"true","code":"y"})", true, true, true, true, "", ""},
      {R"({"success":1})", true, false, true, false, "", ""},
      {R"({"success":false,"err":"已存在","code":"n","errMsg":"验证码错误"})", false, false, false, false, "已存在",
       "验证码错误"},
      {R"({"code":"Y","errMsg":"x"})", false, false, false, false, "", "x"},
      {R"({"code":true})", false, false, false, false, "", ""},
      {"[]", false, false, false, false, "", ""},
      {"", false, false, false, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    Serve({{"index.php/Home/Ajax/checkAccount_Exists", c.reply},
           {"index.php/Home/Ajax/sendCheckCode", c.reply},
           {"index.php/Home/Login/regAccount", c.reply},
           {"index.php/Home/Login/editAccountPWD", c.reply}});
    EXPECT_EQ(client.ExistAccount("a"), c.exists);
    EXPECT_EQ(client.SendCode("a"), c.code);
    EXPECT_EQ(client.VerifyCode("a", "1"), c.code);
    std::string err = "stale";
    EXPECT_EQ(client.RegAccount("a", "p", "1", err), c.reg);
    EXPECT_EQ(err, c.regErr);
    err = "stale";
    EXPECT_EQ(client.ResetPassword("a", "p", "1", err), c.reset);
    EXPECT_EQ(err, c.resetErr);
    server.reset();
  }
}

TEST_F(CannedReplies, PetReplies) {
  struct Case {
    std::string reply;
    bool pet;
    uint32_t error;
    int32_t level;
  } cases[] = {
      {R"({"success":true,"data":{"petinfo":"{\"NikeName\":\"n\",\"Level\":\"12\",\"Exp\":3}"}})", true, 0, 12},
      {R"({"success":true,"data":{"petinfo":"{\"Level\":3.0}"}})", true, 0, 3},
      {R"({"success":true,"data":{"petinfo":"{\"Level\":\"x\"}"}})", true, 0, 0},
      {R"({"success":true,"data":{"petinfo":""}})", false, 0, 0},
      {R"({"success":true,"data":{}})", false, 0, 0},
      {R"({"success":true})", false, 0, 0},
      {R"({"success":true,"data":{"petinfo":"not json"}})", false, 0, 0},
      {R"({"success":true,"data":{"petinfo":"[1]"}})", false, 0, 0},
      {R"({"success":false,"data":{"petinfo":"{}"}})", false, 0, 0},
      {R"({"data":{"petinfo":"{}"}})", false, 0, 0},
      {"", false, ERR_RESULT, 0},
      {"<html>", false, ERR_RESULT, 0},
  };
  for (const Case& c : cases) {
    Serve({{"getpetinfo", c.reply}});
    IError error;
    IPet pet = client.GetPet("t", &error);
    EXPECT_EQ(bool(pet), c.pet) << c.reply;
    EXPECT_EQ(error ? error->Code() : 0u, c.error) << c.reply;
    if (pet) { EXPECT_EQ(pet->Level(), c.level) << c.reply; }
    server.reset();
  }
}

// A missing success still counts as saved; false gives ERR_SERVER, and a body that is not a JSON
// object gives ERR_SERVER_NOT_JSON.
TEST_F(CannedReplies, SavePetReportsTheOutcome) {
  struct Case {
    std::string reply;
    bool ok;
    uint32_t error;
  } cases[] = {
      {R"({"success":true})", true, 0},
      {R"({})", true, 0},
      {R"({"success":false,"msg":"未登录"})", false, ERR_SERVER},
      {"", false, ERR_SERVER_NOT_JSON},
      {"[true]", false, ERR_SERVER_NOT_JSON},
  };
  for (const Case& c : cases) {
    Serve({{"setpetinfo", c.reply}});
    IError error;
    EXPECT_EQ(client.SavePet("t", std::make_shared<TPet>(), &error), c.ok) << c.reply;
    EXPECT_EQ(error ? error->Code() : 0u, c.error) << c.reply;
    server.reset();
  }
}

// A null pet gives an empty string. Exactly four string members are written, in this order, and
// Level is not among them, so the round trip brings Level back as 0. Quote and backslash are
// escaped, while non-ASCII text stays as is.
TEST(PetJson, WritesTheFourStringsInOrder) {
  EXPECT_EQ(PetToJson(nullptr), "");
  auto pet = std::make_shared<TPet>();
  pet->SetName("a\"b\\c 你");
  pet->SetMotherLang("-1");
  pet->SetLevel(9);
  EXPECT_EQ(PetToJson(pet), R"({"NikeName":"a\"b\\c 你","MotherLan":"-1","ExpertLan":"","Specialty":""})");
  IPet back = PetFromJson(PetToJson(pet));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Name(), pet->Name());
  EXPECT_EQ(back->Level(), 0);
}

// JsonBool is true for true, "TRUE" and a non-zero number, and false for "0", "yes" or a missing
// member. JsonInt parses "-12" and takes 1e3 as 1000, but gives 0 for 99999999999 (out of range)
// and for "1.5". JsonStr turns 5 into "5", false into "false" and null into "".
TEST(PetJson, MemberReadersConvertLikeTheRunTimeLibrary) {
  auto parsed = TJSONValue::ParseJSONValue(
      R"({"b1":true,"b2":"TRUE","b3":"0","b4":2,"b5":"yes","i1":"-12","i2":1e3,"i3":99999999999,"i4":"1.5","s1":5,"s2":false,"s3":null})");
  ASSERT_TRUE(parsed);
  const rapidjson::Value& j = parsed->Doc();
  EXPECT_TRUE(JsonBool(Member(j, "b1")));
  EXPECT_TRUE(JsonBool(Member(j, "b2")));
  EXPECT_FALSE(JsonBool(Member(j, "b3")));
  EXPECT_TRUE(JsonBool(Member(j, "b4")));
  EXPECT_FALSE(JsonBool(Member(j, "b5")));
  EXPECT_FALSE(JsonBool(Member(j, "none")));
  EXPECT_EQ(JsonInt(Member(j, "i1")), -12);
  EXPECT_EQ(JsonInt(Member(j, "i2")), 1000);
  EXPECT_EQ(JsonInt(Member(j, "i3")), 0);
  EXPECT_EQ(JsonInt(Member(j, "i4")), 0);
  EXPECT_EQ(JsonStr(Member(j, "s1")), "5");
  EXPECT_EQ(JsonStr(Member(j, "s2")), "false");
  EXPECT_EQ(JsonStr(Member(j, "s3")), "");
}

TEST(Pet, ResetAndCopy) {
  TPet pet;
  // A new pet's MotherLang is empty; only Reset sets it to "-1", while clearing Name and SumIQ.
  EXPECT_EQ(pet.MotherLang(), "");
  pet.SetName("n");
  pet.SetSumIQ(5);
  pet.Reset();
  EXPECT_EQ(pet.MotherLang(), "-1");
  EXPECT_EQ(pet.Name(), "");
  EXPECT_EQ(pet.SumIQ(), 0);
  pet.SetName("x");
  pet.SetRanking(3);
  IPet copy = pet.Copy();
  EXPECT_EQ(copy->Name(), "x");
  EXPECT_EQ(copy->Ranking(), 3);
  EXPECT_EQ(copy->MotherLang(), "-1");
  // Copy is deep: renaming the copy leaves the original's name alone.
  copy->SetName("y");
  EXPECT_EQ(pet.Name(), "x");
}

TEST_F(CannedReplies, LoggedLoginReplyShowsNoTokens) {
  Serve({{"index.php/Home/Login/userLogin", R"({"rs":"y","utag":"SESSION","uid":"42","term_token":"TOKEN"})"}});
  testing_support::LogCapture log;
  TAccount account;
  ASSERT_TRUE(client.Login("me", "UFdE", account));
  EXPECT_EQ(account.TermToken, "TOKEN");
  std::string all = log.All();
  // The values of utag and term_token are replaced by six asterisks while uid stays visible; the
  // expected text includes the space after the JSON.
  EXPECT_NE(all.find(R"(LogJson:{"rs":"y","utag":"******","uid":"42","term_token":"******"} )"), std::string::npos)
      << all;
  // The password sent in the request must not reach the log either.
  for (const char* secret : {"SESSION", "TOKEN", "UFdE"}) EXPECT_EQ(all.find(secret), std::string::npos) << secret;
}

TEST_F(CannedReplies, EverySpellingOfASecretKeyIsMasked) {
  // The mask used to look for the keys as written, so JSON escapes in a key
  // carried the session tag and the term token into the log in clear.
  const std::string replies[] = {
      R"({"rs":"y","\u0075tag":"SESSION","uid":"42","term\u005ftoken":"TOKEN"})",
      R"({"rs":"y","\u0075\u0074\u0061\u0067" : "SESSION","term_\u0074oken":"TOKEN"})",
      R"({"rs":"y","utag":"SESSION","d":{"term_token":{"k":["TOKEN"]}}})",
      R"({"rs":"y","utag":"\u0053ESSION","term\/token":1,"term_token":"TOKEN"})",
  };
  for (const std::string& reply : replies) {
    Serve({{"index.php/Home/Login/userLogin", reply}});
    testing_support::LogCapture log;
    TAccount account;
    ASSERT_TRUE(client.Login("me", "UFdE", account)) << reply;
    std::string all = log.All();
    EXPECT_NE(all.find("LogJson:"), std::string::npos) << all;
    for (const char* secret : {"SESSION", "TOKEN", "UFdE"})
      EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
    server.reset();
  }
}

TEST_F(CannedReplies, RepliesNestedAMillionLevelsAreLoggedWithoutCrashing) {
  // Writing such a reply for the debug log used to recurse once per level
  // and overflow the stack.
  constexpr size_t kDepth = 1000000;
  // Gives one million opening brackets followed by one million closing ones, two million
  // characters in all.
  std::string nested = std::string(kDepth, '[') + std::string(kDepth, ']');
  Serve({{"index.php/Home/Login/userLogin", R"({"rs":"y","utag":"SESSION","deep":)" + nested + "}"},
         {"getpetinfo", R"({"success":true,"data":{"petinfo":"{\"Level\":5}","deep":)" + nested + "}}"}});
  testing_support::LogCapture log;
  TAccount account;
  // Login and GetPet must still read their own members beside the deep one.
  ASSERT_TRUE(client.Login("me", "UFdE", account));
  EXPECT_EQ(account.Tag, "SESSION");
  // GetPet is called with no error pointer here.
  IPet pet = client.GetPet("t");
  ASSERT_TRUE(pet);
  EXPECT_EQ(pet->Level(), 5);
  std::string all = log.All();
  EXPECT_NE(all.find("LogJson:"), std::string::npos);
  EXPECT_NE(all.find("PetInfo:"), std::string::npos);
  EXPECT_EQ(all.find("SESSION"), std::string::npos);
  // Each logged line stays within the excerpt limit plus 200 bytes, so the deep reply is written
  // only in part.
  for (const std::string& line : log.Lines()) EXPECT_LT(line.size(), uVornServerDetail::kLogExcerptBytes + 200);
}
