// The table cursor's own part (DataCursor.h): its life cycle (open, close, clone, refresh); the
// layers below it have files of their own.
#include "engine/storage/DataCursor.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/base/Compression.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileHandler.h"
#include "engine/base/PathUtils.h"
#include "engine/storage/CursorBlobs.h"
#include "engine/storage/CursorFilters.h"
#include "engine/storage/CursorNavigator.h"
#include "engine/storage/CursorScopes.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/IndexFile.h"

namespace engine {

TDataCursor::~TDataCursor() {
  try {
    Close(true);
    Remote().FreeServerCursor();
  } catch (...) {
    // A destructor cannot pass the failure on; the directory keeps the table consistent.
  }
  ReleaseRecordsBitmap(FRecordSet);
  ReleaseRecordsBitmap(FRangeBitmap);
  ReleaseRecordsBitmap(FExistingBitmap);
}

// ---- Open and close ----

void TDataCursor::Open() {
  if (FOpen) return;
  Backend().Open();
}

void TDataCursor::OpenLocal() {
  TDataTable* table = nullptr;
  const std::int32_t result = FDirectory.OpenTable(FTableName, table,
                                                   {.Exclusive = FExclusive,
                                                    .ShareExclusive = FShareExclusive,
                                                    .InMemory = FInMemory,
                                                    .Temporary = FTemporary,
                                                    .QueryResult = FQueryResult,
                                                    .QuerySource = FQuerySource,
                                                    .Repair = FRepairing});
  if (result < 0) RaiseError(static_cast<std::uint16_t>(-result));
  FTable = table;
  FOpen = true;
  OpenAttachedOrClose();
}

void TDataCursor::OpenAttachedOrClose() {
  TUndoOnFailure close([this] { Close(true); });
  OpenAttached();
}

void TDataCursor::OpenAttached() {
  // Read-only rule: a file that could only be opened for reading makes the cursor read-only;
  // one on read-only media also stops every lock and change check.
  if (FTable->ReadOnly()) FReadOnly = true;
  FTableReadOnly = FTable->ReadOnlyMedia();
  if (FTableReadOnly) FReadOnly = true;

  if (!FByFieldNumber && FTable->OpenCount() == 1 &&
      (!FTable->InTransaction() || !FTable->HasWritten())) {
    // The read lock is given back unless it was held before (the table keeps a flag, not a
    // count).
    const bool held = FTable->ReadLocked();
    TOnExit unlock([this, held] {
      if (!held) FTable->ReadUnlock();
    });
    FTable->ReadLock();
    FTable->CheckHeaders(!FRepairing);
  }

  if (FTable->IsEncrypted()) CheckPassword(FTable->DataFile().GetPassword());

  TDataFile& data = FTable->DataFile();
  FLanguageId = data.GetLanguageId();
  FSortId = data.GetSortId();
  MapLocaleChars(FLanguageId, FSortId, FLocaleMap.data());
  FFieldCount = data.GetFieldCount();
  FRecordSize = data.GetRecordSize();
  SaveChangeCounts();
  LoadFieldDescs();
  FCurrentRecord.assign(FRecordSize, 0);
  FLoadStamp = {};
  FSequenceNo = 1;
  FSlot = 1;
  FRangeStart = 1;
  FRangeEnd = FTable->GetRecordCount();
  FRangeActive = false;
  FRecordSetCount = 0;
  FRangeStartKey.fill(0);
  FRangeEndKey.fill(0);
  FRecordSetMode = false;
  FAtBeginning = false;
  FAtEnd = false;
  FRecordId = 0;
  FLockedRecord = 0;
  FRecordChanged = false;
  FEditSnapshot.clear();

  // A recreated index file has an empty "Sys Deleted": its keys and the record count come
  // from the data file once (the first opener that finds the index still empty).
  if (FTable->IndexCreated() && FTable->IndexFile().GetRootPage(kDeletedIndex) == 0 &&
      data.GetLastRecordNumber() > 0) {
    RebuildDeletedIndex();
  }

  SetActiveIndex(FQuerySource ? kNoIndex : kPrimaryIndex);
  // The repair reads the records alone: the indexes it rebuilds may hold anything.
  if (FRepairing) {
    ResetPosition();
    ReadUnlock();
    return;
  }
  if (IsRecordOrder()) {
    FRecordSetMode = true;
    UpdateRecordSet();
  }
  SetToBegin();
  // The reads of the open took the read lock as they needed it; none stays held.
  ReadUnlock();
}

void TDataCursor::Close(bool discardTemporary) {
  if (!FOpen) return;
  TCleanup steps;
  Backend().Close(discardTemporary, steps);
  FLanguageId = 0;
  FSortId = 0;
  FreeFieldDescs();
  FActiveIndex = kNoIndex;
  FIndexInfo = TActiveIndexInfo();
  FKeyOrder = TIndexKeyOrder();
  FFieldCount = 0;
  FRecordSize = 0;
  FHasValidityChecks = false;
  FHasDefaults = false;
  FHasComputedFields = false;
  FHasAutoInc = false;
  FUpkeepDefinitions.clear();
  FUpkeepIndexes.clear();
  FEditSnapshot.clear();
  FLockedRecord = 0;
  FOpen = false;
  FReadLockHeld = false;
  steps.Finish();
}

void TDataCursor::CloseLocal(bool discardTemporary, TCleanup& steps) {
  if (FTable != nullptr) {
    // A read lock held across the cursor's own reads goes with the cursor.
    if (FReadLockHeld) steps.Run([&] { ReleaseReadHold(); });
    if (!(discardTemporary && FTemporary)) steps.Run([&] { SyncDeletedKeys(); });
    FDeletedKeysFrom = 0;
    steps.Run([&] { FBlobHooks->FreeAllBlobs(*this, true); });
    steps.Run([&] { FFilterHooks->DropFilters(*this); });
    // An edit left pending keeps no record of the table locked after the cursor goes.
    if (FLockedRecord != 0) steps.Run([&] { UnlockRecord(FLockedRecord); });
    FRecordSetMode = false;
    for (auto* bitmap : {&FRecordSet, &FRangeBitmap, &FExistingBitmap}) {
      (*bitmap)->ClearAll();
      (*bitmap)->SetSize(0);
    }
    FRangeActive = false;
    FCurrentRecord.clear();
    FLoadStamp = {};
    FSlot = 0;
    FSequenceNo = 0;
    FRangeStart = 0;
    FRangeEnd = 0;
    FRecordSetCount = 0;
    FAtBeginning = false;
    FAtEnd = false;
    FRecordId = 0;
    steps.Run([&] { WriteTextIndexParams(); });
    TDataTable* table = FTable;
    FTable = nullptr;
    steps.Run([&] {
      const std::int32_t result =
          FDirectory.CloseTable(table, discardTemporary, FQuerySource, FQueryResult);
      if (result < 0) RaiseError(static_cast<std::uint16_t>(-result));
    });
  }
}

std::unique_ptr<TDataCursor> TDataCursor::NewClone() const {
  auto clone = std::make_unique<TDataCursor>(FDirectory);
  clone->FTableName = FTableName;
  clone->FExclusive = FExclusive;
  clone->FShareExclusive = FExclusive;
  clone->FReadOnly = FReadOnly;
  clone->FInMemory = FInMemory;
  clone->FQueryResult = FQueryResult;
  clone->FQuerySource = FQuerySource;
  return clone;
}

std::unique_ptr<TDataCursor> TDataCursor::Clone() {
  CheckOpen();
  return Backend().Clone();
}

std::unique_ptr<TDataCursor> TDataCursor::CloneLocal() {
  TCursorLockScope read(*this, TCursorLockScope::TKind::BeginRead);
  std::unique_ptr<TDataCursor> clone = NewClone();
  {
    clone->SetBlobHooks(FBlobHooks->CloneHooks());
    clone->Open();
    clone->SetFieldDescs(FFieldDescs);
    clone->FFieldRuntime = FFieldRuntime;
    clone->FComputedFieldEvaluator = FComputedFieldEvaluator;
    clone->SetIndexNumber(FActiveIndex);
    clone->CopyRange(*this);
    FFilterHooks->CopyFilters(*this, *clone);
    clone->SetToCursor(*this);
  }
  return clone;
}

void TDataCursor::Refresh() {
  CheckOpen();
  Backend().Refresh();
}

void TDataCursor::RefreshLocal() {
  TCursorLockScope lock(*this, TCursorLockScope::TKind::ReadLock);
  if (!lock.Reread()) {
    TKeyBuffer key{};
    GetPositionKey(key.data());
    UpdateRecordSet();
    PositionOnBookmark(key.data(), true);
  }
}

void TDataCursor::RefreshAtBegin() {
  CheckOpen();
  Backend().RefreshAtBegin();
  SetToBegin();
}

void TDataCursor::RefreshAtBeginLocal() {
  // A cursor that takes no read lock (exclusive, or on a read-only table) only brings its record
  // set up to date in a refresh: the old place is not looked for before the beginning is.
  if (!(FExclusive || FTableReadOnly)) {
    Refresh();
  } else {
    UpdateRecordSet();
  }
}

std::uint16_t TDataCursor::SetToCursor(TDataCursor& other) {
  CheckOpen();
  return Backend().SetToCursor(other);
}

std::uint16_t TDataCursor::SetToCursorLocal(TDataCursor& other) {
  TCursorLockScope read(*this, TCursorLockScope::TKind::BeginRead);
  std::uint16_t result = 0;
  {
    if (IsRecordOrder()) {
      const std::int32_t id = other.CurrentRecordNumber();
      if (id > 0) SetToRecordId(id);
      if (id <= 0 || GetRecordID() != id) result = QUENTO_RECNOTFOUND;
    } else {
      TKeyBuffer key{};
      BuildKey(other.GetRecordData(), key.data(), other.GetRecordData());
      if (!SearchKey(key.data(), false, false)) result = QUENTO_RECNOTFOUND;
    }
    LoadCurrentRecord();
  }
  return result;
}

// ---- Index, positions and records: the checks both backends share, then the backend ----

void TDataCursor::SetIndexName(std::string_view name) {
  CheckOpen();
  Backend().SetIndexName(name);
}

bool TDataCursor::Find(bool keysAreKeys, const std::uint8_t* data, std::int32_t fieldCount,
                       bool nearest, std::uint8_t partialLength, std::uint8_t* record) {
  CheckOpen();
  return Backend().Find(keysAreKeys, data, fieldCount, nearest, partialLength, record);
}

void TDataCursor::SetRange(bool keysAreKeys, const std::uint8_t* startData,
                           std::int32_t startFieldCount, const std::uint8_t* endData,
                           std::int32_t endFieldCount) {
  CheckOpen();
  Backend().SetRange(keysAreKeys, startData, startFieldCount, endData, endFieldCount);
}

void TDataCursor::ResetRange() {
  CheckOpen();
  Backend().ResetRange();
}

void TDataCursor::SetToBegin() {
  CheckOpen();
  Backend().SetToBegin();
}

void TDataCursor::SetToEnd() {
  CheckOpen();
  Backend().SetToEnd();
}

bool TDataCursor::SetToRecNo(std::int32_t n) {
  CheckOpen();
  return Backend().SetToRecNo(n);
}

bool TDataCursor::SetToBookmark(const std::uint8_t* bookmark, bool nearest,
                                bool callerHoldsAccess) {
  CheckOpen();
  return Backend().SetToBookmark(bookmark, nearest, callerHoldsAccess);
}

std::int32_t TDataCursor::GetRecNo() {
  return Backend().GetRecNo();
}

std::int32_t TDataCursor::GetRecordID() const {
  return Backend().GetRecordID();
}

std::int32_t TDataCursor::GetRecordCount() const {
  return Backend().GetRecordCount();
}

std::uint16_t TDataCursor::GetCurrentRecord(std::uint8_t* data, bool lock) {
  CheckOpen();
  return Backend().GetCurrentRecord(data, lock);
}

std::uint16_t TDataCursor::CloneCurrentRecord(std::uint8_t* data) {
  CheckOpen();
  return Backend().CloneCurrentRecord(data);
}

std::uint16_t TDataCursor::GetNextRecord(std::uint8_t* data) {
  CheckOpen();
  return Backend().GetNextRecord(data);
}

std::uint16_t TDataCursor::GetPriorRecord(std::uint8_t* data) {
  CheckOpen();
  return Backend().GetPriorRecord(data);
}

std::uint16_t TDataCursor::ReadRecordBlock(std::int32_t& count, std::uint8_t* buffer) {
  CheckOpen();
  return Backend().ReadRecordBlock(count, buffer);
}

void TDataCursor::AppendRecord(std::uint8_t* data, bool reposition) {
  CheckOpen();
  CheckWritable();
  CheckRecordValues(data);
  Backend().AppendRecord(data, reposition);
}

void TDataCursor::ModifyRecord(std::uint8_t* data, bool unlock, bool reposition) {
  CheckOpen();
  CheckWritable();
  CheckRecordValues(data);
  Backend().ModifyRecord(data, unlock, reposition);
}

void TDataCursor::DeleteRecord(const std::uint8_t* data, bool reposition) {
  CheckOpen();
  CheckWritable();
  Backend().DeleteRecord(data, reposition);
}

void TDataCursor::FlushBuffers(const TFlushOptions& options) {
  CheckOpen();
  Backend().FlushBuffers(options);
}

}  // namespace engine
