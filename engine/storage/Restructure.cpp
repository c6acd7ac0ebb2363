// Table restructuring: the three paths, the data-loss cases, progress, the work tables of the
// full rebuild and the swap of its files (the order and its window: Restructure.h).
//
// Field numbers: the new definition's descriptors carry in FieldNo the number of the old field
// whose data they receive. The new table is created with those numbers and opened by field
// number, its indexes naming fields by them too; once every record is in, RenumberFields makes
// every number its position, in the fields and in the index descriptors alike.
#include "engine/storage/Restructure.h"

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
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/BufferUtils.h"
#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/base/OsLayer.h"
#include "engine/base/PathUtils.h"
#include "engine/base/Scopes.h"
#include "engine/expr/Values.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/IndexBuilder.h"

namespace engine {

namespace {

constexpr std::string_view kNewPrefix = "~restruct-new-";
constexpr std::string_view kOldPrefix = "~restruct-old-";
// The table's files in the order they leave; they arrive in the reverse order (data file last).
constexpr const char* kExtensions[] = {".DAT", ".IDX", ".BLB"};
constexpr const char* kBackupExtensions[] = {".DBK", ".IBK", ".BBK"};

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string IndexName(const TIndexDesc& desc) {
  return GetShortString(desc.Name);
}

std::array<std::uint16_t, kMaxIndexFields> IndexFields(const TIndexDesc& desc) {
  std::array<std::uint16_t, kMaxIndexFields> fields;
  std::memcpy(fields.data(), desc.FieldNumbers, sizeof desc.FieldNumbers);
  return fields;
}

bool SameText(std::string_view a, std::string_view b) {
  return UpperText(a) == UpperText(b);
}

// The file of table Name with Extension in Directory (in memory: the registry's name).
std::string TableFile(const TDataDirectory& directory, std::string_view name,
                      std::string_view extension) {
  return directory.Path() + std::string(name) + std::string(extension);
}

void RaiseFileResult(std::int32_t result, const std::string& file) {
  if (result < 0) RaiseEngineError(static_cast<std::uint16_t>(-result), {}, {}, {}, file);
}

// A work-table name of Prefix that no file of the directory uses, and that this process has
// not given before: a swap record whose deletion a power cut loses names only files that no
// later swap of the process makes again.
std::string FreeWorkName(TDataDirectory& directory, bool inMemory, std::string_view prefix) {
  static std::atomic<std::uint32_t> next{0};
  const std::string stem = std::string(prefix) + std::to_string(getpid()) + "-";
  for (;;) {
    const std::uint32_t n = next.fetch_add(1);
    const std::string name = stem + std::to_string(n);
    if (directory.FindTable(name, inMemory) != nullptr) continue;
    const bool used = std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](auto ext) {
      return EngineFileExists(TableFile(directory, name, ext), inMemory);
    });
    if (!used) return name;
  }
}

// The process id in a work-table name, 0 when it has none.
pid_t WorkTableOwner(std::string_view name) {
  name.remove_prefix(std::min(name.size(), kNewPrefix.size()));
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  return error == std::errc() && end != name.data() ? pid : 0;
}

// ---- The swap record ----

// What a swap record holds. A full rebuild's (kSwapFiles): the table and the two work names as
// the database folder names them (no folder), and which of the table's files (bit I:
// kExtensions[I]) the old and the new table have. An index rebuild's (kRebuildInPlace): the
// table, which of its files have a whole copy under their backup names from before the
// rebuild (Old), and the data file's header and field descriptors as they were then (Header).
constexpr std::uint8_t kSwapFiles = 0;
constexpr std::uint8_t kRebuildInPlace = 1;
struct TSwapRecord {
  std::uint8_t Kind = kSwapFiles;
  std::string Table;
  std::string Work;
  std::string Parked;  // empty: the old files become the backups
  std::uint8_t Old = 0;
  std::uint8_t New = 0;
  std::string Header;
};

// Where file I of a full rebuild's old table goes in the first step of the swap of Record in
// Folder: its backup name, or the parked name.
std::string AwayFile(const std::string& folder, const TSwapRecord& record, int i) {
  return record.Parked.empty() ? folder + record.Table + kBackupExtensions[i]
                               : folder + record.Parked + kExtensions[i];
}

// Layout (little-endian): "QSWP", version u32 = 1, Kind u8, Old u8, New u8, then Table, Work and
// Parked (each u16 length, bytes), Header (u32 length, bytes), then a CRC-32 of everything
// before it.
constexpr char kSwapMagic[] = {'Q', 'S', 'W', 'P'};
constexpr std::uint32_t kSwapVersion = 1;
// The longest record: the names and a data file's header with 1024 field descriptors.
constexpr std::int64_t kSwapRecordLimit = std::int64_t{1} << 20;
// How long an opener waits for a swap that a live process holds the record of.
constexpr auto kSwapWait = std::chrono::seconds(2);
constexpr auto kSwapPause = std::chrono::milliseconds(2);

