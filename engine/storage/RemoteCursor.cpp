// The remote part of the table cursor (TRemoteCursor): for a cursor of a remote session each
// operation sends one request through the session's remote client (engine/remote/RemoteCalls.h)
// and takes what the reply carries into its TCursorRemoteState and the cursor.
//
// The server's cursor is created with the first request that needs its handle, so that the
// constructor of a cursor never talks to the server. Every positioned request sends the
// position of the last reply (key, at-beginning, at-end) and every reply that carries one
// replaces it: the sequence number, record id and record count that GetRecNo, GetRecordID and
// GetRecordCount answer, and the table's counters.
//
// A remote cursor attaches no shared table. The table's state (read-only flags, the data file
// header and its field descriptors) comes with the open reply; the server sends it to the first
// ordinary cursor of a table, so the open remote cursors of each table are counted here (the
// engine runs one call at a time) and a later cursor copies the state a first one received.
//
// Record locks live on the server: GetCurrentRecord with lock takes one there, and the cursor
// notes it as its locked record so that CancelRecord, ModifyRecord, DeleteRecord and UnlockRecord
// release it (by request, or locally when the request that ended the edit released it).
//
// BLOBs: a server of 31100 or later sends a whole BLOB when it is opened (REQUEST_OPENBLOB) and
// keeps a buffer of its own under a handle; the cursor's TBlobBuffer holds the contents and that
// handle, serves reads and writes locally, and the changed buffers travel with APPENDRECORD and
// MODIFYRECORD, each under the server's handle, which the record sent carries in place of the
// cursor's own. An older server keeps the BLOBs: every BLOB operation is a request and the
// record buffer holds the server's handle.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/Scopes.h"
#include "engine/base/TextUtils.h"
#include "engine/expr/ExpStream.h"
#include "engine/remote/RemoteRequests.h"
#include "engine/storage/BlobBuffer.h"
#include "engine/storage/BlobFile.h"
#include "engine/storage/CursorBlobs.h"
#include "engine/storage/CursorFilters.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/RemoteCursor.h"

