// The cursor's scope objects: its read, write and record locks, its active index for a while,
// and the record buffers it pins. Leaving by an error, a failure to end what the scope began is
// dropped in favour of the error on its way (engine/base/Scopes.h).
#pragma once

#include <cstdint>

#include "engine/base/Scopes.h"

namespace engine {

class TDataCursor;
class TRecord;
struct TRecordRead;

// Ends what BeginRead, ReadLock or WriteLock of a cursor began; a lock that fails part way (the
// table's lock taken, the cursor's resynchronisation failing) is given back before the error
// passes on. A cursor that takes no locks (exclusive, or on a read-only table) has none to end.
class [[nodiscard]] TCursorLockScope {
 public:
  enum class TKind { BeginRead, ReadLock, WriteLock };
  TCursorLockScope(TDataCursor& cursor, TKind kind);
  ~TCursorLockScope() noexcept(false);
  TCursorLockScope(const TCursorLockScope&) = delete;
  TCursorLockScope& operator=(const TCursorLockScope&) = delete;

  // ReadLock: whether the lock found the table changed and resynchronised the cursor.
  bool Reread() const { return FReread; }

 private:
  void Unlock();

  TDataCursor& FCursor;
  TKind FKind;
  bool FUnlocks;
  bool FReread = false;
  // Read only when there is something to end.
  int FUncaught = 0;
};

// A record lock of a cursor on record N (TDataCursor::LockRecord; 0: the current record), taken
// at once when Take is set or later by Lock, or one taken before and handed over (Adopt); given
// back at the end of the scope.
class [[nodiscard]] TRecordLockScope {
 public:
  TRecordLockScope(TDataCursor& cursor, std::int32_t n, bool take = true);
  ~TRecordLockScope() noexcept(false);
  TRecordLockScope(const TRecordLockScope&) = delete;
  TRecordLockScope& operator=(const TRecordLockScope&) = delete;

  void Lock();
  void Adopt() { FHeld = true; }
  // Gives the lock back now (the scope then owes nothing).
  void Unlock();

 private:
  TDataCursor& FCursor;
  std::int32_t FRecord;
  bool FHeld;
  int FUncaught;
};

// Makes Index the cursor's active index for a while and selects the previous one again on
// leaving (reloading its information).
class [[nodiscard]] TActiveIndexScope {
 public:
  TActiveIndexScope(TDataCursor& cursor, std::uint8_t index);
  ~TActiveIndexScope() noexcept(false);
  TActiveIndexScope(const TActiveIndexScope&) = delete;
  TActiveIndexScope& operator=(const TActiveIndexScope&) = delete;

 private:
  TDataCursor& FCursor;
  std::uint8_t FSaved;
  int FUncaught;
};

// A cached record buffer pinned for the scope: one handed over (TDataFile::AllocNewRecord), or
// the cursor's record RecordNo (TDataCursor::GetRecordBuffer, read as Read says). Unpinned at
// its end.
class [[nodiscard]] TPinnedRecord {
 public:
  explicit TPinnedRecord(TRecord* record) : FRecord(record) {}
  TPinnedRecord(TDataCursor& cursor, std::int32_t recordNo);
  TPinnedRecord(TDataCursor& cursor, std::int32_t recordNo, const TRecordRead& read);
  ~TPinnedRecord();
  TPinnedRecord(const TPinnedRecord&) = delete;
  TPinnedRecord& operator=(const TPinnedRecord&) = delete;

  TRecord* operator->() const { return FRecord; }
  TRecord* Get() const { return FRecord; }
  // The record's bytes, record size of them; written in place they change the cached record.
  std::uint8_t* Buffer() const;
  // Unpins it now (a changed record is written back only unpinned).
  void Release();

 private:
  TRecord* FRecord;
};

}  // namespace engine
