// The table cursor's first layer: what the cursor is set up as, the shared table it attached, its
// current record and its locks. TDataCursor (DataCursor.h) is built of layers, each a base of the
// next, each holding its own state: TCursorState, TCursorFields, TCursorKeys, TCursorNavigation,
// TCursorBlobAccess, TCursorTextIndex, TCursorRecords, TCursorIndexDefs, TCursorTableDefs. A layer
// calls those below it directly and those above it through Self(), the whole cursor; the layers
// are never used on their own, only as parts of a TDataCursor. Include DataCursor.h, not this.
//
// Also here: the types the layers share (the active index's information, the table definition,
// the callbacks) and the hook objects of the BLOB and filter parts.
//
// Locks: table write lock first, then the record lock; released in the reverse order. A cursor
// opened exclusively, and a cursor on read-only media, take no locks of any kind. A cursor holds
// at most one record lock of its own (its locked record).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/FlushOptions.h"
#include "engine/base/Languages.h"
#include "engine/base/RecordsBitmap.h"
#include "engine/base/TextUtils.h"
#include "engine/expr/ExpTree.h"
#include "engine/storage/BTree.h"
#include "engine/storage/CursorScopes.h"
#include "engine/storage/DataFile.h"
#include "engine/storage/FieldDesc.h"
#include "engine/storage/FilterOptions.h"
#include "engine/storage/IndexFile.h"
#include "engine/storage/IndexKey.h"
#include "engine/storage/RemoteCursor.h"

