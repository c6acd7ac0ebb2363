#include "engine/base/PhysicalFile.h"

#include <cerrno>
#include <mutex>

#include "engine/base/EngineError.h"
#include "engine/base/OsError.h"

namespace engine {

namespace {

std::int32_t OSFailure() {
  return -static_cast<std::int32_t>(OSErrorToEngineError());
}

// Records Error as the OS layer records a failing call.
std::int64_t Refuse(int Error) {
  SetOSError(Error);
  errno = Error;
  return -1;
}

}  // namespace

TPhysicalFile::TPhysicalFile(std::string_view FileName, bool Exclusive, bool Temporary)
    : TAbstractFile(FileName, false, Exclusive, Temporary) {}

TPhysicalFile::~TPhysicalFile() {
  if (OSFile != kInvalidOSHandle) CloseOSFile();
}

void TPhysicalFile::CloseOSFile() {
  OSUnmapFileHead(HeadMap, HeadMapLength);
  HeadMap = nullptr;
  HeadMapFailed = false;
  OSCloseFile(OSFile);
  OSFile = kInvalidOSHandle;
  Position = 0;
}

std::int64_t TPhysicalFile::GetSize() {
  std::lock_guard guard(*this);
  return OSGetFileSize(OSFile);
}

std::int32_t TPhysicalFile::Create(bool MustBeNew) {
  std::lock_guard guard(*this);
  if (OSFile != kInvalidOSHandle) {
    SetOSError(EBUSY);
    return -QUENTO_OSEACCES;
  }
  OSFile = OSCreateFile(FileName_, MustBeNew);
  if (OSFile == kInvalidOSHandle) return OSFailure();
  Position = 0;
  ReadOnly_ = false;
  ReadOnlyAttribute_ = false;
  return TAbstractFile::CreateFile();
}

std::int32_t TPhysicalFile::CreateFile() {
  return Create(false);
}

std::int32_t TPhysicalFile::CreateNewFile() {
  return Create(true);
}

std::int32_t TPhysicalFile::OpenFile() {
  std::lock_guard guard(*this);
  if (Handles.empty()) {
    ReadOnlyAttribute_ = false;
    const std::int32_t attrs = OSGetFileAttrs(FileName_);
    if (attrs == -1) return OSFailure();
    ReadOnly_ = ReadOnlyAttribute_ = (attrs & kFileAttrReadOnly) != 0;
    const std::uint8_t read_mode = Exclusive_ ? kModeReadExclusive : kModeReadShared;
    if (ReadOnly_) {
      OSFile = OSOpenFile(FileName_, read_mode, Temporary_);
    } else {
      OSFile = OSOpenFile(FileName_, Exclusive_ ? kModeReadWriteExclusive : kModeReadWriteShared,
                          Temporary_);
      // Only a file that may not be written is opened for reading instead: one that another
      // opener holds is refused as it is, or an exclusive open that found it held a moment ago
      // would hold it for reading alone once the other let go.
      const int error = GetOSError();
      if (OSFile == kInvalidOSHandle && error != EAGAIN && error != EBUSY) {
        OSFile = OSOpenFile(FileName_, read_mode, Temporary_);
        ReadOnly_ = OSFile != kInvalidOSHandle;
      }
    }
    if (OSFile == kInvalidOSHandle) return OSFailure();
    Position = 0;
  }
  return TAbstractFile::OpenFile();
}

void TPhysicalFile::CloseHandle(std::int32_t Id) {
  std::lock_guard guard(*this);
  TAbstractFile::CloseHandle(Id);
  if (Handles.empty() && OSFile != kInvalidOSHandle) CloseOSFile();
}

std::int32_t TPhysicalFile::Rename(std::string_view NewName) {
  std::lock_guard guard(*this);
  if (!OSRenameFile(FileName_, NewName)) return OSFailure();
  return TAbstractFile::Rename(NewName);
}

std::int32_t TPhysicalFile::Delete() {
  std::lock_guard guard(*this);
  return OSDeleteFile(FileName_) ? 0 : OSFailure();
}

std::int64_t TPhysicalFile::Read(std::int32_t, void* Buffer, std::uint32_t Count) {
  std::lock_guard guard(*this);
  std::size_t done = 0;
  const std::int64_t n =
      OSReadFileAt(OSFile, Buffer, Count, static_cast<std::uint64_t>(Position), &done);
  Position += static_cast<std::int64_t>(done);
  return n;
}

std::int64_t TPhysicalFile::ReadAt(std::int32_t, std::uint64_t Offset, void* Buffer,
                                   std::uint32_t Count) {
  // No section: the read moves no shared position (pread), and the OS handle cannot change
  // under it, as it is opened only while the file has no opener and closed only when the last
  // one goes, and the caller holds one.
  return OSReadFileAt(OSFile, Buffer, Count, Offset);
}

std::int64_t TPhysicalFile::ReadHeadAt(std::int32_t Id, std::uint64_t Offset, void* Buffer,
                                       std::uint32_t Count) {
  std::lock_guard guard(*this);
  if (HeadMap == nullptr && !HeadMapFailed && OSFile != kInvalidOSHandle) {
    HeadMap = OSMapFileHead(OSFile, HeadMapLength);
    HeadMapFailed = HeadMap == nullptr;
  }
  if (OSReadFileHead(HeadMap, HeadMapLength, Buffer, Count, Offset)) return Count;
  return ReadAt(Id, Offset, Buffer, Count);
}

std::int64_t TPhysicalFile::Write(std::int32_t, const void* Buffer, std::uint32_t Count) {
  std::lock_guard guard(*this);
  if (Hook_ != nullptr) Hook_->BeforeWrite(*this, static_cast<std::uint64_t>(Position), Count);
  Unsynced_ = true;
  if (Count == 0) return OSSetFileSize(OSFile, static_cast<std::uint64_t>(Position)) ? 0 : -1;
  std::size_t done = 0;
  const std::int64_t n =
      OSWriteFileAt(OSFile, Buffer, Count, static_cast<std::uint64_t>(Position), &done);
  Position += static_cast<std::int64_t>(done);
  return n;
}

std::int64_t TPhysicalFile::RawWriteAt(std::uint64_t Offset, const void* Buffer,
                                       std::uint32_t Count) {
  std::lock_guard guard(*this);
  Unsynced_ = true;
  if (Buffer == nullptr) return OSSetFileSize(OSFile, Offset) ? 0 : -1;
  return OSWriteFileAt(OSFile, Buffer, Count, Offset);
}

bool TPhysicalFile::Flush() {
  std::lock_guard guard(*this);
  if (!OSFlushFile(OSFile)) return false;
  Unsynced_ = false;
  return true;
}

std::int64_t TPhysicalFile::Seek(std::int32_t, int Origin, std::int64_t Offset) {
  std::lock_guard guard(*this);
  // As lseek: EINVAL for an unknown origin and for a position before the start (or beyond what
  // a file offset holds), which then stays where it was; EBADF without an OS handle.
  if (Origin < 0 || Origin > 2) return Refuse(EINVAL);
  if (OSFile == kInvalidOSHandle) return Refuse(EBADF);
  std::int64_t base = Position;
  if (Origin == 0) {
    base = 0;
  } else if (Origin == 2) {
    base = OSGetFileSize(OSFile);
    if (base < 0) return -1;
  }
  std::int64_t target = 0;
  if (__builtin_add_overflow(base, Offset, &target) || target < 0) return Refuse(EINVAL);
  Position = target;
  return Position;
}

bool TPhysicalFile::LockRange(std::uint64_t Offset, std::uint64_t Length) {
  std::lock_guard guard(*this);
  return OSLockFile(OSFile, Offset, Length);
}

bool TPhysicalFile::RangeFree(std::uint64_t Offset, std::uint64_t Length) {
  std::lock_guard guard(*this);
  return OSLockFree(OSFile, Offset, Length);
}

bool TPhysicalFile::UnlockRange(std::uint64_t Offset, std::uint64_t Length) {
  std::lock_guard guard(*this);
  return OSUnlockFile(OSFile, Offset, Length);
}

bool TPhysicalFile::ShrinkRange(std::uint64_t Offset, std::uint64_t Length,
                                const std::vector<OSLockRange>& Keep) {
  std::lock_guard guard(*this);
  return OSShrinkLock(OSFile, Offset, Length, Keep);
}

bool TPhysicalFile::HoldShareLocks(bool Hold) {
  std::lock_guard guard(*this);
  return OSFile != kInvalidOSHandle && OSHoldShareLocks(OSFile, Hold);
}

OSHandle TPhysicalFile::HoldOSFile() {
  std::lock_guard guard(*this);
  return OSFile == kInvalidOSHandle ? kInvalidOSHandle : OSHoldFile(OSFile);
}

bool TPhysicalFile::NamesOpenedFile() {
  std::lock_guard guard(*this);
  return OSFile != kInvalidOSHandle && OSHandleNamesFile(OSFile, FileName_);
}

}  // namespace engine
