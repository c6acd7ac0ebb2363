// BLOB access from the table cursor: the cursor's open BLOB buffers and the steps of the record
// writes that save them, and the full-text index upkeep that the record operations run.
//
// A caller opens a BLOB field of a record buffer (TDataCursor::OpenBlob): the whole BLOB is
// loaded into a TBlobBuffer and the field's handle becomes the buffer's (negative) handle. Reads,
// writes, truncation and sizes work on the buffer in memory. Nothing reaches the BLOB file until
// the record is written: AppendRecord and ModifyRecord give the buffers their record names that
// must be written new sequence numbers, save them and put their first block numbers back into
// the record (in that order, under the table's write lock); DeleteRecord truncates every BLOB of
// the record to 0 first, so its chains are freed. Freeing a buffer abandons its changes.
//
// A buffer opened on another record's BLOB (its record number is not the one written) is saved
// as a new chain, so a record never rewrites a chain that another record names. At most 128
// buffers are open in one cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/BlobBuffer.h"
#include "engine/storage/DataCursor.h"

namespace engine {

inline constexpr std::size_t kMaxOpenBlobs = 128;

class TCursorBlobs : public TCursorBlobHooks {
 public:
  void AddTextWords(TDataCursor& cursor, const std::uint8_t* record,
                    std::int32_t recordNo) override;
  bool UpdateTextWords(TDataCursor& cursor, const std::uint8_t* oldRecord,
                       const std::uint8_t* newRecord, std::int32_t recordNo) override;
  void RemoveTextWords(TDataCursor& cursor, const std::uint8_t* record,
                       std::int32_t recordNo) override;
  bool DeleteRecordBlobs(TDataCursor& cursor, std::uint8_t* record, std::int32_t recordNo) override;
  bool WriteRecordBlobs(TDataCursor& cursor, std::uint8_t* record) override;
  void CloneBlob(TDataCursor& cursor, const TFieldDesc& desc, const std::uint8_t* source,
                 std::uint8_t* target) override;
  void FreeAllBlobs(TDataCursor& cursor, bool all) override;
  bool SupportsBlobs() const override { return true; }
  std::unique_ptr<TCursorBlobHooks> CloneHooks() const override {
    return std::make_unique<TCursorBlobs>();
  }

  // The open buffers, in the order they were opened.
  const std::vector<std::unique_ptr<TBlobBuffer>>& List() const { return FList; }
  std::size_t Count() const { return FList.size(); }
  // The open buffer of Reference; null when there is none.
  TBlobBuffer* Find(std::int32_t reference) const;
  // Adds Buffer (the caller checked the limit) and gives it its reference.
  TBlobBuffer& Add(std::unique_ptr<TBlobBuffer> buffer);
  // Frees Buffer (one of the list).
  void Remove(const TBlobBuffer* buffer);

 private:
  std::vector<std::unique_ptr<TBlobBuffer>> FList;
  std::int32_t FNextReference = 1;
};

}  // namespace engine
