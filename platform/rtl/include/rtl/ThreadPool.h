// A pool of worker threads made on demand: a worker is reused while work
// keeps coming and ends after a while without work. The scheduler runs its
// task bodies on the process-wide pool (Default), which is never destroyed,
// so no worker outlives it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace kestrin::platform {

class ThreadPool {
 public:
  static ThreadPool& Default();

  // A worker without work for aIdle ends.
  explicit ThreadPool(std::chrono::milliseconds aIdle = std::chrono::seconds(30));
  // Lets the workers finish the queued work, then waits for them to end.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues aWork for a worker: an idle one when there is one, else a new
  // one. aWork must not throw. Raises std::system_error when no worker can
  // be started (aWork is then not queued).
  void Submit(std::function<void()> aWork);

  // Workers alive, workers waiting for work, and workers ever started (tests).
  std::size_t WorkersForTesting() const;
  std::size_t IdleForTesting() const;
  std::size_t StartedForTesting() const;

 private:
  void Worker();

  const std::chrono::milliseconds FIdleTime;
  mutable std::mutex FLock;
  std::condition_variable FWork;
  std::condition_variable FEnded;
  std::deque<std::function<void()>> FQueue;
  std::size_t FIdle = 0;
  std::size_t FLive = 0;
  std::size_t FStarted = 0;
  bool FStopping = false;
};

}  // namespace kestrin::platform
