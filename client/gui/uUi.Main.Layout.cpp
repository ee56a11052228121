// The main window's layout and look: the widgets, their names, sizes and
// styles, the frame's shadow and the hint panel's card. What the widgets do
// is bound in uUi.Main.cpp.
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "uBiz.Pages.h"
#include "uUi.Main.h"
#include "uUi.WebBrowser.h"

namespace {

// One tab of kTabs. Tag becomes the button's id in FTabs and indexes kTabIconNames through
// TabIcon, so it must lie in 0 to pages::kTabCount - 1. A button with Visible false is still built
// and still in the exclusive group.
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

// The window's one style sheet, set in BuildLayout. Its selectors go by the object names set in
// the Build methods, so renaming a widget there drops its look. The rules on flat, counter and
// caption match dynamic properties; ShowWindowState re-polishes Rectangle1, Layout1 and Layout7
// after it changes flat so that their corners follow.
const char* const kStyle = R"(
QWidget { font-family: "微软雅黑", "Microsoft YaHei", "WenQuanYi Micro Hei", sans-serif; font-size: 14px; }
#Rectangle1 { background: #FFFFFF; border-radius: 10px; }
#Layout1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2B7DE9, stop:1 #3B8EF5);
           border-top-left-radius: 10px; border-top-right-radius: 10px; }
#Rectangle1[flat="true"], #Layout1[flat="true"], #Layout7[flat="true"] { border-radius: 0px; }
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
  // The glow band's width on each side. BuildHintPanel adds it to the panel's size and margins, so
  // the white card itself stays 625 by 590.
  static constexpr int kGlow = 12;
  // Leaves the glow and the parts outside the card's rounded corners see-through over the window.
  explicit THintPanel(QWidget* aParent) : QWidget(aParent) { setAttribute(Qt::WA_TranslucentBackground); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card is the widget's rectangle shrunk by kGlow on every side; the rings below fill that
    // margin.
    const QRectF card = QRectF(rect()).adjusted(kGlow, kGlow, -kGlow, -kGlow);
    // The rings go from the outermost inward, each growing the card by i with corner radius 15 + i
    // so they stay concentric. Their alpha is 3 + (12 - i) * 2, from 3 at i = 12 to 25 at i = 1.
    // Inner rings overlap the outer ones, so the glow darkens toward the card.
    for (int i = kGlow; i > 0; --i) {
      QColor c(43, 125, 233, 3 + (kGlow - i) * 2);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRoundedRect(card.adjusted(-i, -i, i, i), 15 + i, 15 + i);
    }
    // Painted last, the white card covers the glow inside its own outline.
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
  // Returning null means the engine opens no window of its own for such a request.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// The names of the tab icons (image pairs of the window's first image
// list, normal then selected), by the window's Tag.
const char* const kTabIconNames[pages::kTabCount] = {"history", "term", "corpus",
                                                     "translation", "kestrin", "swiftvert"};

}  // namespace

// Builds the icon's resource path from the tag's name and state. For example, the tag named "term"
// when selected gives ":/main/tab_term_selected.svg". aTag must index kTabIconNames.
QIcon TFrmMain::TabIcon(int aTag, bool aSelected) {
  return QIcon(QStringLiteral(":/main/tab_%1_%2.svg")
                   .arg(QLatin1String(kTabIconNames[aTag]),
                        aSelected ? QStringLiteral("selected") : QStringLiteral("normal")));
}

