/*
 * Both tests run on one QApplication built on first use. The first installs all three hooks and
 * checks that each call hands its text, suggested path or filter to the hook and returns the
 * hook's answer. The second shows the real message box and closes it from a timer. TearDown clears
 * the hooks after every test, so the real dialogs come back.
 */
#include "dialogs/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrin::platform;

// Leaks inside the system libraries Qt loads are not ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // LeakSanitizer reads these suppressions as one "leak:" pattern per line, matched against the
  // libraries in a leak's stack.
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libQt6Gui.so\n"
         "leak:libQt6Widgets.so\nleak:libQt6Core.so\nleak:libEGL\nleak:libGLX\nleak:libxkbcommon.so\n";
}

namespace {

// Qt allows only one QApplication per process, so it is built once and kept for the whole run.
// argc and argv are static because QApplication keeps references to them.
QApplication& App() {
  static int argc = 1;
  static char name[] = "dialogs_test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  void TearDown() override { SetDialogHooksForTesting({}); }
};

}  // namespace

TEST_F(DialogsTest, HooksAnswerInPlaceOfTheDialogs) {
  QStringList shown;
  QString savedFrom;
  QString openFilter;
  SetDialogHooksForTesting({
      [&](const QString& text) { shown << text; },
      [&](const QString& suggested) { savedFrom = suggested; return QStringLiteral("/tmp/x.bin"); },
      [&](const QString& filter) { openFilter = filter; return QString(); },
  });
  ShowMessage(QStringLiteral("请输入账号！"));
  EXPECT_EQ(shown, QStringList{QStringLiteral("请输入账号！")});
  EXPECT_EQ(AskSaveFileName(nullptr, QStringLiteral("a.zip")), QStringLiteral("/tmp/x.bin"));
  EXPECT_EQ(savedFrom, QStringLiteral("a.zip"));
  EXPECT_TRUE(AskOpenFileName(nullptr, QStringLiteral("*.doc")).isEmpty());
  EXPECT_EQ(openFilter, QStringLiteral("*.doc"));
}

TEST_F(DialogsTest, RealMessageBoxIsModalWithOneOkButton) {
  bool sawBox = false;
  // The zero-delay timer fires only after exec() has started the modal box's event loop, so the
  // box is then the active modal widget. Clicking OK ends exec and lets ShowMessage return.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    sawBox = true;
    EXPECT_EQ(box->text(), QStringLiteral("网络异常"));
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButton(box->buttons().front()), QMessageBox::Ok);
    box->button(QMessageBox::Ok)->click();
  });
  ShowMessage(QStringLiteral("网络异常"));
  EXPECT_TRUE(sawBox);
}
