/*
 * Each function first looks at its hook in one process-wide DialogHooksForTesting. When that hook
 * is set, the function returns the hook's answer without showing anything; otherwise it opens the
 * Qt dialog with an empty title. SetDialogHooksForTesting replaces all three hooks at once, so any
 * hook left out of its argument is cleared.
 */
#include "dialogs/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <utility>

namespace kestrin::platform {
namespace {

DialogHooksForTesting& Hooks() {
  static DialogHooksForTesting hooks;
  return hooks;
}

}  // namespace

void ShowMessage(const QString& text, QWidget* parent) {
  if (Hooks().message) {
    Hooks().message(text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
  box.exec();
}

QString AskSaveFileName(QWidget* parent, const QString& suggestedPath, const QString& filter) {
  if (Hooks().save) return Hooks().save(suggestedPath);
  return QFileDialog::getSaveFileName(parent, QString(), suggestedPath, filter);
}

QString AskOpenFileName(QWidget* parent, const QString& filter) {
  if (Hooks().open) return Hooks().open(filter);
  return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

void SetDialogHooksForTesting(DialogHooksForTesting hooks) { Hooks() = std::move(hooks); }

}  // namespace kestrin::platform
