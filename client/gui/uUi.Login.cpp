/*
 * The log-in dialog: a frameless panel whose three pages (log-in, account entry, and code with new
 * password) slide between each other. The constructor builds the widgets, binds their handlers,
 * shows page 0 and fills in the stored account. Every login goes through LoginIng, which covers
 * the pages with an overlay, runs DoLogin through TUiUtils::ProgressHud and handles the result in
 * a completion that may outlive the dialog; FLoginRunning and FLoginAgain keep it to one login at
 * a time, with one waiting. Timer2 is a short single shot that starts the automatic or requested
 * login, and Timer1 runs the countdown before a new code may be asked for. Image1's Tag holds the
 * mode, 1 for registering and 0 for resetting a password, which BtnGetCodeClick copies to
 * BtnConfirm.
 */
#include "uUi.Login.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <vector>

#include "dialogs/Dialogs.h"
#include "uLog.h"
#include "uUi.Frameless.h"
#include "uUtils.TUtils.h"
#include "uBiz.Config.TConfigManager.h"
#include "uBiz.TBusinessManager.h"

namespace {

// The white panel; round it the shadow where a compositor shows it, else a
// thin edge (uUi.Frameless).
constexpr int kFrameWidth = 360;
constexpr int kFrameHeight = 500;
// Used only where a compositor shows it; otherwise the margin is uUiFrameless::kEdgeMargin.
constexpr int kShadowMargin = 5;
// The pages start below this band, which holds only the close button.
constexpr int kTopBarHeight = 40;
// The overlay covers the panel from here down; the top bar and the logo
// stay uncovered.
constexpr int kLayLoginingTop = 110;
constexpr int kSlideMs = 250;
// Narrower labels on the code page leave room for the password prompt.
constexpr int kCodeLabelWidth = 64;

// Selectors match the object names set in BuildLayout and the page builders; BuildLayout appends a
// rule that squares Rectangle1 where there is no compositor.
const char* const kStyle = R"(
#Rectangle1 { background: white; border-radius: 10px; }
QLabel { color: #333333; font-size: 14px; }
QLabel#Text1, QLabel#Text2 { color: #1f2d3d; font-size: 20px; }
QLineEdit {
  border: 1px solid #d5dae0; border-radius: 4px; padding: 0 8px;
  min-height: 34px; font-size: 14px; color: #333333; background: white;
}
QLineEdit:focus { border-color: #2b85e4; }
QLineEdit:disabled { background: #f3f5f7; color: #666666; }
QLineEdit#EdtRegPwd { font-size: 13px; padding: 0 6px; }
QPushButton#BtnLogin, QPushButton#BtnGetCode, QPushButton#BtnConfirm {
  background: #2b85e4; color: white; border: none; border-radius: 4px;
  min-height: 40px; font-size: 16px;
}
QPushButton#BtnLogin:hover, QPushButton#BtnGetCode:hover, QPushButton#BtnConfirm:hover {
  background: #4a9af0;
}
QPushButton#BtnLogin:pressed, QPushButton#BtnGetCode:pressed, QPushButton#BtnConfirm:pressed {
  background: #1f6fc5;
}
QPushButton#BtnReCode {
  background: #2b85e4; color: white; border: none; border-radius: 4px;
  min-height: 34px; padding: 0 8px; font-size: 13px;
}
QPushButton#BtnReCode:disabled { background: #c9d3dd; color: #ffffff; }
QPushButton[link="true"] {
  background: transparent; border: none; color: #2b85e4; font-size: 14px; padding: 2px;
}
QPushButton[link="true"]:hover { color: #4a9af0; text-decoration: underline; }
QPushButton#BtnClose {
  background: transparent; border: none; color: #8a949e; font-size: 20px;
  min-width: 30px; min-height: 30px;
}
QPushButton#BtnClose:hover { color: #e04b4b; }
QCheckBox { color: #555555; font-size: 14px; }
)";

// Whitespace alone counts as blank.
bool IsBlank(const QString& aText) { return aText.trimmed().isEmpty(); }

std::string Std(const QString& aText) { return aText.toStdString(); }
QString Q(const std::string& aText) { return QString::fromStdString(aText); }

// A widget without a Tag reads as 0, that is page 0 or reset mode.
int TagOf(const QObject* aObject) { return aObject->property("Tag").toInt(); }
void SetTag(QObject* aObject, int aTag) { aObject->setProperty("Tag", aTag); }

