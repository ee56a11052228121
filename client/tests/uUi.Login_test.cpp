// The login and registration dialog as a user meets it: real widgets driven
// with QTest, messages through the test hook, against the stand-in web API
// on a free port of 127.0.0.1 and a temporary configuration folder.
#include "uUi.Login.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "TestSupport.h"
#include "dialogs/Dialogs.h"
#include "ini/IniFile.h"
#include "local_http_server.h"
#include "siblings.h"
#include "uBiz.Config.TConfigManager.h"
#include "uBiz.TBusinessManager.h"
#include "uBiz.Task.TTaskManager.h"
#include "uUi.Frameless.h"
#include "uVorn.Ui.Progress.h"
#include "webapi.h"

using namespace testsupport;
namespace fs = std::filesystem;

QT_BEGIN_NAMESPACE
// Readable failures.
inline void PrintTo(const QString& aText, std::ostream* aOut) { *aOut << '"' << aText.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

const std::string kDemo = "demo@kestrin.example";
const std::string kDemoPwd = "kestrin2";

// The stand-in web API behind a server of the test's own, so that a test can
// answer one action differently or hold its reply until it lets it go.
class WebApiFront {
 public:
  // Returns a reply body in place of the stand-in's, or nothing.
  using Override = std::function<std::optional<std::string>(const std::string& aPath, const standin::Form& aForm)>;

  WebApiFront()
      : FServer([this](httplib::Server& aServer) {
          aServer.Post(".*", [this](const httplib::Request& aReq, httplib::Response& aRes) { Serve(aReq, aRes, true); });
          aServer.Get(".*", [this](const httplib::Request& aReq, httplib::Response& aRes) { Serve(aReq, aRes, false); });
        }) {}
  ~WebApiFront() { Open(); }

  std::string Url() const { return FServer.Url("/"); }
  standin::WebApi Api{"", nullptr};

  void SetOverride(Override aOverride) {
    std::lock_guard lock(FLock);
    FOverride = std::move(aOverride);
  }
  // Requests to aPath (e.g. "index.php/Home/Login/userLogin") so far.
  int Count(const std::string& aPath) const {
    std::lock_guard lock(FLock);
    auto it = FCounts.find(aPath);
    return it == FCounts.end() ? 0 : it->second;
  }
  // While held, log-in requests wait (counted on arrival) until Open.
  void HoldLogins() {
    std::lock_guard lock(FLock);
    FHeld = true;
  }
  void Open() {
    {
      std::lock_guard lock(FLock);
      FHeld = false;
    }
    FWake.notify_all();
  }

 private:
  void Serve(const httplib::Request& aReq, httplib::Response& aRes, bool aPost) {
    const std::string path = standin::TrimSlashes(aReq.path);
    standin::Form query;
    if (auto q = aReq.target.find('?'); q != std::string::npos)
      query = standin::ParseForm(std::string_view(aReq.target).substr(q + 1));
    Override override;
    {
      std::unique_lock lock(FLock);
      ++FCounts[path];
      if (path == "index.php/Home/Login/userLogin")
        FWake.wait(lock, [this] { return !FHeld || FServer.Stopping; });
      override = FOverride;
    }
    if (override && aPost) {
      if (auto body = override(path, standin::ParseForm(aReq.body))) {
        aRes.set_content(*body, "application/json; charset=utf-8");
        return;
      }
    }
    const standin::Reply reply = aPost ? Api.Post(aReq.path, query, aReq.body) : Api.Get(aReq.path, query);
    aRes.status = reply.status;
    aRes.set_content(reply.body, reply.contentType.c_str());
  }

  mutable std::mutex FLock;
  std::condition_variable FWake;
  Override FOverride;
  std::map<std::string, int> FCounts;
  bool FHeld = false;
  testing_support::LocalHttpServer FServer;  // last: stops before the rest goes
};

const char kLoginPath[] = "index.php/Home/Login/userLogin";
const char kCodePath[] = "index.php/Home/Ajax/sendCheckCode";

std::string UserIni(const std::string& aName, const std::string& aPwd, bool aAutoLogin) {
  return "[userinfo]\nname=" + aName + "\nPwd=" + TConfigManager::BaseEncode(aPwd) +
         "\nAutoLgoin=" + (aAutoLogin ? "1" : "0") + "\n";
}

class LoginDialogTest : public ::testing::Test {
 public:  // the table's steps reach the stand-in
  void SetUp() override {
    FConfigHome.emplace("XDG_CONFIG_HOME", FDir.Path() + "/config");
    FRunDir.emplace("XDG_RUNTIME_DIR", FDir.Path());
    EnsureQtApp();
    FFront.Api.AddAccount(kDemo, kDemoPwd);
    fs::create_directories(FDir.Path() + "/app");
    const std::string url = FFront.Url();
    WriteFile(FDir.Path() + "/app/cfg.dat", "[Server]\nUrl=" + url + "\n[LogServer]\nKestrin=" + url +
                                                "\nDelvor=" + url + "api/statistics/common\n");
    kestrin::platform::DialogHooksForTesting hooks;
    hooks.message = [this](const QString& aText) { FMessages.push_back(aText); };
    kestrin::platform::SetDialogHooksForTesting(std::move(hooks));
  }

  void TearDown() override {
    StopSession();
    kestrin::platform::SetDialogHooksForTesting({});
  }

  // The program's tear-down of both managers.
  void StopSession() {
    if (!FStarted) return;
    FStarted = false;
    TTaskManager::SingletonFactory().Uninit();
    TTaskManager::SingletonFactory().Release();
    TConfigManager::SingletonFactory().Uninit();
    TConfigManager::SingletonFactory().Release();
    TTaskManager::UnitFinalization();
    TConfigManager::UnitFinalization();
  }

  // The configuration manager and the task manager, as start-up builds
  // them, over the per-user file aUserIni (none when empty).
  void StartSession(const std::string& aUserIni = "") {
    if (!aUserIni.empty()) {
      fs::create_directories(FDir.Path() + "/config/kestrin2.0");
      WriteFile(FDir.Path() + "/config/kestrin2.0/cfg.dat", aUserIni);
    }
    TConfigManager::UnitInitialization();
    TTaskManager::UnitInitialization();
    FStarted = true;
    TConfigManager::SingletonFactory().Build();
    TConfigManager::Instance().SetAppDirForTesting(FDir.Path() + "/app/");
    TConfigManager::SingletonFactory().Init();
    TTaskManager::SingletonFactory().Build();
    TTaskManager::SingletonFactory().Init();
  }

  std::string UserFile() const { return ReadFile(FDir.Path() + "/config/kestrin2.0/cfg.dat"); }

  TempDir FDir;
  std::optional<testsupport::ScopedEnv> FConfigHome, FRunDir;
  WebApiFront FFront;
  std::vector<QString> FMessages;
  bool FStarted = false;
};

QLineEdit* Edit(QWidget& aDialog, const char* aName) {
  auto* edit = aDialog.findChild<QLineEdit*>(QString::fromLatin1(aName));
  EXPECT_NE(edit, nullptr) << aName;
  return edit;
}

QPushButton* Button(QWidget& aDialog, const char* aName) {
  auto* button = aDialog.findChild<QPushButton*>(QString::fromLatin1(aName));
  EXPECT_NE(button, nullptr) << aName;
  return button;
}

QString LabelText(QWidget& aDialog, const char* aName) {
  return aDialog.findChild<QLabel*>(QString::fromLatin1(aName))->text();
}

QString FocusName(QWidget& aDialog) {
  QWidget* focus = aDialog.focusWidget();
  return focus ? focus->objectName() : QStringLiteral("(none)");
}

void Type(QWidget& aDialog, const char* aName, const QString& aText) {
  QLineEdit* edit = Edit(aDialog, aName);
  edit->setFocus();
  edit->clear();
  QTest::keyClicks(edit, aText);
}

void Click(QWidget& aDialog, const char* aName) { QTest::mouseClick(Button(aDialog, aName), Qt::LeftButton); }

void Enter(QWidget& aDialog, const char* aName) { QTest::keyClick(Edit(aDialog, aName), Qt::Key_Return); }

QString Q(const std::string& aText) { return QString::fromStdString(aText); }

// With $KESTRIN_SCREENSHOTS set, the dialog as it looks once its page has
// slid into place, saved there as <aName>.png.
void Screenshot(TFrmLogin& aDialog, const char* aName) {
  const char* dir = std::getenv("KESTRIN_SCREENSHOTS");
  if (!dir) return;
  QWidget* page = aDialog.findChild<QWidget*>(QStringLiteral("TabItem%1").arg(aDialog.TabIndex() + 1));
  RunEventsUntil([&] { return page->pos() == QPoint(0, 0); }, 2000);
  QTest::qWait(300);  // the page left behind has gone
  aDialog.grab().save(QStringLiteral("%1/%2.png").arg(QString::fromLocal8Bit(dir), QLatin1String(aName)));
}

// From page 0 to page 2 with a code sent for aAccount: register (BtnReg) or
// reset (BtnForgetPwd).
void ToCodePage(TFrmLogin& aDialog, const char* aVia, const std::string& aAccount) {
  Click(aDialog, aVia);
  ASSERT_EQ(aDialog.TabIndex(), 1);
  Type(aDialog, "EdtReg", Q(aAccount));
  Click(aDialog, "BtnGetCode");
  ASSERT_EQ(aDialog.TabIndex(), 2);
}

TEST_F(LoginDialogTest, AutomaticLoginWithARememberedAccountClosesWithOk) {
  StartSession(UserIni(kDemo, kDemoPwd, true));
  FFront.HoldLogins();
  TFrmLogin dialog;
  dialog.SetAutoLogin(true);
  bool seen = false;
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(Edit(dialog, "EdtName")->text(), Q(kDemo));
    EXPECT_EQ(Edit(dialog, "EdtPsd")->text(), Q(kDemoPwd));
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("ChkAutoLogin")->isChecked());
    EXPECT_EQ(FocusName(dialog), "BtnLogin");
    // The login runs by itself, behind the overlay; the close button stays
    // reachable above it.
    EXPECT_TRUE(RunEventsUntil([&] { return FFront.Count(kLoginPath) == 1; }));
    EXPECT_TRUE(dialog.LoginRunning());
    QWidget* overlay = dialog.findChild<QWidget*>("LayLogining");
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(overlay->findChildren<QWidget*>().isEmpty());  // the overlay's controls
    QPushButton* close = Button(dialog, "BtnClose");
    EXPECT_EQ(dialog.childAt(close->mapTo(&dialog, close->rect().center())), close);
    EXPECT_FALSE(overlay->geometry().intersects(QRect(close->mapTo(&dialog, QPoint(0, 0)), close->size())));
    Screenshot(dialog, "login_running");
    seen = true;
    FFront.Open();
  });
  EXPECT_EQ(dialog.exec(), mrLoginOk);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(ConfigManager().IsLogined());
  EXPECT_EQ(ConfigManager().LoginInfo().UserName, kDemo);
  EXPECT_TRUE(FMessages.empty());
}

