// One open BLOB of a table cursor (BlobBuffer.h).
#include "engine/storage/BlobBuffer.h"

#include <cstring>

#include "engine/storage/BlobFile.h"

namespace engine {

void TBlobBuffer::SetSize(std::uint32_t size) {
  if (size == FData.size()) return;
  FData.resize(size, 0);
  Changed = true;
}

void TBlobBuffer::Write(std::uint32_t offset, std::uint32_t count, const std::uint8_t* source) {
  if (count == 0) return;
  std::memcpy(FData.data() + offset, source, count);
  Changed = true;
}

void TBlobBuffer::Put(std::uint32_t offset, std::uint32_t count, const std::uint8_t* source) {
  const std::size_t end = static_cast<std::size_t>(offset) + count;
  if (end <= FData.size()) {
    Write(offset, count, source);
    return;
  }
  // The contents end where the write starts (cut, or extended by zeros), then take the bytes.
  FData.resize(offset, 0);
  FData.insert(FData.end(), source, source + count);
  Changed = true;
}

void TBlobBuffer::Assign(std::vector<std::uint8_t> data) {
  FData = std::move(data);
  Changed = true;
}

void TBlobBuffer::Load(TBlobFile& file) {
  file.LoadBlob(&Cursor, FirstBlock, Owner, FData);
}

void TBlobBuffer::Save(TBlobFile& file) {
  if (FData.empty()) {
    file.FreeBlob(&Cursor, FirstBlock, Owner);
  } else {
    file.SaveBlob(&Cursor, FirstBlock, Owner, FData.data(), Size());
  }
  Changed = false;
}

}  // namespace engine
