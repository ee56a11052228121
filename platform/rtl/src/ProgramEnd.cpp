/*
 * Keeps one heap-allocated TEnd, reached through a function-local static pointer. It holds an
 * atomic flag, a mutex and condition variable for sleepers, and an eventfd for pollers.
 * BeginProgramEnd sets the flag under the lock, so a sleeper cannot check the flag and then miss
 * the wake-up. It then notifies every waiter and writes 1 to the eventfd, making it readable.
 */
#include "rtl/ProgramEnd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kestrin::platform {

namespace {

// Never freed: waiters on other threads may still look at it while the
// program's static objects go.
struct TEnd {
  std::atomic<bool> Ending{false};
  std::mutex Lock;
  std::condition_variable Changed;
  // Holds -1 when eventfd fails.
  int Fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
};

TEnd& End() {
  static TEnd* end = new TEnd();
  return *end;
}

}  // namespace

void BeginProgramEnd() {
  TEnd& end = End();
  {
    std::lock_guard lock(end.Lock);
    // The exchange makes the first call the only one that notifies and writes.
    if (end.Ending.exchange(true)) return;
  }
  end.Changed.notify_all();
  const std::uint64_t one = 1;
  if (end.Fd >= 0) (void)!::write(end.Fd, &one, sizeof one);
}

bool ProgramEnding() { return End().Ending.load(); }

int ProgramEndFd() { return End().Fd; }

bool SleepUnlessProgramEnds(std::chrono::milliseconds aDuration) {
  TEnd& end = End();
  std::unique_lock lock(end.Lock);
  // wait_for returns the predicate's last value, so true means the end began and the result is
  // negated.
  return !end.Changed.wait_for(lock, aDuration, [&end] { return end.Ending.load(); });
}

void ResetProgramEndForTesting() {
  TEnd& end = End();
  std::lock_guard lock(end.Lock);
  end.Ending = false;
  std::uint64_t count;
  // Reading drains the counter so the descriptor stops being readable. The descriptor is
  // non-blocking, so this does not hang when the counter is already zero.
  if (end.Fd >= 0) (void)!::read(end.Fd, &count, sizeof count);
}

}  // namespace kestrin::platform
