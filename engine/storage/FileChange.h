// Changes of a table's files that no transaction's journal covers: creating, dropping, emptying,
// renaming and backing up a table, dropping an index, repairs, the definitions written in place,
// and the restructure's rebuilds. Each one leaves the table as it was or as the operation leaves
// it, whole, after a kill or a power cut at any moment: the next open of the table (or the
// listing of its folder, or the question whether it exists, or a create of its name) finishes
// or undoes what was left, before anything else, without a person's help.
//
// Three ways, one rule (a side file written, flushed and its folder synced before the first
// change of the table's files, and gone only once the change is on disk):
//   build beside    a new table is made whole under a reserved work name in the database folder
//                   ("~restruct-new-<process id>-<n>", never listed), flushed, then swapped in
//                   under a swap record "<TABLE>.SWP" (SwapTableFiles): the full rebuild of a
//                   restructure, CreateTable (the old table, when it is replaced, goes only once
//                   the new one is in). The next opener completes the swap once a new file has
//                   arrived, and undoes it otherwise.
//   move            the table's files are renamed or deleted under a move record "<TABLE>.MOV"
//                   (MoveTableFiles) that lists the steps; the next opener carries the steps
//                   that are left to their end: DeleteTable (any subset of the deletions that
//                   reached the disk leaves the whole table or none), RenameTable (a record
//                   under each of the two names), BackupTableFiles.
//   in place        the change is written into the table's own files under the table's journal
//                   (TableJournal.h), synced before the first byte is overwritten and voided
//                   once every file is synced (TDataTable::ChangeInPlace): EmptyTable, dropping
//                   an index, RepairIndexes, a restructure that changes only names,
//                   descriptions, the password or the AUTOINC value, the index descriptors and
//                   the text-index parameters written alone, "Sys Deleted" rebuilt. The next
//                   opener puts the before-images back, as for any commit cut short. A
//                   restructure's index rebuild keeps whole copies instead (".IBK" and, when
//                   records may go, ".DBK" and ".BBK"), as those stay as the backups, under a
//                   swap record of its own kind (Restructure.h).
//
// Live changes: every change of a table's files holds the lock of the table's name
// (TableNameLock.h; both names for a rename) from its first check to its last step, taken by
// BeginTableChange, which settles first the records the names were left with. So no change
// meets another's record under way, and a record met under the lock is one a change left when
// it ended (a killed process, or a failure). Before its record, a swap or a move checks that no
// other opener holds the files it moves (11013, nothing changed); a move's steps that fail on
// a rename undo the renames made.
//
// Tables that no crash can leave to a user keep their cheap path, with no record and no sync:
// in-memory tables, temporary tables (a session's private ones, the SQL engine's results and
// work tables) and the canned results that a statement fills (KeepsFileChangesWhole).
//
// Records: "<TABLE>.SWP" (a swap or an index rebuild, the layout of Restructure.h's earlier
// versions) and "<TABLE>.MOV" (moves). Each is named by the table's name in upper case whatever
// case the files bear, so that an opener finds it with one exact look (a stat) per kind. Its
// writer holds it open exclusively to its end: an opener that meets a record so held waits up to
// two seconds for it; a record no live process holds is settled. A record that is not whole was
// torn before its sync, so nothing had changed yet: it is deleted alone. Records are new files
// beside a table's three, whose layout does not change; code that does not know a record kind
// never reads its file.
//
// Move record layout (little-endian): "QMOV", version u32 = 1, the record paths u8 count then
// each (u16 length, bytes), the steps u16 count then each: kind u8 (0 delete, 1 rename, 2
// replace), From and To (u16 length, bytes; To empty for a delete), then a CRC-32 of everything
// before it. A path without a folder is in the record's own folder. Steps are carried out in
// order and each is idempotent: a delete deletes a file that is there; a rename moves From to To
// when From is there (To must not be); a replace moves From to To when From is there, deleting
// what To held first (a backup over an older one).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/OsLayer.h"
#include "engine/storage/TableNameLock.h"

