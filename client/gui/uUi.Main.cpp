#include "uUi.Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <exception>

#include "dialogs/Dialogs.h"
#include "rtl/CommandLine.h"
#include "uBiz.Pages.h"
#include "uBiz.TBusinessManager.h"
#include "uLog.h"
#include "uUi.Frameless.h"
#include "uUi.Login.h"
#include "uUi.Setting.h"
#include "uUi.WebBrowser.h"
#include "uUtils.Shell.h"
#include "uVorn.Server.h"

TFrmMain* FrmMain = nullptr;

namespace {

using kestrin::platform::AskOpenFileName;
using kestrin::platform::AskSaveFileName;
using kestrin::platform::ShowMessage;

QString Q(const std::string& aText) { return QString::fromStdString(aText); }

// The same page, whatever its query and fragment say.
bool SamePage(const QUrl& aA, const QUrl& aB) {
  const auto page = QUrl::RemoveQuery | QUrl::RemoveFragment;
  return aA.adjusted(page) == aB.adjusted(page);
}

std::string Trim(const std::string& aText) {
  const auto first = aText.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return aText.substr(first, aText.find_last_not_of(" \t\r\n") - first + 1);
}

std::function<void(const std::string&)> gBeforePopupHook;  // UI thread only

}  // namespace

void TFrmMain::SetBeforePopupHookForTesting(std::function<void(const std::string&)> aHook) {
  gBeforePopupHook = std::move(aHook);
}

TFrmMain::TFrmMain(QWidget* aParent) : QWidget(aParent) {
  Q_INIT_RESOURCE(main);
  TLog::O(lolDebug, "TFrmMain.Create");
  // The caption others look for is the endpoint's name; the desktop shows
  // the application's title.
  setWindowTitle(QApplication::applicationDisplayName());
  setObjectName(QStringLiteral("FrmMain"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  FFrameMargin = uUiFrameless::PrepareFrame(this, kFrameMargin);
  FComposited = property("composited").toBool();
  BuildLayout();
  BindHandlers();
  ShowWindowState(false);

  std::string error;
  kestrin::platform::WindowEndpoint::Handlers handlers;
  handlers.OnActivate = [this](std::uint32_t aFlags) { ActivateFromOutside(aFlags); };
  FEndpoint = kestrin::platform::WindowEndpoint::Listen(MAIN_WINDOW_TITLE, std::move(handlers), &error);
  if (!FEndpoint) TLog::O(lolWorn, "主窗口无法注册: %s", {error});
  FrmMain = this;
  TLog::Guarded("FormCreate", [this] { FormCreate(); });
}

TFrmMain::~TFrmMain() {
  TLog::O(lolDebug, "TFrmMain.Destroy");
  if (FrmMain == this) FrmMain = nullptr;
  delete Web;
  delete WebHint;
}

void TFrmMain::PlaceHintPanel() {
  // Centred across the window and over the part below the top bar, so
  // that the tabs stay in sight.
  const int top = Rectangle1->geometry().top() + Layout1->height();
  const int bottom = Rectangle1->geometry().bottom() + 1;
  const int y = std::max(0, top + (bottom - top - ReHint->height()) / 2);
  ReHint->move((width() - ReHint->width()) / 2, y);
  ReHint->raise();
}

void TFrmMain::resizeEvent(QResizeEvent* aEvent) {
  QWidget::resizeEvent(aEvent);
  PlaceHintPanel();  // stays centred over the window
}

// ---- handlers ----

void TFrmMain::BindHandlers() {
  for (QAbstractButton* button : FTabs->buttons()) {
    // The fly-translate tab has no change handler: checking it only
    // unchecks the visible tab.
    if (FTabs->id(button) == pages::kTabSwiftvert) continue;
    connect(button, &QAbstractButton::toggled, this, [this, button](bool aChecked) {
      TLog::Guarded("BtnHistoryChange", [&] { BtnHistoryChange(button, aChecked); });
    });
  }
  for (QPushButton* b : {BtnService, BtnFeedback})
    connect(b, &QPushButton::clicked, this,
            [this, b] { TLog::Guarded("BtnFeedbackClick", [&] { BtnFeedbackClick(b); }); });
  connect(Timer1, &QTimer::timeout, this, [this] { TLog::Guarded("Timer1Timer", [this] { Timer1Timer(); }); });
  connect(BtnHeadSet, &QToolButton::clicked, this,
          [this] { TLog::Guarded("BtnHeadSetClick", [this] { BtnHeadSetClick(); }); });
  connect(BtnUnLogin, &QPushButton::clicked, this,
          [this] { TLog::Guarded("BtnUnLoginClick", [this] { BtnUnLoginClick(); }); });
  connect(BtnSet, &QToolButton::clicked, this, [this] { TLog::Guarded("BtnSetClick", [this] { BtnSetClick(); }); });
  connect(BtnMin, &QToolButton::clicked, this, [this] { TLog::Guarded("BtnMinClick", [this] { BtnMinClick(); }); });
  connect(CheckBox1, &QCheckBox::toggled, this,
          [this] { TLog::Guarded("CheckBox1Change", [this] { CheckBox1Change(); }); });
  connect(BtnClose, &QToolButton::clicked, this,
          [this] { TLog::Guarded("BtnCloseClick", [this] { BtnCloseClick(); }); });
  connect(BtnImport, &QPushButton::clicked, this,
          [this] { TLog::Guarded("BtnImportClick", [this] { BtnImportClick(); }); });
  connect(BtnHelp, &QPushButton::clicked, this, [this] { TLog::Guarded("BtnHelpClick", [this] { BtnHelpClick(); }); });
  connect(CornerButton1, &QPushButton::clicked, this,
          [this] { TLog::Guarded("CornerButton1Click", [this] { CornerButton1Click(); }); });
  // The profile is the program's: the pop-up windows take their own downloads.
  connect(FProfile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* aDownload) {
    if (aDownload->page() != Web->page() && aDownload->page() != WebHint->page()) return;
    TLog::Guarded("WebBeforeDownload", [&] { WebBeforeDownload(aDownload); });
  });
  connect(Web->page(), &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& aRequest) {
            TLog::Guarded("WebBeforePopup", [&] { WebBeforePopup(aRequest); });
          });
  // Only the log-out page's own successful end: a page it replaced ends
  // stopped, and a failed log-out page is no reason to load another.
  connect(Web->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& aInfo) {
    if (FWebLoadEndBound && aInfo.status() == QWebEngineLoadingInfo::LoadSucceededStatus &&
        SamePage(aInfo.url(), FLogoutUrl))
      TLog::Guarded("WebLoadEnd", [this] { WebLoadEnd(); });
  });
  connect(ChkIsShow, &QCheckBox::toggled, this,
          [this] { TLog::Guarded("ChkIsShowChange", [this] { ChkIsShowChange(); }); });
  connect(BtnIKnow, &QPushButton::clicked, this,
          [this] { TLog::Guarded("BtnIKnowClick", [this] { BtnIKnowClick(); }); });
  for (QWidget* w : {Rectangle1, Layout1, Layout2}) uUiFrameless::DragWindowBy(w, [this] { return !FMaximized; });
}

