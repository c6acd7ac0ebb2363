/*
 * Keeps the books of one file without moving any bytes: its name, flags and size, a position for
 * each open handle, and the list of held regions. A handle comes from OpenFile or CreateFile and
 * is looked up by id in later calls; ReadAt and WriteAt are a Seek followed by Read or Write on
 * that handle. The size and the regions are shared by all handles. Methods that touch this state
 * lock the object itself and call each other while holding it, so that lock must be re-entrant.
 */
#include "engine/base/AbstractFile.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>

#include "engine/base/EngineError.h"
#include "engine/base/OsError.h"
#include "engine/base/OsLayer.h"

namespace engine {

namespace {

// The held region that starts at Offset and spans Length bytes; Locks.end() (with ENOLCK as the
// thread's OS error) when no region is held exactly so.
std::vector<TAbstractFile::TRegion>::iterator FindHeld(std::vector<TAbstractFile::TRegion>& Locks,
                                                       std::uint64_t Offset, std::uint64_t Length) {
  // Start and length must both match: with 100 to 109 held, asking for 100 to 104 finds nothing.
  const auto held = std::find_if(Locks.begin(), Locks.end(), [&](const TAbstractFile::TRegion& r) {
    return r.Start == Offset && r.Length == Length;
  });
  if (held == Locks.end()) SetOSError(ENOLCK);
  return held;
}

}  // namespace

TAbstractFile::TAbstractFile(std::string_view FileName, bool InMemory, bool Exclusive,
                             bool Temporary)
    : Section(NewSection()),
      InMemory_(InMemory),
      Exclusive_(Exclusive),
      Temporary_(Temporary),
      FileName_(NormalizeFileName(FileName)) {}

TAbstractFile::~TAbstractFile() {
  DeleteSection(Section);
}

std::string TAbstractFile::FileName() {
  std::lock_guard guard(*this);
  return FileName_;
}

bool TAbstractFile::Exclusive() {
  std::lock_guard guard(*this);
  return Exclusive_;
}

bool TAbstractFile::ReadOnly() {
  std::lock_guard guard(*this);
  return ReadOnly_;
}

bool TAbstractFile::ReadOnlyAttribute() {
  std::lock_guard guard(*this);
  return ReadOnlyAttribute_;
}

bool TAbstractFile::Temporary() {
  std::lock_guard guard(*this);
  return Temporary_;
}

std::uint16_t TAbstractFile::HandleCount() {
  std::lock_guard guard(*this);
  // OpenFile stops at 65535 handles, so the count fits in 16 bits.
  return static_cast<std::uint16_t>(Handles.size());
}

void TAbstractFile::SetFlags(bool Exclusive, bool Temporary) {
  std::lock_guard guard(*this);
  Exclusive_ = Exclusive;
  Temporary_ = Temporary;
}

int TAbstractFile::FindHandle(std::int32_t Id) {
  std::lock_guard guard(*this);
  return HandleIndex(Id);
}

std::int64_t TAbstractFile::GetSize() {
  std::lock_guard guard(*this);
  return Size;
}

std::int32_t TAbstractFile::OpenFile() {
  std::lock_guard guard(*this);
  if (Handles.size() == std::numeric_limits<std::uint16_t>::max()) {
    SetOSError(EMFILE);
    return -QUENTO_OSEMFILE;
  }
  // The id restarts at 1 after the largest 32-bit value, because overflow would be undefined and a
  // negative id would read as a failure; CreateFile takes only ids above 0 as success.
  LastHandleId = LastHandleId == std::numeric_limits<std::int32_t>::max() ? 1 : LastHandleId + 1;
  Handles.push_back({LastHandleId, 0});
  return LastHandleId;
}

std::int32_t TAbstractFile::CreateFile() {
  std::lock_guard guard(*this);
  const std::int32_t id = TAbstractFile::OpenFile();
  // The size is cut to zero only once a handle was given, so a refused open leaves it alone.
  if (id > 0) Size = 0;
  return id;
}

void TAbstractFile::CloseHandle(std::int32_t Id) {
  std::lock_guard guard(*this);
  const int index = HandleIndex(Id);
  if (index >= 0) Handles.erase(Handles.begin() + index);
}

std::int32_t TAbstractFile::Rename(std::string_view NewName) {
  std::lock_guard guard(*this);
  FileName_ = NormalizeFileName(NewName);
  return 0;
}

std::int32_t TAbstractFile::Delete() {
  return 0;
}

// The buffer is left untouched; only the position moves, by the bytes that remain at most. With
// size 100 and position 90, a read of 20 returns 10 and ends at 100. At or past the end it returns
// 0.
std::int64_t TAbstractFile::Read(std::int32_t Id, void*, std::uint32_t Count) {
  std::lock_guard guard(*this);
  const int index = HandleIndex(Id);
  if (index < 0) return 0;
  std::int64_t& position = Handles[index].Position;
  if (position < 0 || position >= Size) return 0;
  const std::int64_t n = std::min<std::int64_t>(Count, Size - position);
  position += n;
  return n;
}

std::int64_t TAbstractFile::ReadHeadAt(std::int32_t Id, std::uint64_t Offset, void* Buffer,
                                       std::uint32_t Count) {
  return ReadAt(Id, Offset, Buffer, Count);
}

std::int64_t TAbstractFile::ReadAt(std::int32_t Id, std::uint64_t Offset, void* Buffer,
                                   std::uint32_t Count) {
  // The lock spans both calls, so another thread using the same handle cannot move its position in
  // between. The handle's own position is changed by this, not restored.
  std::lock_guard guard(*this);
  if (Seek(Id, 0, static_cast<std::int64_t>(Offset)) != static_cast<std::int64_t>(Offset)) {
    return -1;
  }
  return Read(Id, Buffer, Count);
}

std::int64_t TAbstractFile::Write(std::int32_t Id, const void*, std::uint32_t Count) {
  std::lock_guard guard(*this);
  const int index = HandleIndex(Id);
  if (index < 0) return 0;
  std::int64_t& position = Handles[index].Position;
  // Zero is the success value when Count is 0, so a bad position must answer -1 there; for a real
  // write, 0 already says that nothing was written.
  if (position < 0) return Count == 0 ? -1 : 0;
  if (Count == 0) {
    // A write of no bytes sets the end of the file at the position, which can shorten or lengthen
    // it.
    Size = position;
    return 0;
  }
  position += Count;
  // Writing inside the file keeps its size: 20 bytes at 40 of 100 leave 100, while 20 bytes at 90
  // make it 110.
  Size = std::max(Size, position);
  return Count;
}

std::int64_t TAbstractFile::WriteAt(std::int32_t Id, std::uint64_t Offset, const void* Buffer,
                                    std::uint32_t Count) {
  std::lock_guard guard(*this);
  if (Seek(Id, 0, static_cast<std::int64_t>(Offset)) != static_cast<std::int64_t>(Offset)) {
    return Count == 0 ? -1 : 0;
  }
  return Write(Id, Buffer, Count);
}

std::int64_t TAbstractFile::RawWriteAt(std::uint64_t, const void*, std::uint32_t) {
  return -1;
}

bool TAbstractFile::Flush() {
  return true;
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end. A negative
// result is stored as it is; Read and Write are the ones that refuse it.
std::int64_t TAbstractFile::Seek(std::int32_t Id, int Origin, std::int64_t Offset) {
  std::lock_guard guard(*this);
  const int index = HandleIndex(Id);
  if (index < 0) return 0;
  std::int64_t& position = Handles[index].Position;
  switch (Origin) {
    case 0:
      position = Offset;
      break;
    case 1:
      position += Offset;
      break;
    case 2:
      position = Size + Offset;
      break;
    default:
      SetOSError(EINVAL);
      return -1;
  }
  return position;
}

bool TAbstractFile::LockRange(std::uint64_t Offset, std::uint64_t Length) {
  std::lock_guard guard(*this);
  // The test and the insertion happen under one lock, so no other caller can take an overlapping
  // region in between.
  if (!TAbstractFile::RangeFree(Offset, Length)) return false;
  // The stored end is the last byte held, not the one after it: offset 100 with length 10 ends at
  // 109.
  Locks.push_back({Offset, Offset + Length - 1, Length});
  return true;
}

bool TAbstractFile::RangeFree(std::uint64_t Offset, std::uint64_t Length) {
  std::lock_guard guard(*this);
  // Length is tested for zero first, because Length - 1 would otherwise wrap. The second test
  // refuses a region whose last byte lies beyond the 64-bit range.
  if (Length == 0 || Offset > std::numeric_limits<std::uint64_t>::max() - (Length - 1)) {
    SetOSError(EINVAL);
    return false;
  }
  const std::uint64_t end = Offset + Length - 1;
  for (const TRegion& held : Locks) {
    // Two regions overlap when either one starts inside the other. With 100 to 109 held, 105 to
    // 114 meets the first test and 95 to 104 the second, while a region starting at 110 is free.
    if ((Offset >= held.Start && Offset <= held.End) ||
        (held.Start >= Offset && held.Start <= end)) {
      SetOSError(EAGAIN);
      return false;
    }
  }
  return true;
}

bool TAbstractFile::UnlockRange(std::uint64_t Offset, std::uint64_t Length) {
  std::lock_guard guard(*this);
  const auto held = FindHeld(Locks, Offset, Length);
  if (held == Locks.end()) return false;
  Locks.erase(held);
  return true;
}

bool TAbstractFile::ShrinkRange(std::uint64_t Offset, std::uint64_t Length,
                                const std::vector<OSLockRange>& Keep) {
  std::lock_guard guard(*this);
  const auto held = FindHeld(Locks, Offset, Length);
  if (held == Locks.end()) return false;
  // The next kept piece may not start before this offset, so Keep must be in ascending order
  // without overlaps. For 100 to 149 with pieces of 10 bytes at 100 and 30 at 120, it moves to 110
  // and then to 150.
  std::uint64_t from = Offset;
  for (const OSLockRange& kept : Keep) {
    if (kept.Length == 0 || kept.Offset < from || kept.Offset >= Offset + Length ||
        kept.Length > Offset + Length - kept.Offset) {
      SetOSError(EINVAL);
      return false;
    }
    from = kept.Offset + kept.Length;
  }
  // The old region goes only after every piece has passed, so a refused call leaves it whole. An
  // empty Keep releases it entirely. The lock covers the exchange, so nobody can see the kept
  // pieces as free.
  Locks.erase(held);
  for (const OSLockRange& kept : Keep) {
    Locks.push_back({kept.Offset, kept.Offset + kept.Length - 1, kept.Length});
  }
  return true;
}

bool TAbstractFile::HoldShareLocks(bool) {
  return true;
}

bool TAbstractFile::NamesOpenedFile() {
  return true;
}

OSHandle TAbstractFile::HoldOSFile() {
  // No system file is opened by this bookkeeping, so there is no handle to give.
  return kInvalidOSHandle;
}

}  // namespace engine
