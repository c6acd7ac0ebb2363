// The page cache of one index and the pool of idle page objects.
//
// An index's cache (TIndexCache) keeps its pages sorted by page number and in a most-recently-
// used chain whose four first pages are tried before the binary search (NumberedCache.h): a
// descent from the root takes its pages in the order the last descent left them, last used
// first, so a tree up to four levels deep walked along the same way (or two ways that share
// their upper pages, as a key moved from one place to another) finds each of them there. The
// index file decides when to reuse the least recently used clean, unpinned leaf (or upper page,
// when no leaf can go) and when to grow instead.
//
// TPageStack is the index file's pool of idle TPage objects (at most kPageStackSize kept).
#pragma once

#include <cstddef>

#include "engine/base/ObjectStack.h"
#include "engine/storage/IndexPage.h"
#include "engine/storage/NumberedCache.h"

namespace engine {

inline constexpr std::size_t kPageStackSize = 4;
using TPageStack = TObjectStack<TPage>;
using TIndexCache = TNumberedCache<TPage, &TPage::PageNo, 4>;

}  // namespace engine