// ---- creation, login ----

void TFrmMain::FormCreate() {
  // Rectangle1 keeps its size where the window has no shadow margin.
  const int noShadow = 2 * (kFrameMargin - FFrameMargin);
  resize(1070 - noShadow, 690 - noShadow);
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  PlaceHintPanel();
  ConfigManager().LogStartMain();
  const std::string support = Trim(ConfigManager().SupportUrl());
  // A service address that is no web page would open nothing: no button.
  BtnService->setVisible(!support.empty() && pages::IsWebAddress(support));
  BtnService->setProperty("TagString", Q(support));
  QPointer<TFrmMain> self(this);
  ConfigManager().TestLogin([self] {
    if (self) TLog::Guarded("BtnUnLoginClick", [&] { self->BtnUnLoginClick(); });
  });
  FLogin = false;
}

void TFrmMain::setVisible(bool aVisible) {
  if (aVisible && !FLogin) {
    TLog::Guarded("FormShow", [this] { FormShow(); });
    return;
  }
  QWidget::setVisible(aVisible);
}

void TFrmMain::FormShow() {
  if (FLogin) return;
  // One login at a time: a show while the dialog is open or about to open
  // changes nothing.
  if (FStartLogin || Timer1->isActive()) return;
  QWidget::setVisible(false);
  shell::StartProgram(ConfigManager().AppDir() + "Renovex.exe");
  Timer1->start();
}

void TFrmMain::Timer1Timer() {
  Timer1->stop();
  SetLogin(true);
}