namespace engine {

namespace {

// The state of a table that the open remote cursors of one directory share.
struct TRemoteTableEntry {
  // Counts every remote cursor open on the table, of whatever kind. The entry is erased when this
  // falls to 0, so the next open starts from a blank one.
  int OpenCount = 0;
  // The part of OpenCount for which IsOrdinary holds. It is kept apart because servers from 30600
  // on decide by ordinary cursors alone whether the open reply repeats the table's state.
  int OrdinaryCount = 0;
  // Also set when ReadOnlyMedia is. Both flags stay false with a server below 30800, whose reply
  // does not carry them.
  bool ReadOnly = false;
  bool ReadOnlyMedia = false;
  TDataHeader Header{};
  std::vector<TFieldDesc> FieldDescs;
};

using TRemoteTableKey = std::tuple<const TDataDirectory*, std::string, bool>;

// One map for the whole process, built on first use and without a lock of its own. Open holds a
// reference to its entry across a request; std::map keeps that reference valid while entries of
// other tables come and go.
std::map<TRemoteTableKey, TRemoteTableEntry>& RemoteTables() {
  static std::map<TRemoteTableKey, TRemoteTableEntry> tables;
  return tables;
}

// The directory counts by its address, and the name in upper case, so that "Orders" and "ORDERS"
// share one entry; the in-memory flag keeps an in-memory table apart from one of the same name
// that is not. CloseCursor builds the key anew to find what Open counted, so none of the three
// parts may change in between.
TRemoteTableKey TableKey(const TDataCursor& cursor) {
  return {&cursor.Directory(), UpperText(cursor.TableName()), cursor.InMemory()};
}

// An ordinary cursor is neither an SQL source nor a result cursor, or both.
bool IsOrdinary(const TDataCursor& cursor) {
  return cursor.QueryResult() == cursor.QuerySource();
}

// Whether the open reply carries the table's state, given the server version and the remote
// cursors of the table already open.
bool OpenReplyHasTableState(std::uint64_t version, bool ordinary, const TRemoteTableEntry& entry) {
  // The tests run from the newest server down, as the first match decides. With one open cursor
  // that is not ordinary (OpenCount 1, OrdinaryCount 0), a 30600 server still sends the state to
  // the next ordinary cursor, while a 30500 server does not. A wrong answer here would make Open
  // read the position out of header bytes, or the other way round.
  if (version >= 30600) return !ordinary || entry.OrdinaryCount == 0;
  if (version >= 30500) return entry.OpenCount == 0;
  return true;
}

// Takes the block off the reply in the order it was sent. The whole of it has to be consumed,
// parts without a use here included, because Open goes on reading the position from the same
// reader.
void ReadOpenTableState(remote::TReplyReader& reply, std::uint64_t version,
                        TRemoteTableEntry& entry) {
  if (version >= 30800) {
    entry.ReadOnly = reply.ReadBool();
    entry.ReadOnlyMedia = reply.ReadBool();
    // Read-only media makes the table read-only as well, so a test of ReadOnly alone covers both
    // causes.
    entry.ReadOnly = entry.ReadOnly || entry.ReadOnlyMedia;
  }
  const std::string_view header = reply.ReadFixed(kDataHeaderSize);
  std::memcpy(&entry.Header, header.data(), kDataHeaderSize);
  // The count comes from the reply and decides both how much is allocated and how many descriptors
  // are read below, so it is checked before either happens.
  if (entry.Header.FieldCount > kMaxFieldCount) {
    RaiseEngineError(QUENTO_UNCOMPRESS, {}, {}, {}, {}, {}, {}, "field count out of range");
  }
  entry.FieldDescs.assign(entry.Header.FieldCount, TFieldDesc{});
  for (TFieldDesc& desc : entry.FieldDescs) {
    // Descriptors are taken byte for byte, as the header is, so the layout of TFieldDesc is part
    // of the protocol and cannot change on its own.
    std::memcpy(&desc, reply.ReadFixed(sizeof(TFieldDesc)).data(), sizeof(TFieldDesc));
  }
  // This value and the next are read only to move the reader past them, up to the position.
  reply.ReadInt32();                 // the index file's change counter
  reply.ReadFixed(kBlobHeaderSize);  // the BLOB file header: the server keeps the BLOBs
}

// The size is passed explicitly, so zero bytes inside keys, records and descriptors are kept.
std::string Bytes(const void* data, std::size_t size) {
  return std::string(static_cast<const char*>(data), size);
}

// The first four bytes of a BLOB field's value: a stored first block, 0, or a handle.
std::int32_t BlobHandleOf(const TFieldDesc& desc, const std::uint8_t* record) {
  // The byte at desc.Offset is the field's flag, 0 for a field without a value, and the handle
  // follows it: with Offset 10 it lies in bytes 11 to 14. It is copied out because nothing aligns
  // it for a direct 32-bit read. Where the cursor keeps the BLOBs, a negative result is the
  // negated number of one of its buffers.
  std::int32_t handle;
  std::memcpy(&handle, record + desc.Offset + 1, 4);
  return handle;
}

// Spares tables without BLOB fields the freeing of BLOB buffers after each append, modify and
// delete.
bool HasBlobFields(const std::vector<TFieldDesc>& descs) {
  for (const TFieldDesc& desc : descs) {
    if (desc.FieldType == fldBlob) return true;
  }
  return false;
}

// Turns a table definition into the form that CreateTable and RestructureTable send. Field and
// index descriptors go as raw bytes, so their memory layout is also their layout in the request.
remote::TRemoteTableDef TableDef(const TTableDefinition& definition) {
  remote::TRemoteTableDef def;
  def.Language = definition.LanguageId;
  def.Sort = definition.SortId;
  def.UserMajorVersion = definition.UserMajorVersion;
  def.UserMinorVersion = definition.UserMinorVersion;
  def.Encrypted = definition.Encrypted;
  def.Password = definition.Password;
  def.Description = definition.Description;
  def.BlobBlockSize = definition.BlobBlockSize;
  for (const TFieldDesc& field : definition.Fields) {
    def.FieldDescs.push_back(Bytes(&field, sizeof field));
  }
  // IndexCount is itself the last position sent: with IndexCount 2 the descriptors 0, 1 and 2 go.
  // The text index has a fixed place of its own, kTextIndex, and is sent separately below.
  for (int i = 0; i <= definition.IndexCount; ++i) {
    def.IndexDescs.push_back(Bytes(&definition.Indexes[i], sizeof(TIndexDesc)));
  }
  def.TextIndexDesc = Bytes(&definition.Indexes[kTextIndex], sizeof(TIndexDesc));
  def.TextIndexParams.StopWords = definition.StopWords;
  def.TextIndexParams.SpaceChars = CharSetToString(definition.SpaceChars);
  def.TextIndexParams.IncludeChars = CharSetToString(definition.IncludeChars);
  def.DefaultPrimaryAllowed = definition.DefaultPrimaryAllowed;
  return def;
}

}  // namespace

remote::TRemoteClient& TRemoteCursor::Client() const {
  return FCursor.FDirectory.Session().RemoteClient();
}

// Handle 0 means that the server has no cursor for this one yet. Requests take Handle() as an
// argument, so a creation request that is still due goes out before the request itself; later
// calls answer the stored number.
std::uint32_t TRemoteCursor::Handle() {
  if (FState.Handle == 0) FState.Handle = remote::CreateCursor(Client(), FCursor.FDirectory.Handle);
  return FState.Handle;
}

// The one way by which a reply's position becomes the cursor's. A request whose reply carries a
// position has to pass it through here, or the next request sends a position the server has
// already left.
void TRemoteCursor::SetPosition(const remote::TRemotePosition& position) {
  FState.Position = position;
  // The two counters go into this cursor's copy of the header as well, which is what
  // GetLastAutoInc and GetDataHeader answer from while the table is open. The other header fields
  // stay as they were at opening.
  FState.Header.NextRecordNo = static_cast<std::int32_t>(position.Counters.NextRecordNumber);
  FState.Header.LastAutoInc = static_cast<std::int32_t>(position.Counters.LastAutoInc);
  FCursor.FSequenceNo = position.SequenceNumber;
  FCursor.FRecordId = position.RecordId;
  FCursor.FAtBeginning = position.AtBeginning;
  FCursor.FAtEnd = position.AtEnd;
}

// The functions capture this, so the result may be used only while the cursor lives. Here it is
// built for the requests to open, create and restructure a table and to read its header.
remote::TCursorCallbacks TRemoteCursor::Callbacks() {
  remote::TCursorCallbacks callbacks;
  callbacks.Password = [this] { return FCursor.AskPassword(); };
  callbacks.Filter = [this](std::string_view record, std::uint32_t value) {
    for (const auto& filter : FCursor.Filters().List()) {
      // Expression filters were sent to the server as expressions by AddFilter, so only callback
      // filters have something to answer here.
      if (!filter->IsCallback) continue;
      // The server sends a whole record; anything shorter is refused as a broken reply.
      if (record.size() < FCursor.FRecordSize) FCursor.RaiseError(QUENTO_UNCOMPRESS);
      return filter->Callback(filter->CallbackData, FCursor,
                              reinterpret_cast<const std::uint8_t*>(record.data()),
                              static_cast<std::int32_t>(value));
    }
    // Reached when the cursor has no callback filter: the record counts as accepted.
    return true;
  };
  callbacks.DataLoss = [this](std::uint8_t reason, const std::string& text, bool& goOn,
                              bool& dontAsk) {
    // Without a callback, goOn and dontAsk keep the values they came with.
    if (FCursor.FDataLossCallback) FCursor.FDataLossCallback(FCursor, reason, text, goOn, dontAsk);
  };
  return callbacks;
}

void TRemoteCursor::FreeServerCursor() {
  // The stored number is tested rather than Handle(), which would create a server cursor only to
  // free it. The server cursor of a query result is not freed from here. The number is not
  // cleared, so no further request may follow.
  if (FState.Handle != 0 && !FCursor.FQueryResult) remote::FreeCursor(Client(), FState.Handle);
}

// ---- Life cycle ----

void TRemoteCursor::Open(bool serverCursorOpen) {
  // With serverCursorOpen false, a request opens the table and its reply brings the position and,
  // where the server sends it, the table's state. With true, as Clone calls it, nothing is sent:
  // the state comes from the entry that the cloned cursor filled, and Clone sets the position
  // afterwards.
  remote::TRemoteClient& client = Client();
  const std::uint64_t version = client.ServerVersion();
  // A first open creates a blank entry here. Its zero counts are what makes OpenReplyHasTableState
  // expect the state in the reply, so the counts must not rise before that test.
  TRemoteTableEntry& entry = RemoteTables()[TableKey(FCursor)];
  const remote::TCursorCallbacks callbacks = Callbacks();
  {
    // An entry this open made goes again when it fails.
    TUndoOnFailure forget([&] {
      // A count above 0 means that other open cursors still rely on the entry, so it stays even
      // though this open failed.
      if (entry.OpenCount == 0) RemoteTables().erase(TableKey(FCursor));
    });
    if (!serverCursorOpen) {
      remote::TReplyReader& reply =
          remote::OpenCursor(client, Handle(), FCursor.FTableName, FCursor.FExclusive,
                             FCursor.FReadOnly, FCursor.FInMemory, callbacks);
      // The reply is read strictly in sequence: the table's state if it is there, then the
      // position, then one byte for the active index.
      if (OpenReplyHasTableState(version, IsOrdinary(FCursor), entry)) {
        ReadOpenTableState(reply, version, entry);
      }
      SetPosition(remote::ReadPosition(reply));
      FCursor.FActiveIndex = reply.ReadByte();
    }
  }
  // The cursor is counted only once the reply has been read whole. A failed request leaves the
  // counts at the number of cursors that are really open.
  ++entry.OpenCount;
  if (IsOrdinary(FCursor)) ++entry.OrdinaryCount;
  FCursor.FOpen = true;
  // The flags are only ever raised here: a cursor that asked for read-only keeps it on a writable
  // table, and one that did not gets it from the table or its media.
  if (entry.ReadOnly) FCursor.FReadOnly = true;
  FCursor.FTableReadOnly = entry.ReadOnlyMedia;
  if (FCursor.FTableReadOnly) FCursor.FReadOnly = true;
  FState.Header = entry.Header;
  FCursor.FLanguageId = entry.Header.LanguageId;
  FCursor.FSortId = entry.Header.SortId;
  // Needs the language and sort order set just above, since the character map is made from them.
  MapLocaleChars(FCursor.FLanguageId, FCursor.FSortId, FCursor.FLocaleMap.data());
  FCursor.FRecordSize = entry.Header.RecordSize;
  FCursor.FFieldDescs = entry.FieldDescs;
  FCursor.LoadFieldDescs();
  // Sized for this table's record, because StepRecord and ReadRecordBlock copy FRecordSize bytes
  // into it without a further check.
  FCursor.FCurrentRecord.assign(FCursor.FRecordSize, 0);
  FCursor.FRecordSetMode = false;
  FCursor.FRangeActive = false;
}

void TRemoteCursor::Close(bool, TCleanup& steps) {
  steps.Run([this] { CloseCursor(); });
}

void TRemoteCursor::CloseCursor() {
  // The request comes first: if it fails, nothing of the local state has been dropped and the
  // entry's counts still include this cursor. A query result sends no close request but goes
  // through all the local steps below.
  if (!FCursor.FQueryResult) remote::CloseCursor(Client(), Handle());
  // The server's cursor took its record lock and BLOB buffers with it.
  FCursor.FLockedRecord = 0;
  FCursor.FBlobHooks->FreeAllBlobs(FCursor, true);
  FCursor.Filters();
  FCursor.FFilterHooks->DropFilters(FCursor);
  FCursor.FRecordSetMode = false;
  FCursor.FRangeActive = false;
  FCursor.FCurrentRecord.clear();
  FCursor.FSequenceNo = 0;
  FCursor.FRecordId = 0;
  FCursor.FAtBeginning = false;
  FCursor.FAtEnd = false;
  // Clears the key too, so that a later open does not send a position from this one.
  FState.Position = remote::TRemotePosition();
  const auto key = TableKey(FCursor);
  auto found = RemoteTables().find(key);
  if (found == RemoteTables().end()) return;
  --found->second.OpenCount;
  if (IsOrdinary(FCursor)) --found->second.OrdinaryCount;
  // Of two open cursors the first to close leaves the entry with count 1; the second brings it to
  // 0 and erases it. The next open then finds no ordinary cursor and receives the state afresh.
  if (found->second.OpenCount <= 0) RemoteTables().erase(found);
}

std::unique_ptr<TDataCursor> TRemoteCursor::Clone() {
  // This cursor has to be open itself: the clone's Open sends no request and takes the header and
  // field descriptors from the shared entry, which stays in place only while a cursor of the table
  // is open.
  std::unique_ptr<TDataCursor> clone = FCursor.NewClone();
  // The number goes into the clone's state before anything else uses it, so the clone's Handle()
  // finds it and does not create a second server cursor.
  clone->FRemote.FState.Handle = remote::CloneCursor(Client(), Handle(), FState.Position);
  // The server cursor is open on this cursor's position and index: the clone starts from them.
  clone->FRemote.Open(true);
  // Has to follow Open, which replaces the clone's header with the entry's; SetPosition then puts
  // this cursor's current counters into it along with the key and flags.
  clone->FRemote.SetPosition(FState.Position);
  clone->FActiveIndex = FCursor.FActiveIndex;
  return clone;
}

void TRemoteCursor::RefreshAtBegin() {
  FCursor.Refresh();
}

void TRemoteCursor::Refresh() {
  SetPosition(remote::Refresh(Client(), Handle(), FState.Position));
}

std::uint16_t TRemoteCursor::SetToCursor(TDataCursor& other) {
  // Both positions are sent, but only this cursor moves. The other's handle goes out through this
  // cursor's client, so both must belong to the same session. The position is taken over even when
  // the code reports a failure.
  const remote::TRemoteResult result = remote::SetToCursor(
      Client(), Handle(), FState.Position, other.FRemote.Handle(), other.FRemote.FState.Position);
  SetPosition(result.Position);
  return result.Code;
}

void TRemoteCursor::SetSuppressAutoInc(bool suppress) {
  remote::SetSuppressAutoInc(Client(), Handle(), suppress);
}

// ---- Index, keys and positioning ----

void TRemoteCursor::SetIndexName(std::string_view name) {
  // A change of index usually changes the key size as well. Key, SetRange and SetToBookmark take
  // their lengths from the position stored here, so keys and bookmarks made under the former index
  // no longer fit.
  const remote::TRemoteIndexPosition result =
      remote::SetIndexName(Client(), Handle(), FState.Position, name);
  FCursor.FActiveIndex = result.ActiveIndex;
  SetPosition(result.Position);
}

std::string TRemoteCursor::Key(bool keysAreKeys, const std::uint8_t* data) const {
  // The active index's key size is the length of the position key the server reports; a
  // record buffer would need the index's key fields, which the server keeps.
  if (!keysAreKeys)
    FCursor.RaiseError(QUENTO_REMOTECONNECT, {}, {}, "keys are built by the server");
  // The caller's data must hold at least that many bytes, since nothing else tells its length.
  return Bytes(data, FState.Position.Key.size());
}

bool TRemoteCursor::Find(bool keysAreKeys, const std::uint8_t* data, std::int32_t fieldCount,
                         bool nearest, std::uint8_t partialLength, std::uint8_t* record) {
  // Without key data there is nothing to look for: the answer is no match, no request is sent and
  // the position stays.
  if (data == nullptr) return false;
  std::optional<std::size_t> recordSize;
  // The size is passed only when the caller wants the record; otherwise it stays empty.
  if (record != nullptr) recordSize = FCursor.FRecordSize;
  const remote::TRemoteFound found =
      remote::Find(Client(), Handle(), FState.Position, Key(keysAreKeys, data),
                   static_cast<std::uint32_t>(fieldCount), nearest, partialLength, recordSize);
  SetPosition(found.Position);
  // The record is copied whether or not the key was found, so the caller has to go by the return
  // value and not by the buffer.
  if (record != nullptr) std::memcpy(record, found.Record.data(), FCursor.FRecordSize);
  return found.Found;
}

void TRemoteCursor::SetRange(bool keysAreKeys, const std::uint8_t* startData,
                             std::int32_t startFieldCount, const std::uint8_t* endData,
                             std::int32_t endFieldCount) {
  const std::size_t keySize = FState.Position.Key.size();
  // A bound that is not given goes as zero bytes of the full key length, so both keys have the
  // same size: with a key of 12 bytes, 12 zeros. The field counts are passed on as they came.
  const std::string startKey =
      startData != nullptr ? Key(keysAreKeys, startData) : std::string(keySize, '\0');
  const std::string endKey =
      endData != nullptr ? Key(keysAreKeys, endData) : std::string(keySize, '\0');
  SetPosition(remote::SetRange(Client(), Handle(), FState.Position, startKey,
                               static_cast<std::uint32_t>(startFieldCount), endKey,
                               static_cast<std::uint32_t>(endFieldCount)));
  // Set after the reply, so that a request that fails leaves the flag as it was.
  FCursor.FRangeActive = true;
}

void TRemoteCursor::ResetRange() {
  SetPosition(remote::ResetRange(Client(), Handle(), FState.Position));
  FCursor.FRangeActive = false;
}

void TRemoteCursor::SetToBegin() {
  SetPosition(remote::SetToBegin(Client(), Handle(), FState.Position));
}

void TRemoteCursor::SetToEnd() {
  SetPosition(remote::SetToEnd(Client(), Handle(), FState.Position));
}

bool TRemoteCursor::SetToRecNo(std::int32_t n) {
  // The result is true wherever the cursor lands; the place itself shows in the sequence number
  // and the at-beginning and at-end flags taken from the reply.
  SetPosition(remote::SetToRecNo(Client(), Handle(), FState.Position, n));
  return true;
}

bool TRemoteCursor::SetToBookmark(const std::uint8_t* bookmark, bool nearest,
                                  bool callerHoldsAccess) {
  // The bookmark is read as a position key of the current length. The cursor's own position is not
  // sent, unlike in the other positioning requests, because the bookmark takes its place.
  const remote::TRemoteBookmark result = remote::SetToBookmark(
      Client(), Handle(), Bytes(bookmark, FState.Position.Key.size()), nearest, callerHoldsAccess);
  SetPosition(result.Position);
  return result.Found;
}

// ---- Records ----

std::uint16_t TRemoteCursor::GetCurrentRecord(std::uint8_t* data, bool lock) {
  std::optional<std::size_t> recordSize;
  // What the caller's buffer holds goes along with the request; without a buffer, a record of
  // zeros of the same size takes its place.
  std::string sent(FCursor.FRecordSize, '\0');
  if (data != nullptr) {
    recordSize = FCursor.FRecordSize;
    sent = Bytes(data, FCursor.FRecordSize);
  }
  const remote::TRemoteRecord result =
      remote::GetCurrentRecord(Client(), Handle(), FState.Position, sent, lock, recordSize);
  SetPosition(result.Position);
  if (data != nullptr) std::memcpy(data, result.Record.data(), FCursor.FRecordSize);
  // A lock is noted only if the request succeeded, asked for one and the session locks
  // pessimistically. SetPosition has to come first: FRecordId is then the record just locked,
  // where before it could still be the one read earlier.
  if (result.Code == 0 && lock && FCursor.FDirectory.Session().LockProtocol() == lpPessimistic) {
    FCursor.LockRecord(FCursor.FRecordId);
  }
  return result.Code;
}

std::uint16_t TRemoteCursor::CloneCurrentRecord(std::uint8_t* data) {
  std::optional<std::size_t> recordSize;
  if (data != nullptr) recordSize = FCursor.FRecordSize;
  const remote::TRemoteRecord result =
      remote::CloneCurrentRecord(Client(), Handle(), FState.Position, recordSize);
  SetPosition(result.Position);
  // Without a buffer only the code and the new position are of use, and there is no record whose
  // BLOBs could be opened.
  if (data == nullptr) return result.Code;
  std::memcpy(data, result.Record.data(), FCursor.FRecordSize);
  // With an older server the record already holds handles that the server understands, so nothing
  // is left to do.
  if (result.Code != 0 || !KeepsBlobs()) return result.Code;
  // The copy is a new record: each of its BLOBs comes over whole and goes back with the append
  // as a BLOB of its own.
  for (std::size_t i = 0; i < FCursor.FFieldDescs.size(); ++i) {
    const TFieldDesc& desc = FCursor.FFieldDescs[i];
    // A flag byte of 0 marks a field without a value, which has no BLOB to open.
    if (desc.FieldType != fldBlob || data[desc.Offset] == 0) continue;
    // Field numbers start at 1 while the vector starts at 0, so the descriptor at place 2 is field
    // 3.
    const auto fieldNo = static_cast<std::uint16_t>(i + 1);
    std::uint32_t size = 0;
    const std::uint16_t code = FCursor.OpenBlob(fieldNo, data, size, true, false, 2);
    if (code != 0) FCursor.RaiseError(code, GetShortString(desc.FieldName));
    // After the opening the field holds the negated buffer number: a handle of -3 leads to buffer
    // 3. Marking it changed, though nobody wrote to it, makes ChangedBlobs send its contents with
    // the append; otherwise only the handle would travel.
    FCursor.Blobs().Find(NegateInt(BlobHandleOf(desc, data)))->Changed = true;
  }
  return 0;
}

std::uint16_t TRemoteCursor::StepRecord(std::uint8_t* data, bool forward) {
  remote::TRemoteClient& client = Client();
  // Asks for a block of one record in the given direction.
  remote::TReplyReader block = forward
                                   ? remote::GetNextRecord(client, Handle(), FState.Position, 1)
                                   : remote::GetPriorRecord(client, Handle(), FState.Position, 1);
  const remote::TRemoteRecord result = remote::ReadBufferedRecord(block, FCursor.FRecordSize);
  SetPosition(result.Position);
  // The position is taken in every case, so the at-beginning and at-end flags are right after a
  // failed step too. The record buffers are touched only on success and otherwise keep the last
  // record.
  if (result.Code == 0) {
    std::memcpy(FCursor.FCurrentRecord.data(), result.Record.data(), FCursor.FRecordSize);
    if (data != nullptr) std::memcpy(data, result.Record.data(), FCursor.FRecordSize);
  }
  return result.Code;
}

std::uint16_t TRemoteCursor::ReadRecordBlock(std::int32_t& count, std::uint8_t* buffer) {
  // count goes in as the number wanted and comes out as the number read. It is cleared first, so
  // that it is already 0 if the request fails, and a negative number is treated as 0.
  const std::int32_t wanted = std::max(count, 0);
  count = 0;
  if (wanted == 0) return 0;
  const remote::TRemoteRecordBlock block = remote::ReadRecordBlock(
      Client(), Handle(), FState.Position, static_cast<std::uint32_t>(wanted), FCursor.FRecordSize);
  SetPosition(block.Position);
  count = static_cast<std::int32_t>(block.Count);
  // The caller's buffer needs room for the wanted number of records of FRecordSize bytes each.
  std::memcpy(buffer, block.Records.data(), block.Records.size());
  if (count > 0) {
    // The last record of the block becomes the current one. With 3 records of 100 bytes, Records
    // holds 300 bytes and the copy starts at 200. An empty block has no such record, hence the
    // test above.
    std::memcpy(FCursor.FCurrentRecord.data(),
                block.Records.data() + block.Records.size() - FCursor.FRecordSize,
                FCursor.FRecordSize);
  }
  // The slot of the record that stopped the block is zeroed, as a local read leaves it.
  if (block.Code != 0 && count < wanted) {
    // With 3 of 5 wanted records of 100 bytes read, bytes 300 to 399 are cleared and the fifth
    // slot is left alone.
    std::memset(buffer + static_cast<std::size_t>(count) * FCursor.FRecordSize, 0,
                FCursor.FRecordSize);
  }
  return block.Code;
}

// Prepares a record for sending and collects the BLOB contents that go with it. sent is the
// caller's copy and is rewritten in place; the cursor's own record keeps its negative handles and
// stays usable if the request fails.
std::vector<remote::TRemoteBlobBuffer> TRemoteCursor::ChangedBlobs(std::string& sent) {
  std::vector<remote::TRemoteBlobBuffer> changed;
  if (!KeepsBlobs()) return changed;
  auto* record = reinterpret_cast<std::uint8_t*>(sent.data());
  for (const TFieldDesc& desc : FCursor.FFieldDescs) {
    if (desc.FieldType != fldBlob) continue;
    const std::int32_t handle = BlobHandleOf(desc, record);
    // Zero or a positive number is a stored BLOB that has not been opened through this record, and
    // it travels as it is.
    if (handle >= 0) continue;
    const TBlobBuffer* buffer = FCursor.Blobs().Find(NegateInt(handle));
    // A negative handle without a buffer cannot be translated. Raising here keeps the cursor's own
    // number from reaching the server as if it were one of the server's.
    if (buffer == nullptr)
      FCursor.RaiseError(QUENTO_INVALIDBLOBHANDLE, GetShortString(desc.FieldName));
    // Done before the test for changes: a BLOB that was opened but only read needs the server's
    // handle in the record as well. A field holding -2, for example, gets the RemoteHandle of
    // buffer 2, even if no contents are sent for it.
    std::memcpy(record + desc.Offset + 1, &buffer->RemoteHandle, 4);
    if (!buffer->Changed) continue;
    const std::vector<std::uint8_t>& contents = buffer->GetData();
    changed.push_back(
        {buffer->RemoteHandle, buffer->AutoFree, std::string(contents.begin(), contents.end())});
  }
  return changed;
}

void TRemoteCursor::AppendRecord(std::uint8_t* data, bool reposition) {
  std::string sent = Bytes(data, FCursor.FRecordSize);
  // Has to run before the request is made, since it also replaces the handles inside sent. The
  // caller's data is not altered.
  const std::vector<remote::TRemoteBlobBuffer> blobs = ChangedBlobs(sent);
  SetPosition(remote::AppendRecord(Client(), Handle(), FState.Position, sent, reposition, blobs));
  // The server saved the BLOBs with the record and freed its buffers.
  if (HasBlobFields(FCursor.FFieldDescs)) FCursor.FreeAllBlobs(false, true);
}

void TRemoteCursor::ModifyRecord(std::uint8_t* data, bool unlock, bool reposition) {
  std::string sent = Bytes(data, FCursor.FRecordSize);
  const std::vector<remote::TRemoteBlobBuffer> blobs = ChangedBlobs(sent);
  SetPosition(
      remote::ModifyRecord(Client(), Handle(), FState.Position, sent, unlock, reposition, blobs));
  // Comes after the reply, so a failed modification leaves the buffers, and with them the changes
  // to the BLOBs, for another attempt.
  if (HasBlobFields(FCursor.FFieldDescs)) FCursor.FreeAllBlobs(false, true);
  // The request carried the unlock flag, so the lock is given up with localOnly set and no second
  // request is due. If the request fails, this is not reached and the lock stays noted.
  if (unlock && FCursor.FDirectory.Session().LockProtocol() == lpPessimistic)
    FCursor.UnlockRecord(0, true);
}

void TRemoteCursor::DeleteRecord(const std::uint8_t* data, bool reposition) {
  const std::string sent =
      data != nullptr ? Bytes(data, FCursor.FRecordSize) : std::string(FCursor.FRecordSize, '\0');
  // Has to be worked out before the request, because SetPosition replaces FRecordId with that of
  // the record the cursor stands on afterwards. With record 12 locked and deleted, FRecordId may
  // be 13 by then, and a comparison would miss the lock.
  const bool ownLock = FCursor.FLockedRecord != 0 && FCursor.FLockedRecord == FCursor.FRecordId;
  SetPosition(remote::DeleteRecord(Client(), Handle(), FState.Position, sent, reposition));
  if (KeepsBlobs() && HasBlobFields(FCursor.FFieldDescs))
    FCursor.FBlobHooks->FreeAllBlobs(FCursor, true);
  if (ownLock) FCursor.UnlockRecord(0, true);
}

void TRemoteCursor::LockRecord(std::int32_t n) {
  // Sends nothing: the server took the lock while answering GetCurrentRecord, and this only
  // remembers it. 0 stands for the current record. There is room for one number, so a new lock
  // replaces the note of an earlier one.
  FCursor.FLockedRecord = n != 0 ? n : FCursor.FRecordId;
}

void TRemoteCursor::UnlockRecord(std::int32_t n, bool localOnly) {
  if (!localOnly) remote::WriteUnlockRecord(Client(), Handle(), FState.Position, n);
  // Releasing a record other than the noted one leaves the note standing: with 12 noted, unlocking
  // 15 does not forget 12.
  if (n == FCursor.FLockedRecord) FCursor.FLockedRecord = 0;
}

bool TRemoteCursor::CancelRecord() {
  return remote::CancelRecord(Client(), Handle());
}

void TRemoteCursor::FlushBuffers(const TFlushOptions& options) {
  remote::FlushBuffers(Client(), Handle(), options);
}

// ---- Index definitions and text-index parameters ----

void TRemoteCursor::AddIndex(const TIndexDesc& desc) {
  SetPosition(
      remote::AddIndex(Client(), Handle(), FState.Position, Bytes(&desc, sizeof desc), false));
}

void TRemoteCursor::DeleteIndex(std::string_view name, bool compact) {
  const remote::TRemoteIndexPosition result =
      remote::DeleteIndex(Client(), Handle(), FState.Position, name, compact);
  // The deleted index may have been the active one, so the index in use now is taken from the
  // reply, together with the position whose key belongs to it.
  FCursor.FActiveIndex = result.ActiveIndex;
  SetPosition(result.Position);
}

void TRemoteCursor::LoadTextIndexParams() {
  // An older server has no such request: the parameters stay as they are.
  if (Client().ServerVersion() < 30400) return;
  const remote::TRemoteTextIndexParams params = remote::GetTextIndexParams(Client(), Handle());
  // The language and sort order are set before any word is added, so that the list takes its words
  // under the table's own.
  FCursor.FStopWords.SetLanguage(FCursor.FLanguageId, FCursor.FSortId);
  FCursor.FStopWords.Clear();
  // A reply without stop words leaves the list empty, not with the words it held before, since it
  // has been cleared by now.
  if (params.StopWords) {
    for (const std::string& word : *params.StopWords) FCursor.FStopWords.Add(word);
  }
  FCursor.FSpaceChars = StringToCharSet(params.SpaceChars);
  FCursor.FIncludeChars = StringToCharSet(params.IncludeChars);
  // The parameters now equal the server's, so nothing counts as changed.
  FCursor.FParamsChanged = false;
}

// ---- BLOBs ----

bool TRemoteCursor::KeepsBlobs() const {
  // Chooses between the two ways in each BLOB operation below. They cannot be mixed for one
  // record: in the one its fields hold the cursor's negated buffer numbers, in the other the
  // server's handles.
  return Client().ServerVersion() >= 31100;
}

std::uint16_t TRemoteCursor::OpenBlob(std::uint16_t fieldNo, std::uint8_t* record,
                                      std::uint32_t& size, bool autoFree, bool tableDesc,
                                      std::uint8_t mode) {
  if (KeepsBlobs()) return FCursor.OpenBlobBuffer(fieldNo, record, size, autoFree, tableDesc, mode);
  return OpenBlobRequest(fieldNo, record, size, autoFree, tableDesc, mode);
}

std::uint16_t TRemoteCursor::FreeBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                                      bool serverFlag) {
  if (KeepsBlobs()) return FCursor.FreeBlobLocal(fieldNo, record, tableDesc, serverFlag);
  return FreeBlobRequest(fieldNo, record, tableDesc, serverFlag);
}

