// The table cursor's keys (a layer of TDataCursor, see CursorState.h): the active index, its keys
// and B-tree operations, the key upkeep of the record operations over every index with its cache,
// and the append run's waiting keys.
//
// Keys: a key of the active index is GetKeySize bytes; every buffer that holds a key has room
// for the longest one (TKeyBuffer, 526 bytes). In record order (no index, or the default
// primary index) the position key is the record number itself, 4 bytes.
//
// Page access: the tree reaches the active index's pages through the table's index file with
// the cursor as the reader, so a page read takes the cursor's read lock first. Insertions and
// removals run under the table's write lock (taken by the record operations, or exclusive use).
#pragma once

#include "engine/storage/CursorFields.h"

namespace engine {

class TCursorKeys : public TCursorFields {
 public:
  using TCursorFields::TCursorFields;

  // ---- Append runs ----
  // A run of appends (INSERT ... SELECT) on a local cursor: from BeginAppendRun on, the "Sys
  // Deleted" keys of the appended records (a new record's key, and the freed key of a reused
  // slot) are gathered and put in and taken out together by FlushAppendRun, in one walk of the
  // index per run of neighbouring keys, leaving the entries that AppendRecord would leave one by
  // one. Nothing but the run's appends may use the index meanwhile: the caller flushes before
  // anything else may look at the table (a commit, a progress report) and before an error leaves
  // it; a read or change of "Sys Deleted" through this cursor flushes first. EndAppendRun
  // flushes and ends the run.
  // Where the table's first index is its only unique one (no given AUTOINC values), the keys of
  // the table's indexes wait the same way for appends that do not reposition the cursor: the
  // first index's keys while each is above the one before it and below the next key of the tree
  // (one descent checks a key that starts such a stretch; a duplicate is refused at its own
  // record as before), the other indexes' keys in any order; each index's keys go in sorted
  // (equal keys in the order of their appends), one descent per leaf they fall in, as
  // InsertKeys puts them: the entries single appends leave, not always their pages. An append
  // that repositions, or checks its keys another way, puts the waiting keys in first; nothing
  // else may read or change those indexes through the cursor before a flush. The run's
  // appends of records past the end of the file take no record locks: no other process sees
  // them before a commit, which releases the transaction's record locks.
  void BeginAppendRun();
  void FlushAppendRun();
  void EndAppendRun();

  // ---- Active index and keys ----
  // The active index: 0 primary, 1-30 secondary, 31 "Sys Deleted", 32 "Sys Text", 255 none.
  // SetActiveIndex sets it alone and loads its information (unless 255).
  std::uint8_t GetActiveIndex() const { return FActiveIndex; }
  void SetActiveIndex(std::uint8_t index);
  void LoadIndexInfo();
  const TActiveIndexInfo& IndexInfo() const { return FIndexInfo; }
  // The cursor walks records in their order: no index, or the default primary index.
  bool IsRecordOrder() const;
  // The active index's key length; 4 in record order.
  std::uint16_t GetKeySize() const;
  // The secondary index count.
  int GetIndexCount() const;

  // Builds the active index's key of Record into Key (GetKeySize bytes, zeroed first); the
  // suffix of a non-unique key comes from SuffixRecord's auto-increment slot. For index 31 the
  // deleted-records key.
  void BuildKey(const std::uint8_t* record, std::uint8_t* key,
                const std::uint8_t* suffixRecord) const;
  // The 5-byte key of the deleted-records index.
  void BuildDeletedKey(const std::uint8_t* record, std::uint8_t* key,
                       const std::uint8_t* suffixRecord) const;
  // -1, 0 or 1 comparing the first N bytes of two keys of the active index.
  int CompareKeys(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) const {
    return FKeyOrder.Compare(a, b, n);
  }
  const TIndexKeyOrder& KeyOrder() const { return FKeyOrder; }

  // The B-tree of the active index.
  // Whether Key is in the tree.
  bool FindKeyInTree(const std::uint8_t* key);
  // Whether Key exists where keys must be distinct: a unique index and indexes 31 and 32;
  // false for every other index.
  bool KeyExists(const std::uint8_t* key);
  void InsertKey(const std::uint8_t* key, std::uint32_t recordNo);
  // 8965 (with the index name) when Key is missing.
  void DeleteKey(const std::uint8_t* key);
  void ReplaceKey(const std::uint8_t* oldKey, const std::uint8_t* newKey, std::uint32_t recordNo);
  // Index 31 only: the entry with Key AND record number RecordNo (equal keys walked across
  // leaves), 8965 when there is none; DeleteDeletedKey removes it, ReplaceDeletedKey puts NewKey
  // in its place for the same record.
  void DeleteDeletedKey(const std::uint8_t* key, std::uint32_t recordNo);
  void ReplaceDeletedKey(const std::uint8_t* oldKey, const std::uint8_t* newKey,
                         std::uint32_t recordNo);
  // Frees every page of the subtree below PageNo (an index being deleted).
  void FreeIndexTree(std::uint32_t pageNo);

