// The queue in front of a table's header semaphore: waiters take the semaphore in the order of
// their ages, the oldest first, so that a process that gives the semaphore back and asks again
// at once (its next write, its next transaction) does not pass those that have been waiting,
// and no waiter loses the race to a poll of the others again and again.
//
// An age is a start time in milliseconds with 12 low bits drawn from the process id and a
// count (NewWaitAge): a transaction's age is the time it started (TDataDirectory::
// TransactionAge, kept when it gave way and runs again), a plain write's the time it began to
// wait. The queue lives in lock bytes of the data file, as the semaphore does: a waiter holds
// the byte at kSemaphoreQueueOffset plus its age, and is first when no byte below its own is
// held; only the first tries the semaphore. A newcomer that finds no older waiter tries the
// semaphore at once and queues only when it is busy. Places are found by testing regions
// (TFileHandler::RegionFree, which locks nothing), so the queue needs nothing but lock bytes
// of the file every opener already has open, and a killed process's place goes with its files
// like its semaphore. Two waiters of one age (one process, one millisecond, one count) take
// the next free bytes instead. A waiter that has waited kQueueStraggle tries without becoming
// first (a place no one could give back) tries the semaphore all the same every kQueueStraggle
// tries.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/base/FileHandler.h"

namespace engine {

// Far above the 32-bit range, the share bytes (OsLayer.h) and the waiting marks (DataFile.h).
inline constexpr std::uint64_t kSemaphoreQueueOffset = std::uint64_t{1} << 60;
inline constexpr std::uint32_t kQueueStraggle = 256;

// A new age (see above); every process of the machine reads the same clock.
std::uint64_t NewWaitAge();

// One wait for the semaphore of File's data file, with the waiter's age: the place it holds in
// the queue, given back when the semaphore is taken, by Leave, or at the latest when the object
// goes.
class TSemaphoreQueue {
 public:
  TSemaphoreQueue(TFileHandler& file, std::uint64_t age) : File_(file), Age_(age) {}
  ~TSemaphoreQueue() { Leave(); }
  TSemaphoreQueue(const TSemaphoreQueue&) = delete;
  TSemaphoreQueue& operator=(const TSemaphoreQueue&) = delete;

  // One try: takes the semaphore when no older waiter queues and it is free (a place held is
  // then given back); otherwise joins the queue if not in it yet, and returns false.
  bool TryTake();
  // Gives the place back (a waiter that stops waiting).
  void Leave();

 private:
  // Whether no place below Place is held.
  bool NoneBefore(std::uint64_t place);

  TFileHandler& File_;
  const std::uint64_t Age_;
  std::optional<std::uint64_t> Place_;
  std::uint32_t Tries_ = 0;
};

}  // namespace engine
