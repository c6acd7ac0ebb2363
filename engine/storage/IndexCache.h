// The page cache of one index and the pool of idle page objects.
//
// An index's cache (TIndexCache) keeps its pages sorted by page number, in a table of slots by
// page number that a descent tries first (most pages are found there, with one comparison) and
// in a most-recently-used chain (NumberedCache.h). The index file decides when to reuse the
// least recently used clean, unpinned leaf (or upper page, when no leaf can go) and when to grow
// instead.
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
using TIndexCache = TNumberedCache<TPage, &TPage::PageNo>;

}  // namespace engine
