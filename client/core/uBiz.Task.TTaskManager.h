// uBiz.Task.TTaskManager: the process-wide facade of the task scheduler, a
// singleton built and initialised at start-up by the batch builder. Every
// caller goes through TTaskManager::Instance(); callable from any thread.
#pragma once

#include <mutex>
#include <string>

#include "rtl/Types.h"
#include "uBiz.Task.Inner.TOpertion.h"
#include "uBiz.Task.TTask.h"
#include "uVorn.Singleton.h"

using kestrin::platform::TProc;

class TTaskManager final : public TSingleton, public TSingletonUnit<TTaskManager> {
 public:
  TTaskManager();
  ~TTaskManager() override;
  // Creates the scheduler (which starts its thread) in serial mode.
  void Init() override;
  // Drops the scheduler: waiting tasks never run, running bodies are waited
  // for briefly (TOpertion::TOptions::ShutdownWait). Calls that come in meanwhile, from bodies among others,
  // change nothing.
  void Uninit() override;

  // Queues a job only when no task has aId or the task with aId has
  // finished: a waiting job keeps its first delay and procedure, and a
  // running one cannot be re-armed, not even from its own body. Returns the
  // id, or "" when the request was ignored (or the scheduler is down).
  std::string AddTask(const std::string& aId, const std::string& aName, int32_t aDelay, TTaskProc aProc);
  // A copy of the task, or null.
  ITask GetTask(const std::string& aPath);
  void TaskStart();
  // Switches between parallel and serial mode (the client keeps serial).
  void SetParallel(bool aParallel);
  void SetCompleted(TProc aCompleted);

  // The scheduler, null outside Init..Uninit.
  IOpertion Opertion() const;

  // Options for the scheduler made by the next Init (tests shorten waits).
  void SetOptionsForTesting(TOpertion::TOptions aOptions);

 private:
  mutable std::mutex FLock;  // guards FOpertion (Uninit races with callers on pool threads)
  IOpertion FOpertion;
  TOpertion::TOptions FOptions;
};