TEST_F(LoginDialogTest, WithoutAutomaticLoginNothingStarts) {
  struct Case {
    bool storedFlag;     // AutoLgoin in the per-user file
    bool requested;      // the caller's AutoLogin
    bool timerStarts;    // Timer2 runs after showing
  };
  const Case cases[] = {{false, true, true}, {true, false, false}, {false, false, false}};
  StartSession(UserIni(kDemo, kDemoPwd, false));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.storedFlag << " requested " << c.requested);
    ConfigManager().SetAutoLogin(c.storedFlag);
    TFrmLogin dialog;
    dialog.SetAutoLogin(c.requested);
    dialog.show();
    auto* timer = dialog.findChild<QTimer*>("Timer2");
    EXPECT_EQ(timer->isActive(), c.timerStarts);
    EXPECT_EQ(dialog.findChild<QCheckBox*>("ChkAutoLogin")->isChecked(), c.storedFlag);
    EXPECT_EQ(Edit(dialog, "EdtName")->text(), Q(kDemo));
    EXPECT_TRUE(Edit(dialog, "EdtPsd")->text().isEmpty());
    EXPECT_EQ(FocusName(dialog), "EdtPsd");
    // Once the timer has fired (or never ran) no login has begun.
    EXPECT_TRUE(RunEventsUntil([&] { return !timer->isActive(); }));
    EXPECT_FALSE(dialog.LoginRunning());
    EXPECT_TRUE(dialog.isVisible());
  }
  EXPECT_EQ(FFront.Count(kLoginPath), 0);
  EXPECT_TRUE(FMessages.empty());
}

