// One block of a BLOB file in memory, its stored image, and the slabs its objects come from.
#include "engine/storage/BlobBlock.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/base/Compression.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZORVEL_SLAB_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define ZORVEL_SLAB_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define ZORVEL_SLAB_POISON(address, size) ((void)(address), (void)(size))
#define ZORVEL_SLAB_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace engine {

void TBlock::Reset() {
  std::memset(MutableImage(), 0, ImageSize());
  FChanged = false;
  FUseCount = 0;
}

void TBlock::ResetHeader() {
  std::memset(&FHeader, 0, sizeof FHeader);
  FChanged = false;
  FUseCount = 0;
}

std::uint32_t TBlock::ReadData(std::uint32_t offset, std::uint32_t length,
                               std::uint8_t* destination) const {
  const std::uint32_t used = std::min<std::uint32_t>(FHeader.UsedLength, DataSize());
  if (offset >= used) return 0;
  const std::uint32_t count = std::min(length, used - offset);
  if (count > 0) std::memcpy(destination, Data() + offset, count);
  return count;
}

void TBlock::WriteData(std::uint32_t offset, std::uint32_t length, const std::uint8_t* source) {
  if (length > 0) std::memcpy(Data() + offset, source, length);
  FHeader.UsedLength = static_cast<std::uint16_t>(offset + length);
  FChanged = true;
}

void TBlock::LoadFromBuffer(const std::uint8_t* image, bool encrypted) {
  std::memcpy(MutableImage(), image, ImageSize());
  if (encrypted) {
    DecryptBuffer(MutableImage(), sizeof(TBlobBlockHeader), kDataKeyLow, kDataKeyHigh);
    DecryptBuffer(Data(), DataSize(), kDataKeyLow, kDataKeyHigh);
  }
  FChanged = false;
}

void TBlock::SaveToBuffer(std::uint8_t* image, bool encrypted) const {
  std::memcpy(image, Image(), ImageSize());
  if (encrypted) {
    EncryptBuffer(image, sizeof(TBlobBlockHeader), kDataKeyLow, kDataKeyHigh);
    EncryptBuffer(image + sizeof(TBlobBlockHeader), DataSize(), kDataKeyLow, kDataKeyHigh);
  }
}

void TBlock::operator delete(void* block) {
  TBlockStack::Give(block);
}

// Slabs ------------------------------------------------------------------------------------

// The head of a slab, at its start; the blocks follow at kFirstBlock, Stride bytes apart. A
// block given back is linked into Idle through its first bytes.
struct TBlockStack::TSlab {
  TBlockStack* Pool = nullptr;
  void* Idle = nullptr;
  std::uint32_t DataSize = 0;
  std::uint32_t Stride = 0;
  // Blocks the slab holds; blocks carved so far (those past them were never touched).
  std::uint32_t Capacity = 0;
  std::uint32_t Carved = 0;
  std::uint32_t InUse = 0;

  bool HasRoom() const { return Idle != nullptr || Carved < Capacity; }
};

