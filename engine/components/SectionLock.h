// The lock behind the process-wide call section (CallSection.h): a mutex that hands itself on
// from one holder to the next without a sleeping thread's wake-up in between.
//
// When several threads queue for the section (the server's connections, each running its
// request's engine calls), a plain mutex lets the section stand free while the next thread is
// woken and scheduled, which can take longer than the hold itself; the threads then pass the
// section on no faster than one wake-up each. Here one waiter at a time (the heir) stays awake
// and takes the section the moment it is let go, for a bounded spell; the others sleep. A holder
// that lets the section go with sleepers wakes one of them, which becomes the next heir while
// the section is held, so its wake-up overlaps the hold instead of following it.
//
// The state word: 0 free, 1 held, 2 held and a thread may be asleep on it (unlock wakes one).
// A lock taken without waiting costs one compare-and-swap, its unlock one exchange.
#pragma once

#include <atomic>
#include <chrono>

namespace engine {

class TSectionLock {
 public:
  TSectionLock() = default;
  TSectionLock(const TSectionLock&) = delete;
  TSectionLock& operator=(const TSectionLock&) = delete;

  void lock() {
    int expected = 0;
    if (state_.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return;
    LockWaiting();
  }

  bool try_lock() {
    int expected = 0;
    return state_.compare_exchange_strong(expected, 1, std::memory_order_acquire);
  }

  void unlock() {
    if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
  }

 private:
  // How long the heir stays awake for the section before it sleeps like the others: longer than
  // most holds of a request's engine calls, short enough that a long hold (a commit's writes)
  // costs one core only that long.
  static constexpr std::chrono::microseconds kHeirSpell{100};

  void LockWaiting() {
    for (;;) {
      if (!heir_.exchange(true, std::memory_order_acquire)) {
        const bool taken = AwaitAsHeir();
        heir_.store(false, std::memory_order_release);
        if (taken) return;
      }
      // Asleep: marked 2 so that the holder's unlock wakes a thread; a thread woken goes back
      // to be the heir. Taken here with 2 too, since other sleepers may remain.
      if (state_.exchange(2, std::memory_order_acquire) == 0) return;
      state_.wait(2, std::memory_order_relaxed);
    }
  }

  // Watches the state word until the section is free and takes it (with 2: sleepers may wait
  // behind), or until the spell is over.
  bool AwaitAsHeir() {
    const auto until = std::chrono::steady_clock::now() + kHeirSpell;
    for (unsigned spins = 1;; ++spins) {
      if (state_.load(std::memory_order_relaxed) == 0) {
        int expected = 0;
        if (state_.compare_exchange_weak(expected, 2, std::memory_order_acquire)) return true;
      }
      Pause();
      if (spins % 64 == 0 && std::chrono::steady_clock::now() >= until) return false;
    }
  }

  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  std::atomic<int> state_{0};
  std::atomic<bool> heir_{false};
};

}  // namespace engine
