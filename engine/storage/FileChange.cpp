// Changes of a table's files outside a transaction's journal: the records, the swap of a table
// built beside, the moves, and the recovery of what a killed process left (FileChange.h).
#include "engine/storage/FileChange.h"

#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileHandler.h"
#include "engine/base/FileList.h"
#include "engine/base/OsError.h"
#include "engine/base/PathUtils.h"
#include "engine/base/Scopes.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/TableJournal.h"

namespace engine {

namespace {

// The table's files in the order they leave; they arrive in the reverse order (data file last).
constexpr const char* kExtensions[] = {".DAT", ".IDX", ".BLB"};
constexpr const char* kBackupExtensions[] = {".DBK", ".IBK", ".BBK"};

// The file of table Name with Extension in Directory (in memory: the registry's name).
std::string TableFile(const TDataDirectory& directory, std::string_view name,
                      std::string_view extension) {
  return directory.Path() + std::string(name) + std::string(extension);
}

[[noreturn]] void RaiseOnFile(std::uint16_t code, const std::string& file) {
  RaiseTableError(code, file);
}

// The error of a file registry's Result (a negated code) naming File, when it is one.
void RaiseFileResult(std::int32_t result, const std::string& file) {
  if (result < 0) RaiseOnFile(static_cast<std::uint16_t>(-result), file);
}

bool Exists(const std::string& name) {
  return EngineFileExists(name, false);
}

// The process id in a work-table or parked name (both prefixes are as long), 0 when it has
// none.
pid_t WorkTableOwner(std::string_view name) {
  static_assert(kNewTablePrefix.size() == kOldTablePrefix.size());
  name.remove_prefix(std::min(name.size(), kNewTablePrefix.size()));
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  return error == std::errc() && end != name.data() ? pid : 0;
}

// The folder of Path, with its final delimiter ("" for a bare name).
std::string FolderOf(const std::string& path) {
  return ExtractFileFolder(NormalizeFileName(path));
}

// ---- Record bytes ----

constexpr char kSwapMagic[] = {'Q', 'S', 'W', 'P'};
constexpr char kMoveMagic[] = {'Q', 'M', 'O', 'V'};
constexpr std::uint32_t kRecordVersion = 1;
// The longest record: the names and a data file's header with 1024 field descriptors.
constexpr std::int64_t kRecordLimit = std::int64_t{1} << 20;
// How long an opener waits for a change that a live process holds the record of.
constexpr auto kChangeWait = std::chrono::seconds(2);
constexpr auto kChangePause = std::chrono::milliseconds(2);

std::uint32_t RecordCrc(const std::string& bytes, std::size_t count) {
  return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0),
                                          reinterpret_cast<const Bytef*>(bytes.data()),
                                          static_cast<uInt>(count)));
}

void PutNumber(std::string& out, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t GetNumber(const std::string& in, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  }
  return value;
}

void PutText(std::string& out, const std::string& text, int size) {
  PutNumber(out, static_cast<std::uint32_t>(text.size()), size);
  out += text;
}

// Reads the fields of a record body in turn, within End (the CRC's place).
class TRecordReader {
 public:
  TRecordReader(const std::string& in, std::size_t at, std::size_t end)
      : FIn(in), FAt(at), FEnd(end) {}
  bool Number(std::uint32_t& value, int size) {
    if (FAt + size > FEnd) return false;
    value = GetNumber(FIn, FAt, size);
    FAt += size;
    return true;
  }
  bool Text(std::string& text, int size) {
    std::uint32_t length = 0;
    if (!Number(length, size) || FAt + length > FEnd) return false;
    text.assign(FIn, FAt, length);
    FAt += length;
    return true;
  }
  bool AtEnd() const { return FAt == FEnd; }

 private:
  const std::string& FIn;
  std::size_t FAt;
  std::size_t FEnd;
};

// Whether In is a whole record of Magic and version 1 (false: one a power cut tore as it was
// written); its body then lies between 8 and In.size() - 4.
bool WholeRecord(const std::string& in, const char (&magic)[4]) {
  return in.size() >= 8 + 4 && std::memcmp(in.data(), magic, sizeof magic) == 0 &&
         RecordCrc(in, in.size() - 4) == GetNumber(in, in.size() - 4, 4) &&
         GetNumber(in, 4, 4) == kRecordVersion;
}

std::string SealRecord(std::string out) {
  PutNumber(out, RecordCrc(out, out.size()), 4);
  return out;
}

bool DecodeSwapRecord(const std::string& in, TSwapRecord& record) {
  if (!WholeRecord(in, kSwapMagic)) return false;
  TRecordReader read(in, 8, in.size() - 4);
  std::uint32_t kind = 0;
  std::uint32_t old = 0;
  std::uint32_t fresh = 0;
  if (!read.Number(kind, 1) || !read.Number(old, 1) || !read.Number(fresh, 1)) return false;
  record.Kind = static_cast<std::uint8_t>(kind);
  record.Old = static_cast<std::uint8_t>(old);
  record.New = static_cast<std::uint8_t>(fresh);
  for (std::string* text : {&record.Table, &record.Work, &record.Parked}) {
    if (!read.Text(*text, 2)) return false;
  }
  if (!read.Text(record.Header, 4)) return false;
  const bool named = record.Kind == kRebuildInPlace || !record.Work.empty();
  return read.AtEnd() && record.Kind <= kRebuildInPlace && !record.Table.empty() && named;
}

// A move record: the paths of its records and its steps, as stored (relative to the record's
// folder, or absolute).
struct TMoveRecord {
  std::vector<std::string> Records;
  std::vector<TMoveStep> Steps;
};

// Path as a record in Folder stores it: its name alone when it lies in Folder.
std::string StoredPath(const std::string& path, const std::string& folder) {
  const std::string normal = NormalizeFileName(path);
  return FolderOf(normal) == folder ? normal.substr(folder.size()) : normal;
}

