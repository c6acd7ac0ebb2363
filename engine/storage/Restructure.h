// Table restructuring: TDataCursor::RestructureTable changes a table to a new definition by the
// cheapest of three paths.
//
//   no structural change  only names, descriptions, the password, the user versions or the last
//                         AUTOINC value differ: the descriptors and header fields are written in
//                         place. No file is copied or backed up.
//   index rebuild         the records stay; an index, the primary key, the text index or its
//                         parameters differ. The changed indexes are emptied and rebuilt from
//                         the records in the index file itself, the old one copied to ".IBK"
//                         first, under a swap record (below). Any error (a duplicate key of a
//                         unique index included) drops what the rebuild cached and copies
//                         ".IBK" back, so the table is as it was. On success ".IBK" stays as
//                         the backup, or is deleted with NoBackup.
//   full rebuild          the fields, locale, encryption or BLOB block size differ: a new table
//                         is built beside the old one, every record copied and converted, then
//                         the files are swapped (below).
//
// Nothing is dropped silently. A record or a value that would be lost is a data-loss case with
// a reason: 0 a record that could not be added for another reason, 1 a key violation (9729),
// 2 a failed required, minimum or maximum check (9732, 9730, 9731), 3 a field without a
// counterpart in the new definition, 4 a value that cannot be converted (or a BLOB that would
// become a plain field). Without a data-loss callback only reason 3 goes on (a field dropped on
// purpose); any other reason refuses the change with its error (10000 with the field's name for
// reason 4) and the table stays as it was. A callback decides for reasons 1 to 4; reason 0
// always stops, as the append that failed may have written part of the record. A string made
// shorter is cut to its new size without a report. Whenever the restructure stops, the error of
// the case that stopped it is raised.
//
// The full rebuild never leaves the database folder, so no step crosses file systems (the
// session's private directory is not used): the new table is created there under a reserved
// name "~restruct-new-<process id>-<n>" (<n> a number the process gives once), which table
// listings skip. A failed restructure deletes it; one left behind by a killed process is deleted
// by the next full rebuild in that folder (a copy whose process still runs, or whose files are
// in use, is left alone). The old table's files are touched only once the new table is complete
// and flushed, and then only renamed. The swap is the old table or the new one after a kill or
// a power cut at any moment of it:
//   0. the older backups ".DBK", ".IBK", ".BBK" are deleted (with a backup) and the folder is
//      synced, so that the work table's entries and those deletions are on disk; then the swap
//      record "T.SWP" is created in the folder, naming the table, the work table, the parked
//      name (or none: the backups) and which of the three files each table has; it is written,
//      flushed and the folder synced. The swap holds the record open exclusively to its end:
//      its share locks tell every other opener that a live process owns the swap;
//   1. the old files go: T.DAT, T.IDX and T.BLB become the backups, or, with NoBackup or in
//      memory, a second reserved name "~restruct-old-<process id>-<n>"; the folder is synced, so
//      that no rename of step 2 can reach the disk before one of step 1;
//   2. the new files come: BLB, then IDX, then DAT last, each renamed to T; the folder is synced;
//   3. with NoBackup or in memory the parked old files are deleted; the record is deleted.
// A process that opens the table in the middle of a live swap finds its record: it waits up to
// two seconds for the record's holder to end, then opens the table as the swap left it. A
// rename or a folder sync that fails undoes the swap (9218 for a sync), the table left as it
// was: the renames made go back, step 2's before step 1's with a sync after each, and the
// record goes once the undo is on disk; an undo that fails leaves the record, and the new
// table's files, for the next opener.
//
// The index rebuild writes the table's files in place, so it keeps the old table in copies
// until the new one is on disk, under a record of its own kind (the same "T.SWP", naming the
// table, the files copied, and the data file's header and field descriptors as they were):
//   0. the index file is copied to ".IBK" (an older one deleted first), and, when a data-loss
//      callback may let records go (a unique index or the primary key is rebuilt), the data
//      and BLOB files to ".DBK" and ".BBK" as well; the copies are flushed and the folder
//      synced, so that a record found after a crash never takes an older backup for a copy;
//      then the record is written, flushed and the folder synced, before the first write to
//      the table's files;
//   1. the indexes are rebuilt, the records let go removed, the definitions, the header and the
//      text-index parameters written; every file of the table is flushed;
//   2. the record is deleted and the folder synced (a record that came back would put the old
//      files back); then with NoBackup the copies are deleted, otherwise they stay as the
//      backups.
// An error in step 1 before the data file or the definitions change copies ".IBK" back (as
// above) and flushes it, then deletes the record (synced), then the copies. After that, or when
// the copy back fails, the record and the copies stay for the next opener, which puts the old
// files back. In memory the index file is copied back whatever changed, and no record is made.
//
// Recovery (RecoverSwap): opening a table, listing the tables of a folder, asking whether a
// table exists when its data file is missing, and starting a full rebuild settle a record that
// no live process holds (the share locks are free: its process was killed, or the machine
// stopped), before anything else. A full rebuild's: when a new file has left its work name,
// every old file had left T, so the swap is completed (every new file still under its work
// name renamed to T, the parked files deleted); otherwise it is undone (every old file missing
// from T renamed back, the work table deleted). The renames reach the disk before anything is
// deleted; the parked files of a completed swap go before the record, and that reaches the
// disk, the work table of an undone one after it (a record met again must not find part of the
// work table gone and take the swap for completed). An index rebuild's was not finished: each
// copy it names is copied back over the file the rebuild wrote and flushed, the data file's
// header and descriptors written back from the record and flushed; then the record goes (the
// folder synced), then the copies: the old table. The files keep their names throughout. A
// copy missing there was put back by an earlier recovery. An index rebuild's record is settled
// holding the table's data file exclusively, taken before the record: whoever holds such a
// record holds the table so (its rebuild, or another recovery), so a record whose table is held
// is neither settled nor waited for, and the opener is refused as for any table in use. A
// record brought back by a power cut is settled again to the same end. A record that is not
// whole was torn before its sync, so no rename had been made, nor a byte written in place: it
// is deleted alone.
//
// Every open of a table on disk, and every reuse of a parked one, looks for its record, as the
// files of an index rebuild left half written are all there: one exact look (a stat, some 2
// microseconds), as the record is made under one name only, the table's in upper case
// (SwapRecordPath), whatever case the restructure and the openers name the table in; a search
// of the folder for another case would read every entry of it (some 200 microseconds for 400
// files).
// The record is a new file beside the table's three; the files of a table keep their layout.
// In memory no record is written: a kill loses the in-memory tables anyway.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// Data-loss reasons of the restructure data-loss callback.
inline constexpr std::uint8_t dlRecordNotAdded = 0;
inline constexpr std::uint8_t dlKeyViolation = 1;
inline constexpr std::uint8_t dlValidityCheck = 2;
inline constexpr std::uint8_t dlFieldDropped = 3;
inline constexpr std::uint8_t dlValueNotConverted = 4;

