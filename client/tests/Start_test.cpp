// The program Start between real processes: a first instance and second
// instances handing over to it, and second instances against a fake first
// instance played by this test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "TestSupport.h"
#include "instance/SingleInstance.h"
#include "webapi.h"
#include "webapi_server.h"
#include "winmsg/WindowMessages.h"

namespace fs = std::filesystem;
using namespace testsupport;
using namespace kestrin::platform;

namespace {

constexpr const char* kMainCaption = "A46011B4-437A-4C06-9FAD-D9FD79069A4E";
constexpr const char* kMessageCaption = "572A0BE1-287C-4F02-A71A-D8260E202F40";

// Start copied into a folder of its own, so that its program folder (cfg.dat,
// Log) and its runtime folder belong to this test only.
class StartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FProgram = FDir.Path() + "/Start";
    fs::copy_file(StartProgram(), FProgram);
    fs::create_directories(FDir.Path() + "/run");
    ::chmod((FDir.Path() + "/run").c_str(), 0700);
    FEnv = {{"XDG_RUNTIME_DIR", FDir.Path() + "/run"},
            {"XDG_CONFIG_HOME", FDir.Path() + "/config"},
            {"XDG_STATE_HOME", FDir.Path() + "/state"},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"LSAN_OPTIONS", "suppressions=" + LeakSuppressionsFile()}};
    // The browser engine refuses its sandbox to root: only a test run as
    // root turns it off. Under AddressSanitizer the engine's own code trips
    // the new/delete size check; it is not the client's.
    if (::geteuid() == 0) FEnv["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
    const char* asan = std::getenv("ASAN_OPTIONS");
    FEnv["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "new_delete_type_mismatch=0";
    // This process looks for and plays windows in the same folder.
    FRunDir.emplace("XDG_RUNTIME_DIR", FDir.Path() + "/run");
  }

  std::unique_ptr<ChildProcess> Run(const std::vector<std::string>& aArgs, const std::string& aTag) {
    return std::make_unique<ChildProcess>(FProgram, aArgs, FEnv, FDir.Path() + "/" + aTag + ".out",
                                          FDir.Path() + "/" + aTag + ".err");
  }
  std::string Err(const std::string& aTag) { return ReadFile(FDir.Path() + "/" + aTag + ".err"); }

  // Runs a second instance to its end; its exit code.
  int RunSecond(const std::vector<std::string>& aArgs, const std::string& aTag, bool aPumpEvents) {
    auto second = Run(aArgs, aTag);
    int rc = -100;
    EXPECT_TRUE(second->Wait(30000, &rc, aPumpEvents)) << aTag << " did not end";
    return rc;
  }

  TempDir FDir;
  std::optional<testsupport::ScopedEnv> FRunDir;
  std::string FProgram;
  std::map<std::string, std::string> FEnv;
};

// Positions of aNeedles in aText, which must all be there in this order.
void ExpectInOrder(const std::string& aText, const std::vector<std::string>& aNeedles) {
  std::size_t at = 0;
  for (const auto& needle : aNeedles) {
    auto found = aText.find(needle, at);
    ASSERT_NE(found, std::string::npos) << "missing (in order): " << needle << "\n--- log ---\n" << aText;
    at = found + needle.size();
  }
}

// Qt's complaints about objects made or used on a thread it does not run:
// what they were meant to do never happens.
void ExpectNoQtThreadWarning(const std::string& aErr) {
  for (const char* warning : {"QSocketNotifier:", "QObject::startTimer:", "QObject: Cannot create children",
                              "Can only be used with threads started with QThread"})
    EXPECT_EQ(aErr.find(warning), std::string::npos) << warning << "\n--- stderr ---\n" << aErr;
}

int Count(const std::string& aText, const std::string& aNeedle) {
  int n = 0;
  for (auto at = aText.find(aNeedle); at != std::string::npos; at = aText.find(aNeedle, at + 1)) ++n;
  return n;
}

