// The remote part of the table cursor: for a cursor of a remote session it is the cursor's
// backend (CursorBackend.h). Each operation sends one request through the session's remote
// client (engine/remote/RemoteCalls.h) and takes what the reply carries, or answers from what
// the replies carried.
//
// A remote cursor attaches no shared table and opens no file: what it knows of the table and
// its position is what the replies carried, kept here (TCursorRemoteState): the server's cursor
// handle, created with the first request that needs it (so that constructing a cursor never
// talks to the server); the position key with at-beginning and at-end, sent back with every
// positioned request; the sequence number, record id and record count; the data file header
// and the field descriptors of the open reply. The cursor's own state that a reply changes
// (position flags, active index, field list, record buffer, locked record) stays the cursor's:
// this class writes it through the cursor, whose friend it is.
//
// Owned by its TDataCursor and used only through it; one thread at a time, as the cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/FlushOptions.h"
#include "engine/remote/RemoteCalls.h"
#include "engine/storage/CursorBackend.h"
#include "engine/storage/DataFile.h"
#include "engine/storage/FieldDesc.h"
#include "engine/storage/FilterOptions.h"
#include "engine/storage/IndexFile.h"

namespace engine {

class TBlobBuffer;
class TDataCursor;
class TExpToken;
class TFilter;
struct TTableDefinition;

// What a cursor of a remote session keeps from the server's replies.
struct TCursorRemoteState {
  // The server's cursor; 0 until the first request creates it (REQUEST_CREATECURSOR).
  std::uint32_t Handle = 0;
  // The position as the last reply reported it; sent back with every positioned request.
  remote::TRemotePosition Position;
  // The data file header of the open reply (its field descriptors are the cursor's list).
  TDataHeader Header{};
};

// The remote backend of the cursor (CursorBackend.h).
class TRemoteCursor final : public TCursorBackend {
 public:
  // The remote part of Cursor, which owns it.
  explicit TRemoteCursor(TDataCursor& cursor) : FCursor(cursor) {}

  // ---- State ----
  const remote::TRemotePosition& Position() const { return FState.Position; }
  const TDataHeader& Header() const { return FState.Header; }
  remote::TRemoteClient& Client() const;
  // The server's cursor handle, creating the server cursor on first use.
  std::uint32_t Handle();
  // Takes the position a reply carried.
  void SetPosition(const remote::TRemotePosition& position);
  // The callbacks a server may ask for during this cursor's requests.
  remote::TCursorCallbacks Callbacks();
  // The cursor's destructor: frees the server's cursor when one was made (a result cursor's
  // belongs to its statement).
  void FreeServerCursor();

  // ---- Life cycle ----
  // ServerCursorOpen: the server cursor was opened by REQUEST_CLONECURSOR.
  void Open(bool serverCursorOpen);
  void Open() override { Open(false); }
  void Close(bool discardTemporary, TCleanup& steps) override;
  std::unique_ptr<TDataCursor> Clone() override;
  void Refresh() override;
  // A remote cursor's refresh always looks for the old place.
  void RefreshAtBegin() override;
  std::uint16_t SetToCursor(TDataCursor& other) override;
  void SetSuppressAutoInc(bool suppress) override;

  // ---- Field descriptors and the table's properties ----
  // The list came with the open reply: nothing to take.
  void LoadTableFieldDescs() override {}
  const std::string& FieldDatabaseName() const override;
  // The open reply's list is read by position.
  bool FindsFieldsByNumber() const override { return false; }
  std::uint16_t GetBlobFieldCount() const override;
  // Looked for in the open reply's list.
  bool FindFieldDescByNumber(std::uint16_t number, TFieldDesc& field) const override;
  // The server writes the table, keeps the record set and grades the filters (the level comes
  // with the add reply).
  bool AppendsInPlace() const override { return false; }
  bool KeepsRecordSet() const override { return false; }
  bool GradesFilters() const override { return false; }
  // The open reply's header, or GetDataHeader's request on a closed cursor.
  std::string GetDescription() override;
  bool IsEncrypted() override;
  std::string GetTablePassword() override;
  std::int32_t GetLastAutoInc() override;
  std::uint32_t GetBlobBlockSize() override;
  std::uint16_t GetUserMajorVersion() override;
  std::uint16_t GetUserMinorVersion() override;

