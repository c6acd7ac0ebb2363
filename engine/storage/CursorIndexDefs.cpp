// The cursor's index definitions: adding a secondary index and building its keys, deleting an
// index with its tree, and rebuilding "Sys Deleted" from the data file. Whole trees are built
// in bulk (IndexBuilder.h): the keys are gathered and sorted before any page is written.
//
// A unique index is never built over records whose keys repeat: before a permanent unique index
// is stored, its keys are inserted into a temporary index (pages in the session's private
// directory, descriptor only in memory) that is removed again; a duplicate there refuses the
// index with 9729 and the table's files are left byte for byte as they were. A temporary unique
// index is built at once and removed again on a duplicate. No record is ever removed to make
// room for an index.
//
// A scratch query result (exclusive, temporary) keeps "Sys Deleted" behind its appends: the
// records from FDeletedKeysFrom on have no key yet, and every step that reads or changes the
// index first puts their keys in (SyncDeletedKeys); a sort leaves all of them to be put in.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "engine/base/EngineError.h"
#include "engine/base/TextIndexWords.h"
#include "engine/storage/CursorNavigator.h"
#include "engine/storage/CursorScopes.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/IndexBuilder.h"

namespace engine {

void TCursorIndexDefs::AddIndex(TIndexDesc desc) {
  CheckOpen();
  if (desc.Temporary == 0) {
    CheckExclusive();
    CheckWritable();
  }
  // The key: the fields up to the first number 0, at most 16 of them. A remote cursor has the
  // table's descriptors from the open reply.
  const auto findField = [this](std::uint16_t number, TFieldDesc& field) {
    if (!IsRemote()) return FTable->DataFile().FindFieldDescByNumber(number, field);
    for (const TFieldDesc& each : FFieldDescs) {
      if (each.FieldNo != number) continue;
      field = each;
      return true;
    }
    return false;
  };
  std::size_t length = 0;
  std::uint8_t taken = 0;
  for (; taken < kMaxIndexFields && desc.FieldNumbers[taken] != 0; ++taken) {
    TFieldDesc field;
    if (findField(desc.FieldNumbers[taken], field)) length += GetFieldKeySize(field) + 1u;
  }
  if (length == 0 || length > kMaxKeyFieldsSize) {
    RaiseError(QUENTO_INVALIDKEY, {}, GetShortString(desc.Name));
  }
  if (desc.Unique == 0) length += kKeySuffixSize;
  desc.KeyLength = static_cast<std::uint16_t>(length);
  desc.FieldCount = taken;
  // The server stores and builds the index.
  if (IsRemote()) return Remote().AddIndex(desc);

  const bool hasRecords = FTable->DataFile().GetLastRecordNumber() > 0;
  const bool unique = desc.Unique != 0;
  if (unique && desc.Temporary == 0 && hasRecords) CheckUniqueKeys(desc);
  TIndexFile& file = FTable->IndexFile();
  file.AddIndexDescriptor(desc);
  const std::uint8_t number = static_cast<std::uint8_t>(file.GetIndexCount());
  if (hasRecords && !BuildIndexKeys(number, unique)) {
    DropIndexTree(number);
    file.DeleteIndexDescriptor(number, true);
    RaiseError(QUENTO_KEYVIOL, {}, GetShortString(desc.Name));
  }
  SetToBegin();
}

void TCursorIndexDefs::CheckUniqueKeys(const TIndexDesc& desc) {
  TIndexFile& file = FTable->IndexFile();
  // Everything written first, so that the header on disk is the header in memory and can be
  // read back once the trial index is gone.
  FTable->FlushBuffers({});
  const bool restoreHeader = !file.IsHeaderChanged() && !FTable->InTransaction();
  TIndexDesc trial = desc;
  trial.Temporary = 1;
  trial.Compression = lcNone;
  trial.NoKeyCounts = 1;
  file.AddIndexDescriptor(trial);
  const std::uint8_t number = static_cast<std::uint8_t>(file.GetIndexCount());
  bool distinct = false;
  {
    // The trial index goes again, however the build ends.
    TOnExit drop([&] {
      DropIndexTree(number);
      file.DeleteIndexDescriptor(number, true);
    });
    distinct = BuildIndexKeys(number, true, false);
  }
  if (restoreHeader) file.ReadHeader();
  if (!distinct) RaiseError(QUENTO_KEYVIOL, {}, GetShortString(desc.Name));
}

bool TCursorIndexDefs::BuildIndexKeys(std::uint8_t number, bool checkDuplicates, bool writeTree) {
  TActiveIndexScope active(Self(), number);
  TIndexFile& file = FTable->IndexFile();
  TIndexBuilder builder(FTable->Session(), FKeyOrder, file.GetIndexDescriptor(number).KeyLength);
  const std::int32_t last = FTable->DataFile().GetLastRecordNumber();
  const std::int32_t interval = std::max(GetProgressInterval(), 1);
  std::int32_t reported = 0;
  TKeyBuffer key{};
  // The records are read in runs of the file, past the cache: a build reads every record once.
  TRecordScan scan(FTable->DataFile(), &Self());
  for (std::int32_t i = 1; i <= last; ++i) {
    const std::uint8_t* record = scan.Record(i);
    if (!IsRecordDeleted(record)) {
      BuildKey(record, key.data(), record);
      builder.Add(key.data(), static_cast<std::uint32_t>(i));
    }
    if (FIndexProgressCallback) {
      const std::int32_t percent = static_cast<std::int32_t>(std::int64_t{i} * 100 / last);
      if (percent - reported >= interval) {
        reported = percent;
        FIndexProgressCallback(Self(), static_cast<std::uint16_t>(percent));
      }
    }
  }
  builder.Sort();
  if (checkDuplicates && builder.HasDuplicates()) return false;
  if (writeTree) {
    TIndexPages pages(file, &Self(), number);
    builder.WriteTree(pages, file.GetPageFormat(number));
  }
  if (FIndexProgressCallback && reported != 100) FIndexProgressCallback(Self(), 100);
  return true;
}

void TCursorIndexDefs::DropIndexTree(std::uint8_t number) {
  const std::uint32_t root = FTable->IndexFile().GetRootPage(number);
  if (root == 0) return;
  TActiveIndexScope active(Self(), number);
  FreeIndexTree(root);
  FTable->IndexFile().SetRootPage(number, 0);
}

void TCursorIndexDefs::DeleteIndex(std::string_view name, bool compact) {
  CheckOpen();
  CheckExclusive();
  CheckWritable();
  // The server knows the table's indexes: it refuses an unknown name.
  if (IsRemote()) return Remote().DeleteIndex(name, compact);
  const int number = FindIndexNumber(FTable->IndexFile(), name, true);
  if (number < 0) RaiseError(QUENTO_INVALIDINDEXNAME, {}, name);
  DeleteIndexByNumber(static_cast<std::uint8_t>(number), compact);
  {
    TCursorLockScope lock(Self(), TCursorLockScope::TKind::ReadLock);
    SelectIndex(kPrimaryIndex);
  }
  SetToBegin();
}

void TCursorIndexDefs::DeleteIndexByNumber(std::uint8_t number, bool compact) {
  CheckOpen();
  DropIndexTree(number);
  FTable->IndexFile().DeleteIndexDescriptor(number, compact);
  // The active index keeps its place among the indexes that are left.
  std::uint8_t active = FActiveIndex;
  if (number != kPrimaryIndex && active == number) {
    active = kPrimaryIndex;
  } else if (number != kPrimaryIndex && compact && active > number &&
             active <= kMaxSecondaryIndexes) {
    --active;
  }
  SetActiveIndex(active);
}

void TCursorIndexDefs::RebuildDeletedIndex() {
  CheckLocal();
  CheckOpen();
  TCursorLockScope lock(Self(), TCursorLockScope::TKind::WriteLock);
  TIndexFile& file = FTable->IndexFile();
  // A recreated index file has lost the definitions: the records keep their own order.
  if (file.GetIndexDescriptor(kPrimaryIndex).KeyLength == 0) file.SetDefaultPrimary(true);
  DropIndexTree(kDeletedIndex);
  FDeletedKeysFrom = 0;
  file.SetRecordCount(0);
  {
    TIndexBuilder builder(FTable->Session(), TIndexKeyOrder(), kDeletedKeySize);
    const std::int32_t last = FTable->DataFile().GetLastRecordNumber();
    std::int32_t live = 0;
    TKeyBuffer key{};
    TRecordScan scan(FTable->DataFile(), &Self());
    for (std::int32_t i = 1; i <= last; ++i) {
      const std::uint8_t* record = scan.Record(i);
      if (!IsRecordDeleted(record)) ++live;
      BuildDeletedKey(record, key.data(), record);
      builder.Add(key.data(), static_cast<std::uint32_t>(i));
    }
    builder.Sort();
    TIndexPages pages(file, &Self(), kDeletedIndex);
    builder.WriteTree(pages, file.GetPageFormat(kDeletedIndex));
    file.SetRecordCount(live);
  }
  FlushBuffers({.Index = true});
}

void TCursorIndexDefs::RepairIndexes() {
  CheckLocal();
  CheckClosed();
  if (!FExclusive) RaiseError(QUENTO_NEEDEXCLACCESS);
  CheckWritable();
  // The rebuilt pages must reach the file as they are made, not wait for a commit.
  if (FDirectory.InTransaction()) RaiseError(QUENTO_OSEACCES, {}, {}, "a transaction is open");
  FRepairing = true;
  {
    TOnExit repaired([this] { FRepairing = false; });
    Self().Open();
  }
  RunAndClose([this] {
    CheckWritable();
    RebuildEveryIndex();
  });
}

void TCursorIndexDefs::RebuildEveryIndex() {
  TIndexFile& file = FTable->IndexFile();
  const auto rebuilt = [&file](std::uint8_t number) {
    return number != kPrimaryIndex || !file.GetDefaultPrimary();
  };
  const auto count = static_cast<std::uint8_t>(file.GetIndexCount());
  // Records with equal keys in a unique index refuse the repair before anything changes.
  for (std::uint8_t i = 0; i <= count; ++i) {
    if (rebuilt(i) && file.GetIndexDescriptor(i).Unique != 0 && !BuildIndexKeys(i, true, false)) {
      RaiseKeyViolationOf(i);
    }
  }
  // The text index's parameters live in its pages: kept when they still read, else the
  // defaults.
  const bool textIndex = file.GetIndexDescriptor(kTextIndex).FieldNumbers[0] != 0;
  const bool textParams = textIndex || file.GetParamsPage(kTextIndex) != 0;
  TLanguageStringList stopWords;
  TCharSet spaceChars;
  TCharSet includeChars;
  if (textParams) {
    try {
      LoadTextIndexParams();
      stopWords = FStopWords;
      spaceChars = FSpaceChars;
      includeChars = FIncludeChars;
    } catch (const EQUENTOEngineError&) {
      // Pages that do not read are what the repair replaces: the parameters start over.
      stopWords.SetLanguage(FLanguageId, FSortId);
      GetDefaultTextIndexParams(stopWords, spaceChars, includeChars);
    }
  }
  // Every page goes; the definitions stay in the header.
  file.Empty();
  FParamsLoaded = false;
  RebuildDeletedIndex();
  for (std::uint8_t i = 0; i <= count; ++i) {
    if (rebuilt(i)) BuildIndexKeys(i, false);
  }
  if (textParams) {
    SetTextIndexParams(&stopWords, spaceChars, includeChars);
    WriteTextIndexParams();
  }
  if (textIndex) {
    const std::int32_t last = FTable->DataFile().GetLastRecordNumber();
    for (std::int32_t r = 1; r <= last; ++r) {
      TPinnedRecord record(Self(), r);
      if (!IsRecordDeleted(record.Buffer())) BlobHooks().AddTextWords(Self(), record.Buffer(), r);
    }
  }
  FlushBuffers({.Force = true, .Index = true});
}

bool TCursorKeys::DefersDeletedKeys() const {
  return FExclusive && FQueryResult && !FQuerySource && FTemporary && !IsRemote();
}

namespace {

// Puts the keys (Length bytes each) and their record numbers in ascending key order by Order,
// equal keys in the order given.
void SortRunKeys(std::vector<std::uint8_t>& keys, std::vector<std::uint32_t>& records,
                 std::size_t length, const TIndexKeyOrder& order) {
  const std::size_t count = records.size();
  const auto key = [&](std::size_t i) { return keys.data() + i * length; };
  bool ascending = true;
  bool descending = true;
  for (std::size_t i = 1; i < count && (ascending || descending); ++i) {
    const int c = order.Compare(key(i - 1), key(i), length);
    if (c > 0) ascending = false;
    if (c <= 0) descending = false;
  }
  if (ascending) return;
  std::vector<std::size_t> sorted(count);
  if (descending) {
    for (std::size_t i = 0; i < count; ++i) sorted[i] = count - 1 - i;
  } else if (order.PlainBytes()) {
    // Bytewise keys: a radix sort from the last byte to the first, each pass stable, which
    // leaves equal keys in their order. A byte that all the keys share takes no pass.
    std::vector<std::array<std::uint32_t, 256>> counts(length);
    for (auto& c : counts) c.fill(0);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* k = key(i);
      for (std::size_t b = 0; b < length; ++b) ++counts[b][k[b]];
    }
    for (std::size_t i = 0; i < count; ++i) sorted[i] = i;
    std::vector<std::size_t> next(count);
    for (std::size_t b = length; b-- > 0;) {
      std::array<std::uint32_t, 256>& c = counts[b];
      if (c[key(0)[b]] == count) continue;
      std::uint32_t start = 0;
      for (std::uint32_t& n : c) start += std::exchange(n, start);
      for (std::size_t i = 0; i < count; ++i) next[c[key(sorted[i])[b]]++] = sorted[i];
      sorted.swap(next);
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) sorted[i] = i;
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
      return order.Compare(key(a), key(b), length) < 0;
    });
  }
  std::vector<std::uint8_t> sortedKeys(keys.size());
  std::vector<std::uint32_t> sortedRecords(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(sortedKeys.data() + i * length, key(sorted[i]), length);
    sortedRecords[i] = records[sorted[i]];
  }
  keys.swap(sortedKeys);
  records.swap(sortedRecords);
}

