// The call section's lock: one holder at a time, and no waiter left asleep when it is let go,
// whether the next holder is taken without waiting, by the awake heir or from among sleepers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/components/CallSection.h"
#include "engine/components/SectionLock.h"

namespace {

// Threads that take the lock in turn with holds short and long: the short ones are handed on
// to the heir, the long ones (past the heir's spell) put every waiter to sleep, so each unlock
// must wake the next. A lost wake-up leaves the test hanging; two holders at once, or a lost
// increment of the unguarded count, fail it.
TEST(SectionLock, OneHolderAtATimeAndEveryWaiterGetsItsTurn) {
  engine::TSectionLock lock;
  constexpr int kThreads = 6;
  constexpr int kRounds = 400;
  long count = 0;  // guarded by the lock only
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        lock.lock();
        const int now = inside.fetch_add(1) + 1;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        ++count;
        if ((i + t) % 40 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
        inside.fetch_sub(1);
        lock.unlock();
        if (i % 3 == 0) std::this_thread::yield();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(count, long{kThreads} * kRounds);
  EXPECT_EQ(most.load(), 1);
  // Free again: taken at once.
  EXPECT_TRUE(lock.try_lock());
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
}

// The call section built on it stays re-entrant per thread and excludes the other threads until
// its last level is left.
TEST(SectionLock, TheCallSectionIsReentrantAndExcludesOtherThreads) {
  engine::EnterCallSection();
  engine::EnterCallSection();
  EXPECT_TRUE(engine::HoldsCallSection());
  std::atomic<bool> entered{false};
  std::thread other([&] {
    engine::TCallSectionGuard guard;
    entered = true;
  });
  engine::LeaveCallSection();
  EXPECT_TRUE(engine::HoldsCallSection());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered.load());
  engine::LeaveCallSection();
  EXPECT_FALSE(engine::HoldsCallSection());
  other.join();
  EXPECT_TRUE(entered.load());
}

}  // namespace
