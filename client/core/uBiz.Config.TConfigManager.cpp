#include "uBiz.Config.TConfigManager.h"

#include <openssl/evp.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QString>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <thread>
#include <vector>

#include "ini/IniFile.h"
#include "paths/Paths.h"
#include "registry/Registry.h"
#include "rtl/Exception.h"
#include "rtl/ProgramEnd.h"
#include "uBiz.Task.TTaskManager.h"
#include "uLog.h"

using kestrin::platform::Exception;
using kestrin::platform::FindWindowByCaption;
using kestrin::platform::IniFile;
using kestrin::platform::IniSnapshot;
using kestrin::platform::PostWindowMessage;
using kestrin::platform::WindowHandle;
using kestrin::platform::WindowMessage;
using namespace uBizConfigDetail;

namespace uBizConfigDetail {

namespace {

// Queues opened before the application object exists (the program builds
// its singletons first): a socket notifier made then never fires, so theirs
// is made on the UI thread as the application is constructed. Never freed:
// a worker may still post while the program ends.
struct TAwaiting {
  std::mutex Lock;
  std::vector<std::weak_ptr<TQueueTarget>> Targets;
  bool HookAdded = false;
};
TAwaiting& Awaiting() {
  static TAwaiting* awaiting = new TAwaiting();
  return *awaiting;
}

// On the UI thread, from the application's constructor or from a wake-up
// posted to it.
void OpenAwaiting();

bool OnApplicationThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && app->thread() == QThread::currentThread();
}

}  // namespace

// Work for the UI thread goes through a list under a lock, and an eventfd
// that a socket notifier on the UI thread watches: nothing the posting thread
// builds is handed over inside the event loop's own queue.
struct TQueueTarget : std::enable_shared_from_this<TQueueTarget> {
  std::mutex Lock;
  std::deque<std::pair<TProc, int>> Pending;  // the work and its delay in ms
  int Fd = -1;                                // -1 once closed
  bool Closed = false;
  QObject* Context = nullptr;                 // on the UI thread: timers, notifier

  // Work posted from now on is kept; it runs once the notifier exists, on
  // the application's thread, whether or not the application exists yet.
  void Open() {
    Fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (Fd < 0) return;
    if (OnApplicationThread()) {
      OpenNotifier();
      return;
    }
    TAwaiting& awaiting = Awaiting();
    bool addHook = false;
    {
      std::lock_guard lock(awaiting.Lock);
      awaiting.Targets.push_back(weak_from_this());
      addHook = !std::exchange(awaiting.HookAdded, true);
    }
    if (addHook) qAddPreRoutine(OpenAwaiting);
    // An application on another thread: open it there.
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [] { OpenAwaiting(); }, Qt::QueuedConnection);
  }
  // On the UI thread.
  void OpenNotifier() {
    if (Context || Closed || Fd < 0) return;
    Context = new QObject();
    auto* notifier = new QSocketNotifier(Fd, QSocketNotifier::Read, Context);
    QObject::connect(notifier, &QSocketNotifier::activated, Context, [this] { Drain(); });
  }
  void Drain() {
    std::deque<std::pair<TProc, int>> work;
    {
      std::lock_guard lock(Lock);
      std::uint64_t count;
      if (Fd >= 0) (void)!::read(Fd, &count, sizeof count);
      work.swap(Pending);
    }
    for (auto& [proc, delay] : work) {
      // What one raises goes no further; those behind it still run.
      if (delay <= 0)
        TLog::Guarded("UI 队列过程", proc);
      else if (Context)
        QTimer::singleShot(delay, Context, [proc = std::move(proc)] { TLog::Guarded("UI 队列过程", proc); });
    }
  }
  // On the UI thread: what is still pending is dropped.
  void Close() {
    delete std::exchange(Context, nullptr);  // the notifier goes before its descriptor
    std::deque<std::pair<TProc, int>> dropped;
    {
      std::lock_guard lock(Lock);
      if (Fd >= 0) ::close(Fd);
      Fd = -1;
      Closed = true;
      dropped.swap(Pending);
    }
  }
  bool Post(TProc aProc, int aDelayMs) {
    std::lock_guard lock(Lock);
    if (Fd < 0) return false;
    Pending.emplace_back(std::move(aProc), aDelayMs);
    const std::uint64_t one = 1;
    return ::write(Fd, &one, sizeof one) == sizeof one;
  }
};

