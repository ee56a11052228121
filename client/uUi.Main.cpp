/*
 * Builds and runs the frameless main window. It has a top bar of tabs, counters and window
 * buttons, a web view in the middle, a bottom bar, and a hint card centred over them. Showing the
 * window before login is intercepted: the window hides itself, starts a program, and a short timer
 * then opens a modal login dialog. Only a successful login sets FLogin and really shows the
 * window. Checking a tab logs the switch, loads that tab's page and reshapes the bottom bar.
 * Logging out loads a log-out page, blanks the view when that page finishes, unchecks the tabs and
 * reopens the login dialog.
 */
#include "uUi.Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>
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

// Set by the constructor before FormCreate runs, and cleared only by the destructor of the window
// it points at. FormClose quits the application only while it points at the closing window.
TFrmMain* FrmMain = nullptr;

namespace {

using kestrin::platform::AskOpenFileName;
using kestrin::platform::AskSaveFileName;
using kestrin::platform::ShowMessage;

// Transparent border round Rectangle1 that paintEvent fills with the shadow. It is dropped to zero
// while maximised.
constexpr int kFrameMargin = 5;

// One tab of the top bar. Tag is both the button's id in the exclusive group and the index into
// kTabIconNames. Visible false builds the button but hides it.
struct TabButton {
  const char* Name;
  const char* Caption;
  int Tag;
  bool Visible;
};

// Left to right on screen.
constexpr TabButton kTabs[] = {
    {"BtnTranslation", "在线翻译", pages::kTabTranslation, true},
    {"BtnCorpus", "语料", pages::kTabCorpus, true},
    {"BtnTerm", "术语", pages::kTabTerm, true},
    {"BtnHistory", "制作语料", pages::kTabHistory, true},
    {"BtnKestrin", "输入法", pages::kTabKestrin, true},
    {"BtnSwiftvert", "KestrinSwiftvert", pages::kTabSwiftvert, false},
};

// The tab icons: image 2*Tag-ish pairs of the first image list, normal then
// selected, by the window's Tag.
const char* const kTabIconNames[pages::kTabCount] = {"history", "term", "corpus",
                                                     "translation", "kestrin", "swiftvert"};

// Builds the resource path ":/main/tab_<name>_<normal|selected>.svg". aTag must lie in
// 0..kTabCount-1 because it indexes kTabIconNames directly.
QIcon TabIcon(int aTag, bool aSelected) {
  return QIcon(QStringLiteral(":/main/tab_%1_%2.svg")
                   .arg(QLatin1String(kTabIconNames[aTag]),
                        aSelected ? QStringLiteral("selected") : QStringLiteral("normal")));
}

QString Q(const std::string& aText) { return QString::fromStdString(aText); }

// Cuts spaces, tabs, CR and LF from both ends, so "  ab \n" gives "ab". A string of only such
// characters gives an empty string.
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

// Selectors match the object names set while building the layout and the dynamic properties flat,
// counter and caption. Renaming a widget or property silently drops its style.
const char* const kStyle = R"(
QWidget { font-family: "微软雅黑", "Microsoft YaHei", "WenQuanYi Micro Hei", sans-serif; font-size: 14px; }
#Rectangle1 { background: #FFFFFF; border-radius: 10px; }
#Layout1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2B7DE9, stop:1 #3B8EF5);
           border-top-left-radius: 10px; border-top-right-radius: 10px; }
#Layout1[flat="true"] { border-radius: 0px; }
#Layout2 QToolButton { color: #CFE0FB; background: transparent; border: none; padding-top: 4px; }
#Layout2 QToolButton:hover { color: #FFFFFF; background: rgba(255,255,255,0.08); }
#Layout2 QToolButton:checked { color: #FFFFFF; background: rgba(0,0,0,0.16); }
#Layout1 QLabel { color: #FFFFFF; }
#Layout1 QLabel[counter="true"] { font-size: 16px; font-weight: bold; }
#Layout1 QLabel[caption="true"] { color: #CFE0FB; font-size: 12px; }
#CounterLine { background: rgba(255,255,255,0.45); }
#Layout1 QPushButton { color: #FFFFFF; background: transparent; border: 1px solid rgba(255,255,255,0.55);
                       border-radius: 13px; padding: 2px 14px; min-height: 20px; }
#Layout1 QPushButton:hover { background: rgba(255,255,255,0.15); }
#Layout1 QToolButton#BtnMin, #Layout1 QToolButton#BtnClose, #Layout1 QToolButton#BtnMenu,
#Layout1 QToolButton#BtnSet { background: transparent; border: none; border-radius: 4px; }
#Layout1 QToolButton#BtnMin:hover, #Layout1 QToolButton#BtnMenu:hover,
#Layout1 QToolButton#BtnSet:hover { background: rgba(255,255,255,0.18); }
#Layout1 QToolButton#BtnClose:hover { background: #E5484D; }
#BtnHeadSet { background: transparent; border: none; }
QCheckBox#CheckBox1 { spacing: 0px; }
QCheckBox#CheckBox1::indicator { width: 28px; height: 28px; border-radius: 4px;
                                 image: url(:/main/max.svg); }
QCheckBox#CheckBox1::indicator:checked { image: url(:/main/restore.svg); }
QCheckBox#CheckBox1::indicator:hover { background: rgba(255,255,255,0.18); }
#Rectangle2 { background: #F4F7FB; }
#Layout7 { background: #FFFFFF; border-top: 1px solid #E6EBF2;
           border-bottom-left-radius: 10px; border-bottom-right-radius: 10px; }