namespace engine {

class TDataDirectory;
class TDataTable;

// The names of a restructure's work tables start with this prefix (which no SQL identifier can
// start with); they belong to no database.
inline constexpr std::string_view kRestructurePrefix = "~restruct-";
// The work names of new tables (build beside) and of old files parked by a swap.
inline constexpr std::string_view kNewTablePrefix = "~restruct-new-";
inline constexpr std::string_view kOldTablePrefix = "~restruct-old-";

// Whether Name (without extension) is a restructure's work table (case-insensitive).
bool IsRestructureTableName(std::string_view name);

inline constexpr std::string_view kSwapRecordExtension = ".SWP";
inline constexpr std::string_view kMoveRecordExtension = ".MOV";

// The record with Extension of Table (no extension) in the database folder Folder (ending with
// its delimiter): the table's name in upper case, the one form in which it is made and looked
// for (OSFileExistsExact).
std::string ChangeRecordPath(const std::string& folder, std::string_view table,
                             std::string_view extension = kSwapRecordExtension);
// Whether a record of either kind lies beside Table (two exact looks).
bool TableChangeLeft(const std::string& folder, std::string_view table);

// Settles the records of Table that a change left when it ended (a killed process, or a
// failure), holding the lock of the table's name (and of the other name of a rename:
// TableNameLock.h); nothing when there are none, or when a live change still holds the name
// after the wait (at once for an index rebuild's, whose table is held, and for a thread that
// holds a name already: what it cannot take now is left to a later look). Raises when a rename,
// deletion, copy or folder sync of the recovery fails. Then deletes the work tables that failed
// changes of this process left (TWorkName).
void RecoverTableChange(const std::string& folder, std::string_view table);
// The same for every record of Folder; a record that cannot be settled is left to the open of
// its table.
void RecoverTableChanges(const std::string& folder);

// Begins a change of the files of Tables (paths: the folder and the table's name, with or
// without ".DAT"; both names of a rename): takes their names in Lock (which holds none yet) for
// the change of the table Table of Database, as the user named them, together with the other
// names that their records name (a rename left half done), all or nothing (11013 naming Table
// when another change still holds one after kNameLockWait), then settles the records those
// names were left with, so that the change checks its preconditions, and makes its own record,
// with no other change of the names under way or left half done.
void BeginTableChange(TTableNameLock& lock, const std::vector<std::string>& tables,
                      std::string_view database, std::string_view table);
// Test hook: called on the thread of a change of a table's files with Point "names" (at the end
// of BeginTableChange: its names taken, nothing checked yet) and "midway" (a swap's old files
// gone and the new ones not yet in; a move's first file moved); null: none. Set while no change
// runs.
using TTableChangePause = void (*)(std::string_view point);
void SetTableChangePause(TTableChangePause pause);

// Raises Error again with each mention of the work table Work in the table it names (a path)
// made one of Table's: a change that builds beside names the table the user asked for.
[[noreturn]] void RaiseNamingTable(const EQUENTOEngineError& error, std::string_view work,
                                   std::string_view table);

// Whether changes of the files of Table (a name of Directory) go by the ways above: a table on
// disk, not temporary, not a restructure's work table, not a statement's canned result.
bool KeepsFileChangesWhole(const TDataDirectory& directory, std::string_view table, bool inMemory,
                           bool temporary, bool queryResult);
// Runs Change, which writes the open Table's files in place, under the table's journal
// (TDataTable::ChangeInPlace) when the table is exclusive and its changes are kept whole
// (QueryResult: the cursor's flag), else as it is: also when a record of the table lies beside
// it, the record of the change that this one is a part of (an index rebuild's).
void ChangeTableInPlace(TDataTable& table, bool queryResult, const std::function<void()>& change);

// A work-table name of Prefix that no file of Directory uses and that this process has not
// given before (a record whose deletion a power cut loses names only files that no later change
// of the process makes again), held by the change that took it while the object lives: the
// cleanups below leave its files meanwhile. Files still under it when it goes are those of a
// failed change that could not delete them (a failing disk): this process deletes them at its
// next look at a table (RecoverTableChange) or the folder (RemoveStaleCopies), unless a swap
// record names them.
class TWorkName {
 public:
  TWorkName(TDataDirectory& directory, bool inMemory, std::string_view prefix);
  ~TWorkName();
  TWorkName(const TWorkName&) = delete;
  TWorkName& operator=(const TWorkName&) = delete;

  const std::string& Name() const { return FName; }