std::uint32_t SwapCrc(const std::string& bytes, std::size_t count) {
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

std::string EncodeSwapRecord(const TSwapRecord& record) {
  std::string out(kSwapMagic, sizeof kSwapMagic);
  PutNumber(out, kSwapVersion, 4);
  out.push_back(static_cast<char>(record.Kind));
  out.push_back(static_cast<char>(record.Old));
  out.push_back(static_cast<char>(record.New));
  for (const std::string* text : {&record.Table, &record.Work, &record.Parked}) {
    PutNumber(out, static_cast<std::uint32_t>(text->size()), 2);
    out += *text;
  }
  PutNumber(out, static_cast<std::uint32_t>(record.Header.size()), 4);
  out += record.Header;
  PutNumber(out, SwapCrc(out, out.size()), 4);
  return out;
}

// False for a record that is not whole: one a power cut tore as it was written.
bool DecodeSwapRecord(const std::string& in, TSwapRecord& record) {
  if (in.size() < 8 + 3 + 4 || std::memcmp(in.data(), kSwapMagic, sizeof kSwapMagic) != 0 ||
      SwapCrc(in, in.size() - 4) != GetNumber(in, in.size() - 4, 4)) {
    return false;
  }
  if (GetNumber(in, 4, 4) != kSwapVersion) return false;
  std::size_t at = 8;
  record.Kind = static_cast<std::uint8_t>(in[at++]);
  record.Old = static_cast<std::uint8_t>(in[at++]);
  record.New = static_cast<std::uint8_t>(in[at++]);
  const std::size_t end = in.size() - 4;
  const auto take = [&](std::string& text, int size) {
    if (at + size > end) return false;
    const std::size_t length = GetNumber(in, at, size);
    at += size;
    if (at + length > end) return false;
    text.assign(in, at, length);
    at += length;
    return true;
  };
  for (std::string* text : {&record.Table, &record.Work, &record.Parked}) {
    if (!take(*text, 2)) return false;
  }
  if (!take(record.Header, 4)) return false;
  const bool named = record.Kind == kRebuildInPlace || !record.Work.empty();
  return at == end && record.Kind <= kRebuildInPlace && !record.Table.empty() && named;
}

[[noreturn]] void RaiseOnFile(std::uint16_t code, const std::string& file) {
  RaiseEngineError(code, {}, {}, {}, file);
}

// The file Path opened outside the share modes, for writing when Write; its error raised when
// it cannot be.
TOSHandle OpenPlain(const std::string& path, bool write) {
  const OSHandle handle = OSOpenPlainFile(path, write);
  if (handle == kInvalidOSHandle) RaiseOnFile(OSErrorToEngineError(), path);
  return TOSHandle(handle);
}

// Brings the bytes of the file Path to the disk (a copy made through the file registry is not).
void FlushToDisk(const std::string& path) {
  const TOSHandle file = OpenPlain(path, false);
  if (!OSFlushFile(file.Get())) RaiseOnFile(QUENTO_WRITEERR, path);
}

// The record of a swap under way, held by its swap: created, written and synced with its folder
// before the first rename, so that the record is whole on disk before any rename can be. The
// handle's share locks tell every other opener that a live process owns the swap.
class TSwapLog {
 public:
  TSwapLog(std::string path, const TSwapRecord& record) : FPath(std::move(path)) {
    FHandle = OSCreateFile(FPath, true);
    if (FHandle == kInvalidOSHandle) RaiseOnFile(OSErrorToEngineError(), FPath);
    const std::string bytes = EncodeSwapRecord(record);
    if (OSWriteFileAt(FHandle, bytes.data(), bytes.size(), 0) !=
            static_cast<std::int64_t>(bytes.size()) ||
        !OSFlushFile(FHandle) || !OSSyncFolderOf(FPath)) {
      // No rename has been made: the record goes (a torn one would be dropped all the same).
      Remove();
      RaiseOnFile(QUENTO_WRITEERR, FPath);
    }
  }
  // A record not removed stays for the next opener of the table, which settles the swap.
  ~TSwapLog() { Close(); }
  TSwapLog(const TSwapLog&) = delete;
  TSwapLog& operator=(const TSwapLog&) = delete;

  // The swap is settled: the record goes. A record that cannot be deleted (or whose deletion a
  // power cut loses) is settled again by the next opener, to the same end.
  void Remove() {
    Close();
    OSDeleteFile(FPath);
  }

 private:
  void Close() {
    if (FHandle != kInvalidOSHandle) OSCloseFile(FHandle);
    FHandle = kInvalidOSHandle;
  }

  std::string FPath;
  OSHandle FHandle = kInvalidOSHandle;
};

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
  const auto exists = [](const std::string& name) { return EngineFileExists(name, false); };
  const auto rename = [](const std::string& from, const std::string& to) {
    RaiseFileResult(GetFileList().RenameFile(from, false, to), from);
  };
  const std::string table = file(record.Table, 0);
  bool arrived = false;
  for (int i = 0; i < 3; ++i) {
    if ((record.New & (1 << i)) != 0 && !exists(file(record.Work, i))) arrived = true;
  }
  for (int i = 0; i < 3; ++i) {
    if (arrived) {
      if ((record.New & (1 << i)) != 0 && exists(file(record.Work, i))) {
        rename(file(record.Work, i), file(record.Table, i));
      }
    } else if ((record.Old & (1 << i)) != 0 && !exists(file(record.Table, i)) && exists(away(i))) {
      rename(away(i), file(record.Table, i));
    }
  }
  SyncFolderOf(table);
  std::vector<std::string> work;
  for (int i = 0; i < 3; ++i) {
    if (!arrived) {
      work.push_back(file(record.Work, i));
    } else if (!record.Parked.empty() && exists(file(record.Parked, i))) {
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
    if ((record.Old & (1 << i)) == 0 || !EngineFileExists(copy, false)) continue;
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

// Reads the record that Handle has open; false when it is not whole (or cannot be read).
bool ReadSwapRecord(OSHandle handle, TSwapRecord& record) {
  const std::int64_t size = OSGetFileSize(handle);
  if (size < 0 || size > kSwapRecordLimit) return false;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  return OSReadFileAt(handle, bytes.data(), bytes.size(), 0) == size &&
         DecodeSwapRecord(bytes, record);
}

// The record Path as it stands, read outside the share modes: its holder may be writing it.
bool PeekSwapRecord(const std::string& path, TSwapRecord& record) {
  const TOSHandle handle(OSOpenPlainFile(path, false));
  return handle && ReadSwapRecord(handle.Get(), record);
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
      whole = ReadSwapRecord(handle, record);
      // An index rebuild's record met before it was whole is looked at again.
      if (!whole || record.Kind != kRebuildInPlace || data != kInvalidOSHandle) break;
    }
    if (handle != kInvalidOSHandle) OSCloseFile(handle);
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(kSwapPause);
  }
  std::vector<std::string> work;
  {
    TOnExit close([handle] { OSCloseFile(handle); });
    if (whole && !SameText(record.Table, table)) return false;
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
    if (EngineFileExists(name, false)) GetFileList().DeleteFile(name, false);
  }
  return true;
}

// Deletes the files of new-table copies of the folder that a killed process left: those of a
// process that still runs, and files in use, stay. Swaps that a killed process left are settled
// first, since they may still need their copies.
void RemoveStaleCopies(TDataDirectory& directory) {
  RecoverSwaps(directory.Path());
  for (const char* extension : kExtensions) {
    std::vector<std::string> names;
    if (!GetFileNames(names, directory.Path() + std::string(kNewPrefix) + "*" + extension, false,
                      false)) {
      continue;
    }
    for (const std::string& name : names) {
      if (!SameText(name.substr(0, kNewPrefix.size()), kNewPrefix)) continue;
      const pid_t owner = WorkTableOwner(name);
      if (owner == getpid() || (owner > 0 && (kill(owner, 0) == 0 || errno != ESRCH))) continue;
      if (directory.FindTable(name, false) != nullptr) continue;
      // A refusal (in use) leaves the file to a later cleanup.
      GetFileList().DeleteFile(TableFile(directory, name, extension), false);
    }
  }
}

// Percent of the record slots done, reported each time it grows by the session's interval.
class TProgress {
 public:
  TProgress(TDataCursor& cursor, const TProgressCallback& callback, std::int32_t highest)
      : FCursor(cursor),
        FCallback(callback),
        FHighest(highest),
        FInterval(cursor.GetProgressInterval()) {}

  void Step(std::int32_t slot) {
    if (!FCallback || FHighest <= 0) return;
    const auto percent = static_cast<std::int32_t>(static_cast<double>(slot) / FHighest * 100.0);
    if (percent >= FReported + FInterval) {
      FReported = percent;
      FCallback(FCursor, static_cast<std::uint16_t>(percent));
    }
  }
  void Finish() {
    if (FCallback && FReported != 100) FCallback(FCursor, 100);
  }

 private:
  TDataCursor& FCursor;
  const TProgressCallback& FCallback;
  std::int32_t FHighest;
  std::int32_t FInterval;
  std::int32_t FReported = 0;
};

// A BLOB written into the new table for the record being copied.
struct TNewBlob {
  std::uint32_t First;
  std::uint32_t Owner;
};

}  // namespace