// A path a record in Folder stored, as a path again.
std::string ResolvedPath(const std::string& stored, const std::string& folder) {
  return ContainsPath(stored) ? stored : folder + stored;
}

std::string EncodeMoveRecord(const TMoveRecord& record, const std::string& folder) {
  std::string out(kMoveMagic, sizeof kMoveMagic);
  PutNumber(out, kRecordVersion, 4);
  PutNumber(out, static_cast<std::uint32_t>(record.Records.size()), 1);
  for (const std::string& path : record.Records) PutText(out, StoredPath(path, folder), 2);
  PutNumber(out, static_cast<std::uint32_t>(record.Steps.size()), 2);
  for (const TMoveStep& step : record.Steps) {
    out.push_back(static_cast<char>(step.Kind));
    PutText(out, StoredPath(step.From, folder), 2);
    PutText(out, step.To.empty() ? std::string() : StoredPath(step.To, folder), 2);
  }
  return SealRecord(std::move(out));
}

// The record In of the folder Folder, its paths resolved; false when it is not whole.
bool DecodeMoveRecord(const std::string& in, const std::string& folder, TMoveRecord& record) {
  if (!WholeRecord(in, kMoveMagic)) return false;
  TRecordReader read(in, 8, in.size() - 4);
  std::uint32_t count = 0;
  if (!read.Number(count, 1)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string path;
    if (!read.Text(path, 2) || path.empty()) return false;
    record.Records.push_back(ResolvedPath(path, folder));
  }
  if (!read.Number(count, 2)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t kind = 0;
    TMoveStep step;
    if (!read.Number(kind, 1) || kind > 2 || !read.Text(step.From, 2) || !read.Text(step.To, 2) ||
        step.From.empty()) {
      return false;
    }
    step.Kind = static_cast<TMoveStep::TKind>(kind);
    if ((step.Kind == TMoveStep::TKind::Delete) != step.To.empty()) return false;
    step.From = ResolvedPath(step.From, folder);
    if (!step.To.empty()) step.To = ResolvedPath(step.To, folder);
    record.Steps.push_back(std::move(step));
  }
  return read.AtEnd();
}

// ---- Files outside the share modes ----

// The file Path opened outside the share modes, for writing when Write; its error raised when
// it cannot be.
TOSHandle OpenPlain(const std::string& path, bool write) {
  const OSHandle handle = OSOpenPlainFile(path, write);
  if (handle == kInvalidOSHandle) RaiseOnFile(OSErrorToEngineError(), path);
  return TOSHandle(handle);
}

// Reads the record that Handle has open into Bytes; false when it cannot be read whole.
bool ReadRecordBytes(OSHandle handle, std::string& bytes) {
  const std::int64_t size = OSGetFileSize(handle);
  if (size < 0 || size > kRecordLimit) return false;
  bytes.assign(static_cast<std::size_t>(size), '\0');
  return OSReadFileAt(handle, bytes.data(), bytes.size(), 0) == size;
}

// The swap record Path as it stands, read outside the share modes: its holder may be writing
// it.
bool PeekSwapRecord(const std::string& path, TSwapRecord& record) {
  const TOSHandle handle(OSOpenPlainFile(path, false));
  std::string bytes;
  return handle && ReadRecordBytes(handle.Get(), bytes) && DecodeSwapRecord(bytes, record);
}

// The move record Path of Folder as it stands, read outside the share modes.
bool PeekMoveRecord(const std::string& folder, const std::string& path, TMoveRecord& record) {
  const TOSHandle handle(OSOpenPlainFile(path, false));
  std::string bytes;
  return handle && ReadRecordBytes(handle.Get(), bytes) && DecodeMoveRecord(bytes, folder, record);
}

// ---- Settling a swap ----

// Where file I of a full rebuild's old table goes in the first step of the swap of Record in
// Folder: its backup name, or the parked name.
std::string AwayFile(const std::string& folder, const TSwapRecord& record, int i) {
  return record.Parked.empty() ? folder + record.Table + kBackupExtensions[i]
                               : folder + record.Parked + kExtensions[i];
}

// Settles the swap of Record in Folder (the database folder, ending with its delimiter) that
// its process left: completed when a new file has left its work name (the old files had all
// left then, and the new ones are whole under one name or the other), undone otherwise. The
// renames reach the disk before anything is deleted; a completed swap's parked files are
// deleted, and that reaches the disk, before the record goes. An undone swap's work files are
// given back, to be deleted once the record is gone: a record met again must never find some
// of them missing and take the swap for one that had begun to bring them.
std::vector<std::string> SettleSwap(const std::string& folder, const TSwapRecord& record) {
  const auto file = [&](const std::string& stem, int i) { return folder + stem + kExtensions[i]; };
  const auto away = [&](int i) { return AwayFile(folder, record, i); };
  const auto rename = [](const std::string& from, const std::string& to) {
    RaiseFileResult(GetFileList().RenameFile(from, false, to), from);
  };
  const std::string table = file(record.Table, 0);
  bool arrived = false;
  for (int i = 0; i < 3; ++i) {
    if ((record.New & (1 << i)) != 0 && !Exists(file(record.Work, i))) arrived = true;
  }
  for (int i = 0; i < 3; ++i) {
    if (arrived) {
      if ((record.New & (1 << i)) != 0 && Exists(file(record.Work, i))) {
        rename(file(record.Work, i), file(record.Table, i));
      }
    } else if ((record.Old & (1 << i)) != 0 && !Exists(file(record.Table, i)) && Exists(away(i))) {
      rename(away(i), file(record.Table, i));
    }
  }
  SyncFolderOf(table);
  std::vector<std::string> work;
  for (int i = 0; i < 3; ++i) {
    if (!arrived) {
      work.push_back(file(record.Work, i));
    } else if (!record.Parked.empty() && Exists(file(record.Parked, i))) {
      RaiseFileResult(GetFileList().DeleteFile(file(record.Parked, i), false),
                      file(record.Parked, i));
    }
  }
  if (arrived && !record.Parked.empty()) SyncFolderOf(table);
  return work;
}

