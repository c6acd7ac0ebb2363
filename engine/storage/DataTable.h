// Shared open tables: one TDataTable per table per directory of a session, shared by all the
// session's cursors on that table. It owns the table's three files (data, index, BLOB), opens,
// creates and closes them together, notices what other processes changed, writes back at the
// right moments, keeps the table's side of a transaction, and implements the locking protocol
// between processes.
//
// Locks (byte-range locks on the shared files; exclusive tables and tables on read-only media
// take none):
//   read lock        a reader byte on the index file (the BLOB file's writer region is taken
//                    only with the index file's, so this byte keeps out the writers of both;
//                    BLOB readers take no byte of their own)
//   statement lock   the same, with tokens of its own (an SQL statement WITH LOCKS)
//   write lock       the data file's header semaphore, then the writer regions of the index and
//                    BLOB files (which wait until no reader byte is held); inside a transaction
//                    the regions are taken only to commit, as nothing is written before
//   transaction lock the header semaphore, from the start of a transaction to its end
//   record lock      one byte of the data file per record; inside a transaction a whole block
//                    of 256 record bytes is taken once when no other opener holds any of them,
//                    and the records of a held block are then locked and released in memory
//                    only (FLockBlocks); the block is given back when its last held record is
//                    released. Another opener meanwhile finds every record of the block locked,
//                    as the transaction's semaphore keeps it from writing any of them anyway. A
//                    block held in part elsewhere falls back to single-byte locks. When the
//                    transaction ends, a block whose records are not all released (a record
//                    lock kept past the end, as a pessimistic edit begun inside it) is cut back
//                    to the bytes of those records, with no moment where they are free; they
//                    are then ordinary single-byte locks. No block outlives its transaction.
// The record locks' bookkeeping (held, deferred and cursor locks, held blocks) is the base
// TTableRecordLocks (TableRecordLocks.h).
// Lock order: semaphore, index, BLOB. Every take either succeeds whole or gives back what that
// attempt took before it raises; a semaphore held by the transaction is never given back by a
// write lock, a record lock or an intermediate commit. The flags are single flags, not counts:
// a second take while held does nothing and the first release releases.
//
// Change detection: every header write raises that file's change counter; taking the read,
// write, statement or transaction lock compares the counters on disk with the ones in memory
// and drops what is cached of a file whose counter moved (CheckForChanges).
//
// Journal (TableJournal.h): from the moment this table takes the semaphore to write (a write
// lock outside a transaction, the transaction lock inside one) its journal sees every write of
// the three files, and the end of that writing (the write unlock, the end of a commit) deletes
// the journal. A journal left by a killed writer is applied by the next opener that holds the
// semaphore: at the open, or at the first lock that sees the change counters moved. A write
// outside a transaction that fails part way is put back from its journal at its unlock.
//
// Writing back (FlushBuffers) writes records, then BLOB blocks and index pages, then the BLOB
// and index headers, and the data file's descriptors and header last: a process killed while
// writing leaves a data header that covers only records on disk, and the next opener cuts any
// uncommitted tail. Inside a transaction nothing is written until the commit; headers are only
// marked changed and record unlocks wait for the end of the transaction. The exception is the
// transaction buffer: once the caches of a journaled table hold the session's
// TransactionBufferBytes, a cache that would grow writes its changed records, blocks or pages
// out instead (MayWriteOutChanges), under the writer regions, which then stay held to the end
// of the transaction; the journal keeps the old bytes, so a rollback or a kill before the
// commit still leaves the table as it was. Headers are written only by the commit.
//
// Lock waits go through LockWait (DataSession.h) and happen only between tries, with the
// table's flags matching the locks it holds. A table is used by one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/FlushOptions.h"
#include "engine/storage/BlobFile.h"
#include "engine/storage/DataFile.h"
#include "engine/storage/FieldDesc.h"
#include "engine/storage/IndexFile.h"
#include "engine/storage/TableJournal.h"
#include "engine/storage/TableRecordLocks.h"

