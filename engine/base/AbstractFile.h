// A shared open file: one object per file per process, however many tables, cursors or threads
// use it; each user holds an opener id on it.
//
// The object keeps its openers (id and position), the byte regions locked in it (memory kind),
// its size (memory kind; the disk kind asks the OS) and its flags. Every operation runs inside
// the file's own re-entrant section; owners also hold the section (Lock / Unlock) from a Seek
// to the end of the read or write that follows, as all openers of a disk file share one
// position. Lock order: the registry's section (TFileList) may be held while a file's section
// is entered, never the reverse.
//
// Two kinds derive from it: TMemoryFile (contents in a heap buffer) and TPhysicalFile (a disk
// file through the OS layer). Results follow the file layer's convention: opener ids are 1 or
// more, failures are negated engine error codes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/CriticalSection.h"
#include "engine/base/OsLayer.h"

namespace engine {

class TAbstractFile;

// Sees every write and cut of a disk file before it reaches the file: a table's journal keeps
// the bytes a commit is about to overwrite. Called inside the file's section; Count 0 is a cut
// at Offset. A hook that fails raises, and the write does not happen.
class TWriteHook {
 public:
  virtual void BeforeWrite(TAbstractFile& File, std::uint64_t Offset, std::uint32_t Count) = 0;

 protected:
  ~TWriteHook() = default;
};

class TAbstractFile {
 public:
  struct TOpener {
    std::int32_t Id;
    std::int64_t Position;
  };
  struct TRegion {
    std::uint64_t Start;
    std::uint64_t End;  // inclusive: Start + Length - 1
    std::uint64_t Length;
  };

  // A file registered under FileName (as NormalizeFileName gives it); no opener yet.
  TAbstractFile(std::string_view FileName, bool InMemory, bool Exclusive, bool Temporary);
  virtual ~TAbstractFile();
  TAbstractFile(const TAbstractFile&) = delete;
  TAbstractFile& operator=(const TAbstractFile&) = delete;

  // The index of the opener with this id, or -1.
  virtual int FindHandle(std::int32_t Id);
  // The current size in bytes; -1 when the disk kind cannot tell.
  virtual std::int64_t GetSize();
  // Makes the file empty and gives its creator an opener id (or a negated error code).
  virtual std::int32_t CreateFile();
  // A new opener id (or a negated error code).
  virtual std::int32_t OpenFile();
  // Drops an opener; an unknown id is ignored.
  virtual void CloseHandle(std::int32_t Id);
  // Takes the new name; 0 or a negated error code.
  virtual std::int32_t Rename(std::string_view NewName);
  // 0 or a negated error code.
  virtual std::int32_t Delete();
  // Reads at the opener's position: the number of bytes read (0 at or beyond the end and for an
  // unknown id), -1 when the OS read fails.
  virtual std::int64_t Read(std::int32_t Id, void* Buffer, std::uint32_t Count);
  // Reads at Offset: the number of bytes read, as Read gives it. The opener's position is left
  // where the read ends, or (disk kind) where it was.
  virtual std::int64_t ReadAt(std::int32_t Id, std::uint64_t Offset, void* Buffer,
                              std::uint32_t Count);
  // Reads at Offset within the file's first page for a change check: as ReadAt, except that
  // the disk kind takes the bytes from a shared mapping of that page where it can (no system
  // call), and that there bytes past the end of a file shorter than the page read as zeros.
  virtual std::int64_t ReadHeadAt(std::int32_t Id, std::uint64_t Offset, void* Buffer,
                                  std::uint32_t Count);
  // Writes at the opener's position and returns Count (0 for an unknown id, fewer or -1 on
  // failure). Count 0 cuts the file at the position and returns 0.
  virtual std::int64_t Write(std::int32_t Id, const void* Buffer, std::uint32_t Count);
  virtual bool Flush();
  // Whether a write (or a cut) reached the file since its last successful Flush: bytes the OS
  // may still hold in its cache only (never, for the memory kind).
  bool HasUnsyncedWrites() const { return Unsynced_; }
  // Moves the opener's position (Origin 0 from the start, 1 from the position, 2 from the end)
  // and returns it; 0 for an unknown id, -1 for a failure.
  virtual std::int64_t Seek(std::int32_t Id, int Origin, std::int64_t Offset);
  // Moves the opener's position to Offset and writes there, in the section: Write's result, or
  // (0 for a write, -1 for a cut) when the position cannot be set.
  virtual std::int64_t WriteAt(std::int32_t Id, std::uint64_t Offset, const void* Buffer,
                               std::uint32_t Count);
  // Locks [Offset, Offset + Length - 1]; fails at once when it overlaps a held region.
  virtual bool LockRange(std::uint64_t Offset, std::uint64_t Length);
  // Unlocks the held region with exactly this offset and length; fails when there is none.
  virtual bool UnlockRange(std::uint64_t Offset, std::uint64_t Length);
  // Whether LockRange would take the region now; nothing is locked.
  virtual bool RangeFree(std::uint64_t Offset, std::uint64_t Length);
  // Cuts the held region with exactly this offset and length back to the ranges of Keep (inside
  // it, ascending, not overlapping), each then held as a region of its own; the kept bytes stay
  // locked throughout (OSShrinkLock).
  virtual bool ShrinkRange(std::uint64_t Offset, std::uint64_t Length,
                           const std::vector<OSLockRange>& Keep);

