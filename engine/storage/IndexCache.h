// The page cache of one index and the pool of idle page objects.
//
// A cache owns its pages. It keeps them in a list sorted by page number (binary search) and,
// through the pages' MruPrev / MruNext links, in a most-recently-used chain whose two first
// pages are tried before the search. The capacity is the number of pages the owner means to
// keep; the cache itself never refuses a page: the index file decides when to reuse the least
// recently used clean, unpinned page (FindVictim) and when to grow instead.
//
// TPageStack is the index file's pool of idle TPage objects (at most kPageStackSize kept).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/ObjectStack.h"
#include "engine/storage/IndexPage.h"

namespace engine {

inline constexpr std::size_t kPageStackSize = 4;
using TPageStack = TObjectStack<TPage>;

class TIndexCache {
 public:
  TIndexCache() = default;
  TIndexCache(const TIndexCache&) = delete;
  TIndexCache& operator=(const TIndexCache&) = delete;
  // A cache moves with its pages (an index that changes its number keeps them).
  TIndexCache(TIndexCache&& other) noexcept { *this = std::move(other); }
  TIndexCache& operator=(TIndexCache&& other) noexcept;

  // The cached page PageNo, moved to the front of the chain, or null.
  TPage* Find(std::uint32_t pageNo);
  // Adds a page whose number is not cached yet, at the front of the chain; returns it.
  TPage* Insert(std::unique_ptr<TPage> page);
  // Takes Page out of the list and the chain; null when it is not in the list.
  std::unique_ptr<TPage> Remove(const TPage* page);
  // The least recently used page that is neither dirty nor pinned, or null.
  TPage* FindVictim() const;
  // Takes every page out, in page-number order.
  std::vector<std::unique_ptr<TPage>> TakeAll();

  // The pages in page-number order.
  const std::vector<std::unique_ptr<TPage>>& Pages() const { return FPages; }
  std::size_t Count() const { return FPages.size(); }
  std::size_t Capacity() const { return FCapacity; }
  void SetCapacity(std::size_t capacity) { FCapacity = capacity; }

 private:
  // The first position whose page number is not below PageNo.
  std::size_t LowerBound(std::uint32_t pageNo) const;
  void LinkFront(TPage* page);
  void Unlink(TPage* page);

  std::vector<std::unique_ptr<TPage>> FPages;
  TPage* FMru = nullptr;
  TPage* FLru = nullptr;
  std::size_t FCapacity = 0;
};

}  // namespace engine
