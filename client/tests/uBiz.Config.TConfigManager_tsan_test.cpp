// The configuration manager's state shared between threads: the session
// test on a task thread (its re-login and its lost-session call on the UI
// thread) and the usage events whose bodies run on task threads while the
// UI thread moves the timers. Runs under ThreadSanitizer too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <QCoreApplication>
#include <sys/stat.h>

#include "ConfigTestFixture.h"
#include "TestSupport.h"
#include "local_http_server.h"
#include "rtl/Exception.h"
#include "rtl/ThreadPool.h"

using namespace configtest;
using testsupport::RunEventsUntil;
using ::testing::ElementsAre;
using kestrin::platform::IniSnapshot;

namespace {

class SessionTest : public ConfigFixture {
 protected:
  std::string Pwd() const { return TConfigManager::BaseEncode(kPassword); }
  ITask Test() { return TTaskManager::Instance().GetTask("TestLogin"); }
  // Runs the pending session test: the scheduler's clock moves past its delay.
  void RunSessionTest() {
    ITask before = Test();
    ASSERT_TRUE(before);
    ASSERT_EQ(before->State(), WaitRun);
    AdvanceScheduler(TConfigManager::kTestLoginDelay + 1);
    // It ran, and the next run is waiting again (added afresh after this one).
    ASSERT_TRUE(RunEventsUntil([&] {
      ITask t = Test();
      return t && t->State() == WaitRun && t->CreateDate() > before->CreateDate();
    })) << "the session test did not run and come back";
  }
};

TEST_F(SessionTest, IsATaskEveryMinutesThousandsOfSecondsAndASecondStartIsIgnored) {
  Start();
  std::atomic<int> first{0}, second{0};
  Config().TestLogin([&] { ++first; });
  Config().TestLogin([&] { ++second; });
  ITask test = Test();
  ASSERT_TRUE(test);
  EXPECT_EQ(test->Name(), "测试登录状态");
  EXPECT_EQ(test->Delay(), 60000);  // seconds
  // Not before its delay: an examination just short of it leaves it waiting.
  IOpertion op = TTaskManager::Instance().Opertion();
  const uint64_t seen = op->ExaminationsForTesting();
  AdvanceScheduler(59990);
  ASSERT_TRUE(RunEventsUntil([&] { return op->ExaminationsForTesting() > seen; }));
  EXPECT_EQ(Test()->State(), WaitRun);

  // Nobody logged in: the re-login with the empty account fails, and the
  // first caller hears it, on the UI thread.
  RunSessionTest();
  ASSERT_TRUE(RunEventsUntil([&] { return first.load() == 1; }));
  EXPECT_EQ(second.load(), 0);
  EXPECT_FALSE(Config().IsLogined());
  // And again at the next run.
  RunSessionTest();
  ASSERT_TRUE(RunEventsUntil([&] { return first.load() == 2; }));
  EXPECT_EQ(second.load(), 0);
}

TEST_F(SessionTest, LiveSessionOnlyRefreshesThePet) {
  RecordingWindow peer(PEER_WINDOW_TITLE);
  Start();
  ASSERT_TRUE(Config().Login(kName, Pwd(), true));
  ASSERT_TRUE(WaitRecords(1));
  const TAccount account = Config().LoginInfo();
  const IPet pet = Config().Pet();
  std::atomic<int> lost{0};
  Config().TestLogin([&] { ++lost; });
  RunSessionTest();
  EXPECT_NE(Config().Pet(), pet);
  EXPECT_EQ(Config().Pet()->Energy(), 100);
  EXPECT_EQ(Config().LoginInfo().Tag, account.Tag);
  EXPECT_TRUE(Config().IsLogined());
  EXPECT_EQ(lost.load(), 0);
  // Nothing posted and no event: the next ones are the logout's.
  Config().LogIme();
  ASSERT_TRUE(WaitRecords(2));
  EXPECT_THAT(KestrinRecords(), ElementsAre(std::string("login||") + kName, std::string("chg_ime||") + kName));
  Config().Unlogin(true);
  ASSERT_TRUE(RunEventsUntil([&] { return peer.Messages().size() >= 2; }));
  EXPECT_THAT(peer.Messages(), ElementsAre("1130 0 0", "1130 1 0"));
}

TEST_F(SessionTest, LostSessionLogsInAgainWithTheAccountHeld) {
  RecordingWindow ime(INPUT_WINDOW_TITLE);
  Start();
  ASSERT_TRUE(Config().Login(kName, Pwd(), true));
  ASSERT_TRUE(WaitRecords(1));
  const std::string oldTag = Config().LoginInfo().Tag;
  // The server ends the session.
  FApi.Get("index.php/Home/Login/logout", {{"utag", oldTag}});
  ASSERT_FALSE(FApi.IsSession(oldTag));
  std::atomic<int> lost{0};
  Config().TestLogin([&] { ++lost; });
  RunSessionTest();
  ASSERT_TRUE(RunEventsUntil([&] { return Config().LoginInfo().Tag != oldTag && Config().IsLogined(); }));
  const std::string newTag = Config().LoginInfo().Tag;
  EXPECT_TRUE(FApi.IsSession(newTag));
  EXPECT_EQ(UserIni().ReadString("userinfo", "utag", ""), newTag);
  ASSERT_TRUE(RunEventsUntil([&] { return ime.Messages().size() >= 2; }));
  EXPECT_THAT(ime.Messages(), ElementsAre("1482 17 17", "1482 17 17"));
  ASSERT_TRUE(WaitRecords(2));
  EXPECT_THAT(KestrinRecords(), ElementsAre(std::string("login||") + kName, std::string("login||") + kName));
  EXPECT_EQ(lost.load(), 0);
}

// Logins on a worker thread while the UI thread reads the state and writes
// a flag into the same file.
TEST_F(SessionTest, LoginOnAWorkerWhileTheUiThreadReads) {
  Start();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      Config().Login(kName, Pwd(), false);
      Config().Login(kName, TConfigManager::BaseEncode("wrong1"), false);
    }
    Config().Login(kName, Pwd(), false);
    done = true;
  });
  bool hint = true;
  while (!done) {
    // The UI thread writes the same file meanwhile.
    hint = !hint;
    Config().SetShowHint(hint);
    TAccount account = Config().LoginInfo();
    // Either empty (during or after a failed login) or whole.
    EXPECT_TRUE(account.Tag.empty() == account.UserName.empty()) << account.UserName;
    (void)Config().IsLogined();
    (void)Config().Pet();
  }
  worker.join();
  EXPECT_TRUE(Config().IsLogined());
  // No write lost another's line.
  auto ini = UserIni();
  EXPECT_EQ(ini.ReadString("userinfo", "utag", ""), Config().LoginInfo().Tag);
  EXPECT_EQ(ini.ReadString("userinfo", "name", ""), kName);
  EXPECT_EQ(ini.ReadBool("userinfo", "ShowHint", !hint), hint);
}