// The order matters. Rectangle1 must exist before the bars that are parented to it. Rectangle2
// must exist before BuildBrowsers puts Web in it. BuildBrowsers sets FProfile, which
// BuildHintPanel gives to WebHint's page.
void TFrmMain::BuildLayout() {
  setStyleSheet(QString::fromUtf8(kStyle));
  auto* outer = new QVBoxLayout(this);
  // FFrameMargin is the margin that paintEvent fills with the shadow; ShowWindowState sets it to 0
  // while maximised.
  outer->setContentsMargins(FFrameMargin, FFrameMargin, FFrameMargin, FFrameMargin);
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
  // Stretch 1 gives Rectangle2 all the height left between the top bar (60) and the bottom bar
  // (70).
  bands->addWidget(Rectangle2, 1);
  bands->addWidget(BuildBottomBar());
  BuildBrowsers();
  BuildHintPanel();

  // FormShow starts this single-shot timer and Timer1Timer opens the log-in dialog. The dialog's
  // exec therefore begins 10 ms later from the event loop, not inside setVisible.
  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  Timer1->setInterval(10);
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
  // The width fits five visible tabs of 125 each. The hidden sixth tab takes no layout space, so
  // the six buttons, 750 wide in all, still fit.
  Layout2->setFixedWidth(625);
  auto* tabs = new QHBoxLayout(Layout2);
  tabs->setContentsMargins(0, 0, 0, 0);
  tabs->setSpacing(0);
  // The group is exclusive, so checking one tab unchecks the others. Its ids are the Tags, which
  // BindHandlers, Logined and SelectOutsidePage use to find a button.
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
    // A hidden tab stays checkable through FTabs->button(tag); checking it unchecks the visible
    // tab.
    button->setVisible(tab.Visible);
    button->setCursor(Qt::PointingHandCursor);
    FTabs->addButton(button, tab.Tag);
    tabs->addWidget(button);
  }
  row->addWidget(Layout2);

  // Stores the new value label in the member passed by reference (TxtBrains or TxtEmpirical). Each
  // label starts at "0" until Logined sets it, and the counter and caption properties pick their
  // style rules.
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
  // A 1-by-26 separator between the two counters, drawn by its own style rule.
  auto* line = new QWidget(Layout1);
  line->setObjectName(QStringLiteral("CounterLine"));
  line->setAttribute(Qt::WA_StyledBackground);
  line->setFixedSize(1, 26);
  row->addWidget(line);
  row->addWidget(counter(TxtEmpirical, "TxtEmpirical", "经验"));

  BtnHeadSet = new QToolButton(Layout1);
  BtnHeadSet->setObjectName(QStringLiteral("BtnHeadSet"));
  BtnHeadSet->setIcon(QIcon(QStringLiteral(":/main/head.svg")));
  BtnHeadSet->setIconSize(QSize(36, 36));
  BtnHeadSet->setToolTip(QString::fromUtf8("个人设置"));
  BtnHeadSet->setCursor(Qt::PointingHandCursor);
  row->addWidget(BtnHeadSet);
  // The stretch pushes the text buttons and the window buttons to the right end of the bar.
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
  // BtnUnLogin stays hidden until Logined shows it, and BtnUnLoginClick hides it again.
  BtnUnLogin = textButton("BtnUnLogin", "注销");
  BtnUnLogin->hide();
  BtnService = textButton("BtnService", "客服");
  BtnFeedback = textButton("BtnFeedback", "反馈有礼");
  BtnFeedback->hide();
  BtnMenu = iconButton("BtnMenu", ":/main/min.svg");
  BtnMenu->hide();
  BtnSet = iconButton("BtnSet", ":/main/min.svg");
  BtnSet->hide();
  BtnMin = iconButton("BtnMin", ":/main/min.svg");
  // The maximise/restore toggle has no icon of its own: the style sheet draws the indicator as
  // max.svg, or restore.svg when checked.
  CheckBox1 = new QCheckBox(Layout1);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  BtnClose = iconButton("BtnClose", ":/main/close.svg");
  for (QWidget* w : std::initializer_list<QWidget*>{BtnUnLogin, BtnService, BtnFeedback, BtnMenu, BtnSet})
    row->addWidget(w);
  // A 6 px gap separates the text buttons from the minimise, maximise and close group.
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
  // The button starts with no text or icon; UpdateBottomBar sets both, and its visibility, from
  // the chosen tab.
  BtnImport = new QPushButton(Layout7);
  BtnImport->setObjectName(QStringLiteral("BtnImport"));
  BtnImport->setIconSize(QSize(18, 18));
  BtnImport->setCursor(Qt::PointingHandCursor);
  BtnImport->hide();
  BtnHelp = new QPushButton(QString::fromUtf8("历史稿件怎么用？"), Layout7);
  BtnHelp->setObjectName(QStringLiteral("BtnHelp"));
  BtnHelp->setIcon(QIcon(QStringLiteral(":/main/help.svg")));
  BtnHelp->setCursor(Qt::PointingHandCursor);
  CornerButton1 = new QPushButton(QString::fromUtf8("快速打开文档翻译"), Layout7);
  CornerButton1->setObjectName(QStringLiteral("CornerButton1"));
  CornerButton1->hide();
  row->addWidget(BtnImport);
  row->addWidget(BtnHelp);
  // The stretch keeps BtnImport and BtnHelp at the left and CornerButton1 at the right.
  row->addStretch(1);
  row->addWidget(CornerButton1);
  return Layout7;
}

