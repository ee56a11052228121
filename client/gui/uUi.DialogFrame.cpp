/*
 * Builds the shell of the client's frameless dialogs and a few buttons for them. MakeFrame sizes
 * and centres the window, fills it with a white panel with a glow, and returns the panel's inner
 * layout for the caller's content. The buttons use the panel's style sheet.
 */
#include "uUi.DialogFrame.h"

#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "uUi.Frameless.h"

namespace uUiDialogFrame {

QVBoxLayout* MakeFrame(QDialog* aDialog, int aWidth, int aHeight) {
  aDialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  // The panel keeps its size; without a compositor the window loses the
  // shadow round it.
  const int margin = uUiFrameless::PrepareFrame(aDialog, kShadowMargin);
  const bool composited = aDialog->property("composited").toBool();
  // Subtracts from each side the part of kShadowMargin that PrepareFrame did not grant, so the
  // panel keeps its size. A returned margin two below kShadowMargin shrinks each dimension by 4.
  aWidth -= 2 * (kShadowMargin - margin);
  aHeight -= 2 * (kShadowMargin - margin);
  aDialog->setFixedSize(aWidth, aHeight);
  // Centres the window on the primary screen's available area. It is left where it is when there
  // is no screen.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    aDialog->move(screen->availableGeometry().center() - aDialog->rect().center());

  auto* outer = new QVBoxLayout(aDialog);
  outer->setContentsMargins(margin, margin, margin, margin);
  auto* panel = new QFrame(aDialog);
  panel->setObjectName("Rectangle1");
  // The corners are rounded only when composited. The dropDown rule styles the buttons from
  // DropDownButton, and its right padding leaves room for the arrow.
  panel->setStyleSheet(
      QStringLiteral("#Rectangle1 { background: white; border-radius: %1px; }").arg(composited ? 5 : 0) +
      "#Text1 { font-size: 14px; font-weight: bold; color: #333333; }"
      "QPushButton[dropDown=\"true\"] { text-align: left; padding: 3px 22px 3px 6px; border: 1px solid #b8b8b8;"
      " border-radius: 3px; background: white; }");
  uUiFrameless::AddGlow(panel, 10, 110);
  outer->addWidget(panel);

  auto* inner = new QVBoxLayout(panel);
  inner->setContentsMargins(12, 6, 12, 12);
  return inner;
}

void MoveWindowBy(QWidget* aHandle) { uUiFrameless::DragWindowBy(aHandle); }

QPushButton* ResultButton(QDialog* aDialog, const QString& aText, int aResult) {
  auto* button = new QPushButton(aText, aDialog);
  // With auto-default off, Enter does not press this button. A click closes the dialog with
  // aResult as its result code.
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, aDialog, [aDialog, aResult] { aDialog->done(aResult); });
  return button;
}

QPushButton* DropDownButton(QWidget* aParent) {
  auto* button = new QPushButton(aParent);
  button->setProperty("dropDown", true);
  button->setAutoDefault(false);
  // An ignored horizontal policy lets the layout give the button any width. The stretch pushes the
  // mouse-transparent arrow to the right edge, and clicks on it reach the button.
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
