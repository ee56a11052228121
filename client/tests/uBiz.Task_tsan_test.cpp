// The task scheduler: delays (on a test clock), the limit of 11 bodies, the
// purge, re-arming, the errors of bodies, the manager's rules and shutdown
// with bodies still running. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "kestrin_test.h"
#include "uBiz.Task.Inner.TOpertion.h"
#include "uBiz.Task.TTaskManager.h"
#include "uVorn.Error.ErrorCode.h"

using namespace std::chrono;

namespace {

using kestrin::test::Eventually;

// A clock the test moves by hand.
class TestClock {
 public:
  // TDateTime counts days, so seconds are converted by dividing by 86400.
  TDateTime Now() const { return FNow.load(); }
  // A negative value moves the clock back. The load and store together are not one atomic step,
  // but only the test thread calls this.
  void AdvanceSeconds(double aSeconds) { FNow.store(FNow.load() + aSeconds / 86400.0); }
  // The scheduler thread calls the returned function, which reads the atomic, so there is no data
  // race. It captures this, so the clock is declared before the TOpertion in each test and
  // outlives it.
  std::function<TDateTime()> Fn() {
    return [this] { return Now(); };
  }

 private:
  // The tests depend only on moves from this start value, never on the value itself.
  std::atomic<double> FNow{46000.5};
};

// A gate that bodies wait at until the test opens it.
class Gate {
 public:
  // The predicate form returns at once if Open already ran and also absorbs spurious wake-ups.
  void Wait() {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FOpen; });
  }
  // FOpen is set under the lock and the notify follows its release; a gate never closes again, so
  // later Wait calls return at once.
  void Open() {
    {
      std::lock_guard lock(FLock);
      FOpen = true;
    }
    FChanged.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FOpen = false;
};

// TTaskState(255) is the result for an id with no task, so comparing it with a real state fails
// once a task is gone.
TTaskState StateOf(TOpertion& aOp, const std::string& aId) {
  ITask task = aOp.GetTask(aId);
  return task ? task->State() : TTaskState(255);
}

// A body that does nothing and stores no error.
TTaskProc Nothing() {
  return [](PtrError) {};
}

}  // namespace

// An empty id gets a generated 36-character id, different on each call, while a given id is
// returned as is.
TEST(Scheduler, IdsAndNullProcedures) {
  TOpertion op;
  std::string a = op.AddTask("", "a", 0, Nothing());
  std::string b = op.AddTask("", "b", 0, Nothing());
  EXPECT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  EXPECT_EQ(op.AddTask("fixed", "c", 0, Nothing()), "fixed");
  try {
    // A null procedure throws an Exception with the message checked below, and nothing is stored
    // under "n".
    op.AddTask("n", "null", 0, nullptr);
    FAIL() << "a null procedure was accepted";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "不能添加一个空任务");
  }
  EXPECT_FALSE(op.GetTask("n"));
  IError error;
  // An unknown id gives a null task, and when an error out-parameter is passed it is set to
  // ERR_TASK.
  EXPECT_FALSE(op.GetTask("unknown", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code(), ERR_TASK);
  EXPECT_THROW(op.TaskStart(), Exception);
  auto ids = op.GetTaskIds();
  // Ids are listed in the order they were added; the refused null add left no entry.
  EXPECT_EQ(ids->O(), (std::vector<std::string>{a, b, "fixed"}));
}

TEST(Scheduler, ZeroAndNegativeDelaysStartAtOnce) {
  TOpertion op;  // the real 600 s idle wait: only the add's wake-up can start them
  // Both delays count as due at creation, so each task must end Runed with begin and end dates and
  // no error.
  for (int delay : {0, -5}) {
    std::string id = op.AddTask("", "now", delay, Nothing());
    EXPECT_TRUE(Eventually([&] { return StateOf(op, id) == Runed; })) << delay;
    ITask task = op.GetTask(id);
    EXPECT_GT(task->BeginDate(), 0);
    EXPECT_GE(task->EndDate(), task->BeginDate());
    EXPECT_FALSE(task->Error());
  }
}

