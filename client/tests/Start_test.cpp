// The program Start between real processes: a first instance and second
// instances handing over to it, and second instances against a fake first
// instance played by this test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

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

// A server on 127.0.0.1 that takes every request and never answers it.
class SilentServer {
 public:
  SilentServer() {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(FListen, 16) != 0 || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    FPort = ntohs(addr.sin_port);
    FThread = std::thread([this] {
      for (;;) {
        int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;  // shut down
        char buffer[4096];
        if (::recv(fd, buffer, sizeof buffer, 0) > 0) ++FRequests;
        std::lock_guard lock(FLock);
        FHeld.push_back(fd);
      }
    });
  }
  ~SilentServer() {
    ::shutdown(FListen, SHUT_RDWR);
    if (FThread.joinable()) FThread.join();
    ::close(FListen);
    for (int fd : FHeld) ::close(fd);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }
  // Requests that arrived and wait for an answer.
  int Requests() const { return FRequests.load(); }

 private:
  int FListen = -1;
  int FPort = 0;
  std::atomic<int> FRequests{0};
  std::mutex FLock;
  std::vector<int> FHeld;
  std::thread FThread;
};

// A sibling window whose program never reads its socket: its endpoint
// listens, but its queue of connections is full, so every connection (the
// search for the window, a post) waits.
class DeafSibling {
 public:
  explicit DeafSibling(const std::string& aCaption) {
    const std::string path = WindowEndpointPath(aCaption);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    FListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path.c_str());
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FListen, 0) != 0) return;
    // The one place in the queue, taken and never accepted.
    FFiller = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FListening = ::connect(FFiller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    FPath = path;
  }
  ~DeafSibling() {
    ::close(FFiller);
    ::close(FListen);
    ::unlink(FPath.c_str());
  }
  // Listening with a full queue: a further connection does not get through.
  bool Deaf() const {
    if (!FListening) return false;
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, FPath.c_str(), sizeof addr.sun_path - 1);
    const bool refused = ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno == EAGAIN;
    ::close(probe);
    return refused;
  }

 private:
  int FListen = -1;
  int FFiller = -1;
  bool FListening = false;
  std::string FPath;
};

// From the last window closing to the process ending at most 3 s, whatever
// the threads are doing. A signal closes the main window as the close
// button does, without the usage-time record the button sends first.
class TearDownTest : public StartTest {
 protected:
  static constexpr std::chrono::milliseconds kBound{3000};

  void WriteProgramCfg(const std::string& aStatisticsUrl) {
    FApiPort = FApiServer.Start(0);
    ASSERT_GT(FApiPort, 0);
    const std::string api = "http://127.0.0.1:" + std::to_string(FApiPort) + "/";
    WriteFile(FDir.Path() + "/cfg.dat", "[Server]\nUrl=" + api + "\nWebHost=" + api + "\n[LogServer]\nKestrin=" +
                                            aStatisticsUrl + "\nDelvor=" + aStatisticsUrl +
                                            "api/statistics/common\n[Log]\nLogToMode=View\nLogOutLevel=Debug\n");
  }
  // Closes the program's last window now and waits for its end. How long
  // its tear-down took: by the program's own log, from the signal to the
  // last line it writes as main ends. Without a sanitizer the wall clock
  // to the process's end must keep the bound too; with one, the
  // sanitizer's leak check after main (seconds over the browser engine's
  // heap) is not the program's.
  std::chrono::milliseconds CloseAndTime(ChildProcess& aFirst, const std::string& aTag, int* aExitCode) {
    const auto start = std::chrono::steady_clock::now();
    aFirst.Signal(SIGTERM);
    EXPECT_TRUE(aFirst.Wait(60000, aExitCode));
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(wall, kBound);
#endif
    const std::string err = Err(aTag);
    const std::chrono::milliseconds took{LogMs(err, "收到结束信号") >= 0 && LogMs(err, "Log 结束") >= 0
                                             ? LogMs(err, "Log 结束") - LogMs(err, "收到结束信号")
                                             : kBound.count()};
    RecordProperty("tear_down_ms", static_cast<int>(took.count()));
    RecordProperty("to_process_end_ms", static_cast<int>(wall.count()));
    return took;
  }
  // The time of day, in ms, of the first log line holding aNeedle; -1 when
  // there is none. Lines begin "yyyy-mm-dd hh:nn:ss.zzz".
  static long LogMs(const std::string& aLog, const std::string& aNeedle) {
    const auto at = aLog.find(aNeedle);
    if (at == std::string::npos) return -1;
    const auto line = aLog.rfind('\n', at);
    const std::string head = aLog.substr(line == std::string::npos ? 0 : line + 1, 23);
    int h = 0, m = 0, sec = 0, ms = 0;
    if (std::sscanf(head.c_str(), "%*d-%*d-%*d %d:%d:%d.%d", &h, &m, &sec, &ms) != 4) return -1;
    return ((h * 60L + m) * 60L + sec) * 1000L + ms;
  }
  void ExpectEndedCleanly(int aExitCode, const std::string& aErr) {
    EXPECT_EQ(aExitCode, 0) << aErr;
    // The ordinary tear-down, not its last resort at the bound.
    EXPECT_EQ(aErr.find("立即结束"), std::string::npos) << aErr;
    EXPECT_EQ(aErr.find("程序结束时仍有网络请求未结束"), std::string::npos) << aErr;
    for (const char* report : {"Sanitizer", "runtime error:"}) EXPECT_EQ(aErr.find(report), std::string::npos) << aErr;
    ExpectInOrder(aErr, {"事件循环结束", "TConfigManager.Destroy", "Log 结束"});
    ExpectNoQtThreadWarning(aErr);
  }

