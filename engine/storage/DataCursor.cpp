// The table cursor: life cycle (open, close, clone, refresh), change detection, the field list,
// the table header of a closed table, the active index, keys and the B-tree upkeep.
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

namespace {

// A forward read brings in the records after the one asked for only when at least this many of
// the cursor's next records lie within one read.
constexpr std::int32_t kReadAheadUseful = 2;
// Records a forward batch in index order gathers: at first, and at most as it doubles.
constexpr std::size_t kForwardBatchFirst = 8;
constexpr std::size_t kForwardBatchMost = 256;

// The records of a forward batch: the first size, or twice the last one up to the most while the
// steps go on. A last size never set counts as none, so a walk whose first batch comes while
// it is already stepping (it began on a read ahead or a block) starts at the first size.
std::size_t NextForwardBatch(std::size_t last, bool stepping) {
  return stepping ? std::clamp(last * 2, kForwardBatchFirst, kForwardBatchMost)
                  : kForwardBatchFirst;
}

}  // namespace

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
  if (IsRemote()) Remote().SetSuppressAutoInc(suppress);
}

void TCursorState::SetBlobHooks(std::unique_ptr<TCursorBlobHooks> hooks) {
  FBlobHooks = hooks ? std::move(hooks) : std::make_unique<TCursorBlobHooks>();
  FBlobs = dynamic_cast<TCursorBlobs*>(FBlobHooks.get());
}

void TCursorState::SetFilterHooks(std::unique_ptr<TCursorFilterHooks> hooks) {
  FFilterHooks = hooks ? std::move(hooks) : std::make_unique<TCursorFilterHooks>();
  FFilters = dynamic_cast<TCursorFilters*>(FFilterHooks.get());
}

void TCursorFields::SetComputedFieldEvaluator(TComputedFieldEvaluator evaluator) {
  FComputedFieldEvaluator = std::move(evaluator);
}

// ---- Open and close ----

void TDataCursor::Open() {
  if (FOpen) return;
  if (IsRemote()) return Remote().Open(false);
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
  OpenLocalOrClose();
}

void TCursorIndexDefs::RunAndClose(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    try {
      Self().Close();
    } catch (...) {
      // The failure of the operation is the one reported.
    }
    throw;
  }
  Self().Close();
}

void TDataCursor::OpenLocalOrClose() {
  TUndoOnFailure close([this] { Close(true); });
  OpenLocal();
}

