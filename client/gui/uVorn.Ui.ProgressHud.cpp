/*
 * Busy overlays that dim a widget and show a spinning indicator with optional text.
 * THudControlsBase builds the widget tree (root, background, centred content with indicator and
 * label) and Reset tears it down again. TControlProgressHudBase lays that tree over a parent
 * control: Show builds it if needed and returns at once, and Hide destroys it. TDialogProgressHud
 * puts the tree in a frameless application-modal window of its own, runs the start procedure from
 * that window's show event, and keeps Show inside a nested event loop until Hide or a close ends
 * every loop.
 */
#include "uVorn.Ui.ProgressHud.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>

#include "uLog.h"

namespace detail {

// ---- THudRoot ----

THudRoot::THudRoot(QWidget* aOwner) : QWidget(aOwner) {
  // Stays hidden until Cover places it over a parent.
  hide();
  // Together with the accepting mouse handlers below, keeps clicks on the overlay from reaching
  // the covered widget.
  setAttribute(Qt::WA_NoMousePropagation);
}

void THudRoot::Cover(QWidget* aParent) {
  // Only one parent is watched at a time, so the previous parent's resizes no longer move this
  // root.
  if (FWatchedParent) FWatchedParent->removeEventFilter(this);
  FWatchedParent = aParent;
  if (!aParent) return;
  // Reparenting hides a widget, which is why show() is called again below.
  if (parentWidget() != aParent) setParent(aParent);
  aParent->installEventFilter(this);
  // Fills the parent's whole area; eventFilter keeps it in step when the parent resizes.
  setGeometry(aParent->rect());
  raise();
  show();
}

void THudRoot::SetCentre(QWidget* aChild) {
  if (FCentre) FCentre->removeEventFilter(this);
  FCentre = aChild;
  if (aChild) aChild->installEventFilter(this);
  Arrange();
}

bool THudRoot::eventFilter(QObject* aWatched, QEvent* aEvent) {
  if (aEvent->type() == QEvent::Resize) {
    // The parent's size is followed only while the root is still its child. A resize of the
    // content re-centres it, for instance when SetText narrows it.
    if (aWatched == FWatchedParent && parentWidget() == FWatchedParent)
      setGeometry(FWatchedParent->rect());
    else if (aWatched == FCentre)
      Arrange();
  }
  // Never swallows the event; it only watches.
  return QWidget::eventFilter(aWatched, aEvent);
}

void THudRoot::resizeEvent(QResizeEvent* aEvent) {
  QWidget::resizeEvent(aEvent);
  Arrange();
}

void THudRoot::Arrange() {
  // Centring uses integer division: a 400-wide root and 300-wide content give x = 50, and 401
  // still gives 50.
  if (FFill) FFill->setGeometry(rect());
  if (FCentre) {
    const QSize size = FCentre->size();
    FCentre->move((width() - size.width()) / 2, (height() - size.height()) / 2);
  }
}

void THudRoot::mousePressEvent(QMouseEvent* aEvent) {
  aEvent->accept();
  // Dragging is on only after SetDragWindow(true), which the dialog overlay sets; other buttons
  // are still swallowed.
  if (!FDragWindow || aEvent->button() != Qt::LeftButton) return;
  QWidget* form = window();
  // The window system moves the window where it can; elsewhere (offscreen,
  // some X servers) the moves below do.
  if (form->windowHandle() && form->windowHandle()->startSystemMove()) return;
  // The fallback drag keeps the offset from the window's corner to the cursor, so the window does
  // not jump under it.
  FDragging = true;
  FDragOffset = aEvent->globalPosition().toPoint() - form->pos();
}

void THudRoot::mouseMoveEvent(QMouseEvent* aEvent) {
  aEvent->accept();
  if (FDragging && (aEvent->buttons() & Qt::LeftButton))
    window()->move(aEvent->globalPosition().toPoint() - FDragOffset);
}

void THudRoot::mouseReleaseEvent(QMouseEvent* aEvent) {
  aEvent->accept();
  FDragging = false;
}

void THudRoot::mouseDoubleClickEvent(QMouseEvent* aEvent) { aEvent->accept(); }
void THudRoot::wheelEvent(QWheelEvent* aEvent) { aEvent->accept(); }
void THudRoot::contextMenuEvent(QContextMenuEvent* aEvent) { aEvent->accept(); }

// ---- THudBackground ----

THudBackground::THudBackground(QWidget* aParent, QColor aColor, double aOpacity)
    : QWidget(aParent), FColor(aColor), FOpacity(aOpacity) {
  // The background lets presses through to the root, whose handlers swallow them.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void THudBackground::SetOpacity(double aOpacity) {
  FOpacity = aOpacity;
  update();
}

void THudBackground::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The whole fill is drawn at this opacity, so 0.2 leaves the widget beneath visible through the
  // black.
  painter.setOpacity(FOpacity);
  painter.fillRect(rect(), FColor);
}

