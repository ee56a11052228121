#include "uUi.DialogFrame.h"

#include <QDialog>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace uUiDialogFrame {
namespace {

// Starts a system move of the dialog when the handle is pressed.
class TMoveFilter : public QObject {
 public:
  TMoveFilter(QObject* aParent, QDialog* aDialog) : QObject(aParent), FDialog(aDialog) {}
  bool eventFilter(QObject*, QEvent* aEvent) override {
    if (aEvent->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(aEvent)->button() == Qt::LeftButton && FDialog->windowHandle()) {
      FDialog->windowHandle()->startSystemMove();
      return true;
    }
    return false;
  }

 private:
  QDialog* FDialog;
};

}  // namespace

QVBoxLayout* MakeFrame(QDialog* aDialog, int aWidth, int aHeight) {
  aDialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  aDialog->setAttribute(Qt::WA_TranslucentBackground);
  aDialog->setFixedSize(aWidth, aHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    aDialog->move(screen->availableGeometry().center() - aDialog->rect().center());

  auto* outer = new QVBoxLayout(aDialog);
  outer->setContentsMargins(5, 5, 5, 5);
  auto* panel = new QFrame(aDialog);
  panel->setObjectName("Rectangle1");
  panel->setStyleSheet(
      "#Rectangle1 { background: white; border-radius: 5px; }"
      "#Text1 { font-size: 14px; font-weight: bold; color: #333333; }"
      "QPushButton[dropDown=\"true\"] { text-align: left; padding: 3px 22px 3px 6px; border: 1px solid #b8b8b8;"
      " border-radius: 3px; background: white; }");
  auto* glow = new QGraphicsDropShadowEffect(panel);
  glow->setBlurRadius(10);
  glow->setOffset(0, 0);
  glow->setColor(QColor(0, 0, 0, 110));
  panel->setGraphicsEffect(glow);
  outer->addWidget(panel);

  auto* inner = new QVBoxLayout(panel);
  inner->setContentsMargins(12, 6, 12, 12);
  return inner;
}

void MoveWindowBy(QWidget* aHandle, QDialog* aDialog) {
  aHandle->installEventFilter(new TMoveFilter(aHandle, aDialog));
}

QPushButton* ResultButton(QDialog* aDialog, const QString& aText, int aResult) {
  auto* button = new QPushButton(aText, aDialog);
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, aDialog, [aDialog, aResult] { aDialog->done(aResult); });
  return button;
}

QPushButton* DropDownButton(QWidget* aParent) {
  auto* button = new QPushButton(aParent);
  button->setProperty("dropDown", true);
  button->setAutoDefault(false);
  button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  button->setMinimumHeight(26);
  auto* arrow = new QLabel("▾", button);
  arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QHBoxLayout(button);
  layout->setContentsMargins(0, 0, 8, 0);
  layout->addStretch(1);
  layout->addWidget(arrow);
  return button;
}

}  // namespace uUiDialogFrame