TEST(Scheduler, DelaysCountFromTheCreateDateEitherWay) {
  TestClock clock;
  // The options are the clock, the idle wait between unprompted examinations, and how long
  // destruction waits for running bodies. With 600 s idle, only NotifyDispatch or an add triggers
  // an examination here.
  TOpertion op({clock.Fn(), milliseconds(600000), milliseconds(5000)});
  // Wakes the thread and waits until it has examined the list.
  auto examine = [&op] {
    // The counter rises once per pass over the task list, so waiting for it proves a whole pass
    // ran after the wake-up.
    uint64_t before = op.ExaminationsForTesting();
    op.NotifyDispatch();
    ASSERT_TRUE(Eventually([&] { return op.ExaminationsForTesting() > before; }));
  };
  // Both tasks are created at the same clock time with a 700 s delay.
  std::string later = op.AddTask("later", "", 700, Nothing());
  std::string back = op.AddTask("back", "", 700, Nothing());
  clock.AdvanceSeconds(699);
  examine();
  EXPECT_EQ(StateOf(op, later), WaitRun);
  // Without an examination a due task waits: nothing wakes the thread.
  uint64_t examined = op.ExaminationsForTesting();
  clock.AdvanceSeconds(1);
  std::this_thread::sleep_for(milliseconds(50));
  // An examination during the pause could already start the now-due task, so the check is made
  // only when none happened.
  if (op.ExaminationsForTesting() == examined) {
    EXPECT_EQ(StateOf(op, later), WaitRun);
  }
  examine();
  EXPECT_TRUE(Eventually([&] { return StateOf(op, later) == Runed; }));
  EXPECT_TRUE(Eventually([&] { return StateOf(op, back) == Runed; }));  // same create date, same delay

  // A clock set back counts the distance too.
  std::string past = op.AddTask("past", "", 10, Nothing());
  clock.AdvanceSeconds(-10);
  examine();
  EXPECT_TRUE(Eventually([&] { return StateOf(op, past) == Runed; }));
}

TEST(Scheduler, IdleExaminationsFindDueTasks) {
  TestClock clock;
  // With a 20 ms idle wait the thread examines on its own, so advancing the clock is enough.
  TOpertion op({clock.Fn(), milliseconds(20), milliseconds(5000)});
  std::string id = op.AddTask("", "", 30, Nothing());
  clock.AdvanceSeconds(30);
  EXPECT_TRUE(Eventually([&] { return StateOf(op, id) == Runed; }));  // no wake-up needed
}

TEST(Scheduler, ElevenBodiesAtOnceTheTwelfthWhenOneEnds) {
  TOpertion op;
  Gate gates[12];
  std::atomic<int> running{0}, peak{0};
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) {
    // Each body raises running, pushes peak up to the highest count seen with a compare-exchange
    // loop that other bodies cannot undo, then blocks at its own gate.
    ids.push_back(op.AddTask("t" + std::to_string(i), "", 0, [&, i](PtrError) {
      int now = ++running;
      int seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      gates[i].Wait();
      --running;
    }));
  }
  ASSERT_TRUE(Eventually([&] { return running.load() == 11; }));
  // A known point instead of a pause: two more examinations, the second of
  // which surely began after the eleven were running, leave the twelfth out.
  for (int round = 0; round < 2; ++round) {
    const uint64_t before = op.ExaminationsForTesting();
    op.NotifyDispatch();
    ASSERT_TRUE(Eventually([&] { return op.ExaminationsForTesting() > before; }));
  }
  EXPECT_EQ(running.load(), 11);
  int waiting = -1;
  for (int i = 0; i < 12; ++i)
    if (StateOf(op, ids[i]) == WaitRun) waiting = i;
  ASSERT_GE(waiting, 0);
  // The last task added is the one left waiting.
  EXPECT_EQ(waiting, 11);  // dispatched in list order
  // Ending one body frees a slot, so the twelfth must start.
  gates[0].Open();
  EXPECT_TRUE(Eventually([&] { return StateOf(op, ids[11]) == Runing; }));
  for (Gate& g : gates) g.Open();
  EXPECT_TRUE(Eventually([&] {
    for (const std::string& id : ids)
      if (StateOf(op, id) != Runed) return false;
    return true;
  }));
  // peak shows the limit of 11 was never passed, even for a moment.
  EXPECT_EQ(peak.load(), 11);
}

