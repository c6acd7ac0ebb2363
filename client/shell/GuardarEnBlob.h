// An import template kept in a BLOB field: the whole memory table (definitions, indexes and
// rows) as its "3.00" stream (platform/memtable/MemTableStream.h), and back.
//
// The caller has the row that holds the field (a `Plantillas` row) in edit or insert state and
// posts it afterwards.
#pragma once

namespace platform {
class Field;
class MemTable;
}  // namespace platform

namespace client {

// Posts a pending edit of the table, then writes the table's stream into the field; a table
// without any row (none hidden by a filter or a range either) leaves the field NULL.
void GuardarEnBlob(platform::MemTable& table, platform::Field& field);

// Empties the table (its definitions stay); when the field holds a stream, loads the table from
// it (the stream's definitions replace the table's). A BLOB that is not a table stream is
// refused with the stream's error and the table stays empty.
void CargarDeBlob(platform::MemTable& table, const platform::Field& field);

}  // namespace client