// ---- TAniIndicator ----

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMs = 80;
}  // namespace

TAniIndicator::TAniIndicator(QWidget* aParent)
    : QWidget(aParent), FTimer(new QTimer(this)), FColor(0x50, 0x50, 0x50) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Square, as tall as the content row.
  setFixedSize(THudControls::kContentHeight, THudControls::kContentHeight);
  FTimer->setInterval(kStepMs);
  connect(FTimer, &QTimer::timeout, this, [this] {
    // The step wraps through 0..11 every 12 × 80 = 960 ms.
    FStep = (FStep + 1) % kSpokes;
    update();
  });
}

void TAniIndicator::SetColor(QColor aColor) {
  FColor = aColor;
  update();
}

void TAniIndicator::SetShadowColor(QColor aColor) {
  FShadowColor = aColor;
  update();
}

bool TAniIndicator::Spinning() const { return FTimer->isActive(); }

void TAniIndicator::showEvent(QShowEvent* aEvent) {
  QWidget::showEvent(aEvent);
  // The timer runs only while the indicator is shown, which is what Spinning reports.
  FTimer->start();
}

void TAniIndicator::hideEvent(QHideEvent* aEvent) {
  FTimer->stop();
  QWidget::hideEvent(aEvent);
}

void TAniIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(width(), height());
  // Each spoke runs from 15% to 30% of the shorter side: a 40-pixel square gives spokes from 6 to
  // 12 pixels off the centre.
  const double outer = side * 0.30, inner = side * 0.15;
  painter.translate(width() / 2.0, height() / 2.0);
  for (int i = 0; i < kSpokes; ++i) {
    // The spoke at the current step is the brightest; the others fade behind it.
    const int age = (FStep - i + kSpokes) % kSpokes;
    const double alpha = 1.0 - age * (0.85 / kSpokes);
    // Spoke 0 points straight up; higher indices go clockwise in screen coordinates.
    const double angle = i * 2 * M_PI / kSpokes - M_PI / 2;
    const QPointF a(inner * std::cos(angle), inner * std::sin(angle));
    const QPointF b(outer * std::cos(angle), outer * std::sin(angle));
    // The glow is drawn under the spoke, twice as wide and at a quarter of its alpha; with no
    // valid shadow colour it is skipped.
    if (FShadowColor.isValid()) {
      QColor glow = FShadowColor;
      glow.setAlphaF(0.25 * alpha);
      painter.setPen(QPen(glow, side * 0.12, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(a, b);
    }
    QColor color = FColor;
    // Multiplies by the colour's own alpha, so a translucent colour stays translucent.
    color.setAlphaF(alpha * FColor.alphaF());
    painter.setPen(QPen(color, side * 0.06, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(a, b);
  }
}

// The first installed family in the list is used, so the same text renders across platforms.
QFont HudFont() {
  QFont font = QApplication::font();
  font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
  return font;
}

// ---- THudControlsBase ----

THudControlsBase::~THudControlsBase() { Reset(); }

// All widgets hang under the root; the indicator is returned so that a subclass can style it.
TAniIndicator* THudControlsBase::BuildTree(QWidget* aOwner, const TStyle& aStyle) {
  auto* root = new THudRoot(aOwner);
  auto* background = new THudBackground(root, QColor(0, 0, 0), aStyle.StartOpacity);
  auto* content = new QWidget(root);
  content->setAttribute(Qt::WA_TransparentForMouseEvents);
  content->setFixedSize(aStyle.ContentWidth, THudControls::kContentHeight);
  auto* layout = new QHBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* indicator = new TAniIndicator(content);
  layout->addWidget(indicator);
  auto* text = new QLabel(content);
  text->setAttribute(Qt::WA_TransparentForMouseEvents);
  text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  // The gap between the indicator and the text: 5 in the standard style and 15 in the light one.
  text->setContentsMargins(aStyle.TextMargin, 0, 0, 0);
  text->setFont(HudFont());
  layout->addWidget(text, 1);
  // Named for finding them (the classes carry no meta-object of their own).
  root->setObjectName(QStringLiteral("HudRoot"));
  background->setObjectName(QStringLiteral("HudBackground"));
  content->setObjectName(QStringLiteral("HudContent"));
  indicator->setObjectName(QStringLiteral("HudIndicator"));
  text->setObjectName(QStringLiteral("HudText"));
  root->SetFill(background);
  root->SetCentre(content);

  // Kept in creation order so that Reset can take them down from the last to the first.
  FControls = {root, background, content, indicator, text};
  Root = root;
  Bround = background;
  Content = content;
  Text = text;
  return indicator;
}

void THudControlsBase::Reset() {
  try {
    // The root leaves the covered parent first, so the overlay disappears from it at once.
    if (Root) Root->setParent(nullptr);
  } catch (...) {
  }
  Root = nullptr;
  Text = nullptr;
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    try {
      // Every widget is detached before any is deleted, so deleting one never takes the others
      // with it and each is deleted exactly once.
      if (*it) (*it)->setParent(nullptr);
    } catch (...) {
    }
  }
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    try {
      delete it->data();
    } catch (...) {
    }
    *it = nullptr;
  }
  FControls.clear();
  Bround = nullptr;
  Content = nullptr;
}

void THudControlsBase::SetText(const std::string& aText) {
  if (!Built()) return;
  // With text the content takes the full width; empty text shrinks it to a square holding only the
  // indicator, which the root's filter then re-centres.
  if (!aText.empty()) {
    Text->setVisible(true);
    Content->setFixedWidth(ContentWidth());
  } else {
    Text->setVisible(false);
    Content->setFixedWidth(THudControls::kContentHeight);
  }
  Text->setText(QString::fromStdString(aText));
}

void THudControlsBase::SetBackgroundOpacity(double aOpacity) {
  if (!Built() || !Bround) return;
  // Repaints only when the value actually changes.
  if (Bround->Opacity() != aOpacity) Bround->SetOpacity(aOpacity);
}

// ---- TControlProgressHudBase ----

TControlProgressHudBase::TControlProgressHudBase(QWidget* aParentControl, double aBackgroundOpacity,
                                                 std::shared_ptr<THudControlsBase> aControls)
    : FParentControl(aParentControl),
      FHudControls(std::move(aControls)),
      FBackgroundOpacity(aBackgroundOpacity) {}

TControlProgressHudBase::~TControlProgressHudBase() {
  if (FHudControls->Built()) {
    TLog::O(lolError, "ProgressHud 没有结束");
    FHudControls->Reset();  // a forgotten overlay must not block its parent for good
  }
}

void TControlProgressHudBase::Show(TProc aProc) {
  // The tree is built only once per Show/Hide cycle. A repeated Show reuses it, refreshes the
  // opacity and the text, covers the parent again and then runs aProc synchronously.
  if (!FHudControls->Built()) FHudControls->Build(FParentControl);
  FHudControls->SetBackgroundOpacity(FBackgroundOpacity);
  FHudControls->SetText(FText);
  FHudControls->Root->Cover(FParentControl);
  if (aProc) aProc();
}

void TControlProgressHudBase::Hide() {
  // The tree is destroyed, so the next Show builds it anew and picks up any changed settings.
  if (FHudControls->Built()) FHudControls->Reset();
}

void TControlProgressHudBase::SetText(const std::string& aText) {
  // Stored so that a text set before Show, or between shows, appears in the next build.
  FText = aText;
  FHudControls->SetText(aText);
}

}  // namespace detail