void SortDeletedKeys(std::vector<std::uint8_t>& keys, std::vector<std::uint32_t>& records) {
  SortRunKeys(keys, records, kDeletedKeySize, TIndexKeyOrder());
}

}  // namespace

void TCursorKeys::BeginAppendRun() {
  CheckOpen();
  // Only where no other process can write between the appends: inside a transaction of the
  // table, which holds its semaphore until the end.
  FAppendRun = !IsRemote() && FTable->InTransaction();
}

bool TCursorKeys::RunWaits() const {
  return !FRunFreed.Records.empty() || !FRunAdded.Records.empty() ||
         std::any_of(FRunIndexKeys.begin(), FRunIndexKeys.end(),
                     [](const TIndexKeyRun& run) { return !run.Records.empty(); });
}

void TCursorKeys::QueueRunKey(TDeletedKeyChanges& changes, const std::uint8_t* key,
                              std::int32_t n) {
  if (!RunWaits()) FRunDropCount = FTable->DataFile().GetDropCount();
  changes.Keys.insert(changes.Keys.end(), key, key + kDeletedKeySize);
  changes.Records.push_back(static_cast<std::uint32_t>(n));
}

namespace {

// The waiting keys of one index are put in when they reach this many bytes.
constexpr std::size_t kIndexRunBytes = std::size_t{4} << 20;

}  // namespace