// A first start: no per-user file, so the box is checked by default but
// nothing is remembered. The automatic login used to try the empty account
// and greet the new user with a failed login.
TEST_F(LoginDialogTest, AFirstStartWithNothingRememberedShowsTheEmptyForm) {
  StartSession();
  TFrmLogin dialog;
  dialog.SetAutoLogin(true);
  dialog.show();
  auto* timer = dialog.findChild<QTimer*>("Timer2");
  EXPECT_TRUE(timer->isActive());
  EXPECT_TRUE(dialog.findChild<QCheckBox*>("ChkAutoLogin")->isChecked());
  EXPECT_TRUE(RunEventsUntil([&] { return !timer->isActive(); }));
  EXPECT_FALSE(dialog.LoginRunning());  // a login begins inside the timer's call
  EXPECT_EQ(FFront.Count(kLoginPath), 0);
  EXPECT_TRUE(FMessages.empty());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(Edit(dialog, "EdtPsd")->text().isEmpty());
  EXPECT_EQ(FocusName(dialog), "EdtPsd");  // as without automatic login
}

TEST_F(LoginDialogTest, StartLoginUsesTheStoredAccountWhateverTheBoxAndFields) {
  StartSession(UserIni(kDemo, kDemoPwd, false));
  TFrmLogin dialog;
  dialog.SetAutoLogin(false);
  dialog.show();
  Type(dialog, "EdtName", "someone@else.example");
  Type(dialog, "EdtPsd", "wrong");
  dialog.StartLogin();
  EXPECT_TRUE(RunEventsUntil([&] { return !dialog.isVisible(); }));
  EXPECT_EQ(dialog.result(), mrLoginOk);
  EXPECT_EQ(ConfigManager().LoginInfo().UserName, kDemo);
  EXPECT_FALSE(ConfigManager().AutoLogin());  // the box was not touched
}

TEST_F(LoginDialogTest, StartLoginWhileALoginRunsWaitsForItsFailure) {
  StartSession(UserIni(kDemo, kDemoPwd, false));
  TFrmLogin dialog;
  dialog.show();
  FFront.HoldLogins();
  Type(dialog, "EdtName", Q(kDemo));
  Type(dialog, "EdtPsd", "wrong");
  Click(dialog, "BtnLogin");
  ASSERT_TRUE(dialog.LoginRunning());
  ASSERT_TRUE(RunEventsUntil([&] { return FFront.Count(kLoginPath) == 1; }));  // the request is out
  // A sibling logged in meanwhile, as the message window passes it on: the
  // shared file read again, then the dialog asked to log in.
  ConfigManager().ReReadLoginIni();
  dialog.StartLogin();
  QTimer* timer = dialog.findChild<QTimer*>("Timer2");
  EXPECT_TRUE(RunEventsUntil([&] { return !timer->isActive(); }));
  EXPECT_EQ(FFront.Count(kLoginPath), 1);  // never two at once
  FFront.Open();
  // The typed account fails; then the stored one is tried and succeeds.
  EXPECT_TRUE(RunEventsUntil([&] { return !dialog.isVisible(); }));
  EXPECT_EQ(dialog.result(), mrLoginOk);
  EXPECT_EQ(FFront.Count(kLoginPath), 2);
  EXPECT_EQ(FMessages, std::vector<QString>{"登录失败。请确认用户名与密码是否正确"});
  EXPECT_TRUE(ConfigManager().IsLogined());
}

