// The progress queue: one worker per queue, items first in first out,
// completions on the UI thread in order, a queue kept alive by its items,
// and completions tied to a context object (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ErrorLog.h"
#include "TestSupport.h"
#include "log/LogSink.h"
#include "rtl/Exception.h"
#include "uLog.h"
#include "uVorn.Ui.Progress.h"

using namespace testsupport;

namespace {

// A one-shot gate a worker can wait on, with a bound.
class Gate {
 public:
  // Sets the flag under the lock and wakes all waiters. A Wait called after Open returns at once.
  void Open() {
    std::lock_guard lock(FMutex);
    FOpen = true;
    FCond.notify_all();
  }
  bool Wait(int aMs = 10000) {
    std::unique_lock lock(FMutex);
    // Returns false if the bound passes without Open. Callers turn that into a failed expectation
    // instead of a hang.
    return FCond.wait_for(lock, std::chrono::milliseconds(aMs), [&] { return FOpen; });
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCond;
  bool FOpen = false;
};

// What happened, from any thread, in order.
class Journal {
 public:
  void Add(std::string aEntry) {
    std::lock_guard lock(FMutex);
    FEntries.push_back(std::move(aEntry));
  }
  // Returns a copy taken under the lock, so callers can read it while other threads go on adding.
  std::vector<std::string> Entries() {
    std::lock_guard lock(FMutex);
    return FEntries;
  }
  size_t Size() {
    std::lock_guard lock(FMutex);
    return FEntries.size();
  }

 private:
  std::mutex FMutex;
  std::vector<std::string> FEntries;
};

// Runs the event loop until everything queued to the UI thread before this
// call has run (queued calls run in order).
void DrainUiQueue() {
  // Posts a marker to the application object. Because queued calls run in posting order, reached
  // turns true only after everything posted before it has run.
  bool reached = false;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { reached = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(RunEventsUntil([&] { return reached; }));
}

class ProgressQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    FUiThread = std::this_thread::get_id();
    // The count before the test. Workers started elsewhere are not counted against this test.
    FWorkersBefore = TProgressThread::LiveWorkers();
  }
  void TearDown() override {
    // Every worker a test started has ended: none is left behind.
    EXPECT_TRUE(RunEventsUntil([&] { return TProgressThread::LiveWorkers() <= FWorkersBefore; }));
  }
  bool OnUiThread() const { return std::this_thread::get_id() == FUiThread; }

  std::thread::id FUiThread;
  int FWorkersBefore = 0;
};

TEST_F(ProgressQueueTest, ItemsRunInPushOrderOneAtATimeAndCompleteInOrderOnTheUiThread) {
  IProgressQueue queue = TProgressQueue::CreateQueue();
  Journal journal;
  std::atomic<int> inFlight{0};
  std::atomic<bool> overlapped{false};
  std::mutex workerMutex;
  std::vector<std::thread::id> workers;
  bool completionsOnUi = true;
  for (int i = 0; i < 3; ++i) {
    queue->ExecProgress(
        [&, i](const IUiQueuePtr& aUiQueue) {
          // inFlight counts executing parts running at once. Any value other than 1 after the
          // increment means two overlapped.
          if (++inFlight != 1) overlapped = true;
          EXPECT_NE(aUiQueue, nullptr);
          {
            std::lock_guard lock(workerMutex);
            workers.push_back(std::this_thread::get_id());
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));  // widen a window for overlap
          journal.Add("exec " + std::to_string(i));
          --inFlight;
        },
        [&, i] {
          completionsOnUi = completionsOnUi && OnUiThread();
          journal.Add("done " + std::to_string(i));
        });
  }
  // ReleaseQueue also sets the caller's pointer to null.
  TProgressQueue::ReleaseQueue(queue);
  EXPECT_EQ(queue, nullptr);
  ASSERT_TRUE(RunEventsUntil([&] { return journal.Size() == 6; }));

