// Busy overlays as a user meets them (offscreen): what they cover, the box
// and its text, clicks swallowed, the dialog overlay's modal display, the
// choice of overlay for a target, and TUiUtils.ProgressHud end to end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "ErrorLog.h"
#include "TestSupport.h"
#include "log/LogSink.h"
#include "uLog.h"
#include "uUi2.Utils.TCustomProgressHud.h"
#include "uUtils.TUtils.h"
#include "uVorn.Ui.ProgressHud.h"
#include "uVorn.Ui.ProgressUtils.h"

using namespace testsupport;

namespace {

// A window with a button and, below it, the area an overlay covers (as the
// login dialog's LayLogining).
class TWindow {
 public:
  // Puts the top button above FArea, which holds FButton, then shows the form and waits until it
  // is exposed so the simulated clicks reach a mapped window.
  TWindow() {
    FForm.setObjectName("form");
    FForm.resize(370, 510);
    auto* layout = new QVBoxLayout(&FForm);
    FTop = new QPushButton("top bar", &FForm);
    layout->addWidget(FTop);
    FArea = new QWidget(&FForm);
    FArea->setObjectName("area");
    auto* areaLayout = new QVBoxLayout(FArea);
    FButton = new QPushButton("登录", FArea);
    areaLayout->addWidget(FButton);
    layout->addWidget(FArea, 1);
    // FClicks counts only the clicks that reach FButton, so a click swallowed by an overlay leaves
    // it unchanged.
    QObject::connect(FButton, &QPushButton::clicked, [this] { ++FClicks; });
    FForm.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&FForm));
  }
  // A user's click on the button, routed through the window like a real one.
  void ClickButton() {
    // The button's centre is mapped into form coordinates and sent to the window handle. Any
    // overlay lying over the button therefore gets the click first.
    QTest::mouseClick(FForm.windowHandle(), Qt::LeftButton, {},
                      FButton->mapTo(&FForm, FButton->rect().center()));
  }

  QWidget FForm;
  QPushButton* FTop;
  QWidget* FArea;
  QPushButton* FButton;
  int FClicks = 0;
};

// Saves a picture of aWidget when KESTRIN_GRAB_DIR names a folder (to look at
// the overlays by eye).
void Grab(QWidget* aWidget, const char* aName) {
  // Does nothing unless the environment variable is set. The picture is saved as aName plus .png
  // in that folder.
  const char* dir = std::getenv("KESTRIN_GRAB_DIR");
  if (dir && aWidget) aWidget->grab().save(QString("%1/%2.png").arg(dir, aName));
}

class ProgressHudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    FUiThread = std::this_thread::get_id();
  }
  void TearDown() override {
    // Deletes widgets scheduled with deleteLater, then waits until every progress worker has
    // ended, so no test leaves a worker running into the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(RunEventsUntil([] { return TProgressThread::LiveWorkers() == 0; }));
  }
  std::thread::id FUiThread;
};

// The overlay's parts by name (they have no meta-object of their own).
template <class T = QWidget>
T* Part(QObject* aParent, const char* aName) {
  // findChild searches recursively. dynamic_cast gives null when the widget with that name has
  // another type, and the tests assert against that null.
  return dynamic_cast<T*>(aParent->findChild<QWidget*>(aName));
}
detail::THudRoot* RootIn(QWidget* aParent) {
  // Looks only at direct children, so the root found belongs to this widget and not to a nested
  // one. Null means no overlay is up.
  return dynamic_cast<detail::THudRoot*>(aParent->findChild<QWidget*>("HudRoot", Qt::FindDirectChildrenOnly));
}

