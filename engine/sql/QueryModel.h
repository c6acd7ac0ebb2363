// The statement model: what one parsed SQL statement says, as the parser leaves it.
//
// A prepared statement (TQueryStatement) holds one TDataQuery per statement, one more for each
// UNION part, each IN ( SELECT ... ) and the SELECT of an INSERT ... SELECT; it owns them all, so
// the links between queries (InsertQuery, NextUnionQuery, PriorUnionQuery, a sub-select node's
// SubQuery) are plain pointers. A query owns its item lists and expression trees, which go back
// to the node pool when it is destroyed.
//
// A query is built in layers, each a base of the next, each adding one stage's members over the
// ones below: this model, the parser that fills it (TQueryParser), the planner that binds it to
// the database once (TQueryPlanner), the binder that places its conditions and parameters on the
// source cursors at each execution (TQueryBinder), the executor that runs it (TQueryExecutor),
// and TDataQuery, which ties the stages together by statement kind. No layer calls a member of a
// layer above it. The model's fields are public: the items, the source tables and the
// statement read and set them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/TextUtils.h"
#include "engine/expr/ExpEval.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/SourceTable.h"
#include "engine/sql/SqlItems.h"

namespace engine {

class TDataQuery;
class TQueryStatement;
struct TTableDefinition;

// Statement kinds.
inline constexpr std::uint8_t skNone = 0;
inline constexpr std::uint8_t skSelect = 1;
inline constexpr std::uint8_t skInsert = 2;
inline constexpr std::uint8_t skUpdate = 3;
inline constexpr std::uint8_t skDelete = 4;
inline constexpr std::uint8_t skCreateTable = 5;
inline constexpr std::uint8_t skAlterTable = 6;
inline constexpr std::uint8_t skDropTable = 7;
inline constexpr std::uint8_t skCreateIndex = 8;
inline constexpr std::uint8_t skDropIndex = 9;
inline constexpr std::uint8_t skStartTransaction = 10;
inline constexpr std::uint8_t skRollback = 11;
inline constexpr std::uint8_t skCommit = 12;

class TQueryModel {
 public:
  // "SELECT" ... "COMMIT" for kinds 1-12, "UNKNOWN" otherwise.
  static std::string GetStatementName(std::uint8_t kind);
  // The first source table; null when there is none.
  TSourceTable* FirstSourceTable() const;
  // The session's progress interval in percent.
  std::int32_t GetProgressInterval() const;
  // The query names a result table: INTO name or INTO MEMORY.
  bool HasInto() const { return !TableName.empty() || ResultInMemory; }

  // The source table named TableName (correlation name, any case; empty: the first) that has
  // the column ColumnName (empty or "*": the table itself, FieldNo unchanged); without a table
  // name the first table in list order that has the column. Null when none matches.
  TSourceTable* FindSourceColumn(std::string_view tableName, std::string_view columnName,
                                 std::uint16_t& fieldNo) const;
  // The source table of that correlation name (any case); empty: the first.
  TSourceTable* FindSourceTable(std::string_view tableName) const;
  // The evaluation context over the current rows of the source tables for this execution.
  const TEvalContext& SourceContext() const { return FSourceContext; }

  TQueryStatement& Statement;
  bool Executed = false;  // set by the executor once a SELECT produced its result
  bool Nested = false;    // IN ( SELECT ... ) or the SELECT of INSERT ... SELECT
  std::uint8_t StatementKind = skNone;
  bool Parenthesized = false;  // the statement began with "("
  double ExecutionTime = 0;
  bool RequestLive = false;  // tables opened for writing, a live result asked for
  std::int32_t RowsAffected = 0;
  std::int32_t MaxRowCount = -1;  // -1: no limit
  bool Distinct = false;
  bool HasAverage = false;
  bool HasExpressions = false;  // a select item is computed
  bool HasJoins = false;        // a JOIN, or "," between tables
  bool NoJoinOptimize = false;
  bool HasWhere = false;
  bool HasHaving = false;
  bool HasOrderBy = false;
  bool OrderByNoCase = false;
  bool HasGroupBy = false;
  std::vector<std::unique_ptr<TOrderByField>> OrderByFields;
  std::vector<std::unique_ptr<TGroupByField>> GroupByFields;
  bool ResultInMemory = false;  // INTO MEMORY; MEMORY before a definition statement's table
  bool InsertFromSelect = false;
  TDataQuery* InsertQuery = nullptr;  // the SELECT of INSERT ... SELECT
  bool UnionPart = false;             // the query follows a UNION keyword
  bool HasUnion = false;              // a UNION follows the query
  bool UnionAll = true;
  TDataQuery* NextUnionQuery = nullptr;
  TDataQuery* PriorUnionQuery = nullptr;
  std::string TableName;  // INTO table, or the table of a definition statement ("dir/name")
  std::string IndexName;  // DROP INDEX
  bool WithLocks = false;
  std::vector<std::unique_ptr<TSourceTable>> SourceTables;   // INSERT: the target only
  std::vector<std::unique_ptr<TSourceTable>> AutoIncTables;  // LASTAUTOINC(), IDENT_CURRENT()
  std::vector<std::unique_ptr<TJoinExpression>> JoinExpressions;
  std::vector<std::unique_ptr<TResultField>> ResultFields;
  std::vector<std::unique_ptr<TUpdateField>> UpdateFields;
  std::vector<std::unique_ptr<TUpdateValue>> UpdateValues;
  std::vector<std::unique_ptr<TCreateField>> CreateFields;
  std::vector<std::unique_ptr<TCreateIndex>> CreateIndexes;
  std::unique_ptr<TCreateIndex> TextIndex;
  TTokenPtr WhereCondition;
  TTokenPtr HavingCondition;
  bool Encrypted = false;
  std::string Password;
  std::uint16_t LanguageId = 0;
  std::uint16_t SortId = 0;
  std::uint16_t BlobBlockSize = 512;
  std::string Description;
  std::uint16_t UserMajorVersion = 1;
  std::uint16_t UserMinorVersion = 0;
  std::int32_t LastAutoInc = -1;
  bool NoAutoInc = false;
  bool NoBackup = false;
  std::int32_t CommitInterval = 0;  // rows per intermediate commit, at least 1 when given
  bool CommitFlush = false;
  bool EncryptedGiven = false;
  bool LanguageGiven = false;
  bool SortGiven = false;
  bool BlobBlockSizeGiven = false;
  bool DescriptionGiven = false;
  bool UserMajorVersionGiven = false;
  bool UserMinorVersionGiven = false;
  bool CommitIntervalGiven = false;
  std::int32_t TopCount = -1;  // -1: no TOP
  bool IfExists = false;
  bool IfNotExists = false;
  std::vector<std::string> StopWords;
  bool StopWordsGiven = false;
  TCharSet SpaceChars;
  TCharSet IncludeChars;
  bool SelectAll = false;  // the select list is "*" alone

 protected:
  explicit TQueryModel(TQueryStatement& statement) : Statement(statement) {}
  ~TQueryModel() = default;

  TQueryModel(const TQueryModel&) = delete;
  TQueryModel& operator=(const TQueryModel&) = delete;

  // The query this is a part of: every part is built only as a base of TDataQuery.
  TDataQuery& Self();
  const TDataQuery& Self() const;
  // Copies the statement's table options (language, sort, versions, encryption, description,
  // BLOB block size) into Definition.
  void ApplyTableOptions(TTableDefinition& Definition) const;
  // The context of SourceContext: the source reader, the collation and the moment that
  // CURRENT_DATE and its kin stand for during one execution.
  TEvalContext FSourceContext;
};

}  // namespace engine