TEST_F(LoginDialogTest, LoginThroughTheFieldsWithEnterAndTheBoxRemembered) {
  StartSession();
  TFrmLogin dialog;
  dialog.SetAutoLogin(false);
  dialog.show();
  EXPECT_EQ(FocusName(dialog), "EdtPsd");
  // Enter in an empty field does nothing.
  Edit(dialog, "EdtName")->setFocus();
  Enter(dialog, "EdtName");
  EXPECT_EQ(FocusName(dialog), "EdtName");
  Enter(dialog, "EdtPsd");
  EXPECT_FALSE(dialog.LoginRunning());

  QTest::mouseClick(dialog.findChild<QCheckBox*>("ChkAutoLogin"), Qt::LeftButton);  // stored at once
  EXPECT_FALSE(ConfigManager().AutoLogin());
  EXPECT_NE(UserFile().find("AutoLgoin=0"), std::string::npos);
  Type(dialog, "EdtName", Q(kDemo));
  Enter(dialog, "EdtName");
  EXPECT_EQ(FocusName(dialog), "EdtPsd");
  QTest::keyClicks(Edit(dialog, "EdtPsd"), Q(kDemoPwd));
  Enter(dialog, "EdtPsd");
  EXPECT_TRUE(dialog.LoginRunning());
  Enter(dialog, "EdtPsd");  // under the overlay: no second login
  EXPECT_TRUE(RunEventsUntil([&] { return !dialog.isVisible(); }));
  EXPECT_EQ(FFront.Count(kLoginPath), 1);
  EXPECT_EQ(dialog.result(), mrLoginOk);
  const TAccount account = ConfigManager().LoginInfo();
  EXPECT_EQ(account.UserName, kDemo);
  EXPECT_EQ(account.Pwd, TConfigManager::BaseEncode(kDemoPwd));
  EXPECT_FALSE(ConfigManager().AutoLogin());
  EXPECT_TRUE(FMessages.empty());
}

// The server accepts the account but the per-user file, from which the
// siblings read it, refuses it (a folder stands in its place, which stops
// root too): the login failed, and the dialog says so and stays.
TEST_F(LoginDialogTest, AnAccountTheUserFileRefusesIsAFailedLogin) {
  fs::create_directories(FDir.Path() + "/config/kestrin2.0/cfg.dat");
  StartSession();
  TFrmLogin dialog;
  dialog.SetAutoLogin(false);
  dialog.show();
  Type(dialog, "EdtName", Q(kDemo));
  Type(dialog, "EdtPsd", Q(kDemoPwd));
  Click(dialog, "BtnLogin");
  ASSERT_TRUE(RunEventsUntil([&] { return !dialog.LoginRunning(); }));
  EXPECT_EQ(FFront.Count(kLoginPath), 1);
  EXPECT_EQ(FMessages, std::vector<QString>{"登录失败。请确认用户名与密码是否正确"});
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), mrLoginOk);
  EXPECT_FALSE(ConfigManager().IsLogined());
  EXPECT_TRUE(fs::is_directory(FDir.Path() + "/config/kestrin2.0/cfg.dat"));
}

// The per-user file refuses the choice of the box: the program keeps the
// flag the file holds, and the box, in the same click, shows that flag
// again instead of the choice that was dropped; the handler runs once.
TEST_F(LoginDialogTest, AChoiceTheUserFileRefusesLeavesTheBoxAsItWas) {
  StartSession(UserIni(kDemo, kDemoPwd, true));
  TFrmLogin dialog;
  dialog.SetAutoLogin(false);
  dialog.show();
  auto* box = dialog.findChild<QCheckBox*>("ChkAutoLogin");
  ASSERT_TRUE(box->isChecked());
  std::atomic<int> refused{0};  // the login's worker writes too
  kestrin::platform::IniFile::SetWriteFailureForTesting([&](const std::string&) {
    ++refused;
    return true;
  });
  int toggles = 0;
  QObject::connect(box, &QCheckBox::toggled, [&] { ++toggles; });
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(ConfigManager().AutoLogin());
  EXPECT_EQ(refused.load(), 1);
  EXPECT_EQ(toggles, 1);  // the user's; the box's return to the kept flag signals nothing
  Screenshot(dialog, "auto_login_refused");
  // The same after a login through the button with the box unchecked.
  {
    const QSignalBlocker block(box);
    box->setChecked(false);
  }
  Type(dialog, "EdtName", Q(kDemo));
  Type(dialog, "EdtPsd", Q(kDemoPwd));
  Click(dialog, "BtnLogin");
  EXPECT_TRUE(box->isChecked());
  ASSERT_TRUE(RunEventsUntil([&] { return !dialog.LoginRunning(); }));
  kestrin::platform::IniFile::SetWriteFailureForTesting(nullptr);
  EXPECT_TRUE(ConfigManager().AutoLogin());
  EXPECT_NE(UserFile().find("AutoLgoin=1"), std::string::npos);
  EXPECT_EQ(toggles, 1);
}