  std::vector<std::string> execs, dones;
  // Executing and completing entries interleave in the journal, so they are split by their prefix
  // and each order is checked on its own.
  for (const auto& e : journal.Entries()) (e.rfind("exec", 0) == 0 ? execs : dones).push_back(e);
  EXPECT_EQ(execs, (std::vector<std::string>{"exec 0", "exec 1", "exec 2"}));
  EXPECT_EQ(dones, (std::vector<std::string>{"done 0", "done 1", "done 2"}));
  EXPECT_FALSE(overlapped.load());
  EXPECT_TRUE(completionsOnUi);
  ASSERT_EQ(workers.size(), 3u);
  // All three items ran on the same worker, and that worker is not the UI thread.
  EXPECT_EQ(workers[0], workers[1]);
  EXPECT_EQ(workers[1], workers[2]);
  EXPECT_NE(workers[0], FUiThread);
}

TEST_F(ProgressQueueTest, ProceduresQueuedThroughIUiQueueRunBeforeTheCompletionInOrder) {
  Journal journal;
  bool allOnUi = true;
  auto record = [&](const char* aWhat) {
    return [&, aWhat] {
      allOnUi = allOnUi && OnUiThread();
      journal.Add(aWhat);
    };
  };
  IProgressQueue queue = TProgressQueue::CreateQueue();
  queue->ExecProgress(
      [&](const IUiQueuePtr& aUiQueue) {
        aUiQueue->Queue(record("a"));
        // A null procedure is ignored, so the journal gets exactly a, b and the completion.
        aUiQueue->Queue(nullptr);  // nothing
        aUiQueue->Queue(record("b"));
      },
      record("completion"));
  queue.reset();
  ASSERT_TRUE(RunEventsUntil([&] { return journal.Size() == 3; }));
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"a", "b", "completion"}));
  EXPECT_TRUE(allOnUi);
}

TEST_F(ProgressQueueTest, ACompletionRunningANestedEventLoopKeepsTheOrder) {
  // A completion that shows a message box runs a nested event loop; the
  // completions already queued behind it run inside that loop, still in
  // push order.
  Journal journal;
  bool secondRan = false;
  std::atomic<bool> threeQueued{false};
  IProgressQueue queue = TProgressQueue::CreateQueue();
  queue->ExecProgress(nullptr, [&] {
    journal.Add("first begins");
    // A real dialog posts events of its own as it shows, which makes the
    // nested loop deliver posted events at all; so does this one.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    // This nested loop runs until the second completion has run inside it.
    EXPECT_TRUE(RunEventsUntil([&] { return secondRan; }));
    journal.Add("first ends");
  });
  queue->ExecProgress(nullptr, [&] {
    secondRan = true;
    journal.Add("second");
  });
  queue->ExecProgress(nullptr, [&] { journal.Add("third"); });
  // The worker queues a completion before it takes the next item: once this
  // runs, all three are queued.
  queue->ExecProgress([&](const IUiQueuePtr&) { threeQueued = true; }, nullptr);
  queue.reset();
  // Sleeps without pumping events, so no completion runs until all four items are queued.
  for (int i = 0; i < 10000 && !threeQueued; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(threeQueued.load());
  ASSERT_TRUE(RunEventsUntil([&] { return journal.Size() == 4; }));
  // The second and third completions run inside the first one's nested loop, before first ends.
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"first begins", "second", "third", "first ends"}));
}

TEST_F(ProgressQueueTest, RaisingPartsAreLoggedAndTheQueueGoesOn) {
  ErrorLog log;
  Journal journal;
  IProgressQueue queue = TProgressQueue::CreateQueue();
  queue->ExecProgress([](const IUiQueuePtr&) { throw Exception("登录失败了"); },
                      [&] { journal.Add("completion after a raising executing part"); });
  queue->ExecProgress([](const IUiQueuePtr&) { throw 42; },  // not even an exception class
                      [&] {
                        journal.Add("completion that raises");
                        throw std::runtime_error("completion broke");
                      });
  std::atomic<bool> nextExecuted{false};
  queue->ExecProgress([&](const IUiQueuePtr&) { nextExecuted = true; }, [&] { journal.Add("next completion"); });
  queue.reset();
  ASSERT_TRUE(RunEventsUntil([&] { return journal.Size() == 3; }));
  // All three completions run in order, although the parts before them raised.
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"completion after a raising executing part",
                                                          "completion that raises", "next completion"}));
  EXPECT_TRUE(nextExecuted.load());
  const std::string text = log.Text();
  EXPECT_NE(text.find("登录失败了"), std::string::npos) << text;
  EXPECT_NE(text.find("Exception"), std::string::npos) << text;
  EXPECT_NE(text.find("completion broke"), std::string::npos) << text;
}

