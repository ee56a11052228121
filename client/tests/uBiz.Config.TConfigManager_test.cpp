// The configuration manager against the stand-in web API and windows that
// play the sibling programs: both cfg.dat files, the language list, the
// checks and Base64, login and logout with what is written and posted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "ConfigTestFixture.h"
#include "ErrorLog.h"
#include "local_http_server.h"

using namespace configtest;
using testsupport::ReadFile;
using testsupport::RunEventsUntil;
using testsupport::WriteFile;
using ::testing::ElementsAre;

namespace {

int ModeOf(const std::string& aPath) {
  struct stat st {};
  return ::stat(aPath.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

class ConfigManagerTest : public ConfigFixture {};

TEST_F(ConfigManagerTest, FirstStartMakesThePrivateFolderAndNoFileUntilTheFirstWrite) {
  Start();
  EXPECT_EQ(ModeOf(DataDir()), 0700);
  EXPECT_FALSE(std::filesystem::exists(UserCfg()));
  TAccount account = Config().LoginInfo();
  EXPECT_EQ(account.UserName + account.Pwd + account.Tag + account.UId + account.TermToken, "");
  EXPECT_TRUE(Config().AutoLogin());
  EXPECT_TRUE(Config().ShowHint());
  EXPECT_FALSE(Config().IsLogined());
  EXPECT_EQ(Config().ServiceUrl(), FUrl);
  EXPECT_EQ(Config().SupportUrl(), FUrl + "support");
  EXPECT_EQ(Config().FeedbackUrl(), FUrl + "feedback");
  // A fresh client tag was announced.
  const std::string tag = Config().ServerOpertionForTesting()->Tag();
  EXPECT_EQ(tag.size(), 36u);
  EXPECT_THAT(FApi.AnnouncedTags(), ElementsAre(tag));

  Config().SetShowHint(false);
  EXPECT_FALSE(Config().ShowHint());
  EXPECT_EQ(ModeOf(UserCfg()), 0600);
  EXPECT_EQ(ReadFile(UserCfg()), "[userinfo]\nShowHint=0\n");
  Config().SetAutoLogin(false);
  EXPECT_EQ(ReadFile(UserCfg()), "[userinfo]\nShowHint=0\nAutoLgoin=0\n");
}

TEST_F(ConfigManagerTest, ReadsTheUserFileAsTheSiblingsWriteIt) {
  struct Case {
    const char* Value;  // nullptr: the key is missing
    bool Expected;
  };
  const Case kBooleans[] = {{"0", false}, {"1", true},  {"2", true},  {"-1", true},
                            {"yes", true}, {"false", true}, {"", true}, {nullptr, true}};
  Start();
  for (const Case& c : kBooleans) {
    std::string text = "[UserInfo]\nname=13812345678\nPwd=5a+G56CBYWJj\nutag=T1\nid=42\ntermtoken=TT\n";
    if (c.Value) text += std::string("AutoLgoin=") + c.Value + "\nShowHint=" + c.Value + "\n";
    WriteFile(UserCfg(), text);
    Config().ReReadLoginIni();
    const std::string value = c.Value ? c.Value : "(missing)";
    EXPECT_EQ(Config().AutoLogin(), c.Expected) << value;
    EXPECT_EQ(Config().ShowHint(), c.Expected) << value;
  }
  TAccount account = Config().LoginInfo();
  EXPECT_EQ(account.UserName, "13812345678");
  EXPECT_EQ(account.Tag, "T1");
  EXPECT_EQ(account.UId, "42");
  EXPECT_EQ(account.TermToken, "TT");
  // A sibling writes the Base64 of the UTF-8 password; the dialog shows it decoded.
  EXPECT_EQ(account.Pwd, standin::Base64("密码abc"));
  EXPECT_EQ(TConfigManager::BaseDecode(account.Pwd), "密码abc");
  // Re-reading does not touch the login state.
  EXPECT_FALSE(Config().IsLogined());
}

TEST_F(ConfigManagerTest, LanguageListHasItsFiftyNineEntries) {
  Start();
  int count = 0;
  for (int id = -1; id <= 10000; ++id)
    if (!Config().GetLangStr(id).empty()) ++count;
  EXPECT_EQ(count, 59);
  const std::pair<int, const char*> kNames[] = {{1, "中文简体"},         {2, "英文"},
                                                {43, "阿尔巴尼亚"},      {45, "中文繁体(台湾)"},
                                                {46, "中文繁体(香港)"},  {57, "葡萄牙语(巴西)"},
                                                {9998, "少数民族语言"},  {9999, "其它稀有小语种"},
                                                {0, ""},                 {58, ""}};
  for (const auto& [id, name] : kNames) EXPECT_EQ(Config().GetLangStr(id), name) << id;
}

TEST(ConfigChecksTest, InputChecks) {
  struct Case {
    bool (*Check)(const std::string&);
    const char* Text;
    bool Expected;
  };
  const Case kCases[] = {
      {&TConfigManager::CheckEMail, "demo@kestrin.example", true},
      {&TConfigManager::CheckEMail, "mail me at a.b-c@x.y.cn please", true},  // unanchored
      {&TConfigManager::CheckEMail, "o'neil+tag@host.org", true},
      {&TConfigManager::CheckEMail, "demo@kestrin", false},
      {&TConfigManager::CheckEMail, "@kestrin.example", false},
      {&TConfigManager::CheckEMail, "用户@例子.中国", false},  // \w is ASCII
      {&TConfigManager::CheckPassword, "abc_12", true},
      {&TConfigManager::CheckPassword, "abcdefghijklmnop", true},
      {&TConfigManager::CheckPassword, "abc12", false},
      {&TConfigManager::CheckPassword, "abcdefghijklmnopq", false},
      {&TConfigManager::CheckPassword, "abc-123", false},
      {&TConfigManager::CheckPassword, "abc 123", false},
      {&TConfigManager::CheckPassword, "密码密码密码", false},
      {&TConfigManager::CheckPassword, "abcdef\n", false},
      {&TConfigManager::CheckPhone, "13812345678", true},
      {&TConfigManager::CheckPhone, "15012345678", true},
      {&TConfigManager::CheckPhone, "17012345678", true},
      {&TConfigManager::CheckPhone, "18012345678", true},
      {&TConfigManager::CheckPhone, "1381234567", false},
      {&TConfigManager::CheckPhone, "138123456789", false},
      {&TConfigManager::CheckPhone, "14012345678", false},
      {&TConfigManager::CheckPhone, "16012345678", false},
      {&TConfigManager::CheckPhone, "19012345678", false},
      {&TConfigManager::CheckPhone, "23812345678", false},
      {&TConfigManager::CheckPhone, "13812345678\n", false},
      {&TConfigManager::CheckPhone, "", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.Check(c.Text), c.Expected) << "\"" << c.Text << "\"";
}

TEST(ConfigBase64Test, OneLineBothWaysAndBrokenLinesAccepted) {
  EXPECT_EQ(TConfigManager::BaseEncode(""), "");
  EXPECT_EQ(TConfigManager::BaseDecode(""), "");
  const std::string kTexts[] = {"f", "fo", "foo", "kestrin2", "密码", "Ä-ß ü", std::string(100, 'x')};
  for (const std::string& text : kTexts) {
    std::string encoded = TConfigManager::BaseEncode(text);
    EXPECT_EQ(encoded, standin::Base64(text)) << text;
    EXPECT_EQ(TConfigManager::BaseDecode(encoded), text) << text;
  }
  // A long password (58 bytes and more) would be split into lines with CR LF
  // by the run-time library's default; the file keeps one line per key.
  const std::string longPwd(60, 'a');
  const std::string encoded = TConfigManager::BaseEncode(longPwd);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(encoded.size(), 80u);
  EXPECT_EQ(TConfigManager::BaseDecode(encoded.substr(0, 76) + "\r\n" + encoded.substr(76)), longPwd);
  // Not Base64.
  for (const char* bad : {"abc", "a=bc", "ab!c", "====", "YQ==YQ=="}) EXPECT_EQ(TConfigManager::BaseDecode(bad), "") << bad;
  // Bytes that are not UTF-8 come back as replacement characters.
  EXPECT_EQ(TConfigManager::BaseDecode(standin::Base64("a\xff")), "a\xEF\xBF\xBD");
}

class ConfigLoginTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    uBizConfigDetail::SetDebugOutputHookForTesting([this](const std::string& aText) {
      std::lock_guard lock(FDebugLock);
      FDebug.push_back(aText);
    });
  }
  void TearDown() override {
    uBizConfigDetail::SetDebugOutputHookForTesting(nullptr);
    ConfigFixture::TearDown();
  }
  std::vector<std::string> DebugLines() {
    std::lock_guard lock(FDebugLock);
    return FDebug;
  }
  std::string Pwd() const { return TConfigManager::BaseEncode(kPassword); }

  std::mutex FDebugLock;
  std::vector<std::string> FDebug;
};

TEST_F(ConfigLoginTest, LoginWritesTheAccountLoadsThePetTellsTheSiblingsAndQueuesOneEvent) {
  RecordingWindow ime(INPUT_WINDOW_TITLE), lateron(LATERON_WINDOW_TITLE), swiftvert(SWIFTVERT_WINDOW_TITLE),
      peer(PEER_WINDOW_TITLE);
  ASSERT_TRUE(ime.Listening() && lateron.Listening() && swiftvert.Listening() && peer.Listening());
  Start();
  const std::string clientTag = Config().ServerOpertionForTesting()->Tag();

  ASSERT_TRUE(Config().Login(kName, Pwd(), true));
  EXPECT_TRUE(Config().IsLogined());
  const TAccount account = Config().LoginInfo();
  EXPECT_EQ(account.UserName, kName);
  EXPECT_EQ(account.Pwd, Pwd());
  EXPECT_TRUE(FApi.IsSession(account.Tag));
  EXPECT_FALSE(account.UId.empty());
  EXPECT_FALSE(account.TermToken.empty());
  auto ini = UserIni();
  EXPECT_EQ(ini.ReadString("userinfo", "name", "?"), kName);
  EXPECT_EQ(ini.ReadString("userinfo", "Pwd", "?"), standin::Base64(kPassword));  // exactly what was sent
  EXPECT_EQ(ini.ReadString("userinfo", "utag", "?"), account.Tag);
  EXPECT_EQ(ini.ReadString("userinfo", "id", "?"), account.UId);
  EXPECT_EQ(ini.ReadString("userinfo", "termtoken", "?"), account.TermToken);
  ASSERT_TRUE(Config().Pet());
  EXPECT_EQ(Config().Pet()->MotherLang(), "-1");
  EXPECT_EQ(Config().Pet()->Energy(), 100);

  auto allGot = [&](std::size_t n) {
    return ime.Messages().size() >= n && lateron.Messages().size() >= n && swiftvert.Messages().size() >= n &&
           peer.Messages().size() >= n;
  };
  ASSERT_TRUE(RunEventsUntil([&] { return allGot(1); }));
  EXPECT_THAT(ime.Messages(), ElementsAre("1482 17 17"));
  for (auto* w : {&lateron, &swiftvert, &peer}) EXPECT_THAT(w->Messages(), ElementsAre("1130 0 0"));
  const auto debug = DebugLines();
  ASSERT_EQ(debug.size(), 3u);
  EXPECT_THAT(debug[0], ::testing::MatchesRegex("InputHandle:[1-9][0-9]*"));
  EXPECT_THAT(debug[1], ::testing::MatchesRegex("LateronHandle:[1-9][0-9]*"));
  EXPECT_THAT(debug[2], ::testing::MatchesRegex("SwiftvertHandle:[1-9][0-9]*"));

  ASSERT_TRUE(WaitTaskFinished("Login"));
  EXPECT_EQ(TTaskManager::Instance().GetTask("Login")->Name(), "登录日志");
  ASSERT_TRUE(WaitRecords(1));
  EXPECT_THAT(KestrinRecords(), ElementsAre(std::string("login||") + kName));

  // Logout: a new client tag, the siblings told, the account kept.
  Config().Unlogin(true);
  EXPECT_FALSE(Config().IsLogined());
  EXPECT_NE(Config().ServerOpertionForTesting()->Tag(), clientTag);
  EXPECT_EQ(FApi.AnnouncedTags().size(), 2u);
  EXPECT_EQ(Config().LoginInfo().Tag, account.Tag);
  EXPECT_EQ(UserIni().ReadString("userinfo", "utag", "?"), account.Tag);
  ASSERT_TRUE(RunEventsUntil([&] { return allGot(2); }));
  EXPECT_THAT(ime.Messages(), ElementsAre("1482 17 17", "1482 18 18"));
  for (auto* w : {&lateron, &swiftvert, &peer}) EXPECT_THAT(w->Messages(), ElementsAre("1130 0 0", "1130 1 0"));
  EXPECT_EQ(DebugLines().size(), 4u);  // only the input method's at logout
  EXPECT_THAT(DebugLines()[3], ::testing::MatchesRegex("InputHandle:[1-9][0-9]*"));

  // Without notification neither posts; the next notified login is the
  // next message each window gets.
  ASSERT_TRUE(Config().Login(kName, Pwd(), false));
  Config().Unlogin(false);
  ASSERT_TRUE(Config().Login(kName, Pwd(), true));
  ASSERT_TRUE(RunEventsUntil([&] { return allGot(3); }));
  EXPECT_THAT(ime.Messages(), ElementsAre("1482 17 17", "1482 18 18", "1482 17 17"));
  EXPECT_THAT(peer.Messages(), ElementsAre("1130 0 0", "1130 1 0", "1130 0 0"));
}

TEST_F(ConfigLoginTest, FailedLoginEmptiesTheAccountInMemoryOnly) {
  RecordingWindow peer(PEER_WINDOW_TITLE);
  Start();
  ASSERT_TRUE(Config().Login(kName, Pwd(), true));
  ASSERT_TRUE(WaitRecords(1));
  const std::string fileBefore = ReadFile(UserCfg());
  IPet petBefore = Config().Pet();

  EXPECT_FALSE(Config().Login(kName, TConfigManager::BaseEncode("wrong1"), true));
  EXPECT_FALSE(Config().IsLogined());
  TAccount account = Config().LoginInfo();
  EXPECT_EQ(account.UserName + account.Pwd + account.Tag + account.UId + account.TermToken, "");
  EXPECT_EQ(ReadFile(UserCfg()), fileBefore);
  EXPECT_EQ(Config().Pet(), petBefore);

  // No event was queued for the failure: the next record is the next event.
  Config().LogIme();
  ASSERT_TRUE(WaitRecords(2));
  EXPECT_THAT(KestrinRecords(), ElementsAre(std::string("login||") + kName, std::string("chg_ime||") + kName));
  // And nothing was posted: the next message is the logout's.
  Config().Unlogin(true);
  ASSERT_TRUE(RunEventsUntil([&] { return peer.Messages().size() >= 2; }));
  EXPECT_THAT(peer.Messages(), ElementsAre("1130 0 0", "1130 1 0"));
}

// The ways a per-user file refuses a write, whoever runs the test (root
// writes past permission bits): the file is a folder, or the disk refuses
// the replacement of a file that holds an earlier login and choices.
struct RefusingFile {
  const char* Name;
  bool FileIsAFolder;
};
const RefusingFile kRefusingFiles[] = {{"FileIsAFolder", true}, {"DiskRefusesTheWrite", false}};
void PrintTo(const RefusingFile& aCase, std::ostream* aOut) { *aOut << aCase.Name; }

class RefusedWriteTest : public ConfigLoginTest, public ::testing::WithParamInterface<RefusingFile> {
 protected:
  // Started with the file refusing; aHeld is what it holds when it is a file.
  void StartRefusing(const std::string& aHeld) {
    std::filesystem::create_directories(DataDir());
    if (GetParam().FileIsAFolder)
      std::filesystem::create_directory(UserCfg());
    else
      WriteFile(UserCfg(), aHeld);
    Start();
    if (!GetParam().FileIsAFolder)
      kestrin::platform::IniFile::SetWriteFailureForTesting([](const std::string&) { return true; });
  }
  void TearDown() override {
    kestrin::platform::IniFile::SetWriteFailureForTesting(nullptr);
    ConfigLoginTest::TearDown();
  }
};

// A login whose account the file refuses is a failed login: the siblings,
// which read the account from the file, are not told of it.
TEST_P(RefusedWriteTest, AnAccountTheFileRefusesIsAFailedLogin) {
  RecordingWindow peer(PEER_WINDOW_TITLE);
  const std::string held = "[userinfo]\nid=1\nname=old@kestrin.example\nPwd=b2xk\nutag=T0\ntermtoken=K0\n";
  StartRefusing(held);
  testsupport::ErrorLog log;
  EXPECT_FALSE(Config().Login(kName, Pwd(), true));
  EXPECT_FALSE(Config().IsLogined());
  TAccount account = Config().LoginInfo();
  EXPECT_EQ(account.UserName + account.Pwd + account.Tag + account.UId + account.TermToken, "");
  EXPECT_NE(log.Text().find("写入用户配置失败"), std::string::npos) << log.Text();
  if (GetParam().FileIsAFolder)
    EXPECT_TRUE(std::filesystem::is_directory(UserCfg()));
  else
    EXPECT_EQ(ReadFile(UserCfg()), held);
  // No "login" event and no message: the next record and message are the
  // logout's.
  Config().LogIme();
  ASSERT_TRUE(WaitRecords(1));
  EXPECT_THAT(KestrinRecords(), ElementsAre("chg_ime||"));
  EXPECT_FALSE(TTaskManager::Instance().GetTask("Login"));
  Config().Unlogin(true);
  ASSERT_TRUE(RunEventsUntil([&] { return !peer.Messages().empty(); }));
  EXPECT_THAT(peer.Messages(), ElementsAre("1130 1 0"));
}

// A choice the file refuses is logged, and the client keeps what the file
// holds, which is what the next start reads.
TEST_P(RefusedWriteTest, AChoiceTheFileRefusesKeepsWhatTheFileHolds) {
  StartRefusing("[userinfo]\nAutoLgoin=0\nShowHint=0\n");
  const bool held = GetParam().FileIsAFolder;  // a folder reads as the defaults, true
  ASSERT_EQ(Config().AutoLogin(), held);
  ASSERT_EQ(Config().ShowHint(), held);
  testsupport::ErrorLog log;
  Config().SetAutoLogin(!held);
  EXPECT_EQ(Config().AutoLogin(), held);
  Config().SetShowHint(!held);
  EXPECT_EQ(Config().ShowHint(), held);
  EXPECT_NE(log.Text().find("AutoLgoin"), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("ShowHint"), std::string::npos) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Refusing, RefusedWriteTest, ::testing::ValuesIn(kRefusingFiles),
                         [](const auto& aInfo) { return std::string(aInfo.param.Name); });

// The per-user file's lock cannot be had: on a file system that does not
// lock, or held by another program that does not let go (stopped here).
// The login is not refused for it: the account is in the file, the
// siblings are told, and the flags are kept.
TEST_F(ConfigLoginTest, ALockThatCannotBeHadCostsNoLogin) {
  RecordingWindow peer(PEER_WINDOW_TITLE);
  std::filesystem::create_directories(DataDir());
  Start();
  // A file system without flock.
  kestrin::platform::IniFile::SetFlockForTesting([](int, int) {
    errno = ENOLCK;
    return -1;
  });
  EXPECT_TRUE(Config().Login(kName, Pwd(), true));
  Config().SetShowHint(false);
  kestrin::platform::IniFile::SetFlockForTesting(nullptr);
  EXPECT_EQ(UserIni().ReadString("userinfo", "name", "?"), kName);
  EXPECT_EQ(UserIni().ReadString("userinfo", "ShowHint", "?"), "0");
  EXPECT_FALSE(Config().ShowHint());

  // Another program holds the lock and is stopped.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    int fd = ::open((UserCfg() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    (void)!::write(ready[1], "l", 1);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  Config().Unlogin(false);
  EXPECT_TRUE(Config().Login(kName, Pwd(), true));
  EXPECT_TRUE(Config().IsLogined());
  EXPECT_EQ(UserIni().ReadString("userinfo", "utag", "?"), Config().LoginInfo().Tag);
  Config().SetAutoLogin(false);
  EXPECT_FALSE(Config().AutoLogin());
  EXPECT_EQ(UserIni().ReadString("userinfo", "AutoLgoin", "?"), "0");
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ASSERT_TRUE(RunEventsUntil([&] { return peer.Messages().size() >= 2; }));
  EXPECT_THAT(peer.Messages(), ElementsAre("1130 0 0", "1130 0 0"));
}

TEST_F(ConfigLoginTest, WithoutSiblingsTheHandlesAreZero) {
  Start();
  ASSERT_TRUE(Config().Login(kName, Pwd(), true));
  EXPECT_THAT(DebugLines(), ElementsAre("InputHandle:0", "LateronHandle:0", "SwiftvertHandle:0"));
  Config().Unlogin(true);
  EXPECT_THAT(DebugLines(), ElementsAre("InputHandle:0", "LateronHandle:0", "SwiftvertHandle:0", "InputHandle:0"));
}

TEST_F(ConfigLoginTest, ForwardedOperationsReachTheWebApi) {
  Start();
  const std::string phone = "13812345678";
  EXPECT_TRUE(Config().ExistAccount(kName));
  EXPECT_FALSE(Config().ExistAccount(phone));
  ASSERT_TRUE(Config().SendCode(phone));
  const std::string code = FApi.CodeFor(phone).value_or("");
  ASSERT_FALSE(code.empty());
  EXPECT_FALSE(Config().VerifyCode(phone, code == "000000" ? "111111" : "000000"));
  EXPECT_TRUE(Config().VerifyCode(phone, code));
  std::string error = "stale";
  EXPECT_TRUE(Config().RegAccount(phone, TConfigManager::BaseEncode("abc123"), code, error));
  EXPECT_EQ(error, "");
  EXPECT_FALSE(Config().RegAccount(phone, TConfigManager::BaseEncode("abc123"), code, error));
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(Config().SendCode(phone));
  error = "stale";
  EXPECT_TRUE(Config().ResetPassword(phone, TConfigManager::BaseEncode("xyz789"), FApi.CodeFor(phone).value_or(""),
                                     error));
  EXPECT_EQ(error, "");
  EXPECT_TRUE(Config().Login(phone, TConfigManager::BaseEncode("xyz789"), false));

  // The pet goes to the server and comes back.
  IPet pet = Config().Pet();
  ASSERT_TRUE(pet);
  pet->SetName("小明");
  EXPECT_TRUE(Config().SavePet());
  Config().SetPet(nullptr);
  Config().LoadPet();
  ASSERT_TRUE(Config().Pet());
  EXPECT_EQ(Config().Pet()->Name(), "小明");
  // A tag that is no session gives an empty pet.
  Config().Unlogin(false);
  TAccount account = Config().LoginInfo();
  FApi.Get("index.php/Home/Login/logout", {{"utag", account.Tag}});
  Config().LoadPet();
  ASSERT_TRUE(Config().Pet());
  EXPECT_EQ(Config().Pet()->Name(), "");
  EXPECT_EQ(Config().Pet()->Energy(), 0);
}

// A server whose login reply carries a line break in a value that goes into
// the shared file: refused, and nothing is written.
TEST_F(ConfigLoginTest, ServerValuesWithLineBreaksAreNotWritten) {
  const char* kReplies[] = {
      R"({"rs":"y","utag":"T\n[userinfo]\nname=evil","uid":"1","term_token":"x"})",
      R"({"rs":"y","utag":"T","uid":"1\r\nAutoLgoin=0","term_token":"x"})",
      R"({"rs":"y","utag":"T","uid":"1","term_token":"x\r"})",
  };
  std::atomic<int> which{0};
  testing_support::LocalHttpServer server([&](httplib::Server& s) {
    s.Post(R"(/.*)", [&](const httplib::Request& aReq, httplib::Response& aRes) {
      if (aReq.path.find("userLogin") != std::string::npos)
        aRes.set_content(kReplies[which.load()], "application/json");
      else
        aRes.set_content(R"({"success":true})", "application/json");
    });
  });
  WriteProgramCfg("[Server]\nUrl=" + server.Url() + "\n[LogServer]\nKestrin=" + server.Url() + "\nDelvor=" +
                  server.Url() + "\n");
  RecordingWindow peer(PEER_WINDOW_TITLE);
  Start();
  for (int i = 0; i < 3; ++i) {
    which = i;
    EXPECT_FALSE(Config().Login(kName, Pwd(), true)) << kReplies[i];
    EXPECT_FALSE(Config().IsLogined());
    EXPECT_EQ(Config().LoginInfo().Tag, "");
    EXPECT_FALSE(std::filesystem::exists(UserCfg()));
  }
  EXPECT_FALSE(TTaskManager::Instance().GetTask("Login"));
}

TEST_F(ConfigManagerTest, InputMethodFolderComesFromTheMachineWideSettings) {
  const std::string key =
      "[SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
      "{CB16C3F1-82B0-49FE-BFFE-7F6E29F0AA05}_is1]\n";
  const std::string ime = KESTRIN_SIBLINGS_DIR "/ime";
  struct Case {
    const char* What;
    std::string Hive;  // "" : no file
    std::string Expected;
  };
  const Case kCases[] = {
      {"no file", "", ""},
      {"no key", "[SOFTWARE\\Other]\nInno Setup: App Path=/x\n", ""},
      {"no value", key + "Other=/x\n", ""},
      {"empty value", key + "Inno Setup: App Path=\n", ""},
      {"installed", key + "Inno Setup: App Path=" + ime + "\n", ime + "/"},
      {"with slash", key + "Inno Setup: App Path=" + ime + "/\n", ime + "/"},
  };
  Start();
  const std::string hive = FDir.Path() + "/etc/kestrin/registry.ini";
  std::filesystem::create_directories(FDir.Path() + "/etc/kestrin");
  for (const Case& c : kCases) {
    std::filesystem::remove(hive);
    if (!c.Hive.empty()) WriteFile(hive, c.Hive);
    EXPECT_EQ(Config().GetImePath(), c.Expected) << c.What;
  }
  // The folder found holds the input method's programs.
  const std::string record = FDir.Path() + "/started.log";
  const std::string lateron = Config().GetImePath() + "Lateron.exe";
  int rc = -1;
  {
    testsupport::ScopedEnv recordTo("KESTRIN_SIBLING_RECORD", record);
    testsupport::ChildProcess child(lateron, {"/tmp/a doc.txt"}, {}, "/dev/null", "/dev/null");
    ASSERT_TRUE(child.Wait(10000, &rc));
  }
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ReadFile(record), "started\t" + lateron + "\t/tmp/a doc.txt\n");
}

// What the message window does when a sibling reports a login: re-read the
// shared file, compare the name, look at the login state.
TEST_F(ConfigLoginTest, SiblingLoginIsSeenInTheSharedFile) {
  RecordingWindow messageWindow(standin::kClientMessageCaption);
  ASSERT_TRUE(messageWindow.Listening());
  Start();
  ASSERT_TRUE(Config().Login(kName, Pwd(), true));
  testsupport::ChildProcess sibling(KESTRIN_SIBLING_PROGRAM, {"login", "13812345678", "abc123"}, {}, "/dev/null",
                                    "/dev/null");
  int rc = -1;
  ASSERT_TRUE(sibling.Wait(10000, &rc, true));
  EXPECT_EQ(rc, 0);
  ASSERT_TRUE(RunEventsUntil([&] { return !messageWindow.Messages().empty(); }));
  EXPECT_THAT(messageWindow.Messages(), ElementsAre("1130 0 0"));

  const std::string tag = Config().LoginInfo().Tag;
  Config().ReReadLoginIni();
  EXPECT_EQ(Config().LoginInfo().UserName, "13812345678");  // changed: the window logs in again
  EXPECT_EQ(TConfigManager::BaseDecode(Config().LoginInfo().Pwd), "abc123");
  EXPECT_EQ(Config().LoginInfo().Tag, tag);  // the sibling left the client's tag
  EXPECT_TRUE(Config().IsLogined());         // re-reading changes no login state

  // A sibling's logout: logged out here without telling the siblings.
  RecordingWindow peer(PEER_WINDOW_TITLE);
  const std::string clientTag = Config().ServerOpertionForTesting()->Tag();
  Config().Unlogin(false);
  EXPECT_FALSE(Config().IsLogined());
  EXPECT_NE(Config().ServerOpertionForTesting()->Tag(), clientTag);
  Config().LogIme();  // a known later point: its record
  ASSERT_TRUE(WaitRecords(2));
  EXPECT_TRUE(peer.Messages().empty());
}

TEST_F(ConfigManagerTest, MissingDataFolderIsAnErrorForTheCaller) {
  Start();
  // The configuration folder becomes a file: no folder can be made below it.
  StopConfig();
  std::filesystem::remove_all(FDir.Path() + "/config");
  WriteFile(FDir.Path() + "/config", "not a folder");
  TConfigManager::UnitInitialization();
  TConfigManager::SingletonFactory().Build();
  Config().SetAppDirForTesting(FDir.Path() + "/prog");
  try {
    TConfigManager::SingletonFactory().Init();
    ADD_FAILURE() << "Init did not raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "数据目录不存在！");
  }
  TConfigManager::SingletonFactory().Uninit();
  TConfigManager::SingletonFactory().Release();
  TConfigManager::UnitFinalization();
}


// At start-up the missing data folder reaches the program's start-up error
// path: the log line and the message box (which this test does not answer).
TEST_F(ConfigManagerTest, MissingDataFolderStopsTheProgramAtStartUp) {
  const std::string program = FDir.Path() + "/prog/Start";
  std::filesystem::copy_file(testsupport::StartProgram(), program);
  WriteProgramCfg("[Server]\nUrl=" + FUrl + "\n[Log]\nLogToMode=View\nLogOutLevel=Debug\n");
  WriteFile(FDir.Path() + "/config", "not a folder");
  const std::string err = FDir.Path() + "/start.err";
  testsupport::ChildProcess start(program, {}, {{"QT_QPA_PLATFORM", "offscreen"},
                                                {"LSAN_OPTIONS", "suppressions=" + testsupport::LeakSuppressionsFile()}},
                                  FDir.Path() + "/start.out", err);
  ASSERT_TRUE(start.Started());
  EXPECT_TRUE(RunEventsUntil([&] { return ReadFile(err).find("Start: 启动失败: 数据目录不存在！") != std::string::npos; },
                             30000))
      << ReadFile(err);
  EXPECT_EQ(ReadFile(err).find("TForm2.Create"), std::string::npos);  // no window was made
  start.Signal(SIGKILL);
  int rc = 0;
  EXPECT_TRUE(start.Wait(10000, &rc));
}

}  // namespace
