// The record-lock bookkeeping of a shared table (TDataTable, DataTable.h, is built on it): which
// records the table holds between processes, which of them wait for the end of the transaction
// to be released, which the session's cursors hold in process, and the blocks of 256 record
// bytes a transaction holds whole. The lock bytes themselves are the data file's: every step
// that takes or gives one back is handed the table's data file. Include DataTable.h, not this.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

#include "engine/base/RecordsBitmap.h"
#include "engine/storage/DataFile.h"

namespace engine {

class TTableRecordLocks {
 public:
  TTableRecordLocks(const TTableRecordLocks&) = delete;
  TTableRecordLocks& operator=(const TTableRecordLocks&) = delete;

  // Whether this table holds record n's lock (possibly with its release deferred).
  bool IsRecordLockHeld(std::int32_t n) const { return FHeldLocks->GetBit(n); }
  // The in-process lock set that the session's cursors test (AddCursorLock is the table's).
  void RemoveCursorLock(std::int32_t n);
  bool IsCursorLocked(std::int32_t n) const { return FCursorLocks->GetBit(n); }

 protected:
  TTableRecordLocks();
  ~TTableRecordLocks();

  // Sizes the three bitmaps to File's last record number + 1 (at least N + 1).
  void SizeBitmaps(const TDataFile& file, std::int32_t n);
  // Takes record n's lock through its held block, or the block itself inside a transaction
  // (SemaphoreHeld) when no record of it is held byte by byte; false when n must be locked on
  // its own.
  bool LockThroughBlock(TDataFile& file, std::int32_t n, bool semaphoreHeld);
  // The held entry of FLockBlocks for Block, or null.
  std::pair<const std::int32_t, std::int32_t>* FindLockBlock(std::int32_t block);
  // Gives back record n's lock between processes (its block's, when it was the block's last).
  bool ReleaseRecordLock(TDataFile& file, std::int32_t n);
  // Releases the record locks held (only the deferred ones when DeferredOnly) without
  // deferring; false when a release failed (its bit is cleared all the same).
  bool ReleaseHeldLocks(TDataFile& file, bool deferredOnly);
  // At the end of a transaction: cuts every block still held back to the lock bytes of the
  // records still held in it, which are then held on their own; false when a cut failed (that
  // block stays held whole until its records go).
  bool CutBackLockBlocks(TDataFile& file);

  std::unique_ptr<TRecordsBitmap> FHeldLocks;
  std::unique_ptr<TRecordsBitmap> FCursorLocks;
  std::unique_ptr<TRecordsBitmap> FDeferredUnlocks;
  // Record-lock blocks held between processes as a whole, with how many of their records this
  // table holds.
  std::unordered_map<std::int32_t, std::int32_t> FLockBlocks;
  // The entry of FLockBlocks used last (null once it may be erased): a walk through the table
  // locks and releases the records of one block after another.
  std::pair<const std::int32_t, std::int32_t>* FLastLockBlock = nullptr;
};

}  // namespace engine