void TFrmMain::BuildBrowsers() {
  // The program's one profile: a page that the main window's page opens in
  // a pop-up sees its cookies.
  FProfile = TFrmWebBrowser::Profile();
  Web = new QWebEngineView(Rectangle2);
  Web->setObjectName(QStringLiteral("Web"));
  // The page is parented to Web, so it goes when Web is deleted. Because the profile is shared,
  // BindHandlers keeps only the downloads whose page is Web's or WebHint's.
  Web->setPage(new TMainPage(FProfile, Web));
  auto* area = new QVBoxLayout(Rectangle2);
  area->setContentsMargins(0, 0, 0, 0);
  area->addWidget(Web);
}

void TFrmMain::BuildHintPanel() {
  // The panel is a child of the window, not of Rectangle1, so it floats over every band;
  // PlaceHintPanel centres it and raises it.
  ReHint = new THintPanel(this);
  ReHint->setObjectName(QStringLiteral("ReHintPanel"));
  const int g = THintPanel::kGlow;
  // With kGlow = 12, this gives 649 by 614.
  ReHint->setFixedSize(625 + 2 * g, 590 + 2 * g);  // the card, and its glow round it
  ReHint->hide();
  auto* column = new QVBoxLayout(ReHint);
  // The sides are 12 + 24 = 36 from the panel's edge, which is 24 inside the card.
  column->setContentsMargins(g + 24, g + 62, g + 24, g + 16);  // below the ribbon
  column->setSpacing(12);
  WebHint = new QWebEngineView(ReHint);
  WebHint->setObjectName(QStringLiteral("WebHint"));
  // A plain page, not TMainPage; BindHandlers binds newWindowRequested only on Web's page.
  WebHint->setPage(new QWebEnginePage(FProfile, WebHint));
  column->addWidget(WebHint, 1);
  auto* row = new QHBoxLayout;
  ChkIsShow = new QCheckBox(QString::fromUtf8("不再提示"), ReHint);
  ChkIsShow->setObjectName(QStringLiteral("ChkIsShow"));
  BtnIKnow = new QPushButton(QString::fromUtf8("我知道了"), ReHint);
  BtnIKnow->setObjectName(QStringLiteral("BtnIKnow"));
  BtnIKnow->setCursor(Qt::PointingHandCursor);
  row->addWidget(ChkIsShow);
  row->addStretch(1);
  row->addWidget(BtnIKnow);
  row->addStretch(1);
  // A spacing as wide as the check box balances the row, so BtnIKnow sits centred across the card.
  row->addSpacing(ChkIsShow->sizeHint().width());
  column->addLayout(row);
  // The corner ribbon over the card's top-left corner.
  auto* ribbon = new QLabel(ReHint);
  ribbon->setObjectName(QStringLiteral("HintRibbon"));
  ribbon->setPixmap(QIcon(QStringLiteral(":/main/ribbon.svg")).pixmap(80, 80));
  ribbon->setAccessibleName(QString::fromUtf8("小提示"));
  // Placed by hand at the card's top-left corner (g, g), outside the layout. Mouse events pass
  // through it to what lies beneath.
  ribbon->setGeometry(g, g, 80, 80);
  ribbon->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TFrmMain::paintEvent(QPaintEvent*) {
  // Without compositing or while maximised, the frame is flat and has no margin to shade.
  if (FMaximized || !FComposited) return;  // uUi.Frameless draws the edge
  // The frame's shadow, in the margin round Rectangle1.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF frame = Rectangle1->geometry();
  // The rings go from the outermost inward, with alpha 6 at i = kFrameMargin rising to 6 *
  // kFrameMargin at i = 1. Each ring is shifted down by one pixel, so the shadow is heavier below
  // the frame; the radius 10 + i follows Rectangle1's 10 px corners.
  for (int i = kFrameMargin; i > 0; --i) {
    p.setBrush(QColor(0, 0, 0, 6 + (kFrameMargin - i) * 6));
    p.drawRoundedRect(frame.adjusted(-i, -i + 1, i, i + 1), 10 + i, 10 + i);
  }
}

