// One parsed SQL statement: the statement model that the parser fills and the executor walks.
//
// A prepared statement (TQueryStatement) holds one TDataQuery per statement, one more for each
// UNION part, each IN ( SELECT ... ) and the SELECT of an INSERT ... SELECT; it owns them all, so
// the links between queries (InsertQuery, NextUnionQuery, PriorUnionQuery, a sub-select node's
// SubQuery) are plain pointers. A query owns its item lists and expression trees, which go back
// to the node pool when it is destroyed.
//
// The parser is a hand-written recursive descent over the statement's TExpressionParser: each
// clause method tests the current token against the keywords it accepts and refuses anything
// else with engine error 11949 ("SQL error - %s") and a message naming what it expected and the
// token it found. Expressions inside clauses are parsed by the expression grammar with the
// options of their place. A refused statement leaves the query partly filled; the prepared
// statement discards it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/TextUtils.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/SourceTable.h"
#include "engine/sql/SqlItems.h"

namespace engine {

class TDataCursor;
class TDataDirectory;
class TExpressionParser;
class TQueryStatement;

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

class TDataQuery {
 public:
  // An empty query of Statement, which owns it; every field at its start value.
  explicit TDataQuery(TQueryStatement& statement);
  // Frees the items in a fixed order: stop words, source tables (with their joins),
  // auto-increment tables, join expressions, the result, result fields, update fields and
  // values, column and index definitions, ORDER BY and GROUP BY items, then the conditions.
  ~TDataQuery();
  TDataQuery(const TDataQuery&) = delete;
  TDataQuery& operator=(const TDataQuery&) = delete;

  // Parses one statement from the statement parser's current token: up to and including its
  // ";" (or the end of the text), unless Nested. UnionPart: the query follows a UNION keyword
  // after PriorQuery. Does nothing once the query was executed.
  void ParseStatement(bool nested, bool unionPart, TDataQuery* priorQuery);
  // Puts the parse fields back to their start values (RequestLive and MaxRowCount, which the
  // query's creator sets before the parse, stay) and empties the stop words; the item lists
  // stay as they are.
  void Reset();

  // "SELECT" ... "COMMIT" for kinds 1-12, "UNKNOWN" otherwise.
  static std::string GetStatementName(std::uint8_t kind);
  // The first source table; null when there is none.
  TSourceTable* FirstSourceTable() const;
  // The session's progress interval in percent.
  std::int32_t GetProgressInterval() const;
  // Frees the result cursor and gives the result directory back to the session.
  void FreeResult();
  // The query names a result table: INTO name or INTO MEMORY.
  bool HasInto() const { return !TableName.empty() || ResultInMemory; }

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

  // The result (executor): a canned result table or a definition statement's table, and the
  // directory it lies in. A live result is the first source table's cursor instead.
  std::unique_ptr<TDataCursor> ResultCursor;
  TDataDirectory* ResultDirectory = nullptr;
  bool ResultIsLive = false;
  bool ResultOwnedBySource = false;

 private:
  TExpressionParser& Parser() const;
  // Token services.
  void Next();
  bool Is(std::string_view keyword) const;
  bool IsAnyOf(std::span<const std::string_view> keywords) const;
  bool IsKind(std::uint8_t kind) const;
  bool IsName() const;
  std::string TokenText() const;
  // Raises 11949 with Message as it stands / followed by the current token and a quote.
  [[noreturn]] void Fail(const std::string& message) const;
  [[noreturn]] void FailFound(const std::string& message) const;
  // Where an expression should start, the text or the statement ends.
  bool ExpressionAbsent() const;
  // An integer token from Min to Max, consumed; false (nothing consumed) for anything else.
  bool ReadInteger(std::int64_t min, std::int64_t max, std::int64_t& value);
  std::int64_t RequireInteger(std::int64_t min, std::int64_t max, const std::string& message);

  // Statements.
  void ParseSelect();
  void ParseInsert();
  void ParseUpdate();
  void ParseDelete();
  void ParseCreateTable();
  void ParseAlterTable();
  void ParseDropTable();
  void ParseCreateIndex();
  void ParseDropIndex();
  void ParseStartTransaction();
  void ParseRollback();
  void ParseCommit();
  void ParseEndOfStatement();

  // Tables.
  TSourceTable& AddSourceTable();
  bool ParseMemoryKeyword();
  std::string ParseTableReference(const std::string& message);
  void SkipOpenParentheses();
  // AS name, or a bare name that is none of NotNames; empty when none was written.
  std::string ParseCorrelationName(std::span<const std::string_view> notNames);
  void CheckCorrelationName(const TSourceTable& table) const;
  void ParseFromList(const std::string& message, std::span<const std::string_view> notNames);
  void ParseJoins();

  // SELECT clauses.
  void ParseResultColumn(TResultField& field);
  void ParseInto();
  void ParseUnion();
  void ParseWhere();
  template <typename Item>
  void ParseColumnReference(Item& item, const char* clause);
  void ParseGroupBy();
  void ParseHaving();
  void ParseOrderBy();
  void ParseSelectOptions();
  void ParseTop();
  void ParseWithLocks();
  void ParseLanguage();
  void ParseEncryption();
  void ParseNoJoinOptimize();
  TTokenPtr ParseCondition(const char* context, std::uint32_t flags, const char* emptyMessage);

  // Data changes.
  void ParseTargetColumn(TUpdateField& field, bool wholeExpression);
  void ParseValue(TUpdateValue& value);
  void ParseNoAutoInc();
  void ParseCommitOptions();

  // Definitions.
  void ParseColumnDefinition(TCreateField& field, bool typeRequired);
  void ParseColumnAttributes(TCreateField& field, bool alter);
  std::string ParseColumnConstant(int which);
  void ParseIfNotExists();
  void ParseIfExists();
  void ParsePrimaryKey(TCreateIndex& index);
  void ParseIndexOptions(TCreateIndex& index);
  void ParseIndexColumns(TCreateIndex& index);
  void ParseIndexColumn(TCreateIndex& index);
  void ParseIndexCompression(TCreateIndex& index);
  void ParseIndexReference();
  void ParseCreateTableOptions();
  void ParseTextIndex();
  void ParseStopWords();
  void ParseCharacterSet(TCharSet& set);
  std::string ParseConstantText(const char* context, const char* emptyMessage);
  void ParseDescription();
  void ParseBlobBlockSize();
  void ParseUserVersion();
  void ParseLastAutoInc();
  void ParseNoBackup();

  // "(" written before FROM tables and not yet closed after a JOIN clause.
  std::int32_t FOpenParentheses = 0;
};

}  // namespace engine
