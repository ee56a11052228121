// The sibling stand-ins as the client meets them: the window program
// records what is posted to it, the login and logout commands write the
// shared file and post to the client's message window, and the started
// programs leave their record.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "ini/IniFile.h"
#include "siblings.h"
#include "kestrin_test.h"
#include "kestrin_test_qt.h"

// Declared so that posix_spawn can hand each child this process's own environment, which carries
// the XDG_RUNTIME_DIR, XDG_CONFIG_HOME and KESTRIN_SIBLING_RECORD values that SetUp points into
// the test's folder.
extern char** environ;
namespace fs = std::filesystem;
using kestrin::platform::WindowMessage;

namespace {

using kestrin::test::RunEventsUntil;

std::string ReadAll(const std::string& aPath) { return kestrin::test::ReadFile(aPath); }

// Starts aArgs with standard output into aStdout (and standard input from
// aStdin when given); the pid, or -1.
pid_t Spawn(const std::vector<std::string>& aArgs, const std::string& aStdout = "/dev/null", int aStdin = -1) {
  // posix_spawn takes char* const[] but only reads the strings; the pointers stay valid because
  // aArgs outlives the call.
  std::vector<char*> argv;
  for (const auto& a : aArgs) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output is opened in the child with O_TRUNC, so each run starts its out file empty and
  // a later ReadAll compares only that run's lines.
  posix_spawn_file_actions_addopen(&actions, 1, aStdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The pipe given by the last test is O_CLOEXEC; the copy made on descriptor 0 survives exec,
  // while the original closes in the child.
  if (aStdin >= 0) posix_spawn_file_actions_adddup2(&actions, aStdin, 0);
  pid_t pid = -1;
  // posix_spawn reports failure through its return value, not errno, and uses argv[0] as a path
  // without searching PATH; any failure becomes -1, which callers reject with ASSERT_GT(pid, 0).
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitExit(pid_t aPid) {
  int status = 0;
  if (::waitpid(aPid, &status, 0) != aPid) return -1;
  // Exit code for a normal end, minus the signal number for a killed child, -1 when the wait
  // fails: a window program ended by SIGTERM itself would give -15, not the 0 the first test
  // expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

int RunToEnd(const std::vector<std::string>& aArgs) { return WaitExit(Spawn(aArgs)); }

class SiblingStandInTest : public ::testing::Test {
 protected:
  // Qt allows one QCoreApplication per process and keeps using the argc and argv it was given, so
  // they are statics and the instance check keeps later suites from making a second one.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "sibling_standin_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  void SetUp() override {
    // The run folder is made 0700, the mode the XDG base-directory rules ask of a runtime folder.
    fs::create_directories(FDir + "/run");
    ::chmod((FDir + "/run").c_str(), 0700);
    // Each test gets its own runtime folder, configuration home and start record, so the shared
    // cfg.dat and started.log written by one test never reach another test or the user's own
    // files.
    FRunDir.emplace("XDG_RUNTIME_DIR", FDir + "/run");
    FConfigHome.emplace("XDG_CONFIG_HOME", FDir + "/config");
    FRecord.emplace("KESTRIN_SIBLING_RECORD", FDir + "/started.log");
  }
  kestrin::test::TempDir FTemp{"sibling_test"};
  std::optional<kestrin::test::ScopedEnv> FRunDir, FConfigHome, FRecord;
  // Members are built in declaration order, so FTemp exists before FDir copies its path.
  std::string FDir = FTemp.str();
};

TEST_F(SiblingStandInTest, WindowProgramRecordsEveryMessageItGets) {
  const std::string record = FDir + "/ime.log", out = FDir + "/ime.out";
  pid_t pid = Spawn({KESTRIN_SIBLING, "window", "ime", "--record", record}, out);
  ASSERT_GT(pid, 0);
  kestrin::platform::WindowHandle window;
  // The child takes its caption some time after it starts; posting before FindWindowByCaption
  // succeeds would find no window.
  ASSERT_TRUE(RunEventsUntil([&] { return bool(window = kestrin::platform::FindWindowByCaption(standin::kImeCaption)); }));
  for (auto [w, l] : {std::pair{17, 17}, std::pair{18, 18}}) {
    WindowMessage m;
    m.Msg = 1482;
    m.WParam = w;
    m.LParam = l;
    ASSERT_TRUE(kestrin::platform::PostWindowMessage(window, m));
  }
  // The whole file is compared, so both lines must arrive in the order posted and nothing else may
  // be recorded.
  ASSERT_TRUE(RunEventsUntil([&] { return ReadAll(record) == "1482 17 17\n1482 18 18\n"; })) << ReadAll(record);
  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0);
  EXPECT_EQ(ReadAll(out), std::string("listening ") + standin::kImeCaption + "\nmessage 1482 17 17\nmessage 1482 18 18\n");
  // Its caption is free again.
  EXPECT_FALSE(kestrin::platform::FindWindowByCaption(standin::kImeCaption));
}

TEST_F(SiblingStandInTest, LoginWritesTheSharedFileThenTellsTheClient) {
  // No client: the file is written, the command fails.
  EXPECT_EQ(RunToEnd({KESTRIN_SIBLING, "login", "13812345678", "密码abc"}), 1);
  standin::SiblingWindow client(standin::kClientMessageCaption);
  ASSERT_TRUE(client.Listening());
  // --utag and --id become the utag and id keys read back below.
  EXPECT_EQ(RunToEnd({KESTRIN_SIBLING, "login", "13812345678", "密码abc", "--utag", "T9", "--id", "7"}), 0);
  kestrin::platform::IniFile ini(standin::SharedUserFile());
  EXPECT_EQ(ini.ReadString("userinfo", "name", ""), "13812345678");
  EXPECT_EQ(ini.ReadString("userinfo", "Pwd", ""), "5a+G56CBYWJj");  // Base64 of the UTF-8 text
  EXPECT_EQ(ini.ReadString("userinfo", "utag", ""), "T9");
  EXPECT_EQ(ini.ReadString("userinfo", "id", ""), "7");
  // No term token was given, and SiblingAccount writes that key only when it is not empty.
  EXPECT_FALSE(ini.ValueExists("userinfo", "termtoken"));
  EXPECT_EQ(RunToEnd({KESTRIN_SIBLING, "logout"}), 0);
  // The client window's handlers run in this thread's Qt event loop, so events must be run before
  // Messages() can hold the two posts.
  ASSERT_TRUE(RunEventsUntil([&] { return client.Messages().size() >= 2; }));
  EXPECT_EQ(client.Messages(), (std::vector<std::string>{"1130 0 0", "1130 1 0"}));
  // An unknown command ends with exit code 2, apart from the 1 of a login with no listener.
  EXPECT_EQ(RunToEnd({KESTRIN_SIBLING, "bogus"}), 2);
}

TEST_F(SiblingStandInTest, StartedProgramsRecordThemselves) {
  const std::string dir = KESTRIN_SIBLINGS_DIR;
  const std::vector<std::vector<std::string>> kRuns = {
      {dir + "/Renovex.exe"},
      {dir + "/Tutora/Tutora.exe", "a b", "c\td"},
      {dir + "/KestrinSwiftvert.exe"},
      {dir + "/ime/Lateron.exe", "/tmp/doc.txt"},
      {dir + "/ime/Optiva.exe"},
  };
  std::string expected;
  for (const auto& run : kRuns) {
    ASSERT_EQ(RunToEnd(run), 0) << run[0];
    // Expected lines come from the same formatter, so this checks that all five runs appended in
    // order rather than overwriting; the next check pins the tab-to-blank rule on its own.
    expected += standin::FormatStartRecord(run[0], {run.begin() + 1, run.end()}) + "\n";
  }
  EXPECT_EQ(ReadAll(FDir + "/started.log"), expected);
  EXPECT_NE(expected.find("started\t" + dir + "/Tutora/Tutora.exe\ta b\tc d\n"), std::string::npos);
  // Without the variable: beside the program.
  ::unsetenv("KESTRIN_SIBLING_RECORD");
  // With the variable unset, the record lies in the program's own folder, here the input-method
  // folder.
  EXPECT_EQ(standin::StartRecordFile(dir + "/ime/Optiva.exe"), dir + "/ime/started.log");
}


TEST_F(SiblingStandInTest, WindowProgramLogsInAndOutOnRequest) {
  standin::SiblingWindow client(standin::kClientMessageCaption);
  ASSERT_TRUE(client.Listening());
  int in[2];
  // O_CLOEXEC keeps the write end out of the child; were it inherited, closing in[1] here would
  // never bring the child its end of input.
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  const std::string out = FDir + "/lateron.out";
  pid_t pid = Spawn({KESTRIN_SIBLING, "window", "lateron", "--commands"}, out, in[0]);
  ::close(in[0]);
  ASSERT_GT(pid, 0);
  // The unknown command in the middle must get a reply and must not end the command loop before
  // logout.
  const std::string commands = "login demo@kestrin.example kestrin2\nbogus\nlogout\n";
  ASSERT_EQ(::write(in[1], commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
  ASSERT_TRUE(RunEventsUntil([&] { return client.Messages().size() >= 2; }));
  EXPECT_EQ(client.Messages(), (std::vector<std::string>{"1130 0 0", "1130 1 0"}));
  EXPECT_EQ(kestrin::platform::IniFile(standin::SharedUserFile()).ReadString("userinfo", "Pwd", ""), "a2VzdHJpbjI=");
  ::close(in[1]);  // the end of the input ends it
  EXPECT_EQ(WaitExit(pid), 0);
  // One reply line per command, in the order the commands were written.
  EXPECT_EQ(ReadAll(out), std::string("listening ") + standin::kLateronCaption +
                              "\nok login\nfailed unknown command: bogus\nok logout\n");
}

}  // namespace
