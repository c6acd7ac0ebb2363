// One block of a BLOB file in memory, and the pool its block objects come from.
//
// A block of B bytes on disk is an 18-byte block header and B - 18 data bytes (layout below,
// little-endian). In memory a block keeps its header fields in their stored form right before
// its data, so that the B bytes from Image() on are the block as stored (an unencrypted table
// writes them as they stand); the engine reads and sets the fields through the accessors.
// Setting a field to another value, and writing data, mark the block changed; a changed block is
// written by its file's next WriteDirtyBlocks. An encrypted table scrambles the header and the
// data of a block as two separate runs with the data key, each starting afresh.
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
//
// Block objects come from their file's pool (TBlockStack), which carves them out of slabs: large
// aligned mappings of many blocks each, so that a block costs no heap allocation of its own and
// no bookkeeping beyond its object. Deleting a block gives it back to its slab (the slab is found
// from the block's address); a slab whose blocks are all idle goes back to the system when the
// pool is told to let idle slabs go (the cache trimmed or dropped, the file closed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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

class TBlockStack;

class TBlock {
 public:
  TBlock(const TBlock&) = delete;
  TBlock& operator=(const TBlock&) = delete;
  ~TBlock() = default;
  // Gives the block's memory back to the slab of the pool it came from (deleting a block
  // through its unique_ptr comes here).
  static void operator delete(void* block);

  // Zeroes the header fields and the data and clears the changed flag and the use count; the
  // number stays.
  void Reset();
  // The same, leaving the data bytes as they are: for a block whose whole image is loaded next.
  void ResetHeader();

  std::uint32_t BlockNumber() const { return FBlockNumber; }
  void SetBlockNumber(std::uint32_t number) { FBlockNumber = number; }
  std::uint32_t DataSize() const { return FDataSize; }

  // The header fields; each setter marks the block changed when the value differs.
  std::uint32_t Prior() const { return FHeader.PriorBlock; }
  void SetPrior(std::uint32_t block) { SetField(offsetof(TBlobBlockHeader, PriorBlock), block); }
  std::uint32_t Next() const { return FHeader.NextBlock; }
  void SetNext(std::uint32_t block) { SetField(offsetof(TBlobBlockHeader, NextBlock), block); }
  std::uint16_t UsedLength() const { return FHeader.UsedLength; }
  std::uint32_t Owner() const { return FHeader.Owner; }
  void SetOwner(std::uint32_t owner) { SetField(offsetof(TBlobBlockHeader, Owner), owner); }
  std::uint32_t TotalSize() const { return FHeader.TotalSize; }
  void SetTotalSize(std::uint32_t size) {
    SetField(offsetof(TBlobBlockHeader, TotalSize), size);
  }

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

  // The block as stored in an unencrypted table: the header, then the data (ImageSize bytes).
  const std::uint8_t* Image() const { return reinterpret_cast<const std::uint8_t*>(&FHeader); }
  std::uint32_t ImageSize() const { return sizeof(TBlobBlockHeader) + FDataSize; }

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
  friend class TBlockStack;
  explicit TBlock(std::uint32_t dataSize) : FDataSize(dataSize) {}
  std::uint8_t* Data() { return reinterpret_cast<std::uint8_t*>(this) + sizeof(TBlock); }
  const std::uint8_t* Data() const {
    return reinterpret_cast<const std::uint8_t*>(this) + sizeof(TBlock);
  }
  std::uint8_t* MutableImage() { return reinterpret_cast<std::uint8_t*>(&FHeader); }
  // Sets the 4-byte header field at Offset (the header is packed, so the field is reached
  // through its bytes); a value that differs marks the block changed.
  void SetField(std::size_t offset, std::uint32_t value) {
    std::uint8_t* field = MutableImage() + offset;
    std::uint32_t old;
    std::memcpy(&old, field, sizeof old);
    if (old == value) return;
    std::memcpy(field, &value, sizeof value);
    FChanged = true;
  }

  std::uint32_t FBlockNumber = 0;
  std::uint32_t FDataSize;
  std::uint16_t FUseCount = 0;
  bool FChanged = false;
  // Places the header so that it ends where the object does: the data follows it.
  std::uint8_t FUnused[3] = {};
  TBlobBlockHeader FHeader = {};
};

// The header ends the object, and the data follow the object: the two make the stored image.
static_assert(sizeof(TBlock) == 48);

// The BLOB file's pool of block objects. Blocks are carved from slabs of kBlockSlabBytes, each
// aligned to its size and holding blocks of one data size. A block given back is kept idle in
// its slab and handed out again before the slab carves a new one; ReleaseIdleSlabs gives the
// slabs whose blocks are all idle back to the system. The first slab of a pool is touched as
// its blocks are carved (a small cache touches little of it); a later slab is only made for a
// cache that has outgrown a whole slab, and its pages are populated when it is mapped, in one
// call instead of one fault per page.
inline constexpr std::size_t kBlockSlabBytes = std::size_t{1} << 20;

class TBlockStack {
 public:
  TBlockStack() = default;
  // Every block must have been given back: the slabs go back to the system.
  ~TBlockStack();
  TBlockStack(const TBlockStack&) = delete;
  TBlockStack& operator=(const TBlockStack&) = delete;

  // A block object of DataSize data bytes, number 0, unheld and clean; its header and data
  // hold whatever they held (the cache clears or loads them). Raises std::bad_alloc when no
  // memory can be had.
  std::unique_ptr<TBlock> Take(std::uint32_t dataSize);
  // Gives back to the system every slab whose blocks are all idle; when KeepOne and no slab
  // holds a block in use, one idle slab stays for the next blocks.
  void ReleaseIdleSlabs(bool keepOne);

  std::size_t SlabCount() const { return FSlabs.size(); }
  // Blocks handed out and not given back.
  std::size_t BlocksInUse() const;

 private:
  struct TSlab;
  friend class TBlock;
  // Gives a block's memory back to its slab.
  static void Give(void* block);
  TSlab* NewSlab(std::uint32_t dataSize);
  static void UnmapSlab(TSlab* slab);

  std::vector<TSlab*> FSlabs;
  // The slab the last block came from.
  TSlab* FCurrent = nullptr;
  // Blocks given back and not handed out again, in every slab.
  std::size_t FIdleBlocks = 0;
};

}  // namespace engine
