// A shared disk file: one OS handle per file per process, opened by the first opener and closed
// with the last.
//
// All openers share one file position (the opener ids are not used for transfers), so owners
// hold the file's section from Seek to the end of the read or write. The object keeps that
// position itself and transfers with positional calls (pread, pwrite, ftruncate to the
// position), so a Seek costs no system call and a read or write one; the OS handle's own
// position is never used. The position starts at 0 whenever the OS file is opened or created,
// moves as lseek would move it (also by the bytes a failing transfer moved before it failed),
// and a seek to Origin 2 asks the OS for the size. Byte-range locks are the OS
// layer's: they bind other processes and, through the handle's region list, the other openers
// of this process. A file on read-only media (OS read-only attribute) opens for reading only
// and takes no OS locks.
#pragma once

#include "engine/base/AbstractFile.h"
#include "engine/base/OsLayer.h"

namespace engine {

class TPhysicalFile : public TAbstractFile {
 public:
  TPhysicalFile(std::string_view FileName, bool Exclusive, bool Temporary);
  // Closes the OS handle if openers are left.
  ~TPhysicalFile() override;

  // The disk size, asked of the OS; the position is kept.
  std::int64_t GetSize() override;
  // Creates the file empty (refused while another process holds it).
  std::int32_t CreateFile() override;
  // Creates the file only when it does not exist under any case (EEXIST recorded otherwise).
  std::int32_t CreateNewFile();
  // The first opener opens the OS file: read/write, or for reading only when the file has the
  // read-only attribute or a read/write open fails; exclusively when Exclusive is set.
  std::int32_t OpenFile() override;
  void CloseHandle(std::int32_t Id) override;
  std::int32_t Rename(std::string_view NewName) override;
  std::int32_t Delete() override;
  std::int64_t Read(std::int32_t Id, void* Buffer, std::uint32_t Count) override;
  // One positional read; the shared position stays where it was. It takes no section, so the
  // caller must hold an opener of the file throughout (every TFileHandler read does).
  std::int64_t ReadAt(std::int32_t Id, std::uint64_t Offset, void* Buffer,
                      std::uint32_t Count) override;
  // From the shared mapping of the first page (OSMapFileHead), made at the first call and kept
  // while the OS handle is open; a read the mapping cannot serve goes to ReadAt.
  std::int64_t ReadHeadAt(std::int32_t Id, std::uint64_t Offset, void* Buffer,
                          std::uint32_t Count) override;
  std::int64_t Write(std::int32_t Id, const void* Buffer, std::uint32_t Count) override;
  bool Flush() override;
  std::int64_t RawWriteAt(std::uint64_t Offset, const void* Buffer, std::uint32_t Count) override;
  std::int64_t Seek(std::int32_t Id, int Origin, std::int64_t Offset) override;
  bool LockRange(std::uint64_t Offset, std::uint64_t Length) override;
  bool UnlockRange(std::uint64_t Offset, std::uint64_t Length) override;
  bool RangeFree(std::uint64_t Offset, std::uint64_t Length) override;
  bool ShrinkRange(std::uint64_t Offset, std::uint64_t Length,
                   const std::vector<OSLockRange>& Keep) override;
  // The share locks of the OS handle (OSHoldShareLocks), and whether FileName still names the
  // file the handle opened (OSHandleNamesFile); false without an OS handle.
  bool HoldShareLocks(bool Hold) override;
  bool NamesOpenedFile() override;
  OSHandle HoldOSFile() override;

 private:
  std::int32_t Create(bool MustBeNew);
  // Closes the OS handle and drops its head mapping.
  void CloseOSFile();

  // The OS handle while openers are left (transfers without one fail with EBADF).
  OSHandle OSFile = kInvalidOSHandle;
  // The head mapping of OSFile (null until made), and whether making it failed for this handle.
  const void* HeadMap = nullptr;
  std::size_t HeadMapLength = 0;
  bool HeadMapFailed = false;
  // The openers' shared position (under the section).
  std::int64_t Position = 0;
};

}  // namespace engine
