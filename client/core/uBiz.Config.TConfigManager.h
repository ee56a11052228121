// TConfigManager: the configuration and login-state singleton, reached by
// the windows through ConfigManager() (uBiz.TBusinessManager). Built and
// initialised inside the business manager's Init, released inside its
// Uninit.
//
// It holds the settings of both cfg.dat files (the program's, and the
// per-user one in "kestrin2.0" under the user's configuration folder, which
// the sibling programs share), the login session, the language list and the
// usage events.
//
// Threads: Login runs on a progress worker or on the UI thread, the session
// test and the event bodies on task threads, everything else on the UI
// thread. The account, the pet, the flags and the usage timers are kept
// under one lock (the logged-in flag is atomic), so every getter returns a
// consistent copy; no lock is held across a network request or a file
// access. A pet handed out by Pet() is shared: one thread at a time edits
// it (the profile dialog, on the UI thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "rtl/DateTime.h"
#include "rtl/Types.h"
#include "uBiz.Config.TServerOpertion.h"
#include "uBiz.Log.TServerOpertion.h"
#include "uBiz.Pet.TPet.h"
#include "uVorn.Singleton.h"
#include "winmsg/WindowMessages.h"

using kestrin::platform::Now;
using kestrin::platform::TDateTime;
using kestrin::platform::TProc;

// Captions of the sibling windows told of a login and a logout.
inline constexpr const char* INPUT_WINDOW_TITLE = "97357754-4FC7-434A-A9C0-A4BCE8DC2A2A";
inline constexpr const char* LATERON_WINDOW_TITLE = "2080352B-D274-4983-96EB-A435909234F7";
inline constexpr const char* SWIFTVERT_WINDOW_TITLE = "6DD189DB-F962-457A-9753-8F0E3F5F85A0";
inline constexpr const char* PEER_WINDOW_TITLE = "7D3FB7AD-6E69-40BA-8C17-0857D9B6F65C";
// To the input method: wParam and lParam 17 at login, 18 at logout.
inline constexpr std::uint32_t WM_IME_LOGINED = 1482;

namespace uBizConfigDetail {
struct TQueueTarget;
}

class TConfigManager : public TSingleton, public TSingletonUnit<TConfigManager> {
 public:
  // Built into a program that has none configured.
  static constexpr const char* kBuiltInServerUrl = "https://www.kestrin.example/";
  // Data folder below the user's configuration folder.
  static constexpr const char* kDataFolderName = "kestrin2.0";
  static constexpr const char* kDataFolderMissing = "数据目录不存在！";
  // Seconds between two session tests.
  static constexpr int32_t kTestLoginDelay = 60000;
  // Login state message to the side bar, the fly-translate tool and the
  // fourth program: wParam 0 at login, 1 at logout, lParam 0.
  static constexpr std::uint32_t WM_LOGINED = 1130;

  TConfigManager();
  ~TConfigManager() override;
  // Reads both files, makes the web API client and announces a new client
  // tag (one request), sets up the statistics sender, fills the language
  // list. Must not queue tasks: the task scheduler is initialised later.
  // Raises "数据目录不存在！" when the per-user folder cannot be had.
  void Init() override;
  // Admits no further use from other threads (a login on a worker, the
  // session test, closing events), waits for those under way (none holds a
  // network request) and drops the work queued for the UI thread. A request
  // under way then comes back to nothing: no field, file or sibling is
  // touched.
  void Uninit() override;

  // ---- settings ----

  // The account of the last login (or as the per-user file holds it).
  TAccount LoginInfo() const;
  // Writes the account to the per-user file, in one replacement, then keeps
  // it. False when the file refused it (logged; the file and the account in
  // memory unchanged). Raises "数据目录不存在！" (likewise unchanged).
  bool SetLoginInfo(const TAccount& Value);
  IPet Pet() const;
  void SetPet(IPet Value);
  const std::string& ServiceUrl() const { return FUrl; }
  const std::string& SupportUrl() const { return FSupportUrl; }
  const std::string& FeedbackUrl() const { return FFeedback; }
  const std::string& Version() const { return FVersion; }
  bool AutoLogin() const;
  // Writes the per-user file, then keeps the flag; raises as SetLoginInfo.
  // When the file refuses the write (logged at error level) the flag keeps
  // what the file holds.
  void SetAutoLogin(bool Value);
  bool ShowHint() const;
  void SetShowHint(bool Value);
  // The program's folder with a trailing "/".
  std::string AppDir() const { return GetAppDir(); }
  std::string GetAppDir() const;
  bool IsLogined() const { return FIsLogined.load(std::memory_order_acquire); }