 private:
  std::string FName;
  std::string FFolder;  // empty in memory
};
// Settles the records of Directory's folder, then deletes the work tables and parked files
// ("~restruct-new-", "~restruct-old-") that a killed process, or a change of this process that
// failed, left there: not those of a process that still runs or of a change under way, not those
// a swap record names, and not files in use. Two or three reads of the folder.
void RemoveStaleCopies(TDataDirectory& directory);
// Brings the bytes of the file Path to the disk (a file written through another handle).
void FlushToDisk(const std::string& path);

// The files of a table open exclusively, held past the table's close to the swap that moves
// them away (SwapTableFiles): a second OS handle on each shares the open's locks, so that no
// opener, of this process or another, comes in between the close and the move to refuse the
// swap the work it follows (a rebuild's). Made while the table is open; a memory file, or one
// that cannot be held, is left to the swap's own look for openers.
class TFileHold {
 public:
  explicit TFileHold(TDataTable& table);
  // Lets go of what is still held.
  ~TFileHold();
  TFileHold(const TFileHold&) = delete;
  TFileHold& operator=(const TFileHold&) = delete;

  // The handle that holds the file Path, whatever name it was opened by (kInvalidOSHandle: not
  // held).
  OSHandle Of(std::string_view path) const;
  // Lets go of every file.
  void Release();

 private:
  std::vector<OSHandle> FFiles;
};

// Puts the table Work of Directory (complete and flushed) in the place of table Name, whose
// files may be missing (a new table): the old files become the backups ".DBK", ".IBK", ".BBK"
// with KeepBackup (older backups deleted first), else they are parked and deleted once the new
// files are in. The order, with its syncs: the older backups' deletions and the work table's
// entries synced; the swap record written, flushed and synced; the old files away, synced; the
// new ones in (BLB, IDX, DAT last), synced; the parked files deleted and synced; the record
// deleted. A failing rename or sync undoes the swap step by step (9218 for a sync) and raises;
// Left is set when the undo failed too and left the record and the work table for the next
// opener. In memory no record is written and nothing synced. Old files that Hold holds (when
// given) are moved through it, with no look for other openers, and let go once moved away.
void SwapTableFiles(TDataDirectory& directory, bool inMemory, const std::string& name,
                    const std::string& work, bool keepBackup, bool& left,
                    TFileHold* hold = nullptr);

// One step of a move (see the layout above).
struct TMoveStep {
  enum class TKind : std::uint8_t { Delete = 0, Rename = 1, Replace = 2 };
  TKind Kind = TKind::Delete;
  std::string From;  // paths (the files of disk tables)
  std::string To;
};
// Carries out Steps under a move record written beside each table of Tables (paths of data
// files or stems; a record in each folder they name): every record written, flushed and its
// folder synced before the first step; each folder synced after the steps, the records
// deleted and the folders synced again, so that no record outlives the change to meet files a
// later change made under the same names. A step that fails before any step was carried out
// deletes the records and raises (the table as it was); a later failure leaves the records for
// the next opener, which carries the rest out, and raises.
void MoveTableFiles(const std::vector<std::string>& tables, const std::vector<TMoveStep>& steps);

// ---- The swap record (for Restructure.cpp, whose index rebuild writes one of its own kind) ----

// What a swap record holds. A full rebuild's (kSwapFiles): the table and the two work names as
// the database folder names them (no folder), and which of the table's files (bit I: ".DAT",
// ".IDX", ".BLB") the old and the new table have. An index rebuild's (kRebuildInPlace): the
// table, which of its files have a whole copy under their backup names from before the rebuild
// (Old), and the data file's header and field descriptors as they were then (Header).
inline constexpr std::uint8_t kSwapFiles = 0;
inline constexpr std::uint8_t kRebuildInPlace = 1;
struct TSwapRecord {
  std::uint8_t Kind = kSwapFiles;
  std::string Table;
  std::string Work;
  std::string Parked;  // empty: the old files become the backups
  std::uint8_t Old = 0;
  std::uint8_t New = 0;
  std::string Header;
};

// A record of a change under way, held by its writer: created, written and flushed, and its
// folder synced unless SyncFolder is clear (the caller syncs it then), on construction (9218
// when that fails, and no record is left), so that the record is whole on disk before the
// change begins. The handle's share locks tell every other opener that a live process owns the
// change.
class TChangeLog {
 public:
  TChangeLog(std::string path, const std::string& bytes, bool syncFolder = true);
  // A record not removed stays for the next opener of the table, which settles the change.
  ~TChangeLog();
  TChangeLog(const TChangeLog&) = delete;
  TChangeLog& operator=(const TChangeLog&) = delete;

  // The change is settled: the record goes. A record that cannot be deleted (or whose deletion
  // a power cut loses) is settled again by the next opener, to the same end.
  void Remove();
  const std::string& Path() const { return FPath; }

 private:
  void Close();

  std::string FPath;
  OSHandle FHandle = kInvalidOSHandle;
};

std::string EncodeSwapRecord(const TSwapRecord& record);

}  // namespace engine