void TFrmMain::SetLogin(bool aAutoLogin) {
  if (FStartLogin) {
    TLog::O(lolDebug, "登录窗口已打开");
    return;
  }
  QPointer<TFrmMain> self(this);
  QPointer<TFrmLogin> dialog = new TFrmLogin(nullptr);
  dialog->SetAutoLogin(aAutoLogin);
  FStartLogin = [dialog] {
    if (dialog) dialog->StartLogin();
  };
  const int result = dialog->exec();
  if (self) {
    if (result == mrLoginOk) {
      FLogin = true;
      show();
      Logined();
    } else {
      close();
    }
    FStartLogin = nullptr;
  }
  delete dialog.data();
}

void TFrmMain::Logined() {
  BtnUnLogin->show();
  ConfigManager().LoadPet();
  if (IPet pet = ConfigManager().Pet()) {
    TxtBrains->setText(QString::number(pet->SumIQ()));
    TxtEmpirical->setText(QString::number(pet->Empirical()));
  } else {
    TxtBrains->setText(QStringLiteral("0"));
    TxtEmpirical->setText(QStringLiteral("0"));
  }
  ConfigManager().LogLoginOk();
  std::string first;
  const bool hasArgument = kestrin::platform::ParamCount() >= 1;
  if (hasArgument) first = kestrin::platform::ParamStr(1);
  const int tag = pages::StartTabOfArgument(hasArgument ? &first : nullptr);
  if (QAbstractButton* button = FTabs->button(tag)) button->setChecked(true);
}

void TFrmMain::StartLogin() {
  if (FStartLogin) FStartLogin();
}

// ---- pages ----

void TFrmMain::BtnHistoryChange(QAbstractButton* aSender, bool aChecked) {
  const int tag = FTabs->id(aSender);
  aSender->setIcon(TabIcon(tag, aChecked));
  if (!aChecked) return;
  LogTabSwitch(tag);
  const pages::TTabPage page = pages::PageOfTab(tag);
  if (page.Server)
    LoadServerPage(page.Path);
  else if (!page.Path.empty())
    LoadUrl(pages::WebHostPageUrl(pages::ReadWebHost(ConfigManager().AppDir()), page.Path));
  UpdateBottomBar(tag);
}

void TFrmMain::LogTabSwitch(int aTag) {
  TConfigManager& cm = ConfigManager();
  switch (aTag) {
    case pages::kTabHistory: cm.LogHistory(); break;
    case pages::kTabTerm: cm.LogTerm(); break;
    case pages::kTabCorpus: cm.LogSentence(); break;
    case pages::kTabTranslation: cm.LogZel(); break;
    case pages::kTabKestrin: cm.LogIme(); break;
    default: break;
  }
}

void TFrmMain::LoadServerPage(const std::string& aPath) {
  LoadUrl(pages::ServerPageUrl(ConfigManager().ServiceUrl(), aPath, ConfigManager().LoginInfo().Tag));
}

void TFrmMain::LoadUrl(const std::string& aUrl) {
  // A page chosen after the log-out page was asked for is not replaced by
  // the blank page when the log-out page ends.
  FWebLoadEndBound = false;
  TLog::O(lolDebug, "加载页面 %s", {uVornServerDetail::MaskedAddress(aUrl)});
  Web->setUrl(QUrl(Q(aUrl)));
}

void TFrmMain::UpdateBottomBar(int aTag) {
  const pages::TBottomBar bar = pages::BottomBarOfTab(aTag, ConfigManager().ShowHint());
  BtnHelp->setVisible(bar.HelpVisible);
  ReHint->setVisible(bar.HintVisible);
  BtnImport->setVisible(bar.ImportVisible);
  if (!bar.HelpText.empty()) BtnHelp->setText(Q(bar.HelpText));
  if (!bar.ImportText.empty()) BtnImport->setText(Q(bar.ImportText));
  if (bar.ImportVisible) {
    BtnImport->setIcon(bar.ImportImage ? QIcon(QStringLiteral(":/main/import.svg")) : QIcon());
    FImportProgram = bar.ImportProgram;
  }
  if (ReHint->isVisibleTo(this)) {
    PlaceHintPanel();
    LoadHintPage(aTag);
  }
  BtnHelp->setProperty("Tag", aTag);
  const QSignalBlocker block(ChkIsShow);  // the box shows the setting; it does not write it
  ChkIsShow->setChecked(!ConfigManager().ShowHint());
}

void TFrmMain::LoadHintPage(int aTag) {
  const std::string page = pages::HintPageOfTab(aTag);
  if (page.empty()) return;
  WebHint->setUrl(QUrl(Q(pages::WebHostPageUrl(pages::ReadWebHost(ConfigManager().AppDir()), page))));
}

