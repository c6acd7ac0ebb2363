// What a table cursor does differently on a local and on a remote session: the interface behind
// TDataCursor's operations that reach the table. TDataCursor (DataCursor.h) is the one class its
// callers hold; each of these operations there checks what both kinds check alike (the cursor
// open, writable, the record's values) and hands the rest to its backend: TLocalCursor
// (LocalCursor.h), which runs the local path over the shared table and its files, or TRemoteCursor
// (RemoteCursor.h), which sends a request to the session's server and takes what the reply
// carries.
//
// The cursor asks for its backend at each call, from its session's Remote flag: a session is
// made local or remote before its cursors are used, and a cursor has both backends, so nothing
// is chosen or made at an operation. The local paths hold no test of the session's kind.
//
// Each backend is owned by its TDataCursor and used only through it; one thread at a time, as the
// cursor. The members mean what the cursor's operations of the same names say (DataCursor.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/FlushOptions.h"
#include "engine/base/Scopes.h"
#include "engine/storage/DataFile.h"
#include "engine/storage/FilterOptions.h"
#include "engine/storage/IndexFile.h"

namespace engine {

class TBlobBuffer;
class TDataCursor;
class TExpToken;
class TFilter;
struct TTableDefinition;

class TCursorBackend {
 public:
  TCursorBackend() = default;
  virtual ~TCursorBackend() = default;
  TCursorBackend(const TCursorBackend&) = delete;
  TCursorBackend& operator=(const TCursorBackend&) = delete;

  // ---- Life cycle ----
  virtual void Open() = 0;
  virtual std::unique_ptr<TDataCursor> Clone() = 0;
  virtual void Refresh() = 0;
  // RefreshAtBegin's refresh, before the cursor's SetToBegin.
  virtual void RefreshAtBegin() = 0;
  virtual std::uint16_t SetToCursor(TDataCursor& other) = 0;
  // Close's part of this kind: each step run in Steps, so that every one runs whatever fails.
  virtual void Close(bool discardTemporary, TCleanup& steps) = 0;
  // The cursor took the new setting already.
  virtual void SetSuppressAutoInc(bool suppress) = 0;

  // ---- Field descriptors and the table's properties ----
  // LoadFieldDescs' first step: the cursor's list taken from the table's stored one.
  virtual void LoadTableFieldDescs() = 0;
  // The database name the cursor's descriptors carry.
  virtual const std::string& FieldDatabaseName() const = 0;
  // Whether a cursor set up by field number finds its descriptors by FieldNo.
  virtual bool FindsFieldsByNumber() const = 0;
  virtual std::uint16_t GetBlobFieldCount() const = 0;
  // The table's stored descriptor of field number Number into Field; false when there is none.
  virtual bool FindFieldDescByNumber(std::uint16_t number, TFieldDesc& field) const = 0;
  // The properties, of an open or a closed cursor.
  virtual std::string GetDescription() = 0;
  virtual bool IsEncrypted() = 0;
  virtual std::string GetTablePassword() = 0;
  virtual std::int32_t GetLastAutoInc() = 0;
  virtual std::uint32_t GetBlobBlockSize() = 0;
  virtual std::uint16_t GetUserMajorVersion() = 0;
  virtual std::uint16_t GetUserMinorVersion() = 0;

  // ---- What the shortcuts over the table's own files need ----
  // Whether the cursor writes the table's files itself, so that the shortcuts of its writes
  // apply: plain and block appends, records replaced in place, the append run.
  virtual bool AppendsInPlace() const = 0;
  // Whether the cursor keeps its record set's bitmap itself, so that a record set's lone record
  // may be served ahead.
  virtual bool KeepsRecordSet() const = 0;
  // Whether the cursor grades its filters on its own indexes (and may regrade one by key).
  virtual bool GradesFilters() const = 0;

  // ---- Record locks (never for an exclusive cursor or read-only media) ----
  // N: the record, 0 the current one.
  virtual void LockRecord(std::int32_t n) = 0;
  // N: the record, never 0.
  virtual void UnlockRecord(std::int32_t n, bool localOnly) = 0;
  // CancelRecord's part of this kind: whether the edit's lock went with it.
  virtual bool CancelRecord() = 0;

