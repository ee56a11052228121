/*
 * Runs delayed tasks. AddTask records a task under Lock and wakes the listen thread, whose
 * DispatchTasks examination collects due WaitRun ids and purges old finished tasks, then hands the
 * ids to DispatchTask (one pool body each, at most eleven held) or to a detached parallel pass.
 * RunTask moves a task from WaitRun to Runing to Runed under Lock, runs its procedure outside it,
 * and wakes the thread again. Pool bodies and passes hold TCore by shared_ptr, so it can outlive
 * TOpertion. ShutdownOnce terminates the thread, sets Stopping, cancels queued bodies and waits
 * briefly for the rest.
 */
#include "uBiz.Task.Inner.TOpertion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "rtl/Exception.h"
#include "rtl/ThreadPool.h"
#include "uUtils.Guid.h"

using kestrin::platform::Exception;
using kestrin::platform::ThreadPool;

namespace uBizTaskInner {
namespace {

// DispatchTask refuses a twelfth serial-mode body, which also ends the current examination's
// dispatch loop.
constexpr size_t kMaxRunning = 11;
// A finished task is removed at the first examination at least 1800 s (30 minutes) after its
// EndDate.
constexpr int64_t kPurgeSeconds = 1800;

// Whole seconds between two date-times, either way round.
int64_t SecondsBetween(TDateTime a, TDateTime b) {
  // The factor 86,400,000 treats the difference as days: 0.5 gives 43,200,000 ms, which is 43,200
  // s.
  double ms = std::fabs(a - b) * 86400000.0;
  // Written as !(ms < 9e18) so that NaN as well as values beyond the int64 range give the maximum
  // instead of reaching llround.
  if (!(ms < 9.0e18)) return std::numeric_limits<int64_t>::max();
  // Rounds to the nearest millisecond and then truncates to whole seconds: 1999.6 ms becomes 2000
  // ms, which is 2 s.
  return std::llround(ms) / 1000;
}

// One serial-mode body on the pool: queued, running, or cancelled before
// it began.
struct TPoolTask {
  enum : int { kQueued, kRunning, kCancelled };
  std::atomic<int> State{kQueued};
  // TryStart and Cancel both succeed only from kQueued, so exactly one of a starting pool body and
  // a cancelling shutdown wins.
  bool TryStart() {
    int expected = kQueued;
    return State.compare_exchange_strong(expected, kRunning);
  }
  bool Cancel() {
    int expected = kQueued;
    return State.compare_exchange_strong(expected, kCancelled);
  }
};

}  // namespace

struct TCore;

// The scheduler thread: examines, then waits up to IdleWait or until woken.
class TListenThread {
 public:
  explicit TListenThread(TCore& aCore) : FCore(aCore) {}
  // Stops and joins the thread; because Thread is TCore's last member, this runs before the
  // members it uses are destroyed.
  ~TListenThread() { Terminate(); WaitFor(); }

  void Start();
  void Terminate() {
    {
      std::lock_guard lock(FMonitor);
      FTerminated = true;
    }
    FWake.notify_all();
  }
  void NotifyDispatch() {
    {
      std::lock_guard lock(FMonitor);
      FPending = true;
    }
    FWake.notify_all();
  }
  void WaitFor() {
    if (FThread.joinable()) FThread.join();
  }

 private:
  void Execute();

  TCore& FCore;
  std::mutex FMonitor;
  std::condition_variable FWake;
  bool FPending = false;
  bool FTerminated = false;
  std::atomic<bool> FStarted{false};
  std::thread FThread;
};

struct TCore : std::enable_shared_from_this<TCore> {
  explicit TCore(const TOpertion::TOptions& aOptions)
      : Clock(aOptions.Clock ? aOptions.Clock : Now), IdleWait(aOptions.IdleWait), Thread(*this) {
    TaskList.reserve(32);
    TaskDirectory.reserve(32);
  }

  std::string AddTask(const std::string& aId, const std::string& aName, int32_t aDelay, TTaskProc aProc,
                      bool aUnlessPending);
  void DispatchTasks();
  bool DispatchTask(const std::string& aId);
  void RunTask(const std::string& aId);
  void StartParallelPass(std::vector<std::string> aDue);

  const std::function<TDateTime()> Clock;
  const std::chrono::milliseconds IdleWait;

  std::mutex Lock;  // FLock: the list, the directory and every task's fields
  std::vector<ITask> TaskList;
  std::unordered_map<std::string, ITask> TaskDirectory;

