/*
 * Runs submitted callables on detached worker threads. A waiting worker is reused, and a new
 * thread starts only when the queue holds more items than there are waiting workers. FLock guards
 * the queue and all counters, FWork wakes waiting workers, and FEnded lets the destructor wait
 * until every worker has left. A worker ends after waiting FIdleTime with nothing queued.
 */
#include "rtl/ThreadPool.h"

#include <thread>

namespace kestrin::platform {

ThreadPool& ThreadPool::Default() {
  // Allocated once and never deleted, so this pool's destructor never runs and its workers are
  // never waited for at exit.
  static ThreadPool* pool = new ThreadPool();
  return *pool;
}

ThreadPool::ThreadPool(std::chrono::milliseconds aIdle) : FIdleTime(aIdle) {}

ThreadPool::~ThreadPool() {
  std::unique_lock lock(FLock);
  FStopping = true;
  FWork.notify_all();
  FEnded.wait(lock, [this] { return FLive == 0; });
}

void ThreadPool::Submit(std::function<void()> aWork) {
  std::lock_guard lock(FLock);
  FQueue.push_back(std::move(aWork));
  // Each idle worker takes one item. With two idle workers, the first two queued items only wake
  // them, and a third starts a thread.
  if (FQueue.size() <= FIdle) {
    FWork.notify_one();
    return;
  }
  try {
    std::thread([this] { Worker(); }).detach();
  } catch (...) {
    FQueue.pop_back();
    throw;
  }
  // Counted only after the thread exists, so a failed start leaves the counters and the queue as
  // they were.
  ++FLive;
  ++FStarted;
}

void ThreadPool::Worker() {
  std::unique_lock lock(FLock);
  for (;;) {
    ++FIdle;
    const bool got = FWork.wait_for(lock, FIdleTime, [this] { return !FQueue.empty() || FStopping; });
    --FIdle;
    // When stopping, a worker keeps draining the queue and ends only once it is empty or its wait
    // timed out.
    if (!got || FQueue.empty()) break;
    std::function<void()> work = std::move(FQueue.front());
    FQueue.pop_front();
    lock.unlock();
    work();
    // Releases the callable's captures before the lock is taken again.
    work = nullptr;
    lock.lock();
  }
  --FLive;
  // Notified under the lock: the destructor may free the pool as soon as it
  // sees no worker left.
  FEnded.notify_all();
}

std::size_t ThreadPool::WorkersForTesting() const {
  std::lock_guard lock(FLock);
  return FLive;
}

std::size_t ThreadPool::IdleForTesting() const {
  std::lock_guard lock(FLock);
  return FIdle;
}

std::size_t ThreadPool::StartedForTesting() const {
  std::lock_guard lock(FLock);
  return FStarted;
}

}  // namespace kestrin::platform
