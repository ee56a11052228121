#include "TestSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

// Leak reports from inside the system libraries Qt loads (fonts, GL, D-Bus)
// are not ours; the same list is handed to child processes.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libQt6Gui.so\n"
         "leak:libQt6Widgets.so\n"
         "leak:libQt6Core.so\n"
         "leak:libEGL\n"
         "leak:libGLX\n"
         "leak:libxkbcommon.so\n"
         "leak:libQt6WebEngineCore.so\n"
         "leak:libudev.so\n";
}

// The browser engine frees some of its objects through a base of another
// size (inside libQt6WebEngineCore, not ours); ASan would stop every
// browser test at the first page. Options given in ASAN_OPTIONS still win.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}

namespace testsupport {

namespace {

// The browser engine's threads run until the application object goes; left
// running into the program's exit they race the libraries' static
// destructors and corrupt the heap. The application goes once every test
// has run, before main returns, the windows and pages still open first.
class QtAppEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete QCoreApplication::instance();
  }
};

}  // namespace

void EnsureQtApp() {
  if (QCoreApplication::instance()) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The browser engine refuses its sandbox to root; only a test run as
  // root goes without it.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // before the application, for the browser engine
  static int argc = 1;
  static char name[] = "client_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives until every test has run
  ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
}

ChildProcess::ChildProcess(const std::string& aProgram, const std::vector<std::string>& aArgs,
                           const std::map<std::string, std::string>& aEnv,
                           const std::string& aStdout, const std::string& aStderr) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (aEnv.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
  }
  for (const auto& [k, v] : aEnv) env.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> args{aProgram};
  args.insert(args.end(), aArgs.begin(), aArgs.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, aStdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, aStderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, aProgram.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) FPid = pid;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (FPid > 0 && !FDone) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
}

bool ChildProcess::Wait(int aMs, int* aExitCode, bool aPumpEvents) {
  if (FPid <= 0) return false;
  int status = 0;
  auto reaped = [&] {
    if (FDone) return true;
    if (::waitpid(FPid, &status, WNOHANG) == FPid) FDone = true;
    return FDone;
  };
  bool ok;
  if (aPumpEvents) {
    ok = RunEventsUntil(reaped, aMs);
  } else {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aMs);
    while (!(ok = reaped()) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ok && aExitCode) *aExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return ok;
}

void ChildProcess::Signal(int aSignal) {
  if (FPid > 0 && !FDone) ::kill(FPid, aSignal);
}

std::string StartProgram() {
  const char* program = std::getenv("KESTRIN_START_PROGRAM");
  return program ? program : KESTRIN_START_PROGRAM;
}

std::string LeakSuppressionsFile() { return KESTRIN_LSAN_SUPPRESSIONS; }

}  // namespace testsupport