TEST_F(ProgressHudTest, TheLoginOverlayCoversTheAreaSwallowsClicksAndGoesAfterTheCompletion) {
  TWindow window;
  window.ClickButton();
  ASSERT_EQ(window.FClicks, 1) << "the click reaches the button without an overlay";

  std::atomic<bool> mayFinish{false};
  std::thread::id workerThread;
  bool completed = false, completionOnUi = false, overlayUpInCompletion = false;
  window.FArea->setVisible(true);
  // The arguments are the target, the text, the work run on a worker thread, and the completion
  // run on the UI thread. The work spins until mayFinish is set, so the overlay stays up while it
  // is checked.
  TUiUtils::ProgressHud(
      window.FArea, "登录中...",
      [&] {
        workerThread = std::this_thread::get_id();
        while (!mayFinish) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      [&] {
        completionOnUi = std::this_thread::get_id() == FUiThread;
        // Records whether the overlay is still present while the completion runs. The check at the
        // end requires that it is.
        overlayUpInCompletion = RootIn(window.FArea) != nullptr;
        completed = true;
      });

  detail::THudRoot* root = RootIn(window.FArea);
  ASSERT_NE(root, nullptr) << "shown as soon as ProgressHud returns";
  EXPECT_TRUE(root->isVisible());
  // The root fills the target exactly: its geometry equals FArea's own rect, with its origin at
  // 0,0 in FArea's coordinates.
  EXPECT_EQ(root->geometry(), window.FArea->rect());
  auto* label = Part<QLabel>(root, "HudText");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QString("登录中..."));
  QWidget* box = label->parentWidget();
  // The dark box with text is 137 by 50, centred in the root.
  EXPECT_EQ(box->size(), QSize(137, 50));
  EXPECT_EQ(box->geometry().center(), root->rect().center());
  auto* indicator = Part<detail::TAniIndicator>(box, "HudIndicator");
  ASSERT_NE(indicator, nullptr);
  EXPECT_TRUE(indicator->Spinning());
  // right() is the last pixel column, so this allows the indicator to end at most on the label's
  // first column.
  EXPECT_LT(indicator->geometry().right(), label->geometry().left() + 1) << "indicator left of the text";
  Grab(&window.FForm, "login_overlay");

  // Both of these clicks must be swallowed by the overlay.
  window.ClickButton();
  window.ClickButton();
  EXPECT_EQ(window.FClicks, 1) << "clicks on the covered button do nothing";
  // A click outside the covered area, on the top bar. It must not end the work early, which the
  // check on completed confirms.
  QTest::mouseClick(window.FForm.windowHandle(), Qt::LeftButton, {},
                    window.FTop->mapTo(&window.FForm, window.FTop->rect().center()));
  EXPECT_FALSE(completed);

  mayFinish = true;
  // RunEventsUntil pumps events, so the completion queued from the worker can run on this thread.
  ASSERT_TRUE(RunEventsUntil([&] { return completed; }));
  EXPECT_NE(workerThread, FUiThread);
  EXPECT_TRUE(completionOnUi);
  EXPECT_TRUE(overlayUpInCompletion) << "hidden only after the completion";
  EXPECT_EQ(RootIn(window.FArea), nullptr);
  window.ClickButton();
  EXPECT_EQ(window.FClicks, 2) << "usable again";
}

