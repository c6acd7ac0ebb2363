// The queue in front of a table's header semaphore: waiters take the semaphore in the order
// they came, so that a process that gives the semaphore back and asks again at once (its next
// write, its next transaction) does not pass those that have been waiting, and no waiter loses
// the race to a poll of the others again and again.
//
// The queue lives in lock bytes of the data file, as the semaphore does: a waiter holds one
// byte of a ring of kSemaphoreQueuePlaces places (from kSemaphoreQueueOffset, above the 32-bit
// range and the share and holder-waits bytes), one past the last place held when it came. The
// first waiter is the one with no place held in the half ring before its own; only the first
// tries the semaphore. A newcomer that finds no place held tries the semaphore at once and
// queues only when it is busy. Places are found by testing regions (TFileHandler::RegionFree,
// which locks nothing), so the queue needs nothing but lock bytes of the file every opener
// already has open, and a killed process's place goes with its files like its semaphore.
//
// Two waiters that find the same last place race for the next one and the loser looks again;
// two arrivals at the same moment may thus come out in either order. A waiter that has waited
// kQueueStraggle tries without becoming first (a queue that ran round more than half the ring
// while its first waiter waited) tries the semaphore all the same every kQueueStraggle tries.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/base/FileHandler.h"

namespace engine {

inline constexpr std::uint64_t kSemaphoreQueueOffset =
    (std::uint64_t{1} << 32) + (std::uint64_t{1} << 20);
inline constexpr std::uint64_t kSemaphoreQueuePlaces = std::uint64_t{1} << 20;
inline constexpr std::uint32_t kQueueStraggle = 256;

// One wait for the semaphore of File's data file: the place it holds in the queue, given back
// when the semaphore is taken, by Leave, or at the latest when the object goes.
class TSemaphoreQueue {
 public:
  explicit TSemaphoreQueue(TFileHandler& file) : File_(file) {}
  ~TSemaphoreQueue() { Leave(); }
  TSemaphoreQueue(const TSemaphoreQueue&) = delete;
  TSemaphoreQueue& operator=(const TSemaphoreQueue&) = delete;

  // One try: takes the semaphore when no one queues before this waiter and it is free (the
  // place is then given back); otherwise joins the queue if not in it yet, and returns false.
  bool TryTake();
  // Gives the place back (a waiter that stops waiting).
  void Leave();
  // Whether the waiter holds a place.
  bool Queued() const { return Place_.has_value(); }

 private:
  // Whether any of Count places from Place (round the ring) is held by another waiter.
  bool Held(std::uint64_t place, std::uint64_t count);
  // Takes the place after the last one held; false when another waiter took it first.
  bool Join();
  bool First();

  TFileHandler& File_;
  std::optional<std::uint64_t> Place_;
  std::uint32_t Tries_ = 0;
};

}  // namespace engine