  std::mutex RunningLock;  // the running list, the parallel pass count and Stopping
  std::condition_variable RunningChanged;
  std::vector<std::shared_ptr<TPoolTask>> Running;
  int ParallelPasses = 0;
  // Set by the shutdown: an examination still under way starts nothing more.
  bool Stopping = false;

  std::atomic<bool> ParallelMode{false};
  std::atomic<uint64_t> Examinations{0};
  std::mutex CompletedLock;
  TProc Completed;

  TListenThread Thread;  // last: it runs against the members above
};

void TListenThread::Start() {
  // The exchange makes every Start after the first raise, which is why TaskStart raises once the
  // constructor has started the thread.
  if (FStarted.exchange(true)) throw Exception("Cannot call Start on a running or suspended thread", "EThread");
  FThread = std::thread([this] { Execute(); });
}

void TListenThread::Execute() {
  for (;;) {
    {
      std::lock_guard lock(FMonitor);
      if (FTerminated) return;
      FPending = false;  // a wake-up from here on makes the wait below return at once
    }
    FCore.DispatchTasks();
    std::unique_lock lock(FMonitor);
    // Returns early on a pending wake-up or termination; otherwise it examines again after
    // IdleWait (600 s by default).
    FWake.wait_for(lock, FCore.IdleWait, [this] { return FPending || FTerminated; });
  }
}

std::string TCore::AddTask(const std::string& aId, const std::string& aName, int32_t aDelay, TTaskProc aProc,
                           bool aUnlessPending) {
  // A GUID is made only for an empty aId, and the directory is searched only for a non-empty one.
  std::string id = aId.empty() ? NewGuidStr() : aId;
  if (!aProc) {
    // The manager ignores a request for a pending id before it looks at the
    // procedure at all.
    if (aUnlessPending && !aId.empty()) {
      std::lock_guard lock(Lock);
      auto found = TaskDirectory.find(id);
      // A pending id (WaitRun or Runing) with a null procedure returns "" instead of raising,
      // matching AddTaskUnlessPending's change-nothing rule.
      if (found != TaskDirectory.end() && found->second->State() != Runed) return std::string();
    }
    throw Exception("不能添加一个空任务");
  }
  {
    std::lock_guard lock(Lock);
    auto found = aId.empty() ? TaskDirectory.end() : TaskDirectory.find(id);
    if (found != TaskDirectory.end()) {
      TTask& task = found->second->O();
      if (aUnlessPending && task.State() != Runed) return std::string();
      // A running task is left as it is, but its id is still returned and the thread woken. Error
      // is not cleared, so a re-armed task keeps its last error until it runs again.
      if (task.State() != Runing) {
        task.SetId(id);
        task.SetName(aName);
        task.SetRunProc(std::move(aProc));
        task.SetDelay(aDelay);
        task.SetState(WaitRun);
        task.SetCreateDate(Clock());
        task.SetBeginDate(0);
        task.SetEndDate(0);
      }
    } else {
      auto task = std::make_shared<TTask>();
      task->SetId(id);
      task->SetName(aName);
      task->SetRunProc(std::move(aProc));
      task->SetDelay(aDelay);
      task->SetCreateDate(Clock());
      // The list keeps first-added order for GetTaskIds, and the directory gives lookup by id;
      // both hold the same task object.
      TaskList.push_back(task);
      TaskDirectory.emplace(id, std::move(task));
    }
  }
  Thread.NotifyDispatch();
  return id;
}

void TCore::DispatchTasks() {
  std::vector<std::string> due;
  due.reserve(32);
  {
    std::lock_guard lock(Lock);
    TDateTime now = Clock();
    std::vector<size_t> purge;
    for (size_t i = 0; i < TaskList.size(); ++i) {
      const TTask& task = TaskList[i]->O();
      switch (task.State()) {
        case WaitRun:
          // Delay counts from CreateDate. A task created at 10:00:00 with Delay 5 is due at any
          // examination from 10:00:05 on, and a negative delay is due at once.
          if (SecondsBetween(task.CreateDate(), now) >= static_cast<int64_t>(task.Delay())) due.push_back(task.Id());
          break;
        case Runing:
          break;
        case Runed:
          if (SecondsBetween(task.EndDate(), now) >= kPurgeSeconds) purge.push_back(i);
          break;
      }
    }
    // Erasing from the highest index down keeps the lower indices still in purge valid.
    for (auto it = purge.rbegin(); it != purge.rend(); ++it) {
      TaskDirectory.erase(TaskList[*it]->Id());
      TaskList.erase(TaskList.begin() + static_cast<std::ptrdiff_t>(*it));
    }
  }
  ++Examinations;
  if (ParallelMode.load()) {
    StartParallelPass(std::move(due));
    return;
  }
  // Serial mode stops at the first refused id; the remaining ids stay WaitRun for a later
  // examination.
  for (const std::string& id : due)
    if (!DispatchTask(id)) break;
}

bool TCore::DispatchTask(const std::string& aId) {
  std::lock_guard lock(RunningLock);
  // Stopping, set by ShutdownOnce, refuses new bodies even during an examination already under
  // way.
  if (Stopping || Running.size() >= kMaxRunning) return false;
  auto poolTask = std::make_shared<TPoolTask>();
  // The slot is taken before Submit, so it counts bodies the pool has not started yet. If Submit
  // throws, pop_back removes this entry, which is still last because RunningLock is held.
  Running.push_back(poolTask);
  try {
    // The body captures core by shared_ptr, so TCore stays alive even after TOpertion has released
    // it.
    ThreadPool::Default().Submit([core = shared_from_this(), poolTask, aId] {
      if (!poolTask->TryStart()) return;  // cancelled at shutdown
      core->RunTask(aId);
      {
        std::lock_guard lock(core->RunningLock);
        auto& running = core->Running;
        running.erase(std::remove(running.begin(), running.end(), poolTask), running.end());
      }
      core->RunningChanged.notify_all();
      // RunTask woke the thread while this body still held its slot; wake it
      // again now that the slot is free, or a task refused for want of a
      // slot could wait a whole idle period.
      core->Thread.NotifyDispatch();
    });
  } catch (const std::exception&) {
    Running.pop_back();
    return false;
  }
  return true;
}

void TCore::RunTask(const std::string& aId) {
  try {
    TTaskProc proc;
    {
      std::lock_guard lock(Lock);
      auto found = TaskDirectory.find(aId);
      // An id can be dispatched twice while its body waits on the pool, since it stays WaitRun
      // until here; this check makes the later run a no-op, as it does for a purged id.
      if (found == TaskDirectory.end() || found->second->State() != WaitRun) return;
      TTask& task = found->second->O();
      task.SetState(Runing);
      task.SetBeginDate(Clock());
      // Copied out so the procedure runs without Lock held.
      proc = task.RunProc();
    }
    IError error;
    try {
      proc(&error);
    } catch (const std::exception& e) {
      // An error the procedure stored before raising takes precedence over the exception.
      if (!error) error = TError::New(ERR_TASK, e);
    } catch (...) {
      if (!error) error = TError::New(ERR_TASK, Exception("unknown exception", "Exception"));
    }
    proc = nullptr;  // the body's captures go before the task is marked finished
    bool finished = false;
    {
      std::lock_guard lock(Lock);
      auto found = TaskDirectory.find(aId);
      // Checked again because Lock was released while the procedure ran.
      if (found != TaskDirectory.end() && found->second->State() == Runing) {
        TTask& task = found->second->O();
        task.SetState(Runed);
        task.SetError(std::move(error));
        task.SetEndDate(Clock());
        finished = true;
      }
    }
    if (finished) Thread.NotifyDispatch();
  } catch (...) {
    Thread.NotifyDispatch();
  }
}

void TCore::StartParallelPass(std::vector<std::string> aDue) {
  {
    std::lock_guard lock(RunningLock);
    if (Stopping) return;
    // Counts live passes so that ShutdownOnce can wait for them.
    ++ParallelPasses;
  }
  auto pass = [core = shared_from_this(), due = std::move(aDue)] {
    // Run every due task at once on the pool and wait for all of them.
    std::mutex doneLock;
    std::condition_variable doneChanged;
    size_t left = due.size();
    for (const std::string& id : due) {
      // These locals outlive every work call because the pass waits below until left reaches zero.
      auto work = [&, id] {
        core->RunTask(id);
        std::lock_guard lock(doneLock);
        if (--left == 0) doneChanged.notify_all();
      };
      try {
        ThreadPool::Default().Submit(work);
      } catch (const std::exception&) {
        work();  // no worker to be had: run it here
      }
    }
    {
      std::unique_lock lock(doneLock);
      // With no due ids, left starts at zero and the wait returns at once, so Completed is still
      // called for an examination that found nothing.
      doneChanged.wait(lock, [&] { return left == 0; });
    }
    TProc completed;
    {
      std::lock_guard lock(core->CompletedLock);
      // Copied under CompletedLock so that SetCompleted may run meanwhile; it is called outside
      // the lock, and its exceptions are swallowed.
      completed = core->Completed;
    }
    if (completed) {
      try {
        completed();
      } catch (...) {
      }
    }
    {
      std::lock_guard lock(core->RunningLock);
      --core->ParallelPasses;
    }
    core->RunningChanged.notify_all();
  };
  try {
    // Each parallel examination gets its own detached thread, so passes from successive
    // examinations may overlap; RunTask's state check keeps a task from running twice.
    std::thread(std::move(pass)).detach();
  } catch (const std::exception&) {
    // If no thread can be made, the count taken above is given back and the due tasks stay
    // WaitRun.
    std::lock_guard lock(RunningLock);
    --ParallelPasses;
  }
}

}  // namespace uBizTaskInner

