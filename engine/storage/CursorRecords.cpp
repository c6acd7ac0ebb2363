// The table cursor's record operations: new records with their defaults, validity checks,
// reading the current, next and prior record and blocks of records, and the three writing
// operations with their key upkeep in every index and in "Sys Deleted".
//
// Order of an append: write lock; the record number it will take (the head of the free chain,
// or a new slot at the end) and that record's lock; the AUTOINC value, computed once; the
// duplicate check of every unique index (nothing is written before it passes); the keys of
// every index; the slot and its "Sys Deleted" key; the record; the record count, the text
// index and the BLOBs (through the BLOB hooks); the write-back; the record unlocked, the write
// lock released. A modification and a deletion follow the same pattern. What was written
// before a later step failed stays: transactions are the recovery unit.
//
// "Sys Deleted" (index 31) holds every slot: a live record under (0, its AUTOINC value), a
// deleted one under (1, its AUTOINC value). Equal keys can occur there (a reused AUTOINC value),
// so its keys are deleted and replaced by key and record number together.
//
// Record locks: under lpPessimistic an edit holds its record's lock from GetCurrentRecord
// (lock) to ModifyRecord (unlock), CancelRecord or DeleteRecord; under lpOptimistic each write
// locks the record for its own duration, and a record found changed since the edit began is
// refused with 8708 until the edit is cancelled.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/base/BufferUtils.h"
#include "engine/base/CaseMap.h"
#include "engine/base/DateUtils.h"
#include "engine/base/EngineError.h"
#include "engine/base/LocaleText.h"
#include "engine/base/NumberUtils.h"
#include "engine/base/ValueText.h"
#include "engine/expr/Values.h"
#include "engine/storage/CursorNavigator.h"
#include "engine/storage/CursorScopes.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"

