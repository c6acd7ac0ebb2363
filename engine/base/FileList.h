// The process-wide registry of shared open files.
//
// Every file the engine opens, in memory or on disk, is registered here once: all handlers of
// the process that use one file share its TAbstractFile. A registered file matches a request
// when its kind (in memory or on disk) is the request's and its name, trimmed of blanks and
// control characters and with "\" read as "/", equals the requested one without regard to case.
// Disk files leave the registry when their last opener closes (or stay registered without
// openers after a copy); memory files stay, with their contents, until DeleteFile or the end of
// the registry.
//
// Every operation runs inside the registry's section, which may be held while a file's section
// is entered (close, copy), never the reverse: an owner that holds a file's section (LockFile)
// calls no registry operation. Results: a handle id (1 or more) or 0 for success, otherwise the
// negated engine error code: -11010 missing, -11013 in use, or the mapped OS error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/AbstractFile.h"
#include "engine/base/CriticalSection.h"

namespace engine {

class TFileList {
 public:
  TFileList();
  // Frees every file still registered (closing their OS handles).
  ~TFileList();
  TFileList(const TFileList&) = delete;
  TFileList& operator=(const TFileList&) = delete;

  // Opens (registering it on first use) the file Name of the kind InMemory and gives back the
  // shared file, whether it could only be opened for reading, and whether it has the read-only
  // attribute. Exclusive asks that no other opener may have it; a file held exclusively refuses
  // every other opener (-11013). A missing memory file gives -11010.
  std::int32_t OpenFile(std::string_view Name, bool InMemory, bool Exclusive, bool Temporary,
                        TAbstractFile*& File, bool& ReadOnly, bool& ReadOnlyAttribute);
  // Creates the file empty, held exclusively by its creator until it closes; -11013 while the
  // file has openers.
  std::int32_t CreateFile(std::string_view Name, bool InMemory, bool Temporary,
                          TAbstractFile*& File);
  // Creates a file under a new name Directory + P + N + Extension, P the first five digits of
  // the calling thread's id and N the first counter (0 upward) whose name neither is registered
  // nor exists on disk; the disk file is created exclusively (O_EXCL), so a name taken meanwhile
  // moves on to the next counter. Gives back the name and the file, held by its creator.
  std::int32_t CreateUniqueFile(std::string_view Directory, std::string_view Extension,
                                bool InMemory, bool Temporary, std::string& Name,
                                TAbstractFile*& File);
  // Releases opener Id of File; a disk file without openers is freed (File dangles then).
  // -11010 when File is not registered for that kind or has no openers.
  std::int32_t CloseFile(TAbstractFile* File, bool InMemory, std::int32_t Id);
  // Rename and delete: -11013 while the file has openers; a file that is not registered is
  // renamed or deleted on disk, a memory one gives -11010. A rename onto a name that exists
  // fails (-11047).
  std::int32_t RenameFile(std::string_view Name, bool InMemory, std::string_view NewName);
  // Renames the disk file Name, closed in this process and held whole through Held (an OS
  // handle of TAbstractFile::HoldOSFile on an exclusive open), without looking for other
  // openers: there are none. -11013 while the file has openers here again.
  std::int32_t RenameHeldFile(std::string_view Name, OSHandle Held, std::string_view NewName);
  std::int32_t DeleteFile(std::string_view Name, bool InMemory);
  // Copies the whole of Source (open with SourceId) into a new file DestName, which is left
  // registered without openers. -9217 when reading the source fails, -9218 when writing fails.
  std::int32_t CopyFileTo(TAbstractFile* Source, std::int32_t SourceId, std::string_view DestName,
                          bool DestInMemory);
  // Copies the existing file SourceName (opened exclusively for the copy) into Dest (open with
  // DestId), which ends with the source's size. -9217 / -9218 as for CopyFileTo.
  std::int32_t CopyFileFrom(TAbstractFile* Dest, std::int32_t DestId, std::string_view SourceName,
                            bool SourceInMemory);
  // Parked openers: an opener of a disk file kept open while its owner does not use it (a closed
  // table kept for the next statement). While every opener of a file is parked the OS handle
  // holds nothing against other processes (OSHoldShareLocks), and any open, create, rename,
  // delete or copy of the file in this process closes its parked openers first, so they never
  // refuse anybody. ParkOpener gives a token (0 when the opener cannot be parked: a memory
  // file, or one the registry does not know; it stays an ordinary opener then).
  std::uint64_t ParkOpener(TAbstractFile* File, std::int32_t Id);
  // Makes a parked opener an ordinary one again: true when it was still parked, the file's
  // share locks could be taken again and its name still names the file that was opened;
  // otherwise the opener is closed (the token's File may dangle) and the owner opens anew.
  bool ReclaimOpener(std::uint64_t Token);
  // Closes a parked opener that is still parked; nothing otherwise.
  void CloseParkedOpener(std::uint64_t Token);

  // A registered file of that kind matches, or a disk file exists.
  bool FileExists(std::string_view Name, bool InMemory);
  // Empties List and adds the names of the files that match Mask: on disk as OSFindFiles lists
  // them; in memory every registered memory file whose name matches Mask (MatchPattern), in
  // registration order, without its folder (a Mask without a folder matches no name that has
  // one). Without WithExtension the extensions are removed.
  // False when a disk folder cannot be listed.
  bool GetFileNames(bool InMemory, std::string_view Mask, std::vector<std::string>& List,
                    bool WithExtension);

 private:
  // The registered file that matches, or nullptr.
  TAbstractFile* Find(std::string_view Name, bool InMemory);
  // Registers a new file of the kind and creates it; nullptr File on failure.
  std::int32_t CreateNew(std::string_view Name, bool InMemory, bool Temporary, bool MustBeNew,
                         TAbstractFile*& File);
  void Unregister(TAbstractFile* File);
  // Copies Source into Dest from their starts until a short read; 0, -9217 or -9218.
  static std::int32_t CopyContents(TAbstractFile& Source, std::int32_t SourceId,
                                   TAbstractFile& Dest, std::int32_t DestId);

  struct TParkedOpener {
    std::uint64_t Token;
    TAbstractFile* File;
    std::int32_t Id;
  };
  // The openers of File that are not parked.
  std::size_t ActiveOpeners(TAbstractFile* File);
  // Closes opener Id of File, freeing a disk file left without openers; a file left with parked
  // openers only gives up its share locks.
  void CloseOpener(TAbstractFile* File, std::int32_t Id);
  // Closes every parked opener of File (when not null); File, or null when that freed it.
  TAbstractFile* CloseParked(TAbstractFile* File);

  std::unique_ptr<TCriticalSection> Section;
  std::vector<std::unique_ptr<TAbstractFile>> Files;
  std::vector<TParkedOpener> Parked;
  std::uint64_t LastToken = 0;
};

// The registry of the process, created on first use.
TFileList& GetFileList();
// Frees the registry with every file still registered (library shut-down); a later
// GetFileList starts a new one.
void FreeFileList();

// Forwarders of the engine utilities to the registry of the process.
bool GetFileNames(std::vector<std::string>& List, std::string_view Mask, bool InMemory,
                  bool WithExtension);
bool EngineFileExists(std::string_view Name, bool InMemory);

}  // namespace engine
