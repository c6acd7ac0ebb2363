// The table cursor's fields (CursorFields.h): the field list, descriptors, field values, the
// table header, its properties and versions, and the data file's buffered records.
//
// Two descriptor lists answer a field number: the cursor's own (its field list, computed
// columns of an SQL result included) and the table's stored one. Both are read by position,
// or by FieldNo when the cursor was set up by field number (the new table of a restructuring).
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
#include "engine/storage/FileChange.h"

namespace engine {

// ---- Sizes ----

std::uint16_t TCursorFields::GetBlobFieldCount() const {
  CheckOpen();
  return Self().Backend().GetBlobFieldCount();
}

// The local half of a pair used throughout: the public getter asks Backend(), and a local cursor's
// backend answers with the method ending in Local. Calling the Local form directly bypasses a
// remote backend.
std::uint16_t TCursorFields::GetBlobFieldCountLocal() const {
  return FTable->DataFile().GetBlobFieldCount();
}

std::int32_t TCursorFields::GetLastRecordNumber() const {
  CheckOpen();
  return FTable->DataFile().GetLastRecordNumber();
}

std::uint32_t TCursorFields::GetLastBlockNumber() const {
  CheckOpen();
  // A table whose BLOB file is not active reports block 0, and the file object is not asked.
  return FTable->BlobFile().Active ? FTable->BlobFile().GetLastBlockNumber() : 0;
}

// ---- Descriptors ----

bool TCursorFields::FindFieldDescByNumberLocal(std::uint16_t number, TFieldDesc& field) const {
  return FTable->DataFile().FindFieldDescByNumber(number, field);
}

// By field number, the first descriptor with that FieldNo wins, and a miss raises the error with
// no second try by position. Otherwise fieldNo is a 1-based position. With stored FieldNos 1, 3,
// 4, asking for 3 gives the second descriptor by number but the third by position. The result
// refers into descs, so it dies when that list is replaced.
const TFieldDesc& TCursorFields::FieldDescIn(const std::vector<TFieldDesc>& descs,
                                             std::uint16_t fieldNo) const {
  if (FByFieldNumber && Self().Backend().FindsFieldsByNumber()) {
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
  // An open cursor without a shared table (a remote one) keeps the table's stored list as its
  // own, as the open reply gave it. Asked here, for every field read, rather than of the
  // backend: a stored-layout filter reads its values through this.
  return FieldDescIn(FTable == nullptr ? FFieldDescs : FTable->DataFile().FieldDescs(), fieldNo);
}

// Returns a copy, which stays valid after the field list is replaced; the reference from
// FieldDefRef does not.
TFieldDesc TCursorFields::GetFieldDef(std::uint16_t fieldNo) const {
  return FieldDefRef(fieldNo);
}

// Takes a plain 1-based position even when the cursor was set up by field number, where
// GetFieldDef would search by FieldNo.
TFieldDesc TCursorFields::ReadFieldDesc(std::uint16_t position) const {
  if (position < 1 || position > FFieldDescs.size()) {
    RaiseError(QUENTO_OUTOFRANGE, std::to_string(position));
  }
  return FFieldDescs[position - 1u];
}

// The opposite of ReadFieldDesc: it searches by FieldNo whatever the cursor's mode, and the first
// match wins.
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

// Both names are upper-cased, so case does not matter. When several result columns share a name,
// the first in list order is returned.
TFieldDesc TCursorFields::FindFieldDefByName(std::string_view name) const {
  const std::string wanted = UpperText(name);
  for (const TFieldDesc& desc : FFieldDescs) {
    if (UpperText(GetShortString(desc.FieldName)) == wanted) return desc;
  }
  RaiseError(QUENTO_OUTOFRANGE, name);
}

bool TCursorFields::FindSourceFieldDesc(std::string_view name, TFieldDesc& desc) const {
  // An unknown name raises here, so false has one meaning: the column has no source field. desc is
  // filled either way, with the cursor's own descriptor on false and the table's on true.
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
  // A missing name is an ordinary answer here, unlike in FindFieldDesc. Callers must test for 0
  // before passing the number on, since FieldDescIn rejects 0 as a position.
  return FTable->DataFile().FindFieldDescByName(name, desc) ? desc.FieldNo : 0;
}

// Changes the shared table's stored descriptor only. FFieldDescs holds copies, so this cursor's
// own list keeps the old values until it is loaded again.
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
  // A caller that wants only the NULL flag passes a null value; the field's bytes then land in
  // this scratch buffer, which has room for the largest field and one byte more.
  std::uint8_t scratch[kMaxFieldSize + 1];
  isNull = !GetRecordField(desc, record, value != nullptr ? value : scratch);
}

void TCursorFields::WriteFieldData(const TFieldDesc& desc, std::uint8_t* record, bool blobEmpty,
                                   bool writeComputed, const std::uint8_t* value) {
  // A write to a computed column is dropped without an error unless the caller asks for it, as the
  // evaluator must when it stores its result.
  if (desc.Computed && !writeComputed) return;
  TFieldWriteContext context;
  context.LanguageId = FLanguageId;
  context.SortId = FSortId;
  context.WriteComputed = writeComputed;
  context.BlobEmpty = blobEmpty;
  SetRecordField(desc, record, value, context);
  // A changed stored field can change every column computed from it, so they are worked out again
  // at once. Storing a computed column starts no new round.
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
  // writeComputed is fixed at false, so a computed descriptor found here leaves the record
  // unchanged.
  WriteFieldData(TableFieldDescRef(fieldNo), record, blobEmpty, false, value);
}

// ---- Index descriptors ----

TIndexDesc TCursorFields::GetIndexDesc(std::uint8_t number) const {
  TIndexDesc desc;
  std::memset(&desc, 0, sizeof desc);
  // An out-of-range number such as 255 gets the zeroed descriptor before the open check, so it is
  // no error even on a closed cursor.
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
  // Both ends are allowed: 0 leaves no secondary index, and kMaxSecondaryIndexes is the largest
  // count accepted.
  if (count < 0 || count > kMaxSecondaryIndexes) RaiseError(QUENTO_INDEXLIMIT);
  FTable->IndexFile().SetIndexCount(count);
}

void TCursorFields::DropBuffers(bool trimCaches, bool rereadHeaders) {
  CheckOpen();
  FTable->DropBuffers(trimCaches, rereadHeaders);
}

// ---- Bookmarks ----

// ---- Locks ----

// ---- Table properties ----

std::string TCursorFields::GetDescription() {
  return Self().Backend().GetDescription();
}

std::string TCursorFields::GetDescriptionLocal() {
  if (FOpen) return FTable->DataFile().GetDescription();
  // A closed table's header is read from disk on each call, so the answer follows changes made by
  // others but costs a file open.
  const TDataHeader header = ReadClosedHeader();
  return HeaderText(header.Description, header.Encrypted != 0);
}

bool TCursorFields::IsEncrypted() {
  return Self().Backend().IsEncrypted();
}

bool TCursorFields::IsEncryptedLocal() {
  if (FOpen) return FTable->IsEncrypted();
  // A file of another version comes back zeroed from ReadClosedHeader and therefore reads as not
  // encrypted. No password is asked for on this path.
  return ReadClosedHeader().Encrypted != 0;
}

std::string TCursorFields::GetTablePassword() {
  return Self().Backend().GetTablePassword();
}

std::string TCursorFields::GetTablePasswordLocal() {
  if (FOpen) return FTable->IsEncrypted() ? FTable->DataFile().GetPassword() : std::string();
  const TDataHeader header = ReadClosedHeader();
  return header.Encrypted != 0 ? HeaderText(header.Password, true) : std::string();
}

bool TCursorFields::AskPassword() {
  // No callback and a callback that declines both give false, and CheckPassword ends in the same
  // error for either.
  if (!FPasswordCallback) return false;
  return FPasswordCallback(Self());
}

void TCursorFields::SetComputedFieldEvaluator(TComputedFieldEvaluator evaluator) {
  FComputedFieldEvaluator = std::move(evaluator);
}

void TCursorFields::CheckPassword(const std::string& password) {
  TDataSession& session = FDirectory.Session();
  // The callback's true means only that it wants another test; the session must know the password
  // before the loop ends. A wrong entry therefore leads to another question, and declining raises
  // the error.
  while (!session.PasswordExists(password)) {
    if (!AskPassword()) RaiseError(QUENTO_NOTSUFFTABLERIGHTS);
  }
}

// ---- Field list ----

void TCursorFields::LoadTableFieldDescsLocal() {
  // The descriptors are copied because LoadFieldDescs then writes positions, qualified names and
  // database names into them, which must not reach the table's shared list.
  FFieldDescs.assign(FTable->DataFile().FieldDescs().begin(),
                     FTable->DataFile().FieldDescs().end());
}

void TCursorFields::LoadFieldDescs() {
  // The flags are cleared first because the loop below only ever sets them; a flag left from an
  // earlier list would survive. FHasComputedFields stays false until SetFieldDescs finds a
  // computed column.
  FHasValidityChecks = false;
  FHasDefaults = false;
  FHasComputedFields = false;
  FHasAutoInc = false;
  Self().Backend().LoadTableFieldDescs();
  // Kept the same length as FFieldDescs: entry i of one belongs to entry i of the other, and
  // CalcExpressionFields indexes both with one counter.
  FFieldRuntime.assign(FFieldDescs.size(), TFieldRuntime());
  FFieldCount = static_cast<std::uint16_t>(FFieldDescs.size());
  const std::string& databaseName = Self().Backend().FieldDatabaseName();
  // The table's name, a dot and the field's: one buffer for every field.
  std::string qualified;
  for (std::size_t i = 0; i < FFieldDescs.size(); ++i) {
    TFieldDesc& desc = FFieldDescs[i];
    desc.TablePosition = static_cast<std::uint16_t>(i + 1);
    if (IsAutoIncField(desc)) FHasAutoInc = true;
    // A first byte of 0 means that no limit is set; either limit, or a required field, is enough
    // to turn the checks on.
    if (desc.Required != 0 || desc.MinValue[0] != 0 || desc.MaxValue[0] != 0) {
      FHasValidityChecks = true;
    }
    if (desc.DefaultValue[0] != 0) FHasDefaults = true;
    // Plain table cursors name each field after their own table. A query result keeps the names it
    // has and takes only its source number here, and one marked FQuerySource keeps that number
    // too.
    if (!FQueryResult) {
      // FieldName holds its length in byte 0 and its characters from byte 1. The length is capped
      // at the array size less one, so an oversized length byte cannot make the append read past
      // the array.
      const std::size_t length =
          std::min<std::size_t>(desc.FieldName[0], sizeof desc.FieldName - 1);
      qualified.assign(FTableName)
          .append(".")
          .append(reinterpret_cast<const char*>(desc.FieldName + 1), length);
      SetShortString(desc.QualifiedName, qualified);
      desc.SourceFieldNo = desc.FieldNo;
      SetShortString(desc.DatabaseName, databaseName);
    } else if (!FQuerySource) {
      desc.SourceFieldNo = desc.FieldNo;
    }
  }
}

void TCursorFields::SetFieldDescs(std::span<const TFieldDesc> descs) {
  // The check runs on a copy, so a rejected list leaves the current one in place. The copy also
  // lets descs point into FFieldDescs, which is cleared before the new list moves in.
  std::vector<TFieldDesc> fields(descs.begin(), descs.end());
  Self().CheckFieldDefs(false, fields, true);
  FreeFieldDescs();
  FFieldDescs = std::move(fields);
  // The run-time entries start out empty, so expressions must be attached through FieldRuntime
  // after this call; until then CalcExpressionFields skips the columns.
  FFieldRuntime.assign(FFieldDescs.size(), TFieldRuntime());
  FFieldCount = static_cast<std::uint16_t>(FFieldDescs.size());
  // Computed columns follow the stored record, whatever a previous list placed there.
  std::uint32_t size = FTable != nullptr ? FTable->DataFile().GetRecordSize() : FRecordSize;
  FHasComputedFields = false;
  for (TFieldDesc& desc : FFieldDescs) {
    if (!desc.Computed) continue;
    desc.Offset = static_cast<std::uint16_t>(size);
    // The extra byte is the NULL indicator in front of the value. With a stored record of 100
    // bytes and computed columns of 4 and 20 bytes, the offsets are 100 and 105 and the record
    // becomes 126 bytes.
    size += desc.PhysSize + 1u;
    FHasComputedFields = true;
  }
  // The sum is kept in 32 bits so that it can be compared with the limit before it is narrowed to
  // the 16-bit record size.
  if (size > kMaxRecordSize) RaiseError(QUENTO_RECTOOBIG);
  FRecordSize = static_cast<std::uint16_t>(size);
  // Growing keeps the stored bytes of the current record and zeroes the room for the computed
  // columns.
  if (FOpen) FCurrentRecord.resize(FRecordSize, 0);
  // The computed columns are evaluated again when the record is next loaded.
  FLoadStamp = {};
}

// Lays out computed columns as SetFieldDescs does, but on the list already in place and without
// checking it. With a table, the sum starts from the stored record size, so a second call gives
// the same offsets.
void TCursorFields::PrepareFieldDescs() {
  std::uint32_t size = FTable != nullptr ? FTable->DataFile().GetRecordSize() : FRecordSize;
  const std::string databaseName = Self().Backend().FieldDatabaseName();
  for (TFieldDesc& desc : FFieldDescs) {
    if (desc.Computed) {
      desc.Offset = static_cast<std::uint16_t>(size);
      size += desc.PhysSize + 1u;
    }
    SetShortString(desc.QualifiedName, FTableName + "." + GetShortString(desc.FieldName));
    desc.SourceFieldNo = desc.FieldNo;
    SetShortString(desc.DatabaseName, databaseName);
  }
  if (size > kMaxRecordSize) RaiseError(QUENTO_RECTOOBIG);
  FRecordSize = static_cast<std::uint16_t>(size);
  if (FOpen) FCurrentRecord.resize(FRecordSize, 0);
  // The computed columns are evaluated again when the record is next loaded.
  FLoadStamp = {};
}

void TCursorFields::FreeFieldDescs() {
  FFieldDescs.clear();
  FFieldRuntime.clear();
}

void TCursorFields::CalcExpressionFields(std::uint8_t* record) {
  // The evaluator stores its results through SetField, which can lead back here; the flag turns
  // such a nested call into a no-op.
  if (!FHasComputedFields || !FComputedFieldEvaluator || FEvaluatingField) return;
  FEvaluatingField = true;
  // Resets the flag even when the evaluator throws; left set, it would stop computed columns from
  // being evaluated for the rest of the cursor's life.
  TOnExit done([this] { FEvaluatingField = false; });
  // Columns are evaluated in list order, so an expression can rely on computed columns before it
  // but not on those after it.
  for (std::size_t i = 0; i < FFieldDescs.size(); ++i) {
    if (FFieldDescs[i].Computed && FFieldRuntime[i].Expression != nullptr) {
      FComputedFieldEvaluator(Self(), static_cast<std::uint16_t>(i + 1), record);
    }
  }
}

// ---- Header and versions ----

TDataHeader TCursorFields::ReadClosedHeader() {
  CheckLocal();
  TFileHandler file;
  file.FileName = FDirectory.Path() + FTableName + ".DAT";
  file.InMemory = FInMemory;
  // Opened shared, because other users may have the table open while its header is read.
  file.Exclusive = false;
  file.Open();
  TDataHeader header{};
  std::int64_t read = 0;
  {
    FileSectionLock section(file);
    file.Seek(0, 0);
    read = file.ReadBuffer(&header, sizeof header, true);
  }
  // The section lock covers only the read; its scope has ended by now, so it is released while the
  // file is still open.
  file.Close();
  if (read != static_cast<std::int64_t>(sizeof header)) RaiseError(QUENTO_HEADERCORRUPT);
  // Another version may lay its header out differently, so nothing but the version byte is passed
  // on. Callers must compare Version before they take a zero in another field as real.
  if (header.Version != kDataFileVersion) {
    const std::uint8_t version = header.Version;
    std::memset(&header, 0, sizeof header);
    header.Version = version;
  }
  return header;
}

TDataHeader TCursorFields::GetDataHeader() {
  return Self().Backend().GetDataHeader();
}

TDataHeader TCursorFields::GetDataHeaderLocal() {
  if (FOpen && FTable != nullptr) return FTable->DataFile().GetHeader();
  const TDataHeader header = ReadClosedHeader();
  if (header.Version == kDataFileVersion && header.Encrypted != 0) {
    // Only this path asks for the password. ReadClosedHeader does not, which lets IsEncryptedLocal
    // answer without troubling the user.
    CheckPassword(HeaderText(header.Password, true));
  }
  return header;
}

std::int32_t TCursorFields::GetProgressInterval() const {
  return FDirectory.Session().GetProgressInterval();
}

std::int32_t TCursorFields::GetLastAutoInc() {
  return Self().Backend().GetLastAutoInc();
}

std::int32_t TCursorFields::GetLastAutoIncLocal() {
  if (FOpen) return FTable->DataFile().GetLastAutoInc();
  // Goes through GetDataHeader, so for a closed encrypted table this can call the password
  // callback or raise the rights error.
  return GetDataHeader().LastAutoInc;
}

void TCursorFields::SetLastAutoInc(std::int32_t value) {
  CheckOpen();
  CheckLocal();
  // A shared table's header changes only under the write lock, and is written at once; an
  // exclusive one's under its journal (FileChange.h).
  TCursorLockScope lock(Self(), TCursorLockScope::TKind::WriteLock);
  ChangeTableInPlace(*FTable, FQueryResult, [&] {
    FTable->DataFile().SetLastAutoInc(value);
    // Flushed inside the change, while the write lock is still held, so the next process to get
    // the lock reads the new value from the file.
    Self().FlushBuffers({.Data = true});
  });
}

std::uint32_t TCursorFields::GetBlobBlockSize() {
  return Self().Backend().GetBlobBlockSize();
}

std::uint32_t TCursorFields::GetBlobBlockSizeLocal() {
  if (FOpen) return FTable->DataFile().GetBlobBlockSize();
  const std::uint32_t size = GetDataHeader().BlobBlockSize;
  // A header without a block size, including the zeroed one of another version, is reported as
  // 512; a stored 1024 is returned as it is.
  return size == 0 ? 512 : size;
}

std::uint16_t TCursorFields::GetUserMajorVersion() {
  return Self().Backend().GetUserMajorVersion();
}

std::uint16_t TCursorFields::GetUserMajorVersionLocal() {
  if (FOpen) return FTable->DataFile().GetUserMajorVersion();
  return GetDataHeader().UserMajorVersion;
}

std::uint16_t TCursorFields::GetUserMinorVersion() {
  return Self().Backend().GetUserMinorVersion();
}

std::uint16_t TCursorFields::GetUserMinorVersionLocal() {
  if (FOpen) return FTable->DataFile().GetUserMinorVersion();
  return GetDataHeader().UserMinorVersion;
}

// ---- Records of the data file ----

TRecord* TCursorFields::GetRecordBuffer(std::int32_t recordNo, const TRecordRead& read) {
  CheckOpen();
  TRecord* record = nullptr;
  // A read that showed another process's change dropped the cache: the record is asked again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // GetRecord returns false when the cache was dropped under it, and record is then not usable.
    // Up to three tries are made before the file is reported corrupt. A returned record stays
    // pinned until ReleaseRecordBuffer.
    if (FTable->DataFile().GetRecord(&Self(), recordNo, record, read)) return record;
  }
  RaiseError(QUENTO_FILECORRUPT);
}

void TCursorFields::ReleaseRecordBuffer(TRecord* record) {
  // Null is accepted, so a caller can release on its way out without testing whether it ever got a
  // record.
  if (record != nullptr) FTable->DataFile().ReleaseRecord(record);
}

void TCursorFields::ClearRecord(std::uint8_t* buffer) const {
  // FRecordSize includes the computed columns, so the buffer must be sized from GetRecordSize and
  // not from the data file's stored record size.
  std::memset(buffer, 0, FRecordSize);
}

}  // namespace engine
