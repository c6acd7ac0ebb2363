// The cursor's open BLOB buffers (CursorBlobs.h) and the BLOB steps of the record writes, which
// run inside the record operations, under the table's write lock.
#include "engine/storage/CursorBlobs.h"

#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/storage/BlobFile.h"
#include "engine/storage/CursorScopes.h"
#include "engine/storage/DataTable.h"

namespace engine {

// ---- TCursorBlobs ----

TBlobBuffer* TCursorBlobs::Find(std::int32_t reference) const {
  // A linear search is enough for a list held to kMaxOpenBlobs. The pointer stays valid while
  // others are added, until this buffer is removed or freed.
  for (const auto& buffer : FList) {
    if (buffer->Reference == reference) return buffer.get();
  }
  return nullptr;
}

TBlobBuffer& TCursorBlobs::Add(std::unique_ptr<TBlobBuffer> buffer) {
  // After INT32_MAX the numbers start again at 1, so a reference may still be in use and is
  // skipped. Staying positive matters, as the negated value must be a negative handle.
  while (Find(FNextReference) != nullptr) {
    FNextReference = FNextReference == INT32_MAX ? 1 : FNextReference + 1;
  }
  buffer->Reference = FNextReference;
  // Moving on at once keeps a freed reference from being given out again until the numbers wrap,
  // so an outdated handle is not found instead of naming a newer buffer.
  FNextReference = FNextReference == INT32_MAX ? 1 : FNextReference + 1;
  FList.push_back(std::move(buffer));
  return *FList.back();
}

void TCursorBlobs::Remove(const TBlobBuffer* buffer) {
  for (auto it = FList.begin(); it != FList.end(); ++it) {
    if (it->get() == buffer) {
      FList.erase(it);
      // Erasing invalidates the iterator, so the loop must end here.
      return;
    }
  }
}

void TCursorBlobs::AddTextWords(TDataCursor& cursor, const std::uint8_t* record,
                                std::int32_t recordNo) {
  (void)recordNo;
  cursor.AddTextIndexKeys(record);
}

bool TCursorBlobs::UpdateTextWords(TDataCursor& cursor, const std::uint8_t* oldRecord,
                                   const std::uint8_t* newRecord, std::int32_t recordNo) {
  (void)recordNo;
  // The callee takes the new record first, the reverse of this method's order.
  return cursor.UpdateTextIndexKeys(newRecord, oldRecord);
}

void TCursorBlobs::RemoveTextWords(TDataCursor& cursor, const std::uint8_t* record,
                                   std::int32_t recordNo) {
  (void)recordNo;
  cursor.RemoveTextIndexKeys(record);
}

bool TCursorBlobs::DeleteRecordBlobs(TDataCursor& cursor, std::uint8_t* record,
                                     std::int32_t recordNo) {
  cursor.ClearBlobs(record);
  const bool written = WriteRecordBlobs(cursor, record);
  // Buffers still open on the deleted record hold freed chains: their contents become new
  // BLOBs, never written over those chains (the slot may be reused by the next append).
  for (const auto& buffer : FList) {
    // The record's own buffers became auto-free in ClearBlobs and are gone by now; those left were
    // opened through other record buffers.
    if (buffer->RecordNo != recordNo) continue;
    buffer->RecordNo = 0;
    buffer->FirstBlock = 0;
    buffer->Changed = buffer->Size() > 0;
  }
  return written;
}

bool TCursorBlobs::WriteRecordBlobs(TDataCursor& cursor, std::uint8_t* record) {
  // The order is fixed: numbers and marks first, then the save that follows the marks, then the
  // first blocks, and the freeing last because the steps before look buffers up by handle.
  cursor.AssignBlobSequence(record);
  const bool written = cursor.SaveBlobBuffers(record);
  cursor.UpdateBlobFields(record);
  FreeAllBlobs(cursor, false);
  return written;
}

void TCursorBlobs::CloneBlob(TDataCursor& cursor, const TFieldDesc& desc,
                             const std::uint8_t* source, std::uint8_t* target) {
  std::vector<std::uint8_t> data;
  // The result is ignored: a NULL source gives empty data, and the target gets an open, empty
  // BLOB.
  cursor.ReadBlobContents(desc, source, data);
  // Add does not test the limit itself, so it is done here, before the target is touched.
  if (FList.size() >= kMaxOpenBlobs) cursor.RaiseError(QUENTO_OPENBLOBLIMIT);
  auto buffer = std::make_unique<TBlobBuffer>(cursor);
  buffer->FieldNo = desc.FieldNo;
  buffer->Mode = 2;
  buffer->AutoFree = true;
  buffer->OpenCount = 1;
  const bool empty = data.empty();
  if (!empty) buffer->Assign(std::move(data));
  const std::int32_t handle = NegateInt(Add(std::move(buffer)).Reference);
  TFieldWriteContext context;
  context.BlobEmpty = empty;
  context.WriteComputed = true;
  SetRecordField(desc, target, reinterpret_cast<const std::uint8_t*>(&handle), context);
}

void TCursorBlobs::FreeAllBlobs(TDataCursor& cursor, bool all) {
  (void)cursor;
  // Runs backwards so that an erase shifts only entries already visited; opens still counted do
  // not keep a buffer.
  for (std::size_t i = FList.size(); i-- > 0;) {
    if (all || FList[i]->AutoFree) FList.erase(FList.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// ---- TDataCursor: helpers ----

// ---- TDataCursor: the BLOB operations ----

}  // namespace engine
