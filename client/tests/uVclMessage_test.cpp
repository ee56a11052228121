// The two window frames: the main window's tab selection and activation,
// and the message window's dispatch of message 1129, offscreen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <atomic>
#include <thread>

#include "TestSupport.h"
#include "uUi.Main.h"
#include "uVclMessage.h"
#include "winmsg/WindowMessages.h"

using namespace testsupport;
using kestrin::platform::WindowMessage;

namespace {

// Each test builds its own TFrmMain and TForm2. The fixture only makes sure the Qt application
// exists and points XDG_RUNTIME_DIR at a temporary directory of its own, which lives exactly as
// long as the test.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    ::setenv("XDG_RUNTIME_DIR", FDir.Path().c_str(), 1);
  }
  TempDir FDir;
};

TEST_F(WindowsTest, MessageSelectsTheTabOfTheOutsideNumbering) {
  TFrmMain main;
  TForm2 messages;
  ASSERT_TRUE(messages.Listening());
  ASSERT_EQ(FrmMain, &main);
  ASSERT_EQ(Form2, &messages);
  EXPECT_FALSE(main.findChild<QAbstractButton*>("BtnSwiftvert")->isVisibleTo(&main));

  struct Case {
    std::int64_t lParam;
    int checkedTag;  // the window's own numbering; unchanged for ignored values
  };
  // The outside numbering maps 0 to tag 1, 1 to 2 and 2 to 0, and leaves 3 to 5 as they are.
  // Values 6 and -1 are out of range, so they leave tag 5 from the case before. Sending 1 twice
  // more keeps tag 2. Every message returns 0 whether or not it switched a tab.
  const Case cases[] = {{0, 1}, {1, 2}, {2, 0}, {3, 3}, {4, 4}, {5, 5}, {6, 5}, {-1, 5}, {1, 2}, {1, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(messages.WndProc({WM_DATA_MESSAGE, 0, c.lParam}), 0);
    EXPECT_EQ(main.CheckedTab(), c.checkedTag) << "lParam " << c.lParam;
  }
  // SelectOutsidePage reports whether the checked tab changed. Page 1 is already tag 2 from the
  // last case, so it gives false; page 0 moves to tag 1 and gives true.
  EXPECT_FALSE(main.SelectOutsidePage(1));  // corpus again: already checked
  EXPECT_TRUE(main.SelectOutsidePage(0));
  EXPECT_EQ(messages.WndProc({WM_LOGINED, 0, 0}), 0);  // logged, nothing else yet
  EXPECT_EQ(messages.WndProc({9999, 0, 0}), 0);
}

// A second thread stands in for another process: it finds both windows only through their
// captions, so the captions must be registered as soon as the windows are built.
TEST_F(WindowsTest, OtherProcessesReachBothWindowsByCaption) {
  TFrmMain main;
  TForm2 messages;
  main.show();
  std::atomic<bool> done{false};
  bool activated = false, sent = false;
  std::thread sender([&] {
    activated = kestrin::platform::ActivateWindow(
        kestrin::platform::FindWindowByCaption(MAIN_WINDOW_TITLE), kestrin::platform::kActivateShowOwnerIfMinimized);
    sent = kestrin::platform::SendWindowMessage(kestrin::platform::FindWindowByCaption(MESSAGE_WINDOW_TITLE),
                                                {WM_DATA_MESSAGE, 0, 3});
    done = true;
  });
  // Both windows live on this thread, so this thread keeps processing events while the sender
  // waits on them. RunEventsUntil gives false if it stops before done is set.
  EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }));
  sender.join();
  EXPECT_TRUE(activated);
  EXPECT_TRUE(sent);
  EXPECT_EQ(main.ActivationCountForTesting(), 1);
  // lParam 3 selects tag 3, the same as in the case table, and the activation is counted once.
  EXPECT_EQ(main.CheckedTab(), 3);
}

TEST_F(WindowsTest, WindowsGoneMeansCaptionsGone) {
  {
    TFrmMain main;
    TForm2 messages;
    EXPECT_TRUE(kestrin::platform::FindWindowByCaption(MAIN_WINDOW_TITLE));
  }
  // Destroying the windows resets both global pointers and withdraws both captions, so a later
  // lookup by caption finds nothing.
  EXPECT_EQ(FrmMain, nullptr);
  EXPECT_EQ(Form2, nullptr);
  EXPECT_FALSE(kestrin::platform::FindWindowByCaption(MAIN_WINDOW_TITLE));
  EXPECT_FALSE(kestrin::platform::FindWindowByCaption(MESSAGE_WINDOW_TITLE));
}

}  // namespace
