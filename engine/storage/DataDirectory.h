// Database directories: one opened database of one session, a folder on disk or, for the
// database named "Memory", the in-memory file registry. A directory keeps the shared open
// tables of its database (one TDataTable per table name and in-memory flag), creates, opens,
// closes, renames and deletes tables, finds unused table names, and runs the database's
// transactions over all its tables.
//
// A table named T lives in Path + T with ".DAT", ".IDX" and ".BLB" (".DAT" in the name is
// replaced); in the in-memory registry for in-memory tables. Names are compared trimmed and
// without regard to case.
//
// Transactions cover every table in the list when they start and every table opened while they
// are open; they do not nest. Each table holds its data file's header semaphore from the start
// to the end, so no other process writes to it meanwhile (readers still read the state before
// the transaction), and keeps its changes in memory until a commit writes them. An intermediate
// commit (end clear) writes the changes and releases write and record locks but keeps the
// directory and its tables in the transaction until the final commit or a rollback. A commit
// writes table by table: it is not atomic across tables.
//
// Closed tables kept open: the last close of a shared table on disk parks it (TDataTable::Park)
// instead of closing its files, and the next open of that table in this directory takes it
// back (Reuse) when its files are unchanged, with its headers and caches; a statement run
// again then opens nothing and reads from the caches. A parked table holds no lock and refuses
// no one: other processes see a closed table, and this process's other openers, renames and
// deletes of its files close it (TFileList). The directory keeps at most kParkedTables, the
// latest closed first, and closes a parked table of a name before it creates, renames or
// deletes that table or opens it exclusively; freeing the directory closes them all.
//
// In a remote session the operations with a remote branch send their request through the
// session's remote client (engine/remote) with the directory's Handle. Results that are not
// raised are 0 or a negated engine error code. The directory has no lock of its own: the session
// component serialises calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/storage/DataTable.h"

namespace engine {

class TDataSession;

// How a table is opened (TDataDirectory::OpenTable).
struct TTableOpen {
  bool Exclusive = false;
  // An exclusive open that may join a table this directory has open already.
  bool ShareExclusive = false;
  bool InMemory = false;
  bool Temporary = false;
  // The cursor is counted (TDataTable::IncCursorCount) when these two are equal.
  bool QueryResult = false;
  bool QuerySource = false;
  // For TDataCursor::RepairIndexes, which throws every index page away: the index file's page
  // numbers are taken as they stand, unchecked; its definitions are checked as at every open.
  bool Repair = false;
};

class TDataDirectory {
 public:
  // A directory of Session (its owner, which outlives it) with its name and path (ending with
  // "/", or empty); reference count 0.
  TDataDirectory(TDataSession& session, std::string_view databaseName, std::string_view path);
  // Rolls back an open transaction and frees every table (errors cannot pass a destructor).
  ~TDataDirectory();
  TDataDirectory(const TDataDirectory&) = delete;
  TDataDirectory& operator=(const TDataDirectory&) = delete;

  TDataSession& Session() const { return FSession; }
  const std::string& DatabaseName() const { return FDatabaseName; }
  const std::string& Path() const { return FPath; }
  // The directory is the in-memory database ("Memory", any case).
  bool IsMemory() const { return FIsMemory; }
  // The server's handle of the directory (remote sessions).
  std::uint32_t Handle = 0;

  // How many closed tables the directory keeps parked.
  static constexpr std::size_t kParkedTables = 4;
  // The parked tables, the latest closed first.
  const std::vector<std::unique_ptr<TDataTable>>& ParkedTables() const { return FParked; }
  // Closes every parked table.
  void CloseParkedTables();

  std::int32_t RefCount() const { return FRefCount; }
  void AddRef() { ++FRefCount; }
  // One reference less, not below 0.
  void Release() {
    if (FRefCount > 0) --FRefCount;
  }
  bool InTransaction() const { return FInTransaction; }
  // The transaction's age: its start time in milliseconds with a mark of the process and of
  // the start in the low 12 bits (NewWaitAge, SemaphoreQueue.h). A transaction whose
  // semaphore wait gave way (10249) leaves its age to the next one the directory starts, so
  // that a caller that runs it again keeps its turn: it grows older, never younger.
  std::uint64_t TransactionAge() const { return FTransactionAge; }
  // The database item of error messages: DatabaseName for a remote or tracking session, else
  // Path.
  std::string GetDisplayName() const;
  // Whether the session works through a remote server.
  bool IsRemote() const;

  // The shared tables, open or kept by a transaction; owned by the directory.
  const std::vector<std::unique_ptr<TDataTable>>& Tables() const { return FTables; }
  // The table object of that name and in-memory flag, or null.
  TDataTable* FindTable(std::string_view name, bool inMemory) const;