std::uint16_t TRemoteCursor::GetBlob(std::uint16_t fieldNo, const std::uint8_t* record,
                                     bool tableDesc, std::uint32_t& countRead, std::uint32_t count,
                                     std::uint8_t* destination, std::uint32_t offset) {
  if (KeepsBlobs()) {
    return FCursor.GetBlobLocal(fieldNo, record, tableDesc, countRead, count, destination, offset);
  }
  return GetBlobRequest(fieldNo, record, tableDesc, countRead, count, destination, offset);
}

std::uint16_t TRemoteCursor::PutBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                                     std::uint32_t count, const std::uint8_t* source,
                                     std::uint32_t offset) {
  if (KeepsBlobs()) return FCursor.PutBlobLocal(fieldNo, record, tableDesc, count, source, offset);
  return PutBlobRequest(fieldNo, record, tableDesc, count, source, offset);
}

std::uint16_t TRemoteCursor::TruncateBlob(std::uint16_t fieldNo, std::uint8_t* record,
                                          bool tableDesc, std::uint32_t newSize) {
  if (KeepsBlobs()) return FCursor.TruncateBlobLocal(fieldNo, record, tableDesc, newSize);
  return TruncateBlobRequest(fieldNo, record, tableDesc, newSize);
}

std::uint16_t TRemoteCursor::ReplaceBlob(std::uint16_t fieldNo, std::uint8_t* record,
                                         bool tableDesc, std::vector<std::uint8_t> data) {
  if (KeepsBlobs()) return FCursor.ReplaceBlobLocal(fieldNo, record, tableDesc, std::move(data));
  // An older server has no single request for this in use here, so the BLOB is cut to nothing and
  // then written from offset 0. The first request also updates the record that the second one
  // sends. Empty data needs only the first.
  std::uint16_t code = TruncateBlobRequest(fieldNo, record, tableDesc, 0);
  if (code == 0 && !data.empty()) {
    if (data.size() > TDataCursor::kMaxBlobSize) return QUENTO_INVALIDBLOBOFFSET;
    code = PutBlobRequest(fieldNo, record, tableDesc, static_cast<std::uint32_t>(data.size()),
                          data.data(), 0);
  }
  return code;
}