using uBizTaskInner::TCore;

TOpertion::TOpertion() : TOpertion(TOptions{}) {}

TOpertion::TOpertion(TOptions aOptions)
    : FCore(std::make_shared<TCore>(aOptions)), FShutdownWait(aOptions.ShutdownWait) {
  FCore->Thread.Start();
}

TOpertion::~TOpertion() {
  Shutdown();
  FCore.reset();  // a body still running keeps the state alive until it ends
}

void TOpertion::Shutdown() {
  std::call_once(FShutdownOnce, [this] { ShutdownOnce(); });
}

void TOpertion::ShutdownOnce() {
  TCore& core = *FCore;
  // Terminated first, so the thread starts no new examination after the current one.
  core.Thread.Terminate();
  {
    // Bodies that have not begun never will, nor will any that the thread
    // finds due in an examination it is still making.
    std::lock_guard lock(core.RunningLock);
    core.Stopping = true;
    auto& running = core.Running;
    // Only bodies still queued on the pool cancel; they leave the list now, while running ones
    // remove themselves when they end.
    running.erase(std::remove_if(running.begin(), running.end(), [](const auto& t) { return t->Cancel(); }),
                  running.end());
  }
  // Joined before the wait, so no later examination adds bodies or passes.
  core.Thread.WaitFor();
  {
    std::unique_lock lock(core.RunningLock);
    // Gives up after ShutdownWait (2 s by default); bodies still running keep TCore alive through
    // their captured pointer.
    core.RunningChanged.wait_for(lock, FShutdownWait,
                                 [&core] { return core.Running.empty() && core.ParallelPasses == 0; });
  }
}

