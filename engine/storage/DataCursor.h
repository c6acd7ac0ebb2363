// The table cursor: the engine's only handle on a table. Every record-level and table-level
// operation is a method of TDataCursor: open and close, the table's definition (create, delete,
// rename, empty), its fields and their descriptors, bookmarks, record and table locks, the
// record operations (append, modify, delete) with their index upkeep, the text-index
// parameters, and, in CursorNavigation.cpp, the active index, finds, ranges and positioning.
//
// Files of the class: DataCursor.cpp (life cycle, change detection, keys and the B-tree),
// CursorTable.cpp (table definitions), CursorFields.cpp (fields, bookmarks, locks, table
// properties), CursorRecords.cpp (record operations), CursorTextParams.cpp (text-index
// parameters); CursorNavigation.cpp, CursorRecordSet.cpp and CursorIndexDefs.cpp (index
// navigation, finds, ranges, the record-set bitmaps and index definitions); Restructure.cpp
// (changing a table's definition).
//
// Keys: a key of the active index is GetKeySize bytes; every buffer that holds a key has room
// for the longest one (TKeyBuffer, 526 bytes). In record order (no index, or the default
// primary index) the position key is the record number itself, 4 bytes.
//
// Page access: the tree reaches the active index's pages through the table's index file with
// this cursor as the reader, so a page read takes the cursor's read lock first. Insertions and
// removals run under the table's write lock (taken by the record operations, or exclusive use).
//
// Locks: table write lock first, then the record lock; released in the reverse order. A cursor
// opened exclusively, and a cursor on read-only media, take no locks of any kind. A cursor holds
// at most one record lock of its own (its locked record).
//
// Writing operations do not undo partial writes on failure: the duplicate and validity checks
// run before the first write, and transactions are the recovery unit.
//
// Later layers plug in through two hook objects, owned by the cursor: TCursorBlobHooks (BLOB
// buffers and the full-text index words, written at the steps of the record operations; a new
// cursor has the BLOB layer's TCursorBlobs, CursorBlobs.h) and TCursorFilterHooks (the cursor's
// filters and their bitmaps). With the hooks' defaults a cursor has no BLOBs, no text index and
// no filters, and a table with BLOB fields or text-index fields cannot be created.
//
// A cursor is used by one thread at a time.
//
// Remote sessions: the operations with a remote branch start with one line that, for a cursor
// of a remote session, hands the operation to the cursor's remote part (TRemoteCursor,
// RemoteCursor.h), which sends its request through the session's remote client and returns. A
// remote cursor attaches no shared table and opens no file: what it knows of the table and its
// position is what the replies carried, kept by the remote part (the server's cursor handle,
// created with the first request; the position key with at-beginning and at-end, sent back
// with every positioned request; the sequence number, record id and record count; the data
// file header and the field descriptors of the open reply). The branches wired are:
// Open, Close, Clone, Refresh, SetToCursor, SetSuppressAutoInc; SetIndexName, Find, SetRange,
// ResetRange, SetToBegin, SetToEnd, SetToRecNo, SetToBookmark; LockRecord and UnlockRecord (the
// server takes a record's lock with GetCurrentRecord; the cursor keeps its locked record and
// sends the unlock); GetCurrentRecord, CloneCurrentRecord, GetNextRecord, GetPriorRecord,
// ReadRecordBlock, AppendRecord, ModifyRecord, DeleteRecord, CancelRecord, FlushBuffers;
// AddFilter, DropFilter, ActivateFilter, DeactivateFilter; CreateTable, DeleteTable,
// RenameTable, EmptyTable, GetDataHeader, RestructureTable; AddIndex, DeleteIndex; the text-index
// parameters (read from the server, never written); the table properties (description,
// encryption, password, BLOB block size, user version: the open reply's header, or GetDataHeader's
// request on a closed cursor); the BLOB operations (servers of 31100 on
// send a whole BLOB at open and take the changed ones with the record writes, the cursor's
// buffers serving everything between; older servers answer every operation). GetRecNo,
// GetRecordID and GetRecordCount answer from the last reply. Every other operation raises
// QUENTO_REMOTECONNECT on a remote session (CheckLocal).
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

class TDataCursor {
 public:
  // A closed cursor of Directory, which outlives it.
  explicit TDataCursor(TDataDirectory& directory);
  // Closes the cursor (errors cannot pass a destructor) and gives its bitmaps back.
  ~TDataCursor();
  TDataCursor(const TDataCursor&) = delete;
  TDataCursor& operator=(const TDataCursor&) = delete;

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
  bool RecordChangedFlag() const { return FRecordChanged; }
  std::int32_t LockedRecord() const { return FLockedRecord; }

