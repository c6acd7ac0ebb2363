// The items of the SQL statement model that a parsed statement (TDataQuery) holds in its lists:
// select-list columns, INSERT and UPDATE targets and values, column and index definitions, and
// ORDER BY and GROUP BY items.
//
// The parser fills the fields marked as parsed; the executor binds the rest. Every item belongs
// to its query's list and keeps a plain back reference to the query; expression trees hang from
// the items as TTokenPtr and go back to the node pool with them. Short texts hold at most 255
// characters (CutShortText).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/ExpTree.h"
#include "engine/storage/FieldDesc.h"

namespace engine {

class TDataQuery;
class TSourceTable;

inline constexpr std::size_t kSqlShortText = 255;

// Text cut to a short text's 255 characters.
inline std::string CutShortText(std::string_view text) {
  return std::string(text.substr(0, kSqlShortText));
}

// The text of a string constant that is no "?" parameter ('name' or "name"); empty for any
// other node. Where a statement names a column, such a constant is the column's name.
std::string StringConstantText(const TExpToken& node);

// Aggregate kinds of a select-list item.
inline constexpr std::uint8_t akNone = 0;
inline constexpr std::uint8_t akSum = 1;
inline constexpr std::uint8_t akRunSum = 2;
inline constexpr std::uint8_t akMin = 3;
inline constexpr std::uint8_t akMax = 4;
inline constexpr std::uint8_t akAvg = 5;
inline constexpr std::uint8_t akCount = 6;

// Character case of a column definition.
inline constexpr std::uint8_t ccNoChange = 0;
inline constexpr std::uint8_t ccLower = 1;
inline constexpr std::uint8_t ccUpper = 2;

// Key compression of an index definition.
inline constexpr std::uint8_t icNone = 0;
inline constexpr std::uint8_t icDupByte = 1;
inline constexpr std::uint8_t icTrailByte = 2;
inline constexpr std::uint8_t icFull = 3;

// One item of a select list.
class TResultField {
 public:
  explicit TResultField(TDataQuery& query) : Query(query) {}
  TResultField(const TResultField&) = delete;
  TResultField& operator=(const TResultField&) = delete;

  // Stores Name as the source column; an empty ResultName takes it too, unless it is "*".
  void SetFieldName(std::string_view name);

  TDataQuery& Query;
  TSourceTable* SourceTable = nullptr;  // bound by the executor; not owned
  std::string FieldName;                // source column without qualifier; "*" for all columns
  std::string TableName;                // correlation name written before the column
  std::string ResultName;               // the alias, else the column; empty for AGG(column)
  bool ResultNameDefaulted = true;      // no alias was written
  bool Calculated = false;              // the item is an expression
  std::uint8_t AggregateKind = akNone;
  std::string ExpressionText;  // the item as written (not kept for AGG(column))
  TTokenPtr Expression;        // the parsed item
  // Bound by the executor: the source column and the result column.
  std::uint16_t SourceFieldNo = 0;
  std::uint8_t SourceType = 0;
  std::uint8_t SourceSubType = 0;
  std::int32_t SourceSize = 0;
  std::uint8_t SourceScale = 0;
  std::uint16_t ResultFieldNo = 0;
  std::uint8_t ResultType = 0;
  std::uint8_t ResultSubType = 0;
  std::int32_t ResultSize = 0;
  std::uint8_t ResultScale = 0;
  bool CountAll = false;             // COUNT(*): counts every row
  std::uint16_t CounterFieldNo = 0;  // AVG: its hidden counter column of the result table
  std::uint16_t SumFieldNo = 0;      // AVG of dates and times: its hidden 64-bit sum column
};

// A target column of INSERT (FieldName "*": every column of the table) or of UPDATE ... SET.
class TUpdateField {
 public:
  explicit TUpdateField(TDataQuery& query) : Query(query) {}
  TUpdateField(const TUpdateField&) = delete;
  TUpdateField& operator=(const TUpdateField&) = delete;