// A finished task is removed once it has been finished for 1800 s; at 1799 s it is still kept.
TEST(Scheduler, FinishedTasksArePurgedAfterThirtyMinutes) {
  TestClock clock;
  TOpertion op({clock.Fn(), milliseconds(600000), milliseconds(5000)});
  std::string id = op.AddTask("done", "", 0, Nothing());
  ASSERT_TRUE(Eventually([&] { return StateOf(op, id) == Runed; }));
  // Each probe task proves an examination ran after the clock moved.
  auto examine = [&](const std::string& probe) {
    // Adding the probe wakes the thread, so once the probe is Runed an examination has run after
    // the clock moved.
    op.AddTask(probe, "", 0, Nothing());
    ASSERT_TRUE(Eventually([&] { return StateOf(op, probe) == Runed; }));
  };
  clock.AdvanceSeconds(1799);
  examine("probe1");
  EXPECT_EQ(StateOf(op, id), Runed);
  clock.AdvanceSeconds(1);
  examine("probe2");
  // At 1800 s "done" is gone, while probe1, finished only 1 s earlier on the test clock, is kept.
  EXPECT_FALSE(op.GetTask(id));
  EXPECT_TRUE(op.GetTask("probe1"));  // finished only just now
  auto ids = op.GetTaskIds();
  EXPECT_EQ(ids->O(), (std::vector<std::string>{"probe1", "probe2"}));
}

// A stored error is kept even if the body throws afterwards. A throw with nothing stored becomes
// ERR_TASK with the exception's class and message: "std::runtime_error" for standard exceptions,
// the Exception's own class name, or "Exception" and "unknown exception" for any other value
// thrown.
TEST(Scheduler, ErrorsOfBodies) {
  TOpertion op;
  struct Case {
    const char* id;
    TTaskProc proc;
    uint32_t code;
    std::string className, message;
  } cases[] = {
      {"stores", [](PtrError e) { TError::SetError(e, TError::New(ERR_SERVER)); }, ERR_SERVER, "", ""},
      {"stores-then-raises",
       [](PtrError e) {
         TError::SetError(e, TError::New(ERR_RESULT));
         throw std::runtime_error("late");
       },
       ERR_RESULT, "", ""},
      {"raises", [](PtrError) { throw std::runtime_error("boom"); }, ERR_TASK, "std::runtime_error", "boom"},
      {"raises-own", [](PtrError) { throw Exception("bad", "EBadThing"); }, ERR_TASK, "EBadThing", "bad"},
      {"raises-other", [](PtrError) { throw 42; }, ERR_TASK, "Exception", "unknown exception"},
  };
  for (Case& c : cases) op.AddTask(c.id, "", 0, c.proc);
  for (const Case& c : cases) {
    ASSERT_TRUE(Eventually([&] { return StateOf(op, c.id) == Runed; })) << c.id;
    IError error = op.GetTask(c.id)->Error();
    ASSERT_TRUE(error) << c.id;
    EXPECT_EQ(error->Code(), c.code) << c.id;
    if (c.className.empty()) {
      // An error the body stored carries no exception details.
      EXPECT_FALSE(error->Error()) << c.id;
    } else {
      ASSERT_TRUE(error->Error()) << c.id;
      EXPECT_EQ(error->Error()->ExceptionClassName(), c.className);
      EXPECT_EQ(error->Error()->ExceptionMessage(), c.message);
    }
  }
}

