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
constexpr std::int64_t kMaxCapacity = std::numeric_limits<std::uint32_t>::max() / kStep * kStep;

}  // namespace

TMemoryFile::TMemoryFile(std::string_view FileName, bool Exclusive, bool Temporary)
    : TAbstractFile(FileName, true, Exclusive, Temporary) {}

std::uint32_t TMemoryFile::Capacity() {
  std::lock_guard guard(*this);
  return static_cast<std::uint32_t>(Data.size());
}

bool TMemoryFile::SetCapacity(std::int64_t N) {
  std::lock_guard guard(*this);
  if (N < 1) {
    std::vector<std::uint8_t>().swap(Data);
    return true;
  }
  if (N > kMaxCapacity) {
    SetOSError(EFBIG);
    return false;
  }
  const std::int64_t rounded = (N + kStep - 1) / kStep * kStep;
  if (rounded <= static_cast<std::int64_t>(Data.size())) return true;
  try {
    Data.resize(static_cast<std::size_t>(rounded));
  } catch (const std::bad_alloc&) {
    SetOSError(ENOMEM);
    return false;
  }
  return true;
}

std::int32_t TMemoryFile::CreateFile() {
  std::lock_guard guard(*this);
  SetCapacity(0);
  return TAbstractFile::CreateFile();
}

std::int64_t TMemoryFile::Read(std::int32_t Id, void* Buffer, std::uint32_t Count) {
  std::lock_guard guard(*this);
  const int index = FindHandle(Id);
  if (index < 0) return 0;
  const std::int64_t position = Handles[index].Position;
  const std::int64_t n = TAbstractFile::Read(Id, Buffer, Count);
  if (n > 0) std::memcpy(Buffer, Data.data() + position, static_cast<std::size_t>(n));
  return n;
}

std::int64_t TMemoryFile::Write(std::int32_t Id, const void* Buffer, std::uint32_t Count) {
  std::lock_guard guard(*this);
  const int index = FindHandle(Id);
  if (index < 0) return 0;
  const std::int64_t position = Handles[index].Position;
  const std::int64_t failed = Count == 0 ? -1 : 0;
  if (position < 0 || position > kMaxCapacity) {
    SetOSError(EFBIG);
    return failed;
  }
  const std::int64_t end = position + Count;
  if (end > Size && !SetCapacity(end)) return failed;
  if (Count == 0) {
    // A cut: the bytes past the new end become zeros again.
    if (position < Size) {
      std::memset(Data.data() + position, 0, static_cast<std::size_t>(Size - position));
    }
  } else {
    std::memcpy(Data.data() + position, Buffer, Count);
  }
  return TAbstractFile::Write(Id, Buffer, Count);
}

}  // namespace engine