#Layout7 QPushButton#BtnImport, #Layout7 QPushButton#CornerButton1 {
  color: #FFFFFF; background: #2B7DE9; border: none; border-radius: 17px; padding: 0px 22px; min-height: 34px; }
#Layout7 QPushButton#BtnImport:hover, #Layout7 QPushButton#CornerButton1:hover { background: #1F6ED6; }
#Layout7 QPushButton#BtnHelp { color: #2B7DE9; background: transparent; border: none; padding: 0px 8px; }
#Layout7 QPushButton#BtnHelp:hover { text-decoration: underline; }
#ReHintPanel QPushButton#BtnIKnow { color: #FFFFFF; background: #2B7DE9; border: none; border-radius: 17px;
                                    min-height: 34px; min-width: 150px; }
#ReHintPanel QPushButton#BtnIKnow:hover { background: #1F6ED6; }
#ReHintPanel QCheckBox { color: #5B6575; }
QCheckBox#ChkIsShow::indicator { width: 16px; height: 16px; border: 1px solid #9AA7B8; border-radius: 3px;
                                 background: #FFFFFF; }
QCheckBox#ChkIsShow::indicator:checked { background: #2B7DE9; border-color: #2B7DE9; }
)";

// The hint panel: a white rounded card (radius 15) with a soft glow round it.
class THintPanel : public QWidget {
 public:
  // Width of the glow band on each side. The card is drawn this far inside the widget, so the glow
  // fits within the widget's rectangle.
  static constexpr int kGlow = 12;
  explicit THintPanel(QWidget* aParent) : QWidget(aParent) { setAttribute(Qt::WA_TranslucentBackground); }

 protected:
  // Draws twelve rounded rectangles from the outermost inwards, with alpha running from 3 at i=12
  // to 25 at i=1. The translucent layers add up, so the glow darkens towards the card, and the
  // opaque white card goes on last.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kGlow, kGlow, -kGlow, -kGlow);
    for (int i = kGlow; i > 0; --i) {
      QColor c(43, 125, 233, 3 + (kGlow - i) * 2);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRoundedRect(card.adjusted(-i, -i, i, i), 15 + i, 15 + i);
    }
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, 15, 15);
  }
};

// The page of Web: new windows a page asks for are handed to the window,
// never opened by the engine itself.
class TMainPage : public QWebEnginePage {
 public:
  TMainPage(QWebEngineProfile* aProfile, QObject* aParent) : QWebEnginePage(aProfile, aParent) {}

 protected:
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

}  // namespace

TFrmMain::TFrmMain(QWidget* aParent) : QWidget(aParent) {
  // Registers the compiled resources before BuildLayout, which loads every icon and stylesheet
  // image from ":/main/".
  Q_INIT_RESOURCE(main);
  TLog::O(lolDebug, "TFrmMain.Create");
  // The caption others look for is the endpoint's name; the desktop shows
  // the application's title.
  setWindowTitle(QApplication::applicationDisplayName());
  setObjectName(QStringLiteral("FrmMain"));
  // No system frame: the window moves, maximises and closes through its own top bar. The
  // translucent background lets the frame margin show the painted shadow.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  BuildLayout();

  std::string error;
  kestrin::platform::WindowEndpoint::Handlers handlers;
  handlers.OnActivate = [this](std::uint32_t aFlags) { ActivateFromOutside(aFlags); };
  // Registers under MAIN_WINDOW_TITLE so that an outside activation request reaches
  // ActivateFromOutside.
  FEndpoint = kestrin::platform::WindowEndpoint::Listen(MAIN_WINDOW_TITLE, std::move(handlers), &error);
  // A failed registration is only logged; the window still works, it just cannot be raised from
  // outside.
  if (!FEndpoint) TLog::O(lolWorn, "主窗口无法注册: %s", {error});
  // Set before FormCreate so that anything FormCreate triggers already finds the global pointing
  // at this window.
  FrmMain = this;
  Guarded("FormCreate", [this] { FormCreate(); });
}

TFrmMain::~TFrmMain() {
  TLog::O(lolDebug, "TFrmMain.Destroy");
  // Clears the global only if it still names this window, so a newer window's pointer is left
  // alone.
  if (FrmMain == this) FrmMain = nullptr;
  // The pages go before the profile they use.
  delete Web;
  delete WebHint;
  delete FProfile;
}

// ---- layout ----

void TFrmMain::BuildLayout() {
  setStyleSheet(QString::fromUtf8(kStyle));
  // The outer margin is the shadow band; SetMaximized switches it between kFrameMargin and zero.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
  Rectangle1 = new QWidget(this);
  Rectangle1->setObjectName(QStringLiteral("Rectangle1"));
  Rectangle1->setAttribute(Qt::WA_StyledBackground);
  outer->addWidget(Rectangle1);

  auto* bands = new QVBoxLayout(Rectangle1);
  bands->setContentsMargins(0, 0, 0, 0);
  bands->setSpacing(0);
  bands->addWidget(BuildTopBar());
  Rectangle2 = new QWidget(Rectangle1);
  Rectangle2->setObjectName(QStringLiteral("Rectangle2"));
  Rectangle2->setAttribute(Qt::WA_StyledBackground);
  // Stretch 1 gives the web area all the height the fixed 60-pixel top bar and 70-pixel bottom bar
  // leave.
  bands->addWidget(Rectangle2, 1);
  bands->addWidget(BuildBottomBar());
  // BuildBrowsers must run before BuildHintPanel, because the hint view's page is built on
  // FProfile.
  BuildBrowsers();
  BuildHintPanel();

  // Single-shot 10 ms timer. FormShow starts it so that the login dialog opens from the event loop
  // after the show call has returned.
  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, [this] { Guarded("Timer1Timer", [this] { Timer1Timer(); }); });

  // Presses on the window background, the top bar and the tab strip drag the window; see
  // eventFilter.
  for (QWidget* w : {Rectangle1, Layout1, Layout2}) w->installEventFilter(this);
}