bool IsRestructureTableName(std::string_view name) {
  return name.size() >= kRestructurePrefix.size() &&
         SameText(name.substr(0, kRestructurePrefix.size()), kRestructurePrefix);
}

std::string SwapRecordPath(const std::string& folder, std::string_view table) {
  std::string stem = RemoveFileExt(NormalizeFileName(table), ".DAT");
  const std::size_t name = stem.find_last_of('/') + 1;
  stem.replace(name, std::string::npos, UpperText(std::string_view(stem).substr(name)));
  return folder + stem + std::string(kSwapRecordExtension);
}

void RecoverSwap(const std::string& folder, std::string_view table) {
  const std::string path = SwapRecordPath(folder, table);
  // One look at the disk when there is nothing to settle.
  if (OSFileExistsExact(path)) SettleSwapRecord(folder, table, path, kSwapWait);
}

void RecoverSwaps(const std::string& folder) {
  std::vector<std::string> names;
  if (!GetFileNames(names, folder + "*" + std::string(kSwapRecordExtension), false, false)) return;
  for (const std::string& name : names) {
    try {
      SettleSwapRecord(folder, name, folder + name + std::string(kSwapRecordExtension), kSwapWait);
    } catch (const EQUENTOEngineError&) {
      // The table's own open settles it or reports why it cannot.
    }
  }
}

// One restructure of an open cursor's table (the cursor opened exclusively by the caller).
class TRestructure {
 public:
  TRestructure(TDataCursor& cursor, TTableDefinition& definition, std::int32_t lastAutoInc,
               bool noBackup)
      : FCursor(cursor),
        FDef(definition),
        FLastAutoInc(lastAutoInc),
        FNoBackup(noBackup),
        FStopWords(definition.LanguageId, definition.SortId) {}

  // Chooses the path and takes it; the cursor is open on entry and may be closed on return.
  void Run() {
    Prepare();
    TDataTable& table = *FCursor.FTable;
    if (FullRebuildNeeded(table)) {
      CopyTable();
    } else if (IndexRebuildNeeded(table)) {
      RebuildIndexes();
    } else {
      WriteDefinitions();
    }
  }

 private:
  // ---- Set-up and the choice of path ----

  void Prepare() {
    FCursor.LoadTextIndexParams();
    FOldStopWords = FCursor.GetStopWords();
    FOldSpaceChars = FCursor.GetSpaceChars();
    FOldIncludeChars = FCursor.GetIncludeChars();
    FStopWords.Duplicates = TDuplicates::dupIgnore;
    FStopWords.SetSorted(true);
    if (FDef.StopWords) {
      for (const std::string& word : *FDef.StopWords) FStopWords.Add(word);
    } else {
      for (const auto& item : FOldStopWords.Items()) FStopWords.Add(item.Text);
    }
    FSpaceChars = FDef.SpaceChars != TCharSet() ? FDef.SpaceChars : FOldSpaceChars;
    FIncludeChars = FDef.IncludeChars != TCharSet() ? FDef.IncludeChars : FOldIncludeChars;
    const std::int32_t current = FCursor.FTable->DataFile().GetLastAutoInc();
    FWantedAutoInc = FLastAutoInc == -1 ? current : std::max(current, FLastAutoInc);
  }

  bool FullRebuildNeeded(TDataTable& table) const {
    const TDataFile& file = table.DataFile();
    if (FDef.Encrypted != file.IsEncrypted() || FDef.BlobBlockSize != file.GetBlobBlockSize() ||
        FDef.LanguageId != file.GetLanguageId() || FDef.SortId != file.GetSortId() ||
        FDef.Fields.size() != file.GetFieldCount()) {
      return true;
    }
    for (std::size_t i = 0; i < FDef.Fields.size(); ++i) {
      if (TDataCursor::FieldDefChanged(file.FieldDescs()[i], FDef.Fields[i])) return true;
    }
    return false;
  }

  bool TextParamsChanged() const {
    return !StringListsEqual(FDef.LanguageId, FDef.SortId, &FStopWords, &FOldStopWords) ||
           FSpaceChars != FOldSpaceChars || FIncludeChars != FOldIncludeChars;
  }

  // The text index's fields differ (its other bytes are the engine's own).
  bool TextIndexChanged(const TIndexFile& index) const {
    TIndexDesc old = index.GetIndexDescriptor(kTextIndex);
    TIndexDesc wanted = old;
    wanted.FieldCount = FDef.Indexes[kTextIndex].FieldCount;
    std::memcpy(wanted.FieldNumbers, FDef.Indexes[kTextIndex].FieldNumbers,
                sizeof wanted.FieldNumbers);
    old.KeyLength = kTextKeySize;
    wanted.KeyLength = kTextKeySize;
    return FCursor.IndexDefChanged(old, wanted, FDef.Fields);
  }

  // Whether index J (0..the table's count) must be built again.
  bool IndexChanged(const TIndexFile& index, int j) const {
    if (j == kPrimaryIndex && index.GetDefaultPrimary()) {
      return FDef.Indexes[kPrimaryIndex].FieldCount != 0;
    }
    return FCursor.IndexDefChanged(index.GetIndexDescriptor(j), FDef.Indexes[j], FDef.Fields);
  }

  bool IndexRebuildNeeded(TDataTable& table) const {
    const TIndexFile& index = table.IndexFile();
    if (FDef.IndexCount != index.GetIndexCount() || TextParamsChanged()) return true;
    for (int j = 0; j <= FDef.IndexCount; ++j) {
      if (IndexChanged(index, j)) return true;
    }
    return TextIndexChanged(index);
  }