  // The Chinese name of language aIndex, "" for an id not in the list.
  std::string GetLangStr(int32_t aIndex) const;
  // The input-method package's folder with a trailing "/", "" when it is
  // not installed.
  std::string GetImePath() const;

  // Checks of what the user types. CheckEMail finds an address anywhere in
  // the text; the other two test the whole text.
  static bool CheckEMail(const std::string& aEmail);
  static bool CheckPassword(const std::string& aStr);
  static bool CheckPhone(const std::string& aStr);
  // Base64 of the UTF-8 text, in one line; BaseDecode also takes the form
  // broken into lines. A text that is not Base64 decodes to "".
  static std::string BaseEncode(const std::string& aStr);
  static std::string BaseDecode(const std::string& aStr);

  // ---- login session ----

  // aPwd: the Base64 form. True when the server accepted the account; then
  // the per-user file holds it, the pet is loaded, the siblings are told
  // (aSendMsg) and a "login" event is queued. A failed login, also one whose
  // account the per-user file refused, leaves the account in memory empty,
  // is not logged in and touches nothing else. Raises "数据目录不存在！"
  // after a successful request (not logged in then either).
  bool Login(const std::string& aName, const std::string& aPwd, bool aSendMsg);
  // A new client tag, not logged in; the siblings are told (aSendMsg). The
  // account and the pet stay.
  void Unlogin(bool aSendMsg);
  // Starts the session test, every kTestLoginDelay seconds for the life of
  // the program: a live session refreshes the pet; a lost one is logged in
  // again (on the UI thread) with the account held then, and aNoLogged (on
  // the UI thread) hears when that fails. Ignored while a test is pending.
  void TestLogin(TProc aNoLogged);
  // The per-user file again: account and flags, also while logged in.
  void ReReadLoginIni();
  // The pet of the account's tag, or an empty pet.
  void LoadPet();
  // Stores the pet on the server; true once the request was made.
  bool SavePet();

  // Forwarded to the web API client.
  bool ExistAccount(const std::string& aName);
  bool SendCode(const std::string& aName);
  bool VerifyCode(const std::string& aName, const std::string& aCode);
  bool RegAccount(const std::string& aName, const std::string& aPwd, const std::string& aCode,
                  std::string& aErrorStr);
  bool ResetPassword(const std::string& aName, const std::string& aPwd, const std::string& aCode,
                     std::string& aErrorStr);

  // ---- usage events ----
  // Each queues one statistics record as a task of delay 0 (a repeated
  // action while its task is pending gives one record), except the closing
  // ones that run on the caller's thread (LogEndMain always; the other
  // four when aIsThread is false).

  void LogStartMain();
  void LogLoginOk();
  void LogEndMain();
  void LogOpenWorkPlatform();
  void LogOpenStudy();
  void LogOpenImeguide();
  void LogOpenAnalysedoc();
  void LogStartStudyTerm();
  void LogEndStudyTerm(bool aIsThread);
  void LogStartStudySentence();
  void LogEndStudySentence(bool aIsThread);
  void LogStartStudyDoc();
  void LogEndStudyDoc(bool aIsThread);
  void LogStartZel();
  void LogEndZel(bool aIsThread);
  void LogHistory();
  void LogTerm();
  void LogSentence();
  void LogZel();
  void LogIme();
  void LogClickZel();
  void LogClickIme();
  void LogLianxi();
  void LogHowHistory();
  void LogHowTerm();
  void LogHowSentence();

  // ---- test seams ----

