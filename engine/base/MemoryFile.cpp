/*
 * Stores a shared file's bytes in heap blocks and serves reads, writes and cuts at each opener's
 * own position. Reads and writes lock the object itself, look the opener up with HandleIndex and
 * pass its position by reference to CopyOut or WriteHere, which expect the lock to be held. Both
 * reach the bytes through ForRange, while Reserve alone adds or frees blocks. A write reserves
 * first, then copies, then moves the position and Size, so a failed reservation leaves the
 * contents and Size as they were.
 */
#include "engine/base/MemoryFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "engine/base/OsError.h"

namespace engine {

namespace {

constexpr std::int64_t kStep = 4096;
constexpr std::int64_t kBlock = 65536;
// Rounded down to a whole step (4294963200), so that rounding a permitted request up to 4096 can
// never pass the limit or the 32 bits that Capacity returns.
constexpr std::int64_t kMaxCapacity = std::numeric_limits<std::uint32_t>::max() / kStep * kStep;

// make_unique value-initialises the array, which gives the zeros that gaps beyond Size rely on. It
// throws bad_alloc, which Reserve turns into an OS error.
std::unique_ptr<std::uint8_t[]> ZeroedBlock(std::int64_t bytes) {
  return std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(bytes));
}

}  // namespace

TMemoryFile::TMemoryFile(std::string_view FileName, bool Exclusive, bool Temporary)
    : TAbstractFile(FileName, true, Exclusive, Temporary) {}

std::uint32_t TMemoryFile::Capacity() {
  std::lock_guard guard(*this);
  return static_cast<std::uint32_t>(Allocated);
}

// With a full first block, offset 70000 and count 70000 visit 61072 bytes of block 1 from its byte
// 4464, then 8928 bytes from the start of block 2. A count of 0 visits nothing.
template <typename F>
void TMemoryFile::ForRange(std::int64_t Offset, std::int64_t Count, F&& Visit) {
  // The first block covers [0, FirstBlockSize), block i >= 1 [FirstBlockSize + (i - 1) * 64 KB,
  // ...); a first block of less than 64 KB is the only block.
  while (Count > 0) {
    std::size_t block = 0;
    std::int64_t inBlock = Offset;
    std::int64_t blockSize = FirstBlockSize;
    if (Offset >= FirstBlockSize) {
      block = 1 + static_cast<std::size_t>((Offset - FirstBlockSize) / kBlock);
      inBlock = (Offset - FirstBlockSize) % kBlock;
      blockSize = kBlock;
    }
    const std::int64_t n = std::min(Count, blockSize - inBlock);
    Visit(Blocks[block].get() + inBlock, static_cast<std::size_t>(n));
    Offset += n;
    Count -= n;
  }
}

bool TMemoryFile::SetCapacity(std::int64_t N) {
  std::lock_guard guard(*this);
  return Reserve(N);
}

bool TMemoryFile::Reserve(std::int64_t N) {
  if (N < 1) {
    // Swapping with an empty vector releases the pointer array too, which clear() would keep.
    std::vector<std::unique_ptr<std::uint8_t[]>>().swap(Blocks);
    FirstBlockSize = 0;
    Allocated = 0;
    return true;
  }
  if (N > kMaxCapacity) {
    SetOSError(EFBIG);
    return false;
  }
  const std::int64_t rounded = (N + kStep - 1) / kStep * kStep;
  if (rounded <= Allocated) return true;
  try {
    // Counted from the blocks, not from Allocated, because more may be held than was granted: a
    // first request of 70000 grants 73728 but holds two blocks, 131072 bytes. Later growth up to
    // that amount allocates nothing, and blocks gained before a failed allocation are used by the
    // next call.
    std::int64_t held =
        FirstBlockSize +
        static_cast<std::int64_t>(Blocks.size() > 1 ? Blocks.size() - 1 : 0) * kBlock;
    // A first block below 64 KB is the only one, so it must reach full size before others follow,
    // or ForRange's arithmetic would not hold. With 8192 bytes held, a request of 10000 rounds to
    // 12288 and the block doubles to 16384.
    if (held < rounded && FirstBlockSize < kBlock) {
      // The first block doubles up to 64 KB, its bytes copied over (at most 32 KB).
      const std::int64_t size =
          std::min(kBlock, std::max(rounded, std::max(kStep, FirstBlockSize * 2)));
      std::unique_ptr<std::uint8_t[]> first = ZeroedBlock(size);
      if (FirstBlockSize > 0) {
        std::memcpy(first.get(), Blocks[0].get(), static_cast<std::size_t>(FirstBlockSize));
        Blocks[0] = std::move(first);
      } else {
        Blocks.push_back(std::move(first));
      }
      // Uses the old FirstBlockSize, so it must come before the assignment below.
      held += size - FirstBlockSize;
      FirstBlockSize = size;
    }
    while (held < rounded) {
      Blocks.push_back(ZeroedBlock(kBlock));
      held += kBlock;
    }
  } catch (const std::bad_alloc&) {
    SetOSError(ENOMEM);
    return false;
  }
  // Set only once all blocks are there; after a failure the old capacity still stands.
  Allocated = rounded;
  return true;
}

