// TFrmMain: the main window. A frameless window with a rounded white frame:
// the top bar with the tabs, counters and window buttons, the platform's
// page of the checked tab in an embedded browser (Web), the bottom bar and
// the hint panel. It owns the moment of login: until a login succeeds it
// stays hidden and shows the login dialog.
//
// It listens under its caption (MAIN_WINDOW_TITLE) so that a second
// instance can bring it to the front; the desktop shows the application's
// title for it. The message window (uVclMessage) selects tabs and calls
// SetLogin / StartLogin.
//
// What a tab shows, its address and its bottom bar come from uBiz.Pages;
// this unit applies them to the widgets.
#pragma once

#include <QButtonGroup>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "winmsg/WindowMessages.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QResizeEvent;
class QTimer;
class QToolButton;
class QWebEngineDownloadRequest;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWebEngineView;

inline constexpr const char* MAIN_WINDOW_TITLE = "A46011B4-437A-4C06-9FAD-D9FD79069A4E";

class TFrmMain : public QWidget {
 public:
  explicit TFrmMain(QWidget* aParent = nullptr);
  ~TFrmMain() override;

  // Shows the login dialog modally (aAutoLogin: log in with the remembered
  // account) and acts on its result: OK shows the window and fills it;
  // anything else closes the window, which ends the program. Nothing while
  // a login dialog of this window is already open.
  void SetLogin(bool aAutoLogin);
  // Fills the window after a successful login and checks the start tab.
  void Logined();
  // Asks the open login dialog to log in now with the stored account;
  // nothing when no dialog is open.
  void StartLogin();
  // A login has succeeded in this window's life; never set back.
  bool Login() const { return FLogin; }
  void SetLoginFlag(bool aValue) { FLogin = aValue; }
  // True exactly while a login dialog of this window is open.
  bool LoginDialogOpen() const { return static_cast<bool>(FStartLogin); }

  // Checks the tab of the outside numbering (command line and message 1129:
  // 0 term, 1 corpus, 2 history, 3 online translation, 4 input method,
  // 5 fly-translate); any other value is ignored. A tab already checked
  // changes nothing. True when a tab was newly checked.
  bool SelectOutsidePage(std::int64_t aPage);
  // The checked tab in the window's own numbering (its button's Tag:
  // 0 history, 1 term, 2 corpus, 3 online translation, 4 input method,
  // 5 fly-translate); -1 when none is.
  int CheckedTab() const;
  // At another process's request: show the window first when it is
  // minimised and aFlags asks for it, then raise and activate it.
  void ActivateFromOutside(std::uint32_t aFlags);
  int ActivationCountForTesting() const { return FActivations; }
  // Called with each pop-up's address as the page asks for it (tests).
  static void SetBeforePopupHookForTesting(std::function<void(const std::string&)> aHook);

  // Maximised to the screen's available area (margins 0), or back to the
  // normal geometry (margins 5, or the thin edge without a compositor). A
  // maximise or restore by the window manager shows the same.
  void SetMaximized(bool aMaximized);
  bool Maximized() const { return FMaximized; }

  // Log-out: pop-ups freed, logout page, Unlogin (siblings told), tabs
  // unchecked, window hidden, login dialog without automatic login.
  void BtnUnLoginClick();

 protected:
  // Before the first login a show only starts the login (the window stays
  // hidden until it succeeds).
  void setVisible(bool aVisible) override;
  void closeEvent(QCloseEvent* aEvent) override;
  void paintEvent(QPaintEvent* aEvent) override;
  void resizeEvent(QResizeEvent* aEvent) override;
  void changeEvent(QEvent* aEvent) override;

 private:
  static constexpr int kFrameMargin = 5;  // Rectangle1's shadow, 0 when maximised
  // The tab's icon, normal or selected.
  static QIcon TabIcon(int aTag, bool aSelected);

  // The widgets (uUi.Main.Layout.cpp), then what they do.
  void BuildLayout();
  QWidget* BuildTopBar();
  QWidget* BuildBottomBar();
  void BuildHintPanel();
  void BuildBrowsers();
  void BindHandlers();

  void FormCreate();
  void FormShow();
  void FormClose();
  void Timer1Timer();
  void BtnHistoryChange(QAbstractButton* aSender, bool aChecked);
  void BtnCloseClick();
  void BtnMinClick();
  void CheckBox1Change();
  void BtnHeadSetClick();
  void BtnFeedbackClick(QAbstractButton* aSender);
  void BtnHelpClick();
  void BtnIKnowClick();
  void ChkIsShowChange();
  void CornerButton1Click();
  void BtnSetClick();
  void BtnImportClick();
  void WebBeforePopup(QWebEngineNewWindowRequest& aRequest);
  void WebBeforeDownload(QWebEngineDownloadRequest* aDownload);
  void WebLoadEnd();

  void LoadServerPage(const std::string& aPath);
  void LoadUrl(const std::string& aUrl);
  void LoadHintPage(int aTag);
  void LogTabSwitch(int aTag);
  void UpdateBottomBar(int aTag);
  void CloseBrowserForms();
  void UncheckTabs();
  void PlaceHintPanel();
  // Margins, corners and CheckBox1 of a maximised or a normal window.
  void ShowWindowState(bool aMaximized);

  bool FLogin = false;
  std::function<void()> FStartLogin;
  bool FMaximized = false;
  QRect FNormalGeometry;
  // Without a compositor the shadow margin is a thin opaque edge instead.
  bool FComposited = true;
  int FFrameMargin = kFrameMargin;
  bool FWebLoadEndBound = false;
  QUrl FLogoutUrl;  // the log-out page asked for while FWebLoadEndBound
  std::string FImportProgram;  // what BtnImport starts, below the program folder

  QWidget* Rectangle1 = nullptr;
  QWidget* Layout1 = nullptr;
  QWidget* Layout2 = nullptr;
  QButtonGroup* FTabs = nullptr;
  QLabel* TxtBrains = nullptr;
  QLabel* TxtEmpirical = nullptr;
  QToolButton* BtnHeadSet = nullptr;
  QPushButton* BtnUnLogin = nullptr;
  QPushButton* BtnService = nullptr;
  QPushButton* BtnFeedback = nullptr;
  QToolButton* BtnMenu = nullptr;
  QToolButton* BtnSet = nullptr;
  QToolButton* BtnMin = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QToolButton* BtnClose = nullptr;
  QWidget* Rectangle2 = nullptr;
  QWebEngineProfile* FProfile = nullptr;  // the program's, not the window's
  QWebEngineView* Web = nullptr;
  QWidget* Layout7 = nullptr;
  QPushButton* BtnImport = nullptr;
  QPushButton* BtnHelp = nullptr;
  QPushButton* CornerButton1 = nullptr;
  QWidget* ReHint = nullptr;
  QWebEngineView* WebHint = nullptr;
  QPushButton* BtnIKnow = nullptr;
  QCheckBox* ChkIsShow = nullptr;
  QTimer* Timer1 = nullptr;

  std::unique_ptr<kestrin::platform::WindowEndpoint> FEndpoint;
  int FActivations = 0;
};

// The program's single main window, while it exists.
extern TFrmMain* FrmMain;
