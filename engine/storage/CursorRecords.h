// The table cursor's record operations (a layer of TDataCursor, see CursorState.h): reads of the
// current, next and prior records, appends, modifications and deletions with their checks, the
// scratch results' plain appends, and the one routine every record write ends in (WriteRecords).
//
// Writing operations do not undo partial writes on failure: the duplicate and validity checks
// run before the first write, and transactions are the recovery unit.
#pragma once

#include "engine/storage/CursorTextIndex.h"

namespace engine {

class TCursorRecords : public TCursorTextIndex {
 public:
  using TCursorTextIndex::TCursorTextIndex;

  bool RecordChangedFlag() const { return FRecordChanged; }
  // Takes live record RecordNo (its bytes in Record, as they stand in the file) out of the
  // table: its keys from every index but those in Skip, its "Sys Deleted" key moved under
  // deleted flag 1, the record count lowered, its BLOBs and words removed (the words unless
  // Skip names the text index), its slot freed; Record then holds the freed slot's header.
  // Whether a BLOB was written. Under the table's write lock (DeleteRecord) or exclusive use (a
  // restructure); nothing is undone here when a step fails: each caller takes back its own.
  bool RemoveRecord(std::uint8_t* record, std::int32_t recordNo,
                    const std::array<bool, kIndexCount>& skip = {});

  // ---- Record operations ----
  // Zeroes Data (record size bytes) and stores the fields' defaults.
  void InitRecord(std::uint8_t* data);
  // 9732, 9730 or 9731 for the first field that fails.
  void CheckRecordValues(const std::uint8_t* data);
  // Whether Value passes the check text (Mode 1 minimum, 2 maximum).
  bool CheckFieldValue(std::string_view text, int mode, const TFieldDesc& desc,
                       const std::uint8_t* value) const;
  // Where a forward step left the cursor: enough to stand there again (ReturnTo).
  struct TStepPlace {
    std::uint32_t Page = 0;
    std::int32_t Slot = 0;
    std::int32_t Sequence = 0;
    std::int32_t RecordId = 0;
    bool SequenceStale = false;
    std::int32_t LoadedNo = 0;
    std::uint32_t LoadedChangeCount = 0;
    std::uint64_t LoadedDropCount = 0;
  };
  // Forward steps for a reader that serves the rows itself (a local cursor only): up to Count
  // steps as GetNextRecord takes them, under one read, each row's record into Records (record
  // size bytes), its position key into Keys (key size bytes) and the cursor's place into
  // Places. After the first row the steps stop before a record that is neither cached nor in
  // the read-ahead run, so that a read of the data file (and its check of other processes'
  // changes) happens at the step that needs it. Count: out the rows read; QUENTO_EOF when the
  // end was reached (the cursor then stands after the last row, as a step past it leaves it).
  std::uint16_t ReadForwardSteps(std::int32_t& count, std::uint8_t* records, std::uint8_t* keys,
                                 TStepPlace* places);
  // Puts the cursor back where a forward step of ReadForwardSteps left it, with the record read
  // there and the row's position key: as if it had never stepped on. A change of the table
  // since is found by the next read, as after any step.
  void ReturnTo(const TStepPlace& place, const std::uint8_t* record, const std::uint8_t* key);
  void CancelRecord();
  // Whether the next append of such a scratch result is a plain one: no free slot to reuse, no
  // index keys, words, validity checks or given AUTOINC value; AppendPlainRecord then writes the
  // record (and the BLOBs the cursor holds for it) as AppendRecord would, without its locks and
  // key upkeep. AppendsPlainRecords: the same for appends of records gathered in blocks, which
  // hold no BLOBs (a record's BLOB buffers are the cursor's until its append writes them).
  bool AppendsPlainRecord();
  bool AppendsPlainRecords();
  void AppendPlainRecord(std::uint8_t* data);
  // Appends Count records laid out one after the other in Records (record size bytes each; their
  // headers are set here) as AppendRecord would append them one by one, in one write to the data
  // file beside its cache. Only for a scratch result whose appends are plain (and outside a
  // transaction of its table); false, with nothing appended, for any other cursor.
  bool AppendRecordBlock(std::uint8_t* records, std::int32_t count);
  // EmptyTable, AppendRecordBlock(Records, Count) and RefreshAtBegin in one step, for such a
  // scratch result in record order alone (no index but the default primary one, no active
  // filter, no text-index parameters): the records become records 1..Count, the record set
  // all of them, and the cursor stands before the first with it loaded. False, with nothing
  // changed, for any other cursor. Records may be null when Count is 0. A table with BLOB
  // fields takes at most one record, whose BLOBs are this cursor's open buffers (as an append
  // writes them): its BLOB file starts over and gets them.
  bool ReplaceRecords(std::uint8_t* records, std::int32_t count);
  // Whether ReplaceRecords takes Count records now.
  bool ReplacesRecords(std::int32_t count);
  // Stamps Record's header as ReplaceRecords stamps record Number of those it takes: the bytes
  // the cursor gives of that record once it is in place.
  static void StampReplacedRecord(std::uint8_t* record, std::int32_t number);

