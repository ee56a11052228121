#include "uUi.Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <exception>

#include "dialogs/Dialogs.h"
#include "rtl/CommandLine.h"
#include "uBiz.Pages.h"
#include "uBiz.TBusinessManager.h"
#include "uLog.h"
#include "uUi.Login.h"
#include "uUi.Setting.h"
#include "uUi.WebBrowser.h"
#include "uUtils.Shell.h"

TFrmMain* FrmMain = nullptr;

namespace {

using kestrin::platform::AskOpenFileName;
using kestrin::platform::AskSaveFileName;
using kestrin::platform::ShowMessage;

QString Q(const std::string& aText) { return QString::fromStdString(aText); }

std::string Trim(const std::string& aText) {
  const auto first = aText.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return aText.substr(first, aText.find_last_not_of(" \t\r\n") - first + 1);
}

// An exception that escapes a handler is written to the log and goes no
// further; the user sees no message for it.
template <class F>
void Guarded(const char* aWhere, F&& aHandler) {
  try {
    aHandler();
  } catch (const std::exception& e) {
    TLog::O(lolError, "%s: %s", {aWhere, e.what()});
  } catch (...) {
    TLog::O(lolError, "%s: 未知异常", {aWhere});
  }
}

}  // namespace

TFrmMain::TFrmMain(QWidget* aParent) : QWidget(aParent) {
  Q_INIT_RESOURCE(main);
  TLog::O(lolDebug, "TFrmMain.Create");
  // The caption others look for is the endpoint's name; the desktop shows
  // the application's title.
  setWindowTitle(QApplication::applicationDisplayName());
  setObjectName(QStringLiteral("FrmMain"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  BuildLayout();
  BindHandlers();

  std::string error;
  kestrin::platform::WindowEndpoint::Handlers handlers;
  handlers.OnActivate = [this](std::uint32_t aFlags) { ActivateFromOutside(aFlags); };
  FEndpoint = kestrin::platform::WindowEndpoint::Listen(MAIN_WINDOW_TITLE, std::move(handlers), &error);
  if (!FEndpoint) TLog::O(lolWorn, "主窗口无法注册: %s", {error});
  FrmMain = this;
  Guarded("FormCreate", [this] { FormCreate(); });
}

TFrmMain::~TFrmMain() {
  TLog::O(lolDebug, "TFrmMain.Destroy");
  if (FrmMain == this) FrmMain = nullptr;
  // The pages go before the profile they use.
  delete Web;
  delete WebHint;
  delete FProfile;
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
      Guarded("BtnHistoryChange", [&] { BtnHistoryChange(button, aChecked); });
    });
  }
  for (QPushButton* b : {BtnService, BtnFeedback})
    connect(b, &QPushButton::clicked, this,
            [this, b] { Guarded("BtnFeedbackClick", [&] { BtnFeedbackClick(b); }); });
  connect(Timer1, &QTimer::timeout, this, [this] { Guarded("Timer1Timer", [this] { Timer1Timer(); }); });
  connect(BtnHeadSet, &QToolButton::clicked, this,
          [this] { Guarded("BtnHeadSetClick", [this] { BtnHeadSetClick(); }); });
  connect(BtnUnLogin, &QPushButton::clicked, this,
          [this] { Guarded("BtnUnLoginClick", [this] { BtnUnLoginClick(); }); });
  connect(BtnSet, &QToolButton::clicked, this, [this] { Guarded("BtnSetClick", [this] { BtnSetClick(); }); });
  connect(BtnMin, &QToolButton::clicked, this, [this] { Guarded("BtnMinClick", [this] { BtnMinClick(); }); });
  connect(CheckBox1, &QCheckBox::toggled, this,
          [this] { Guarded("CheckBox1Change", [this] { CheckBox1Change(); }); });
  connect(BtnClose, &QToolButton::clicked, this,
          [this] { Guarded("BtnCloseClick", [this] { BtnCloseClick(); }); });
  connect(BtnImport, &QPushButton::clicked, this,
          [this] { Guarded("BtnImportClick", [this] { BtnImportClick(); }); });
  connect(BtnHelp, &QPushButton::clicked, this, [this] { Guarded("BtnHelpClick", [this] { BtnHelpClick(); }); });
  connect(CornerButton1, &QPushButton::clicked, this,
          [this] { Guarded("CornerButton1Click", [this] { CornerButton1Click(); }); });
  connect(FProfile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* aDownload) {
    Guarded("WebBeforeDownload", [&] { WebBeforeDownload(aDownload); });
  });
  connect(Web->page(), &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& aRequest) { WebBeforePopup(aRequest.requestedUrl()); });
  connect(Web, &QWebEngineView::loadFinished, this, [this](bool) {
    if (FWebLoadEndBound) Guarded("WebLoadEnd", [this] { WebLoadEnd(); });
  });
  connect(ChkIsShow, &QCheckBox::toggled, this,
          [this] { Guarded("ChkIsShowChange", [this] { ChkIsShowChange(); }); });
  connect(BtnIKnow, &QPushButton::clicked, this, [this] { Guarded("BtnIKnowClick", [this] { BtnIKnowClick(); }); });
  for (QWidget* w : {Rectangle1, Layout1, Layout2}) w->installEventFilter(this);
}

