// The table cursor's BLOB operations (CursorBlobAccess.h) over the open buffers of TCursorBlobs.
//
// Lock order: OpenBlob reads under the cursor's read access (BeginRead ... ReadUnlock, released
// on every path); the record-write steps run inside the record operations, under the table's
// write lock.
#include "engine/storage/DataCursor.h"

#include <climits>
#include <cstring>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/storage/BlobFile.h"
#include "engine/storage/CursorBlobs.h"
#include "engine/storage/CursorScopes.h"
#include "engine/storage/DataTable.h"

namespace engine {

namespace {

// The first four bytes of a BLOB field's value: a first block, 0, or an open handle.
std::int32_t HandleOf(const TFieldDesc& desc, const std::uint8_t* record) {
  // The field starts with a flag byte at Offset (0 marks NULL), so the handle lies at Offset + 1
  // and need not be aligned; memcpy reads it without an aligned load. The flag is not looked at
  // here: callers that care about NULL test it themselves.
  std::int32_t handle;
  std::memcpy(&handle, record + desc.Offset + 1, 4);
  return handle;
}

// The last four: the BLOB sequence number of its chain.
std::uint32_t SequenceOf(const TFieldDesc& desc, const std::uint8_t* record) {
  // Follows the flag byte and the four handle bytes, hence Offset + 5. AssignBlobSequence writes
  // the same four bytes, so the two offsets must stay in step.
  std::uint32_t sequence;
  std::memcpy(&sequence, record + desc.Offset + 5, 4);
  return sequence;
}

// The field number of the table's stored descriptor at Index (0-based).
std::uint16_t TableFieldNumber(const TFieldDesc& desc, std::size_t index, bool byFieldNumber) {
  // Without numbering by FieldNo a field is known by its 1-based position: index 0 gives 1, index
  // 4 gives 5.
  return byFieldNumber ? desc.FieldNo : static_cast<std::uint16_t>(index + 1);
}

}  // namespace

void TCursorBlobAccess::CheckBlobResult(std::uint16_t code, std::string_view fieldName) const {
  if (code != 0) RaiseError(code, fieldName);
}

std::uint32_t TCursorBlobAccess::GetBlockCount(std::uint32_t size) {
  const std::uint32_t blockSize = GetBlobBlockSize();
  // Only blockSize - 18 bytes of a block count as contents. The fallback of 1 keeps a block size
  // of 18 or less from wrapping the unsigned subtraction or dividing by zero.
  const std::uint32_t usable = blockSize > 18 ? blockSize - 18 : 1;
  // Rounds up without adding first, so a size near the 32-bit limit cannot overflow. With 512-byte
  // blocks 494 are usable: 988 bytes need 2 blocks, 1000 need 3, and 0 need none.
  return size / usable + (size % usable != 0 ? 1 : 0);
}

TCursorBlobs& TCursorBlobAccess::Blobs() {
  // After the first call the same list is returned, so references handed out earlier keep their
  // meaning. SetBlobHooks must leave FBlobs set, as the return below dereferences it.
  if (FBlobs != nullptr) return *FBlobs;
  SetBlobHooks(std::make_unique<TCursorBlobs>());
  return *FBlobs;
}

const TFieldDesc* TCursorBlobAccess::BlobFieldDesc(std::uint16_t fieldNo, bool tableDesc) const {
  // FieldNo is looked up in one of two lists, so the same number may name different fields. The
  // pointer refers to the list's own descriptor and is not the caller's to free.
  const TFieldDesc& desc = tableDesc ? TableFieldDescRef(fieldNo) : FieldDefRef(fieldNo);
  return desc.FieldType == fldBlob ? &desc : nullptr;
}

TBlobBuffer* TCursorBlobAccess::OpenBlobOf(std::uint16_t fieldNo, const std::uint8_t* record,
                                           bool tableDesc, std::uint16_t& code) {
  const TFieldDesc* desc = BlobFieldDesc(fieldNo, tableDesc);
  if (desc == nullptr) {
    code = QUENTO_NOTABLOB;
    return nullptr;
  }
  // The sign tells the two uses of the four bytes apart: a buffer with Reference 7 is stored as
  // -7, while 7 would be the first block of a stored chain and 0 no chain at all.
  const std::int32_t handle = HandleOf(*desc, record);
  // A stored or absent chain counts as not open, so reading, writing or sizing a field before
  // OpenBlob ends in QUENTO_INVALIDBLOBHANDLE. Code is set only on failure; callers start it at 0.
  TBlobBuffer* buffer = handle < 0 ? Blobs().Find(NegateInt(handle)) : nullptr;
  if (buffer == nullptr) code = QUENTO_INVALIDBLOBHANDLE;
  return buffer;
}

void TCursorBlobAccess::StoreBlobHandle(const TFieldDesc& desc, std::uint8_t* record,
                                        std::int32_t handle, bool blobEmpty) const {
  TFieldWriteContext context;
  context.LanguageId = FLanguageId;
  context.SortId = FSortId;
  context.BlobEmpty = blobEmpty;
  context.WriteComputed = true;
  // The field writer takes the value as raw bytes, so the address of the local handle is passed;
  // BlobEmpty is what tells it that an open handle stands for an empty BLOB.
  SetRecordField(desc, record, reinterpret_cast<const std::uint8_t*>(&handle), context);
}

bool TCursorBlobAccess::BlobNeedsWrite(const TBlobBuffer& buffer, std::int32_t recordNo) {
  // An unchanged buffer still needs writing when its chain belongs to another record: one loaded
  // from record 5 with first block 40 and now going out with record 9 must get its own copy, or
  // both records would share block 40. With FirstBlock 0 there is no chain to share, so only
  // Changed counts.
  return buffer.Changed || (buffer.FirstBlock != 0 && buffer.RecordNo != recordNo);
}

bool TCursorBlobAccess::IsOpenBlob(std::int32_t reference) {
  return Blobs().Find(reference) != nullptr;
}

bool TCursorBlobAccess::ReadBlobContents(const TFieldDesc& desc, const std::uint8_t* record,
                                         std::vector<std::uint8_t>& data) {
  data.clear();
  const std::int32_t handle = HandleOf(desc, record);
  // An open buffer takes precedence over the stored chain because it may hold changes not yet
  // saved. The NULL flag is not tested for it, since an open but empty BLOB leaves the field NULL;
  // emptiness is taken from the data instead.
  if (handle < 0) {
    const TBlobBuffer* buffer = Blobs().Find(NegateInt(handle));
    if (buffer == nullptr) RaiseError(QUENTO_INVALIDBLOBHANDLE, GetShortString(desc.FieldName));
    data = buffer->GetData();
    return !data.empty();
  }
  // For a stored value either sign of absence is enough, no first block or a zero flag byte. Data
  // was cleared on entry, so the caller gets an empty vector with the false.
  if (handle == 0 || record[desc.Offset] == 0) return false;
  FTable->BlobFile().LoadBlob(&Self(), static_cast<std::uint32_t>(handle), SequenceOf(desc, record),
                              data);
  return true;
}

std::uint16_t TCursorBlobAccess::OpenBlob(std::uint16_t fieldNo, std::uint8_t* record,
                                          std::uint32_t& size, bool autoFree, bool tableDesc,
                                          std::uint8_t mode) {
  CheckOpen();
  size = 0;
  // The backend chooses between the cursor's own buffers and a server; the Local variants below do
  // the work for the first case. The other public operations on an open BLOB take the same route.
  return Self().Backend().OpenBlob(fieldNo, record, size, autoFree, tableDesc, mode);
}

std::uint16_t TCursorBlobAccess::OpenBlobLocal(std::uint16_t fieldNo, std::uint8_t* record,
                                               std::uint32_t& size, bool autoFree, bool tableDesc,
                                               std::uint8_t mode) {
  // The scope lives until the return, so the chain load and the storing of the handle both happen
  // inside the read access, and an exception from the load releases it too.
  TCursorLockScope access(Self(), TCursorLockScope::TKind::BeginRead);
  return OpenBlobBuffer(fieldNo, record, size, autoFree, tableDesc, mode);
}

std::uint16_t TCursorBlobAccess::OpenBlobBuffer(std::uint16_t fieldNo, std::uint8_t* record,
                                                std::uint32_t& size, bool autoFree, bool tableDesc,
                                                std::uint8_t mode) {
  const TFieldDesc* desc = BlobFieldDesc(fieldNo, tableDesc);
  if (desc == nullptr) return QUENTO_NOTABLOB;
  const std::int32_t handle = HandleOf(*desc, record);
  TCursorBlobs& blobs = Blobs();
  // The field is already open through this record buffer, so no second copy is loaded: both users
  // share one buffer and see each other's changes.
  if (handle < 0) {
    TBlobBuffer* open = blobs.Find(NegateInt(handle));
    // An unknown negative handle gives a different code here than in OpenBlobOf, which the other
    // operations use; callers may tell the two apart.
    if (open == nullptr) return QUENTO_INVALIDBLOBOFFSET;
    // A mode 2 open that asks for the other AutoFree setting switches the shared buffer over.
    // Turning it on also counts an open; turning it off does not, so a buffer with one open still
    // has one and a single FreeBlob ends it. In all other cases the open is simply counted.
    if (mode == 2 && open->AutoFree != autoFree) {
      open->AutoFree = autoFree;
      if (autoFree) open->AddOpen();
    } else {
      open->AddOpen();
    }
    size = open->Size();
    return 0;
  }
  // Tested only after the shared case, so a BLOB that is already open can be opened again even
  // when the list is full.
  if (blobs.Count() >= kMaxOpenBlobs) return QUENTO_OPENBLOBLIMIT;
  auto buffer = std::make_unique<TBlobBuffer>(Self());
  buffer->FieldNo = fieldNo;
  buffer->TableDesc = tableDesc;
  // The handle is 0 or positive here, so the cast keeps its value.
  buffer->FirstBlock = static_cast<std::uint32_t>(handle);
  buffer->Mode = mode;
  buffer->AutoFree = autoFree;
  // Owner and FirstBlock must be set before the load: TBlobBuffer::Load receives only the file, so
  // the buffer itself has to say which chain to read.
  buffer->Owner = SequenceOf(*desc, record);
  buffer->RecordNo = GetRecordLink(record);
  // Until Add takes it, the buffer belongs to this function. A failing code or an exception
  // destroys it and leaves the list and the record as they were.
  const std::uint16_t code = Self().Backend().LoadBlobBuffer(*buffer, *desc, handle, record);
  if (code != 0) return code;
  buffer->OpenCount = 1;
  const TBlobBuffer& added = blobs.Add(std::move(buffer));
  size = added.Size();
  // The handle can be stored only now because Add assigns the Reference: with 3 the record gets
  // -3. From here on the first block is known only to the buffer, and FreeBlobLocal or
  // UpdateBlobFields puts it back.
  StoreBlobHandle(*desc, record, NegateInt(added.Reference), size == 0);
  return 0;
}

void TCursorBlobAccess::LoadBlobBufferLocal(TBlobBuffer& buffer, const TFieldDesc& desc,
                                            std::int32_t handle) {
  // A field without a chain has nothing to read, and the buffer stays as it was made. The old text
  // is kept after the load, when the buffer holds the stored contents.
  if (handle != 0) buffer.Load(FTable->BlobFile());
  if (desc.SubType == fldstMemo && Self().IsTextIndexField(desc.FieldNo)) buffer.KeepOldData();
}

std::uint16_t TCursorBlobAccess::FreeBlob(std::uint16_t fieldNo, std::uint8_t* record,
                                          bool tableDesc, bool serverFlag) {
  CheckOpen();
  return Self().Backend().FreeBlob(fieldNo, record, tableDesc, serverFlag);
}

std::uint16_t TCursorBlobAccess::FreeBlobLocal(std::uint16_t fieldNo, std::uint8_t* record,
                                               bool tableDesc, bool serverFlag) {
  std::uint16_t code = 0;
  TBlobBuffer* buffer = OpenBlobOf(fieldNo, record, tableDesc, code);
  if (buffer == nullptr) return code;
  // True means other opens remain; the buffer and the handle in the record must then stay for
  // them.
  if (buffer->ReleaseOpen()) return 0;
  // Cannot be null: OpenBlobOf has already found the same field to be a BLOB.
  const TFieldDesc& desc = *BlobFieldDesc(fieldNo, tableDesc);
  // A server's buffer goes too; the cursor's is freed whatever the server answered.
  code = Self().Backend().FreeBlobBuffer(*buffer, desc, record, serverFlag);
  // Taken before Remove, which destroys the buffer.
  const auto first = static_cast<std::int32_t>(buffer->FirstBlock);
  Blobs().Remove(buffer);
  StoreBlobHandle(desc, record, first, false);
  return code;
}

std::uint16_t TCursorBlobAccess::GetBlob(std::uint16_t fieldNo, const std::uint8_t* record,
                                         bool tableDesc, std::uint32_t& countRead,
                                         std::uint32_t count, std::uint8_t* destination,
                                         std::uint32_t offset) {
  CheckOpen();
  return Self().Backend().GetBlob(fieldNo, record, tableDesc, countRead, count, destination,
                                  offset);
}

std::uint16_t TCursorBlobAccess::GetBlobLocal(std::uint16_t fieldNo, const std::uint8_t* record,
                                              bool tableDesc, std::uint32_t& countRead,
                                              std::uint32_t count, std::uint8_t* destination,
                                              std::uint32_t offset) {
  // Zeroed first so that a failed lookup reports no bytes read.
  countRead = 0;
  std::uint16_t code = 0;
  const TBlobBuffer* buffer = OpenBlobOf(fieldNo, record, tableDesc, code);
  if (buffer == nullptr) return code;
  return CopyBlobRange(buffer->GetData().data(), buffer->Size(), offset, count, destination,
                       countRead);
}

std::uint16_t TCursorBlobAccess::PutBlob(std::uint16_t fieldNo, std::uint8_t* record,
                                         bool tableDesc, std::uint32_t count,
                                         const std::uint8_t* source, std::uint32_t offset) {
  CheckOpen();
  return Self().Backend().PutBlob(fieldNo, record, tableDesc, count, source, offset);
}

std::uint16_t TCursorBlobAccess::PutBlobLocal(std::uint16_t fieldNo, std::uint8_t* record,
                                              bool tableDesc, std::uint32_t count,
                                              const std::uint8_t* source, std::uint32_t offset) {
  std::uint16_t code = 0;
  TBlobBuffer* buffer = OpenBlobOf(fieldNo, record, tableDesc, code);
  if (buffer == nullptr) return code;
  // Added in 64 bits: offset 4294967295 with count 1 would wrap to 0 in 32 bits and pass the test.
  // The check comes before Put, so a refused write leaves the contents alone.
  const std::uint64_t end = static_cast<std::uint64_t>(offset) + count;
  if (end > kMaxBlobSize) return QUENTO_INVALIDBLOBOFFSET;
  buffer->Put(offset, count, source);
  // The handle itself is unchanged; it is stored again because the write may have turned an empty
  // BLOB into a filled one, and the field's NULL state has to follow.
  StoreBlobHandle(*BlobFieldDesc(fieldNo, tableDesc), record, NegateInt(buffer->Reference),
                  buffer->Size() == 0);
  return 0;
}

std::uint16_t TCursorBlobAccess::TruncateBlob(std::uint16_t fieldNo, std::uint8_t* record,
                                              bool tableDesc, std::uint32_t newSize) {
  CheckOpen();
  return Self().Backend().TruncateBlob(fieldNo, record, tableDesc, newSize);
}

std::uint16_t TCursorBlobAccess::TruncateBlobLocal(std::uint16_t fieldNo, std::uint8_t* record,
                                                   bool tableDesc, std::uint32_t newSize) {
  std::uint16_t code = 0;
  TBlobBuffer* buffer = OpenBlobOf(fieldNo, record, tableDesc, code);
  if (buffer == nullptr) return code;
  // Refused before SetSize, so the old contents survive the error.
  if (newSize > kMaxBlobSize) return QUENTO_INVALIDBLOBOFFSET;
  buffer->SetSize(newSize);
  StoreBlobHandle(*BlobFieldDesc(fieldNo, tableDesc), record, NegateInt(buffer->Reference),
                  newSize == 0);
  return 0;
}

std::uint16_t TCursorBlobAccess::ReplaceBlob(std::uint16_t fieldNo, std::uint8_t* record,
                                             bool tableDesc, std::vector<std::uint8_t> data) {
  CheckOpen();
  return Self().Backend().ReplaceBlob(fieldNo, record, tableDesc, std::move(data));
}

std::uint16_t TCursorBlobAccess::ReplaceBlobLocal(std::uint16_t fieldNo, std::uint8_t* record,
                                                  bool tableDesc, std::vector<std::uint8_t> data) {
  std::uint16_t code = 0;
  TBlobBuffer* buffer = OpenBlobOf(fieldNo, record, tableDesc, code);
  if (buffer == nullptr) return code;
  // Unlike the refusals in PutBlobLocal and TruncateBlobLocal, this one loses the old contents:
  // the buffer is emptied and the field stored as empty before the code is returned.
  if (data.size() > kMaxBlobSize) {
    // As a truncate to 0 followed by a refused write.
    buffer->SetSize(0);
    StoreBlobHandle(*BlobFieldDesc(fieldNo, tableDesc), record, NegateInt(buffer->Reference), true);
    return QUENTO_INVALIDBLOBOFFSET;
  }
  if (data.empty()) {
    buffer->SetSize(0);
  } else {
    buffer->Assign(std::move(data));
  }
  StoreBlobHandle(*BlobFieldDesc(fieldNo, tableDesc), record, NegateInt(buffer->Reference),
                  buffer->Size() == 0);
  return 0;
}

std::uint16_t TCursorBlobAccess::ReadWholeBlob(std::uint16_t fieldNo, const std::uint8_t* record,
                                               bool tableDesc, std::string& data) {
  CheckOpen();
  // Cleared before the checks, so each error code comes with an empty string.
  data.clear();
  TCursorLockScope access(Self(), TCursorLockScope::TKind::BeginRead);
  const TFieldDesc* desc = BlobFieldDesc(fieldNo, tableDesc);
  if (desc == nullptr) return QUENTO_NOTABLOB;
  const std::int32_t handle = HandleOf(*desc, record);
  TCursorBlobs& blobs = Blobs();
  if (handle < 0) {
    const TBlobBuffer* open = blobs.Find(NegateInt(handle));
    if (open == nullptr) return QUENTO_INVALIDBLOBOFFSET;
    // Copied, not moved: the buffer stays open and its other users still need the bytes.
    const std::vector<std::uint8_t>& bytes = open->GetData();
    data.assign(bytes.begin(), bytes.end());
    return 0;
  }
  // The open this read stands for would find no room.
  if (blobs.Count() >= kMaxOpenBlobs) return QUENTO_OPENBLOBLIMIT;
  // A handle of 0 is an empty BLOB, not an error: Data stays empty and the result is 0.
  if (handle != 0) {
    FTable->BlobFile().LoadBlob(&Self(), static_cast<std::uint32_t>(handle),
                                SequenceOf(*desc, record), data);
  }
  return 0;
}

std::uint16_t TCursorBlobAccess::GetBlobSize(std::uint16_t fieldNo, const std::uint8_t* record,
                                             bool tableDesc, std::uint32_t& size) {
  CheckOpen();
  return Self().Backend().GetBlobSize(fieldNo, record, tableDesc, size);
}

std::uint16_t TCursorBlobAccess::GetBlobSizeLocal(std::uint16_t fieldNo, const std::uint8_t* record,
                                                  bool tableDesc, std::uint32_t& size) {
  // Only an open BLOB has a size here; for a stored chain the lookup fails and Size stays 0.
  size = 0;
  std::uint16_t code = 0;
  const TBlobBuffer* buffer = OpenBlobOf(fieldNo, record, tableDesc, code);
  if (buffer == nullptr) return code;
  size = buffer->Size();
  return 0;
}

void TCursorBlobAccess::FreeAllBlobs(bool all, bool localOnly) {
  Self().Backend().FreeAllBlobs(all, localOnly);
}

void TCursorBlobAccess::FreeAllBlobsLocal(bool all) {
  // Goes through the hooks instead of Blobs(), which would make a buffer list only to empty it.
  FBlobHooks->FreeAllBlobs(Self(), all);
}

void TCursorBlobAccess::ResetBlobFields(std::uint8_t* record) {
  CheckOpen();
  for (std::size_t i = 0; i < FFieldDescs.size(); ++i) {
    const TFieldDesc& desc = FFieldDescs[i];
    // Passes over fields marked NULL and those holding a first block or 0; only a negative handle
    // names something to free.
    if (desc.FieldType != fldBlob || record[desc.Offset] == 0 || HandleOf(desc, record) >= 0) {
      continue;
    }
    const std::uint16_t number = TableFieldNumber(desc, i, FByFieldNumber);
    // FreeBlob ends one open. A buffer opened twice therefore stays, with its handle still in the
    // record.
    const std::uint16_t code = FreeBlob(number, record, false);
    if (code != 0) RaiseError(code, GetShortString(desc.FieldName));
  }
}

void TCursorBlobAccess::ClearBlobs(std::uint8_t* record) {
  CheckOpen();
  // These are the table's stored descriptors, so the calls below pass true for TableDesc;
  // ResetBlobFields walks the cursor's own list and passes false.
  const std::vector<TFieldDesc>& descs = FTable->DataFile().FieldDescs();
  for (std::size_t i = 0; i < descs.size(); ++i) {
    if (descs[i].FieldType != fldBlob) continue;
    const std::uint16_t number = TableFieldNumber(descs[i], i, FByFieldNumber);
    std::uint32_t size = 0;
    // AutoFree lets WriteRecordBlobs drop these buffers once the record is written. If the field
    // was already open without it, mode 2 switches that buffer to auto-free as well.
    std::uint16_t code = OpenBlob(number, record, size, true, true, 2);
    if (code == 0) code = TruncateBlob(number, record, true, 0);
    if (code != 0) RaiseError(code, GetShortString(descs[i].FieldName));
  }
}

void TCursorBlobAccess::AssignBlobSequence(std::uint8_t* record) {
  // The record being written, which may differ from the one a buffer was loaded from, as when a
  // record's contents are written as another record.
  const std::int32_t recordNo = GetRecordLink(record);
  for (const TFieldDesc& desc : FTable->DataFile().FieldDescs()) {
    if (desc.FieldType != fldBlob) continue;
    const std::int32_t handle = HandleOf(desc, record);
    if (handle >= 0) continue;
    TBlobBuffer* buffer = Blobs().Find(NegateInt(handle));
    // Raised rather than skipped: a handle without a buffer would otherwise reach the file as if
    // it were a value.
    if (buffer == nullptr) RaiseError(QUENTO_INVALIDBLOBHANDLE, GetShortString(desc.FieldName));
    // An unchanged buffer of this same record keeps its chain and its sequence number.
    if (!BlobNeedsWrite(*buffer, recordNo)) continue;
    // Another record's chain stays that record's: this one gets a new chain.
    if (buffer->RecordNo != recordNo) buffer->FirstBlock = 0;
    // Set only after the comparison above, which needs the old number. A buffer from record 5 with
    // first block 40 written with record 9 now has FirstBlock 0 and RecordNo 9, while block 40
    // stays with record 5.
    buffer->RecordNo = recordNo;
    // SaveBlobBuffers looks only at Changed, so an unedited buffer that needs a new chain must be
    // marked or it would be skipped.
    buffer->Changed = true;
    // Buffer and record get the same number, since later reads pass the record's number along with
    // the first block.
    buffer->Owner = static_cast<std::uint32_t>(FTable->DataFile().NextBlobSequence());
    std::memcpy(record + desc.Offset + 5, &buffer->Owner, 4);
  }
}

bool TCursorBlobAccess::SaveBlobBuffers(const std::uint8_t* record) {
  bool written = false;
  for (const TFieldDesc& desc : FTable->DataFile().FieldDescs()) {
    if (desc.FieldType != fldBlob) continue;
    const std::int32_t handle = HandleOf(desc, record);
    if (handle >= 0) continue;
    TBlobBuffer* buffer = Blobs().Find(NegateInt(handle));
    if (buffer == nullptr) RaiseError(QUENTO_INVALIDBLOBHANDLE, GetShortString(desc.FieldName));
    // Relies on AssignBlobSequence having run first, which marks the buffers taken over from
    // another record.
    if (!buffer->Changed) continue;
    buffer->Save(FTable->BlobFile());
    written = true;
  }
  return written;
}

void TCursorBlobAccess::UpdateBlobFields(std::uint8_t* record) {
  for (const TFieldDesc& desc : FTable->DataFile().FieldDescs()) {
    if (desc.FieldType != fldBlob) continue;
    // Must follow SaveBlobBuffers, as saving can change a buffer's FirstBlock, and must precede
    // the freeing of buffers, as the handle is still looked up here.
    const std::int32_t handle = HandleOf(desc, record);
    if (handle >= 0) continue;
    const TBlobBuffer* buffer = Blobs().Find(NegateInt(handle));
    if (buffer == nullptr) RaiseError(QUENTO_INVALIDBLOBHANDLE, GetShortString(desc.FieldName));
    // Done for unchanged buffers too, since no handle may remain in a record about to be written.
    // The buffer itself stays open until it is freed.
    StoreBlobHandle(desc, record, static_cast<std::int32_t>(buffer->FirstBlock), false);
  }
}

}  // namespace engine