  // ---- Life cycle ----
  // Opens the shared table: version and header checks, the password loop (10498 when none is
  // supplied), the read-only rules, the field list, the record and page buffers, the rebuild
  // of "Sys Deleted" when the index file was recreated, index 0 active (255 for a query
  // source) and the position before the first record. A failure closes the cursor again.
  // Nothing when open.
  void Open();
  // Frees BLOB buffers and filters, writes changed text-index parameters, gives the table back.
  // DiscardTemporary: a temporary table opened exclusively drops its changes on the last close.
  // Nothing when closed.
  void Close(bool discardTemporary = true);
  bool IsOpen() const { return FOpen; }
  // A new open cursor on the same table with the same settings, field list, index, range,
  // filters and position; the caller owns it.
  std::unique_ptr<TDataCursor> Clone();
  // Re-reads what others changed and stays on the current record.
  void Refresh();
  // Refresh, then SetToBegin.
  void RefreshAtBegin();
  // Positions on Other's current record: 0, or 8710 when it cannot be found (returned).
  std::uint16_t SetToCursor(TDataCursor& other);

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
  // When the table changed: saves the counters, rebuilds the record set and returns to the
  // bookmark; whether it did.
  bool SyncWithTable();
  // The start of every local read: the read lock under strict change detection, else
  // SyncWithTable. ReadUnlock ends it.
  void BeginRead();

  // ---- Field list ----
  void LoadFieldDescs();
  // Replaces the cursor's field list (SQL result cursors, Clone): checked (computed fields
  // allowed, no offsets), computed fields placed after the record.
  void SetFieldDescs(std::span<const TFieldDesc> descs);
  // Offsets of computed fields, qualified names, source field numbers, database names.
  void PrepareFieldDescs();
  void FreeFieldDescs();
  const std::vector<TFieldDesc>& FieldDescs() const { return FFieldDescs; }
  // The run-time part of descriptor Position (1-based): a computed column's expression.
  TFieldRuntime& FieldRuntime(std::uint16_t position) { return FFieldRuntime.at(position - 1); }
  // Evaluates the computed columns of Record through the evaluator hook (SQL result cursors).
  void CalcExpressionFields(std::uint8_t* record);
  // The evaluator of computed columns: stores the column's value into the record with SetField.
  using TComputedFieldEvaluator =
      std::function<void(TDataCursor& cursor, std::uint16_t position, std::uint8_t* record)>;
  void SetComputedFieldEvaluator(TComputedFieldEvaluator evaluator);

  // ---- Table header and versions ----
  // The 127-byte data file header: the table's when open; else read from the file (a file of
  // another version gives zeros with the version byte kept), an encrypted table's password
  // asked for until the session knows it (10498).
  TDataHeader GetDataHeader();
  // The session's progress interval in percent (100 div progress steps; 100 for 0 steps).
  std::int32_t GetProgressInterval() const;
  std::int32_t GetLastAutoInc();
  void SetLastAutoInc(std::int32_t value);
  std::uint32_t GetBlobBlockSize();
  std::uint16_t GetLanguageId() const { return FLanguageId; }
  std::uint16_t GetSortId() const { return FSortId; }
  std::uint16_t GetUserMajorVersion();
  std::uint16_t GetUserMinorVersion();
  const std::array<std::uint8_t, 256>& LocaleMap() const { return FLocaleMap; }

  // ---- Text-index parameters ----
  void LoadTextIndexParams();
  const TLanguageStringList& GetStopWords();
  TCharSet GetSpaceChars();
  TCharSet GetIncludeChars();
  // The list gets a copy of StopWords (emptied when null), both sets are copied; marked
  // changed, written at Close.
  void SetTextIndexParams(const TLanguageStringList* stopWords, const TCharSet& spaceChars,
                          const TCharSet& includeChars);
  void WriteTextIndexParams();

  // ---- Table definition ----
  // Raises the first error of the definition (10015, 15878, 9492, 9487, 9498, then the field
  // and index checks), normalising the descriptors on the way.
  void CheckTableDefinition(TTableDefinition& definition, std::int32_t lastAutoInc);
  // 10038, 10000, 10006 for the first bad descriptor; sizes, scales, physical sizes and (when
  // AssignOffsets) offsets set.
  void CheckFieldDefs(bool assignOffsets, std::span<TFieldDesc> fields, bool allowComputed);
  // 9487, 10022, 10027, 10023, 12292, 10026 for the first bad index; key field counts and key
  // lengths set, root page, free chain and rebuild mark cleared (never the parameters page).
  void CheckIndexDefs(std::span<const TFieldDesc> fields, int indexCount,
                      std::array<TIndexDesc, kIndexCount>& indexes, bool defaultPrimaryAllowed);
  // Creates the table on a closed cursor set up exclusively and writable (10253, 11013 first;
  // 13060 when it exists and ReplaceExisting is clear). Leaves the cursor closed.
  void CreateTable(TTableDefinition definition, bool replaceExisting);
  // CreateTable replacing an existing table, then Open; a temporary local table created outside
  // a transaction stays open from its creation, without its files closed and opened again.
  void CreateAndOpen(TTableDefinition definition);
  // On a closed cursor (10031); an encrypted table asks for its password first (10498);
  // 11013 when a cursor of this process has the table open.
  void DeleteTable();
  void RenameTable(std::string_view newName);
  // Renames the files to ".DBK", ".IBK", ".BBK" (an old backup replaced).
  void BackupTableFiles();
  // On an open exclusive writable cursor: empties the files, keeping the text-index parameters.
  void EmptyTable();
  void BackupIndexFile();
  void RestoreIndexFile(bool skipCopy, bool deleteBackup);
  // The table's header check.
  void CheckHeaders();
  bool IndexExists(std::string_view name);
  void WriteHeaderInfo(std::string_view password, std::string_view description,
                       std::int32_t lastAutoInc, std::uint16_t userMajorVersion,
                       std::uint16_t userMinorVersion);
  // Store an index descriptor (its definition; never its pages) in the index file header; when
  // Number is the active index its information is reloaded.
  void SetIndexDesc(std::uint8_t number, const TIndexDesc& desc);
  void WriteIndexDesc(std::uint8_t number, const TIndexDesc& desc);