TEST_F(StartTest, FirstInstanceTakesTheHandOverOfSecondOnesAndTearsDownInOrder) {
  WriteFile(FDir.Path() + "/cfg.dat", "[Log]\nLogToMode=View\nLogOutLevel=Debug\n");
  auto first = Run({}, "first");
  ASSERT_TRUE(first->Started());
  ASSERT_TRUE(RunEventsUntil([&] { return FindWindowByCaption(kMainCaption) && FindWindowByCaption(kMessageCaption); }, 30000))
      << Err("first");

  // A number as first argument: activation, then 1129 with the number.
  EXPECT_EQ(RunSecond({"1"}, "second1", false), 0);
  // No number, or a number that is not the first argument: activation only.
  EXPECT_EQ(RunSecond({"abc"}, "second2", false), 0);
  EXPECT_EQ(RunSecond({}, "second3", false), 0);
  EXPECT_EQ(RunSecond({"-LogOutLevel", "Debug", "3"}, "second4", false), 0);

  first->Signal(SIGTERM);
  int rc = -100;
  ASSERT_TRUE(first->Wait(30000, &rc));
  EXPECT_EQ(rc, 0);

  const std::string log = Err("first");
  ExpectInOrder(log, {"Log 启动", "TBusinessManager.Create", "TTaskManager.Create", "TBusinessManager.Init",
                      "TConfigManager.Create", "TConfigManager.Init", "TTaskManager.Init", "TForm2.Create",
                      "TFrmMain.Create", "主窗口激活 1", "Start :DataMessage: 1", "选择页面 2",
                      "主窗口激活 1", "主窗口激活 1", "主窗口激活 1", "事件循环结束", "TTaskManager.Uninit",
                      "TBusinessManager.Uninit", "TConfigManager.Uninit", "TConfigManager.Destroy",
                      "TTaskManager.Destroy", "TBusinessManager.Destroy", "Log 结束"});
  ExpectNoQtThreadWarning(log);
  // Both windows outlive the tear-down of the singletons.
  ExpectInOrder(log, {"TBusinessManager.Destroy", "TFrmMain.Destroy", "Log 结束"});
  ExpectInOrder(log, {"TBusinessManager.Destroy", "TForm2.Destroy", "Log 结束"});
  EXPECT_EQ(Count(log, "主窗口激活"), 4);
  EXPECT_EQ(Count(log, "DataMessage"), 1);

  // The second instances built nothing and logged their own start and end.
  const std::string second = Err("second1");
  ExpectInOrder(second, {"Log 启动", "已有实例在运行", "Log 结束"});
  EXPECT_EQ(second.find("TBusinessManager"), std::string::npos);
}

// The program cfg.dat as scripts/run writes it: the statistics records
// carry its version.
TEST_F(StartTest, StatisticsRecordsCarryTheVersionOfTheProgramCfg) {
  standin::WebApi api{"", nullptr};
  standin::WebApiServer server{api};
  const int port = server.Start(0);
  ASSERT_GT(port, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  WriteFile(FDir.Path() + "/cfg.dat", "[main]\nVerName=2.0.0\n[Server]\nUrl=" + url + "\nWebHost=" + url +
                                          "\n[LogServer]\nKestrin=" + url + "\nDelvor=" + url +
                                          "api/statistics/common\n[Log]\nLogToMode=View\nLogOutLevel=Debug\n");
  auto first = Run({}, "first");
  ASSERT_TRUE(first->Started());
  // The main window's creation sends "start_main" to both services.
  ASSERT_TRUE(RunEventsUntil([&] { return api.Statistics().size() >= 2; }, 30000)) << Err("first");
  first->Signal(SIGTERM);
  int rc = -100;
  ASSERT_TRUE(first->Wait(30000, &rc));
  EXPECT_EQ(rc, 0);
  for (const standin::StatRecord& record : api.Statistics()) {
    std::map<std::string, std::string> pairs(record.pairs.begin(), record.pairs.end());
    EXPECT_EQ(pairs["ver"], "2.0.0") << record.service << " " << pairs["logtype"];
  }
  ExpectNoQtThreadWarning(Err("first"));
}

// This test plays the first instance: it holds the lock and listens on the
// two captions, and records what a real second instance sends.
class FakeFirstInstance {
 public:
  FakeFirstInstance(bool aMainWindow, bool aMessageWindow) : FLock("Kestrin互动翻译平台") {
    EnsureQtApp();
    if (aMainWindow) {
      WindowEndpoint::Handlers h;
      h.OnActivate = [this](std::uint32_t aFlags) { Events.push_back("activate " + std::to_string(aFlags)); };
      FMain = WindowEndpoint::Listen(kMainCaption, std::move(h));
    }
    if (aMessageWindow) {
      WindowEndpoint::Handlers h;
      h.OnMessage = [this](const WindowMessage& m) -> std::int64_t {
        Events.push_back("message " + std::to_string(m.Msg) + " " + std::to_string(m.WParam) + " " +
                         std::to_string(m.LParam));
        return 0;
      };
      FMessage = WindowEndpoint::Listen(kMessageCaption, std::move(h));
    }
  }
  bool Ready() const { return FLock.GetResult() == SingleInstanceLock::Result::Acquired; }
  std::vector<std::string> Events;

 private:
  SingleInstanceLock FLock;
  std::unique_ptr<WindowEndpoint> FMain, FMessage;
};

TEST_F(StartTest, SecondInstanceActivatesAndForwardsOnlyANumericFirstArgument) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {{"3"}, {"activate 1", "message 1129 0 3"}},
      {{"1", "-LogToMode:Null"}, {"activate 1", "message 1129 0 1"}},
      {{"-5"}, {"activate 1", "message 1129 0 -5"}},  // sent whatever its value
      {{"$10"}, {"activate 1", "message 1129 0 16"}},
      {{"abc"}, {"activate 1"}},
      {{""}, {"activate 1"}},
      {{}, {"activate 1"}},
      {{"-LogToMode", "View", "3"}, {"activate 1"}},
  };
  FakeFirstInstance fake(true, true);
  ASSERT_TRUE(fake.Ready());
  int n = 0;
  for (const auto& c : cases) {
    fake.Events.clear();
    const std::string tag = "second" + std::to_string(n++);
    EXPECT_EQ(RunSecond(c.args, tag, true), 0) << tag;
    EXPECT_EQ(fake.Events, c.events) << tag << " " << Err(tag);
  }
}

