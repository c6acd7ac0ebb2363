// Table restructuring: TDataCursor::RestructureTable changes a table to a new definition by the
// cheapest of three paths.
//
//   no structural change  only names, descriptions, the password, the user versions or the last
//                         AUTOINC value differ: the descriptors and header fields are written in
//                         place. No file is copied or backed up.
//   index rebuild         the records stay; an index, the primary key, the text index or its
//                         parameters differ. The index file is first copied to ".IBK"; the
//                         changed indexes are emptied and rebuilt from the records. Any error
//                         (a duplicate key of a unique index included) drops what the rebuild
//                         cached and copies ".IBK" back, so the table is as it was. On success
//                         ".IBK" stays as the backup, or is deleted with NoBackup.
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
// name "~restruct-new-<process id>-<n>", which table listings skip. A failed restructure deletes
// it; one left behind by a killed process is deleted by the next full rebuild in that folder
// (a copy whose process still runs, or whose files are in use, is left alone). The old table's
// files are touched only once the new table is complete and written, and then only renamed:
//   1. the old files go: T.DAT, then T.IDX, then T.BLB become the backups ".DBK", ".IBK",
//      ".BBK" (an older backup deleted first), or, with NoBackup or in memory, a second reserved
//      name "~restruct-old-<process id>-<n>";
//   2. the new files come: BLB, then IDX, then DAT last, each renamed to T;
//   3. with NoBackup or in memory the parked old files are deleted.
// The window is the few renames of steps 1 and 2: from the first rename to the last, T.DAT does
// not exist, so no opener ever pairs a data file with the other table's index or BLOB file; it
// finds no table. A process killed inside that window leaves the old table whole under its
// backup (or "~restruct-old-") names and the new one under "~restruct-new-" and T: renaming the
// old files back restores the table as it was. A rename that fails inside the window is undone
// before the error passes on. A process killed before step 1 (while the records are copied)
// leaves the old table untouched.
#pragma once

#include <cstdint>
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

}  // namespace engine
