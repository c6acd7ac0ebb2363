// One open BLOB of a table cursor: the whole contents of a BLOB field in memory, loaded from the
// BLOB file when opened and written back only when the record that holds it is written.
//
// A record buffer names an open BLOB by a negative handle in the field's first four bytes: the
// negation of the buffer's reference, a number unique among the cursor's open buffers. Such a
// handle never reaches the file; the record writes put the buffer's first block number there.
//
// Invariants: Changed is set by every change of the contents (a size change, or bytes written
// inside the size) and cleared when the contents are saved or the chain freed; FirstBlock is the
// chain the contents came from (0 for none) until a save gives the BLOB its new chain; Owner is
// the sequence number every block of that chain carries.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

class TDataCursor;
class TBlobFile;

class TBlobBuffer {
 public:
  // An empty, unchanged buffer of Cursor, which outlives it.
  explicit TBlobBuffer(TDataCursor& cursor) : Cursor(cursor) {}
  TBlobBuffer(const TBlobBuffer&) = delete;
  TBlobBuffer& operator=(const TBlobBuffer&) = delete;

  TDataCursor& Cursor;
  bool Changed = false;
  // The BLOB sequence number of the chain (from the record at open, a new one before a save).
  std::uint32_t Owner = 0;
  // The record number in the header of the record buffer the BLOB was opened in (0: new).
  std::int32_t RecordNo = 0;
  // The field (as the cursor's field list or the table's numbers it, see TableDesc).
  std::uint16_t FieldNo = 0;
  bool TableDesc = false;
  std::uint32_t FirstBlock = 0;
  // 1 read, 2 write.
  std::uint8_t Mode = 1;
  std::uint16_t OpenCount = 0;
  // Freed by FreeAllBlobs even when not every buffer is asked for.
  bool AutoFree = false;
  // The number whose negation is the buffer's handle.
  std::int32_t Reference = 0;
  // Remote sessions: the server's handle of the BLOB, which the record writes send.
  std::uint32_t RemoteHandle = 0;

  std::uint32_t Size() const { return static_cast<std::uint32_t>(FData.size()); }
  // Cuts or extends the contents (new bytes zero); a different size marks the buffer changed.
  void SetSize(std::uint32_t size);
  // Copies Count bytes from Source to Offset, which the caller keeps within the size; marks the
  // buffer changed when Count is above 0.
  void Write(std::uint32_t offset, std::uint32_t count, const std::uint8_t* source);
  // Copies Count bytes from Source (outside the contents) to Offset, extending the contents to
  // the write's end when it lies beyond them (bytes between the old end and Offset zero) and
  // marking the buffer changed when the size or any byte may differ (Count above 0). The bytes
  // the write covers are never zeroed first.
  void Put(std::uint32_t offset, std::uint32_t count, const std::uint8_t* source);
  const std::vector<std::uint8_t>& GetData() const { return FData; }
  // Replaces the contents (a copy of another BLOB) and marks the buffer changed.
  void Assign(std::vector<std::uint8_t> data);
  // Takes the contents as stored (a BLOB a server sent): the buffer stays unchanged.
  void Take(std::vector<std::uint8_t> data) { FData = std::move(data); }

  // The contents at open, kept for fields of the text index (their words as stored).
  void KeepOldData() {
    FOldData = FData;
    FHasOldData = true;
  }
  bool HasOldData() const { return FHasOldData; }
  const std::vector<std::uint8_t>& GetOldData() const { return FOldData; }

  void AddOpen() { ++OpenCount; }
  // Ends one open; whether opens remain.
  bool ReleaseOpen() {
    if (OpenCount > 0) --OpenCount;
    return OpenCount > 0;
  }

  // Reads the chain of FirstBlock (owned by Owner) into the contents (8708, 8711, 8963 raised
  // by the file); unchanged afterwards.
  void Load(TBlobFile& file);
  // Writes the contents as the chain of FirstBlock (a new chain when 0, FirstBlock set), every
  // block owned by Owner; an empty BLOB frees the chain instead. Clears Changed.
  void Save(TBlobFile& file);

 private:
  std::vector<std::uint8_t> FData;
  std::vector<std::uint8_t> FOldData;
  bool FHasOldData = false;
};

}  // namespace engine