// Copies the file From over the file that Handle has open for writing, which ends with From's
// size, and flushes it.
void CopyBack(const std::string& from, OSHandle handle, const std::string& to) {
  const TOSHandle source = OpenPlain(from, false);
  std::vector<char> buffer(std::size_t{1} << 16);
  std::uint64_t at = 0;
  for (;;) {
    const std::int64_t n = OSReadFileAt(source.Get(), buffer.data(), buffer.size(), at);
    if (n < 0) RaiseOnFile(QUENTO_READERR, from);
    if (n == 0) break;
    if (OSWriteFileAt(handle, buffer.data(), static_cast<std::size_t>(n), at) != n) {
      RaiseOnFile(QUENTO_WRITEERR, to);
    }
    at += static_cast<std::uint64_t>(n);
  }
  if (!OSSetFileSize(handle, at) || !OSFlushFile(handle)) RaiseOnFile(QUENTO_WRITEERR, to);
}

// Puts back the table that an index rebuild had begun to change in place (its record's Old and
// Header), on the disk before the record goes: each file copied before the rebuild gets the
// copy's bytes back, and the data file, which Data holds exclusively, its header and
// descriptors from before the rebuild. The files keep their names: the table is never without
// one of them. The copies, to be deleted once the record is gone; one that is not there any
// more was put back already (a record that a power cut kept after its settling).
std::vector<std::string> PutBackInPlace(const std::string& folder, const TSwapRecord& record,
                                        OSHandle data) {
  std::vector<std::string> copies;
  for (int i = 0; i < 3; ++i) {
    const std::string copy = folder + record.Table + kBackupExtensions[i];
    if ((record.Old & (1 << i)) == 0 || !Exists(copy)) continue;
    const std::string file = folder + record.Table + kExtensions[i];
    if (i == 0) {
      CopyBack(copy, data, file);
    } else {
      // Outside the share modes: no opener reaches the table's other files while its data
      // file is held.
      const TOSHandle handle = OpenPlain(file, true);
      CopyBack(copy, handle.Get(), file);
    }
    copies.push_back(copy);
  }
  const std::string file = folder + record.Table + kExtensions[0];
  if (OSWriteFileAt(data, record.Header.data(), record.Header.size(), 0) !=
          static_cast<std::int64_t>(record.Header.size()) ||
      !OSFlushFile(data)) {
    RaiseOnFile(QUENTO_WRITEERR, file);
  }
  return copies;
}

// ---- Moves ----

TTableChangePause changePause = nullptr;

void Pause(std::string_view point) {
  if (changePause != nullptr) changePause(point);
}

// Carries out Steps from the first (each idempotent, see the header); Done counts those that
// changed a file, Reached is the step being carried out when one fails. Raises the first
// failure.
void RunMoveSteps(const std::vector<TMoveStep>& steps, std::size_t& done, std::size_t& reached) {
  for (reached = 0; reached < steps.size(); ++reached) {
    if (done == 1) Pause("midway");
    const TMoveStep& step = steps[reached];
    if (!Exists(step.From)) continue;
    if (step.Kind == TMoveStep::TKind::Delete) {
      RaiseFileResult(GetFileList().DeleteFile(step.From, false), step.From);
    } else {
      if (step.Kind == TMoveStep::TKind::Replace && Exists(step.To)) {
        RaiseFileResult(GetFileList().DeleteFile(step.To, false), step.To);
        ++done;
      }
      RaiseFileResult(GetFileList().RenameFile(step.From, false, step.To), step.From);
    }
    ++done;
  }
}

// Whether the steps before Reached can be undone: renames (a replace's older file deleted
// stays deleted: a backup it would have replaced anyway) and no deletion.
bool Undoable(const std::vector<TMoveStep>& steps, std::size_t reached) {
  return std::none_of(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(reached),
                      [](const TMoveStep& step) { return step.Kind == TMoveStep::TKind::Delete; });
}

// Undoes the renames of the steps before Reached, the latest first: each file that left for
// its new name and is there comes back. False when one cannot.
bool UndoMoveSteps(const std::vector<TMoveStep>& steps, std::size_t reached) {
  bool undone = true;
  for (std::size_t i = reached; i-- > 0;) {
    const TMoveStep& step = steps[i];
    if (Exists(step.From) || !Exists(step.To)) continue;
    undone = GetFileList().RenameFile(step.To, false, step.From) >= 0 && undone;
  }
  return undone;
}

// Raises 11013 naming the first of Files that another opener holds (a process or a session of
// this one), before anything of a change is done: a table in use is never moved under its
// user. A file that is not there is no one's.
void CheckFilesFree(const std::vector<std::string>& files, bool inMemory) {
  for (const std::string& file : files) {
    TAbstractFile* opened = nullptr;
    bool readOnly = false;
    bool readOnlyAttribute = false;
    const std::int32_t id =
        GetFileList().OpenFile(file, inMemory, true, false, opened, readOnly, readOnlyAttribute);
    if (id == -QUENTO_OSEACCES) RaiseOnFile(QUENTO_OSEACCES, file);
    if (id > 0) GetFileList().CloseFile(opened, inMemory, id);
  }
}