TEST_F(LoginDialogTest, RegistrationThroughAllThreePages) {
  StartSession();
  TFrmLogin dialog;
  dialog.SetCountdownIntervalForTesting(3600 * 1000);
  dialog.show();
  const std::string account = "13812345678";
  Screenshot(dialog, "login_page0");
  Click(dialog, "BtnReg");
  EXPECT_EQ(dialog.TabIndex(), 1);
  Screenshot(dialog, "login_page1");
  EXPECT_EQ(LabelText(dialog, "Text1"), "注册账户");
  EXPECT_EQ(FocusName(dialog), "EdtReg");
  QTest::keyClicks(Edit(dialog, "EdtReg"), Q(account));
  Enter(dialog, "EdtReg");
  ASSERT_EQ(dialog.TabIndex(), 2);
  EXPECT_EQ(LabelText(dialog, "Text2"), "注册账户");
  EXPECT_EQ(Button(dialog, "BtnConfirm")->text(), "确认注册");
  EXPECT_EQ(Edit(dialog, "EdtRegName")->text(), Q(account));
  EXPECT_FALSE(Edit(dialog, "EdtRegName")->isEnabled());
  EXPECT_FALSE(Button(dialog, "BtnReCode")->isEnabled());
  EXPECT_TRUE(dialog.CountdownRunningForTesting());
  const std::optional<std::string> code = FFront.Api.CodeFor(account);
  ASSERT_TRUE(code);
  Screenshot(dialog, "login_page2");

  Type(dialog, "EdtRegCode", Q(*code));
  Enter(dialog, "EdtRegCode");
  EXPECT_EQ(FocusName(dialog), "EdtRegPwd");
  QTest::keyClicks(Edit(dialog, "EdtRegPwd"), "abc_1234");
  Enter(dialog, "EdtRegPwd");
  EXPECT_EQ(FocusName(dialog), "EdtRegPwd1");
  QTest::keyClicks(Edit(dialog, "EdtRegPwd1"), "abc_1234");
  Enter(dialog, "EdtRegPwd1");
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), mrLoginOk);
  EXPECT_TRUE(FMessages.empty());
  EXPECT_TRUE(ConfigManager().IsLogined());
  EXPECT_EQ(ConfigManager().LoginInfo().UserName, account);
  EXPECT_EQ(ConfigManager().LoginInfo().Pwd, TConfigManager::BaseEncode("abc_1234"));
  EXPECT_TRUE(FFront.Api.PetOf(account));
  EXPECT_FALSE(FFront.Api.CodeFor(account));  // used up
}

TEST_F(LoginDialogTest, PasswordResetThroughAllThreePages) {
  StartSession(UserIni(kDemo, kDemoPwd, true));
  TFrmLogin dialog;
  dialog.show();
  Click(dialog, "BtnForgetPwd");
  EXPECT_EQ(LabelText(dialog, "Text1"), "忘记密码");
  ToCodePage(dialog, "BtnForgetPwd", kDemo);
  EXPECT_EQ(LabelText(dialog, "Text2"), "忘记密码");
  EXPECT_EQ(Button(dialog, "BtnConfirm")->text(), "确认修改");
  Type(dialog, "EdtRegCode", Q(FFront.Api.CodeFor(kDemo).value_or("")));
  Type(dialog, "EdtRegPwd", "newpass9");
  Type(dialog, "EdtRegPwd1", "newpass9");
  Click(dialog, "BtnConfirm");
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), mrLoginOk);
  EXPECT_TRUE(FMessages.empty());
  EXPECT_EQ(ConfigManager().LoginInfo().Pwd, TConfigManager::BaseEncode("newpass9"));
  // The old password no longer opens the account.
  EXPECT_FALSE(ConfigManager().Login(kDemo, TConfigManager::BaseEncode(kDemoPwd), false));
}

TEST_F(LoginDialogTest, GoingBackToTheLoginPageEmptiesTheAccountField) {
  StartSession(UserIni(kDemo, kDemoPwd, false));
  TFrmLogin dialog;
  dialog.show();
  EXPECT_EQ(Edit(dialog, "EdtName")->text(), Q(kDemo));
  for (const char* back : {"BtnBack", "CornerButton3"}) {
    SCOPED_TRACE(back);
    Edit(dialog, "EdtName")->setText(Q(kDemo));
    if (std::string(back) == "BtnBack")
      Click(dialog, "BtnReg");
    else
      ToCodePage(dialog, "BtnReg", "13812345678");
    Click(dialog, back);
    EXPECT_EQ(dialog.TabIndex(), 0);
    EXPECT_TRUE(Edit(dialog, "EdtName")->text().isEmpty());
    EXPECT_EQ(FocusName(dialog), "EdtName");
  }
}

TEST_F(LoginDialogTest, PagesSlideInFromTheSideTheyLeadTo) {
  StartSession();
  TFrmLogin dialog;
  dialog.show();
  QWidget* login = dialog.findChild<QWidget*>("TabItem1");
  QWidget* account = dialog.findChild<QWidget*>("TabItem2");
  Click(dialog, "BtnReg");
  // Forward: the new page comes from the right, the old one leaves left.
  EXPECT_TRUE(account->isVisible());
  EXPECT_GT(account->x(), 0);
  EXPECT_TRUE(RunEventsUntil([&] { return !login->isVisible(); }));
  EXPECT_EQ(account->pos(), QPoint(0, 0));
  Click(dialog, "BtnBack");
  EXPECT_LT(login->x(), 0);  // back: from the left
  // A page change during a slide lands the first one at once.
  Click(dialog, "BtnForgetPwd");
  EXPECT_EQ(dialog.TabIndex(), 1);
  EXPECT_TRUE(RunEventsUntil([&] { return !login->isVisible(); }));
  EXPECT_EQ(account->pos(), QPoint(0, 0));
  EXPECT_EQ(LabelText(dialog, "Text1"), "忘记密码");
}

