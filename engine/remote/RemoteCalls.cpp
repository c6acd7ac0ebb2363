// The client calls of the engine's remote branches: request and reply layouts.
#include "engine/remote/RemoteCalls.h"

#include <utility>

#include "engine/base/EngineError.h"
#include "engine/remote/RemoteRequests.h"

namespace engine::remote {

namespace {

// The day number of the server's last-write times is counted from 1899-12-30.
constexpr double kWriteTimeOffset = 693594.0;

// Starts each kind of request here: the connection check comes first, so nothing is written when
// it fails, then the code is set and the frame begun. The returned frame belongs to the client, so
// the caller adds its fields to it in wire order and then goes through Exchange.
TRequestFrame& Begin(TRemoteClient& client, std::uint16_t code) {
  client.CheckConnected();
  client.SetRequestCode(code);
  client.BeginRequest();
  return client.Request();
}

// The cursor number is the first field after the request code in every request built on this,
// ahead of any position.
TRequestFrame& BeginCursor(TRemoteClient& client, std::uint16_t code, std::uint32_t cursor) {
  TRequestFrame& request = Begin(client, code);
  request.AddInt32(cursor);
  return request;
}

// Sends what Begin and the caller have put into the client's frame. The reply's error is checked
// before the reader is handed out, so callers read only result fields. The reader is the client's
// own, not a copy: finish with it before the next request on the same client. The handler is
// needed only during this call, which is why callers may pass a temporary.
TReplyReader& Exchange(TRemoteClient& client, const TCallbackHandler& handler = {}) {
  client.EndRequest();
  client.SendRequest(handler);
  client.CheckReplyError();
  return client.Reply();
}

// Runs a request whose failure changes nothing for the caller (freeing server objects).
template <typename Build>
void ExchangeIgnoringErrors(TRemoteClient& client, Build build) {
  // The request is built inside the try block because Begin itself checks the connection: freeing
  // an object after the connection is gone must not raise either. Only engine errors are
  // swallowed; others, such as std::bad_alloc, still reach the caller.
  try {
    build();
    Exchange(client);
  } catch (const EQUENTOEngineError&) {
    // The server's object goes with its session; the local side is freed regardless.
  }
}

// For requests whose reply starts with a position. Requests that return a code, a flag or an index
// number ahead of it read those fields themselves and then call ReadPosition.
TRemotePosition ExchangeForPosition(TRemoteClient& client) {
  return ReadPosition(Exchange(client));
}

// Dropping, activating and deactivating a filter differ only in the request code. All three return
// a new position, which the caller has to take over in place of the one it sent.
TRemotePosition FilterRequest(TRemoteClient& client, std::uint16_t code, std::uint32_t cursor,
                              const TRemotePosition& position, std::uint32_t filter) {
  TRequestFrame& request = BeginCursor(client, code, cursor);
  WritePosition(request, position);
  request.AddInt32(filter);
  return ExchangeForPosition(client);
}

// Writes the table definition that CreateTable and RestructureTable embed between their own
// fields. The fields carry no tags, so their order and widths are the format: moving one shifts
// everything behind it, including what the two callers add afterwards.
void WriteTableDef(TRequestFrame& request, std::uint64_t serverVersion,
                   const TRemoteTableDef& def) {
  request.AddInt16(def.Language);
  request.AddInt16(def.Sort);
  request.AddInt16(def.UserMajorVersion);
  request.AddInt16(def.UserMinorVersion);
  request.AddBool(def.Encrypted);
  request.AddText(def.Password);
  request.AddText(def.Description);
  request.AddInt16(def.BlobBlockSize);
  request.AddInt16(static_cast<std::uint16_t>(def.FieldDescs.size()));
  for (const std::string& field : def.FieldDescs) request.AddText(field);
  // The count of secondary indexes: the descriptors sent are 0 (primary) to that count.
  const std::size_t secondaries = def.IndexDescs.empty() ? 0 : def.IndexDescs.size() - 1;
  // Three descriptors send the count 2 followed by three texts, the primary one first. The test
  // for an empty list above keeps size() - 1 from wrapping round, which would send 255 in this
  // byte.
  request.AddByte(static_cast<std::uint8_t>(secondaries));
  for (const std::string& index : def.IndexDescs) request.AddText(index);
  if (serverVersion >= 30400) {
    request.AddText(def.TextIndexDesc);
    WriteTextIndexParams(request, def.TextIndexParams);
  }
  // Comes last for every server version. Below 30400 the text index descriptor and parameters are
  // left out, and this flag follows the index descriptors directly.
  request.AddBool(def.DefaultPrimaryAllowed);
}

// The record bytes carry no length of their own, so recordSize has to be the exact size the server
// sends. Without a recordSize reading stops after the position and Record keeps its initial value.
// Code is passed on, not turned into an error.
TRemoteRecord ReadRecordReply(TReplyReader& reply, std::optional<std::size_t> recordSize) {
  TRemoteRecord result;
  result.Code = reply.ReadInt16();
  result.Position = ReadPosition(reply);
  if (recordSize) result.Record = std::string(reply.ReadFixed(*recordSize));
  return result;
}

// Shared by the steps to the next and the prior record. It returns a reader object by value, where
// Exchange returns a reference to the client's, and none of the reply's fields have been read yet.
TReplyReader RecordStep(TRemoteClient& client, std::uint16_t code, std::uint32_t cursor,
                        const TRemotePosition& position, std::uint32_t readAhead) {
  TRequestFrame& request = BeginCursor(client, code, cursor);
  WritePosition(request, position);
  request.AddInt32(readAhead);
  return Exchange(client);
}

// Attaches BLOB contents to an append or modify request. Servers below 31100 get nothing at all,
// not even a count of 0, so the request ends with the field before it.
void WriteBlobBuffers(TRemoteClient& client, TRequestFrame& request,
                      const std::vector<TRemoteBlobBuffer>& blobs) {
  if (client.ServerVersion() < 31100) return;
  request.AddInt32(static_cast<std::uint32_t>(blobs.size()));
  for (const TRemoteBlobBuffer& blob : blobs) {
    request.AddInt32(blob.Handle);
    if (client.ServerVersion() >= 32700) request.AddBool(blob.AutoFree);
    request.AddInt32(static_cast<std::uint32_t>(blob.Data.size()));
    // An empty buffer is sent as its handle and the size 0 with no text behind it. For other
    // buffers the size precedes the text as a field of its own, so a reader knows from it whether
    // a text follows.
    if (!blob.Data.empty()) request.AddText(blob.Data);
  }
}

// The reply returns the record at the length at which it was sent, without a length field, so
// callers pass the size of the record they wrote. Code is handed to the caller unchecked.
TRemoteBlobResult BlobCodeAndRecord(TRemoteClient& client, std::size_t recordSize) {
  TReplyReader& reply = Exchange(client);
  TRemoteBlobResult result;
  result.Code = reply.ReadInt16();
  result.Record = std::string(reply.ReadFixed(recordSize));
  return result;
}

// Writes two passes, all descriptors and then all values. With two parameters of which the second
// has a BLOB, the order is: count 2, descriptor 1, descriptor 2, value 1, value 2, BLOB 2.
void WriteParams(TRequestFrame& request, const std::vector<TRemoteParam>& params) {
  request.AddInt16(static_cast<std::uint16_t>(params.size()));
  for (const TRemoteParam& param : params) request.AddText(param.Descriptor);
  for (const TRemoteParam& param : params) {
    request.AddText(param.Value);
    // A BLOB that is present is sent even when it is empty; one that is absent leaves no trace in
    // the request. The other side can only learn from what was sent before whether to expect it.
    if (param.Blob) request.AddText(*param.Blob);
  }
}

}  // namespace

// Sends only the key and the two end flags. ReadPosition expects more than this, namely numbers
// and table counters ahead of the key, so the two are not mirror images and cannot be used to
// round-trip a position.
void WritePosition(TRequestFrame& request, const TRemotePosition& position) {
  request.AddText(position.Key);
  request.AddBool(position.AtBeginning);
  request.AddBool(position.AtEnd);
}

TRemoteTableCounters ReadTableCounters(TReplyReader& reply) {
  TRemoteTableCounters counters;
  counters.NextRecordNumber = reply.ReadInt32() + 1;
  counters.LastAutoInc = reply.ReadInt32();
  counters.LastWriteTime = reply.ReadDouble() - kWriteTimeOffset;
  counters.IndexRecordCount = reply.ReadInt32();
  return counters;
}

// The counters sit between the record count and the key, so each position read also brings fresh
// table counters. The casts to signed keep the bit pattern: 0xFFFFFFFF in the reply becomes -1.
TRemotePosition ReadPosition(TReplyReader& reply) {
  TRemotePosition position;
  position.SequenceNumber = static_cast<std::int32_t>(reply.ReadInt32());
  position.RecordId = static_cast<std::int32_t>(reply.ReadInt32());
  position.RecordCount = static_cast<std::int32_t>(reply.ReadInt32());
  position.Counters = ReadTableCounters(reply);
  position.Key = reply.ReadText();
  position.AtBeginning = reply.ReadBool();
  position.AtEnd = reply.ReadBool();
  return position;
}

// A missing stop word list is written as the count -1 and an empty list as 0, so the reader can
// tell the two apart. The space and include characters follow in both cases.
void WriteTextIndexParams(TRequestFrame& request, const TRemoteTextIndexParams& params) {
  if (params.StopWords) {
    request.AddInt32(static_cast<std::uint32_t>(params.StopWords->size()));
    for (const std::string& word : *params.StopWords) request.AddText(word);
  } else {
    request.AddInt32(static_cast<std::uint32_t>(-1));
  }
  request.AddText(params.SpaceChars);
  request.AddText(params.IncludeChars);
}

// Reads what WriteTextIndexParams writes. Any negative count leaves StopWords unset, while 0
// creates the list before the loop and leaves it empty, so a set of parameters survives being read
// and written again.
TRemoteTextIndexParams ReadTextIndexParams(TReplyReader& reply) {
  TRemoteTextIndexParams params;
  const auto count = static_cast<std::int32_t>(reply.ReadInt32());
  if (count >= 0) {
    params.StopWords.emplace();
    // Each word is at least its 4-byte length: a count beyond what the reply holds is refused
    // by the reads, never reserved for.
    for (std::int32_t i = 0; i < count; ++i) params.StopWords->push_back(reply.ReadText());
  }
  params.SpaceChars = reply.ReadText();
  params.IncludeChars = reply.ReadText();
  return params;
}

// ---- Session and directories ----

std::vector<std::string> GetTableNames(TRemoteClient& client, std::uint32_t directory) {
  // The directory number is the only field, so it is added straight to the frame that Begin
  // returns. The names are then collected one at a time without reserving for the count, since
  // that number comes from the reply.
  Begin(client, REQUEST_GETTABLENAMES).AddInt32(directory);
  TReplyReader& reply = Exchange(client);
  const std::uint32_t count = reply.ReadInt32();
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < count; ++i) names.push_back(reply.ReadText());
  return names;
}