  // For an opener kept open while unused (TFileList::ParkOpener): gives up or takes again what
  // the open holds against other processes' openers, and tells whether the file's name still
  // names the file that was opened. A memory file has nothing to give up and cannot be replaced.
  virtual bool HoldShareLocks(bool Hold);
  virtual bool NamesOpenedFile();
  // A second OS handle on the open disk file that keeps what the open holds after the file
  // closes (OSHoldFile), owned by the caller; kInvalidOSHandle for a memory file or when none
  // can be made.
  virtual OSHandle HoldOSFile();

  // Enter / leave the file's section (re-entrant).
  void Lock() { Section->lock(); }
  void Unlock() { Section->unlock(); }
  // BasicLockable, for std::lock_guard.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  bool InMemory() const { return InMemory_; }
  std::string FileName();
  bool Exclusive();
  bool ReadOnly();
  bool ReadOnlyAttribute();
  bool Temporary();
  std::uint16_t HandleCount();
  // Sets the flags of a file that has no opener, before it is opened or created again.
  void SetFlags(bool Exclusive, bool Temporary);

  // The hook that sees this file's writes (null: none), set by the holder of the table's
  // semaphore for its writing and cleared after; borrowed, it must outlive its setting. Only
  // the disk kind calls it.
  void SetWriteHook(TWriteHook* Hook) { Hook_ = Hook; }
  TWriteHook* WriteHook() const { return Hook_; }
  // Writes at Offset (a cut when Buffer is null) past the hook and the openers' position:
  // Count, or -1 on failure. For a journal putting back or marking what a hook saw.
  virtual std::int64_t RawWriteAt(std::uint64_t Offset, const void* Buffer, std::uint32_t Count);

 protected:
  // Set by the disk kind's writes, cleared by its successful flushes (under the section).
  bool Unsynced_ = false;
  TWriteHook* Hook_ = nullptr;

  std::unique_ptr<TCriticalSection> Section;
  const bool InMemory_;
  bool Exclusive_;
  bool ReadOnly_ = false;
  bool ReadOnlyAttribute_ = false;
  bool Temporary_;
  std::string FileName_;
  std::int64_t Size = 0;
  std::vector<TRegion> Locks;
  std::vector<TOpener> Handles;

  // FindHandle for a caller inside the section.
  int HandleIndex(std::int32_t Id) const {
    for (std::size_t i = 0; i < Handles.size(); ++i) {
      if (Handles[i].Id == Id) return static_cast<int>(i);
    }
    return -1;
  }
  std::int32_t LastHandleId = 0;
};

}  // namespace engine
