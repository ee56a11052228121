#include "uUi.WebBrowser.h"

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <memory>

#include "dialogs/Dialogs.h"
#include "uBiz.Config.TConfigManager.h"
#include "uBiz.TBusinessManager.h"
#include "uBiz.Task.TTaskManager.h"
#include "uLog.h"
#include "uUtils.Download.h"

namespace {

std::vector<TFrmWebBrowser*>& Forms() {
  static std::vector<TFrmWebBrowser*> forms;
  return forms;
}

// Pages in these windows come from the platform's web host; anything else
// (file:, javascript:, data:, custom schemes) is not opened.
bool IsWebAddress(const QUrl& aUrl) {
  const QString scheme = aUrl.scheme().toLower();
  return aUrl.isValid() && !aUrl.host().isEmpty() && (scheme == "http" || scheme == "https");
}

bool IsCtrlF12(const QKeyEvent* aKey) {
  return aKey->key() == Qt::Key_F12 && (aKey->modifiers() & Qt::ControlModifier);
}

// Holds the page. The engine hands keys the page left unhandled back to
// the page's parent; they were already seen on their way in, so they end
// here instead of reaching the window a second time.
class TPageHost : public QWidget {
 public:
  explicit TPageHost(QWidget* aParent) : QWidget(aParent) {}

 protected:
  void keyPressEvent(QKeyEvent* aEvent) override { aEvent->accept(); }
  void keyReleaseEvent(QKeyEvent* aEvent) override { aEvent->accept(); }
};

// The current speed of a download: bytes over the last second or so.
struct TSpeedMeter {
  QElapsedTimer Clock;
  qint64 LastBytes = 0;
  qint64 LastMs = 0;
  qint64 BytesPerSecond = 0;

  void Sample(qint64 aReceived) {
    const qint64 now = Clock.elapsed();
    if (now - LastMs >= 1000) {  // a new stretch of about a second
      BytesPerSecond = (aReceived - LastBytes) * 1000 / (now - LastMs);
      LastBytes = aReceived;
      LastMs = now;
    } else if (LastMs == 0 && now > 0) {  // within the first second: the average so far
      BytesPerSecond = aReceived * 1000 / now;
    }
  }
};

}  // namespace