  // ---- Index, ranges and positions ----
  virtual void SetIndexName(std::string_view name) = 0;
  virtual bool Find(bool keysAreKeys, const std::uint8_t* data, std::int32_t fieldCount,
                    bool nearest, std::uint8_t partialLength, std::uint8_t* record) = 0;
  virtual void SetRange(bool keysAreKeys, const std::uint8_t* startData,
                        std::int32_t startFieldCount, const std::uint8_t* endData,
                        std::int32_t endFieldCount) = 0;
  virtual void ResetRange() = 0;
  virtual void SetToBegin() = 0;
  virtual void SetToEnd() = 0;
  virtual bool SetToRecNo(std::int32_t n) = 0;
  virtual bool SetToBookmark(const std::uint8_t* bookmark, bool nearest,
                             bool callerHoldsAccess) = 0;
  virtual std::uint16_t GetKeySize() const = 0;
  virtual void GetCurrentKey(std::uint8_t* key) const = 0;
  virtual std::int32_t GetRecNo() = 0;
  virtual std::int32_t GetRecordID() const = 0;
  virtual std::int32_t GetRecordCount() const = 0;

  // ---- Records ----
  virtual std::uint16_t GetCurrentRecord(std::uint8_t* data, bool lock) = 0;
  virtual std::uint16_t CloneCurrentRecord(std::uint8_t* data) = 0;
  virtual std::uint16_t GetNextRecord(std::uint8_t* data) = 0;
  virtual std::uint16_t GetPriorRecord(std::uint8_t* data) = 0;
  virtual std::uint16_t ReadRecordBlock(std::int32_t& count, std::uint8_t* buffer) = 0;
  virtual void AppendRecord(std::uint8_t* data, bool reposition) = 0;
  virtual void ModifyRecord(std::uint8_t* data, bool unlock, bool reposition) = 0;
  virtual void DeleteRecord(const std::uint8_t* data, bool reposition) = 0;
  virtual void FlushBuffers(const TFlushOptions& options) = 0;

  // ---- BLOBs (the cursor has checked it is open) ----
  virtual std::uint16_t OpenBlob(std::uint16_t fieldNo, std::uint8_t* record, std::uint32_t& size,
                                 bool autoFree, bool tableDesc, std::uint8_t mode) = 0;
  // OpenBlob's load of a new buffer (its field, mode and first block set) for Record's field
  // Desc, whose handle is Handle; a non-zero code drops the buffer.
  virtual std::uint16_t LoadBlobBuffer(TBlobBuffer& buffer, const TFieldDesc& desc,
                                       std::int32_t handle, const std::uint8_t* record) = 0;
  virtual std::uint16_t FreeBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                                 bool serverFlag) = 0;
  // FreeBlob's last free of Buffer, before the cursor drops it: the code FreeBlob returns.
  virtual std::uint16_t FreeBlobBuffer(const TBlobBuffer& buffer, const TFieldDesc& desc,
                                       const std::uint8_t* record, bool serverFlag) = 0;
  virtual std::uint16_t GetBlob(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                                std::uint32_t& countRead, std::uint32_t count,
                                std::uint8_t* destination, std::uint32_t offset) = 0;
  virtual std::uint16_t PutBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                                std::uint32_t count, const std::uint8_t* source,
                                std::uint32_t offset) = 0;
  virtual std::uint16_t TruncateBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                                     std::uint32_t newSize) = 0;
  virtual std::uint16_t ReplaceBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                                    std::vector<std::uint8_t> data) = 0;
  virtual std::uint16_t GetBlobSize(std::uint16_t fieldNo, const std::uint8_t* record,
                                    bool tableDesc, std::uint32_t& size) = 0;
  virtual void FreeAllBlobs(bool all, bool localOnly) = 0;

  // ---- Filters ----
  virtual TFilter& AddFilter(void* callbackData, std::string_view text, TExpToken* tree,
                             TFilterCallback callback, const TFilterOptions& options) = 0;
  virtual void DropFilter(TFilter* filter) = 0;
  virtual void ActivateFilter(TFilter* filter) = 0;
  virtual void DeactivateFilter(TFilter* filter) = 0;

  // ---- Index definitions and the text-index parameters ----
  // Desc: the definition with its key length and field count set.
  virtual void AddIndex(const TIndexDesc& desc) = 0;
  virtual void DeleteIndex(std::string_view name, bool compact) = 0;
  // Loads the parameters into the cursor (the cursor marks them loaded).
  virtual void LoadTextIndexParams() = 0;

  // ---- Tables ----
  // Definition: checked by the cursor (CheckTableDefinition). KeepOpen: CreateAndOpen.
  virtual void CreateTable(const TTableDefinition& definition, bool replaceExisting,
                           bool keepOpen) = 0;
  virtual void DeleteTable() = 0;
  virtual void RenameTable(std::string_view newName) = 0;
  virtual void EmptyTable() = 0;
  virtual TDataHeader GetDataHeader() = 0;
  // Definition: checked by the cursor; the restructure may change it as it goes.
  virtual void RestructureTable(TTableDefinition& definition, std::int32_t lastAutoInc,
                                bool noBackup, std::uint8_t option1, std::uint8_t option2) = 0;
};

}  // namespace engine
