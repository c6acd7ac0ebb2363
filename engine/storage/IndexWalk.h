// Walking one index's B-tree for a reader: descents to the first key not below a key prefix, the
// last key not above one, the first or last key, or the key of a sequence number, and steps from
// key to key across the leaf chain. The cursor's navigation, its ranges and its record bitmaps are
// built on these.
//
// Bounds: a bound is a key and a compared length N; a key K lies at or above the bound when the
// index's key order gives Compare(K, bound, N) >= 0. Only the first N bytes count, so a bound
// names every key that shares its first N bytes, in any language and for descending indexes
// alike, and N = 0 is no bound at all (every key compares equal to it).
//
// Sequence numbers: the key at sequence number s has s - 1 keys before it in the whole index.
// They come from the interior entries' key counts; in an index that keeps no counts (the
// full-text index, or one with the no-counts option) the leaves before a descent's leaf are
// counted instead, which reads them.
//
// Damaged files: no walk runs forever over page links that form a cycle. A descent deeper than
// 64 levels or through an empty page raises 8965. A step from one leaf to the next (prior) one
// holds the chain's order: the first key of the leaf reached is not below (not above) the first
// key of the leaf left, so a link back to a leaf already passed meets a lower first key and
// raises 8965 at once. Where the two first keys are equal (only an index that holds equal keys
// has such leaves) the leaf reached must be another one that links back to the page the step
// came from, and the sequence number the step gives must lie within twice the keys the file's
// pages can hold: a ring of leaves that all begin with one key and link to each other both ways
// is passed a bounded number of times, by one walk or by a cursor that steps a key at a time
// (its sequence number goes on from step to step). A step passes at most as many empty pages as
// the file holds.
//
// Restarts: a page read that finds another process's change (the reader lock showed moved
// headers) reports TStep::Restart; the caller starts its whole work again from the root. Every
// page a position holds is pinned until the position lets it go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/storage/BTree.h"
#include "engine/storage/IndexFile.h"

namespace engine {

class TDataCursor;

// What a descent or a step gives.
enum class TStep {
  Ok,       // the position stands on a key
  None,     // there is no such key; the position is unchanged
  Restart,  // a page read asked to start again from the root
};

// A position on a leaf: the pinned page, the 1-based slot and the sequence number of its key.
struct TLeafPos {
  explicit TLeafPos(TIndexPageAccess& pages) : Page(pages, nullptr) {}

  bool Valid() const { return Page.Get() != nullptr; }
  const std::uint8_t* Key() const { return Page->Key(Slot); }
  std::uint32_t Record() const { return Page->GetEntryValue(Slot); }

  TPageRef Page;
  int Slot = 0;
  std::int32_t Sequence = 0;
};

// One index of a table's index file as one reader walks it. Borrows the file, the cursor (the
// reader whose read lock page reads take; may be null) and the key order for its lifetime.
class TIndexWalk {
 public:
  TIndexWalk(TIndexFile& file, TDataCursor* cursor, std::uint8_t index,
             const TIndexKeyOrder& order);
  TIndexWalk(const TIndexWalk&) = delete;
  TIndexWalk& operator=(const TIndexWalk&) = delete;

  TIndexPageAccess& Pages() { return FPages; }
  std::uint16_t KeyLength() const { return FKeyLength; }
  bool KeepsCounts() const { return FKeyCounts; }
  // Compare of the index's key order over N bytes.
  int Compare(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) const {
    return FOrder.Compare(a, b, n);
  }

  // The first / last key of the index (None when it is empty).
  TStep First(TLeafPos& pos);
  TStep Last(TLeafPos& pos);
  // The first key not below Bound over N bytes / the last key not above it.
  TStep SeekFirst(const std::uint8_t* bound, std::size_t n, TLeafPos& pos);
  TStep SeekLast(const std::uint8_t* bound, std::size_t n, TLeafPos& pos);
  // As SeekFirst, for a caller that does not use the position's sequence number: the descent
  // counts no keys before it (nor reads the leaves before it in an index without key counts),
  // and Pos.Sequence is 0 (steps from there move it as usual).
  TStep SeekFirstUncounted(const std::uint8_t* bound, std::size_t n, TLeafPos& pos);
  // The key with sequence number Sequence (None when the index holds fewer keys).
  TStep GoTo(std::int32_t sequence, TLeafPos& pos);
  // Slot Slot of leaf PageNo, with Sequence as given; None when that page is no leaf of this
  // index or holds no such slot (the caller then finds its key again).
  TStep At(std::uint32_t pageNo, int slot, std::int32_t sequence, TLeafPos& pos);
  // One key forward (Direction +1) or back (-1) on Pos's own leaf, without reading a page;
  // false, with Pos unchanged, when Pos stands on the leaf's last / first key.
  static bool StepInLeaf(TLeafPos& pos, int direction);
  // One key forward / back, across leaves; None at the end / the beginning of the index.
  TStep Next(TLeafPos& pos);
  TStep Prior(TLeafPos& pos);
  // A second position on the same key (the page pinned once more).
  void Copy(const TLeafPos& from, TLeafPos& to);

 private:
  TIndexWalk(TIndexFile& file, TDataCursor* cursor, std::uint8_t index, const TIndexKeyOrder& order,
             const TPageFormat& format);
  // Inlined into every descent step: most pages come from the cache in a few instructions.
  [[gnu::always_inline]] TStep Read(std::uint32_t pageNo, TPageRef& page) {
    TPage* raw = nullptr;
    if (!FPages.GetPage(pageNo, raw)) return TStep::Restart;
    page = TPageRef(FPages, raw);
    return TStep::Ok;
  }
  // Descends from the root choosing an entry in every page by Choose(page, keys before it); at
  // the leaf the choice (0 .. count + 1) becomes the slot, and the sequence number of that slot.
  // Without Counted the keys before are not counted: Choose is given 0 and the sequence is 0.
  template <bool Counted = true, class Choose>
  TStep Descend(Choose choose, TLeafPos& pos);
  template <bool Counted>
  TStep SeekFirstAt(const std::uint8_t* bound, std::size_t n, TLeafPos& pos);
  // Adds to Before the keys of the leaves before Leaf (indexes without key counts).
  TStep CountLeavesBefore(const TPage& leaf, std::int32_t& before);
  // Next and Prior past the end of Pos's leaf: along the links in Direction to the next leaf
  // with keys, checked against the leaf left (CheckCrossing).
  TStep Cross(TLeafPos& pos, int direction);
  // 8965 unless Reached, come to from page From in Direction with the position's sequence number
  // becoming Sequence, continues the chain's order after Left (see the file's head).
  void CheckCrossing(const TPage& left, const TPage& reached, std::uint32_t from, int direction,
                     std::int64_t sequence);

  TIndexPages FPages;
  TIndexFile& FFile;
  std::uint8_t FIndex;
  const TIndexKeyOrder& FOrder;
  // The order the tree keeps its keys in, which the crossings check: FOrder, or the full-text
  // index's own order when FOrder is its lookup order (kept in FTextOrder).
  std::optional<TIndexKeyOrder> FTextOrder;
  const TIndexKeyOrder* FTreeOrder;
  std::uint16_t FKeyLength;
  bool FKeyCounts;
};

}  // namespace engine