QPushButton* LinkButton(const QString& aText, const char* aName, QWidget* aParent) {
  auto* button = new QPushButton(aText, aParent);
  button->setObjectName(QString::fromLatin1(aName));
  // Matches the [link="true"] selector in kStyle.
  button->setProperty("link", true);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QPushButton* MainButton(const QString& aText, const char* aName, QWidget* aParent) {
  auto* button = new QPushButton(aText, aParent);
  button->setObjectName(QString::fromLatin1(aName));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QLineEdit* Edit(const char* aName, const QString& aPrompt, bool aPassword, QWidget* aParent) {
  auto* edit = new QLineEdit(aParent);
  edit->setObjectName(QString::fromLatin1(aName));
  edit->setPlaceholderText(aPrompt);
  if (aPassword) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

// A row of a fixed-width label and its field (and an optional button).
QHBoxLayout* FieldRow(const QString& aLabel, QWidget* aField, QWidget* aExtra = nullptr, int aLabelWidth = 70) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* label = new QLabel(aLabel);
  label->setFixedWidth(aLabelWidth);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(label);
  row->addWidget(aField, 1);
  if (aExtra) row->addWidget(aExtra);
  return row;
}

// The brand mark: a blue rounded square with a white wing, and the name.
QPixmap LogoPixmap(qreal aRatio) {
  const QSize size(220, 56);
  // Drawn at the device ratio so it stays sharp: at ratio 2 the 220x56 logical pixmap holds
  // 440x112 pixels.
  QPixmap pixmap(size * aRatio);
  pixmap.setDevicePixelRatio(aRatio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2b, 0x85, 0xe4));
  p.drawRoundedRect(QRectF(4, 4, 48, 48), 12, 12);
  QPainterPath wing;
  wing.moveTo(14, 38);
  wing.cubicTo(22, 18, 34, 12, 44, 14);
  wing.cubicTo(36, 20, 32, 28, 30, 40);
  wing.cubicTo(26, 34, 20, 34, 14, 38);
  p.setBrush(Qt::white);
  p.drawPath(wing);
  QFont font = p.font();
  font.setPixelSize(24);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x1f, 0x2d, 0x3d));
  p.drawText(QRectF(62, 2, 160, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kestrin"));
  font.setPixelSize(13);
  font.setBold(false);
  p.setFont(font);
  p.setPen(QColor(0x8a, 0x94, 0x9e));
  p.drawText(QRectF(62, 30, 160, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("互动翻译平台"));
  return pixmap;
}

// The banner under the log-in button: a soft gradient with a line of text.
QPixmap BannerPixmap(QSize aSize, qreal aRatio) {
  QPixmap pixmap(aSize * aRatio);
  pixmap.setDevicePixelRatio(aRatio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, aSize.width(), aSize.height());
  gradient.setColorAt(0, QColor(0xe8, 0xf2, 0xfd));
  gradient.setColorAt(1, QColor(0xd3, 0xe6, 0xfb));
  p.setPen(Qt::NoPen);
  p.setBrush(gradient);
  p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(aSize)), 6, 6);
  p.setBrush(QColor(0x2b, 0x85, 0xe4, 40));
  // Two faint circles (alpha 40) as decoration behind the text.
  p.drawEllipse(QPointF(aSize.width() - 40, 20), 46, 46);
  p.drawEllipse(QPointF(30, aSize.height() - 8), 28, 28);
  QFont font = p.font();
  font.setPixelSize(15);
  p.setFont(font);
  p.setPen(QColor(0x1f, 0x5f, 0xa8));
  p.drawText(QRectF(QPointF(0, 0), QSizeF(aSize)), Qt::AlignCenter, QStringLiteral("一起翻译，连接世界"));
  return pixmap;
}

}  // namespace

TFrmLogin::TFrmLogin(QWidget* AOwner) : QDialog(AOwner) {
  TLog::O(lolDebug, "TFrmLogin.Create");
  BuildLayout();
  BindHandlers();

  // The dialog is not visible yet, so SetTabIndex shows page 0 at once without a slide.
  SetTabIndex(0);
  const TAccount account = ConfigManager().LoginInfo();
  EdtName->setText(Q(account.UserName));
  // The cursor starts where the user still has to type: the name when none is stored, else the
  // password.
  if (IsBlank(EdtName->text()))
    EdtName->setFocus();
  else
    EdtPsd->setFocus();
  {
    const QSignalBlocker block(ChkAutoLogin);  // the stored flag itself, not a change
    ChkAutoLogin->setChecked(ConfigManager().AutoLogin());
  }
  // Marks a login started by the dialog itself; StartLogin clears it, and Timer2Timer and
  // BtnConfirmClick read it.
  FSendMsg = true;
}

TFrmLogin::~TFrmLogin() {
  TLog::O(lolDebug, "TFrmLogin.Destroy");
  // A slide still running must not land on pages already gone.
  if (FSlide) {
    FSlide->disconnect(this);
    delete FSlide;
  }
}