// The number returned stands for the opened directory in later calls, such as GetTableNames,
// CreateCursor and finally CloseDataDir.
std::uint32_t OpenDataDir(TRemoteClient& client, std::string_view databaseName) {
  Begin(client, REQUEST_OPENDATADIR).AddText(databaseName);
  return Exchange(client).ReadInt32();
}

// Engine errors are dropped, including a failed connection check, so this can be called during
// cleanup whatever state the connection is in. The caller gets no sign of whether the server took
// the request.
void CloseDataDir(TRemoteClient& client, std::uint32_t directory) {
  ExchangeIgnoringErrors(client, [&] { Begin(client, REQUEST_CLOSEDATADIR).AddInt32(directory); });
}

// Nothing is read from the reply, but the exchange is still needed: it sends the request and
// checks the reply for an error. The other calls here without a result work the same way.
void AddPassword(TRemoteClient& client, std::string_view password) {
  Begin(client, REQUEST_ADDPASSWORD).AddText(password);
  Exchange(client);
}

void RemovePassword(TRemoteClient& client, std::string_view password) {
  Begin(client, REQUEST_DELPASSWORD).AddText(password);
  Exchange(client);
}

void RemoveAllPasswords(TRemoteClient& client) {
  Begin(client, REQUEST_DELALLPASSWORDS);
  Exchange(client);
}