  // ---- Data loss ----

  // Whether the restructure goes on after a loss of Reason (Text: its field or index).
  bool GoOn(std::uint8_t reason, std::string_view text) {
    if (FDontAsk) return true;
    if (!FCursor.FDataLossCallback) return reason == dlFieldDropped;
    bool goOn = true;
    bool dontAsk = false;
    FCursor.FDataLossCallback(FCursor, reason, text, goOn, dontAsk);
    if (dontAsk && goOn) FDontAsk = true;
    return goOn;
  }

  // A field's value that the new definition cannot take.
  [[noreturn]] void RefuseField(const std::string& field, std::string_view why) const {
    FCursor.RaiseError(QUENTO_INVALIDFLDTYPE, field, {}, why);
  }

  // ---- No structural change ----

  // The definitions as the new definition names them (the index trees kept), and the header.
  void WriteDefinitions() {
    TIndexFile& index = FCursor.FTable->IndexFile();
    for (std::size_t i = 0; i < FDef.Fields.size(); ++i) {
      FCursor.UpdateTableFieldDesc(static_cast<std::uint16_t>(i + 1), FDef.Fields[i]);
    }
    for (int j = index.GetDefaultPrimary() ? 1 : 0; j <= FDef.IndexCount; ++j) {
      index.SetIndexNameAndFields(j, IndexName(FDef.Indexes[j]), IndexFields(FDef.Indexes[j]));
    }
    const std::string password = FDef.Encrypted ? std::string(Trimmed(FDef.Password)) : "";
    FCursor.WriteHeaderInfo(password, FDef.Description, FWantedAutoInc, FDef.UserMajorVersion,
                            FDef.UserMinorVersion);
  }

  // ---- Index rebuild ----

  // The rebuild writes the table's files in place under a swap record of its own (order and
  // recovery: Restructure.h).
  void RebuildIndexes() {
    TDataTable& table = *FCursor.FTable;
    const bool inMemory = FCursor.InMemory();
    const std::string path = SwapRecordPath(FCursor.Directory().Path(), table.Stem());
    TSwapRecord record{kRebuildInPlace, table.Stem(), {}, {}, 0, 0, {}};
    std::optional<TSwapLog> log;
    {
      // A failure before the rebuild leaves no copy behind.
      TUndoOnFailure discard([&] { DeleteCopies(record.Old); });
      FCursor.BackupIndexFile();
      record.Old = 1 << 1;
      // Records let go would change the data and BLOB files too: they are copied as well.
      if (!inMemory && MayLetRecordsGo(table.IndexFile())) {
        record.Old |= CopyToBackup(table.DataFile(), 0);
        if (table.BlobFile().Active) record.Old |= CopyToBackup(table.BlobFile(), 2);
      }
      if (!inMemory) {
        for (int i = 0; i < 3; ++i) {
          if ((record.Old & (1 << i)) != 0) FlushToDisk(Backup(i));
        }
        // The copies' entries and the older backups' deletions reach the disk before the
        // record's can: a record found after a crash never takes an older backup for a copy.
        SyncFolderOf(Backup(0));
        record.Header.resize(table.DataFile().RecordsStart());
        table.DataFile().ReadBufferAt(0, record.Header.data(),
                                      static_cast<std::uint32_t>(record.Header.size()), false);
        log.emplace(path, record);
      }
    }
    FDataTouched = false;
    {
      TUndoOnFailure restore([&] { Undo(log, record.Old, path); });
      BuildChangedIndexes();
      // The cursor takes its index's new definition (nothing is copied or deleted).
      FCursor.RestoreIndexFile(true, false);
      FDataTouched = true;
      WriteDefinitions();
      FCursor.WriteTextIndexParams();
      table.FlushBuffers({.Data = true, .Index = true, .Blob = true, .FlushOS = true});
    }
    // The record's deletion reaches the disk before a copy goes: a record that came back would
    // put the old files back.
    if (log) {
      log->Remove();
      SyncFolderOf(path);
    }
    if (FNoBackup) DeleteCopies(record.Old);
  }

  // Whether the rebuild may remove records: a data-loss callback may let go a record whose key
  // a rebuilt unique index (the primary key among them) holds already.
  bool MayLetRecordsGo(const TIndexFile& index) const {
    if (!FCursor.FDataLossCallback) return false;
    for (int j = 0; j <= FDef.IndexCount; ++j) {
      const bool unique =
          j == kPrimaryIndex ? FDef.Indexes[j].FieldCount != 0 : FDef.Indexes[j].Unique != 0;
      if (unique && (j > index.GetIndexCount() || IndexChanged(index, j))) return true;
    }
    return false;
  }

  // File I of the table under its backup name.
  std::string Backup(int i) const { return FCursor.FTable->FileName(kBackupExtensions[i]); }

  // Copies File, file I of the table, to its backup name (an older backup there deleted); its
  // bit.
  std::uint8_t CopyToBackup(TFileHandler& file, int i) {
    const std::string copy = Backup(i);
    if (EngineFileExists(copy, false)) RaiseFileResult(GetFileList().DeleteFile(copy, false), copy);
    file.CopyToFile(copy);
    return static_cast<std::uint8_t>(1 << i);
  }

  // Deletes the backups of Copies (bits of the table's files).
  void DeleteCopies(std::uint8_t copies) {
    const bool inMemory = FCursor.InMemory();
    for (int i = 0; i < 3; ++i) {
      if ((copies & (1 << i)) != 0 && EngineFileExists(Backup(i), inMemory)) {
        RaiseFileResult(GetFileList().DeleteFile(Backup(i), inMemory), Backup(i));
      }
    }
  }

  // A rebuild that failed: while only the index file has changed, ".IBK" is copied back
  // (RestoreIndexFile) and flushed, then the record goes and that reaches the disk, then the
  // copies. Otherwise (records were let go, or the definitions written), or when that fails,
  // the record stays with the copies for the next opener of the table, which puts them back
  // (Restructure.h). In memory the index file is copied back whatever changed.
  void Undo(std::optional<TSwapLog>& log, std::uint8_t copies, const std::string& path) {
    if (log && FDataTouched) return;
    RestoreIndexFile();
    if (log) {
      FCursor.FTable->IndexFile().FlushBuffers();
      log->Remove();
      SyncFolderOf(path);
    }
    DeleteCopies(copies);
  }