bool TCursorKeys::QueueIndexKey(std::size_t slot, const TUpkeepIndex& index,
                                const std::uint8_t* key, std::int32_t n, bool checked) {
  if (FRunIndexKeys.size() <= slot) FRunIndexKeys.resize(slot + 1);
  const std::size_t length = FTable->IndexFile().Header().Indexes[index.Number].KeyLength;
  TIndexKeyRun* run = &FRunIndexKeys[slot];
  if (run->Keys.size() + length > kIndexRunBytes) FlushIndexRun(slot);
  if (checked) {
    // Above the last waiting key and below the tree's next one: no key of the tree or of the
    // run equals it.
    const bool follows =
        !run->Records.empty() &&
        index.Order.Compare(key, run->Keys.data() + run->Keys.size() - length, length) > 0 &&
        (!run->Bounded || index.Order.Compare(key, run->Bound.data(), length) < 0);
    if (!follows) {
      FlushIndexRun(slot);
      TIndexPages pages(FTable->IndexFile(), &Self(), index.Number);
      if (!TIndexTree(pages, index.Order, FUpkeepPath)
               .ProbeNewKey(key, run->Bound.data(), run->Bounded)) {
        return false;
      }
    }
  }
  if (!RunWaits()) FRunDropCount = FTable->DataFile().GetDropCount();
  run->Keys.insert(run->Keys.end(), key, key + length);
  run->Records.push_back(static_cast<std::uint32_t>(n));
  return true;
}