// ---- THudControls ----

void THudControls::Build(QWidget* aOwner) {
  Reset();
  // The standard look: the background starts at 0.2 opacity and the text margin is 5.
  BuildTree(aOwner, {kContentWidth, 0.2, 5});
}

// ---- TControlProgressHud ----

TControlProgressHud::TControlProgressHud(QWidget* aParentControl, double aBackgroundOpacity)
    : TControlProgressHudBase(aParentControl, aBackgroundOpacity, std::make_shared<THudControls>()) {}

// ---- TDialogProgressHud ----

// The overlay window: frameless, see-through, application-modal. Its first
// show runs the stored start procedure; a close from outside ends the overlay.
class TDialogProgressHud::TForm final : public QWidget {
 public:
  explicit TForm(TDialogProgressHud* aOwner)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), FOwner(aOwner) {
    // Only what the overlay paints is visible; the rest of the window is see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QGuiApplication::applicationDisplayName());
  }
  // After this, show and close events no longer call back into an owner that has let go.
  void Detach() { FOwner = nullptr; }
  bool InShowEvent() const { return FInShowEvent; }

 protected:
  void showEvent(QShowEvent* aEvent) override {
    QWidget::showEvent(aEvent);
    if (!FOwner) return;
    // The flag tells Hide that it runs inside this very handler, where the widget must not be
    // deleted at once.
    FInShowEvent = true;
    FOwner->FormShown();
    FInShowEvent = false;
  }
  void closeEvent(QCloseEvent* aEvent) override {
    QWidget::closeEvent(aEvent);
    if (FOwner) FOwner->FormClosed();
  }

 private:
  TDialogProgressHud* FOwner;
  bool FInShowEvent = false;
};

