// The local backend of the table cursor (LocalCursor.h): each operation is its layer's local path.
#include "engine/storage/LocalCursor.h"

#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"

namespace engine {

// The cursor calls its backend, and the backend calls back into the same cursor, but on the member
// with the Local suffix. The suffix matters: forwarding to the operation the cursor itself
// dispatches from would lead straight back here and recurse without end.
void TLocalCursor::Open() {
  FCursor.OpenLocal();
}

// The result is a whole cursor, not just a second backend, and the unique_ptr hands its ownership
// to the caller.
std::unique_ptr<TDataCursor> TLocalCursor::Clone() {
  return FCursor.CloneLocal();
}

void TLocalCursor::Refresh() {
  FCursor.RefreshLocal();
}

void TLocalCursor::RefreshAtBegin() {
  FCursor.RefreshAtBeginLocal();
}

std::uint16_t TLocalCursor::SetToCursor(TDataCursor& other) {
  return FCursor.SetToCursorLocal(other);
}

// The cleanup object is the caller's own, passed by reference through to the local close; nothing
// is run or inspected at this level.
void TLocalCursor::Close(bool discardTemporary, TCleanup& steps) {
  FCursor.CloseLocal(discardTemporary, steps);
}

void TLocalCursor::LoadTableFieldDescs() {
  FCursor.LoadTableFieldDescsLocal();
}

// Answers from the cursor's directory instead of a Local member. The result is a reference, so a
// caller that needs the text beyond the directory's lifetime, or across a change of its path, has
// to copy it.
const std::string& TLocalCursor::FieldDatabaseName() const {
  return FCursor.Directory().Path();
}

// Const covers the backend alone: FCursor is a reference, so the compiler would accept a call here
// that changes the cursor. Keeping const members free of such changes is left to whoever edits
// them.
std::uint16_t TLocalCursor::GetBlobFieldCount() const {
  return FCursor.GetBlobFieldCountLocal();
}

// The bool is the answer and the description comes back through field, so test the result before
// using field.
bool TLocalCursor::FindFieldDescByNumber(std::uint16_t number, TFieldDesc& field) const {
  return FCursor.FindFieldDescByNumberLocal(number, field);
}

std::string TLocalCursor::GetDescription() {
  return FCursor.GetDescriptionLocal();
}

bool TLocalCursor::IsEncrypted() {
  return FCursor.IsEncryptedLocal();
}

std::string TLocalCursor::GetTablePassword() {
  return FCursor.GetTablePasswordLocal();
}

std::int32_t TLocalCursor::GetLastAutoInc() {
  return FCursor.GetLastAutoIncLocal();
}

std::uint32_t TLocalCursor::GetBlobBlockSize() {
  return FCursor.GetBlobBlockSizeLocal();
}

std::uint16_t TLocalCursor::GetUserMajorVersion() {
  return FCursor.GetUserMajorVersionLocal();
}

std::uint16_t TLocalCursor::GetUserMinorVersion() {
  return FCursor.GetUserMinorVersionLocal();
}

void TLocalCursor::LockRecord(std::int32_t n) {
  FCursor.LockRecordLocal(n);
}

void TLocalCursor::UnlockRecord(std::int32_t n, bool localOnly) {
  // Every lock of a local cursor is this process's own.
  (void)localOnly;
  FCursor.UnlockRecordLocal(n);
}

void TLocalCursor::SetIndexName(std::string_view name) {
  FCursor.SetIndexNameLocal(name);
}

bool TLocalCursor::Find(bool keysAreKeys, const std::uint8_t* data, std::int32_t fieldCount,
                        bool nearest, std::uint8_t partialLength, std::uint8_t* record) {
  return FCursor.FindLocal(keysAreKeys, data, fieldCount, nearest, partialLength, record);
}

// One keysAreKeys flag governs both buffers, while each bound has its own field count, so a range
// can start on two fields and end on one. Start and end have the same types; exchanging the pairs
// would still compile.
void TLocalCursor::SetRange(bool keysAreKeys, const std::uint8_t* startData,
                            std::int32_t startFieldCount, const std::uint8_t* endData,
                            std::int32_t endFieldCount) {
  FCursor.SetRangeLocal(keysAreKeys, startData, startFieldCount, endData, endFieldCount);
}

void TLocalCursor::ResetRange() {
  FCursor.ResetRangeLocal();
}

void TLocalCursor::SetToBegin() {
  FCursor.SetToBeginLocal();
}

void TLocalCursor::SetToEnd() {
  FCursor.SetToEndLocal();
}

bool TLocalCursor::SetToRecNo(std::int32_t n) {
  return FCursor.SetToRecNoLocal(n);
}

// Both flags are plain bools side by side, so a swap goes unnoticed by the compiler.
// callerHoldsAccess is passed on as the caller states it, without a check here.
bool TLocalCursor::SetToBookmark(const std::uint8_t* bookmark, bool nearest,
                                 bool callerHoldsAccess) {
  return FCursor.SetToBookmarkLocal(bookmark, nearest, callerHoldsAccess);
}

std::uint16_t TLocalCursor::GetKeySize() const {
  return FCursor.GetKeySizeLocal();
}

// No length travels with the pointer: the caller must provide room for the whole key, whose size
// GetKeySize gives.
void TLocalCursor::GetCurrentKey(std::uint8_t* key) const {
  FCursor.GetCurrentKeyLocal(key);
}

std::int32_t TLocalCursor::GetRecNo() {
  return FCursor.GetRecNoLocal();
}

std::int32_t TLocalCursor::GetRecordID() const {
  return FCursor.GetRecordIDLocal();
}

std::int32_t TLocalCursor::GetRecordCount() const {
  return FCursor.GetRecordCountLocal();
}

std::uint16_t TLocalCursor::GetCurrentRecord(std::uint8_t* data, bool lock) {
  return FCursor.GetCurrentRecordLocal(data, lock);
}

std::uint16_t TLocalCursor::CloneCurrentRecord(std::uint8_t* data) {
  return FCursor.CloneCurrentRecordLocal(data);
}

std::uint16_t TLocalCursor::GetNextRecord(std::uint8_t* data) {
  return FCursor.GetNextRecordLocal(data);
}

std::uint16_t TLocalCursor::GetPriorRecord(std::uint8_t* data) {
  return FCursor.GetPriorRecordLocal(data);
}

// Count is passed by reference and may come back changed, so a loop that reads block after block
// must set it again before each call. The buffer has no length of its own and must hold as many
// records as count asks for.
std::uint16_t TLocalCursor::ReadRecordBlock(std::int32_t& count, std::uint8_t* buffer) {
  return FCursor.ReadRecordBlockLocal(count, buffer);
}

// The record buffer is writable here and in ModifyRecord, but const in DeleteRecord: after an
// append or a modify, do not assume that the bytes are still those passed in.
void TLocalCursor::AppendRecord(std::uint8_t* data, bool reposition) {
  FCursor.AppendRecordLocal(data, reposition);
}

void TLocalCursor::ModifyRecord(std::uint8_t* data, bool unlock, bool reposition) {
  FCursor.ModifyRecordLocal(data, unlock, reposition);
}

void TLocalCursor::DeleteRecord(const std::uint8_t* data, bool reposition) {
  FCursor.DeleteRecordLocal(data, reposition);
}

void TLocalCursor::FlushBuffers(const TFlushOptions& options) {
  FCursor.FlushBuffersLocal(options);
}

std::uint16_t TLocalCursor::OpenBlob(std::uint16_t fieldNo, std::uint8_t* record,
                                     std::uint32_t& size, bool autoFree, bool tableDesc,
                                     std::uint8_t mode) {
  return FCursor.OpenBlobLocal(fieldNo, record, size, autoFree, tableDesc, mode);
}

// The result is the constant 0 and carries no news of the load; a failure can reach the caller
// only as an exception.
std::uint16_t TLocalCursor::LoadBlobBuffer(TBlobBuffer& buffer, const TFieldDesc& desc,
                                           std::int32_t handle, const std::uint8_t* record) {
  (void)record;
  FCursor.LoadBlobBufferLocal(buffer, desc, handle);
  return 0;
}

// Here serverFlag does reach the local path, unlike in FreeBlobBuffer, which ignores all its
// arguments.
std::uint16_t TLocalCursor::FreeBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                                     bool serverFlag) {
  return FCursor.FreeBlobLocal(fieldNo, record, tableDesc, serverFlag);
}

