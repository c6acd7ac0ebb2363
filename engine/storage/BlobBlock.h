// One block of a BLOB file in memory, and the pool of idle block objects.
//
// A block of B bytes on disk is an 18-byte block header and B - 18 data bytes (layout below,
// little-endian). In memory the header fields are kept decoded (the working copies the engine
// reads and sets); they are encoded again when the block is saved. Setting a field to another
// value, and writing data, mark the block changed; a changed block is written by its file's
// next WriteDirtyBlocks. An encrypted table scrambles the header and the data of a block as two
// separate runs with the data key, each starting afresh.
//
// Block header (18 bytes):
//   0   4  prior block of the same BLOB's chain, 0 in the first block
//   4   4  next block of the chain (of the free chain for a free block), 0 at the end
//   8   2  used length: data bytes in use (at most B - 18)
//   10  4  owner: the BLOB sequence number of the BLOB the block belongs to
//   14  4  total size: the BLOB's length in its first block, 0 in the others
//
// A block is held (use count above 0) while a caller works on it; a held block is never reused,
// refreshed from disk or written by another caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/base/ObjectStack.h"

namespace engine {

#pragma pack(push, 1)
struct TBlobBlockHeader {
  std::uint32_t PriorBlock;
  std::uint32_t NextBlock;
  std::uint16_t UsedLength;
  std::uint32_t Owner;
  std::uint32_t TotalSize;
};
#pragma pack(pop)

static_assert(sizeof(TBlobBlockHeader) == 18);
static_assert(offsetof(TBlobBlockHeader, UsedLength) == 8);
static_assert(offsetof(TBlobBlockHeader, Owner) == 10);
static_assert(offsetof(TBlobBlockHeader, TotalSize) == 14);

class TBlock {
 public:
  // A clean, unheld block 0 with DataSize zeroed data bytes (B - 18). The data bytes follow
  // the block object in the same allocation: a block costs one allocation, not two.
  static std::unique_ptr<TBlock> Create(std::uint32_t dataSize);
  TBlock(const TBlock&) = delete;
  TBlock& operator=(const TBlock&) = delete;
  ~TBlock() = default;
  // Frees the allocation Create made (deleting a block through its unique_ptr comes here).
  static void operator delete(void* block) { ::operator delete(block); }

  // Zeroes the header fields and the data and clears the changed flag and the use count; the
  // number stays.
  void Reset();
  // The same, leaving the data bytes as they are: for a block whose whole image is loaded next.
  void ResetHeader();

  std::uint32_t BlockNumber() const { return FBlockNumber; }
  void SetBlockNumber(std::uint32_t number) { FBlockNumber = number; }
  std::uint32_t DataSize() const { return FDataSize; }

  // The header fields; each setter marks the block changed when the value differs.
  std::uint32_t Prior() const { return FPrior; }
  void SetPrior(std::uint32_t block) { Set(FPrior, block); }
  std::uint32_t Next() const { return FNext; }
  void SetNext(std::uint32_t block) { Set(FNext, block); }
  std::uint16_t UsedLength() const { return FUsedLength; }
  std::uint32_t Owner() const { return FOwner; }
  void SetOwner(std::uint32_t owner) { Set(FOwner, owner); }
  std::uint32_t TotalSize() const { return FTotalSize; }
  void SetTotalSize(std::uint32_t size) { Set(FTotalSize, size); }

  // The changed flag (the name the cache asks for).
  bool IsDirty() const { return FChanged; }
  void MarkChanged() { FChanged = true; }

  // How many callers hold the block; Release never goes below 0.
  std::uint16_t UseCount() const { return FUseCount; }
  void Hold() { ++FUseCount; }
  void Release() {
    if (FUseCount > 0) --FUseCount;
  }

  // Copies to Destination the data bytes in use from Offset on, at most Length; returns the
  // number copied. The caller keeps Offset + Length within DataSize.
  std::uint32_t ReadData(std::uint32_t offset, std::uint32_t length,
                         std::uint8_t* destination) const;
  // Copies Length bytes from Source to the data at Offset; the used length becomes
  // Offset + Length and the block is changed. The caller keeps Offset + Length within DataSize.
  void WriteData(std::uint32_t offset, std::uint32_t length, const std::uint8_t* source);

  // Takes the block's B stored bytes (unscrambled when Encrypted); the block is then clean.
  void LoadFromBuffer(const std::uint8_t* image, bool encrypted);
  // Writes the block's B stored bytes (scrambled when Encrypted). The writer clears the changed
  // flag once the bytes are on disk.
  void SaveToBuffer(std::uint8_t* image, bool encrypted) const;
  void ClearChanged() { FChanged = false; }

  // The recency chain of the file's cache.
  TBlock* MruPrev = nullptr;
  TBlock* MruNext = nullptr;

 private:
  explicit TBlock(std::uint32_t dataSize) : FDataSize(dataSize) {}
  std::uint8_t* Data() { return reinterpret_cast<std::uint8_t*>(this) + sizeof(TBlock); }
  const std::uint8_t* Data() const {
    return reinterpret_cast<const std::uint8_t*>(this) + sizeof(TBlock);
  }

  template <typename V>
  void Set(V& field, V value) {
    if (field == value) return;
    field = value;
    FChanged = true;
  }

  std::uint32_t FBlockNumber = 0;
  std::uint32_t FPrior = 0;
  std::uint32_t FNext = 0;
  std::uint16_t FUsedLength = 0;
  std::uint32_t FOwner = 0;
  std::uint32_t FTotalSize = 0;
  bool FChanged = false;
  std::uint16_t FUseCount = 0;
  std::uint32_t FDataSize;
};

// The BLOB file's pool of idle block objects: at most kBlockStackSize kept.
inline constexpr std::size_t kBlockStackSize = 32;
using TBlockStack = TObjectStack<TBlock>;

}  // namespace engine