// The names of a restructure's work tables start with this prefix (which no SQL identifier can
// start with); they belong to no database.
inline constexpr std::string_view kRestructurePrefix = "~restruct-";

// Whether Name (without extension) is a restructure's work table (case-insensitive).
bool IsRestructureTableName(std::string_view name);

// The extension of a restructure's swap record, "<TABLE>.SWP" beside the table's files.
inline constexpr std::string_view kSwapRecordExtension = ".SWP";

// The swap record of Table (no extension) in the database folder Folder (ending with its
// delimiter). Its name is the table's in upper case, whatever case the restructure and the
// table's files were named in: the one form in which it is made and looked for, so that an
// opener finds it by one exact look (OSFileExistsExact).
std::string SwapRecordPath(const std::string& folder, std::string_view table);

// Settles the swap or index rebuild that a killed process left for Table (no extension) of the
// database folder Folder (ending with its delimiter), when its record is there (see above);
// nothing when it is not, or when a live process still holds it after the wait (at once when
// an index rebuild's table is held). Raises when a rename, deletion, copy or folder sync of the
// recovery fails.
void RecoverSwap(const std::string& folder, std::string_view table);
// The same for every swap record of Folder; a record that cannot be settled is left to the open
// of its table.
void RecoverSwaps(const std::string& folder);

}  // namespace engine