QWidget* TFrmMain::BuildTopBar() {
  Layout1 = new QWidget(Rectangle1);
  Layout1->setObjectName(QStringLiteral("Layout1"));
  Layout1->setAttribute(Qt::WA_StyledBackground);
  Layout1->setFixedHeight(60);
  auto* row = new QHBoxLayout(Layout1);
  row->setContentsMargins(0, 0, 10, 0);
  row->setSpacing(4);

  Layout2 = new QWidget(Layout1);
  Layout2->setObjectName(QStringLiteral("Layout2"));
  // Fixed to five visible tabs of 125 pixels each (5 × 125 = 625). The hidden Swiftvert tab takes
  // no room.
  Layout2->setFixedWidth(625);
  auto* tabs = new QHBoxLayout(Layout2);
  tabs->setContentsMargins(0, 0, 0, 0);
  tabs->setSpacing(0);
  // Exclusive: checking one tab unchecks the previous one, and each button's id is its Tag.
  FTabs = new QButtonGroup(this);
  FTabs->setExclusive(true);
  for (const auto& tab : kTabs) {
    auto* button = new QToolButton(Layout2);
    button->setObjectName(QString::fromLatin1(tab.Name));
    button->setText(QString::fromUtf8(tab.Caption));
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(125, 60);
    button->setIcon(TabIcon(tab.Tag, false));
    button->setVisible(tab.Visible);
    button->setCursor(Qt::PointingHandCursor);
    FTabs->addButton(button, tab.Tag);
    tabs->addWidget(button);
    // The fly-translate tab has no change handler: checking it only
    // unchecks the visible tab.
    if (tab.Tag != pages::kTabSwiftvert)
      connect(button, &QAbstractButton::toggled, this, [this, button](bool aChecked) {
        Guarded("BtnHistoryChange", [&] { BtnHistoryChange(button, aChecked); });
      });
  }
  row->addWidget(Layout2);

  // aValue is a reference to the member pointer, so TxtBrains and TxtEmpirical are assigned here.
  // Both start at "0" until Logined fills them.
  auto counter = [this](QLabel*& aValue, const char* aName, const char* aCaption) {
    auto* box = new QWidget(Layout1);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(0);
    aValue = new QLabel(QStringLiteral("0"), box);
    aValue->setObjectName(QString::fromLatin1(aName));
    aValue->setProperty("counter", true);
    aValue->setAlignment(Qt::AlignCenter);
    auto* caption = new QLabel(QString::fromUtf8(aCaption), box);
    caption->setProperty("caption", true);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(aValue);
    column->addWidget(caption);
    box->setMinimumWidth(52);
    return box;
  };
  row->addSpacing(6);
  row->addWidget(counter(TxtBrains, "TxtBrains", "总智力"));
  auto* line = new QWidget(Layout1);
  line->setObjectName(QStringLiteral("CounterLine"));
  line->setAttribute(Qt::WA_StyledBackground);
  line->setFixedSize(1, 26);
  row->addWidget(line);
  row->addWidget(counter(TxtEmpirical, "TxtEmpirical", "经验"));

  // Opens the personal settings dialog.
  BtnHeadSet = new QToolButton(Layout1);
  BtnHeadSet->setObjectName(QStringLiteral("BtnHeadSet"));
  BtnHeadSet->setIcon(QIcon(QStringLiteral(":/main/head.svg")));
  BtnHeadSet->setIconSize(QSize(36, 36));
  BtnHeadSet->setToolTip(QString::fromUtf8("个人设置"));
  BtnHeadSet->setCursor(Qt::PointingHandCursor);
  connect(BtnHeadSet, &QToolButton::clicked, this,
          [this] { Guarded("BtnHeadSetClick", [this] { BtnHeadSetClick(); }); });
  row->addWidget(BtnHeadSet);
  row->addStretch(1);

  auto textButton = [this](const char* aName, const char* aText) {
    auto* b = new QPushButton(QString::fromUtf8(aText), Layout1);
    b->setObjectName(QString::fromLatin1(aName));
    b->setCursor(Qt::PointingHandCursor);
    return b;
  };
  auto iconButton = [this](const char* aName, const char* aIcon) {
    auto* b = new QToolButton(Layout1);
    b->setObjectName(QString::fromLatin1(aName));
    b->setIcon(QIcon(QString::fromLatin1(aIcon)));
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(28, 28);
    return b;
  };
  // Shown only by Logined and hidden again by BtnUnLoginClick.
  BtnUnLogin = textButton("BtnUnLogin", "注销");
  BtnUnLogin->hide();
  connect(BtnUnLogin, &QPushButton::clicked, this,
          [this] { Guarded("BtnUnLoginClick", [this] { BtnUnLoginClick(); }); });
  // The service button's address is stored in its TagString property by FormCreate and is read
  // back by BtnFeedbackClick.
  BtnService = textButton("BtnService", "客服");
  BtnFeedback = textButton("BtnFeedback", "反馈有礼");
  BtnFeedback->hide();
  for (QPushButton* b : {BtnService, BtnFeedback})
    connect(b, &QPushButton::clicked, this,
            [this, b] { Guarded("BtnFeedbackClick", [&] { BtnFeedbackClick(b); }); });
  BtnMenu = iconButton("BtnMenu", ":/main/min.svg");
  BtnMenu->hide();
  BtnSet = iconButton("BtnSet", ":/main/min.svg");
  BtnSet->hide();
  connect(BtnSet, &QToolButton::clicked, this, [this] { Guarded("BtnSetClick", [this] { BtnSetClick(); }); });
  BtnMin = iconButton("BtnMin", ":/main/min.svg");
  connect(BtnMin, &QToolButton::clicked, this, [this] { Guarded("BtnMinClick", [this] { BtnMinClick(); }); });
  CheckBox1 = new QCheckBox(Layout1);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  connect(CheckBox1, &QCheckBox::toggled, this,
          [this] { Guarded("CheckBox1Change", [this] { CheckBox1Change(); }); });
  BtnClose = iconButton("BtnClose", ":/main/close.svg");
  connect(BtnClose, &QToolButton::clicked, this,
          [this] { Guarded("BtnCloseClick", [this] { BtnCloseClick(); }); });
  // Left to right after the stretch: text buttons, then a 6-pixel gap, then minimise, maximise and
  // close.
  for (QWidget* w : std::initializer_list<QWidget*>{BtnUnLogin, BtnService, BtnFeedback, BtnMenu, BtnSet})
    row->addWidget(w);
  row->addSpacing(6);
  for (QWidget* w : std::initializer_list<QWidget*>{BtnMin, CheckBox1, BtnClose}) row->addWidget(w);
  return Layout1;
}