namespace engine {

class TDataDirectory;
class TDataTable;
class TDataCursor;
class TExpToken;
class TFilter;
class TCursorFilters;
class TBlobBuffer;
class TCursorBlobs;
class TRestructure;

// What the cursor knows of its active index (loaded by LoadIndexInfo).
struct TActiveIndexInfo {
  std::string Name;
  std::uint16_t KeySize = 0;
  std::uint8_t FieldCount = 0;
  bool Descending = false;
  bool CaseInsensitive = false;
  bool Unique = false;
  std::uint8_t Compression = 0;
  std::array<bool, kMaxIndexFields> FieldDescending{};
  // The descriptors of the key fields, in key order.
  std::vector<TFieldDesc> KeyFields;
  bool NoKeyCounts = false;
  bool Temporary = false;
};

// Lock protocols of the session (TDataSession::LockProtocol).
inline constexpr std::uint8_t lpPessimistic = 0;
inline constexpr std::uint8_t lpOptimistic = 1;

// A table definition as CreateTable takes it. CheckTableDefinition normalises the descriptors
// in place (names trimmed, sizes, offsets, key lengths).
struct TTableDefinition {
  std::uint16_t LanguageId = 0;
  std::uint16_t SortId = 0;
  std::uint16_t UserMajorVersion = 0;
  std::uint16_t UserMinorVersion = 0;
  bool Encrypted = false;
  std::string Password;
  std::string Description;  // at most 50 characters are kept
  std::uint16_t BlobBlockSize = 512;
  std::vector<TFieldDesc> Fields;
  // The number of secondary indexes: Indexes[1 .. IndexCount].
  int IndexCount = 0;
  // 0 the primary index, 1..30 secondary, 32 the text index (its fields: none when unused).
  std::array<TIndexDesc, kIndexCount> Indexes{};
  // A primary index without key fields is allowed (records stay in record-number order).
  bool DefaultPrimaryAllowed = true;
  // The text-index parameters: a stop-word list replaces the defaults; a set that is not empty
  // replaces its default.
  std::optional<std::vector<std::string>> StopWords;
  TCharSet SpaceChars;
  TCharSet IncludeChars;
};

// The password callback: may add a password to the session; returns whether it supplied one.
using TPasswordCallback = std::function<bool(TDataCursor& cursor)>;
// A progress callback: percent of the work done.
using TProgressCallback = std::function<void(TDataCursor& cursor, std::uint16_t percent)>;
// The restructure data-loss callback: the reason (0-4, Restructure.h) and its text (an index or
// field name). Clearing Continue stops the restructure; setting DontAskAgain lets every later
// loss of the same restructure go on without asking.
using TDataLossCallback =
    std::function<void(TDataCursor& cursor, std::uint8_t reason, std::string_view text,
                       bool& continueFlag, bool& dontAskAgain)>;

// BLOB buffers and the full-text index words, supplied by the BLOB layer. Every member has a
// default that does nothing, which is right for a table without BLOB fields and text index.
// The record operations call them under the table's write lock, at these steps:
class TCursorBlobHooks {
 public:
  virtual ~TCursorBlobHooks() = default;
  // AppendRecord, after the record count rose: add the words of the new record (number
  // RecordNo) to index 32.
  virtual void AddTextWords(TDataCursor& cursor, const std::uint8_t* record,
                            std::int32_t recordNo) {
    (void)cursor, (void)record, (void)recordNo;
  }
  // ModifyRecord, after the key update: replace the old version's words by the new one's;
  // whether index 32 changed.
  virtual bool UpdateTextWords(TDataCursor& cursor, const std::uint8_t* oldRecord,
                               const std::uint8_t* newRecord, std::int32_t recordNo) {
    (void)cursor, (void)oldRecord, (void)newRecord, (void)recordNo;
    return false;
  }
  // DeleteRecord (and a restructure letting a record go), before its BLOBs go: remove the
  // record's words from index 32.
  virtual void RemoveTextWords(TDataCursor& cursor, const std::uint8_t* record,
                               std::int32_t recordNo) {
    (void)cursor, (void)record, (void)recordNo;
  }
  // DeleteRecord of a table with BLOB fields, after its words went and before the slot is
  // freed: truncate every BLOB of Record to length 0, write the changed BLOBs and their block
  // numbers into Record, free the BLOB buffers; whether a BLOB was written.
  virtual bool DeleteRecordBlobs(TDataCursor& cursor, std::uint8_t* record, std::int32_t recordNo) {
    (void)cursor, (void)record, (void)recordNo;
    return false;
  }
  // AppendRecord and ModifyRecord of a table with BLOB fields, after the fields were copied
  // into Record: give the changed open BLOBs new sequence numbers, write them, store their
  // first blocks in Record, free the cursor's BLOB buffers; whether a BLOB was written.
  virtual bool WriteRecordBlobs(TDataCursor& cursor, std::uint8_t* record) {
    (void)cursor, (void)record;
    return false;
  }
  // CloneCurrentRecord: copy the BLOB field of descriptor Desc of Source into a new buffer
  // opened on Target.
  virtual void CloneBlob(TDataCursor& cursor, const TFieldDesc& desc, const std::uint8_t* source,
                         std::uint8_t* target) {
    (void)cursor, (void)desc, (void)source, (void)target;
  }
  // Frees the cursor's BLOB buffers (All: changed ones too); Close and DeleteRecord.
  virtual void FreeAllBlobs(TDataCursor& cursor, bool all) { (void)cursor, (void)all; }
  // Whether CreateTable may create a table with BLOB fields and text-index fields.
  virtual bool SupportsBlobs() const { return false; }
  // The hooks of a clone of the cursor.
  virtual std::unique_ptr<TCursorBlobHooks> CloneHooks() const {
    return std::make_unique<TCursorBlobHooks>();
  }
};

// The cursor's filters and their bitmaps, supplied by the filter layer. Defaults: no filters.
class TCursorFilterHooks {
 public:
  virtual ~TCursorFilterHooks() = default;
  // Whether a filter is active (the cursor then walks the record-set bitmap).
  virtual bool HasActiveFilter(const TDataCursor& cursor) const {
    (void)cursor;
    return false;
  }
  // Rebuilds the filter bitmap of every active filter (UpdateRecordSet).
  virtual void RebuildFilterBitmaps(TDataCursor& cursor) { (void)cursor; }
  // A record was added or changed (its number and its bytes): each active filter marks it.
  virtual void RecordChanged(TDataCursor& cursor, std::int32_t recordNo,
                             const std::uint8_t* record) {
    (void)cursor, (void)recordNo, (void)record;
  }
  // A record was deleted: it leaves every filter bitmap.
  virtual void RecordDeleted(TDataCursor& cursor, std::int32_t recordNo) {
    (void)cursor, (void)recordNo;
  }
  // Whether record RecordNo passes the active filters (the record-set bitmap combines them).
  virtual bool RecordPasses(TDataCursor& cursor, std::int32_t recordNo) {
    (void)cursor, (void)recordNo;
    return true;
  }
  // Clears from RecordSet the records that do not pass the active filters; by default each set
  // record is asked of RecordPasses. Seed: the filter bitmap RecordSet was copied from, which
  // is not combined with it again.
  virtual void NarrowRecordSet(TDataCursor& cursor, TRecordsBitmap& recordSet,
                               const TRecordsBitmap* seed = nullptr);
  // Of the active filters' valid bitmaps, the one with the fewest words to combine (a record
  // set is built from it); null when there is none.
  virtual const TRecordsBitmap* NarrowestFilterBitmap(const TDataCursor& cursor) const {
    (void)cursor;
    return nullptr;
  }
  // Clone: give Target the same filters, active as here.
  virtual void CopyFilters(TDataCursor& source, TDataCursor& target) { (void)source, (void)target; }
  // Close: drop every filter.
  virtual void DropFilters(TDataCursor& cursor) { (void)cursor; }
};

class TCursorState {
 public:
  // A closed cursor of Directory, which outlives it.
  explicit TCursorState(TDataDirectory& directory);
  TCursorState(const TCursorState&) = delete;
  TCursorState& operator=(const TCursorState&) = delete;