std::uint16_t TRemoteCursor::GetBlobSize(std::uint16_t fieldNo, const std::uint8_t* record,
                                         bool tableDesc, std::uint32_t& size) {
  if (KeepsBlobs()) return FCursor.GetBlobSizeLocal(fieldNo, record, tableDesc, size);
  return GetBlobSizeRequest(fieldNo, record, tableDesc, size);
}

void TRemoteCursor::FreeAllBlobs(bool all, bool localOnly) {
  // An older server gets the request even with localOnly set, because the buffers exist only
  // there. Otherwise localOnly leaves out the request and frees just the cursor's buffers; without
  // it, both sides are freed, the server first.
  if (!localOnly || !KeepsBlobs()) {
    FreeAllBlobsRequest(all);
    if (!KeepsBlobs()) return;
  }
  FCursor.FreeAllBlobsLocal(all);
}

std::uint16_t TRemoteCursor::LoadBlobBuffer(TBlobBuffer& buffer, const TFieldDesc& desc,
                                            std::int32_t handle, const std::uint8_t* record) {
  (void)handle;
  const remote::TRemoteBlob blob = remote::OpenBlob(
      Client(), Handle(), FState.Position, buffer.FieldNo, Bytes(record, FCursor.FRecordSize),
      buffer.Mode, buffer.TableDesc, buffer.AutoFree);
  // On failure the buffer keeps the handle and contents it had.
  if (blob.Code != 0) return blob.Code;
  // The server returns the record with its own handle in the field. Only those four bytes are
  // taken, and the caller's record is not touched; ChangedBlobs and FreeBlobBuffer later put them
  // into the records they send.
  std::memcpy(&buffer.RemoteHandle, blob.Record.data() + desc.Offset + 1, 4);
  if (blob.Data) buffer.Take(std::vector<std::uint8_t>(blob.Data->begin(), blob.Data->end()));
  return 0;
}