namespace engine {

class TDataDirectory;
class TDataSession;

// What creating a table's files needs. Fields are checked and laid out (CheckFieldDescs).
// The new table has no primary key fields: its index file carries the default-primary flag.
struct TTableCreateArgs {
  std::uint16_t LanguageId = 0;
  std::uint16_t SortId = 0;
  std::uint16_t UserMajorVersion = 0;
  std::uint16_t UserMinorVersion = 0;
  bool Encrypted = false;
  std::string Password;
  std::string Description;
  std::uint32_t BlobBlockSize = 512;
  std::vector<TFieldDesc> Fields;
};

class TDataTable final : public TDataFileOwner, public TTableRecordLocks {
 public:
  // A closed table of Directory (which owns it and outlives it) named TableName, with or
  // without ".DAT".
  TDataTable(TDataDirectory& directory, std::string_view tableName);
  // Closes the files (writing an exclusive table's changes; errors cannot pass a destructor).
  ~TDataTable() override;
  TDataTable(const TDataTable&) = delete;
  TDataTable& operator=(const TDataTable&) = delete;

  TDataDirectory& Directory() const { return FDirectory; }
  TDataSession& Session() const;
  const std::string& TableName() const { return FTableName; }
  // The table's file with Extension (".DAT", ".IDX", ".BLB", ".IBK" ...): the directory's path
  // and the trimmed table name without ".DAT".
  std::string FileName(std::string_view extension) const;
  // The table's name as its files are named, without the data file's extension.
  std::string Stem() const;

  // Set while the table is closed; each stores a value that differs.
  void SetTableName(std::string_view tableName);
  void SetExclusive(bool value) { FExclusive = value; }
  void SetInMemory(bool value) { FInMemory = value; }
  void SetTemporary(bool value) { FTemporary = value; }
  // Opened for a repair of the indexes: the index file's page numbers go unchecked
  // (TIndexFile::SetPagesUnchecked).
  void SetRepairing(bool value) { FRepairing = value; }

  bool Exclusive() const { return FExclusive; }
  bool InMemory() const { return FInMemory; }
  bool Temporary() const { return FTemporary; }
  // The files are open (also while only a transaction keeps them).
  bool IsOpen() const { return FIsOpen; }
  std::uint16_t OpenCount() const { return FOpenCount; }
  std::uint16_t CursorCount() const { return FCursorCount; }
  void IncCursorCount() { ++FCursorCount; }
  void DecCursorCount() {
    if (FCursorCount > 0) --FCursorCount;
  }
  // A file could only be opened for reading: no transaction, no writing.
  bool ReadOnly() const { return FReadOnly; }
  // A file lies on read-only media: no locks of any kind (ReadOnly is set too).
  bool ReadOnlyMedia() const { return FReadOnlyMedia; }
  // The index file was missing at open and was created empty.
  bool IndexCreated() const { return FIndexCreated; }
  bool InTransaction() const { return FInTransaction; }
  bool SemaphoreHeld() const { return FSemaphoreHeld; }
  bool ReadLocked() const { return FReadLocked; }
  bool WriteLocked() const { return FWriteLocked; }
  bool StatementLocked() const { return FStatementLocked; }
  bool HasBlobFields() const { return FDataFile->GetBlobFieldCount() > 0; }
  bool IsEncrypted() const { return FDataFile->IsEncrypted(); }

  // The three files; owned by the table for its whole life.
  TDataFile& DataFile() { return *FDataFile; }
  TIndexFile& IndexFile() { return *FIndexFile; }
  TBlobFile& BlobFile() { return *FBlobFile; }

  // Raises Code with the directory and this table as context.
  [[noreturn]] void RaiseError(std::uint16_t code) const;