void TFrmMain::BtnHelpClick() {
  const int tag = BtnHelp->property("Tag").toInt();
  TConfigManager& cm = ConfigManager();
  switch (tag) {
    case pages::kTabHistory: cm.LogHowHistory(); break;
    case pages::kTabTerm: cm.LogHowTerm(); break;
    case pages::kTabCorpus: cm.LogHowSentence(); break;
    default: return;
  }
  LoadHintPage(tag);
  PlaceHintPanel();
  ReHint->show();
}

void TFrmMain::BtnIKnowClick() { ReHint->hide(); }

// The box then shows what the program holds: a choice the per-user file
// refused (or a raise on the way) leaves the setting as it was. Set without
// signals, so the handler does not run again.
void TFrmMain::ChkIsShowChange() {
  auto showKept = [this] {
    const QSignalBlocker block(ChkIsShow);
    ChkIsShow->setChecked(!ConfigManager().ShowHint());
  };
  try {
    ConfigManager().SetShowHint(!ChkIsShow->isChecked());
  } catch (...) {
    showKept();
    throw;
  }
  showKept();
}

bool TFrmMain::SelectOutsidePage(std::int64_t aPage) {
  const int tag = pages::TagOfOutsidePage(aPage);
  if (tag < 0) return false;
  QAbstractButton* button = FTabs->button(tag);
  if (!button || button->isChecked()) return false;
  button->setChecked(true);
  TLog::O(lolDebug, "选择页面 %d", {tag});
  return true;
}

int TFrmMain::CheckedTab() const { return FTabs->checkedId(); }

// ---- log-out ----

void TFrmMain::UncheckTabs() {
  // An exclusive group keeps one button checked; let go of it for the moment.
  FTabs->setExclusive(false);
  for (QAbstractButton* b : FTabs->buttons()) b->setChecked(false);
  FTabs->setExclusive(true);
}

void TFrmMain::BtnUnLoginClick() {
  CloseBrowserForms();
  LoadServerPage(pages::kLogoutPath);
  FLogoutUrl = Web->url();
  FWebLoadEndBound = true;
  BtnUnLogin->hide();
  ConfigManager().Unlogin(true);
  UncheckTabs();
  QWidget::setVisible(false);
  SetLogin(false);
}

void TFrmMain::WebLoadEnd() {
  FWebLoadEndBound = false;
  Web->setUrl(QUrl(QStringLiteral("about:blank")));
}

void TFrmMain::CloseBrowserForms() {
  TFrmWebBrowser::FreeOpenForms();
}

// ---- other buttons ----

void TFrmMain::BtnHeadSetClick() {
  auto* dialog = new TFrmSeting(nullptr);
  QPointer<TFrmSeting> guard(dialog);
  dialog->exec();
  delete guard.data();
}

void TFrmMain::BtnFeedbackClick(QAbstractButton* aSender) {
  ConfigManager().LogLianxi();
  const std::string url = aSender->property("TagString").toString().toStdString();
  if (!pages::IsWebAddress(url)) {
    TLog::O(lolWorn, "不打开非网页地址: %s", {uVornServerDetail::MaskedAddress(url)});
    return;
  }
  TFrmWebBrowser::DoShowUrl(Q(url), nullptr, true);
}

void TFrmMain::BtnImportClick() {
  if (FImportProgram.empty()) return;
  shell::StartProgram(ConfigManager().AppDir() + FImportProgram);
}

void TFrmMain::CornerButton1Click() {
  const std::string ime = ConfigManager().GetImePath();
  if (Trim(ime).empty()) {
    ShowMessage(QString::fromUtf8("请安装Kestrin输入法再使用此功能！"), this);
    return;
  }
  ConfigManager().LogClickIme();
  const QString file = AskOpenFileName(this, QString::fromUtf8("Office文件 (*.doc *.docx *.xls *.xlsx *.ppt *.pptx)"));
  if (file.isEmpty()) return;
  shell::OpenDocument(file.toStdString());
  shell::StartProgram(ime + "Lateron.exe");
}

void TFrmMain::BtnSetClick() {
  const std::string ime = ConfigManager().GetImePath();
  if (Trim(ime).empty()) {
    ShowMessage(QString::fromUtf8("请安装Kestrin输入法再使用此功能！"), this);
    return;
  }
  shell::StartProgram(ime + "Optiva.exe");
}

// ---- browser events ----

