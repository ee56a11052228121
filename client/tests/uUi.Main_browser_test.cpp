// The main window and the message window as a user and the sibling programs
// meet them: the application's windows in this process, the real browser
// engine loading the in-process stand-in's pages, the login dialog driven
// through its fields and buttons, message boxes and file dialogs answered
// through the dialog hooks, window messages over the real endpoints.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "ConfigTestFixture.h"
#include "TestSupport.h"
#include "dialogs/Dialogs.h"
#include "local_http_server.h"
#include "rtl/Exception.h"
#include "rtl/CommandLine.h"
#include "siblings.h"
#include "uBiz.Pages.h"
#include "uUi.Frameless.h"
#include "uUi.Login.h"
#include "uUi.Main.h"
#include "uUi.Setting.h"
#include "uUi.WebBrowser.h"
#include "uVclMessage.h"
#include "winmsg/WindowMessages.h"

using namespace testsupport;
using kestrin::platform::SetCommandLine;
using kestrin::platform::WindowMessage;

namespace {

// Offscreen, a 1920 x 1080 screen: room for the window, maximised or not.
const bool kBigScreen = [] {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::string(platform) == "offscreen")
    ::setenv("QT_QPA_PLATFORM", "offscreen:configfile=" KESTRIN_TEST_DATA "/offscreen_screen.json", 1);
  return true;
}();

constexpr const char* kSecondName = "second@kestrin.example";
constexpr const char* kSecondPassword = "kestrin3";

// The one open login dialog, or null.
TFrmLogin* OpenLoginDialog() {
  TFrmLogin* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<TFrmLogin*>(w); d && d->isVisible()) found = d;
  return found;
}

int OpenLoginDialogs() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<TFrmLogin*>(w); d && d->isVisible()) ++n;
  return n;
}

class MainWindowTest : public configtest::ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    FApi.AddAccount(kSecondName, kSecondPassword);
    WriteProgramCfg("[Server]\nUrl=" + FUrl + "\nSupportUrl=" + FUrl + "\nWebHost=" + FUrl +
                    "\n[LogServer]\nKestrin=" + FUrl + "\nDelvor=" + FUrl + "api/statistics/common\n");
    SetCommandLine({"Start"});
    kestrin::platform::DialogHooksForTesting hooks;
    hooks.message = [this](const QString& aText) { FMessages.push_back(aText.toStdString()); };
    hooks.save = [this](const QString& aSuggested) {
      FSaveOffers.push_back(aSuggested.toStdString());
      return QString::fromStdString(FSaveAnswer);
    };
    hooks.open = [](const QString&) { return QString(); };
    kestrin::platform::SetDialogHooksForTesting(hooks);
    Start();
  }

  void TearDown() override {
    FDriver.reset();
    FForm2.reset();
    FMain.reset();
    TFrmWebBrowser::FreeOpenForms();
    kestrin::platform::SetDialogHooksForTesting({});
    SetCommandLine({"Start"});
    ConfigFixture::TearDown();
  }

  // Makes the windows the way start-up does: the message window first, then
  // the main window, shown.
  void MakeWindows() {
    FForm2 = std::make_unique<TForm2>();
    ASSERT_TRUE(FForm2->Listening());
    FMain = std::make_unique<TFrmMain>();
  }

  // Whenever a login dialog shows up, aAct runs on it once (from inside its
  // modal loop). A dialog still open after 30 s is closed so that no test
  // can hang in it.
  void OnLoginDialog(std::function<void(TFrmLogin*)> aAct) {
    FDriver = std::make_unique<QTimer>();
    FDriver->setInterval(10);
    auto acted = std::make_shared<QPointer<TFrmLogin>>();
    auto since = std::make_shared<QElapsedTimer>();
    QObject::connect(FDriver.get(), &QTimer::timeout, [this, aAct, acted, since] {
      TFrmLogin* dialog = OpenLoginDialog();
      if (!dialog) return;
      if (*acted != dialog) {
        *acted = dialog;
        ++FDialogsSeen;
        FMainVisibleAtDialog = FMain && FMain->isVisible();
        since->start();
        if (aAct) aAct(dialog);
      } else if (since->elapsed() > 30000) {
        dialog->reject();
      }
    });
    FDriver->start();
  }

  // Types the account into the dialog and presses its login button.
  static void TypeLogin(TFrmLogin* aDialog, const std::string& aName, const std::string& aPassword) {
    auto* name = aDialog->findChild<QLineEdit*>("EdtName");
    auto* password = aDialog->findChild<QLineEdit*>("EdtPsd");
    ASSERT_TRUE(name && password);
    name->clear();
    QTest::keyClicks(name, QString::fromStdString(aName));
    password->clear();
    QTest::keyClicks(password, QString::fromStdString(aPassword));
    QTest::mouseClick(aDialog->findChild<QAbstractButton*>("BtnLogin"), Qt::LeftButton);
  }

  void LogInThroughDialog(const std::string& aName, const std::string& aPassword) {
    OnLoginDialog([aName, aPassword](TFrmLogin* d) { TypeLogin(d, aName, aPassword); });
  }

  QWebEngineView* Web() const { return FMain->findChild<QWebEngineView*>("Web"); }
  QWebEngineView* WebHint() const { return FMain->findChild<QWebEngineView*>("WebHint"); }
  template <class T = QAbstractButton>
  T* Find(const char* aName) const {
    return FMain->findChild<T*>(aName);
  }

  // The address aView shows, as it went to the server.
  static std::string Address(QWebEngineView* aView) {
    return aView->url().toString(QUrl::FullyEncoded).toStdString();
  }
  // The text of the page aView shows, once it shows an address that begins
  // with aUrl and its text holds aNeedle; what it shows otherwise when that
  // does not happen in time.
  static std::string PageText(QWebEngineView* aView, const std::string& aUrl, const std::string& aNeedle) {
    std::string text;
    RunEventsUntil([&] {
      if (Address(aView).rfind(aUrl, 0) != 0 || aView->page()->isLoading()) return false;
      bool done = false;
      aView->page()->toPlainText([&](const QString& t) {
        text = t.toStdString();
        done = true;
      });
      RunEventsUntil([&] { return done; }, 2000);
      return text.find(aNeedle) != std::string::npos;
    });
    return Address(aView) + "\n" + text;
  }
  static bool PageShows(QWebEngineView* aView, const std::string& aUrl, const std::string& aNeedle) {
    const std::string text = PageText(aView, aUrl, aNeedle);
    const bool ok = text.rfind(aUrl, 0) == 0 && text.find(aNeedle, text.find('\n')) != std::string::npos;
    if (!ok) ADD_FAILURE() << "expected " << aUrl << " showing \"" << aNeedle << "\", got:\n" << text;
    return ok;
  }

  std::string TabUrl(const std::string& aPath) {
    return FUrl + aPath + "utag=" + pages::EncodeQueryValue(Config().LoginInfo().Tag) + "&from=client";
  }

  std::vector<std::string> EventTypes() const {
    std::vector<std::string> out;
    for (const auto& r : KestrinRecords()) out.push_back(r.substr(0, r.find('|')));
    return out;
  }
  int CountEvent(const std::string& aType) const {
    auto v = EventTypes();
    return static_cast<int>(std::count(v.begin(), v.end(), aType));
  }
  bool WaitEvent(const std::string& aType, int aCount = 1) {
    return RunEventsUntil([&] { return CountEvent(aType) >= aCount; });
  }

  // Shows the main window and logs in through the dialog; true when the
  // window is shown and logged in.
  bool StartAndLogIn(const std::string& aName = kName, const std::string& aPassword = kPassword) {
    MakeWindows();
    LogInThroughDialog(aName, aPassword);
    FMain->show();
    return RunEventsUntil([&] { return FMain->isVisible() && FMain->Login() && OpenLoginDialogs() == 0; }, 30000);
  }

  std::unique_ptr<TForm2> FForm2;
  std::unique_ptr<TFrmMain> FMain;
  std::unique_ptr<QTimer> FDriver;
  std::vector<std::string> FMessages;
  std::vector<std::string> FSaveOffers;
  std::string FSaveAnswer;
  // With $KESTRIN_SCREENSHOTS set, the main window as it looks now, saved
  // there as <aName>.png.
  void Screenshot(const char* aName) {
    const char* dir = std::getenv("KESTRIN_SCREENSHOTS");
    if (!dir) return;
    QTest::qWait(300);  // the page painted
    FMain->grab().save(QStringLiteral("%1/%2.png").arg(QString::fromLocal8Bit(dir), QLatin1String(aName)));
  }

  int FDialogsSeen = 0;
  bool FMainVisibleAtDialog = false;
};

