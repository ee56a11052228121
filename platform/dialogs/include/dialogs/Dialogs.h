// The client's modal dialogs in one place: the message box with one OK
// button and the file dialogs. Windows call these instead of QMessageBox and
// QFileDialog, so a test can answer them without a person.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kestrin::platform {

// Shows `text` in a modal message box with one OK button and returns when it
// is closed. `parent` may be null.
void ShowMessage(const QString& text, QWidget* parent = nullptr);

// The save dialog: returns the chosen path, or an empty string when the user
// cancels. `suggestedPath` is the file name (or full path) offered first.
QString AskSaveFileName(QWidget* parent, const QString& suggestedPath,
                        const QString& filter = QString());

// The open dialog for one existing file, with a filter in Qt's form
// ("Office文件 (*.doc *.docx)"); empty string when cancelled.
QString AskOpenFileName(QWidget* parent, const QString& filter);

// While a hook is set, it runs in place of the real dialog (tests). An empty
// function restores the real one. Not thread-safe: set on the UI thread.
struct DialogHooksForTesting {
  std::function<void(const QString& text)> message = {};
  std::function<QString(const QString& suggestedPath)> save = {};
  std::function<QString(const QString& filter)> open = {};
};
void SetDialogHooksForTesting(DialogHooksForTesting hooks);

}  // namespace kestrin::platform
