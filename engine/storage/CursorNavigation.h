// The table cursor's navigation (a layer of TDataCursor, see CursorState.h): index selection,
// finds, ranges, positioning, bookmarks, the record set and its bitmaps, the record numbers, the
// loading of the current record and the re-synchronisation after other processes' changes.
// Definitions in CursorNavigation.cpp and CursorRecordSet.cpp.
//
// Position: on a key (both flags clear), before the first or after the last key of the record
// set (one flag set, the position still on that first or last key), or nowhere (sequence 0,
// both flags set). In index order the cursor keeps the leaf page number, the slot, the key and
// the record number of its position; a later move that no longer finds that key at that slot
// (another cursor changed the page) finds the key again. In record order the position is the
// record number in the record-set bitmap.
//
// Ranges: each end is a key and the number of its leading bytes that count; an end that was
// not given counts no byte and so bounds nothing, in every language and sort direction. Range
// start and end are the sequence numbers of the first and last key in the range (both 0 when
// it holds none), computed from the B-tree's key counts.
//
// Reading operations run between BeginRead and ReadUnlock; a page read that finds another
// process's change starts the running descent, step or walk again from the root.
#pragma once

#include "engine/storage/CursorKeys.h"

namespace engine {

class TCursorNavigation : public TCursorKeys {
 public:
  using TCursorKeys::TCursorKeys;

  // ---- Change detection and the current record ----
  // When the table changed: saves the counters, rebuilds the record set and returns to the
  // bookmark; whether it did.
  bool SyncWithTable();
  // The start of every local read: the read lock under strict change detection, else
  // SyncWithTable. ReadUnlock ends it.
  void BeginRead();
  // The cursor's current record (owned by the cursor; valid while open).
  std::uint8_t* GetRecordData();

  // ---- Bookmarks ----
  // The position key: the record id (4 bytes) in record order, else the key at the current
  // slot (zeros when the cursor stands on no key). Key receives GetKeySize bytes.
  void GetPositionKey(std::uint8_t* key);
  int CompareBookmarks(const std::uint8_t* a, const std::uint8_t* b) const;
  // Reloads the cursor's current record from the record id (zeros when there is none) and
  // evaluates its computed columns. ReadAhead: 1 reading forward, -1 backward (record order
  // reads the following records with it, and so does an index whose forward steps met records
  // in ascending order, as in a table filled in key order), 0 the record alone. A record beyond
  // the data is 8962; a deleted record is 8965 naming the index that led to it ("Sys Deleted"
  // in record order): an index entry left behind, never a row.
  void LoadCurrentRecord(int readAhead = 0);
  // 8965 when the record just loaded is a deleted one (LoadCurrentRecord).
  void CheckLoadedRecordLive();
  // Whether the current record holds the stored bytes of the record the cursor stands on, as
  // loaded with nothing written to the table and its cache not dropped since: a read under the
  // record lock, which has seen any change by other processes by then, need not load it again.
  bool CurrentRecordUnchanged();

  // ---- Index selection ----
  // SetIndexName by number, 255 for record order.
  void SetIndexNumber(std::uint8_t number);

  // ---- Ranges (nothing in record order) ----
  // Drops the range alone (no repositioning).
  void ClearRange();
  // Marks the range active unless in record order; returns whether in record order.
  bool SetRangeActive();
  bool RangeActive() const { return FRangeActive; }
  // Clone: the source's range bounds, taken as they are.
  void CopyRange(const TDataCursor& source);
  // Recomputes range start and end from the range keys.
  void Resync();

