// The "3.00" stream of an in-memory table: how an import template is kept in a BLOB. It holds
// the data fields' definitions with their display attributes, the index definitions and every
// row in the active index's order, rows hidden by a filter or outside a range included.
// Calculated and lookup fields, ranges, master links and the change log are not saved. Streams
// written by other programs are not read.
//
// Byte layout (all integers little-endian; str = u32 byte count + UTF-8 bytes):
//   magic      4 bytes "ZMT1"
//   version    str "3.00"
//   fields     u32 count (1..4096), then per field:
//                str name, str type name ("ftString" ...), i32 size, str display label,
//                str edit mask, i32 display width (0: the default), u8 required, u8 read-only,
//                str kind ("Data" or "InternalCalc"), str default expression
//   indexes    u32 count (0..1024), then per index:
//                str name, str fields ("a;b"), str description,
//                u8 descending, u8 case-insensitive, u8 not maintained, u8 unique
//   rows       u32 count, then per row: u8 status (0 unmodified, 1 modified, 2 inserted: what
//                the change log held; informative, a loaded row starts unmodified),
//                then per field u8 null flag (1: NULL) and, when not NULL, the value:
//                integers and timestamps i64, Boolean u8, float f64 bits, currency and BCD i64
//                (ten-thousandths), texts, memos, bytes and BLOBs str
//   nothing may follow.
// Every count and length is checked against the bytes left before anything is made; a stream
// that ends early, has a wrong magic or version, an unknown type or kind, a value its field
// cannot hold (a text longer than its size, an integer out of range), or bytes left over is
// refused with EDatabaseError and leaves the table as it was; rows that break a unique index of
// the stream are refused after the definitions are taken (the table is then left empty).
#pragma once

#include <string>
#include <string_view>

namespace platform {

class MemTable;

class MemTableStream {
 public:
  // The stream of the table (open, in browse state after a pending edit is posted).
  static std::string Save(MemTable& table);
  // Replaces the table's field and index definitions, persistent fields and rows with the
  // stream's; the table is left open on its first row. The change log is not touched.
  static void Load(MemTable& table, std::string_view stream);
};

}  // namespace platform
