// The operating-system layer: the only place where the engine calls the operating system.
//
// Thin free routines: path delimiters, a few system queries, the raw file calls (open, create,
// close, delete, rename, seek, read, write, truncate, flush, byte-range lock and unlock, listing
// by mask) and the translation of an OS error into an engine error code. No routine raises:
// failures come back as false, -1, kInvalidOSHandle or an empty text, and every failing OS call
// records its errno with SetOSError, so the caller can turn it into an engine error with
// OSErrorToEngineError right after the call.
//
// Names. Engine file names are Windows-1252 texts; "\" and "/" are both path delimiters on
// input, and paths are handed to the OS with "/" and in UTF-8. Blanks and control characters
// around a name are ignored. The disk is case-sensitive, table names are not: a name that
// does not exist as given is resolved to the first entry of its folder whose name differs only
// in case (compared with the language-0 upper-case map). New files are created with the name as
// given, unless such an entry exists, which is then reused.
//
// Sharing between processes. The engine's files are shared through byte-range locks; this
// layer emulates on Linux what the engine expects from the Windows share modes:
//  - Byte-range locks are open-file-description locks (F_OFD_SETLK, never classic POSIX record
//    locks, which a process loses when it closes any descriptor of the file). They are always
//    exclusive and never wait. Each handle also keeps the list of regions it holds, so a region
//    that overlaps one already held through the same handle is refused as well: two openers in
//    one process conflict exactly as two processes do. Unlocking needs the exact region.
//  - Lock descriptor: an exclusive lock needs a descriptor open for writing. A handle opened
//    for reading only holds a second read/write descriptor of the same file that carries its
//    locks, unless the file is on read-only media (below).
//  - Share modes: two lock bytes above the 32-bit range, kShareLockOffset (readers) and
//    kShareLockOffset + 1 (writers), outside every region the engine's files lock (the data
//    file uses 0xF4143DFD-0xFFFFFFFF and, for the waits for its semaphore, bytes from 2^40 on;
//    the index and BLOB files 0xFFFEFFFF-0xFFFFFFFF). An open
//    takes a shared lock on the byte of each access it asks for, and an exclusive lock on the
//    byte of each access it denies to others; an open whose lock is refused fails with EAGAIN
//    (engine error 11013). Opens of mode 66 and 64 are thus shared, 18 and 16 exclusive.
//  - Deleting a file, emptying an existing file through OSCreateFile and renaming a file first
//    take an exclusive lock on both share bytes; a file that any other opener holds is refused
//    with EBUSY (11013). A rename never replaces an existing file (RENAME_NOREPLACE): a target
//    that exists, under any case, fails with EEXIST.
//  These refusals hold between the processes of this system, which cooperate through the same
//  lock bytes; a program that ignores them (rm, an editor) is not stopped.
//
// Read-only media: a file that cannot be written, or whose folder cannot be written (no write
// permission, or a read-only file system), carries the read-only attribute. A handle opened for
// reading on such a file takes no OS locks at all (no share bytes, no byte-range locks; its
// region list still refuses overlapping regions inside the process): nothing can change the
// file, and tables on read-only media take no locks.
//
// Temporary files: OSGetTempDir is a private directory made with mkdtemp for this process
// (mode 0700, under $TMPDIR or /tmp), removed at exit when it is empty. A handle opened with
// Temporary deletes its file on close, unless another opener still holds the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/CriticalSection.h"