TEST_F(MainWindowTest, LogsInThroughTheDialogAndShowsTheStartTabsPage) {
  SetCommandLine({"Start", "1"});
  MakeWindows();
  EXPECT_FALSE(FMain->isVisible());
  LogInThroughDialog(kName, kPassword);
  FMain->show();
  ASSERT_TRUE(RunEventsUntil([&] { return FMain->isVisible(); }, 30000));
  // Hidden until the login had succeeded.
  EXPECT_EQ(FDialogsSeen, 1);
  EXPECT_FALSE(FMainVisibleAtDialog);
  EXPECT_TRUE(Config().IsLogined());
  EXPECT_TRUE(Find("BtnCorpus")->isChecked());
  EXPECT_TRUE(Find("BtnUnLogin")->isVisible());
  EXPECT_EQ(Find<QLabel>("TxtBrains")->text(), "0");
  // Found by its caption; the desktop shows the application's title.
  EXPECT_TRUE(kestrin::platform::FindWindowByCaption(MAIN_WINDOW_TITLE));
  EXPECT_EQ(FMain->windowTitle(), QApplication::applicationDisplayName());
  EXPECT_NE(FMain->windowTitle(), MAIN_WINDOW_TITLE);

  const std::string tag = Config().LoginInfo().Tag;
  ASSERT_FALSE(tag.empty());
  const std::string text = PageText(Web(), TabUrl("Ks/Index/sentence?"), "utag: " + tag);
  EXPECT_NE(text.find("语料"), std::string::npos) << text;
  EXPECT_NE(text.find("utag: " + tag), std::string::npos) << text;
  EXPECT_NE(text.find("已登录"), std::string::npos) << text;  // the stand-in knows the session
  EXPECT_NE(text.find("from: client"), std::string::npos) << text;
  EXPECT_TRUE(WaitEvent("chg_study_sentence"));
  EXPECT_TRUE(WaitEvent("login_main_ok"));
  EXPECT_EQ(CountEvent("start_main"), 1);
  // The corpus tab has help and, with hints on, the hint panel.
  EXPECT_TRUE(Find("BtnHelp")->isVisible());
  EXPECT_EQ(Find("BtnHelp")->text(), "语料怎么用？");
  EXPECT_FALSE(Find("BtnImport")->isVisible());
  EXPECT_TRUE(PageShows(WebHint(), FUrl + "client/html/corpus.html", "语料提示"));
  Screenshot("main_corpus_hint");
  QTest::mouseClick(Find("BtnIKnow"), Qt::LeftButton);
  Screenshot("main_corpus");
}

TEST_F(MainWindowTest, StartArgumentChoosesTheTab) {
  // The start argument knows 0 to 2 only.
  SetCommandLine({"Start", "2"});
  ASSERT_TRUE(StartAndLogIn());
  EXPECT_EQ(FMain->CheckedTab(), pages::kTabHistory);
  EXPECT_TRUE(PageShows(Web(), TabUrl("index.php/Home/attachList?"), "历史文档"));
  EXPECT_TRUE(Find("BtnImport")->isVisible());
  EXPECT_EQ(Find("BtnImport")->text(), "批量导入历史稿件");
}