  // ---- Index, keys and positioning ----
  void SetIndexName(std::string_view name) override;
  bool Find(bool keysAreKeys, const std::uint8_t* data, std::int32_t fieldCount, bool nearest,
            std::uint8_t partialLength, std::uint8_t* record) override;
  void SetRange(bool keysAreKeys, const std::uint8_t* startData, std::int32_t startFieldCount,
                const std::uint8_t* endData, std::int32_t endFieldCount) override;
  void ResetRange() override;
  void SetToBegin() override;
  void SetToEnd() override;
  bool SetToRecNo(std::int32_t n) override;
  bool SetToBookmark(const std::uint8_t* bookmark, bool nearest, bool callerHoldsAccess) override;
  // The key of the last reply's position: the server reports it with every reply.
  std::uint16_t GetKeySize() const override {
    return static_cast<std::uint16_t>(FState.Position.Key.size());
  }
  void GetCurrentKey(std::uint8_t* key) const override;
  // The numbers of the last reply's position.
  std::int32_t GetRecNo() override { return FState.Position.SequenceNumber; }
  std::int32_t GetRecordID() const override { return FState.Position.RecordId; }
  std::int32_t GetRecordCount() const override { return FState.Position.RecordCount; }
  // The key bytes sent for Data: Data itself when it holds keys, else the key built from it.
  std::string Key(bool keysAreKeys, const std::uint8_t* data) const;

  // ---- Records and locks ----
  std::uint16_t GetCurrentRecord(std::uint8_t* data, bool lock) override;
  std::uint16_t GetNextRecord(std::uint8_t* data) override { return StepRecord(data, true); }
  std::uint16_t GetPriorRecord(std::uint8_t* data) override { return StepRecord(data, false); }
  std::uint16_t CloneCurrentRecord(std::uint8_t* data) override;
  std::uint16_t ReadRecordBlock(std::int32_t& count, std::uint8_t* buffer) override;
  void AppendRecord(std::uint8_t* data, bool reposition) override;
  void ModifyRecord(std::uint8_t* data, bool unlock, bool reposition) override;
  void DeleteRecord(const std::uint8_t* data, bool reposition) override;
  // The server took the lock with GetCurrentRecord: the cursor only notes N as its locked
  // record.
  void LockRecord(std::int32_t n) override;
  // Sends the unlock unless LocalOnly (the server released it with the request that ended the
  // edit).
  void UnlockRecord(std::int32_t n, bool localOnly) override;
  // Whether the server took the cancel (and released the edit's lock with it).
  bool CancelRecord() override;
  void FlushBuffers(const TFlushOptions& options) override;

  // ---- Index definitions and text-index parameters ----
  void AddIndex(const TIndexDesc& desc) override;
  void DeleteIndex(std::string_view name, bool compact) override;
  void LoadTextIndexParams() override;