TFrmWebBrowser::TFrmWebBrowser() {
  Forms().push_back(this);
  setObjectName("FrmWebBrowser");
  resize(645, 559);
  QFont font("Tahoma");
  font.setPixelSize(11);
  setFont(font);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Edit1 = new QLineEdit("Edit1", this);
  Edit1->setObjectName("Edit1");
  Edit1->setFixedHeight(21);
  Edit1->setReadOnly(true);  // it only shows the address
  Edit1->hide();
  layout->addWidget(Edit1);

  auto* host = new TPageHost(this);
  auto* hostLayout = new QVBoxLayout(host);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  Chromium1 = new QWebEngineView(host);
  Chromium1->setObjectName("Chromium1");
  Chromium1->installEventFilter(this);  // to watch the keys of the page's own widget
  Chromium1->setPage(new QWebEnginePage(Profile(), Chromium1));
  for (QWidget* child : Chromium1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->installEventFilter(this);
  // The engine would hand a clicked link of a scheme it does not know to
  // the desktop, which starts whatever program claims it; these windows
  // show web pages only.
  Chromium1->page()->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  hostLayout->addWidget(Chromium1);
  layout->addWidget(host, 1);

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(20);
  auto* bar = new QHBoxLayout(Panel1);
  bar->setContentsMargins(0, 1, 0, 1);
  bar->setSpacing(0);
  ProgressBar1 = new QProgressBar(Panel1);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setFixedSize(192, 18);
  ProgressBar1->setTextVisible(false);
  bar->addWidget(ProgressBar1);
  bar->addSpacing(20);
  Label1 = new QLabel(Panel1);
  Label1->setObjectName("Label1");
  bar->addWidget(Label1, 1);
  Panel1->hide();
  layout->addWidget(Panel1);

  QWebEnginePage* page = Chromium1->page();
  // The main frame's address; sub-frames do not change the page's url.
  connect(Chromium1, &QWebEngineView::urlChanged, this,
          [this](const QUrl& aUrl) { Edit1->setText(aUrl.toString()); });
  connect(Chromium1, &QWebEngineView::titleChanged, this, [this](const QString& aTitle) { setWindowTitle(aTitle); });
  connect(page, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& aRequest) { Chromium1BeforePopup(aRequest); });
  connect(page, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
  // Downloads of every page arrive at the one profile; each window takes
  // those of its own page.
  connect(page->profile(), &QWebEngineProfile::downloadRequested, this,
          [this](QWebEngineDownloadRequest* aDownload) {
            if (aDownload->page() == Chromium1->page()) Chromium1BeforeDownload(aDownload);
          });

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
}

TFrmWebBrowser::~TFrmWebBrowser() {
  auto& forms = Forms();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

TFrmWebBrowser* TFrmWebBrowser::DoShowUrl(const QString& aUrl, TProc aOnClose, bool aIsMax) {
  const QUrl url(aUrl);
  if (!IsWebAddress(url)) {
    // Only the scheme: an address may carry the session tag.
    TLog::O(lolWorn, "不打开非网页地址：" + url.scheme().toStdString());
    return nullptr;
  }
  auto* form = new TFrmWebBrowser();
  form->FOnClose = std::move(aOnClose);
  form->Chromium1->load(url);
  if (aIsMax) form->setWindowState(form->windowState() | Qt::WindowMaximized);
  form->show();
  form->raise();
  form->activateWindow();
  return form;
}

TFrmWebBrowser* TFrmWebBrowser::DoShowPopup(QWebEngineNewWindowRequest& aRequest, bool aIsMax) {
  const QUrl& url = aRequest.requestedUrl();
  if (!IsWebAddress(url) && !IsBlankAddress(url)) {
    TLog::O(lolWorn, "不打开非网页地址：" + url.scheme().toStdString());
    return nullptr;
  }
  auto* form = new TFrmWebBrowser();
  const QRect geometry = aRequest.requestedGeometry();
  if (geometry.width() > 0 && geometry.height() > 0) form->resize(geometry.size());
  QWebEnginePage* page = form->Chromium1->page();
  // The engine hands the new page over without its preferences, and the
  // first paint of text in it reads them: the page is started first so
  // that its settings hold preferences, and set again once it is handed
  // over, which gives them to the new page.
  page->setUrl(QUrl(QStringLiteral("about:blank")));
  aRequest.openIn(page);
  QWebEngineSettings* settings = page->settings();
  const bool animated = settings->testAttribute(QWebEngineSettings::ScrollAnimatorEnabled);
  settings->setAttribute(QWebEngineSettings::ScrollAnimatorEnabled, !animated);
  settings->setAttribute(QWebEngineSettings::ScrollAnimatorEnabled, animated);
  if (aIsMax) form->setWindowState(form->windowState() | Qt::WindowMaximized);
  form->show();
  form->raise();
  form->activateWindow();
  return form;
}

bool TFrmWebBrowser::IsBlankAddress(const QUrl& aUrl) {
  // The engine hands a pop-up it would not load itself (a javascript:
  // address among them) over as "about:blank#blocked".
  return aUrl.scheme() == "about" && aUrl.path() == "blank" && aUrl.fragment() != "blocked";
}

QWebEngineProfile* TFrmWebBrowser::Profile() {
  static QWebEngineProfile* const profile = [] {
    QWebEngineProfile* p = QWebEngineProfile::defaultProfile();
    // The engine reports a pop-up of no address the way it reports one of
    // a javascript: address; a page's window.open() without an address
    // asks for "about:blank" instead, which is told apart. Only where a new
    // window is made: an empty address for a named or "_self" target finds
    // that window without navigating it.
    QWebEngineScript blank;
    blank.setName(QStringLiteral("kestrin-blank-popup"));
    blank.setInjectionPoint(QWebEngineScript::DocumentCreation);
    blank.setWorldId(QWebEngineScript::MainWorld);
    blank.setRunsOnSubFrames(true);
    blank.setSourceCode(QStringLiteral(
        "(function () {\n"
        "  const open = window.open;\n"
        "  window.open = function (url, target, ...rest) {\n"
        "    const blank = url === undefined || url === '';\n"
        "    const fresh = target === undefined || target === '' || target === '_blank';\n"
        "    return open.call(this, blank && fresh ? 'about:blank' : url, target, ...rest);\n"
        "  };\n"
        "})();\n"));
    p->scripts()->insert(blank);
    return p;
  }();
  return profile;
}

TFrmWebBrowser* TFrmWebBrowser::DoShowServerUrl(const QString& aUrl, TProc aOnClose, bool aIsMax) {
  return DoShowUrl(QString::fromStdString(ConfigManager().ServiceUrl()) + aUrl, std::move(aOnClose), aIsMax);
}

std::vector<TFrmWebBrowser*> TFrmWebBrowser::OpenForms() { return Forms(); }

void TFrmWebBrowser::FreeOpenForms() {
  // Freeing a window takes it out of the list.
  while (!Forms().empty()) delete Forms().back();
}

void TFrmWebBrowser::closeEvent(QCloseEvent* aEvent) {
  if (FOnClose) {
    // Runs on a task thread after the window may be gone: it gets its own
    // copy of the procedure and nothing of the window.
    TTaskManager::Instance().AddTask("123", "发送日志", 0, [proc = FOnClose](PtrError) { proc(); });
  }
  aEvent->accept();  // hidden, not freed: the main window frees it
}

void TFrmWebBrowser::ToggleAddressLine() { Edit1->setVisible(!Edit1->isVisible()); }

void TFrmWebBrowser::keyPressEvent(QKeyEvent* aEvent) {
  if (IsCtrlF12(aEvent)) {
    ToggleAddressLine();
    return;
  }
  QWidget::keyPressEvent(aEvent);
}

bool TFrmWebBrowser::eventFilter(QObject* aWatched, QEvent* aEvent) {
  if (aWatched == Chromium1) {
    // The page draws into a child widget the engine makes (and may make
    // anew); keys typed into the page arrive there.
    if (aEvent->type() == QEvent::ChildAdded) {
      QObject* child = static_cast<QChildEvent*>(aEvent)->child();
      if (child->isWidgetType()) child->installEventFilter(this);
    }
    return false;
  }
  if (aEvent->type() == QEvent::KeyPress && IsCtrlF12(static_cast<QKeyEvent*>(aEvent))) {
    ToggleAddressLine();
  }
  return false;  // the page still gets the key
}

void TFrmWebBrowser::Chromium1BeforeDownload(QWebEngineDownloadRequest* aDownload) {
  Panel1->show();
  QPointer<TFrmWebBrowser> self(this);
  const QString path = kestrin::platform::AskSaveFileName(
      this, QDir(aDownload->downloadDirectory()).filePath(aDownload->downloadFileName()));
  if (!self) return;
  if (path.isEmpty()) {
    aDownload->cancel();
    Panel1->hide();
    return;
  }
  const QFileInfo target(path);
  aDownload->setDownloadDirectory(target.absolutePath());
  aDownload->setDownloadFileName(target.fileName());

  auto meter = std::make_shared<TSpeedMeter>();
  meter->Clock.start();
  auto update = [this, aDownload, meter] {
    meter->Sample(aDownload->receivedBytes());
    Chromium1DownloadUpdated(aDownload, meter->BytesPerSecond);
  };
  connect(aDownload, &QWebEngineDownloadRequest::receivedBytesChanged, this, update);
  connect(aDownload, &QWebEngineDownloadRequest::totalBytesChanged, this, update);
  connect(aDownload, &QWebEngineDownloadRequest::stateChanged, this, update);
  aDownload->accept();
  update();
}

void TFrmWebBrowser::Chromium1DownloadUpdated(QWebEngineDownloadRequest* aDownload, qint64 aSpeed) {
  const auto state = uUtilsDownload::BarState(aDownload->receivedBytes(), aDownload->totalBytes());
  ProgressBar1->setRange(0, state.Maximum);
  ProgressBar1->setValue(state.Value);
  Label1->setText(QString::fromStdString(
      uUtilsDownload::ProgressText(aDownload->receivedBytes(), aDownload->totalBytes(), aSpeed)));
  switch (aDownload->state()) {
    case QWebEngineDownloadRequest::DownloadCompleted:
    case QWebEngineDownloadRequest::DownloadCancelled:
    case QWebEngineDownloadRequest::DownloadInterrupted:  // failed: nothing more comes
      Panel1->hide();
      break;
    default:
      break;
  }
}

void TFrmWebBrowser::Chromium1BeforePopup(QWebEngineNewWindowRequest& aRequest) { DoShowPopup(aRequest, false); }