namespace engine {

namespace {

// 30 December 1899: day 0 of the platform's date-time scale, the day of a time alone.
constexpr std::int64_t kTimeOnlyDay = 693594;

bool SameWord(std::string_view text, std::string_view word) {
  return UpperText(text) == word;
}

// A decimal integer in [Low, High], blanks around it allowed; else the conversion error.
std::int64_t TextToInteger(std::string_view text, std::int64_t low, std::int64_t high) {
  std::string_view digits = text;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      value < low || value > high) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

template <typename T>
int Compare(T a, T b) {
  return (a > b) - (a < b);
}

}  // namespace

// ---- New records and validity ----

void TCursorRecords::DefaultValue(const TFieldDesc& desc, std::uint8_t* buffer) const {
  const std::string text = GetShortString(desc.DefaultValue);
  switch (desc.FieldType) {
    case fldString:
      std::memcpy(buffer, text.data(), std::min<std::size_t>(text.size(), kMaxFieldSize));
      return;
    case fldDate:
      Store<std::int32_t>(buffer,
                          SameWord(text, "CURRENT_DATE") ? LocalNow().Day : StrToDateValue(text));
      return;
    case fldBoolean:
      Store<std::uint16_t>(buffer, StrToBooleanValue(text) ? 1 : 0);
      return;
    case fldSmallInt:
      Store<std::int16_t>(buffer, static_cast<std::int16_t>(TextToInteger(text, -32768, 32767)));
      return;
    case fldInteger:
      Store<std::int32_t>(buffer,
                          static_cast<std::int32_t>(TextToInteger(text, INT32_MIN, INT32_MAX)));
      return;
    case fldWord:
      Store<std::uint16_t>(buffer, static_cast<std::uint16_t>(TextToInteger(text, 0, 65535)));
      return;
    case fldFloat:
      Store<double>(buffer, StrToFloatValue(text));
      return;
    case fldBCD: {
      TBcd bcd{};
      if (!CurrencyToBCD(StrToCurrencyValue(text), desc.PhysScale, bcd)) {
        throw EConvertError("'" + text + "' is not a valid floating point value");
      }
      std::memcpy(buffer, &bcd, sizeof bcd);
      return;
    }
    case fldTime:
      Store<std::int32_t>(
          buffer, SameWord(text, "CURRENT_TIME") ? LocalNow().Milliseconds : StrToTimeValue(text));
      return;
    case fldTimeStamp: {
      double value;
      if (SameWord(text, "CURRENT_TIMESTAMP")) {
        value = LocalTimestampNow();
      } else if (SameWord(text, "CURRENT_DATE")) {
        value = static_cast<double>(static_cast<std::int64_t>(LocalNow().Day) * kMsPerDay);
      } else if (SameWord(text, "CURRENT_TIME")) {
        value = static_cast<double>(kTimeOnlyDay * kMsPerDay + LocalNow().Milliseconds);
      } else {
        value = StrToDateTimeValue(text);
      }
      Store<double>(buffer, value);
      return;
    }
    case fldLargeInt:
      Store<std::int64_t>(buffer, TextToInteger(text, INT64_MIN, INT64_MAX));
      return;
    default:
      return;
  }
}

void TCursorRecords::InitRecord(std::uint8_t* data) {
  CheckOpen();
  std::memset(data, 0, FRecordSize);
  if (!FHasDefaults) return;
  for (const TFieldDesc& desc : FTable->DataFile().FieldDescs()) {
    if (desc.DefaultValue[0] == 0) continue;
    std::uint8_t buffer[kConvertBufferSize] = {};
    DefaultValue(desc, buffer);
    // A BLOB keeps no default: it stays NULL.
    WriteFieldData(desc, data, false, false, desc.FieldType == fldBlob ? nullptr : buffer);
  }
}

bool TCursorRecords::CheckFieldValue(std::string_view text, int mode, const TFieldDesc& desc,
                                     const std::uint8_t* value) const {
  int order = 0;
  switch (desc.FieldType) {
    case fldString: {
      const char* chars = reinterpret_cast<const char*>(value);
      order =
          LocaleCompareStr(FLanguageId, FSortId,
                           std::string_view(chars, strnlen(chars, desc.PhysSize)), text, 0, false);
      break;
    }
    case fldDate:
      order = Compare<std::int32_t>(Load<std::int32_t>(value), StrToDateValue(text));
      break;
    case fldSmallInt:
      order = Compare<std::int64_t>(Load<std::int16_t>(value),
                                    TextToInteger(text, INT64_MIN, INT64_MAX));
      break;
    case fldInteger:
      order = Compare<std::int64_t>(Load<std::int32_t>(value),
                                    TextToInteger(text, INT64_MIN, INT64_MAX));
      break;
    case fldWord:
      order = Compare<std::int64_t>(Load<std::uint16_t>(value),
                                    TextToInteger(text, INT64_MIN, INT64_MAX));
      break;
    case fldLargeInt:
      order = Compare<std::int64_t>(Load<std::int64_t>(value),
                                    TextToInteger(text, INT64_MIN, INT64_MAX));
      break;
    case fldFloat:
      order = Compare<double>(Load<double>(value), StrToFloatValue(text));
      break;
    case fldBCD: {
      TBcd bcd;
      std::memcpy(&bcd, value, sizeof bcd);
      order = Compare<std::int64_t>(bcd.Precision == 0 ? 0 : BCDToCurrency(bcd),
                                    StrToCurrencyValue(text));
      break;
    }
    case fldTime:
      order = Compare<std::int32_t>(Load<std::int32_t>(value), StrToTimeValue(text));
      break;
    case fldTimeStamp:
      order = Compare<double>(Load<double>(value), StrToDateTimeValue(text));
      break;
    default:
      return true;
  }
  return mode == 1 ? order >= 0 : order <= 0;
}

void TCursorRecords::CheckRecordValues(const std::uint8_t* data) {
  CheckOpen();
  if (!FHasValidityChecks) return;
  for (const TFieldDesc& desc : FTable->DataFile().FieldDescs()) {
    if (desc.Required == 0 && desc.MinValue[0] == 0 && desc.MaxValue[0] == 0) continue;
    std::uint8_t value[kConvertBufferSize] = {};
    bool isNull = false;
    ReadFieldData(desc, data, isNull, value);
    const std::string name = GetShortString(desc.FieldName);
    if (desc.Required != 0 && isNull) RaiseError(QUENTO_REQDERR, name);
    if (desc.MinValue[0] != 0 && !CheckFieldValue(GetShortString(desc.MinValue), 1, desc, value)) {
      RaiseError(QUENTO_MINVALERR, name);
    }
    if (desc.MaxValue[0] != 0 && !CheckFieldValue(GetShortString(desc.MaxValue), 2, desc, value)) {
      RaiseError(QUENTO_MAXVALERR, name);
    }
  }
}

// ---- Reading ----

namespace {

// Runs Body between BeginRead and ReadUnlock (also on failure).
template <typename F>
auto UnderRead(TDataCursor& cursor, F body) {
  TCursorLockScope read(cursor, TCursorLockScope::TKind::BeginRead);
  return body();
}

}  // namespace

std::uint16_t TCursorRecords::GetCurrentRecordLocal(std::uint8_t* data, bool lock) {
  return UnderRead(Self(), [&]() -> std::uint16_t {
    // A cursor that stands on no record locks nothing.
    std::uint16_t code = 0;
    if (FAtBeginning && FAtEnd) {
      code = QUENTO_NOCURRREC;
    } else if (FAtBeginning) {
      code = QUENTO_BOF;
    } else if (FAtEnd) {
      code = QUENTO_EOF;
    }
    if (code != 0) {
      if (data != nullptr) std::memset(data, 0, FRecordSize);
      return code;
    }
    const bool pessimistic = FDirectory.Session().LockProtocol() == lpPessimistic;
    if (lock) {
      if (pessimistic) {
        const std::int32_t n = CurrentRecordNumber();
        LockRecord(0);
        if (!FExclusive && data != nullptr &&
            std::memcmp(FCurrentRecord.data(), data, FRecordSize) != 0) {
          UnlockRecord(n);
          RaiseError(QUENTO_KEYORRECDELETED);
        }
      } else {
        if (data != nullptr && std::memcmp(FCurrentRecord.data(), data, FRecordSize) != 0) {
          RaiseError(QUENTO_KEYORRECDELETED);
        }
      }
    }
    // The record lock has seen every change of other processes: a record loaded since the
    // table last changed is still the stored one.
    if (!(lock && pessimistic && !FTableReadOnly && CurrentRecordUnchanged())) {
      LoadCurrentRecord();
    }
    if (lock && FDirectory.Session().LockProtocol() != lpPessimistic) {
      FEditSnapshot = FCurrentRecord;
    }
    if (data != nullptr) std::memcpy(data, FCurrentRecord.data(), FRecordSize);
    return 0;
  });
}

std::uint16_t TCursorRecords::CloneCurrentRecordLocal(std::uint8_t* data) {
  return UnderRead(Self(), [&]() -> std::uint16_t {
    if (FAtBeginning && FAtEnd) {
      if (data != nullptr) std::memset(data, 0, FRecordSize);
      return QUENTO_NOCURRREC;
    }
    LoadCurrentRecord();
    if (data == nullptr) return 0;
    std::memset(data, 0, FRecordSize);
    for (const TFieldDesc& desc : FFieldDescs) {
      std::uint8_t value[kConvertBufferSize] = {};
      bool isNull = false;
      ReadFieldData(desc, FCurrentRecord.data(), isNull, value);
      if (isNull) continue;
      if (desc.FieldType == fldBlob) {
        FBlobHooks->CloneBlob(Self(), desc, FCurrentRecord.data(), data);
      } else if (!IsAutoIncField(desc)) {
        WriteFieldData(desc, data, false, false, value);
      }
    }
    if (FSuppressAutoInc) SetRecordAutoInc(data, GetRecordAutoInc(FCurrentRecord.data()));
    return 0;
  });
}

std::uint16_t TCursorRecords::GetNextRecordLocal(std::uint8_t* data) {
  return UnderRead(Self(), [&]() -> std::uint16_t {
    if (FAtBeginning && LoneRecordAhead() != nullptr) {
      // The one record of the set, loaded by the positioning before it (a lookup by key set to
      // its beginning): the step takes it as the seek and load would leave it.
      FAtBeginning = false;
      FSequenceNo = 1;
      FSequenceStale = false;
      FLastForwardId = FRecordId;
      if (data != nullptr) std::memcpy(data, FCurrentRecord.data(), FRecordSize);
      return 0;
    }
    if (FAtBeginning) {
      SeekRangeStart();
    } else if (!std::exchange(FPastBookmark, false)) {
      // MoveBy(1) of an open cursor.
      if (IsRecordOrder()) {
        TCursorNavigator::MoveByRecord(Self(), 1);
      } else {
        TCursorNavigator(Self()).MoveBy(1);
      }
    }
    if (FAtEnd) {
      if (data != nullptr) std::memset(data, 0, FRecordSize);
      return QUENTO_EOF;
    }
    LoadCurrentRecord(1);
    if (data != nullptr) std::memcpy(data, FCurrentRecord.data(), FRecordSize);
    return 0;
  });
}

std::uint16_t TCursorRecords::GetPriorRecordLocal(std::uint8_t* data) {
  return UnderRead(Self(), [&]() -> std::uint16_t {
    if (FAtEnd) {
      SeekRangeEnd();
    } else {
      MoveBy(-1);
    }
    if (FAtBeginning) {
      if (data != nullptr) std::memset(data, 0, FRecordSize);
      return QUENTO_BOF;
    }
    LoadCurrentRecord(-1);
    if (data != nullptr) std::memcpy(data, FCurrentRecord.data(), FRecordSize);
    return 0;
  });
}

std::uint16_t TCursorRecords::ReadRecordBlockLocal(std::int32_t& count, std::uint8_t* buffer) {
  const std::int32_t wanted = count;
  return UnderRead(Self(), [&]() -> std::uint16_t {
    std::uint16_t code = 0;
    std::int32_t i = 0;
    // In index order the steps within a leaf keep the leaf at hand; it is let go before a
    // record is read from the file (a read that finds the table changed drops the index's
    // pages).
    std::optional<TCursorNavigator> run;
    for (; i < wanted; ++i) {
      std::uint8_t* slot = buffer + static_cast<std::size_t>(i) * FRecordSize;
      // A re-sync that found the cursor's own record gone stood on the one after it: the
      // first step takes that one.
      if (FAtBeginning) {
        SeekRangeStart();
      } else if (!FAtEnd && !std::exchange(FPastBookmark, false) && !(run && run->StepRun())) {
        run.reset();
        MoveBy(1);
      }
      if (FAtEnd) {
        std::memset(slot, 0, FRecordSize);
        code = QUENTO_EOF;
        break;
      }
      if (run && !FTable->DataFile().HoldsRecord(CurrentRecordNumber())) run.reset();
      LoadCurrentRecord(1);
      std::memcpy(slot, FCurrentRecord.data(), FRecordSize);
      if (!run && !IsRecordOrder() && i + 1 < wanted) {
        run.emplace(Self());
        if (!run->StartRun()) run.reset();
      }
    }
    count = i;
    return code;
  });
}

std::uint16_t TCursorRecords::ReadForwardSteps(std::int32_t& count, std::uint8_t* records,
                                               std::uint8_t* keys, TStepPlace* places) {
  CheckOpen();
  CheckLocal();
  const std::int32_t wanted = count;
  const std::size_t keySize = GetKeySizeLocal();
  // The active index stays for the call: each row's key is taken as GetPositionKey would.
  const bool recordOrder = IsRecordOrder();
  return UnderRead(Self(), [&]() -> std::uint16_t {
    std::int32_t i = 0;
    std::uint16_t code = 0;
    // In index order the steps within a leaf keep the leaf at hand. It is taken once the
    // first row is loaded: the later loads read no file, so nothing drops the index's pages.
    std::optional<TCursorNavigator> run;
    for (; i < wanted; ++i) {
      if (FAtBeginning) {
        SeekRangeStart();
      } else if (!std::exchange(FPastBookmark, false) && !(run && run->StepRun())) {
        run.reset();
        if (recordOrder) {
          TCursorNavigator::MoveByRecord(Self(), 1);
        } else {
          MoveBy(1);
        }
      }
      if (FAtEnd) {
        code = QUENTO_EOF;
        break;
      }
      if (i > 0 && !FTable->DataFile().HoldsRecord(CurrentRecordNumber())) {
        // Its read is left to the step that reaches it.
        run.reset();
        MoveBy(-1);
        break;
      }
      LoadCurrentRecord(1);
      std::memcpy(records + static_cast<std::size_t>(i) * FRecordSize, FCurrentRecord.data(),
                  FRecordSize);
      std::uint8_t* key = keys + static_cast<std::size_t>(i) * keySize;
      if (recordOrder) {
        const std::int32_t id = CurrentRecordNumber();
        std::memcpy(key, &id, 4);
      } else {
        std::memcpy(key, FPositionKey.data(), keySize);
      }
      places[i] = {FPositionPage,
                   FSlot,
                   FSequenceNo,
                   FRecordId,
                   FSequenceStale,
                   FLoadStamp.RecordNo,
                   FLoadStamp.ChangeCount,
                   FLoadStamp.DropCount};
      if (!run && !recordOrder && i + 1 < wanted) {
        run.emplace(Self());
        if (!run->StartRun()) run.reset();
      }
    }
    count = i;
    return code;
  });
}

void TCursorRecords::ReturnTo(const TStepPlace& place, const std::uint8_t* record,
                              const std::uint8_t* key) {
  CheckOpen();
  FPositionPage = place.Page;
  FSlot = place.Slot;
  FSequenceNo = place.Sequence;
  FRecordId = place.RecordId;
  FSequenceStale = place.SequenceStale;
  FAtBeginning = false;
  FAtEnd = false;
  FPastBookmark = false;
  if (!IsRecordOrder()) {
    const std::size_t length = GetKeySizeLocal();
    std::memcpy(FPositionKey.data(), key, length);
    std::fill(FPositionKey.begin() + static_cast<std::ptrdiff_t>(length), FPositionKey.end(),
              std::uint8_t{0});
  }
  FCurrentRecord.assign(record, record + FRecordSize);
  FLoadStamp = {place.LoadedNo, place.LoadedChangeCount, place.LoadedDropCount};
  FLastForwardId = place.RecordId;
}

// ---- Key upkeep ----

std::int32_t TCursorRecords::NextAutoIncValue() const {
  return IncrementWrapped(FTable->DataFile().GetLastAutoInc());
}

void TCursorRecords::CheckDuplicates(const std::uint8_t* data, const std::uint8_t* oldRecord) {
  TKeyBuffer key{};
  TKeyBuffer old{};
  if (!(FQueryResult && !FQuerySource)) {
    for (const TUpkeepIndex& index : UpkeepIndexes()) {
      if (!index.Unique) continue;
      BuildRecordKey(index.Order.KeyDesc(), data, key.data(), data);
      if (oldRecord != nullptr) {
        BuildRecordKey(index.Order.KeyDesc(), oldRecord, old.data(), oldRecord);
        if (index.Order.Compare(key.data(), old.data(), index.Order.KeyDesc().KeyLength()) == 0) {
          continue;
        }
      }
      if (UpkeepKeyExists(index, key.data())) RaiseKeyViolationOf(index.Number);
    }
  }
  if (FSuppressAutoInc) {
    // A given AUTOINC value must be new.
    SyncDeletedKeys();
    BuildDeletedKey(data, key.data(), data);
    if (oldRecord != nullptr) {
      BuildDeletedKey(oldRecord, old.data(), oldRecord);
      if (std::memcmp(key.data(), old.data(), kDeletedKeySize) == 0) return;
    }
    TUpkeepIndex deleted;
    deleted.Number = kDeletedIndex;
    if (UpkeepKeyExists(deleted, key.data())) RaiseKeyViolationOf(kDeletedIndex);
  }
}

// ---- Writing ----

namespace {

// Whether two versions of a record give an index the same key, seen without building it: the
// stored bytes of its fields agree, and so does the auto-increment value of a key that ends
// with it.
bool SameKeyBytes(const TKeyDesc& desc, const std::uint8_t* a, const std::uint8_t* b) {
  for (const TKeyField& field : desc.Fields) {
    const std::size_t size = field.PhysSize + (field.IsAutoInc() ? 0u : 1u);
    if (std::memcmp(a + field.Offset, b + field.Offset, size) != 0) return false;
  }
  return desc.Unique || GetRecordAutoInc(a) == GetRecordAutoInc(b);
}

}  // namespace

bool TCursorRecords::AppendsPlainRecords() {
  return !FTable->HasBlobFields() && AppendsPlainRecord();
}

bool TCursorRecords::AppendsPlainRecord() {
  if (!DefersDeletedKeys() || FSuppressAutoInc || FHasValidityChecks) return false;
  if (FTable->DataFile().GetFreeHead() != 0) return false;
  const TIndexHeader& header = FTable->IndexFile().Header();
  if (header.Indexes[kTextIndex].FieldNumbers[0] != 0) return false;
  // A table in record order alone (a plain result's) keeps no keys: no definition to compare.
  if (header.DefaultPrimary != 0 && header.SecondaryCount == 0) return true;
  return UpkeepIndexes().empty();
}

// ---- The record write ----

void TCursorRecords::WriteRecords(const TRecordWrite& write) {
  using TPlace = TRecordWrite::TPlace;
  if (write.Place == TPlace::Block && write.Count <= 0) return;
  TDataFile& file = FTable->DataFile();
  const std::size_t size = file.GetRecordSize();
  std::int32_t autoInc = write.AutoInc;
  for (std::int32_t i = 0; i < write.Count; ++i) {
    if (i > 0) autoInc = IncrementWrapped(autoInc);
    StampRecordHeader(write.Records + static_cast<std::size_t>(i) * size, write.First + i, autoInc);
  }
  if (write.LastAutoInc == TRecordWrite::TAutoInc::Set) {
    file.SetLastAutoInc(autoInc);
  } else if (write.LastAutoInc == TRecordWrite::TAutoInc::Raise) {
    file.SetLastAutoInc(std::max(file.GetLastAutoInc(), autoInc));
  }
  const std::uint8_t* last =
      write.Count > 0 ? write.Records + static_cast<std::size_t>(write.Count - 1) * size : nullptr;
  // The record that becomes the cursor's current one.
  const auto takeCurrent = [&](const std::uint8_t* bytes, std::int32_t n) {
    FCurrentRecord.assign(FRecordSize, 0);
    std::memcpy(FCurrentRecord.data(), bytes, size);
    FRecordId = n;
  };
  FLoadStamp = {};
  bool blobWritten = false;
  switch (write.Place) {
    case TPlace::Slot: {
      std::uint8_t* bytes = (*write.Slot)->Buffer();
      std::memcpy(bytes, write.Records, size);
      if (write.TextWords) FBlobHooks->AddTextWords(Self(), bytes, write.First);
      // The BLOBs the cursor holds for the record go to the BLOB file, their handles into it.
      if (FTable->HasBlobFields()) blobWritten = FBlobHooks->WriteRecordBlobs(Self(), bytes);
      takeCurrent(bytes, write.First);
      (*write.Slot)->SetChanged();
      write.Slot->Release();
      break;
    }
    case TPlace::Overwrite:
      std::memcpy(FCurrentRecord.data(), write.Records, size);
      if (FTable->HasBlobFields()) {
        blobWritten = FBlobHooks->WriteRecordBlobs(Self(), FCurrentRecord.data());
      }
      // The cache buffer takes the whole new version: a record not cached is not read first.
      file.OverwriteRecord(write.First, FCurrentRecord.data());
      CalcExpressionFields(FCurrentRecord.data());
      break;
    case TPlace::Block:
      if (file.WriteRecordRun(write.Records, write.Count, TDataFile::TRunPlace::Append) !=
          write.First) {
        RaiseError(QUENTO_FILECORRUPT);
      }
      takeCurrent(last, write.First + write.Count - 1);
      break;
    case TPlace::Replace: {
      // The BLOB file starts over before the record's BLOBs go to it (one record at most).
      const bool blobs = FTable->HasBlobFields() && FTable->BlobFile().Active;
      if (blobs) {
        FTable->BlobFile().Empty();
        if (write.Count > 0) blobWritten = FBlobHooks->WriteRecordBlobs(Self(), write.Records);
      }
      FTable->ReplaceRecords(write.Records, write.Count, blobs);
      break;
    }
  }
  if (write.Counted) {
    TIndexFile& index = FTable->IndexFile();
    index.SetRecordCount(index.GetRecordCount() + write.Count);
  }
  Self().FlushBuffers({.Data = true, .Index = write.IndexChanged, .Blob = blobWritten});
}

void TCursorRecords::UndoFailedWrite(std::vector<std::uint8_t>& saved, std::int32_t savedId) {
  // Inside a transaction its rollback takes the write back; an exclusive table keeps what its
  // caches hold.
  if (FTable == nullptr || !FTable->UndoFailedWrite()) return;
  FCurrentRecord.swap(saved);
  FRecordId = savedId;
  FLoadStamp = {};
}

void TCursorRecords::AppendPlainRecord(std::uint8_t* data) {
  // The table is exclusive: its write and record locks are no-ops, and no other cursor sees
  // the records before the result is read.
  TDataFile& file = FTable->DataFile();
  const std::int32_t n = file.GetLastRecordNumber() + 1;
  if (n <= 0) RaiseError(QUENTO_HEADERCORRUPT);
  TPinnedRecord record(file.AllocNewRecord(&Self()));
  if (record->RecordNo() != n) RaiseError(QUENTO_FILECORRUPT);
  if (FDeletedKeysFrom == 0) FDeletedKeysFrom = n;
  WriteRecords({.Place = TRecordWrite::TPlace::Slot,
                .Records = data,
                .First = n,
                .AutoInc = NextAutoIncValue(),
                .Slot = &record});
}

bool TCursorRecords::AppendRecordBlock(std::uint8_t* records, std::int32_t count) {
  CheckOpen();
  CheckWritable();
  if (!Self().Backend().AppendsInPlace() || !AppendsPlainRecords() || FTable->IsSemaphoreHeld()) {
    return false;
  }
  TDataFile& file = FTable->DataFile();
  if (count <= 0 || file.GetRecordSize() != FRecordSize) return count <= 0;
  // Each record as AppendPlainRecord stores it: its slot number as link and the next AUTOINC
  // value.
  const std::int32_t first = file.GetLastRecordNumber() + 1;
  if (first <= 0) RaiseError(QUENTO_HEADERCORRUPT);
  WriteRecords({.Place = TRecordWrite::TPlace::Block,
                .Records = records,
                .Count = count,
                .First = first,
                .AutoInc = NextAutoIncValue()});
  if (FDeletedKeysFrom == 0) FDeletedKeysFrom = first;
  return true;
}

bool TCursorRecords::ReplacesRecords(std::int32_t count) {
  CheckOpen();
  if (!Self().Backend().AppendsInPlace() || !FExclusive || FReadOnly || !DefersDeletedKeys() ||
      FSuppressAutoInc || FHasValidityChecks || FParamsLoaded || FTable->IsSemaphoreHeld() ||
      (FTable->HasBlobFields() && count > 1) || FTable->DataFile().GetRecordSize() != FRecordSize ||
      !IsRecordOrder() || FilterHooks().HasActiveFilter(Self()) || TableChanged()) {
    return false;
  }
  const TIndexHeader& header = FTable->IndexFile().Header();
  return header.DefaultPrimary != 0 && header.SecondaryCount == 0 &&
         header.Indexes[kTextIndex].FieldNumbers[0] == 0 &&
         header.Indexes[kTextIndex].ParamsPage == 0;
}

void TCursorRecords::StampReplacedRecord(std::uint8_t* record, std::int32_t number) {
  StampRecordHeader(record, number, number);
}

bool TCursorRecords::ReplaceRecords(std::uint8_t* records, std::int32_t count) {
  if (!ReplacesRecords(count)) return false;
  // Each record as AppendRecordBlock stores it after the emptying: its slot number as link and
  // its AUTOINC value the same (StampReplacedRecord). The table's emptying sets the count and
  // the last value.
  WriteRecords({.Place = TRecordWrite::TPlace::Replace,
                .Records = records,
                .Count = count,
                .First = 1,
                .AutoInc = 1,
                .LastAutoInc = TRecordWrite::TAutoInc::Keep,
                .Counted = false});
  FDeletedKeysFrom = count > 0 ? 1 : 0;
  UpdateRecordSet();
  // Before the first record, as SetToBegin leaves a cursor in record order: on the crack of
  // the set's first record, which is record 1 of a set of every record.
  FPastBookmark = false;
  ResetPosition();
  if (count > 0 && !(FRecordSetMode && FRecordSetCount == count)) {
    Self().SetToBegin();
    return true;
  }
  if (count > 0) {
    FRecordId = 1;
    FSequenceNo = 1;
    FAtEnd = false;
  }
  LoadCurrentRecord();
  return true;
}

void TCursorRecords::AppendRecordLocal(std::uint8_t* data, bool reposition) {
  if (!reposition && AppendsPlainRecord()) return AppendPlainRecord(data);
  // The header of the caller's buffer is the new record's: live.
  SetRecordDeleted(data, false);
  TCursorLockScope lock(Self(), TCursorLockScope::TKind::WriteLock);
  TDataFile& file = FTable->DataFile();
  const std::int32_t last = file.GetLastRecordNumber();
  const bool reuse = file.GetFreeHead() != 0 && !IsDefaultPrimaryIndex();
  const std::int32_t n = reuse ? file.GetFreeHead() : last + 1;
  if (n <= 0 || n > last + 1) RaiseError(QUENTO_HEADERCORRUPT);
  SetRecordLink(data, n);
  // A slot past the end of the file, taken by a run of appends inside the transaction that
  // holds the table's semaphore, is seen by no other process before a commit, and a commit
  // releases the record locks of the transaction's appends: the run takes no lock for it.
  const bool lockRecord = !(FAppendRun && !reuse && FTable->IsSemaphoreHeld());
  if (!lockRecord && FTable->IsCursorLocked(n)) RaiseError(QUENTO_RECLOCKFAILED);
  TRecordLockScope recordLock(Self(), n, lockRecord);
  TUndoOnFailure back([&] {
    if (reposition) RepositionOnRecord();
  });
  // The AUTOINC value is computed once: the keys, the record and the header take it.
  const std::int32_t autoInc = FSuppressAutoInc ? GetRecordAutoInc(data) : NextAutoIncValue();
  SetRecordAutoInc(data, autoInc);
  // When the first index is the only unique one, its insertion is its duplicate check:
  // still nothing is written before the check passes.
  const std::vector<TUpkeepIndex>& indexes = UpkeepIndexes();
  const bool insertChecks = !FSuppressAutoInc && !(FQueryResult && !FQuerySource) &&
                            !indexes.empty() && indexes[0].Unique &&
                            std::none_of(indexes.begin() + 1, indexes.end(),
                                         [](const TUpkeepIndex& index) { return index.Unique; });
  // In an append run the keys of a record that needs no place wait with those before it
  // (the first index's insertion checks them); any other append puts the waiting ones in
  // first. A record set in record order without a filter takes the record without its keys.
  const bool runIndexKeys =
      FAppendRun && insertChecks && !reposition &&
      (!FRecordSetMode || (IsRecordOrder() && !FilterHooks().HasActiveFilter(Self())));
  if (!runIndexKeys) FlushIndexRuns();
  if (!insertChecks) CheckDuplicates(data, nullptr);

  // From the first change on, a failure takes the whole write back.
  std::vector<std::uint8_t> saved = FCurrentRecord;
  const std::int32_t savedId = FRecordId;
  TUndoOnFailure undo([&] { UndoFailedWrite(saved, savedId); }, !insertChecks);
  // Every key is built in full (its length cleared first) before it is read: the buffers
  // need no clearing.
  TKeyBuffer key;
  // Where the active index's insertion leaves the new key: the cursor's position after it.
  TInsertedPlace place;
  for (const TUpkeepIndex& index : indexes) {
    BuildRecordKey(index.Order.KeyDesc(), data, key.data(), data);
    if (runIndexKeys) {
      const std::size_t slot = static_cast<std::size_t>(&index - indexes.data());
      if (!QueueIndexKey(slot, index, key.data(), n, slot == 0)) {
        RaiseKeyViolationOf(index.Number);
      }
      continue;
    }
    TInsertedPlace* own = reposition && index.Number == FActiveIndex ? &place : nullptr;
    if (insertChecks && &index == &indexes[0]) {
      TIndexPages pages(FTable->IndexFile(), &Self(), index.Number);
      if (!TIndexTree(pages, index.Order, FUpkeepPath)
               .InsertNewKey(key.data(), static_cast<std::uint32_t>(n), own)) {
        RaiseKeyViolationOf(index.Number);
      }
      undo.Arm();
    } else {
      UpkeepInsertKey(index, key.data(), static_cast<std::uint32_t>(n), own);
    }
  }
  undo.Arm();

  TPinnedRecord record(file.AllocNewRecord(&Self()));
  if (record->RecordNo() != n || (reuse && !IsRecordDeleted(record->Buffer()))) {
    RaiseError(QUENTO_FILECORRUPT);
  }
  TKeyBuffer newKey;
  BuildDeletedKey(data, newKey.data(), data);
  // In an append run the keys wait for FlushAppendRun (a given AUTOINC value is checked
  // against the index, which would flush them at every record).
  const bool runKeys = FAppendRun && !FSuppressAutoInc;
  if (reuse) {
    std::uint8_t* bytes = record->Buffer();
    BuildDeletedKey(bytes, key.data(), bytes);
    if (runKeys) {
      QueueRunKey(FRunFreed, key.data(), n);
      QueueRunKey(FRunAdded, newKey.data(), n);
    } else {
      ReplaceDeletedKey(key.data(), newKey.data(), static_cast<std::uint32_t>(n));
    }
  } else if (DefersDeletedKeys()) {
    if (FDeletedKeysFrom == 0) FDeletedKeysFrom = n;
  } else if (runKeys) {
    QueueRunKey(FRunAdded, newKey.data(), n);
  } else {
    TUpkeepIndex deleted;
    deleted.Number = kDeletedIndex;
    UpkeepInsertKey(deleted, newKey.data(), static_cast<std::uint32_t>(n));
  }
  WriteRecords({.Place = TRecordWrite::TPlace::Slot,
                .Records = data,
                .First = n,
                .AutoInc = autoInc,
                .LastAutoInc =
                    FSuppressAutoInc ? TRecordWrite::TAutoInc::Raise : TRecordWrite::TAutoInc::Set,
                .Slot = &record,
                .TextWords = true});
  undo.Dismiss();
  if (reposition) {
    UpdateRecordSetAfterChange(n, FCurrentRecord.data());
    RepositionAfterAppend(place);
  }
}

void TCursorRecords::ModifyRecordLocal(std::uint8_t* data, bool unlock, bool reposition) {
  const bool optimistic = FDirectory.Session().LockProtocol() != lpPessimistic;
  // The version the edit started from: the one read for the edit of this record, else the one
  // the cursor holds now.
  const bool editOfThisRecord =
      FEditSnapshot.size() >= kRecordHeaderSize && FCurrentRecord.size() >= kRecordHeaderSize &&
      GetRecordLink(FEditSnapshot.data()) == GetRecordLink(FCurrentRecord.data());
  // Only an optimistic edit of a shared table compares it (a copy: the write lock may reread
  // the current record).
  const bool compareSnapshot = optimistic && !FExclusive;
  std::vector<std::uint8_t> snapshot;
  if (compareSnapshot) snapshot = editOfThisRecord ? FEditSnapshot : FCurrentRecord;
  TCursorLockScope lock(Self(), TCursorLockScope::TKind::WriteLock);
  TUndoOnFailure back([&] {
    if (reposition) RepositionOnRecord();
  });
  CheckCurrentRecord();
  if (compareSnapshot &&
      (FRecordChanged || snapshot.size() != FCurrentRecord.size() ||
       std::memcmp(snapshot.data(), FCurrentRecord.data(), FCurrentRecord.size()) != 0)) {
    FRecordChanged = true;
    RaiseError(QUENTO_KEYORRECDELETED);
  }
  // A pessimistic edit keeps its lock on failure: it is still pending.
  TRecordLockScope editLock(Self(), 0, compareSnapshot);
  const std::int32_t n = CurrentRecordNumber();
  const std::uint8_t* old = FCurrentRecord.data();
  // An AUTOINC value never changes, unless values are given.
  if (!FSuppressAutoInc) SetRecordAutoInc(data, GetRecordAutoInc(old));
  SetRecordDeleted(data, false);
  SetRecordLink(data, n);
  // Each index's new and old keys are compared once: the indexes whose key changes are
  // noted, and a changed key of a unique index is checked before anything is written.
  const std::vector<TUpkeepIndex>& indexes = UpkeepIndexes();
  std::uint64_t changedKeys = 0;
  // Every key is built in full before it is read: the buffers need no clearing.
  TKeyBuffer newKey;
  TKeyBuffer oldKey;
  if (FSuppressAutoInc) CheckDuplicates(data, old);
  const bool checkUnique = !FSuppressAutoInc && !(FQueryResult && !FQuerySource);
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const TUpkeepIndex& index = indexes[i];
    if (SameKeyBytes(index.Order.KeyDesc(), data, old)) continue;
    BuildRecordKey(index.Order.KeyDesc(), data, newKey.data(), data);
    BuildRecordKey(index.Order.KeyDesc(), old, oldKey.data(), old);
    const std::size_t length = index.Order.KeyDesc().KeyLength();
    if (std::memcmp(newKey.data(), oldKey.data(), length) == 0) continue;
    changedKeys |= std::uint64_t{1} << i;
    // A key that only changes within its order (the case of a case-insensitive key) is
    // still the record's own.
    if (checkUnique && index.Unique &&
        index.Order.Compare(newKey.data(), oldKey.data(), length) != 0 &&
        UpkeepKeyExists(index, newKey.data())) {
      RaiseKeyViolationOf(index.Number);
    }
  }