void TFrmLogin::BuildLayout() {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  // 5 with a compositor, 1 without, so the window is 370x510 or 362x502.
  const int margin = uUiFrameless::PrepareFrame(this, kShadowMargin);
  const bool composited = property("composited").toBool();
  setFixedSize(kFrameWidth + 2 * margin, kFrameHeight + 2 * margin);
  setStyleSheet(QString::fromUtf8(kStyle) +
                (composited ? QString() : QStringLiteral("#Rectangle1 { border-radius: 0px; }")));

  auto* frame = new QWidget(this);
  frame->setObjectName(QStringLiteral("Rectangle1"));
  frame->setAttribute(Qt::WA_StyledBackground);
  // The panel sits inside the margin, whose size PrepareFrame chose.
  frame->setGeometry(margin, margin, kFrameWidth, kFrameHeight);
  // Blur 12 at alpha 90; AddGlow does nothing when the window has the edge instead.
  uUiFrameless::AddGlow(frame, 12, 90);

  TopBar = new QWidget(frame);
  TopBar->setObjectName(QStringLiteral("Layout1"));
  TopBar->setGeometry(0, 0, frame->width(), kTopBarHeight);
  BtnClose = new QPushButton(QStringLiteral("×"), TopBar);
  BtnClose->setObjectName(QStringLiteral("BtnClose"));
  BtnClose->setToolTip(QStringLiteral("关闭"));
  BtnClose->setCursor(Qt::PointingHandCursor);
  // 8 px from the panel's right edge: x = 360 - 38 = 322.
  BtnClose->setGeometry(frame->width() - 38, 6, 30, 30);
  // Tab never lands on it, so Tab order stays among the page's fields.
  BtnClose->setFocusPolicy(Qt::NoFocus);

  TabControl1 = new QWidget(frame);
  TabControl1->setObjectName(QStringLiteral("TabControl1"));
  TabControl1->setGeometry(0, kTopBarHeight, frame->width(), frame->height() - kTopBarHeight);
  // The array index is the page number that SetTabIndex and the buttons' Tags use.
  FPages[0] = BuildLoginPage();
  FPages[1] = BuildAccountPage();
  FPages[2] = BuildCodePage();
  for (int i = 0; i < 3; ++i) {
    FPages[i]->setParent(TabControl1);
    FPages[i]->setObjectName(QStringLiteral("TabItem%1").arg(i + 1));
    // All pages rest at the same place, hidden; SetTabIndex shows the current one.
    FPages[i]->setGeometry(TabControl1->rect());
    FPages[i]->setVisible(false);
  }

  // Child of the dialog, over the panel from kLayLoginingTop down; the
  // overlay is built inside it while a log-in runs.
  LayLogining = new QWidget(this);
  LayLogining->setObjectName(QStringLiteral("LayLogining"));
  // With margin 5 this is (5, 115) sized 360x390.
  LayLogining->setGeometry(margin, margin + kLayLoginingTop, kFrameWidth, kFrameHeight - kLayLoginingTop);
  LayLogining->setVisible(false);
  // Without a compositor the panel is square, so the overlay stays a plain rectangle.
  if (composited) {
    // Its lower corners follow the frame's rounding.
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    const QRectF area(QPointF(0, 0), QSizeF(LayLogining->size()));
    shape.addRoundedRect(area, 10, 10);
    // Rounded rect plus a plain rect over all but the lowest 20 px: the top corners come out
    // square and only the bottom ones keep the radius of 10.
    shape.addRect(area.adjusted(0, 0, 0, -20));
    LayLogining->setMask(QRegion(shape.simplified().toFillPolygon().toPolygon()));
  }

  // One tick a second for the code countdown.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  Timer2 = new QTimer(this);
  Timer2->setObjectName(QStringLiteral("Timer2"));
  // A 10 ms delay, so a login starts only once the current event has finished.
  Timer2->setInterval(10);
  Timer2->setSingleShot(true);

  // Enter in a field is the field's own business, never a default button.
  for (auto* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
}

QWidget* TFrmLogin::BuildLoginPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(30, 4, 30, 14);
  layout->setSpacing(0);

  Image1 = new QLabel(page);
  Image1->setObjectName(QStringLiteral("Image1"));
  // The dialog's ratio at build time; a later move to a screen with another ratio does not redraw
  // the logo.
  Image1->setPixmap(LogoPixmap(devicePixelRatioF()));
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setFixedHeight(60);
  // Starts in register mode; BtnForgetPwdClick changes it.
  SetTag(Image1, 1);
  layout->addWidget(Image1);
  layout->addSpacing(24);

  EdtName = Edit("EdtName", QStringLiteral("邮箱/手机"), false, page);
  layout->addLayout(FieldRow(QStringLiteral("账户："), EdtName));
  layout->addSpacing(14);
  EdtPsd = Edit("EdtPsd", QStringLiteral("密码"), true, page);
  layout->addLayout(FieldRow(QStringLiteral("密码："), EdtPsd));
  layout->addSpacing(10);

  auto* options = new QHBoxLayout;
  // Lines the check box up with the fields: a 70 px label plus 8 px spacing.
  options->addSpacing(78);
  ChkAutoLogin = new QCheckBox(QStringLiteral("自动登录"), page);
  ChkAutoLogin->setObjectName(QStringLiteral("ChkAutoLogin"));
  options->addWidget(ChkAutoLogin);
  options->addStretch();
  BtnForgetPwd = LinkButton(QStringLiteral("忘记密码"), "BtnForgetPwd", page);
  // The Tag is the page the button opens.
  SetTag(BtnForgetPwd, 1);
  options->addWidget(BtnForgetPwd);
  layout->addLayout(options);
  layout->addSpacing(14);

  BtnLogin = MainButton(QStringLiteral("登录"), "BtnLogin", page);
  layout->addWidget(BtnLogin);
  layout->addSpacing(22);

  auto* banner = new QLabel(page);
  banner->setObjectName(QStringLiteral("Image2"));
  banner->setFixedHeight(100);
  // 60 less than the panel, the page's left and right margins of 30 each.
  banner->setPixmap(BannerPixmap(QSize(kFrameWidth - 60, 100), devicePixelRatioF()));
  layout->addWidget(banner);
  layout->addStretch();

  BtnReg = LinkButton(QStringLiteral("注册新帐号"), "BtnReg", page);
  SetTag(BtnReg, 1);
  layout->addWidget(BtnReg, 0, Qt::AlignHCenter);
  return page;
}

