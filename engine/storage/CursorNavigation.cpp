// The cursor's index navigation (CursorNavigation.h): index selection, finds with whole and
// partial keys, ranges, positioning by key, sequence number and record number, bookmarks, the
// numbers a cursor reports, the loading of the current record with its read-ahead, and the
// re-synchronisation after other processes' changes.
#include <algorithm>
#include <cstring>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/storage/CursorNavigator.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"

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

namespace {

std::string_view TrimSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

int FindIndexNumber(const TIndexFile& file, std::string_view name, bool trim) {
  const std::string wanted = UpperText(trim ? TrimSpaces(name) : name);
  for (int i = 0; i <= file.GetIndexCount(); ++i) {
    const std::string candidate = file.GetIndexName(i);
    if (UpperText(trim ? TrimSpaces(candidate) : candidate) == wanted) return i;
  }
  return -1;
}

// ---- Index selection ----

void TCursorNavigation::SetIndexNameLocal(std::string_view name) {
  TCursorLockScope lock(Self(), TCursorLockScope::TKind::ReadLock);
  const int number = FindIndexNumber(FTable->IndexFile(), name, false);
  if (number < 0) RaiseError(QUENTO_INVALIDINDEXNAME, {}, name);
  if (number == FActiveIndex) return;
  SelectIndex(static_cast<std::uint8_t>(number));
}

void TCursorNavigation::SetIndexNumber(std::uint8_t number) {
  CheckLocal();
  CheckOpen();
  if (number == FActiveIndex) return;
  if (number != kNoIndex && number != kDeletedIndex && number != kTextIndex &&
      number > GetIndexCount()) {
    RaiseError(QUENTO_INVALIDINDEXNAME, {}, std::to_string(number));
  }
  TCursorLockScope lock(Self(), TCursorLockScope::TKind::ReadLock);
  SelectIndex(number);
}

void TCursorNavigation::SelectIndex(std::uint8_t number) {
  ClearRange();
  SetActiveIndex(number);
  UpdateRecordSetMode();
  UpdateRecordSet();
  RepositionOnRecord();
}

std::size_t TCursorNavigation::KeyFieldsLength(std::int32_t count) const {
  std::size_t length = 0;
  for (std::int32_t f = 0; f < count && f < static_cast<std::int32_t>(FIndexInfo.KeyFields.size());
       ++f) {
    length += GetFieldKeySize(FIndexInfo.KeyFields[f]) + 1u;
  }
  return length;
}

// ---- Finds and ranges ----

bool TCursorNavigation::FindLocal(bool keysAreKeys, const std::uint8_t* data,
                                  std::int32_t fieldCount, bool nearest, std::uint8_t partialLength,
                                  std::uint8_t* record) {
  if (data == nullptr || IsRecordOrder()) return false;
  TCursorLockScope read(Self(), TCursorLockScope::TKind::BeginRead);
  const std::size_t keySize = GetKeySizeLocal();
  TKeyBuffer key{};
  if (keysAreKeys) {
    std::memcpy(key.data(), data, keySize);
  } else {
    BuildKey(data, key.data(), data);
  }
  const std::int32_t fields = FIndexInfo.FieldCount;
  const bool partial = (fieldCount > 0 && fieldCount < fields) || !FIndexInfo.Unique ||
                       (fieldCount == 0 && partialLength > 0);
  bool found = false;
  TCursorNavigator navigator(Self());
  if (partial) {
    // Whole fields, then the null flag and PartialLength bytes of the next one; never the
    // suffix of a non-unique key.
    const std::int32_t whole = fieldCount == 0 && partialLength == 0 ? fields : fieldCount;
    std::size_t length = KeyFieldsLength(std::min(whole, fields));
    if (partialLength > 0) length += partialLength + 1u;
    length = std::min(length, KeyFieldsLength(fields));
    navigator.Search(key.data(), length, true);
    found = FPositionPage != 0 && CompareKeys(FPositionKey.data(), key.data(), length) == 0;
  } else {
    found = navigator.Search(key.data(), keySize, nearest);
  }
  if (FAtEnd) navigator.SeekEdge(-1);
  LoadCurrentRecord();
  if (record != nullptr) std::memcpy(record, GetRecordData(), FRecordSize);
  return found;
}

void TCursorNavigation::MakeRangeBound(bool keysAreKeys, const std::uint8_t* data,
                                       std::int32_t fieldCount, TKeyBuffer& key,
                                       std::size_t& length) {
  key.fill(0);
  length = 0;
  if (data == nullptr) return;
  if (keysAreKeys) {
    std::memcpy(key.data(), data, GetKeySizeLocal());
  } else {
    BuildKey(data, key.data(), data);
  }
  const std::int32_t fields = FIndexInfo.FieldCount;
  if ((fieldCount > 0 && fieldCount < fields) || !FIndexInfo.Unique) {
    length = KeyFieldsLength(fieldCount <= 0 ? fields : std::min(fieldCount, fields));
  } else {
    length = GetKeySizeLocal();
  }
}

void TCursorNavigation::SetRangeLocal(bool keysAreKeys, const std::uint8_t* startData,
                                      std::int32_t startFieldCount, const std::uint8_t* endData,
                                      std::int32_t endFieldCount) {
  if (IsRecordOrder()) return;
  TCursorLockScope read(Self(), TCursorLockScope::TKind::BeginRead);
  MakeRangeBound(keysAreKeys, startData, startFieldCount, FRangeStartKey, FRangeStartLength);
  MakeRangeBound(keysAreKeys, endData, endFieldCount, FRangeEndKey, FRangeEndLength);
  FRangeActive = true;
  UpdateRecordSet();
  RepositionOnRecord();
}

void TCursorNavigation::ResetRangeLocal() {
  if (IsRecordOrder()) return;
  TCursorLockScope read(Self(), TCursorLockScope::TKind::BeginRead);
  ClearRange();
  UpdateRecordSet();
  RepositionOnRecord();
}

void TCursorNavigation::ClearRange() {
  FRangeStartKey.fill(0);
  FRangeEndKey.fill(255);
  FRangeStartLength = 0;
  FRangeEndLength = 0;
  FRangeStart = 1;
  FRangeEnd = FTable != nullptr ? FTable->GetRecordCount() : 0;
  FRangeActive = false;
}

bool TCursorNavigation::SetRangeActive() {
  if (IsRecordOrder()) return true;
  FRangeActive = true;
  return false;
}

void TCursorNavigation::CopyRange(const TDataCursor& source) {
  CheckLocal();
  CheckOpen();
  if (!source.FRangeActive || IsRecordOrder()) return;
  TCursorLockScope read(Self(), TCursorLockScope::TKind::BeginRead);
  FRangeStartKey = source.FRangeStartKey;
  FRangeEndKey = source.FRangeEndKey;
  FRangeStartLength = source.FRangeStartLength;
  FRangeEndLength = source.FRangeEndLength;
  FRangeActive = true;
  UpdateRecordSet();
  RepositionOnRecord();
}

// ---- Positioning ----

void TCursorNavigation::SetToBeginLocal() {
  TCursorLockScope read(Self(), TCursorLockScope::TKind::BeginRead);
  if (IsRecordOrder()) {
    // In record order the step back from the first record of the set finds none before it and
    // leaves the cursor on that record's crack: only the flags change.
    TCursorNavigator::SeekRecordEdge(Self(), 1);
    if (!FAtEnd) FAtBeginning = true;
  } else {
    SeekRangeStart();
    MoveBy(-1);
  }
  LoadCurrentRecord();
}

const std::uint8_t* TCursorNavigation::LoneRecordAhead() {
  // A computed field is computed again at each load.
  // The backend is asked last of the cheap tests: this runs for every row of a lookup.
  if (!FOpen || !FRecordSetMode || FRecordSetCount != 1 || !FAtBeginning || FAtEnd ||
      FPastBookmark || FHasComputedFields || !IsRecordOrder() ||
      !Self().Backend().KeepsRecordSet() || !FRecordSet->GetBit(FRecordId) ||
      FCurrentRecord.size() < FRecordSize || !CurrentRecordUnchanged()) {
    return nullptr;
  }
  return FCurrentRecord.data();
}

void TCursorNavigation::SetToEndLocal() {
  TCursorLockScope read(Self(), TCursorLockScope::TKind::BeginRead);
  SeekRangeEnd();
  MoveBy(1);
  LoadCurrentRecord();
}

bool TCursorNavigation::SetToRecNoLocal(std::int32_t n) {
  TCursorLockScope read(Self(), TCursorLockScope::TKind::BeginRead);
  GoToRecNo(n);
  LoadCurrentRecord();
  return GetRecNoLocal() == n;
}

void TCursorNavigation::GoToRecNo(std::int32_t n) {
  if (IsRecordOrder()) {
    TCursorNavigator::GoToRecordNumber(Self(), n);
    return;
  }
  if (GetRecordCountLocal() == 0) {
    ResetPosition();
    return;
  }
  SeekRangeStart();
  if (FPositionPage == 0) return;
  if (n < GetRecNoLocal()) {
    FAtBeginning = true;
    FAtEnd = false;
    return;
  }
  SeekRangeEnd();
  if (n > GetRecNoLocal()) {
    FAtBeginning = false;
    FAtEnd = true;
    return;
  }
  TCursorNavigator(Self()).GoToSequence(FRangeStart + n - 1);
}

void TCursorNavigation::SetToRecordId(std::int32_t id) {
  CheckOpen();
  if (!IsRecordOrder() || id == 0) return;
  TCursorNavigator::SetToNearestRecord(Self(),
                                       std::min(id, FTable->DataFile().GetLastRecordNumber()));
}

void TCursorNavigation::ResetPosition() {
  FSequenceNo = 0;
  FSequenceStale = false;
  FAtBeginning = true;
  FAtEnd = true;
  FPositionPage = 0;
  FSlot = 0;
  FPositionKey.fill(0);
  FRecordId = 0;
}

void TCursorNavigation::RepositionOnRecord() {
  const bool atBeginning = FAtBeginning;
  const bool atEnd = FAtEnd;
  if (FRecordId == 0 && (IsRecordOrder() || FPositionPage == 0)) {
    // Nowhere: before the first record, when there is one.
    SeekRangeStart();
    if (FRecordId != 0) FAtBeginning = true;
  } else if (IsRecordOrder()) {
    TCursorNavigator::SetToNearestRecord(Self(), FRecordId);
    if (FRecordId != 0 && atBeginning != atEnd) {
      // Before the first or after the last record: still there when it is still that record.
      std::int32_t before = FRecordId;
      std::int32_t after = FRecordId;
      std::int32_t counter = 0;
      if (atBeginning && !FRecordSet->FindPrior(before, 1, counter)) FAtBeginning = true;
      if (atEnd && !FRecordSet->FindNext(after, 1, counter)) FAtEnd = true;
    }
  } else {
    TKeyBuffer key{};
    BuildKey(GetRecordData(), key.data(), GetRecordData());
    SearchKey(key.data(), true, true);
  }
  LoadCurrentRecord();
}

void TCursorNavigation::RepositionAfterAppend(const TInsertedPlace& place) {
  // The search finds the first key equal over the cursor's key size: the insertion's entry when
  // that size is the whole key and no equal key comes before it. Its sequence number comes from
  // the key counts. A cursor before the first or after the last key keeps that through the
  // search, so it searches.
  bool taken = false;
  if (place.Page != 0 && place.First && !IsRecordOrder() && FAtBeginning == FAtEnd &&
      FRecordId > 0) {
    const TPageFormat format = FTable->IndexFile().GetPageFormat(FActiveIndex);
    taken = format.KeyCounts && format.KeyLength == GetKeySizeLocal() &&
            TCursorNavigator(Self()).TakeEntry(place.Page, place.Slot, place.Sequence,
                                               static_cast<std::uint32_t>(FRecordId));
  }
  if (!taken) return RepositionOnRecord();
  // The cursor holds the appended record's bytes already, copied from its cached buffer: they
  // count as loaded from the cache now, as a read of that buffer would leave them.
  TDataFile& data = FTable->DataFile();
  FLastForwardId = 0;
  FLoadStamp = {FRecordId, data.GetChangeCount(), data.GetDropCount()};
  CalcExpressionFields(FCurrentRecord.data());
}

bool TCursorNavigation::SearchKey(const std::uint8_t* key, bool nearest, bool keepCrack) {
  CheckOpen();
  if (IsRecordOrder()) return false;
  const bool atBeginning = FAtBeginning;
  const bool atEnd = FAtEnd;
  const bool found = TCursorNavigator(Self()).Search(key, GetKeySizeLocal(), nearest);
  // A cursor that stood nowhere takes the key found as it is.
  if (!keepCrack || (atBeginning && atEnd) || FPositionPage == 0) return found;
  if (atBeginning) {
    MoveBy(-1);
    if (!FAtBeginning) MoveBy(1);
  } else {
    FAtBeginning = false;
  }
  if (atEnd) {
    MoveBy(1);
    if (!FAtEnd) MoveBy(-1);
  } else {
    FAtEnd = false;
  }
  return found;
}

void TCursorNavigation::MoveBy(std::int32_t n) {
  CheckOpen();
  if (IsRecordOrder()) {
    TCursorNavigator::MoveByRecord(Self(), n);
  } else {
    TCursorNavigator(Self()).MoveBy(n);
  }
}

void TCursorNavigation::SeekRangeStart() {
  CheckOpen();
  if (IsRecordOrder()) {
    TCursorNavigator::SeekRecordEdge(Self(), 1);
  } else {
    TCursorNavigator(Self()).SeekEdge(1);
  }
}

void TCursorNavigation::SeekRangeEnd() {
  CheckOpen();
  if (IsRecordOrder()) {
    TCursorNavigator::SeekRecordEdge(Self(), -1);
  } else {
    TCursorNavigator(Self()).SeekEdge(-1);
  }
}

void TCursorNavigation::GetCurrentKey(std::uint8_t* key) const {
  Self().Backend().GetCurrentKey(key);
}

void TCursorNavigation::GetCurrentKeyLocal(std::uint8_t* key) const {
  if (IsRecordOrder()) {
    std::memcpy(key, &FRecordId, sizeof FRecordId);
  } else {
    std::memcpy(key, FPositionKey.data(), GetKeySizeLocal());
  }
}

// ---- Numbers ----

std::int32_t TCursorNavigation::GetRecNoLocal() {
  if (IsRecordOrder()) {
    if (FSequenceStale) {
      FSequenceNo = FRecordId > 0 ? FRecordSet->CountBefore(FRecordId) + 1 : 0;
      FSequenceStale = false;
    }
    return FSequenceNo;
  }
  return FSequenceNo <= 0 ? 0 : FSequenceNo - FRangeStart + 1;
}

std::int32_t TCursorNavigation::GetRecordCountLocal() const {
  if (FTable == nullptr) return 0;
  if (FRecordSetMode) return FRecordSetCount;
  // Without a range the order need not be asked (each position asks this).
  if (!FRangeActive || IsRecordOrder()) return FTable->GetRecordCount();
  return FRangeStart > 0 && FRangeEnd >= FRangeStart ? FRangeEnd - FRangeStart + 1 : 0;
}

std::int32_t TCursorNavigation::GetTotalRecordCount() const {
  CheckOpen();
  return FTable->IndexFile().GetRecordCount();
}

void TCursorNavigation::IncRecordCount() {
  CheckOpen();
  FTable->IncRecordCount();
}

void TCursorNavigation::DecRecordCount() {
  CheckOpen();
  FTable->DecRecordCount();
}

// ---- Small routines ----

std::int32_t TCursorNavigation::CountConsecutiveRecords(std::int32_t limit, int direction) {
  CheckOpen();
  if (limit < 1 || FRecordId == 0) return 0;
  if (!IsRecordOrder()) return TCursorNavigator(Self()).CountConsecutiveRecords(limit, direction);
  // The run of the record-set bitmap from the current record.
  std::int32_t count = 1;
  for (std::int32_t n = FRecordId + direction;
       count < limit && n >= 1 && n <= FRecordSet->Size() && FRecordSet->GetBit(n);
       n += direction) {
    ++count;
  }
  return count;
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

void TCursorNavigation::GetPositionKey(std::uint8_t* key) {
  if (IsRecordOrder()) {
    const std::int32_t id = CurrentRecordNumber();
    std::memcpy(key, &id, 4);
    return;
  }
  GetCurrentKey(key);
}

bool TCursorNavigation::SetToBookmarkLocal(const std::uint8_t* bookmark, bool nearest,
                                           bool callerHoldsAccess) {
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

}  // namespace engine