TEST_F(MainWindowTest, TabSwitchesLoadTheirPagesAndSendTheirEvents) {
  ASSERT_TRUE(StartAndLogIn());
  EXPECT_EQ(FMain->CheckedTab(), pages::kTabTranslation);  // no argument
  EXPECT_TRUE(PageShows(Web(), TabUrl("Home/Task/taskList?"), "在线翻译任务"));
  EXPECT_FALSE(Find("BtnHelp")->isVisible());
  EXPECT_TRUE(WaitEvent("chg_zel "));

  struct Case {
    const char* button;
    std::string url;
    const char* title;
    const char* event;
    bool help;
  };
  const Case cases[] = {
      {"BtnTerm", TabUrl("Ks/Index/term?"), "术语", "chg_study_term", true},
      {"BtnHistory", TabUrl("index.php/Home/attachList?"), "历史文档", "chg_study_doc", true},
      {"BtnKestrin", FUrl + "client/index.html", "输入法", "chg_ime", false},
      {"BtnCorpus", TabUrl("Ks/Index/sentence?"), "语料", "chg_study_sentence", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    QTest::mouseClick(Find(c.button), Qt::LeftButton);
    EXPECT_TRUE(Find(c.button)->isChecked());
    EXPECT_TRUE(PageShows(Web(), c.url, c.title));
    EXPECT_TRUE(WaitEvent(c.event));
    EXPECT_EQ(Find("BtnHelp")->isVisible(), c.help);
    EXPECT_EQ(Find<QWidget>("ReHintPanel")->isVisible(), c.help);
  }
  // Only the checked tab shows its selected icon.
  const QImage selected = QIcon(":/main/tab_corpus_selected.svg").pixmap(24).toImage();
  EXPECT_EQ(Find("BtnCorpus")->icon().pixmap(24).toImage(), selected);
  EXPECT_EQ(Find("BtnTerm")->icon().pixmap(24).toImage(),
            QIcon(":/main/tab_term_normal.svg").pixmap(24).toImage());
  // A checked tab clicked again loads nothing new and sends nothing.
  const std::size_t before = KestrinRecords().size();
  QTest::mouseClick(Find("BtnCorpus"), Qt::LeftButton);
  EXPECT_TRUE(Find("BtnCorpus")->isChecked());
  EXPECT_EQ(KestrinRecords().size(), before);
}

TEST_F(MainWindowTest, HintPanelFollowsTheSettingAndTheHelpButton) {
  SetCommandLine({"Start", "0"});
  ASSERT_TRUE(StartAndLogIn());
  auto* hint = Find<QWidget>("ReHintPanel");
  auto* dontShow = Find<QCheckBox>("ChkIsShow");
  EXPECT_TRUE(hint->isVisible());
  EXPECT_FALSE(dontShow->isChecked());
  EXPECT_TRUE(PageShows(WebHint(), FUrl + "client/html/term.html", "术语提示"));

  QTest::mouseClick(Find("BtnIKnow"), Qt::LeftButton);
  EXPECT_FALSE(hint->isVisible());
  // "Do not show again" is stored at once in the per-user file.
  dontShow->setChecked(true);
  EXPECT_FALSE(Config().ShowHint());
  EXPECT_EQ(UserIni().ReadString("userinfo", "ShowHint", "?"), "0");

  QTest::mouseClick(Find("BtnHistory"), Qt::LeftButton);
  EXPECT_TRUE(Find("BtnHelp")->isVisible());
  EXPECT_FALSE(hint->isVisible());
  EXPECT_TRUE(dontShow->isChecked());
  // The help button opens the panel whatever the setting says.
  QTest::mouseClick(Find("BtnHelp"), Qt::LeftButton);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_TRUE(PageShows(WebHint(), FUrl + "client/html/history.html", "历史文档提示"));
  EXPECT_TRUE(WaitEvent("click_how_doc"));
  // Tabs 3 and 4 hide help, hint and import.
  QTest::mouseClick(Find("BtnKestrin"), Qt::LeftButton);
  EXPECT_FALSE(Find("BtnHelp")->isVisible());
  EXPECT_FALSE(hint->isVisible());
  EXPECT_FALSE(Find("BtnImport")->isVisible());
  // Back on: the next switch to a help tab shows the panel again.
  QTest::mouseClick(Find("BtnTerm"), Qt::LeftButton);
  dontShow->setChecked(false);
  EXPECT_TRUE(Config().ShowHint());
  QTest::mouseClick(Find("BtnCorpus"), Qt::LeftButton);
  EXPECT_TRUE(hint->isVisible());
}

// "Do not show again" refused by the per-user file: the program keeps the
// setting the file holds, and the box shows it again in the same click,
// without the handler running a second time.
TEST_F(MainWindowTest, AHintChoiceTheUserFileRefusesLeavesTheBoxAsItWas) {
  SetCommandLine({"Start", "0"});
  ASSERT_TRUE(StartAndLogIn());
  auto* dontShow = Find<QCheckBox>("ChkIsShow");
  ASSERT_TRUE(dontShow->isVisible());
  ASSERT_FALSE(dontShow->isChecked());
  int refused = 0;
  kestrin::platform::IniFile::SetWriteFailureForTesting([&](const std::string&) {
    ++refused;
    return true;
  });
  int toggles = 0;
  QObject::connect(dontShow, &QCheckBox::toggled, [&] { ++toggles; });
  QTest::mouseClick(dontShow, Qt::LeftButton);
  kestrin::platform::IniFile::SetWriteFailureForTesting(nullptr);
  EXPECT_FALSE(dontShow->isChecked());
  EXPECT_TRUE(Config().ShowHint());
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(toggles, 1);
  Screenshot("main_hint_refused");
  // The next tab with a hint shows it, as the setting says.
  QTest::mouseClick(Find("BtnHistory"), Qt::LeftButton);
  EXPECT_TRUE(Find<QWidget>("ReHintPanel")->isVisible());
  EXPECT_FALSE(dontShow->isChecked());
}

TEST_F(MainWindowTest, LogOutAndANewLoginAsAnotherUserLoadTheStartPageAnew) {
  ASSERT_TRUE(StartAndLogIn());
  const std::string firstTag = Config().LoginInfo().Tag;
  EXPECT_TRUE(PageShows(Web(), TabUrl("Home/Task/taskList?"), "utag: " + firstTag));
  ASSERT_TRUE(FApi.IsSession(firstTag));
  // A pop-up browser window is freed by the log-out.
  ASSERT_TRUE(TFrmWebBrowser::DoShowUrl(QString::fromStdString(FUrl + "Ks/Index/term?x=1"), nullptr, false));
  ASSERT_EQ(TFrmWebBrowser::OpenForms().size(), 1u);

  standin::SiblingWindow lateron(standin::kLateronCaption);
  standin::SiblingWindow ime(standin::kImeCaption);
  ASSERT_TRUE(lateron.Listening() && ime.Listening());
  bool hiddenWhileAsking = false;
  OnLoginDialog([&](TFrmLogin* d) {
    hiddenWhileAsking = !FMain->isVisible();
    // No automatic login after a log-out: the password box is empty.
    EXPECT_TRUE(d->findChild<QLineEdit*>("EdtPsd")->text().isEmpty());
    // As a person would: the log-out page has ended the session by the time
    // the next account is typed.
    EXPECT_TRUE(RunEventsUntil([&] { return !FApi.IsSession(firstTag); }));
    // Once the log-out page has loaded, Web shows a blank page.
    EXPECT_TRUE(RunEventsUntil([&] { return Web()->url() == QUrl("about:blank") && !Web()->page()->isLoading(); }));
    TypeLogin(d, kSecondName, kSecondPassword);
  });
  QTest::mouseClick(Find("BtnUnLogin"), Qt::LeftButton);
  ASSERT_TRUE(RunEventsUntil([&] { return FMain->isVisible() && Config().LoginInfo().UserName == kSecondName; }, 30000));
  EXPECT_TRUE(hiddenWhileAsking);
  EXPECT_TRUE(TFrmWebBrowser::OpenForms().empty());
  // The siblings heard of the log-out, then of the new login.
  EXPECT_TRUE(RunEventsUntil([&] { return lateron.Messages().size() >= 2 && ime.Messages().size() >= 2; }));
  EXPECT_EQ(lateron.Messages(), (std::vector<std::string>{"1130 1 0", "1130 0 0"}));
  EXPECT_EQ(ime.Messages(), (std::vector<std::string>{"1482 18 18", "1482 17 17"}));
  // The log-out page ended the first session at the stand-in.
  EXPECT_FALSE(FApi.IsSession(firstTag));
  const std::string secondTag = Config().LoginInfo().Tag;
  EXPECT_NE(secondTag, firstTag);
  EXPECT_EQ(FMain->CheckedTab(), pages::kTabTranslation);
  const std::string text = PageText(Web(), TabUrl("Home/Task/taskList?"), "utag: " + secondTag);
  EXPECT_NE(text.find("utag: " + secondTag), std::string::npos) << text;
  EXPECT_NE(text.find("已登录"), std::string::npos) << text;
  EXPECT_TRUE(WaitEvent("chg_zel ", 2));
  EXPECT_TRUE(WaitEvent("login_main_ok", 2));
}

TEST_F(MainWindowTest, ALoginRightAfterTheLogOutKeepsTheNewStartPage) {
  ASSERT_TRUE(StartAndLogIn());
  ASSERT_TRUE(PageShows(Web(), TabUrl("Home/Task/taskList?"), "在线翻译任务"));
  // Logged in again before the log-out page has ended: the blank page that
  // follows the log-out page must not replace the new start page.
  std::vector<QString> loaded;
  QObject::connect(Web(), &QWebEngineView::loadFinished, [&](bool) { loaded.push_back(Web()->url().toString()); });
  OnLoginDialog([](TFrmLogin* d) { TypeLogin(d, kSecondName, kSecondPassword); });
  QTest::mouseClick(Find("BtnUnLogin"), Qt::LeftButton);
  ASSERT_TRUE(RunEventsUntil([&] { return FMain->isVisible() && Config().LoginInfo().UserName == kSecondName; }, 30000));
  const std::string start = TabUrl("Home/Task/taskList?");
  ASSERT_TRUE(PageShows(Web(), start, "utag: " + Config().LoginInfo().Tag));
  // Every load asked for so far has ended once the start page has.
  EXPECT_TRUE(RunEventsUntil([&] { return !loaded.empty() && loaded.back().toStdString() == start; }));
  EXPECT_EQ(Web()->url().toString().toStdString(), start);
  for (const QString& url : loaded) EXPECT_NE(url, "about:blank");
}

TEST_F(MainWindowTest, AStoppedLogOutPageIsNotTakenForItsEnd) {
  ASSERT_TRUE(StartAndLogIn());
  ASSERT_TRUE(PageShows(Web(), TabUrl("Home/Task/taskList?"), "在线翻译任务"));
  // The log-out page is stopped as soon as it starts: its load ends, but
  // not successfully, so no blank page follows it.
  const std::string logout = TabUrl("index.php/Home/Login/logout?");
  std::vector<std::pair<std::string, QWebEngineLoadingInfo::LoadStatus>> loads;
  QObject::connect(Web()->page(), &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo& aInfo) {
    loads.emplace_back(aInfo.url().toString().toStdString(), aInfo.status());
    if (aInfo.status() == QWebEngineLoadingInfo::LoadStartedStatus && loads.back().first == logout)
      Web()->stop();
  });
  bool stopped = false;
  OnLoginDialog([&](TFrmLogin* d) {
    stopped = RunEventsUntil([&] {
      return std::find(loads.begin(), loads.end(), std::pair{logout, QWebEngineLoadingInfo::LoadStoppedStatus}) !=
             loads.end();
    });
    QTest::qWait(300);  // a blank page asked for would have started by now
    TypeLogin(d, kSecondName, kSecondPassword);
  });
  QTest::mouseClick(Find("BtnUnLogin"), Qt::LeftButton);
  ASSERT_TRUE(RunEventsUntil([&] { return FMain->isVisible() && Config().LoginInfo().UserName == kSecondName; }, 30000));
  EXPECT_TRUE(PageShows(Web(), TabUrl("Home/Task/taskList?"), "utag: " + Config().LoginInfo().Tag));
  std::string seen;
  for (const auto& [url, status] : loads) seen += std::to_string(status) + " " + url + "\n";
  EXPECT_TRUE(stopped) << seen;
  for (const auto& load : loads) EXPECT_NE(load.first, "about:blank") << seen;
}