std::uint16_t TRemoteCursor::FreeBlobBuffer(const TBlobBuffer& buffer, const TFieldDesc& desc,
                                            const std::uint8_t* record, bool serverFlag) {
  std::string sent = Bytes(record, FCursor.FRecordSize);
  // The caller's record holds the cursor's own buffer number in this field, which means nothing to
  // the server, so its handle is written into the copy that is sent. Of the reply only the code is
  // used.
  std::memcpy(sent.data() + desc.Offset + 1, &buffer.RemoteHandle, 4);
  return remote::FreeBlob(Client(), Handle(), buffer.FieldNo, sent, buffer.TableDesc, serverFlag)
      .Code;
}

std::uint16_t TRemoteCursor::OpenBlobRequest(std::uint16_t fieldNo, std::uint8_t* record,
                                             std::uint32_t& size, bool autoFree, bool tableDesc,
                                             std::uint8_t mode) {
  const remote::TRemoteBlob blob =
      remote::OpenBlob(Client(), Handle(), FState.Position, fieldNo,
                       Bytes(record, FCursor.FRecordSize), mode, tableDesc, autoFree);
  // The reply does not always carry a position; when it does, it counts even if opening the BLOB
  // failed.
  if (blob.Position) SetPosition(*blob.Position);
  if (blob.Code != 0) return blob.Code;
  // Has to come before the size is asked for: the record now holds the handle of the opened BLOB,
  // and the size request sends this record. The code returned in the end is that of the size
  // request.
  std::memcpy(record, blob.Record.data(), FCursor.FRecordSize);
  // The open reply of such a server carries no size: it is asked for.
  return GetBlobSizeRequest(fieldNo, record, tableDesc, size);
}