TEST_F(ProgressQueueTest, EmptyPartsAreSkipped) {
  Journal journal;
  std::atomic<bool> executed{false};
  IProgressQueue queue = TProgressQueue::CreateQueue();
  // With both parts null the item adds nothing, and the later items still run.
  queue->ExecProgress(nullptr, nullptr);
  queue->ExecProgress(nullptr, [&] { journal.Add("completion without executing part"); });
  queue->ExecProgress([&](const IUiQueuePtr&) { executed = true; }, nullptr);
  queue->ExecProgress(IProgressPtr());  // an IProgress item without object
  queue->ExecProgress(nullptr, [&] { journal.Add("last"); });
  queue.reset();
  ASSERT_TRUE(RunEventsUntil([&] { return journal.Size() == 2; }));
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"completion without executing part", "last"}));
  EXPECT_TRUE(executed.load());
}

class TRecordingProgress final : public IProgress {
 public:
  TRecordingProgress(Journal* aJournal, std::thread::id aUiThread) : FJournal(aJournal), FUiThread(aUiThread) {}
  void Executing(const IUiQueuePtr& aUiQueue) override {
    // Records which thread each method runs on, and whether a UI queue was passed.
    FJournal->Add(std::string("Executing ") + (std::this_thread::get_id() == FUiThread ? "on ui" : "on worker") +
                  (aUiQueue ? "" : " without queue"));
  }
  void Completion() override {
    FJournal->Add(std::string("Completion ") + (std::this_thread::get_id() == FUiThread ? "on ui" : "on worker"));
  }

 private:
  Journal* FJournal;
  std::thread::id FUiThread;
};

TEST_F(ProgressQueueTest, AnIProgressRunsItsTwoMethodsOnTheirThreads) {
  Journal journal;
  IProgressQueue queue = TProgressQueue::CreateQueue();
  queue->ExecProgress(std::make_shared<TRecordingProgress>(&journal, FUiThread));
  queue.reset();
  ASSERT_TRUE(RunEventsUntil([&] { return journal.Size() == 2; }));
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"Executing on worker", "Completion on ui"}));
}

TEST_F(ProgressQueueTest, AReleasedQueueLivesUntilItsLastCompletionThenItsWorkerEnds) {
  Gate release;
  bool completed = false;
  IProgressQueue queue = TProgressQueue::CreateQueue();
  // A weak pointer watches the queue's lifetime without keeping it alive.
  std::weak_ptr<TProgressQueue> watch = queue;
  // Creating a queue starts its worker at once.
  EXPECT_EQ(TProgressThread::LiveWorkers(), FWorkersBefore + 1);
  queue->ExecProgress([&](const IUiQueuePtr&) { EXPECT_TRUE(release.Wait()); }, [&] {
    // The item still holds the queue while its completion runs.
    EXPECT_FALSE(watch.expired());
    completed = true;
  });
  TProgressQueue::ReleaseQueue(queue);
  EXPECT_FALSE(watch.expired());  // the pending item holds it
  release.Open();
  ASSERT_TRUE(RunEventsUntil([&] { return completed; }));
  // Once the completion has run, the item lets go of the queue and the queue is destroyed.
  ASSERT_TRUE(RunEventsUntil([&] { return watch.expired(); }));
  // The worker was waiting for its next item; the release wakes it at once.
  EXPECT_TRUE(RunEventsUntil([&] { return TProgressThread::LiveWorkers() == FWorkersBefore; },
                             TProgressThread::kWaitMs * 3));
}

TEST_F(ProgressQueueTest, AnIdleQueueReleasedEndsItsWorker) {
  IProgressQueue queue = TProgressQueue::CreateQueue();
  EXPECT_EQ(TProgressThread::LiveWorkers(), FWorkersBefore + 1);
  queue.reset();
  EXPECT_TRUE(RunEventsUntil([&] { return TProgressThread::LiveWorkers() == FWorkersBefore; }));
}

