// The tables an SQL statement reads or changes, and the links between them.
//
// A TSourceTable is one table named in FROM, JOIN, INSERT INTO or UPDATE: the parser gives it its
// name, directory, correlation name and text position; the executor opens its directory and
// cursor and builds its joins. A TJoin leads from its source table to a target table whose rows
// are read for each row of the source; a TJoinExpression is one JOIN clause as written. Tables
// belong to their query's SourceTables list, joins to their source table; the other table
// references are plain pointers into the same query.
//
// Table references accept "\" and "/" as the directory delimiter and keep "/".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/ExpTree.h"
#include "engine/storage/FieldDesc.h"

namespace engine {

class TDataCursor;
class TDataDirectory;
class TDataQuery;
class TFilter;
class TJoinHash;
class TSourceTable;

// Join types.
inline constexpr std::uint8_t jtLink = 0;  // FROM-list neighbours, no condition
inline constexpr std::uint8_t jtInner = 1;
inline constexpr std::uint8_t jtLeftOuter = 2;
inline constexpr std::uint8_t jtRightOuter = 3;

class TJoin {
 public:
  TJoin(TSourceTable& sourceTable, TSourceTable& targetTable, TTokenPtr condition,
        std::uint8_t joinType)
      : SourceTable(&sourceTable),
        JoinType(joinType),
        TargetTable(&targetTable),
        Condition(std::move(condition)) {}
  TJoin(const TJoin&) = delete;
  TJoin& operator=(const TJoin&) = delete;

  TSourceTable* SourceTable;  // the table whose Joins hold the join
  std::uint8_t JoinType;
  TSourceTable* TargetTable;  // a table of the same query
  TTokenPtr Condition;
  // The filter this join set on the target's cursor (null until the first source row); the
  // cursor owns it.
  TFilter* FilterHandle = nullptr;
  // The target's rows grouped by join key, for a join that is served that way (decided after the
  // first source row; shared so that this header needs no definition).
  std::shared_ptr<TJoinHash> Hash;
};

class TJoinExpression {
 public:
  TJoinExpression(TDataQuery& query, TSourceTable& sourceTable, TTokenPtr condition,
                  std::uint8_t joinType)
      : Query(query),
        JoinType(joinType),
        SourceTable(&sourceTable),
        Condition(std::move(condition)) {}
  TJoinExpression(const TJoinExpression&) = delete;
  TJoinExpression& operator=(const TJoinExpression&) = delete;

  TDataQuery& Query;
  std::uint8_t JoinType;      // jtInner, jtLeftOuter or jtRightOuter
  TSourceTable* SourceTable;  // the joined table, of the same query
  TTokenPtr Condition;        // the ON condition
};

class TSourceTable {
 public:
  explicit TSourceTable(TDataQuery& query);
  // Frees the filter, the joins (last first), the record buffer and the cursor, then gives the
  // directory back to its session.
  ~TSourceTable();
  TSourceTable(const TSourceTable&) = delete;
  TSourceTable& operator=(const TSourceTable&) = delete;

  // Takes a reference ("name", "dir/name", "dir\name", with or without ".DAT"): TableName is the
  // name without directory and extension; DatabaseName "Memory" for an in-memory table, else the
  // directory written (a database name in a session that tracks its objects), else the
  // statement's database. An empty CorrelationName becomes TableName. Nothing while the cursor
  // is open, or when the reference is the current TableName.
  void SetTableName(std::string_view reference);
  // Nothing while the cursor is open.
  void SetCorrelationName(std::string_view name);

  TDataQuery& Query;
  TDataDirectory* Directory = nullptr;  // opened by the executor, closed with the table
  std::unique_ptr<TDataCursor> Cursor;  // opened by the executor
  bool InMemory = false;                // MEMORY written before the name
  std::uint16_t Level = 0;              // place in the join order (executor)
  std::uint16_t Position = 0;           // 1-based place in the text, JOIN tables included
  std::string DatabaseName;
  std::string TableName;
  std::string CorrelationName;
  // Opens the directory and the cursor (read-only unless RequestLive), asking the statement's
  // password callback for an encrypted table.
  void Open(bool requestLive);
  // A zeroed record buffer of the cursor's record size.
  void AllocRecordBuffer();
  std::uint16_t GetFieldNumber(std::string_view name) const;
  // The stored descriptor of field FieldNo (1-based, known to exist).
  const TFieldDesc& Field(std::uint16_t fieldNo) const { return Fields[fieldNo - 1]; }

  // The table's stored field descriptors, taken at Open (a live result's cursor gets the result
  // layout afterwards).
  std::vector<TFieldDesc> Fields;

  std::vector<std::uint8_t> RecordBuffer;  // allocated by the executor
  std::vector<std::unique_ptr<TJoin>> Joins;
  bool EndOfTable = false;
  TTokenPtr Filter;  // the row condition tested while joining (executor)
  // The join hash serving this table's rows for the current source row; null: the cursor does.
  TJoinHash* HashRows = nullptr;
  // The first WHERE filter the executor set on the cursor in the last execution (the cursor
  // owns it). When it is the cursor's only filter, the next execution gives it its new
  // condition instead of dropping it, so the cursor keeps its record bitmaps.
  TFilter* WhereFilter = nullptr;
  bool WhereFilterKept = false;  // the filter holds the last execution's condition
};

// List orders of source tables: -1, 0 or 1 as First's Position (Level) is lower, equal or higher.
int CompareSourceTablePositions(const TSourceTable& first, const TSourceTable& second);
int CompareSourceTableLevels(const TSourceTable& first, const TSourceTable& second);

}  // namespace engine