void StartTransaction(TRemoteClient& client, std::uint32_t directory) {
  Begin(client, REQUEST_STARTTXN).AddInt32(directory);
  Exchange(client);
}

void Commit(TRemoteClient& client, std::uint32_t directory, bool end, bool flush) {
  TRequestFrame& request = Begin(client, REQUEST_COMMITTXN);
  request.AddInt32(directory);
  request.AddBool(end);
  request.AddBool(flush);
  Exchange(client);
}

void Rollback(TRemoteClient& client, std::uint32_t directory) {
  Begin(client, REQUEST_ROLLBACKTXN).AddInt32(directory);
  Exchange(client);
}

bool TableExists(TRemoteClient& client, std::uint32_t directory, std::string_view name,
                 bool inMemory) {
  TRequestFrame& request = Begin(client, REQUEST_TABLEEXISTS);
  request.AddInt32(directory);
  request.AddText(name);
  request.AddBool(inMemory);
  return Exchange(client).ReadBool();
}

// ---- Cursors ----

TCallbackHandler CursorCallbackHandler(const TCursorCallbacks& callbacks) {
  // Answers the server's callbacks while a cursor request is under way. The handler holds a
  // reference to the callbacks, so they must outlive it; the calls here satisfy this by using it
  // within a single Exchange. It returns true when it has written an answer and false when the
  // kind gets none.
  return [&callbacks](TReplyReader& reply, TRequestFrame& answer) {
    const std::uint32_t kind = reply.ReadInt32();
    switch (kind) {
      case 0:
        // Without a Password callback the answer is false, so the server is still answered and not
        // left waiting.
        answer.AddBool(callbacks.Password && callbacks.Password());
        return true;
      case 1: {
        // Both fields are read before the callback is looked at, in wire order. The record is a
        // view, so Filter must not keep it beyond the call. Without a Filter callback the answer
        // is false.
        const std::string_view record = reply.ReadReplyParam();
        const std::uint32_t value = reply.ReadInt32();
        answer.AddBool(callbacks.Filter && callbacks.Filter(record, value));
        return true;
      }
      case 8: {
        const std::uint8_t reason = reply.ReadByte();
        const std::string text = reply.ReadText();
        // The two flags start with the values the server sent. The callback changes them in place
        // and its own result is not used; without a callback the server's values go back as they
        // came.
        bool goOn = reply.ReadBool();
        bool dontAsk = reply.ReadBool();
        if (callbacks.DataLoss) callbacks.DataLoss(reason, text, goOn, dontAsk);
        answer.AddBool(goOn);
        answer.AddBool(dontAsk);
        return true;
      }
      case 2:
      case 3:
      case 4:
      case 5:
      case 6:
      case 7:
      case 9:
      case 10:
      case 15:
      case 16:
        // The callback gets the reader itself, placed just after the kind, and has to read the
        // fields of that kind on its own. No answer is written for these kinds.
        if (callbacks.Notice) callbacks.Notice(kind, reply);
        return false;
      // A kind not listed here is left unanswered, and its fields stay unread.
      default:
        return false;
    }
  };
}

// The number returned is what BeginCursor puts at the head of the later requests for this cursor,
// until FreeCursor gives it back.
std::uint32_t CreateCursor(TRemoteClient& client, std::uint32_t directory) {
  Begin(client, REQUEST_CREATECURSOR).AddInt32(directory);
  return Exchange(client).ReadInt32();
}

void FreeCursor(TRemoteClient& client, std::uint32_t cursor) {
  ExchangeIgnoringErrors(client, [&] { BeginCursor(client, REQUEST_FREECURSOR, cursor); });
}

// The reply is returned unread, for ReadTableState to take apart. It is the client's own reader,
// so this must happen before another request goes out on the client. The callbacks are used only
// until this call returns.
TReplyReader& OpenCursor(TRemoteClient& client, std::uint32_t cursor, std::string_view table,
                         bool exclusive, bool readOnly, bool inMemory,
                         const TCursorCallbacks& callbacks) {
  TRequestFrame& request = BeginCursor(client, REQUEST_OPENCURSOR, cursor);
  request.AddText(table);
  request.AddBool(exclusive);
  request.AddBool(readOnly);
  request.AddBool(inMemory);
  return Exchange(client, CursorCallbackHandler(callbacks));
}

// Takes the reply of an opened cursor apart. None of the fields read here gives the number of
// fields in the table, so the caller must supply it, and must supply the version of the server
// that sent the reply.
TRemoteTableState ReadTableState(TReplyReader& reply, std::uint64_t serverVersion,
                                 std::uint16_t fieldCount) {
  TRemoteTableState state;
  if (serverVersion >= 30800) {
    state.ReadOnly = reply.ReadBool();
    state.ReadOnlyMedia = reply.ReadBool();
    // A table on read-only media counts as read-only even if its own flag is false: false and true
    // in the reply give ReadOnly true. Servers below 30800 send neither flag, and both then keep
    // their initial values.
    state.ReadOnly = state.ReadOnly || state.ReadOnlyMedia;
  }
  state.DataHeader = std::string(reply.ReadFixed(127));
  // Each descriptor takes exactly 768 bytes with no length ahead of it. Three fields take 2304
  // bytes between the 127-byte header and the index change count, so a wrong fieldCount misplaces
  // everything read after them.
  for (std::uint16_t i = 0; i < fieldCount; ++i) {
    state.FieldDescs.emplace_back(reply.ReadFixed(768));
  }
  state.IndexChangeCount = reply.ReadInt32();
  state.BlobHeader = std::string(reply.ReadFixed(512));
  return state;
}

void CloseCursor(TRemoteClient& client, std::uint32_t cursor) {
  ExchangeIgnoringErrors(client, [&] { BeginCursor(client, REQUEST_CLOSECURSOR, cursor); });
}

// The reply holds only the new cursor's number. The position sent is that of the source cursor and
// stays as it is; the new cursor has to be freed separately.
std::uint32_t CloneCursor(TRemoteClient& client, std::uint32_t cursor,
                          const TRemotePosition& position) {
  WritePosition(BeginCursor(client, REQUEST_CLONECURSOR, cursor), position);
  return Exchange(client).ReadInt32();
}

