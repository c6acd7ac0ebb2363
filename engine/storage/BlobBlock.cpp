// One block of a BLOB file in memory: its header fields, its data and their stored image.
#include "engine/storage/BlobBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/base/Compression.h"

namespace engine {

std::unique_ptr<TBlock> TBlock::Create(std::uint32_t dataSize) {
  void* memory = ::operator new(sizeof(TBlock) + dataSize);
  std::unique_ptr<TBlock> block(new (memory) TBlock(dataSize));
  std::memset(block->Data(), 0, dataSize);
  return block;
}

void TBlock::Reset() {
  ResetHeader();
  std::memset(Data(), 0, FDataSize);
}

void TBlock::ResetHeader() {
  FPrior = FNext = FOwner = FTotalSize = 0;
  FUsedLength = 0;
  FChanged = false;
  FUseCount = 0;
}

std::uint32_t TBlock::ReadData(std::uint32_t offset, std::uint32_t length,
                               std::uint8_t* destination) const {
  const std::uint32_t used = std::min<std::uint32_t>(FUsedLength, DataSize());
  if (offset >= used) return 0;
  const std::uint32_t count = std::min(length, used - offset);
  if (count > 0) std::memcpy(destination, Data() + offset, count);
  return count;
}

void TBlock::WriteData(std::uint32_t offset, std::uint32_t length, const std::uint8_t* source) {
  if (length > 0) std::memcpy(Data() + offset, source, length);
  FUsedLength = static_cast<std::uint16_t>(offset + length);
  FChanged = true;
}

void TBlock::LoadFromBuffer(const std::uint8_t* image, bool encrypted) {
  TBlobBlockHeader header;
  std::memcpy(&header, image, sizeof header);
  std::memcpy(Data(), image + sizeof header, FDataSize);
  if (encrypted) {
    DecryptBuffer(&header, sizeof header, kDataKeyLow, kDataKeyHigh);
    DecryptBuffer(Data(), DataSize(), kDataKeyLow, kDataKeyHigh);
  }
  FPrior = header.PriorBlock;
  FNext = header.NextBlock;
  FUsedLength = header.UsedLength;
  FOwner = header.Owner;
  FTotalSize = header.TotalSize;
  FChanged = false;
}

void TBlock::SaveToBuffer(std::uint8_t* image, bool encrypted) const {
  TBlobBlockHeader header;
  header.PriorBlock = FPrior;
  header.NextBlock = FNext;
  header.UsedLength = FUsedLength;
  header.Owner = FOwner;
  header.TotalSize = FTotalSize;
  std::memcpy(image, &header, sizeof header);
  std::memcpy(image + sizeof header, Data(), FDataSize);
  if (encrypted) {
    EncryptBuffer(image, sizeof header, kDataKeyLow, kDataKeyHigh);
    EncryptBuffer(image + sizeof header, DataSize(), kDataKeyLow, kDataKeyHigh);
  }
}

}  // namespace engine