// A program logging in and out in a loop while another reads the account:
// every account read, from the shared file (one read, as a sibling reads it)
// or through the client's own re-read, is one of the accounts written, whole
// (the name of one login never comes with the tag of another).
TEST_F(SessionTest, AccountReadWhileLoginsRunIsAlwaysOneLoginWhole) {
  const std::string other = "13812345678";
  const std::string otherPwd = "abc123";
  FApi.AddAccount(other, otherPwd);
  Start();
  auto key = [](const TAccount& a) {
    return a.UserName + "|" + a.Pwd + "|" + a.Tag + "|" + a.UId + "|" + a.TermToken;
  };
  // The account in the shared file, from one read of it.
  auto inFile = [this] {
    const IniSnapshot file = UserIni().Snapshot();
    TAccount a;
    a.UserName = file.ReadString("userinfo", "name", "");
    a.Pwd = file.ReadString("userinfo", "Pwd", "");
    a.Tag = file.ReadString("userinfo", "utag", "");
    a.UId = file.ReadString("userinfo", "id", "");
    a.TermToken = file.ReadString("userinfo", "termtoken", "");
    return a;
  };
  std::mutex lock;
  std::vector<std::string> written = {key(TAccount{})};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20; ++i) {
      const bool first = i % 2 == 0;
      if (Config().Login(first ? kName : other, TConfigManager::BaseEncode(first ? kPassword : otherPwd), false)) {
        const std::string account = key(inFile());
        std::lock_guard guard(lock);
        written.push_back(account);
      }
      Config().Unlogin(false);
    }
    done = true;
  });
  std::vector<std::string> seen;
  while (!done) {
    seen.push_back(key(inFile()));
    Config().ReReadLoginIni();
    seen.push_back(key(Config().LoginInfo()));
  }
  writer.join();
  std::sort(written.begin(), written.end());
  EXPECT_EQ(std::unique(written.begin(), written.end()), written.end());  // every login a new tag
  EXPECT_EQ(written.size(), 21u);
  int torn = 0;
  for (const std::string& account : seen)
    if (std::find(written.begin(), written.end(), account) == written.end() && ++torn <= 5)
      ADD_FAILURE() << "not a written account: " << account;
  EXPECT_EQ(torn, 0) << "of " << seen.size() << " reads";
}