TEST_F(ProgressHudTest, AClosedDialogIsLeftAloneByItsCompletion) {
  // Allocated on the heap so it can be deleted while the work is still running.
  auto* window = new TWindow;
  std::atomic<bool> mayFinish{false}, executed{false};
  bool completed = false;
  TUiUtils::ProgressHud(
      window->FArea, "登录中...",
      [&] {
        while (!mayFinish) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        executed = true;
      },
      [&] { completed = true; });
  delete window;  // the user closes the dialog while the login runs
  mayFinish = true;
  // Waits for the work and for its worker to end. The extra processEvents then delivers anything
  // still queued, and the completion for the deleted target must not run.
  ASSERT_TRUE(RunEventsUntil([&] { return executed.load() && TProgressThread::LiveWorkers() == 0; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(completed);
}

TEST_F(ProgressHudTest, TheLightLoginOverlayAndOneWithoutControl) {
  TWindow window;
  bool completed = false;
  QSize box;
  QColor textColor;
  int textPixels = 0;
  // No work is given, only a completion. The trailing true selects the light overlay, and the
  // completion reads its box, colour and text size while the overlay is still up.
  TUiUtils::ProgressHud(
      window.FArea, "正在同步词库", nullptr,
      [&] {
        auto* label = Part<QLabel>(window.FArea, "HudText");
        ASSERT_NE(label, nullptr);
        box = label->parentWidget()->size();
        textColor = label->palette().color(QPalette::WindowText);
        textPixels = label->font().pixelSize();
        Grab(&window.FForm, "light_login_overlay");
        completed = true;
      },
      true);
  ASSERT_TRUE(RunEventsUntil([&] { return completed; }));
  EXPECT_EQ(box, QSize(300, 50));
  EXPECT_EQ(textColor, QColor::fromRgba(0xFFFFF1EA));
  EXPECT_EQ(textPixels, 14);
  EXPECT_EQ(RootIn(window.FArea), nullptr);

  // No control: nothing is shown, the work and its completion still run.
  std::atomic<bool> worked{false};
  bool done = false;
  const int windowsBefore = QApplication::topLevelWidgets().size();
  TUiUtils::ProgressHud(nullptr, "x", [&] { worked = true; }, [&] { done = true; });
  // With a null target no other top-level window becomes visible.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible() && w != &window.FForm);
  ASSERT_TRUE(RunEventsUntil([&] { return done; }));
  EXPECT_TRUE(worked.load());
  // Uses LE because any window created for the call must be gone once it has finished.
  EXPECT_LE(QApplication::topLevelWidgets().size(), windowsBefore) << "its controls are gone";
}

TEST_F(ProgressHudTest, TheBoxIs137WideWithTextAnd50WithoutAndTheLightOne300) {
  struct Case {
    bool light;
    std::string text;
    QSize box;
    bool textShown;
  };
  // The box width depends on the overlay kind and the text. The dark overlay with text is 137 wide
  // and the light one is 300. Without text, either shrinks to 50 by 50 and hides its label.
  const Case cases[] = {
      {false, "登录中...", {137, 50}, true},
      {false, "", {50, 50}, false},
      {true, "正在保存", {300, 50}, true},
      {true, "", {50, 50}, false},
  };
  for (const auto& c : cases) {
    TWindow window;
    IProgressHudPtr hud;
    if (c.light)
      hud = std::make_shared<TCustomControlProgressHud>(window.FArea, 0.2);
    else
      hud = std::make_shared<TControlProgressHud>(window.FArea, 0.2);
    hud->SetText(c.text);
    hud->Show(nullptr);
    detail::THudRoot* root = RootIn(window.FArea);
    ASSERT_NE(root, nullptr);
    auto* label = Part<QLabel>(root, "HudText");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parentWidget()->size(), c.box) << c.light << " '" << c.text << "'";
    EXPECT_EQ(label->isVisible(), c.textShown) << c.light << " '" << c.text << "'";
    auto* background = Part<detail::THudBackground>(root, "HudBackground");
    ASSERT_NE(background, nullptr);
    EXPECT_DOUBLE_EQ(background->Opacity(), 0.2);
    EXPECT_EQ(background->geometry(), root->rect());
    Grab(&window.FForm, (std::string(c.light ? "light" : "dark") + (c.text.empty() ? "_empty" : "_text")).c_str());
    // Hidden before the window goes out of scope, so the overlay is not released while shown. The
    // release test shows that case is logged.
    hud->Hide();
  }
}

TEST_F(ProgressHudTest, TheLightOverlayTakesItsColoursAtTheNextBuild) {
  TWindow window;
  auto hud = std::make_shared<TCustomControlProgressHud>(window.FArea, 0.2);
  // Colours and text size are stored now and applied when Show builds the controls.
  hud->SetTextColor(QColor::fromRgba(0xFFFFF1EA));
  hud->SetAniIndicatorColor(QColor::fromRgba(0xFFFFF1EA));
  hud->SetTextSize(14);
  hud->SetText("正在保存");
  hud->Show(nullptr);
  QLabel* label = hud->HudControls()->Text;
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFFFF1EA));
  EXPECT_EQ(label->font().pixelSize(), 14);
  // FFillRGB exists only while the overlay is shown; Hide resets it to null.
  ASSERT_NE(hud->HudControls()->FFillRGB, nullptr);
  EXPECT_EQ(hud->HudControls()->FFillRGB->color(), QColor::fromRgba(0xFFFFF1EA));
  EXPECT_EQ(label->contentsMargins().left(), 15);

  hud->SetTextColor(Qt::red);  // shown: no change until shown anew
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFFFF1EA));
  hud->Hide();
  // Hide destroyed the controls, fill included, so the next Show rebuilds them with the red
  // colour.
  EXPECT_EQ(hud->HudControls()->FFillRGB, nullptr);
  hud->Show(nullptr);
  EXPECT_EQ(hud->HudControls()->Text->palette().color(QPalette::WindowText), QColor(Qt::red));
  hud->Hide();
}