// The folders a move changes entries in (those of its records and its steps' files), each
// given as the first of those files that lies in it: the file a failing sync names.
std::vector<std::string> MoveFolders(const TMoveRecord& record) {
  std::vector<std::string> folders;
  std::vector<std::string> files;
  const auto add = [&](const std::string& path) {
    const std::string folder = FolderOf(path);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
      files.push_back(path);
    }
  };
  for (const std::string& path : record.Records) add(path);
  for (const TMoveStep& step : record.Steps) {
    add(step.From);
    if (!step.To.empty()) add(step.To);
  }
  return files;
}

void SyncFolders(const std::vector<std::string>& folders) {
  for (const std::string& file : folders) SyncFolderOf(file);
}

// ---- Settling a record ----

// Opens the record Path exclusively once no live process holds it, waiting as long as Wait
// allows: the handle, or an invalid one when the record went meanwhile (Gone) or is still held.
OSHandle OpenUnheldRecord(const std::string& path, std::chrono::steady_clock::duration wait,
                          bool& gone) {
  const auto until = std::chrono::steady_clock::now() + wait;
  gone = false;
  for (;;) {
    if (!OSFileExists(path)) {
      gone = true;
      return kInvalidOSHandle;
    }
    const OSHandle handle = OSOpenFile(path, kModeReadWriteExclusive, false);
    // The record may have gone or been replaced between the look and the open.
    if (handle != kInvalidOSHandle && OSHandleNamesFile(handle, path)) return handle;
    if (handle != kInvalidOSHandle) OSCloseFile(handle);
    if (std::chrono::steady_clock::now() >= until) return kInvalidOSHandle;
    std::this_thread::sleep_for(kChangePause);
  }
}

// Settles the swap whose record is Path, unless a live process holds it (then false once it
// has waited for it as long as Wait allows) or it names another table than Table: completed,
// undone or put back, the record deleted; a torn record is deleted alone. An index rebuild's
// record is settled holding the table's data file exclusively, taken before the record:
// whoever holds such a record holds the table so (its rebuild, or another settling of it), and
// while the table is held the record is neither settled nor waited for (false at once): an
// opener is refused as for any table in use.
bool SettleSwapRecord(const std::string& folder, std::string_view table, const std::string& path,
                      std::chrono::steady_clock::duration wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  OSHandle data = kInvalidOSHandle;
  TOnExit release([&data] {
    if (data != kInvalidOSHandle) OSCloseFile(data);
  });
  OSHandle handle = kInvalidOSHandle;
  TSwapRecord record;
  bool whole = false;
  for (;;) {
    if (!OSFileExists(path)) return true;
    TSwapRecord seen;
    if (data == kInvalidOSHandle && PeekSwapRecord(path, seen) && seen.Kind == kRebuildInPlace) {
      data = OSOpenFile(folder + seen.Table + kExtensions[0], kModeReadWriteExclusive, false);
      if (data == kInvalidOSHandle) return false;
    }
    handle = OSOpenFile(path, kModeReadWriteExclusive, false);
    // The record may have gone or been replaced between the look and the open.
    if (handle != kInvalidOSHandle && OSHandleNamesFile(handle, path)) {
      record = TSwapRecord();
      std::string bytes;
      whole = ReadRecordBytes(handle, bytes) && DecodeSwapRecord(bytes, record);
      // An index rebuild's record met before it was whole is looked at again.
      if (!whole || record.Kind != kRebuildInPlace || data != kInvalidOSHandle) break;
    }
    if (handle != kInvalidOSHandle) OSCloseFile(handle);
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(kChangePause);
  }
  std::vector<std::string> work;
  {
    TOnExit close([handle] { OSCloseFile(handle); });
    if (whole && !SameTextIgnoringCase(record.Table, table)) return false;
    // A record that is not whole was torn before its sync: no rename had been made, and no
    // byte written in place.
    if (whole && record.Kind == kRebuildInPlace) {
      work = PutBackInPlace(folder, record, data);
    } else if (whole) {
      work = SettleSwap(folder, record);
    }
  }
  OSDeleteFile(path);
  if (!whole) return true;
  SyncFolderOf(path);
  // Left behind, they are a stale copy that the next full rebuild of the folder deletes, or
  // backups.
  for (const std::string& name : work) {
    if (Exists(name)) GetFileList().DeleteFile(name, false);
  }
  return true;
}

// Settles the move whose record is Path, unless a live process holds it (false once it has
// waited for it as long as Wait allows): the steps left are carried out and reach the disk,
// then every record of the move is deleted and that reaches the disk. A torn record is
// deleted alone. A rename that finds its new name taken (by a hand that changed the folder:
// under the names' locks no change makes such a file) cannot be carried out: its renames are
// undone instead, and the table is back under its old name; when even that fails, the error
// names the record. A file in use is only refused for now (11013), the record kept.
bool SettleMoveRecord(const std::string& folder, const std::string& path,
                      std::chrono::steady_clock::duration wait) {
  bool gone = false;
  const OSHandle handle = OpenUnheldRecord(path, wait, gone);
  if (gone) return true;
  if (handle == kInvalidOSHandle) return false;
  TMoveRecord record;
  bool whole = false;
  {
    TOnExit close([handle] { OSCloseFile(handle); });
    std::string bytes;
    whole = ReadRecordBytes(handle, bytes) && DecodeMoveRecord(bytes, folder, record);
    if (whole) {
      std::size_t done = 0;
      std::size_t reached = 0;
      try {
        RunMoveSteps(record.Steps, done, reached);
      } catch (const EQUENTOEngineError& error) {
        if (error.ErrorCode == QUENTO_OSEACCES) throw;
        if (!Undoable(record.Steps, reached) || !UndoMoveSteps(record.Steps, reached)) {
          SetOSError(error.OSErrorCode);
          RaiseOnFile(static_cast<std::uint16_t>(error.ErrorCode), path);
        }
      }
      SyncFolders(MoveFolders(record));
    }
  }
  if (!whole) {
    OSDeleteFile(path);
    return true;
  }
  // The record settled last, so that a failure before leaves it for the next opener.
  for (const std::string& other : record.Records) {
    if (other != path && OSFileExistsExact(other)) OSDeleteFile(other);
  }
  OSDeleteFile(path);
  SyncFolders(MoveFolders(record));
  return true;
}