  // ---- Restructuring (Restructure.cpp) ----
  // Changes the closed table to Definition (10031 when open, 10253 unless set up exclusive,
  // 11013 when read-only, then the definition's checks), by the cheapest of the three paths of
  // Restructure.h. LastAutoInc -1 keeps the table's value, else raises it to at least that.
  // NoBackup: the old files are not kept under the backup extensions. The two option bytes go
  // only to a remote engine. 11013 while the directory is in a transaction. The cursor is
  // closed again afterwards, also on failure; a refused change leaves the table as it was.
  void RestructureTable(TTableDefinition definition, std::int32_t lastAutoInc, bool noBackup,
                        std::uint8_t option1 = 0, std::uint8_t option2 = 0);
  void SetRestructureProgressCallback(TProgressCallback callback);
  void SetRestructureDataLossCallback(TDataLossCallback callback);
  // Whether a field changed in a way that needs its records copied (number, type, subtype,
  // physical size and scale, required, character case, default, minimum, maximum; the three
  // texts compared case-insensitively). Name and description do not count.
  static bool FieldDefChanged(const TFieldDesc& oldDesc, const TFieldDesc& newDesc);
  // Whether index OldDesc of the open table must be rebuilt as NewDesc, whose field numbers are
  // those of NewFields (9985 for a number none of them has).
  bool IndexDefChanged(const TIndexDesc& oldDesc, const TIndexDesc& newDesc,
                       std::span<const TFieldDesc> newFields) const;
  // On a cursor set up by field number: Desc's field numbers become the positions of the fields
  // that carry them.
  void MapIndexFields(TIndexDesc& desc) const;
  // On an open cursor set up by field number: every field's number becomes its position and
  // every index descriptor follows (written into the files at Close).
  void RenumberFields();
  // Takes live record RecordNo (its bytes in Record, as they stand in the file) out of the
  // table: its keys from every index but those in Skip, its "Sys Deleted" key moved under
  // deleted flag 1, the record count lowered, its BLOBs and words removed (the words unless
  // Skip names the text index), its slot freed; Record then holds the freed slot's header.
  // Whether a BLOB was written. Under the table's write lock (DeleteRecord) or exclusive use (a
  // restructure); nothing is undone here when a step fails: each caller takes back its own.
  bool RemoveRecord(std::uint8_t* record, std::int32_t recordNo,
                    const std::array<bool, kIndexCount>& skip = {});

  // ---- Sizes, fields and descriptors ----
  std::uint16_t GetRecordSize() const { return FRecordSize; }
  std::uint16_t GetFieldCount() const { return FFieldCount; }
  std::uint16_t GetBlobFieldCount() const;
  std::int32_t GetLastRecordNumber() const;
  std::uint32_t GetLastBlockNumber() const;
  // The cursor's current record (owned by the cursor; valid while open).
  std::uint8_t* GetRecordData();
  // Field values: IsNull receives the NULL flag, Value (may be null) the value bytes.
  void GetField(std::uint16_t fieldNo, const std::uint8_t* record, bool& isNull,
                std::uint8_t* value);
  // Value null stores NULL.
  void SetField(std::uint16_t fieldNo, std::uint8_t* record, bool blobEmpty, bool writeComputed,
                const std::uint8_t* value);
  void GetTableField(std::uint16_t fieldNo, const std::uint8_t* record, bool& isNull,
                     std::uint8_t* value);
  void SetTableField(std::uint16_t fieldNo, std::uint8_t* record, bool blobEmpty,
                     const std::uint8_t* value);
  void ReadFieldData(const TFieldDesc& desc, const std::uint8_t* record, bool& isNull,
                     std::uint8_t* value) const;
  void WriteFieldData(const TFieldDesc& desc, std::uint8_t* record, bool blobEmpty,
                      bool writeComputed, const std::uint8_t* value);
  // Descriptors: 9985 for a position or number the cursor does not have.
  TFieldDesc GetFieldDef(std::uint16_t fieldNo) const;
  TFieldDesc ReadFieldDesc(std::uint16_t position) const;
  TFieldDesc FindResultFieldDesc(std::uint16_t fieldNo) const;
  TFieldDesc GetTableFieldDesc(std::uint16_t fieldNo) const;
  TFieldDesc ReadTableFieldDesc(std::uint16_t position) const;
  TFieldDesc FindTableFieldDesc(std::uint16_t fieldNo) const;
  TFieldDesc FindFieldDefByName(std::string_view name) const;
  // FindFieldDefByName, replaced by the table's descriptor of its SourceFieldNo when that is
  // not 0 (true).
  bool FindSourceFieldDesc(std::string_view name, TFieldDesc& desc) const;
  // The data file's descriptor of that name (9985 when none) and its field number (0 when none).
  TFieldDesc FindFieldDesc(std::string_view name) const;
  std::uint16_t GetFieldNumber(std::string_view name) const;
  void UpdateTableFieldDesc(std::uint16_t position, const TFieldDesc& desc);
  // Index descriptors: 120 zero bytes for 255.
  TIndexDesc GetIndexDesc(std::uint8_t number) const;
  std::string GetIndexName(std::uint8_t number) const;
  bool IsDefaultPrimaryIndex() const;
  void SetDefaultPrimaryIndex(bool value);
  void SetIndexCount(int count);
  void DropBuffers(bool trimCaches, bool rereadHeaders);