std::uint16_t TRemoteCursor::FreeBlobRequest(std::uint16_t fieldNo, std::uint8_t* record,
                                             bool tableDesc, bool serverFlag) {
  const remote::TRemoteBlobResult result = remote::FreeBlob(
      Client(), Handle(), fieldNo, Bytes(record, FCursor.FRecordSize), tableDesc, serverFlag);
  // The server may have altered the handle in the field, so its version of the record replaces the
  // caller's, and the next BLOB request sends what the server last gave. On failure the caller's
  // record stays as it was.
  if (result.Code == 0) std::memcpy(record, result.Record.data(), FCursor.FRecordSize);
  return result.Code;
}

std::uint16_t TRemoteCursor::GetBlobRequest(std::uint16_t fieldNo, const std::uint8_t* record,
                                            bool tableDesc, std::uint32_t& countRead,
                                            std::uint32_t count, std::uint8_t* destination,
                                            std::uint32_t offset) {
  const remote::TRemoteBlobData result = remote::GetBlob(
      Client(), Handle(), fieldNo, Bytes(record, FCursor.FRecordSize), offset, count, tableDesc);
  std::memcpy(destination, result.Data.data(), result.Data.size());
  // count is only what was asked for; countRead is what the reply really brought.
  countRead = static_cast<std::uint32_t>(result.Data.size());
  return result.Code;
}