  // One more use; the first opens the data file, the index file (created empty when it is
  // missing: IndexCreated) and, with BLOB fields, the BLOB file, then cuts a data-file tail
  // that a killed writer left (under the header semaphore, when no other opener holds it).
  // Any failure closes the table again.
  void Open();
  // One use less; when none is left and no transaction keeps the table, the files close: an
  // exclusive table writes its changes first (a temporary one drops them when Discard is set),
  // and every lock is released.
  void Close(bool discard);
  // Whether the table's last use may close into a parked table instead (Park): a shared table
  // on disk, not temporary, on writable media, outside a transaction, holding no write lock
  // and no temporary index.
  bool Parkable() const;
  // Closes the last use as Close does, but keeps the files open for a later Reuse: every lock
  // is released and the openers are parked (TFileList::ParkOpener), so nothing stands in the
  // way of other processes or of this process's other openers, which close them. The caches and
  // the headers stay. False (and the table open as before) when it is not Parkable; when an
  // opener cannot be parked the files are closed (the table is then closed and idle).
  bool Park();
  // The parked table opened for one use again, as if it had stayed open: true when every
  // opener was still parked, the share locks could be taken again, each file is still the one
  // that was opened (no delete, rename or replace in between) and the change counters and the
  // field descriptors on disk are those in memory. Otherwise the files are closed and false
  // returned: the caller opens a new table object.
  bool Reuse();
  bool Parked() const { return FParked; }

  // Creates the files of a new table and opens it for one use (exclusive until closed when
  // Exclusive is set). Every file gets its header at once, so a table whose creator ends
  // before its first flush still opens. Any failure closes the table again.
  void CreateFiles(const TTableCreateArgs& args);
  // Deletes the data and index files and the BLOB file when it exists (the table is closed),
  // and the table's void journal. Whole: the data file must exist, the others go when they
  // exist, under a move record (FileChange.h), so that a crash leaves the whole table or none.
  void DeleteFiles(bool whole = false);
  // Renames each existing file to NewName (in the directory unless it holds a folder or the
  // table is in memory) with ".DAT", ".IDX", ".BLB", or the backup extensions ".DBK", ".IBK",
  // ".BBK" when ToBackup is set (replacing an old backup). Whole: under a move record beside
  // each name (FileChange.h), so that a crash leaves the whole table under one name; without
  // ToBackup the data file must exist and none of the new name's files (11047).
  void RenameFiles(std::string_view newName, bool toBackup, bool whole = false);
  // Empties the open files and drops every cache.
  void EmptyTable();
  // EmptyTable, then Count records (record size bytes each, their headers set) as the table's
  // records 1..Count, written with one write and counted in the index file's header.
  // BlobsWritten: the BLOB file was emptied and given the records' BLOBs already.
  void ReplaceRecords(const std::uint8_t* records, std::int32_t count, bool blobsWritten);
  // Writes everything, then copies the index file to its ".IBK" name.
  void BackupIndexFile();
  // Unless SkipCopy, fills the index file from the ".IBK" file; then deletes the backup when
  // DeleteBackup is set and it exists.
  void RestoreIndexFile(bool skipCopy, bool deleteBackup);
  // The files' header checks (the index file's unless IndexCreated; the BLOB file's with BLOB
  // fields), and with RecordCount the record count (CheckRecordCount).
  void CheckHeaders(bool recordCount = true);

  // Re-reads the headers whose change counters moved on disk and drops what was cached of
  // those files; whether anything changed. A call that re-read the headers checks the record
  // count (CheckRecordCount).
  bool CheckForChanges();
  // 8961 when the index file counts more live records than the data file has slots (or a
  // negative number): headers that contradict each other, which would show the table short.
  // Checked where both are those of one commit: with the header checks of the first open (under
  // the read lock) and whenever another process's change is read.
  void CheckRecordCount();
  // Writes the changed records, blocks and pages, then the headers (changed, or forced by
  // Data, Index, Blob), and flushes the OS buffers when anything was written and FlushOS or the
  // session's ForceBufferFlush is set; Trim shrinks the caches afterwards. Nothing when
  // ReadOnly; inside a transaction only the forced headers are marked changed.
  void FlushBuffers(const TFlushOptions& options);
  // Runs Change, which writes this exclusive table's files in place, then writes back what it
  // changed, all under the table's journal (FileChange.h): the before-images synced before the
  // first byte they keep is overwritten, every written file synced, then the journal made void
  // and synced. A failure puts back what Change wrote, drops the caches and passes on; a kill or
  // a power cut leaves a journal in force that the next opener applies. What was changed in
  // memory before is written first, outside the journal. Change runs without a journal of its
  // own for a table that is not exclusive (its writes are journaled under its write lock),
  // read-only, in a transaction, in memory or temporary.
  void ChangeInPlace(const std::function<void()>& change);
  // Drops every cached record, page and block without writing; Trim shrinks the caches, Reread
  // reads the headers again.
  void DropBuffers(bool trim, bool reread);
  // Raises the change counters in memory of the files Options names (Data, Index, Blob) and
  // marks their headers changed.
  void MarkChanged(const TFlushOptions& options);

