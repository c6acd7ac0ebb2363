// The query's stages tied together: its life, the preparation by statement kind and the
// dispatch of each execution to the executor's routine of its kind; the transaction statements.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "engine/base/BufferUtils.h"
#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/PathUtils.h"
#include "engine/base/Scopes.h"
#include "engine/expr/ExpCheck.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpEval.h"
#include "engine/expr/ExpParser.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/Values.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryAccess.h"
#include "engine/sql/QueryHelpers.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/CursorFilters.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/FilterOptimizer.h"

namespace engine {

TDataQuery::TDataQuery(TQueryStatement& statement) : TQueryExecutor(statement) {}

TDataQuery::~TDataQuery() {
  // Source tables leave from the back of the list, the first one last, because clear() promises no
  // order among the elements.
  StopWords.clear();
  while (!SourceTables.empty()) SourceTables.pop_back();
  AutoIncTables.clear();
  JoinExpressions.clear();
  {
    // A destructor cannot pass a failure to close the result on.
    auto free = [this] { FreeResult(); };
    scopes::RunLeaving(free, true);
  }
  ResultFields.clear();
  UpdateFields.clear();
  UpdateValues.clear();
  CreateFields.clear();
  CreateIndexes.clear();
  TextIndex.reset();
  OrderByFields.clear();
  GroupByFields.clear();
  WhereCondition.reset();
  HavingCondition.reset();
}

void TDataQuery::PrepareQuery() {
  // Stays false when a stage below raises, so Execute refuses a half-bound query.
  Prepared = false;
  if (StatementKind == skSelect && Distinct && HasGroupBy) Distinct = false;
  switch (StatementKind) {
    case skSelect:
      PrepareSelect();
      break;
    case skInsert:
      PrepareInsert();
      break;
    case skUpdate:
    case skDelete:
      PrepareChange();
      break;
    case skCreateTable:
    case skAlterTable:
    case skDropTable:
    case skCreateIndex:
    case skDropIndex:
      // The named table's cursor, in the statement's database unless a path or MEMORY is given.
      CreateTargetCursor();
      break;
    // Transaction statements have nothing to bind. Kinds the engine cannot run also pass here and
    // are refused only by Execute.
    default:
      break;
  }
  Prepared = true;
}

// Binds the tables and the select list, then takes one of two ways: a live result, which returns
// early without join tree or result table, or a result table filled from joined rows.
void TDataQuery::PrepareSelect() {
  OpenSourceTables();
  BindSelectList();
  OpenAutoIncTables();
  SingleGroup = false;
  CountAllOnly = false;
  if (!HasGroupBy) {
    // Tested before a single group sets HasGroupBy below; otherwise a HAVING without a written
    // GROUP BY could slip through.
    if (HasHaving) SqlError("A GROUP BY clause must exist in order to use the HAVING clause");
    SingleGroup = IsSingleGroup();
    // The query now counts as grouped although it names no GROUP BY columns. SingleGroup keeps the
    // difference, so that BindGroupBy is not called for it further down.
    if (SingleGroup) HasGroupBy = true;
    CountAllOnly = IsCountAllOnly();
  }
  if (RequestLive) FindOrderIndex();
  LiveInsertSource = ReadsInsertSourceLive();
  if (CanBeLive()) {
    ResultIsLive = true;
    ResultOwnedBySource = true;
    PrepareLiveResult();
    return;
  }
  ResultIsLive = false;
  ResultOwnedBySource = false;
  // ReadNextRow and NullTree write straight into these buffers, so each source table needs its own
  // before rows are produced.
  for (const auto& table : SourceTables) table->AllocRecordBuffer();
  PrepareJoins();
  if (HasHaving) {
    CheckHaving();
    BindHaving();
  }
  if (HasOrderBy) BindOrderBy();
  if (HasGroupBy && !SingleGroup) {
    BindGroupBy();
  } else if (Distinct) {
    CheckDistinct();
  }
  ResultKeptInMemory = ResultCanBeInMemory();
  CreateTargetCursor();
  CreateResultTable();
}

void TDataQuery::PrepareInsert() {
  TSourceTable& target = *FirstSourceTable();
  // No join tree is built for the target, so RenumberLevels, which numbers the tables from 1 in
  // PrepareJoins, does not run here.
  target.Level = 1;
  // The SELECT may have opened the target already, to compare it with its own table.
  if (target.Cursor == nullptr) target.Open(true);
  target.AllocRecordBuffer();
  if (InsertFromSelect) BindInsertSelectValues();
  BindTargetColumns(true);
  if (!InsertFromSelect) CheckValues();
  OpenAutoIncTables();
}

// Shared by UPDATE and DELETE; only UPDATE has target columns and new values to bind and check.
void TDataQuery::PrepareChange() {
  OpenSourceTables();
  OpenAutoIncTables();
  for (const auto& table : SourceTables) table->AllocRecordBuffer();
  // Must be taken before PrepareJoins, whose SplitComparison reads it to keep the changed table
  // driving. With a at level 1, b at level 2 and WHERE a.Id = b.Id, an UPDATE of a joins from a to
  // b; a SELECT would raise a to level 3 and join from b to a.
  FTargetTable = FirstSourceTable();
  PrepareJoins();
  if (StatementKind == skUpdate) {
    BindTargetColumns(false);
    CheckValues();
  }
}

TDataCursor* TDataQuery::Execute() {
  if (!Prepared) SqlError("The statement is not prepared");
  const auto start = std::chrono::steady_clock::now();
  FAbort = false;
  ResultAtBegin = false;
  // A row held from the last execution goes unplaced: this one gives the result anew.
  FRowHeld = false;
  BeginExecution();
  // Stays null for every kind but SELECT.
  TDataCursor* result = nullptr;
  switch (StatementKind) {
    case skSelect:
      ExecuteSelect();
      result = Result();
      break;
    case skInsert:
      if (InsertFromSelect) {
        ExecuteInsertSelect();
      } else {
        ExecuteInsertValues();
      }
      break;
    case skUpdate:
      ExecuteUpdate();
      break;
    case skDelete:
      ExecuteDelete();
      break;
    case skStartTransaction:
    case skRollback:
    case skCommit:
      ExecuteTransactionStatement();
      break;
    case skCreateTable:
      ExecuteCreateTable();
      break;
    case skAlterTable:
      ExecuteAlterTable();
      break;
    case skDropTable:
      ExecuteDropTable();
      break;
    case skCreateIndex:
      ExecuteCreateIndex();
      break;
    case skDropIndex:
      ExecuteDropIndex();
      break;
    default:
      SqlError(GetStatementName(StatementKind) + " statements cannot be executed");
  }
  // In seconds, so 1500 ms gives 1.5, with BeginExecution included. The steady clock keeps a
  // change of the system time out of it. An execution that raises does not get here.
  ExecutionTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

// The transaction state lives in the database's directory, not in this query, so the START and the
// COMMIT or ROLLBACK that ends it can be separate statements. Transactions do not nest: a second
// START raises.
void TDataQuery::ExecuteTransactionStatement() {
  TDataDirectory& directory = Statement.Directory;
  const std::string name = directory.GetDisplayName();
  // Cleared before the checks, so a refused statement does not show an earlier row count.
  RowsAffected = 0;
  if (StatementKind == skStartTransaction) {
    if (directory.InTransaction()) {
      RaiseEngineError(QUENTO_SQLPARSE, {}, {}, {}, name, {}, {},
                       "Transaction already in progress for database '" + name + "'");
    }
    directory.StartTransaction();
    return;
  }
  // Only ROLLBACK and COMMIT reach this point, and both need an open transaction.
  if (!directory.InTransaction()) {
    RaiseEngineError(QUENTO_SQLPARSE, {}, {}, {}, name, {}, {},
                     "Transaction not in progress for database '" + name + "'");
  }
  if (StatementKind == skRollback) {
    directory.Rollback();
  } else {
    directory.Commit(true, CommitFlush);
  }
}

}  // namespace engine