  standin::WebApi FApi{"", nullptr};
  standin::WebApiServer FApiServer{FApi};
  int FApiPort = 0;
};

// The automatic login at start is past the web API and waits for the
// per-user file's lock, which another program holds; after it the four
// siblings, which never read their sockets, would be told. The statistics
// service never answers the record the main window sent at its creation.
// Before, this took the lock's wait, the searches for the siblings and the
// statistics request's time-out; now the end cuts each of them off.
TEST_F(TearDownTest, ALoginWaitingForTheLockAndDeafSiblingsDoNotDelayTheEnd) {
  SilentServer statistics;
  WriteProgramCfg(statistics.Url());
  FApi.AddAccount("demo@kestrin.example", "kestrin2");
  const std::string data = FDir.Path() + "/config/kestrin2.0";
  fs::create_directories(data);
  WriteFile(data + "/cfg.dat", "[userinfo]\nname=demo@kestrin.example\nPwd=a2VzdHJpbjI=\nAutoLgoin=1\n");
  int lock = ::open((data + "/cfg.dat.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  std::vector<std::unique_ptr<DeafSibling>> siblings;
  for (const char* caption : {"97357754-4FC7-434A-A9C0-A4BCE8DC2A2A", "2080352B-D274-4983-96EB-A435909234F7",
                              "6DD189DB-F962-457A-9753-8F0E3F5F85A0", "7D3FB7AD-6E69-40BA-8C17-0857D9B6F65C"}) {
    siblings.push_back(std::make_unique<DeafSibling>(caption));
    ASSERT_TRUE(siblings.back()->Deaf()) << caption;
  }

  auto first = Run({}, "first");
  ASSERT_TRUE(first->Started());
  // The account is accepted: the login goes on to the per-user file.
  ASSERT_TRUE(RunEventsUntil([&] { return Err("first").find("LogJson:") != std::string::npos; }, 60000))
      << Err("first");
  ASSERT_NE(Err("first").find("\"rs\":\"y\""), std::string::npos) << Err("first");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the lock's 2 s
  ASSERT_TRUE(statistics.Requests() >= 1) << Err("first");
  int rc = -100;
  const std::chrono::milliseconds took = CloseAndTime(*first, "first", &rc);
  const std::string err = Err("first");
  EXPECT_LT(took, kBound) << err;
  ExpectEndedCleanly(rc, err);
  // The end found the login waiting for the lock, and let the write go on.
  EXPECT_NE(err.find("still held by another program as this one ends"), std::string::npos) << err;
  ::close(lock);
}

// A statistics record held by a service that never answers: the end does
// not wait for its 20 s.
TEST_F(TearDownTest, AStatisticsRequestThatIsNeverAnsweredDoesNotDelayTheEnd) {
  SilentServer statistics;
  WriteProgramCfg(statistics.Url());
  auto first = Run({}, "first");
  ASSERT_TRUE(first->Started());
  // The main window's creation sends "start_main"; nothing is remembered, so
  // the login dialog waits for the user.
  ASSERT_TRUE(RunEventsUntil([&] { return statistics.Requests() >= 1; }, 60000)) << Err("first");
  ASSERT_TRUE(RunEventsUntil([&] { return Err("first").find("TFrmLogin.Create") != std::string::npos; }, 60000));
  int rc = -100;
  const std::chrono::milliseconds took = CloseAndTime(*first, "first", &rc);
  const std::string err = Err("first");
  EXPECT_LT(took, kBound) << err;
  ExpectEndedCleanly(rc, err);
  EXPECT_EQ(statistics.Requests(), 1);  // cut off, not tried again
  // It ended before the program did: no thread was still inside libcurl
  // (and OpenSSL) when the exit clean-up ran. Before, the task manager's
  // wait ran out and the program ended with the request still under way.
  ExpectInOrder(err, {"事件循环结束", "Kestrin日志失败", "Delvor日志失败", "Log 结束"});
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