// ---- Work names ----

// The work names of this process: those held by a change under way (TWorkName), and those of
// changes that ended leaving files under them (Left, with their folders), to be deleted at the
// next look.
struct TWorkNames {
  std::mutex Mutex;
  std::set<std::string> InUse;
  std::vector<std::pair<std::string, std::string>> Left;
  std::atomic<bool> AnyLeft{false};
};

TWorkNames& WorkNames() {
  static TWorkNames names;
  return names;
}

bool WorkNameInUse(const std::string& name) {
  TWorkNames& names = WorkNames();
  std::lock_guard guard(names.Mutex);
  return names.InUse.count(UpperText(name)) != 0;
}

// The work names that the swap records of Folder name (upper case); false when a record cannot
// be read: its work table may still be needed, and nothing is deleted.
bool RecordedWorkNames(const std::string& folder, std::set<std::string>& recorded) {
  std::vector<std::string> names;
  if (!GetFileNames(names, folder + "*" + std::string(kSwapRecordExtension), false, true)) {
    return false;
  }
  for (const std::string& name : names) {
    TSwapRecord record;
    if (!PeekSwapRecord(folder + name, record)) return false;
    if (!record.Work.empty()) recorded.insert(UpperText(record.Work));
    if (!record.Parked.empty()) recorded.insert(UpperText(record.Parked));
  }
  return true;
}

// Deletes the files of the work tables that ended changes of this process left, but those a
// swap record names; a file that cannot be deleted yet stays listed.
void DropLeftWorkTables() {
  TWorkNames& names = WorkNames();
  std::vector<std::pair<std::string, std::string>> left;
  {
    std::lock_guard guard(names.Mutex);
    left.swap(names.Left);
    names.AnyLeft = false;
  }
  std::vector<std::pair<std::string, std::string>> kept;
  for (const auto& [folder, name] : left) {
    std::set<std::string> recorded;
    bool gone = RecordedWorkNames(folder, recorded) && recorded.count(UpperText(name)) == 0;
    for (const char* extension : kExtensions) {
      const std::string file = folder + name + extension;
      if (gone && OSFileExists(file)) gone = GetFileList().DeleteFile(file, false) >= 0;
    }
    if (!gone) kept.emplace_back(folder, name);
  }
  if (kept.empty()) return;
  std::lock_guard guard(names.Mutex);
  names.Left.insert(names.Left.end(), kept.begin(), kept.end());
  names.AnyLeft = true;
}

// The names that a settling of Table's move record changes (paths without extension): those
// of its records, the table's own and the other one of a rename; none when there is no record.
std::vector<std::string> MoveRecordNames(const std::string& folder, std::string_view table) {
  std::vector<std::string> names;
  const std::string move = ChangeRecordPath(folder, table, kMoveRecordExtension);
  TMoveRecord peeked;
  if (OSFileExistsExact(move) && PeekMoveRecord(folder, move, peeked)) {
    for (const std::string& other : peeked.Records)
      names.push_back(RemoveFileExt(other, kMoveRecordExtension));
  }
  return names;
}

// Settles the records of Table (RecoverTableChange) under the locks of the names they change.
void SettleTableRecords(const std::string& folder, std::string_view table) {
  // One look at the disk per kind when there is nothing to settle.
  const std::string swap = ChangeRecordPath(folder, table, kSwapRecordExtension);
  const std::string move = ChangeRecordPath(folder, table, kMoveRecordExtension);
  const bool swapLeft = OSFileExistsExact(swap);
  const bool moveLeft = OSFileExistsExact(move);
  if (!swapLeft && !moveLeft) return;
  // The names a settling changes: the table's, and the other one of a rename.
  std::vector<std::string> names{ChangeRecordPath(folder, table, {})};
  if (moveLeft) {
    const std::vector<std::string> others = MoveRecordNames(folder, table);
    names.insert(names.end(), others.begin(), others.end());
  }
  // An index rebuild's record lies beside a table its live process holds, the whole of a long
  // rebuild: its opener is refused at once, as for a table in use.
  TSwapRecord seen;
  const bool rebuild = swapLeft && PeekSwapRecord(swap, seen) && seen.Kind == kRebuildInPlace;
  TTableNameLock lock;
  if (!lock.Take(names, rebuild ? std::chrono::milliseconds(0) : kNameLockWait)) return;
  if (OSFileExistsExact(swap)) SettleSwapRecord(folder, table, swap, kChangeWait);
  if (OSFileExistsExact(move)) SettleMoveRecord(folder, move, kChangeWait);
}

}  // namespace

// ---- Names ----

bool IsRestructureTableName(std::string_view name) {
  return name.size() >= kRestructurePrefix.size() &&
         SameTextIgnoringCase(name.substr(0, kRestructurePrefix.size()), kRestructurePrefix);
}

std::string ChangeRecordPath(const std::string& folder, std::string_view table,
                             std::string_view extension) {
  std::string stem = RemoveFileExt(NormalizeFileName(table), ".DAT");
  const std::size_t name = stem.find_last_of('/') + 1;
  stem.replace(name, std::string::npos, UpperText(std::string_view(stem).substr(name)));
  return folder + stem + std::string(extension);
}

bool TableChangeLeft(const std::string& folder, std::string_view table) {
  return OSFileExistsExact(ChangeRecordPath(folder, table, kSwapRecordExtension)) ||
         OSFileExistsExact(ChangeRecordPath(folder, table, kMoveRecordExtension));
}

