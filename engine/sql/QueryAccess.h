// How the SQL executor lets the expression layer reach its tables: column resolvers that bind
// names to the fields of a query's source tables, and value readers that read those fields for
// the current joined row (or for a record of a cursor), answer LASTAUTOINC() and IN (SELECT ...).
//
// A column node bound here carries its TSourceTable in SourceTable and the table's field number in
// FieldNo; the value is read from that table's RecordBuffer, which the row loop fills. A table
// standing on the NULL row of an outer join (EndOfTable) has a zeroed buffer, so its fields read
// NULL; an auto-increment field, which has no NULL indicator, is made NULL explicitly.
//
// BLOB values are read whole through ReadSourceBlob: the stored chain, or the open buffer that
// a record's field names (an UPDATE reads what its earlier SET items wrote). They are written
// through StoreBlobValue, which opens the field's BLOB for writing in an auto-free buffer and
// replaces its contents; the buffer reaches the BLOB file when the record is written
// (AppendRecord, ModifyRecord), which frees it. A memo value is zero-terminated text: its
// terminator is never stored.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/expr/ExpHost.h"

namespace engine {

class TDataCursor;
class TDataQuery;
class TExpToken;
struct TFieldDesc;

// Binds names to the source tables of Query; sub-selects to their first result column; the
// tables of LASTAUTOINC() and IDENT_CURRENT() to Query's AutoIncTables.
class TSourceColumnResolver : public TColumnResolver {
 public:
  explicit TSourceColumnResolver(TDataQuery& query) : FQuery(query) {}
  bool ResolveColumn(TExpToken& column) override;
  std::int32_t SubSelectColumnCount(const TExpToken& subSelect) override;
  bool ResolveSubSelectColumn(TExpToken& subSelect) override;
  void BindAutoIncTable(TExpToken& function, std::string_view tableName) override;

 private:
  TDataQuery& FQuery;
};

// Reads bound columns from the record buffers of the source tables (the record argument of the
// evaluation is not used).
class TSourceValueReader : public TValueReader {
 public:
  void ReadColumnValue(const std::uint8_t* record, TExpToken& result) override;
  bool TextSearch(const TExpToken& column, std::string_view words) override;
  std::int32_t TextOccurs(const TExpToken& column, std::string_view words) override;
  std::int32_t LastAutoInc(const TExpToken& function) override;
  bool SubSelectContains(const TExpToken& subSelect, const TExpToken& value) override;
};

// Reads fields by number from the evaluated record with a cursor's field layout: the stored table
// layout when TableLayout is set (filters on a live result), else the cursor's own list (the
// result table of a sub-select).
class TRecordValueReader : public TValueReader {
 public:
  TRecordValueReader(TDataCursor& cursor, bool tableLayout)
      : FCursor(cursor), FTableLayout(tableLayout) {}
  void ReadColumnValue(const std::uint8_t* record, TExpToken& result) override;
  bool TextSearch(const TExpToken& column, std::string_view words) override;
  std::int32_t TextOccurs(const TExpToken& column, std::string_view words) override;
  std::int32_t LastAutoInc(const TExpToken& function) override;
  bool SubSelectContains(const TExpToken& subSelect, const TExpToken& value) override;

 private:
  TDataCursor& FCursor;
  bool FTableLayout;
};

// Fills Result (a column node of type Desc) with the field of Record described by Desc: value,
// NULL flag, a string's size as its length + 1. NullRow: the record is an outer join's NULL row.
void ReadFieldValue(TDataCursor& cursor, const TFieldDesc& desc, const std::uint8_t* record,
                    bool nullRow, TExpToken& result);

// The content of the BLOB field Desc (a descriptor of Cursor's table) of Record, into Result
// (a memo zero-terminated); an empty BLOB is NULL. Raises what loading the chain raises
// (8708, 8711, 8963) and 10030 for a handle that is no open buffer of Cursor.
void ReadSourceBlob(TDataCursor& cursor, const TFieldDesc& desc, const std::uint8_t* record,
                    TExpToken& result);

// The bytes of Value that a BLOB field stores: a string's characters, a memo's text without
// its terminator, any other value whole; none for NULL.
std::string_view BlobValueBytes(const TExpToken& value);

// Replaces the BLOB of field FieldNo (of Cursor's field list) in Record with Bytes (empty: the
// field becomes NULL and its stored chain is freed at the record write). The buffer is opened
// auto-free for writing, so Cursor's next AppendRecord or ModifyRecord saves and frees it. A
// non-zero code of the BLOB calls is raised with Cursor's table.
void StoreBlobValue(TDataCursor& cursor, std::uint8_t* record, std::uint16_t fieldNo,
                    std::string_view bytes);
// The same with bytes the buffer takes over rather than copies.
void StoreBlobValue(TDataCursor& cursor, std::uint8_t* record, std::uint16_t fieldNo,
                    std::vector<std::uint8_t> bytes);

}  // namespace engine
