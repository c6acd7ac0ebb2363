// B-tree maintenance: insertion with splits, removal with merges and balancing.
#include "engine/storage/BTree.h"

#include <algorithm>
#include <cstring>

#include "engine/base/EngineError.h"

namespace engine {

namespace {

// Restores the path's depth when an operation on a parent returns.
class TDepthGuard {
 public:
  explicit TDepthGuard(TIndexPath& path) : FPath(path), FDepth(path.Depth) {}
  ~TDepthGuard() { FPath.Depth = FDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;

 private:
  TIndexPath& FPath;
  int FDepth;
};

}  // namespace

// The interior pages of one descent (depth 1 first), pinned until the leaf decides what the
// descent changes in them.
class TIndexTree::TPinnedPath {
 public:
  explicit TPinnedPath(TIndexPageAccess& pages) : FPages(pages) {}
  ~TPinnedPath() { Release(); }
  TPinnedPath(const TPinnedPath&) = delete;
  TPinnedPath& operator=(const TPinnedPath&) = delete;

  // Pins Page once more, for as long as the path holds it.
  void Hold(TPage& page) {
    page.Pin();
    FHeld[FCount++] = &page;
  }
  // Adds Delta to the key count of the path's entry in each held page.
  void AddKeyCounts(const TIndexPath& path, int delta) {
    for (int i = 0; i < FCount; ++i) {
      const int chosen = path.Positions[i];
      FHeld[i]->SetEntryKeyCount(chosen, FHeld[i]->GetEntryKeyCount(chosen) + delta);
    }
  }
  void Release() {
    for (; FCount > 0; --FCount) FPages.ReleasePage(FHeld[FCount - 1]);
  }

