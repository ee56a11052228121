// The program Start: unit sections, the single-instance test, the hand-over
// to a running instance, and the main procedure (batch build, windows, event
// loop, tear-down in reverse order).
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "dialogs/Dialogs.h"
#include "http/HttpExchange.h"
#include "instance/SingleInstance.h"
#include "rtl/CommandLine.h"
#include "rtl/ProgramEnd.h"
#include "rtl/StrUtils.h"
#include "rtl/UnitSections.h"
#include "uBiz.Config.TConfigManager.h"
#include "uBiz.TBusinessManager.h"
#include "uBiz.Task.TTaskManager.h"
#include "uLog.h"
#include "uUi.Main.h"
#include "uVclMessage.h"
#include "uVorn.Singleton.TSingletonBatchBuildInit.h"
#include "winmsg/WindowMessages.h"

using kestrin::platform::SetCommandLine;
using kestrin::platform::ParamCount;
using kestrin::platform::ParamStr;
using kestrin::platform::TryStrToInt;
using kestrin::platform::TUnitSections;

namespace {

using namespace kestrin::platform;

// Name of the single-instance lock and the application title.
constexpr const char* kAppTitle = "Kestrin互动翻译平台";

// Activate the running main window; forward a numeric first argument to the
// running message window, synchronously. Windows that are not found are
// skipped: the hand-over never fails visibly.
void SecondInstanceHandOver() {
  TLog::O(lolDebug, "已有实例在运行");
  if (WindowHandle main = FindWindowByCaption(MAIN_WINDOW_TITLE))
    ActivateWindow(main, kActivateShowOwnerIfMinimized);
  if (ParamCount() < 1) return;
  std::optional<std::int32_t> page = TryStrToInt(ParamStr(1));
  if (!page) return;
  if (WindowHandle message = FindWindowByCaption(MESSAGE_WINDOW_TITLE)) {
    WindowMessage msg;
    msg.Msg = WM_DATA_MESSAGE;
    msg.WParam = 0;
    msg.LParam = *page;
    SendWindowMessage(message, msg);
  }
}

// SIGTERM / SIGINT close the main window, which ends the event loop and runs
// the ordinary tear-down.
int gSignalPipe[2] = {-1, -1};

void OnTerminateSignal(int) {
  const char byte = 1;
  (void)!::write(gSignalPipe[1], &byte, 1);
}

void InstallTerminateHandler(QObject* aContext) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, aContext);
  QObject::connect(notifier, &QSocketNotifier::activated, aContext, [] {
    char buf[16];
    while (::read(gSignalPipe[0], buf, sizeof buf) > 0) {
    }
    TLog::O(lolInfo, "收到结束信号");
    if (FrmMain)
      FrmMain->close();
    else
      QApplication::quit();
  });
  struct sigaction sa {};
  sa.sa_handler = OnTerminateSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}

// From the last window closing to the process ending: at most this long,
// whatever the threads are doing.
constexpr std::chrono::milliseconds kTearDownBound{3000};

// Set as main returns: from there the exit clean-up is under way.
std::atomic<bool> gMainReturned{false};

// The tear-down's clock. Begin marks the program's end, which ends every
// wait a thread can be in (the per-user file's lock, the posts to the
// siblings, the HTTP exchanges: rtl/ProgramEnd.h), so the ordinary
// tear-down is short. A thread stuck where nothing can reach it (a system
// call on a dead network file system, say) must not keep the program
// alive: if main has not returned by the bound, the process ends there
// without its exit clean-up. The last step, as this object goes, waits for
// the HTTP exchanges to leave libcurl, so that no thread is inside it or
// OpenSSL when the exit clean-up runs. What runs after main (static
// destructors, the libraries' exit handlers, a sanitizer's leak check) is
// left to finish.
class TEndOfProgram {
 public:
  TEndOfProgram() = default;
  TEndOfProgram(const TEndOfProgram&) = delete;
  TEndOfProgram& operator=(const TEndOfProgram&) = delete;
  ~TEndOfProgram() {
    if (FDeadline && !WaitForHttpExchangesToEnd(*FDeadline)) {
      // The exit clean-up must not run beside a thread inside libcurl.
      TLog::O(lolError, "程序结束时仍有网络请求未结束");
      std::fflush(nullptr);
      ::_exit(0);
    }
  }

  void Begin() {
    if (FDeadline) return;
    FDeadline = std::chrono::steady_clock::now() + kTearDownBound;
    BeginProgramEnd();
    const auto deadline = *FDeadline;
    std::thread([deadline] {
      std::this_thread::sleep_until(deadline);
      if (gMainReturned.load()) return;
      TLog::O(lolError, "关闭超过 %d 毫秒，立即结束", {static_cast<int>(kTearDownBound.count())});
      std::fflush(nullptr);
      ::_exit(0);
    }).detach();
  }

