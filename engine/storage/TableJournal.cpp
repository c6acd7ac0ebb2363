#include "engine/storage/TableJournal.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <utility>

#include "engine/base/EngineError.h"
#include "engine/base/OsLayer.h"
#include "engine/base/PathUtils.h"

namespace engine {

namespace {

constexpr char kMagic[4] = {'Q', 'J', 'N', 'L'};
// The bytes of the pages saved since a checkpoint (not for the first time) that stay in memory;
// past them they go to the journal file, where a recovery passes them over (a page's first
// record counts).
constexpr std::size_t kHeldImageBytes = 8u << 20;
// Version 2 adds the commit's salt; a version 1 journal (no salt) is still recovered.
constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kRecordHead = 1 + 8 + 4 + 4;
// The file byte of a master record.
constexpr std::uint8_t kMasterRecord = 255;
// A journal file longer than this is cut back to nothing when its commit ends; a shorter one
// keeps its length, so the next commit writes over its blocks without growing the file.
constexpr std::uint64_t kKeptBytes = 1u << 20;
// Before-images gathered past this many bytes are written out before more are read.
constexpr std::size_t kGatheredBytes = 1u << 20;

// A salt for the next journal: different from the last one of this table whatever process
// wrote it, as far as 32 random bits go.
std::uint32_t NextSalt() {
  static const std::uint32_t base = std::random_device{}();
  static std::atomic<std::uint32_t> sequence{0};
  std::uint32_t x = base ^ static_cast<std::uint32_t>(::getpid()) * 0x9E3779B9u ^
                    (sequence.fetch_add(1) + 1) * 0x85EBCA6Bu;
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  return x == 0 ? 1 : x;
}

void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t Get(const std::uint8_t* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint64_t{in[i]} << (8 * i);
  return value;
}

void PutText(std::vector<std::uint8_t>& out, std::string_view text) {
  Put(out, text.size(), 2);
  out.insert(out.end(), text.begin(), text.end());
}

// The pages of a file of Size bytes (none for -1).
std::size_t Pages(std::int64_t size) {
  return size > 0 ? static_cast<std::size_t>((size + TTableJournal::kPageSize - 1) /
                                             TTableJournal::kPageSize)
                  : 0;
}

std::uint32_t Crc(const std::uint8_t* bytes, std::size_t count,
                  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0))) {
  return static_cast<std::uint32_t>(crc32(crc, bytes, static_cast<uInt>(count)));
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadAll(OSHandle handle, std::vector<std::uint8_t>& bytes) {
  const std::int64_t size = OSGetFileSize(handle);
  if (size < 0) return false;
  bytes.resize(static_cast<std::size_t>(size));
  const std::int64_t read = OSReadFileAt(handle, bytes.data(), bytes.size(), 0);
  if (read < 0) return false;
  bytes.resize(static_cast<std::size_t>(read));
  return true;
}

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes) {
  const TOSHandle handle(OSOpenPlainFile(path, false));
  return handle && ReadAll(handle.Get(), bytes);
}

bool WriteWhole(OSHandle handle, const std::uint8_t* bytes, std::size_t count,
                std::uint64_t offset) {
  return OSWriteFileAt(handle, bytes, count, offset) == static_cast<std::int64_t>(count);
}

// A journal is in force while its file begins with the magic: a commit that ends, and a
// recovery that put its journal back (or found it void), overwrite the magic; the file stays
// for the next commit.
bool BeginsWithMagic(OSHandle handle) {
  char magic[4] = {};
  return OSReadFileAt(handle, magic, sizeof magic, 0) == static_cast<std::int64_t>(sizeof magic) &&
         std::memcmp(magic, kMagic, sizeof magic) == 0;
}

// Overwrites the magic of the journal open as Handle; Sync brings that to the disk.
bool Void(OSHandle handle, bool sync) {
  const std::uint8_t zero[4] = {};
  return WriteWhole(handle, zero, sizeof zero, 0) && (!sync || OSFlushFile(handle));
}

// Whether a file (the master of a transaction) is there.
bool Present(const std::string& path) {
  return OSGetFileAttrs(path) != -1;
}

// A parsed journal header.
struct THeader {
  std::array<std::int64_t, TTableJournal::kFiles> Sizes{};
  std::array<std::string, TTableJournal::kFiles> Names;
  std::string Master;
  std::size_t Length = 0;
  // What each record's CRC starts from: the journal's salt (0 in a version 1 journal).
  std::uint32_t Seed = 0;
};