TEST_F(MainWindowTest, TheDebugLogHoldsNoSessionTagOrTermToken) {
  TempDir logDir;
  // Logging as scripts/run turns it on, to files; off again however the test ends.
  struct TLogging {
    explicit TLogging(const std::string& aDir) : Dir(aDir) { uLogDetail::Apply({ltmFile, lolDebug}, Dir); }
    ~TLogging() { uLogDetail::Apply({ltmNull, lolDebug}, Dir); }
    std::string Dir;
  };
  auto logging = std::make_unique<TLogging>(logDir.Path());
  ASSERT_TRUE(StartAndLogIn());
  const TAccount account = Config().LoginInfo();
  ASSERT_FALSE(account.Tag.empty());
  ASSERT_FALSE(account.TermToken.empty());
  ASSERT_TRUE(PageShows(Web(), TabUrl("Home/Task/taskList?"), "utag: " + account.Tag));
  QTest::mouseClick(Find("BtnTerm"), Qt::LeftButton);
  ASSERT_TRUE(PageShows(Web(), TabUrl("Ks/Index/term?"), "utag: " + account.Tag));
  EXPECT_TRUE(WaitEvent("chg_study_term"));
  logging.reset();  // the files written out and closed

  std::string all;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(logDir.Path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    SCOPED_TRACE(entry.path().string());
    for (const std::string& secret : {account.Tag, pages::EncodeQueryValue(account.Tag), account.TermToken})
      EXPECT_EQ(content.find(secret), std::string::npos) << secret;
    all += content;
  }
  EXPECT_GT(files, 0);
  // The page loads were written, their tags masked.
  EXPECT_NE(all.find("加载页面"), std::string::npos);
  EXPECT_NE(all.find("Ks/Index/term?utag=******&from=client"), std::string::npos);
}