// Destroying op must not run the task with its 1000 s delay, and must return well within the 600 s
// idle wait; the bound used is 2000 ms.
TEST(Scheduler, DestroyingWithWaitingTasksNeitherRunsThemNorWaitsOutTheIdlePeriod) {
  std::atomic<bool> ran{false};
  auto start = steady_clock::now();
  {
    TOpertion op;
    op.AddTask("later", "", 1000, [&](PtrError) { ran = true; });
  }
  EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 2000);
  EXPECT_FALSE(ran.load());
}

// In parallel mode all 14 blocking bodies start together, more than the serial limit, and the
// completed callback fires at least once after they finish.
TEST(Scheduler, ParallelPassesRunEveryDueTaskThenComplete) {
  TOpertion op;
  std::atomic<int> done{0}, completed{0};
  op.SetCompleted([&] { ++completed; });
  op.SetParallel(true);
  EXPECT_TRUE(op.Parallel());
  Gate gate;
  std::atomic<int> inside{0};
  for (int i = 0; i < 14; ++i)
    op.AddTask("p" + std::to_string(i), "", 0, [&](PtrError) {
      ++inside;
      gate.Wait();
      ++done;
    });
  // Beyond the serial limit: parallel runs are not bounded by it.
  EXPECT_TRUE(Eventually([&] { return inside.load() == 14; }));
  gate.Open();
  EXPECT_TRUE(Eventually([&] { return done.load() == 14 && completed.load() > 0; }));
  // After parallel mode is switched off, serial dispatch must still run a new task.
  op.SetParallel(false);
  std::string id = op.AddTask("serial", "", 0, Nothing());
  EXPECT_TRUE(Eventually([&] { return StateOf(op, id) == Runed; }));
}

// Each test builds and initializes the singleton, and tears it down in reverse order, so no tasks
// carry over between tests.
class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    TTaskManager::UnitInitialization();
    TTaskManager::SingletonFactory().Build();
    TTaskManager::SingletonFactory().Init();
  }
  void TearDown() override {
    TTaskManager::SingletonFactory().Uninit();
    TTaskManager::SingletonFactory().Release();
    TTaskManager::UnitFinalization();
  }
  TTaskManager& M() { return TTaskManager::Instance(); }
  TTaskState StateOf(const std::string& aId) {
    ITask task = M().GetTask(aId);
    return task ? task->State() : TTaskState(255);
  }
};

// Adding an id that is still waiting returns "" and changes nothing: the name, delay, state and
// procedure stay those of the first request.
TEST_F(Manager, AWaitingTaskKeepsItsFirstRequest) {
  std::atomic<int> which{0};
  EXPECT_EQ(M().AddTask("w", "first", 3600, [&](PtrError) { which = 1; }), "w");
  EXPECT_EQ(M().AddTask("w", "second", 0, [&](PtrError) { which = 2; }), "");
  ITask task = M().GetTask("w");
  ASSERT_TRUE(task);
  EXPECT_EQ(task->Name(), "first");
  EXPECT_EQ(task->Delay(), 3600);
  EXPECT_EQ(task->State(), WaitRun);
  // After the pause neither procedure has run: the first waits 3600 s and the second was dropped.
  std::this_thread::sleep_for(milliseconds(30));
  EXPECT_EQ(which.load(), 0);
}

// For an id that is waiting or running, a null procedure is turned away like any other repeat
// request: no throw, "" returned and the name unchanged.
TEST_F(Manager, ANullProcedureForAPendingIdIsIgnoredLikeAnyOtherRequest) {
  Gate gate;
  M().AddTask("waiting", "", 3600, Nothing());
  M().AddTask("running", "", 0, [&](PtrError) { gate.Wait(); });
  ASSERT_TRUE(Eventually([&] { return StateOf("running") == Runing; }));
  for (const char* id : {"waiting", "running"}) {
    std::string result = "raised";
    EXPECT_NO_THROW(result = M().AddTask(id, "null", 0, nullptr)) << id;
    EXPECT_EQ(result, "") << id;
    EXPECT_NE(M().GetTask(id)->Name(), "null") << id;
  }
  gate.Open();
  ASSERT_TRUE(Eventually([&] { return StateOf("running") == Runed; }));
  // A finished or unknown id passes the request on, and the scheduler refuses it.
  for (const char* id : {"running", "unknown", ""}) EXPECT_THROW(M().AddTask(id, "", 0, nullptr), Exception) << id;
}