TEST_F(StartTest, SecondInstanceWithoutWindowsToFindStillEndsNormally) {
  {
    FakeFirstInstance starting(false, true);  // the main window does not exist yet
    ASSERT_TRUE(starting.Ready());
    EXPECT_EQ(RunSecond({"2"}, "a", true), 0);
    EXPECT_EQ(starting.Events, std::vector<std::string>{"message 1129 0 2"});
  }
  FakeFirstInstance bare(false, false);
  ASSERT_TRUE(bare.Ready());
  EXPECT_EQ(RunSecond({"2"}, "b", true), 0);
}

TEST_F(StartTest, SecondInstanceWritesItsOwnLogFileWhenFileLoggingIsConfigured) {
  WriteFile(FDir.Path() + "/cfg.dat", "[Log]\nLogToMode=File\n");
  FakeFirstInstance fake(true, true);
  ASSERT_TRUE(fake.Ready());
  EXPECT_EQ(RunSecond({"4"}, "second", true), 0);
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(FDir.Path() + "/Log")) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".csl");
  EXPECT_EQ(files[0].stem().string().size(), 14u);
  ExpectInOrder(ReadFile(files[0]), {"Log 启动", "Log 结束"});
  EXPECT_EQ(fake.Events, (std::vector<std::string>{"activate 1", "message 1129 0 4"}));
}

TEST_F(StartTest, WithoutAPrivateRuntimeFolderTheUserIsToldAtStart) {
  // Another user took the name in the temporary folder, and the state
  // folder cannot be made.
  WriteFile(FDir.Path() + "/cfg.dat", "[Log]\nLogToMode=View\nLogOutLevel=Debug\n");
  fs::create_directories(FDir.Path() + "/tmp/elsewhere");
  fs::create_directory_symlink(FDir.Path() + "/tmp/elsewhere",
                               FDir.Path() + "/tmp/kestrin-" + std::to_string(::getuid()));
  WriteFile(FDir.Path() + "/state-file", "x");
  FEnv["XDG_RUNTIME_DIR"] = "";
  FEnv["TMPDIR"] = FDir.Path() + "/tmp";
  FEnv["XDG_STATE_HOME"] = FDir.Path() + "/state-file";
  auto first = Run({}, "first");
  ASSERT_TRUE(first->Started());
  const std::string told = "无法取得私有的运行文件夹";
  // Told on standard error at once, in a message box once the windows are up.
  ASSERT_TRUE(RunEventsUntil(
      [&] {
        const std::string err = Err("first");
        return err.find("Start: " + told) != std::string::npos && err.find("TFrmMain.Create") != std::string::npos;
      },
      60000))
      << Err("first");
  first->Signal(SIGTERM);
  int rc = -100;
  ASSERT_TRUE(first->Wait(60000, &rc));
  EXPECT_EQ(rc, 0);
  ExpectInOrder(Err("first"), {"单实例锁失败", "kestrin-" + std::to_string(::getuid()), "事件循环结束", "Log 结束"});
}

}  // namespace