TEST_F(MainWindowTest, TabMessageSelectsTabsOfTheOutsideNumbering) {
  ASSERT_TRUE(StartAndLogIn());
  EXPECT_TRUE(kestrin::platform::FindWindowByCaption(MAIN_WINDOW_TITLE));
  struct Case {
    std::int64_t lParam;
    int checkedTag;  // the window's own numbering; unchanged for ignored values
    std::string url;
    const char* title;
  };
  const Case cases[] = {
      {0, pages::kTabTerm, TabUrl("Ks/Index/term?"), "术语"},
      {1, pages::kTabCorpus, TabUrl("Ks/Index/sentence?"), "语料"},
      {2, pages::kTabHistory, TabUrl("index.php/Home/attachList?"), "历史文档"},
      {4, pages::kTabKestrin, FUrl + "client/index.html", "输入法"},
      {3, pages::kTabTranslation, TabUrl("Home/Task/taskList?"), "在线翻译任务"},
      {6, pages::kTabTranslation, TabUrl("Home/Task/taskList?"), "在线翻译任务"},
      {-1, pages::kTabTranslation, TabUrl("Home/Task/taskList?"), "在线翻译任务"},
      // The hidden fly-translate tab only unchecks the visible one; the page stays.
      {5, pages::kTabSwiftvert, TabUrl("Home/Task/taskList?"), "在线翻译任务"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lParam);
    // Sent the way a second instance sends it, and waited for.
    std::atomic<bool> done{false};
    bool sent = false;
    std::thread sender([&] {
      sent = kestrin::platform::SendWindowMessage(kestrin::platform::FindWindowByCaption(MESSAGE_WINDOW_TITLE),
                                                  {WM_DATA_MESSAGE, 0, c.lParam});
      done = true;
    });
    EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }));
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(FMain->CheckedTab(), c.checkedTag);
    EXPECT_TRUE(PageShows(Web(), c.url, c.title));
  }
  EXPECT_FALSE(Find("BtnSwiftvert")->isVisibleTo(FMain.get()));
  // Corpus again and again: one switch, one event.
  const int before = CountEvent("chg_study_sentence");
  FForm2->WndProc({WM_DATA_MESSAGE, 0, 1});
  FForm2->WndProc({WM_DATA_MESSAGE, 0, 1});
  EXPECT_TRUE(WaitEvent("chg_study_sentence", before + 1));
  EXPECT_TRUE(WaitTaskFinished("LogSentence"));
  EXPECT_EQ(CountEvent("chg_study_sentence"), before + 1);
}

TEST_F(MainWindowTest, SiblingsLogOutAndInThroughTheLoginMessage) {
  ASSERT_TRUE(StartAndLogIn());
  Config().SetAutoLogin(false);
  // A sibling logged out: logged out here, the dialog opens over the
  // visible window. A second log-out while it is open opens no second
  // dialog. Then a sibling logs in as the second user (its account written
  // to the shared file): the open dialog logs in with it, though its
  // automatic-login box is not checked.
  std::string error;
  bool secondLogout = false, siblingLogin = false;
  int dialogsAfterSecondLogout = -1;
  OnLoginDialog([&](TFrmLogin* d) {
    EXPECT_TRUE(FMain->isVisible());
    EXPECT_FALSE(Config().IsLogined());
    EXPECT_FALSE(d->findChild<QCheckBox*>("ChkAutoLogin")->isChecked());
    secondLogout = standin::SiblingLogout(&error);
    // Posted messages are handled inside the dialog's loop; a request that
    // is sent (and so waited for) after them marks when they were.
    QTimer::singleShot(0, [&] {
      std::thread marker([] {
        kestrin::platform::SendWindowMessage(kestrin::platform::FindWindowByCaption(MESSAGE_WINDOW_TITLE),
                                             {WM_DATA_MESSAGE, 0, 99});
      });
      RunEventsUntil([&] { return false; }, 200);
      marker.join();
      dialogsAfterSecondLogout = OpenLoginDialogs();
      siblingLogin = standin::SiblingLogin({kSecondName, kSecondPassword, "", "", ""}, &error);
    });
  });
  ASSERT_TRUE(standin::SiblingLogout(&error)) << error;
  ASSERT_TRUE(RunEventsUntil([&] { return Config().IsLogined() && Config().LoginInfo().UserName == kSecondName; }, 30000));
  EXPECT_TRUE(RunEventsUntil([&] { return OpenLoginDialogs() == 0 && FMain->isVisible(); }));
  EXPECT_TRUE(secondLogout);
  EXPECT_TRUE(siblingLogin) << error;
  EXPECT_EQ(FDialogsSeen, 2);  // the start-up one and this one
  EXPECT_EQ(dialogsAfterSecondLogout, 1);

  // Logged in, and a sibling reports a login of another user: the account
  // is taken over, no login runs. Its tag, whatever it holds, reaches the
  // next page as one encoded value.
  const std::string tag = "a&from=evil b/标签";
  ASSERT_TRUE(standin::SiblingLogin({kName, kPassword, tag, "", ""}, &error)) << error;
  ASSERT_TRUE(RunEventsUntil([&] { return Config().LoginInfo().UserName == kName; }));
  EXPECT_EQ(OpenLoginDialogs(), 0);
  EXPECT_EQ(FDialogsSeen, 2);
  EXPECT_TRUE(Config().IsLogined());
  ASSERT_EQ(Config().LoginInfo().Tag, tag);
  FForm2->WndProc({WM_DATA_MESSAGE, 0, 0});
  EXPECT_TRUE(PageShows(Web(), FUrl + "Ks/Index/term?utag=a%26from%3Devil%20b%2F%E6%A0%87%E7%AD%BE&from=client",
                        "utag: " + tag));
}