// A running id refuses adds from outside and from its own body. After the run the name is still
// the first request's "", and the body ran exactly once.
TEST_F(Manager, ARunningTaskCannotBeReArmedNotEvenByItself) {
  Gate gate;
  std::atomic<int> runs{0};
  std::string fromInside = "unset";
  M().AddTask("self", "", 0, [&](PtrError) {
    ++runs;
    fromInside = M().AddTask("self", "again", 0, [](PtrError) {});
    gate.Wait();
  });
  ASSERT_TRUE(Eventually([&] { return StateOf("self") == Runing; }));
  EXPECT_EQ(M().AddTask("self", "outside", 0, [](PtrError) {}), "");
  gate.Open();
  ASSERT_TRUE(Eventually([&] { return StateOf("self") == Runed; }));
  EXPECT_EQ(fromInside, "");
  EXPECT_EQ(M().GetTask("self")->Name(), "");
  std::this_thread::sleep_for(milliseconds(30));
  EXPECT_EQ(runs.load(), 1);
}

// Adding a finished id re-arms the same entry: it keeps its list position, takes the new name and
// procedure, and keeps the previous error until the new run ends.
TEST_F(Manager, AFinishedTaskIsReArmedInPlaceAndKeepsItsErrorUntilItRunsAgain) {
  M().AddTask("first", "", 0, [](PtrError) {});
  M().AddTask("again", "", 0, [](PtrError e) { TError::SetError(e, TError::New(ERR_SERVER)); });
  M().AddTask("last", "", 0, [](PtrError) {});
  ASSERT_TRUE(Eventually([&] { return StateOf("again") == Runed && StateOf("last") == Runed; }));
  ASSERT_TRUE(M().GetTask("again")->Error());

  Gate gate;
  EXPECT_EQ(M().AddTask("again", "rerun", 0, [&](PtrError) { gate.Wait(); }), "again");
  ASSERT_TRUE(Eventually([&] { return StateOf("again") == Runing; }));
  ITask running = M().GetTask("again");
  EXPECT_EQ(running->Name(), "rerun");
  ASSERT_TRUE(running->Error());  // the last run's error, still
  // The end date is reset to 0 while the rerun is under way.
  EXPECT_EQ(running->EndDate(), 0);
  gate.Open();
  ASSERT_TRUE(Eventually([&] { return StateOf("again") == Runed; }));
  // The rerun stored no error, so the old error is cleared when it ends.
  EXPECT_FALSE(M().GetTask("again")->Error());
  auto ids = M().Opertion()->GetTaskIds();
  // "again" is still between first and last, so no new entry was appended.
  EXPECT_EQ(ids->O(), (std::vector<std::string>{"first", "again", "last"}));
}

// A body may add a task through the manager from the scheduler's thread, and that task runs too.
TEST_F(Manager, BodiesMayQueueFurtherTasks) {
  std::atomic<bool> second{false};
  M().AddTask("one", "", 0, [&](PtrError) { M().AddTask("two", "", 0, [&](PtrError) { second = true; }); });
  EXPECT_TRUE(Eventually([&] { return second.load(); }));
}

