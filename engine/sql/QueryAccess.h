// How the SQL executor lets the expression layer reach its tables: column resolvers that bind
// names to the fields of a query's source tables, and value readers that read those fields for
// the current joined row (or for a record of a cursor), answer LASTAUTOINC() and IN (SELECT ...).
//
// A column node bound here carries its TSourceTable in SourceTable and the table's field number in
// FieldNo; the value is read from that table's RecordBuffer, which the row loop fills. A table
// standing on the NULL row of an outer join (EndOfTable) has a zeroed buffer, so its fields read
// NULL; an auto-increment field, which has no NULL indicator, is made NULL explicitly.
//
// BLOB values are read through one routine, ReadSourceBlob, which the BLOB buffers of the cursor
// serve; until they do, a BLOB column in an expression is refused with an engine error.
#pragma once

#include <cstdint>
#include <string_view>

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

// The content of the BLOB field Desc of Record, into Result (a memo zero-terminated). This is
// where the cursor's BLOB buffers serve the SQL executor.
void ReadSourceBlob(TDataCursor& cursor, const TFieldDesc& desc, const std::uint8_t* record,
                    TExpToken& result);

}  // namespace engine