TEST_F(MainWindowTest, PopUpsOpenInTheBrowserWindowOnlyForWebAddresses) {
  ASSERT_TRUE(StartAndLogIn());
  const std::string page = TabUrl("Home/Task/taskList?");
  ASSERT_TRUE(PageShows(Web(), page, "在线翻译任务"));
  for (const char* target : {"file:///etc/passwd", "javascript:alert(1)"})
    Web()->page()->runJavaScript(QStringLiteral("window.open('%1')").arg(QLatin1String(target)));
  Web()->page()->runJavaScript(QString::fromStdString("window.open('" + FUrl + "Ks/Index/term?popup=1')"));
  ASSERT_TRUE(RunEventsUntil([] { return !TFrmWebBrowser::OpenForms().empty(); }));
  QTest::qWait(200);  // the refused ones, had they opened, would be there by now
  ASSERT_EQ(TFrmWebBrowser::OpenForms().size(), 1u);
  TFrmWebBrowser* popup = TFrmWebBrowser::OpenForms().front();
  EXPECT_TRUE(RunEventsUntil([&] { return popup->Browser()->url().toString().contains("popup=1"); }));
  EXPECT_EQ(Web()->url().toString().toStdString(), page);  // Web keeps its page
  EXPECT_TRUE(popup->isVisible());
}

// A pop-up handler that raises: the exception is logged and goes no
// further; the next pop-up opens as usual.
TEST_F(MainWindowTest, APopUpHandlerThatRaisesIsLoggedAndTheNextPopUpOpens) {
  ASSERT_TRUE(StartAndLogIn());
  ASSERT_TRUE(PageShows(Web(), TabUrl("Home/Task/taskList?"), "在线翻译任务"));
  testing_support::LogCapture log;
  int raised = 0;
  TFrmMain::SetBeforePopupHookForTesting([&raised](const std::string& aUrl) {
    if (aUrl.find("raise=1") == std::string::npos) return;
    ++raised;
    throw kestrin::platform::Exception("pop-up boom");
  });
  Web()->page()->runJavaScript(QString::fromStdString("window.open('" + FUrl + "Ks/Index/term?raise=1')"));
  ASSERT_TRUE(RunEventsUntil([&] { return raised == 1; }));
  Web()->page()->runJavaScript(QString::fromStdString("window.open('" + FUrl + "Ks/Index/term?popup=1')"));
  const bool opened = RunEventsUntil([] { return !TFrmWebBrowser::OpenForms().empty(); });
  TFrmMain::SetBeforePopupHookForTesting(nullptr);
  ASSERT_TRUE(opened);
  ASSERT_EQ(TFrmWebBrowser::OpenForms().size(), 1u);
  EXPECT_TRUE(RunEventsUntil(
      [] { return TFrmWebBrowser::OpenForms().front()->Browser()->url().toString().contains("popup=1"); }));
  EXPECT_NE(log.All().find("WebBeforePopup: pop-up boom"), std::string::npos) << log.All();
}

TEST_F(MainWindowTest, BlankPopUpsOpenForTheirOpenerToWriteOrNavigate) {
  ASSERT_TRUE(StartAndLogIn());
  const std::string page = TabUrl("Home/Task/taskList?");
  ASSERT_TRUE(PageShows(Web(), page, "在线翻译任务"));
  // The truth of a script's result in Web; false when none comes.
  const auto holds = [this](const std::string& aScript) {
    auto answer = std::make_shared<std::optional<bool>>();
    Web()->page()->runJavaScript(QString::fromStdString(aScript), [answer](const QVariant& v) { *answer = v.toBool(); });
    RunEventsUntil([&] { return answer->has_value(); });
    return answer->value_or(false);
  };
  // The opener gets its window and writes into it.
  holds("(window.w1 = window.open()) !== null");
  ASSERT_TRUE(RunEventsUntil([] { return TFrmWebBrowser::OpenForms().size() == 1; }));
  TFrmWebBrowser* written = TFrmWebBrowser::OpenForms().back();
  Web()->page()->runJavaScript("w1.document.write('<title>写入</title>'); w1.document.close()");
  EXPECT_TRUE(RunEventsUntil([&] { return written->windowTitle() == "写入"; }));
  EXPECT_TRUE(written->isVisible());
  EXPECT_TRUE(written->isMaximized());  // as every pop-up of the main window
  // Content too, which the pop-up then has to paint.
  EXPECT_TRUE(holds("w1.document.body.innerHTML = '<p id=\"p\">写入的段落</p>'; true"));
  auto text = std::make_shared<std::optional<QString>>();
  written->Browser()->page()->runJavaScript("document.getElementById('p').textContent",
                                            [text](const QVariant& v) { *text = v.toString(); });
  EXPECT_TRUE(RunEventsUntil([&] { return text->has_value(); }));
  EXPECT_EQ(text->value_or(QString()), "写入的段落");
  // Or navigates it to a page of the site.
  holds("(window.w2 = window.open('about:blank')) !== null");
  ASSERT_TRUE(RunEventsUntil([] { return TFrmWebBrowser::OpenForms().size() == 2; }));
  TFrmWebBrowser* navigated = TFrmWebBrowser::OpenForms().back();
  Web()->page()->runJavaScript(QString::fromStdString("w2.location = '" + FUrl + "Ks/Index/term?popup=2'"));
  EXPECT_TRUE(RunEventsUntil([&] { return navigated->windowTitle() == "术语"; }));
  EXPECT_EQ(Web()->url().toString().toStdString(), page);  // Web keeps its page
  if (const char* dir = std::getenv("KESTRIN_SCREENSHOTS")) {
    QTest::qWait(300);
    navigated->grab().save(QStringLiteral("%1/main_blank_popup.png").arg(QString::fromLocal8Bit(dir)));
  }
  // Other schemes still get nothing.
  for (const char* target : {"data:text/html,x", "kestrin://open", "file:///etc/passwd", "javascript:1"}) {
    holds(std::string("window.open('") + target + "'); true");
    QTest::qWait(100);  // had it opened, it would be there by now
    EXPECT_EQ(TFrmWebBrowser::OpenForms().size(), 2u) << target;
  }
}