QWidget* TFrmLogin::BuildAccountPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(30, 20, 30, 14);
  layout->setSpacing(0);

  Text1 = new QLabel(QStringLiteral("注册新账号"), page);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setAlignment(Qt::AlignCenter);
  layout->addWidget(Text1);
  layout->addSpacing(70);

  EdtReg = Edit("EdtReg", QStringLiteral("邮箱/手机"), false, page);
  layout->addWidget(EdtReg);
  layout->addSpacing(24);
  BtnGetCode = MainButton(QStringLiteral("获取验证码"), "BtnGetCode", page);
  layout->addWidget(BtnGetCode);
  layout->addStretch();

  BtnBack = LinkButton(QStringLiteral("返回登录"), "BtnBack", page);
  // Back to the log-in page.
  SetTag(BtnBack, 0);
  layout->addWidget(BtnBack, 0, Qt::AlignHCenter);
  return page;
}

QWidget* TFrmLogin::BuildCodePage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 20, 14, 14);
  layout->setSpacing(0);

  Text2 = new QLabel(QStringLiteral("注册账户"), page);
  Text2->setObjectName(QStringLiteral("Text2"));
  Text2->setAlignment(Qt::AlignCenter);
  layout->addWidget(Text2);
  layout->addSpacing(44);

  EdtRegName = Edit("EdtRegName", QString(), false, page);
  // Only shows the account entered on the previous page; BtnReCodeClick and BtnConfirmClick read
  // it back.
  EdtRegName->setEnabled(false);
  layout->addLayout(FieldRow(QStringLiteral("账号："), EdtRegName, nullptr, kCodeLabelWidth));
  layout->addSpacing(12);
  EdtRegCode = Edit("EdtRegCode", QStringLiteral("验证码"), false, page);
  // Disabled until the countdown ends; Timer1Timer replaces this text every tick.
  BtnReCode = MainButton(QStringLiteral("100S后获取"), "BtnReCode", page);
  BtnReCode->setEnabled(false);
  BtnReCode->setFixedWidth(112);
  layout->addLayout(FieldRow(QStringLiteral("验证码："), EdtRegCode, BtnReCode, kCodeLabelWidth));
  layout->addSpacing(12);
  EdtRegPwd = Edit("EdtRegPwd", QStringLiteral("设置新密码（6-16位字符，数字，字母）"), true, page);
  layout->addLayout(FieldRow(QStringLiteral("密码"), EdtRegPwd, nullptr, kCodeLabelWidth));
  layout->addSpacing(12);
  EdtRegPwd1 = Edit("EdtRegPwd1", QStringLiteral("重复新密码"), true, page);
  layout->addLayout(FieldRow(QStringLiteral("确认密码"), EdtRegPwd1, nullptr, kCodeLabelWidth));
  layout->addSpacing(26);

  auto* confirm = new QHBoxLayout;
  // Aligns the button with the fields: 64 px label plus 8 px spacing.
  confirm->addSpacing(kCodeLabelWidth + 8);
  BtnConfirm = MainButton(QStringLiteral("确认注册"), "BtnConfirm", page);
  confirm->addWidget(BtnConfirm, 1);
  layout->addLayout(confirm);
  layout->addStretch();

  CornerButton3 = LinkButton(QStringLiteral("返回登录"), "CornerButton3", page);
  SetTag(CornerButton3, 0);
  layout->addWidget(CornerButton3, 0, Qt::AlignHCenter);
  return page;
}

