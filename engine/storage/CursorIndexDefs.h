// The table cursor's index definitions (a layer of TDataCursor, see CursorState.h): adding and
// deleting indexes, building an index's keys from the records, the repair of every index, and the
// index descriptors written into the index file's header.
#pragma once

#include "engine/storage/CursorRecords.h"

namespace engine {

class TCursorIndexDefs : public TCursorRecords {
 public:
  using TCursorRecords::TCursorRecords;

  // ---- The index file ----
  void BackupIndexFile();
  void RestoreIndexFile(bool skipCopy, bool deleteBackup);
  bool IndexExists(std::string_view name);
  // Store an index descriptor (its definition; never its pages) in the index file header; when
  // Number is the active index its information is reloaded.
  void SetIndexDesc(std::uint8_t number, const TIndexDesc& desc);
  void WriteIndexDesc(std::uint8_t number, const TIndexDesc& desc);

  // ---- Index definitions ----
  // Adds a secondary index (10253 and 11013 unless temporary; 10026 for a key of 0 or more than
  // 522 bytes; the descriptor's own checks) and builds its keys from every record. A unique
  // index over records with equal keys is refused with 9729 and the table is left as it was.
  // Then before the first record.
  void AddIndex(TIndexDesc desc);
  // Deletes the index of that name (both names trimmed, case-insensitive; empty: the primary
  // index, which makes it the default one): 10253, 11013, 10022. Compact closes up the numbers
  // of the following indexes. Then the primary index, before the first record.
  void DeleteIndex(std::string_view name, bool compact);
  // The same by number, without reselecting.
  void DeleteIndexByNumber(std::uint8_t number, bool compact);
  // Rebuilds "Sys Deleted" and the record count from the data file, under the write lock.
  void RebuildDeletedIndex();
  // Rebuilds every index tree of the table from its records, keeping the definitions in the
  // index file's header: the pages are thrown away whatever they hold (the file is cut back to
  // its header), then "Sys Deleted" and the record count, the primary and every secondary index
  // and the text index with its parameters (the defaults when its pages do not read) are built
  // anew. Like RestructureTable it opens the table itself and closes the cursor again: a closed
  // cursor set up exclusive and writable (10031, 10253, 11013), outside a transaction. The
  // header's definitions must hold (its checks at open, 8961), its page numbers and record count
  // need not (the repair's open takes them unchecked). A unique index whose records' keys repeat
  // refuses it with 9729 before anything changes.
  void RepairIndexes();
  // After the data file's sort: the records 1..Count are live with AUTOINC values 1..Count,
  // and "Sys Deleted" is built anew for them.
  void RebuildSortedDeletedIndex(std::int32_t count);

 protected:
  // The local paths of AddIndex and DeleteIndex (TLocalCursor).
  void AddIndexLocal(const TIndexDesc& desc);
  void DeleteIndexLocal(std::string_view name, bool compact);
  // Builds the tree of the empty index Number from the keys of every live record, gathered,
  // sorted and written bottom-up (TIndexBuilder). With CheckDuplicates, false and nothing
  // written when two keys are equal; without WriteTree only that check is made.
  bool BuildIndexKeys(std::uint8_t number, bool checkDuplicates, bool writeTree = true);
  // RepairIndexes on the cursor it opened.
  void RebuildEveryIndex();
  // Runs Body on the cursor an operation opened itself (a restructure, a repair), then closes
  // it, also when Body fails (whose failure is the one raised).
  void RunAndClose(const std::function<void()>& body);
  // 9729 when the keys of Desc (a unique index) are not distinct, found with a temporary copy
  // of the index (that gets no pages) removed again, so that the files stay as they were.
  void CheckUniqueKeys(const TIndexDesc& desc);
  // Frees the tree of index Number.
  void DropIndexTree(std::uint8_t number);
};

}  // namespace engine