TEST_F(MainWindowTest, PopUpsShareTheMainWindowsCookies) {
  std::mutex lock;
  std::map<std::string, std::string> cookies;  // pop-up number -> its request's Cookie header
  testing_support::LocalHttpServer site([&](httplib::Server& s) {
    s.Get("/main", [](const httplib::Request&, httplib::Response& r) {
      r.set_header("Set-Cookie", "kestrin_c=main42; Path=/");
      r.set_content("<!DOCTYPE html><title>主页</title><p>主页</p>", "text/html; charset=utf-8");
    });
    s.Get("/popup", [&](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard hold(lock);
      cookies[q.get_param_value("n")] = q.get_header_value("Cookie");
      r.set_content("<!DOCTYPE html><title>弹出</title>", "text/html; charset=utf-8");
    });
  });
  ASSERT_TRUE(StartAndLogIn());
  // Every page of the program in one profile, kept off the record.
  QWebEngineProfile* profile = Web()->page()->profile();
  EXPECT_EQ(WebHint()->page()->profile(), profile);
  EXPECT_TRUE(profile->isOffTheRecord());
  EXPECT_EQ(profile->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);
  EXPECT_NE(profile->httpCacheType(), QWebEngineProfile::DiskHttpCache);

  Web()->setUrl(QUrl(QString::fromStdString(site.Url("/main"))));
  ASSERT_TRUE(PageShows(Web(), site.Url("/main"), "主页"));
  // A pop-up of a web address, and a blank one the page then sends there.
  Web()->page()->runJavaScript("window.open('/popup?n=1'); 0");
  ASSERT_TRUE(RunEventsUntil([&] {
    std::lock_guard hold(lock);
    return cookies.size() == 1;
  }));
  {
    std::lock_guard hold(lock);
    EXPECT_EQ(cookies["1"], "kestrin_c=main42");
  }
  Web()->page()->runJavaScript("window.w = window.open(''); 0");
  ASSERT_TRUE(RunEventsUntil([] { return TFrmWebBrowser::OpenForms().size() == 2; }));
  Web()->page()->runJavaScript("w.location = '/popup?n=2'; 0");
  ASSERT_TRUE(RunEventsUntil([&] {
    std::lock_guard hold(lock);
    return cookies.size() == 2;
  }));
  std::lock_guard hold(lock);
  EXPECT_EQ(cookies["2"], "kestrin_c=main42");
  for (TFrmWebBrowser* popUp : TFrmWebBrowser::OpenForms()) EXPECT_EQ(popUp->Browser()->page()->profile(), profile);
}

TEST_F(MainWindowTest, DownloadsGoThroughTheSaveDialog) {
  ASSERT_TRUE(StartAndLogIn());
  ASSERT_TRUE(PageShows(Web(), TabUrl("Home/Task/taskList?"), "在线翻译任务"));
  const std::string target = FDir.Path() + "/saved.txt";
  // A download the page starts, as a click on a link would.
  const auto download = [&] { Web()->page()->download(QUrl("data:text/plain,hello"), "x.txt"); };
  FSaveAnswer = "";  // cancelled: nothing is written
  download();
  ASSERT_TRUE(RunEventsUntil([&] { return FSaveOffers.size() == 1; }));
  EXPECT_NE(FSaveOffers[0].find("x.txt"), std::string::npos);
  FSaveAnswer = target;
  download();
  ASSERT_TRUE(RunEventsUntil([&] { return ReadFile(target) == "hello"; }));
  EXPECT_EQ(FSaveOffers.size(), 2u);
}

TEST_F(MainWindowTest, ServiceButtonOpensTheSupportPage) {
  ASSERT_TRUE(StartAndLogIn());
  auto* service = Find("BtnService");
  ASSERT_TRUE(service->isVisible());
  QTest::mouseClick(service, Qt::LeftButton);
  ASSERT_EQ(TFrmWebBrowser::OpenForms().size(), 1u);
  EXPECT_TRUE(RunEventsUntil(
      [&] { return TFrmWebBrowser::OpenForms().front()->Browser()->url().toString().toStdString() == FUrl; }));
  EXPECT_TRUE(WaitEvent("click_lianxi"));
}

TEST_F(MainWindowTest, ProfileButtonOpensTheProfileDialogModally) {
  ASSERT_TRUE(StartAndLogIn());
  bool seen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<TFrmSeting*>(QApplication::activeModalWidget())) {
      seen = true;
      dialog->reject();
    }
  });
  poll.start(10);
  QTest::mouseClick(Find("BtnHeadSet"), Qt::LeftButton);  // returns when the dialog has closed
  EXPECT_TRUE(seen);
  // Freed once closed.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TFrmSeting*>(w), nullptr);
}

TEST_F(MainWindowTest, ServiceButtonHiddenWithoutAWebAddress) {
  for (const char* support : {"", "   ", "file:///etc/passwd"}) {
    SCOPED_TRACE(support);
    StopConfig();
    WriteProgramCfg("[Server]\nUrl=" + FUrl + "\nSupportUrl=" + support + "\n");
    StartConfig();
    TFrmMain main;
    EXPECT_FALSE(main.findChild<QAbstractButton*>("BtnService")->isVisibleTo(&main));
  }
}

TEST_F(MainWindowTest, MaximiseUsesTheAvailableAreaWithoutMargins) {
  ASSERT_TRUE(StartAndLogIn());
  const QRect normal = FMain->geometry();
  auto* frame = Find<QWidget>("Rectangle1");
  EXPECT_EQ(frame->geometry(), QRect(5, 5, 1060, 680));
  Find<QCheckBox>("CheckBox1")->setChecked(true);
  EXPECT_TRUE(FMain->Maximized());
  EXPECT_EQ(FMain->geometry(), FMain->screen()->availableGeometry());
  RunEventsUntil([&] { return frame->geometry().topLeft() == QPoint(0, 0); }, 2000);
  EXPECT_EQ(frame->geometry().topLeft(), QPoint(0, 0));
  Screenshot("main_maximised");
  Find<QCheckBox>("CheckBox1")->setChecked(false);
  EXPECT_EQ(FMain->geometry(), normal);
  RunEventsUntil([&] { return frame->geometry().topLeft() == QPoint(5, 5); }, 2000);
  EXPECT_EQ(frame->geometry(), QRect(5, 5, 1060, 680));
}