void TFrmLogin::BindHandlers() {
  connect(BtnClose, &QPushButton::clicked, this, [this] { done(mrLoginClose); });
  // Each handler runs inside TLog::Guarded under its own name.
  connect(BtnLogin, &QPushButton::clicked, this, [this] { TLog::Guarded("BtnLoginClick", [this] { BtnLoginClick(); }); });
  // Four buttons share one handler, which takes the page from the sender's Tag.
  for (QPushButton* button : {BtnReg, BtnForgetPwd, BtnBack, CornerButton3})
    connect(button, &QPushButton::clicked, this,
            [this, button] { TLog::Guarded("BtnForgetPwdClick", [this, button] { BtnForgetPwdClick(button); }); });
  connect(BtnGetCode, &QPushButton::clicked, this,
          [this] { TLog::Guarded("BtnGetCodeClick", [this] { BtnGetCodeClick(); }); });
  connect(BtnReCode, &QPushButton::clicked, this,
          [this] { TLog::Guarded("BtnReCodeClick", [this] { BtnReCodeClick(); }); });
  connect(BtnConfirm, &QPushButton::clicked, this,
          [this] { TLog::Guarded("BtnConfirmClick", [this] { BtnConfirmClick(); }); });
  connect(ChkAutoLogin, &QCheckBox::toggled, this,
          [this] { TLog::Guarded("ChkAutoLoginChange", [this] { ChkAutoLoginChange(); }); });
  for (QLineEdit* edit : {EdtName, EdtRegName})
    connect(edit, &QLineEdit::returnPressed, this, [this] { TLog::Guarded("EdtNameKeyDown", [this] { EdtNameKeyDown(); }); });
  connect(EdtPsd, &QLineEdit::returnPressed, this, [this] { TLog::Guarded("EdtPsdKeyDown", [this] { EdtPsdKeyDown(); }); });
  connect(EdtReg, &QLineEdit::returnPressed, this, [this] { TLog::Guarded("EdtRegKeyDown", [this] { EdtRegKeyDown(); }); });
  // One handler for the three code page fields; it steps by the sender's object name.
  for (QLineEdit* edit : {EdtRegCode, EdtRegPwd, EdtRegPwd1})
    connect(edit, &QLineEdit::returnPressed, this,
            [this, edit] { TLog::Guarded("EdtRegCodeKeyDown", [this, edit] { EdtRegCodeKeyDown(edit); }); });
  connect(Timer1, &QTimer::timeout, this, [this] { TLog::Guarded("Timer1Timer", [this] { Timer1Timer(); }); });
  connect(Timer2, &QTimer::timeout, this, [this] { TLog::Guarded("Timer2Timer", [this] { Timer2Timer(); }); });

  // Pressing on the pages (not on a field or button) moves the window.
  uUiFrameless::DragWindowBy(TabControl1);
  uUiFrameless::DragWindowBy(TopBar);
  for (QWidget* page : FPages) uUiFrameless::DragWindowBy(page);
}

void TFrmLogin::SetTabIndex(int aIndex) {
  // Any index outside 0 to 2 is ignored.
  if (aIndex < 0 || aIndex > 2) return;
  if (FSlide) {
    FSlide->stop();  // lands the previous slide where it was going
    delete FSlide;
  }
  QWidget* from = FPages[FTabIndex];
  QWidget* to = FPages[aIndex];
  const QRect home = TabControl1->rect();
  // No slide on the same page, when the old page is hidden, or before the dialog shows (as from
  // the constructor): the target simply appears.
  if (from == to || !from->isVisible() || !isVisible()) {
    for (QWidget* page : FPages) page->setVisible(page == to);
    to->setGeometry(home);
    FTabIndex = aIndex;
    return;
  }
  // Forward slides in from the right, back from the left.
  const int dx = aIndex > FTabIndex ? home.width() : -home.width();
  FTabIndex = aIndex;
  to->setGeometry(home.translated(dx, 0));
  to->setVisible(true);
  // The incoming page draws over the outgoing one while they overlap.
  to->raise();
  auto* group = new QParallelAnimationGroup(this);
  auto* out = new QPropertyAnimation(from, "pos", group);
  out->setDuration(kSlideMs);
  out->setStartValue(home.topLeft());
  out->setEndValue(home.topLeft() - QPoint(dx, 0));
  out->setEasingCurve(QEasingCurve::OutCubic);
  auto* in = new QPropertyAnimation(to, "pos", group);
  in->setDuration(kSlideMs);
  in->setStartValue(to->pos());
  in->setEndValue(home.topLeft());
  in->setEasingCurve(QEasingCurve::OutCubic);
  group->addAnimation(out);
  group->addAnimation(in);
  // The pages may be deleted before the group ends; QPointer turns them into no-ops then.
  auto land = [from = QPointer<QWidget>(from), to = QPointer<QWidget>(to), home] {
    if (from) {
      from->setVisible(false);
      from->setGeometry(home);
    }
    if (to) to->setGeometry(home);
  };
  // A normal finish also stops the group, so land may run twice; it only sets visibility and
  // geometry, so a second run changes nothing.
  connect(group, &QAbstractAnimation::finished, this, land);
  // A stop before the end lands the pages too.
  connect(group, &QAbstractAnimation::stateChanged, this,
          [land](QAbstractAnimation::State aNew, QAbstractAnimation::State) {
            if (aNew == QAbstractAnimation::Stopped) land();
          });
  // Kept so the next call or the destructor can stop and delete it.
  FSlide = group;
  group->start();
}

