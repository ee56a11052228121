/*
 * Queues work on a given progress queue or on a fresh one, and runs work behind a busy overlay
 * picked from a target. ChooseHud turns the target into a dialog or control overlay. ProgressHud
 * prepares and shows that overlay, then, from inside the start procedure, queues the work with a
 * completion that always ends by hiding the overlay. The second ProgressHud adapts the three
 * methods of an IHudProgressPtr to the procedure form.
 */
#include "uVorn.Ui.ProgressUtils.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include "rtl/Exception.h"

namespace {
constexpr double kBackgroundOpacity = 0.2;
}  // namespace

TProgressUtils::TProgressUtils() { throw Exception("方法类，不允许创建"); }

void TProgressUtils::Progress(IProgressQueue aQueue, IProgressPtr aProgress, QObject* aContext) {
  if (aQueue) {
    aQueue->ExecProgress(std::move(aProgress), aContext);
    return;
  }
  IProgressQueue queue = TProgressQueue::CreateQueue();
  queue->ExecProgress(std::move(aProgress), aContext);
  TProgressQueue::ReleaseQueue(queue);
}

void TProgressUtils::Progress(IProgressQueue aQueue, TUiQueueProc aExecuting, TProc aCompletion,
                              QObject* aContext) {
  if (aQueue) {
    aQueue->ExecProgress(std::move(aExecuting), std::move(aCompletion), aContext);
    return;
  }
  IProgressQueue queue = TProgressQueue::CreateQueue();
  queue->ExecProgress(std::move(aExecuting), std::move(aCompletion), aContext);
  TProgressQueue::ReleaseQueue(queue);
}

IProgressHudPtr TProgressUtils::ChooseHud(const THudTarget& aHud, QObject** aContext) {
  // The context is cleared first, so every return except the control-overlay one leaves it null,
  // including when a ready overlay is passed.
  if (aContext) *aContext = nullptr;
  if (aHud.Hud()) return aHud.Hud();
  QObject* object = aHud.Object();
  if (!object) return std::make_shared<TDialogProgressHud>(nullptr, kBackgroundOpacity);
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) throw Exception("没有 HUD");
  // The window test comes before the scroll-area test, so a top-level scroll area still gets a
  // dialog overlay.
  if (widget->isWindow()) return std::make_shared<TDialogProgressHud>(widget, kBackgroundOpacity);
  // Inside a scroll area the overlay would scroll with the content.
  if (qobject_cast<QAbstractScrollArea*>(widget)) throw Exception("HUD 不能是 TCustomScrollBox 的子类");
  if (aContext) *aContext = widget;
  return std::make_shared<TControlProgressHud>(widget, kBackgroundOpacity);
}

void TProgressUtils::ProgressHud(const THudTarget& aHud, const std::string& aMessage, bool /*aCancelable*/,
                                 IProgressQueue aQueue, TProgressUtilsHudInitHudProc aInitHudProc,
                                 TProgressUtilsHudExecutingProc aExecutingProc,
                                 TProgressUtilsHudCompletionProc aCompletionProc, QObject* aContext) {
  QObject* covered = nullptr;
  IProgressHudPtr hud = ChooseHud(aHud, &covered);
  // An explicit context wins; otherwise it is the covered widget, which is null for dialog
  // overlays.
  if (!aContext) aContext = covered;

  // The init procedure runs before SetText, so any text it sets is replaced by aMessage.
  if (aInitHudProc) aInitHudProc(hud);
  hud->SetText(aMessage);
  // The start procedure and the work hold the overlay, so it lives until the
  // completion has hidden it.
  hud->Show([hud, aQueue, aExecutingProc = std::move(aExecutingProc),
             aCompletionProc = std::move(aCompletionProc), aContext]() mutable {
    TUiQueueProc executing = [hud, aExecutingProc](const IUiQueuePtr& aUiQueue) {
      if (aExecutingProc) aExecutingProc(hud, aUiQueue);
    };
    TProc completion = [hud, aCompletionProc] {
      try {
        if (aCompletionProc) aCompletionProc(hud, false);
      } catch (...) {
        // Hiding before the rethrow takes the overlay down even when the completion raises; for a
        // dialog overlay this is what lets Show return.
        hud->Hide();
        throw;
      }
      hud->Hide();
    };
    Progress(aQueue, std::move(executing), std::move(completion), aContext);
  });
}

void TProgressUtils::ProgressHud(const THudTarget& aHud, const std::string& aMessage, bool aCancelable,
                                 IProgressQueue aQueue, IHudProgressPtr aProgress, QObject* aContext) {
  TProgressUtilsHudInitHudProc init;
  TProgressUtilsHudExecutingProc executing;
  TProgressUtilsHudCompletionProc completion;
  // With a null aProgress all three procedures stay empty, so the overlay just shows and hides
  // around no work.
  if (aProgress) {
    init = [aProgress](const IProgressHudPtr& aHudPtr) { aProgress->InitHud(aHudPtr); };
    executing = [aProgress](const IProgressHudPtr& aHudPtr, const IUiQueuePtr& aUiQueue) {
      aProgress->Executing(aHudPtr, aUiQueue);
    };
    // The flag the completion receives is ignored; aCancelable is passed on instead.
    completion = [aProgress, aCancelable](const IProgressHudPtr& aHudPtr, bool) {
      aProgress->Completion(aHudPtr, aCancelable);
    };
  }
  ProgressHud(aHud, aMessage, aCancelable, std::move(aQueue), std::move(init), std::move(executing),
              std::move(completion), aContext);
}