// Shows the pattern of most navigation calls: the caller's position goes out, is left unchanged
// here, and the returned one takes its place. Going on with the old one would send a stale key and
// flags in the next request.
TRemotePosition Refresh(TRemoteClient& client, std::uint32_t cursor,
                        const TRemotePosition& position) {
  WritePosition(BeginCursor(client, REQUEST_REFRESH, cursor), position);
  return ExchangeForPosition(client);
}

// Both cursors send number and position, the moved one first, but only one position comes back.
// The code precedes it and is left to the caller to check.
TRemoteResult SetToCursor(TRemoteClient& client, std::uint32_t cursor,
                          const TRemotePosition& position, std::uint32_t other,
                          const TRemotePosition& otherPosition) {
  TRequestFrame& request = BeginCursor(client, REQUEST_SETTOCURSOR, cursor);
  WritePosition(request, position);
  request.AddInt32(other);
  WritePosition(request, otherPosition);
  TReplyReader& reply = Exchange(client);
  TRemoteResult result;
  result.Code = reply.ReadInt16();
  result.Position = ReadPosition(reply);
  return result;
}

void SetSuppressAutoInc(TRemoteClient& client, std::uint32_t cursor, bool flag) {
  // A setting only: no position is sent or returned, so the caller's position remains in use.
  BeginCursor(client, REQUEST_SUPPRESSAUTOINC, cursor).AddBool(flag);
  Exchange(client);
}

// ---- Keys, indexes and navigation ----

TRemoteFound Find(TRemoteClient& client, std::uint32_t cursor, const TRemotePosition& position,
                  std::string_view key, std::uint32_t fieldCount, bool nearest,
                  std::uint8_t partialLength, std::optional<std::size_t> recordSize) {
  TRequestFrame& request = BeginCursor(client, REQUEST_FIND, cursor);
  WritePosition(request, position);
  request.AddText(key);
  request.AddInt32(fieldCount);
  request.AddBool(nearest);
  request.AddByte(partialLength);
  // Tells the server whether to append the record to its reply. It must agree with the read at the
  // end, since the record carries no length: sending true without reading it, or the reverse,
  // would put the two sides out of step.
  request.AddBool(recordSize.has_value());
  TReplyReader& reply = Exchange(client);
  TRemoteFound found;
  found.Found = reply.ReadBool();
  // The position is read whether or not the key was found, and so is the record when it was asked
  // for. Callers must look at Found before using the record.
  found.Position = ReadPosition(reply);
  if (recordSize) found.Record = std::string(reply.ReadFixed(*recordSize));
  return found;
}

// Both ends of the range are sent in every request, each as a key text followed by the number of
// fields it covers. The counts are separate arguments because the key text does not show where its
// fields end.
TRemotePosition SetRange(TRemoteClient& client, std::uint32_t cursor,
                         const TRemotePosition& position, std::string_view startKey,
                         std::uint32_t startFieldCount, std::string_view endKey,
                         std::uint32_t endFieldCount) {
  TRequestFrame& request = BeginCursor(client, REQUEST_SETRANGE, cursor);
  WritePosition(request, position);
  request.AddText(startKey);
  request.AddInt32(startFieldCount);
  request.AddText(endKey);
  request.AddInt32(endFieldCount);
  return ExchangeForPosition(client);
}

TRemotePosition ResetRange(TRemoteClient& client, std::uint32_t cursor,
                           const TRemotePosition& position) {
  WritePosition(BeginCursor(client, REQUEST_RESETRANGE, cursor), position);
  return ExchangeForPosition(client);
}

// The index number comes ahead of the position in the reply. The caller should take over both
// together, because the returned position belongs to the index that is now active.
TRemoteIndexPosition SetIndexName(TRemoteClient& client, std::uint32_t cursor,
                                  const TRemotePosition& position, std::string_view name) {
  TRequestFrame& request = BeginCursor(client, REQUEST_SETINDEXNAME, cursor);
  WritePosition(request, position);
  request.AddText(name);
  TReplyReader& reply = Exchange(client);
  TRemoteIndexPosition result;
  result.ActiveIndex = reply.ReadByte();
  result.Position = ReadPosition(reply);
  return result;
}

TRemotePosition AddIndex(TRemoteClient& client, std::uint32_t cursor,
                         const TRemotePosition& position, std::string_view descriptor, bool flag) {
  TRequestFrame& request = BeginCursor(client, REQUEST_ADDSECONDARYINDEX, cursor);
  WritePosition(request, position);
  request.AddText(descriptor);
  request.AddBool(flag);
  return ExchangeForPosition(client);
}

// The reply of AddIndex holds a position alone; here it opens with the active index, as it does in
// SetIndexName, and the caller has to take over that number too.
TRemoteIndexPosition DeleteIndex(TRemoteClient& client, std::uint32_t cursor,
                                 const TRemotePosition& position, std::string_view name,
                                 bool flag) {
  TRequestFrame& request = BeginCursor(client, REQUEST_DELETEINDEX, cursor);
  WritePosition(request, position);
  request.AddText(name);
  request.AddBool(flag);
  TReplyReader& reply = Exchange(client);
  TRemoteIndexPosition result;
  result.ActiveIndex = reply.ReadByte();
  result.Position = ReadPosition(reply);
  return result;
}

TRemotePosition SetToBegin(TRemoteClient& client, std::uint32_t cursor,
                           const TRemotePosition& position) {
  WritePosition(BeginCursor(client, REQUEST_SETTOBEGIN, cursor), position);
  return ExchangeForPosition(client);
}

TRemotePosition SetToEnd(TRemoteClient& client, std::uint32_t cursor,
                         const TRemotePosition& position) {
  WritePosition(BeginCursor(client, REQUEST_SETTOEND, cursor), position);
  return ExchangeForPosition(client);
}

// The number is sent as its 32-bit pattern, so a negative one arrives as a large unsigned value:
// -1 becomes 0xFFFFFFFF. No range is checked on this side.
TRemotePosition SetToRecNo(TRemoteClient& client, std::uint32_t cursor,
                           const TRemotePosition& position, std::int32_t number) {
  TRequestFrame& request = BeginCursor(client, REQUEST_SETTORECNO, cursor);
  WritePosition(request, position);
  request.AddInt32(static_cast<std::uint32_t>(number));
  return ExchangeForPosition(client);
}

