// Walking an index's B-tree: descents by key prefix and by sequence number, leaf steps.
#include "engine/storage/IndexWalk.h"

#include <algorithm>

#include "engine/base/EngineError.h"

namespace engine {

namespace {

// The most entries a leaf read from the file holds: each takes at least 5 bytes of its body.
constexpr std::int64_t kMostLeafEntries = kPageBodySize / 5;

}  // namespace

// Takes the key length and the key-count flag from the file's page format for this index, then
// hands over to the constructor below.
TIndexWalk::TIndexWalk(TIndexFile& file, TDataCursor* cursor, std::uint8_t index,
                       const TIndexKeyOrder& order)
    : TIndexWalk(file, cursor, index, order, file.GetPageFormat(index)) {}

// FTreeOrder keeps the address of the caller's order, so that order must outlive the walk unless
// it is a text lookup order.
TIndexWalk::TIndexWalk(TIndexFile& file, TDataCursor* cursor, std::uint8_t index,
                       const TIndexKeyOrder& order, const TPageFormat& format)
    : FPages(file, cursor, index),
      FFile(file),
      FIndex(index),
      FOrder(order),
      FTreeOrder(&order),
      FKeyLength(format.KeyLength),
      FKeyCounts(format.KeyCounts) {
  // A text lookup seeks in its own order, while the tree's keys stand in the kTextIndex order.
  // CheckCrossing compares whole stored keys and so needs the latter, in the same direction.
  if (order.IsTextLookup()) FTreeOrder = &FTextOrder.emplace(kTextIndex, order.KeyDesc());
}

// Goes from the root to a leaf, Choose naming the entry to follow on each page from the page and
// the count of keys before it. On an inner page the answer must be a real entry, from 1 to Count.
// On a leaf it may be 0 or Count + 1, which the seeks and GoTo resolve afterwards. Pos is written
// only once the leaf is reached, so a restart on the way down leaves it as it was.
template <bool Counted, class Choose>
TStep TIndexWalk::Descend(Choose choose, TLeafPos& pos) {
  const std::uint32_t root = FFile.GetRootPage(FIndex);
  if (root == 0) {
    // A root of 0 stands for an index without keys, unless the file reports that its tree was
    // lost.
    if (FFile.LostTree(FIndex)) FPages.RaiseError(QUENTO_INDEXCORRUPT, true);
    return TStep::None;
  }
  TPageRef page(FPages, nullptr);
  if (Read(root, page) == TStep::Restart) return TStep::Restart;
  // The root stays pinned down to the leaf: a cache too small for the path then grows instead
  // of evicting the root that the next descent starts from.
  TPageRef rootHeld(FPages, nullptr);
  std::int32_t before = 0;
  for (int depth = 1;; ++depth) {
    // An empty page has no entry to choose, and the depth limit ends a descent whose child links
    // run in a circle.
    if (page->Count() == 0 || depth > kMaxIndexDepth) {
      FPages.RaiseError(QUENTO_INDEXCORRUPT, true);
    }
    const int position = choose(*page, before);
    if (page->IsLeaf()) {
      if constexpr (Counted) {
        // Without key counts in the tree, the keys before this leaf are found by reading every
        // leaf ahead of it, so a counted seek costs more the further along it lands.
        if (!FKeyCounts && CountLeavesBefore(*page, before) == TStep::Restart) {
          return TStep::Restart;
        }
        // Sequence numbers start at 1: slot 3 of a leaf with 40 keys before it is key 43.
        pos.Sequence = before + position;
      } else {
        pos.Sequence = 0;
      }
      pos.Slot = position;
      pos.Page = std::move(page);
      return TStep::Ok;
    }
    if constexpr (Counted) before += static_cast<std::int32_t>(page->GetKeysBefore(position));
    const std::uint32_t child = page->GetEntryValue(position);
    TPageRef next(FPages, nullptr);
    if (Read(child, next) == TStep::Restart) return TStep::Restart;
    if (depth == 1) rootHeld = std::move(page);
    page = std::move(next);
  }
}

TStep TIndexWalk::CountLeavesBefore(const TPage& leaf, std::int32_t& before) {
  const std::uint32_t pages = FFile.GetNextPageNumber(FIndex);
  std::uint32_t steps = 0;
  for (std::uint32_t prior = leaf.Prior(); prior != 0;) {
    // More steps than the file has pages means that the prior links form a loop.
    if (++steps > pages) FPages.RaiseError(QUENTO_INDEXCORRUPT, true);
    TPageRef page(FPages, nullptr);
    if (Read(prior, page) == TStep::Restart) return TStep::Restart;
    before += page->Count();
    prior = page->Prior();
  }
  return TStep::Ok;
}

TStep TIndexWalk::First(TLeafPos& pos) {
  return Descend([](const TPage&, std::int32_t) { return 1; }, pos);
}

// The sequence number that comes back is also the number of keys in the index.
TStep TIndexWalk::Last(TLeafPos& pos) {
  return Descend([](const TPage& page, std::int32_t) { return page.Count(); }, pos);
}

TStep TIndexWalk::SeekFirst(const std::uint8_t* bound, std::size_t n, TLeafPos& pos) {
  return SeekFirstAt<true>(bound, n, pos);
}

// Sequence starts from 0 at the leaf's slot here, so it tells only distances from there and may
// even be negative.
TStep TIndexWalk::SeekFirstUncounted(const std::uint8_t* bound, std::size_t n, TLeafPos& pos) {
  return SeekFirstAt<false>(bound, n, pos);
}

// Finds the first key at or above the bound, None when all keys lie below it. In a leaf with keys
// 10, 20, 20, 30, bound 20 has one key below it and gives slot 2; bound 40 gives slot 5, one past
// the end, which is resolved by crossing to the next leaf.
template <bool Counted>
TStep TIndexWalk::SeekFirstAt(const std::uint8_t* bound, std::size_t n, TLeafPos& pos) {
  const TKeyProbe probe(FOrder, bound, n);
  const TStep step = Descend<Counted>(
      [&](const TPage& page, std::int32_t) {
        // An inner page is left through the last entry below the bound, not one equal to it, since
        // keys equal to the bound may already begin in that earlier child. With no entry below,
        // the first child is taken.
        const int below = page.LastBelow(probe);
        return page.IsLeaf() ? below + 1 : std::max(below, 1);
      },
      pos);
  if (step != TStep::Ok) return step;
  // Every key of the leaf lies below the bound: the answer opens the next leaf.
  if (pos.Slot > pos.Page->Count()) {
    // Slot and sequence both step back to the leaf's last key, so that Next crosses over and its
    // increment restores the number.
    pos.Slot = pos.Page->Count();
    --pos.Sequence;
    const TStep next = Next(pos);
    if (next != TStep::Ok) return next;
  }
  // Whatever slot the descent gave, Ok is returned only on a key that is not below the bound.
  while (FOrder.Compare(pos.Key(), bound, n) < 0) {
    const TStep next = Next(pos);
    if (next != TStep::Ok) return next;
  }
  return TStep::Ok;
}

// The mirror of SeekFirst: the last key at or below the bound, None when all keys lie above it.
// Among keys 10, 20, 20, 30, bound 20 gives slot 3; bound 5 gives slot 0, so the answer is sought
// in the prior leaf.
TStep TIndexWalk::SeekLast(const std::uint8_t* bound, std::size_t n, TLeafPos& pos) {
  const TKeyProbe probe(FOrder, bound, n);
  const TStep step = Descend(
      [&](const TPage& page, std::int32_t) {
        const int atMost = page.LastAtMost(probe);
        return page.IsLeaf() ? atMost : std::max(atMost, 1);
      },
      pos);
  if (step != TStep::Ok) return step;
  // Every key of the leaf lies above the bound: the answer closes the prior leaf.
  if (pos.Slot < 1) {
    pos.Slot = 1;
    ++pos.Sequence;
    const TStep prior = Prior(pos);
    if (prior != TStep::Ok) return prior;
  }
  while (FOrder.Compare(pos.Key(), bound, n) > 0) {
    const TStep prior = Prior(pos);
    if (prior != TStep::Ok) return prior;
  }
  return TStep::Ok;
}

// Finds a key by its number, None when it is below 1 or past the last key. Pos changes only on Ok,
// as both ways work on a position of their own.
TStep TIndexWalk::GoTo(std::int32_t sequence, TLeafPos& pos) {
  if (sequence < 1) return TStep::None;
  if (!FKeyCounts) {
    TLeafPos walk(FPages);
    const TStep first = First(walk);
    if (first != TStep::Ok) return first;
    std::int32_t before = 0;
    // With leaves of 10 keys, sequence 25 passes two leaves (Before becomes 20) and lands on slot
    // 5 of the third.
    while (sequence - before > walk.Page->Count()) {
      before += walk.Page->Count();
      // Standing on the last slot makes Next cross to the following leaf at once.
      walk.Slot = walk.Page->Count();
      walk.Sequence = before;
      const TStep next = Next(walk);
      if (next != TStep::Ok) return next;
    }
    walk.Slot = sequence - before;
    walk.Sequence = sequence;
    pos = std::move(walk);
    return TStep::Ok;
  }
  TLeafPos found(FPages);
  const TStep step = Descend(
      [sequence](const TPage& page, std::int32_t before) {
        std::int64_t remaining = static_cast<std::int64_t>(sequence) - before;
        if (page.IsLeaf()) {
          // A number past the leaf's end becomes Count + 1, which the check after the descent
          // turns into None.
          return remaining > page.Count() ? page.Count() + 1 : static_cast<int>(remaining);
        }
        // With entry counts 30, 50 and 20, sequence 45 leaves 15 after the first entry and so goes
        // into the second. The last entry is taken without looking at its count.
        for (int i = 1; i < page.Count(); ++i) {
          const std::int64_t count = page.GetEntryKeyCount(i);
          if (remaining <= count) return i;
          remaining -= count;
        }
        return page.Count();
      },
      found);
  if (step != TStep::Ok) return step;
  if (found.Slot < 1 || found.Slot > found.Page->Count()) return TStep::None;
  pos = std::move(found);
  return TStep::Ok;
}

// Returns to a position by page and slot without a descent. The sequence number is stored as
// given, not checked against the tree.
TStep TIndexWalk::At(std::uint32_t pageNo, int slot, std::int32_t sequence, TLeafPos& pos) {
  if (pageNo == 0 || pageNo >= FFile.GetNextPageNumber(FIndex)) return TStep::None;
  TPageRef page(FPages, nullptr);
  if (Read(pageNo, page) == TStep::Restart) return TStep::Restart;
  // A page number within range may still name an inner or a free page, or a leaf with fewer keys
  // than the slot asks for; each gives None and leaves Pos alone.
  if (!page->IsLeaf() || page->IsFree() || slot < 1 || slot > page->Count()) return TStep::None;
  pos.Page = std::move(page);
  pos.Slot = slot;
  pos.Sequence = sequence;
  return TStep::Ok;
}

bool TIndexWalk::StepInLeaf(TLeafPos& pos, int direction) {
  if (direction > 0 ? pos.Slot >= pos.Page->Count() : pos.Slot <= 1) return false;
  pos.Slot += direction;
  pos.Sequence += direction;
  return true;
}

// On None or Restart the position stays where it was, on the last key when the walk has run out.
TStep TIndexWalk::Next(TLeafPos& pos) {
  if (StepInLeaf(pos, 1)) return TStep::Ok;
  return Cross(pos, 1);
}

TStep TIndexWalk::Prior(TLeafPos& pos) {
  if (StepInLeaf(pos, -1)) return TStep::Ok;
  return Cross(pos, -1);
}

TStep TIndexWalk::Cross(TLeafPos& pos, int direction) {
  // A sound chain has no empty page between two leaves: the pages one step passes are distinct,
  // and no more than the file holds.
  const std::uint32_t held = FFile.GetNextPageNumber(FIndex) - 1;
  std::uint32_t from = pos.Page->PageNo();
  std::uint32_t link = direction > 0 ? pos.Page->Next() : pos.Page->Prior();
  for (std::uint32_t passed = 1; link != 0; ++passed) {
    if (passed > held) FPages.RaiseError(QUENTO_INDEXCORRUPT, true);
    TPageRef page(FPages, nullptr);
    if (Read(link, page) == TStep::Restart) return TStep::Restart;
    if (page->Count() > 0) {
      // The check needs the leaf being left, so it comes before Pos takes the new page. The
      // sequence is widened first so that adding the direction cannot overflow.
      CheckCrossing(*pos.Page, *page, from, direction, std::int64_t{pos.Sequence} + direction);
      // The slot is read from the page before the move empties its reference.
      pos.Slot = direction > 0 ? 1 : page->Count();
      pos.Page = std::move(page);
      pos.Sequence += direction;
      return TStep::Ok;
    }
    from = link;
    link = direction > 0 ? page->Next() : page->Prior();
  }
  return TStep::None;
}

void TIndexWalk::CheckCrossing(const TPage& left, const TPage& reached, std::uint32_t from,
                               int direction, std::int64_t sequence) {
  // Multiplying by the direction makes progress positive both ways: forward the first key must
  // rise, backward it must fall. A strict change settles the matter; equal first keys, as when
  // duplicates fill several leaves, need the tests below.
  const int order = FTreeOrder->Compare(reached.Key(1), left.Key(1), FKeyLength) * direction;
  if (order > 0) return;
  // Equal first keys: a sound chain leads to another leaf that links back, and numbers its keys
  // within what the file's pages hold (twice that for a number kept from before other
  // processes' changes), however the walk or the cursor came there.
  const std::uint32_t back = direction > 0 ? reached.Prior() : reached.Next();
  const std::int64_t most = 2 * kMostLeafEntries * FFile.GetNextPageNumber(FIndex);
  // The lower limit is there because an uncounted position walked backward has negative numbers.
  if (order < 0 || &reached == &left || back != from || sequence > most || sequence < -most) {
    FPages.RaiseError(QUENTO_INDEXCORRUPT, true);
  }
}

void TIndexWalk::Copy(const TLeafPos& from, TLeafPos& to) {
  // The page gets a pin of its own for To before To lets go of its old page, so the two positions
  // can then move independently.
  from.Page->Pin();
  to.Page = TPageRef(FPages, from.Page.Get());
  to.Slot = from.Slot;
  to.Sequence = from.Sequence;
}

}  // namespace engine
