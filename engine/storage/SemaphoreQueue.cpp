// The queue in front of a table's header semaphore (see the header).
#include "engine/storage/SemaphoreQueue.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "engine/storage/DataFile.h"

namespace engine {

namespace {

// The bytes after its age a waiter tries when others of the same age hold them.
constexpr std::uint64_t kSameAgeTries = 4;
// Ages stay below 2^54, so that every place lies below 2^61.
constexpr std::uint64_t kAgeLimit = std::uint64_t{1} << 54;

}  // namespace

std::uint64_t NewWaitAge() {
  static std::atomic<std::uint32_t> started{0};
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const std::uint64_t mark =
      (static_cast<std::uint64_t>(getpid()) * 2654435761U + started.fetch_add(1)) & 0xFFF;
  const std::uint64_t age =
      (static_cast<std::uint64_t>(std::max<std::int64_t>(now, 1)) << 12) | mark;
  return std::min(age, kAgeLimit - 1 - kSameAgeTries);
}

bool TSemaphoreQueue::NoneBefore(std::uint64_t place) {
  return place == 0 || File_.RegionFree(kSemaphoreQueueOffset, place);
}

bool TSemaphoreQueue::TryTake() {
  if (!Place_) {
    // No barging past older waiters: the semaphore is tried at once only when none queues.
    if (NoneBefore(Age_) && File_.LockRegion(true, kSemaphoreLockOffset, 1)) return true;
    for (std::uint64_t place = Age_; place <= Age_ + kSameAgeTries; ++place) {
      if (File_.LockRegion(true, kSemaphoreQueueOffset + place, 1)) {
        Place_ = place;
        Tries_ = 0;
        break;
      }
    }
    return false;
  }
  ++Tries_;
  if ((NoneBefore(*Place_) || Tries_ % kQueueStraggle == 0) &&
      File_.LockRegion(true, kSemaphoreLockOffset, 1)) {
    Leave();
    return true;
  }
  return false;
}

void TSemaphoreQueue::Leave() {
  if (!Place_) return;
  // A place the OS would not give back goes with the file's close; until then the waiters
  // behind it try past it every kQueueStraggle tries.
  File_.LockRegion(false, kSemaphoreQueueOffset + *Place_, 1);
  Place_.reset();
}

}  // namespace engine