void TFrmLogin::showEvent(QShowEvent* aEvent) {
  QDialog::showEvent(aEvent);
  // Window-system shows, such as a restore, and every show after the first are skipped, so
  // FormShow runs once.
  if (aEvent->spontaneous() || FShownOnce) return;
  FShownOnce = true;
  TLog::Guarded("FormShow", [this] { FormShow(); });
}

void TFrmLogin::FormShow() {
  {
    // Reloaded silently, so the stored flag is shown without being stored again.
    const QSignalBlocker block(ChkAutoLogin);
    ChkAutoLogin->setChecked(ConfigManager().AutoLogin());
  }
  // Without a remembered account (a first start) there is nothing to log in
  // with: the form waits for the user's account.
  const TAccount account = ConfigManager().LoginInfo();
  const bool remembered = !IsBlank(Q(account.UserName));
  // The stored password is filled in only when automatic login is wanted, the box is ticked and an
  // account is remembered.
  if (FAutoLogin && ChkAutoLogin->isChecked() && remembered) {
    // Stored encoded; BaseDecode turns it back into the text for the field.
    EdtPsd->setText(Q(TConfigManager::BaseDecode(account.Pwd)));
    BtnLogin->setFocus();
  } else {
    EdtPsd->clear();
    EdtPsd->setFocus();
  }
  // Timer2Timer then decides whether a login really starts.
  if (FAutoLogin) Timer2->start();
}

void TFrmLogin::done(int aResult) {
  // From here on a log-in that still runs leaves this dialog alone.
  FClosed = true;
  // No countdown tick or delayed login reaches a closed dialog.
  Timer1->stop();
  Timer2->stop();
  QDialog::done(aResult);
}

void TFrmLogin::StartLogin() {
  // With FSendMsg false, Timer2Timer skips both its box and blank-name checks and logs in with the
  // stored account.
  FSendMsg = false;
  Timer2->start();
}

void TFrmLogin::Timer2Timer() {
  Timer2->stop();
  // An automatic start with the box unticked does nothing; after StartLogin the box does not
  // matter.
  if (!ChkAutoLogin->isChecked() && FSendMsg) return;
  const TAccount account = ConfigManager().LoginInfo();
  // On a first start nothing is remembered yet: the user gets the empty
  // form, not a failed login with an account nobody gave.
  if (FSendMsg && IsBlank(Q(account.UserName))) return;
  // One login at a time: they would race on the shared account.
  if (FLoginRunning) {
    // Only one login waits; a later request replaces it.
    FLoginAgain.emplace(account.UserName, account.Pwd);
    return;
  }
  LoginIng(account.UserName, account.Pwd);
}

bool TFrmLogin::DoLogin(const std::string& aUserName, const std::string& aPwd, bool aSendMsg) {
  // The worker lambda in LoginIng captures no dialog, so this uses ConfigManager() alone.
  return ConfigManager().Login(aUserName, aPwd, aSendMsg);
}

void TFrmLogin::LoginIng(const std::string& aUserName, const std::string& aPwd) {
  // Shown before the login starts, so the pages are covered from the first moment.
  LayLogining->setVisible(true);
  FLoginRunning = true;
  // The fields and buttons under the overlay take no keys meanwhile: an
  // Enter in the password field would start a second login. What was
  // disabled already (the countdown's button) stays as it is afterwards.
  QPointer<QWidget> focus = focusWidget();
  auto paused = std::make_shared<std::vector<QPointer<QWidget>>>();
  for (QWidget* input : TabControl1->findChildren<QWidget*>()) {
    // Only enabled fields and buttons are paused. The close button sits in TopBar, outside
    // TabControl1, so it stays usable; done then sets FClosed, and the completion leaves the
    // dialog alone.
    if (!input->isEnabled() || !(qobject_cast<QLineEdit*>(input) || qobject_cast<QAbstractButton*>(input)))
      continue;
    input->setEnabled(false);
    paused->push_back(input);
  }
  // Shared by the worker and the completion; the dialog may be gone when
  // the completion runs.
  auto succeeded = std::make_shared<bool>(false);
  QPointer<TFrmLogin> self(this);
  TUiUtils::ProgressHud(
      LayLogining, "登录中...",
      [succeeded, aUserName, aPwd] { *succeeded = DoLogin(aUserName, aPwd, true); },
      // Dropped when LayLogining (and so the dialog) is gone; a closed one
      // that still exists is left alone here.
      [self, succeeded, focus, paused] {
        // Counted before any check, so completions whose dialog is closed or gone count too.
        ++FLoginCompletions;
        if (!self || self->FClosed) return;
        self->FLoginRunning = false;
        self->LayLogining->setVisible(false);
        // Only the inputs this login paused are enabled again, and any deleted meanwhile are
        // skipped.
        for (const QPointer<QWidget>& input : *paused)
          if (input) input->setEnabled(true);
        if (focus) focus->setFocus();
        if (*succeeded) {
          self->FLoginAgain.reset();  // logged in: the waiting retry is moot
          self->done(mrLoginOk);
          return;
        }
        // After a failure the message shows first; a login asked for while this one ran then
        // starts with its stored pair, if the dialog is still there and open.
        self->Message(QStringLiteral("登录失败。请确认用户名与密码是否正确"));
        if (self && !self->FClosed && self->FLoginAgain) {
          const auto [name, pwd] = *self->FLoginAgain;
          self->FLoginAgain.reset();
          self->LoginIng(name, pwd);
        }
      });
}