class EventsTest : public ConfigFixture {
 protected:
  // A fixed date at 06:00:00, and how far the test has moved it.
  static constexpr TDateTime kDay = 45000.25;
  TDateTime FakeNow() const { return FClockValue.load(); }
  void SetClock(TDateTime aValue) { FClockValue.store(aValue); }
  std::atomic<TDateTime> FClockValue{kDay};
  static constexpr TDateTime kSecond = 1.0 / 86400;
};

TEST_F(EventsTest, EveryQueuedEventHasItsTaskAndType) {
  struct Row {
    void (TConfigManager::*Method)();
    const char* Id;
    const char* Name;
    const char* Type;
  };
  const Row kRows[] = {
      {&TConfigManager::LogStartMain, "LogStartMain", "主程序运行", "start_main"},
      {&TConfigManager::LogLoginOk, "LogLoginOk", "主程序运行", "login_main_ok"},
      {&TConfigManager::LogOpenWorkPlatform, "LogOpenWorkPlatform", "打开工作平台页面", "goto_workplat"},
      {&TConfigManager::LogOpenStudy, "LogOpenStudy", "在主界面上点击\"学习\"", "click_study"},
      {&TConfigManager::LogOpenImeguide, "LogOpenImeguide", "在主界面上点击\xE2\x80\x9CKestrin输入法指南\xE2\x80\x9D",
       "click_imeguide"},
      {&TConfigManager::LogOpenAnalysedoc, "LogOpenAnalysedoc", "在主界面上点击\xE2\x80\x9C分析稿件\xE2\x80\x9D",
       "analysedoc"},
      {&TConfigManager::LogStartStudyTerm, "LogStartStudyTerm", "开始学习术语的时间", "click_study_term"},
      {&TConfigManager::LogStartStudySentence, "LogStartStudySentence", "开始学习语料的时间", "click_study_sentence"},
      {&TConfigManager::LogStartStudyDoc, "LogStartStudyDoc", "开始学习稿件的时间", "click_study_doc"},
      {&TConfigManager::LogStartZel, "LogStartZel", "开始使用ZEL时间", "click_zel"},
      {&TConfigManager::LogHistory, "LogHistory", "切换到导入历史稿件页面", "chg_study_doc"},
      {&TConfigManager::LogTerm, "LogTerm", "切换到导入术语页面", "chg_study_term"},
      {&TConfigManager::LogSentence, "LogSentence", "切换到导入语料页面", "chg_study_sentence"},
      {&TConfigManager::LogZel, "LogZel", "切换到Kestrin在线翻译页面", "chg_zel "},
      {&TConfigManager::LogIme, "LogIme", "切换到\xE2\x80\x9CKestrin输入法\xE2\x80\x9D页面", "chg_ime"},
      {&TConfigManager::LogClickZel, "LogClickZel", "点击\xE2\x80\x9C启动Kestrin在线翻译\xE2\x80\x9D", "click_zel"},
      {&TConfigManager::LogClickIme, "LogClickIme", "点击\xE2\x80\x9C启动Kestrin输入法\xE2\x80\x9D", "click_ime"},
      {&TConfigManager::LogLianxi, "LogLianxi", "联系客服", "click_lianxi"},
      {&TConfigManager::LogHowHistory, "LogHowHistory", "怎样使用历史稿件", "click_how_doc"},
      {&TConfigManager::LogHowTerm, "LogHowTerm", "怎样使用术语", "click_how_term"},
      {&TConfigManager::LogHowSentence, "LogHowSentence", "怎么样使用语料", "click_how_sentence"},
  };
  Start();
  std::vector<std::string> expected;
  for (const Row& row : kRows) {
    (Config().*row.Method)();
    expected.push_back(std::string(row.Type) + "||");
  }
  for (const Row& row : kRows) {
    ASSERT_TRUE(WaitTaskFinished(row.Id)) << row.Id;
    EXPECT_EQ(TTaskManager::Instance().GetTask(row.Id)->Name(), row.Name) << row.Id;
  }
  ASSERT_TRUE(WaitRecords(expected.size()));
  std::vector<std::string> got = KestrinRecords();
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  // Both services hear each record.
  ASSERT_TRUE(RunEventsUntil([&] { return FApi.Statistics().size() == 2 * expected.size(); }));
}

