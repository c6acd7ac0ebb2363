// Table restructuring: TDataCursor::RestructureTable changes a table to a new definition by the
// cheapest of three paths.
//
//   no structural change  only names, descriptions, the password, the user versions or the last
//                         AUTOINC value differ: the descriptors and header fields are written in
//                         place, under the table's journal (FileChange.h), so that a crash
//                         leaves all of them or none. No file is copied or backed up.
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
// work name (FileChange.h), which table listings skip. A failed restructure deletes it; one left
// behind by a killed process is deleted by the next full rebuild in that folder (a copy whose
// process still runs, or whose files are in use, is left alone). The old table's files are
// touched only once the new table is complete and flushed, and then only renamed, by the swap of
// SwapTableFiles: after a kill or a power cut at any moment of it the next opener finds the old
// table or the new one.
//
// The index rebuild writes the table's files in place, so it keeps the old table in copies
// until the new one is on disk, under a swap record of its own kind (the same "<TABLE>.SWP",
// naming the table, the files copied, and the data file's header and field descriptors as they
// were):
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
// the copy back fails, the record and the copies stay for the next opener, which puts them
// back: each copy copied back over the file the rebuild wrote and flushed, the data file's
// header and descriptors written back from the record and flushed, then the record deleted (the
// folder synced), then the copies. The files keep their names throughout. Such a record is
// settled holding the table's data file exclusively, taken before the record: whoever holds
// such a record holds the table so (its rebuild, or another recovery), so a record whose table
// is held is neither settled nor waited for, and the opener is refused as for any table in
// use. In memory the index file is copied back whatever changed, and no record is made.
#pragma once

#include <cstdint>

#include "engine/storage/FileChange.h"

namespace engine {

// Data-loss reasons of the restructure data-loss callback.
inline constexpr std::uint8_t dlRecordNotAdded = 0;
inline constexpr std::uint8_t dlKeyViolation = 1;
inline constexpr std::uint8_t dlValidityCheck = 2;
inline constexpr std::uint8_t dlFieldDropped = 3;
inline constexpr std::uint8_t dlValueNotConverted = 4;

}  // namespace engine