  TDataQuery& Query;
  std::string FieldName;
  std::string TableName;  // correlation qualifier
  std::string ExpressionText;
  TTokenPtr Expression;
  // Bound by the executor: the target field.
  std::uint16_t FieldNo = 0;
  TFieldDesc FieldDesc{};
};

// A value of INSERT ... VALUES or UPDATE ... SET; the n-th belongs to the n-th target column.
class TUpdateValue {
 public:
  explicit TUpdateValue(TDataQuery& query) : Query(query) {}
  TUpdateValue(const TUpdateValue&) = delete;
  TUpdateValue& operator=(const TUpdateValue&) = delete;

  TDataQuery& Query;
  std::string ExpressionText;
  TTokenPtr Expression;
};

// A column of CREATE TABLE, or a column change of ALTER TABLE (ADD, REDEFINE, DROP).
class TCreateField {
 public:
  explicit TCreateField(TDataQuery& query) : Query(query) {}
  TCreateField(const TCreateField&) = delete;
  TCreateField& operator=(const TCreateField&) = delete;

  // Takes name, type, subtype, size (strings: value size less the terminator; bytes: the value
  // size) and scale (BCD) from Definition, and FieldNumber. A REDEFINE whose definition renames
  // the column (a left operand) keeps the old name in FieldName and the new in NewFieldName.
  // Nothing without a Definition.
  void SetFromDefinition(std::uint16_t fieldNumber);

  TDataQuery& Query;
  std::string FieldName;
  std::string NewFieldName;
  std::uint16_t FieldNumber = 0;
  std::uint8_t DataType = 0;
  std::uint8_t SubType = 0;
  std::uint8_t Size = 0;
  std::uint8_t Scale = 0;
  std::string Description;
  bool DescriptionGiven = false;
  bool Required = false;
  bool RequiredGiven = false;
  std::uint8_t CharCase = ccNoChange;
  bool CharCaseGiven = false;
  std::string MinValue;  // constant texts as written, a sign included
  bool MinValueGiven = false;
  std::string MaxValue;
  bool MaxValueGiven = false;
  std::string DefaultValue;
  bool DefaultValueGiven = false;
  bool AddColumn = false;
  bool RedefineColumn = false;
  bool DropColumn = false;
  std::int16_t Position = 0;  // ALTER TABLE ... AT n
  std::string TypeText;       // the definition as written
  // A column node carrying the name and the data type (type, subtype, value size, scale). A
  // REDEFINE that renames: the new definition, whose Left is the existing column's node.
  TTokenPtr Definition;
};

// An index of CREATE INDEX, the primary key of CREATE or ALTER TABLE, or the text index.
class TCreateIndex {
 public:
  explicit TCreateIndex(TDataQuery& query) : Query(query) {}
  TCreateIndex(const TCreateIndex&) = delete;
  TCreateIndex& operator=(const TCreateIndex&) = delete;

  // Fills FieldNames from Columns: a column's name, a string constant's text.
  void BuildFieldNames();

  TDataQuery& Query;
  std::string IndexName;
  std::vector<std::string> FieldNames;
  bool Descending = false;
  bool Unique = false;
  bool NoCase = false;
  std::uint8_t Compression = icNone;
  bool AddIndex = false;
  bool RedefineIndex = false;
  bool DropIndex = false;
  std::string ColumnText;  // the last column as written
  // The key columns in order: column nodes, or string constants naming a column.
  std::vector<TTokenPtr> Columns;
};

// An ORDER BY item: a column (with its qualifier) or a select-list position.
class TOrderByField {
 public:
  explicit TOrderByField(TDataQuery& query) : Query(query) {}
  TOrderByField(const TOrderByField&) = delete;
  TOrderByField& operator=(const TOrderByField&) = delete;

  TDataQuery& Query;
  std::string FieldName;
  std::string TableName;
  std::int16_t FieldNumber = 0;  // the 1-based position written, else 0
  bool Descending = false;
};

// A GROUP BY item, as for ORDER BY.
class TGroupByField {
 public:
  explicit TGroupByField(TDataQuery& query) : Query(query) {}
  TGroupByField(const TGroupByField&) = delete;
  TGroupByField& operator=(const TGroupByField&) = delete;

  TDataQuery& Query;
  std::string FieldName;
  std::string TableName;
  std::int16_t FieldNumber = 0;
};

}  // namespace engine