  // Record n's lock between processes, tried 1 + LockRetryCount times LockWaitTime apart (the
  // read lock is taken first unless StrictChangeDetection, and given up during each wait; it
  // stays held for the caller afterwards). 10258 for n = 0 or when the tries run out (the read
  // lock is then not held). Returns whether headers were re-read. False at once for exclusive
  // tables, read-only media, and a record the transaction already holds (whose deferred
  // release is then cancelled).
  bool LockRecord(std::int32_t n);
  // Releases record n's lock, or defers it to the end of the transaction. 10242 for n = 0, a
  // record whose lock is not held, or a failed release (the lock stays held then).
  void UnlockRecord(std::int32_t n);
  // Adds record n to the in-process lock set that the session's cursors test
  // (TTableRecordLocks::IsCursorLocked).
  void AddCursorLock(std::int32_t n);

  // Read lock: 10249 when a reader byte cannot be had. Returns whether headers were re-read;
  // false without taking anything when the read, statement, write or transaction lock is held.
  bool ReadLock();
  // 10242 when a reader byte cannot be released (what is still held stays held).
  void ReadUnlock();
  // Write lock: 10249 when the semaphore or a writer region cannot be had. Returns whether
  // headers were re-read (false when the transaction already held the semaphore). Inside a
  // transaction it takes nothing more: its changes stay in memory until the commit, which
  // takes the writer regions (WriteLockForCommit).
  bool WriteLock();
  // 10249 when a release fails. The semaphore stays held while the transaction holds it.
  // Outside a transaction it ends the write: whole when it is reached normally; put back (from
  // the journal, with the caches dropped) when it is reached by a failure of the write: from a
  // handler of an exception raised after the lock was taken, or while one unwinds.
  void WriteUnlock();
  // The statement lock: as the read lock, with its own tokens.
  bool LockForTransaction();
  void UnlockForTransaction();

  // The table's side of a directory transaction.
  // Takes the transaction lock (the semaphore, through the lock retries; 10249 when it cannot be
  // had, and the table does not enter the transaction) after an exclusive table wrote
  // everything. Nothing when ReadOnly or already in a transaction. Held: the tables whose
  // semaphores the transaction holds already. While it holds some, its wait ends with 10249 as
  // soon as the semaphore's holder is itself waiting and is older (TDataDirectory::
  // TransactionAge), as that holder may wait for one of Held: of the transactions of a cycle
  // of waits the youngest gives way, and the oldest transaction never does.
  void StartTransaction(const std::vector<TDataTable*>& held = {});
  // The last StartTransaction failed because its wait gave way (not for lack of tries).
  bool GaveWay() const { return FGaveWay; }
  // Drops every change kept in memory, re-reads the headers and releases the write lock, the
  // transaction lock and the deferred record locks.
  void Rollback();
  // In a transaction: the write lock with the writer regions (the semaphore is already held).
  void WriteLockForCommit();
  // In a transaction: writes everything the transaction changed.
  void CommitChanges(bool trim, bool flushOS);
  // In a transaction, for a commit of a flushed statement that commits as it goes: writes what
  // the transaction changed in place under its journal, which stays in force (a checkpoint,
  // TTableJournal::Checkpoint), and releases the deferred record locks. The table files are not
  // synced and the writer regions stay held to the transaction's end. The journal must be
  // watching.
  void CheckpointChanges();
  // End set: releases the write lock, the transaction lock and the deferred record locks and
  // leaves the transaction. End clear (intermediate commit): releases the write lock and the
  // deferred record locks but keeps the semaphore and stays in the transaction.
  void EndTransaction(bool end);