  // ---- Bookmarks ----
  // The position key: the record id (4 bytes) in record order, else the key at the current
  // slot (zeros when the cursor stands on no key). Key receives GetKeySize bytes.
  void GetPositionKey(std::uint8_t* key);
  // Positions on the bookmark; whether it was reached (always true with Nearest).
  // CallerHoldsAccess: the caller took the read lock; released here all the same.
  bool SetToBookmark(const std::uint8_t* bookmark, bool nearest, bool callerHoldsAccess);
  int CompareBookmarks(const std::uint8_t* a, const std::uint8_t* b) const;

  // ---- Locks (each returns at once for an exclusive cursor or read-only media) ----
  // Record N (0: the current record): 10258 when another cursor of this process holds it, or
  // another process after the retries. Re-synchronises when the table changed meanwhile.
  // Remote: the server took the lock (GetCurrentRecord); the cursor only notes N as its
  // locked record.
  void LockRecord(std::int32_t n);
  // Remote: sends the unlock unless LocalOnly (the server released it with the request that
  // ended the edit).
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

  // ---- Table properties ----
  std::string GetDescription();
  bool IsEncrypted();
  // The password in clear; empty for an unencrypted table.
  std::string GetTablePassword();
  // Calls the password callback; false when none is set.
  bool AskPassword();

  // ---- Record operations ----
  // Zeroes Data (record size bytes) and stores the fields' defaults.
  void InitRecord(std::uint8_t* data);
  // 9732, 9730 or 9731 for the first field that fails.
  void CheckRecordValues(const std::uint8_t* data);
  // Whether Value passes the check text (Mode 1 minimum, 2 maximum).
  bool CheckFieldValue(std::string_view text, int mode, const TFieldDesc& desc,
                       const std::uint8_t* value) const;
  // Reading operations return 0, 8705, 8706 or 8709 (Data, when given, zeroed on a non-zero
  // code). Lock: the start of an edit (10258, 8708 raised).
  std::uint16_t GetCurrentRecord(std::uint8_t* data, bool lock);
  std::uint16_t CloneCurrentRecord(std::uint8_t* data);
  std::uint16_t GetNextRecord(std::uint8_t* data);
  std::uint16_t GetPriorRecord(std::uint8_t* data);
  // Count: in the records wanted, out the records read into Buffer (record size bytes each).
  std::uint16_t ReadRecordBlock(std::int32_t& count, std::uint8_t* buffer);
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
  void AppendRecord(std::uint8_t* data, bool reposition);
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
  void ModifyRecord(std::uint8_t* data, bool unlock, bool reposition);
  void CancelRecord();
  void DeleteRecord(const std::uint8_t* data, bool reposition);
  // The table's write-back (TDataTable::FlushBuffers) with Options; an exclusive cursor only
  // marks the named headers changed unless Force.
  void FlushBuffers(const TFlushOptions& options);
  // On an open exclusive cursor (10253): hands Request to the data file's sort when the table
  // has no secondary index and the default primary index; its output count, else -1.
  std::int32_t BulkProcess(const TSortRequest& request);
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
  // A buffered record of the data file (pinned until ReleaseRecordBuffer); asked once more
  // when the read showed the table changed. Read.ReadAhead: a file read brings the following
  // records into the cache too (for callers that visit records in ascending order).
  TRecord* GetRecordBuffer(std::int32_t recordNo, const TRecordRead& read = {});
  void ReleaseRecordBuffer(TRecord* record);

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

  // Index navigation, finds and ranges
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

  // ---- Index selection ----
  // Selects the index of that name (case-insensitive; empty: the primary index) under the read
  // lock, drops the range and stays on the current record; 10022 for an unknown name. Nothing
  // when it is the active index.
  void SetIndexName(std::string_view name);
  // The same by number, 255 for record order.
  void SetIndexNumber(std::uint8_t number);