std::string TOpertion::AddTask(const std::string& aId, const std::string& aName, int32_t aDelay, TTaskProc aProc) {
  return FCore->AddTask(aId, aName, aDelay, std::move(aProc), false);
}

std::string TOpertion::AddTaskUnlessPending(const std::string& aId, const std::string& aName, int32_t aDelay,
                                            TTaskProc aProc) {
  return FCore->AddTask(aId, aName, aDelay, std::move(aProc), true);
}

ITask TOpertion::GetTask(const std::string& aPath, PtrError aError) {
  std::lock_guard lock(FCore->Lock);
  // aPath is matched exactly as a task id.
  auto found = FCore->TaskDirectory.find(aPath);
  if (found == FCore->TaskDirectory.end())
    return TError::SetErrorResult<ITask>(nullptr, aError, TError::New(ERR_TASK));
  // A copy, so the caller reads a snapshot without holding Lock.
  return found->second->Copy();
}

IArcWarpper<TList<std::string>> TOpertion::GetTaskIds(PtrError) {
  auto ids = TArcMake::MakeListString(32);
  std::lock_guard lock(FCore->Lock);
  for (const ITask& task : FCore->TaskList) ids->O().push_back(task->Id());
  return ids;
}

void TOpertion::TaskStart() { FCore->Thread.Start(); }

bool TOpertion::Parallel() const { return FCore->ParallelMode.load(); }

// Read at each examination: a change applies from the next one, and a pass already under way is
// unaffected.
void TOpertion::SetParallel(bool aParallel) { FCore->ParallelMode.store(aParallel); }

void TOpertion::SetCompleted(TProc aCompleted) {
  std::lock_guard lock(FCore->CompletedLock);
  FCore->Completed = std::move(aCompleted);
}

void TOpertion::NotifyDispatch() { FCore->Thread.NotifyDispatch(); }

uint64_t TOpertion::ExaminationsForTesting() const { return FCore->Examinations.load(); }
