// A shared table's record-lock bookkeeping: held records, deferred releases, cursor locks and
// the lock blocks of a transaction.
#include "engine/storage/TableRecordLocks.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

// Bitmaps start with room for 8192 records.
constexpr std::int32_t kInitialBitmapBytes = 8192 / 8;

std::unique_ptr<TRecordsBitmap> NewLockBitmap() {
  std::unique_ptr<TRecordsBitmap> bitmap = AllocRecordsBitmap();
  bitmap->SetCapacity(kInitialBitmapBytes);
  return bitmap;
}

}  // namespace

TTableRecordLocks::TTableRecordLocks()
    : FHeldLocks(NewLockBitmap()),
      FCursorLocks(NewLockBitmap()),
      FDeferredUnlocks(NewLockBitmap()) {}

// Gives back the bitmaps only. No data file is at hand here, so lock bytes still held must go
// through ReleaseHeldLocks before this.
TTableRecordLocks::~TTableRecordLocks() {
  ReleaseRecordsBitmap(FHeldLocks);
  ReleaseRecordsBitmap(FCursorLocks);
  ReleaseRecordsBitmap(FDeferredUnlocks);
}

void TTableRecordLocks::SizeBitmaps(const TDataFile& file, std::int32_t n) {
  // Record numbers start at 1 and index the bits directly, so a last record of 300 needs 301 bits.
  std::int32_t size = file.GetLastRecordNumber() + 1;
  if (size < n + 1) size = n + 1;
  // Every record lock asks: the bitmaps mostly have their size already.
  if (FHeldLocks->Size() == size && FCursorLocks->Size() == size &&
      FDeferredUnlocks->Size() == size) {
    return;
  }
  FHeldLocks->SetSize(size);
  FCursorLocks->SetSize(size);
  FDeferredUnlocks->SetSize(size);
}

std::pair<const std::int32_t, std::int32_t>* TTableRecordLocks::FindLockBlock(std::int32_t block) {
  // Map entries keep their address when others are added, so the pointer stays good until its own
  // entry is erased; whatever erases one must null it.
  if (FLastLockBlock != nullptr && FLastLockBlock->first == block) return FLastLockBlock;
  const auto held = FLockBlocks.find(block);
  if (held == FLockBlocks.end()) return nullptr;
  FLastLockBlock = &*held;
  return FLastLockBlock;
}

// Counts the record in its block but leaves its FHeldLocks bit to the caller. Call it once per
// record taken: a second call for the same record would keep the count from reaching zero.
bool TTableRecordLocks::LockThroughBlock(TDataFile& file, std::int32_t n, bool semaphoreHeld) {
  // Records 1 to 256 give block 0, and 257 gives block 1.
  const std::int32_t block = (n - 1) / kRecordLockBlock;
  auto* held = FindLockBlock(block);
  if (held == nullptr) {
    // A block already held serves any call, but a new one is taken only with the semaphore held.
    if (!semaphoreHeld) return false;
    // A record of the block locked on its own byte would overlap the block's region.
    const std::int32_t first = block * kRecordLockBlock + 1;
    const std::int32_t last = std::min(first + kRecordLockBlock - 1, FHeldLocks->Size());
    for (std::int32_t r = first; r <= last; ++r) {
      if (FHeldLocks->GetBit(r)) return false;
    }
    if (!file.LockRecordBlock(block)) return false;
    held = &*FLockBlocks.emplace(block, 0).first;
    FLastLockBlock = held;
  }
  ++held->second;
  return true;
}

bool TTableRecordLocks::ReleaseRecordLock(TDataFile& file, std::int32_t n) {
  auto* held = FindLockBlock((n - 1) / kRecordLockBlock);
  if (held == nullptr) return file.UnlockRecord(n);
  if (--held->second > 0) return true;
  // The number is copied first because held points into the entry that the erase destroys.
  const std::int32_t block = held->first;
  FLastLockBlock = nullptr;
  FLockBlocks.erase(block);
  return file.UnlockRecordBlock(block);
}

bool TTableRecordLocks::ReleaseHeldLocks(TDataFile& file, bool deferredOnly) {
  bool released = true;
  const TRecordsBitmap& source = deferredOnly ? *FDeferredUnlocks : *FHeldLocks;
  source.ForEachSet([&](std::int32_t n) {
    // A deferred record may have lost its lock already; releasing it again would lower its block's
    // count twice.
    if (!FHeldLocks->GetBit(n)) return;
    if (!ReleaseRecordLock(file, n)) released = false;
    FHeldLocks->ClearBit(n);
  });
  FDeferredUnlocks->ClearAll();
  if (!deferredOnly) {
    FHeldLocks->ClearAll();
    // Blocks whose count did not reach zero in the walk above are given back whole.
    for (const auto& [block, count] : FLockBlocks) {
      if (!file.UnlockRecordBlock(block)) released = false;
    }
    FLockBlocks.clear();
    FLastLockBlock = nullptr;
  }
  return released;
}

bool TTableRecordLocks::CutBackLockBlocks(TDataFile& file) {
  bool cut = true;
  for (auto held = FLockBlocks.begin(); held != FLockBlocks.end();) {
    const std::int32_t first = held->first * kRecordLockBlock + 1;
    std::vector<std::int32_t> records;
    for (std::int32_t r = first; r < first + kRecordLockBlock; ++r) {
      if (FHeldLocks->GetBit(r)) records.push_back(r);
    }
    if (file.CutRecordBlock(held->first, records)) {
      // With the entry gone, ReleaseRecordLock finds no block for these records and unlocks each
      // on its own byte.
      FLastLockBlock = nullptr;
      held = FLockBlocks.erase(held);
    } else {
      cut = false;
      ++held;
    }
  }
  return cut;
}

// Clears the in-process mark only; a lock held between processes stays.
void TTableRecordLocks::RemoveCursorLock(std::int32_t n) {
  FCursorLocks->ClearBit(n);
}

}  // namespace engine
