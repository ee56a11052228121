#include "uVorn.Ui.Progress.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <exception>
#include <string>

#include "rtl/Exception.h"
#include "uLog.h"

namespace {

std::atomic<int> gLiveWorkers{0};

// Runs aProc, writing whatever it raises to the log at error level.
void RunLogged(const char* aWhat, const TProc& aProc) {
  try {
    aProc();
  } catch (const std::exception& e) {
    TLog::O(lolError, "%s 异常 %s: %s", {aWhat, ExceptionClassName(e), std::string(e.what())});
  } catch (...) {
    TLog::O(lolError, "%s 异常", {aWhat});
  }
}

// The procedures on their way to the UI thread, oldest first. A worker adds
// one and posts one wake-up for it; each wake-up runs the oldest entry, so
// the order holds even when a procedure runs a nested event loop (a message
// box). The hand-over goes through our own lock, not only through the event
// queue, so every write a worker made before queueing is visible to the
// procedure (and to the thread checker).
// Never freed: a detached worker may still queue while the program ends,
// after the static objects are gone.
struct TMailbox {
  std::mutex Lock;
  std::deque<std::function<void()>> Procs;
};
TMailbox& Mailbox() {
  static TMailbox* mailbox = new TMailbox();
  return *mailbox;
}

void RunOldestQueued() {
  std::function<void()> proc;
  {
    std::lock_guard<std::mutex> lock(Mailbox().Lock);
    if (Mailbox().Procs.empty()) return;
    proc = std::move(Mailbox().Procs.front());
    Mailbox().Procs.pop_front();
  }
  proc();
}

// Hands aProc to the UI thread (the application object's thread). Without an
// application object there is no UI thread to run it on; it is dropped.
void QueueToMainThread(std::function<void()> aProc) {
  std::lock_guard<std::mutex> lock(Mailbox().Lock);
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    TLog::O(lolError, "ProgressThread: 没有应用程序对象，丢弃排队的过程");
    return;
  }
  Mailbox().Procs.push_back(std::move(aProc));
  // The wake-up carries nothing; it is posted under the lock so that the UI
  // thread, which takes the lock first, never sees it before the entry.
  QMetaObject::invokeMethod(app, [] { RunOldestQueued(); }, Qt::QueuedConnection);
}

}  // namespace

// ---- TListItem ----

TListItem::TListItem(IInterface aOwner, IProgressPtr aProgress, QObject* aContext)
    : FOwner(std::move(aOwner)),
      FKind(true),
      FProgress(std::move(aProgress)),
      FHasContext(aContext != nullptr),
      FContext(aContext) {}

TListItem::TListItem(IInterface aOwner, TUiQueueProc aExecuting, TProc aCompletion, QObject* aContext)
    : FOwner(std::move(aOwner)),
      FKind(false),
      FExecuting(std::move(aExecuting)),
      FCompletion(std::move(aCompletion)),
      FHasContext(aContext != nullptr),
      FContext(aContext) {}

void TListItem::RunExecuting(const IUiQueuePtr& aUiQueue) {
  RunLogged("ProgressThread 执行", [&] {
    if (FKind) {
      if (FProgress) FProgress->Executing(aUiQueue);
    } else if (FExecuting) {
      FExecuting(aUiQueue);
    }
  });
}

void TListItem::RunCompletion() {
  if (FHasContext && !FContext) return;  // its window is gone
  RunLogged("ProgressThread 完成", [&] {
    if (FKind) {
      if (FProgress) FProgress->Completion();
    } else if (FCompletion) {
      FCompletion();
    }
  });
}

// ---- TUiQueue ----

void TUiQueue::Queue(TProc AProc) {
  if (!AProc) return;
  std::lock_guard<std::mutex> lock(FLock);
  if (FOwner) FOwner->MyQueue(std::move(AProc));
}

void TUiQueue::ClearOwner() {
  std::lock_guard<std::mutex> lock(FLock);
  FOwner = nullptr;
}

// ---- TProgressThread ----