 private:
  TIndexPageAccess& FPages;
  // Only the first FCount are read: the rest need no clearing at every descent.
  std::array<TPage*, kMaxIndexDepth> FHeld;
  int FCount = 0;
};

TPageRef TIndexTree::Read(std::uint32_t pageNo) {
  TPage* page = nullptr;
  if (!FPages.GetPage(pageNo, page)) FPages.RaiseError(QUENTO_INDEXCORRUPT, false);
  return TPageRef(FPages, page);
}

int TIndexTree::DescentPosition(const TPage& page, const std::uint8_t* key) {
  if (page.Count() == 0) FPages.RaiseError(QUENTO_INDEXCORRUPT, false);
  return page.FindInsertPosition(FOrder, key);
}

TPageRef TIndexTree::Allocate() {
  return TPageRef(FPages, FPages.AllocatePage());
}

bool TIndexTree::FindKey(const std::uint8_t* key) {
  for (;;) {
    const std::uint32_t root = FPages.GetRootPage();
    if (root == 0) return false;
    TPage* raw = nullptr;
    if (!FPages.GetPage(root, raw)) continue;
    TPageRef page(FPages, raw);
    bool restart = false;
    for (int depth = 1; !restart; ++depth) {
      if (page->Count() == 0 || depth > kMaxIndexDepth) {
        FPages.RaiseError(QUENTO_INDEXCORRUPT, false);
      }
      bool found = false;
      const int position = page->FindKey(FOrder, key, found);
      if (page->IsLeaf()) return found;
      const std::uint32_t child = page->GetEntryValue(position);
      page.Release();
      if (!FPages.GetPage(child, raw)) {
        restart = true;
      } else {
        page = TPageRef(FPages, raw);
      }
    }
  }
}

void TIndexTree::InsertKey(const std::uint8_t* key, std::uint32_t recordNo, TInsertedPlace* place) {
  const std::uint32_t root = FPages.GetRootPage();
  if (root == 0) {
    TPageRef page = Allocate();
    page->SetType(ptRootLeaf);
    page->SetEntryValue(page->InsertKeyAt(key, 0), recordNo);
    FPages.SetRootPage(page->PageNo());
    if (place != nullptr) *place = {page->PageNo(), 1, 1, true};
    return;
  }
  FPath.Clear();
  TPageRef page = Read(root);
  std::int32_t before = 0;
  for (;;) {
    const int position = DescentPosition(*page, key);
    if (page->IsLeaf()) {
      FPath.Position() = position;
      break;
    }
    const int chosen = std::max(position, 1);
    FPath.Position() = chosen;
    // Only a caller that asks where the key lands needs the keys before it.
    if (place != nullptr) before += static_cast<std::int32_t>(page->GetKeysBefore(chosen));
    page->SetEntryKeyCount(chosen, page->GetEntryKeyCount(chosen) + 1);
    const std::uint32_t child = page->GetEntryValue(chosen);
    if (!FPath.Down()) FPages.RaiseError(QUENTO_INDEXCORRUPT, false);
    FPath.Parent() = page->PageNo();
    page.Release();
    page = Read(child);
  }
  InsertIntoLeaf(*page, key, recordNo, before, place);
}

bool TIndexTree::InsertNewKey(const std::uint8_t* key, std::uint32_t recordNo,
                              TInsertedPlace* place) {
  const std::uint32_t root = FPages.GetRootPage();
  if (root == 0) {
    InsertKey(key, recordNo, place);
    return true;
  }
  // The interior pages of the descent stay pinned until the leaf shows the key is new; only
  // then do their key counts grow.
  TPinnedPath interior(FPages);
  FPath.Clear();
  TPageRef page = Read(root);
  std::int32_t before = 0;
  for (;;) {
    const int position = DescentPosition(*page, key);
    if (page->IsLeaf()) {
      if (LeafHoldsKey(*page, position, key)) return false;
      FPath.Position() = position;
      break;
    }
    const int chosen = std::max(position, 1);
    FPath.Position() = chosen;
    // Only a caller that asks where the key lands needs the keys before it.
    if (place != nullptr) before += static_cast<std::int32_t>(page->GetKeysBefore(chosen));
    const std::uint32_t child = page->GetEntryValue(chosen);
    if (!FPath.Down()) FPages.RaiseError(QUENTO_INDEXCORRUPT, false);
    FPath.Parent() = page->PageNo();
    interior.Hold(*page);
    page = Read(child);
  }
  interior.AddKeyCounts(FPath, 1);
  InsertIntoLeaf(*page, key, recordNo, before, place);
  return true;
}

bool TIndexTree::ProbeNewKey(const std::uint8_t* key, std::uint8_t* bound, bool& bounded) {
  bounded = false;
  const std::uint32_t root = FPages.GetRootPage();
  if (root == 0) return true;
  FPath.Clear();
  TPageRef page = Read(root);
  // The lowest key after the chosen entry of any level: where the keys after the leaf begin.
  const auto bind = [&](int next) {
    if (next > page->Count()) return;
    if (!bounded || FOrder.Compare(page->Key(next), bound, page->KeyLength()) < 0) {
      std::memcpy(bound, page->Key(next), page->KeyLength());
      bounded = true;
    }
  };
  for (;;) {
    const int position = DescentPosition(*page, key);
    if (page->IsLeaf()) {
      if (LeafHoldsKey(*page, position, key)) return false;
      bind(position + 1);
      return true;
    }
    const int chosen = std::max(position, 1);
    bind(chosen + 1);
    const std::uint32_t child = page->GetEntryValue(chosen);
    if (!FPath.Down()) FPages.RaiseError(QUENTO_INDEXCORRUPT, false);
    FPath.Parent() = page->PageNo();
    page = Read(child);
  }
}

void TIndexTree::InsertIntoLeaf(TPage& leaf, const std::uint8_t* key, std::uint32_t recordNo,
                                std::int32_t before, TInsertedPlace* place) {
  if (place == nullptr) return InsertEntry(leaf, key, 0, recordNo);
  // A key before the leaf's first one may lie on the prior leaf: unknown, so not First.
  const int after = FPath.Position();
  const bool first =
      after >= 1 ? FOrder.Compare(leaf.Key(after), key, leaf.KeyLength()) < 0 : leaf.Prior() == 0;
  InsertEntry(leaf, key, 0, recordNo);
  // A split keeps the first entries in Leaf and moves the rest to the page linked after it.
  int slot = after + 1;
  std::uint32_t pageNo = leaf.PageNo();
  if (slot > leaf.Count()) {
    slot -= leaf.Count();
    pageNo = leaf.Next();
  }
  *place = {pageNo, slot, before + after + 1, first};
}

void TIndexTree::InsertEntry(TPage& page, const std::uint8_t* key, std::uint32_t keyCount,
                             std::uint32_t value) {
  const int position = page.InsertKeyAt(key, FPath.Position());
  FPath.Position() = position;
  page.SetEntryValue(position, value);
  page.SetEntryKeyCount(position, keyCount);
  UpdateParentKey(page, position);
  if (!page.IsOverfull()) return;

  const bool wasRoot = page.IsRoot();
  TPageRef fresh = Allocate();
  Split(page, *fresh);
  if (wasRoot) {
    if (FPath.Depth != 1) FPages.RaiseError(QUENTO_TABLEFULL, false);
    TPageRef root = Allocate();
    root->SetType(ptRootInterior);
    root->InsertKeyAt(page.Key(1), 0);
    root->SetEntryValue(1, page.PageNo());
    root->SetEntryKeyCount(1, page.GetTotalKeyCount());
    root->InsertKeyAt(fresh->Key(1), 1);
    root->SetEntryValue(2, fresh->PageNo());
    root->SetEntryKeyCount(2, fresh->GetTotalKeyCount());
    FPages.SetRootPage(root->PageNo());
    return;
  }
  const std::uint32_t parentNo = FPath.Parent();
  if (parentNo == 0) FPages.RaiseError(QUENTO_INDEXCORRUPT, false);
  TPageRef parent = Read(parentNo);
  TDepthGuard guard(FPath);
  FPath.Up();
  parent->SetEntryKeyCount(FPath.Position(), page.GetTotalKeyCount());
  InsertEntry(*parent, fresh->Key(1), fresh->GetTotalKeyCount(), fresh->PageNo());
}

void TIndexTree::Split(TPage& page, TPage& fresh) {
  const int count = page.Count();
  const int moved = count / 2;
  const std::uint8_t type = page.IsLeaf() ? ptLeaf : ptInterior;
  page.SetType(type);
  fresh.SetType(type);
  page.MoveEntries(fresh, count - moved + 1, moved, 1);
  fresh.SetPrior(page.PageNo());
  fresh.SetNext(page.Next());
  if (page.Next() != 0) {
    TPageRef next = Read(page.Next());
    next->SetPrior(fresh.PageNo());
    next->MarkDirty();
  }
  page.SetNext(fresh.PageNo());
  page.MarkDirty();
  fresh.MarkDirty();
  if (!page.IsCompressedLeaf()) {
    page.FitBuffer();
    return;
  }
  while (page.PackedSize() > kPageBodySize && page.Count() > 1) {
    page.MoveEntries(fresh, page.Count(), 1, 1);
  }
  while (fresh.PackedSize() > kPageBodySize && fresh.Count() > 1) {
    fresh.MoveEntries(page, 1, 1, page.Count() + 1);
  }
  if (page.IsOverfull() || fresh.IsOverfull()) FPages.RaiseError(QUENTO_INDEXCORRUPT, false);
}

void TIndexTree::UpdateParentKey(const TPage& page, int position) {
  if (position != 1 || FPath.Parent() == 0) return;
  TKeyBuffer key;
  std::memcpy(key.data(), page.Key(1), page.KeyLength());
  TDepthGuard guard(FPath);
  while (FPath.Parent() != 0) {
    TPageRef parent = Read(FPath.Parent());
    FPath.Up();
    const int entry = std::max(FPath.Position(), 1);
    if (entry > parent->Count()) FPages.RaiseError(QUENTO_INDEXCORRUPT, false);
    parent->SetEntryKey(entry, key.data());
    if (entry != 1) break;
  }
}

TPageRef TIndexTree::DescendToDelete(const std::uint8_t* key, TPinnedPath& interior) {
  const std::uint32_t root = FPages.GetRootPage();
  if (root == 0) FPages.RaiseError(QUENTO_INDEXCORRUPT, true);
  FPath.Clear();
  TPageRef page = Read(root);
  for (;;) {
    if (page->Count() == 0) FPages.RaiseError(QUENTO_INDEXCORRUPT, false);
    bool found = false;
    const int position = page->FindKey(FOrder, key, found);
    FPath.Position() = position;
    if (page->IsLeaf()) {
      if (!found) FPages.RaiseError(QUENTO_INDEXCORRUPT, true);
      return page;
    }
    const std::uint32_t child = page->GetEntryValue(position);
    if (!FPath.Down()) FPages.RaiseError(QUENTO_INDEXCORRUPT, false);
    FPath.Parent() = page->PageNo();
    interior.Hold(*page);
    page = Read(child);
  }
}

void TIndexTree::DeleteDescended(TPage& leaf, TPinnedPath& interior) {
  interior.AddKeyCounts(FPath, -1);
  interior.Release();
  DeleteEntry(leaf);
}

void TIndexTree::DeleteKey(const std::uint8_t* key) {
  TPinnedPath interior(FPages);
  TPageRef leaf = DescendToDelete(key, interior);
  DeleteDescended(*leaf, interior);
}

void TIndexTree::DeleteKeyOf(const std::uint8_t* key, std::uint32_t recordNo) {
  TPinnedPath interior(FPages);
  TPageRef leaf = DescendToDelete(key, interior);
  const std::uint32_t last = leaf->GetEntryValue(FPath.Position());
  if (recordNo != last) {
    TPage* page = leaf.Get();
    TPageRef prior(FPages, nullptr);
    int position = FPath.Position();
    // The leaves of equal keys lie one after the other, each linked both ways: a walk back over
    // them passes each once.
    const std::uint32_t held = FPages.GetNextPageNumber() - 1;
    std::uint32_t passed = 0;
    while (page->GetEntryValue(position) != recordNo) {
      if (--position < 1) {
        const std::uint32_t left = page->PageNo();
        if (page->Prior() == 0 || ++passed > held) FPages.RaiseError(QUENTO_INDEXCORRUPT, true);
        prior = Read(page->Prior());
        page = prior.Get();
        position = page->Count();
        if (position < 1 || page->Next() != left) FPages.RaiseError(QUENTO_INDEXCORRUPT, true);
      }
      if (FOrder.Compare(page->Key(position), key, page->KeyLength()) != 0) {
        FPages.RaiseError(QUENTO_INDEXCORRUPT, true);
      }
    }
    page->SetEntryValue(position, last);
    page->MarkDirty();
  }
  DeleteDescended(*leaf, interior);
}

void TIndexTree::InsertKeys(const std::uint8_t* keys, std::size_t stride,
                            const std::uint32_t* recordNos, std::size_t count) {
  std::size_t i = 0;
  TKeyBuffer bound;
  while (i < count) {
    const std::uint8_t* key = keys + i * stride;
    const std::uint32_t root = FPages.GetRootPage();
    if (root == 0) {
      InsertKey(key, recordNos[i++]);
      continue;
    }
    // The descent InsertKey takes, its interior pages held for the keys that follow. Bound: the
    // lowest key after the chosen entry of any level, where the next leaf's keys begin.
    TPinnedPath interior(FPages);
    FPath.Clear();
    TPageRef leaf = Read(root);
    bool bounded = false;
    for (;;) {
      const int position = DescentPosition(*leaf, key);
      if (leaf->IsLeaf()) {
        FPath.Position() = position;
        break;
      }
      const int chosen = std::max(position, 1);
      FPath.Position() = chosen;
      if (chosen < leaf->Count() && (!bounded || FOrder.Compare(leaf->Key(chosen + 1), bound.data(),
                                                                leaf->KeyLength()) < 0)) {
        std::memcpy(bound.data(), leaf->Key(chosen + 1), leaf->KeyLength());
        bounded = true;
      }
      const std::uint32_t child = leaf->GetEntryValue(chosen);
      if (!FPath.Down()) FPages.RaiseError(QUENTO_INDEXCORRUPT, false);
      FPath.Parent() = leaf->PageNo();
      interior.Hold(*leaf);
      leaf = Read(child);
    }
    const std::size_t length = leaf->KeyLength();
    // A key not below the one just inserted and below Bound lies in this leaf, where its own
    // descent would put it: each level's chosen entry is not above it, and the entry after the
    // chosen one (Bound or above) is. Its place is the last entry not above it, found in the
    // leaf alone (right after the key before when no entry lies between them).
    const auto place = [&](const std::uint8_t* next, int after) {
      if (FOrder.Compare(next, leaf->Key(after), length) < 0 ||
          (bounded && FOrder.Compare(next, bound.data(), length) >= 0)) {
        return -1;
      }
      if (after == leaf->Count() || FOrder.Compare(leaf->Key(after + 1), next, length) > 0) {
        return after;
      }
      return leaf->FindInsertPosition(FOrder, next);
    };
    for (;;) {
      interior.AddKeyCounts(FPath, 1);
      const int before = leaf->Count();
      InsertEntry(*leaf, key, 0, recordNos[i++]);
      // A split changed the path: the next key descends again.
      if (i == count || leaf->Count() != before + 1) break;
      const int after = FPath.Position();
      // The keys that follow and fit in an uncompressed leaf without splitting it go in
      // together, between this key and the entry after it: the leaf as their inserts one by
      // one would leave it.
      std::size_t group = 0;
      const int room = leaf->IsCompressedLeaf() ? 0 : leaf->GetMaxEntries() - leaf->Count();
      const std::uint8_t* prior = leaf->Key(after);
      while (i + group < count && static_cast<int>(group) < room) {
        const std::uint8_t* next = keys + (i + group) * stride;
        if (FOrder.Compare(next, prior, length) < 0 ||
            (after < leaf->Count() && FOrder.Compare(leaf->Key(after + 1), next, length) <= 0) ||
            (bounded && FOrder.Compare(next, bound.data(), length) >= 0)) {
          break;
        }
        prior = next;
        ++group;
      }
      if (group > 0) {
        interior.AddKeyCounts(FPath, static_cast<int>(group));
        leaf->InsertEntriesAt(after, keys + i * stride, stride, recordNos + i,
                              static_cast<int>(group));
        i += group;
        FPath.Position() = after + static_cast<int>(group);
        if (i == count) break;
      }
      key = keys + i * stride;
      const int position = place(key, FPath.Position());
      if (position < 0) break;
      FPath.Position() = position;
    }
  }
}

void TIndexTree::DeleteKeysOf(const std::uint8_t* keys, std::size_t stride,
                              const std::uint32_t* recordNos, std::size_t count) {
  std::size_t i = 0;
  while (i < count) {
    const std::uint8_t* key = keys + i * stride;
    TPinnedPath interior(FPages);
    TPageRef leaf = DescendToDelete(key, interior);
    const std::size_t length = leaf->KeyLength();
    const int first = FPath.Position();
    // The descent stands on the last entry equal to Key: the one DeleteKeyOf removes when it
    // holds the record.
    if (leaf->GetEntryValue(first) != recordNos[i] ||
        (i + 1 < count && FOrder.Compare(key, key + stride, length) == 0)) {
      interior.Release();
      leaf.Release();
      DeleteKeyOf(key, recordNos[i++]);
      continue;
    }
    // The entries after it go with it while each is the next key of the list with its record
    // and the last of its equal keys in the leaf. The leaf's last entry starts a descent of its
    // own (an equal key may follow on the next leaf).
    int taken = 1;
    ++i;
    while (i < count && first + taken < leaf->Count()) {
      const int position = first + taken;
      const std::uint8_t* next = keys + i * stride;
      if (leaf->GetEntryValue(position) != recordNos[i] ||
          FOrder.Compare(leaf->Key(position), next, length) != 0 ||
          FOrder.Compare(leaf->Key(position + 1), next, length) == 0 ||
          (i + 1 < count && FOrder.Compare(next, next + stride, length) == 0)) {
        break;
      }
      ++taken;
      ++i;
    }
    interior.AddKeyCounts(FPath, -taken);
    interior.Release();
    DeleteEntries(*leaf, taken);
  }
}

void TIndexTree::ReplaceKey(const std::uint8_t* oldKey, const std::uint8_t* newKey,
                            std::uint32_t recordNo) {
  DeleteKey(oldKey);
  InsertKey(newKey, recordNo);
}

void TIndexTree::DeleteEntries(TPage& page, int count) {
  const int position = page.RemoveEntriesAt(FPath.Position(), count);
  FPath.Position() = position;
  if (page.Count() > 0) UpdateParentKey(page, position);
  const bool hasParent = FPath.Parent() != 0;

  if (page.IsCompressedLeaf()) {
    if (page.Count() > 0) return;
    if (!hasParent) {
      page.SetPrior(0);
      page.SetNext(0);
      FPages.FreePage(&page);
      FPages.SetRootPage(0);
      return;
    }
    Unlink(page);
    FPages.FreePage(&page);
    TPageRef parent = Read(FPath.Parent());
    TDepthGuard guard(FPath);
    FPath.Up();
    DeleteEntry(*parent);
    return;
  }

  if (page.Count() >= page.GetMaxEntries() / 2) return;
  if (hasParent) {
    Rebalance(page);
  } else if (page.Type() == ptRootLeaf && page.Count() == 0) {
    page.SetPrior(0);
    page.SetNext(0);
    FPages.FreePage(&page);
    FPages.SetRootPage(0);
  } else if (page.Type() == ptRootInterior && page.Count() == 1) {
    CollapseRoot(page);
  }
}

void TIndexTree::Unlink(TPage& page) {
  if (page.Prior() != 0) {
    TPageRef prior = Read(page.Prior());
    prior->SetNext(page.Next());
    prior->MarkDirty();
  }
  if (page.Next() != 0) {
    TPageRef next = Read(page.Next());
    next->SetPrior(page.Prior());
    next->MarkDirty();
  }
  page.SetPrior(0);
  page.SetNext(0);
  page.MarkDirty();
}

void TIndexTree::Rebalance(TPage& page) {
  TPageRef parent = Read(FPath.Parent());
  TDepthGuard guard(FPath);
  FPath.Up();
  const int entry = FPath.Position();
  if (entry < 1 || entry > parent->Count()) FPages.RaiseError(QUENTO_INDEXCORRUPT, false);
  const int capacity = page.GetMaxEntries();
  const bool usePrior = !(entry == 1 && parent->Count() > 1);
  if (usePrior) {
    if (page.Prior() == 0 || entry == 1) FPages.RaiseError(QUENTO_INDEXCORRUPT, false);
    TPageRef prior = Read(page.Prior());
    const int a = prior->Count();
    const int b = page.Count();
    if (a + b < capacity) {
      page.MoveEntries(*prior, 1, b, a + 1);
      Unlink(page);
      FPages.FreePage(&page);
      parent->SetEntryKeyCount(entry - 1, prior->GetTotalKeyCount());
      DeleteEntry(*parent);
      return;
    }
    const int target = (a + b) - (a + b) / 2;
    if (a < target) {
      page.MoveEntries(*prior, 1, target - a, a + 1);
    } else if (a > target) {
      prior->MoveEntries(page, target + 1, a - target, 1);
    }
    parent->SetEntryKey(entry, page.Key(1));
    parent->SetEntryKeyCount(entry, page.GetTotalKeyCount());
    parent->SetEntryKeyCount(entry - 1, prior->GetTotalKeyCount());
    return;
  }
  if (page.Next() == 0) FPages.RaiseError(QUENTO_INDEXCORRUPT, false);
  TPageRef next = Read(page.Next());
  const int a = page.Count();
  const int b = next->Count();
  if (a + b < capacity) {
    page.MoveEntries(*next, 1, a, 1);
    Unlink(page);
    FPages.FreePage(&page);
    parent->SetEntryKey(entry + 1, next->Key(1));
    parent->SetEntryKeyCount(entry + 1, next->GetTotalKeyCount());
    DeleteEntry(*parent);
    return;
  }
  const int keep = (a + b) / 2;
  if (a < keep) {
    next->MoveEntries(page, 1, keep - a, a + 1);
  } else if (a > keep) {
    page.MoveEntries(*next, keep + 1, a - keep, 1);
  }
  parent->SetEntryKeyCount(entry, page.GetTotalKeyCount());
  parent->SetEntryKey(entry + 1, next->Key(1));
  parent->SetEntryKeyCount(entry + 1, next->GetTotalKeyCount());
}

void TIndexTree::CollapseRoot(TPage& root) {
  const std::uint32_t childNo = root.GetEntryValue(1);
  TPageRef child = Read(childNo);
  child->SetType(child->IsLeaf() ? ptRootLeaf : ptRootInterior);
  child->SetPrior(0);
  child->SetNext(0);
  child->MarkDirty();
  FPages.SetRootPage(childNo);
  root.RemoveEntryAt(1);
  FPages.FreePage(&root);
}

void TIndexTree::FreeTree(std::uint32_t pageNo) {
  FreeTreeAt(pageNo, 1);
}

void TIndexTree::FreeTreeAt(std::uint32_t pageNo, int depth) {
  if (depth > kMaxIndexDepth) FPages.RaiseError(QUENTO_INDEXCORRUPT, true);
  TPageRef page = Read(pageNo);
  if (page->IsFree() || page->Count() == 0) FPages.RaiseError(QUENTO_INDEXCORRUPT, true);
  if (!page->IsLeaf()) {
    for (int i = 1; i <= page->Count(); ++i) FreeTreeAt(page->GetEntryValue(i), depth + 1);
  }
  FPages.FreePage(page.Get());
}

}  // namespace engine
