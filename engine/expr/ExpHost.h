// What the expression layer asks of whoever owns an expression: a table cursor for its filters,
// an SQL statement for its expressions. The expression layer knows no table; it reaches the
// owner's columns, records and statements only through these interfaces, which the cursor and
// the SQL executor implement.
//
//  - TParserOwner: receives the "?" parameters and parses the sub-selects that the grammar finds.
//  - TColumnResolver: binds column names (and sub-select columns, LASTAUTOINC tables) while a
//    tree is type-checked.
//  - TValueReader: reads the value of a bound column for one record, and answers the functions
//    that need a table (TEXTSEARCH, TEXTOCCURS, LASTAUTOINC, IDENT_CURRENT) and IN with a
//    sub-select, while a tree is evaluated.
//  - TEvalContext: one evaluation's record, reader, collation and moment. CURRENT_DATE,
//    CURRENT_TIME and CURRENT_TIMESTAMP take the context's moment, so a caller that makes one
//    context per execution of a statement (or per activation of a filter) and evaluates every
//    record with it gives every record the same value.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

class TDataQuery;
class TExpToken;
class TExpressionParser;

class TParserOwner {
 public:
  virtual ~TParserOwner() = default;
  // A "?" parameter node, in the order of the text. The node belongs to the tree being parsed;
  // when the parse is refused the tree is freed, and the owner must forget the parameters it
  // received during that parse.
  virtual void ParameterFound(TExpToken& parameter) = 0;
  // The current token is the word SELECT of IN ( SELECT ... ): parse the sub-select from the
  // parser's text, leaving the token after it current, and return its query, which the owner
  // keeps. Null refuses sub-selects as not allowed.
  virtual TDataQuery* ParseSubSelect(TExpressionParser& parser) = 0;
};

class TColumnResolver {
 public:
  virtual ~TColumnResolver() = default;
  // A column node: true when its ColumnName (with its TableName when not empty) names a column;
  // then it fills the node's DataType, SubType, DataSize, Scale, FieldNo and SourceTable (and may
  // empty its TableName).
  virtual bool ResolveColumn(TExpToken& column) = 0;
  // A sub-select node: the number of columns of the sub-select's result.
  virtual std::int32_t SubSelectColumnCount(const TExpToken& subSelect) {
    static_cast<void>(subSelect);
    return 0;
  }
  // Binds a sub-select node to its one result column (type, size, scale); false when it cannot.
  virtual bool ResolveSubSelectColumn(TExpToken& subSelect) {
    static_cast<void>(subSelect);
    return false;
  }
  // LASTAUTOINC or IDENT_CURRENT of the table TableName: may set the node's SourceTable (an SQL
  // statement adds the table to its sources).
  virtual void BindAutoIncTable(TExpToken& function, std::string_view tableName) {
    static_cast<void>(function);
    static_cast<void>(tableName);
  }
};

// Where a column's value lies in every record buffer: Size bytes at ValueOffset (a string's
// text: those bytes up to the first zero), NULL when the byte at IndicatorOffset is 0 (never NULL
// when IndicatorOffset is negative).
struct TColumnPlace {
  std::int32_t IndicatorOffset = -1;
  std::int32_t ValueOffset = 0;
  std::int32_t Size = 0;
};

class TValueReader {
 public:
  virtual ~TValueReader() = default;
  // Column is a bound column node: true, with Place filled, when ReadColumnValue gives for every
  // record exactly the bytes and NULL flag that Place describes (so an evaluator may read them
  // from the record in place). The default answers false.
  virtual bool FindColumnPlace(const TExpToken& column, TColumnPlace& place) {
    static_cast<void>(column);
    static_cast<void>(place);
    return false;
  }
  // Result is a copy of a bound column node (FieldNo, SourceTable, type, subtype, size, scale):
  // fill its value for the record (SetDataSize and the bytes; a BLOB's content, a memo's
  // zero-terminated) and its IsNull flag. Record is the evaluation's record buffer.
  virtual void ReadColumnValue(const std::uint8_t* record, TExpToken& result) = 0;
  // TEXTSEARCH: whether the words occur in the column's text. Column is the column's value node
  // (SourceTable, FieldNo and the text read for the record).
  virtual bool TextSearch(const TExpToken& column, std::string_view words) {
    static_cast<void>(column);
    static_cast<void>(words);
    return false;
  }
  // TEXTOCCURS: how often the words occur in the column's text.
  virtual std::int32_t TextOccurs(const TExpToken& column, std::string_view words) {
    static_cast<void>(column);
    static_cast<void>(words);
    return 0;
  }
  // LASTAUTOINC, IDENT_CURRENT: the last auto-increment value of the node's SourceTable.
  virtual std::int32_t LastAutoInc(const TExpToken& function) {
    static_cast<void>(function);
    return 0;
  }
  // IN ( SELECT ... ): whether the sub-select's result holds a row whose column is "=" to Value
  // (NULL rules included). SubSelect is the sub-select node (its SubQuery).
  virtual bool SubSelectContains(const TExpToken& subSelect, const TExpToken& value) {
    static_cast<void>(subSelect);
    static_cast<void>(value);
    return false;
  }
};

// The moment that CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP stand for.
struct TCurrentMoment {
  std::int32_t Day = 0;   // day number, 0001-01-01 = 1
  std::int32_t Time = 0;  // milliseconds since midnight
  // The local date and time now.
  static TCurrentMoment Now();
};

struct TEvalContext {
  const std::uint8_t* Record = nullptr;  // the record evaluated; null for constants
  TValueReader* Reader = nullptr;        // null: columns keep the values they hold
  std::uint16_t LanguageId = 0;          // collation of comparisons, case mapping and LIKE
  std::uint16_t SortId = 0;
  TCurrentMoment Moment = TCurrentMoment::Now();
};

}  // namespace engine