  // ---- Set-up before Open (10031 when the cursor is open) ----
  // The name loses a directory and a ".DAT" extension; nothing when it is the same.
  void SetTableName(std::string_view name);
  void SetExclusive(bool exclusive);
  // May open a table that another cursor of this process holds exclusively (Clone).
  void SetShareExclusive(bool shareExclusive);
  void SetReadOnly(bool readOnly);
  // The table lives in the in-memory file registry.
  void SetInMemory(bool inMemory);
  // The cursor is over an SQL result table (no check of the cursor's state).
  void SetQueryResult(bool queryResult);
  // The cursor was opened by the SQL engine on a source table (checked only when it changes).
  void SetQuerySource(bool querySource);
  // The table is temporary (checked only when it changes).
  void SetTemporary(bool temporary);
  // Descriptors are looked up by field number (the new table of a restructuring).
  void SetByFieldNumber(bool byFieldNumber);
  // The password callback (no check of the cursor's state).
  void SetPasswordCallback(TPasswordCallback callback);
  // The index-progress callback of index building.
  void SetIndexProgressCallback(TProgressCallback callback);
  // Appends do not assign AUTOINC values; only when the table has an AUTOINC field.
  void SetSuppressAutoInc(bool suppress);
  // The hook objects of the later layers (null restores the defaults).
  void SetBlobHooks(std::unique_ptr<TCursorBlobHooks> hooks);
  void SetFilterHooks(std::unique_ptr<TCursorFilterHooks> hooks);
  TCursorBlobHooks& BlobHooks() { return *FBlobHooks; }
  TCursorFilterHooks& FilterHooks() { return *FFilterHooks; }

  bool Exclusive() const { return FExclusive; }
  bool ReadOnly() const { return FReadOnly; }
  bool TableReadOnly() const { return FTableReadOnly; }
  bool InMemory() const { return FInMemory; }
  bool QueryResult() const { return FQueryResult; }
  bool QuerySource() const { return FQuerySource; }
  bool SuppressAutoInc() const { return FSuppressAutoInc; }
  std::int32_t LockedRecord() const { return FLockedRecord; }
  bool IsOpen() const { return FOpen; }

  // The shared table while open, else null.
  TDataTable* Table() const { return FTable; }
  TDataDirectory& Directory() const { return FDirectory; }
  const std::string& TableName() const { return FTableName; }
  // Whether the directory's session is remote.
  bool IsRemote() const { return *FSessionRemote; }
  // The directory's display name, for engine errors.
  std::string GetDatabaseName() const;
  // Raises Code with the table and database as context (and the field and index given).
  [[noreturn]] void RaiseError(std::uint16_t code, std::string_view field = {},
                               std::string_view index = {}, std::string_view extra = {}) const;

  // ---- Guards ----
  // 10031 when open; 10253 when not opened exclusively; 11013 when read-only.
  void CheckClosed() const;
  void CheckExclusive() const;
  void CheckWritable() const;

  // ---- Change detection ----
  void SaveChangeCounts();
  // Whether another cursor or process changed the table since SaveChangeCounts (never for an
  // exclusive cursor or a table on read-only media).
  bool TableChanged() const;