// No position is sent, as the bookmark takes its place. A bookmark that is not found is reported
// by Found and not by an error, and a position is read from the reply in that case as well.
TRemoteBookmark SetToBookmark(TRemoteClient& client, std::uint32_t cursor,
                              std::string_view bookmark, bool nearest, bool holdsAccess) {
  TRequestFrame& request = BeginCursor(client, REQUEST_SETTOBOOKMARK, cursor);
  request.AddText(bookmark);
  request.AddBool(nearest);
  request.AddBool(holdsAccess);
  TReplyReader& reply = Exchange(client);
  TRemoteBookmark result;
  result.Found = reply.ReadBool();
  result.Position = ReadPosition(reply);
  return result;
}

// The record number is sent in addition to the position, so it need not be the record the cursor
// stands on. The reply brings no new position and the caller keeps its own.
void WriteUnlockRecord(TRemoteClient& client, std::uint32_t cursor, const TRemotePosition& position,
                       std::int32_t record) {
  TRequestFrame& request = BeginCursor(client, REQUEST_WRITEUNLOCKRECORD, cursor);
  WritePosition(request, position);
  request.AddInt32(static_cast<std::uint32_t>(record));
  Exchange(client);
}

// ---- Tables ----

void CreateTable(TRemoteClient& client, std::uint32_t cursor, std::string_view table, bool inMemory,
                 bool temporary, const TRemoteTableDef& def, bool replaceExisting,
                 const TCursorCallbacks& callbacks) {
  TRequestFrame& request = BeginCursor(client, REQUEST_CREATETABLE, cursor);
  request.AddText(table);
  request.AddBool(inMemory);
  request.AddBool(temporary);
  // The definition's length depends on the server version, so the version passed must be that of
  // the connected server. The replace flag follows the definition directly, and a mismatch would
  // make the server read it from the wrong place.
  WriteTableDef(request, client.ServerVersion(), def);
  request.AddBool(replaceExisting);
  Exchange(client, CursorCallbackHandler(callbacks));
}

// The layout is close to that of CreateTable but not the same: there is no temporary flag before
// the definition, and the auto-increment value and options follow it where CreateTable has its
// replace flag. The last two options are bytes, not flags.
void RestructureTable(TRemoteClient& client, std::uint32_t cursor, std::string_view table,
                      bool inMemory, const TRemoteTableDef& def, std::uint32_t lastAutoInc,
                      bool noBackup, std::uint8_t option1, std::uint8_t option2,
                      const TCursorCallbacks& callbacks) {
  TRequestFrame& request = BeginCursor(client, REQUEST_RESTRUCTURETABLE, cursor);
  request.AddText(table);
  request.AddBool(inMemory);
  WriteTableDef(request, client.ServerVersion(), def);
  request.AddInt32(lastAutoInc);
  request.AddBool(noBackup);
  request.AddByte(option1);
  request.AddByte(option2);
  Exchange(client, CursorCallbackHandler(callbacks));
}

void DeleteTable(TRemoteClient& client, std::uint32_t cursor, std::string_view table,
                 bool inMemory) {
  TRequestFrame& request = BeginCursor(client, REQUEST_DELETETABLE, cursor);
  request.AddText(table);
  request.AddBool(inMemory);
  Exchange(client);
}

// The table is named by its text and the inMemory flag together, in addition to the cursor. The
// new name comes after the flag, so the two texts are not neighbours in the request.
void RenameTable(TRemoteClient& client, std::uint32_t cursor, std::string_view table, bool inMemory,
                 std::string_view newName) {
  TRequestFrame& request = BeginCursor(client, REQUEST_RENAMETABLE, cursor);
  request.AddText(table);
  request.AddBool(inMemory);
  request.AddText(newName);
  Exchange(client);
}

// The cursor's position is not sent, only received: the old one has no bearing once the records
// are gone, and the caller must replace it with the result.
TRemotePosition EmptyTable(TRemoteClient& client, std::uint32_t cursor) {
  BeginCursor(client, REQUEST_EMPTYTABLE, cursor);
  return ExchangeForPosition(client);
}

// Returns the same 127-byte block that ReadTableState reads as DataHeader, here for a table given
// by name. The callbacks are passed because the server may ask questions while it handles the
// request.
std::string GetDataHeader(TRemoteClient& client, std::uint32_t cursor, std::string_view table,
                          bool inMemory, const TCursorCallbacks& callbacks) {
  TRequestFrame& request = BeginCursor(client, REQUEST_GETDATAHEADER, cursor);
  request.AddText(table);
  request.AddBool(inMemory);
  return std::string(Exchange(client, CursorCallbackHandler(callbacks)).ReadFixed(127));
}

// ---- Filters and text-index parameters ----

std::uint32_t AddCallbackFilter(TRemoteClient& client, std::uint32_t cursor,
                                const TRemoteFilterOptions& options) {
  TRequestFrame& request = BeginCursor(client, REQUEST_ADDCALLBACKFILTER, cursor);
  // Owns is not part of this request and has no effect here; only AddExprFilter sends it. The
  // number returned is the one to pass to ActivateFilter, DeactivateFilter and DropFilter.
  request.AddBool(options.AfterOthers);
  request.AddBool(options.CostBased);
  if (client.ServerVersion() >= 31100) request.AddBool(options.EstimateCounts);
  return Exchange(client).ReadInt32();
}

// The size of the tree goes ahead of it as a separate field, although the text is sent whole as
// well. Servers below 31100 are not sent EstimateCounts, so the option is silently without effect
// there.
TRemoteFilter AddExprFilter(TRemoteClient& client, std::uint32_t cursor, std::string_view tree,
                            const TRemoteFilterOptions& options) {
  TRequestFrame& request = BeginCursor(client, REQUEST_ADDEXPRFILTER, cursor);
  request.AddInt32(static_cast<std::uint32_t>(tree.size()));
  request.AddText(tree);
  request.AddBool(options.Owns);
  request.AddBool(options.AfterOthers);
  request.AddBool(options.CostBased);
  if (client.ServerVersion() >= 31100) request.AddBool(options.EstimateCounts);
  TReplyReader& reply = Exchange(client);
  TRemoteFilter filter;
  filter.Number = reply.ReadInt32();
  filter.OptimizeLevel = reply.ReadByte();
  return filter;
}

