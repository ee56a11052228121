/*
 * Checks the pool through its testing counters. Workers are reused when idle, a new thread starts
 * when none is waiting, idle workers end after their idle time, and destruction waits for queued
 * work. Each wait uses Eventually, whose result is asserted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kestrin_test.h"
#include "rtl/ThreadPool.h"

using kestrin::platform::ThreadPool;
using kestrin::test::Eventually;
using namespace std::chrono_literals;

namespace {

TEST(ThreadPoolTest, EveryQueuedWorkRunsExactlyOnce) {
  ThreadPool pool;
  constexpr int kItems = 200;
  std::vector<std::atomic<int>> runs(kItems);
  std::atomic<int> done{0};
  for (int i = 0; i < kItems; ++i) {
    pool.Submit([&, i] {
      ++runs[i];
      ++done;
    });
  }
  // The per-item counters show no item was run twice or skipped.
  ASSERT_TRUE(Eventually([&] { return done.load() == kItems; }));
  for (int i = 0; i < kItems; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
}

TEST(ThreadPoolTest, AnIdleWorkerTakesTheNextWork) {
  ThreadPool pool;
  std::atomic<int> done{0};
  for (int round = 1; round <= 3; ++round) {
    pool.Submit([&] { ++done; });
    // Waiting for the worker to be idle again makes the next Submit find one waiting, so no new
    // thread is started.
    ASSERT_TRUE(Eventually([&] { return done.load() == round && pool.IdleForTesting() == 1; }));
  }
  EXPECT_EQ(pool.StartedForTesting(), 1u);
}

TEST(ThreadPoolTest, WorkThatWaitsForOtherWorkGetsWorkersOfItsOwn) {
  ThreadPool pool;
  constexpr int kItems = 4;
  std::atomic<int> started{0};
  std::atomic<bool> release{false};
  for (int i = 0; i < kItems; ++i) {
    pool.Submit([&] {
      ++started;
      while (!release.load()) std::this_thread::yield();
    });
  }
  // All four can only be running at once on four workers.
  const bool allRunning = Eventually([&] { return started.load() == kItems; });
  // Released before the assert, so spinning workers end even when the assert fails.
  release = true;
  ASSERT_TRUE(allRunning);
  // Each item occupies its worker, so every Submit found no idle worker and started one.
  EXPECT_EQ(pool.StartedForTesting(), static_cast<std::size_t>(kItems));
}

TEST(ThreadPoolTest, WorkersWithoutWorkEnd) {
  // A 20 ms idle time lets the worker end quickly once the queue is empty.
  ThreadPool pool(20ms);
  std::atomic<bool> ran{false};
  pool.Submit([&] { ran = true; });
  ASSERT_TRUE(Eventually([&] { return ran.load(); }));
  EXPECT_TRUE(Eventually([&] { return pool.WorkersForTesting() == 0; }));
  // A later submission starts a worker again.
  std::atomic<bool> again{false};
  pool.Submit([&] { again = true; });
  EXPECT_TRUE(Eventually([&] { return again.load(); }));
  // One start for each submission, because the first worker had ended.
  EXPECT_EQ(pool.StartedForTesting(), 2u);
}

TEST(ThreadPoolTest, DestroyingThePoolFinishesTheQueuedWorkFirst) {
  auto pool = std::make_unique<ThreadPool>();
  std::atomic<bool> release{false};
  std::atomic<int> done{0};
  pool->Submit([&] {
    while (!release.load()) std::this_thread::yield();
    ++done;
  });
  // The first item is running and no worker waits, so each following Submit starts a thread.
  ASSERT_TRUE(Eventually([&] { return pool->IdleForTesting() == 0 && pool->WorkersForTesting() == 1; }));
  // Queued behind the busy worker: an idle one would be none, so each
  // starts its own; all must have run when the destructor returns.
  for (int i = 0; i < 5; ++i) pool->Submit([&] { ++done; });
  release = true;
  // The destructor returns only after all workers have ended, and each worker ends only after the
  // queue is empty.
  pool.reset();
  EXPECT_EQ(done.load(), 6);
}

}  // namespace