void TCursorKeys::FlushIndexRun(std::size_t slot) {
  if (slot >= FRunIndexKeys.size()) return;
  TIndexKeyRun& run = FRunIndexKeys[slot];
  if (run.Records.empty()) return;
  // The keys are put in once: an error leaves none of them waiting.
  struct TClear {
    TIndexKeyRun& Run;
    ~TClear() {
      Run.Keys.clear();
      Run.Records.clear();
    }
  } clear{run};
  // The records they belong to were dropped with the transaction that wrote them.
  if (FTable == nullptr || FTable->DataFile().GetDropCount() != FRunDropCount) return;
  const TUpkeepIndex& index = UpkeepIndexes()[slot];
  const std::size_t length = FTable->IndexFile().Header().Indexes[index.Number].KeyLength;
  // In key order (equal keys in the order of their appends, as single inserts would leave
  // them): the keys that fall in one leaf go in with one descent. The first index's keys
  // ascend already.
  SortRunKeys(run.Keys, run.Records, length, index.Order);
  TIndexPages pages(FTable->IndexFile(), &Self(), index.Number);
  TIndexTree(pages, index.Order, FUpkeepPath)
      .InsertKeys(run.Keys.data(), length, run.Records.data(), run.Records.size());
}

void TCursorKeys::FlushIndexRuns() {
  for (std::size_t slot = 0; slot < FRunIndexKeys.size(); ++slot) FlushIndexRun(slot);
}

