// The requests of the engine's operations, one client call each: what the remote branch of a
// session, directory, cursor or statement operation sends and what it reads back.
//
// Every call makes sure the client is connected, builds its request (the handle first where
// the request has one), exchanges it (TRemoteClient::SendRequest), raises a refusing reply
// with the server's texts (CheckReplyError) and reads the reply's arguments in their order.
// The calls take and give plain bytes and numbers: keys, records, field descriptors (768
// bytes), index descriptors (120 bytes) and headers (127 bytes) are the caller's, so the
// client knows nothing of tables. Where a layout changed between server versions, the call
// asks the client's ServerVersion.
//
// Cursor positions: a request that carries the position sends the position key, at-beginning
// and at-end (three arguments); a reply that gives one back holds the sequence number, record
// id and record count, the table's counters (next record number, last AUTOINC value,
// last-write time, index record count), the position key, at-beginning and at-end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/FlushOptions.h"
#include "engine/remote/RemoteClient.h"

namespace engine::remote {

// The table counters a position reply carries.
struct TRemoteTableCounters {
  std::uint32_t NextRecordNumber = 0;  // as the data file header keeps it (sent value + 1)
  std::uint32_t LastAutoInc = 0;
  double LastWriteTime = 0;  // the sent day number less 693594
  std::uint32_t IndexRecordCount = 0;
};

struct TRemotePosition {
  std::int32_t SequenceNumber = 0;
  std::int32_t RecordId = 0;
  std::int32_t RecordCount = 0;
  TRemoteTableCounters Counters;
  std::string Key;  // the position key (bookmark), key size bytes
  bool AtBeginning = true;
  bool AtEnd = true;
};

void WritePosition(TRequestFrame& request, const TRemotePosition& position);
TRemotePosition ReadPosition(TReplyReader& reply);
TRemoteTableCounters ReadTableCounters(TReplyReader& reply);

// Text-index parameters: stop words (none = no list given), the space and include characters
// in ascending code order.
struct TRemoteTextIndexParams {
  std::optional<std::vector<std::string>> StopWords;
  std::string SpaceChars;
  std::string IncludeChars;
};
void WriteTextIndexParams(TRequestFrame& request, const TRemoteTextIndexParams& params);
TRemoteTextIndexParams ReadTextIndexParams(TReplyReader& reply);

// ---- Session and directories ----
std::vector<std::string> GetTableNames(TRemoteClient& client, std::uint32_t directory);
std::uint32_t OpenDataDir(TRemoteClient& client, std::string_view databaseName);
// Errors of this request are ignored.
void CloseDataDir(TRemoteClient& client, std::uint32_t directory);
void AddPassword(TRemoteClient& client, std::string_view password);
void RemovePassword(TRemoteClient& client, std::string_view password);
void RemoveAllPasswords(TRemoteClient& client);
void StartTransaction(TRemoteClient& client, std::uint32_t directory);
void Commit(TRemoteClient& client, std::uint32_t directory, bool end, bool flush);
void Rollback(TRemoteClient& client, std::uint32_t directory);
bool TableExists(TRemoteClient& client, std::uint32_t directory, std::string_view name,
                 bool inMemory);

// ---- Cursors ----
// Server callbacks during a cursor request: the reply holds a 4-byte kind and its arguments.
// Kinds 0 (password) and 1 (callback filter on a record) are answered with one byte, kind 8
// (restructure data loss) with two; the other kinds are notices without answer.
struct TCursorCallbacks {
  std::function<bool()> Password;
  std::function<bool(std::string_view record, std::uint32_t value)> Filter;
  // Reason, text, in-out continue and don't-ask-again.
  std::function<void(std::uint8_t reason, const std::string& text, bool& goOn, bool& dontAsk)>
      DataLoss;
  // Kinds 2 to 7, 9, 10, 15 and 16 with their reply positioned after the kind.
  std::function<void(std::uint32_t kind, TReplyReader& reply)> Notice;
};
TCallbackHandler CursorCallbackHandler(const TCursorCallbacks& callbacks);

std::uint32_t CreateCursor(TRemoteClient& client, std::uint32_t directory);
// Errors of FreeCursor and CloseCursor are ignored.
void FreeCursor(TRemoteClient& client, std::uint32_t cursor);
// Opens the server cursor; the reply is left positioned at the table state for the caller,
// which reads it as its conditions say, then ReadPosition and the active index (1 byte).
TReplyReader& OpenCursor(TRemoteClient& client, std::uint32_t cursor, std::string_view table,
                         bool exclusive, bool readOnly, bool inMemory,
                         const TCursorCallbacks& callbacks = {});
// The table state of an open reply: from server 30800 on ReadOnly and ReadOnlyMedia (which
// implies ReadOnly), then the 127-byte header and its descriptors (FieldCount of 768 bytes),
// the index file's change counter and the BLOB file's 512-byte header.
struct TRemoteTableState {
  bool ReadOnly = false;
  bool ReadOnlyMedia = false;
  std::string DataHeader;
  std::vector<std::string> FieldDescs;
  std::uint32_t IndexChangeCount = 0;
  std::string BlobHeader;
};
TRemoteTableState ReadTableState(TReplyReader& reply, std::uint64_t serverVersion,
                                 std::uint16_t fieldCount);
void CloseCursor(TRemoteClient& client, std::uint32_t cursor);
std::uint32_t CloneCursor(TRemoteClient& client, std::uint32_t cursor,
                          const TRemotePosition& position);
TRemotePosition Refresh(TRemoteClient& client, std::uint32_t cursor,
                        const TRemotePosition& position);
struct TRemoteResult {
  std::uint16_t Code = 0;
  TRemotePosition Position;
};
TRemoteResult SetToCursor(TRemoteClient& client, std::uint32_t cursor,
                          const TRemotePosition& position, std::uint32_t other,
                          const TRemotePosition& otherPosition);
void SetSuppressAutoInc(TRemoteClient& client, std::uint32_t cursor, bool flag);

// ---- Keys, indexes and navigation ----
struct TRemoteFound {
  bool Found = false;
  TRemotePosition Position;
  std::string Record;  // when asked for
};
TRemoteFound Find(TRemoteClient& client, std::uint32_t cursor, const TRemotePosition& position,
                  std::string_view key, std::uint32_t fieldCount, bool nearest,
                  std::uint8_t partialLength, std::optional<std::size_t> recordSize);
TRemotePosition SetRange(TRemoteClient& client, std::uint32_t cursor,
                         const TRemotePosition& position, std::string_view startKey,
                         std::uint32_t startFieldCount, std::string_view endKey,
                         std::uint32_t endFieldCount);
TRemotePosition ResetRange(TRemoteClient& client, std::uint32_t cursor,
                           const TRemotePosition& position);
struct TRemoteIndexPosition {
  std::uint8_t ActiveIndex = 255;
  TRemotePosition Position;
};
TRemoteIndexPosition SetIndexName(TRemoteClient& client, std::uint32_t cursor,
                                  const TRemotePosition& position, std::string_view name);
TRemotePosition AddIndex(TRemoteClient& client, std::uint32_t cursor,
                         const TRemotePosition& position, std::string_view descriptor, bool flag);
TRemoteIndexPosition DeleteIndex(TRemoteClient& client, std::uint32_t cursor,
                                 const TRemotePosition& position, std::string_view name, bool flag);
TRemotePosition SetToBegin(TRemoteClient& client, std::uint32_t cursor,
                           const TRemotePosition& position);
TRemotePosition SetToEnd(TRemoteClient& client, std::uint32_t cursor,
                         const TRemotePosition& position);
TRemotePosition SetToRecNo(TRemoteClient& client, std::uint32_t cursor,
                           const TRemotePosition& position, std::int32_t number);
struct TRemoteBookmark {
  bool Found = false;
  TRemotePosition Position;
};
TRemoteBookmark SetToBookmark(TRemoteClient& client, std::uint32_t cursor,
                              std::string_view bookmark, bool nearest, bool holdsAccess);
void WriteUnlockRecord(TRemoteClient& client, std::uint32_t cursor, const TRemotePosition& position,
                       std::int32_t record);

// ---- Tables ----
// What CREATETABLE and RESTRUCTURETABLE send after the table name and in-memory flag.
struct TRemoteTableDef {
  std::uint16_t Language = 0;
  std::uint16_t Sort = 0;
  std::uint16_t UserMajorVersion = 0;
  std::uint16_t UserMinorVersion = 0;
  bool Encrypted = false;
  std::string Password;
  std::string Description;
  std::uint16_t BlobBlockSize = 512;
  std::vector<std::string> FieldDescs;  // 768 bytes each
  std::vector<std::string> IndexDescs;  // 120 bytes each: the primary, then the secondaries
  std::string TextIndexDesc;            // 120 bytes (servers of 30400 or later)
  TRemoteTextIndexParams TextIndexParams;
  bool DefaultPrimaryAllowed = true;
};
void CreateTable(TRemoteClient& client, std::uint32_t cursor, std::string_view table, bool inMemory,
                 bool temporary, const TRemoteTableDef& def, bool replaceExisting,
                 const TCursorCallbacks& callbacks = {});
void RestructureTable(TRemoteClient& client, std::uint32_t cursor, std::string_view table,
                      bool inMemory, const TRemoteTableDef& def, std::uint32_t lastAutoInc,
                      bool noBackup, std::uint8_t option1, std::uint8_t option2,
                      const TCursorCallbacks& callbacks = {});
void DeleteTable(TRemoteClient& client, std::uint32_t cursor, std::string_view table,
                 bool inMemory);
void RenameTable(TRemoteClient& client, std::uint32_t cursor, std::string_view table, bool inMemory,
                 std::string_view newName);
TRemotePosition EmptyTable(TRemoteClient& client, std::uint32_t cursor);
// The 127-byte data file header.
std::string GetDataHeader(TRemoteClient& client, std::uint32_t cursor, std::string_view table,
                          bool inMemory, const TCursorCallbacks& callbacks = {});

// ---- Filters and text-index parameters ----
// How the server grades and places a filter (the cursor's own filter options, as sent).
struct TRemoteFilterOptions {
  // The server frees the expression tree with the filter.
  bool Owns = false;
  bool AfterOthers = false;
  bool CostBased = false;
  // Sent to servers of 31100 or later only.
  bool EstimateCounts = false;
};
std::uint32_t AddCallbackFilter(TRemoteClient& client, std::uint32_t cursor,
                                const TRemoteFilterOptions& options);
struct TRemoteFilter {
  std::uint32_t Number = 0;
  std::uint8_t OptimizeLevel = 0;
};
// Tree: the serialised expression (full layout for servers of 30400 or later, else folded).
TRemoteFilter AddExprFilter(TRemoteClient& client, std::uint32_t cursor, std::string_view tree,
                            const TRemoteFilterOptions& options);
// Filter number 0 stands for all filters.
TRemotePosition DropFilter(TRemoteClient& client, std::uint32_t cursor,
                           const TRemotePosition& position, std::uint32_t filter);
TRemotePosition ActivateFilter(TRemoteClient& client, std::uint32_t cursor,
                               const TRemotePosition& position, std::uint32_t filter);
TRemotePosition DeactivateFilter(TRemoteClient& client, std::uint32_t cursor,
                                 const TRemotePosition& position, std::uint32_t filter);
TRemoteTextIndexParams GetTextIndexParams(TRemoteClient& client, std::uint32_t cursor);

// ---- Records ----
struct TRemoteRecord {
  std::uint16_t Code = 0;
  TRemotePosition Position;
  std::string Record;  // when asked for (record size bytes)
};
// Data: the record buffer sent (record size bytes, its contents unused by the server).
TRemoteRecord GetCurrentRecord(TRemoteClient& client, std::uint32_t cursor,
                               const TRemotePosition& position, std::string_view data, bool lock,
                               std::optional<std::size_t> recordSize);
TRemoteRecord CloneCurrentRecord(TRemoteClient& client, std::uint32_t cursor,
                                 const TRemotePosition& position,
                                 std::optional<std::size_t> recordSize);
// Asks for a block of ReadAhead records forward or backward: the reply (a copy for the
// cursor's own buffer) holds per record a result code, a position and the record; read each
// with ReadBufferedRecord.
TReplyReader GetNextRecord(TRemoteClient& client, std::uint32_t cursor,
                           const TRemotePosition& position, std::uint32_t readAhead);
TReplyReader GetPriorRecord(TRemoteClient& client, std::uint32_t cursor,
                            const TRemotePosition& position, std::uint32_t readAhead);
TRemoteRecord ReadBufferedRecord(TReplyReader& block, std::size_t recordSize);
struct TRemoteRecordBlock {
  std::uint16_t Code = 0;
  TRemotePosition Position;
  std::uint32_t Count = 0;
  std::string Records;  // Count records of record size bytes
};
TRemoteRecordBlock ReadRecordBlock(TRemoteClient& client, std::uint32_t cursor,
                                   const TRemotePosition& position, std::uint32_t count,
                                   std::size_t recordSize);
// A changed BLOB buffer travelling with APPENDRECORD and MODIFYRECORD (servers of 31100 on).
struct TRemoteBlobBuffer {
  std::uint32_t Handle = 0;
  bool AutoFree = false;  // sent to servers of 32700 or later
  std::string Data;       // empty: the BLOB is emptied
};
TRemotePosition AppendRecord(TRemoteClient& client, std::uint32_t cursor,
                             const TRemotePosition& position, std::string_view data,
                             bool reposition, const std::vector<TRemoteBlobBuffer>& blobs = {});
TRemotePosition ModifyRecord(TRemoteClient& client, std::uint32_t cursor,
                             const TRemotePosition& position, std::string_view data, bool unlock,
                             bool reposition, const std::vector<TRemoteBlobBuffer>& blobs = {});
TRemotePosition DeleteRecord(TRemoteClient& client, std::uint32_t cursor,
                             const TRemotePosition& position, std::string_view data,
                             bool reposition);
// Sent to servers of 30900 or later only; older ones get nothing (false).
bool CancelRecord(TRemoteClient& client, std::uint32_t cursor);
void FlushBuffers(TRemoteClient& client, std::uint32_t cursor, const TFlushOptions& options);

// ---- BLOBs ----
struct TRemoteBlob {
  std::uint16_t Code = 0;
  std::string Record;                       // the record, the server's handle in the field
  std::optional<TRemotePosition> Position;  // older servers
  std::optional<std::string> Data;          // servers of 31100 on: the BLOB when it has one
};
// Servers of 31100 or later: the whole BLOB comes with the reply; older ones send the
// position first and keep the BLOB.
TRemoteBlob OpenBlob(TRemoteClient& client, std::uint32_t cursor, const TRemotePosition& position,
                     std::uint16_t field, std::string_view record, std::uint8_t mode,
                     bool tableDescriptor, bool autoFree);
struct TRemoteBlobResult {
  std::uint16_t Code = 0;
  std::string Record;  // older servers
};
TRemoteBlobResult FreeBlob(TRemoteClient& client, std::uint32_t cursor, std::uint16_t field,
                           std::string_view record, bool tableDescriptor, bool serverFlag);
struct TRemoteBlobData {
  std::uint16_t Code = 0;
  std::string Data;
};
TRemoteBlobData GetBlob(TRemoteClient& client, std::uint32_t cursor, std::uint16_t field,
                        std::string_view record, std::uint32_t offset, std::uint32_t count,
                        bool tableDescriptor);
TRemoteBlobResult PutBlob(TRemoteClient& client, std::uint32_t cursor, std::uint16_t field,
                          std::string_view record, std::uint32_t offset, std::string_view data,
                          bool tableDescriptor);
TRemoteBlobResult TruncateBlob(TRemoteClient& client, std::uint32_t cursor, std::uint16_t field,
                               std::string_view record, std::uint32_t newSize,
                               bool tableDescriptor);
struct TRemoteBlobSize {
  std::uint16_t Code = 0;
  std::uint32_t Size = 0;
};
TRemoteBlobSize GetBlobSize(TRemoteClient& client, std::uint32_t cursor, std::uint16_t field,
                            std::string_view record, bool tableDescriptor);
void FreeAllBlobs(TRemoteClient& client, std::uint32_t cursor, bool all);

// ---- SQL statements ----
// Server callbacks during a statement request: a 16-bit kind. 11 password and 12 progress are
// answered with one byte; 13 passes the statement kind and flags; 14 a notice.
struct TStatementCallbacks {
  std::function<bool()> Password;
  std::function<bool(std::uint16_t percent, bool goOn)> Progress;
  std::function<void(std::uint8_t kind, bool live, bool ownedBySource,
                     std::optional<bool> selectAll)>
      Prepared;
  std::function<void(std::uint32_t value)> Notice;
};
TCallbackHandler StatementCallbackHandler(TRemoteClient& client,
                                          const TStatementCallbacks& callbacks);

std::uint32_t CreateStatement(TRemoteClient& client, std::uint32_t directory);
struct TRemotePrepared {
  std::uint8_t StatementKind = 0;
  bool ResultIsLive = false;
  bool ResultOwnedBySource = false;
  std::optional<bool> SelectAll;            // servers of 30600 on
  std::optional<std::uint32_t> ParamCount;  // servers of 32800 on
};
TRemotePrepared PrepareStatement(TRemoteClient& client, std::uint32_t statement,
                                 std::string_view sql, bool requestLive, std::uint32_t maxRowCount,
                                 const TStatementCallbacks& callbacks = {});
// Statement parameters: the 768-byte descriptors and, per parameter, the indicator and value
// (size + 1 bytes) and for a BLOB also its bytes.
struct TRemoteParam {
  std::string Descriptor;
  std::string Value;
  std::optional<std::string> Blob;
};
void SetStatementParams(TRemoteClient& client, std::uint32_t statement,
                        const std::vector<TRemoteParam>& params);
struct TRemoteExecuted {
  double ExecutionTime = 0;
  std::uint32_t RowsAffected = 0;
};
// Servers of 30900 on receive the parameters with the request; older ones need
// SetStatementParams first. The reply is left positioned after the rows affected (a SELECT's
// result position or result follows, for the caller to read).
TRemoteExecuted ExecuteStatement(TRemoteClient& client, std::uint32_t statement,
                                 const std::vector<TRemoteParam>& params, bool progressWanted,
                                 const TStatementCallbacks& callbacks = {});
// Errors of this request are ignored.
void FreeStatement(TRemoteClient& client, std::uint32_t statement);

}  // namespace engine::remote