  void BuildChangedIndexes() {
    TDataTable& table = *FCursor.FTable;
    TIndexFile& index = table.IndexFile();
    std::array<bool, kIndexCount> marked{};
    const int oldCount = index.GetIndexCount();
    const int newCount = FDef.IndexCount;
    for (int j = oldCount; j > newCount; --j) {
      FCursor.DropIndexTree(static_cast<std::uint8_t>(j));
      index.DeleteIndexDescriptor(j, true);
    }
    for (int j = newCount; j > oldCount; --j) {
      index.SetIndexDescriptor(j, FDef.Indexes[j]);
      marked[j] = true;
    }
    for (int j = 0; j <= std::min(oldCount, newCount); ++j) {
      if (!IndexChanged(index, j)) continue;
      marked[j] = true;
      FCursor.DropIndexTree(static_cast<std::uint8_t>(j));
      if (j == kPrimaryIndex) {
        const bool defaultPrimary = FDef.Indexes[kPrimaryIndex].FieldCount == 0;
        index.SetDefaultPrimary(defaultPrimary);
        if (!defaultPrimary) index.SetIndexDescriptor(kPrimaryIndex, FDef.Indexes[kPrimaryIndex]);
      } else {
        index.SetIndexDescriptor(j, FDef.Indexes[j]);
      }
    }
    if (TextParamsChanged() || TextIndexChanged(index)) {
      marked[kTextIndex] = true;
      FCursor.DropIndexTree(kTextIndex);
      TIndexDesc text = index.GetIndexDescriptor(kTextIndex);
      text.FieldCount = FDef.Indexes[kTextIndex].FieldCount;
      std::memcpy(text.FieldNumbers, FDef.Indexes[kTextIndex].FieldNumbers,
                  sizeof text.FieldNumbers);
      index.SetIndexDescriptor(kTextIndex, text);
    }
    index.SetIndexCount(newCount);
    // The pages freed from a redefined index are cached in its old page format: they are
    // written and dropped, so that the new tree reads them again in its own.
    index.WriteDirtyPages();
    index.DropCachedPages();
    if (marked[kTextIndex]) FCursor.SetTextIndexParams(&FStopWords, FSpaceChars, FIncludeChars);
    if (index.GetDefaultPrimary()) marked[kPrimaryIndex] = false;
    if (std::find(marked.begin(), marked.end(), true) != marked.end()) InsertKeys(marked);
  }

