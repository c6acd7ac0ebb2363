// A pool of idle objects of one kind, kept for reuse instead of being freed and allocated again.
//
// The engine keeps process-wide pools of its busiest objects (expression nodes, record bitmaps,
// record, page and block buffers). Each pool holds at most MaxIdle idle objects, hands out the
// one returned last, and frees the surplus. Thread-safe: the pool's own lock guards the idle
// list only, so objects are never freed or cleared while it is held.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {

template <typename T>
class TObjectStack {
 public:
  explicit TObjectStack(std::size_t max_idle) : FMaxIdle(max_idle) {}
  TObjectStack(const TObjectStack&) = delete;
  TObjectStack& operator=(const TObjectStack&) = delete;

  // The idle object returned last, now owned by the caller, or null when none is idle.
  std::unique_ptr<T> TakeIdle() {
    std::lock_guard lock(FSection);
    if (FIdle.empty()) return nullptr;
    std::unique_ptr<T> object = std::move(FIdle.back());
    FIdle.pop_back();
    return object;
  }

  // Keeps the object for reuse, or frees it when MaxIdle objects are already idle; empties the
  // caller's reference. An empty reference does nothing.
  void Keep(std::unique_ptr<T>& object) {
    std::unique_ptr<T> surplus = std::move(object);
    if (!surplus) return;
    std::lock_guard lock(FSection);
    if (FIdle.size() < FMaxIdle) FIdle.push_back(std::move(surplus));
  }

  // Frees every idle object.
  void Clear() {
    std::vector<std::unique_ptr<T>> idle;
    std::lock_guard lock(FSection);
    idle.swap(FIdle);
  }

  std::size_t IdleCount() const {
    std::lock_guard lock(FSection);
    return FIdle.size();
  }

  std::size_t MaxIdle() const { return FMaxIdle; }

 private:
  const std::size_t FMaxIdle;
  mutable std::mutex FSection;
  std::vector<std::unique_ptr<T>> FIdle;
};

}  // namespace engine