  // ---- Finds and ranges (nothing in record order) ----
  // Finds Data (a key when KeysAreKeys, else a record buffer whose key is built) in the active
  // index. FieldCount fields (0: all) and PartialLength leading characters of the next field
  // make a partial search, which lands on the first key at or after the search key and succeeds
  // when that key shares the compared bytes; a unique whole key searches exactly (Nearest: or
  // the next key). Past the last key the cursor stays on the last one of the range. The current
  // record is reloaded and copied into Record when given. False for no Data.
  bool Find(bool keysAreKeys, const std::uint8_t* data, std::int32_t fieldCount, bool nearest,
            std::uint8_t partialLength, std::uint8_t* record);
  // Restricts the cursor to the keys from the start to the end (each null for no bound; the
  // field counts as Find's, 0 meaning all fields), then stays on the current record or the
  // nearest one in the range.
  void SetRange(bool keysAreKeys, const std::uint8_t* startData, std::int32_t startFieldCount,
                const std::uint8_t* endData, std::int32_t endFieldCount);
  // Drops the range and stays on the current record.
  void ResetRange();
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
  // Before the first / after the last record of the record set; the current record reloaded.
  void SetToBegin();
  // When a local cursor in record order stands before the one record of its record set with that
  // record loaded (as SetToBegin leaves it) and the table unchanged since: the record's bytes
  // (GetRecordSize), which the step onto it gives. Null otherwise.
  const std::uint8_t* LoneRecordAhead();
  void SetToEnd();
  // On the N-th record of the record set (before the first / after the last when N is out of
  // it); whether GetRecNo is N afterwards.
  bool SetToRecNo(std::int32_t n);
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

  // ---- Filters (CursorFilters.cpp; local sessions) ----
  // A new inactive filter: from Text when not empty (parsed, checked and prepared with the
  // cursor's fields; 10051 on error), else from Tree (owned when Options.OwnsTree), else a
  // callback filter (10051 without a callback). 9482 when the cursor has 64 filters. The cursor
  // owns it.
  TFilter& AddFilter(void* callbackData, std::string_view text, TExpToken* tree,
                     TFilterCallback callback, const TFilterOptions& options = {});
  // Filter null: every filter. 10050 for a filter not in the cursor's list (after the record-set
  // mode was recomputed). Each recomputes the record set and stays on the current record.
  void DropFilter(TFilter* filter);
  void ActivateFilter(TFilter* filter);
  void DeactivateFilter(TFilter* filter);
  // Gives an active expression filter the tree Tree (null: nothing), owned as its old one was,
  // and rebuilds its bitmap; 10050 when Filter is not an active expression filter of the cursor.
  // The filter's own tree, its constants changed in place, is graded and built again.
  // Reposition false leaves the cursor's place as it was, for a caller that sets it next
  // (SetToBegin) before any other use of the cursor.
  void ApplyFilterExpression(TExpToken* tree, TFilter* filter, bool reposition = true);
  // Frees every filter (Close).
  void DropAllFilters();
  // The parsed tree of a filter text (10051 with the parser's message, or "filter expression is
  // empty"); not yet checked.
  TTokenPtr ParseFilterText(std::string_view text);
  // Binds Tree's columns to the cursor's fields and type-checks it as a condition (10051, also
  // "filter expression must be a boolean expression").
  void CheckFilterExpression(TExpToken& tree);
  // The cursor's filter list (made on first use).
  TCursorFilters& Filters();

