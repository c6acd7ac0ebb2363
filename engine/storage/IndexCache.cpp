// The page cache of one index: sorted list and most-recently-used chain.
#include "engine/storage/IndexCache.h"

#include <algorithm>
#include <utility>

namespace engine {

TIndexCache& TIndexCache::operator=(TIndexCache&& other) noexcept {
  if (this != &other) {
    // The pages are heap objects, so the chain's raw pointers stay valid as ownership moves; the
    // other cache's ends are nulled because it no longer owns those pages.
    FPages = std::move(other.FPages);
    FMru = std::exchange(other.FMru, nullptr);
    FLru = std::exchange(other.FLru, nullptr);
    FCapacity = std::exchange(other.FCapacity, 0);
    other.FPages.clear();
  }
  return *this;
}

// Gives the first slot whose page number is not below pageNo, which is also where such a page is
// inserted: with pages 3, 7 and 9, both 5 and 7 give 1, and 10 gives 3.
std::size_t TIndexCache::LowerBound(std::uint32_t pageNo) const {
  const auto it = std::lower_bound(
      FPages.begin(), FPages.end(), pageNo,
      [](const std::unique_ptr<TPage>& p, std::uint32_t n) { return p->PageNo() < n; });
  return static_cast<std::size_t>(it - FPages.begin());
}

// The page must not be in the chain already, as its old neighbours are not relinked.
void TIndexCache::LinkFront(TPage* page) {
  page->MruPrev = nullptr;
  page->MruNext = FMru;
  if (FMru != nullptr) FMru->MruPrev = page;
  FMru = page;
  if (FLru == nullptr) FLru = page;
}

void TIndexCache::Unlink(TPage* page) {
  if (page->MruPrev != nullptr) {
    page->MruPrev->MruNext = page->MruNext;
  } else {
    FMru = page->MruNext;
  }
  if (page->MruNext != nullptr) {
    page->MruNext->MruPrev = page->MruPrev;
  } else {
    FLru = page->MruPrev;
  }
  page->MruPrev = nullptr;
  page->MruNext = nullptr;
}

TPage* TIndexCache::Find(std::uint32_t pageNo) {
  if (FMru != nullptr && FMru->PageNo() == pageNo) return FMru;
  TPage* page = nullptr;
  // The second page of the chain is tried before the binary search, so alternating between two
  // pages needs no search.
  if (FMru != nullptr && FMru->MruNext != nullptr && FMru->MruNext->PageNo() == pageNo) {
    page = FMru->MruNext;
  } else {
    const std::size_t i = LowerBound(pageNo);
    if (i == FPages.size() || FPages[i]->PageNo() != pageNo) return nullptr;
    page = FPages[i].get();
  }
  Unlink(page);
  LinkFront(page);
  return page;
}

TPage* TIndexCache::Insert(std::unique_ptr<TPage> page) {
  TPage* result = page.get();
  const std::size_t i = LowerBound(result->PageNo());
  FPages.insert(FPages.begin() + static_cast<std::ptrdiff_t>(i), std::move(page));
  LinkFront(result);
  return result;
}

std::unique_ptr<TPage> TIndexCache::Remove(const TPage* page) {
  const std::size_t i = LowerBound(page->PageNo());
  // The object itself must match, not just its number; otherwise nothing is removed.
  if (i == FPages.size() || FPages[i].get() != page) return nullptr;
  std::unique_ptr<TPage> result = std::move(FPages[i]);
  FPages.erase(FPages.begin() + static_cast<std::ptrdiff_t>(i));
  Unlink(result.get());
  return result;
}

TPage* TIndexCache::FindVictim() const {
  // Walks from the least recently used end, passing over dirty pages, whose changes would be lost,
  // and pages in use.
  for (TPage* page = FLru; page != nullptr; page = page->MruPrev) {
    if (!page->IsDirty() && page->UseCount() == 0) return page;
  }
  return nullptr;
}

std::vector<std::unique_ptr<TPage>> TIndexCache::TakeAll() {
  std::vector<std::unique_ptr<TPage>> pages = std::move(FPages);
  FPages.clear();
  // The links are cleared because the pages now leave with separate owners, in page number order.
  for (const auto& page : pages) {
    page->MruPrev = nullptr;
    page->MruNext = nullptr;
  }
  FMru = nullptr;
  FLru = nullptr;
  return pages;
}

}  // namespace engine