QWidget* TFrmMain::BuildBottomBar() {
  Layout7 = new QWidget(Rectangle1);
  Layout7->setObjectName(QStringLiteral("Layout7"));
  Layout7->setAttribute(Qt::WA_StyledBackground);
  Layout7->setFixedHeight(70);
  auto* row = new QHBoxLayout(Layout7);
  row->setContentsMargins(24, 0, 24, 0);
  row->setSpacing(16);
  // Hidden until UpdateBottomBar finds a tab with an import action; that method also sets its
  // text, icon and program.
  BtnImport = new QPushButton(Layout7);
  BtnImport->setObjectName(QStringLiteral("BtnImport"));
  BtnImport->setIconSize(QSize(18, 18));
  BtnImport->setCursor(Qt::PointingHandCursor);
  BtnImport->hide();
  connect(BtnImport, &QPushButton::clicked, this,
          [this] { Guarded("BtnImportClick", [this] { BtnImportClick(); }); });
  // The Tag property that BtnHelpClick reads is set on each tab change by UpdateBottomBar.
  BtnHelp = new QPushButton(QString::fromUtf8("历史稿件怎么用？"), Layout7);
  BtnHelp->setObjectName(QStringLiteral("BtnHelp"));
  BtnHelp->setIcon(QIcon(QStringLiteral(":/main/help.svg")));
  BtnHelp->setCursor(Qt::PointingHandCursor);
  connect(BtnHelp, &QPushButton::clicked, this, [this] { Guarded("BtnHelpClick", [this] { BtnHelpClick(); }); });
  // Stays hidden in this file; no code here shows it.
  CornerButton1 = new QPushButton(QString::fromUtf8("快速打开文档翻译"), Layout7);
  CornerButton1->setObjectName(QStringLiteral("CornerButton1"));
  CornerButton1->hide();
  connect(CornerButton1, &QPushButton::clicked, this,
          [this] { Guarded("CornerButton1Click", [this] { CornerButton1Click(); }); });
  row->addWidget(BtnImport);
  row->addWidget(BtnHelp);
  row->addStretch(1);
  row->addWidget(CornerButton1);
  return Layout7;
}

void TFrmMain::BuildBrowsers() {
  // Cookies and cache in memory only, with the window's own download hook.
  FProfile = new QWebEngineProfile(this);
  // Both the main view and the hint view use this profile, so a download from either goes through
  // WebBeforeDownload.
  connect(FProfile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* aDownload) {
    Guarded("WebBeforeDownload", [&] { WebBeforeDownload(aDownload); });
  });
  Web = new QWebEngineView(Rectangle2);
  Web->setObjectName(QStringLiteral("Web"));
  auto* page = new TMainPage(FProfile, Web);
  Web->setPage(page);
  // Popup addresses go to WebBeforePopup, which opens them in a separate browser window.
  connect(page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& aRequest) {
    WebBeforePopup(aRequest.requestedUrl());
  });
  connect(Web, &QWebEngineView::loadFinished, this, [this](bool) {
    // The flag is set only by BtnUnLoginClick, so only the end of the log-out page triggers
    // WebLoadEnd. Ordinary page loads are ignored.
    if (FWebLoadEndBound) Guarded("WebLoadEnd", [this] { WebLoadEnd(); });
  });
  auto* area = new QVBoxLayout(Rectangle2);
  area->setContentsMargins(0, 0, 0, 0);
  area->addWidget(Web);
}