  // From the first change on, a failure takes the whole write back.
  std::vector<std::uint8_t> saved = FCurrentRecord;
  TUndoOnFailure undo([&] { UndoFailedWrite(saved, n); });
  bool indexChanged = false;
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    if ((changedKeys & (std::uint64_t{1} << i)) == 0) continue;
    const TUpkeepIndex& index = indexes[i];
    BuildRecordKey(index.Order.KeyDesc(), data, newKey.data(), data);
    BuildRecordKey(index.Order.KeyDesc(), old, oldKey.data(), old);
    UpkeepReplaceKey(index, oldKey.data(), newKey.data(), static_cast<std::uint32_t>(n));
    indexChanged = true;
  }
  if (FSuppressAutoInc) {
    BuildDeletedKey(data, newKey.data(), data);
    BuildDeletedKey(old, oldKey.data(), old);
    if (std::memcmp(newKey.data(), oldKey.data(), kDeletedKeySize) != 0) {
      ReplaceDeletedKey(oldKey.data(), newKey.data(), static_cast<std::uint32_t>(n));
      indexChanged = true;
    }
  }
  if (FBlobHooks->UpdateTextWords(Self(), old, data, n)) indexChanged = true;

  WriteRecords({.Place = TRecordWrite::TPlace::Overwrite,
                .Records = data,
                .First = n,
                .AutoInc = GetRecordAutoInc(data),
                .LastAutoInc =
                    FSuppressAutoInc ? TRecordWrite::TAutoInc::Raise : TRecordWrite::TAutoInc::Keep,
                .Counted = false,
                .IndexChanged = indexChanged});
  undo.Dismiss();
  FEditSnapshot.clear();
  if (unlock && !optimistic) UnlockRecord(0);
  editLock.Unlock();
  if (reposition) {
    UpdateRecordSetAfterChange(n, FCurrentRecord.data());
    RepositionOnRecord();
  }
}

