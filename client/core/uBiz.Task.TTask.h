// uBiz.Task.TTask: the task record of the scheduler.
//
// A TTask's fields are guarded by the scheduler's lock while the scheduler
// holds it; what callers get from GetTask is a Copy, a snapshot that they
// may read freely and that changes nothing in the scheduler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/DateTime.h"
#include "uVorn.Arc.h"
#include "uVorn.Error.TError.h"

using kestrin::platform::TDateTime;

enum TTaskState : std::uint8_t {
  WaitRun = 0,  // queued: waiting for its delay or for a free slot
  Runing = 1,   // its procedure is running
  Runed = 2,    // finished; kept until purged
};

// A job's procedure: reports failure by storing an error through its
// argument; may also raise.
using TTaskProc = std::function<void(PtrError)>;

class TTask;
using ITask = std::shared_ptr<TTask>;

class TTask final : public TArcObject {
 public:
  TTask() { Reset(); }

  TTask& O() { return *this; }

  const std::string& Name() const { return FName; }
  void SetName(const std::string& v) { FName = v; }
  TTaskState State() const { return FState; }
  void SetState(TTaskState v) { FState = v; }
  const TTaskProc& RunProc() const { return FRunProc; }
  void SetRunProc(TTaskProc v) { FRunProc = std::move(v); }
  // When the task was added or last re-armed; the delay counts from here.
  TDateTime CreateDate() const { return FCreateDate; }
  void SetCreateDate(TDateTime v) { FCreateDate = v; }
  // When its procedure last began / ended; 0 until then.
  TDateTime BeginDate() const { return FBeginDate; }
  void SetBeginDate(TDateTime v) { FBeginDate = v; }
  TDateTime EndDate() const { return FEndDate; }
  void SetEndDate(TDateTime v) { FEndDate = v; }
  const std::string& Id() const { return FId; }
  void SetId(const std::string& v) { FId = v; }
  // Minimum seconds between CreateDate and the start.
  int32_t Delay() const { return FDelay; }
  void SetDelay(int32_t v) { FDelay = v; }
  // The error of the last run; null after a run without error.
  const IError& Error() const { return FError; }
  void SetError(IError v) { FError = std::move(v); }

  // Empty id and name, WaitRun, no procedure or error, delay 0, dates 0.
  void Reset();
  // A new task with all nine fields copied (procedure and error shared).
  ITask Copy() const;

 private:
  std::string FName;
  TTaskState FState = WaitRun;
  TTaskProc FRunProc;
  TDateTime FCreateDate = 0;
  TDateTime FBeginDate = 0;
  TDateTime FEndDate = 0;
  std::string FId;
  int32_t FDelay = 0;
  IError FError;
};
