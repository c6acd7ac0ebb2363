// B-tree maintenance: inserting and removing keys in one index's B+-tree, with page splits,
// redistribution and merging, root growth and collapse, and exact subtree key counts.
//
// Tree shape: an empty index has root page 0; a one-page tree is a root leaf (type 3); a taller
// one has a root interior page (type 0), interior pages (type 1) and leaves (type 2). Every page
// links to its prior and next page on its level. Leaf entries are the keys in ascending order
// with their record numbers; an interior entry holds the first key of its child, the child's
// page number and (unless the index keeps no counts) the number of leaf keys below the child.
// So interior keys always equal the first key of their child, and the counts give each key a
// sequence number.
//
// Pages of fixed entry size (interior pages, uncompressed leaves) that drop below half their
// capacity merge with a sibling of the same parent, or take entries from it. Compressed leaves
// are never merged or balanced: a split shares their entries by packed size, and an empty one is
// unlinked and freed.
//
// The tree reaches its pages only through TIndexPageAccess, which the cursor provides over the
// table's index file, and keeps its descent in the cursor's TIndexPath. Insertions and removals
// run under the table's write lock, so no page read asks them to restart; every page they touch
// is pinned while used and released on every exit path (TPageRef).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/storage/IndexKey.h"
#include "engine/storage/IndexPage.h"

namespace engine {

// The descent a cursor keeps while it works on a tree: for each depth d (1 the root .. 64) the
// page number of the parent of the page reached at depth d (0 for the root) and the position
// chosen in that page.
struct TIndexPath {
  int Depth = 1;
  std::array<std::uint32_t, kMaxIndexDepth> Parents{};
  std::array<int, kMaxIndexDepth> Positions{};

  // Depth 1 with the root's slots zero: a descent from the root starts. A deeper slot is
  // written when the descent reaches its depth, before anything reads it.
  void Clear() {
    Depth = 1;
    Parents[0] = 0;
    Positions[0] = 0;
  }
  std::uint32_t& Parent() { return Parents[Depth - 1]; }
  int& Position() { return Positions[Depth - 1]; }
  // One level deeper; false (nothing changed) at depth 64.
  bool Down() {
    if (Depth >= kMaxIndexDepth) return false;
    ++Depth;
    return true;
  }
  // One level up, never above the root.
  void Up() {
    if (Depth > 1) --Depth;
  }
};

// Where an insertion left its entry: the leaf page, the 1-based slot and the key's sequence number
// (from the interior key counts, so only meaningful in an index that keeps them). First: the key
// before the entry in the index compares below it, so the entry is the first of the keys equal
// to it, the one a search for the key reaches. Page 0: nothing inserted.
struct TInsertedPlace {
  std::uint32_t Page = 0;
  int Slot = 0;
  std::int32_t Sequence = 0;
  bool First = false;
};

// The pages of one index as a cursor reaches them.
class TIndexPageAccess {
 public:
  virtual ~TIndexPageAccess() = default;
  // Page PageNo of the index, pinned. False, with no page, when taking the read lock before
  // the read showed that another process changed the table: the caller starts again from the
  // root. Raises 8965 for page 0 or a page that does not decode.
  virtual bool GetPage(std::uint32_t pageNo, TPage*& page) = 0;
  // Unpins a page got from this object.
  virtual void ReleasePage(TPage* page) = 0;
  // A cleared, pinned page of the index: the head of its free chain, or a new page at the end
  // of the file.
  virtual TPage* AllocatePage() = 0;
  // Makes Page (emptied or unlinked by the caller, still pinned by it) the head of the index's
  // free chain; it is written as a free page.
  virtual void FreePage(TPage* page) = 0;
  virtual std::uint32_t GetRootPage() = 0;
  virtual void SetRootPage(std::uint32_t pageNo) = 0;
  // One more than the highest page number of the file that holds the index's pages: a walk
  // over distinct pages passes fewer.
  virtual std::uint32_t GetNextPageNumber() = 0;
  // Raises Code with the table as context, and with the index's name when WithIndex.
  [[noreturn]] virtual void RaiseError(std::uint16_t code, bool withIndex) = 0;
};

// A pin on a page, released when the reference goes.
class TPageRef {
 public:
  TPageRef(TIndexPageAccess& pages, TPage* page) : FPages(&pages), FPage(page) {}
  TPageRef(TPageRef&& other) noexcept
      : FPages(other.FPages), FPage(std::exchange(other.FPage, nullptr)) {}
  TPageRef& operator=(TPageRef&& other) noexcept {
    if (this != &other) {
      Release();
      FPages = other.FPages;
      FPage = std::exchange(other.FPage, nullptr);
    }
    return *this;
  }
  TPageRef(const TPageRef&) = delete;
  TPageRef& operator=(const TPageRef&) = delete;
  ~TPageRef() { Release(); }

  TPage* operator->() const { return FPage; }
  TPage& operator*() const { return *FPage; }
  TPage* Get() const { return FPage; }
  void Release() {
    if (FPage != nullptr) FPages->ReleasePage(std::exchange(FPage, nullptr));
  }

 private:
  TIndexPageAccess* FPages;
  TPage* FPage;
};

// One index's tree as one cursor works on it. Borrows the page access, the key order and the
// path for its own lifetime; keys are whole keys of the index's key length.
class TIndexTree {
 public:
  TIndexTree(TIndexPageAccess& pages, const TIndexKeyOrder& order, TIndexPath& path)
      : FPages(pages), FOrder(order), FPath(path) {}