  // ---- BLOBs (CursorBlobs.cpp) ----
  // Field is a number of the cursor's field list, or of the table's stored list when TableDesc
  // is set; Record is the caller's record buffer, whose field gets the open buffer's handle.
  // The six BLOB operations return 0 or a code: 10753 for a field that is not a BLOB, 10030
  // for a handle that is not an open buffer of this cursor; they raise only what the file
  // raises (8708, 8711, 8963 while loading), or in a remote session a refusing reply. A remote
  // server of 31100 or later sends a whole BLOB at open and the cursor's buffer serves the rest;
  // an older one answers each operation and the record holds the server's handle.
  // Opens the BLOB of the field (9998 for a negative handle that is no open buffer, 9494 when
  // 128 are open); an open BLOB is shared and its opens counted. Size receives its length.
  std::uint16_t OpenBlob(std::uint16_t fieldNo, std::uint8_t* record, std::uint32_t& size,
                         bool autoFree, bool tableDesc, std::uint8_t mode);
  // Ends one open; the last one frees the buffer (its changes abandoned) and puts the stored
  // first block back into the record.
  // ServerFlag is only passed on to a remote server.
  std::uint16_t FreeBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                         bool serverFlag = false);
  // Copies Count bytes from Offset; past the end 8711 with the bytes up to the end copied.
  std::uint16_t GetBlob(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                        std::uint32_t& countRead, std::uint32_t count, std::uint8_t* destination,
                        std::uint32_t offset);
  // Writes Count bytes at Offset, extending the BLOB with zero bytes as needed; 9998 when the
  // BLOB would pass 2147483647 bytes.
  std::uint16_t PutBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                        std::uint32_t count, const std::uint8_t* source, std::uint32_t offset);
  // Cuts or extends (zero bytes) the BLOB; size 0 makes the field NULL. 9998 as PutBlob.
  std::uint16_t TruncateBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                             std::uint32_t newSize);
  std::uint16_t GetBlobSize(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                            std::uint32_t& size);
  // Replaces the contents of an open BLOB by Data, which the buffer takes over: what
  // TruncateBlob to 0 and PutBlob of Data at 0 do, without copying the bytes. 9998 as PutBlob.
  std::uint16_t ReplaceBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                            std::vector<std::uint8_t> data);
  // The whole BLOB of the field into Data, as an open for reading, a GetBlob of all its bytes
  // and a free give it, without opening a buffer: an open buffer's contents are copied, a stored
  // chain is read straight into Data (raising as OpenBlob does while loading). For a local
  // table; returns the codes OpenBlob would.
  std::uint16_t ReadWholeBlob(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                              std::string& data);
  // Frees every open buffer (All), or the auto-free ones. Records holding their handles are
  // not touched: those handles become invalid. Remote: the server is told unless LocalOnly
  // (an older server, which keeps the buffers, always).
  void FreeAllBlobs(bool all, bool localOnly = false);
  // Frees the buffers whose handles Record's BLOB fields hold (raises a non-zero code).
  void ResetBlobFields(std::uint8_t* record);
  // Opens every stored BLOB field of Record (auto-free, write) and truncates it to 0 (raises a
  // non-zero code): the record's BLOBs are freed when it is written.
  void ClearBlobs(std::uint8_t* record);
  // The record writes, on Record (a whole record of the table) about to be written: the open
  // buffers Record's BLOB fields name that must be written (changed, or holding another
  // record's chain) get new sequence numbers, stored in Record; they are written (an empty one
  // frees its chain); Record's handles become their first blocks (whether a BLOB was written).
  void AssignBlobSequence(std::uint8_t* record);
  bool SaveBlobBuffers(const std::uint8_t* record);
  void UpdateBlobFields(std::uint8_t* record);
  // Whether Reference names an open buffer of this cursor.
  bool IsOpenBlob(std::int32_t reference);
  // The contents of BLOB field Desc (a descriptor of this table) of Record: an open buffer's,
  // or the stored chain's; false for a NULL field.
  bool ReadBlobContents(const TFieldDesc& desc, const std::uint8_t* record,
                        std::vector<std::uint8_t>& data);
  // The cursor's open BLOB buffers (made on first use).
  TCursorBlobs& Blobs();

  // ---- Full-text index "Sys Text" (CursorTextIndex.cpp; local sessions) ----
  // One key per distinct word, not a stop word, per field of index 32 per record (68 bytes:
  // 1, the field number, the upper-cased word, the record's auto-increment slot), stored with
  // the record number. The record-level routines do nothing when index 32 has no fields.
  // The distinct words of Text (sorted, case-insensitive by the table's language, each with
  // its count); with Wildcards "*" is kept inside words.
  void ParseWords(std::string_view text, bool wildcards, TLanguageStringList& list);
  // Whether the field (by its FieldNo) is one of index 32's fields.
  bool IsTextIndexField(std::uint16_t fieldNo);
  void AddWords(std::uint16_t fieldNo, std::string_view text, std::int32_t recordNo,
                std::int32_t autoInc);
  // 8965 when a word's key is missing.
  void RemoveWords(std::uint16_t fieldNo, std::string_view text, std::int32_t autoInc);
  // Deletes the keys of the old words and inserts those of the new ones; words in both keep
  // their keys when the auto-increment value stays. Whether a key changed.
  bool ReplaceWords(std::uint16_t fieldNo, std::string_view newText, std::int32_t recordNo,
                    std::int32_t oldAutoInc, std::int32_t newAutoInc, std::string_view oldText);
  // AppendRecord: the words of the new record (memo words from the open buffers it names).
  void AddTextIndexKeys(const std::uint8_t* record);
  // ModifyRecord, before OldRecord (the stored version) is overwritten; whether index 32
  // changed. A memo that is not rewritten keeps its keys unless the auto-increment value moves;
  // then its stored text is read and its keys move too.
  bool UpdateTextIndexKeys(const std::uint8_t* newRecord, const std::uint8_t* oldRecord);
  // DeleteRecord: the record's words (memo words from the stored texts).
  void RemoveTextIndexKeys(const std::uint8_t* record);
  // The words of a record copied into a new table, its memos read from the BLOB file.
  void IndexRecordText(std::uint8_t* record);
  // TEXTSEARCH: every search word (stop words ignored; "P*" any word starting with P, "*" any
  // word) occurs in Text. An empty search text matches every text.
  bool TextSearch(std::string_view searchText, std::string_view text);
  // TEXTOCCURS: the occurrences in Text of the distinct search words, summed.
  std::int32_t TextOccurs(std::string_view searchText, std::string_view text);
  // The records whose field (by FieldNo) holds Word, or a word starting with Word's text
  // before a final "*", found through index 32; Bitmap covers the table's records. Stop words
  // are not indexed: false (Bitmap untouched) when the field is not indexed or Word is, or may
  // match, a stop word, as then only the record-by-record evaluation gives the answer.
  bool FindWordRecords(std::uint16_t fieldNo, std::string_view word, TRecordsBitmap& bitmap);
  // The records for which TEXTSEARCH(SearchText, field) holds, through index 32, the same set
  // as the record-by-record evaluation; false when the index cannot give it (see above, or no
  // search word to look for).
  bool TextSearchRecords(std::uint16_t fieldNo, std::string_view searchText,
                         TRecordsBitmap& bitmap);

  // ---- Numbers ----
  // The position within the record set, 1-based; 0 when the cursor stands nowhere.
  std::int32_t GetRecNo();
  // The record number of the position; 0 when there is none.
  std::int32_t GetRecordID() const {
    if (IsRemote()) return FRemote.Position().RecordId;
    if (FTable != nullptr && FRecordSetMode) return FRecordSetCount == 0 ? 0 : FRecordId;
    return GetRecordCount() == 0 ? 0 : FRecordId;
  }
  // The records of the record set (the range's keys in index order).
  std::int32_t GetRecordCount() const;
  // The table's record count (the index file header's).
  std::int32_t GetTotalRecordCount() const;
  void IncRecordCount();
  void DecRecordCount();
  // Descents and walks started again from the root after another process's change.
  std::uint32_t GetRestartCount() const { return FRestartCount; }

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
  // A scratch query result (exclusive, temporary) appends its records without their "Sys
  // Deleted" keys: the keys of the records from FDeletedKeysFrom on are put in only when
  // something reads or changes that index (a delete, a change of a record's AUTOINC value, a
  // given AUTOINC value, a backup of the index file, a close that keeps the table).
  bool DefersDeletedKeys() const;
  void SyncDeletedKeys();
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
  // After the data file's sort: the records 1..Count are live with AUTOINC values 1..Count,
  // and "Sys Deleted" is built anew for them.
  void RebuildSortedDeletedIndex(std::int32_t count);
  // 9729 with the active index's name.
  [[noreturn]] void RaiseKeyViolation() const;

  // ---- Small routines ----
  // Code not 0: raised with Text as extra context / FieldName as field context.
  void CheckResult(std::uint16_t code, std::string_view text) const;
  void CheckBlobResult(std::uint16_t code, std::string_view fieldName) const;
  // How many records from the current one on (Direction +1 or -1) have numbers that step by
  // exactly 1, at most Limit; the current record counts. Within the current leaf in index order.
  std::int32_t CountConsecutiveRecords(std::int32_t limit, int direction);
  // The BLOB blocks that hold Size bytes.
  std::uint32_t GetBlockCount(std::uint32_t size);
  // Zeroes a record buffer of the record size.
  void ClearRecord(std::uint8_t* buffer) const;

 private:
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
  friend class TCursorNavigator;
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
  // The leaf page of the position in index order (0: none) and its key.
  std::uint32_t FPositionPage = 0;
  TKeyBuffer FPositionKey{};
  // The bytes of the range keys that count (0: no bound on that side).
  std::size_t FRangeStartLength = 0;
  std::size_t FRangeEndLength = 0;
  // Record order: the sequence number is computed when asked (a reposition does not count the
  // bitmap).
  bool FSequenceStale = false;
  std::uint32_t FRestartCount = 0;
  // End of index navigation, finds and ranges

 private:
  friend class TRestructure;
  // Raises QUENTO_REMOTECONNECT for a cursor of a remote session.
  void CheckLocal() const;

  // A closed cursor on this cursor's table, set up as this one (name, exclusive and sharing this
  // cursor's table, read-only, in memory, query flags): the start of a clone.
  std::unique_ptr<TDataCursor> NewClone() const;
  // The remote part: every remote branch of the operations (RemoteCursor.h).
  friend class TRemoteCursor;
  TRemoteCursor FRemote{*this};
  void CheckOpen() const {
    if (!FOpen || (FTable == nullptr && !IsRemote())) RaiseNotInitialized();
  }
  [[noreturn]] void RaiseNotInitialized() const;
  // Open's steps after the table is attached.
  void OpenLocal();
  // OpenLocal; on failure the cursor is closed (its temporary files discarded) and the failure
  // raised.
  void OpenLocalOrClose();
  // CreateTable; KeepOpen: CreateAndOpen.
  void CreateTableFiles(TTableDefinition definition, bool replaceExisting, bool keepOpen);
  // The password loop of Open and GetDataHeader: until the session knows Password, ask the
  // callback (10498 when it gives none).
  void CheckPassword(const std::string& password);
  // The header of a closed table, read from its data file.
  TDataHeader ReadClosedHeader();
  // The header the table properties read when no shared table is attached: the closed file's,
  // or a remote cursor's (GetDataHeader).
  TDataHeader PropertyHeader();
  // Text-index parameters from / to the parameters pages of index 32.
  void ReadTextIndexParams();
  // 9729 when a unique key of Data (with AUTOINC values given: its "Sys Deleted" key too) is in
  // its index already; a key equal to OldRecord's (a modification) is not looked for.
  void CheckDuplicates(const std::uint8_t* data, const std::uint8_t* oldRecord);
  // The table's last AUTOINC value + 1, wrapping from 2147483647 to 1: the one place where an
  // appended record's value is computed.
  std::int32_t NextAutoIncValue() const;
  // The value of a default text for a field, into Buffer (251 bytes, zeroed by the caller).
  void DefaultValue(const TFieldDesc& desc, std::uint8_t* buffer) const;
  // Positions on a bookmark and loads the current record without taking or releasing a lock
  // (SetToBookmark, and the re-synchronisation inside a lock); whether it was reached.
  bool PositionOnBookmark(const std::uint8_t* bookmark, bool nearest);
  // Saves the counters, rebuilds the record set and returns to Bookmark (inside a lock).
  void Resynchronise(const std::uint8_t* bookmark);
  // The descriptor of a field number in the cursor's list / the table's stored list (by
  // position, or by FieldNo when set up by field number); 9985 when there is none.
  const TFieldDesc& FieldDefRef(std::uint16_t fieldNo) const;
  const TFieldDesc& TableFieldDescRef(std::uint16_t fieldNo) const;
  // The descriptor of a field number in Descs, found as those two find it.
  const TFieldDesc& FieldDescIn(const std::vector<TFieldDesc>& descs, std::uint16_t fieldNo) const;
  // The current record's number (0 when the cursor stands on none).
  std::int32_t CurrentRecordNumber() const {
    if (!FOpen || FTable == nullptr) return 0;
    return GetRecordID();
  }
  // 8709 unless the cursor stands on a record.
  void CheckCurrentRecord();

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

  // BLOB and text-index helpers.
  // The descriptor of a BLOB operation's field; null when it is not a BLOB field.
  const TFieldDesc* BlobFieldDesc(std::uint16_t fieldNo, bool tableDesc) const;
  // The open buffer Record's field names; null with Code set (10753, 10030) otherwise.
  TBlobBuffer* OpenBlobOf(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                          std::uint16_t& code);
  // Puts Handle into the field (BlobEmpty: an open handle of an empty BLOB leaves it NULL).
  void StoreBlobHandle(const TFieldDesc& desc, std::uint8_t* record, std::int32_t handle,
                       bool blobEmpty) const;
  // Whether the open buffer must be written with record RecordNo.
  static bool BlobNeedsWrite(const TBlobBuffer& buffer, std::int32_t recordNo);
  // The descriptors of index 32's fields, in order.
  std::vector<TFieldDesc> TextIndexFields();
  // The key of Word of field FieldNo with auto-increment value AutoInc (68 bytes at Key).
  void BuildTextKey(std::uint16_t fieldNo, std::string_view word, std::int32_t autoInc,
                    std::uint8_t* key) const;
  TIndexKeyOrder TextKeyOrder() const;
  bool IsStopWord(std::string_view word);
  // The text of a memo of Record as stored (an open buffer's contents at open, else the
  // chain's), and as Record will store it.
  std::string StoredMemoText(const TFieldDesc& desc, const std::uint8_t* record);
  // Visit(FieldNo, Text) for each text-index field of Record that holds a text: a string
  // field's value unless NULL, a memo's text as MemoText gives it (none when empty).
  void VisitIndexedTexts(const std::uint8_t* record,
                         const std::function<std::string(const TFieldDesc&)>& memoText,
                         const std::function<void(std::uint16_t, std::string_view)>& visit);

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
  std::int32_t FDeletedKeysFrom = 0;  // 0: every record has its "Sys Deleted" key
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
  TProgressCallback FRestructureProgressCallback;
  TDataLossCallback FDataLossCallback;
  TComputedFieldEvaluator FComputedFieldEvaluator;
  std::unique_ptr<TCursorBlobHooks> FBlobHooks;
  std::unique_ptr<TCursorFilterHooks> FFilterHooks;
  // FFilterHooks as the filter list when it is one (Filters() asks at every execution of a
  // statement over the cursor): set with the hooks.
  TCursorFilters* FFilters = nullptr;
  // FBlobHooks as the open BLOB buffers when it is those (every BLOB call asks): set with the
  // hooks.
  TCursorBlobs* FBlobs = nullptr;

  // Position (kept by the navigation).
  std::int32_t FSequenceNo = 0;
  // The current key's slot in its leaf page (1-based).
  std::int32_t FSlot = 0;
  TIndexPath FPath;
  std::int32_t FRecordId = 0;
  std::uint8_t FActiveIndex = kNoIndex;
  TActiveIndexInfo FIndexInfo;
  TIndexKeyOrder FKeyOrder;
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
  // Opened by RepairIndexes: no record-count check, no position (nothing reads an index).
  bool FRepairing = false;

  // Field list.
  std::vector<TFieldDesc> FFieldDescs;
  std::vector<TFieldRuntime> FFieldRuntime;
  std::uint16_t FLanguageId = 0;
  std::uint16_t FSortId = 0;
  std::array<std::uint8_t, 256> FLocaleMap{};
  std::uint16_t FFieldCount = 0;
  std::uint16_t FRecordSize = 0;
  bool FHasValidityChecks = false;
  bool FHasDefaults = false;
  bool FHasComputedFields = false;
  bool FHasAutoInc = false;
  bool FEvaluatingField = false;

  // Text-index parameters.
  TLanguageStringList FStopWords;
  TCharSet FSpaceChars;
  TCharSet FIncludeChars;
  bool FParamsChanged = false;
  bool FParamsLoaded = false;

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
  // Under lpOptimistic: the record as GetCurrentRecord(lock) read it for an edit; ModifyRecord
  // refuses the edit when the stored record no longer equals it.
  std::vector<std::uint8_t> FEditSnapshot;
  // An optimistic modification found the record changed underneath; cleared by CancelRecord.
  bool FRecordChanged = false;
  // The record this cursor holds locked, 0 for none.
  std::int32_t FLockedRecord = 0;
};

}  // namespace engine