void TCursorKeys::FlushAppendRun() {
  if (!RunWaits()) return;
  // The changes are applied once: an error leaves none of them waiting.
  struct TClear {
    TDataCursor& Cursor;
    ~TClear() {
      for (TDeletedKeyChanges* changes : {&Cursor.FRunFreed, &Cursor.FRunAdded}) {
        changes->Keys.clear();
        changes->Records.clear();
      }
      for (TIndexKeyRun& run : Cursor.FRunIndexKeys) {
        run.Keys.clear();
        run.Records.clear();
      }
    }
  } clear{Self()};
  // The records they belong to were dropped with the transaction that wrote them.
  if (FTable == nullptr || FTable->DataFile().GetDropCount() != FRunDropCount) return;
  TCursorLockScope lock(Self(), TCursorLockScope::TKind::WriteLock);
  FlushIndexRuns();
  if (!FRunFreed.Records.empty() || !FRunAdded.Records.empty()) {
    TIndexPages pages(FTable->IndexFile(), &Self(), kDeletedIndex);
    const TIndexKeyOrder order;
    TIndexTree tree(pages, order, FUpkeepPath);
    if (!FRunFreed.Records.empty()) {
      SortDeletedKeys(FRunFreed.Keys, FRunFreed.Records);
      tree.DeleteKeysOf(FRunFreed.Keys.data(), kDeletedKeySize, FRunFreed.Records.data(),
                        FRunFreed.Records.size());
    }
    if (!FRunAdded.Records.empty()) {
      SortDeletedKeys(FRunAdded.Keys, FRunAdded.Records);
      tree.InsertKeys(FRunAdded.Keys.data(), kDeletedKeySize, FRunAdded.Records.data(),
                      FRunAdded.Records.size());
    }
  }
  // Inside the transaction the appends have marked the index header changed already, and the
  // commit writes the pages: its change counter moves as with single appends.
  if (!FTable->InTransaction()) Self().FlushBuffers({.Index = true});
}

void TCursorKeys::EndAppendRun() {
  FAppendRun = false;
  FlushAppendRun();
}

void TCursorKeys::SyncDeletedKeys() {
  FlushAppendRun();
  if (FDeletedKeysFrom == 0 || FTable == nullptr) return;
  const std::int32_t from = FDeletedKeysFrom;
  FDeletedKeysFrom = 0;
  TIndexFile& file = FTable->IndexFile();
  if (from == 1 && file.GetRootPage(kDeletedIndex) == 0) {
    Self().RebuildDeletedIndex();
    return;
  }
  TCursorLockScope lock(Self(), TCursorLockScope::TKind::WriteLock);
  const std::int32_t last = FTable->DataFile().GetLastRecordNumber();
  TUpkeepIndex deleted;
  deleted.Number = kDeletedIndex;
  TKeyBuffer key{};
  for (std::int32_t i = from; i <= last; ++i) {
    TPinnedRecord record(Self(), i);
    BuildDeletedKey(record.Buffer(), key.data(), record.Buffer());
    UpkeepInsertKey(deleted, key.data(), static_cast<std::uint32_t>(i));
  }
  Self().FlushBuffers({.Index = true});
}

void TCursorIndexDefs::RebuildSortedDeletedIndex(std::int32_t count) {
  TCursorLockScope lock(Self(), TCursorLockScope::TKind::WriteLock);
  TIndexFile& file = FTable->IndexFile();
  DropIndexTree(kDeletedIndex);
  FDeletedKeysFrom = 0;
  if (count > 0) {
    TIndexBuilder builder(FTable->Session(), TIndexKeyOrder(), kDeletedKeySize);
    std::uint8_t header[kRecordHeaderSize] = {};
    TKeyBuffer key{};
    for (std::int32_t i = 1; i <= count; ++i) {
      SetRecordDeleted(header, false);
      SetRecordAutoInc(header, i);
      BuildDeletedKey(header, key.data(), header);
      builder.Add(key.data(), static_cast<std::uint32_t>(i));
    }
    builder.Sort();
    TIndexPages pages(file, &Self(), kDeletedIndex);
    builder.WriteTree(pages, file.GetPageFormat(kDeletedIndex));
  }
  file.SetRecordCount(count);
  FlushBuffers({.Index = true});
}

}  // namespace engine
