// uVorn.Ui.Progress: the progress queue. Slow work (a login, say) runs off
// the UI thread in two parts: the executing part on the queue's own worker
// thread, then the completion on the UI thread.
//
// A queue owns one worker; its items run one after the other, first in first
// out. Every item holds its queue, so a queue its callers have released lives
// on until the last pending completion has run; then the worker is told to
// stop, leaves its wait at once and frees itself.
//
// Completions (and procedures queued through IUiQueue) reach the UI thread as
// queued calls on the application object, in the order the worker queued
// them. A completion may be tied to a context object (a window, a control):
// when that object is gone by the time the completion would run, the
// completion is dropped, so a closed dialog is never touched.
//
// An exception in an executing part is written to the log and otherwise
// dropped; the completion still runs, so it must judge success from state the
// executing part left. An exception in a completion is written to the log at
// error level (it cannot travel through the event loop).
//
// Threads: push from the UI thread; executing parts on the worker; the
// completion runs on the thread of the application object.
#pragma once

#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "rtl/Types.h"
#include "uVorn.Arc.Classes.h"
#include "uVorn.Arc.h"

class QObject;

using kestrin::platform::TProc;
class IProgressHud;
using IProgressHudPtr = std::shared_ptr<IProgressHud>;

// Runs procedures later on the UI thread; handed to executing code.
class IUiQueue {
 public:
  virtual ~IUiQueue() = default;
  // Queues aProc to the UI thread and returns at once; nothing when aProc is
  // empty or the worker is gone.
  virtual void Queue(TProc AProc) = 0;
};
using IUiQueuePtr = std::shared_ptr<IUiQueue>;

// The executing part of a plain work item.
using TUiQueueProc = std::function<void(const IUiQueuePtr&)>;

// Work as an object: Executing on the worker, then Completion on the UI thread.
class IProgress {
 public:
  virtual ~IProgress() = default;
  virtual void Executing(const IUiQueuePtr& aUiQueue) = 0;
  virtual void Completion() = 0;
};
using IProgressPtr = std::shared_ptr<IProgress>;

// Work shown behind an overlay (TProgressUtils::ProgressHud).
class IHudProgress {
 public:
  virtual ~IHudProgress() = default;
  // On the UI thread, before the overlay is shown.
  virtual void InitHud(const IProgressHudPtr& aHud) = 0;
  // On the worker.
  virtual void Executing(const IProgressHudPtr& aHud, const IUiQueuePtr& aUiQueue) = 0;
  // On the UI thread; the overlay is hidden after it.
  virtual void Completion(const IProgressHudPtr& aHud, bool aCancelable) = 0;
};
using IHudProgressPtr = std::shared_ptr<IHudProgress>;

class TListItem;
using IListItem = std::shared_ptr<TListItem>;

// One queued piece of work.
class TListItem final : public TArcObject {
 public:
  // An IProgress item.
  TListItem(IInterface aOwner, IProgressPtr aProgress, QObject* aContext);
  // A pair item; either part may be empty.
  TListItem(IInterface aOwner, TUiQueueProc aExecuting, TProc aCompletion, QObject* aContext);

  TListItem& O() { return *this; }

  // Runs the executing part (on the worker); exceptions are logged and dropped.
  void RunExecuting(const IUiQueuePtr& aUiQueue);
  // Runs the completion (on the UI thread) unless the context object is gone;
  // exceptions are logged and dropped.
  void RunCompletion();

 private:
  IInterface FOwner;  // the queue; keeps it (and its worker) alive
  bool FKind;         // true: FProgress; false: the two procedures
  IProgressPtr FProgress;
  TUiQueueProc FExecuting;
  TProc FCompletion;
  // Made on the pushing (UI) thread and only read there; the worker merely
  // carries the item.
  bool FHasContext;
  QPointer<QObject> FContext;
};

class TProgressThread;

// The IUiQueue of a worker. Inert once the worker is gone; may outlive it.
class TUiQueue final : public IUiQueue {
 public:
  explicit TUiQueue(TProgressThread* aOwner) : FOwner(aOwner) {}
  void Queue(TProc AProc) override;
  // Called by the worker as it is freed.
  void ClearOwner();

 private:
  std::mutex FLock;
  TProgressThread* FOwner;  // not counted; null once the worker is gone
};

// The worker of one queue: waits up to 3,000 ms at a time for work, runs the
// items in push order, frees itself when terminated.
class TProgressThread {
 public:
  ~TProgressThread();
  TProgressThread(const TProgressThread&) = delete;
  TProgressThread& operator=(const TProgressThread&) = delete;

  // A started worker. The returned reference is the caller's; the thread
  // holds its own until it ends.
  static std::shared_ptr<TProgressThread> Create();

  // Queues aProc to the UI thread with this worker as the sender (dropped if
  // the worker is freed before it runs) and returns at once.
  void MyQueue(TProc AProc);
  void Push(IInterface aOwner, IProgressPtr aProgress, QObject* aContext = nullptr);
  void Push(IInterface aOwner, TUiQueueProc aExecuting, TProc aCompletion,
            QObject* aContext = nullptr);
  // Asks the worker to stop: it leaves a wait at once, runs no further item
  // and frees itself. Items still listed are dropped.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }

  // Workers that have not yet ended, in this process.
  static int LiveWorkers();

  // How long one wait for work lasts at most.
  static constexpr int kWaitMs = 3000;

 private:
  TProgressThread();
  void Execute(std::shared_ptr<TProgressThread> aSelf);
  void DoProgress();
  // The oldest item, waiting up to aTimeOutMs for one; null when terminated
  // or when the wait ran out.
  IListItem PopItem(int aTimeOutMs);
  void PushItem(IListItem aItem);

  std::mutex FMonitor;  // guards FList
  std::condition_variable FPulse;
  std::deque<IListItem> FList;
  std::atomic<bool> FTerminated{false};
  IUiQueuePtr FUiQueue;
  // Shared with every procedure this worker queued; cleared when it is
  // freed, so such procedures that have not yet run are dropped.
  std::shared_ptr<std::atomic<bool>> FAlive;
};

class TProgressQueue;
using IProgressQueue = std::shared_ptr<TProgressQueue>;

// A queue with its own worker; held only through IProgressQueue and freed
// with the last reference (callers' and pending items').
class TProgressQueue final : public TArcObject, public std::enable_shared_from_this<TProgressQueue> {
  // Passkey of the worker-making constructor: only CreateQueue makes one.
  class WorkerKey {
    friend class TProgressQueue;
    WorkerKey() = default;
  };

 public:
  // Queues are made only by CreateQueue: raises "使用 CreateQueue".
  TProgressQueue();
  explicit TProgressQueue(WorkerKey);  // starts the worker
  ~TProgressQueue() override;

  TProgressQueue& O() { return *this; }

  static IProgressQueue CreateQueue();
  // Drops the caller's reference (aQueue becomes null).
  static void ReleaseQueue(IProgressQueue& aQueue) { aQueue.reset(); }

  // Pushes work; its completion is dropped when aContext is given and has
  // been destroyed by the time it would run.
  void ExecProgress(IProgressPtr aProgress, QObject* aContext = nullptr);
  void ExecProgress(TUiQueueProc aExecuting, TProc aCompletion, QObject* aContext = nullptr);

 private:
  std::shared_ptr<TProgressThread> FThread;
};