std::uint16_t TRemoteCursor::PutBlobRequest(std::uint16_t fieldNo, std::uint8_t* record,
                                            bool tableDesc, std::uint32_t count,
                                            const std::uint8_t* source, std::uint32_t offset) {
  const remote::TRemoteBlobResult result =
      remote::PutBlob(Client(), Handle(), fieldNo, Bytes(record, FCursor.FRecordSize), offset,
                      Bytes(source, count), tableDesc);
  if (result.Code == 0) std::memcpy(record, result.Record.data(), FCursor.FRecordSize);
  return result.Code;
}

std::uint16_t TRemoteCursor::TruncateBlobRequest(std::uint16_t fieldNo, std::uint8_t* record,
                                                 bool tableDesc, std::uint32_t newSize) {
  const remote::TRemoteBlobResult result = remote::TruncateBlob(
      Client(), Handle(), fieldNo, Bytes(record, FCursor.FRecordSize), newSize, tableDesc);
  if (result.Code == 0) std::memcpy(record, result.Record.data(), FCursor.FRecordSize);
  return result.Code;
}

std::uint16_t TRemoteCursor::GetBlobSizeRequest(std::uint16_t fieldNo, const std::uint8_t* record,
                                                bool tableDesc, std::uint32_t& size) {
  const remote::TRemoteBlobSize result = remote::GetBlobSize(
      Client(), Handle(), fieldNo, Bytes(record, FCursor.FRecordSize), tableDesc);
  size = result.Size;
  return result.Code;
}

void TRemoteCursor::FreeAllBlobsRequest(bool all) {
  remote::FreeAllBlobs(Client(), Handle(), all);
}

// ---- Filters ----

TFilter& TRemoteCursor::AddFilter(void* callbackData, std::string_view text, TExpToken* tree,
                                  TFilterCallback callback, const TFilterOptions& given) {
  // A copy, because ownership of the tree and StoredLayout are settled below while the caller's
  // options stay as given.
  TFilterOptions options = given;
  TCursorFilters& filters = FCursor.Filters();
  // Checked before any request, so that the server does not end up with a filter that has no
  // counterpart here.
  if (filters.Count() >= kMaxFilters) FCursor.RaiseError(QUENTO_INTERNALLIMIT);
  // Owns the tree parsed from text until a filter takes it over. An error in the check, in a
  // request or in building the filter frees it on the way out.
  TTokenPtr parsed;
  if (!text.empty()) {
    parsed = FCursor.ParseFilterText(text);
    FCursor.CheckFilterExpression(*parsed);
    // Text takes precedence: a tree that was passed along with it is not used.
    tree = parsed.get();
    options.OwnsTree = true;
  }
  // A filter needs at least one of the two, an expression or a callback.
  if (tree == nullptr && !callback) {
    FCursor.RaiseError(QUENTO_INVALIDFILTER, {}, {}, "filter expression is invalid");
  }
  remote::TRemoteClient& client = Client();
  remote::TRemoteFilter added;
  // Built after the text has been parsed, so Owns is already true for a tree made here.
  const remote::TRemoteFilterOptions sent{.Owns = options.OwnsTree,
                                          .AfterOthers = options.AfterOthers,
                                          .CostBased = options.CostBased,
                                          .EstimateCounts = options.EstimateCounts};
  // Only a filter without any tree is registered as a callback filter. One that has both goes to
  // the server as an expression.
  if (tree == nullptr) {
    added.Number = remote::AddCallbackFilter(client, Handle(), sent);
  } else {
    std::vector<std::uint8_t> serialised;
    if (client.ServerVersion() >= 30400) {
      WriteExpression(tree, serialised);
    } else {
      // Folding rewrites the tree's links: an older server gets a copy.
      TTokenPtr folded = CopyExpression(tree);
      FoldFunctionArguments(*folded);
      WriteFoldedExpression(folded.get(), serialised);
    }
    added =
        remote::AddExprFilter(client, Handle(), Bytes(serialised.data(), serialised.size()), sent);
  }
  // A remote filter's columns are the result's own: StoredLayout is for local sessions.
  options.StoredLayout = false;
  // Made only after the server has accepted the filter, so a refused one leaves the cursor's list
  // unchanged.
  auto filter =
      std::make_unique<TFilter>(FCursor, tree, callbackData, std::move(callback), options);
  // The server's number for this filter, by which FilterRequest names it in drop, activate and
  // deactivate requests.
  filter->RemoteHandle = added.Number;
  filter->OptimizeLevel = added.OptimizeLevel;
  // The filter owns the parsed tree from here on through OwnsTree. Without the release, both would
  // free it. For a tree from the caller, parsed is empty and this does nothing.
  parsed.release();
  return filters.Insert(std::move(filter));
}

void TRemoteCursor::DropFilter(TFilter* filter) {
  FilterRequest(remote::REQUEST_DROPFILTER, filter);
}