  // ---- Positioning ----
  // When a local cursor in record order stands before the one record of its record set with that
  // record loaded (as SetToBegin leaves it) and the table unchanged since: the record's bytes
  // (GetRecordSize), which the step onto it gives. Null otherwise.
  const std::uint8_t* LoneRecordAhead();
  // Record order: on record Id, or the nearest record of the record set.
  void SetToRecordId(std::int32_t id);
  void ResetPosition();
  // Back on the cursor's current record after changes: its key searched again (index order) or
  // its number (record order), before-first and after-last kept; the record reloaded.
  void RepositionOnRecord();
  // RepositionOnRecord after the append of the current record, whose key the active index's
  // insertion left at Place: taken from there when it is where the search would end (and the
  // key is valid for the cursor), else searched. The current record's bytes must be the
  // appended record's as its cached buffer holds them.
  void RepositionAfterAppend(const TInsertedPlace& place);
  // Searches Key (GetKeySize bytes) in the active index; true when an equal key of the record set
  // was found. Nearest: else on the next key (after the last: on the last with the after-last
  // flag). KeepCrack: a cursor before the first or after the last key stays there when the key
  // found is that first or last one.
  bool SearchKey(const std::uint8_t* key, bool nearest, bool keepCrack);
  // N keys (records) forward or back; at the end of the record set the after-last (before-first)
  // flag is set and the cursor stays on the last (first) record.
  void MoveBy(std::int32_t n);
  // On the first / last record of the record set (nowhere when it is empty).
  void SeekRangeStart();
  void SeekRangeEnd();
  bool AtBeginning() const { return FAtBeginning; }
  bool AtEnd() const { return FAtEnd; }
  // The key of the position (GetKeySize bytes; zeros when the cursor stands on no key).
  void GetCurrentKey(std::uint8_t* key) const;

  // ---- Record set ----
  // Re-derives range start and end, and in record-set mode the range, existing-records and
  // filter bitmaps and the record set.
  void UpdateRecordSet();
  // After Record (number RecordNo) was added or changed / deleted through this cursor.
  void UpdateRecordSetAfterChange(std::int32_t recordNo, const std::uint8_t* record);
  void UpdateRecordSetAfterDelete(std::int32_t recordNo);
  // Record-set mode: in record order, or while a filter is active; leaving it empties the
  // three bitmaps.
  bool RecordSetMode() const { return FRecordSetMode; }
  void UpdateRecordSetMode();
  // The range and existing-records bitmaps of record-set mode.
  const TRecordsBitmap& RangeBitmap() const { return *FRangeBitmap; }
  const TRecordsBitmap& ExistingBitmap() const { return *FExistingBitmap; }

  // ---- Numbers ----
  // The table's record count (the index file header's).
  std::int32_t GetTotalRecordCount() const;
  void IncRecordCount();
  void DecRecordCount();
  // How many records from the current one on (Direction +1 or -1) have numbers that step by
  // exactly 1, at most Limit; the current record counts. Within the current leaf in index order.
  std::int32_t CountConsecutiveRecords(std::int32_t limit, int direction);

 protected:
  // The local paths of the index selection, finds, ranges, positions, keys and numbers
  // (TLocalCursor; DataCursor.h and this header say what they do).
  void GetCurrentKeyLocal(std::uint8_t* key) const;
  void SetIndexNameLocal(std::string_view name);
  bool FindLocal(bool keysAreKeys, const std::uint8_t* data, std::int32_t fieldCount, bool nearest,
                 std::uint8_t partialLength, std::uint8_t* record);
  void SetRangeLocal(bool keysAreKeys, const std::uint8_t* startData, std::int32_t startFieldCount,
                     const std::uint8_t* endData, std::int32_t endFieldCount);
  void ResetRangeLocal();
  void SetToBeginLocal();
  void SetToEndLocal();
  bool SetToRecNoLocal(std::int32_t n);
  bool SetToBookmarkLocal(const std::uint8_t* bookmark, bool nearest, bool callerHoldsAccess);
  std::int32_t GetRecNoLocal();
  std::int32_t GetRecordIDLocal() const {
    if (FTable != nullptr && FRecordSetMode) return FRecordSetCount == 0 ? 0 : FRecordId;
    return GetRecordCountLocal() == 0 ? 0 : FRecordId;
  }
  std::int32_t GetRecordCountLocal() const;