  // Builds the marked indexes from every live record's keys, each gathered, sorted and written
  // bottom-up (IndexBuilder.h). A duplicate in a unique index is a data-loss case, decided as
  // if the records went in one by one in record order: a record whose key equals that of an
  // earlier record kept is refused (the first such index in index order names the loss). A
  // record the callback lets go is left out of every rebuilt index and removed once they are
  // built, so that a rebuild that stops earlier has changed no record.
  void InsertKeys(const std::array<bool, kIndexCount>& marked) {
    TDataCursor& cursor = FCursor;
    TIndexFile& file = cursor.FTable->IndexFile();
    const TDataSession& session = cursor.FTable->Session();
    std::vector<TDataCursor::TUpkeepIndex> indexes;
    for (const auto& upkeep : cursor.UpkeepIndexes()) {
      if (marked[upkeep.Number]) indexes.push_back(upkeep);
    }
    std::vector<std::unique_ptr<TIndexBuilder>> builders;
    for (const auto& index : indexes) {
      const std::uint16_t keyLength = file.GetIndexDescriptor(index.Number).KeyLength;
      builders.push_back(
          std::make_unique<TIndexBuilder>(session, index.Order, keyLength, indexes.size()));
    }
    const std::int32_t last = cursor.FTable->DataFile().GetLastRecordNumber();
    TProgress progress(cursor, cursor.FRestructureProgressCallback, last);
    TKeyBuffer key{};
    {
      // Every record once, in runs of the file past the cache.
      TRecordScan scan(cursor.FTable->DataFile(), &cursor);
      for (std::int32_t r = 1; r <= last; ++r) {
        const std::uint8_t* bytes = scan.Record(r);
        if (!IsRecordDeleted(bytes)) {
          for (std::size_t i = 0; i < indexes.size(); ++i) {
            BuildRecordKey(indexes[i].Order.KeyDesc(), bytes, key.data(), bytes);
            builders[i]->Add(key.data(), static_cast<std::uint32_t>(r));
          }
        }
        progress.Step(r);
      }
    }
    for (auto& builder : builders) builder->Sort();
    const std::vector<bool> refused = RefuseDuplicates(indexes, builders, last);
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      TIndexPages pages(file, &cursor, indexes[i].Number);
      builders[i]->WriteTree(pages, file.GetPageFormat(indexes[i].Number), &refused);
      builders[i].reset();
    }
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> removals;
    if (marked[kTextIndex] || !refused.empty()) {
      for (std::int32_t r = 1; r <= last; ++r) {
        TPinnedRecord record(cursor, r, {.ReadAhead = true});
        const std::uint8_t* bytes = record.Buffer();
        if (IsRecordDeleted(bytes)) continue;
        if (static_cast<std::size_t>(r) < refused.size() && refused[r]) {
          removals.emplace_back(r, std::vector<std::uint8_t>(
                                       bytes, bytes + cursor.FTable->DataFile().GetRecordSize()));
        } else if (marked[kTextIndex]) {
          cursor.BlobHooks().AddTextWords(cursor, bytes, r);
        }
      }
    }
    progress.Finish();
    FDataTouched = FDataTouched || !removals.empty();
    for (auto& [recordNo, bytes] : removals) {
      bytes.resize(cursor.GetRecordSize(), 0);
      cursor.RemoveRecord(bytes.data(), recordNo, marked);
    }
  }

  // The records refused for a duplicate key of a unique index (empty when there is none),
  // asking the data-loss callback for each in record order; 9729 when it stops.
  std::vector<bool> RefuseDuplicates(const std::vector<TDataCursor::TUpkeepIndex>& indexes,
                                     const std::vector<std::unique_ptr<TIndexBuilder>>& builders,
                                     std::int32_t last) {
    // For each index with equal keys: the group of equal keys each record belongs to (0: none).
    std::vector<std::size_t> withGroups;
    std::vector<std::vector<std::uint32_t>> groupOf;
    std::vector<std::vector<bool>> groupKept;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      if (!indexes[i].Unique || !builders[i]->HasDuplicates()) continue;
      std::vector<std::uint32_t> groups(static_cast<std::size_t>(last) + 1, 0);
      std::uint32_t count = 0;
      builders[i]->VisitDuplicates(
          [&](std::uint32_t group, const std::uint8_t*, std::uint32_t recordNo) {
            groups[recordNo] = group;
            count = group;
          });
      withGroups.push_back(i);
      groupOf.push_back(std::move(groups));
      groupKept.emplace_back(count + 1, false);
    }
    if (withGroups.empty()) return {};
    std::vector<bool> refused(static_cast<std::size_t>(last) + 1, false);
    for (std::int32_t r = 1; r <= last; ++r) {
      std::size_t clash = withGroups.size();
      for (std::size_t g = 0; g < withGroups.size() && clash == withGroups.size(); ++g) {
        const std::uint32_t group = groupOf[g][r];
        if (group != 0 && groupKept[g][group]) clash = g;
      }
      if (clash == withGroups.size()) {
        for (std::size_t g = 0; g < withGroups.size(); ++g) {
          if (groupOf[g][r] != 0) groupKept[g][groupOf[g][r]] = true;
        }
        continue;
      }
      const std::uint8_t number = indexes[withGroups[clash]].Number;
      if (!GoOn(dlKeyViolation, FCursor.FTable->IndexFile().GetIndexName(number))) {
        FCursor.RaiseKeyViolationOf(number);
      }
      refused[r] = true;
    }
    return refused;
  }

  // Back to the index file as it was: nothing the rebuild cached is written, ".IBK" is copied
  // back, and the text-index parameters are read again when next asked for.
  void RestoreIndexFile() {
    FCursor.FTable->DropBuffers(true, false);
    FCursor.RestoreIndexFile(false, false);
    FCursor.FTable->DropBuffers(true, true);
    FCursor.FParamsChanged = false;
    FCursor.FParamsLoaded = false;
  }

  // ---- Full rebuild ----

  void CopyTable() {
    TDataDirectory& directory = FCursor.Directory();
    const bool inMemory = FCursor.InMemory();
    TDataSession& session = directory.Session();
    if (!inMemory) RemoveStaleCopies(directory);
    const std::string work = FreeWorkName(directory, inMemory, kNewPrefix);
    TDataCursor target(directory);
    target.SetTableName(work);
    target.SetExclusive(true);
    target.SetInMemory(inMemory);
    target.SetByFieldNumber(true);
    target.SetBlobHooks(FCursor.BlobHooks().CloneHooks());
    std::string addedPassword;
    TOnExit forget([&] {
      if (!addedPassword.empty()) session.RemovePassword(addedPassword);
    });
    {
      // A failure leaves no work table behind.
      TUndoOnFailure discard([&] {
        TCleanup steps;
        steps.Run([&] { target.Close(); });
        // A swap left for the next opener to settle keeps the new table's files.
        for (const char* extension : kExtensions) {
          if (FSwapLeft) continue;
          steps.Run(
              [&] { GetFileList().DeleteFile(TableFile(directory, work, extension), inMemory); });
        }
        steps.Finish();
      });
      TTableDefinition definition = FDef;
      definition.StopWords.emplace();
      for (const auto& item : FStopWords.Items()) definition.StopWords->push_back(item.Text);
      definition.SpaceChars = FSpaceChars;
      definition.IncludeChars = FIncludeChars;
      target.CreateTable(definition, true);
      const std::string password(Trimmed(FDef.Password));
      if (FDef.Encrypted && !session.PasswordExists(password)) {
        session.AddPassword(password);
        addedPassword = password;
      }
      target.Open();
      target.SetSuppressAutoInc(true);
      // A non-unique secondary index refuses no record: its tree is built in bulk once every
      // record is in. The others are kept record by record, since a duplicate key there
      // decides whether the record is copied.
      std::array<bool, kIndexCount> deferred{};
      for (int j = 1; j <= FDef.IndexCount; ++j) deferred[j] = FDef.Indexes[j].Unique == 0;
      target.DeferIndexUpkeep(deferred);
      CopyRecords(target);
      target.DeferIndexUpkeep({});
      for (int j = 1; j <= FDef.IndexCount; ++j) {
        if (deferred[j]) target.BuildIndexKeys(static_cast<std::uint8_t>(j), false);
      }
      target.RenumberFields();
      if (target.GetLastAutoInc() < FWantedAutoInc) target.SetLastAutoInc(FWantedAutoInc);
      // The new table whole on disk before the old one is touched.
      target.WriteTextIndexParams();
      target.Table()->FlushBuffers({.Data = true, .Index = true, .Blob = true, .FlushOS = true});
      target.Close();
      FCursor.Close();
      SwapFiles(directory, inMemory, work);
    }
  }

  void CopyRecords(TDataCursor& target) {
    TDataTable& source = *FCursor.FTable;
    const std::vector<TFieldDesc>& oldFields = source.DataFile().FieldDescs();
    const std::vector<TFieldDesc>& newFields = target.Table()->DataFile().FieldDescs();
    // The new descriptor of each old field (null: dropped).
    std::vector<const TFieldDesc*> counterparts;
    bool autoIncMatched = false;
    for (const TFieldDesc& old : oldFields) {
      const auto found =
          std::find_if(newFields.begin(), newFields.end(),
                       [&](const TFieldDesc& desc) { return desc.FieldNo == old.FieldNo; });
      counterparts.push_back(found == newFields.end() ? nullptr : &*found);
      if (found != newFields.end() && IsAutoIncField(*found)) autoIncMatched = true;
    }
    const std::int32_t last = source.DataFile().GetLastRecordNumber();
    TProgress progress(FCursor, FCursor.FRestructureProgressCallback, last);
    std::vector<std::uint8_t> buffer(target.GetRecordSize(), 0);
    std::vector<TNewBlob> blobs;
    // The old records are read in runs of the file past its cache; the new table is another
    // file, and a BLOB is read from the old BLOB file, so nothing writes the records scanned.
    TRecordScan scan(source.DataFile(), &FCursor);
    for (std::int32_t r = 1; r <= last; ++r) {
      {
        const std::uint8_t* bytes = scan.Record(r);
        if (!IsRecordDeleted(bytes)) {
          target.InitRecord(buffer.data());
          blobs.clear();
          for (std::size_t i = 0; i < oldFields.size(); ++i) {
            CopyField(target, oldFields[i], counterparts[i], bytes, buffer.data(), blobs, r);
          }
          if (!autoIncMatched) SetRecordAutoInc(buffer.data(), GetRecordAutoInc(bytes));
          AppendCopy(target, buffer.data(), blobs);
        }
      }
      progress.Step(r);
    }
    progress.Finish();
  }

  void CopyField(TDataCursor& target, const TFieldDesc& old, const TFieldDesc* desc,
                 const std::uint8_t* record, std::uint8_t* copy, std::vector<TNewBlob>& blobs,
                 std::int32_t recordNo) {
    // The texts of a loss are made only when one happens.
    const auto lose = [&](std::uint8_t reason, std::string_view what) {
      const std::string name = GetShortString(old.FieldName);
      if (!GoOn(reason, name)) {
        RefuseField(name, std::string(what) + " of record " + std::to_string(recordNo));
      }
    };
    if (desc == nullptr) {
      lose(dlFieldDropped, "the field has no counterpart: the value");
      return;
    }
    std::uint8_t value[kConvertBufferSize] = {};
    bool isNull = false;
    FCursor.ReadFieldData(old, record, isNull, value);
    if (isNull) return;
    if (old.FieldType == fldBlob) {
      if (desc->FieldType != fldBlob) {
        lose(dlValueNotConverted, "the BLOB");
        return;
      }
      std::uint32_t first;
      std::uint32_t owner;
      std::memcpy(&first, record + old.Offset + 1, 4);
      std::memcpy(&owner, record + old.Offset + 5, 4);
      std::vector<std::uint8_t> content;
      FCursor.FTable->BlobFile().LoadBlob(&FCursor, first, owner, content);
      WriteBlob(target, *desc, copy, content.data(), content.size(), blobs);
      return;
    }
    if (desc->FieldType == fldBlob) {
      // A text becomes the BLOB's content; no other value has a form a BLOB can hold.
      if (old.FieldType != fldString) {
        lose(dlValueNotConverted, "the value");
        return;
      }
      WriteBlob(target, *desc, copy, value, std::strlen(reinterpret_cast<const char*>(value)),
                blobs);
      return;
    }
    if (!ConvertFieldValue(old.FieldType, old.PhysSize, old.PhysScale, desc->FieldType,
                           desc->PhysSize, desc->PhysScale, value)) {
      lose(dlValueNotConverted, "the value");
    }
    target.WriteFieldData(*desc, copy, false, false, value);
  }

  // Stores Size bytes as a new BLOB of the new table in field Desc of Copy.
  void WriteBlob(TDataCursor& target, const TFieldDesc& desc, std::uint8_t* copy,
                 const std::uint8_t* data, std::size_t size, std::vector<TNewBlob>& blobs) {
    if (size == 0) return;
    TDataTable& table = *target.Table();
    TNewBlob blob{0, static_cast<std::uint32_t>(table.DataFile().NextBlobSequence())};
    table.BlobFile().SaveBlob(&target, blob.First, blob.Owner, data,
                              static_cast<std::uint32_t>(size));
    blobs.push_back(blob);
    target.WriteFieldData(desc, copy, false, false,
                          reinterpret_cast<const std::uint8_t*>(&blob.First));
    std::memcpy(copy + desc.Offset + 5, &blob.Owner, 4);
  }

  // Appends the copied record. Its checks run before anything is written, so a record refused
  // by a key or a validity check leaves nothing behind but its new BLOBs, which are freed;
  // any other failure may have written part of it and stops the restructure.
  void AppendCopy(TDataCursor& target, std::uint8_t* copy, std::vector<TNewBlob>& blobs) {
    try {
      target.AppendRecord(copy, false);
    } catch (const EQUENTOEngineError& error) {
      const auto code = static_cast<std::uint16_t>(error.ErrorCode);
      const bool key = code == QUENTO_KEYVIOL;
      const bool check =
          code == QUENTO_MINVALERR || code == QUENTO_MAXVALERR || code == QUENTO_REQDERR;
      if (!key && !check) throw;
      for (TNewBlob& blob : blobs) {
        target.Table()->BlobFile().FreeBlob(&target, blob.First, blob.Owner);
      }
      if (key ? GoOn(dlKeyViolation, error.IndexName) : GoOn(dlValidityCheck, error.FieldName)) {
        return;
      }
      // Refused as the table's own error, not the work table's.
      FCursor.RaiseError(code, error.FieldName, error.IndexName, error.ExtraText);
    }
  }

  // Puts the new table in the old one's place (order, record and recovery: Restructure.h).
  void SwapFiles(TDataDirectory& directory, bool inMemory, const std::string& work) {
    const std::string& name = FCursor.TableName();
    const bool keep = !FNoBackup && !inMemory;
    const std::string parked = keep ? std::string() : FreeWorkName(directory, inMemory, kOldPrefix);
    const auto file = [&](const std::string& stem, int i) {
      return TableFile(directory, stem, kExtensions[i]);
    };
    TSwapRecord record{kSwapFiles, name, work, parked, 0, 0, {}};
    const auto away = [&](int i) { return AwayFile(directory.Path(), record, i); };
    for (int i = 0; i < 3; ++i) {
      if (EngineFileExists(file(name, i), inMemory))
        record.Old |= static_cast<std::uint8_t>(1 << i);
      if (EngineFileExists(file(work, i), inMemory))
        record.New |= static_cast<std::uint8_t>(1 << i);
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
    std::optional<TSwapLog> log;
    if (!inMemory) log.emplace(SwapRecordPath(directory.Path(), name), record);
    // The renames made in each step, to be undone.
    std::vector<std::pair<std::string, std::string>> done[2];
    const auto move = [&](int step, const std::string& from, const std::string& to) {
      if (!EngineFileExists(from, inMemory)) return;
      RaiseFileResult(GetFileList().RenameFile(from, inMemory, to), from);
      done[step].emplace_back(from, to);
    };
    {
      // The renames made are undone, the latest first, a step at a time with a sync after
      // each, so that a crash meets each step whole or undone as the record's recovery
      // expects. When all of it is undone and on disk the record goes; otherwise it stays, with
      // the new table's files, for the next opener to settle. The first failure is the one
      // raised.
      TUndoOnFailure undo([&] {
        bool undone = true;
        for (int step = 1; step >= 0 && undone; --step) {
          for (auto it = done[step].rbegin(); it != done[step].rend(); ++it) {
            undone = GetFileList().RenameFile(it->second, inMemory, it->first) >= 0 && undone;
          }
          undone = undone && (inMemory || done[step].empty() || OSSyncFolderOf(table));
        }
        if (!undone) FSwapLeft = true;
        // The record goes, and that reaches the disk, before the work table is deleted.
        if (log && undone) {
          log->Remove();
          if (!OSSyncFolderOf(table)) FSwapLeft = true;
        }
      });
      for (int i = 0; i < 3; ++i) move(0, file(name, i), away(i));
      // No new file can reach its place on disk before every old file has left it.
      sync();
      for (int i = 2; i >= 0; --i) move(1, file(work, i), file(name, i));
      sync();
    }
    // The table is the new one now, on disk too. A parked file that cannot be deleted (no
    // handle of this process is on it) stays under its hidden name; the restructure has
    // succeeded.
    if (!keep) {
      for (const char* extension : kExtensions) {
        GetFileList().DeleteFile(TableFile(directory, parked, extension), inMemory);
      }
    }
    if (log) log->Remove();
  }

  TDataCursor& FCursor;
  TTableDefinition& FDef;
  std::int32_t FLastAutoInc;
  bool FNoBackup;
  // A swap that failed and could not be undone left its record and the new table's files for
  // the next opener of the table.
  bool FSwapLeft = false;
  // An index rebuild has begun to change the data or BLOB file, or the definitions.
  bool FDataTouched = false;
  std::int32_t FWantedAutoInc = 0;
  bool FDontAsk = false;
  TLanguageStringList FStopWords;
  TLanguageStringList FOldStopWords;
  TCharSet FSpaceChars;
  TCharSet FIncludeChars;
  TCharSet FOldSpaceChars;
  TCharSet FOldIncludeChars;
};