// The length of the bytes of the whole record at At (its CRC checked), or -1 when none is
// whole there (the end, or the record being written when the writer died).
std::int64_t RecordLength(const std::vector<std::uint8_t>& bytes, std::size_t at,
                          std::uint32_t seed);

bool ParseHeader(const std::vector<std::uint8_t>& bytes, THeader& header) {
  std::size_t at = 8;
  if (bytes.size() < at || std::memcmp(bytes.data(), kMagic, 4) != 0) return false;
  const auto version = Get(bytes.data() + 4, 4);
  if (version == kVersion) {
    if (bytes.size() < at + 4) return false;
    header.Seed = static_cast<std::uint32_t>(Get(bytes.data() + at, 4));
    at += 4;
  } else if (version != 1) {
    return false;
  }
  const auto text = [&](std::string& out) {
    if (bytes.size() < at + 2) return false;
    const std::size_t n = Get(bytes.data() + at, 2);
    at += 2;
    if (bytes.size() < at + n) return false;
    out.assign(reinterpret_cast<const char*>(bytes.data() + at), n);
    at += n;
    return true;
  };
  for (std::size_t i = 0; i < TTableJournal::kFiles; ++i) {
    if (bytes.size() < at + 8) return false;
    header.Sizes[i] = static_cast<std::int64_t>(Get(bytes.data() + at, 8));
    at += 8;
    if (!text(header.Names[i])) return false;
  }
  if (!text(header.Master) || bytes.size() < at + 4) return false;
  if (Crc(bytes.data(), at) != Get(bytes.data() + at, 4)) return false;
  header.Length = at + 4;
  return true;
}

std::int64_t RecordLength(const std::vector<std::uint8_t>& bytes, std::size_t at,
                          std::uint32_t seed) {
  if (at + kRecordHead > bytes.size()) return -1;
  const std::uint8_t* record = bytes.data() + at;
  const auto length = static_cast<std::size_t>(Get(record + 9, 4));
  if (at + kRecordHead + length > bytes.size() ||
      Crc(record + kRecordHead, length, Crc(record, 13, seed)) != Get(record + 13, 4)) {
    return -1;
  }
  return static_cast<std::int64_t>(length);
}

}  // namespace

TTableJournal::~TTableJournal() {
  if (FFd != kInvalidOSHandle) OSCloseFile(FFd);
  End();
}

std::string TTableJournal::PathFor(std::string_view dataFileName) {
  std::string path(dataFileName);
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path + ".JNL";
}

void TTableJournal::Begin(std::string path, const std::array<TAbstractFile*, kFiles>& files) {
  End();
  FPath = std::move(path);
  FFiles = files;
  TakeSizes();
  for (TAbstractFile* file : FFiles) {
    if (file != nullptr) file->SetWriteHook(this);
  }
  FWatching = true;
}

void TTableJournal::TakeSizes() {
  // Asked here, outside every file's section: the journal is made inside the section of the
  // file written first, and asking another file then would take two sections in either order.
  for (std::size_t i = 0; i < kFiles; ++i) {
    FSizes[i] = FFiles[i] != nullptr ? FFiles[i]->GetSize() : -1;
    FNames[i] = FFiles[i] != nullptr ? BaseName(FFiles[i]->FileName()) : std::string();
  }
  FLimits = FSizes;
}

void TTableJournal::End() {
  if (!FWatching) return;
  for (TAbstractFile* file : FFiles) {
    if (file != nullptr && file->WriteHook() == this) file->SetWriteHook(nullptr);
  }
  FFiles = {};
  FWatching = false;
  FMaster.clear();
}

void TTableJournal::SetMaster(std::string name, bool durable) {
  FMaster = std::move(name);
  if (FFd == kInvalidOSHandle || FMaster.empty()) return;
  std::vector<std::uint8_t> record;
  Put(record, kMasterRecord, 1);
  Put(record, 0, 8);
  Put(record, FMaster.size(), 4);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(FMaster.data());
  Put(record, Crc(bytes, FMaster.size(), Crc(record.data(), 13, FSalt)), 4);
  record.insert(record.end(), bytes, bytes + FMaster.size());
  WriteOut(record);
  FNamesMaster = true;
  FUnsynced = true;
  if (durable) {
    if (!OSFlushFile(FFd)) RaiseTableError(QUENTO_WRITEERR, FPath);
    FUnsynced = false;
  }
}