  // Whether Key is in the tree (false for an empty index); starts again from the root when a
  // page read asks for it.
  bool FindKey(const std::uint8_t* key);
  // Inserts Key with RecordNo. 9479 when the file is full. Place, when given, receives where
  // the entry ended, after any split.
  void InsertKey(const std::uint8_t* key, std::uint32_t recordNo, TInsertedPlace* place = nullptr);
  // Inserts Key with RecordNo unless the tree holds Key already: false then, with nothing
  // changed. One descent serves the check and the insertion. Place as for InsertKey.
  bool InsertNewKey(const std::uint8_t* key, std::uint32_t recordNo,
                    TInsertedPlace* place = nullptr);
  // Whether Key is new to the tree, by the descent InsertNewKey takes, changing nothing. When
  // new, Bound receives the lowest key of the tree above Key (Bounded false: none, or the tree
  // is empty); a key of the tree may be at it but none lies between Key and it.
  bool ProbeNewKey(const std::uint8_t* key, std::uint8_t* bound, bool& bounded);
  // Removes Key; 8965 (with the index name) when it is not in the tree. One descent serves
  // the check and the removal.
  void DeleteKey(const std::uint8_t* key);
  // Where equal keys occur (index 31): removes the entry of Key that holds RecordNo. The last of
  // the equal keys goes, and the entry of RecordNo takes its record number; the entries are
  // walked back from the last across leaves. 8965 (with the index name) when there is none, or
  // when a leaf the walk reaches does not link back to the one it left or the walk passes more
  // leaves than the file holds pages.
  void DeleteKeyOf(const std::uint8_t* key, std::uint32_t recordNo);
  // Inserts Count keys (KeyLength bytes each, Stride bytes apart) with their record numbers,
  // leaving the tree as that many InsertKey calls in that order would. While the keys ascend
  // within one leaf, a key takes no descent of its own: it is placed by a search of that leaf
  // (none when it falls right after the one before) and counted in the interior pages the run
  // holds; keys that fall together between two entries go in at once while the leaf has room.
  void InsertKeys(const std::uint8_t* keys, std::size_t stride, const std::uint32_t* recordNos,
                  std::size_t count);
  // Where equal keys occur (index 31): removes the entries of Count keys (ascending, KeyLength
  // bytes each, Stride bytes apart) holding the record numbers given with them. Entries that lie
  // one after the other in a leaf go with one descent; a key met again, or whose entry is not
  // the last of its equal keys, goes through DeleteKeyOf. 8965 (with the index name) for a
  // missing entry.
  void DeleteKeysOf(const std::uint8_t* keys, std::size_t stride, const std::uint32_t* recordNos,
                    std::size_t count);
  // Removes OldKey (8965 when missing) and inserts NewKey with RecordNo.
  void ReplaceKey(const std::uint8_t* oldKey, const std::uint8_t* newKey, std::uint32_t recordNo);
  // Frees every page of the subtree below PageNo, children before their parent. 8965 (with the
  // index name) for a page met a second time, which a sound tree never names twice: one already
  // freed (free, or empty as the file keeps a free page) or one still above (deeper than 64
  // levels). No page is freed twice, whatever the damage.
  void FreeTree(std::uint32_t pageNo);

 private:
  class TPinnedPath;

  // Page PageNo, pinned; a read that asks for a restart is 8965 here (the write lock is held).
  TPageRef Read(std::uint32_t pageNo);
  // Where Key goes in Page on the way down (a page without entries is 8965).
  int DescentPosition(const TPage& page, const std::uint8_t* key);
  // Whether the leaf entry at Position (from DescentPosition) holds Key itself.
  bool LeafHoldsKey(const TPage& leaf, int position, const std::uint8_t* key) const {
    return position >= 1 && FOrder.Compare(leaf.Key(position), key, leaf.KeyLength()) == 0;
  }
  // The descent of a removal to the last entry of Key (8965 with the index name when Key is
  // missing): the leaf, the path positions set, the interior pages held in Interior with their
  // key counts unchanged.
  TPageRef DescendToDelete(const std::uint8_t* key, TPinnedPath& interior);
  // After DescendToDelete: one key fewer below each held interior page, which are released;
  // the path's entry of Leaf is removed.
  void DeleteDescended(TPage& leaf, TPinnedPath& interior);
  TPageRef Allocate();
  // Inserts Key into Leaf after the path position, Before keys preceding the leaf; fills
  // Place (when given) with where the entry ends.
  void InsertIntoLeaf(TPage& leaf, const std::uint8_t* key, std::uint32_t recordNo,
                      std::int32_t before, TInsertedPlace* place);
  // Inserts Key after the path position of Page's depth; splits Page when it overflows and
  // inserts the new page into the parent, up to a new root.
  void InsertEntry(TPage& page, const std::uint8_t* key, std::uint32_t keyCount,
                   std::uint32_t value);
  // Removes the entry at the path position of Page's depth and restores the tree's shape.
  void DeleteEntry(TPage& page) { DeleteEntries(page, 1); }
  // The same for Count entries from the path position on.
  void DeleteEntries(TPage& page, int count);
  // When entry Position of Page is its first, copies its key into the parent's entry, and on
  // up while that entry is the parent's first.
  void UpdateParentKey(const TPage& page, int position);
  // Moves the last half of Page's entries into Fresh, linked after Page.
  void Split(TPage& page, TPage& fresh);
  // A fixed-size page below half its capacity, with a parent: merge or balance with a sibling.
  void Rebalance(TPage& page);
  // Links Page's prior and next siblings to each other (Page leaves its level).
  void Unlink(TPage& page);
  // The root at the path's depth 1 with a single child: the child becomes the root.
  void CollapseRoot(TPage& root);
  void FreeTreeAt(std::uint32_t pageNo, int depth);

  TIndexPageAccess& FPages;
  const TIndexKeyOrder& FOrder;
  TIndexPath& FPath;
};

}  // namespace engine