TDialogProgressHud::TDialogProgressHud(QWidget* aReferenceForm, double aBackgroundOpacity)
    : FReferenceForm(aReferenceForm),
      FHudControls(std::make_shared<THudControls>()),
      FBackgroundOpacity(aBackgroundOpacity) {}

TDialogProgressHud::~TDialogProgressHud() {
  if (FForm) {
    TLog::O(lolError, "ProgressHud 对话框，没有结束");
    Hide();
  }
}

void TDialogProgressHud::Show(TProc aProc) {
  if (!FForm) {
    FForm = new TForm(this);
    FForm->resize(kWidth, kHeight);
    FHudControls->Build(FForm);
    // Lets the user drag the frameless window by the overlay.
    FHudControls->Root->SetDragWindow(true);
    FHudControls->Root->Cover(FForm);
  }
  // The window takes the reference form's geometry, or else is centred in the primary screen's
  // available area.
  if (FReferenceForm) {
    FForm->setGeometry(FReferenceForm->geometry());
  } else {
    FForm->resize(kWidth, kHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect area(QPoint(0, 0), QSize(kWidth, kHeight));
      area.moveCenter(screen->availableGeometry().center());
      FForm->move(area.topLeft());
    }
  }
  // Run by FormShown from the show event, or right away when the window is already visible.
  FShowProc = std::move(aProc);
  FHudControls->SetBackgroundOpacity(FBackgroundOpacity);
  FHudControls->SetText(FText);

  QPointer<TForm> form = FForm;
  if (form->isVisible()) {
    // Shown already (a second Show while the first waits): no new show
    // event comes, so start at once.
    FormShown();
  } else {
    form->show();
  }
  // The start procedure may have called Hide; in that case no loop is entered.
  if (!form || FForm != form) return;  // hidden while it was being shown
  QEventLoop loop;
  FLoops.push_back(&loop);
  // Show returns only when EndLoops quits this loop. Nested Shows each push their own loop, and
  // each removes its own entry afterwards.
  loop.exec(QEventLoop::DialogExec);
  std::erase(FLoops, &loop);
}

void TDialogProgressHud::FormShown() {
  // Moved out and cleared first, so the procedure runs once even if the window is shown again.
  TProc proc = std::move(FShowProc);
  FShowProc = nullptr;
  if (!proc) return;
  try {
    proc();
  } catch (const std::exception& e) {
    // Nothing would ever end the modal display: log and take it down.
    TLog::O(lolError, "ProgressHud 对话框启动失败 %s: %s", {ExceptionClassName(e), std::string(e.what())});
    Hide();
  } catch (...) {
    TLog::O(lolError, "ProgressHud 对话框启动失败");
    Hide();
  }
}

void TDialogProgressHud::FormClosed() {
  // Closed by the window system rather than Hide: the overlay ends here.
  if (!FForm) return;
  QPointer<TForm> form = FForm;
  FForm = nullptr;
  form->Detach();
  FHudControls->Reset();
  // Deferred, because this runs inside the form's own closeEvent.
  form->deleteLater();
  EndLoops();
}

void TDialogProgressHud::Hide() {
  // Drops a pending start procedure so that a later show event cannot run it.
  FShowProc = nullptr;
  if (!FForm) return;
  QPointer<TForm> form = FForm;
  FForm = nullptr;
  form->Detach();
  FHudControls->Reset();
  form->hide();
  if (form->InShowEvent())
    form->deleteLater();
  else
    delete form.data();
  EndLoops();
}

void TDialogProgressHud::SetText(const std::string& aText) {
  FText = aText;
  FHudControls->SetText(aText);
}

QWidget* TDialogProgressHud::Form() const { return FForm.data(); }

void TDialogProgressHud::EndLoops() {
  // Quits every waiting Show at once; the entries are removed by Show itself after exec returns.
  for (QEventLoop* loop : FLoops) loop->quit();
}