  // The journal of this table's transaction names Master (the path of the transaction's master
  // journal; empty: none) when it is created.
  // A journal written before (changes written out early) is given the name then, synced when
  // Durable.
  void SetJournalMaster(const std::string& master, bool durable = false);
  // The path of the table's journal; empty when the table keeps none (exclusive, in memory,
  // read-only).
  std::string JournalPath() const;
  // Whether this table's writing is journaled now (it holds the semaphore for it).
  bool JournalWatching() const { return FJournal.Watching(); }
  // Whether a commit now would write anything: the journal was written, or a header, record,
  // index page or BLOB block is changed in memory.
  bool HasChangesToWrite() const;
  // Puts back what a failed commit wrote and drops the caches (nothing when nothing was written).
  void UndoJournal();
  // A write outside a transaction failed part way (under the write lock): what it wrote is put
  // back from the journal and the caches are read again, so that neither this process nor the
  // disk keeps part of it. Nothing for a table without a journal (exclusive, temporary, in
  // memory) or inside a transaction, whose rollback does it. Whether it put the table back.
  bool UndoFailedWrite();

  // The table's record count (the index file's).
  std::int32_t GetRecordCount() const { return FIndexFile->GetRecordCount(); }
  void IncRecordCount() { FIndexFile->IncRecordCount(); }
  void DecRecordCount() { FIndexFile->DecRecordCount(); }

  // TDataFileOwner.
  TDataSession& GetSession() override { return Session(); }
  std::string GetTableName() override { return FTableName; }
  bool IsSemaphoreHeld() override { return FSemaphoreHeld; }
  bool HasWritten() override { return FWritten; }
  void SetWritten() override { FWritten = true; }
  // The cursor's read-lock hook before a file read: takes the read lock and answers whether
  // headers were re-read (the caller then resynchronises). The cursor layer routes this
  // through its own read lock.
  bool LockBeforeRead(TDataCursor* cursor) override;
  bool IsDefaultPrimary() override { return FIndexFile->GetDefaultPrimary(); }
  void SetRecordCount(std::int32_t count) override { FIndexFile->SetRecordCount(count); }
  std::int32_t GetSemaphoreTries() override;
  void WaitForLock(std::chrono::milliseconds time) override;
  // Whether a full cache of the table may write its changes out: always outside a transaction
  // (a change in place saves the before-images of every changed page first, ChangeInPlace); in
  // a transaction when the table is journaled and its caches, grown by Growth bytes, would hold
  // the session's TransactionBufferBytes or more. The first yes in a transaction takes the
  // writer regions, held from then to the transaction's end; a reader of another opener holding
  // them makes it no (tried once, never waited for: the caches grow and ask again later).
  bool MayWriteOutChanges(std::size_t growth = 0) override;
  // Bytes the table's caches hold: records, index pages and BLOB blocks.
  std::size_t CachedBytes() const;
  // What a full cache that may write its changes out (MayWriteOutChanges) grows by, in units of
  // Unit bytes: Wanted, cut to what the caches may still add in the transaction before they
  // hold the session's TransactionBufferBytes, and at least Least. A cache asks
  // MayWriteOutChanges with that growth first, so it takes the table past its buffer by Least
  // units at most (only while the writer regions cannot be had).
  std::size_t GrowthWithinBuffer(std::size_t wanted, std::size_t least, std::size_t unit) const;
  // The transaction wrote changes out before its commit.
  bool ChangesWrittenOut() const { return FWrittenOut; }