std::uint16_t TLocalCursor::FreeBlobBuffer(const TBlobBuffer& buffer, const TFieldDesc& desc,
                                           const std::uint8_t* record, bool serverFlag) {
  (void)buffer, (void)desc, (void)record, (void)serverFlag;
  return 0;
}

// countRead, the output, stands before count, the request, and both are 32-bit unsigned. A caller
// that asks for 100 bytes should take the number obtained from countRead, not from count.
std::uint16_t TLocalCursor::GetBlob(std::uint16_t fieldNo, const std::uint8_t* record,
                                    bool tableDesc, std::uint32_t& countRead, std::uint32_t count,
                                    std::uint8_t* destination, std::uint32_t offset) {
  return FCursor.GetBlobLocal(fieldNo, record, tableDesc, countRead, count, destination, offset);
}

std::uint16_t TLocalCursor::PutBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                                    std::uint32_t count, const std::uint8_t* source,
                                    std::uint32_t offset) {
  return FCursor.PutBlobLocal(fieldNo, record, tableDesc, count, source, offset);
}

std::uint16_t TLocalCursor::TruncateBlob(std::uint16_t fieldNo, std::uint8_t* record,
                                         bool tableDesc, std::uint32_t newSize) {
  return FCursor.TruncateBlobLocal(fieldNo, record, tableDesc, newSize);
}