TEST_F(ProgressQueueTest, AnIUiQueueKeptAfterItsWorkerIsGoneDoesNothing) {
  IUiQueuePtr kept;
  bool completed = false;
  IProgressQueue queue = TProgressQueue::CreateQueue();
  // Keeps the IUiQueue past the end of its item.
  queue->ExecProgress([&](const IUiQueuePtr& aUiQueue) { kept = aUiQueue; }, [&] { completed = true; });
  queue.reset();
  ASSERT_TRUE(RunEventsUntil([&] { return completed; }));
  ASSERT_TRUE(RunEventsUntil([&] { return TProgressThread::LiveWorkers() == FWorkersBefore; }));
  ASSERT_NE(kept, nullptr);

  bool ran = false;
  // After the worker has ended, Queue accepts procedures but they never run.
  kept->Queue([&] { ran = true; });
  kept->Queue(nullptr);
  // Drains the UI queue so that any call that had been posted would have run before the check.
  DrainUiQueue();
  EXPECT_FALSE(ran);
}

TEST_F(ProgressQueueTest, ACompletionWhoseContextWasDestroyedIsDropped) {
  Gate contextGone;
  Journal journal;
  auto* doomed = new QObject;
  QObject kept;
  IProgressQueue queue = TProgressQueue::CreateQueue();
  queue->ExecProgress([&](const IUiQueuePtr&) { EXPECT_TRUE(contextGone.Wait()); },
                      [&] { journal.Add("completion of the destroyed context"); }, doomed);
  queue->ExecProgress(nullptr, [&] { journal.Add("completion of the living context"); }, &kept);
  queue->ExecProgress(nullptr, [&] { journal.Add("completion without context"); });
  queue.reset();
  delete doomed;  // the window closes while its work runs
  contextGone.Open();
  // Waits for the two completions whose context still exists. The drain then gives the dropped one
  // every chance to appear.
  ASSERT_TRUE(RunEventsUntil([&] { return journal.Size() == 2; }));
  DrainUiQueue();
  EXPECT_EQ(journal.Entries(),
            (std::vector<std::string>{"completion of the living context", "completion without context"}));
}

TEST_F(ProgressQueueTest, ExecutingPartsOfTwoQueuesRunAtTheSameTime) {
  Gate firstStarted, secondStarted;
  std::atomic<bool> firstSawSecond{false}, secondSawFirst{false};
  int completed = 0;
  IProgressQueue a = TProgressQueue::CreateQueue(), b = TProgressQueue::CreateQueue();
  a->ExecProgress(
      [&](const IUiQueuePtr&) {
        firstStarted.Open();
        // Each part waits for the other to start. Both flags are true only if the two parts run at
        // the same time; run one after the other, the first would wait out its bound and get
        // false.
        firstSawSecond = secondStarted.Wait();
      },
      [&] { ++completed; });
  b->ExecProgress(
      [&](const IUiQueuePtr&) {
        secondStarted.Open();
        secondSawFirst = firstStarted.Wait();
      },
      [&] { ++completed; });
  a.reset();
  b.reset();
  ASSERT_TRUE(RunEventsUntil([&] { return completed == 2; }));
  EXPECT_TRUE(firstSawSecond.load());
  EXPECT_TRUE(secondSawFirst.load());
}

TEST_F(ProgressQueueTest, ManyPushesWhileTheWorkerRunsAreAllServedInOrder) {
  // Many items, with events pumped every 20 pushes, check that order holds when completions run
  // during pushes.
  constexpr int kItems = 200;
  std::vector<int> executed, completed;
  std::mutex executedMutex;
  IProgressQueue queue = TProgressQueue::CreateQueue();
  for (int i = 0; i < kItems; ++i) {
    queue->ExecProgress(
        [&, i](const IUiQueuePtr&) {
          std::lock_guard lock(executedMutex);
          executed.push_back(i);
        },
        [&, i] { completed.push_back(i); });
    if (i % 20 == 0) QCoreApplication::processEvents();  // completions interleave with pushes
  }
  queue.reset();
  ASSERT_TRUE(RunEventsUntil([&] { return completed.size() == static_cast<size_t>(kItems); }));
  std::vector<int> expected(kItems);
  for (int i = 0; i < kItems; ++i) expected[i] = i;
  EXPECT_EQ(completed, expected);
  // The worker wrote to executed under this lock, so the test reads it under the same lock.
  std::lock_guard lock(executedMutex);
  EXPECT_EQ(executed, expected);
}

TEST(ProgressQueueMisuseTest, DirectConstructionIsRefused) {
  try {
    // Direct construction raises; queues are made only through CreateQueue.
    TProgressQueue queue;
    FAIL() << "constructed";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "使用 CreateQueue");
  }
}

}  // namespace
