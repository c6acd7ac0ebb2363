// The cursor's index navigation: index selection, finds with whole and partial keys, ranges,
// positioning by key, sequence number and record number, and the numbers a cursor reports.
#include <algorithm>
#include <cstring>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/storage/CursorNavigator.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataTable.h"

namespace engine {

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

void TCursorNavigation::SetIndexName(std::string_view name) {
  CheckOpen();
  if (IsRemote()) return Remote().SetIndexName(name);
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

bool TCursorNavigation::Find(bool keysAreKeys, const std::uint8_t* data, std::int32_t fieldCount,
                             bool nearest, std::uint8_t partialLength, std::uint8_t* record) {
  CheckOpen();
  if (IsRemote())
    return Remote().Find(keysAreKeys, data, fieldCount, nearest, partialLength, record);
  if (data == nullptr || IsRecordOrder()) return false;
  TCursorLockScope read(Self(), TCursorLockScope::TKind::BeginRead);
  const std::size_t keySize = GetKeySize();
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
    std::memcpy(key.data(), data, GetKeySize());
  } else {
    BuildKey(data, key.data(), data);
  }
  const std::int32_t fields = FIndexInfo.FieldCount;
  if ((fieldCount > 0 && fieldCount < fields) || !FIndexInfo.Unique) {
    length = KeyFieldsLength(fieldCount <= 0 ? fields : std::min(fieldCount, fields));
  } else {
    length = GetKeySize();
  }
}

void TCursorNavigation::SetRange(bool keysAreKeys, const std::uint8_t* startData,
                                 std::int32_t startFieldCount, const std::uint8_t* endData,
                                 std::int32_t endFieldCount) {
  CheckOpen();
  if (IsRemote()) {
    return Remote().SetRange(keysAreKeys, startData, startFieldCount, endData, endFieldCount);
  }
  if (IsRecordOrder()) return;
  TCursorLockScope read(Self(), TCursorLockScope::TKind::BeginRead);
  MakeRangeBound(keysAreKeys, startData, startFieldCount, FRangeStartKey, FRangeStartLength);
  MakeRangeBound(keysAreKeys, endData, endFieldCount, FRangeEndKey, FRangeEndLength);
  FRangeActive = true;
  UpdateRecordSet();
  RepositionOnRecord();
}

void TCursorNavigation::ResetRange() {
  CheckOpen();
  if (IsRemote()) {
    Remote().ResetRange();
    FRangeActive = false;
    return;
  }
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

void TCursorNavigation::SetToBegin() {
  CheckOpen();
  if (IsRemote()) {
    return Remote().SetToBegin();
  }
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
  if (!FOpen || IsRemote() || !FRecordSetMode || FRecordSetCount != 1 || !FAtBeginning || FAtEnd ||
      FPastBookmark || FHasComputedFields || !IsRecordOrder() || !FRecordSet->GetBit(FRecordId) ||
      FCurrentRecord.size() < FRecordSize || !CurrentRecordUnchanged()) {
    return nullptr;
  }
  return FCurrentRecord.data();
}

void TCursorNavigation::SetToEnd() {
  CheckOpen();
  if (IsRemote()) {
    return Remote().SetToEnd();
  }
  TCursorLockScope read(Self(), TCursorLockScope::TKind::BeginRead);
  SeekRangeEnd();
  MoveBy(1);
  LoadCurrentRecord();
}

bool TCursorNavigation::SetToRecNo(std::int32_t n) {
  CheckOpen();
  if (IsRemote()) {
    Remote().SetToRecNo(n);
    return true;
  }
  TCursorLockScope read(Self(), TCursorLockScope::TKind::BeginRead);
  GoToRecNo(n);
  LoadCurrentRecord();
  return GetRecNo() == n;
}

void TCursorNavigation::GoToRecNo(std::int32_t n) {
  if (IsRecordOrder()) {
    TCursorNavigator::GoToRecordNumber(Self(), n);
    return;
  }
  if (GetRecordCount() == 0) {
    ResetPosition();
    return;
  }
  SeekRangeStart();
  if (FPositionPage == 0) return;
  if (n < GetRecNo()) {
    FAtBeginning = true;
    FAtEnd = false;
    return;
  }
  SeekRangeEnd();
  if (n > GetRecNo()) {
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
    taken = format.KeyCounts && format.KeyLength == GetKeySize() &&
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
  const bool found = TCursorNavigator(Self()).Search(key, GetKeySize(), nearest);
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
  if (IsRemote()) {
    // The server reports the key of its position with every reply.
    std::memcpy(key, Remote().Position().Key.data(), Remote().Position().Key.size());
    return;
  }
  if (IsRecordOrder()) {
    std::memcpy(key, &FRecordId, sizeof FRecordId);
  } else {
    std::memcpy(key, FPositionKey.data(), GetKeySize());
  }
}

// ---- Numbers ----

std::int32_t TCursorNavigation::GetRecNo() {
  if (IsRemote()) return Remote().Position().SequenceNumber;
  if (IsRecordOrder()) {
    if (FSequenceStale) {
      FSequenceNo = FRecordId > 0 ? FRecordSet->CountBefore(FRecordId) + 1 : 0;
      FSequenceStale = false;
    }
    return FSequenceNo;
  }
  return FSequenceNo <= 0 ? 0 : FSequenceNo - FRangeStart + 1;
}

std::int32_t TCursorNavigation::GetRecordCount() const {
  if (IsRemote()) return Remote().Position().RecordCount;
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

void TCursorKeys::RaiseKeyViolation() const {
  RaiseError(QUENTO_KEYVIOL, {}, FIndexInfo.Name);
}

void TCursorState::CheckResult(std::uint16_t code, std::string_view text) const {
  if (code != 0) RaiseError(code, {}, {}, text);
}

void TCursorBlobAccess::CheckBlobResult(std::uint16_t code, std::string_view fieldName) const {
  if (code != 0) RaiseError(code, fieldName);
}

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

std::uint32_t TCursorBlobAccess::GetBlockCount(std::uint32_t size) {
  const std::uint32_t blockSize = GetBlobBlockSize();
  const std::uint32_t usable = blockSize > 18 ? blockSize - 18 : 1;
  return size / usable + (size % usable != 0 ? 1 : 0);
}

void TCursorFields::ClearRecord(std::uint8_t* buffer) const {
  std::memset(buffer, 0, FRecordSize);
}

}  // namespace engine