  // The descent path of the last tree operation.
  TIndexPath& Path() { return FPath; }
  // Descents and walks started again from the root after another process's change.
  std::uint32_t GetRestartCount() const { return FRestartCount; }
  // A scratch query result (exclusive, temporary) appends its records without their "Sys
  // Deleted" keys: the keys of the records from FDeletedKeysFrom on are put in only when
  // something reads or changes that index (a delete, a change of a record's AUTOINC value, a
  // given AUTOINC value, a backup of the index file, a close that keeps the table).
  bool DefersDeletedKeys() const;
  void SyncDeletedKeys();
  // 9729 with the active index's name.
  [[noreturn]] void RaiseKeyViolation() const;

 protected:
  // GetKeySize's local path (TLocalCursor).
  std::uint16_t GetKeySizeLocal() const;
  std::uint32_t FRestartCount = 0;

  // The indexes the record operations keep, with their key orders, cached while the index
  // file's definitions stay the same.
  struct TUpkeepIndex {
    std::uint8_t Number = 0;
    bool Unique = true;
    TIndexKeyOrder Order;
  };
  const std::vector<TUpkeepIndex>& UpkeepIndexes();
  // Leaves the indexes Deferred marks out of the key upkeep, so that records go in without
  // their keys while those trees are built afterwards (BuildIndexKeys); all false takes them
  // back.
  void DeferIndexUpkeep(const std::array<bool, kIndexCount>& deferred);
  // Tree operations on index Index with Order, through the cursor's scratch path.
  bool UpkeepKeyExists(const TUpkeepIndex& index, const std::uint8_t* key);
  // Place, when given, receives where the entry ended.
  void UpkeepInsertKey(const TUpkeepIndex& index, const std::uint8_t* key, std::uint32_t recordNo,
                       TInsertedPlace* place = nullptr);
  void UpkeepDeleteKey(const TUpkeepIndex& index, const std::uint8_t* key);
  void UpkeepReplaceKey(const TUpkeepIndex& index, const std::uint8_t* oldKey,
                        const std::uint8_t* newKey, std::uint32_t recordNo);
  [[noreturn]] void RaiseKeyViolationOf(std::uint8_t index);
  std::int32_t FDeletedKeysFrom = 0;  // 0: every record has its "Sys Deleted" key
  TIndexPath FPath;
  std::uint8_t FActiveIndex = kNoIndex;
  TActiveIndexInfo FIndexInfo;
  TIndexKeyOrder FKeyOrder;

  // The index definitions the upkeep cache was built from (bytes 0-85 of each descriptor,
  // the secondary count and the default-primary flag), and the cache.
  std::vector<std::uint8_t> FUpkeepDefinitions;
  std::vector<TUpkeepIndex> FUpkeepIndexes;
  // The indexes left out of the upkeep (DeferIndexUpkeep).
  std::array<bool, kIndexCount> FDeferredIndexes{};
  // The descent path of the record operations' key upkeep (the position keeps FPath).
  TIndexPath FUpkeepPath;
  // The append run's "Sys Deleted" changes: keys taken out (those of reused slots) and put in
  // (the appended records'), kDeletedKeySize bytes each, with their record numbers.
  struct TDeletedKeyChanges {
    std::vector<std::uint8_t> Keys;
    std::vector<std::uint32_t> Records;
  };
  bool FAppendRun = false;
  TDeletedKeyChanges FRunFreed;
  TDeletedKeyChanges FRunAdded;
  // The data file's count of cache drops when the first waiting change came: a rollback drops
  // the cache, and the changes with it.
  std::uint64_t FRunDropCount = 0;
  // The append run's waiting keys of one index of UpkeepIndexes() (the same position), the
  // index's key length each, with their record numbers. For the first index: the tree holds no
  // key above the last waiting one and below Bound (Bounded false: none above it at all).
  struct TIndexKeyRun {
    std::vector<std::uint8_t> Keys;
    std::vector<std::uint32_t> Records;
    bool Bounded = false;
    TKeyBuffer Bound{};
  };
  std::vector<TIndexKeyRun> FRunIndexKeys;
  // Whether any change of the append run waits.
  bool RunWaits() const;
  void QueueRunKey(TDeletedKeyChanges& changes, const std::uint8_t* key, std::int32_t n);
  // Queues Key (record N) for Index, at position Slot of UpkeepIndexes(); for the first index
  // (Checked) false when the tree holds Key already, with nothing queued. Under the cursor's
  // write lock.
  bool QueueIndexKey(std::size_t slot, const TUpkeepIndex& index, const std::uint8_t* key,
                     std::int32_t n, bool checked);
  // Puts the waiting keys of index Slot, or of every index, into their trees. Under the
  // cursor's write lock.
  void FlushIndexRun(std::size_t slot);
  void FlushIndexRuns();
};

}  // namespace engine