// ---- creation, login ----

void TFrmMain::FormCreate() {
  resize(1070, 690);
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  PlaceHintPanel();
  ConfigManager().LogStartMain();
  const std::string support = Trim(ConfigManager().SupportUrl());
  // A service address that is no web page would open nothing: no button.
  BtnService->setVisible(!support.empty() && pages::IsWebAddress(support));
  BtnService->setProperty("TagString", Q(support));
  QPointer<TFrmMain> self(this);
  ConfigManager().TestLogin([self] {
    if (self) self->BtnUnLoginClick();
  });
  FLogin = false;
}

void TFrmMain::setVisible(bool aVisible) {
  if (aVisible && !FLogin) {
    Guarded("FormShow", [this] { FormShow(); });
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
  TLog::O(lolDebug, "加载页面 %s", {aUrl});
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

void TFrmMain::ChkIsShowChange() { ConfigManager().SetShowHint(!ChkIsShow->isChecked()); }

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
    TLog::O(lolWorn, "不打开非网页地址: %s", {url});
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

void TFrmMain::WebBeforePopup(const QUrl& aTarget) {
  const std::string url = aTarget.toString(QUrl::FullyEncoded).toStdString();
  if (!pages::IsWebAddress(url)) {
    TLog::O(lolWorn, "不打开非网页地址: %s", {url});
    return;
  }
  // Opened from the event loop, never from inside the browser's event.
  QTimer::singleShot(0, this, [url] {
    Guarded("WebBeforePopup", [&] { TFrmWebBrowser::DoShowUrl(Q(url), nullptr, true); });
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
  QLayout* outer = layout();
  if (aMaximized) {
    FNormalGeometry = geometry();
    FMaximized = true;
    outer->setContentsMargins(0, 0, 0, 0);
    if (QScreen* s = screen()) setGeometry(s->availableGeometry());
  } else {
    FMaximized = false;
    outer->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
    if (FNormalGeometry.isValid()) setGeometry(FNormalGeometry);
  }
  Layout1->setProperty("flat", FMaximized);
  Layout1->style()->unpolish(Layout1);
  Layout1->style()->polish(Layout1);
  const QSignalBlocker block(CheckBox1);
  CheckBox1->setChecked(FMaximized);
  PlaceHintPanel();
  update();
}

bool TFrmMain::eventFilter(QObject* aWatched, QEvent* aEvent) {
  const QEvent::Type type = aEvent->type();
  const bool mouseEvent =
      type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
  if (mouseEvent && (aWatched == Rectangle1 || aWatched == Layout1 || aWatched == Layout2)) {
    auto* mouse = static_cast<QMouseEvent*>(aEvent);
    switch (type) {
      case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton && !FMaximized) {
          // The window manager moves the window where it can; otherwise
          // follow the mouse ourselves.
          if (windowHandle() && windowHandle()->startSystemMove()) return true;
          FDragging = true;
          FDragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
          return true;
        }
        break;
      case QEvent::MouseMove:
        if (FDragging) {
          move(mouse->globalPosition().toPoint() - FDragOffset);
          return true;
        }
        break;
      case QEvent::MouseButtonRelease: FDragging = false; break;
      default: break;
    }
  }
  return QWidget::eventFilter(aWatched, aEvent);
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