TEST_F(EventsTest, ClosingEventsSendTheTimeOfDayOfTheirPeriod) {
  Start();
  Config().SetClockForTesting([this] { return FakeNow(); });
  struct Case {
    const char* What;
    std::function<void()> Open;   // starts the period at kDay (or leaves it)
    TDateTime Length;             // when the period closes
    std::function<void()> Close;
    const char* TaskId;           // "" : sent on the calling thread
    const char* TaskName;
    std::string Expected;         // the record of service A
  };
  auto& c = Config();
  const Case kCases[] = {
      {"main, 1 h 2 min 3 s", [&] { c.LogStartMain(); }, 3723 * kSecond, [&] { c.LogEndMain(); }, "", "",
       "usetime_main|01:02:03|"},
      {"term, over a day", [&] { c.LogStartStudyTerm(); }, 1 + 7200 * kSecond, [&] { c.LogEndStudyTerm(false); }, "",
       "", "usetime_study_term|02:00:00|"},
      {"corpus page, queued", [&] { c.LogSentence(); }, 61 * kSecond, [&] { c.LogEndStudySentence(true); },
       "LogEndStudySentence", "学习语料结束日志", "usetime_study_sentence|00:01:01|"},
      {"history page, queued", [&] { c.LogHistory(); }, 59 * kSecond, [&] { c.LogEndStudyDoc(true); },
       "LogEndStudyDoc", "学习稿件结束日志", "usetime_study_doc|00:00:59|"},
      // Never started: the duration is the time of day.
      {"online translation, never set", [] {}, 0, [&] { c.LogEndZel(true); }, "LogEndZel", "zel结束日志",
       "usetime_zel|06:00:00|"},
  };
  std::size_t records = 0;
  for (const Case& k : kCases) {
    SetClock(kDay);
    k.Open();
    if (std::string(k.What).find("never") == std::string::npos) ++records;
    // The opening event first, so that the closing record comes last.
    ASSERT_TRUE(WaitRecords(records)) << k.What;
    SetClock(kDay + k.Length);
    k.Close();
    if (*k.TaskId) {
      ASSERT_TRUE(WaitTaskFinished(k.TaskId)) << k.What;
      EXPECT_EQ(TTaskManager::Instance().GetTask(k.TaskId)->Name(), k.TaskName) << k.What;
    } else {
      // Sent on this thread, before the call returned.
      ASSERT_EQ(KestrinRecords().size(), records + 1) << k.What;
    }
    ++records;
    ASSERT_TRUE(WaitRecords(records)) << k.What;
    EXPECT_EQ(KestrinRecords().back(), k.Expected) << k.What;
  }
  EXPECT_FALSE(TTaskManager::Instance().GetTask("LogEndMain"));
  EXPECT_FALSE(TTaskManager::Instance().GetTask("LogEndStudyTerm"));
}