 private:
  // Points the three handlers at the table's files with its flags.
  void PrepareFiles();
  // Opens the prepared files (Open's work once the table counts as open).
  void OpenFiles();
  // Releases the record, read, statement and write locks as the steps of a clean-up.
  template <typename Steps>
  void ReleaseLocks(Steps& steps);
  // Closes the files and releases every lock; WriteBack writes an exclusive table's changes
  // first (or drops a temporary one's when Discard). Finishes even when a step fails, then
  // raises the first failure.
  void CloseFiles(bool writeBack, bool discard);
  // Takes a reader byte on the index file (BlobToken stays 0: see the read lock above); 10249
  // when it cannot be had. ReleaseReaders gives back what the tokens hold; false when a release
  // failed.
  void TakeReaders(std::uint16_t& indexToken, std::uint16_t& blobToken);
  bool ReleaseReaders(std::uint16_t& indexToken, std::uint16_t& blobToken);
  bool UsesBlobFile() const;
  // The writer regions of the index file and, with BLOB fields, the BLOB file; 10249 after
  // giving back what it took. ReleaseWriterRegions gives back what is held; false when a
  // release failed.
  void TakeWriterRegions();
  // The same with one try and no wait; false (nothing held) when a region is taken elsewhere.
  bool TryWriterRegions();
  bool ReleaseWriterRegions();
  void TakeTransactionLock(const std::vector<TDataTable*>& held);
  // The semaphore's wait of a transaction (see StartTransaction); whether it was taken.
  bool TakeSemaphoreAmong(const std::vector<TDataTable*>& held);
  void ReleaseTransactionLock();
  // Journal steps: watching the files (BeginJournal), ending a whole commit (FinishJournal:
  // the data header written when the journal moved its counter, then the journal made void;
  // when that cannot be written, the commit is put back from the journal and raises),
  // and putting back a dead writer's journal (RecoverJournal, taking the semaphore for it
  // unless Held: with Wait through the lock retries, else with one try; whether it did).
  // InPlace: for ChangeInPlace, on an exclusive table, durable.
  void BeginJournal(bool inPlace = false);
  // A flushed commit copies the before-images of everything its flush will write in place to
  // the journal first, and syncs the journal once (not once per write that meets old bytes).
  // Ahead: a checkpoint's, which saves more ahead of the statement's next ones
  // (TTableJournal::SaveAhead).
  void SaveBeforeImages(bool forceData, bool forceIndex, bool forceBlob, bool ahead = false);
  void FinishJournal();
  void EndJournal() { FJournal.End(); }
  // FlushBuffers outside a transaction: Durable makes the journal durable (before-images
  // gathered first, synced before bytes are written in place), Sync syncs every written file
  // before the headers' writing ends.
  void WriteBack(const TFlushOptions& options, bool durable, bool sync);
  // Syncs each of the table's files written since its last sync.
  void SyncWrittenFiles();
  bool RecoverJournal(bool held, bool wait);

  TDataDirectory& FDirectory;
  std::string FTableName;
  std::uint16_t FOpenCount = 0;
  std::uint16_t FCursorCount = 0;
  bool FIsOpen = false;
  bool FParked = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FReadOnlyMedia = false;
  bool FInMemory = false;
  bool FTemporary = false;
  bool FRepairing = false;
  bool FIndexCreated = false;
  bool FWritten = false;
  bool FInTransaction = false;
  bool FSemaphoreHeld = false;
  bool FGaveWay = false;
  bool FReadLocked = false;
  bool FStatementLocked = false;
  bool FWriteLocked = false;
  bool FWriterRegions = false;     // the index file's writer region is held
  bool FBlobWriterRegion = false;  // and the BLOB file's
  // Changes of the transaction were written out before its commit (MayWriteOutChanges): the
  // write lock and its writer regions stay held until the transaction ends or commits, as
  // other openers must not read a state that is neither the old one nor the committed one.
  bool FWrittenOut = false;
  // The record cache is trimmed at the end of the change that wrote out (not inside a cache).
  bool FTrimAfterWriteOut = false;

  std::uint16_t FReadIndexToken = 0;
  std::uint16_t FReadBlobToken = 0;
  std::uint16_t FStatementIndexToken = 0;
  std::uint16_t FStatementBlobToken = 0;
  std::unique_ptr<TDataFile> FDataFile;
  std::unique_ptr<TIndexFile> FIndexFile;
  std::unique_ptr<TBlobFile> FBlobFile;
  TTableJournal FJournal;
  // A journal a failed write could not put back: the next lock applies it.
  bool FJournalLeft = false;
  // The exceptions under way when the write lock was taken outside a transaction: an unlock
  // that finds more (a failure of the write) puts the write back.
  int FWriteUncaught = 0;
  std::exception_ptr FWriteHandling;
};

}  // namespace engine