 protected:
  // The local paths of the record operations (TLocalCursor; DataCursor.h says what they do).
  std::uint16_t GetCurrentRecordLocal(std::uint8_t* data, bool lock);
  std::uint16_t CloneCurrentRecordLocal(std::uint8_t* data);
  std::uint16_t GetNextRecordLocal(std::uint8_t* data);
  std::uint16_t GetPriorRecordLocal(std::uint8_t* data);
  std::uint16_t ReadRecordBlockLocal(std::int32_t& count, std::uint8_t* buffer);
  void AppendRecordLocal(std::uint8_t* data, bool reposition);
  void ModifyRecordLocal(std::uint8_t* data, bool unlock, bool reposition);
  void DeleteRecordLocal(const std::uint8_t* data, bool reposition);
  void FlushBuffersLocal(const TFlushOptions& options);

  // One record write: every append (plain, in a block, replacing the table, or with its keys)
  // and every modification of a local cursor ends in WriteRecords, which stamps each record's
  // header (live, its slot number as link, its AUTOINC value, the next ones for the records
  // after the first), puts the records in their place, keeps the header's last AUTOINC value and
  // the record count, writes the BLOBs the cursor holds for a single record, makes the last
  // record the cursor's current one and writes the table back (a transaction's or an exclusive
  // cursor's: marks it changed). The keys are the caller's.
  struct TRecordWrite {
    enum class TPlace {
      Slot,       // one record into Slot, a pinned buffer from AllocNewRecord
      Overwrite,  // the whole new version of the stored record First (the current one)
      Block,      // Count records into new slots at the end, in one write past the cache
      Replace,    // the table emptied, then Count records as records 1..Count, in one write
    };
    enum class TAutoInc {
      Keep,
      Set,
      Raise
    };  // the header's last value: as is, the last
        // record's, or the larger of the two
    TPlace Place = TPlace::Slot;
    std::uint8_t* Records = nullptr;  // record size bytes each
    std::int32_t Count = 1;
    std::int32_t First = 0;    // the first record's number
    std::int32_t AutoInc = 0;  // the first record's AUTOINC value
    TAutoInc LastAutoInc = TAutoInc::Set;
    TPinnedRecord* Slot = nullptr;  // unpinned once filled
    bool Counted = true;            // the table's record count rises by Count
    bool IndexChanged = true;       // the index header is written back
    bool TextWords = false;         // Slot: the record's words go into the text index
  };
  void WriteRecords(const TRecordWrite& write);
  // A write of a shared table outside a transaction that fails part way: its files are put back
  // from the table's journal and the caches dropped (TDataTable::UndoFailedWrite), so that
  // neither this process nor the disk keeps part of it; the cursor's record is then Saved
  // (record SavedId) again.
  void UndoFailedWrite(std::vector<std::uint8_t>& saved, std::int32_t savedId);
  // 9729 when a unique key of Data (with AUTOINC values given: its "Sys Deleted" key too) is in
  // its index already; a key equal to OldRecord's (a modification) is not looked for.
  void CheckDuplicates(const std::uint8_t* data, const std::uint8_t* oldRecord);
  // The table's last AUTOINC value + 1, wrapping from 2147483647 to 1: the one place where an
  // appended record's value is computed.
  std::int32_t NextAutoIncValue() const;
  // The value of a default text for a field, into Buffer (251 bytes, zeroed by the caller).
  void DefaultValue(const TFieldDesc& desc, std::uint8_t* buffer) const;
  // Under lpOptimistic: the record as GetCurrentRecord(lock) read it for an edit; ModifyRecord
  // refuses the edit when the stored record no longer equals it.
  std::vector<std::uint8_t> FEditSnapshot;
  // An optimistic modification found the record changed underneath; cleared by CancelRecord.
  bool FRecordChanged = false;
};

}  // namespace engine