 private:
  std::optional<std::chrono::steady_clock::time_point> FDeadline;
};

// aWarning: shown to the user once the main window is up (empty: none).
int MainProcedure(int& aArgc, char** aArgv, const std::string& aWarning) {
  // Goes last: its wait for the HTTP exchanges comes after the windows.
  TEndOfProgram end;

  ISingletonBatchBuildInit buildInit = TSingletonBatchBuildInit::Create({
      &TBusinessManager::SingletonFactory(),
      &TTaskManager::SingletonFactory(),
  });
  // Not inside the protected block: a failure here leaves what was built.
  buildInit->BuildAndInit();

  // The application object and both windows outlive the tear-down: they
  // go only when the program ends.
  std::unique_ptr<QApplication> app;
  std::unique_ptr<TForm2> messageWindow;
  std::unique_ptr<TFrmMain> mainWindow;

  struct TearDown {
    ISingletonBatchBuildInit& Batch;
    ~TearDown() {
      try {
        Batch->UninitAndRelease();
      } catch (const std::exception& e) {
        // The remaining steps are skipped; the program still ends.
        TLog::O(lolError, "关闭失败: %s", {e.what()});
      }
    }
  } tearDown{buildInit};

  QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // the browser engine asks for it
  app = std::make_unique<QApplication>(aArgc, aArgv);
  app->setApplicationDisplayName(QString::fromUtf8(kAppTitle));
  // The main window ends the program when it closes; other windows closing
  // while it is hidden for the login (a pop-up, the dialog) do not.
  app->setQuitOnLastWindowClosed(false);
  InstallTerminateHandler(app.get());

  // The message window exists, with its caption, before the loop starts;
  // the main window is made as the loop starts.
  messageWindow = std::make_unique<TForm2>();
  QTimer::singleShot(0, app.get(), [&mainWindow] {
    mainWindow = std::make_unique<TFrmMain>();
    mainWindow->setAttribute(Qt::WA_QuitOnClose, true);
    mainWindow->show();
  });
  if (!aWarning.empty())
    QTimer::singleShot(0, app.get(), [aWarning] { ShowMessage(QString::fromStdString(aWarning)); });
  const int rc = app->exec();
  TLog::O(lolDebug, "事件循环结束 %d", {rc});
  // The last window has closed: from here the bound runs.
  end.Begin();
  return 0;
}

void ReportStartupFailure(int& aArgc, char** aArgv, const std::string& aWhat) {
  TLog::O(lolError, "启动失败: %s", {aWhat});
  std::fprintf(stderr, "Start: 启动失败: %s\n", aWhat.c_str());
  if (!QApplication::instance()) {
    static QApplication* app = new QApplication(aArgc, aArgv);
    (void)app;
  }
  // The box's caption is the application's title.
  QApplication::setApplicationDisplayName(QString::fromUtf8(kAppTitle));
  ShowMessage(QString::fromUtf8("程序启动失败：\n") + QString::fromStdString(aWhat));
}

// The first instance runs the main procedure; a second one hands over.
int RunInstance(int& aArgc, char** aArgv) {
  try {
    SingleInstanceLock lock(kAppTitle);
    if (lock.GetResult() == SingleInstanceLock::Result::AlreadyHeld) {
      SecondInstanceHandOver();
      return 0;
    }
    // A lock that could not be taken at all still makes this the first
    // instance; the user is told, as a second start will not hand over.
    std::string warning;
    if (lock.GetResult() == SingleInstanceLock::Result::Failed) {
      warning = "无法取得私有的运行文件夹，再次启动的程序将不会交给本程序：\n" + lock.Error();
      TLog::O(lolError, "单实例锁失败: %s", {lock.Error()});
      std::fprintf(stderr, "Start: %s\n", warning.c_str());
    }
    lock.KeepForProcessLife();
    return MainProcedure(aArgc, aArgv, warning);
  } catch (const std::exception& e) {
    ReportStartupFailure(aArgc, aArgv, e.what());
    return 1;
  }
}

}  // namespace

namespace {

int UnitsAndInstance(int argc, char** argv) {
  try {
    TUnitSections units({
        {"uLog", &TLog::UnitInitialization, &TLog::UnitFinalization},
        {"uBiz.Task.TTaskManager", &TTaskManager::UnitInitialization, &TTaskManager::UnitFinalization},
        {"uBiz.Config.TConfigManager", &TConfigManager::UnitInitialization,
         &TConfigManager::UnitFinalization},
        {"uBiz.TBusinessManager", &TBusinessManager::UnitInitialization,
         &TBusinessManager::UnitFinalization},
    });
    return RunInstance(argc, argv);
  } catch (const std::exception& e) {  // a unit initialisation failed
    ReportStartupFailure(argc, argv, e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  const int rc = UnitsAndInstance(argc, argv);
  gMainReturned = true;
  return rc;
}