void TFrmLogin::BtnLoginClick() {
  // The password is encoded before it reaches LoginIng, as in the stored account. No FLoginRunning
  // check is needed: the button and the password field are disabled while a login runs.
  LoginIng(Std(EdtName->text()), TConfigManager::BaseEncode(Std(EdtPsd->text())));
  // The login runs on, so the flag is stored while it is still going.
  StoreAutoLogin();
}

void TFrmLogin::ChkAutoLoginChange() { StoreAutoLogin(); }

// The box's state as the automatic-login flag. The box then shows what the
// program holds: a choice the per-user file refused (or a raise on the way)
// leaves the flag as it was, and the box must not claim otherwise. Set
// without signals, so the handler does not run again.
void TFrmLogin::StoreAutoLogin() {
  auto showKept = [this] {
    const QSignalBlocker block(ChkAutoLogin);
    ChkAutoLogin->setChecked(ConfigManager().AutoLogin());
  };
  try {
    // A raise resets the box and then goes on to the TLog::Guarded wrapper.
    ConfigManager().SetAutoLogin(ChkAutoLogin->isChecked());
  } catch (...) {
    showKept();
    throw;
  }
  showKept();
}

void TFrmLogin::BtnForgetPwdClick(QPushButton* aSender) {
  // BtnReg and BtnForgetPwd open page 1; BtnBack and CornerButton3 open page 0.
  const int page = TagOf(aSender);
  SetTabIndex(page);
  if (page == 0) {
    EdtName->clear();
    EdtName->setFocus();
  } else if (page == 1) {
    // Opening from the forgot-password link sets reset mode (Tag 0); from the register link,
    // register mode (Tag 1).
    if (aSender->objectName() == QLatin1String("BtnForgetPwd")) {
      SetTag(Image1, 0);
      Text1->setText(QStringLiteral("忘记密码"));
    } else {
      SetTag(Image1, 1);
      Text1->setText(QStringLiteral("注册账户"));
    }
    EdtReg->clear();
    EdtReg->setFocus();
  }
}

void TFrmLogin::BtnGetCodeClick() {
  const QString account = EdtReg->text();
  if (IsBlank(account)) {
    Message(QStringLiteral("请输入邮箱或手机号！"));
    EdtReg->setFocus();
    return;
  }
  const std::string name = Std(account);
  // Either an e-mail or a phone number passes.
  if (!TConfigManager::CheckEMail(name) && !TConfigManager::CheckPhone(name)) {
    Message(QStringLiteral("您输入的不是邮箱或手机号，请重新输入！"));
    EdtReg->setFocus();
    EdtReg->selectAll();
    return;
  }
  const int mode = TagOf(Image1);
  const bool exists = ConfigManager().ExistAccount(name);
  // Registering an account that exists, or resetting one that does not, is refused before any code
  // is sent.
  if ((exists && mode == 1) || (!exists && mode == 0)) {
    Message(QStringLiteral("您输入的账户%1，请直接登录或换帐号注册！")
                .arg(exists ? QStringLiteral("已存在") : QStringLiteral("不存在")));
    EdtReg->setFocus();
    EdtReg->selectAll();
    return;
  }
  if (!ConfigManager().SendCode(name)) {
    Message(QStringLiteral("发送验证码失败，请稍后再试！"));
    EdtReg->setFocus();
    return;
  }
  // The code page's title and button text follow the mode.
  if (mode == 0) {
    Text2->setText(QStringLiteral("忘记密码"));
    BtnConfirm->setText(QStringLiteral("确认修改"));
  } else {
    Text2->setText(QStringLiteral("注册账户"));
    BtnConfirm->setText(QStringLiteral("确认注册"));
  }
  SetTabIndex(2);
  EdtRegName->setText(account);
  EdtRegCode->clear();
  EdtRegPwd->clear();
  EdtRegPwd1->clear();
  // The mode goes with the code page, so BtnConfirmClick uses the mode the code was sent for.
  SetTag(BtnConfirm, mode);
  // Ticks show 99 down to 0; the tick that shows 0 stops the timer and enables the button, about
  // 100 s after the code was sent.
  FTime = 99;
  Timer1->start();
  EdtRegCode->setFocus();
}

