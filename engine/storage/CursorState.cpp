// The table cursor's first layer (CursorState.h): context and guards, set-up before Open, the
// change counters, and the record and table locks.
//
// Locks re-synchronise: after LockRecord, ReadLock, WriteLock or LockForTransaction the
// cursor's current record reflects every change committed before the lock was granted. The
// re-synchronisation inside a lock keeps that lock (it does not release the read lock the
// caller just took).
#include "engine/storage/DataCursor.h"

#include <algorithm>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/base/PathUtils.h"
#include "engine/base/Scopes.h"
#include "engine/storage/CursorBlobs.h"
#include "engine/storage/CursorFilters.h"
#include "engine/storage/CursorScopes.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"

namespace engine {

TCursorState::TCursorState(TDataDirectory& directory)
    : FDirectory(directory), FSessionRemote(&directory.Session().Remote) {}

TDataCursor::TDataCursor(TDataDirectory& directory) : TCursorTableDefs(directory) {
  FBlobHooks = std::make_unique<TCursorBlobs>();
  FFilterHooks = std::make_unique<TCursorFilterHooks>();
  FRecordSet = AllocRecordsBitmap();
  FRangeBitmap = AllocRecordsBitmap();
  FExistingBitmap = AllocRecordsBitmap();
  // A bitmap from the pool comes cleared but keeps the size it had; the cursor's start without
  // one, as Close leaves them: a record set of some size counts as built (ActivateFilter).
  for (auto* bitmap : {&FRecordSet, &FRangeBitmap, &FExistingBitmap}) (*bitmap)->SetSize(0);
  FBlobs = static_cast<TCursorBlobs*>(FBlobHooks.get());
  FStopWords.Duplicates = TDuplicates::dupIgnore;
  FStopWords.SetSorted(true);
}

// ---- Context and guards ----

std::string TCursorState::GetDatabaseName() const {
  return FDirectory.GetDisplayName();
}

void TCursorState::RaiseError(std::uint16_t code, std::string_view field, std::string_view index,
                              std::string_view extra) const {
  RaiseEngineError(code, {}, {}, GetDatabaseName(), FTableName, field, index, extra);
}

void TCursorState::CheckLocal() const {
  if (IsRemote()) RaiseError(QUENTO_REMOTECONNECT);
}

void TCursorState::CheckClosed() const {
  if (FOpen) RaiseError(QUENTO_TABLEOPEN);
}

void TCursorState::RaiseNotInitialized() const {
  RaiseError(QUENTO_NOTINITIALIZED);
}

void TCursorState::CheckExclusive() const {
  CheckOpen();
  if (!FExclusive) RaiseError(QUENTO_NEEDEXCLACCESS);
}

void TCursorState::CheckWritable() const {
  if (FReadOnly) RaiseError(QUENTO_OSEACCES);
}

// ---- Set-up ----

void TCursorState::SetTableName(std::string_view name) {
  const std::string base = ExtractFileBaseName(name, ".DAT");
  if (base == FTableName) return;
  CheckClosed();
  FTableName = base.substr(0, 255);
}

void TCursorState::SetExclusive(bool exclusive) {
  CheckClosed();
  FExclusive = exclusive;
}

void TCursorState::SetShareExclusive(bool shareExclusive) {
  CheckClosed();
  FShareExclusive = shareExclusive;
}

void TCursorState::SetReadOnly(bool readOnly) {
  CheckClosed();
  FReadOnly = readOnly;
}

void TCursorState::SetInMemory(bool inMemory) {
  CheckClosed();
  FInMemory = inMemory;
}

void TCursorState::SetQueryResult(bool queryResult) {
  FQueryResult = queryResult;
}

void TCursorState::SetQuerySource(bool querySource) {
  if (querySource == FQuerySource) return;
  CheckClosed();
  FQuerySource = querySource;
}

void TCursorState::SetTemporary(bool temporary) {
  if (temporary == FTemporary) return;
  CheckClosed();
  FTemporary = temporary;
}

void TCursorState::SetByFieldNumber(bool byFieldNumber) {
  CheckClosed();
  FByFieldNumber = byFieldNumber;
}

void TCursorState::SetPasswordCallback(TPasswordCallback callback) {
  FPasswordCallback = std::move(callback);
}

void TCursorState::SetIndexProgressCallback(TProgressCallback callback) {
  FIndexProgressCallback = std::move(callback);
}

void TCursorState::SetSuppressAutoInc(bool suppress) {
  if (!Self().FHasAutoInc || suppress == FSuppressAutoInc) return;
  FSuppressAutoInc = suppress;
  Self().Backend().SetSuppressAutoInc(suppress);
}

void TCursorState::SetBlobHooks(std::unique_ptr<TCursorBlobHooks> hooks) {
  FBlobHooks = hooks ? std::move(hooks) : std::make_unique<TCursorBlobHooks>();
  FBlobs = dynamic_cast<TCursorBlobs*>(FBlobHooks.get());
}

void TCursorState::SetFilterHooks(std::unique_ptr<TCursorFilterHooks> hooks) {
  FFilterHooks = hooks ? std::move(hooks) : std::make_unique<TCursorFilterHooks>();
  FFilters = dynamic_cast<TCursorFilters*>(FFilterHooks.get());
}

// ---- Change detection ----

void TCursorState::SaveChangeCounts() {
  if (FTable == nullptr) return;
  FDataChangeCount = FTable->DataFile().GetChangeCount();
  FIndexChangeCount = FTable->IndexFile().GetChangeCount();
  FBlobChangeCount = FTable->BlobFile().GetChangeCount();
}

bool TCursorState::TableChanged() const {
  if ((FExclusive && !FShareExclusive) || FTableReadOnly || FTable == nullptr) return false;
  return FDataChangeCount != FTable->DataFile().GetChangeCount() ||
         FIndexChangeCount != FTable->IndexFile().GetChangeCount() ||
         FBlobChangeCount != FTable->BlobFile().GetChangeCount();
}

void TCursorState::LockRecord(std::int32_t n) {
  CheckOpen();
  if (FExclusive || FTableReadOnly) return;
  Self().Backend().LockRecord(n);
}

void TCursorState::LockRecordLocal(std::int32_t n) {
  TKeyBuffer bookmark;  // the position key's bytes are all Resynchronise reads
  Self().GetPositionKey(bookmark.data());
  if (n == 0) n = Self().CurrentRecordNumber();
  if (n > 0 && FTable->IsCursorLocked(n)) RaiseError(QUENTO_RECLOCKFAILED);
  const bool reread = FTable->LockRecord(n);
  FTable->AddCursorLock(n);
  FLockedRecord = n;
  if (reread || TableChanged()) Self().Resynchronise(bookmark.data());
}

void TCursorState::UnlockRecord(std::int32_t n, bool localOnly) {
  CheckOpen();
  if (FExclusive || FTableReadOnly) return;
  // Without a number the cursor's own lock goes; a cursor that holds none has nothing to free.
  if (n == 0) n = FLockedRecord;
  if (n == 0) return;
  Self().Backend().UnlockRecord(n, localOnly);
}

void TCursorState::UnlockRecordLocal(std::int32_t n) {
  FTable->RemoveCursorLock(n);
  if (n == FLockedRecord) FLockedRecord = 0;
  FTable->UnlockRecord(n);
}

bool TCursorState::ReadLock() {
  CheckOpen();
  if (FExclusive || FTableReadOnly) return false;
  TKeyBuffer bookmark;  // the position key's bytes are all Resynchronise reads
  Self().GetPositionKey(bookmark.data());
  const bool reread = FTable->ReadLock();
  if (!reread && !TableChanged()) return false;
  Self().Resynchronise(bookmark.data());
  return true;
}

void TCursorState::ReadUnlock() {
  if (FReadLockHeld || !FOpen || FTable == nullptr || FExclusive || FTableReadOnly) return;
  FTable->ReadUnlock();
}

void TCursorState::ReleaseReadHold() {
  FReadLockHeld = false;
  ReadUnlock();
}

void TCursorState::WriteLock() {
  CheckOpen();
  if (FExclusive || FTableReadOnly) return;
  TKeyBuffer bookmark;  // the position key's bytes are all Resynchronise reads
  Self().GetPositionKey(bookmark.data());
  const bool reread = FTable->WriteLock();
  if (!reread && !TableChanged()) return;
  TUndoOnFailure unlock([this] { FTable->WriteUnlock(); });
  Self().Resynchronise(bookmark.data());
}

void TCursorState::WriteUnlock() {
  if (!FOpen || FTable == nullptr || FExclusive || FTableReadOnly) return;
  FTable->WriteUnlock();
}

void TCursorState::LockForTransaction() {
  CheckOpen();
  if (FExclusive || FTableReadOnly) return;
  TKeyBuffer bookmark;  // the position key's bytes are all Resynchronise reads
  Self().GetPositionKey(bookmark.data());
  const bool reread = FTable->LockForTransaction();
  if (reread || TableChanged()) Self().Resynchronise(bookmark.data());
}

void TCursorState::UnlockForTransaction() {
  if (!FOpen || FTable == nullptr || FExclusive || FTableReadOnly) return;
  FTable->UnlockForTransaction();
}

void TCursorState::CheckResult(std::uint16_t code, std::string_view text) const {
  if (code != 0) RaiseError(code, {}, {}, text);
}

}  // namespace engine