  // Before a forward step in index order loads record Id: when the record must come from the
  // file, the records of the following steps come with it (ReadRecordBatch), a batch that
  // doubles while the steps go on (Stepping: the previous load was a forward step too).
  void ReadForwardBatch(std::int32_t id, bool stepping);
  // The same for a forward step in record order through a record set too sparse for a run read
  // ahead: the next records of the set come in one batch with record Id.
  void ReadSparseBatch(std::int32_t id, bool stepping);
  // Selects index Number (known to exist): range dropped, record set rebuilt, repositioned.
  void SelectIndex(std::uint8_t number);
  // The bytes of the first Count key fields of the active index (their flags and slots).
  std::size_t KeyFieldsLength(std::int32_t count) const;
  // A range end from Data (null: no bound) and its field count.
  void MakeRangeBound(bool keysAreKeys, const std::uint8_t* data, std::int32_t fieldCount,
                      TKeyBuffer& key, std::size_t& length);
  void GoToRecNo(std::int32_t n);
  void BuildAllBitmaps();
  void RecomputeRecordSet();
  void RemoveFromBitmaps(std::int32_t recordNo);
  // The leaf page of the position in index order (0: none) and its key.
  std::uint32_t FPositionPage = 0;
  TKeyBuffer FPositionKey{};
  // The bytes of the range keys that count (0: no bound on that side).
  std::size_t FRangeStartLength = 0;
  std::size_t FRangeEndLength = 0;
  // Record order: the sequence number is computed when asked (a reposition does not count the
  // bitmap).
  bool FSequenceStale = false;
  // Positions on a bookmark and loads the current record without taking or releasing a lock
  // (SetToBookmark, and the re-synchronisation inside a lock); whether it was reached.
  bool PositionOnBookmark(const std::uint8_t* bookmark, bool nearest);
  // Saves the counters, rebuilds the record set and returns to Bookmark (inside a lock).
  void Resynchronise(const std::uint8_t* bookmark);
  // The current record's number (0 when the cursor stands on none).
  std::int32_t CurrentRecordNumber() const {
    if (!FOpen || FTable == nullptr) return 0;
    return GetRecordIDLocal();
  }
  // 8709 unless the cursor stands on a record.
  void CheckCurrentRecord();

  // Position (kept by the navigation).
  std::int32_t FSequenceNo = 0;
  // The current key's slot in its leaf page (1-based).
  std::int32_t FSlot = 0;
  std::int32_t FRecordId = 0;
  bool FAtEnd = false;
  bool FAtBeginning = false;
  // Set when a re-sync found the cursor's record gone (deleted, or its key changed) and stood
  // on the record after it: the next forward step takes that record instead of passing it.
  bool FPastBookmark = false;
  // First and last sequence number of the active range (the whole table without one).
  std::int32_t FRangeStart = 0;
  std::int32_t FRangeEnd = 0;
  std::int32_t FRecordSetCount = 0;
  TKeyBuffer FRangeStartKey{};
  TKeyBuffer FRangeEndKey{};
  bool FRangeActive = false;
  // The cursor walks the record-set bitmap: in record order, and while a filter is active.
  bool FRecordSetMode = false;
  // The record the last forward step loaded (0 after any other load): in index order, a step
  // to the record after it reads the following records with it.
  std::int32_t FLastForwardId = 0;
  // The size of the last forward batch, and the record numbers it gathered.
  std::size_t FForwardBatch = 0;
  std::vector<std::int32_t> FBatchRecords;
  // The first and last records of the last sparse batch, and whether a record a batch brought in
  // was lost from the cache before the walk came to it (a walk that writes): then the walk's
  // records are read one at a time, as batches would only be read again.
  std::int32_t FSparseBatchFirst = 0;
  std::int32_t FSparseBatchLast = 0;
  bool FSparseBatchLost = false;
  // The record-set, range and existing-records bitmaps (from the process-wide pool).
  std::unique_ptr<TRecordsBitmap> FRecordSet;
  std::unique_ptr<TRecordsBitmap> FRangeBitmap;
  std::unique_ptr<TRecordsBitmap> FExistingBitmap;
  // Guards against re-entering bitmap building and re-synchronisation.
  bool FBuildingBitmaps = false;
  bool FResyncing = false;
};

}  // namespace engine
