// Holders shared across threads: copies and releases on many threads free
// the held object exactly once (run under ThreadSanitizer in CI).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "uVorn.Arc.h"
#include "uVorn.Error.TError.h"

namespace {

// The counter is atomic because the last release, and so the destructor, may run on any of the
// worker threads.
struct TCounted {
  explicit TCounted(std::atomic<int>* aFreed) : FFreed(aFreed) {}
  ~TCounted() { ++*FFreed; }
  std::atomic<int>* FFreed;
};

TEST(ArcThreadsTest, LastReleaseOnAnyThreadFreesOnce) {
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> freed{0};
    IArcWarpper<TCounted> holder = TArc::Wrap(new TCounted(&freed));
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
      // Each lambda captures its own copy by value and is mutable so that it can reset that copy.
      // Every thread then copies and releases 1000 more times, keeping the count under contention.
      threads.emplace_back([copy = holder] () mutable {
        for (int i = 0; i < 1000; ++i) {
          IArcWarpper<TCounted> local = copy;
          local.reset();
        }
        copy.reset();
      });
    }
    // The main thread lets go while the workers may still run, so whichever thread drops the last
    // reference has to free the object.
    holder.reset();
    for (auto& th : threads) th.join();
    EXPECT_EQ(freed.load(), 1);
  }
}

// An error built and stored on a worker is read on the caller after join, through the caller's
// IError.
TEST(ArcThreadsTest, ErrorMadeOnAWorkerIsReadOnTheCaller) {
  IError error;
  std::thread worker([&error] {
    TError::SetError(&error, TError::New(ERR_TASK, Exception("boom")));
  });
  worker.join();
  ASSERT_TRUE(TError::HasError(&error));
  EXPECT_EQ(error->Code(), ERR_TASK);
  EXPECT_EQ(error->Error()->ExceptionMessage(), "boom");
}

}  // namespace
