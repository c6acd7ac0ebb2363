// The rollback journal of a table: the side file "<table>.JNL" that makes a commit all or
// nothing across a kill of the process (and, for a flushed commit, a power loss).
//
// While a process holds a table's semaphore for writing, the journal is the write hook of the
// table's data, index and BLOB files. Before the first write of a commit reaches any of them,
// the journal file is created with the three files' sizes; before a write or a cut reaches
// bytes that existed when it was created, the 4 KiB pages it touches are copied to the journal
// once each (their before-images). A flushed commit syncs the journal before any byte is written
// in place: once, when it gathered its before-images ahead of its writes (Save). Right after the
// journal is written, the data file's change counter is moved on disk, so that every other
// opener's next lock sees a change and looks for the journal. The commit ends by overwriting the
// journal's magic (the commit point of one table; a flushed commit syncs it): the file stays,
// void, and the next commit writes its journal over it, so no commit but the table's first makes
// a folder entry (or syncs the folder for one). A journal is in force while its file begins with
// the magic.
//
// A journal found in force by an opener that holds the semaphore belongs to a writer that died:
// its before-images go back, each file is cut to its old size, and the journal is made void. A
// journal whose header or last record is incomplete was cut short before that part was written
// in place. Each journal has a salt of its own in its header, and every record's CRC starts from
// it: the records an earlier commit left past the end of this one's never pass for its own.
//
// A statement that commits every few rows outside a transaction, flushed, keeps one journal
// from its start to its end: each of its commits but the last is a checkpoint (Checkpoint),
// which writes the changes in place under the journal, syncs no table file and leaves the
// journal in force. A kill or a power cut before the statement's end puts the table back where
// the statement began: the first record of a page holds its bytes from the journal's start, and
// a recovery applies that one. A failure before the end goes back to the last checkpoint
// instead (UndoToCheckpoint), whose commit then ends as any other: after a checkpoint each page
// is saved again before it is overwritten, with the bytes the checkpoint left, and only those
// saved for the first time (bytes from the journal's start) must reach the disk before the
// write they precede.
//
// A transaction over several tables first creates a master journal in the folder
// ("~commit-<pid>-<n>.MJL") listing the tables' journals; each table journal names it. Deleting
// the master is the commit point: a table journal whose master is gone belongs to a whole commit
// and is dropped without being applied, one whose master exists is rolled back. A flushed
// commit syncs the folder after the deletion, before any table journal is made void: a master
// that a power cut brought back would roll back the tables whose journals were still in force
// and leave those already void committed.
//
// Layout (little-endian): "QJNL" (zeros once void), version u32 = 2, salt u32, then per file (data,
// index, BLOB) its old size i64 (-1: not journaled) and its name (u16 length, bytes; a name in the
// journal's folder), then the master's name (u16 length, bytes; empty without one), then a CRC-32
// of the header. Each record: file u8, offset u64, length u32, CRC-32 (from the salt) of those and
// the bytes, the bytes (a version 1 journal, from before the salt, is read with a salt of 0); a
// page may have several records (checkpoints), the first one counts. File
// 255 is a master record: its bytes name the master of a journal created before its
// transaction's commit made the master (its offset is 0); a recovery reads the records through
// once for it before it decides.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/AbstractFile.h"
#include "engine/base/OsLayer.h"

namespace engine {

class TTableJournal final : public TWriteHook {
 public:
  static constexpr std::size_t kFiles = 3;  // data, index, BLOB
  static constexpr std::uint32_t kPageSize = 4096;

  TTableJournal() = default;
  ~TTableJournal();
  TTableJournal(const TTableJournal&) = delete;
  TTableJournal& operator=(const TTableJournal&) = delete;

  // The journal's name for the data file DataFileName ("x/T.DAT" gives "x/T.JNL").
  static std::string PathFor(std::string_view dataFileName);

  // Starts watching Files (data, index, BLOB; null where absent; borrowed until End) for a
  // commit whose journal is Path. Nothing is written until the first write.
  void Begin(std::string path, const std::array<TAbstractFile*, kFiles>& files);
  // Stops watching; the journal file must be gone (Commit or Undo) before.
  void End();
  bool Watching() const { return FWatching; }
  // The journal file exists: something was written since Begin or the last Commit.
  bool Written() const { return FFd != kInvalidOSHandle; }
  bool Durable() const { return FDurable; }
  // The master journal (a name in the same folder) the next journal file names; empty: none.
  // A journal file written already (changes written out before the commit) gets a master
  // record naming it, synced when Durable.
  void SetMaster(std::string name, bool durable = false);
  // Flushed commits sync the journal before writing in place and at the commit point, and the
  // folder once for a journal file new to this table.
  void SetDurable(bool durable) { FDurable = durable; }
  // The data file's counter was moved at the journal's start and its header not written since:
  // the owner writes the header before the commit ends, so its own counter is the one on disk.
  bool NeedsDataHeader() const { return FBumped && !FHeaderRewritten; }
  // The commit is whole: the journal is made void (the watching goes on). Raises 9218 when the
  // void cannot be written and the journal names no master: the journal stays in force and
  // open, for Undo.
  void Commit();
  // Puts the before-images back and makes the journal void (a commit that failed part way).
  // False when the files could not be restored (the journal stays for the next opener).
  bool Undo();

