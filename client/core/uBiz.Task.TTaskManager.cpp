/*
 * Keeps the one scheduler behind FLock and forwards each public call to it. Init builds a serial
 * scheduler from FOptions and publishes it; Uninit takes it out under the lock and shuts it down
 * outside the lock. Each forwarding method first copies the pointer under the lock, so the
 * scheduler stays alive for that call even if Uninit runs meanwhile; once it is gone, calls do
 * nothing or return "" or null.
 */
#include "uBiz.Task.TTaskManager.h"

#include "uLog.h"

TTaskManager::TTaskManager() { TLog::O(lolDebug, "TTaskManager.Create"); }

TTaskManager::~TTaskManager() { TLog::O(lolDebug, "TTaskManager.Destroy"); }

void TTaskManager::Init() {
  TSingleton::Init();
  TLog::O(lolDebug, "TTaskManager.Init");
  // Built and set to serial before the lock is taken, so callers never see a scheduler that is not
  // yet in serial mode.
  auto opertion = std::make_shared<TOpertion>(FOptions);
  opertion->SetParallel(false);
  std::lock_guard lock(FLock);
  FOpertion = std::move(opertion);
}

void TTaskManager::Uninit() {
  TSingleton::Uninit();
  TLog::O(lolDebug, "TTaskManager.Uninit");
  IOpertion taken;
  {
    std::lock_guard lock(FLock);
    // After the move, Opertion() returns null. Shutdown runs outside the lock because it waits for
    // running bodies, and a body that calls back into this class takes FLock.
    taken = std::move(FOpertion);
  }
  // Shut down here even when a body still holds a reference to the scheduler.
  if (taken) taken->Shutdown();
  taken.reset();
}

IOpertion TTaskManager::Opertion() const {
  std::lock_guard lock(FLock);
  return FOpertion;
}

std::string TTaskManager::AddTask(const std::string& aId, const std::string& aName, int32_t aDelay,
                                  TTaskProc aProc) {
  IOpertion opertion = Opertion();
  if (!opertion) return std::string();
  return opertion->AddTaskUnlessPending(aId, aName, aDelay, std::move(aProc));
}

ITask TTaskManager::GetTask(const std::string& aPath) {
  IOpertion opertion = Opertion();
  return opertion ? opertion->GetTask(aPath, nullptr) : nullptr;
}

void TTaskManager::TaskStart() {
  if (IOpertion opertion = Opertion()) opertion->TaskStart();
}

void TTaskManager::SetParallel(bool aParallel) {
  if (IOpertion opertion = Opertion()) opertion->SetParallel(aParallel);
}

void TTaskManager::SetCompleted(TProc aCompleted) {
  if (IOpertion opertion = Opertion()) opertion->SetCompleted(std::move(aCompleted));
}

void TTaskManager::SetOptionsForTesting(TOpertion::TOptions aOptions) { FOptions = std::move(aOptions); }