namespace {

void OpenAwaiting() {
  // Also called at once, on the caller's thread, when the hook is added
  // while an application exists.
  if (!OnApplicationThread()) return;
  std::vector<std::weak_ptr<TQueueTarget>> targets;
  {
    std::lock_guard lock(Awaiting().Lock);
    targets.swap(Awaiting().Targets);
  }
  for (const auto& weak : targets)
    if (std::shared_ptr<TQueueTarget> target = weak.lock()) target->OpenNotifier();
}

}  // namespace

}  // namespace uBizConfigDetail

// ---- closing ----
//
// Work that runs off the UI thread (a login on a progress worker, the
// session test and closing events on task threads) may still run when the
// program tears the manager down. It reaches the manager only inside a use;
// network requests run outside any use, on a copy of the web API client
// they share. Uninit waits for the uses under way and admits none after it
// began: a request that comes back late leaves the manager alone, writes no
// file and tells no sibling. The wait is short because every wait a use
// can be in ends once the program's end has begun (rtl/ProgramEnd.h): the
// data folder's retry, the per-user file's lock, the posts to the
// siblings; Start begins the end before it tears the managers down.

namespace {

struct TLife {
  std::mutex Lock;
  std::condition_variable Changed;
  const TConfigManager* Current = nullptr;  // initialised and not closing
  int Busy = 0;
};

// Never freed: a worker may come back while the program ends.
TLife& Life() {
  static TLife* life = new TLife();
  return *life;
}

}  // namespace

class TConfigManager::TUse {
 public:
  // Compares aOwner only: it may be gone already.
  explicit TUse(const TConfigManager* aOwner) : FOwner(aOwner) { FIn = Enter(); }
  ~TUse() { Suspend(); }
  TUse(const TUse&) = delete;
  TUse& operator=(const TUse&) = delete;

  explicit operator bool() const { return FIn; }
  // Leaves the use for a request; touch nothing of the owner until Resume.
  void Suspend() {
    if (!FIn) return;
    FIn = false;
    TLife& life = Life();
    {
      std::lock_guard lock(life.Lock);
      --life.Busy;
    }
    life.Changed.notify_all();
  }
  // False once the owner is closing (or gone).
  bool Resume() {
    if (!FIn) FIn = Enter();
    return FIn;
  }

 private:
  bool Enter() {
    TLife& life = Life();
    std::lock_guard lock(life.Lock);
    if (life.Current != FOwner) return false;
    ++life.Busy;
    return true;
  }

  const TConfigManager* FOwner;
  bool FIn = false;
};

void TConfigManager::BeginClosing() {
  TLife& life = Life();
  std::unique_lock lock(life.Lock);
  if (life.Current != this) return;
  life.Current = nullptr;
  if (life.Busy > 0) TLog::O(lolDebug, "TConfigManager 等待后台使用结束");
  life.Changed.wait(lock, [&life] { return life.Busy == 0; });
}