// ---- The cursor's side ----

void TCursorTableDefs::SetRestructureProgressCallback(TProgressCallback callback) {
  FRestructureProgressCallback = std::move(callback);
}

void TCursorTableDefs::SetRestructureDataLossCallback(TDataLossCallback callback) {
  FDataLossCallback = std::move(callback);
}

void TCursorTableDefs::RestructureTable(TTableDefinition definition, std::int32_t lastAutoInc,
                                        bool noBackup, std::uint8_t option1, std::uint8_t option2) {
  CheckClosed();
  if (!FExclusive) RaiseError(QUENTO_NEEDEXCLACCESS);
  CheckWritable();
  CheckTableDefinition(definition, lastAutoInc);
  Self().Backend().RestructureTable(definition, lastAutoInc, noBackup, option1, option2);
}

void TCursorTableDefs::RestructureTableLocal(TTableDefinition& definition, std::int32_t lastAutoInc,
                                             bool noBackup) {
  // A transaction would keep the rebuilt files' writes in memory and the old files open until
  // its end, while the swap renames them at once.
  if (FDirectory.InTransaction()) RaiseError(QUENTO_OSEACCES, {}, {}, "a transaction is open");
  Self().Open();
  RunAndClose([&] { TRestructure(Self(), definition, lastAutoInc, noBackup).Run(); });
}

