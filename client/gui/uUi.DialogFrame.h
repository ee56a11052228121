// The look the profile dialogs share: a frameless dialog holding a white
// rounded panel with a soft glow (a square one with a thin edge where no
// compositor runs), a title bar that moves the window when dragged, and
// buttons that end the dialog with a code.
#pragma once

#include <QString>

class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace uUiDialogFrame {

// The dialog's modal results, as the buttons give them.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrClose = 8;

// The shadow round the white panel, where a compositor can show it.
inline constexpr int kShadowMargin = 5;

// Makes aDialog frameless with a client area of aWidth x aHeight (the
// panel and its shadow margin), centred, and returns the layout of its
// white panel. Without a compositor the panel keeps its size and the
// window is smaller by the margin it cannot show (uUi.Frameless).
QVBoxLayout* MakeFrame(QDialog* aDialog, int aWidth, int aHeight);

// Lets a press on aHandle start moving its window with the mouse.
void MoveWindowBy(QWidget* aHandle);

// A push button that ends aDialog with aResult when clicked.
QPushButton* ResultButton(QDialog* aDialog, const QString& aText, int aResult);

// A push button drawn as a drop-down list with its text on the left.
QPushButton* DropDownButton(QWidget* aParent);

}  // namespace uUiDialogFrame