namespace engine {

// Path delimiters, each a one-character text.
std::string GetPathDelimiter();     // "/"
std::string GetAltPathDelimiter();  // "\", accepted on input
std::string GetDriveDelimiter();    // ":"
std::string GetExtDelimiter();      // "."

// A file name as this layer and the file registry keep it: trimmed of blanks and control
// characters, with "/" for every "\".
std::string NormalizeFileName(std::string_view Name);

// System queries; each result is at most 255 characters, empty when the query fails.
// The process's current directory.
std::string OSGetCurrentDir();
// The process's private directory for temporary files, ending with "/".
std::string OSGetTempDir();
// The host name, at most 15 characters.
std::string OSGetComputerName();
// The kernel version major.minor in ten-thousandths (6.1 gives 61000).
std::int64_t GetOSVersion();
// The platform id: 2 (the NT family, so no Windows-9x path of the engine ever applies).
int GetOSPlatform();
// The calling thread's id (names of unique files).
std::uint32_t OSGetCurrentThreadId();

// File attributes as OSGetFileAttrs reports them.
inline constexpr std::int32_t kFileAttrReadOnly = 0x01;  // read-only media, see above
inline constexpr std::int32_t kFileAttrHidden = 0x02;    // the name starts with "."
inline constexpr std::int32_t kFileAttrSystem = 0x04;    // neither a plain file nor a directory
inline constexpr std::int32_t kFileAttrDirectory = 0x10;
inline constexpr std::int32_t kFileAttrNormal = 0x80;  // a plain file with no other attribute

// The attributes of a file or directory; -1 when it is missing.
std::int32_t OSGetFileAttrs(std::string_view Name);
// The last-write time of a file as a packed DOS date and time in local time (date in the high
// 16 bits); -1 when the file is missing, is a directory, or its date lies outside 1980-2107.
std::int32_t OSGetFileDate(std::string_view Name);
// Whether a file (not a directory) exists.
bool OSFileExists(std::string_view Name);
// Whether a file (not a directory) exists under Name exactly as given, case and all: one look,
// never a search of the folder. For a name that is only ever made in that one form.
bool OSFileExistsExact(std::string_view Name);

// Open modes: bits 0-1 the access (0 read, 1 write, 2 read/write), bits 4-7 the sharing
// (0 and 1 none, 2 deny write, 3 deny read, 4 deny none). The file layer uses these four.
inline constexpr std::uint8_t kModeReadWriteShared = 66;
inline constexpr std::uint8_t kModeReadWriteExclusive = 18;
inline constexpr std::uint8_t kModeReadShared = 64;
inline constexpr std::uint8_t kModeReadExclusive = 16;

// First of the two share-mode lock bytes (readers, then writers).
inline constexpr std::uint64_t kShareLockOffset = std::uint64_t{1} << 32;

// An open file: a descriptor owned by this layer until OSCloseFile.
using OSHandle = int;
inline constexpr OSHandle kInvalidOSHandle = -1;

// Opens an existing plain file with the access and sharing of Mode. Temporary: the file is
// deleted when the handle closes.
OSHandle OSOpenFile(std::string_view Name, std::uint8_t Mode, bool Temporary);
// Gives up (Hold false) or takes again (Hold true) the share locks the open of Handle took, so
// that a handle kept open while unused does not stand in the way of another opener; nothing on
// read-only media or when they are already so. Taking them fails with EAGAIN when another
// opener holds the file against them (none is held then).
bool OSHoldShareLocks(OSHandle Handle, bool Hold);
// Whether Name still names the file Handle opened (same device and inode): false when the file
// was deleted, renamed or replaced since (errno set when Name cannot be reached).
bool OSHandleNamesFile(OSHandle Handle, std::string_view Name);
// Creates a file for reading and writing with no sharing; an existing file is emptied (refused
// while another opener holds it). MustBeNew: fails with EEXIST when the file exists, under any
// case (names of unique files). A created file is never deleted on close; a temporary file is
// deleted by the handle that opens it again with Temporary.
OSHandle OSCreateFile(std::string_view Name, bool MustBeNew = false);
// Opens a file outside the share modes: no share lock is taken or tested, and the handle takes
// no byte-range locks. For reading only, or (Write) for reading and writing, made empty first
// when it does not exist and Create is set. For the side files that only the holder of a
// table's semaphore writes (its journal), and for putting a table's bytes back under the
// semaphore while its own handles stay open.
OSHandle OSOpenPlainFile(std::string_view Name, bool Write, bool Create = false);
// Opens for its byte-range locks alone a file that holds no bytes, made when it does not exist:
// no share lock is taken or tested, and its regions lock between every two handles, also two
// of one process. Its entry is not told to the disk watch: nothing in it is kept. It is made
// with the read and write permissions of its folder for owner, group and others (the umask
// aside), in the folder's group, and, made by the administrator, owned by the folder's owner:
// whoever may write the folder may open it. Fails with EROFS when the folder cannot be written
// by this process (permissions or read-only media); a lock file that this process may not open
// in a folder it may write fails with the OS's own error (EACCES).
OSHandle OSOpenLockFile(std::string_view Name);
// Closes the handle, releasing its locks (and deleting a temporary file).
bool OSCloseFile(OSHandle Handle);
// A handle of this layer, closed when it goes. A close that fails is not reported: the bytes
// that matter are flushed before, by whoever needs them on disk.
class TOSHandle {
 public:
  explicit TOSHandle(OSHandle Handle) : FHandle(Handle) {}
  ~TOSHandle() {
    if (FHandle != kInvalidOSHandle) OSCloseFile(FHandle);
  }
  TOSHandle(const TOSHandle&) = delete;
  TOSHandle& operator=(const TOSHandle&) = delete;
  OSHandle Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != kInvalidOSHandle; }