void TFrmMain::BuildHintPanel() {
  ReHint = new THintPanel(this);
  ReHint->setObjectName(QStringLiteral("ReHintPanel"));
  // Fixed 625×590 including the 12-pixel glow on each side, so the white card is 601×566.
  ReHint->setFixedSize(625, 590);
  ReHint->hide();
  const int g = THintPanel::kGlow;
  auto* column = new QVBoxLayout(ReHint);
  // The extra 62 pixels at the top keep the web view clear of the 80-pixel ribbon drawn at the
  // card's corner.
  column->setContentsMargins(g + 24, g + 62, g + 24, g + 16);  // below the ribbon
  column->setSpacing(12);
  WebHint = new QWebEngineView(ReHint);
  WebHint->setObjectName(QStringLiteral("WebHint"));
  // Shares FProfile with the main view, so both views use the same cookies and the same download
  // hook.
  WebHint->setPage(new QWebEnginePage(FProfile, WebHint));
  column->addWidget(WebHint, 1);
  auto* row = new QHBoxLayout;
  ChkIsShow = new QCheckBox(QString::fromUtf8("不再提示"), ReHint);
  ChkIsShow->setObjectName(QStringLiteral("ChkIsShow"));
  connect(ChkIsShow, &QCheckBox::toggled, this,
          [this] { Guarded("ChkIsShowChange", [this] { ChkIsShowChange(); }); });
  BtnIKnow = new QPushButton(QString::fromUtf8("我知道了"), ReHint);
  BtnIKnow->setObjectName(QStringLiteral("BtnIKnow"));
  BtnIKnow->setCursor(Qt::PointingHandCursor);
  connect(BtnIKnow, &QPushButton::clicked, this, [this] { Guarded("BtnIKnowClick", [this] { BtnIKnowClick(); }); });
  row->addWidget(ChkIsShow);
  row->addStretch(1);
  row->addWidget(BtnIKnow);
  row->addStretch(1);
  // A spacer as wide as the check box sits to the right, so the two stretches centre "BtnIKnow"
  // within the card rather than within the space beside the box.
  row->addSpacing(ChkIsShow->sizeHint().width());
  column->addLayout(row);
  // The corner ribbon over the card's top-left corner.
  auto* ribbon = new QLabel(ReHint);
  ribbon->setObjectName(QStringLiteral("HintRibbon"));
  ribbon->setPixmap(QIcon(QStringLiteral(":/main/ribbon.svg")).pixmap(80, 80));
  ribbon->setAccessibleName(QString::fromUtf8("小提示"));
  ribbon->setGeometry(g, g, 80, 80);
  // Clicks on the ribbon pass through to whatever lies beneath it.
  ribbon->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TFrmMain::PlaceHintPanel() {
  // Centres the card in the window: a 1070×690 window with a 625×590 card gives position (222,
  // 50).
  ReHint->move((width() - ReHint->width()) / 2, (height() - ReHint->height()) / 2);
  // Kept above the other children so the card covers the web view.
  ReHint->raise();
}

void TFrmMain::resizeEvent(QResizeEvent* aEvent) {
  QWidget::resizeEvent(aEvent);
  PlaceHintPanel();  // stays centred over the window
}

void TFrmMain::paintEvent(QPaintEvent*) {
  // No shadow while maximised, because the margin it would fill is zero then.
  if (FMaximized) return;
  // The frame's shadow, in the margin round Rectangle1.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF frame = Rectangle1->geometry();
  // Five rings from i=5 (alpha 6) to i=1 (alpha 30), each shifted one pixel down. The shadow is
  // darkest next to the frame and heavier below it.
  for (int i = kFrameMargin; i > 0; --i) {
    p.setBrush(QColor(0, 0, 0, 6 + (kFrameMargin - i) * 6));
    p.drawRoundedRect(frame.adjusted(-i, -i + 1, i, i + 1), 10 + i, 10 + i);
  }
}

// ---- creation, login ----

void TFrmMain::FormCreate() {
  resize(1070, 690);
  // Centres on the screen's free area; for example, an available centre of (960, 520) minus (534,
  // 344) puts the top-left corner at (426, 176).
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  PlaceHintPanel();
  ConfigManager().LogStartMain();
  const std::string support = Trim(ConfigManager().SupportUrl());
  // A service address that is no web page would open nothing: no button.
  BtnService->setVisible(!support.empty() && pages::IsWebAddress(support));
  // Stored even when the button is hidden; BtnFeedbackClick checks the address again before
  // opening it.
  BtnService->setProperty("TagString", Q(support));
  // The callback may run after this window is gone; the QPointer turns it into a no-op in that
  // case, and otherwise it logs the user out.
  QPointer<TFrmMain> self(this);
  ConfigManager().TestLogin([self] {
    if (self) self->BtnUnLoginClick();
  });
  // Marks the window as not logged in; the next show is diverted to FormShow by setVisible.
  FLogin = false;
}

void TFrmMain::setVisible(bool aVisible) {
  // Any show before login runs FormShow instead and leaves the window hidden; after login the
  // override passes straight through.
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
  // Calls the base setVisible directly to hide the window without coming back through the
  // override.
  QWidget::setVisible(false);
  shell::StartProgram(ConfigManager().AppDir() + "Renovex.exe");
  // The dialog opens when the timer fires, via Timer1Timer and SetLogin(true).
  Timer1->start();
}

void TFrmMain::Timer1Timer() {
  // A no-op for a single-shot timer that has fired, but it makes isActive false for the guard in
  // FormShow.
  Timer1->stop();
  SetLogin(true);
}

void TFrmMain::SetLogin(bool aAutoLogin) {
  // FStartLogin is set only while a dialog is running, so a second call just logs and returns.
  if (FStartLogin) {
    TLog::O(lolDebug, "登录窗口已打开");
    return;
  }
  QPointer<TFrmMain> self(this);
  // Parentless and guarded by QPointer, so the final delete does nothing if the dialog was
  // destroyed during exec.
  QPointer<TFrmLogin> dialog = new TFrmLogin(nullptr);
  dialog->SetAutoLogin(aAutoLogin);
  // Lets StartLogin, called from elsewhere, drive the open dialog. It stays set until exec
  // returns, which is what FormShow's and SetLogin's checks rely on.
  FStartLogin = [dialog] {
    if (dialog) dialog->StartLogin();
  };
  // Modal: the event loop keeps running, so this window can be destroyed meanwhile; hence the self
  // check.
  const int result = dialog->exec();
  if (self) {
    // On success, FLogin is set before show(), so the setVisible override lets the show through.
    if (result == mrLoginOk) {
      FLogin = true;
      show();
      Logined();
    } else {
      // Any other result closes the window; closeEvent then runs FormClose, which quits the
      // application.
      close();
    }
    FStartLogin = nullptr;
  }
  delete dialog.data();
}

void TFrmMain::Logined() {
  BtnUnLogin->show();
  ConfigManager().LoadPet();
  // With no pet loaded, both counters fall back to "0".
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
  // The first command-line argument, if any, picks the starting tab. A tag with no button leaves
  // every tab unchecked and loads nothing.
  if (QAbstractButton* button = FTabs->button(tag)) button->setChecked(true);
}

void TFrmMain::StartLogin() {
  // Does nothing unless a login dialog is currently running.
  if (FStartLogin) FStartLogin();
}

// ---- pages ----

void TFrmMain::BtnHistoryChange(QAbstractButton* aSender, bool aChecked) {
  const int tag = FTabs->id(aSender);
  // Runs for both the tab losing its check and the one gaining it; only the newly checked tab
  // loads a page.
  aSender->setIcon(TabIcon(tag, aChecked));
  if (!aChecked) return;
  LogTabSwitch(tag);
  const pages::TTabPage page = pages::PageOfTab(tag);
  // A server page is built from the service address and login tag; otherwise a non-empty path is
  // resolved against the web host read from the application directory. An empty path loads
  // nothing, but the bottom bar is still updated.
  if (page.Server)
    LoadServerPage(page.Path);
  else if (!page.Path.empty())
    LoadUrl(pages::WebHostPageUrl(pages::ReadWebHost(ConfigManager().AppDir()), page.Path));
  UpdateBottomBar(tag);
}

void TFrmMain::LogTabSwitch(int aTag) {
  TConfigManager& cm = ConfigManager();
  switch (aTag) {
    // Only these five tabs are logged; the Swiftvert tab and unknown tags log nothing.
    case pages::kTabHistory: cm.LogHistory(); break;
    case pages::kTabTerm: cm.LogTerm(); break;
    case pages::kTabCorpus: cm.LogSentence(); break;
    case pages::kTabTranslation: cm.LogZel(); break;
    case pages::kTabKestrin: cm.LogIme(); break;
    default: break;
  }
}

void TFrmMain::LoadServerPage(const std::string& aPath) {
  // The page address combines the service URL, the path and the current login tag.
  LoadUrl(pages::ServerPageUrl(ConfigManager().ServiceUrl(), aPath, ConfigManager().LoginInfo().Tag));
}

void TFrmMain::LoadUrl(const std::string& aUrl) {
  // A page chosen after the log-out page was asked for is not replaced by
  // the blank page when the log-out page ends.
  FWebLoadEndBound = false;
  // Every page change goes through here, which is why clearing the flag first is enough to cancel
  // a pending blank page.
  TLog::O(lolDebug, "加载页面 %s", {aUrl});
  Web->setUrl(QUrl(Q(aUrl)));
}

void TFrmMain::UpdateBottomBar(int aTag) {
  // The bar's content depends on both the tab and the stored "show hint" setting.
  const pages::TBottomBar bar = pages::BottomBarOfTab(aTag, ConfigManager().ShowHint());
  BtnHelp->setVisible(bar.HelpVisible);
  ReHint->setVisible(bar.HintVisible);
  BtnImport->setVisible(bar.ImportVisible);
  if (!bar.HelpText.empty()) BtnHelp->setText(Q(bar.HelpText));
  if (!bar.ImportText.empty()) BtnImport->setText(Q(bar.ImportText));
  // The import program is replaced only when the button is shown, so a hidden button keeps the
  // last one; BtnImportClick ignores an empty program.
  if (bar.ImportVisible) {
    BtnImport->setIcon(bar.ImportImage ? QIcon(QStringLiteral(":/main/import.svg")) : QIcon());
    FImportProgram = bar.ImportProgram;
  }
  // isVisibleTo is true right after setVisible(true) even while the window itself is hidden, so
  // the card is placed and loaded then.
  if (ReHint->isVisibleTo(this)) {
    PlaceHintPanel();
    LoadHintPage(aTag);
  }
  BtnHelp->setProperty("Tag", aTag);
  const QSignalBlocker block(ChkIsShow);  // the box shows the setting; it does not write it
  ChkIsShow->setChecked(!ConfigManager().ShowHint());
}

void TFrmMain::LoadHintPage(int aTag) {
  // Tabs without a hint page leave the hint view showing its previous page.
  const std::string page = pages::HintPageOfTab(aTag);
  if (page.empty()) return;
  WebHint->setUrl(QUrl(Q(pages::WebHostPageUrl(pages::ReadWebHost(ConfigManager().AppDir()), page))));
}

void TFrmMain::BtnHelpClick() {
  // The tag was stored on the button by UpdateBottomBar for the tab that is currently checked.
  const int tag = BtnHelp->property("Tag").toInt();
  TConfigManager& cm = ConfigManager();
  switch (tag) {
    case pages::kTabHistory: cm.LogHowHistory(); break;
    case pages::kTabTerm: cm.LogHowTerm(); break;
    case pages::kTabCorpus: cm.LogHowSentence(); break;
    // Only these three tabs have a help hint; any other tag returns without logging or showing the
    // card.
    default: return;
  }
  LoadHintPage(tag);
  PlaceHintPanel();
  ReHint->show();
}

void TFrmMain::BtnIKnowClick() { ReHint->hide(); }

// The box means "do not show again", so its state is stored inverted.
void TFrmMain::ChkIsShowChange() { ConfigManager().SetShowHint(!ChkIsShow->isChecked()); }

bool TFrmMain::SelectOutsidePage(std::int64_t aPage) {
  // Returns true only when a tab really changes. An unknown page (negative tag), a tag with no
  // button, or a tab already checked returns false and changes nothing.
  const int tag = pages::TagOfOutsidePage(aPage);
  if (tag < 0) return false;
  QAbstractButton* button = FTabs->button(tag);
  if (!button || button->isChecked()) return false;
  // Checking the button fires toggled, which loads the page through BtnHistoryChange.
  button->setChecked(true);
  TLog::O(lolDebug, "选择页面 %d", {tag});
  return true;
}

// Gives -1 while no tab is checked, for example after UncheckTabs.
int TFrmMain::CheckedTab() const { return FTabs->checkedId(); }

// ---- log-out ----

void TFrmMain::UncheckTabs() {
  // An exclusive group keeps one button checked; let go of it for the moment.
  FTabs->setExclusive(false);
  for (QAbstractButton* b : FTabs->buttons()) b->setChecked(false);
  FTabs->setExclusive(true);
}

void TFrmMain::BtnUnLoginClick() {
  // Browser windows are closed first, so none of them outlives the session.
  CloseBrowserForms();
  // LoadUrl clears FWebLoadEndBound, so the flag must be set after this call; set earlier, the
  // blank page would never follow.
  LoadServerPage(pages::kLogoutPath);
  FWebLoadEndBound = true;
  BtnUnLogin->hide();
  ConfigManager().Unlogin(true);
  UncheckTabs();
  // Hides through the base class; calling setVisible here would go through the override.
  QWidget::setVisible(false);
  // Opens the dialog without auto-login. SetLogin blocks until the dialog closes.
  SetLogin(false);
}

void TFrmMain::WebLoadEnd() {
  // Cleared first, so loading about:blank does not trigger this handler again.
  FWebLoadEndBound = false;
  Web->setUrl(QUrl(QStringLiteral("about:blank")));
}

void TFrmMain::CloseBrowserForms() {
  TFrmWebBrowser::FreeOpenForms();
}

// ---- other buttons ----

void TFrmMain::BtnHeadSetClick() {
  // Runs modally; the QPointer turns the delete into a no-op if the dialog was destroyed during
  // exec.
  auto* dialog = new TFrmSeting(nullptr);
  QPointer<TFrmSeting> guard(dialog);
  dialog->exec();
  delete guard.data();
}

void TFrmMain::BtnFeedbackClick(QAbstractButton* aSender) {
  ConfigManager().LogLianxi();
  // Reads the address that FormCreate stored on the sender; an empty or non-web value is logged
  // and nothing opens.
  const std::string url = aSender->property("TagString").toString().toStdString();
  if (!pages::IsWebAddress(url)) {
    TLog::O(lolWorn, "不打开非网页地址: %s", {url});
    return;
  }
  TFrmWebBrowser::DoShowUrl(Q(url), nullptr, true);
}

void TFrmMain::BtnImportClick() {
  // An empty program, as on a tab without import, does nothing.
  if (FImportProgram.empty()) return;
  shell::StartProgram(ConfigManager().AppDir() + FImportProgram);
}

void TFrmMain::CornerButton1Click() {
  const std::string ime = ConfigManager().GetImePath();
  // The input method path must be non-blank; the programs started below are found relative to it.
  if (Trim(ime).empty()) {
    ShowMessage(QString::fromUtf8("请安装Kestrin输入法再使用此功能！"), this);
    return;
  }
  ConfigManager().LogClickIme();
  // The click is logged before the file dialog, so cancelling it still counts as a click but opens
  // nothing.
  const QString file = AskOpenFileName(this, QString::fromUtf8("Office文件 (*.doc *.docx *.xls *.xlsx *.ppt *.pptx)"));
  if (file.isEmpty()) return;
  shell::OpenDocument(file.toStdString());
  // The document is opened first, then the program from the input method directory.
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
  // Converted fully encoded, so the web-address check sees the same text that DoShowUrl later
  // opens.
  const std::string url = aTarget.toString(QUrl::FullyEncoded).toStdString();
  if (!pages::IsWebAddress(url)) {
    TLog::O(lolWorn, "不打开非网页地址: %s", {url});
    return;
  }
  // Opened from the event loop, never from inside the browser's event.
  QTimer::singleShot(0, this, [url] {
    // The URL is captured by value, so the copy stays valid when the timer fires after the request
    // object is gone.
    Guarded("WebBeforePopup", [&] { TFrmWebBrowser::DoShowUrl(Q(url), nullptr, true); });
  });
}

void TFrmMain::WebBeforeDownload(QWebEngineDownloadRequest* aDownload) {
  // Suggests the engine's download directory joined with its proposed file name.
  const QString suggested = QDir(aDownload->downloadDirectory()).filePath(aDownload->downloadFileName());
  const QString path = AskSaveFileName(this, suggested);
  // A cancelled dialog cancels the download, so it never stays pending.
  if (path.isEmpty()) {
    aDownload->cancel();
    return;
  }
  const QFileInfo target(path);
  // The chosen path is split back into directory and file name, the two parts the request accepts.
  aDownload->setDownloadDirectory(target.absolutePath());
  aDownload->setDownloadFileName(target.fileName());
  aDownload->accept();
}

// ---- window handling ----

void TFrmMain::BtnMinClick() { showMinimized(); }

void TFrmMain::CheckBox1Change() { SetMaximized(CheckBox1->isChecked()); }

void TFrmMain::SetMaximized(bool aMaximized) {
  // Calling with the current state changes nothing, including the stored normal geometry.
  if (aMaximized == FMaximized) return;
  QLayout* outer = layout();
  if (aMaximized) {
    // Remembered before the geometry changes, so restoring returns to the last normal size and
    // position.
    FNormalGeometry = geometry();
    FMaximized = true;
    outer->setContentsMargins(0, 0, 0, 0);
    // Fills the screen's available area, leaving the taskbar visible, with no shadow margin.
    if (QScreen* s = screen()) setGeometry(s->availableGeometry());
  } else {
    FMaximized = false;
    outer->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
    // An invalid geometry, when the window was never maximised from here, leaves the size as it
    // is.
    if (FNormalGeometry.isValid()) setGeometry(FNormalGeometry);
  }
  Layout1->setProperty("flat", FMaximized);
  // Re-polishing makes the stylesheet re-evaluate the [flat="true"] selector, squaring the top
  // corners while maximised.
  Layout1->style()->unpolish(Layout1);
  Layout1->style()->polish(Layout1);
  // Blocked so that syncing the box does not call CheckBox1Change and re-enter this method.
  const QSignalBlocker block(CheckBox1);
  CheckBox1->setChecked(FMaximized);
  // The window size changed, so the hint card is re-centred and the shadow is repainted.
  PlaceHintPanel();
  update();
}

bool TFrmMain::eventFilter(QObject* aWatched, QEvent* aEvent) {
  const QEvent::Type type = aEvent->type();
  const bool mouseEvent =
      type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
  // Only mouse events on the three watched widgets are considered; everything else goes to the
  // base filter.
  if (mouseEvent && (aWatched == Rectangle1 || aWatched == Layout1 || aWatched == Layout2)) {
    auto* mouse = static_cast<QMouseEvent*>(aEvent);
    switch (type) {
      case QEvent::MouseButtonPress:
        // Dragging is disabled while maximised. When the window system takes over the move,
        // FDragging stays false.
        if (mouse->button() == Qt::LeftButton && !FMaximized) {
          // The window manager moves the window where it can; otherwise
          // follow the mouse ourselves.
          if (windowHandle() && windowHandle()->startSystemMove()) return true;
          FDragging = true;
          // Offset of the press from the frame's corner; pressing at (300, 200) with the frame at
          // (100, 50) gives (200, 150).
          FDragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
          return true;
        }
        break;
      case QEvent::MouseMove:
        if (FDragging) {
          // Keeps that offset, so moving the mouse to (350, 260) puts the frame at (150, 110).
          move(mouse->globalPosition().toPoint() - FDragOffset);
          return true;
        }
        break;
      // The release is not consumed; it only ends a manual drag.
      case QEvent::MouseButtonRelease: FDragging = false; break;
      default: break;
    }
  }
  return QWidget::eventFilter(aWatched, aEvent);
}

// ---- closing ----

void TFrmMain::BtnCloseClick() {
  try {
    // Hidden first so the window disappears before the statistics call runs.
    QWidget::setVisible(false);
    ConfigManager().LogEndMain();
    // close() runs closeEvent, which quits through FormClose.
    close();
  } catch (...) {
    // Closing goes on whatever the statistics services did.
  }
}

void TFrmMain::closeEvent(QCloseEvent* aEvent) {
  // Every close path, including a failed login, runs FormClose before the base handler.
  FormClose();
  QWidget::closeEvent(aEvent);
}

void TFrmMain::FormClose() {
  try {
    // A failure while closing browser windows is swallowed so the quit below still happens.
    CloseBrowserForms();
  } catch (...) {
  }
  // Closing the main window ends the program, whatever other windows
  // are still open.
  if (FrmMain == this) QCoreApplication::quit();
}

void TFrmMain::ActivateFromOutside(std::uint32_t aFlags) {
  // Counts activations from outside; nothing in this file reads the count.
  ++FActivations;
  TLog::O(lolDebug, "主窗口激活 %u", {aFlags});
  // Shown, not restored: a minimised window stays minimised but visible.
  if ((aFlags & kestrin::platform::kActivateShowOwnerIfMinimized) && isMinimized()) show();
  // Raising and activating run whatever the flags say; only showing a minimised window depends on
  // them.
  raise();
  activateWindow();
}