void TFrmMain::WebBeforePopup(QWebEngineNewWindowRequest& aRequest) {
  const std::string url = aRequest.requestedUrl().toString(QUrl::FullyEncoded).toStdString();
  if (gBeforePopupHook) gBeforePopupHook(url);
  // A blank pop-up is its opener's to write into or navigate: it has to be
  // the page the engine made for it, so it opens now, not from the loop.
  if (TFrmWebBrowser::IsBlankAddress(aRequest.requestedUrl())) {
    TFrmWebBrowser::DoShowPopup(aRequest, true);
    return;
  }
  if (!pages::IsWebAddress(url)) {
    TLog::O(lolWorn, "不打开非网页地址: %s", {uVornServerDetail::MaskedAddress(url)});
    return;
  }
  // Opened from the event loop, never from inside the browser's event.
  QTimer::singleShot(0, this, [url] {
    TLog::Guarded("WebBeforePopup", [&] { TFrmWebBrowser::DoShowUrl(Q(url), nullptr, true); });
  });
}

void TFrmMain::WebBeforeDownload(QWebEngineDownloadRequest* aDownload) {
  const QString suggested = QDir(aDownload->downloadDirectory()).filePath(aDownload->downloadFileName());
  const QString path = AskSaveFileName(this, suggested);
  if (path.isEmpty()) {
    aDownload->cancel();
    return;
  }
  const QFileInfo target(path);
  aDownload->setDownloadDirectory(target.absolutePath());
  aDownload->setDownloadFileName(target.fileName());
  aDownload->accept();
}

// ---- window handling ----

void TFrmMain::BtnMinClick() { showMinimized(); }

void TFrmMain::CheckBox1Change() { SetMaximized(CheckBox1->isChecked()); }

void TFrmMain::SetMaximized(bool aMaximized) {
  if (aMaximized == FMaximized) return;
  if (aMaximized) {
    FNormalGeometry = geometry();
    ShowWindowState(true);
    if (QScreen* s = screen()) setGeometry(s->availableGeometry());
  } else {
    ShowWindowState(false);
    // A maximise by the window manager is undone there too.
    if (windowState() & Qt::WindowMaximized) setWindowState(windowState() & ~Qt::WindowMaximized);
    if (FNormalGeometry.isValid()) setGeometry(FNormalGeometry);
  }
}

void TFrmMain::ShowWindowState(bool aMaximized) {
  FMaximized = aMaximized;
  const int margin = aMaximized ? 0 : FFrameMargin;
  layout()->setContentsMargins(margin, margin, margin, margin);
  const bool flat = aMaximized || !FComposited;
  for (QWidget* w : {Rectangle1, Layout1, Layout7}) {
    w->setProperty("flat", flat);
    w->style()->unpolish(w);
    w->style()->polish(w);
  }
  const QSignalBlocker block(CheckBox1);
  CheckBox1->setChecked(aMaximized);
  PlaceHintPanel();
  update();
}

void TFrmMain::changeEvent(QEvent* aEvent) {
  QWidget::changeEvent(aEvent);
  if (aEvent->type() != QEvent::WindowStateChange) return;
  // The window manager maximises and restores too (a title-bar double
  // click, a shortcut); it sets the geometry itself. A restore from
  // minimised leaves a maximise through CheckBox1 alone.
  constexpr Qt::WindowStates kBig = Qt::WindowMaximized | Qt::WindowFullScreen;
  const bool big = windowState() & kBig;
  const bool wasBig = static_cast<QWindowStateChangeEvent*>(aEvent)->oldState() & kBig;
  if (big && !FMaximized) {
    FNormalGeometry = normalGeometry();
    ShowWindowState(true);
  } else if (!big && wasBig && FMaximized) {
    ShowWindowState(false);
  }
}

// ---- closing ----

void TFrmMain::BtnCloseClick() {
  try {
    QWidget::setVisible(false);
    ConfigManager().LogEndMain();
    close();
  } catch (...) {
    // Closing goes on whatever the statistics services did.
  }
}

void TFrmMain::closeEvent(QCloseEvent* aEvent) {
  FormClose();
  QWidget::closeEvent(aEvent);
}

void TFrmMain::FormClose() {
  try {
    CloseBrowserForms();
  } catch (...) {
  }
  // Closing the main window ends the program, whatever other windows
  // are still open.
  if (FrmMain == this) QCoreApplication::quit();
}

void TFrmMain::ActivateFromOutside(std::uint32_t aFlags) {
  ++FActivations;
  TLog::O(lolDebug, "主窗口激活 %u", {aFlags});
  // Shown, not restored: a minimised window stays minimised but visible.
  if ((aFlags & kestrin::platform::kActivateShowOwnerIfMinimized) && isMinimized()) show();
  raise();
  activateWindow();
}
