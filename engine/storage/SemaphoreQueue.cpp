// The queue in front of a table's header semaphore (see the header).
#include "engine/storage/SemaphoreQueue.h"

#include <algorithm>

#include "engine/storage/DataFile.h"

namespace engine {

namespace {

constexpr std::uint64_t kHalfRing = kSemaphoreQueuePlaces / 2;
// A place taken by another waiter between the look and the lock sends the newcomer to look
// again, this many times in one try.
constexpr int kJoinTries = 4;

}  // namespace

bool TSemaphoreQueue::Held(std::uint64_t place, std::uint64_t count) {
  place %= kSemaphoreQueuePlaces;
  const std::uint64_t first = std::min(count, kSemaphoreQueuePlaces - place);
  const std::uint64_t rest = count - first;
  return !File_.RegionFree(kSemaphoreQueueOffset + place, first) ||
         (rest > 0 && !File_.RegionFree(kSemaphoreQueueOffset, rest));
}

bool TSemaphoreQueue::Join() {
  std::uint64_t place = 0;
  if (Held(0, kSemaphoreQueuePlaces)) {
    // The lowest place held, found by halving the ring ...
    std::uint64_t low = 0;
    std::uint64_t high = kSemaphoreQueuePlaces;
    while (high - low > 1) {
      const std::uint64_t middle = low + (high - low) / 2;
      if (Held(low, middle - low)) {
        high = middle;
      } else {
        low = middle;
      }
    }
    // ... then the last one: every place held lies within half a ring after any of them.
    std::uint64_t from = 0;
    std::uint64_t to = kHalfRing;
    if (Held(low, kHalfRing)) {
      while (to - from > 1) {
        const std::uint64_t middle = from + (to - from) / 2;
        if (Held(low + middle, to - middle)) {
          from = middle;
        } else {
          to = middle;
        }
      }
      place = (low + from + 1) % kSemaphoreQueuePlaces;
    } else {
      // The places seen have gone meanwhile.
      place = low;
    }
  }
  if (!File_.LockRegion(true, kSemaphoreQueueOffset + place, 1)) return false;
  Place_ = place;
  Tries_ = 0;
  return true;
}

bool TSemaphoreQueue::First() {
  return !Held(*Place_ + kSemaphoreQueuePlaces - kHalfRing, kHalfRing);
}

bool TSemaphoreQueue::TryTake() {
  if (!Place_) {
    // No barging past waiters: the semaphore is tried at once only when no one queues.
    if (!Held(0, kSemaphoreQueuePlaces) && File_.LockRegion(true, kSemaphoreLockOffset, 1)) {
      return true;
    }
    for (int i = 0; i < kJoinTries && !Join(); ++i) {
    }
    return false;
  }
  ++Tries_;
  if ((First() || Tries_ % kQueueStraggle == 0) &&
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
