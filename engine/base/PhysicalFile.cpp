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
      if (OSFile == kInvalidOSHandle) {
        OSFile = OSOpenFile(FileName_, read_mode, Temporary_);
        ReadOnly_ = OSFile != kInvalidOSHandle;
      }
    }
    if (OSFile == kInvalidOSHandle) return OSFailure();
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
  return OSReadFile(OSFile, Buffer, Count);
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
  Unsynced_ = true;
  if (Count == 0) return OSTruncateFile(OSFile) ? 0 : -1;
  return OSWriteFile(OSFile, Buffer, Count);
}

bool TPhysicalFile::Flush() {
  std::lock_guard guard(*this);
  if (!OSFlushFile(OSFile)) return false;
  Unsynced_ = false;
  return true;
}

std::int64_t TPhysicalFile::Seek(std::int32_t, int Origin, std::int64_t Offset) {
  std::lock_guard guard(*this);
  return OSSeekFile(OSFile, Origin, Offset);
}

bool TPhysicalFile::LockRange(std::uint64_t Offset, std::uint64_t Length) {
  std::lock_guard guard(*this);
  return OSLockFile(OSFile, Offset, Length);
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

bool TPhysicalFile::NamesOpenedFile() {
  std::lock_guard guard(*this);
  return OSFile != kInvalidOSHandle && OSHandleNamesFile(OSFile, FileName_);
}

}  // namespace engine