TProgressThread::TProgressThread()
    : FUiQueue(std::make_shared<TUiQueue>(this)), FAlive(std::make_shared<std::atomic<bool>>(true)) {}

TProgressThread::~TProgressThread() {
  FAlive->store(false);
  {
    std::lock_guard<std::mutex> lock(FMonitor);
    FList.clear();
  }
  static_cast<TUiQueue*>(FUiQueue.get())->ClearOwner();
  FUiQueue.reset();
}

std::shared_ptr<TProgressThread> TProgressThread::Create() {
  std::shared_ptr<TProgressThread> thread(new TProgressThread());
  ++gLiveWorkers;
  try {
    std::thread([self = thread]() mutable { self->Execute(std::move(self)); }).detach();
  } catch (...) {
    --gLiveWorkers;
    throw;
  }
  return thread;
}

int TProgressThread::LiveWorkers() { return gLiveWorkers.load(); }

void TProgressThread::Execute(std::shared_ptr<TProgressThread> aSelf) {
  TLog::UpdateCurrentThreadName("ProgressThread");
  while (!Terminated()) DoProgress();
  aSelf.reset();  // may free this worker: touch no member below
  --gLiveWorkers;
}

void TProgressThread::DoProgress() {
  IListItem item = PopItem(kWaitMs);
  if (!item) return;
  item->RunExecuting(FUiQueue);
  // The item (and what its closures hold, overlays among them) must be
  // released on the UI thread: hand over the only reference.
  std::shared_ptr<std::atomic<bool>> alive = FAlive;
  QueueToMainThread([alive, item = std::move(item)] {
    if (alive->load()) item->RunCompletion();
  });
}

IListItem TProgressThread::PopItem(int aTimeOutMs) {
  std::unique_lock<std::mutex> lock(FMonitor);
  if (!Terminated() && FList.empty()) FPulse.wait_for(lock, std::chrono::milliseconds(aTimeOutMs));
  if (Terminated() || FList.empty()) return nullptr;
  IListItem item = std::move(FList.front());
  FList.pop_front();
  return item;
}

void TProgressThread::PushItem(IListItem aItem) {
  std::lock_guard<std::mutex> lock(FMonitor);
  FList.push_back(std::move(aItem));
  FPulse.notify_all();
}

void TProgressThread::Push(IInterface aOwner, IProgressPtr aProgress, QObject* aContext) {
  PushItem(std::make_shared<TListItem>(std::move(aOwner), std::move(aProgress), aContext));
}

void TProgressThread::Push(IInterface aOwner, TUiQueueProc aExecuting, TProc aCompletion,
                           QObject* aContext) {
  PushItem(std::make_shared<TListItem>(std::move(aOwner), std::move(aExecuting), std::move(aCompletion),
                                       aContext));
}

void TProgressThread::Terminate() {
  std::lock_guard<std::mutex> lock(FMonitor);
  FTerminated.store(true);
  FPulse.notify_all();
}

void TProgressThread::MyQueue(TProc AProc) {
  std::shared_ptr<std::atomic<bool>> alive = FAlive;
  QueueToMainThread([alive, proc = std::move(AProc)] {
    if (alive->load()) RunLogged("ProgressThread 排队过程", proc);
  });
}

// ---- TProgressQueue ----

TProgressQueue::TProgressQueue() { throw Exception("使用 CreateQueue"); }

TProgressQueue::TProgressQueue(WorkerKey) : FThread(TProgressThread::Create()) {}

TProgressQueue::~TProgressQueue() {
  if (FThread) FThread->Terminate();
  FThread.reset();  // the worker ends and frees itself
}

IProgressQueue TProgressQueue::CreateQueue() { return std::make_shared<TProgressQueue>(WorkerKey{}); }

void TProgressQueue::ExecProgress(IProgressPtr aProgress, QObject* aContext) {
  FThread->Push(shared_from_this(), std::move(aProgress), aContext);
}

void TProgressQueue::ExecProgress(TUiQueueProc aExecuting, TProc aCompletion, QObject* aContext) {
  FThread->Push(shared_from_this(), std::move(aExecuting), std::move(aCompletion), aContext);
}