  // ---- Locks (each returns at once for an exclusive cursor or read-only media) ----
  // Record N (0: the current record): 10258 when another cursor of this process holds it, or
  // another process after the retries. Re-synchronises when the table changed meanwhile.
  // Remote: the server took the lock (GetCurrentRecord); the cursor only notes N as its
  // locked record.
  void LockRecord(std::int32_t n);
  // Record N (0: the cursor's own lock). Remote: sends the unlock unless LocalOnly (the server
  // released it with the request that ended the edit).
  void UnlockRecord(std::int32_t n, bool localOnly = false);
  // Whether the cursor re-synchronised.
  bool ReadLock();
  // Gives back the table's read lock, unless the cursor holds it (HoldReadLock).
  void ReadUnlock();
  // Keeps the table's read lock across the cursor's own reads: their ends leave it, and a read
  // that finds it given back meanwhile takes it again and keeps it, until ReleaseReadHold gives
  // it back. For a caller that reads a few records under one lock.
  void HoldReadLock() { FReadLockHeld = true; }
  void ReleaseReadHold();
  void WriteLock();
  void WriteUnlock();
  void LockForTransaction();
  void UnlockForTransaction();

  // ---- Small routines ----
  // Code not 0: raised with Text as extra context / FieldName as field context.
  void CheckResult(std::uint16_t code, std::string_view text) const;

 protected:
  // Only a whole cursor is destroyed.
  ~TCursorState() = default;
  // The whole cursor this layer is part of (defined in DataCursor.h).
  TDataCursor& Self();
  const TDataCursor& Self() const;
  // The cursor's remote part (defined in DataCursor.h).
  TRemoteCursor& Remote();
  const TRemoteCursor& Remote() const;

  // The local paths of the record locks (TLocalCursor).
  void LockRecordLocal(std::int32_t n);
  void UnlockRecordLocal(std::int32_t n);

  // Raises QUENTO_REMOTECONNECT for a cursor of a remote session.
  void CheckLocal() const;
  void CheckOpen() const {
    if (!FOpen || (FTable == nullptr && !IsRemote())) RaiseNotInitialized();
  }
  [[noreturn]] void RaiseNotInitialized() const;

  TDataDirectory& FDirectory;
  // The session's Remote flag, read on every call.
  const bool* FSessionRemote;
  TDataTable* FTable = nullptr;
  std::string FTableName;
  // The data, index and BLOB files' change counters as last seen.
  std::uint32_t FDataChangeCount = 0;
  std::uint32_t FIndexChangeCount = 0;
  std::uint32_t FBlobChangeCount = 0;
  bool FOpen = false;
  bool FExclusive = false;
  bool FShareExclusive = false;
  bool FReadOnly = false;
  bool FTableReadOnly = false;
  bool FReadLockHeld = false;
  bool FInMemory = false;
  bool FQueryResult = false;
  bool FTemporary = false;
  bool FByFieldNumber = false;
  bool FSuppressAutoInc = false;
  bool FQuerySource = false;
  // The cursor's current record (record size bytes while open).
  std::vector<std::uint8_t> FCurrentRecord;
  // What FCurrentRecord was loaded from: the record number (0 when the buffer holds no load
  // as it stands: none yet, a write through the cursor, a new field list), the data file's
  // change counter and its cache drop count then.
  struct TLoadStamp {
    std::int32_t RecordNo = 0;
    std::uint32_t ChangeCount = 0;
    std::uint64_t DropCount = 0;
  };
  TLoadStamp FLoadStamp;
  TPasswordCallback FPasswordCallback;
  TProgressCallback FIndexProgressCallback;
  std::unique_ptr<TCursorBlobHooks> FBlobHooks;
  std::unique_ptr<TCursorFilterHooks> FFilterHooks;
  // FFilterHooks as the filter list when it is one (Filters() asks at every execution of a
  // statement over the cursor): set with the hooks.
  TCursorFilters* FFilters = nullptr;
  // FBlobHooks as the open BLOB buffers when it is those (every BLOB call asks): set with the
  // hooks.
  TCursorBlobs* FBlobs = nullptr;
  // Opened by RepairIndexes: no record-count check, no position (nothing reads an index).
  bool FRepairing = false;
  // The record this cursor holds locked, 0 for none.
  std::int32_t FLockedRecord = 0;
};

}  // namespace engine