TRemotePosition DropFilter(TRemoteClient& client, std::uint32_t cursor,
                           const TRemotePosition& position, std::uint32_t filter) {
  return FilterRequest(client, REQUEST_DROPFILTER, cursor, position, filter);
}

TRemotePosition ActivateFilter(TRemoteClient& client, std::uint32_t cursor,
                               const TRemotePosition& position, std::uint32_t filter) {
  return FilterRequest(client, REQUEST_ACTIVATEFILTER, cursor, position, filter);
}

TRemotePosition DeactivateFilter(TRemoteClient& client, std::uint32_t cursor,
                                 const TRemotePosition& position, std::uint32_t filter) {
  return FilterRequest(client, REQUEST_DEACTIVATEFILTER, cursor, position, filter);
}

TRemoteTextIndexParams GetTextIndexParams(TRemoteClient& client, std::uint32_t cursor) {
  BeginCursor(client, REQUEST_TEXTINDEXPARAMS, cursor);
  return ReadTextIndexParams(Exchange(client));
}

// ---- Records ----

TRemoteRecord GetCurrentRecord(TRemoteClient& client, std::uint32_t cursor,
                               const TRemotePosition& position, std::string_view data, bool lock,
                               std::optional<std::size_t> recordSize) {
  // With lock set, the request is marked as changing after it has been begun and before it is
  // sent, so the mark applies to this request. The order matters: a mark set after the exchange
  // would come too late.
  TRequestFrame& request = BeginCursor(client, REQUEST_GETCURRECORD, cursor);
  WritePosition(request, position);
  request.AddText(data);
  request.AddBool(lock);
  // Taking the lock twice could refuse the cursor its own record.
  if (lock) client.MarkRequestChanging();
  return ReadRecordReply(Exchange(client), recordSize);
}

TRemoteRecord CloneCurrentRecord(TRemoteClient& client, std::uint32_t cursor,
                                 const TRemotePosition& position,
                                 std::optional<std::size_t> recordSize) {
  WritePosition(BeginCursor(client, REQUEST_CLONECURRECORD, cursor), position);
  return ReadRecordReply(Exchange(client), recordSize);
}

// The reply is handed back unread, with whatever records the server put in it for readAhead.
// ReadBufferedRecord takes them out one after another, each with its own code and position.
TReplyReader GetNextRecord(TRemoteClient& client, std::uint32_t cursor,
                           const TRemotePosition& position, std::uint32_t readAhead) {
  return RecordStep(client, REQUEST_GETNEXTRECORD, cursor, position, readAhead);
}

TReplyReader GetPriorRecord(TRemoteClient& client, std::uint32_t cursor,
                            const TRemotePosition& position, std::uint32_t readAhead) {
  return RecordStep(client, REQUEST_GETPRIORRECORD, cursor, position, readAhead);
}

TRemoteRecord ReadBufferedRecord(TReplyReader& block, std::size_t recordSize) {
  TRemoteRecord result;
  result.Code = block.ReadInt16();
  result.Position = ReadPosition(block);
  if (result.Code == 0) {
    result.Record = std::string(block.ReadFixed(recordSize));
  } else {
    // An entry with another code than 0 holds a parameter in the record's place. It is read and
    // dropped to move the reader past it; otherwise the next entry would be read from the middle
    // of this one. Record keeps its initial value.
    block.ReadReplyParam();
  }
  return result;
}

// The records come back as one run of bytes, so the record at index i starts at i times
// recordSize: 3 records of 200 bytes give 600 bytes. One code and one position cover the whole
// block, and the caller has to check the code.
TRemoteRecordBlock ReadRecordBlock(TRemoteClient& client, std::uint32_t cursor,
                                   const TRemotePosition& position, std::uint32_t count,
                                   std::size_t recordSize) {
  TRequestFrame& request = BeginCursor(client, REQUEST_READRECORDBLOCK, cursor);
  WritePosition(request, position);
  request.AddInt32(count);
  TReplyReader& reply = Exchange(client);
  TRemoteRecordBlock block;
  block.Code = reply.ReadInt16();
  block.Position = ReadPosition(reply);
  block.Count = reply.ReadInt32();
  // Checked before any record bytes are read, since a caller sizes its work by the count it asked
  // for. Fewer records are accepted, so with 100 asked for, 40 pass and 101 raise an error. Count,
  // not the number asked for, tells how many are there.
  if (block.Count > count) {
    RaiseEngineError(QUENTO_UNCOMPRESS, client.GetServerName(), {}, {}, {}, {}, {},
                     "more records than asked for");
  }
  block.Records = std::string(reply.ReadFixed(std::size_t{block.Count} * recordSize));
  return block;
}

// The BLOB buffers form the tail of the request, after the reposition flag. For a server below
// 31100 they are left out without notice, and the caller must have stored their contents some
// other way, as with PutBlob.
TRemotePosition AppendRecord(TRemoteClient& client, std::uint32_t cursor,
                             const TRemotePosition& position, std::string_view data,
                             bool reposition, const std::vector<TRemoteBlobBuffer>& blobs) {
  TRequestFrame& request = BeginCursor(client, REQUEST_APPENDRECORD, cursor);
  WritePosition(request, position);
  request.AddText(data);
  request.AddBool(reposition);
  WriteBlobBuffers(client, request, blobs);
  return ExchangeForPosition(client);
}

// Differs from AppendRecord by the unlock flag, which goes ahead of reposition. Both are plain
// booleans, so exchanging them would compile and change what the server does.
TRemotePosition ModifyRecord(TRemoteClient& client, std::uint32_t cursor,
                             const TRemotePosition& position, std::string_view data, bool unlock,
                             bool reposition, const std::vector<TRemoteBlobBuffer>& blobs) {
  TRequestFrame& request = BeginCursor(client, REQUEST_MODIFYRECORD, cursor);
  WritePosition(request, position);
  request.AddText(data);
  request.AddBool(unlock);
  request.AddBool(reposition);
  WriteBlobBuffers(client, request, blobs);
  return ExchangeForPosition(client);
}

