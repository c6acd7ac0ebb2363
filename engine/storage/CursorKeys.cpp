// The table cursor's keys (CursorKeys.h): the active index's information, key building, the
// B-tree operations on the active index, the key upkeep of the record operations and the append
// run's waiting keys.
//
// A scratch query result (exclusive, temporary) keeps "Sys Deleted" behind its appends: the
// records from FDeletedKeysFrom on have no key yet, and every step that reads or changes the
// index first puts their keys in (SyncDeletedKeys).
#include "engine/storage/DataCursor.h"

#include <algorithm>
#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/base/Scopes.h"
#include "engine/storage/CursorScopes.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/IndexFile.h"

namespace engine {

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

namespace {

// The waiting keys of one index are put in when they reach this many bytes.
constexpr std::size_t kIndexRunBytes = std::size_t{4} << 20;

}  // namespace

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
  return Self().Backend().GetKeySize();
}

std::uint16_t TCursorKeys::GetKeySizeLocal() const {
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

void TCursorKeys::RaiseKeyViolation() const {
  RaiseError(QUENTO_KEYVIOL, {}, FIndexInfo.Name);
}

void TCursorKeys::BeginAppendRun() {
  CheckOpen();
  // Only where no other process can write between the appends: inside a transaction of the
  // table, which holds its semaphore until the end.
  FAppendRun = Self().Backend().AppendsInPlace() && FTable->InTransaction();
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

bool TCursorKeys::DefersDeletedKeys() const {
  // Asked only of a cursor that writes the table's files itself (AppendsInPlace).
  return FExclusive && FQueryResult && !FQuerySource && FTemporary;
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

}  // namespace engine