  void BeforeWrite(TAbstractFile& file, std::uint64_t offset, std::uint32_t count) override;
  // Copies the before-images of [Offset, Offset + Count) of File (one of the watched files) to
  // the journal ahead of the writes that will overwrite them, without syncing: a flushed commit
  // gathers what it will write in place first, so that one sync (at its first write in place,
  // or Sync) covers them all.
  void Save(TAbstractFile& file, std::uint64_t offset, std::uint64_t count);
  // A flushed commit's journal goes to the disk with what a recovery needs of it.
  void Sync();

  // Marks a commit of a statement that commits as it goes (see above): what was written in
  // place so far stays under the journal, and what is written next is saved from the files as
  // they are now. Raises 9217 when a file's size cannot be read.
  void Checkpoint();
  bool Checkpointed() const { return FCheckpointEnd != 0; }
  // Before the writes of a checkpoint whose before-images must be synced: for each file that
  // needed pages saved for the first time, saves more of its pages ahead of them (the first
  // ones not saved since the journal's start: at least 64, twice what the file needed, twice
  // what it saved ahead last time, at most 4096), so that the statement's next checkpoints
  // seldom need a sync of their own. Nothing when no sync is needed.
  void SaveAhead();
  // Puts back what was written since the last checkpoint and cuts each file to its size then;
  // the journal stays in force (its owner syncs the files and ends the commit with Commit).
  // False when the files could not be restored.
  bool UndoToCheckpoint();

  // Whether a journal in force exists at Path. Raises 9217 when a file there cannot be read.
  static bool Exists(const std::string& path);
  // Deletes the journal file at Path, which holds no journal in force (the table's files are
  // deleted or renamed).
  static void Discard(const std::string& path);
  // Applies (or drops, when its master is gone) the journal in force at Path and makes it void;
  // the caller holds the table's semaphore. True when before-images were put back. Raises 9218
  // when a file cannot be restored.
  static bool Recover(const std::string& path);

  // The master journal of a transaction over several tables, listing the table journals
  // Children (paths in one folder), created in their folder: its path. Durable syncs it and
  // the folder. A master whose creation fails goes; one that the disk keeps from being deleted
  // then, which no journal names yet, is left (LeaveMaster).
  static std::string CreateMaster(const std::vector<std::string>& children, bool durable);
  // Lists the master at Path, which decides nothing any more (no journal in force names it)
  // but which the disk kept from being deleted, for DropLeftMasters.
  static void LeaveMaster(const std::string& path);
  // Deletes the masters listed (above); those the disk still keeps stay listed. Called at the
  // next master's creation and at the process's next look at a table or a folder
  // (FileChange.h); cheap while there are none.
  static void DropLeftMasters();
  // Deletes the master at Path (the commit point; nothing for an empty path). Durable syncs the
  // folder, so that no power cut brings the master back.
  static void DeleteMaster(const std::string& path, bool durable = false);
  // The name within its folder of a path.
  static std::string NameOf(const std::string& path);

 private:
  // The watched files' sizes and names, as the journal header gives them: taken when the
  // watching starts and after each commit or undo, outside every file's section.
  void TakeSizes();
  // Opens the journal file (made when there is none) and draws the salt.
  void Open();
  void Create();
  void AppendPages(std::size_t slot, std::uint64_t from, std::uint64_t to,
                   std::vector<std::uint8_t>& out);
  void WriteOut(const std::vector<std::uint8_t>& bytes);
  void Reset();

  std::string FPath;
  std::string FMaster;
  std::array<TAbstractFile*, kFiles> FFiles{};
  std::array<std::int64_t, kFiles> FSizes{};
  std::array<std::string, kFiles> FNames;
  // The sizes at the last checkpoint (FSizes without one): the bytes below them are saved
  // before they are overwritten, once per checkpoint (FSaved, by page); FFirstSaved marks the
  // pages below FSizes saved since the journal's start.
  std::array<std::int64_t, kFiles> FLimits{};
  std::array<std::vector<bool>, kFiles> FSaved;
  std::array<std::vector<bool>, kFiles> FFirstSaved;
  // Where the records written since the last checkpoint begin (0: no checkpoint).
  std::uint64_t FCheckpointEnd = 0;
  // Pages saved since the last checkpoint that were saved before (or lie past the journal's
  // start sizes): only UndoToCheckpoint needs them, and they are kept here, up to a limit,
  // rather than written to the journal and synced with it.
  struct THeldImage {
    std::size_t Slot;
    std::uint64_t Offset;
    std::vector<std::uint8_t> Bytes;
  };
  std::vector<THeldImage> FHeldImages;
  std::size_t FHeldBytes = 0;
  // Per file: the pages saved for the first time since the last sync, the pages SaveAhead
  // saved last time, and where it goes on.
  std::array<std::size_t, kFiles> FFirstUnsyncedPages{};
  std::array<std::size_t, kFiles> FAheadPages{};
  std::array<std::size_t, kFiles> FAheadFrom{};
  std::vector<std::uint8_t> FScratch;
  OSHandle FFd = kInvalidOSHandle;
  // Where the next record goes; the length of the file when opened.
  std::uint64_t FEnd = 0;
  std::uint64_t FFileBytes = 0;
  std::uint32_t FSalt = 0;
  // The open journal file (device, inode), and the one whose folder entry was synced.
  OSFileId FFileId;
  OSFileId FSyncedFileId;
  bool FWatching = false;
  bool FDurable = false;
  bool FBumped = false;
  bool FHeaderRewritten = false;
  // What a recovery needs (the header, a page's first record, a master record) was written
  // since the last sync.
  bool FUnsynced = false;
  bool FFolderSynced = false;
  // The journal file names a master (in its header or a master record).
  bool FNamesMaster = false;
};

}  // namespace engine