// One message of each failure, on a fresh dialog each; the dialog stays
// open on its page with the focus where the user fixes the input.
TEST_F(LoginDialogTest, EachFailureShowsItsMessage) {
  StartSession();
  struct Case {
    const char* what;
    std::function<void(LoginDialogTest&, TFrmLogin&)> steps;
    const char* message;
    int page;
    const char* focus;  // null: wherever the click left it
  };
  // Page 2 for aAccount, then the code (the right one unless given) and the
  // two passwords, then BtnConfirm.
  auto confirm = [](const char* aVia, std::string aAccount, std::optional<QString> aCode, QString aPwd,
                    QString aPwd1) {
    return [=](LoginDialogTest& aTest, TFrmLogin& aDialog) {
      ToCodePage(aDialog, aVia, aAccount);
      Type(aDialog, "EdtRegCode", aCode.value_or(Q(aTest.FFront.Api.CodeFor(aAccount).value_or(""))));
      Type(aDialog, "EdtRegPwd", aPwd);
      Type(aDialog, "EdtRegPwd1", aPwd1);
      Click(aDialog, "BtnConfirm");
    };
  };
  auto getCode = [](const char* aVia, QString aAccount) {
    return [=](LoginDialogTest&, TFrmLogin& aDialog) {
      Click(aDialog, aVia);
      Type(aDialog, "EdtReg", aAccount);
      Click(aDialog, "BtnGetCode");
    };
  };
  auto replyWith = [](std::string aPath, std::string aBody) {
    return [=](const std::string& aGot, const standin::Form& aForm) -> std::optional<std::string> {
      if (aGot == aPath && (aPath != kCodePath || aForm.count("code") == 0)) return aBody;
      return std::nullopt;
    };
  };
  const std::string newAccount = "new.user@kestrin.example";
  const Case cases[] = {
      {"login refused",
       [](LoginDialogTest&, TFrmLogin& aDialog) {
         Type(aDialog, "EdtName", Q(kDemo));
         Type(aDialog, "EdtPsd", "not-it");
         Click(aDialog, "BtnLogin");
         EXPECT_TRUE(RunEventsUntil([&] { return !aDialog.LoginRunning(); }));
         EXPECT_FALSE(aDialog.findChild<QWidget*>("LayLogining")->isVisible());
         EXPECT_TRUE(Edit(aDialog, "EdtPsd")->isEnabled());  // usable again for the next try
       },
       "登录失败。请确认用户名与密码是否正确", 0, nullptr},
      {"account blank", getCode("BtnReg", "   "), "请输入邮箱或手机号！", 1, "EdtReg"},
      {"not an address", getCode("BtnReg", "kestrin"), "您输入的不是邮箱或手机号，请重新输入！", 1, "EdtReg"},
      {"ten digits", getCode("BtnReg", "1381234567"), "您输入的不是邮箱或手机号，请重新输入！", 1, "EdtReg"},
      {"registering an account that exists", getCode("BtnReg", Q(kDemo)),
       "您输入的账户已存在，请直接登录或换帐号注册！", 1, "EdtReg"},
      {"resetting an account that does not exist", getCode("BtnForgetPwd", "nobody@kestrin.example"),
       "您输入的账户不存在，请直接登录或换帐号注册！", 1, "EdtReg"},
      {"code not sent",
       [&](LoginDialogTest& aTest, TFrmLogin& aDialog) {
         aTest.FFront.SetOverride(replyWith(kCodePath, R"({"code":"n"})"));
         getCode("BtnReg", "13812345678")(aTest, aDialog);
       },
       "发送验证码失败，请稍后再试！", 1, "EdtReg"},
      {"code blank", confirm("BtnReg", "13912345678", QString(" "), "abc12345", "abc12345"), "请输入验证码！", 2,
       "EdtRegCode"},
      {"code wrong", confirm("BtnReg", "13912345679", QString("12345x"), "abc12345", "abc12345"),
       "验证码错误，请重新输入！", 2, "EdtRegCode"},
      {"new password blank", confirm("BtnReg", "13912345670", std::nullopt, " ", "abc12345"), "新密码不能为空！",
       2, "EdtRegPwd"},
      {"repeated password blank", confirm("BtnReg", "13912345671", std::nullopt, "abc12345", ""),
       "重复新密码不能为空！", 2, "EdtRegPwd1"},
      {"passwords differ", confirm("BtnReg", "13912345672", std::nullopt, "abc12345", "abc12346"),
       "两次输入密码不同，请重新输入！", 2, "EdtRegPwd1"},
      // Trimmed they agree; untrimmed the first breaks the rule.
      {"password with a leading blank", confirm("BtnReg", "13912345673", std::nullopt, " abc12345", "abc12345"),
       "密码必须为6-16位字符，数字，字母！", 2, "EdtRegPwd"},
      {"password too short", confirm("BtnReg", "13912345674", std::nullopt, "abc12", "abc12"),
       "密码必须为6-16位字符，数字，字母！", 2, "EdtRegPwd"},
      {"registration refused",
       [&](LoginDialogTest& aTest, TFrmLogin& aDialog) {
         ToCodePage(aDialog, "BtnReg", newAccount);
         aTest.FFront.Api.AddAccount(newAccount, "meanwhile");  // someone was faster
         Type(aDialog, "EdtRegCode", Q(aTest.FFront.Api.CodeFor(newAccount).value_or("")));
         Type(aDialog, "EdtRegPwd", "abc12345");
         Type(aDialog, "EdtRegPwd1", "abc12345");
         Click(aDialog, "BtnConfirm");
       },
       "注册失败！原因：账号已存在", 2, nullptr},
      {"registration refused without a reason",
       [&](LoginDialogTest& aTest, TFrmLogin& aDialog) {
         aTest.FFront.SetOverride(replyWith("index.php/Home/Login/regAccount", R"({"success":false,"err":"  "})"));
         confirm("BtnReg", "13912345675", std::nullopt, "abc12345", "abc12345")(aTest, aDialog);
       },
       "注册失败！原因：未知", 2, nullptr},
      {"reset refused",
       [&](LoginDialogTest& aTest, TFrmLogin& aDialog) {
         aTest.FFront.SetOverride(
             replyWith("index.php/Home/Login/editAccountPWD", R"({"code":"n","errMsg":"密码太简单"})"));
         confirm("BtnForgetPwd", kDemo, std::nullopt, "abc12345", "abc12345")(aTest, aDialog);
       },
       "重置密码失败！原因：密码太简单", 2, nullptr},
      {"reset refused without a reason",
       [&](LoginDialogTest& aTest, TFrmLogin& aDialog) {
         aTest.FFront.SetOverride(replyWith("index.php/Home/Login/editAccountPWD", R"({"code":"n"})"));
         confirm("BtnForgetPwd", kDemo, std::nullopt, "abc12345", "abc12345")(aTest, aDialog);
       },
       "重置密码失败！原因：未知", 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FMessages.clear();
    FFront.SetOverride(nullptr);
    TFrmLogin dialog;
    dialog.show();
    c.steps(*this, dialog);
    EXPECT_EQ(FMessages, std::vector<QString>{QString::fromUtf8(c.message)});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.TabIndex(), c.page);
    if (c.focus) {
      EXPECT_EQ(FocusName(dialog), c.focus);
    }
  }
  EXPECT_FALSE(ConfigManager().IsLogined());
}