bool KeepsFileChangesWhole(const TDataDirectory& directory, std::string_view table, bool inMemory,
                           bool temporary, bool queryResult) {
  return !inMemory && !directory.IsMemory() && !temporary && !queryResult &&
         !IsRestructureTableName(ExtractFileBaseName(NormalizeFileName(table), ".DAT"));
}

void ChangeTableInPlace(TDataTable& table, bool queryResult, const std::function<void()>& change) {
  // Under a record of its own (a restructure's index rebuild, which keeps copies), a change is
  // a part of that one: a journal nested in it would put back what the copies put back.
  if (table.Exclusive() &&
      KeepsFileChangesWhole(table.Directory(), table.TableName(), table.InMemory(),
                            table.Temporary(), queryResult) &&
      !TableChangeLeft(table.Directory().Path(), table.Stem())) {
    table.ChangeInPlace(change);
  } else {
    change();
  }
}

// ---- Recovery ----

void RecoverTableChange(const std::string& folder, std::string_view table) {
  SettleTableRecords(folder, table);
  if (WorkNames().AnyLeft) DropLeftWorkTables();
  TTableJournal::DropLeftMasters();
}

void RecoverTableChanges(const std::string& folder) {
  std::vector<std::string> names;
  if (!GetFileNames(names, folder + "*", false, true)) return;
  for (const std::string& name : names) {
    const std::string extension = name.size() > 4 ? UpperText(name.substr(name.size() - 4)) : "";
    if (extension != kSwapRecordExtension && extension != kMoveRecordExtension) continue;
    try {
      RecoverTableChange(folder, name.substr(0, name.size() - 4));
    } catch (const EQUENTOEngineError&) {
      // The table's own open settles it or reports why it cannot.
    }
  }
}

void BeginTableChange(TTableNameLock& lock, const std::vector<std::string>& tables,
                      std::string_view database, std::string_view table) {
  // The names that the move records of Tables name (a rename that ended half done) are taken
  // together with them, so that settling those records waits for no name while one is held. A
  // record met once the names are taken that names one more gives them all back for a new try.
  const auto split = [](const std::string& path) {
    const std::string normal = RemoveFileExt(NormalizeFileName(path), ".DAT");
    const std::string folder = FolderOf(normal);
    return std::pair(folder, normal.substr(folder.size()));
  };
  std::vector<std::string> names = tables;
  std::set<std::string> known;
  for (const std::string& path : tables) {
    const auto [folder, name] = split(path);
    known.insert(UpperText(folder + name));
  }
  const auto addRecordNames = [&] {
    bool added = false;
    for (const std::string& path : tables) {
      const auto [folder, name] = split(path);
      for (const std::string& other : MoveRecordNames(folder, name)) {
        if (known.insert(UpperText(other)).second) {
          names.push_back(other);
          added = true;
        }
      }
    }
    return added;
  };
  addRecordNames();
  const auto until = std::chrono::steady_clock::now() + kNameLockWait;
  for (;;) {
    const auto left = std::max(std::chrono::milliseconds(0),
                               std::chrono::duration_cast<std::chrono::milliseconds>(
                                   until - std::chrono::steady_clock::now()));
    LockTableNames(lock, names, database, table, left);
    if (!addRecordNames()) break;
    lock.Release();
  }
  for (const std::string& path : tables) {
    const auto [folder, name] = split(path);
    RecoverTableChange(folder, name);
    // A record whose other name a live change holds (a rename's) waits for that change.
    if (TableChangeLeft(folder, name)) {
      SetOSError(EBUSY);
      RaiseEngineError(QUENTO_OSEACCES, {}, {}, database, table);
    }
  }
  Pause("names");
}

void SetTableChangePause(TTableChangePause pause) {
  changePause = pause;
}

void RaiseNamingTable(const EQUENTOEngineError& error, std::string_view work,
                      std::string_view table) {
  std::string named = error.TableName;
  for (std::size_t at = 0; !work.empty() && (at = named.find(work, at)) != std::string::npos;
       at += table.size()) {
    named.replace(at, work.size(), table);
  }
  SetOSError(error.OSErrorCode);
  RaiseEngineError(static_cast<std::uint16_t>(error.ErrorCode), error.ServerName, error.UserName,
                   error.DatabaseName, named, error.FieldName, error.IndexName, error.ExtraText);
}

// ---- Work tables ----

TWorkName::TWorkName(TDataDirectory& directory, bool inMemory, std::string_view prefix)
    : FFolder(inMemory || directory.IsMemory() ? std::string() : directory.Path()) {
  static std::atomic<std::uint32_t> next{0};
  const std::string stem = std::string(prefix) + std::to_string(getpid()) + "-";
  for (;;) {
    const std::uint32_t n = next.fetch_add(1);
    const std::string name = stem + std::to_string(n);
    if (directory.FindTable(name, inMemory) != nullptr) continue;
    const bool used = std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](auto ext) {
      return EngineFileExists(TableFile(directory, name, ext), inMemory);
    });
    if (used) continue;
    FName = name;
    TWorkNames& names = WorkNames();
    std::lock_guard guard(names.Mutex);
    names.InUse.insert(UpperText(FName));
    return;
  }
}

TWorkName::~TWorkName() {
  TWorkNames& names = WorkNames();
  const bool left = !FFolder.empty() &&
                    std::any_of(std::begin(kExtensions), std::end(kExtensions),
                                [&](auto ext) { return OSFileExists(FFolder + FName + ext); });
  std::lock_guard guard(names.Mutex);
  names.InUse.erase(UpperText(FName));
  if (left) {
    names.Left.emplace_back(FFolder, FName);
    names.AnyLeft = true;
  }
}