bool TCursorTableDefs::FieldDefChanged(const TFieldDesc& oldDesc, const TFieldDesc& newDesc) {
  return oldDesc.FieldNo != newDesc.FieldNo || oldDesc.FieldType != newDesc.FieldType ||
         oldDesc.SubType != newDesc.SubType || oldDesc.PhysSize != newDesc.PhysSize ||
         oldDesc.PhysScale != newDesc.PhysScale || oldDesc.Required != newDesc.Required ||
         oldDesc.CharCase != newDesc.CharCase ||
         !SameText(GetShortString(oldDesc.DefaultValue), GetShortString(newDesc.DefaultValue)) ||
         !SameText(GetShortString(oldDesc.MinValue), GetShortString(newDesc.MinValue)) ||
         !SameText(GetShortString(oldDesc.MaxValue), GetShortString(newDesc.MaxValue));
}

bool TCursorTableDefs::IndexDefChanged(const TIndexDesc& oldDesc, const TIndexDesc& newDesc,
                                       std::span<const TFieldDesc> newFields) const {
  if (oldDesc.KeyLength != newDesc.KeyLength || oldDesc.FieldCount != newDesc.FieldCount ||
      oldDesc.Descending != newDesc.Descending ||
      oldDesc.CaseInsensitive != newDesc.CaseInsensitive || oldDesc.Unique != newDesc.Unique ||
      oldDesc.Compression != newDesc.Compression) {
    return true;
  }
  for (std::size_t i = 0; i < kMaxIndexFields && i < newDesc.FieldCount; ++i) {
    const std::uint16_t number = newDesc.FieldNumbers[i];
    // A column's own direction orders the keys as much as the index's.
    if (number != oldDesc.FieldNumbers[i] ||
        oldDesc.FieldDescending[i] != newDesc.FieldDescending[i]) {
      return true;
    }
    const auto found = std::find_if(newFields.begin(), newFields.end(),
                                    [&](const TFieldDesc& desc) { return desc.FieldNo == number; });
    if (found == newFields.end()) RaiseError(QUENTO_OUTOFRANGE, std::to_string(number));
    TFieldDesc old;
    if (!FTable->DataFile().FindFieldDescByNumber(number, old) || FieldDefChanged(old, *found)) {
      return true;
    }
  }
  return false;
}

void TCursorTableDefs::MapIndexFields(TIndexDesc& desc) const {
  const std::vector<TFieldDesc>& fields = FTable->DataFile().FieldDescs();
  for (std::size_t i = 0; i < kMaxIndexFields && i < desc.FieldCount; ++i) {
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const TFieldDesc& field) {
      return field.FieldNo == desc.FieldNumbers[i];
    });
    if (found == fields.end()) RaiseError(QUENTO_OUTOFRANGE, std::to_string(desc.FieldNumbers[i]));
    desc.FieldNumbers[i] = static_cast<std::uint16_t>(found - fields.begin() + 1);
  }
}

void TCursorTableDefs::RenumberFields() {
  CheckOpen();
  TDataFile& file = FTable->DataFile();
  TIndexFile& index = FTable->IndexFile();
  // The indexes first: they find their fields by the numbers the fields still carry.
  std::vector<int> numbers;
  for (int j = index.GetDefaultPrimary() ? 1 : 0; j <= index.GetIndexCount(); ++j) {
    numbers.push_back(j);
  }
  numbers.push_back(kTextIndex);
  for (const int j : numbers) {
    TIndexDesc desc = index.GetIndexDescriptor(j);
    MapIndexFields(desc);
    index.SetIndexNameAndFields(j, GetShortString(desc.Name), IndexFields(desc));
  }
  for (std::uint16_t position = 1; position <= file.GetFieldCount(); ++position) {
    TFieldDesc desc = file.GetFieldDesc(position);
    desc.FieldNo = position;
    file.UpdateFieldDesc(position, desc);
  }
  file.MarkHeaderChanged();
  FUpkeepDefinitions.clear();
}

}  // namespace engine