TRemotePosition DeleteRecord(TRemoteClient& client, std::uint32_t cursor,
                             const TRemotePosition& position, std::string_view data,
                             bool reposition) {
  TRequestFrame& request = BeginCursor(client, REQUEST_DELETERECORD, cursor);
  WritePosition(request, position);
  request.AddText(data);
  request.AddBool(reposition);
  return ExchangeForPosition(client);
}

// False means that the server is older than 30900 and was sent nothing, so any cancelling is up to
// the caller. True means that the server took the request; its failure raises an error and does
// not give false.
bool CancelRecord(TRemoteClient& client, std::uint32_t cursor) {
  if (client.ServerVersion() < 30900) return false;
  BeginCursor(client, REQUEST_CANCELRECORD, cursor);
  Exchange(client);
  return true;
}

// The five flags are sent in a fixed order with nothing to name them, so a new option cannot be
// put between them without changing the format.
void FlushBuffers(TRemoteClient& client, std::uint32_t cursor, const TFlushOptions& options) {
  TRequestFrame& request = BeginCursor(client, REQUEST_FLUSHBUFFERS, cursor);
  request.AddBool(options.Force);
  request.AddBool(options.Trim);
  request.AddBool(options.Data);
  request.AddBool(options.Index);
  request.AddBool(options.Blob);
  Exchange(client);
}

// ---- BLOBs ----

TRemoteBlob OpenBlob(TRemoteClient& client, std::uint32_t cursor, const TRemotePosition& position,
                     std::uint16_t field, std::string_view record, std::uint8_t mode,
                     bool tableDescriptor, bool autoFree) {
  // From 31100 on the cursor's position plays no part here: it is neither sent nor returned, and
  // the reply may bring the BLOB's contents. Older servers get the position and return a new one.
  // The flag has to steer both the request and the reading of its reply.
  const bool keptOnClient = client.ServerVersion() >= 31100;
  TRequestFrame& request = BeginCursor(client, REQUEST_OPENBLOB, cursor);
  if (!keptOnClient) WritePosition(request, position);
  request.AddInt16(field);
  request.AddText(record);
  request.AddByte(mode);
  request.AddBool(tableDescriptor);
  request.AddBool(autoFree);
  TReplyReader& reply = Exchange(client);
  TRemoteBlob blob;
  blob.Code = reply.ReadInt16();
  // The record comes back at the size at which it was sent, with no length field, whatever Code
  // says.
  blob.Record = std::string(reply.ReadFixed(record.size()));
  if (!keptOnClient) {
    blob.Position = ReadPosition(reply);
  } else if (reply.GetReplyDataLeft() > 0) {
    // Reached only if bytes are left, because the reply may end after the record; reading a size
    // then would run past its end. A size of 0 still assigns an empty Data.
    const std::uint32_t size = reply.ReadInt32();
    blob.Data = std::string(reply.ReadFixed(size));
  }
  return blob;
}

TRemoteBlobResult FreeBlob(TRemoteClient& client, std::uint32_t cursor, std::uint16_t field,
                           std::string_view record, bool tableDescriptor, bool serverFlag) {
  TRequestFrame& request = BeginCursor(client, REQUEST_FREEBLOB, cursor);
  request.AddInt16(field);
  request.AddText(record);
  request.AddBool(tableDescriptor);
  request.AddBool(serverFlag);
  // Servers from 31100 on return only a code, so Record stays at its initial value and the caller
  // must keep using its own copy. Older ones return the record too, and the caller has that one to
  // take over.
  if (client.ServerVersion() < 31100) return BlobCodeAndRecord(client, record.size());
  TRemoteBlobResult result;
  result.Code = Exchange(client).ReadInt16();
  return result;
}

TRemoteBlobData GetBlob(TRemoteClient& client, std::uint32_t cursor, std::uint16_t field,
                        std::string_view record, std::uint32_t offset, std::uint32_t count,
                        bool tableDescriptor) {
  TRequestFrame& request = BeginCursor(client, REQUEST_GETBLOB, cursor);
  request.AddInt16(field);
  request.AddText(record);
  request.AddInt32(offset);
  request.AddInt32(count);
  request.AddBool(tableDescriptor);
  TReplyReader& reply = Exchange(client);
  TRemoteBlobData result;
  result.Code = reply.ReadInt16();
  const std::uint32_t read = reply.ReadInt32();
  // Fewer bytes than asked for are accepted: 4096 asked and 1000 returned give 1000 bytes of Data,
  // so callers advance by the size of Data and not by count. More than count is refused before the
  // bytes are read.
  if (read > count) {
    RaiseEngineError(QUENTO_UNCOMPRESS, client.GetServerName(), {}, {}, {}, {}, {},
                     "more BLOB bytes than asked for");
  }
  result.Data = std::string(reply.ReadFixed(read));
  return result;
}

// The record travels both ways, because the call returns it together with the code. The caller
// should go on with the returned Record and not the one it passed in. The size of the data is sent
// ahead of the data itself.
TRemoteBlobResult PutBlob(TRemoteClient& client, std::uint32_t cursor, std::uint16_t field,
                          std::string_view record, std::uint32_t offset, std::string_view data,
                          bool tableDescriptor) {
  TRequestFrame& request = BeginCursor(client, REQUEST_PUTBLOB, cursor);
  request.AddInt16(field);
  request.AddText(record);
  request.AddInt32(offset);
  request.AddInt32(static_cast<std::uint32_t>(data.size()));
  request.AddText(data);
  request.AddBool(tableDescriptor);
  return BlobCodeAndRecord(client, record.size());
}

// Returns the record as PutBlob does, with the same duty to take it over. The new size is sent
// unchecked, without comparing it with the present one.
TRemoteBlobResult TruncateBlob(TRemoteClient& client, std::uint32_t cursor, std::uint16_t field,
                               std::string_view record, std::uint32_t newSize,
                               bool tableDescriptor) {
  TRequestFrame& request = BeginCursor(client, REQUEST_TRUNCATEBLOB, cursor);
  request.AddInt16(field);
  request.AddText(record);
  request.AddInt32(newSize);
  request.AddBool(tableDescriptor);
  return BlobCodeAndRecord(client, record.size());
}

