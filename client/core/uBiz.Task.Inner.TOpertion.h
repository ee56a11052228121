// uBiz.Task.Inner.TOpertion: the task scheduler core and its thread.
//
// Design:
//  - One scheduler thread (TListenThread) examines the task list after every
//    wake-up (a task added, a task finished) and otherwise every 600 s; it
//    does not compute when the next delay ends. An examination starts the
//    due tasks on pool threads and purges tasks finished 30 minutes ago.
//  - FLock guards the task list, the directory and every field of every
//    task; it is held only for bookkeeping, never while a task body runs or
//    tasks are dispatched.
//  - At most 11 serial-mode bodies run at once (the running list); a task
//    refused for lack of a slot stays WaitRun and comes up again at the next
//    examination, which the end of any running body triggers.
//  - A wake-up is a flag set under the thread's own small mutex, so one that
//    arrives while the thread examines is not lost: the next wait returns at
//    once.
//  - Shutdown (the destructor) stops the thread, cancels bodies that have
//    not begun and waits briefly for the running ones. The state that bodies
//    call back into is shared with them, so one that outlives the wait
//    touches nothing freed here, and the configuration manager turns them
//    away once its own tear-down began.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "rtl/DateTime.h"
#include "rtl/Types.h"
#include "uBiz.Task.TTask.h"
#include "uVorn.Arc.Classes.h"
#include "uVorn.Arc.h"
#include "uVorn.Error.TError.h"

using kestrin::platform::TDateTime;
using kestrin::platform::Now;
using kestrin::platform::TProc;

class TOpertion;
using IOpertion = std::shared_ptr<TOpertion>;

namespace uBizTaskInner {
struct TCore;
}

class TOpertion final : public TArcObject {
 public:
  struct TOptions {
    // The clock the delays and the purge are measured with (local time).
    std::function<TDateTime()> Clock = Now;
    // Longest wait between two examinations without a wake-up.
    std::chrono::milliseconds IdleWait{600000};
    // How long the destructor waits for running bodies. Short: the user is
    // closing the program, and a body that outlives it shares what it uses
    // (the configuration manager's bodies leave it alone once it closes).
    std::chrono::milliseconds ShutdownWait{2000};
  };

  // Creates the containers and starts the scheduler thread.
  TOpertion();
  explicit TOpertion(TOptions aOptions);
  ~TOpertion() override;

  TOpertion& O() { return *this; }

  // Queues aProc under aId (a new GUID when empty) to run once aDelay
  // seconds have passed. A known id that is not running is re-armed in
  // place (its last Error kept until it runs again); a running one is left
  // alone. Returns the id. Raises "不能添加一个空任务" for a null procedure.
  std::string AddTask(const std::string& aId, const std::string& aName, int32_t aDelay, TTaskProc aProc);
  // The manager's rule in one step: queues only when no task has aId or the
  // task with aId has finished; otherwise changes nothing, wakes nobody and
  // returns "".
  std::string AddTaskUnlessPending(const std::string& aId, const std::string& aName, int32_t aDelay,
                                   TTaskProc aProc);
  // A copy of the task, or null (ERR_TASK in the slot).
  ITask GetTask(const std::string& aPath, PtrError aError = nullptr);
  // The ids of all tasks in the order they were first added.
  IArcWarpper<TList<std::string>> GetTaskIds(PtrError aError = nullptr);
  // The thread is started by the constructor: this raises.
  void TaskStart();

  bool Parallel() const;
  // Parallel mode: every examination runs all due tasks at once on a pass
  // thread of its own, outside the 11-body limit, then calls Completed.
  void SetParallel(bool aParallel);
  void SetCompleted(TProc aCompleted);

  // Wakes the scheduler thread for an examination.
  void NotifyDispatch();

  // How many examinations the scheduler thread has made (tests).
  uint64_t ExaminationsForTesting() const;

  // Stops the scheduler: ends its thread, cancels bodies that have not
  // begun and waits up to ShutdownWait for the running ones. Tasks still
  // waiting never run. Runs once; the destructor calls it too. Must not be
  // called from a task body of this scheduler.
  void Shutdown();

 private:
  void ShutdownOnce();

  std::once_flag FShutdownOnce;
  std::shared_ptr<uBizTaskInner::TCore> FCore;
  std::chrono::milliseconds FShutdownWait;
};