namespace {

constexpr std::size_t kFirstBlock = 64;
static_assert(sizeof(TBlock) % alignof(TBlock) == 0);

// The slab that holds the block at Address.
template <class TSlabType>
TSlabType* SlabOf(void* address) {
  return reinterpret_cast<TSlabType*>(reinterpret_cast<std::uintptr_t>(address) &
                                      ~static_cast<std::uintptr_t>(kBlockSlabBytes - 1));
}

// kBlockSlabBytes of fresh memory aligned to their size, populated when Populate; null when the
// system has none.
void* MapAlignedSlab(bool populate) {
  // Reserve twice the size without memory, place the slab at the aligned address inside, and
  // give back the rest of the reservation.
  const std::size_t reserveBytes = 2 * kBlockSlabBytes;
  void* reserve = mmap(nullptr, reserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
  if (reserve == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(reserve);
  const std::uintptr_t aligned =
      (start + kBlockSlabBytes - 1) & ~static_cast<std::uintptr_t>(kBlockSlabBytes - 1);
  void* slab = mmap(reinterpret_cast<void*>(aligned), kBlockSlabBytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | (populate ? MAP_POPULATE : 0), -1,
                    0);
  if (slab == MAP_FAILED) {
    munmap(reserve, reserveBytes);
    return nullptr;
  }
  if (aligned > start) munmap(reserve, aligned - start);
  const std::uintptr_t end = aligned + kBlockSlabBytes;
  if (end < start + reserveBytes) munmap(reinterpret_cast<void*>(end), start + reserveBytes - end);
  return slab;
}

}  // namespace

TBlockStack::~TBlockStack() {
  for (TSlab* slab : FSlabs) UnmapSlab(slab);
}

void TBlockStack::UnmapSlab(TSlab* slab) {
  ZORVEL_SLAB_UNPOISON(slab, kBlockSlabBytes);
  slab->~TSlab();
  munmap(slab, kBlockSlabBytes);
}

TBlockStack::TSlab* TBlockStack::NewSlab(std::uint32_t dataSize) {
  const std::size_t stride =
      (sizeof(TBlock) + dataSize + alignof(TBlock) - 1) / alignof(TBlock) * alignof(TBlock);
  // A block size is at most 65535 bytes: a slab holds several.
  FSlabs.reserve(FSlabs.size() + 1);
  void* memory = MapAlignedSlab(!FSlabs.empty());
  if (memory == nullptr) throw std::bad_alloc();
  auto* slab = new (memory) TSlab;
  slab->Pool = this;
  slab->DataSize = dataSize;
  slab->Stride = static_cast<std::uint32_t>(stride);
  slab->Capacity = static_cast<std::uint32_t>((kBlockSlabBytes - kFirstBlock) / stride);
  // Under the address checker a block is addressable only while it is handed out.
  ZORVEL_SLAB_POISON(reinterpret_cast<std::uint8_t*>(slab) + kFirstBlock,
                     kBlockSlabBytes - kFirstBlock);
  FSlabs.push_back(slab);
  return slab;
}

std::unique_ptr<TBlock> TBlockStack::Take(std::uint32_t dataSize) {
  // An idle block (memory touched already) goes out before a new one is carved.
  TSlab* slab = FCurrent;
  const auto fits = [dataSize](const TSlab* s) { return s != nullptr && s->DataSize == dataSize; };
  if (!fits(slab) || (slab->Idle == nullptr && (FIdleBlocks > 0 || !slab->HasRoom()))) {
    const auto it = std::find_if(FSlabs.begin(), FSlabs.end(), [&](const TSlab* s) {
      return fits(s) && s->Idle != nullptr;
    });
    if (it != FSlabs.end()) {
      slab = *it;
    } else if (!fits(slab) || !slab->HasRoom()) {
      const auto room = std::find_if(FSlabs.begin(), FSlabs.end(),
                                     [&](const TSlab* s) { return fits(s) && s->HasRoom(); });
      slab = room != FSlabs.end() ? *room : NewSlab(dataSize);
    }
    FCurrent = slab;
  }
  void* memory = nullptr;
  if (slab->Idle != nullptr) {
    memory = slab->Idle;
    ZORVEL_SLAB_UNPOISON(memory, slab->Stride);
    std::memcpy(&slab->Idle, memory, sizeof(void*));
    --FIdleBlocks;
  } else {
    memory = reinterpret_cast<std::uint8_t*>(slab) + kFirstBlock +
             static_cast<std::size_t>(slab->Carved) * slab->Stride;
    ZORVEL_SLAB_UNPOISON(memory, slab->Stride);
    ++slab->Carved;
  }
  ++slab->InUse;
  return std::unique_ptr<TBlock>(new (memory) TBlock(dataSize));
}

void TBlockStack::Give(void* block) {
  if (block == nullptr) return;
  auto* slab = SlabOf<TSlab>(block);
  std::memcpy(block, &slab->Idle, sizeof(void*));
  ZORVEL_SLAB_POISON(block, slab->Stride);
  slab->Idle = block;
  --slab->InUse;
  ++slab->Pool->FIdleBlocks;
}

void TBlockStack::ReleaseIdleSlabs(bool keepOne) {
  const bool anyInUse =
      std::any_of(FSlabs.begin(), FSlabs.end(), [](const TSlab* s) { return s->InUse > 0; });
  bool kept = anyInUse || !keepOne;
  std::size_t left = 0;
  for (TSlab* slab : FSlabs) {
    if (slab->InUse > 0 || !kept) {
      if (slab->InUse == 0) kept = true;
      FSlabs[left++] = slab;
    } else {
      if (slab == FCurrent) FCurrent = nullptr;
      FIdleBlocks -= slab->Carved;
      UnmapSlab(slab);
    }
  }
  FSlabs.resize(left);
}

std::size_t TBlockStack::BlocksInUse() const {
  std::size_t count = 0;
  for (const TSlab* slab : FSlabs) count += slab->InUse;
  return count;
}

}  // namespace engine