// Uninit blocks until the running body ends and drops the waiting task without running it.
// Afterwards the manager refuses adds, even from the body as it ends.
TEST(ManagerShutdown, UninitWaitsForARunningBodyAndDropsWaitingOnes) {
  TTaskManager::UnitInitialization();
  TTaskManager::SingletonFactory().Build();
  TTaskManager::SingletonFactory().Init();
  TTaskManager& m = TTaskManager::Instance();
  std::atomic<bool> started{false}, finished{false}, waitingRan{false};
  std::string lateAdd = "unset";
  m.AddTask("long", "", 0, [&](PtrError) {
    started = true;
    std::this_thread::sleep_for(milliseconds(300));
    // Reaching the manager during its shutdown changes nothing.
    lateAdd = TTaskManager::Instance().AddTask("late", "", 0, [](PtrError) {});
    finished = true;
  });
  m.AddTask("waiting", "", 3600, [&](PtrError) { waitingRan = true; });
  ASSERT_TRUE(Eventually([&] { return started.load(); }));
  TTaskManager::SingletonFactory().Uninit();
  EXPECT_TRUE(finished.load());  // the body ended before Uninit returned
  EXPECT_EQ(lateAdd, "");
  // After Uninit the manager holds no scheduler, so Opertion() is null and GetTask finds nothing.
  EXPECT_FALSE(m.Opertion());
  EXPECT_EQ(m.AddTask("after", "", 0, [](PtrError) {}), "");
  EXPECT_FALSE(m.GetTask("long"));
  TTaskManager::SingletonFactory().Release();
  TTaskManager::UnitFinalization();
  // Checked after finalization, so the waiting body never ran at any point.
  EXPECT_FALSE(waitingRan.load());
}

TEST(SchedulerShutdown, ATaskFoundDueByAnExaminationUnderWayNeverRuns) {
  // The clock holds the scheduler thread inside an examination that finds the
  // task due, while the shutdown begins.
  const std::thread::id testThread = std::this_thread::get_id();
  std::atomic<double> now{46000.5};
  std::atomic<bool> stall{false}, stalled{false}, shuttingDown{false}, ran{false};
  auto clock = [&]() -> TDateTime {
    // Only the scheduler thread stalls, and only once, because exchange(false) clears the flag as
    // it reads it. The test thread's own clock calls, such as AddTask's create date, pass straight
    // through.
    if (std::this_thread::get_id() != testThread && stall.exchange(false)) {
      stalled = true;
      // Until the shutdown has begun, and a little longer (bounded, should the test fail first).
      Eventually([&] { return shuttingDown.load(); });
      // The extra 200 ms lets Shutdown get under way before the stalled examination resumes.
      std::this_thread::sleep_for(milliseconds(200));
    }
    return now.load();
  };
  {
    TOpertion op({clock, milliseconds(600000), milliseconds(5000)});
    // The task is created at the start time with a 10 s delay.
    op.AddTask("due", "", 10, [&](PtrError) { ran = true; });
    // Stall first: only a stalled examination can see the task due.
    stall = true;
    // The task is now due, but the woken examination stalls at its first clock reading.
    now.store(now.load() + 10 / 86400.0);
    op.NotifyDispatch();
    ASSERT_TRUE(Eventually([&] { return stalled.load(); }));
    shuttingDown = true;
    op.Shutdown();
    // Shutdown returns with the task still waiting, so the examination that resumed did not start
    // it.
    EXPECT_EQ(StateOf(op, "due"), WaitRun);
  }
  EXPECT_FALSE(ran.load());
}

// The 50 ms option bounds how long destruction waits for running bodies; this body stays blocked
// past that, and the test checks it can still finish afterwards.
TEST(SchedulerShutdown, ABodyThatOutlivesTheWaitTouchesNothingFreed) {
  Gate gate;
  std::atomic<bool> started{false}, finished{false};
  {
    TOpertion op({Now, milliseconds(600000), milliseconds(50)});
    op.AddTask("stuck", "", 0, [&](PtrError) {
      started = true;
      gate.Wait();
      finished = true;
    });
    ASSERT_TRUE(Eventually([&] { return started.load(); }));
  }  // gives up waiting after 50 ms
  EXPECT_FALSE(finished.load());
  gate.Open();  // the body ends after its scheduler is gone
  EXPECT_TRUE(Eventually([&] { return finished.load(); }));
  // The pause gives the body's thread time to finish returning before the test ends.
  std::this_thread::sleep_for(milliseconds(20));
}
