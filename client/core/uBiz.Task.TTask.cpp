/*
 * Resets a task to the queued, empty state a new TTask starts in, and copies all nine fields into
 * a new task for snapshots handed to callers.
 */
#include "uBiz.Task.TTask.h"

void TTask::Reset() {
  FId.clear();
  FName.clear();
  FState = WaitRun;
  FRunProc = nullptr;
  FError = nullptr;
  FDelay = 0;
  FCreateDate = FBeginDate = FEndDate = 0;
}

ITask TTask::Copy() const {
  auto task = std::make_shared<TTask>();
  task->FName = FName;
  task->FState = FState;
  task->FRunProc = FRunProc;
  task->FCreateDate = FCreateDate;
  task->FBeginDate = FBeginDate;
  task->FEndDate = FEndDate;
  task->FId = FId;
  task->FDelay = FDelay;
  task->FError = FError;
  return task;
}