TEST_F(LoginDialogTest, TheCountdownRunsAHundredSecondsAndTheResendSendsANewCode) {
  StartSession();
  TFrmLogin dialog;
  dialog.SetCountdownIntervalForTesting(3600 * 1000);  // ticked by hand
  dialog.show();
  const std::string account = "13712345678";
  ToCodePage(dialog, "BtnReg", account);
  QPushButton* reCode = Button(dialog, "BtnReCode");
  EXPECT_EQ(reCode->text(), "100S后获取");
  EXPECT_FALSE(reCode->isEnabled());
  for (int second = 1; second <= 100; ++second) {
    dialog.TickCountdownForTesting();
    ASSERT_EQ(reCode->text(), QStringLiteral("%1秒后重新获取").arg(100 - second));
    ASSERT_EQ(reCode->isEnabled(), second == 100) << second;
  }
  EXPECT_FALSE(dialog.CountdownRunningForTesting());

  // The resend asks for a new code for the account shown and counts again.
  EXPECT_EQ(FFront.Count(kCodePath), 1);
  QTest::mouseClick(reCode, Qt::LeftButton);
  EXPECT_EQ(FFront.Count(kCodePath), 2);
  EXPECT_FALSE(reCode->isEnabled());
  EXPECT_TRUE(dialog.CountdownRunningForTesting());
  dialog.TickCountdownForTesting();
  EXPECT_EQ(reCode->text(), "99秒后重新获取");
  for (int i = 0; i < 99; ++i) dialog.TickCountdownForTesting();
  EXPECT_TRUE(reCode->isEnabled());

  // A resend the web API refuses: the message, and the button stays usable.
  FFront.SetOverride([](const std::string& aPath, const standin::Form&) -> std::optional<std::string> {
    if (aPath == kCodePath) return R"({"code":"n"})";
    return std::nullopt;
  });
  QTest::mouseClick(reCode, Qt::LeftButton);
  EXPECT_EQ(FMessages, std::vector<QString>{"发送验证码失败，请稍后再试！"});
  EXPECT_TRUE(reCode->isEnabled());
  EXPECT_FALSE(dialog.CountdownRunningForTesting());
  FFront.SetOverride(nullptr);

  // A new send from page 1 while the button is usable restarts the count
  // without disabling it.
  Click(dialog, "CornerButton3");
  ToCodePage(dialog, "BtnReg", account);
  EXPECT_TRUE(dialog.CountdownRunningForTesting());
  dialog.TickCountdownForTesting();
  EXPECT_EQ(reCode->text(), "99秒后重新获取");
  EXPECT_TRUE(reCode->isEnabled());
}

TEST_F(LoginDialogTest, ClosingWhileALoginRunsLeavesTheDialogAlone) {
  StartSession();
  struct Case {
    const char* what;
    const char* pwd;  // right: the completion would close with OK; wrong: it would show a message
    bool deleteDialog;
  };
  const Case cases[] = {{"closed, kept", "kestrin2", false}, {"closed and freed", "wrong", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FFront.HoldLogins();
    const int before = TFrmLogin::LoginCompletionsForTesting();
    const int workers = TProgressThread::LiveWorkers();
    auto* dialog = new TFrmLogin;
    dialog->show();
    Type(*dialog, "EdtName", Q(kDemo));
    Type(*dialog, "EdtPsd", c.pwd);
    Click(*dialog, "BtnLogin");
    ASSERT_TRUE(dialog->LoginRunning());
    Click(*dialog, "BtnClose");  // above the overlay
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), mrLoginClose);
    if (c.deleteDialog) delete dialog;
    FFront.Open();
    // The worker ends once its completion has run or been dropped.
    EXPECT_TRUE(RunEventsUntil([&] { return TProgressThread::LiveWorkers() == workers; }));
    EXPECT_EQ(TFrmLogin::LoginCompletionsForTesting(), before + (c.deleteDialog ? 0 : 1));
    EXPECT_TRUE(FMessages.empty());
    if (!c.deleteDialog) {
      EXPECT_EQ(dialog->result(), mrLoginClose);
      EXPECT_FALSE(dialog->isVisible());
      delete dialog;
    }
  }
}