// A maximise or restore by the window manager (a title-bar double click, a
// shortcut) reaches the window as a state change: the box and the margins
// follow it, and the box then restores the window.
TEST_F(MainWindowTest, MaximiseByTheWindowManagerUpdatesTheBoxAndTheMargins) {
  ASSERT_TRUE(StartAndLogIn());
  auto* box = Find<QCheckBox>("CheckBox1");
  auto* frame = Find<QWidget>("Rectangle1");
  const QRect normal = FMain->geometry();
  FMain->setWindowState(Qt::WindowMaximized);
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(FMain->Maximized());
  EXPECT_EQ(FMain->layout()->contentsMargins(), QMargins());
  EXPECT_TRUE(RunEventsUntil([&] { return frame->geometry().topLeft() == QPoint(0, 0); }, 2000));
  FMain->setWindowState(Qt::WindowNoState);
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(FMain->Maximized());
  EXPECT_EQ(FMain->layout()->contentsMargins(), QMargins(5, 5, 5, 5));

  // Maximised by the window manager, restored by the box.
  FMain->setWindowState(Qt::WindowMaximized);
  ASSERT_TRUE(box->isChecked());
  box->setChecked(false);
  EXPECT_FALSE(FMain->windowState() & Qt::WindowMaximized);
  EXPECT_TRUE(RunEventsUntil([&] { return FMain->geometry() == normal; }, 2000));
  EXPECT_EQ(FMain->layout()->contentsMargins(), QMargins(5, 5, 5, 5));

  // Maximised by the box, then minimised and shown again: still maximised.
  box->setChecked(true);
  FMain->setWindowState(Qt::WindowMinimized);
  FMain->setWindowState(Qt::WindowNoState);
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(FMain->layout()->contentsMargins(), QMargins());
  box->setChecked(false);
  EXPECT_EQ(FMain->geometry(), normal);
}

// Without a compositor the see-through shadow round the frame shows black:
// the window is then opaque with a thin edge, Rectangle1 as large as before.
TEST_F(MainWindowTest, WithoutACompositorTheFrameIsOpaqueWithAnEdge) {
  uUiFrameless::SetCompositedForTesting(false);
  const bool loggedIn = StartAndLogIn();
  uUiFrameless::SetCompositedForTesting(std::nullopt);  // the window has made its choice
  ASSERT_TRUE(loggedIn);
  EXPECT_FALSE(FMain->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(FMain->size(), QSize(1062, 682));
  auto* frame = Find<QWidget>("Rectangle1");
  EXPECT_TRUE(RunEventsUntil([&] { return frame->geometry() == QRect(1, 1, 1060, 680); }, 2000));
  ASSERT_TRUE(PageShows(Web(), TabUrl("Home/Task/taskList?"), "在线翻译任务"));
  const QImage image = FMain->grab().toImage();
  for (const QPoint at : {QPoint(0, 0), QPoint(1061, 681), QPoint(530, 0), QPoint(0, 340)}) {
    const QColor edge = image.pixelColor(at);
    EXPECT_EQ(edge.alpha(), 255) << at.x() << "," << at.y();
    EXPECT_GT(edge.lightness(), 150) << at.x() << "," << at.y() << ": a light edge, never black";
  }
  // Square corners: the top bar's blue reaches into them.
  EXPECT_EQ(image.pixelColor(1, 1), image.pixelColor(20, 1));
  EXPECT_EQ(image.pixelColor(1, 680).alpha(), 255);
  Screenshot("main_plain");
  Find<QCheckBox>("CheckBox1")->setChecked(true);
  EXPECT_EQ(FMain->layout()->contentsMargins(), QMargins());
  Find<QCheckBox>("CheckBox1")->setChecked(false);
  EXPECT_EQ(FMain->layout()->contentsMargins(), QMargins(1, 1, 1, 1));
  EXPECT_EQ(FMain->size(), QSize(1062, 682));
}

TEST_F(MainWindowTest, ImportButtonStartsTheImporterAndTheUpdateCheckerStartsBeforeTheLogin) {
  const std::string prog = FDir.Path() + "/prog/";
  std::filesystem::create_directories(prog + "Tutora");
  for (const char* program : {"Renovex.exe", "Tutora/Tutora.exe"}) {
    const std::string path = prog + program;
    WriteFile(path, "#!/bin/sh\ntouch \"$0.ran\"\n");
    ::chmod(path.c_str(), 0700);
  }
  SetCommandLine({"Start", "2"});
  ASSERT_TRUE(StartAndLogIn());
  EXPECT_TRUE(RunEventsUntil([&] { return std::filesystem::exists(prog + "Renovex.exe.ran"); }));
  QTest::mouseClick(Find("BtnImport"), Qt::LeftButton);
  EXPECT_TRUE(RunEventsUntil([&] { return std::filesystem::exists(prog + "Tutora/Tutora.exe.ran"); }));
}

TEST_F(MainWindowTest, CloseButtonSendsTheUsageTimeBeforeClosing) {
  ASSERT_TRUE(StartAndLogIn());
  QTest::mouseClick(Find("BtnClose"), Qt::LeftButton);
  EXPECT_FALSE(FMain->isVisible());
  // Sent on the spot, not as a task.
  EXPECT_EQ(CountEvent("usetime_main"), 1);
}

TEST_F(MainWindowTest, CancellingTheStartUpDialogEndsTheProgramWithoutTheUsageTime) {
  MakeWindows();
  OnLoginDialog([](TFrmLogin* d) { QTest::mouseClick(d->findChild<QAbstractButton*>("BtnClose"), Qt::LeftButton); });
  bool timedOut = false;
  QTimer::singleShot(0, FMain.get(), [this] { FMain->show(); });
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [&] {
    timedOut = true;
    QCoreApplication::quit();
  });
  safety.start(30000);
  // The program's loop ends when the main window closes.
  QApplication::exec();
  EXPECT_FALSE(timedOut);
  EXPECT_FALSE(FMain->isVisible());
  EXPECT_FALSE(FMain->Login());
  EXPECT_TRUE(WaitEvent("start_main"));
  EXPECT_TRUE(WaitTaskFinished("LogStartMain"));
  EXPECT_EQ(CountEvent("usetime_main"), 0);
}

}  // namespace
