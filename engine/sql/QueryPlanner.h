// The planner of a query: binds the parsed statement to the database once.
//
// Planning opens the source tables, resolves every column name against them (select list,
// conditions, HAVING, GROUP BY, ORDER BY, the target columns of a change), checks the types,
// builds the join tree from the JOIN clauses and the WHERE's join conditions, orders the tables
// and decides the result's shape (live or canned, one group, COUNT(*) alone, an index giving the
// ORDER BY). What it decides holds for every execution: the executions change values, not plans.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/QueryParser.h"
#include "engine/storage/IndexKey.h"

namespace engine {

class TDataCursor;

class TQueryPlanner : public TQueryParser {
 public:
  // The plan, made once by the preparation and read by every execution.
  bool Prepared = false;
  bool ResultIsLive = false;  // the result is the first source table's cursor
  // The SELECT of INSERT ... SELECT reads its source table's cursor as a live result.
  bool LiveInsertSource = false;
  bool HasBlobColumns = false;     // a result or target column is a BLOB
  bool HasCalculatedBlob = false;  // a calculated result column has a BLOB source
  // WHERE conditions over several tables that are no joins, tested on every joined row.
  TTokenPtr CrossTableCondition;
  bool HasCrossTableCondition = false;
  bool SingleGroup = false;     // aggregates without GROUP BY: one row
  bool CountAllOnly = false;    // one table and COUNT(*) alone
  bool OrderSatisfied = false;  // grouping or DISTINCT already gives the ORDER BY order
  // The index of the first source table that gives the ORDER BY order of a live result.
  bool OrderHasExpression = false;  // an ORDER BY item is a calculated column
  bool OrderIndexFound = false;
  std::uint8_t OrderIndex = kNoIndex;

 protected:
  explicit TQueryPlanner(TQueryStatement& statement) : TQueryParser(statement) {}
  ~TQueryPlanner() = default;

  bool IsSingleGroup() const;
  bool IsCountAllOnly() const;
  void CheckAggregateUse() const;
  void CheckUnionColumns() const;
  // The result column named ColumnName (with TableName when given); aggregates are skipped
  // unless AggregatesToo. Null when none matches.
  TResultField* FindResultColumn(bool aggregatesToo, std::string_view columnName,
                                 std::string_view tableName) const;
  TResultField* FindAggregateColumn(const TExpToken& node) const;
  void CheckHaving();
  void BindHaving();
  void BindHavingNode(TExpToken& node);
  void BindOrderBy();
  void BindGroupBy();
  void CheckDistinct() const;
  bool OrderMatchesGrouping() const;
  // For a live result: binds the ORDER BY items against the result columns (11949 for a number
  // out of range or an unknown name) and looks for an index of the first source table that gives
  // their order (OrderIndexFound, OrderIndex, OrderHasExpression).
  void FindOrderIndex();
  // The limit of the last step that processes the result: TOP, and MaxRowCount when that step
  // is the last one.
  std::int32_t StepLimit(bool lastStep) const;
  // Whether the sort or grouping stage processes the result after the row loop.
  bool HasResultProcessing() const;

  // Binding: the source tables opened, the names of every clause resolved against them.
  void OpenSourceTables();
  void OpenAutoIncTables();
  void BindSelectList();
  void NameResultColumn(TResultField& field, const std::string& columnText);
  bool CanBeLive() const;
  // Whether this SELECT of INSERT ... SELECT can hand the INSERT its rows straight from its
  // source table's cursor: a plain SELECT of one local table other than the INSERT's target,
  // without sub-selects or LASTAUTOINC()/IDENT_CURRENT(). Opens the INSERT's target to compare.
  bool ReadsInsertSourceLive();
  // Whether a canned result of local tables can lie in memory.
  bool ResultCanBeInMemory() const;
  void BindTargetColumns(bool allowAll);
  void BindInsertSelectValues();
  void CheckValues();
  // Checks a condition in the WHERE or JOIN clause context; 11949 when not boolean.
  void CheckCondition(TExpToken& condition);
  // CheckExpression with the source tables as the column resolver.
  void CheckSourceExpression(TExpToken& node, const char* context, bool condition);

  // The join tree: the tables chained by their JOIN clauses and the WHERE's join conditions,
  // ordered so that the driving table comes first.
  void PrepareJoins();
  void ChainSourceTables();
  void AddJoinClauses();
  void ReverseRightJoins();
  void SplitWhere();
  void SortSourceTables();
  void ValidateJoins();
  void AddJoin(TSourceTable& source, std::uint8_t type, TTokenPtr condition, TSourceTable& target);
  void AddWhereCondition(TTokenPtr condition);
  void AddCrossTableCondition(TTokenPtr condition);
  // Walks a WHERE subtree; true when it was consumed (Node then belongs to its new owner).
  bool SplitNode(TExpToken*& node);
  bool SplitComparison(TExpToken*& node);
  void DistributeJoinConditions();
  bool DistributeNode(TJoin& join, TExpToken*& node);
  TSourceTable* FindJoinParent(std::uint8_t type, const TSourceTable& table) const;
  TSourceTable* FindJoinRoot(TSourceTable& table) const;
  bool IsJoinTargetOfType(std::uint8_t type, const TSourceTable& table) const;
  bool IsJoinedFrom(const TSourceTable& from, const TSourceTable& to) const;
  TJoin* FindJoin(const TSourceTable& source, const TSourceTable& target) const;
  void MakeDrivingTable(std::uint8_t type, TSourceTable& table);
  void RenumberLevels();
  void RenumberBelow(TSourceTable& table, const TSourceTable& source);
  bool ShouldReorderJoins();
  TSourceTable* BestDrivingCandidate();
  // The one table whose columns Node holds: null for none; Conflict when it holds columns of
  // several.
  TSourceTable* ExpressionTable(const TExpToken* node, bool& conflict) const;
  bool RefersToSeveralTables(const TExpToken* node) const;
  TTokenPtr RewriteJoinCondition(const TExpToken& node, TSourceTable& target);
  // The table INSERT, UPDATE and DELETE change (the first source table as written).
  TSourceTable* FTargetTable = nullptr;
};

}  // namespace engine