TEST_F(ProgressHudTest, TextSetWhileHiddenIsKeptAndHideTwiceDoesNothing) {
  TWindow window;
  auto hud = std::make_shared<TControlProgressHud>(window.FArea, 0.2);
  // Calling Hide before any Show does nothing and does not raise.
  hud->Hide();  // before Show
  hud->SetText("第一次");
  int started = 0;
  // Show calls its callback once, before it returns.
  hud->Show([&] { ++started; });
  EXPECT_EQ(started, 1);
  ASSERT_NE(hud->HudControls()->Text, nullptr);
  EXPECT_EQ(hud->HudControls()->Text->text(), QString("第一次"));
  // Unlike the colour, a text change while shown is applied to the label at once.
  hud->SetText("显示时改");
  EXPECT_EQ(hud->HudControls()->Text->text(), QString("显示时改"));
  hud->Hide();
  hud->Hide();
  EXPECT_EQ(RootIn(window.FArea), nullptr);
  // Hide empties FControls, so the second Hide has nothing left to remove.
  EXPECT_TRUE(hud->HudControls()->FControls.empty());
  hud->SetText("隐藏后改");
  hud->Show(nullptr);
  EXPECT_EQ(hud->HudControls()->Text->text(), QString("隐藏后改"));
  // Showing again builds exactly one root, not a second one beside an old one.
  EXPECT_EQ(window.FArea->findChildren<QWidget*>("HudRoot").size(), 1);
  hud->Hide();
}

TEST_F(ProgressHudTest, ReleasingAShownOverlayIsLoggedAndTakesItDown) {
  ErrorLog log;
  TWindow window;
  {
    auto hud = std::make_shared<TControlProgressHud>(window.FArea, 0.2);
    hud->Show(nullptr);
    ASSERT_NE(RootIn(window.FArea), nullptr);
  }
  // Destroying a shown overlay removed its root and wrote the log entry checked next.
  EXPECT_EQ(RootIn(window.FArea), nullptr);
  EXPECT_NE(log.Text().find("ProgressHud 没有结束"), std::string::npos) << log.Text();
  {
    auto hud = std::make_shared<TControlProgressHud>(window.FArea, 0.2);
    hud->Show(nullptr);
    hud->Hide();
  }
  // Searches for the message again, starting after its first occurrence. npos means the overlay
  // that was hidden before release logged nothing more.
  EXPECT_EQ(log.Text().find("ProgressHud 没有结束", log.Text().find("没有结束") + 1), std::string::npos)
      << "a hidden overlay is released quietly";
}