std::uint16_t TLocalCursor::ReplaceBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                                        std::vector<std::uint8_t> data) {
  // The vector was taken by value, so it belongs to this call and its bytes can move on without a
  // second copy. Nothing may read data after this line.
  return FCursor.ReplaceBlobLocal(fieldNo, record, tableDesc, std::move(data));
}

// The return value is a status code; the size itself comes back through the reference.
std::uint16_t TLocalCursor::GetBlobSize(std::uint16_t fieldNo, const std::uint8_t* record,
                                        bool tableDesc, std::uint32_t& size) {
  return FCursor.GetBlobSizeLocal(fieldNo, record, tableDesc, size);
}

void TLocalCursor::FreeAllBlobs(bool all, bool localOnly) {
  // Every buffer of a local cursor is this process's own.
  (void)localOnly;
  FCursor.FreeAllBlobsLocal(all);
}

// Returns a reference to the filter, whose address is what DropFilter, ActivateFilter and
// DeactivateFilter take. The callback is this call's own copy and is moved on.
TFilter& TLocalCursor::AddFilter(void* callbackData, std::string_view text, TExpToken* tree,
                                 TFilterCallback callback, const TFilterOptions& options) {
  return FCursor.AddFilterLocal(callbackData, text, tree, std::move(callback), options);
}

void TLocalCursor::DropFilter(TFilter* filter) {
  FCursor.DropFilterLocal(filter);
}

void TLocalCursor::ActivateFilter(TFilter* filter) {
  FCursor.ActivateFilterLocal(filter);
}

void TLocalCursor::DeactivateFilter(TFilter* filter) {
  FCursor.DeactivateFilterLocal(filter);
}

void TLocalCursor::AddIndex(const TIndexDesc& desc) {
  FCursor.AddIndexLocal(desc);
}

void TLocalCursor::DeleteIndex(std::string_view name, bool compact) {
  FCursor.DeleteIndexLocal(name, compact);
}

// An exception to the naming pattern: the cursor's member has no Local suffix and says Read
// instead of Load.
void TLocalCursor::LoadTextIndexParams() {
  FCursor.ReadTextIndexParams();
}

void TLocalCursor::CreateTable(const TTableDefinition& definition, bool replaceExisting,
                               bool keepOpen) {
  FCursor.CreateTableLocal(definition, replaceExisting, keepOpen);
}

void TLocalCursor::DeleteTable() {
  FCursor.DeleteTableLocal();
}

void TLocalCursor::RenameTable(std::string_view newName) {
  FCursor.RenameTableLocal(newName);
}

void TLocalCursor::EmptyTable() {
  FCursor.EmptyTableLocal();
}

// The header is returned by value, so the caller holds a snapshot that does not follow later
// changes to the table.
TDataHeader TLocalCursor::GetDataHeader() {
  return FCursor.GetDataHeaderLocal();
}

// The definition is a mutable reference, unlike in CreateTable, so a caller that needs its
// original contents afterwards should keep a copy.
void TLocalCursor::RestructureTable(TTableDefinition& definition, std::int32_t lastAutoInc,
                                    bool noBackup, std::uint8_t option1, std::uint8_t option2) {
  // The two option bytes go only to a remote engine.
  (void)option1, (void)option2;
  FCursor.RestructureTableLocal(definition, lastAutoInc, noBackup);
}

}  // namespace engine