void TCursorRecords::CancelRecord() {
  CheckOpen();
  // A server that takes the cancel releases the edit's lock with it.
  const bool released = Self().Backend().CancelRecord();
  if (FDirectory.Session().LockProtocol() == lpPessimistic) {
    UnlockRecord(0, released);
  } else {
    FRecordChanged = false;
  }
  FEditSnapshot.clear();
}

void TCursorRecords::DeleteRecordLocal(const std::uint8_t* data, bool reposition) {
  TCursorLockScope lock(Self(), TCursorLockScope::TKind::WriteLock);
  CheckCurrentRecord();
  const std::int32_t n = CurrentRecordNumber();
  // The record's lock goes with the delete, whether it succeeds or fails.
  TRecordLockScope recordLock(Self(), n, false);
  if (FTable->IsCursorLocked(n)) {
    // The cursor's own edit lock: the edit's BLOB buffers go with the record.
    if (FLockedRecord != n) RaiseError(QUENTO_RECLOCKFAILED);
    FBlobHooks->FreeAllBlobs(Self(), true);
    recordLock.Adopt();
  } else {
    // The keys to remove are built from the record as it stands in the file under the lock,
    // never from a buffer that a positioning call left behind (SetToRecordId moves without
    // reading): a stale buffer would remove another record's keys.
    recordLock.Lock();
    if (!CurrentRecordUnchanged()) LoadCurrentRecord();
    if (!FExclusive && data != nullptr &&
        std::memcmp(FCurrentRecord.data(), data, FRecordSize) != 0) {
      RaiseError(QUENTO_KEYORRECDELETED);
    }
  }
  TUndoOnFailure back([&] {
    if (reposition) RepositionOnRecord();
  });
  // From the first change on, a failure takes the whole write back.
  std::vector<std::uint8_t> saved = FCurrentRecord;
  TUndoOnFailure undo([&] { UndoFailedWrite(saved, n); });
  FLoadStamp = {};
  const bool blobWritten = RemoveRecord(FCurrentRecord.data(), n);
  Self().FlushBuffers({.Data = true, .Index = true, .Blob = blobWritten});
  undo.Dismiss();
  FEditSnapshot.clear();
  if (reposition) {
    UpdateRecordSetAfterDelete(n);
    RepositionOnRecord();
  } else if (FRecordSetMode) {
    // The cursor stays on the deleted record (a statement's walk steps on from it), but its
    // record set loses it now: a later recomputation (a filter dropped or added) combines these
    // bitmaps without reading "Sys Deleted" again, and must not land on the deleted record.
    RemoveFromBitmaps(n);
  }
}