 private:
  OSHandle FHandle;
};
bool OSDeleteFile(std::string_view Name);
bool OSRenameFile(std::string_view OldName, std::string_view NewName);
// A second handle on the open file Handle that shares its open (and so every lock it holds,
// its share locks above all): what Handle holds stays held after Handle closes, until this
// handle closes too. For keeping a file held exclusively between its owner's close and its
// move (OSRenameHeldFile). kInvalidOSHandle (EBADF) for a handle that takes no locks.
OSHandle OSHoldFile(OSHandle Handle);
// Renames OldName as OSRenameFile does, the file being held whole through Held (an exclusive
// open, or OSHoldFile of one): Held is its only opener, so none is looked for. EBADF when Held
// does not hold its file exclusively, EBUSY when OldName is not the file Held opened.
bool OSRenameHeldFile(OSHandle Held, std::string_view OldName, std::string_view NewName);
// Cuts the file at the handle's current position.
bool OSTruncateFile(OSHandle Handle);
// Sets the file's size to Size (cut, or grown with zeros), in one call; the position untouched.
bool OSSetFileSize(OSHandle Handle, std::uint64_t Size);
bool OSFlushFile(OSHandle Handle);
// Makes the entries of the folder that holds FileName durable (the folder is opened, flushed
// with fsync and closed): after a file is created, renamed or deleted there, a flush of the
// file alone does not keep its name through a crash. The current folder for a bare name.
bool OSSyncFolderOf(std::string_view FileName);
// A file as the disk knows it, under any name and through any handle: its device and inode.
struct OSFileId {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  friend auto operator<=>(const OSFileId&, const OSFileId&) = default;
};
// The file an open handle reaches; false (errno recorded) when it cannot be told.
bool OSGetFileId(OSHandle Handle, OSFileId& Id);
// Locks / unlocks the region [Offset, Offset + Length - 1]; never waits. Length 0 and regions
// that reach the share-mode bytes are refused (EINVAL), a held region with EAGAIN, an unlock of
// a region not held with exactly this offset and length with ENOLCK.
bool OSLockFile(OSHandle Handle, std::uint64_t Offset, std::uint64_t Length);
bool OSUnlockFile(OSHandle Handle, std::uint64_t Offset, std::uint64_t Length);
// Whether the region could be locked now, without locking it: no other opener holds a byte of
// it, the regions this handle holds included. False with the error of a refused lock (EAGAIN
// when held).
bool OSLockFree(OSHandle Handle, std::uint64_t Offset, std::uint64_t Length);
// A part of a held region that stays locked when the region is cut back.
struct OSLockRange {
  std::uint64_t Offset;
  std::uint64_t Length;
};
// Cuts the held region [Offset, Offset + Length - 1] back to Keep: the bytes outside the kept
// ranges are released, the kept bytes stay locked throughout (no other opener can take them in
// between), and each kept range becomes a region of its own, unlocked later by its exact offset
// and length. Keep lists non-empty ranges inside the region in ascending order without overlap;
// an empty Keep releases the whole region. ENOLCK when the region is not held with exactly this
// offset and length, EINVAL for a bad Keep. When the OS refuses a release part way, the ranges
// already cut are kept as cut and the rest stays held as one region.
bool OSShrinkLock(OSHandle Handle, std::uint64_t Offset, std::uint64_t Length,
                  const std::vector<OSLockRange>& Keep);
// Moves the handle's position: Origin 0 from the start, 1 from the current position, 2 from
// the end. Returns the new position, -1 on failure.
std::int64_t OSSeekFile(OSHandle Handle, int Origin, std::int64_t Offset);
// The size of the open file in bytes (its position untouched), -1 on failure.
std::int64_t OSGetFileSize(OSHandle Handle);
// Transfer at the current position; return the number of bytes transferred (fewer than Count
// only at the end of the file), -1 on failure.
std::int64_t OSReadFile(OSHandle Handle, void* Buffer, std::size_t Count);
std::int64_t OSWriteFile(OSHandle Handle, const void* Buffer, std::size_t Count);
// Transfer at Offset without moving the handle's position, in one call where the OS allows it;
// the same results as OSReadFile / OSWriteFile. Done, when given, receives the bytes transferred,
// also those before a failure (-1), as far as a transfer at the position would have moved it.
std::int64_t OSReadFileAt(OSHandle Handle, void* Buffer, std::size_t Count, std::uint64_t Offset,
                          std::size_t* Done = nullptr);
std::int64_t OSWriteFileAt(OSHandle Handle, const void* Buffer, std::size_t Count,
                           std::uint64_t Offset, std::size_t* Done = nullptr);
