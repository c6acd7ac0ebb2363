// The cursor's scope objects (CursorScopes.h).
#include "engine/storage/CursorScopes.h"

#include "engine/storage/DataCursor.h"
#include "engine/storage/DataFile.h"

namespace engine {

// Each scope object takes a lock, an active index or a record pin on construction, or is handed
// one, and gives it back in its destructor. The lock and index scopes store the count of uncaught
// exceptions beforehand, which scopes::RunAtExit receives along with the release. Their
// destructors may therefore throw, whereas the pin's may not.
TCursorLockScope::TCursorLockScope(TDataCursor& cursor, TKind kind)
    : FCursor(cursor), FKind(kind), FUnlocks(!cursor.Exclusive() && !cursor.TableReadOnly()) {
  const auto lock = [this] {
    switch (FKind) {
      case TKind::BeginRead:
        FCursor.BeginRead();
        break;
      case TKind::ReadLock:
        FReread = FCursor.ReadLock();
        break;
      case TKind::WriteLock:
        FCursor.WriteLock();
        break;
    }
  };
  // A scope with nothing to end asks nothing of the runtime.
  if (!FUnlocks) {
    lock();
    return;
  }
  FUncaught = std::uncaught_exceptions();
  // When the lock call throws, the constructor never completes and the destructor will not run, so
  // the undo must happen here.
  RunUndoingOnFailure(lock, [this] { Unlock(); });
}

TCursorLockScope::~TCursorLockScope() noexcept(false) {
  if (!FUnlocks) return;
  auto unlock = [this] { Unlock(); };
  scopes::RunAtExit(unlock, FUncaught);
}

void TCursorLockScope::Unlock() {
  if (FKind == TKind::WriteLock) {
    FCursor.WriteUnlock();
  } else {
    // BeginRead ends here too; ReadUnlock leaves the table's lock alone while the cursor holds it
    // through HoldReadLock.
    FCursor.ReadUnlock();
  }
}

TRecordLockScope::TRecordLockScope(TDataCursor& cursor, std::int32_t n, bool take)
    : FCursor(cursor), FRecord(n), FHeld(false), FUncaught(std::uncaught_exceptions()) {
  if (take) Lock();
}

void TRecordLockScope::Lock() {
  FCursor.LockRecord(FRecord);
  // Set only once LockRecord has returned, so a failed lock leaves nothing to give back.
  FHeld = true;
}

TRecordLockScope::~TRecordLockScope() noexcept(false) {
  if (!FHeld) return;
  // FRecord may be 0: locking with current record 7 notes 7 as the cursor's locked record, and
  // unlocking 0 then frees 7.
  auto unlock = [this] { FCursor.UnlockRecord(FRecord); };
  scopes::RunAtExit(unlock, FUncaught);
}

void TRecordLockScope::Unlock() {
  if (!FHeld) return;
  // Cleared first, so the destructor does not unlock again if UnlockRecord throws.
  FHeld = false;
  FCursor.UnlockRecord(FRecord);
}

TActiveIndexScope::TActiveIndexScope(TDataCursor& cursor, std::uint8_t index)
    : FCursor(cursor), FSaved(cursor.GetActiveIndex()), FUncaught(std::uncaught_exceptions()) {
  cursor.SetActiveIndex(index);
}

TActiveIndexScope::~TActiveIndexScope() noexcept(false) {
  auto restore = [this] { FCursor.SetActiveIndex(FSaved); };
  scopes::RunAtExit(restore, FUncaught);
}

TPinnedRecord::TPinnedRecord(TDataCursor& cursor, std::int32_t recordNo)
    : TPinnedRecord(cursor, recordNo, {}) {}

TPinnedRecord::TPinnedRecord(TDataCursor& cursor, std::int32_t recordNo, const TRecordRead& read)
    : FRecord(cursor.GetRecordBuffer(recordNo, read)) {}

// Not to be called after Release, which leaves FRecord null.
std::uint8_t* TPinnedRecord::Buffer() const {
  return FRecord->Buffer();
}

TPinnedRecord::~TPinnedRecord() {
  Release();
}

void TPinnedRecord::Release() {
  // The pointer is nulled before the call, so an early Release followed by the destructor unpins
  // once.
  if (FRecord != nullptr) std::exchange(FRecord, nullptr)->Release();
}

}  // namespace engine