  // Empties List and fills it with the table names (without extension): the ".DAT" files of
  // the in-memory registry for the in-memory directory, else of the folder, without the work
  // tables of a restructure (Restructure.h). False when the folder cannot be listed.
  bool GetTableNames(std::vector<std::string>& list);
  // Creates a new table's files and leaves the table open, exclusively, for its creator: 0, or
  // -11013 when a table of that name is open or in a transaction. Creation errors are raised.
  std::int32_t CreateTable(std::string_view name, bool inMemory, bool temporary,
                           const TTableCreateArgs& args);
  // Gives the shared table, open once more: 0, or -11013 when it is open and either side wants
  // it exclusively (unless ShareExclusive). Opening errors are raised. The cursor is counted
  // when the two query flags are equal. A table opened during a transaction joins it. A repair
  // opens the table anew (a table open already is refused: the repair's cursor is exclusive).
  std::int32_t OpenTable(std::string_view name, TDataTable*& table, const TTableOpen& open);
  // Closes one use of Table: 0, or -11010 when it is not in this directory. A table neither
  // open nor in a transaction afterwards is freed (Table dangles then).
  std::int32_t CloseTable(TDataTable* table, bool discard, bool querySource, bool queryResult);
  // 0, or -11013 when the table is open. Errors of the file layer are raised. Whole: the
  // files are renamed or deleted under a move record (TDataTable::RenameFiles, DeleteFiles).
  std::int32_t RenameTable(std::string_view name, std::string_view newName, bool inMemory,
                           bool toBackup, bool whole = false);
  std::int32_t DeleteTable(std::string_view name, bool inMemory, bool whole = false);
  // The table is open here, or its data file exists, once a change of its files that a killed
  // process left is settled (FileChange.h).
  bool TableExists(std::string_view name, bool inMemory);
  // A table name, with ".DAT", that no table of the directory uses: the first five digits of
  // the calling thread's id followed by the first free counter 0, 1, 2 ...
  std::string GetUniqueTableName(bool inMemory);

  // Starts a transaction over every table (nothing when one is open), taking their semaphores in
  // the common order. A wait that gives way to an older transaction (see
  // TDataTable::StartTransaction) gives every semaphore back and takes them again from the
  // first. When a table cannot start otherwise, every table rolls back and the error passes on.
  void StartTransaction(bool localOnly = false);
  // Writes what the transaction changed, table by table (from the last table to the first:
  // all write locks, then all writes). End set: every table leaves the transaction, also when a
  // step failed (tables whose changes were not written drop them), and tables no longer in use
  // are freed. End clear: the write and record locks are released, and the directory and its
  // tables stay in the transaction. The first failure is raised at the end.
  void Commit(bool end, bool flush, bool localOnly = false);
  // A commit of a statement that commits as it goes in a transaction of its own: with a flush
  // (Flush or the session's ForceBufferFlush) and one journaled table changed, a checkpoint of
  // that table (TDataTable::CheckpointChanges): nothing synced, the statement whole across a
  // kill or a power cut until its last commit, and a failure before that back to this point.
  // Otherwise Commit(false, Flush). A failure puts the table back to its last checkpoint.
  void Checkpoint(bool flush);
  // Drops every change of the transaction; tables no longer in use are freed.
  void Rollback(bool localOnly = false);

 private:
  std::vector<std::unique_ptr<TDataTable>>::iterator Find(const TDataTable* table);
  // Opens the tables of FRetryTables that are not open (a failed open is left out); each is
  // open once for the caller to close.
  std::vector<TDataTable*> OpenRetryTables();
  // Takes the parked table of that name out of the parked list (null when there is none).
  std::unique_ptr<TDataTable> TakeParked(std::string_view name, bool inMemory);
  // Closes the parked table of that name, if any.
  void CloseParked(std::string_view name, bool inMemory);
  // Closes the last use of Table, parking it when it may be; whether it was parked (it then
  // moved to the parked list).
  bool CloseOrPark(TDataTable* table, bool discard);
  // Frees Table when it is neither open nor in a transaction; whether it did.
  bool FreeIfIdle(TDataTable* table);
  // A table object for work on closed files: the one in the list (null when it is open), or a
  // new one in Scratch.
  TDataTable* IdleTable(std::string_view name, bool inMemory, std::unique_ptr<TDataTable>& scratch);

  TDataSession& FSession;
  std::string FDatabaseName;
  std::string FPath;
  bool FIsMemory;
  std::int32_t FRefCount = 0;
  bool FInTransaction = false;
  std::uint64_t FTransactionAge = 0;
  // The last transaction gave way: the next one keeps its age, and takes the semaphores of
  // these tables (name, in memory) at its start.
  bool FKeepAge = false;
  std::vector<std::pair<std::string, bool>> FRetryTables;
  std::vector<std::unique_ptr<TDataTable>> FTables;
  std::vector<std::unique_ptr<TDataTable>> FParked;
};

}  // namespace engine