void TTableJournal::Reset() {
  if (FFd != kInvalidOSHandle) OSCloseFile(FFd);
  FFd = kInvalidOSHandle;
  FEnd = 0;
  for (auto& saved : FSaved) saved.clear();
  for (auto& saved : FFirstSaved) saved.clear();
  FCheckpointEnd = 0;
  FHeldImages.clear();
  FHeldBytes = 0;
  FFirstUnsyncedPages = {};
  FAheadPages = {};
  FAheadFrom = {};
  FBumped = FHeaderRewritten = FUnsynced = FFolderSynced = FNamesMaster = false;
}

void TTableJournal::WriteOut(const std::vector<std::uint8_t>& bytes) {
  // The records follow one another from the header on; what lies past them is left from an
  // earlier commit, whose records carry another salt.
  if (!WriteWhole(FFd, bytes.data(), bytes.size(), FEnd)) {
    RaiseTableError(QUENTO_WRITEERR, FPath);
  }
  FEnd += bytes.size();
}

void TTableJournal::Open() {
  // The file of an earlier commit is written over: no folder entry made, and none to sync,
  // unless the file is new or another than the one whose entry this table synced.
  FFd = OSOpenPlainFile(FPath, true, true);
  if (FFd == kInvalidOSHandle) RaiseTableError(QUENTO_WRITEERR, FPath);
  const std::int64_t size = OSGetFileSize(FFd);
  if (size < 0 || !OSGetFileId(FFd, FFileId)) {
    Reset();
    RaiseTableError(QUENTO_WRITEERR, FPath);
  }
  FFolderSynced = FFileId == FSyncedFileId;
  FFileBytes = static_cast<std::uint64_t>(size);
  FEnd = 0;
  FSalt = NextSalt();
}

void TTableJournal::Create() {
  for (std::size_t i = 0; i < kFiles; ++i) {
    if (FFiles[i] != nullptr && FSizes[i] < 0) {
      RaiseTableError(QUENTO_WRITEERR, FPath);
    }
  }
  Open();
  std::vector<std::uint8_t> header(kMagic, kMagic + 4);
  Put(header, kVersion, 4);
  Put(header, FSalt, 4);
  for (std::size_t i = 0; i < kFiles; ++i) {
    Put(header, static_cast<std::uint64_t>(FSizes[i]), 8);
    PutText(header, FNames[i]);
    FSaved[i].assign(Pages(FLimits[i]), false);
    FFirstSaved[i].assign(Pages(FSizes[i]), false);
  }
  PutText(header, FMaster);
  FNamesMaster = !FMaster.empty();
  Put(header, Crc(header.data(), header.size()), 4);
  // The data file's first page goes first: the counter is moved before anything else is
  // written in place, so every other opener looks for this journal at its next lock.
  if (FFiles[0] != nullptr && FSizes[0] >= 4) AppendPages(0, 0, 4, header);
  WriteOut(header);
  FUnsynced = true;
  // Not synced yet, even for a flushed commit: the counter's move below is the only write in
  // place before the first Sync, and a counter moved over an unchanged table (a power cut before
  // the journal reached the disk) only makes the other openers read the headers again.
  if (FFiles[0] != nullptr && FSizes[0] >= 4) {
    std::uint32_t counter = 0;
    if (FFiles[0]->ReadAt(0, 0, &counter, sizeof counter) != sizeof counter) {
      RaiseTableError(QUENTO_READERR, FFiles[0]->FileName());
    }
    counter ^= 0x80000000u;
    if (FFiles[0]->RawWriteAt(0, &counter, sizeof counter) != sizeof counter) {
      RaiseTableError(QUENTO_WRITEERR, FFiles[0]->FileName());
    }
    FBumped = true;
  }
}

