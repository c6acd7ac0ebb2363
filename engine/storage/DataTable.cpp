// Shared open tables: files, change detection, writing back, locks and transactions.
#include "engine/storage/DataTable.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>
#include <vector>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/base/OsError.h"
#include "engine/base/OsLayer.h"
#include "engine/base/PathUtils.h"
#include "engine/base/Scopes.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/FileChange.h"
#include "engine/storage/SemaphoreQueue.h"

namespace engine {

namespace {

// The pause between tries of a transaction's semaphore.
constexpr std::chrono::milliseconds kTransactionSemaphoreWait{3};

bool HasFolder(std::string_view name) {
  return name.find_first_of("/\\:") != std::string_view::npos;
}

// Whether a record of a change of the table's files lies beside them (FileChange.h): two exact
// looks at each open, as a record is made under one name only (ChangeRecordPath), so no search
// of the folder for another case is needed.
bool ChangeLeft(const TDataTable& table) {
  return !table.InMemory() && !table.Directory().IsMemory() &&
         TableChangeLeft(table.Directory().Path(), table.Stem());
}

}  // namespace

TDataTable::TDataTable(TDataDirectory& directory, std::string_view tableName)
    : FDirectory(directory),
      FTableName(tableName.substr(0, 255)),
      FDataFile(std::make_unique<TDataFile>(*this)),
      FIndexFile(std::make_unique<TIndexFile>(*this)),
      FBlobFile(std::make_unique<TBlobFile>(*this)) {}

TDataTable::~TDataTable() {
  // A destructor cannot raise: a failure to write an exclusive table's changes ends here.
  try {
    if (FIsOpen || FParked) CloseFiles(true, true);
  } catch (...) {
    // Said above: nothing can take the failure.
  }
}

TDataSession& TDataTable::Session() const {
  return FDirectory.Session();
}

std::string TDataTable::FileName(std::string_view extension) const {
  return FDirectory.Path() + Stem() + std::string(extension);
}

void TDataTable::SetTableName(std::string_view tableName) {
  FTableName = std::string(tableName.substr(0, 255));
}

void TDataTable::RaiseError(std::uint16_t code) const {
  RaiseEngineError(code, {}, {}, FDirectory.GetDisplayName(), FTableName);
}

bool TDataTable::LockBeforeRead([[maybe_unused]] TDataCursor* cursor) {
  return ReadLock();
}

std::int32_t TDataTable::GetSemaphoreTries() {
  return Session().FileLockTries;
}

void TDataTable::WaitForLock(std::chrono::milliseconds time) {
  LockWait(time);
}

bool TDataTable::UsesBlobFile() const {
  return FDataFile->GetBlobFieldCount() > 0 && FBlobFile->Active;
}

// ---- Files ----

void TDataTable::PrepareFiles() {
  const auto prepare = [this](TFileHandler& file, std::string_view extension) {
    file.FileName = FileName(extension);
    file.InMemory = FInMemory;
    file.Exclusive = FExclusive;
    file.Temporary = false;
  };
  prepare(*FDataFile, ".DAT");
  prepare(*FIndexFile, ".IDX");
  prepare(*FBlobFile, ".BLB");
  FIndexFile->SetPagesUnchecked(FRepairing);
}

void TDataTable::Open() {
  ++FOpenCount;
  if (FIsOpen) return;
  FIndexCreated = false;
  FIsOpen = true;
  PrepareFiles();
  TUndoOnFailure close([this] {
    FOpenCount = 0;
    CloseFiles(false, true);
  });
  // A record of a change of the table's files is settled before a file is read (FileChange.h):
  // an index rebuild's marks files that a killed rebuild may have left half written in place,
  // a move's files that a killed drop or rename had begun to move. One that a live process
  // holds is waited for, but an index rebuild's: its process holds the table exclusively, and
  // the open is refused as for any table in use.
  if (ChangeLeft(*this)) RecoverTableChange(FDirectory.Path(), Stem());
  try {
    OpenFiles();
  } catch (const EQUENTOEngineError& error) {
    // A file missing beside a record is one that a swap or a move, begun since the look above
    // or still live after its wait, has moved: once its process ends (or after the wait), the
    // change is settled, and the files are opened again.
    if (error.ErrorCode != QUENTO_OSENOENT || !ChangeLeft(*this)) throw;
    CloseFiles(false, true);
    FIsOpen = true;
    RecoverTableChange(FDirectory.Path(), Stem());
    PrepareFiles();
    OpenFiles();
  }
}

std::string TDataTable::Stem() const {
  return RemoveFileExt(NormalizeFileName(FTableName), ".DAT");
}

void TDataTable::OpenFiles() {
  FDataFile->Open();
  // A killed writer's journal goes back before the other files' headers are read, under the
  // semaphore when no other opener holds it (a holder is a live writer, or recovers it). A
  // change in place may have written the field descriptors (names, descriptions): they are
  // read again with the header.
  if (!FDataFile->ReadOnly && !FInMemory && TTableJournal::Exists(JournalPath()) &&
      RecoverJournal(FExclusive, false)) {
    FDataFile->ReadFieldDescs();
  }
  try {
    FIndexFile->Open();
  } catch (const EQUENTOEngineError& error) {
    // A deleted index file is made anew, empty; one that a swap or a move left elsewhere is
    // not.
    if (error.ErrorCode != QUENTO_OSENOENT || ChangeLeft(*this)) throw;
    FIndexCreated = true;
    FIndexFile->CreateFile();
    FIndexFile->WriteHeader(false);
    FIndexFile->Close();
    FIndexFile->Open();
  }
  if (HasBlobFields()) {
    FBlobFile->BlockSize = static_cast<std::uint16_t>(FDataFile->GetBlobBlockSize());
    FBlobFile->Open();
  }
  FReadOnlyMedia = FDataFile->ReadOnlyAttribute || FIndexFile->ReadOnlyAttribute ||
                   (FBlobFile->Active && FBlobFile->ReadOnlyAttribute);
  FReadOnly = FReadOnlyMedia || FDataFile->ReadOnly || FIndexFile->ReadOnly ||
              (FBlobFile->Active && FBlobFile->ReadOnly);
  FReadIndexToken = FReadBlobToken = FStatementIndexToken = FStatementBlobToken = 0;
  // Rows that a writer killed before its header write left behind are cut, under the
  // semaphore when no other opener holds it.
  if (!FReadOnly) FDataFile->CutUncommittedTail(false);
}

void TDataTable::Close(bool discard) {
  if (!FIsOpen) return;
  if (FOpenCount > 0) --FOpenCount;
  if (FOpenCount > 0 || FInTransaction) return;
  CloseFiles(true, discard);
}

template <typename Steps>
void TDataTable::ReleaseLocks(Steps& steps) {
  steps.Run([&] {
    if (!ReleaseHeldLocks(*FDataFile, false)) RaiseError(QUENTO_UNLOCKFAILED);
  });
  FCursorLocks->SetSize(0);
  steps.Run([&] { ReadUnlock(); });
  steps.Run([&] { UnlockForTransaction(); });
  steps.Run([&] { WriteUnlock(); });
}

void TDataTable::CloseFiles(bool writeBack, bool discard) {
  TCleanup steps;
  if (writeBack && FExclusive && !FReadOnly && !FParked) {
    steps.Run([&] {
      if (discard && FTemporary) {
        DropBuffers(true, false);
      } else {
        FlushBuffers({.Trim = true});
      }
    });
  }
  ReleaseLocks(steps);
  FJournal.End();
  FIndexFile->Close();
  FBlobFile->Close();
  FDataFile->Close();
  FIndexCreated = false;
  FWritten = false;
  FIsOpen = false;
  FParked = false;
  steps.Finish();
}

bool TDataTable::Parkable() const {
  return FIsOpen && FOpenCount == 1 && !FInTransaction && !FExclusive && !FInMemory &&
         !FTemporary && !FReadOnlyMedia && !FSemaphoreHeld && !FWriteLocked &&
         !FIndexFile->HasTemporaryIndexes();
}

bool TDataTable::Park() {
  if (!Parkable()) return false;
  FOpenCount = 0;
  TCleanup steps;
  ReleaseLocks(steps);
  {
    // What could not be released is tried once more as the files close.
    TUndoOnFailure close([this] { CloseFiles(true, false); });
    steps.Finish();
  }
  const bool parked =
      FDataFile->Park() && FIndexFile->Park() && (!FBlobFile->Active || FBlobFile->Park());
  // A file that could not be parked closes the table: a parked opener is closed all the same.
  FParked = true;
  FIsOpen = false;
  FCursorCount = 0;
  FIndexCreated = false;
  FWritten = false;
  if (!parked) {
    CloseFiles(false, false);
    return false;
  }
  // A parked table keeps its headers, index pages and cached records, not the room its
  // largest moments took (a transaction's records, a commit's write buffer).
  FDataFile->ReleaseSpareMemory();
  return true;
}

bool TDataTable::Reuse() {
  if (!FParked) return false;
  FParked = false;
  // Every opener is taken back (or closed), also after one that failed.
  bool same = FDataFile->Reclaim();
  same = FIndexFile->Reclaim() && same;
  if (FBlobFile->Parked()) same = FBlobFile->Reclaim() && same;
  FIsOpen = true;
  // A record beside the table is settled by an open anew: the files of an index rebuild that was
  // killed may show their old headers over pages written in place.
  if (same && ChangeLeft(*this)) same = false;
  if (same) {
    try {
      same = FDataFile->StoredHeaderMatches() && !FIndexFile->ReReadHeader() &&
             !(UsesBlobFile() && FBlobFile->ReReadHeader());
    } catch (...) {
      // Headers that cannot be read are not known to be the same: the table is opened anew.
      same = false;
    }
  }
  if (!same) {
    try {
      CloseFiles(false, false);
    } catch (...) {
      // The parked table is given up either way; the caller opens the files anew.
    }
    return false;
  }
  FOpenCount = 1;
  return true;
}

void TDataTable::CreateFiles(const TTableCreateArgs& args) {
  ++FOpenCount;
  FIsOpen = true;
  PrepareFiles();
  {
    TUndoOnFailure close([this] {
      FOpenCount = 0;
      CloseFiles(false, true);
    });
    FDataFile->CreateFile(args.LanguageId, args.SortId, args.UserMajorVersion,
                          args.UserMinorVersion, args.Encrypted, args.Password, args.Description,
                          args.BlobBlockSize, args.Fields);
    FIndexFile->CreateFile();
    FIndexFile->SetDefaultPrimary(true);
    FIndexFile->WriteHeader(false);
    if (HasBlobFields()) {
      FBlobFile->BlockSize = static_cast<std::uint16_t>(FDataFile->GetBlobBlockSize());
      FBlobFile->CreateFile();
      FBlobFile->WriteHeader(false);
    }
    FReadOnly = false;
    FReadOnlyMedia = false;
    FIndexCreated = false;
  }
}

void TDataTable::DeleteFiles(bool whole) {
  PrepareFiles();
  const std::string journal =
      FInMemory ? std::string() : TTableJournal::PathFor(NormalizeFileName(FDataFile->FileName));
  if (whole) {
    // The data file goes first, the table's other files and its void journal after it, all
    // under a move record (FileChange.h): whatever part of it a crash lets reach the disk, the
    // next opener finds the whole table gone.
    if (!FDataFile->FileExists()) FDataFile->DeleteFile();
    std::vector<TMoveStep> steps;
    for (const std::string& file :
         {FDataFile->FileName, FIndexFile->FileName, FBlobFile->FileName, journal}) {
      steps.push_back({TMoveStep::TKind::Delete, file, {}});
    }
    MoveTableFiles({FDataFile->FileName}, steps);
    return;
  }
  FDataFile->DeleteFile();
  FIndexFile->DeleteFile();
  if (FBlobFile->FileExists()) FBlobFile->DeleteFile();
  // The void journal the last commit left goes with the table.
  if (!FInMemory) TTableJournal::Discard(journal);
}

void TDataTable::RenameFiles(std::string_view newName, bool toBackup, bool whole) {
  PrepareFiles();
  const std::string target = RemoveFileExt(NormalizeFileName(newName), ".DAT");
  const std::string base = HasFolder(target) || FInMemory ? target : FDirectory.Path() + target;
  const std::string oldFile = FDataFile->FileName;
  const std::string journal =
      FInMemory ? std::string() : TTableJournal::PathFor(NormalizeFileName(oldFile));
  TFileHandler* const files[] = {FIndexFile.get(), FBlobFile.get(), FDataFile.get()};
  const char* const extensions[] = {".IDX", ".BLB", ".DAT"};
  const char* const backups[] = {".IBK", ".BBK", ".DBK"};
  if (whole) {
    // Under a move record beside each name (FileChange.h): an opener of either name finds the
    // whole table under the old one or the new one. The data file first: every opener of the
    // table holds it, so a table in use refuses the first step, and the renames made before a
    // failure go back. The void journal under the old name is of no use under the new one; one
    // under the new name would be taken for the renamed table's.
    std::vector<TMoveStep> steps;
    if (!toBackup) {
      if (!FDataFile->FileExists()) FDataFile->RenameFile(base + ".DAT");
      // A new name that differs from the old one only in case names the same files.
      const bool same = UpperText(base) == UpperText(FDirectory.Path() + Stem());
      for (const char* extension : extensions) {
        if (!same && EngineFileExists(base + extension, false)) {
          SetOSError(EEXIST);
          RaiseTableError(QUENTO_OSUNKNOWN, base + extension);
        }
      }
    }
    for (std::size_t i = std::size(files); i-- > 0;) {
      if (!files[i]->FileExists()) continue;
      steps.push_back({toBackup ? TMoveStep::TKind::Replace : TMoveStep::TKind::Rename,
                       files[i]->FileName, base + (toBackup ? backups[i] : extensions[i])});
    }
    if (steps.empty()) return;
    if (!toBackup) {
      steps.push_back({TMoveStep::TKind::Delete, TTableJournal::PathFor(base + ".DAT"), {}});
    }
    steps.push_back({TMoveStep::TKind::Delete, journal, {}});
    std::vector<std::string> tables{oldFile};
    if (!toBackup) tables.push_back(base + ".DAT");
    MoveTableFiles(tables, steps);
    return;
  }
  bool renamed = false;
  const auto rename = [&](TFileHandler& file, const char* extension, const char* backup) {
    if (!file.FileExists()) return;
    renamed = true;
    const std::string name = base + (toBackup ? backup : extension);
    if (toBackup && EngineFileExists(name, FInMemory)) {
      const std::int32_t result = GetFileList().DeleteFile(name, FInMemory);
      if (result < 0) RaiseEngineError(static_cast<std::uint16_t>(-result), {}, {}, {}, name);
    }
    file.RenameFile(name);
  };
  // The void journal under the old name is of no use under the new one.
  if (!FInMemory) TTableJournal::Discard(journal);
  rename(*FDataFile, ".DAT", ".DBK");
  rename(*FIndexFile, ".IDX", ".IBK");
  rename(*FBlobFile, ".BLB", ".BBK");
  // The new names reach the disk: a table renamed is not lost to a crash under either name.
  // Both folders when the files moved to another one.
  if (!renamed || FInMemory) return;
  const std::string newFile = base + (toBackup ? ".DBK" : ".DAT");
  SyncFolderOf(newFile);
  if (ExtractFileFolder(NormalizeFileName(oldFile)) !=
      ExtractFileFolder(NormalizeFileName(newFile))) {
    SyncFolderOf(oldFile);
  }
}

void TDataTable::EmptyTable() {
  // Emptying each file drops what it cached of it; the caches are trimmed to their bounds (the
  // index file's emptying leaves its caches bounded already).
  if (FDataFile->Active) FDataFile->Empty();
  if (FIndexFile->Active) FIndexFile->Empty();
  if (FBlobFile->Active) FBlobFile->Empty();
  if (FDataFile->Active) FDataFile->TrimBuffers();
  if (UsesBlobFile()) FBlobFile->TrimCache();
}

void TDataTable::ReplaceRecords(const std::uint8_t* records, std::int32_t count,
                                bool blobsWritten) {
  FDataFile->WriteRecordRun(records, count, TDataFile::TRunPlace::Replace);
  if (FIndexFile->Active) FIndexFile->Empty();
  if (FBlobFile->Active && !blobsWritten) FBlobFile->Empty();
  FIndexFile->SetRecordCount(count);
  if (FDataFile->Active) FDataFile->TrimBuffers();
  if (UsesBlobFile()) FBlobFile->TrimCache();
}

void TDataTable::BackupIndexFile() {
  FlushBuffers({});
  const std::string backup = FileName(".IBK");
  if (EngineFileExists(backup, FInMemory)) {
    const std::int32_t result = GetFileList().DeleteFile(backup, FInMemory);
    if (result < 0) RaiseError(static_cast<std::uint16_t>(-result));
  }
  FIndexFile->CopyToFile(backup);
}

void TDataTable::RestoreIndexFile(bool skipCopy, bool deleteBackup) {
  const std::string backup = FileName(".IBK");
  if (!skipCopy) {
    FIndexFile->CopyFromFile(backup);
    FIndexFile->ReadHeader();
  }
  if (deleteBackup && EngineFileExists(backup, FInMemory)) {
    const std::int32_t result = GetFileList().DeleteFile(backup, FInMemory);
    if (result < 0) RaiseError(static_cast<std::uint16_t>(-result));
  }
}

void TDataTable::CheckHeaders(bool recordCount) {
  FDataFile->CheckHeader();
  if (!FIndexCreated) FIndexFile->CheckHeader();
  if (HasBlobFields()) FBlobFile->CheckHeader();
  if (recordCount) CheckRecordCount();
}

// ---- Caches and change detection ----

bool TDataTable::CheckForChanges() {
  bool changed = false;
  if (FIndexFile->ReReadHeader()) {
    FIndexFile->DropCachedPages();
    FDataFile->ReadHeader();
    FDataFile->DropBuffers();
    changed = true;
  } else if (FDataFile->HeaderChanged()) {
    FDataFile->DropBuffers();
    changed = true;
  }
  if (UsesBlobFile() && FBlobFile->ReReadHeader()) {
    FBlobFile->DropCachedBlocks();
    changed = true;
  }
  // A writer moves the data file's counter before it writes anything in place: a moved
  // counter with a journal beside the table is a commit that a killed writer left half done.
  if (changed && !FReadOnly && !FInMemory && !FExclusive && TTableJournal::Exists(JournalPath())) {
    RecoverJournal(FSemaphoreHeld || FWriteLocked, true);
  } else if (FJournalLeft) {
    // A write that failed could not put its journal back then.
    RecoverJournal(FSemaphoreHeld || FWriteLocked, true);
    changed = true;
  }
  FJournalLeft = false;
  if (changed) CheckRecordCount();
  return changed;
}

void TDataTable::CheckRecordCount() {
  const std::int32_t count = FIndexFile->GetRecordCount();
  if (count < 0 || count > FDataFile->GetLastRecordNumber()) RaiseError(QUENTO_HEADERCORRUPT);
}

// ---- Journal ----

std::string TDataTable::JournalPath() const {
  if (FInMemory || !FDataFile->File) return {};
  return TTableJournal::PathFor(FDataFile->File->FileName());
}

void TDataTable::SetJournalMaster(const std::string& master, bool durable) {
  FJournal.SetMaster(master.empty() ? std::string() : TTableJournal::NameOf(master), durable);
}

void TDataTable::BeginJournal(bool inPlace) {
  if (FJournal.Watching() || FReadOnly || FInMemory || (FExclusive && !inPlace) || FTemporary ||
      !FDataFile->File) {
    return;
  }
  FJournal.Begin(JournalPath(), {FDataFile->File, FIndexFile->Active ? FIndexFile->File : nullptr,
                                 UsesBlobFile() ? FBlobFile->File : nullptr});
  FJournal.SetDurable(inPlace || Session().ForceBufferFlush());
}

void TDataTable::FinishJournal() {
  if (!FJournal.Written()) return;
  try {
    if (FJournal.NeedsDataHeader()) {
      FDataFile->WriteHeader(true);
      if (FJournal.Durable()) FDataFile->FlushBuffers();
    }
    FJournal.Commit();
  } catch (const EQUENTOEngineError&) {
    // The commit point could not be written: what the commit wrote goes back, and the caches
    // with it (a journal that cannot be put back now stays for the next lock).
    try {
      UndoJournal();
    } catch (const EQUENTOEngineError&) {
      // The commit's failure is the one reported; caches that cannot be trimmed now are
      // dropped all the same.
      auto drop = [this] { DropBuffers(true, false); };
      scopes::RunLeaving(drop, true);
    }
    throw;
  }
}

void TDataTable::UndoJournal() {
  if (!FJournal.Written()) return;
  // A statement that commits as it goes keeps what its last commit wrote: the pages written
  // since go back, and that commit ends as any other.
  if (FJournal.Checkpointed() && FJournal.UndoToCheckpoint()) {
    try {
      if (FJournal.Durable()) SyncWrittenFiles();
      FJournal.Commit();
      DropBuffers(true, true);
      return;
    } catch (const EQUENTOEngineError&) {
      // Put back whole instead, to the journal's start.
    }
  }
  if (!FJournal.Undo()) {
    // The journal stays beside the table; the next lock puts it back before anything else.
    FJournalLeft = true;
    RaiseError(QUENTO_WRITEERR);
  }
  DropBuffers(true, true);
}

bool TDataTable::UndoFailedWrite() {
  if (FInTransaction || !FJournal.Watching()) return false;
  TCleanup steps;
  steps.Run([&] { UndoJournal(); });
  steps.Run([&] { DropBuffers(true, true); });
  steps.Finish();
  return true;
}

bool TDataTable::RecoverJournal(bool held, bool wait) {
  const bool take = !held && !FExclusive;
  if (take) {
    if (wait ? !FDataFile->LockSemaphore()
             : !FDataFile->LockRegion(true, kSemaphoreLockOffset, 1)) {
      if (wait) RaiseError(QUENTO_LOCKTIMEOUT);
      return false;
    }
  }
  struct TRelease {
    TDataFile& File;
    bool Held;
    ~TRelease() {
      // A semaphore that cannot be given back is released with the file's close.
      if (Held) File.UnlockSemaphore();
    }
  } release{*FDataFile, take};
  TTableJournal::Recover(JournalPath());
  DropBuffers(false, true);
  return true;
}

void TDataTable::FlushBuffers(const TFlushOptions& options) {
  if (FReadOnly) return;
  if (FInTransaction) {
    MarkChanged(options);
    // Records written out are seldom read again by the transaction (appends, each row of an
    // UPDATE or DELETE once): the buffer is left to the index pages, which every change walks.
    if (FTrimAfterWriteOut) {
      FTrimAfterWriteOut = false;
      FDataFile->TrimBuffers();
    }
    return;
  }
  const bool flush = options.FlushOS || Session().ForceBufferFlush();
  WriteBack(options, flush, flush);
}

void TDataTable::ChangeInPlace(const std::function<void()>& change) {
  if (!FExclusive || FReadOnly || FInTransaction || FInMemory || FTemporary ||
      FJournal.Watching() || !FDataFile->File) {
    change();
    return;
  }
  // The table's name held for the change (FileChange.h): taken again at once inside another
  // change of this thread.
  TTableNameLock lock;
  LockTableNames(lock, {FileName({})}, FDirectory.GetDisplayName(), FTableName);
  FlushBuffers({});
  BeginJournal(true);
  TOnExit end([this] { EndJournal(); });
  try {
    change();
    WriteBack({}, true, true);
    FinishJournal();
  } catch (...) {
    // What the change wrote goes back, and what it cached is dropped. The first failure is the
    // one raised; a journal that cannot be put back now stays in force for the next opener.
    try {
      UndoJournal();
      DropBuffers(true, true);
      FDataFile->ReadFieldDescs();
    } catch (const EQUENTOEngineError&) {
      // The change's failure is the one reported, as above.
      auto drop = [this] { DropBuffers(true, false); };
      scopes::RunLeaving(drop, true);
    }
    throw;
  }
}

void TDataTable::SyncWrittenFiles() {
  // Also the records an append wrote straight through, and pages the caches wrote out when
  // they were full.
  if (FDataFile->Active && FDataFile->File->HasUnsyncedWrites()) FDataFile->FlushBuffers();
  if (FIndexFile->Active && FIndexFile->File->HasUnsyncedWrites()) FIndexFile->FlushBuffers();
  if (UsesBlobFile() && FBlobFile->File->HasUnsyncedWrites()) FBlobFile->FlushBuffers();
}

void TDataTable::WriteBack(const TFlushOptions& options, bool durable, bool sync) {
  // An exclusive table's journal watches only a change in place, which is durable throughout.
  durable = durable || (FExclusive && FJournal.Watching());
  const bool trim = options.Trim;
  const bool forceData = options.Data;
  const bool forceIndex = options.Index;
  const bool forceBlob = options.Blob;
  const bool data = FDataFile->Active;
  const bool index = FIndexFile->Active;
  const bool blob = UsesBlobFile();
  FJournal.SetDurable(durable);
  if (durable) SaveBeforeImages(forceData, forceIndex, forceBlob);
  if (data) FDataFile->FlushRecords();
  if (blob) FBlobFile->WriteDirtyBlocks();
  if (index) FIndexFile->WriteDirtyPages();
  // With a flush and no journal, the records, BLOB blocks and index pages are on the disk
  // before the headers that count them are written: a crash in between leaves the old headers
  // over complete data, never new headers over missing records. A journal on the disk before
  // the first byte written in place puts back whatever part of the commit reached the disk,
  // whatever the order: each written file is synced once, before the commit point.
  const bool journaled = FJournal.Watching();
  if (sync && !journaled &&
      ((blob && (forceBlob || FBlobFile->IsHeaderChanged())) ||
       (index && (forceIndex || FIndexFile->IsHeaderChanged())) ||
       (data && (forceData || FDataFile->IsHeaderChanged())))) {
    SyncWrittenFiles();
  }
  if (blob) FBlobFile->WriteHeader(forceBlob);
  if (index) FIndexFile->WriteHeader(forceIndex);
  if (data) FDataFile->WriteFieldDescs();
  // The counter the journal moved is written back with the rest, not after the sync.
  if (data) FDataFile->WriteHeader(forceData || (durable && FJournal.NeedsDataHeader()));
  if (sync) SyncWrittenFiles();
  if (trim) {
    if (data) FDataFile->TrimBuffers();
    if (index) FIndexFile->TrimCaches();
    if (blob) FBlobFile->TrimCache();
  }
}

std::size_t TDataTable::CachedBytes() const {
  std::size_t bytes = 0;
  if (FDataFile->Active) bytes += FDataFile->GetCachedBytes();
  if (FIndexFile->Active) bytes += FIndexFile->CachedPageBytes();
  if (UsesBlobFile()) bytes += FBlobFile->Cache().Count() * (sizeof(TBlock) + FBlobFile->BlockSize);
  return bytes;
}

std::size_t TDataTable::GrowthWithinBuffer(std::size_t wanted, std::size_t least,
                                           std::size_t unit) const {
  // Only caches whose changes may be written out are held to the buffer (MayWriteOutChanges).
  const std::int32_t limit = Session().TransactionBufferBytes;
  if (!FInTransaction || !FSemaphoreHeld || !FJournal.Watching() || limit <= 0 || unit == 0) {
    return std::max(wanted, least);
  }
  const std::size_t held = CachedBytes();
  const std::size_t room =
      held < static_cast<std::size_t>(limit) ? (static_cast<std::size_t>(limit) - held) / unit : 0;
  return std::max(std::min(wanted, room), least);
}

bool TDataTable::MayWriteOutChanges(std::size_t growth) {
  if (!FInTransaction) {
    // A change in place (the journal of an exclusive table watching) copies the pages the
    // caches will write first, so that one sync covers the whole write-out instead of one per
    // run of pages.
    if (FExclusive && FJournal.Watching()) SaveBeforeImages(false, false, false);
    return true;
  }
  const std::int32_t limit = Session().TransactionBufferBytes;
  if (!FSemaphoreHeld || !FJournal.Watching() || limit <= 0 ||
      CachedBytes() + growth < static_cast<std::size_t>(limit)) {
    return false;
  }
  // A cache asks in the middle of an operation: the writer regions are tried once, never
  // waited for (a wait lets other threads into the engine).
  if (!FWriterRegions && !TryWriterRegions()) return false;
  FWriteLocked = true;
  FWrittenOut = true;
  FTrimAfterWriteOut = true;
  // A durable journal is synced before each write that overwrites bytes whose before-images it
  // holds unsynced: the pages the caches will write are copied first, so that one sync covers
  // the whole write-out instead of one per page.
  if (FJournal.Durable()) SaveBeforeImages(false, false, false);
  return true;
}

bool TDataTable::HasChangesToWrite() const {
  if (FJournal.Written()) return true;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  if (FDataFile->Active) {
    if (FDataFile->IsHeaderChanged()) return true;
    FDataFile->ChangedRanges(ranges);
  }
  if (FIndexFile->Active) {
    if (FIndexFile->IsHeaderChanged()) return true;
    FIndexFile->DirtyRanges(ranges);
  }
  if (UsesBlobFile()) {
    if (FBlobFile->IsHeaderChanged()) return true;
    FBlobFile->DirtyRanges(ranges);
  }
  return !ranges.empty();
}

void TDataTable::SaveBeforeImages(bool forceData, bool forceIndex, bool forceBlob, bool ahead) {
  if (!FJournal.Watching()) return;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  const auto save = [&](TAbstractFile* file, bool header) {
    if (header) ranges.emplace_back(0, 1);
    for (const auto& [offset, length] : ranges) FJournal.Save(*file, offset, length);
    ranges.clear();
  };
  if (FDataFile->Active) {
    FDataFile->ChangedRanges(ranges);
    save(FDataFile->File, forceData || FDataFile->IsHeaderChanged());
  }
  if (UsesBlobFile()) {
    FBlobFile->DirtyRanges(ranges);
    save(FBlobFile->File, forceBlob || FBlobFile->IsHeaderChanged());
  }
  if (FIndexFile->Active) {
    FIndexFile->DirtyRanges(ranges);
    save(FIndexFile->File, forceIndex || FIndexFile->IsHeaderChanged());
  }
  if (ahead) FJournal.SaveAhead();
  FJournal.Sync();
}

void TDataTable::DropBuffers(bool trim, bool reread) {
  if (FDataFile->Active) {
    FDataFile->DropBuffers();
    if (trim) FDataFile->TrimBuffers();
    if (reread) FDataFile->ReadHeader();
  }
  if (FIndexFile->Active) {
    FIndexFile->DropCachedPages();
    if (trim) FIndexFile->TrimCaches();
    if (reread) FIndexFile->ReadHeader();
  }
  if (UsesBlobFile()) {
    FBlobFile->DropCachedBlocks();
    if (trim) FBlobFile->TrimCache();
    if (reread) FBlobFile->ReadHeader();
  }
}

void TDataTable::MarkChanged(const TFlushOptions& options) {
  if (options.Data && FDataFile->Active) FDataFile->MarkHeaderChanged();
  if (options.Index && FIndexFile->Active) FIndexFile->MarkHeaderChanged();
  if (options.Blob && UsesBlobFile()) FBlobFile->MarkHeaderChanged();
}

// ---- Record locks ----

bool TDataTable::LockRecord(std::int32_t n) {
  if (FExclusive || FReadOnlyMedia) return false;
  if (n <= 0) RaiseError(QUENTO_RECLOCKFAILED);
  SizeBitmaps(*FDataFile, n);
  if (FSemaphoreHeld && FHeldLocks->GetBit(n)) {
    // Locked again before the transaction ended: its deferred release no longer applies.
    FDeferredUnlocks->ClearBit(n);
    return false;
  }
  // Inside the transaction no other process writes: the headers need no second look.
  if (!FHeldLocks->GetBit(n) && LockThroughBlock(*FDataFile, n, FSemaphoreHeld)) {
    FHeldLocks->SetBit(n);
    FDeferredUnlocks->ClearBit(n);
    return false;
  }
  const bool strict = Session().StrictChangeDetection();
  bool changed = !strict && ReadLock();
  std::int32_t failures = 0;
  while (!FDataFile->LockRecord(n)) {
    // Other processes may read meanwhile: the read lock is given up while waiting.
    if (!strict) ReadUnlock();
    if (++failures > Session().LockRetryCount()) RaiseError(QUENTO_RECLOCKFAILED);
    LockWait(std::chrono::milliseconds(Session().LockWaitTime()));
    if (!strict && ReadLock()) changed = true;
  }
  SizeBitmaps(*FDataFile, n);
  FHeldLocks->SetBit(n);
  FDeferredUnlocks->ClearBit(n);
  return changed;
}

void TDataTable::UnlockRecord(std::int32_t n) {
  if (FExclusive || FReadOnlyMedia) return;
  if (n <= 0 || !FHeldLocks->GetBit(n)) RaiseError(QUENTO_UNLOCKFAILED);
  if (FSemaphoreHeld) {
    FDeferredUnlocks->SetBit(n);
    return;
  }
  if (!ReleaseRecordLock(*FDataFile, n)) RaiseError(QUENTO_UNLOCKFAILED);
  FHeldLocks->ClearBit(n);
}

void TDataTable::AddCursorLock(std::int32_t n) {
  SizeBitmaps(*FDataFile, n);
  FCursorLocks->SetBit(n);
}

// ---- Read, statement and write locks ----

void TDataTable::TakeReaders(std::uint16_t& indexToken, std::uint16_t& blobToken) {
  // The index file's reader byte keeps out every writer of the table: the BLOB file's writer
  // region is only ever taken with, and after, the index file's (TakeWriterRegions). A reader
  // byte on the BLOB file would keep out no one more, and cost a lock call each way on every
  // read.
  blobToken = 0;
  if (!FIndexFile->ReadLock(indexToken)) RaiseError(QUENTO_LOCKTIMEOUT);
}

bool TDataTable::ReleaseReaders(std::uint16_t& indexToken, std::uint16_t& blobToken) {
  if (blobToken != 0) {
    if (!FBlobFile->ReadUnlock(blobToken)) return false;
    blobToken = 0;
  }
  if (indexToken != 0) {
    if (!FIndexFile->ReadUnlock(indexToken)) return false;
    indexToken = 0;
  }
  return true;
}

bool TDataTable::ReadLock() {
  if (FStatementLocked || FReadLocked || FWriteLocked || FSemaphoreHeld || FExclusive ||
      FReadOnlyMedia) {
    return false;
  }
  TakeReaders(FReadIndexToken, FReadBlobToken);
  FReadLocked = true;
  return CheckForChanges();
}

void TDataTable::ReadUnlock() {
  if (!FReadLocked) return;
  if (!ReleaseReaders(FReadIndexToken, FReadBlobToken)) RaiseError(QUENTO_UNLOCKFAILED);
  FReadLocked = false;
}

bool TDataTable::LockForTransaction() {
  if (FStatementLocked || FReadLocked || FWriteLocked || FSemaphoreHeld || FExclusive ||
      FReadOnlyMedia) {
    return false;
  }
  TakeReaders(FStatementIndexToken, FStatementBlobToken);
  FStatementLocked = true;
  return CheckForChanges();
}

void TDataTable::UnlockForTransaction() {
  if (!FStatementLocked) return;
  if (!ReleaseReaders(FStatementIndexToken, FStatementBlobToken)) {
    RaiseError(QUENTO_UNLOCKFAILED);
  }
  FStatementLocked = false;
}

void TDataTable::TakeWriterRegions() {
  if (!FIndexFile->WriteLock()) RaiseError(QUENTO_LOCKTIMEOUT);
  const bool blob = UsesBlobFile();
  if (blob && !FBlobFile->WriteLock()) {
    FIndexFile->WriteUnlock();
    RaiseError(QUENTO_LOCKTIMEOUT);
  }
  FWriterRegions = true;
  FBlobWriterRegion = blob;
}

bool TDataTable::TryWriterRegions() {
  if (!FIndexFile->LockRegion(true, kWriterLockOffset, kWriterLockLength)) return false;
  const bool blob = UsesBlobFile();
  if (blob && !FBlobFile->LockRegion(true, kWriterLockOffset, kWriterLockLength)) {
    // A region that cannot be given back goes with the file's close.
    FIndexFile->WriteUnlock();
    return false;
  }
  FWriterRegions = true;
  FBlobWriterRegion = blob;
  return true;
}

bool TDataTable::ReleaseWriterRegions() {
  bool released = true;
  if (FBlobWriterRegion && !FBlobFile->WriteUnlock()) released = false;
  if (FWriterRegions && !FIndexFile->WriteUnlock()) released = false;
  FWriterRegions = false;
  FBlobWriterRegion = false;
  return released;
}

bool TDataTable::WriteLock() {
  if (FWriteLocked || FExclusive || FReadOnlyMedia) return false;
  if (FInTransaction && FSemaphoreHeld) {
    // Nothing reaches the files before the commit, which takes the writer regions: readers of
    // other processes go on reading the state before the transaction.
    FWriteLocked = true;
    return false;
  }
  // What this attempt took is given back before it raises.
  const bool takeSemaphore = !FSemaphoreHeld;
  if (takeSemaphore && !FDataFile->LockSemaphore()) RaiseError(QUENTO_LOCKTIMEOUT);
  TUndoOnFailure semaphore([this, takeSemaphore] {
    if (takeSemaphore) FDataFile->UnlockSemaphore();
  });
  TakeWriterRegions();
  TUndoOnFailure regions([this] {
    FWriteLocked = false;
    ReleaseWriterRegions();
  });
  FWriteLocked = true;
  if (!takeSemaphore) return false;
  FWriteUncaught = std::uncaught_exceptions();
  FWriteHandling = std::current_exception();
  const bool changed = CheckForChanges();
  BeginJournal();
  return changed;
}

void TDataTable::WriteUnlock() {
  if (!FWriteLocked) return;
  // Changes written out early keep the writer regions until the transaction ends.
  if (FWrittenOut && FInTransaction) return;
  std::exception_ptr failure;
  if (!FSemaphoreHeld) {
    // The write outside a transaction is whole once its journal goes. An unlock reached by a
    // failure (in a handler of an exception raised since the lock, or while one unwinds) puts
    // back what the write changed instead: the journal's before-images on the disk, and the
    // caches, which may hold the rest of the change, dropped.
    const std::exception_ptr handling = std::current_exception();
    const bool failed = std::uncaught_exceptions() > FWriteUncaught ||
                        (handling != nullptr && handling != FWriteHandling);
    FWriteHandling = nullptr;
    try {
      if (failed) {
        UndoJournal();
      } else {
        FinishJournal();
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failed) {
      try {
        DropBuffers(true, !FJournalLeft);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    EndJournal();
  }
  bool released = ReleaseWriterRegions();
  if (!FSemaphoreHeld && !FDataFile->UnlockSemaphore()) released = false;
  FWriteLocked = false;
  if (failure) std::rethrow_exception(failure);
  if (!released) RaiseError(QUENTO_LOCKTIMEOUT);
}

// ---- Transactions ----

bool TDataTable::TakeSemaphoreAmong(const std::vector<TDataTable*>& held) {
  // A transaction that waits while it holds semaphores says so on each table it holds, with its
  // age (a lock byte of its data file at kWaitingAgeOffset + age): whoever waits for one of
  // them learns that the holder is stuck too, and whether it is older. Every transaction of a
  // cycle of waits holds and waits, and the youngest of them waits for an older one: that one
  // gives way (10249). A holder that does not wait (a plain writer, a transaction at work), or
  // a younger one, is waited for however long it takes; so is anyone by a transaction that
  // holds nothing yet, as no one can wait for it. The oldest waiting transaction thus never
  // gives way, and one that gave way keeps its age when it runs again.
  const std::uint64_t age = FDirectory.TransactionAge();
  FGaveWay = false;
  std::vector<TDataTable*> marked;
  const auto unmark = [&] {
    // A mark that cannot be given back goes with the file's close; it only makes a younger
    // waiter give way sooner.
    for (TDataTable* table : marked) {
      table->FDataFile->LockRegion(false, kWaitingAgeOffset + age, 1);
    }
    marked.clear();
  };
  const auto olderHolderWaits = [this, age] {
    return !FDataFile->RegionFree(kWaitingAgeOffset, age);
  };
  const std::int32_t tries = std::max(GetSemaphoreTries(), 1);
  // Waiters take the semaphore oldest first (the queue's place goes when this returns).
  TSemaphoreQueue queue(*FDataFile, age);
  for (std::int32_t attempt = 1;; ++attempt) {
    if (queue.TryTake()) {
      unmark();
      return true;
    }
    for (TDataTable* table : held) {
      if (table != this && table->FSemaphoreHeld && !table->FExclusive &&
          std::find(marked.begin(), marked.end(), table) == marked.end() &&
          table->FDataFile->LockRegion(true, kWaitingAgeOffset + age, 1)) {
        marked.push_back(table);
      }
    }
    FGaveWay = !marked.empty() && olderHolderWaits();
    if (FGaveWay || attempt >= tries) {
      unmark();
      return false;
    }
    WaitForLock(kTransactionSemaphoreWait);
  }
}

void TDataTable::TakeTransactionLock(const std::vector<TDataTable*>& held) {
  if (FSemaphoreHeld || FReadOnlyMedia) return;
  if (FExclusive) {
    FSemaphoreHeld = true;
    return;
  }
  if (!TakeSemaphoreAmong(held)) RaiseError(QUENTO_LOCKTIMEOUT);
  FSemaphoreHeld = true;
  TUndoOnFailure release([this] {
    FSemaphoreHeld = false;
    FDataFile->UnlockSemaphore();
  });
  CheckForChanges();
  BeginJournal();
}

void TDataTable::ReleaseTransactionLock() {
  if (!FSemaphoreHeld) return;
  EndJournal();
  const bool unlocked = FExclusive || FDataFile->UnlockSemaphore();
  FSemaphoreHeld = false;
  const bool released = FExclusive || ReleaseHeldLocks(*FDataFile, true);
  const bool cut = FExclusive || CutBackLockBlocks(*FDataFile);
  if (!unlocked) RaiseError(QUENTO_LOCKTIMEOUT);
  if (!released || !cut) RaiseError(QUENTO_UNLOCKFAILED);
}

void TDataTable::StartTransaction(const std::vector<TDataTable*>& held) {
  FGaveWay = false;
  if (FReadOnly || FInTransaction) return;
  if (FExclusive) FlushBuffers({});
  FIndexFile->WriteDirtyPages();
  TakeTransactionLock(held);
  FInTransaction = true;
}

void TDataTable::Rollback() {
  if (FReadOnly || !FInTransaction) return;
  FInTransaction = false;
  FWrittenOut = false;
  TCleanup steps;
  // A commit that failed part way is put back before the caches are read again.
  steps.Run([&] { UndoJournal(); });
  steps.Run([&] {
    DropBuffers(true, true);
    FIndexFile->DropCachedPages();
  });
  steps.Run([&] { WriteUnlock(); });
  steps.Run([&] { ReleaseTransactionLock(); });
  steps.Finish();
}

void TDataTable::WriteLockForCommit() {
  if (!FInTransaction || FExclusive || FReadOnlyMedia || FWriterRegions) return;
  TakeWriterRegions();
  FWriteLocked = true;
}

void TDataTable::CommitChanges(bool trim, bool flushOS) {
  if (!FInTransaction) return;
  // Written as outside a transaction, which the table stays in.
  FInTransaction = false;
  TOnExit back([this] { FInTransaction = true; });
  FlushBuffers({.Trim = trim, .FlushOS = flushOS});
}

void TDataTable::CheckpointChanges() {
  if (!FInTransaction) return;
  {
    FInTransaction = false;
    TOnExit back([this] { FInTransaction = true; });
    FJournal.SetDurable(true);
    SaveBeforeImages(false, false, false, true);
    WriteBack({}, true, false);
  }
  FJournal.Checkpoint();
  // As after changes written out early: other processes' readers wait for the statement's end.
  FWrittenOut = true;
  if (!ReleaseHeldLocks(*FDataFile, true)) RaiseError(QUENTO_UNLOCKFAILED);
}

void TDataTable::EndTransaction(bool end) {
  if (FReadOnly || !FInTransaction) return;
  FWrittenOut = false;
  TCleanup steps;
  steps.Run([&] { FinishJournal(); });
  if (end) {
    steps.Run([&] { WriteUnlock(); });
    steps.Run([&] { ReleaseTransactionLock(); });
    FInTransaction = false;
  } else {
    // An intermediate commit: the deferred record locks and the write lock go, the semaphore
    // stays with the transaction.
    steps.Run([&] {
      if (!ReleaseHeldLocks(*FDataFile, true)) RaiseError(QUENTO_UNLOCKFAILED);
    });
    steps.Run([&] { WriteUnlock(); });
  }
  steps.Finish();
}

}  // namespace engine