void TDataCursor::OpenLocal() {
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

void TCursorFields::CheckPassword(const std::string& password) {
  TDataSession& session = FDirectory.Session();
  while (!session.PasswordExists(password)) {
    if (!AskPassword()) RaiseError(QUENTO_NOTSUFFTABLERIGHTS);
  }
}

void TDataCursor::Close(bool discardTemporary) {
  if (!FOpen) return;
  TCleanup steps;
  if (IsRemote()) steps.Run([&] { Remote().Close(); });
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
  if (IsRemote()) return Remote().Clone();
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
  if (IsRemote()) return Remote().Refresh();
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
  // A cursor that takes no read lock (exclusive, or on a read-only table) only brings its record
  // set up to date in a refresh: the old place is not looked for before the beginning is.
  if (IsRemote() || !(FExclusive || FTableReadOnly)) {
    Refresh();
  } else {
    UpdateRecordSet();
  }
  SetToBegin();
}

std::uint16_t TDataCursor::SetToCursor(TDataCursor& other) {
  CheckOpen();
  if (IsRemote()) return Remote().SetToCursor(other);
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

void TCursorNavigation::Resynchronise(const std::uint8_t* bookmark) {
  const bool atBeginning = FAtBeginning;
  const bool atEnd = FAtEnd;
  SaveChangeCounts();
  UpdateRecordSet();
  // A cursor before the first or after the last record stays there: the next step must not
  // pass over the record next to it.
  if (atBeginning || atEnd) {
    if (atEnd && !atBeginning) {
      SeekRangeEnd();
      if (!(FAtBeginning && FAtEnd)) FAtEnd = true;
    } else {
      SeekRangeStart();
      if (!(FAtBeginning && FAtEnd)) FAtBeginning = true;
    }
    LoadCurrentRecord();
    return;
  }
  PositionOnBookmark(bookmark, true);
  if (!FAtBeginning && !FAtEnd) {
    TKeyBuffer key{};
    GetPositionKey(key.data());
    FPastBookmark = CompareBookmarks(key.data(), bookmark) > 0;
  }
}

bool TCursorNavigation::SyncWithTable() {
  if (!TableChanged()) return false;
  TKeyBuffer key{};
  GetPositionKey(key.data());
  Resynchronise(key.data());
  return true;
}

void TCursorNavigation::BeginRead() {
  CheckOpen();
  FPastBookmark = false;
  if (FDirectory.Session().StrictChangeDetection()) {
    ReadLock();
  } else {
    SyncWithTable();
  }
}

// ---- Field list ----

void TCursorFields::LoadFieldDescs() {
  FHasValidityChecks = false;
  FHasDefaults = false;
  FHasComputedFields = false;
  FHasAutoInc = false;
  // A remote cursor's list came with the open reply.
  if (!IsRemote()) {
    FFieldDescs.assign(FTable->DataFile().FieldDescs().begin(),
                       FTable->DataFile().FieldDescs().end());
  }
  FFieldRuntime.assign(FFieldDescs.size(), TFieldRuntime());
  FFieldCount = static_cast<std::uint16_t>(FFieldDescs.size());
  const std::string& databaseName = IsRemote() ? FDirectory.DatabaseName() : FDirectory.Path();
  // The table's name, a dot and the field's: one buffer for every field.
  std::string qualified;
  for (std::size_t i = 0; i < FFieldDescs.size(); ++i) {
    TFieldDesc& desc = FFieldDescs[i];
    desc.TablePosition = static_cast<std::uint16_t>(i + 1);
    if (IsAutoIncField(desc)) FHasAutoInc = true;
    if (desc.Required != 0 || desc.MinValue[0] != 0 || desc.MaxValue[0] != 0) {
      FHasValidityChecks = true;
    }
    if (desc.DefaultValue[0] != 0) FHasDefaults = true;
    if (!FQueryResult) {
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
  std::vector<TFieldDesc> fields(descs.begin(), descs.end());
  Self().CheckFieldDefs(false, fields, true);
  FreeFieldDescs();
  FFieldDescs = std::move(fields);
  FFieldRuntime.assign(FFieldDescs.size(), TFieldRuntime());
  FFieldCount = static_cast<std::uint16_t>(FFieldDescs.size());
  // Computed columns follow the stored record, whatever a previous list placed there.
  std::uint32_t size = FTable != nullptr ? FTable->DataFile().GetRecordSize() : FRecordSize;
  FHasComputedFields = false;
  for (TFieldDesc& desc : FFieldDescs) {
    if (!desc.Computed) continue;
    desc.Offset = static_cast<std::uint16_t>(size);
    size += desc.PhysSize + 1u;
    FHasComputedFields = true;
  }
  if (size > kMaxRecordSize) RaiseError(QUENTO_RECTOOBIG);
  FRecordSize = static_cast<std::uint16_t>(size);
  if (FOpen) FCurrentRecord.resize(FRecordSize, 0);
  // The computed columns are evaluated again when the record is next loaded.
  FLoadStamp = {};
}

void TCursorFields::PrepareFieldDescs() {
  std::uint32_t size = FTable != nullptr ? FTable->DataFile().GetRecordSize() : FRecordSize;
  const std::string databaseName = IsRemote() ? FDirectory.DatabaseName() : FDirectory.Path();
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
  if (!FHasComputedFields || !FComputedFieldEvaluator || FEvaluatingField) return;
  FEvaluatingField = true;
  TOnExit done([this] { FEvaluatingField = false; });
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
  file.Exclusive = false;
  file.Open();
  TDataHeader header{};
  std::int64_t read = 0;
  {
    FileSectionLock section(file);
    file.Seek(0, 0);
    read = file.ReadBuffer(&header, sizeof header, true);
  }
  file.Close();
  if (read != static_cast<std::int64_t>(sizeof header)) RaiseError(QUENTO_HEADERCORRUPT);
  if (header.Version != kDataFileVersion) {
    const std::uint8_t version = header.Version;
    std::memset(&header, 0, sizeof header);
    header.Version = version;
  }
  return header;
}

TDataHeader TCursorFields::GetDataHeader() {
  if (IsRemote()) return Remote().GetDataHeader();
  if (FOpen && FTable != nullptr) return FTable->DataFile().GetHeader();
  const TDataHeader header = ReadClosedHeader();
  if (header.Version == kDataFileVersion && header.Encrypted != 0) {
    CheckPassword(HeaderText(header.Password, true));
  }
  return header;
}

std::int32_t TCursorFields::GetProgressInterval() const {
  return FDirectory.Session().GetProgressInterval();
}

std::int32_t TCursorFields::GetLastAutoInc() {
  if (FOpen && IsRemote()) return Remote().Header().LastAutoInc;
  if (FOpen) return FTable->DataFile().GetLastAutoInc();
  return GetDataHeader().LastAutoInc;
}

void TCursorFields::SetLastAutoInc(std::int32_t value) {
  CheckOpen();
  CheckLocal();
  // A shared table's header changes only under the write lock, and is written at once.
  TCursorLockScope lock(Self(), TCursorLockScope::TKind::WriteLock);
  FTable->DataFile().SetLastAutoInc(value);
  Self().FlushBuffers({.Data = true});
}

std::uint32_t TCursorFields::GetBlobBlockSize() {
  if (FOpen && !IsRemote()) return FTable->DataFile().GetBlobBlockSize();
  const std::uint32_t size = GetDataHeader().BlobBlockSize;
  return size == 0 ? 512 : size;
}

std::uint16_t TCursorFields::GetUserMajorVersion() {
  if (FOpen && !IsRemote()) return FTable->DataFile().GetUserMajorVersion();
  return GetDataHeader().UserMajorVersion;
}

std::uint16_t TCursorFields::GetUserMinorVersion() {
  if (FOpen && !IsRemote()) return FTable->DataFile().GetUserMinorVersion();
  return GetDataHeader().UserMinorVersion;
}

// ---- Records of the data file ----

TRecord* TCursorFields::GetRecordBuffer(std::int32_t recordNo, const TRecordRead& read) {
  CheckOpen();
  TRecord* record = nullptr;
  // A read that showed another process's change dropped the cache: the record is asked again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (FTable->DataFile().GetRecord(&Self(), recordNo, record, read)) return record;
  }
  RaiseError(QUENTO_FILECORRUPT);
}

void TCursorFields::ReleaseRecordBuffer(TRecord* record) {
  if (record != nullptr) FTable->DataFile().ReleaseRecord(record);
}

void TCursorNavigation::LoadCurrentRecord(int readAhead) {
  CheckOpen();
  FLoadStamp = {};
  FCurrentRecord.resize(FRecordSize);
  const std::int32_t id = CurrentRecordNumber();
  if (id <= 0) {
    std::fill(FCurrentRecord.begin(), FCurrentRecord.end(), 0);
    return;
  }
  TDataFile& data = FTable->DataFile();
  if (id > data.GetLastRecordNumber()) RaiseError(QUENTO_FILECORRUPT);
  // In record order the following records are read with this one, unless the record set is so
  // sparse there that the run would bring in few of the records the cursor goes on to. In index
  // order they are when forward steps meet consecutive records.
  const bool recordOrder = IsRecordOrder();
  bool ahead = readAhead != 0 && recordOrder;
  if (readAhead > 0 && !recordOrder) ahead = id == FLastForwardId + 1;
  // Scattered records in index order are read in batches.
  if (readAhead > 0 && !recordOrder && !ahead) ReadForwardBatch(id, FLastForwardId != 0);
  const bool stepping = FLastForwardId != 0;
  FLastForwardId = readAhead > 0 ? id : 0;
  // A forward step into the run read ahead copies the record from there: a pass through the
  // table does not churn the record cache. So does a positioning on a record of the run (the
  // first of a result just written).
  if (readAhead >= 0 && data.GetRecordSize() <= FCurrentRecord.size() &&
      data.CopyFromRun(id, FCurrentRecord.data())) {
    std::fill(FCurrentRecord.begin() + static_cast<std::ptrdiff_t>(data.GetRecordSize()),
              FCurrentRecord.end(), 0);
    CheckLoadedRecordLive();
    FLoadStamp = {id, data.GetChangeCount(), data.GetDropCount()};
    CalcExpressionFields(FCurrentRecord.data());
    return;
  }
  // Only a record read from the file looks at how dense the record set is beyond it.
  if (ahead && recordOrder && readAhead > 0 && FRecordSetMode && FRecordSet->Size() > 0) {
    if (data.HoldsRecord(id)) {
      // Cached (a batch of a sparse set brought it): nothing is read to weigh, and the batches
      // grow with the steps as along a sparse set.
      FForwardBatch = NextForwardBatch(FForwardBatch, stepping);
    } else {
      // Enough of the following records lie within one read's reach: counted over its words.
      ahead =
          FRecordSet->CountBetween(id + 1, id + data.GetRecordsPerRead() - 1) >= kReadAheadUseful;
      // A sparse record set: the records of the following steps come in one batch instead.
      if (!ahead) ReadSparseBatch(id, stepping);
    }
  }
  TRecord* record = nullptr;
  bool got = false;
  for (int attempt = 0; attempt < 3 && !got; ++attempt) {
    got = data.GetRecord(&Self(), id, record, {.ReadAhead = ahead});
    // The read found another process's change and re-synchronised the cursor: when that moved
    // it (its record was deleted), the record to load is the one it stands on now.
    if (!got && CurrentRecordNumber() != id) {
      LoadCurrentRecord();
      return;
    }
  }
  if (!got) RaiseError(QUENTO_FILECORRUPT);
  const std::size_t size = std::min<std::size_t>(data.GetRecordSize(), FCurrentRecord.size());
  std::memcpy(FCurrentRecord.data(), record->Buffer(), size);
  std::fill(FCurrentRecord.begin() + static_cast<std::ptrdiff_t>(size), FCurrentRecord.end(), 0);
  data.ReleaseRecord(record);
  CheckLoadedRecordLive();
  FLoadStamp = {id, data.GetChangeCount(), data.GetDropCount()};
  CalcExpressionFields(FCurrentRecord.data());
}

void TCursorNavigation::CheckLoadedRecordLive() {
  // Every position comes from an index (record order: the live records of "Sys Deleted") read
  // after the table's last change, or from a record set that each delete through the cursor
  // clears the record from; and a delete takes the record's keys out before it marks the
  // record. A deleted record reached here was named by an index entry that should be gone.
  if (!IsRecordDeleted(FCurrentRecord.data())) return;
  FTable->IndexFile().RaiseError(QUENTO_INDEXCORRUPT,
                                 IsRecordOrder() ? kDeletedIndex : FActiveIndex);
}

void TCursorNavigation::ReadForwardBatch(std::int32_t id, bool stepping) {
  FForwardBatch = NextForwardBatch(FForwardBatch, stepping);
  TDataFile& data = FTable->DataFile();
  if (data.HoldsRecord(id)) return;
  TCursorNavigator(Self()).CollectForward(FForwardBatch, FBatchRecords);
  // False: the read check found the table changed; the record's own read below reads it alone.
  static_cast<void>(data.ReadRecordBatch(&Self(), FBatchRecords));
}

void TCursorNavigation::ReadSparseBatch(std::int32_t id, bool stepping) {
  FForwardBatch = NextForwardBatch(FForwardBatch, stepping);
  TDataFile& data = FTable->DataFile();
  if (data.HoldsRecord(id)) return;
  // A record of the last batch that the cache lost before the walk came to it: this walk writes
  // (or the cache is too small for it), and its records are read one at a time from here on.
  if (!stepping) {
    FSparseBatchLost = false;
  } else if (id >= FSparseBatchFirst && id <= FSparseBatchLast) {
    FSparseBatchLost = true;
  }
  if (FSparseBatchLost) return;
  FBatchRecords.clear();
  FBatchRecords.push_back(id);
  std::int32_t pos = id;
  std::int32_t counter = 0;
  while (FBatchRecords.size() < FForwardBatch && FRecordSet->FindNext(pos, 1, counter)) {
    FBatchRecords.push_back(pos);
  }
  FSparseBatchFirst = id;
  FSparseBatchLast = FBatchRecords.back();
  // False: the read check found the table changed; the record's own read below reads it alone.
  static_cast<void>(data.ReadRecordBatch(&Self(), FBatchRecords));
}

bool TCursorNavigation::CurrentRecordUnchanged() {
  if (FLoadStamp.RecordNo <= 0 || FLoadStamp.RecordNo != CurrentRecordNumber()) return false;
  const TDataFile& data = FTable->DataFile();
  return FLoadStamp.ChangeCount == data.GetChangeCount() &&
         FLoadStamp.DropCount == data.GetDropCount();
}

std::uint8_t* TCursorNavigation::GetRecordData() {
  CheckOpen();
  return FCurrentRecord.data();
}

void TCursorNavigation::CheckCurrentRecord() {
  if ((FAtBeginning && FAtEnd) || CurrentRecordNumber() <= 0) RaiseError(QUENTO_NOCURRREC);
}

// ---- Active index and keys ----

void TCursorKeys::SetActiveIndex(std::uint8_t index) {
  FActiveIndex = index;
  if (index != kNoIndex) LoadIndexInfo();
}

void TCursorKeys::LoadIndexInfo() {
  CheckOpen();
  FIndexInfo = TActiveIndexInfo();
  if (FActiveIndex >= kIndexCount) {
    FKeyOrder = TIndexKeyOrder();
    return;
  }
  const TIndexFile& indexFile = FTable->IndexFile();
  const TIndexDesc desc = indexFile.GetIndexDescriptor(FActiveIndex);
  FIndexInfo.Name = indexFile.GetIndexName(FActiveIndex);
  FIndexInfo.KeySize = desc.KeyLength;
  FIndexInfo.FieldCount = desc.FieldCount;
  FIndexInfo.Descending = desc.Descending != 0;
  FIndexInfo.CaseInsensitive = desc.CaseInsensitive != 0;
  FIndexInfo.Unique = desc.Unique != 0;
  FIndexInfo.Compression = desc.Compression;
  FIndexInfo.NoKeyCounts = desc.NoKeyCounts != 0;
  FIndexInfo.Temporary = desc.Temporary != 0;
  TKeyDesc keyDesc;
  keyDesc.Unique = FIndexInfo.Unique;
  keyDesc.Descending = FIndexInfo.Descending;
  keyDesc.CaseInsensitive = FIndexInfo.CaseInsensitive;
  keyDesc.LanguageId = FLanguageId;
  keyDesc.SortId = FSortId;
  for (std::size_t f = 0; f < kMaxIndexFields && f < desc.FieldCount; ++f) {
    FIndexInfo.FieldDescending[f] = desc.FieldDescending[f] != 0;
    TFieldDesc field;
    if (!FTable->DataFile().FindFieldDescByNumber(desc.FieldNumbers[f], field)) {
      FTable->IndexFile().RaiseError(QUENTO_INDEXCORRUPT, FActiveIndex);
    }
    FIndexInfo.KeyFields.push_back(field);
    keyDesc.Fields.push_back(MakeKeyField(field, FIndexInfo.FieldDescending[f]));
  }
  // A key whose fields do not add up to its length could be built past its buffer.
  if (FActiveIndex < kDeletedIndex && !IsRecordOrder() &&
      keyDesc.KeyLength() != FIndexInfo.KeySize) {
    FTable->IndexFile().RaiseError(QUENTO_INDEXCORRUPT, FActiveIndex);
  }
  FKeyOrder = TIndexKeyOrder(FActiveIndex, std::move(keyDesc));
}

bool TCursorKeys::IsRecordOrder() const {
  return FActiveIndex == kNoIndex || (FActiveIndex == kPrimaryIndex && FTable != nullptr &&
                                      FTable->IndexFile().GetDefaultPrimary());
}

std::uint16_t TCursorKeys::GetKeySize() const {
  if (IsRemote()) return static_cast<std::uint16_t>(Remote().Position().Key.size());
  return IsRecordOrder() ? 4 : FIndexInfo.KeySize;
}

int TCursorKeys::GetIndexCount() const {
  CheckOpen();
  return FTable->IndexFile().GetIndexCount();
}

void TCursorKeys::BuildKey(const std::uint8_t* record, std::uint8_t* key,
                           const std::uint8_t* suffixRecord) const {
  if (FActiveIndex == kDeletedIndex) {
    BuildDeletedKey(record, key, suffixRecord);
    return;
  }
  BuildRecordKey(FKeyOrder.KeyDesc(), record, key, suffixRecord);
}

void TCursorKeys::BuildDeletedKey(const std::uint8_t* record, std::uint8_t* key,
                                  const std::uint8_t* suffixRecord) const {
  std::memset(key, 0, kDeletedKeySize);
  engine::BuildDeletedKey(record, key, suffixRecord);
}

bool TCursorKeys::FindKeyInTree(const std::uint8_t* key) {
  CheckOpen();
  TIndexPages pages(FTable->IndexFile(), &Self(), FActiveIndex);
  return TIndexTree(pages, FKeyOrder, FPath).FindKey(key);
}

bool TCursorKeys::KeyExists(const std::uint8_t* key) {
  if (!FIndexInfo.Unique && FActiveIndex != kDeletedIndex && FActiveIndex != kTextIndex) {
    return false;
  }
  return FindKeyInTree(key);
}

void TCursorKeys::InsertKey(const std::uint8_t* key, std::uint32_t recordNo) {
  CheckOpen();
  TIndexPages pages(FTable->IndexFile(), &Self(), FActiveIndex);
  TIndexTree(pages, FKeyOrder, FPath).InsertKey(key, recordNo);
}

void TCursorKeys::DeleteKey(const std::uint8_t* key) {
  CheckOpen();
  TIndexPages pages(FTable->IndexFile(), &Self(), FActiveIndex);
  TIndexTree(pages, FKeyOrder, FPath).DeleteKey(key);
}

void TCursorKeys::ReplaceKey(const std::uint8_t* oldKey, const std::uint8_t* newKey,
                             std::uint32_t recordNo) {
  CheckOpen();
  TIndexPages pages(FTable->IndexFile(), &Self(), FActiveIndex);
  TIndexTree(pages, FKeyOrder, FPath).ReplaceKey(oldKey, newKey, recordNo);
}

void TCursorKeys::DeleteDeletedKey(const std::uint8_t* key, std::uint32_t recordNo) {
  CheckOpen();
  TIndexPages pages(FTable->IndexFile(), &Self(), kDeletedIndex);
  const TIndexKeyOrder order;
  TIndexTree(pages, order, FUpkeepPath).DeleteKeyOf(key, recordNo);
}

void TCursorKeys::ReplaceDeletedKey(const std::uint8_t* oldKey, const std::uint8_t* newKey,
                                    std::uint32_t recordNo) {
  SyncDeletedKeys();
  DeleteDeletedKey(oldKey, recordNo);
  TIndexPages pages(FTable->IndexFile(), &Self(), kDeletedIndex);
  const TIndexKeyOrder order;
  TIndexTree(pages, order, FUpkeepPath).InsertKey(newKey, recordNo);
}

void TCursorKeys::FreeIndexTree(std::uint32_t pageNo) {
  CheckOpen();
  TIndexPages pages(FTable->IndexFile(), &Self(), FActiveIndex);
  TIndexTree(pages, FKeyOrder, FPath).FreeTree(pageNo);
}

// ---- Key upkeep of the record operations ----

const std::vector<TDataCursor::TUpkeepIndex>& TCursorKeys::UpkeepIndexes() {
  const TIndexFile& file = FTable->IndexFile();
  const TIndexHeader& header = file.Header();
  const int count = std::min<int>(header.SecondaryCount, kMaxSecondaryIndexes);
  // Bytes 0-85 of a descriptor define its keys; its pages (86 on) change with every write.
  constexpr std::size_t kDefinitionBytes = offsetof(TIndexDesc, RootPage);
  // Every record operation asks: the definitions are compared in place, and copied only when
  // they changed.
  const auto definitionBytes = [&](int i) {
    return reinterpret_cast<const std::uint8_t*>(&header.Indexes[i]);
  };
  const std::size_t size = 2 + static_cast<std::size_t>(count + 1) * kDefinitionBytes;
  bool same = FUpkeepDefinitions.size() == size &&
              FUpkeepDefinitions[0] == static_cast<std::uint8_t>(count) &&
              FUpkeepDefinitions[1] == header.DefaultPrimary;
  for (int i = 0; same && i <= count; ++i) {
    same = std::memcmp(FUpkeepDefinitions.data() + 2 + i * kDefinitionBytes, definitionBytes(i),
                       kDefinitionBytes) == 0;
  }
  if (same) return FUpkeepIndexes;
  std::vector<std::uint8_t> definitions;
  definitions.reserve(size);
  definitions.push_back(static_cast<std::uint8_t>(count));
  definitions.push_back(header.DefaultPrimary);
  for (int i = 0; i <= count; ++i) {
    definitions.insert(definitions.end(), definitionBytes(i),
                       definitionBytes(i) + kDefinitionBytes);
  }
  // Built through the active-index loader, which checks each definition against the fields.
  std::vector<TUpkeepIndex> indexes;
  {
    const std::uint8_t saved = FActiveIndex;
    TOnExit restore([this, saved] { SetActiveIndex(saved); });
    for (int i = header.DefaultPrimary != 0 ? 1 : 0; i <= count; ++i) {
      if (FDeferredIndexes[i]) continue;
      SetActiveIndex(static_cast<std::uint8_t>(i));
      TUpkeepIndex entry;
      entry.Number = static_cast<std::uint8_t>(i);
      entry.Unique = FIndexInfo.Unique;
      entry.Order = FKeyOrder;
      indexes.push_back(std::move(entry));
    }
  }
  FUpkeepIndexes = std::move(indexes);
  FUpkeepDefinitions = std::move(definitions);
  return FUpkeepIndexes;
}

void TCursorKeys::DeferIndexUpkeep(const std::array<bool, kIndexCount>& deferred) {
  FDeferredIndexes = deferred;
  FUpkeepDefinitions.clear();
}

bool TCursorKeys::UpkeepKeyExists(const TUpkeepIndex& index, const std::uint8_t* key) {
  if (!index.Unique) return false;
  TIndexPages pages(FTable->IndexFile(), &Self(), index.Number);
  return TIndexTree(pages, index.Order, FUpkeepPath).FindKey(key);
}

void TCursorKeys::UpkeepInsertKey(const TUpkeepIndex& index, const std::uint8_t* key,
                                  std::uint32_t recordNo, TInsertedPlace* place) {
  TIndexPages pages(FTable->IndexFile(), &Self(), index.Number);
  TIndexTree(pages, index.Order, FUpkeepPath).InsertKey(key, recordNo, place);
}

void TCursorKeys::UpkeepDeleteKey(const TUpkeepIndex& index, const std::uint8_t* key) {
  TIndexPages pages(FTable->IndexFile(), &Self(), index.Number);
  TIndexTree(pages, index.Order, FUpkeepPath).DeleteKey(key);
}

void TCursorKeys::UpkeepReplaceKey(const TUpkeepIndex& index, const std::uint8_t* oldKey,
                                   const std::uint8_t* newKey, std::uint32_t recordNo) {
  TIndexPages pages(FTable->IndexFile(), &Self(), index.Number);
  TIndexTree(pages, index.Order, FUpkeepPath).ReplaceKey(oldKey, newKey, recordNo);
}

void TCursorKeys::RaiseKeyViolationOf(std::uint8_t index) {
  RaiseError(QUENTO_KEYVIOL, {}, FTable->IndexFile().GetIndexName(index));
}

}  // namespace engine