// Two switches to the same page while the first send is still under way
// give one event; a switch after it has finished gives another.
TEST_F(EventsTest, RepeatedSwitchWithinOneSendGivesOneEvent) {
  std::mutex lock;
  std::condition_variable changed;
  int arrived = 0;
  bool release = false;
  testing_support::LocalHttpServer slowService([&](httplib::Server& s) {
    s.Post(R"(/.*)", [&](const httplib::Request&, httplib::Response& aRes) {
      std::unique_lock guard(lock);
      ++arrived;
      changed.notify_all();
      changed.wait_for(guard, std::chrono::seconds(20), [&] { return release; });
      aRes.set_content(R"({"success":true})", "application/json");
    });
  });
  WriteProgramCfg("[Server]\nUrl=" + FUrl + "\n[LogServer]\nKestrin=" + slowService.Url() + "\nDelvor=" + FUrl +
                  "api/statistics/common\n");
  Start();
  Config().LogZel();
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return arrived == 1; }));
  }
  Config().LogZel();  // its task is still running: no second event
  {
    std::lock_guard guard(lock);
    release = true;
  }
  changed.notify_all();
  ASSERT_TRUE(WaitTaskFinished("LogZel"));
  Config().LogZel();
  ASSERT_TRUE(WaitTaskFinished("LogZel"));
  ASSERT_TRUE(RunEventsUntil([&] { return FApi.Statistics().size() >= 2; }));
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(arrived, 2);
  }
  EXPECT_EQ(FApi.Statistics().size(), 2u);
  for (const auto& r : FApi.Statistics()) {
    auto type = std::find_if(r.pairs.begin(), r.pairs.end(), [](const auto& p) { return p.first == "logtype"; });
    ASSERT_NE(type, r.pairs.end());
    EXPECT_EQ(type->second, "chg_zel ");
  }
}

// The UI thread moves the timers while task bodies read them.
TEST_F(EventsTest, TimersMoveWhileBodiesReadThem) {
  Start();
  for (int i = 0; i < 50; ++i) {
    Config().LogTerm();
    Config().LogEndStudyTerm(true);
    Config().LogZel();
    Config().LogEndZel(true);
  }
  for (const char* id : {"LogTerm", "LogEndStudyTerm", "LogZel", "LogEndZel"}) ASSERT_TRUE(WaitTaskFinished(id));
}

// ---- the UI-thread queue ----

// What the queue runs: each procedure in turn, whatever one before it raised.
TEST_F(ConfigFixture, UiQueueRunsWhatFollowsARaisingProcedure) {
  Start();
  testing_support::LogCapture log;
  std::vector<std::string> ran;
  auto record = [&ran](std::string aWhat) { return [&ran, aWhat] { ran.push_back(aWhat); }; };
  auto raise = [] { throw kestrin::platform::Exception("queued boom"); };
  Config().QueueToUiForTesting(record("first"));
  Config().QueueToUiForTesting(raise);
  Config().QueueToUiForTesting(record("third"));
  // The same with delays, which run from timers.
  Config().QueueToUiForTesting(raise, 5);
  Config().QueueToUiForTesting(record("delayed"), 10);
  ASSERT_TRUE(RunEventsUntil([&] { return ran.size() == 3; })) << ran.size();
  EXPECT_THAT(ran, ElementsAre("first", "third", "delayed"));
  int logged = 0;
  for (const std::string& line : log.Lines()) logged += line.find("queued boom") != std::string::npos;
  EXPECT_EQ(logged, 2) << log.All();
}