void RemoveStaleCopies(TDataDirectory& directory) {
  RecoverTableChanges(directory.Path());
  if (WorkNames().AnyLeft) DropLeftWorkTables();
  TTableJournal::DropLeftMasters();
  std::vector<std::string> names;
  if (!GetFileNames(names, directory.Path() + std::string(kRestructurePrefix) + "*", false, true)) {
    return;
  }
  std::optional<std::set<std::string>> recorded;
  for (const std::string& name : names) {
    const std::string_view prefix = std::string_view(name).substr(0, kNewTablePrefix.size());
    if ((!SameTextIgnoringCase(prefix, kNewTablePrefix) &&
         !SameTextIgnoringCase(prefix, kOldTablePrefix)) ||
        name.size() < 4) {
      continue;
    }
    const std::string stem = name.substr(0, name.size() - 4);
    const std::string extension = UpperText(name.substr(name.size() - 4));
    if (std::none_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](const char* table) { return extension == table; })) {
      continue;
    }
    // A work table of this process is stale once no change holds its name; another process's
    // once that process has ended.
    const pid_t owner = WorkTableOwner(stem);
    if (owner == getpid() ? WorkNameInUse(stem)
                          : owner > 0 && (kill(owner, 0) == 0 || errno != ESRCH)) {
      continue;
    }
    if (directory.FindTable(stem, false) != nullptr) continue;
    // A swap record that could not be settled still needs the files it names.
    if (!recorded) {
      recorded.emplace();
      if (!RecordedWorkNames(directory.Path(), *recorded)) return;
    }
    if (recorded->count(UpperText(stem)) != 0) continue;
    // A refusal (in use, or the disk) leaves the file to a later cleanup.
    GetFileList().DeleteFile(directory.Path() + name, false);
  }
}

void FlushToDisk(const std::string& path) {
  const TOSHandle file = OpenPlain(path, false);
  if (!OSFlushFile(file.Get())) RaiseOnFile(QUENTO_WRITEERR, path);
}

// ---- The record of a change under way ----

TChangeLog::TChangeLog(std::string path, const std::string& bytes, bool syncFolder)
    : FPath(std::move(path)) {
  FHandle = OSCreateFile(FPath, true);
  if (FHandle == kInvalidOSHandle) RaiseOnFile(OSErrorToEngineError(), FPath);
  if (OSWriteFileAt(FHandle, bytes.data(), bytes.size(), 0) !=
          static_cast<std::int64_t>(bytes.size()) ||
      !OSFlushFile(FHandle) || (syncFolder && !OSSyncFolderOf(FPath))) {
    // Nothing has changed yet: the record goes (a torn one would be dropped all the same).
    Remove();
    RaiseOnFile(QUENTO_WRITEERR, FPath);
  }
}

TChangeLog::~TChangeLog() {
  Close();
}

void TChangeLog::Remove() {
  Close();
  OSDeleteFile(FPath);
}

void TChangeLog::Close() {
  if (FHandle != kInvalidOSHandle) OSCloseFile(FHandle);
  FHandle = kInvalidOSHandle;
}

std::string EncodeSwapRecord(const TSwapRecord& record) {
  std::string out(kSwapMagic, sizeof kSwapMagic);
  PutNumber(out, kRecordVersion, 4);
  out.push_back(static_cast<char>(record.Kind));
  out.push_back(static_cast<char>(record.Old));
  out.push_back(static_cast<char>(record.New));
  for (const std::string* text : {&record.Table, &record.Work, &record.Parked}) {
    PutText(out, *text, 2);
  }
  PutText(out, record.Header, 4);
  return SealRecord(std::move(out));
}

// ---- The swap ----

TFileHold::TFileHold(TDataTable& table) {
  for (TFileHandler* file : {static_cast<TFileHandler*>(&table.DataFile()),
                             static_cast<TFileHandler*>(&table.IndexFile()),
                             static_cast<TFileHandler*>(&table.BlobFile())}) {
    if (!file->Active || file->File == nullptr) continue;
    const OSHandle handle = file->File->HoldOSFile();
    if (handle != kInvalidOSHandle) FFiles.push_back(handle);
  }
}

TFileHold::~TFileHold() {
  Release();
}

OSHandle TFileHold::Of(std::string_view path) const {
  for (const OSHandle handle : FFiles) {
    if (OSHandleNamesFile(handle, path)) return handle;
  }
  return kInvalidOSHandle;
}

void TFileHold::Release() {
  for (const OSHandle handle : FFiles) OSCloseFile(handle);
  FFiles.clear();
}