bool TCursorRecords::RemoveRecord(std::uint8_t* record, std::int32_t recordNo,
                                  const std::array<bool, kIndexCount>& skip) {
  CheckOpen();
  // Every key is built in full before it is read: the buffers need no clearing.
  TKeyBuffer key;
  for (const TUpkeepIndex& index : UpkeepIndexes()) {
    if (skip[index.Number]) continue;
    BuildRecordKey(index.Order.KeyDesc(), record, key.data(), record);
    UpkeepDeleteKey(index, key.data());
  }
  // The slot stays in "Sys Deleted", under deleted flag 1.
  TKeyBuffer deletedKey;
  BuildDeletedKey(record, key.data(), record);
  SetRecordDeleted(record, true);
  BuildDeletedKey(record, deletedKey.data(), record);
  SetRecordDeleted(record, false);
  ReplaceDeletedKey(key.data(), deletedKey.data(), static_cast<std::uint32_t>(recordNo));
  FTable->DecRecordCount();
  // A text index being rebuilt never held the words (Skip names it): none are taken out.
  if (!skip[kTextIndex]) FBlobHooks->RemoveTextWords(Self(), record, recordNo);
  const bool blobWritten =
      FTable->HasBlobFields() && FBlobHooks->DeleteRecordBlobs(Self(), record, recordNo);
  TDataFile& file = FTable->DataFile();
  TPinnedRecord slot(Self(), recordNo);
  std::memcpy(slot.Buffer(), record, file.GetRecordSize());
  file.FreeRecord(slot.Get());
  std::memcpy(record, slot.Buffer(), kRecordHeaderSize);
  return blobWritten;
}

void TCursorRecords::FlushBuffersLocal(const TFlushOptions& options) {
  if (!FExclusive || options.Force) {
    FTable->FlushBuffers(
        {.Trim = options.Trim, .Data = options.Data, .Index = options.Index, .Blob = options.Blob});
  } else {
    FTable->MarkChanged(options);
  }
  SaveChangeCounts();
}

}  // namespace engine