namespace {

constexpr const char kCfgFile[] = "cfg.dat";
constexpr const char kUserSection[] = "userinfo";

// Posting never waits for the receiver; this bounds only the hand-over.
constexpr int kPostTimeoutMs = 2000;

// The whole session test is re-added once the running one has been marked
// finished; the UI thread retries this often, 1 ms apart, before it gives up.
constexpr int kSessionTestReAddAttempts = 5000;

constexpr const char kTestLoginId[] = "TestLogin";
constexpr const char kTestLoginName[] = "测试登录状态";
constexpr const char kLoginId[] = "Login";
constexpr const char kLoginName[] = "登录日志";
constexpr const char kLoginType[] = "login";

bool IsFolder(const std::string& aPath) {
  struct stat st {};
  return ::stat(aPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsBlankText(const std::string& aText) {
  return aText.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

// Held around each access of the per-user file together with the change
// of the fields it backs, so that memory ends as the file's last state: a
// re-read on the UI thread cannot put back the account a login on a worker
// has just replaced. The ini layer's lock file keeps the other programs'
// writes apart.
std::mutex gUserFileLock;

constexpr const char kWriteFailed[] = "写入用户配置失败: %s";

std::mutex gDebugHookLock;
std::function<void(const std::string&)> gDebugHook;

bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  return false;
}

// One search of aPattern in aText; aWhole also asks that the match end at
// the end of the text ("$" alone would let a final line feed through).
bool Search(const char* aPattern, const std::string& aText, bool aWhole) {
  const QRegularExpression re(QString::fromUtf8(aPattern));
  const QString subject = QString::fromStdString(aText);
  const QRegularExpressionMatch m = re.match(subject);
  return m.hasMatch() && (!aWhole || m.capturedEnd(0) == subject.size());
}

}  // namespace

namespace uBizConfigDetail {

bool IsSingleLine(const std::string& aValue) { return aValue.find_first_of("\r\n") == std::string::npos; }

void QueueToUi(const std::shared_ptr<TQueueTarget>& aTarget, TProc aProc, int aDelayMs) {
  if (aTarget && aProc) aTarget->Post(std::move(aProc), aDelayMs);
}

std::uint64_t HandleNumber(const WindowHandle& aWindow) {
  struct stat st {};
  if (!aWindow || ::stat(aWindow.Path().c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_ino);
}

void OutputDebugString(const std::string& aText) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lock(gDebugHookLock);
    hook = gDebugHook;
  }
  if (hook) hook(aText);
  static const bool toStderr = std::getenv("KESTRIN_DEBUG_OUTPUT") || DebuggerAttached();
  if (toStderr) std::fprintf(stderr, "%s\n", aText.c_str());
}

void SetDebugOutputHookForTesting(std::function<void(const std::string&)> aHook) {
  std::lock_guard lock(gDebugHookLock);
  gDebugHook = std::move(aHook);
}

}  // namespace uBizConfigDetail

// ---- life ----

TConfigManager::TConfigManager() : FClock(Now) { TLog::O(lolDebug, "TConfigManager.Create"); }

TConfigManager::~TConfigManager() {
  BeginClosing();
  if (FUiQueue) FUiQueue->Close();
  TLog::O(lolDebug, "TConfigManager.Destroy");
}

void TConfigManager::Init() {
  TSingleton::Init();
  TLog::O(lolDebug, "TConfigManager.Init");
  if (FUiQueue) FUiQueue->Close();
  FUiQueue = std::make_shared<TQueueTarget>();
  FUiQueue->Open();
  FServerOpertion = std::make_shared<TServiceOpertion>();
  FLogOpertion = std::make_shared<TLogOpertion>();
  ReadAppConfig();
  ReadLoginIni();
  FServerOpertion->SetServerUrl(FUrl);
  FServerOpertion->InitService();
  FLogOpertion->SetVersion(FVersion);
  FIsLogined.store(false, std::memory_order_release);
  FLang = std::make_unique<std::map<int32_t, std::string>>();
  InitLangTable();
  std::lock_guard lock(Life().Lock);
  Life().Current = this;
}

void TConfigManager::Uninit() {
  TLog::O(lolDebug, "TConfigManager.Uninit");
  // From here on nothing running elsewhere reaches this object.
  BeginClosing();
  FLang.reset();
  // Work still queued for the UI thread (a re-login, the next session test)
  // is dropped with the context.
  if (FUiQueue) FUiQueue->Close();
  TSingleton::Uninit();
}

// ---- settings ----

std::string TConfigManager::GetAppDir() const {
  if (!FAppDirForTesting.empty()) return FAppDirForTesting;
  return kestrin::platform::ProgramFolder();
}

void TConfigManager::SetAppDirForTesting(std::string aDir) {
  if (!aDir.empty() && aDir.back() != '/') aDir += '/';
  FAppDirForTesting = std::move(aDir);
}

std::string TConfigManager::GetDataDir() const {
  std::string dir = kestrin::platform::AppDataFolder();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  dir += kDataFolderName;
  dir += '/';
  if (!IsFolder(dir)) kestrin::platform::ForceDirectories(dir);
  for (int check = 0; check < 21; ++check) {
    if (IsFolder(dir)) return dir;
    // A folder still missing as the program ends will not come in time.
    if (!kestrin::platform::SleepUnlessProgramEnds(std::chrono::milliseconds(100))) break;
  }
  TLog::O(lolError, "数据目录不存在！ %s", {dir});
  throw Exception(kDataFolderMissing);
}

void TConfigManager::ReadAppConfig() {
  IniFile ini(AppDir() + kCfgFile);
  std::string kestrin = ini.ReadString("LogServer", "Kestrin", "");
  if (!IsBlankText(kestrin)) FLogOpertion->SetKestrinUrl(kestrin);
  std::string delvor = ini.ReadString("LogServer", "Delvor", "");
  if (!IsBlankText(delvor)) FLogOpertion->SetDelvorUrl(delvor);
  FUrl = ini.ReadString("Server", "Url", kBuiltInServerUrl);
  FSupportUrl = ini.ReadString("Server", "SupportUrl", "");
  FFeedback = ini.ReadString("Server", "Feedback", "");
  FVersion = ini.ReadString("main", "VerName", "");
  TLog::O(lolDebug, "url:%s FSupportUrl:%s FVersion:%s", {FUrl, FSupportUrl, FVersion});
}

void TConfigManager::ReadLoginIni() {
  IniFile ini(GetDataDir() + kCfgFile);
  std::string name;
  {
    std::lock_guard fileLock(gUserFileLock);
    // One read: the keys of one login, never the name of one and the tag
    // of another.
    const IniSnapshot file = ini.Snapshot();
    TAccount account;
    account.UserName = file.ReadString(kUserSection, "name", "");
    account.Pwd = file.ReadString(kUserSection, "Pwd", "");
    account.Tag = file.ReadString(kUserSection, "utag", "");
    account.UId = file.ReadString(kUserSection, "id", "");
    account.TermToken = file.ReadString(kUserSection, "termtoken", "");
    name = account.UserName;
    std::lock_guard lock(FLock);
    FAccountInfo = std::move(account);
    FAutoLogin = file.ReadBool(kUserSection, "AutoLgoin", true);
    FShowHint = file.ReadBool(kUserSection, "ShowHint", true);
  }
  TLog::O(lolDebug, "ReadLoginIni name:%s", {name});
}

TAccount TConfigManager::LoginInfo() const {
  std::lock_guard lock(FLock);
  return FAccountInfo;
}

bool TConfigManager::SetLoginInfo(const TAccount& Value) {
  IniFile ini(GetDataDir() + kCfgFile);
  std::lock_guard fileLock(gUserFileLock);
  // One replacement of the file: a sibling reading it meanwhile finds the
  // old account or the new one, whole.
  if (!ini.WriteStrings(kUserSection, {{"id", Value.UId},
                                       {"name", Value.UserName},
                                       {"Pwd", Value.Pwd},
                                       {"utag", Value.Tag},
                                       {"termtoken", Value.TermToken}})) {
    TLog::O(lolError, kWriteFailed, {ini.FileName()});
    return false;
  }
  std::lock_guard lock(FLock);
  FAccountInfo = Value;
  return true;
}

IPet TConfigManager::Pet() const {
  std::lock_guard lock(FLock);
  return FPet;
}

void TConfigManager::SetPet(IPet Value) {
  std::lock_guard lock(FLock);
  FPet = std::move(Value);
}

bool TConfigManager::AutoLogin() const {
  std::lock_guard lock(FLock);
  return FAutoLogin;
}

void TConfigManager::SetAutoLogin(bool Value) { StoreFlag("AutoLgoin", Value, &TConfigManager::FAutoLogin); }

// A choice the file did not take keeps what the file holds, which is what
// the next start reads.
void TConfigManager::StoreFlag(const char* aKey, bool aValue, bool TConfigManager::*aField) {
  IniFile ini(GetDataDir() + kCfgFile);
  std::lock_guard fileLock(gUserFileLock);
  bool value = aValue;
  if (!ini.WriteBool(kUserSection, aKey, aValue)) {
    TLog::O(lolError, kWriteFailed, {ini.FileName() + " " + aKey});
    value = ini.ReadBool(kUserSection, aKey, true);
  }
  std::lock_guard lock(FLock);
  this->*aField = value;
}

bool TConfigManager::ShowHint() const {
  std::lock_guard lock(FLock);
  return FShowHint;
}

void TConfigManager::SetShowHint(bool Value) { StoreFlag("ShowHint", Value, &TConfigManager::FShowHint); }

std::string TConfigManager::GetLangStr(int32_t aIndex) const {
  if (!FLang) return {};
  auto found = FLang->find(aIndex);
  return found == FLang->end() ? std::string() : found->second;
}

void TConfigManager::InitLangTable() {
  static const std::pair<int32_t, const char*> kLangs[] = {
      {1, "中文简体"},        {2, "英文"},           {3, "日文"},           {4, "法文"},
      {5, "德文"},            {6, "俄文"},           {7, "韩文"},           {8, "中文繁体"},
      {9, "荷兰语"},          {10, "意大利语"},      {11, "西班牙语"},      {12, "葡萄牙语"},
      {13, "阿拉伯语"},       {14, "土耳其语"},      {15, "维吾尔语"},      {16, "波斯语"},
      {17, "蒙古语"},         {18, "印尼语"},        {19, "马来语"},        {20, "泰语"},
      {21, "越南语"},         {22, "老挝语"},        {23, "印度语"},        {24, "孟加拉语"},
      {25, "柬埔寨语"},       {26, "尼泊尔语"},      {27, "乌克兰语"},      {28, "丹麦语"},
      {29, "挪威语"},         {30, "芬兰语"},        {31, "希腊语"},        {32, "波兰语"},
      {33, "罗马尼亚语"},     {34, "保加利亚语"},    {35, "捷克语"},        {36, "斯洛伐克语"},
      {37, "匈牙利语"},       {38, "拉丁语"},        {39, "希伯莱语"},      {40, "依地语"},
      {41, "瑞典语"},         {42, "克罗地亚语"},    {43, "阿尔巴尼亚"},    {44, "缅甸语"},
      {45, "中文繁体(台湾)"}, {46, "中文繁体(香港)"}, {47, "朝鲜语"},       {48, "塔路加族语"},
      {49, "哈萨克斯坦语"},   {50, "苗族语"},        {51, "高棉语"},        {52, "索马里语"},
      {53, "塞尔维亚语"},     {54, "乌兹别克斯坦语"}, {55, "斯洛文尼亚语"}, {56, "南非荷兰语"},
      {57, "葡萄牙语(巴西)"}, {9998, "少数民族语言"}, {9999, "其它稀有小语种"},
  };
  for (const auto& [id, name] : kLangs) FLang->emplace(id, name);
}

std::string TConfigManager::GetImePath() const {
  kestrin::platform::MachineRegistry reg;
  if (!reg.OpenKeyReadOnly("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall") ||
      !reg.OpenKeyReadOnly("{CB16C3F1-82B0-49FE-BFFE-7F6E29F0AA05}_is1"))
    return {};
  // No value is no folder (not "/").
  std::string path = reg.ReadString("Inno Setup: App Path").value_or("");
  if (path.empty()) return {};
  if (path.back() != '/') path += '/';
  return path;
}

bool TConfigManager::CheckEMail(const std::string& aEmail) {
  return Search(R"(\w+([-+.']\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)", aEmail, false);
}

bool TConfigManager::CheckPassword(const std::string& aStr) {
  return Search("^[0-9a-zA-Z_]{6,16}$", aStr, true);
}

bool TConfigManager::CheckPhone(const std::string& aStr) { return Search("^1[3578][0-9]{9}$", aStr, true); }

std::string TConfigManager::BaseEncode(const std::string& aStr) {
  if (aStr.empty()) return {};
  std::string out(4 * ((aStr.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(aStr.data()), static_cast<int>(aStr.size()));
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return out;
}

std::string TConfigManager::BaseDecode(const std::string& aStr) {
  std::string text;
  text.reserve(aStr.size());
  for (char c : aStr)
    if (c != '\r' && c != '\n') text += c;
  if (text.empty() || text.size() % 4 != 0) return {};
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (c == '=') {
      if (i + 2 < text.size()) return {};  // "=" only in the last two places
      ++padding;
    } else if (!alpha || padding > 0) {
      return {};
    }
  }
  std::string bytes(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  bytes.resize(static_cast<std::size_t>(n) - padding);
  // As UTF-8 text: an invalid sequence becomes U+FFFD.
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

// ---- login session ----

bool TConfigManager::Login(const std::string& aName, const std::string& aPwd, bool aSendMsg) {
  TLog::O(lolDebug, "Login %s", {aName});
  TUse use(this);
  if (!use) return false;  // the program is ending
  {
    std::lock_guard lock(FLock);
    FAccountInfo = TAccount{};
  }
  TAccount account;
  IServiceOpertion server = FServerOpertion;
  use.Suspend();
  bool ok = server->Login(aName, aPwd, account);
  // A reply after the tear-down began: nothing kept, written or told.
  if (!use.Resume()) return false;
  // What the server sent goes into the shared per-user file: a line break
  // there would add keys or sections of its choosing.
  if (ok && !(IsSingleLine(account.Tag) && IsSingleLine(account.UId) && IsSingleLine(account.TermToken))) {
    TLog::O(lolError, "登录失败：服务器返回的账号信息含有换行符");
    ok = false;
    account = TAccount{};
  }
  {
    std::lock_guard lock(FLock);
    FAccountInfo = account;
  }
  FIsLogined.store(ok, std::memory_order_release);
  if (!ok) return false;
  if (!KeepLogin(account)) return false;
  use.Suspend();
  LoadPet();
  if (!use.Resume()) return false;
  FLogOpertion->SetUserName(account.UserName);
  if (aSendMsg) NotifySiblingsLogin();
  TTaskManager::Instance().AddTask(kLoginId, kLoginName, 0,
                                   [log = FLogOpertion](PtrError) { log->Log(kLoginType, 0); });
  return true;
}

// The siblings read the account from the per-user file: one it does not
// hold is a failed login, and nobody is told of it.
bool TConfigManager::KeepLogin(const TAccount& aAccount) {
  bool kept = false;
  auto forget = [this] {
    FIsLogined.store(false, std::memory_order_release);
    std::lock_guard lock(FLock);
    FAccountInfo = TAccount{};
  };
  try {
    kept = SetLoginInfo(aAccount);
  } catch (...) {
    forget();
    throw;
  }
  if (!kept) forget();
  return kept;
}

void TConfigManager::Unlogin(bool aSendMsg) {
  TLog::O(lolDebug, "Unlogin");
  FServerOpertion->UnLogin();
  FIsLogined.store(false, std::memory_order_release);
  if (aSendMsg) NotifySiblingsLogout();
}

void TConfigManager::ReReadLoginIni() { ReadLoginIni(); }

// The request runs outside aUse; afterwards aUse is out when the manager
// began closing meanwhile.
IPet TConfigManager::FetchPet(TUse& aUse) {
  IServiceOpertion server = FServerOpertion;
  const std::string tag = LoginInfo().Tag;
  aUse.Suspend();
  IPet pet = server->GetPet(tag);
  aUse.Resume();
  return pet;
}

void TConfigManager::LoadPet() {
  TUse use(this);
  if (!use) return;
  IPet pet = FetchPet(use);
  if (!use) return;
  if (!pet) pet = std::make_shared<TPet>();
  SetPet(std::move(pet));
}

bool TConfigManager::SavePet() { return FServerOpertion->SavePet(LoginInfo().Tag, Pet()); }

bool TConfigManager::ExistAccount(const std::string& aName) { return FServerOpertion->ExistAccount(aName); }

bool TConfigManager::SendCode(const std::string& aName) { return FServerOpertion->SendCode(aName); }

bool TConfigManager::VerifyCode(const std::string& aName, const std::string& aCode) {
  return FServerOpertion->VerifyCode(aName, aCode);
}

bool TConfigManager::RegAccount(const std::string& aName, const std::string& aPwd, const std::string& aCode,
                                std::string& aErrorStr) {
  aErrorStr.clear();
  return FServerOpertion->RegAccount(aName, aPwd, aCode, aErrorStr);
}

bool TConfigManager::ResetPassword(const std::string& aName, const std::string& aPwd, const std::string& aCode,
                                   std::string& aErrorStr) {
  aErrorStr.clear();
  return FServerOpertion->ResetPassword(aName, aPwd, aCode, aErrorStr);
}

void TConfigManager::TestLogin(TProc aNoLogged) { AddSessionTest(aNoLogged, -1); }

// aAttempt < 0: the first add (ignored while a test is pending); otherwise
// the re-add after a run, retried on the UI thread until the scheduler has
// marked the run that asked for it finished.
void TConfigManager::AddSessionTest(const TProc& aNoLogged, int aAttempt) {
  TTaskManager& tasks = TTaskManager::Instance();
  std::string id = tasks.AddTask(kTestLoginId, kTestLoginName, kTestLoginDelay,
                                 [this, aNoLogged](PtrError) { RunSessionTest(aNoLogged); });
  if (!id.empty() || aAttempt < 0) return;
  ITask pending = tasks.GetTask(kTestLoginId);
  if (!pending || pending->State() != Runing) return;  // gone, or already waiting again
  if (aAttempt + 1 >= kSessionTestReAddAttempts) {
    TLog::O(lolError, "会话测试无法再次加入");
    return;
  }
  QueueToUi(FUiQueue, [this, aNoLogged, aAttempt] { AddSessionTest(aNoLogged, aAttempt + 1); }, 1);
}

// On a task thread; the body may outlive the task manager's wait at
// tear-down, and then ends without touching this object.
void TConfigManager::RunSessionTest(const TProc& aNoLogged) {
  TUse use(this);
  if (!use) return;
  IPet pet = FetchPet(use);
  if (!use) return;
  if (pet) {
    SetPet(std::move(pet));
  } else {
    TLog::O(lolInfo, "会话已失效，重新登录");
    QueueToUi(FUiQueue, [this, aNoLogged] {
      TAccount account = LoginInfo();
      if (!Login(account.UserName, account.Pwd, true) && aNoLogged) aNoLogged();
    });
  }
  QueueToUi(FUiQueue, [this, aNoLogged] { AddSessionTest(aNoLogged, 0); });
}

void TConfigManager::QueueToUiForTesting(TProc aProc, int aDelayMs) {
  QueueToUi(FUiQueue, std::move(aProc), aDelayMs);
}

// ---- siblings ----

WindowHandle TConfigManager::FindInputHandle() const {
  WindowHandle window = FindWindowByCaption(INPUT_WINDOW_TITLE);
  std::string number = std::to_string(HandleNumber(window));
  OutputDebugString("InputHandle:" + number);
  TLog::O(lolDebug, "FindInputHandle:" + number);
  return window;
}

WindowHandle TConfigManager::FindLateronHandle() const { return FindWindowByCaption(LATERON_WINDOW_TITLE); }

WindowHandle TConfigManager::FindSwiftvertHandle() const { return FindWindowByCaption(SWIFTVERT_WINDOW_TITLE); }

WindowHandle TConfigManager::FindPeerHandle() const { return FindWindowByCaption(PEER_WINDOW_TITLE); }

namespace {

void Post(const WindowHandle& aWindow, std::uint32_t aMsg, std::uint64_t aWParam, std::int64_t aLParam) {
  if (!aWindow) return;
  WindowMessage msg;
  msg.Msg = aMsg;
  msg.WParam = aWParam;
  msg.LParam = aLParam;
  PostWindowMessage(aWindow, msg, kPostTimeoutMs);
}

}  // namespace

void TConfigManager::NotifySiblingsLogin() const {
  Post(FindInputHandle(), WM_IME_LOGINED, 17, 17);
  WindowHandle lateron = FindLateronHandle();
  OutputDebugString("LateronHandle:" + std::to_string(HandleNumber(lateron)));
  Post(lateron, WM_LOGINED, 0, 0);
  WindowHandle swiftvert = FindSwiftvertHandle();
  OutputDebugString("SwiftvertHandle:" + std::to_string(HandleNumber(swiftvert)));
  Post(swiftvert, WM_LOGINED, 0, 0);
  Post(FindPeerHandle(), WM_LOGINED, 0, 0);
}

void TConfigManager::NotifySiblingsLogout() const {
  Post(FindInputHandle(), WM_IME_LOGINED, 18, 18);
  Post(FindLateronHandle(), WM_LOGINED, 1, 0);
  Post(FindSwiftvertHandle(), WM_LOGINED, 1, 0);
  Post(FindPeerHandle(), WM_LOGINED, 1, 0);
}

// ---- usage events ----

void TConfigManager::SetClockForTesting(std::function<TDateTime()> aClock) {
  std::lock_guard lock(FLock);
  FClock = aClock ? std::move(aClock) : std::function<TDateTime()>(Now);
}

TDateTime TConfigManager::ClockNow() const {
  std::lock_guard lock(FLock);
  return FClock();
}

// REQUIRES: FLock held.
TDateTime& TConfigManager::TimerField(TTimer aTimer) {
  switch (aTimer) {
    case TTimer::Main:
      return FMainTime;
    case TTimer::StudyTerm:
      return FStudyTermTime;
    case TTimer::StudySentence:
      return FStudySentenceTime;
    case TTimer::StudyDoc:
      return FStudyDocTime;
    case TTimer::Zel:
    case TTimer::None:
      break;
  }
  return FZelTime;
}

TDateTime TConfigManager::Elapsed(TTimer aTimer) const {
  std::lock_guard lock(FLock);
  switch (aTimer) {
    case TTimer::Main:
      return FClock() - FMainTime;
    case TTimer::StudyTerm:
      return FClock() - FStudyTermTime;
    case TTimer::StudySentence:
      return FClock() - FStudySentenceTime;
    case TTimer::StudyDoc:
      return FClock() - FStudyDocTime;
    case TTimer::Zel:
    case TTimer::None:
      break;
  }
  return FClock() - FZelTime;
}

void TConfigManager::PlainEvent(const TEventRow& aRow, TTimer aSets) {
  if (aSets != TTimer::None) {
    std::lock_guard lock(FLock);
    TimerField(aSets) = FClock();
  }
  TTaskManager::Instance().AddTask(aRow.Id, aRow.Name, 0,
                                   [log = FLogOpertion, type = std::string(aRow.Type)](PtrError) { log->Log(type, 0); });
}

void TConfigManager::ClosingEvent(const TEventRow& aRow, TTimer aReads, bool aIsThread) {
  if (!aIsThread) {
    FLogOpertion->Log(aRow.Type, Elapsed(aReads));
    return;
  }
  TTaskManager::Instance().AddTask(
      aRow.Id, aRow.Name, 0, [this, log = FLogOpertion, aReads, type = std::string(aRow.Type)](PtrError) {
        TDateTime elapsed;
        {
          TUse use(this);
          if (!use) return;  // the program is ending
          elapsed = Elapsed(aReads);
        }
        log->Log(type, elapsed);
      });
}

void TConfigManager::LogStartMain() { PlainEvent({"LogStartMain", "主程序运行", "start_main"}, TTimer::Main); }
void TConfigManager::LogLoginOk() { PlainEvent({"LogLoginOk", "主程序运行", "login_main_ok"}, TTimer::None); }
void TConfigManager::LogEndMain() { FLogOpertion->Log("usetime_main", Elapsed(TTimer::Main)); }
void TConfigManager::LogOpenWorkPlatform() {
  PlainEvent({"LogOpenWorkPlatform", "打开工作平台页面", "goto_workplat"}, TTimer::None);
}
void TConfigManager::LogOpenStudy() {
  PlainEvent({"LogOpenStudy", "在主界面上点击\"学习\"", "click_study"}, TTimer::None);
}
void TConfigManager::LogOpenImeguide() {
  PlainEvent({"LogOpenImeguide", "在主界面上点击\u201cKestrin输入法指南\u201d", "click_imeguide"}, TTimer::None);
}
void TConfigManager::LogOpenAnalysedoc() {
  PlainEvent({"LogOpenAnalysedoc", "在主界面上点击\u201c分析稿件\u201d", "analysedoc"}, TTimer::None);
}
void TConfigManager::LogStartStudyTerm() {
  PlainEvent({"LogStartStudyTerm", "开始学习术语的时间", "click_study_term"}, TTimer::StudyTerm);
}
void TConfigManager::LogEndStudyTerm(bool aIsThread) {
  ClosingEvent({"LogEndStudyTerm", "学习术语结束", "usetime_study_term"}, TTimer::StudyTerm, aIsThread);
}
void TConfigManager::LogStartStudySentence() {
  PlainEvent({"LogStartStudySentence", "开始学习语料的时间", "click_study_sentence"}, TTimer::StudySentence);
}
void TConfigManager::LogEndStudySentence(bool aIsThread) {
  ClosingEvent({"LogEndStudySentence", "学习语料结束日志", "usetime_study_sentence"}, TTimer::StudySentence,
               aIsThread);
}
void TConfigManager::LogStartStudyDoc() {
  PlainEvent({"LogStartStudyDoc", "开始学习稿件的时间", "click_study_doc"}, TTimer::StudyDoc);
}
void TConfigManager::LogEndStudyDoc(bool aIsThread) {
  ClosingEvent({"LogEndStudyDoc", "学习稿件结束日志", "usetime_study_doc"}, TTimer::StudyDoc, aIsThread);
}
void TConfigManager::LogStartZel() { PlainEvent({"LogStartZel", "开始使用ZEL时间", "click_zel"}, TTimer::Zel); }
void TConfigManager::LogEndZel(bool aIsThread) {
  ClosingEvent({"LogEndZel", "zel结束日志", "usetime_zel"}, TTimer::Zel, aIsThread);
}
void TConfigManager::LogHistory() {
  PlainEvent({"LogHistory", "切换到导入历史稿件页面", "chg_study_doc"}, TTimer::StudyDoc);
}
void TConfigManager::LogTerm() { PlainEvent({"LogTerm", "切换到导入术语页面", "chg_study_term"}, TTimer::StudyTerm); }
void TConfigManager::LogSentence() {
  PlainEvent({"LogSentence", "切换到导入语料页面", "chg_study_sentence"}, TTimer::StudySentence);
}
// The type ends in a blank, as the statistics services know it.
void TConfigManager::LogZel() { PlainEvent({"LogZel", "切换到Kestrin在线翻译页面", "chg_zel "}, TTimer::Zel); }
void TConfigManager::LogIme() {
  PlainEvent({"LogIme", "切换到\u201cKestrin输入法\u201d页面", "chg_ime"}, TTimer::None);
}
// Same type as LogStartZel.
void TConfigManager::LogClickZel() {
  PlainEvent({"LogClickZel", "点击\u201c启动Kestrin在线翻译\u201d", "click_zel"}, TTimer::None);
}
void TConfigManager::LogClickIme() {
  PlainEvent({"LogClickIme", "点击\u201c启动Kestrin输入法\u201d", "click_ime"}, TTimer::None);
}
void TConfigManager::LogLianxi() { PlainEvent({"LogLianxi", "联系客服", "click_lianxi"}, TTimer::None); }
void TConfigManager::LogHowHistory() {
  PlainEvent({"LogHowHistory", "怎样使用历史稿件", "click_how_doc"}, TTimer::None);
}
void TConfigManager::LogHowTerm() { PlainEvent({"LogHowTerm", "怎样使用术语", "click_how_term"}, TTimer::None); }
void TConfigManager::LogHowSentence() {
  PlainEvent({"LogHowSentence", "怎么样使用语料", "click_how_sentence"}, TTimer::None);
}