std::int32_t TMemoryFile::CreateFile() {
  std::lock_guard guard(*this);
  // Reserve rather than SetCapacity, since the lock is already held here.
  Reserve(0);
  return TAbstractFile::CreateFile();
}

std::int64_t TMemoryFile::CopyOut(std::int64_t& Position, void* Buffer, std::uint32_t Count) {
  // At or past the end nothing is copied and the position stays where it is.
  if (Position < 0 || Position >= Size) return 0;
  const std::int64_t n = std::min<std::int64_t>(Count, Size - Position);
  auto* out = static_cast<std::uint8_t*>(Buffer);
  ForRange(Position, n, [&](const std::uint8_t* bytes, std::size_t count) {
    std::memcpy(out, bytes, count);
    out += count;
  });
  Position += n;
  return n;
}

std::int64_t TMemoryFile::Read(std::int32_t Id, void* Buffer, std::uint32_t Count) {
  std::lock_guard guard(*this);
  const int index = HandleIndex(Id);
  if (index < 0) return 0;
  return CopyOut(Handles[index].Position, Buffer, Count);
}

std::int64_t TMemoryFile::ReadAt(std::int32_t Id, std::uint64_t Offset, void* Buffer,
                                 std::uint32_t Count) {
  std::lock_guard guard(*this);
  const int index = HandleIndex(Id);
  // As a seek and a read: an unknown opener's seek gives 0, which only offset 0 takes for done.
  if (index < 0) return Offset == 0 ? 0 : -1;
  std::int64_t& position = Handles[index].Position;
  // The position moves even if nothing can be read, so a following Read goes on from here. An
  // offset too large for 63 bits turns negative, which CopyOut answers with 0.
  position = static_cast<std::int64_t>(Offset);
  return CopyOut(position, Buffer, Count);
}

std::int64_t TMemoryFile::Write(std::int32_t Id, const void* Buffer, std::uint32_t Count) {
  std::lock_guard guard(*this);
  const int index = HandleIndex(Id);
  if (index < 0) return 0;
  return WriteHere(Handles[index].Position, Buffer, Count);
}

std::int64_t TMemoryFile::WriteAt(std::int32_t Id, std::uint64_t Offset, const void* Buffer,
                                  std::uint32_t Count) {
  std::lock_guard guard(*this);
  const int index = HandleIndex(Id);
  // As a seek and a write: an unknown opener's seek gives 0, which only offset 0 takes for done,
  // and its write writes nothing.
  if (index < 0) return Offset == 0 ? 0 : (Count == 0 ? -1 : 0);
  std::int64_t& position = Handles[index].Position;
  position = static_cast<std::int64_t>(Offset);
  return WriteHere(position, Buffer, Count);
}

std::int64_t TMemoryFile::WriteHere(std::int64_t& Position, const void* Buffer,
                                    std::uint32_t Count) {
  // A cut returns 0 when it succeeds, so its failure needs -1; for a write of bytes, 0 already
  // means that nothing was written.
  const std::int64_t failed = Count == 0 ? -1 : 0;
  // Checked before the addition below, which therefore cannot overflow; an end beyond the limit is
  // left to Reserve.
  if (Position < 0 || Position > kMaxCapacity) {
    SetOSError(EFBIG);
    return failed;
  }
  const std::int64_t end = Position + Count;
  // An end within Size is already held. A cut beyond Size also comes through here and lengthens
  // the file, with zeros already in place.
  if (end > Size && !Reserve(end)) return failed;
  if (Count == 0) {
    // A cut: the bytes past the new end become zeros again.
    if (Position < Size) {
      // Must run while Size still holds the old end. Without it, a later write beyond the new end
      // would expose the old bytes in its gap.
      ForRange(Position, Size - Position,
               [](std::uint8_t* bytes, std::size_t count) { std::memset(bytes, 0, count); });
    }
    Size = Position;
    return 0;
  }
  const auto* in = static_cast<const std::uint8_t*>(Buffer);
  ForRange(Position, Count, [&](std::uint8_t* bytes, std::size_t count) {
    std::memcpy(bytes, in, count);
    in += count;
  });
  Position = end;
  // Overwriting bytes in the middle must not shorten the file.
  Size = std::max(Size, end);
  return Count;
}

}  // namespace engine