  // ---- BLOBs ----
  // Whether BLOBs travel whole (servers of 31100 on): the cursor's buffers serve the BLOB
  // operations; older servers answer each one (the requests below).
  bool KeepsBlobs() const;
  // The BLOB operations: an older server's request, or the cursor's buffers.
  std::uint16_t OpenBlob(std::uint16_t fieldNo, std::uint8_t* record, std::uint32_t& size,
                         bool autoFree, bool tableDesc, std::uint8_t mode) override;
  std::uint16_t FreeBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                         bool serverFlag) override;
  std::uint16_t GetBlob(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                        std::uint32_t& countRead, std::uint32_t count, std::uint8_t* destination,
                        std::uint32_t offset) override;
  std::uint16_t PutBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                        std::uint32_t count, const std::uint8_t* source,
                        std::uint32_t offset) override;
  std::uint16_t TruncateBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                             std::uint32_t newSize) override;
  // An older server: TruncateBlob to 0 and PutBlob of Data at 0 as requests.
  std::uint16_t ReplaceBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                            std::vector<std::uint8_t> data) override;
  std::uint16_t GetBlobSize(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                            std::uint32_t& size) override;
  // The server is told unless LocalOnly (an older server, which keeps the buffers, always);
  // the cursor's buffers go too unless the server keeps them.
  void FreeAllBlobs(bool all, bool localOnly) override;
  // Servers of 31100 on: loads the BLOB of the field into Buffer through REQUEST_OPENBLOB
  // (Record as the caller gave it); the reply's code.
  std::uint16_t LoadBlobBuffer(TBlobBuffer& buffer, const TFieldDesc& desc, std::int32_t handle,
                               const std::uint8_t* record) override;
  // Servers of 31100 on, the last free of Buffer: REQUEST_FREEBLOB with the server's handle in
  // a copy of Record; the reply's code.
  std::uint16_t FreeBlobBuffer(const TBlobBuffer& buffer, const TFieldDesc& desc,
                               const std::uint8_t* record, bool serverFlag) override;
  // Older servers: the BLOB operations as requests (OpenBlob, FreeBlob, PutBlob and
  // TruncateBlob give the record back with the server's handle).
  std::uint16_t OpenBlobRequest(std::uint16_t fieldNo, std::uint8_t* record, std::uint32_t& size,
                                bool autoFree, bool tableDesc, std::uint8_t mode);
  std::uint16_t FreeBlobRequest(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                                bool serverFlag);
  std::uint16_t GetBlobRequest(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                               std::uint32_t& countRead, std::uint32_t count,
                               std::uint8_t* destination, std::uint32_t offset);
  std::uint16_t PutBlobRequest(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                               std::uint32_t count, const std::uint8_t* source,
                               std::uint32_t offset);
  std::uint16_t TruncateBlobRequest(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                                    std::uint32_t newSize);
  std::uint16_t GetBlobSizeRequest(std::uint16_t fieldNo, const std::uint8_t* record,
                                   bool tableDesc, std::uint32_t& size);
  void FreeAllBlobsRequest(bool all);
  // The changed buffers Data's BLOB fields name, as APPENDRECORD and MODIFYRECORD carry them,
  // and the record sent with the server's handles in those fields.
  std::vector<remote::TRemoteBlobBuffer> ChangedBlobs(std::string& sent);

  // ---- Filters ----
  TFilter& AddFilter(void* callbackData, std::string_view text, TExpToken* tree,
                     TFilterCallback callback, const TFilterOptions& options) override;
  void DropFilter(TFilter* filter) override;
  void ActivateFilter(TFilter* filter) override;
  void DeactivateFilter(TFilter* filter) override;

  // ---- Tables ----
  void CreateTable(const TTableDefinition& definition, bool replaceExisting,
                   bool keepOpen) override;
  void DeleteTable() override;
  void RenameTable(std::string_view newName) override;
  void EmptyTable() override;
  TDataHeader GetDataHeader() override;
  // The server does the work, asking the data-loss callback through the cursor's callbacks.
  void RestructureTable(TTableDefinition& definition, std::int32_t lastAutoInc, bool noBackup,
                        std::uint8_t option1, std::uint8_t option2) override;

 private:
  std::uint16_t StepRecord(std::uint8_t* data, bool forward);
  // Close's request and the reset of what the replies left in the cursor.
  void CloseCursor();
  // Code: REQUEST_DROPFILTER, REQUEST_ACTIVATEFILTER or REQUEST_DEACTIVATEFILTER.
  void FilterRequest(std::uint16_t code, TFilter* filter);

  TDataCursor& FCursor;
  TCursorRemoteState FState;
};

}  // namespace engine