  // The clock of the usage timers (local time).
  void SetClockForTesting(std::function<TDateTime()> aClock);
  // The program folder Init reads cfg.dat from (the executable's by default).
  void SetAppDirForTesting(std::string aDir);
  const IServiceOpertion& ServerOpertionForTesting() const { return FServerOpertion; }
  // Queues aProc to the UI thread the way the session test does.
  void QueueToUiForTesting(TProc aProc, int aDelayMs = 0);
  const ILogOpertion& LogOpertionForTesting() const { return FLogOpertion; }

 private:
  // One row of the usage-event table.
  struct TEventRow {
    const char* Id;
    const char* Name;
    const char* Type;
  };
  enum class TTimer { None, Main, StudyTerm, StudySentence, StudyDoc, Zel };

  std::string GetDataDir() const;
  void ReadAppConfig();
  void ReadLoginIni();
  void StoreFlag(const char* aKey, bool aValue, bool TConfigManager::*aField);
  bool KeepLogin(const TAccount& aAccount);
  void InitLangTable();

  kestrin::platform::WindowHandle FindInputHandle() const;
  kestrin::platform::WindowHandle FindLateronHandle() const;
  kestrin::platform::WindowHandle FindSwiftvertHandle() const;
  kestrin::platform::WindowHandle FindPeerHandle() const;
  void NotifySiblingsLogin() const;
  void NotifySiblingsLogout() const;

  // A stretch of work that reaches this object from another thread;
  // refused once the tear-down began (see the .cpp).
  class TUse;
  // Admits no further use and waits for those under way.
  void BeginClosing();
  // The pet of the account's tag from the web API, or null.
  IPet FetchPet(TUse& aUse);

  void RunSessionTest(const TProc& aNoLogged);
  void AddSessionTest(const TProc& aNoLogged, int aAttempt);

  TDateTime& TimerField(TTimer aTimer);
  TDateTime ClockNow() const;
  void PlainEvent(const TEventRow& aRow, TTimer aSets);
  void ClosingEvent(const TEventRow& aRow, TTimer aReads, bool aIsThread);
  TDateTime Elapsed(TTimer aTimer) const;

  // Guards the account, the pet, the two flags, the timers and the clock.
  mutable std::mutex FLock;
  TDateTime FMainTime = 0;
  TDateTime FStudyTermTime = 0;
  TDateTime FStudySentenceTime = 0;
  TDateTime FStudyDocTime = 0;
  TDateTime FZelTime = 0;
  IServiceOpertion FServerOpertion;
  ILogOpertion FLogOpertion;
  TAccount FAccountInfo;
  std::string FVersion;
  IPet FPet;
  std::string FUrl;
  std::string FSupportUrl;
  std::string FFeedback;
  bool FAutoLogin = true;
  bool FShowHint = true;
  std::atomic<bool> FIsLogined{false};
  std::unique_ptr<std::map<int32_t, std::string>> FLang;

  std::function<TDateTime()> FClock;
  std::string FAppDirForTesting;
  // Where work for the UI thread is queued; dropped by Uninit.
  std::shared_ptr<uBizConfigDetail::TQueueTarget> FUiQueue;
};

// The unit's own steps, reachable for tests.
namespace uBizConfigDetail {

// True when aValue can be written as one INI value (no CR or LF).
bool IsSingleLine(const std::string& aValue);

// Runs aProc later on the application's thread (the UI thread), also when
// aTarget was opened before the application existed; dropped once aTarget
// is closed. What aProc raises is logged and goes no further.
void QueueToUi(const std::shared_ptr<TQueueTarget>& aTarget, TProc aProc, int aDelayMs = 0);

// The number a found window is shown as in the log (0 for none): the same
// for one window as long as it listens.
std::uint64_t HandleNumber(const kestrin::platform::WindowHandle& aWindow);

// Debugger output: a line on standard error while a debugger is attached or
// $KESTRIN_DEBUG_OUTPUT is set, and to the hook tests set.
void OutputDebugString(const std::string& aText);
void SetDebugOutputHookForTesting(std::function<void(const std::string&)> aHook);

}  // namespace uBizConfigDetail