void TRemoteCursor::ActivateFilter(TFilter* filter) {
  FilterRequest(remote::REQUEST_ACTIVATEFILTER, filter);
}

void TRemoteCursor::DeactivateFilter(TFilter* filter) {
  FilterRequest(remote::REQUEST_DEACTIVATEFILTER, filter);
}

// The shared way of dropping, activating and deactivating. A null filter means all filters of the
// cursor and is sent as number 0. The server is asked first and the local list follows, so a
// failed request leaves the two in agreement.
void TRemoteCursor::FilterRequest(std::uint16_t code, TFilter* filter) {
  TCursorFilters& filters = FCursor.Filters();
  // A filter that is not in this cursor's list is refused before anything is sent, since its
  // number may belong to another cursor's filter.
  if (filter != nullptr && !filters.Contains(filter)) FCursor.RaiseError(QUENTO_NOSUCHFILTER);
  const std::uint32_t number = filter != nullptr ? filter->RemoteHandle : 0;
  remote::TRemoteClient& client = Client();
  const std::uint32_t handle = Handle();
  switch (code) {
    case remote::REQUEST_DROPFILTER:
      SetPosition(remote::DropFilter(client, handle, FState.Position, number));
      if (filter != nullptr) {
        filters.Remove(filter);
      } else {
        FCursor.FFilterHooks->DropFilters(FCursor);
      }
      // After a drop there is no Active flag left to set, so the loop below is skipped.
      return;
    case remote::REQUEST_ACTIVATEFILTER:
      SetPosition(remote::ActivateFilter(client, handle, FState.Position, number));
      break;
    default:
      SetPosition(remote::DeactivateFilter(client, handle, FState.Position, number));
      break;
  }
  for (const auto& each : filters.List()) {
    // With a filter given, only that one is marked; with null, all of them are.
    if (filter != nullptr && each.get() != filter) continue;
    if (code == remote::REQUEST_ACTIVATEFILTER) {
      each->Active = true;
    } else {
      each->Active = false;
    }
  }
}

// ---- Keys ----

void TRemoteCursor::GetCurrentKey(std::uint8_t* key) const {
  // Answers from the last reply without a request. The caller's buffer needs room for the whole
  // key of the active index, whose size changes with the index.
  std::memcpy(key, FState.Position.Key.data(), FState.Position.Key.size());
}

// ---- Field descriptors and the table's properties ----

const std::string& TRemoteCursor::FieldDatabaseName() const {
  return FCursor.FDirectory.DatabaseName();
}

bool TRemoteCursor::FindFieldDescByNumber(std::uint16_t number, TFieldDesc& field) const {
  // Searches by the descriptor's own FieldNo and not by its place in the list. Without a match,
  // field stays untouched.
  for (const TFieldDesc& each : FCursor.FFieldDescs) {
    if (each.FieldNo != number) continue;
    field = each;
    return true;
  }
  return false;
}

std::uint16_t TRemoteCursor::GetBlobFieldCount() const {
  const std::vector<TFieldDesc>& descs = FCursor.FFieldDescs;
  return static_cast<std::uint16_t>(
      std::count_if(descs.begin(), descs.end(),
                    [](const TFieldDesc& desc) { return desc.FieldType == fldBlob; }));
}

std::string TRemoteCursor::GetDescription() {
  // The header is fetched once and kept, so the text and the flag that says how to read it come
  // from the same reply, and a closed table costs one request instead of two.
  const TDataHeader header = GetDataHeader();
  return HeaderText(header.Description, header.Encrypted != 0);
}

bool TRemoteCursor::IsEncrypted() {
  return GetDataHeader().Encrypted != 0;
}

std::string TRemoteCursor::GetTablePassword() {
  const TDataHeader header = GetDataHeader();
  // Without encryption the password field is not looked at, and the answer is an empty string.
  return header.Encrypted != 0 ? HeaderText(header.Password, true) : std::string();
}

std::int32_t TRemoteCursor::GetLastAutoInc() {
  // While the table is open, each reply with a position refreshes this counter. The short way
  // answers from it without copying the whole header as GetDataHeader does.
  if (FCursor.FOpen) return FState.Header.LastAutoInc;
  return GetDataHeader().LastAutoInc;
}

std::uint32_t TRemoteCursor::GetBlobBlockSize() {
  const std::uint32_t size = GetDataHeader().BlobBlockSize;
  // A header that gives no block size stands for 512: 0 answers 512, while 1024 stays 1024.
  return size == 0 ? 512 : size;
}

std::uint16_t TRemoteCursor::GetUserMajorVersion() {
  return GetDataHeader().UserMajorVersion;
}

std::uint16_t TRemoteCursor::GetUserMinorVersion() {
  return GetDataHeader().UserMinorVersion;
}

// ---- Tables ----

void TRemoteCursor::CreateTable(const TTableDefinition& definition, bool replaceExisting,
                                bool keepOpen) {
  remote::CreateTable(Client(), Handle(), FCursor.FTableName, FCursor.FInMemory, FCursor.FTemporary,
                      TableDef(definition), replaceExisting, Callbacks());
  // Creating does not open the table for this cursor; that takes the ordinary way through the
  // cursor's own Open, with an open request after the one above.
  if (keepOpen) FCursor.Open();
}

void TRemoteCursor::DeleteTable() {
  remote::DeleteTable(Client(), Handle(), FCursor.FTableName, FCursor.FInMemory);
}

void TRemoteCursor::RenameTable(std::string_view newName) {
  remote::RenameTable(Client(), Handle(), FCursor.FTableName, FCursor.FInMemory, newName);
}

void TRemoteCursor::EmptyTable() {
  // No position is sent, as none of the old records is left to stand on; the one in the reply
  // replaces it.
  SetPosition(remote::EmptyTable(Client(), Handle()));
}

TDataHeader TRemoteCursor::GetDataHeader() {
  // An open cursor answers from its own header, whose counters follow the replies. A closed one
  // asks the server at each call, and the request may call back for the password, so callers that
  // need several fields should keep the result.
  if (FCursor.FOpen) return FState.Header;
  const std::string bytes =
      remote::GetDataHeader(Client(), Handle(), FCursor.FTableName, FCursor.FInMemory, Callbacks());
  TDataHeader header{};
  std::memcpy(&header, bytes.data(), kDataHeaderSize);
  return header;
}

void TRemoteCursor::RestructureTable(TTableDefinition& definition, std::int32_t lastAutoInc,
                                     bool noBackup, std::uint8_t option1, std::uint8_t option2) {
  // Sends the complete new definition, not a list of differences. Nothing in the cursor is
  // refreshed here: its header, field descriptors and record size remain those of the last
  // opening.
  remote::RestructureTable(Client(), Handle(), FCursor.FTableName, FCursor.FInMemory,
                           TableDef(definition), static_cast<std::uint32_t>(lastAutoInc), noBackup,
                           option1, option2, Callbacks());
}

}  // namespace engine
