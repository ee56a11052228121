// uVorn.Ui.ProgressUtils: queueing work, plainly or behind a busy overlay.
//
// ProgressHud picks an overlay for its target, shows it, queues the work
// once it is up, and hides it after the completion (also when the completion
// raises). A dialog overlay is modal, so ProgressHud returns only after the
// completion has hidden it; a control overlay returns as soon as the work is
// queued. Completions are tied to the covered widget: when it is destroyed
// first (its dialog closed), the completion is dropped.
//
// UI thread only.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <type_traits>

#include "uVorn.Ui.Progress.h"
#include "uVorn.Ui.ProgressHud.h"

// Prepares the overlay before the work starts (UI thread).
using TProgressUtilsHudInitHudProc = std::function<void(const IProgressHudPtr&)>;
// The work, on the worker thread.
using TProgressUtilsHudExecutingProc = std::function<void(const IProgressHudPtr&, const IUiQueuePtr&)>;
// The completion, on the UI thread; the overlay is hidden after it.
using TProgressUtilsHudCompletionProc = std::function<void(const IProgressHudPtr&, bool)>;

// What ProgressHud covers:
//   nothing (null)          a dialog overlay centred on the screen
//   an overlay              that overlay itself
//   a window (QWidget)      a dialog overlay over it
//   a scroll area           refused: "HUD 不能是 TCustomScrollBox 的子类"
//   another widget          a control overlay inside it
//   any other object        no overlay: "没有 HUD"
class THudTarget {
 public:
  THudTarget(std::nullptr_t = nullptr) {}
  THudTarget(QObject* aObject) : FObject(aObject) {}
  THudTarget(IProgressHudPtr aHud) : FHud(std::move(aHud)) {}
  template <class T>
    requires std::is_base_of_v<IProgressHud, T>
  THudTarget(std::shared_ptr<T> aHud) : FHud(std::move(aHud)) {}

  QObject* Object() const { return FObject; }
  const IProgressHudPtr& Hud() const { return FHud; }

 private:
  QObject* FObject = nullptr;
  IProgressHudPtr FHud;
};

// Static operations only.
class TProgressUtils {
 public:
  // Raises "方法类，不允许创建".
  TProgressUtils();

  // Queues on aQueue, or when it is null on a new queue released right after
  // the push (its worker ends after the completion). aContext: see
  // TProgressQueue::ExecProgress.
  static void Progress(IProgressQueue aQueue, IProgressPtr aProgress, QObject* aContext = nullptr);
  static void Progress(IProgressQueue aQueue, TUiQueueProc aExecuting, TProc aCompletion,
                       QObject* aContext = nullptr);

  // The work behind an overlay chosen for aHud (see THudTarget). aInitHudProc
  // prepares the overlay, then its text becomes aMessage, it is shown, and
  // the work is queued on aQueue (a new queue when null): aExecutingProc on
  // the worker, then on the UI thread aCompletionProc with false and Hide.
  // Each procedure may be empty. aCancelable is not used by this form.
  // aContext ties the completion to an object; by default the covered
  // widget of a control overlay this call makes. Raises before queueing
  // anything when the target is refused.
  static void ProgressHud(const THudTarget& aHud, const std::string& aMessage, bool aCancelable,
                          IProgressQueue aQueue, TProgressUtilsHudInitHudProc aInitHudProc,
                          TProgressUtilsHudExecutingProc aExecutingProc,
                          TProgressUtilsHudCompletionProc aCompletionProc, QObject* aContext = nullptr);
  // The same with the three methods of aProgress; its Completion receives
  // aCancelable.
  static void ProgressHud(const THudTarget& aHud, const std::string& aMessage, bool aCancelable,
                          IProgressQueue aQueue, IHudProgressPtr aProgress, QObject* aContext = nullptr);

  // The overlay ProgressHud uses for aHud, with its context object (the
  // covered widget of a control overlay it makes, else null). Raises as
  // ProgressHud does.
  static IProgressHudPtr ChooseHud(const THudTarget& aHud, QObject** aContext = nullptr);
};
