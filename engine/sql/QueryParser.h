// The parser of a query: fills the statement model from the statement's tokens.
//
// The parser is a hand-written recursive descent over the statement's TExpressionParser: each
// clause method tests the current token against the keywords it accepts and refuses anything
// else with engine error 11949 ("SQL error - %s") and a message naming what it expected and the
// token it found. Expressions inside clauses are parsed by the expression grammar with the
// options of their place. A refused statement leaves the query partly filled; the prepared
// statement discards it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/sql/QueryModel.h"

namespace engine {

class TExpressionParser;

class TQueryParser : public TQueryModel {
 public:
  // Parses one statement from the statement parser's current token: up to and including its
  // ";" (or the end of the text), unless Nested. UnionPart: the query follows a UNION keyword
  // after PriorQuery. Does nothing once the query was executed.
  void ParseStatement(bool nested, bool unionPart, TDataQuery* priorQuery);
  // Puts the parse fields back to their start values (RequestLive and MaxRowCount, which the
  // query's creator sets before the parse, stay) and empties the stop words; the item lists
  // stay as they are.
  void Reset();

 protected:
  explicit TQueryParser(TQueryStatement& statement) : TQueryModel(statement) {}
  ~TQueryParser() = default;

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