void TTableJournal::AppendPages(std::size_t slot, std::uint64_t from, std::uint64_t to,
                                std::vector<std::uint8_t>& out) {
  const std::uint64_t size = static_cast<std::uint64_t>(std::max<std::int64_t>(FLimits[slot], 0));
  to = std::min(to, size);
  if (from >= to) return;
  std::vector<bool>& saved = FSaved[slot];
  std::vector<bool>& first = FFirstSaved[slot];
  const std::uint64_t last = (to - 1) / kPageSize;
  for (std::uint64_t page = from / kPageSize; page <= last;) {
    if (saved[page]) {
      ++page;
      continue;
    }
    // A run of pages not saved yet (up to 1 MiB) is read with one read.
    std::uint64_t end = page;
    while (end <= last && !saved[end] && end - page < 256) saved[end++] = true;
    const std::uint64_t offset = page * kPageSize;
    const std::uint64_t bytes = std::min(end * kPageSize, size) - offset;
    FScratch.resize(bytes);
    if (FFiles[slot]->ReadAt(0, offset, FScratch.data(), static_cast<std::uint32_t>(bytes)) !=
        static_cast<std::int64_t>(bytes)) {
      RaiseTableError(QUENTO_READERR, FFiles[slot]->FileName());
    }
    for (std::uint64_t done = 0; done < bytes; done += kPageSize) {
      const auto length =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(kPageSize, bytes - done));
      const std::uint64_t p = (offset + done) / kPageSize;
      if (p < first.size() && !first[p]) {
        first[p] = true;
        FUnsynced = true;
        ++FFirstUnsyncedPages[slot];
      } else if (FHeldBytes + length <= kHeldImageBytes) {
        // Only a failure before the next checkpoint puts these bytes back: they stay here.
        FHeldImages.push_back(
            {slot, offset + done, {FScratch.data() + done, FScratch.data() + done + length}});
        FHeldBytes += length;
        continue;
      }
      const std::size_t at = out.size();
      out.resize(at + kRecordHead + length);
      std::uint8_t* record = out.data() + at;
      record[0] = static_cast<std::uint8_t>(slot);
      for (int i = 0; i < 8; ++i)
        record[1 + i] = static_cast<std::uint8_t>((offset + done) >> (8 * i));
      for (int i = 0; i < 4; ++i) record[9 + i] = static_cast<std::uint8_t>(length >> (8 * i));
      std::memcpy(record + kRecordHead, FScratch.data() + done, length);
      const std::uint32_t crc = Crc(record + kRecordHead, length, Crc(record, 13, FSalt));
      for (int i = 0; i < 4; ++i) record[13 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    page = end;
    // A long run (a file cut back, a change in place saving what it will write) goes out as it
    // is gathered, so that memory holds at most a run more than the bound.
    if (out.size() >= kGatheredBytes) {
      WriteOut(out);
      out.clear();
    }
  }
}

void TTableJournal::BeforeWrite(TAbstractFile& file, std::uint64_t offset, std::uint32_t count) {
  std::size_t slot = kFiles;
  for (std::size_t i = 0; i < kFiles; ++i) {
    if (FFiles[i] == &file) slot = i;
  }
  if (slot == kFiles) return;
  if (FFd == kInvalidOSHandle) Create();
  if (slot == 0 && offset == 0 && count >= 4) FHeaderRewritten = true;
  std::vector<std::uint8_t> records;
  AppendPages(slot, offset, count == 0 ? UINT64_MAX : offset + count, records);
  if (!records.empty()) WriteOut(records);
  // A flushed commit has its before-images on the disk before the first byte they keep is
  // overwritten: one sync covers every page saved since the last one (Save gathers a commit's
  // pages ahead of its writes). Bytes past the old end overwrite nothing.
  if (offset < static_cast<std::uint64_t>(std::max<std::int64_t>(FSizes[slot], 0))) Sync();
}

void TTableJournal::Save(TAbstractFile& file, std::uint64_t offset, std::uint64_t count) {
  std::size_t slot = kFiles;
  for (std::size_t i = 0; i < kFiles; ++i) {
    if (FFiles[i] == &file) slot = i;
  }
  if (slot == kFiles || count == 0 ||
      offset >= static_cast<std::uint64_t>(std::max<std::int64_t>(FLimits[slot], 0))) {
    return;
  }
  if (FFd == kInvalidOSHandle) Create();
  std::vector<std::uint8_t> records;
  AppendPages(slot, offset, offset + count, records);
  if (!records.empty()) WriteOut(records);
}

void TTableJournal::Sync() {
  if (FFd == kInvalidOSHandle || !FDurable || (!FUnsynced && FFolderSynced)) return;
  // A new journal file has its name synced once; the file then serves every later commit of
  // the table.
  if ((FUnsynced && !OSFlushFile(FFd)) || (!FFolderSynced && !OSSyncFolderOf(FPath))) {
    RaiseTableError(QUENTO_WRITEERR, FPath);
  }
  FUnsynced = false;
  FFirstUnsyncedPages = {};
  FFolderSynced = true;
  FSyncedFileId = FFileId;
}

void TTableJournal::Commit() {
  if (FFd == kInvalidOSHandle) return;
  // The commit point: the magic goes. A flushed commit syncs that, so a power cut after the
  // commit returned never brings the journal back (its before-images would undo the commit).
  // Unflushed, the magic's overwrite is whole across a kill. The file stays, cut back when a
  // large commit made it long.
  const bool durable = FDurable;
  const bool voided = Void(FFd, durable);
  // A journal that could not be made void is still in force: the commit is not whole, and the
  // journal stays open for Undo. One that names its transaction's master, which is gone by now
  // (the transaction's commit point), is dropped unapplied by any recovery: that commit is
  // whole however its void went.
  if (!voided && !FNamesMaster) RaiseTableError(QUENTO_WRITEERR, FPath);
  if (voided && std::max(FEnd, FFileBytes) > kKeptBytes) {
    // Only space: a cut that does not reach the disk leaves a void journal as long as before.
    if (!OSSetFileSize(FFd, 0)) {
      // Kept at its length: the next commit writes over it as over any journal.
    }
  }
  Reset();
  // The next commit under the same lock starts from the files as this one left them.
  TakeSizes();
}

void TTableJournal::Checkpoint() {
  if (FFd == kInvalidOSHandle) return;
  for (std::size_t i = 0; i < kFiles; ++i) {
    FLimits[i] = FFiles[i] != nullptr ? FFiles[i]->GetSize() : -1;
    if (FFiles[i] != nullptr && FLimits[i] < 0) {
      RaiseTableError(QUENTO_READERR, FFiles[i]->FileName());
    }
    FSaved[i].assign(Pages(FLimits[i]), false);
  }
  FCheckpointEnd = FEnd;
  FHeldImages.clear();
  FHeldBytes = 0;
}

void TTableJournal::SaveAhead() {
  if (FFd == kInvalidOSHandle || !FUnsynced) return;
  std::vector<std::uint8_t> records;
  for (std::size_t slot = 0; slot < kFiles; ++slot) {
    if (FFiles[slot] == nullptr || FFirstUnsyncedPages[slot] == 0) continue;
    FAheadPages[slot] = std::min<std::size_t>(
        std::max({std::size_t{64}, 2 * FFirstUnsyncedPages[slot], 2 * FAheadPages[slot]}), 4096);
    const std::vector<bool>& first = FFirstSaved[slot];
    std::size_t page = FAheadFrom[slot];
    for (std::size_t budget = FAheadPages[slot]; page < first.size() && budget > 0;) {
      if (first[page]) {
        ++page;
        continue;
      }
      std::size_t end = page;
      while (end < first.size() && !first[end] && end - page < budget) ++end;
      AppendPages(slot, std::uint64_t{page} * kPageSize, std::uint64_t{end} * kPageSize, records);
      budget -= end - page;
      page = end;
    }
    FAheadFrom[slot] = page;
  }
  if (!records.empty()) WriteOut(records);
}

bool TTableJournal::UndoToCheckpoint() {
  if (FFd == kInvalidOSHandle || FCheckpointEnd == 0) return true;
  std::vector<std::uint8_t> bytes(FEnd - FCheckpointEnd);
  if (OSReadFileAt(FFd, bytes.data(), bytes.size(), FCheckpointEnd) !=
      static_cast<std::int64_t>(bytes.size())) {
    return false;
  }
  // Since the checkpoint each page was saved once, here or in memory: the order does not matter.
  for (const THeldImage& image : FHeldImages) {
    if (FFiles[image.Slot]->RawWriteAt(image.Offset, image.Bytes.data(),
                                       static_cast<std::uint32_t>(image.Bytes.size())) !=
        static_cast<std::int64_t>(image.Bytes.size())) {
      return false;
    }
  }
  for (std::size_t at = 0; at < bytes.size();) {
    const std::int64_t length = RecordLength(bytes, at, FSalt);
    if (length < 0) return false;
    const std::uint8_t* record = bytes.data() + at;
    const std::size_t slot = record[0];
    at += kRecordHead + static_cast<std::size_t>(length);
    if (slot >= kFiles || FFiles[slot] == nullptr) continue;
    if (FFiles[slot]->RawWriteAt(Get(record + 1, 8), record + kRecordHead,
                                 static_cast<std::uint32_t>(length)) != length) {
      return false;
    }
  }
  for (std::size_t i = 0; i < kFiles; ++i) {
    if (FFiles[i] != nullptr &&
        FFiles[i]->RawWriteAt(static_cast<std::uint64_t>(FLimits[i]), nullptr, 0) != 0) {
      return false;
    }
    FSaved[i].assign(Pages(FLimits[i]), false);
  }
  FEnd = FCheckpointEnd;
  FHeldImages.clear();
  FHeldBytes = 0;
  return true;
}

bool TTableJournal::Undo() {
  if (FFd == kInvalidOSHandle) return true;
  Reset();
  // The caller deletes the transaction's master only after this, so the journal is applied.
  try {
    Recover(FPath);
  } catch (const EQUENTOEngineError&) {
    return false;
  }
  TakeSizes();
  return true;
}

bool TTableJournal::Exists(const std::string& path) {
  const TOSHandle handle(OSOpenPlainFile(path, false));
  char magic[4] = {};
  const std::int64_t read =
      handle ? OSReadFileAt(handle.Get(), magic, sizeof magic, 0) : std::int64_t{-1};
  // A journal that is there but cannot be read may be in force: the table is not read as if
  // none were.
  if (read < 0 && (handle || errno != ENOENT)) {
    RaiseTableError(QUENTO_READERR, path);
  }
  return read == static_cast<std::int64_t>(sizeof magic) &&
         std::memcmp(magic, kMagic, sizeof magic) == 0;
}

void TTableJournal::Discard(const std::string& path) {
  if (!OSDeleteFile(path) && errno != ENOENT) {
    RaiseTableError(QUENTO_WRITEERR, path);
  }
}

bool TTableJournal::Recover(const std::string& path) {
  const TOSHandle handle(OSOpenPlainFile(path, true));
  if (!handle) return false;
  const OSHandle journal = handle.Get();
  // A void journal is the file an ended commit left for the next one.
  std::vector<std::uint8_t> bytes;
  if (!BeginsWithMagic(journal) || !ReadAll(journal, bytes)) return false;
  const std::string folder = ExtractFileFolder(path);
  const auto fail = [&](const std::string& name) { RaiseTableError(QUENTO_WRITEERR, name); };
  THeader header;
  if (!ParseHeader(bytes, header)) {
    // Cut short before its header was whole: nothing was written in place yet.
    if (!Void(journal, false)) fail(path);
    return false;
  }
  // A journal written before its transaction's commit names the master in a record.
  for (std::size_t at = header.Length;;) {
    const std::int64_t length = RecordLength(bytes, at, header.Seed);
    if (length < 0) break;
    if (bytes[at] == kMasterRecord) {
      header.Master.assign(reinterpret_cast<const char*>(bytes.data() + at + kRecordHead),
                           static_cast<std::size_t>(length));
    }
    at += kRecordHead + static_cast<std::size_t>(length);
  }
  if (!header.Master.empty() && !Present(folder + header.Master)) {
    // The transaction's commit point passed: every table of it is whole.
    if (!Void(journal, false)) fail(path);
    return false;
  }
  std::array<std::unique_ptr<TOSHandle>, kFiles> files;
  std::array<OSHandle, kFiles> fds{kInvalidOSHandle, kInvalidOSHandle, kInvalidOSHandle};
  for (std::size_t i = 0; i < kFiles; ++i) {
    if (header.Sizes[i] < 0 || header.Names[i].empty()) continue;
    files[i] = std::make_unique<TOSHandle>(OSOpenPlainFile(folder + header.Names[i], true));
    if (!*files[i]) fail(folder + header.Names[i]);
    fds[i] = files[i]->Get();
  }
  std::set<std::pair<std::size_t, std::uint64_t>> restored;
  std::size_t at = header.Length;
  for (std::int64_t whole; (whole = RecordLength(bytes, at, header.Seed)) >= 0;) {
    const std::uint8_t* record = bytes.data() + at;
    const std::size_t slot = record[0];
    const std::uint64_t offset = Get(record + 1, 8);
    const auto length = static_cast<std::size_t>(whole);
    at += kRecordHead + length;
    if (slot == kMasterRecord) continue;
    // A record past the whole ones is the one being written when the writer died: its page was
    // not touched yet.
    if (slot >= kFiles || fds[slot] == kInvalidOSHandle) break;
    // A page saved again after a checkpoint: its first record holds the bytes to put back.
    if (!restored.emplace(slot, offset).second) continue;
    if (!WriteWhole(fds[slot], record + kRecordHead, length, offset)) {
      fail(folder + header.Names[slot]);
    }
  }
  for (std::size_t i = 0; i < kFiles; ++i) {
    if (fds[i] == kInvalidOSHandle) continue;
    if (!OSSetFileSize(fds[i], static_cast<std::uint64_t>(header.Sizes[i])) ||
        !OSFlushFile(fds[i])) {
      fail(folder + header.Names[i]);
    }
  }
  // Void on the disk before anyone writes again: applied a second time, after later commits,
  // its pages would take the table back.
  if (!Void(journal, true)) fail(path);
  if (!header.Master.empty()) {
    // The master goes with the last of its table journals.
    std::vector<std::uint8_t> list;
    if (ReadWhole(folder + header.Master, list)) {
      bool left = false;
      std::size_t start = 0;
      for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i < list.size() && list[i] != '\n') continue;
        if (i > start) {
          left = left || Exists(folder + std::string(list.begin() + static_cast<long>(start),
                                                     list.begin() + static_cast<long>(i)));
        }
        start = i + 1;
      }
      if (!left) OSDeleteFile(folder + header.Master);
    }
  }
  return true;
}