TEST_F(ProgressHudTest, TheOverlayIsChosenByItsTarget) {
  TWindow window;
  // A scroll area inside the window. ChooseHud refuses it as a target, as the refused cases below
  // check.
  auto* scroll = new QScrollArea(window.FArea);
  QObject plain;
  auto own = std::make_shared<TControlProgressHud>(window.FArea, 0.2);

  QObject* context = &plain;
  // A null target gives a dialog overlay and sets the context to null.
  auto none = std::dynamic_pointer_cast<TDialogProgressHud>(TProgressUtils::ChooseHud(nullptr, &context));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(context, nullptr);

  // A top-level form also gives a dialog overlay.
  EXPECT_NE(std::dynamic_pointer_cast<TDialogProgressHud>(TProgressUtils::ChooseHud(&window.FForm)), nullptr);

  // A child widget gives a control overlay parented to that widget, and the context becomes the
  // widget itself.
  auto control = std::dynamic_pointer_cast<TControlProgressHud>(TProgressUtils::ChooseHud(window.FArea, &context));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->ParentControl(), window.FArea);
  EXPECT_EQ(context, window.FArea);

  // An overlay passed in is returned unchanged.
  EXPECT_EQ(TProgressUtils::ChooseHud(own), own);

  struct Refused {
    QObject* target;
    const char* message;
  };
  // Each refused target raises its fixed message before the work part can run.
  const Refused refused[] = {{scroll, "HUD 不能是 TCustomScrollBox 的子类"}, {&plain, "没有 HUD"}};
  for (const auto& r : refused) {
    bool ran = false;
    try {
      TProgressUtils::ProgressHud(r.target, "x", false, nullptr, nullptr,
                                  [&](const IProgressHudPtr&, const IUiQueuePtr&) { ran = true; }, nullptr);
      ADD_FAILURE() << "accepted " << r.message;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
    EXPECT_FALSE(ran);
  }
  EXPECT_EQ(TProgressThread::LiveWorkers(), 0) << "nothing queued for a refused target";
  try {
    // TProgressUtils offers only static methods; its constructor raises.
    TProgressUtils utils;
    ADD_FAILURE() << "constructed";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "方法类，不允许创建");
  }
}

TEST_F(ProgressHudTest, WithoutTargetTheModalDialogOverlayReturnsAfterTheCompletionHidIt) {
  std::vector<std::string> order;
  QRect shownAt;
  bool modal = false;
  IProgressHudPtr seen;
  // Without a target the call blocks in a modal dialog. InitHud runs first, then the work on a
  // worker, then the completion, and only after that does the call return.
  TProgressUtils::ProgressHud(
      nullptr, "请稍候", false, nullptr, [&](const IProgressHudPtr& aHud) { order.push_back("init"); seen = aHud; },
      [&](const IProgressHudPtr&, const IUiQueuePtr&) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); },
      [&](const IProgressHudPtr& aHud, bool aCancelable) {
        auto dialog = std::dynamic_pointer_cast<TDialogProgressHud>(aHud);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->Form(), nullptr);
        shownAt = dialog->Form()->geometry();
        modal = dialog->Form()->isModal();
        Grab(dialog->Form(), "dialog_overlay");
        order.push_back(aCancelable ? "completion true" : "completion false");
      });
  order.push_back("returned");
  EXPECT_EQ(order, (std::vector<std::string>{"init", "completion false", "returned"}));
  // The dialog is 251 by 120 and centred on the primary screen's available area.
  EXPECT_EQ(shownAt.size(), QSize(251, 120));
  EXPECT_EQ(shownAt.center(), QGuiApplication::primaryScreen()->availableGeometry().center());
  EXPECT_TRUE(modal);
  auto dialog = std::dynamic_pointer_cast<TDialogProgressHud>(seen);
  ASSERT_NE(dialog, nullptr);
  // Form() is null after the call returns: the dialog was hidden and destroyed before ProgressHud
  // came back.
  EXPECT_EQ(dialog->Form(), nullptr) << "hidden and gone";
}

// Records the calls of the IHudProgress form.
class TRecordingHudProgress final : public IHudProgress {
 public:
  void InitHud(const IProgressHudPtr& aHud) override {
    FCalls.push_back("InitHud");
    aHud->SetText("从 InitHud");
  }
  void Executing(const IProgressHudPtr&, const IUiQueuePtr& aUiQueue) override {
    // Executing runs on the worker, so it does not push onto FCalls. It only sets this atomic
    // flag.
    FExecutedWithQueue = aUiQueue != nullptr;
  }
  void Completion(const IProgressHudPtr&, bool aCancelable) override {
    FCalls.push_back(std::string("Completion ") + (aCancelable ? "true" : "false"));
  }
  std::vector<std::string> FCalls;
  std::atomic<bool> FExecutedWithQueue{false};
};