// The program builds and initialises its singletons before it makes the
// application object. Run in a process of its own, where none exists yet.
[[noreturn]] void ManagersBeforeTheApplication() {
  auto fail = [](const char* aWhat) {
    std::fprintf(stderr, "FAILED: %s\n", aWhat);
    std::_Exit(1);
  };
  if (QCoreApplication::instance()) fail("an application exists already");
  testsupport::TempDir dir;
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.Path() + "/config");
  testsupport::ScopedEnv run("XDG_RUNTIME_DIR", dir.Path() + "/run");
  testsupport::ScopedEnv etc("XDG_CONFIG_DIRS", dir.Path() + "/etc");
  std::filesystem::create_directories(dir.Path() + "/run");
  ::chmod((dir.Path() + "/run").c_str(), 0700);
  standin::WebApi api{"", nullptr};
  standin::WebApiServer server{api};
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Start(0)) + "/";
  testsupport::WriteFile(dir.Path() + "/cfg.dat", "[Server]\nUrl=" + url + "\n[LogServer]\nKestrin=" + url +
                                                      "\nDelvor=" + url + "api/statistics/common\n");
  static std::atomic<double> shift{0};
  // Start's order: both built, then the configuration manager initialised,
  // then the task manager.
  TTaskManager::UnitInitialization();
  TConfigManager::UnitInitialization();
  TTaskManager::SingletonFactory().Build();
  TOpertion::TOptions options;
  options.Clock = [] { return Now() + shift.load(); };
  options.IdleWait = std::chrono::milliseconds(200);
  TTaskManager::Instance().SetOptionsForTesting(options);
  TConfigManager::SingletonFactory().Build();
  TConfigManager::Instance().SetAppDirForTesting(dir.Path());
  TConfigManager::SingletonFactory().Init();
  TTaskManager::SingletonFactory().Init();

  testsupport::EnsureQtApp();
  TConfigManager& cm = TConfigManager::Instance();
  bool queued = false;
  cm.QueueToUiForTesting([&queued] { queued = true; });
  if (!RunEventsUntil([&] { return queued; })) fail("a procedure queued to the UI thread did not run");
  // The session test with nobody logged in: the re-login fails and the
  // caller hears it on the UI thread; the test is added again.
  bool lost = false;
  cm.TestLogin([&lost] { lost = true; });
  shift.store((TConfigManager::kTestLoginDelay + 1) / 86400.0);
  TTaskManager::Instance().Opertion()->NotifyDispatch();
  if (!RunEventsUntil([&] { return lost; })) fail("the lost session was not reported");
  if (!RunEventsUntil([&] {
        ITask t = TTaskManager::Instance().GetTask("TestLogin");
        return t && t->State() == WaitRun && t->BeginDate() == 0;
      }))
    fail("the session test was not added again");
  TTaskManager::SingletonFactory().Uninit();
  TConfigManager::SingletonFactory().Uninit();
  TConfigManager::SingletonFactory().Release();
  TTaskManager::SingletonFactory().Release();
  std::_Exit(0);
}

TEST(UiQueueStartOrder, ManagersInitialisedBeforeTheApplicationStillRunQueuedWork) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ManagersBeforeTheApplication(), ::testing::ExitedWithCode(0), "");
}

// ---- tear-down ----

// The session test's request comes back after the program tore the
// managers down (the task manager's wait ran out): the body leaves the
// freed manager alone, writes no file and tells no sibling.
TEST_F(SessionTest, ABodyInFlightAtTearDownTouchesNothingAfterwards) {
  std::mutex lock;
  std::condition_variable changed;
  int held = 0;
  bool release = false;
  testing_support::LocalHttpServer slow([&](httplib::Server& aServer) {
    aServer.Post(R"(/.*)", [&](const httplib::Request& aReq, httplib::Response& aRes) {
      if (aReq.target.find("getpetinfo") != std::string::npos) {
        std::unique_lock guard(lock);
        ++held;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(15), [&] { return release; });
      }
      aRes.set_content(R"({"rs":"n"})", "application/json");
    });
  });
  RecordingWindow peer(PEER_WINDOW_TITLE);
  WriteProgramCfg("[Server]\nUrl=" + slow.Url() + "\n[LogServer]\nKestrin=" + FUrl + "\nDelvor=" + FUrl +
                  "api/statistics/common\n");
  std::filesystem::create_directories(DataDir());
  testsupport::WriteFile(UserCfg(), "[userinfo]\nname=" + std::string(kName) + "\nPwd=" + Pwd() + "\n");
  FShutdownWait = std::chrono::milliseconds(100);
  Start();
  const std::string before = testsupport::ReadFile(UserCfg());
  std::atomic<int> lost{0};
  Config().TestLogin([&] { ++lost; });
  AdvanceScheduler(TConfigManager::kTestLoginDelay + 1);
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return held == 1; }));
  }
  StopTasks();
  StopConfig();
  {
    std::lock_guard guard(lock);
    release = true;
  }
  changed.notify_all();
  // The body ends on its pool thread.
  auto& pool = kestrin::platform::ThreadPool::Default();
  ASSERT_TRUE(RunEventsUntil([&] { return pool.IdleForTesting() == pool.WorkersForTesting(); }));
  EXPECT_FALSE(RunEventsUntil([&] { return !peer.Messages().empty() || lost.load() != 0; }, 300));
  EXPECT_EQ(testsupport::ReadFile(UserCfg()), before);
}

}  // namespace