// Head mappings: a read-only shared mapping of the first page of an open file, through which a
// table reads its files' change counters without a system call. A shared mapping and the OS
// reads and writes of every process use the same page cache, so it shows another process's
// write as soon as that write has returned, exactly as a read would. OSMapFileHead gives the
// address and Length mapped, or null (errno recorded) when the file cannot be mapped.
const void* OSMapFileHead(OSHandle Handle, std::size_t& Length);
void OSUnmapFileHead(const void* Address, std::size_t Length);
// Copies Count bytes at Offset of a head mapping into Buffer. False when they cannot be taken
// from it: they reach past the mapping, a test fault is armed (the read then goes to the OS and
// meets it), or the file has become empty since (cut by a program outside the engine: the page
// then lies past the end of the file, and the bus error of the copy is caught and ends it). The
// caller then reads with OSReadFileAt. Bytes past the end of a file shorter than a page read as
// zeros: a change counter is read this way, the header itself with OSReadFileAt.
bool OSReadFileHead(const void* Address, std::size_t Length, void* Buffer, std::size_t Count,
                    std::uint64_t Offset);
// Empties List, then adds the name (without folder) of every plain file of Mask's folder whose
// name matches Mask's last part ("*" any run, "?" any one character, "*.*" everything; case is
// ignored), in the order the OS lists them. Hidden entries (a name that starts with "."),
// directories and other non-plain files are skipped, and so are names that Windows-1252 cannot
// hold. Without WithExtension each name loses its extension. False when the folder cannot be
// listed.
bool OSFindFiles(std::vector<std::string>& List, std::string_view Mask, bool WithExtension);

// The engine error code of the thread's last OS error (GetOSError), or of a given errno value:
// ENOENT, ENOTDIR 11010; EMFILE, ENFILE 11012; EACCES, EPERM, EAGAIN, EBUSY 11013; EBADF 11014;
// ENOMEM 11016; ENODEV, ENXIO 11023; EXDEV 11025; anything else 11047.
std::uint16_t OSErrorToEngineError();
std::uint16_t OSErrorToEngineError(int OSError);

// Test hook: after the next Skip calls of a kind, the next Count calls of it (every call while
// Count is negative, until OSClearFaults) fail with Error instead of reaching the OS. The write
// probe is the test that decides whether a file lies on read-only media: a fault there reports
// read-only media. The calls that change what a disk keeps are each of a kind of their own
// (Create: OSCreateFile and OSOpenPlainFile with Create, which is also an Open; Write: both
// writes; Truncate: OSTruncateFile and OSSetFileSize; Flush; SyncFolder; Rename; Delete) and all
// of kind Change as well: a fault there fails the k-th change of any kind (a failing disk met
// at any call of an operation, once or, with a negative Count, from then on: a full or dead
// disk). Each call takes the fault of its own kind first.
enum class OSFaultPoint {
  Open,
  Create,
  Read,
  Write,
  Flush,
  SyncFolder,
  WriteProbe,
  Truncate,
  Rename,
  Delete,
  Change
};
void OSInjectFault(OSFaultPoint Point, int Error, int Count = 1, int Skip = 0);
void OSClearFaults();
// Test hook: the number of folder syncs (OSSyncFolderOf) this process has asked for, those
// that failed included.
std::uint64_t OSFolderSyncCount();
// Test hook: the number of calls of kind Change (above) this process has made, those that
// failed included: a test counts an operation's calls, then fails each in turn.
std::uint64_t OSChangeCallCount();

// Test hook: told of every change this layer makes to what a disk keeps, once the change is
// made: the bytes written to a file (also those a failing write wrote before it failed), a
// file's new size, a flush of a file, a folder entry made, deleted or renamed, a flush of a
// folder. A power-cut layer for tests keeps from it what a power cut at any moment could leave
// (tests/durability). Paths are the OS's (UTF-8, "/"); a folder has no final "/". The calls
// come on the thread that made the change, inside no lock of this layer (but perhaps inside a
// file section of the caller). A file made empty by OSCreateFile is told as made (when its
// entry is new) and as cut to 0 (when it held bytes).
class OSDiskWatch {
 public:
  virtual void Wrote(const OSFileId& File, std::uint64_t Offset, const void* Bytes,
                     std::size_t Count) = 0;
  virtual void Resized(const OSFileId& File, std::uint64_t Size) = 0;
  virtual void Flushed(const OSFileId& File) = 0;
  virtual void Created(const std::string& Path, const OSFileId& File) = 0;
  virtual void Deleted(const std::string& Path) = 0;
  virtual void Renamed(const std::string& From, const std::string& To) = 0;
  virtual void FolderFlushed(const std::string& Folder) = 0;

 protected:
  ~OSDiskWatch() = default;
};
// Installs Watch (null: none), borrowed until it is replaced. Set while no other thread works
// with files.
void OSSetDiskWatch(OSDiskWatch* Watch);

}  // namespace engine