void TFrmLogin::Timer1Timer() {
  // After the last tick FTime is -1; it counts again only from a new 99.
  if (FTime == 0) {
    Timer1->stop();
    BtnReCode->setEnabled(true);
  }
  BtnReCode->setText(QStringLiteral("%1秒后重新获取").arg(FTime));
  --FTime;
}

void TFrmLogin::BtnReCodeClick() {
  // A new code for the account shown; the count starts again only when the
  // web API took the request, so a failed send can be retried at once.
  if (!ConfigManager().SendCode(Std(EdtRegName->text()))) {
    Message(QStringLiteral("发送验证码失败，请稍后再试！"));
    return;
  }
  FTime = 99;
  Timer1->start();
  // Disabled until Timer1Timer reaches 0 again.
  BtnReCode->setEnabled(false);
  EdtRegCode->setFocus();
}

void TFrmLogin::BtnConfirmClick() {
  if (IsBlank(EdtRegCode->text())) {
    Message(QStringLiteral("请输入验证码！"));
    EdtRegCode->setFocus();
    return;
  }
  const std::string account = Std(EdtRegName->text());
  const std::string code = Std(EdtRegCode->text());
  // The code is checked with the server before the passwords, so a wrong code is reported first.
  if (!ConfigManager().VerifyCode(account, code)) {
    Message(QStringLiteral("验证码错误，请重新输入！"));
    EdtRegCode->setFocus();
    EdtRegCode->selectAll();
    return;
  }
  if (IsBlank(EdtRegPwd->text())) {
    Message(QStringLiteral("新密码不能为空！"));
    EdtRegPwd->setFocus();
    return;
  }
  if (IsBlank(EdtRegPwd1->text())) {
    Message(QStringLiteral("重复新密码不能为空！"));
    EdtRegPwd1->setFocus();
    return;
  }
  // Spaces at either end do not count in this comparison.
  if (EdtRegPwd->text().trimmed() != EdtRegPwd1->text().trimmed()) {
    Message(QStringLiteral("两次输入密码不同，请重新输入！"));
    EdtRegPwd1->setFocus();
    return;
  }
  if (!TConfigManager::CheckPassword(Std(EdtRegPwd->text()))) {
    Message(QStringLiteral("密码必须为6-16位字符，数字，字母！"));
    EdtRegPwd->setFocus();
    return;
  }
  const std::string pwd = TConfigManager::BaseEncode(Std(EdtRegPwd->text()));
  // 1 registers a new account; any other value resets the password.
  const int mode = TagOf(BtnConfirm);
  std::string reason;
  const bool ok = mode == 1 ? ConfigManager().RegAccount(account, pwd, code, reason)
                            : ConfigManager().ResetPassword(account, pwd, code, reason);
  if (ok) {
    // The new password is sent encoded, as a stored one is. If this login fails, the dialog stays
    // open with no message.
    if (ConfigManager().Login(account, pwd, FSendMsg)) done(mrLoginOk);
    return;
  }
  // An empty reason from the server is shown as unknown.
  const QString why = IsBlank(Q(reason)) ? QStringLiteral("未知") : Q(reason);
  Message(QStringLiteral("%1失败！原因：%2").arg(mode == 1 ? QStringLiteral("注册") : QStringLiteral("重置密码"), why));
}

void TFrmLogin::EdtNameKeyDown() {
  // Enter on a non-blank name moves on to the password.
  if (!IsBlank(EdtName->text())) EdtPsd->setFocus();
}

void TFrmLogin::EdtPsdKeyDown() {
  // Enter on a non-blank password logs in, as the button does.
  if (!IsBlank(EdtPsd->text())) BtnLoginClick();
}

void TFrmLogin::EdtRegKeyDown() {
  // Enter on a non-blank account asks for the code.
  if (!IsBlank(EdtReg->text())) BtnGetCodeClick();
}

void TFrmLogin::EdtRegCodeKeyDown(QLineEdit* aSender) {
  if (IsBlank(aSender->text())) return;
  const QString name = aSender->objectName();
  // Enter steps from code to new password, to its repeat, and from the repeat registers; nothing
  // happens on a blank field.
  if (name == QLatin1String("EdtRegCode"))
    EdtRegPwd->setFocus();
  else if (name == QLatin1String("EdtRegPwd"))
    EdtRegPwd1->setFocus();
  else if (name == QLatin1String("EdtRegPwd1"))
    BtnConfirmClick();
}

void TFrmLogin::Message(const QString& aText) { kestrin::platform::ShowMessage(aText, this); }

// Lets tests shorten the countdown tick.
void TFrmLogin::SetCountdownIntervalForTesting(int aMs) { Timer1->setInterval(aMs); }

bool TFrmLogin::CountdownRunningForTesting() const { return Timer1->isActive(); }
