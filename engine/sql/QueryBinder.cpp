// The binder: at each execution the source cursors are brought up to date with their tables and
// the WHERE's conditions are placed on them as cursor filters, in two passes around the join
// optimizer, with the values the statement's parameters have now.
//
// A filter placed by one execution stays on its cursor until the next one drops it or gives it
// new values. The WHERE's check is run again only when a marker's type, size or NULL-ness
// changed since the last one, and a kept filter of the single source table is rebound in place
// (its constants given the new values, its grading redone) rather than prepared anew.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <set>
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
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/Values.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryAccess.h"
#include "engine/sql/QueryBinder.h"
#include "engine/sql/QueryHelpers.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/CursorFilters.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/FieldDesc.h"
#include "engine/storage/FilterOptimizer.h"

namespace engine {

namespace {

// What the type check of a condition reads of a marker.
std::uint64_t MarkerCheckKey(const TExpToken& marker) {
  return std::uint64_t{marker.DataType} | std::uint64_t{marker.SubType} << 8 |
         std::uint64_t{marker.IsNull != 0} << 16 |
         std::uint64_t{static_cast<std::uint8_t>(marker.Scale)} << 24 |
         std::uint64_t{static_cast<std::uint32_t>(marker.DataSize)} << 32;
}

// Whether every marker under Node is an operand of an operator or of a predicate (BETWEEN, IN,
// LIKE), whose check reads the types of its operands and never their values (a function's check
// may read a constant argument's value).
bool MarkersOnlyUnderOperators(const TExpToken* node, bool underOperator) {
  if (node == nullptr) return true;
  if (node->IsParameter != 0 && !underOperator) return false;
  const bool operatorNode = node->Kind == tkBinary;
  const bool predicate = node->Kind == tkPredicate;
  return MarkersOnlyUnderOperators(node->Left, operatorNode) &&
         MarkersOnlyUnderOperators(node->Right, operatorNode) &&
         std::all_of(node->Arguments.begin(), node->Arguments.end(),
                     [predicate](const TExpToken* argument) {
                       return MarkersOnlyUnderOperators(argument, predicate);
                     });
}

}  // namespace

bool TQueryBinder::NeedsStatement(const TExpToken* node) {
  if (node == nullptr) return false;
  if (node->Kind == tkSubSelect) return true;
  if (node->Kind == tkFunction &&
      (node->Operator == fnLastAutoInc || node->Operator == fnIdentCurrent)) {
    return true;
  }
  if (NeedsStatement(node->Left) || NeedsStatement(node->Right)) return true;
  return std::any_of(node->Arguments.begin(), node->Arguments.end(), NeedsStatement);
}

void TQueryBinder::RefreshSourceTables(bool filtersDropped, bool keepReadLock) {
  keepReadLock = keepReadLock && SourceTables.size() == 1;
  for (const auto& table : SourceTables) {
    TDataCursor& cursor = *table->Cursor;
    if (!filtersDropped || cursor.IsRemote()) {
      cursor.Refresh();
      continue;
    }
    // Dropping the filters rebuilt the record set from what this process knows of the table; a
    // read lock looks at the files' header stamps for other sessions' changes and rebuilds it
    // again only when there are some.
    {
      TUndoOnFailure unlock([&cursor] { cursor.ReadUnlock(); });
      static_cast<void>(cursor.ReadLock());
    }
    if (keepReadLock) {
      SetupReadLock = &cursor;
      cursor.HoldReadLock();
    } else {
      cursor.ReadUnlock();
    }
    if (cursor.RecordSetMode() && cursor.ExistingBitmap().Size() == 0) cursor.Refresh();
  }
  for (const auto& table : AutoIncTables) {
    if (table->Cursor == nullptr) {
      SqlError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    }
    table->Cursor->Refresh();
  }
}

void TQueryBinder::ReleaseSetupReadLock() {
  TDataCursor* cursor = SetupReadLock;
  SetupReadLock = nullptr;
  if (cursor != nullptr) cursor->ReleaseReadHold();
}

void TQueryBinder::ResetJoinFilters() {
  for (const auto& table : SourceTables) {
    for (const auto& join : table->Joins) {
      join->FilterHandle = nullptr;
      join->Hash.reset();
    }
  }
  for (const auto& table : SourceTables) {
    TDataCursor& cursor = *table->Cursor;
    // The last WHERE filter stays when it is the cursor's only one and served wholly from an
    // index: should another change of the table rebuild the record set before the new condition
    // comes, the old one costs an index walk, not a pass over the records. A live result's
    // filter numbers its columns in the stored layout (a filter the result's user added does
    // not).
    const bool keep = table->WhereFilter != nullptr && !cursor.IsRemote() &&
                      cursor.Filters().Count() == 1 &&
                      cursor.Filters().Contains(table->WhereFilter) && table->WhereFilter->Active &&
                      !table->WhereFilter->IsCallback && table->WhereFilter->OptimizeLevel == 2 &&
                      table->WhereFilter->StoredLayout == ResultIsLive;
    if (!keep) {
      table->WhereFilter = nullptr;
      // A cursor without filters (a table opened for this execution) has its record set as it
      // should be.
      if (cursor.IsRemote() || cursor.Filters().Count() != 0) cursor.DropFilter(nullptr);
    }
    table->WhereFilterKept = keep;
    table->EndOfTable = false;
    table->HashRows = nullptr;
  }
  SubQueryFilterHandle = nullptr;
  WhereFilterHandle = nullptr;
}

bool TQueryBinder::WhereCheckStands() const {
  if (!FWhereChecked || FWhereCheckMarkers.size() != Statement.Params.size()) return false;
  for (std::size_t i = 0; i < FWhereCheckMarkers.size(); ++i) {
    if (FWhereCheckMarkers[i] != MarkerCheckKey(*Statement.Params[i])) return false;
  }
  return true;
}

void TQueryBinder::RememberWhereCheck() {
  // A join moves conditions between its clauses and the WHERE, and a sub-select or LASTAUTOINC()
  // is answered by the statement: those are checked at every execution.
  FWhereChecked = false;
  if (SourceTables.size() != 1 || NeedsStatement(WhereCondition.get()) ||
      !MarkersOnlyUnderOperators(WhereCondition.get(), false)) {
    return;
  }
  FWhereCheckMarkers.clear();
  for (const TExpToken* marker : Statement.Params) {
    FWhereCheckMarkers.push_back(MarkerCheckKey(*marker));
  }
  FWhereChecked = true;
}

void TQueryBinder::PlaceWhereConditions() {
  if (HasWhere && WhereCondition) {
    // Every caller reads the rows from FirstRow on, which sets the cursors to their beginnings:
    // a kept filter given its new values does not put its cursor back on its last record first.
    const TPlacedBeforeBegin beforeBegin(FPlacedBeforeBegin);
    PushDownWhere(1);
  }
  DropUnusedWhereFilters();
  if (SourceTables.size() > 1) ShouldReorderJoins();
  // The second pass places conditions only on a live result; the first has placed them all
  // otherwise.
  if (HasWhere && WhereCondition && ResultIsLive) PushDownWhere(0);
}

void TQueryBinder::DropUnusedWhereFilters() {
  for (const auto& table : SourceTables) {
    if (!table->WhereFilterKept) continue;
    table->WhereFilterKept = false;
    TFilter* filter = table->WhereFilter;
    table->WhereFilter = nullptr;
    table->Cursor->DropFilter(filter);
  }
}

bool TQueryBinder::IsJoinCondition(const TExpToken& node) const {
  if (node.Kind == tkUnary && node.Operator == opNot) {
    return node.Left != nullptr && IsJoinCondition(*node.Left);
  }
  if (node.Kind == tkBinary && (node.Operator == opAnd || node.Operator == opOr)) {
    return (node.Left != nullptr && IsJoinCondition(*node.Left)) ||
           (node.Right != nullptr && IsJoinCondition(*node.Right));
  }
  if (IsComparison(&node) && ContainsColumn(node.Left) && ContainsColumn(node.Right)) {
    return RefersToSeveralTables(&node);
  }
  return false;
}

void TQueryBinder::PushDownWhere(int pass) {
  // A WHERE that the last execution placed whole on its one table goes there again: the kept
  // filter takes the new values without the condition's tables being worked out anew.
  if ((ResultIsLive || pass == 1) && FWhereBinding.Filter != nullptr &&
      FWhereBinding.Source == WhereCondition.get()) {
    if (RebindKeptWhere(*WhereCondition, *FirstSourceTable())) return;
    FWhereBinding.Filter = nullptr;
  }
  PushDownNode(*WhereCondition, pass);
}

void TQueryBinder::PushDownNode(const TExpToken& node, int pass) {
  bool conflict = false;
  if (node.Kind == tkUnary && node.Operator == opNot && node.Left != nullptr) {
    TSourceTable* table = ExpressionTable(node.Left, conflict);
    if (!conflict && !IsJoinCondition(*node.Left)) {
      PlaceCondition(node, table, pass);
    } else {
      PushDownNode(*node.Left, pass);
    }
    return;
  }
  if (node.Kind == tkBinary && (node.Operator == opAnd || node.Operator == opOr)) {
    bool leftConflict = false;
    bool rightConflict = false;
    TSourceTable* left = ExpressionTable(node.Left, leftConflict);
    TSourceTable* right = ExpressionTable(node.Right, rightConflict);
    if (!leftConflict && !rightConflict && !IsJoinCondition(*node.Left) &&
        !IsJoinCondition(*node.Right) && node.Left->JoinFlag == node.Right->JoinFlag &&
        (left == right || left == nullptr || right == nullptr)) {
      const_cast<TExpToken&>(node).JoinFlag = node.Left->JoinFlag;
      PlaceCondition(node, left != nullptr ? left : right, pass);
    } else {
      PushDownNode(*node.Left, pass);
      PushDownNode(*node.Right, pass);
    }
    return;
  }
  if (IsComparison(&node)) {
    const bool leftColumn = ContainsColumn(node.Left);
    const bool rightColumn = ContainsColumn(node.Right);
    bool leftConflict = false;
    bool rightConflict = false;
    TSourceTable* left = ExpressionTable(node.Left, leftConflict);
    TSourceTable* right = ExpressionTable(node.Right, rightConflict);
    TSourceTable* table = nullptr;
    if (leftColumn && rightColumn) {
      if (leftConflict || rightConflict || left != right) SqlError("Internal table filter error");
      table = left;
    } else if (leftColumn || rightColumn) {
      if (leftConflict || rightConflict) SqlError("Internal table filter error");
      table = leftColumn ? left : right;
    }
    PlaceCondition(node, table, pass);
    return;
  }
  if (node.Kind == tkPredicate) {
    TSourceTable* table = ExpressionTable(GetTokenArgument(node, 0), conflict);
    if (conflict) SqlError("Internal table filter error");
    PlaceCondition(node, table, pass);
  }
}

bool TQueryBinder::RebindKeptWhere(const TExpToken& node, TSourceTable& table) {
  TWhereBinding& binding = FWhereBinding;
  if (!table.WhereFilterKept || binding.Filter == nullptr || binding.Source != &node ||
      binding.Table != &table || table.WhereFilter != binding.Filter ||
      binding.Filter->Expression != binding.Tree || SourceTables.size() != 1) {
    return false;
  }
  // What AddCursorFilter asks of a condition it gives the kept filter.
  // The binding was noted for a tree the cursor's filter took (never one that needs the
  // statement), made from this same condition node, whose shape an execution does not change.
  TDataCursor& cursor = *table.Cursor;
  if (cursor.IsRemote() ||
      (ResultIsLive && (LanguageId != cursor.GetLanguageId() || SortId != cursor.GetSortId()))) {
    return false;
  }
  if (!RebindPreparedConstants(binding.Constants, SourceContext(), FRebindValues)) return false;
  table.WhereFilterKept = false;
  WhereFilterHandle = binding.Filter;
  cursor.ApplyFilterExpression(binding.Filter->Expression, binding.Filter, !FPlacedBeforeBegin);
  return true;
}

void TQueryBinder::PlaceCondition(const TExpToken& node, TSourceTable* table, int pass) {
  if (table == nullptr) table = FirstSourceTable();
  if ((ResultIsLive || pass == 1) && RebindKeptWhere(node, *table)) return;
  if (ResultIsLive || pass == 1) FWhereBinding.Filter = nullptr;
  // The constants of a one-table WHERE's tree are noted for the next execution.
  TPreparedConstants* constants = SourceTables.size() == 1 ? &FWhereBinding.Constants : nullptr;
  const auto noteBinding = [&](const TExpToken* tree) {
    if (constants == nullptr || WhereFilterHandle == nullptr ||
        WhereFilterHandle != table->WhereFilter || WhereFilterHandle->Expression != tree) {
      return;
    }
    FWhereBinding.Source = &node;
    FWhereBinding.Table = table;
    FWhereBinding.Filter = WhereFilterHandle;
    FWhereBinding.Tree = tree;
  };
  if (ResultIsLive) {
    TTokenPtr prepared =
        PrepareFilterExpression(node, SourceContext(), {.NoPartialMatch = true}, constants);
    const TExpToken* tree = prepared.get();
    AddCursorFilter(*table, std::move(prepared));
    noteBinding(tree);
    return;
  }
  // Every single-table condition is given to the table's cursor in the first pass, before the
  // join optimizer compares the tables' sizes: the cursor's filter layer serves it through an
  // index where one fits and by reading the records otherwise. A condition on the inner table
  // of a LEFT OUTER join (also one moved there from a JOIN clause) is tested on the joined rows,
  // after the outer join produced its NULL row; so is one that needs the statement to answer it.
  if (pass != 1) return;
  const bool outerTarget = SourceTables.size() > 1 && IsJoinTargetOfType(jtLeftOuter, *table);
  TTokenPtr prepared =
      PrepareFilterExpression(node, SourceContext(), {.NoPartialMatch = true}, constants);
  if (outerTarget || NeedsStatement(&node)) {
    TExpToken* tree = DeferredCondition.release();
    TExpToken* condition = prepared.release();
    condition->Parent = nullptr;
    AppendCondition(tree, condition);
    DeferredCondition.reset(tree);
    HasDeferredCondition = true;
    return;
  }
  const TExpToken* tree = prepared.get();
  AddCursorFilter(*table, std::move(prepared));
  noteBinding(tree);
}

void TQueryBinder::AddCursorFilter(TSourceTable& table, TTokenPtr condition) {
  FWhereBinding.Filter = nullptr;
  TDataCursor& cursor = *table.Cursor;
  const bool liveExpression = ResultIsLive && !cursor.IsRemote() &&
                              !NeedsStatement(condition.get()) &&
                              LanguageId == cursor.GetLanguageId() && SortId == cursor.GetSortId();
  if (ResultIsLive && table.WhereFilterKept && !liveExpression) {
    // The kept filter cannot take a condition the query evaluates itself.
    DropUnusedWhereFilters();
  }
  if (liveExpression && table.WhereFilterKept) {
    // As for a canned result below: the last execution's filter (over the stored layout) takes
    // the new condition and keeps the cursor's record bitmaps.
    table.WhereFilterKept = false;
    WhereFilterHandle = table.WhereFilter;
    cursor.ApplyFilterExpression(condition.release(), WhereFilterHandle);
    return;
  }
  if (liveExpression) {
    // The live cursor shows the result's field layout; the condition's columns are numbered in
    // the stored one. An expression filter over the stored layout lets the cursor's filter layer
    // answer it from an index where one fits.
    WhereFilterHandle = &cursor.AddFilter(nullptr, {}, condition.release(), nullptr,
                                          {.OwnsTree = true,
                                           .EstimateCounts = true,
                                           .CostBased = true,
                                           .NoPartialCompare = true,
                                           .StoredLayout = true});
    if (table.WhereFilter == nullptr) table.WhereFilter = WhereFilterHandle;
  } else if (ResultIsLive) {
    // A condition that needs the statement (a sub-select, the last auto-increment value) or
    // compares in another collation than the table's is evaluated by the query record by record.
    std::shared_ptr<TExpToken> tree(condition.release(), TTokenDeleter{});
    const TEvalContext base = SourceContext();
    TFilterCallback callback = [tree, base](void*, TDataCursor& owner, const std::uint8_t* record,
                                            std::int32_t) {
      TRecordValueReader reader(owner, true);
      TEvalContext context = base;
      context.Record = record;
      context.Reader = &reader;
      return EvaluateCondition(*tree, context);
    };
    WhereFilterHandle =
        &cursor.AddFilter(nullptr, {}, nullptr, std::move(callback),
                          {.EstimateCounts = true, .CostBased = true, .NoPartialCompare = true});
  } else if (table.WhereFilterKept) {
    // The filter of the last execution takes this one's condition and regrades it; the cursor's
    // existing-records and range bitmaps stay as they are.
    table.WhereFilterKept = false;
    WhereFilterHandle = table.WhereFilter;
    cursor.ApplyFilterExpression(condition.release(), WhereFilterHandle);
    return;
  } else {
    WhereFilterHandle = &cursor.AddFilter(
        nullptr, {}, condition.release(), nullptr,
        {.OwnsTree = true, .EstimateCounts = true, .CostBased = true, .NoPartialCompare = true});
    if (table.WhereFilter == nullptr) table.WhereFilter = WhereFilterHandle;
  }
  cursor.ActivateFilter(WhereFilterHandle);
}

}  // namespace engine