// Only a code and a size come back: the record is sent but not returned, so the caller's copy
// remains the current one. Size is read whatever the code is, so check the code first.
TRemoteBlobSize GetBlobSize(TRemoteClient& client, std::uint32_t cursor, std::uint16_t field,
                            std::string_view record, bool tableDescriptor) {
  TRequestFrame& request = BeginCursor(client, REQUEST_GETBLOBSIZE, cursor);
  request.AddInt16(field);
  request.AddText(record);
  request.AddBool(tableDescriptor);
  TReplyReader& reply = Exchange(client);
  TRemoteBlobSize result;
  result.Code = reply.ReadInt16();
  result.Size = reply.ReadInt32();
  return result;
}

// Errors reach the caller here, other than in CloseCursor and FreeCursor, so a cleanup path has to
// allow for an exception.
void FreeAllBlobs(TRemoteClient& client, std::uint32_t cursor, bool all) {
  BeginCursor(client, REQUEST_FREEALLBLOBS, cursor).AddBool(all);
  Exchange(client);
}

// ---- SQL statements ----

TCallbackHandler StatementCallbackHandler(TRemoteClient& client,
                                          const TStatementCallbacks& callbacks) {
  // The handler refers to both the client and the callbacks, which must outlive it; it needs the
  // client to ask for the server version. The return value has the same meaning as in
  // CursorCallbackHandler.
  return [&client, &callbacks](TReplyReader& reply, TRequestFrame& answer) {
    // The kind is a 16-bit number here but a 32-bit one in the cursor callbacks, so the two
    // handlers cannot stand in for each other.
    switch (reply.ReadInt16()) {
      case 11:
        answer.AddBool(callbacks.Password && callbacks.Password());
        return true;
      case 12: {
        const std::uint16_t percent = reply.ReadInt16();
        bool goOn = reply.ReadBool();
        // The callback's result replaces the flag the server sent; without a callback that flag
        // goes back unchanged. The DataLoss callback of cursors instead changes its flags in
        // place.
        if (callbacks.Progress) goOn = callbacks.Progress(percent, goOn);
        answer.AddBool(goOn);
        return true;
      }
      case 13: {
        const std::uint8_t kind = reply.ReadByte();
        const bool live = reply.ReadBool();
        const bool owned = reply.ReadBool();
        std::optional<bool> selectAll;
        // Servers below 30600 do not send this flag, so it must not be read from them. The
        // optional then stays empty, which lets the callback tell a flag that was not sent from
        // one that is false.
        if (client.ServerVersion() >= 30600) selectAll = reply.ReadBool();
        if (callbacks.Prepared) callbacks.Prepared(kind, live, owned, selectAll);
        return false;
      }
      case 14: {
        const std::uint32_t value = reply.ReadInt32();
        if (callbacks.Notice) callbacks.Notice(value);
        return false;
      }
      default:
        return false;
    }
  };
}

// The number returned is the first field of the later requests for this statement. It belongs to
// statements alone and is not a cursor number, which is why these calls use Begin and not
// BeginCursor.
std::uint32_t CreateStatement(TRemoteClient& client, std::uint32_t directory) {
  Begin(client, REQUEST_CREATESTMT).AddInt32(directory);
  return Exchange(client).ReadInt32();
}

TRemotePrepared PrepareStatement(TRemoteClient& client, std::uint32_t statement,
                                 std::string_view sql, bool requestLive, std::uint32_t maxRowCount,
                                 const TStatementCallbacks& callbacks) {
  TRequestFrame& request = Begin(client, REQUEST_PREPARESTMT);
  request.AddInt32(statement);
  request.AddInt32(static_cast<std::uint32_t>(sql.size()));
  request.AddText(sql);
  request.AddBool(requestLive);
  request.AddInt32(maxRowCount);
  TReplyReader& reply = Exchange(client, StatementCallbackHandler(client, callbacks));
  TRemotePrepared prepared;
  prepared.StatementKind = reply.ReadByte();
  prepared.ResultIsLive = reply.ReadBool();
  prepared.ResultOwnedBySource = reply.ReadBool();
  // The last two fields exist only from their versions on and must be read in this order. A server
  // at 30700 sends SelectAll but no ParamCount, which then keeps its initial value.
  if (client.ServerVersion() >= 30600) prepared.SelectAll = reply.ReadBool();
  if (client.ServerVersion() >= 32800) prepared.ParamCount = reply.ReadInt32();
  return prepared;
}

// Sends the parameters apart from the execution. Servers below 30900 get them in no other way, so
// for those this call has to come before ExecuteStatement.
void SetStatementParams(TRemoteClient& client, std::uint32_t statement,
                        const std::vector<TRemoteParam>& params) {
  TRequestFrame& request = Begin(client, REQUEST_SETSTMTPARAMS);
  request.AddInt32(statement);
  WriteParams(request, params);
  Exchange(client);
}

TRemoteExecuted ExecuteStatement(TRemoteClient& client, std::uint32_t statement,
                                 const std::vector<TRemoteParam>& params, bool progressWanted,
                                 const TStatementCallbacks& callbacks) {
  TRequestFrame& request = Begin(client, REQUEST_EXECUTESTMT);
  request.AddInt32(statement);
  // Below 30900 the params argument is not sent at all, and the statement runs with what
  // SetStatementParams has passed earlier. From 30900 on the parameters go along here, ahead of
  // the progress flag, and save that exchange.
  if (client.ServerVersion() >= 30900) WriteParams(request, params);
  request.AddBool(progressWanted);
  TReplyReader& reply = Exchange(client, StatementCallbackHandler(client, callbacks));
  TRemoteExecuted executed;
  executed.ExecutionTime = reply.ReadDouble();
  executed.RowsAffected = reply.ReadInt32();
  return executed;
}

// Engine errors are dropped as in the other calls that free server objects, so the caller can
// forget the statement number afterwards in either case.
void FreeStatement(TRemoteClient& client, std::uint32_t statement) {
  ExchangeIgnoringErrors(client, [&] { Begin(client, REQUEST_FREESTMT).AddInt32(statement); });
}

}  // namespace engine::remote