std::string TTableJournal::NameOf(const std::string& path) {
  return BaseName(path);
}

namespace {

// The masters of this process whose creation failed and whose deletion the disk refused.
struct TLeftMasters {
  std::mutex Mutex;
  std::vector<std::string> Paths;
  std::atomic<bool> Any{false};
};

TLeftMasters& LeftMasters() {
  static TLeftMasters left;
  return left;
}

}  // namespace

void TTableJournal::LeaveMaster(const std::string& path) {
  if (path.empty()) return;
  TLeftMasters& left = LeftMasters();
  std::lock_guard guard(left.Mutex);
  left.Paths.push_back(path);
  left.Any = true;
}

void TTableJournal::DropLeftMasters() {
  TLeftMasters& left = LeftMasters();
  if (!left.Any.load()) return;
  std::lock_guard guard(left.Mutex);
  std::erase_if(left.Paths,
                [](const std::string& path) { return OSDeleteFile(path) || errno == ENOENT; });
  left.Any = !left.Paths.empty();
}

std::string TTableJournal::CreateMaster(const std::vector<std::string>& children, bool durable) {
  DropLeftMasters();
  const std::string folder = children.empty() ? std::string() : ExtractFileFolder(children.front());
  static std::atomic<std::uint32_t> sequence{0};
  std::string text;
  for (const std::string& child : children) text += BaseName(child) + "\n";
  // The master last tried, which the error names.
  std::string path;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "~commit-" + std::to_string(::getpid()) + "-" +
                             std::to_string(sequence.fetch_add(1)) + ".MJL";
    path = folder + name;
    bool ok = false;
    {
      const TOSHandle handle(OSCreateFile(path, true));
      if (!handle) {
        if (errno == EEXIST) continue;
        break;
      }
      ok = WriteWhole(handle.Get(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                      0) &&
           (!durable || OSFlushFile(handle.Get()));
    }
    if (ok && (!durable || OSSyncFolderOf(path))) return path;
    if (!OSDeleteFile(path) && errno != ENOENT) LeaveMaster(path);
    break;
  }
  RaiseTableError(QUENTO_WRITEERR, path);
}

void TTableJournal::DeleteMaster(const std::string& path, bool durable) {
  if (path.empty()) return;
  // Flushed, every table's writes were synced before: a cut after the folder's sync keeps them
  // all, one before it finds the master there and puts them all back.
  if ((!OSDeleteFile(path) && errno != ENOENT) || (durable && !OSSyncFolderOf(path))) {
    RaiseTableError(QUENTO_WRITEERR, path);
  }
}

}  // namespace engine
