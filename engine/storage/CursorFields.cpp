// The table cursor's fields, descriptors, bookmarks, record and table locks and table
// properties.
//
// Two descriptor lists answer a field number: the cursor's own (its field list, computed
// columns of an SQL result included) and the table's stored one. Both are read by position,
// or by FieldNo when the cursor was set up by field number (the new table of a restructuring).
//
// Locks re-synchronise: after LockRecord, ReadLock, WriteLock or LockForTransaction the
// cursor's current record reflects every change committed before the lock was granted. The
// re-synchronisation inside a lock keeps that lock (it does not release the read lock the
// caller just took).
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/CaseMap.h"
#include "engine/base/Compression.h"
#include "engine/base/EngineError.h"
#include "engine/base/Scopes.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"

namespace engine {

// ---- Sizes ----

std::uint16_t TCursorFields::GetBlobFieldCount() const {
  CheckOpen();
  if (IsRemote()) {
    return static_cast<std::uint16_t>(
        std::count_if(FFieldDescs.begin(), FFieldDescs.end(),
                      [](const TFieldDesc& desc) { return desc.FieldType == fldBlob; }));
  }
  return FTable->DataFile().GetBlobFieldCount();
}

std::int32_t TCursorFields::GetLastRecordNumber() const {
  CheckOpen();
  return FTable->DataFile().GetLastRecordNumber();
}

std::uint32_t TCursorFields::GetLastBlockNumber() const {
  CheckOpen();
  return FTable->BlobFile().Active ? FTable->BlobFile().GetLastBlockNumber() : 0;
}

// ---- Descriptors ----

const TFieldDesc& TCursorFields::FieldDescIn(const std::vector<TFieldDesc>& descs,
                                             std::uint16_t fieldNo) const {
  if (FByFieldNumber && !IsRemote()) {
    for (const TFieldDesc& desc : descs) {
      if (desc.FieldNo == fieldNo) return desc;
    }
  } else if (fieldNo >= 1 && fieldNo <= descs.size()) {
    return descs[fieldNo - 1u];
  }
  RaiseError(QUENTO_OUTOFRANGE, std::to_string(fieldNo));
}

const TFieldDesc& TCursorFields::FieldDefRef(std::uint16_t fieldNo) const {
  return FieldDescIn(FFieldDescs, fieldNo);
}

const TFieldDesc& TCursorFields::TableFieldDescRef(std::uint16_t fieldNo) const {
  CheckOpen();
  // A remote cursor's list is the table's stored one, as the open reply gave it.
  return FieldDescIn(IsRemote() ? FFieldDescs : FTable->DataFile().FieldDescs(), fieldNo);
}

TFieldDesc TCursorFields::GetFieldDef(std::uint16_t fieldNo) const {
  return FieldDefRef(fieldNo);
}

TFieldDesc TCursorFields::ReadFieldDesc(std::uint16_t position) const {
  if (position < 1 || position > FFieldDescs.size()) {
    RaiseError(QUENTO_OUTOFRANGE, std::to_string(position));
  }
  return FFieldDescs[position - 1u];
}

TFieldDesc TCursorFields::FindResultFieldDesc(std::uint16_t fieldNo) const {
  for (const TFieldDesc& desc : FFieldDescs) {
    if (desc.FieldNo == fieldNo) return desc;
  }
  RaiseError(QUENTO_OUTOFRANGE, std::to_string(fieldNo));
}

TFieldDesc TCursorFields::GetTableFieldDesc(std::uint16_t fieldNo) const {
  return TableFieldDescRef(fieldNo);
}

TFieldDesc TCursorFields::ReadTableFieldDesc(std::uint16_t position) const {
  CheckOpen();
  const std::vector<TFieldDesc>& descs = FTable->DataFile().FieldDescs();
  if (position < 1 || position > descs.size()) {
    RaiseError(QUENTO_OUTOFRANGE, std::to_string(position));
  }
  return descs[position - 1u];
}

TFieldDesc TCursorFields::FindTableFieldDesc(std::uint16_t fieldNo) const {
  CheckOpen();
  TFieldDesc desc;
  if (!FTable->DataFile().FindFieldDescByNumber(fieldNo, desc)) {
    RaiseError(QUENTO_OUTOFRANGE, std::to_string(fieldNo));
  }
  return desc;
}

TFieldDesc TCursorFields::FindFieldDefByName(std::string_view name) const {
  const std::string wanted = UpperText(name);
  for (const TFieldDesc& desc : FFieldDescs) {
    if (UpperText(GetShortString(desc.FieldName)) == wanted) return desc;
  }
  RaiseError(QUENTO_OUTOFRANGE, name);
}

bool TCursorFields::FindSourceFieldDesc(std::string_view name, TFieldDesc& desc) const {
  desc = FindFieldDefByName(name);
  if (desc.SourceFieldNo == 0) return false;
  desc = GetTableFieldDesc(desc.SourceFieldNo);
  return true;
}

TFieldDesc TCursorFields::FindFieldDesc(std::string_view name) const {
  CheckOpen();
  TFieldDesc desc;
  if (!FTable->DataFile().FindFieldDescByName(name, desc)) RaiseError(QUENTO_OUTOFRANGE, name);
  return desc;
}

std::uint16_t TCursorFields::GetFieldNumber(std::string_view name) const {
  CheckOpen();
  TFieldDesc desc;
  return FTable->DataFile().FindFieldDescByName(name, desc) ? desc.FieldNo : 0;
}

void TCursorFields::UpdateTableFieldDesc(std::uint16_t position, const TFieldDesc& desc) {
  CheckOpen();
  if (position < 1 || position > FTable->DataFile().GetFieldCount()) {
    RaiseError(QUENTO_OUTOFRANGE, std::to_string(position));
  }
  FTable->DataFile().UpdateFieldDesc(position, desc);
  FTable->DataFile().MarkHeaderChanged();
}

// ---- Field values ----

void TCursorFields::ReadFieldData(const TFieldDesc& desc, const std::uint8_t* record, bool& isNull,
                                  std::uint8_t* value) const {
  std::uint8_t scratch[kMaxFieldSize + 1];
  isNull = !GetRecordField(desc, record, value != nullptr ? value : scratch);
}

void TCursorFields::WriteFieldData(const TFieldDesc& desc, std::uint8_t* record, bool blobEmpty,
                                   bool writeComputed, const std::uint8_t* value) {
  if (desc.Computed && !writeComputed) return;
  TFieldWriteContext context;
  context.LanguageId = FLanguageId;
  context.SortId = FSortId;
  context.WriteComputed = writeComputed;
  context.BlobEmpty = blobEmpty;
  SetRecordField(desc, record, value, context);
  if (!desc.Computed) CalcExpressionFields(record);
}

void TCursorFields::GetField(std::uint16_t fieldNo, const std::uint8_t* record, bool& isNull,
                             std::uint8_t* value) {
  ReadFieldData(FieldDefRef(fieldNo), record, isNull, value);
}

void TCursorFields::SetField(std::uint16_t fieldNo, std::uint8_t* record, bool blobEmpty,
                             bool writeComputed, const std::uint8_t* value) {
  WriteFieldData(FieldDefRef(fieldNo), record, blobEmpty, writeComputed, value);
}

void TCursorFields::GetTableField(std::uint16_t fieldNo, const std::uint8_t* record, bool& isNull,
                                  std::uint8_t* value) {
  ReadFieldData(TableFieldDescRef(fieldNo), record, isNull, value);
}

void TCursorFields::SetTableField(std::uint16_t fieldNo, std::uint8_t* record, bool blobEmpty,
                                  const std::uint8_t* value) {
  WriteFieldData(TableFieldDescRef(fieldNo), record, blobEmpty, false, value);
}

// ---- Index descriptors ----

TIndexDesc TCursorFields::GetIndexDesc(std::uint8_t number) const {
  TIndexDesc desc;
  std::memset(&desc, 0, sizeof desc);
  if (number >= kIndexCount) return desc;
  CheckOpen();
  return FTable->IndexFile().GetIndexDescriptor(number);
}

std::string TCursorFields::GetIndexName(std::uint8_t number) const {
  if (number >= kIndexCount) return {};
  CheckOpen();
  return FTable->IndexFile().GetIndexName(number);
}

bool TCursorFields::IsDefaultPrimaryIndex() const {
  CheckOpen();
  return FTable->IndexFile().GetDefaultPrimary();
}

void TCursorFields::SetDefaultPrimaryIndex(bool value) {
  CheckOpen();
  FTable->IndexFile().SetDefaultPrimary(value);
}

void TCursorFields::SetIndexCount(int count) {
  CheckOpen();
  if (count < 0 || count > kMaxSecondaryIndexes) RaiseError(QUENTO_INDEXLIMIT);
  FTable->IndexFile().SetIndexCount(count);
}

void TCursorFields::DropBuffers(bool trimCaches, bool rereadHeaders) {
  CheckOpen();
  FTable->DropBuffers(trimCaches, rereadHeaders);
}

// ---- Bookmarks ----

void TCursorNavigation::GetPositionKey(std::uint8_t* key) {
  if (IsRecordOrder()) {
    const std::int32_t id = CurrentRecordNumber();
    std::memcpy(key, &id, 4);
    return;
  }
  GetCurrentKey(key);
}

bool TCursorNavigation::PositionOnBookmark(const std::uint8_t* bookmark, bool nearest) {
  if (IsRecordOrder()) {
    std::int32_t id;
    std::memcpy(&id, bookmark, 4);
    if (id > 0) {
      SetToRecordId(id);
    } else {
      ResetPosition();
    }
  } else {
    SearchKey(bookmark, nearest, false);
  }
  LoadCurrentRecord();
  if (nearest) return true;
  TKeyBuffer key{};
  GetPositionKey(key.data());
  return CompareBookmarks(key.data(), bookmark) == 0;
}

bool TCursorNavigation::SetToBookmark(const std::uint8_t* bookmark, bool nearest,
                                      bool callerHoldsAccess) {
  CheckOpen();
  if (IsRemote()) return Remote().SetToBookmark(bookmark, nearest, callerHoldsAccess);
  // The read access ends here, also one the caller held.
  TOnExit unlock([this] { ReadUnlock(); });
  if (!callerHoldsAccess) BeginRead();
  return PositionOnBookmark(bookmark, nearest);
}

int TCursorNavigation::CompareBookmarks(const std::uint8_t* a, const std::uint8_t* b) const {
  if (IsRecordOrder()) {
    std::int32_t x;
    std::int32_t y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return (x > y) - (x < y);
  }
  return CompareKeys(a, b, GetKeySize());
}

// ---- Locks ----

void TCursorState::LockRecord(std::int32_t n) {
  CheckOpen();
  if (FExclusive || FTableReadOnly) return;
  if (IsRemote()) {
    FLockedRecord = n != 0 ? n : Self().FRecordId;
    return;
  }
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
  if (IsRemote()) {
    if (!localOnly) Remote().UnlockRecord(n);
    if (n == FLockedRecord) FLockedRecord = 0;
    return;
  }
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

// ---- Table properties ----

// A remote cursor has no file to read: its header is the open reply's copy, or comes with a
// request when it is closed (GetDataHeader).
TDataHeader TCursorFields::PropertyHeader() {
  return IsRemote() ? GetDataHeader() : ReadClosedHeader();
}

std::string TCursorFields::GetDescription() {
  if (FOpen && !IsRemote()) return FTable->DataFile().GetDescription();
  const TDataHeader header = PropertyHeader();
  return HeaderText(header.Description, header.Encrypted != 0);
}

bool TCursorFields::IsEncrypted() {
  if (FOpen && !IsRemote()) return FTable->IsEncrypted();
  return PropertyHeader().Encrypted != 0;
}

std::string TCursorFields::GetTablePassword() {
  if (FOpen && !IsRemote()) {
    return FTable->IsEncrypted() ? FTable->DataFile().GetPassword() : std::string();
  }
  const TDataHeader header = PropertyHeader();
  return header.Encrypted != 0 ? HeaderText(header.Password, true) : std::string();
}

bool TCursorFields::AskPassword() {
  if (!FPasswordCallback) return false;
  return FPasswordCallback(Self());
}

}  // namespace engine
