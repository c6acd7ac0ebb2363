// The base of the engine's data, index and BLOB files: one opener of a shared file.
//
// A handler owns no OS file: while active it holds one opener id (Handle) on the TAbstractFile
// that the process-wide TFileList keeps for its FileName and kind, and every handler of the
// process on that file shares it. The owner sets FileName, InMemory, Exclusive and Temporary
// before opening or creating; Open reports ReadOnly and ReadOnlyAttribute. Failures raise
// engine errors with FileName as the table item.
//
// Owners bracket every Seek and the ReadBuffer / WriteBuffer that follows with LockFile /
// UnlockFile (or a FileSectionLock), as all openers share one position; inside such a bracket
// they call no operation of the registry (open, close, create, copy, rename, delete).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/AbstractFile.h"

namespace engine {

// Makes the entries of the disk folder that holds FileName durable after table files were
// created, renamed or deleted there (OSSyncFolderOf); raises 9218 naming FileName when the OS
// refuses, as a failing flush of a file does.
void SyncFolderOf(std::string_view FileName);

class TFileHandler {
 public:
  TFileHandler() = default;
  // Releases the opener when active (through TFileHandler::Close: a derived class whose Close
  // does more calls it from its own destructor).
  virtual ~TFileHandler();
  TFileHandler(const TFileHandler&) = delete;
  TFileHandler& operator=(const TFileHandler&) = delete;

  // Opens the existing file; nothing when already active. Raises 11010 when it does not exist,
  // 11013 when it is in use in a way that refuses this opener, or the mapped OS error.
  virtual void Open();
  // Releases the opener (a parked one too); never raises.
  virtual void Close();
  // Parks the opener while its owner keeps the file for later (TFileList::ParkOpener): false
  // when it cannot be parked (not active, or a memory file), and it stays an ordinary opener.
  bool Park();
  // Makes the parked opener ordinary again (TFileList::ReclaimOpener); when that fails the
  // handler is closed and false returned.
  bool Reclaim();
  bool Parked() const { return ParkToken != 0; }
  // Creates the file empty and opens it, exclusively until it closes.
  virtual void CreateFile();
  virtual void DeleteFile();
  // Renames the file; FileName takes the new name.
  virtual void RenameFile(std::string_view NewName);
  // Active only: copies this file into a new file DestName of the same kind.
  virtual void CopyToFile(std::string_view DestName);
  // Active only: copies the existing file SourceName of the same kind into this file, which
  // ends with the source's size.
  virtual void CopyFromFile(std::string_view SourceName);
  // Reads at the current position; the number of bytes read (-1 when the OS read failed, with
  // AllowShort). Raises 9217 when no file is open, or when fewer than Count bytes were read and
  // AllowShort is false.
  virtual std::int64_t ReadBuffer(void* Buffer, std::uint32_t Count, bool AllowShort);
  // Reads at Offset as ReadBuffer reads at the position, in one transfer on a disk file (whose
  // shared position it leaves alone); no section bracket is needed around it.
  std::int64_t ReadBufferAt(std::uint64_t Offset, void* Buffer, std::uint32_t Count,
                            bool AllowShort);
  // The change counter that leads the file's header, unscrambled when Scrambled (the data key
  // runs from the header's first byte, so the counter unscrambles alone). It is read within the
  // file's first page (TAbstractFile::ReadHeadAt: from a shared mapping on a disk file); raises
  // 9217 as ReadBufferAt without AllowShort. Only for the counter: a file shorter than the page
  // may read as zeros past its end, so the header itself is read with ReadBufferAt.
  std::uint32_t ReadChangeCount(bool Scrambled);
  // Writes at the current position; Count 0 cuts the file there. Raises 9218 when no file is
  // open or the write fell short.
  virtual void WriteBuffer(const void* Buffer, std::uint32_t Count);
  // Raises 9218 when the flush fails.
  virtual void FlushBuffers();

  // Creates and opens a file under a new name in Directory (see TFileList::CreateUniqueFile);
  // FileName takes that name.
  void CreateUniqueFile(std::string_view Directory, std::string_view Extension);
  // Locks (Lock true) or unlocks a region of the shared file; false when refused or not open.
  bool LockRegion(bool Lock, std::uint64_t Offset, std::uint64_t Length);
  // Whether LockRegion would take the region now (nothing is locked); false when not open.
  bool RegionFree(std::uint64_t Offset, std::uint64_t Length);
  // Cuts a held region back to the ranges of Keep (TAbstractFile::ShrinkRange); false when
  // refused or not open.
  bool ShrinkRegion(std::uint64_t Offset, std::uint64_t Length,
                    const std::vector<OSLockRange>& Keep);
  // Moves the position (Origin 0 start, 1 current, 2 end); the new position, 0 when not open.
  std::int64_t Seek(int Origin, std::int64_t Offset);
  // The size; the position is kept, also when the size query fails (-1).
  std::int64_t GetFileSize();
  bool FileExists();
  // Enter / leave the shared file's section; nothing when not open.
  void LockFile();
  void UnlockFile();

  bool InMemory = false;
  // The shared file while active; owned by the registry.
  TAbstractFile* File = nullptr;
  std::string FileName;
  std::int32_t Handle = 0;
  bool Exclusive = false;
  bool ReadOnly = false;
  bool ReadOnlyAttribute = false;
  bool Active = false;
  bool Temporary = false;

 private:
  std::uint64_t ParkToken = 0;
  [[noreturn]] void Raise(std::int32_t Code);
};

// Holds the section of a handler's shared file for its lifetime (nothing when not open).
class FileSectionLock {
 public:
  explicit FileSectionLock(TFileHandler& Handler) : file_(Handler.File) {
    if (file_) file_->Lock();
  }
  ~FileSectionLock() {
    if (file_) file_->Unlock();
  }
  FileSectionLock(const FileSectionLock&) = delete;
  FileSectionLock& operator=(const FileSectionLock&) = delete;

 private:
  TAbstractFile* file_;
};

}  // namespace engine
