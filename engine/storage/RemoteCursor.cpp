// The remote branches of the table cursor: for a cursor of a remote session each operation
// sends one request through the session's remote client (engine/remote/RemoteCalls.h) and
// takes what the reply carries into the cursor's TCursorRemoteState.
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

namespace engine {

namespace {

// The state of a table that the open remote cursors of one directory share.
struct TRemoteTableEntry {
  int OpenCount = 0;
  int OrdinaryCount = 0;
  bool ReadOnly = false;
  bool ReadOnlyMedia = false;
  TDataHeader Header{};
  std::vector<TFieldDesc> FieldDescs;
};

using TRemoteTableKey = std::tuple<const TDataDirectory*, std::string, bool>;

std::map<TRemoteTableKey, TRemoteTableEntry>& RemoteTables() {
  static std::map<TRemoteTableKey, TRemoteTableEntry> tables;
  return tables;
}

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
  if (version >= 30600) return !ordinary || entry.OrdinaryCount == 0;
  if (version >= 30500) return entry.OpenCount == 0;
  return true;
}

void ReadOpenTableState(remote::TReplyReader& reply, std::uint64_t version,
                        TRemoteTableEntry& entry) {
  if (version >= 30800) {
    entry.ReadOnly = reply.ReadBool();
    entry.ReadOnlyMedia = reply.ReadBool();
    entry.ReadOnly = entry.ReadOnly || entry.ReadOnlyMedia;
  }
  const std::string_view header = reply.ReadFixed(kDataHeaderSize);
  std::memcpy(&entry.Header, header.data(), kDataHeaderSize);
  if (entry.Header.FieldCount > kMaxFieldCount) {
    RaiseEngineError(QUENTO_UNCOMPRESS, {}, {}, {}, {}, {}, {}, "field count out of range");
  }
  entry.FieldDescs.assign(entry.Header.FieldCount, TFieldDesc{});
  for (TFieldDesc& desc : entry.FieldDescs) {
    std::memcpy(&desc, reply.ReadFixed(sizeof(TFieldDesc)).data(), sizeof(TFieldDesc));
  }
  reply.ReadInt32();                 // the index file's change counter
  reply.ReadFixed(kBlobHeaderSize);  // the BLOB file header: the server keeps the BLOBs
}

std::string Bytes(const void* data, std::size_t size) {
  return std::string(static_cast<const char*>(data), size);
}

// The first four bytes of a BLOB field's value: a stored first block, 0, or a handle.
std::int32_t BlobHandleOf(const TFieldDesc& desc, const std::uint8_t* record) {
  std::int32_t handle;
  std::memcpy(&handle, record + desc.Offset + 1, 4);
  return handle;
}

bool HasBlobFields(const std::vector<TFieldDesc>& descs) {
  for (const TFieldDesc& desc : descs) {
    if (desc.FieldType == fldBlob) return true;
  }
  return false;
}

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

remote::TRemoteClient& TDataCursor::RemoteClient() const {
  return FDirectory.Session().RemoteClient();
}

std::uint32_t TDataCursor::RemoteHandle() {
  if (FRemote.Handle == 0) FRemote.Handle = remote::CreateCursor(RemoteClient(), FDirectory.Handle);
  return FRemote.Handle;
}

void TDataCursor::SetRemotePosition(const remote::TRemotePosition& position) {
  FRemote.Position = position;
  FRemote.Header.NextRecordNo = static_cast<std::int32_t>(position.Counters.NextRecordNumber);
  FRemote.Header.LastAutoInc = static_cast<std::int32_t>(position.Counters.LastAutoInc);
  FSequenceNo = position.SequenceNumber;
  FRecordId = position.RecordId;
  FAtBeginning = position.AtBeginning;
  FAtEnd = position.AtEnd;
}

remote::TCursorCallbacks TDataCursor::RemoteCallbacks() {
  remote::TCursorCallbacks callbacks;
  callbacks.Password = [this] { return AskPassword(); };
  callbacks.Filter = [this](std::string_view record, std::uint32_t value) {
    for (const auto& filter : Filters().List()) {
      if (!filter->IsCallback) continue;
      // The server sends a whole record; anything shorter is refused as a broken reply.
      if (record.size() < FRecordSize) RaiseError(QUENTO_UNCOMPRESS);
      return filter->Callback(filter->CallbackData, *this,
                              reinterpret_cast<const std::uint8_t*>(record.data()),
                              static_cast<std::int32_t>(value));
    }
    return true;
  };
  callbacks.DataLoss = [this](std::uint8_t reason, const std::string& text, bool& goOn,
                              bool& dontAsk) {
    if (FDataLossCallback) FDataLossCallback(*this, reason, text, goOn, dontAsk);
  };
  return callbacks;
}

// ---- Life cycle ----

void TDataCursor::RemoteOpen(bool serverCursorOpen) {
  remote::TRemoteClient& client = RemoteClient();
  const std::uint64_t version = client.ServerVersion();
  TRemoteTableEntry& entry = RemoteTables()[TableKey(*this)];
  const remote::TCursorCallbacks callbacks = RemoteCallbacks();
  {
    // An entry this open made goes again when it fails.
    TUndoOnFailure forget([&] {
      if (entry.OpenCount == 0) RemoteTables().erase(TableKey(*this));
    });
    if (!serverCursorOpen) {
      remote::TReplyReader& reply = remote::OpenCursor(client, RemoteHandle(), FTableName,
                                                       FExclusive, FReadOnly, FInMemory, callbacks);
      if (OpenReplyHasTableState(version, IsOrdinary(*this), entry)) {
        ReadOpenTableState(reply, version, entry);
      }
      SetRemotePosition(remote::ReadPosition(reply));
      FActiveIndex = reply.ReadByte();
    }
  }
  ++entry.OpenCount;
  if (IsOrdinary(*this)) ++entry.OrdinaryCount;
  FOpen = true;
  if (entry.ReadOnly) FReadOnly = true;
  FTableReadOnly = entry.ReadOnlyMedia;
  if (FTableReadOnly) FReadOnly = true;
  FRemote.Header = entry.Header;
  FLanguageId = entry.Header.LanguageId;
  FSortId = entry.Header.SortId;
  MapLocaleChars(FLanguageId, FSortId, FLocaleMap.data());
  FRecordSize = entry.Header.RecordSize;
  FFieldDescs = entry.FieldDescs;
  LoadFieldDescs();
  FCurrentRecord.assign(FRecordSize, 0);
  FRecordSetMode = false;
  FRangeActive = false;
}

void TDataCursor::RemoteClose() {
  if (!FQueryResult) remote::CloseCursor(RemoteClient(), RemoteHandle());
  // The server's cursor took its record lock and BLOB buffers with it.
  FLockedRecord = 0;
  FBlobHooks->FreeAllBlobs(*this, true);
  Filters();
  FFilterHooks->DropFilters(*this);
  FRecordSetMode = false;
  FRangeActive = false;
  FCurrentRecord.clear();
  FSequenceNo = 0;
  FRecordId = 0;
  FAtBeginning = false;
  FAtEnd = false;
  FRemote.Position = remote::TRemotePosition();
  const auto key = TableKey(*this);
  auto found = RemoteTables().find(key);
  if (found == RemoteTables().end()) return;
  --found->second.OpenCount;
  if (IsOrdinary(*this)) --found->second.OrdinaryCount;
  if (found->second.OpenCount <= 0) RemoteTables().erase(found);
}

std::unique_ptr<TDataCursor> TDataCursor::RemoteClone() {
  std::unique_ptr<TDataCursor> clone = NewClone();
  clone->FRemote.Handle = remote::CloneCursor(RemoteClient(), RemoteHandle(), FRemote.Position);
  // The server cursor is open on this cursor's position and index: the clone starts from them.
  clone->RemoteOpen(true);
  clone->SetRemotePosition(FRemote.Position);
  clone->FActiveIndex = FActiveIndex;
  return clone;
}

void TDataCursor::RemoteRefresh() {
  SetRemotePosition(remote::Refresh(RemoteClient(), RemoteHandle(), FRemote.Position));
}

std::uint16_t TDataCursor::RemoteSetToCursor(TDataCursor& other) {
  const remote::TRemoteResult result =
      remote::SetToCursor(RemoteClient(), RemoteHandle(), FRemote.Position, other.RemoteHandle(),
                          other.FRemote.Position);
  SetRemotePosition(result.Position);
  return result.Code;
}

// ---- Index, keys and positioning ----

void TDataCursor::RemoteSetIndexName(std::string_view name) {
  const remote::TRemoteIndexPosition result =
      remote::SetIndexName(RemoteClient(), RemoteHandle(), FRemote.Position, name);
  FActiveIndex = result.ActiveIndex;
  SetRemotePosition(result.Position);
}

std::string TDataCursor::RemoteKey(bool keysAreKeys, const std::uint8_t* data) const {
  // The active index's key size is the length of the position key the server reports; a
  // record buffer would need the index's key fields, which the server keeps.
  if (!keysAreKeys) RaiseError(QUENTO_REMOTECONNECT, {}, {}, "keys are built by the server");
  return Bytes(data, FRemote.Position.Key.size());
}

bool TDataCursor::RemoteFind(bool keysAreKeys, const std::uint8_t* data, std::int32_t fieldCount,
                             bool nearest, std::uint8_t partialLength, std::uint8_t* record) {
  if (data == nullptr) return false;
  std::optional<std::size_t> recordSize;
  if (record != nullptr) recordSize = FRecordSize;
  const remote::TRemoteFound found =
      remote::Find(RemoteClient(), RemoteHandle(), FRemote.Position, RemoteKey(keysAreKeys, data),
                   static_cast<std::uint32_t>(fieldCount), nearest, partialLength, recordSize);
  SetRemotePosition(found.Position);
  if (record != nullptr) std::memcpy(record, found.Record.data(), FRecordSize);
  return found.Found;
}

void TDataCursor::RemoteSetRange(bool keysAreKeys, const std::uint8_t* startData,
                                 std::int32_t startFieldCount, const std::uint8_t* endData,
                                 std::int32_t endFieldCount) {
  const std::size_t keySize = FRemote.Position.Key.size();
  const std::string startKey =
      startData != nullptr ? RemoteKey(keysAreKeys, startData) : std::string(keySize, '\0');
  const std::string endKey =
      endData != nullptr ? RemoteKey(keysAreKeys, endData) : std::string(keySize, '\0');
  SetRemotePosition(remote::SetRange(RemoteClient(), RemoteHandle(), FRemote.Position, startKey,
                                     static_cast<std::uint32_t>(startFieldCount), endKey,
                                     static_cast<std::uint32_t>(endFieldCount)));
  FRangeActive = true;
}

bool TDataCursor::RemoteSetToBookmark(const std::uint8_t* bookmark, bool nearest,
                                      bool callerHoldsAccess) {
  const remote::TRemoteBookmark result = remote::SetToBookmark(
      RemoteClient(), RemoteHandle(), Bytes(bookmark, FRemote.Position.Key.size()), nearest,
      callerHoldsAccess);
  SetRemotePosition(result.Position);
  return result.Found;
}

// ---- Records ----

std::uint16_t TDataCursor::RemoteGetCurrentRecord(std::uint8_t* data, bool lock) {
  std::optional<std::size_t> recordSize;
  std::string sent(FRecordSize, '\0');
  if (data != nullptr) {
    recordSize = FRecordSize;
    sent = Bytes(data, FRecordSize);
  }
  const remote::TRemoteRecord result = remote::GetCurrentRecord(
      RemoteClient(), RemoteHandle(), FRemote.Position, sent, lock, recordSize);
  SetRemotePosition(result.Position);
  if (data != nullptr) std::memcpy(data, result.Record.data(), FRecordSize);
  if (result.Code == 0 && lock && FDirectory.Session().LockProtocol() == lpPessimistic) {
    LockRecord(FRecordId);
  }
  return result.Code;
}

std::uint16_t TDataCursor::RemoteCloneCurrentRecord(std::uint8_t* data) {
  std::optional<std::size_t> recordSize;
  if (data != nullptr) recordSize = FRecordSize;
  const remote::TRemoteRecord result =
      remote::CloneCurrentRecord(RemoteClient(), RemoteHandle(), FRemote.Position, recordSize);
  SetRemotePosition(result.Position);
  if (data == nullptr) return result.Code;
  std::memcpy(data, result.Record.data(), FRecordSize);
  if (result.Code != 0 || !RemoteKeepsBlobs()) return result.Code;
  // The copy is a new record: each of its BLOBs comes over whole and goes back with the append
  // as a BLOB of its own.
  for (std::size_t i = 0; i < FFieldDescs.size(); ++i) {
    const TFieldDesc& desc = FFieldDescs[i];
    if (desc.FieldType != fldBlob || data[desc.Offset] == 0) continue;
    const auto fieldNo = static_cast<std::uint16_t>(i + 1);
    std::uint32_t size = 0;
    const std::uint16_t code = OpenBlob(fieldNo, data, size, true, false, 2);
    if (code != 0) RaiseError(code, GetShortString(desc.FieldName));
    Blobs().Find(NegateInt(BlobHandleOf(desc, data)))->Changed = true;
  }
  return 0;
}

std::uint16_t TDataCursor::RemoteStepRecord(std::uint8_t* data, bool forward) {
  remote::TRemoteClient& client = RemoteClient();
  remote::TReplyReader block =
      forward ? remote::GetNextRecord(client, RemoteHandle(), FRemote.Position, 1)
              : remote::GetPriorRecord(client, RemoteHandle(), FRemote.Position, 1);
  const remote::TRemoteRecord result = remote::ReadBufferedRecord(block, FRecordSize);
  SetRemotePosition(result.Position);
  if (result.Code == 0) {
    std::memcpy(FCurrentRecord.data(), result.Record.data(), FRecordSize);
    if (data != nullptr) std::memcpy(data, result.Record.data(), FRecordSize);
  }
  return result.Code;
}

std::uint16_t TDataCursor::RemoteReadRecordBlock(std::int32_t& count, std::uint8_t* buffer) {
  const std::int32_t wanted = std::max(count, 0);
  count = 0;
  if (wanted == 0) return 0;
  const remote::TRemoteRecordBlock block =
      remote::ReadRecordBlock(RemoteClient(), RemoteHandle(), FRemote.Position,
                              static_cast<std::uint32_t>(wanted), FRecordSize);
  SetRemotePosition(block.Position);
  count = static_cast<std::int32_t>(block.Count);
  std::memcpy(buffer, block.Records.data(), block.Records.size());
  if (count > 0) {
    std::memcpy(FCurrentRecord.data(), block.Records.data() + block.Records.size() - FRecordSize,
                FRecordSize);
  }
  // The slot of the record that stopped the block is zeroed, as a local read leaves it.
  if (block.Code != 0 && count < wanted) {
    std::memset(buffer + static_cast<std::size_t>(count) * FRecordSize, 0, FRecordSize);
  }
  return block.Code;
}

std::vector<remote::TRemoteBlobBuffer> TDataCursor::RemoteChangedBlobs(std::string& sent) {
  std::vector<remote::TRemoteBlobBuffer> changed;
  if (!RemoteKeepsBlobs()) return changed;
  auto* record = reinterpret_cast<std::uint8_t*>(sent.data());
  for (const TFieldDesc& desc : FFieldDescs) {
    if (desc.FieldType != fldBlob) continue;
    const std::int32_t handle = BlobHandleOf(desc, record);
    if (handle >= 0) continue;
    const TBlobBuffer* buffer = Blobs().Find(NegateInt(handle));
    if (buffer == nullptr) RaiseError(QUENTO_INVALIDBLOBHANDLE, GetShortString(desc.FieldName));
    std::memcpy(record + desc.Offset + 1, &buffer->RemoteHandle, 4);
    if (!buffer->Changed) continue;
    const std::vector<std::uint8_t>& contents = buffer->GetData();
    changed.push_back(
        {buffer->RemoteHandle, buffer->AutoFree, std::string(contents.begin(), contents.end())});
  }
  return changed;
}

void TDataCursor::RemoteAppendRecord(std::uint8_t* data, bool reposition) {
  std::string sent = Bytes(data, FRecordSize);
  const std::vector<remote::TRemoteBlobBuffer> blobs = RemoteChangedBlobs(sent);
  SetRemotePosition(remote::AppendRecord(RemoteClient(), RemoteHandle(), FRemote.Position, sent,
                                         reposition, blobs));
  // The server saved the BLOBs with the record and freed its buffers.
  if (HasBlobFields(FFieldDescs)) FreeAllBlobs(false, true);
}

void TDataCursor::RemoteModifyRecord(std::uint8_t* data, bool unlock, bool reposition) {
  std::string sent = Bytes(data, FRecordSize);
  const std::vector<remote::TRemoteBlobBuffer> blobs = RemoteChangedBlobs(sent);
  SetRemotePosition(remote::ModifyRecord(RemoteClient(), RemoteHandle(), FRemote.Position, sent,
                                         unlock, reposition, blobs));
  if (HasBlobFields(FFieldDescs)) FreeAllBlobs(false, true);
  if (unlock && FDirectory.Session().LockProtocol() == lpPessimistic) UnlockRecord(0, true);
}

void TDataCursor::RemoteDeleteRecord(const std::uint8_t* data, bool reposition) {
  const std::string sent =
      data != nullptr ? Bytes(data, FRecordSize) : std::string(FRecordSize, '\0');
  const bool ownLock = FLockedRecord != 0 && FLockedRecord == FRecordId;
  SetRemotePosition(
      remote::DeleteRecord(RemoteClient(), RemoteHandle(), FRemote.Position, sent, reposition));
  if (RemoteKeepsBlobs() && HasBlobFields(FFieldDescs)) FBlobHooks->FreeAllBlobs(*this, true);
  if (ownLock) UnlockRecord(0, true);
}

// ---- Index definitions and text-index parameters ----

void TDataCursor::RemoteAddIndex(const TIndexDesc& desc) {
  SetRemotePosition(remote::AddIndex(RemoteClient(), RemoteHandle(), FRemote.Position,
                                     Bytes(&desc, sizeof desc), false));
}

void TDataCursor::RemoteDeleteIndex(std::string_view name, bool compact) {
  const remote::TRemoteIndexPosition result =
      remote::DeleteIndex(RemoteClient(), RemoteHandle(), FRemote.Position, name, compact);
  FActiveIndex = result.ActiveIndex;
  SetRemotePosition(result.Position);
}

void TDataCursor::RemoteLoadTextIndexParams() {
  // An older server has no such request: the parameters stay as they are.
  if (RemoteClient().ServerVersion() < 30400) return;
  const remote::TRemoteTextIndexParams params =
      remote::GetTextIndexParams(RemoteClient(), RemoteHandle());
  FStopWords.SetLanguage(FLanguageId, FSortId);
  FStopWords.Clear();
  if (params.StopWords) {
    for (const std::string& word : *params.StopWords) FStopWords.Add(word);
  }
  FSpaceChars = StringToCharSet(params.SpaceChars);
  FIncludeChars = StringToCharSet(params.IncludeChars);
  FParamsChanged = false;
}

// ---- BLOBs ----

bool TDataCursor::RemoteKeepsBlobs() const {
  return RemoteClient().ServerVersion() >= 31100;
}

std::uint16_t TDataCursor::RemoteLoadBlob(TBlobBuffer& buffer, std::uint16_t fieldNo,
                                          const std::uint8_t* record, bool tableDesc) {
  const remote::TRemoteBlob blob =
      remote::OpenBlob(RemoteClient(), RemoteHandle(), FRemote.Position, fieldNo,
                       Bytes(record, FRecordSize), buffer.Mode, tableDesc, buffer.AutoFree);
  if (blob.Code != 0) return blob.Code;
  const TFieldDesc& desc = *BlobFieldDesc(fieldNo, tableDesc);
  std::memcpy(&buffer.RemoteHandle, blob.Record.data() + desc.Offset + 1, 4);
  if (blob.Data) buffer.Take(std::vector<std::uint8_t>(blob.Data->begin(), blob.Data->end()));
  return 0;
}

std::uint16_t TDataCursor::RemoteFreeBlob(const TBlobBuffer& buffer, const TFieldDesc& desc,
                                          const std::uint8_t* record, bool serverFlag) {
  std::string sent = Bytes(record, FRecordSize);
  std::memcpy(sent.data() + desc.Offset + 1, &buffer.RemoteHandle, 4);
  return remote::FreeBlob(RemoteClient(), RemoteHandle(), buffer.FieldNo, sent, buffer.TableDesc,
                          serverFlag)
      .Code;
}

std::uint16_t TDataCursor::RemoteOpenBlobRequest(std::uint16_t fieldNo, std::uint8_t* record,
                                                 std::uint32_t& size, bool autoFree, bool tableDesc,
                                                 std::uint8_t mode) {
  const remote::TRemoteBlob blob =
      remote::OpenBlob(RemoteClient(), RemoteHandle(), FRemote.Position, fieldNo,
                       Bytes(record, FRecordSize), mode, tableDesc, autoFree);
  if (blob.Position) SetRemotePosition(*blob.Position);
  if (blob.Code != 0) return blob.Code;
  std::memcpy(record, blob.Record.data(), FRecordSize);
  // The open reply of such a server carries no size: it is asked for.
  return RemoteGetBlobSizeRequest(fieldNo, record, tableDesc, size);
}

std::uint16_t TDataCursor::RemoteFreeBlobRequest(std::uint16_t fieldNo, std::uint8_t* record,
                                                 bool tableDesc, bool serverFlag) {
  const remote::TRemoteBlobResult result = remote::FreeBlob(
      RemoteClient(), RemoteHandle(), fieldNo, Bytes(record, FRecordSize), tableDesc, serverFlag);
  if (result.Code == 0) std::memcpy(record, result.Record.data(), FRecordSize);
  return result.Code;
}

std::uint16_t TDataCursor::RemoteGetBlobRequest(std::uint16_t fieldNo, const std::uint8_t* record,
                                                bool tableDesc, std::uint32_t& countRead,
                                                std::uint32_t count, std::uint8_t* destination,
                                                std::uint32_t offset) {
  const remote::TRemoteBlobData result =
      remote::GetBlob(RemoteClient(), RemoteHandle(), fieldNo, Bytes(record, FRecordSize), offset,
                      count, tableDesc);
  std::memcpy(destination, result.Data.data(), result.Data.size());
  countRead = static_cast<std::uint32_t>(result.Data.size());
  return result.Code;
}

std::uint16_t TDataCursor::RemotePutBlobRequest(std::uint16_t fieldNo, std::uint8_t* record,
                                                bool tableDesc, std::uint32_t count,
                                                const std::uint8_t* source, std::uint32_t offset) {
  const remote::TRemoteBlobResult result =
      remote::PutBlob(RemoteClient(), RemoteHandle(), fieldNo, Bytes(record, FRecordSize), offset,
                      Bytes(source, count), tableDesc);
  if (result.Code == 0) std::memcpy(record, result.Record.data(), FRecordSize);
  return result.Code;
}

std::uint16_t TDataCursor::RemoteTruncateBlobRequest(std::uint16_t fieldNo, std::uint8_t* record,
                                                     bool tableDesc, std::uint32_t newSize) {
  const remote::TRemoteBlobResult result = remote::TruncateBlob(
      RemoteClient(), RemoteHandle(), fieldNo, Bytes(record, FRecordSize), newSize, tableDesc);
  if (result.Code == 0) std::memcpy(record, result.Record.data(), FRecordSize);
  return result.Code;
}

std::uint16_t TDataCursor::RemoteGetBlobSizeRequest(std::uint16_t fieldNo,
                                                    const std::uint8_t* record, bool tableDesc,
                                                    std::uint32_t& size) {
  const remote::TRemoteBlobSize result = remote::GetBlobSize(
      RemoteClient(), RemoteHandle(), fieldNo, Bytes(record, FRecordSize), tableDesc);
  size = result.Size;
  return result.Code;
}

// ---- Filters ----

TFilter& TDataCursor::RemoteAddFilter(void* callbackData, std::string_view text, TExpToken* tree,
                                      TFilterCallback callback, TFilterOptions options) {
  TCursorFilters& filters = Filters();
  if (filters.Count() >= kMaxFilters) RaiseError(QUENTO_INTERNALLIMIT);
  TTokenPtr parsed;
  if (!text.empty()) {
    parsed = ParseFilterText(text);
    CheckFilterExpression(*parsed);
    tree = parsed.get();
    options.OwnsTree = true;
  }
  if (tree == nullptr && !callback) {
    RaiseError(QUENTO_INVALIDFILTER, {}, {}, "filter expression is invalid");
  }
  remote::TRemoteClient& client = RemoteClient();
  remote::TRemoteFilter added;
  const remote::TRemoteFilterOptions sent{.Owns = options.OwnsTree,
                                          .AfterOthers = options.AfterOthers,
                                          .CostBased = options.CostBased,
                                          .EstimateCounts = options.EstimateCounts};
  if (tree == nullptr) {
    added.Number = remote::AddCallbackFilter(client, RemoteHandle(), sent);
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
    added = remote::AddExprFilter(client, RemoteHandle(),
                                  Bytes(serialised.data(), serialised.size()), sent);
  }
  // A remote filter's columns are the result's own: StoredLayout is for local sessions.
  options.StoredLayout = false;
  auto filter = std::make_unique<TFilter>(*this, tree, callbackData, std::move(callback), options);
  filter->RemoteHandle = added.Number;
  filter->OptimizeLevel = added.OptimizeLevel;
  parsed.release();
  return filters.Insert(std::move(filter));
}

void TDataCursor::RemoteFilterRequest(std::uint16_t code, TFilter* filter) {
  TCursorFilters& filters = Filters();
  if (filter != nullptr && !filters.Contains(filter)) RaiseError(QUENTO_NOSUCHFILTER);
  const std::uint32_t number = filter != nullptr ? filter->RemoteHandle : 0;
  remote::TRemoteClient& client = RemoteClient();
  const std::uint32_t handle = RemoteHandle();
  switch (code) {
    case remote::REQUEST_DROPFILTER:
      SetRemotePosition(remote::DropFilter(client, handle, FRemote.Position, number));
      if (filter != nullptr) {
        filters.Remove(filter);
      } else {
        FFilterHooks->DropFilters(*this);
      }
      return;
    case remote::REQUEST_ACTIVATEFILTER:
      SetRemotePosition(remote::ActivateFilter(client, handle, FRemote.Position, number));
      break;
    default:
      SetRemotePosition(remote::DeactivateFilter(client, handle, FRemote.Position, number));
      break;
  }
  for (const auto& each : filters.List()) {
    if (filter != nullptr && each.get() != filter) continue;
    if (code == remote::REQUEST_ACTIVATEFILTER) {
      each->Active = true;
    } else {
      each->Active = false;
    }
  }
}

// ---- Tables ----

void TDataCursor::RemoteCreateTable(const TTableDefinition& definition, bool replaceExisting) {
  remote::CreateTable(RemoteClient(), RemoteHandle(), FTableName, FInMemory, FTemporary,
                      TableDef(definition), replaceExisting, RemoteCallbacks());
}

TDataHeader TDataCursor::RemoteGetDataHeader() {
  if (FOpen) return FRemote.Header;
  const std::string bytes = remote::GetDataHeader(RemoteClient(), RemoteHandle(), FTableName,
                                                  FInMemory, RemoteCallbacks());
  TDataHeader header{};
  std::memcpy(&header, bytes.data(), kDataHeaderSize);
  return header;
}

void TDataCursor::RemoteRestructureTable(const TTableDefinition& definition,
                                         std::int32_t lastAutoInc, bool noBackup,
                                         std::uint8_t option1, std::uint8_t option2) {
  remote::RestructureTable(RemoteClient(), RemoteHandle(), FTableName, FInMemory,
                           TableDef(definition), static_cast<std::uint32_t>(lastAutoInc), noBackup,
                           option1, option2, RemoteCallbacks());
}

}  // namespace engine