TEST_F(ProgressHudTest, TheDialogOverlayCoversItsFormAndCanBeDraggedAway) {
  TWindow window;
  window.FForm.move(40, 60);
  auto progress = std::make_shared<TRecordingHudProgress>();
  QRect covered, afterDrag;
  std::string text;
  // Lets the test act on the dialog while it is still up, from inside the completion.
  struct Completer final : IHudProgress {
    std::function<void(const IProgressHudPtr&)> onCompletion;
    void InitHud(const IProgressHudPtr&) override {}
    void Executing(const IProgressHudPtr&, const IUiQueuePtr&) override {}
    void Completion(const IProgressHudPtr& aHud, bool) override { onCompletion(aHud); }
  };
  auto completer = std::make_shared<Completer>();
  completer->onCompletion = [&](const IProgressHudPtr& aHud) {
    // The overlay takes the target form's geometry, so it lies over the form instead of being
    // centred on the screen.
    QWidget* form = std::dynamic_pointer_cast<TDialogProgressHud>(aHud)->Form();
    covered = form->geometry();
    auto* root = Part<detail::THudRoot>(form, "HudRoot");
    const QPoint start = root->rect().center();
    // A press, a move by 30,20 and a release on the root. The check below expects the form to move
    // by the same offset.
    QTest::mousePress(root, Qt::LeftButton, {}, start);
    QTest::mouseMove(root, start + QPoint(30, 20));
    QTest::mouseRelease(root, Qt::LeftButton, {}, start + QPoint(30, 20));
    afterDrag = form->geometry();
    text = Part<QLabel>(form, "HudText")->text().toStdString();
  };
  // The third argument reaches Completion as aCancelable, as the Completion true entry below
  // shows.
  TProgressUtils::ProgressHud(&window.FForm, "拖动", true, nullptr, completer);
  EXPECT_EQ(covered, window.FForm.geometry());
  EXPECT_EQ(afterDrag.topLeft(), covered.topLeft() + QPoint(30, 20));
  EXPECT_EQ(text, "拖动");

  // The IHudProgress form: its three methods, Completion with aCancelable.
  TProgressUtils::ProgressHud(&window.FForm, "x", true, nullptr, progress);
  EXPECT_EQ(progress->FCalls, (std::vector<std::string>{"InitHud", "Completion true"}));
  EXPECT_TRUE(progress->FExecutedWithQueue.load());
}

TEST_F(ProgressHudTest, ARaisingCompletionStillHidesTheOverlay) {
  ErrorLog log;
  TWindow window;
  bool ran = false;
  // The completion raises. The overlay must still be removed, and the exception appears in the
  // log.
  TProgressUtils::ProgressHud(window.FArea, "x", false, nullptr, nullptr, nullptr,
                              [&](const IProgressHudPtr&, bool) {
                                ran = true;
                                throw Exception("完成时出错");
                              });
  // The overlay is up as soon as the call returns, before the work has run.
  ASSERT_NE(RootIn(window.FArea), nullptr);
  ASSERT_TRUE(RunEventsUntil([&] { return ran && RootIn(window.FArea) == nullptr; }));
  EXPECT_NE(log.Text().find("完成时出错"), std::string::npos) << log.Text();
}

TEST_F(ProgressHudTest, AProgressHudOnAGivenQueueRunsAfterItsEarlierWork) {
  TWindow window;
  IProgressQueue queue = TProgressQueue::CreateQueue();
  std::vector<std::string> order;
  std::mutex orderMutex;
  auto add = [&](const char* aWhat) {
    std::lock_guard lock(orderMutex);
    order.push_back(aWhat);
  };
  // Queued before the overlay's work, so on this one worker it must run first.
  queue->ExecProgress([&](const IUiQueuePtr&) { add("earlier work"); }, nullptr);
  bool done = false;
  TProgressUtils::ProgressHud(window.FArea, "x", false, queue, nullptr,
                              [&](const IProgressHudPtr&, const IUiQueuePtr&) { add("overlay work"); },
                              [&](const IProgressHudPtr&, bool) { done = true; });
  // Dropping the local reference is enough, because the pending items keep the queue alive.
  queue.reset();
  ASSERT_TRUE(RunEventsUntil([&] { return done; }));
  std::lock_guard lock(orderMutex);
  EXPECT_EQ(order, (std::vector<std::string>{"earlier work", "overlay work"}));
}

}  // namespace
