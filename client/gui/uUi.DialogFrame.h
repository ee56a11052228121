// The look the profile dialogs share: a frameless, transparent dialog
// holding a white rounded panel with a soft glow, a title bar that moves
// the window when dragged, and buttons that end the dialog with a code.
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

// Makes aDialog frameless and transparent with a client area of
// aWidth x aHeight, centred, and returns the layout of its white panel.
QVBoxLayout* MakeFrame(QDialog* aDialog, int aWidth, int aHeight);

// Lets a press on aHandle start moving aDialog with the mouse.
void MoveWindowBy(QWidget* aHandle, QDialog* aDialog);

// A push button that ends aDialog with aResult when clicked.
QPushButton* ResultButton(QDialog* aDialog, const QString& aText, int aResult);

// A push button drawn as a drop-down list with its text on the left.
QPushButton* DropDownButton(QWidget* aParent);

}  // namespace uUiDialogFrame