void SwapTableFiles(TDataDirectory& directory, bool inMemory, const std::string& name,
                    const std::string& work, bool keepBackup, bool& left, TFileHold* hold) {
  left = false;
  TTableNameLock lock;
  const auto held = [&](const std::string& file) {
    return hold != nullptr ? hold->Of(file) : kInvalidOSHandle;
  };
  if (!inMemory) {
    BeginTableChange(lock, {TableFile(directory, name, {})}, directory.GetDisplayName(), name);
    // A held file has no other opener.
    std::vector<std::string> old;
    for (const char* extension : kExtensions) {
      const std::string file = TableFile(directory, name, extension);
      if (held(file) == kInvalidOSHandle) old.push_back(file);
    }
    CheckFilesFree(old, false);
  }
  const bool keep = keepBackup && !inMemory;
  std::optional<TWorkName> parkedName;
  if (!keep) parkedName.emplace(directory, inMemory, kOldTablePrefix);
  const std::string parked = parkedName ? parkedName->Name() : std::string();
  const auto file = [&](const std::string& stem, int i) {
    return TableFile(directory, stem, kExtensions[i]);
  };
  TSwapRecord record{kSwapFiles, name, work, parked, 0, 0, {}};
  const auto away = [&](int i) { return AwayFile(directory.Path(), record, i); };
  for (int i = 0; i < 3; ++i) {
    if (EngineFileExists(file(name, i), inMemory)) record.Old |= static_cast<std::uint8_t>(1 << i);
    if (EngineFileExists(file(work, i), inMemory)) record.New |= static_cast<std::uint8_t>(1 << i);
    if (keep && EngineFileExists(away(i), inMemory)) {
      RaiseFileResult(GetFileList().DeleteFile(away(i), inMemory), away(i));
    }
  }
  const std::string table = file(name, 0);
  const auto sync = [&] {
    if (!inMemory) SyncFolderOf(table);
  };
  // The new table's entries and the older backups' deletions reach the disk before the
  // record's entry can: a record found after a crash never meets a work file that was not
  // made yet, nor an older backup that it would take for the old table's file.
  sync();
  std::optional<TChangeLog> log;
  if (!inMemory) {
    log.emplace(ChangeRecordPath(directory.Path(), name, kSwapRecordExtension),
                EncodeSwapRecord(record));
  }
  // The renames made in each step, to be undone.
  std::vector<std::pair<std::string, std::string>> done[2];
  const auto move = [&](int step, const std::string& from, const std::string& to) {
    if (!EngineFileExists(from, inMemory)) return;
    const OSHandle through = held(from);
    RaiseFileResult(through != kInvalidOSHandle ? GetFileList().RenameHeldFile(from, through, to)
                                                : GetFileList().RenameFile(from, inMemory, to),
                    from);
    done[step].emplace_back(from, to);
  };
  {
    // The renames made are undone, the latest first, a step at a time with a sync after
    // each, so that a crash meets each step whole or undone as the record's recovery
    // expects. When all of it is undone and on disk the record goes; otherwise it stays, with
    // the new table's files, for the next opener to settle. The first failure is the one
    // raised.
    TUndoOnFailure undo([&] {
      // The old files go back as any file does: their hold would refuse it.
      if (hold != nullptr) hold->Release();
      bool undone = true;
      for (int step = 1; step >= 0 && undone; --step) {
        for (auto it = done[step].rbegin(); it != done[step].rend(); ++it) {
          undone = GetFileList().RenameFile(it->second, inMemory, it->first) >= 0 && undone;
        }
        undone = undone && (inMemory || done[step].empty() || OSSyncFolderOf(table));
      }
      if (!undone) left = true;
      // The record goes, and that reaches the disk, before the work table is deleted.
      if (log && undone) {
        log->Remove();
        if (!OSSyncFolderOf(table)) left = true;
      }
    });
    for (int i = 0; i < 3; ++i) move(0, file(name, i), away(i));
    // Away, the old files need no hold: no opener looks for them under those names.
    if (hold != nullptr) hold->Release();
    // No new file can reach its place on disk before every old file has left it.
    if (!done[0].empty()) sync();
    Pause("midway");
    for (int i = 2; i >= 0; --i) move(1, file(work, i), file(name, i));
    sync();
  }
  // The table is the new one now, on disk too. A parked file that cannot be deleted (no
  // handle of this process is on it) stays under its hidden name; the swap has succeeded. The
  // deletions reach the disk before the record goes, as a recovery's do: a record gone first
  // would leave the parked files to no one. A sync that fails leaves the record to the next
  // opener, which deletes what is left.
  if (!keep && !done[0].empty()) {
    for (const char* extension : kExtensions) {
      GetFileList().DeleteFile(TableFile(directory, parked, extension), inMemory);
    }
    if (!inMemory && !OSSyncFolderOf(table)) return;
  }
  if (log) log->Remove();
}

// ---- Moves ----

void MoveTableFiles(const std::vector<std::string>& tables, const std::vector<TMoveStep>& steps) {
  TTableNameLock lock;
  BeginTableChange(lock, tables, {},
                   ExtractFileBaseName(NormalizeFileName(tables.front()), ".DAT"));
  std::vector<std::string> moved;
  for (const TMoveStep& step : steps) moved.push_back(step.From);
  CheckFilesFree(moved, false);
  TMoveRecord record;
  for (const std::string& table : tables) {
    const std::string normal = NormalizeFileName(table);
    const std::string folder = FolderOf(normal);
    const std::string path =
        ChangeRecordPath(folder, normal.substr(folder.size()), kMoveRecordExtension);
    if (std::find(record.Records.begin(), record.Records.end(), path) == record.Records.end()) {
      record.Records.push_back(path);
    }
  }
  record.Steps = steps;
  const std::vector<std::string> folders = MoveFolders(record);
  std::vector<std::unique_ptr<TChangeLog>> logs;
  {
    // The records written go with a failure: nothing moved yet. Their folders are synced once
    // they are all written.
    TUndoOnFailure drop([&] {
      for (auto& log : logs) log->Remove();
    });
    for (const std::string& path : record.Records) {
      logs.push_back(
          std::make_unique<TChangeLog>(path, EncodeMoveRecord(record, FolderOf(path)), false));
    }
    TMoveRecord written;
    written.Records = record.Records;
    SyncFolders(MoveFolders(written));
  }
  std::size_t done = 0;
  std::size_t reached = 0;
  try {
    RunMoveSteps(record.Steps, done, reached);
    SyncFolders(folders);
  } catch (...) {
    // Nothing moved, or only renames that go back: the table stays as it was, and the records
    // go once that is on disk. Otherwise they stay, for the next opener to carry the rest out.
    if (done == 0 || (Undoable(record.Steps, reached) && UndoMoveSteps(record.Steps, reached) &&
                      std::all_of(folders.begin(), folders.end(),
                                  [](const std::string& file) { return OSSyncFolderOf(file); }))) {
      for (auto& log : logs) log->Remove();
      for (const std::string& file : folders) OSSyncFolderOf(file);
    }
    throw;
  }
  for (auto& log : logs) log->Remove();
  SyncFolders(folders);
}

}  // namespace engine