// Without a compositor the see-through shadow round the panel shows black:
// the dialog is then opaque with a thin edge, the panel as large as before.
TEST_F(LoginDialogTest, FrameHasItsShadowOnlyWhereACompositorShowsIt) {
  StartSession();
  struct Case {
    bool composited;
    QSize size;
    QRect panel, overlay;
    const char* shot;
  };
  const Case cases[] = {
      {true, {370, 510}, {5, 5, 360, 500}, {5, 115, 360, 390}, "login_composited"},
      {false, {362, 502}, {1, 1, 360, 500}, {1, 111, 360, 390}, "login_plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    uUiFrameless::SetCompositedForTesting(c.composited);
    TFrmLogin dialog;
    dialog.show();
    EXPECT_EQ(dialog.size(), c.size);
    EXPECT_EQ(dialog.findChild<QWidget*>("Rectangle1")->geometry(), c.panel);
    EXPECT_EQ(dialog.findChild<QWidget*>("LayLogining")->geometry(), c.overlay);
    EXPECT_EQ(dialog.testAttribute(Qt::WA_TranslucentBackground), c.composited);
    const QImage image = dialog.grab().toImage();
    const QColor corner = image.pixelColor(0, 0);
    const QColor panelCorner = image.pixelColor(c.panel.topLeft());
    if (c.composited) {
      EXPECT_LT(corner.alpha(), 255) << "the shadow lets the desktop through";
    } else {
      EXPECT_EQ(corner.alpha(), 255);
      EXPECT_GT(corner.lightness(), 150) << "a light edge, never black";
      EXPECT_EQ(panelCorner, QColor(Qt::white)) << "square corners: nothing see-through";
    }
    Screenshot(dialog, c.shot);
  }
  uUiFrameless::SetCompositedForTesting(std::nullopt);
}

// Offscreen refuses system moves, as do X servers without a window
// manager: the dialog then follows the mouse itself.
TEST_F(LoginDialogTest, DraggingMovesTheDialogWhereTheSystemMoveIsRefused) {
  StartSession();
  TFrmLogin dialog;
  dialog.show();
  dialog.move(100, 80);
  for (const char* handle : {"Layout1", "TabItem1"}) {
    SCOPED_TRACE(handle);
    auto* part = dialog.findChild<QWidget*>(handle);
    ASSERT_NE(part, nullptr);
    const QPoint before = dialog.pos();
    const QPoint start(10, part->height() / 2);  // no field or button there
    ASSERT_EQ(part->childAt(start), nullptr);
    QTest::mousePress(part, Qt::LeftButton, {}, start);
    QTest::mouseMove(part, start + QPoint(30, 20));
    QTest::mouseRelease(part, Qt::LeftButton, {}, start + QPoint(30, 20));
    EXPECT_EQ(dialog.pos(), before + QPoint(30, 20));
    // Once let go, moving the mouse moves nothing.
    QTest::mouseMove(part, start);
    EXPECT_EQ(dialog.pos(), before + QPoint(30, 20));
  }
}

// Closing the dialog ends the program while its login waits for the
// server; the reply, a success, comes after the tear-down: nothing is
// written and no sibling hears of a login.
TEST_F(LoginDialogTest, ALoginAnsweredAfterTheTearDownWritesNothingAndTellsNoSibling) {
  standin::SiblingWindow lateron(LATERON_WINDOW_TITLE);
  ASSERT_TRUE(lateron.Listening()) << lateron.Error();
  StartSession(UserIni("old@kestrin.example", "oldpwd1", false));
  FFront.HoldLogins();
  const int workers = TProgressThread::LiveWorkers();
  auto* dialog = new TFrmLogin;
  dialog->show();
  Type(*dialog, "EdtName", Q(kDemo));
  Type(*dialog, "EdtPsd", Q(kDemoPwd));
  Click(*dialog, "BtnLogin");
  const std::string before = UserFile();  // the box's state is written by the click
  ASSERT_TRUE(RunEventsUntil([&] { return FFront.Count(kLoginPath) == 1; }));
  Click(*dialog, "BtnClose");
  delete dialog;
  StopSession();  // returns while the reply is held
  EXPECT_EQ(FFront.Count(kLoginPath), 1);
  FFront.Open();
  EXPECT_TRUE(RunEventsUntil([&] { return TProgressThread::LiveWorkers() == workers; }));
  EXPECT_FALSE(RunEventsUntil([&] { return !lateron.Messages().empty(); }, 300));
  EXPECT_EQ(UserFile(), before);
  EXPECT_TRUE(FMessages.empty());
}

TEST_F(LoginDialogTest, EscapeClosesWithThePlatformsCancel) {
  StartSession();
  TFrmLogin dialog;
  QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

}  // namespace
