// The planner's joins: the join tree built from the FROM list, the JOIN clauses and the WHERE
// condition; the division of conditions between join filters, row conditions of a table and
// conditions tested on every joined row; and the join optimizer that picks the driving table.
//
// Invariants: the first entry of SourceTables is the driving table; after preparation the list
// is ordered by Level and every join leads to a table of a higher level; a table is the target
// of at most one join with a condition. For every source row a join sets a filter on its target's
// cursor in which the source's columns stand as constants, so the target's cursor serves the
// join (through an index where the filter layer finds one). A table on its NULL row has a zeroed
// record buffer and EndOfTable set; every field then reads NULL.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpEval.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryAccess.h"
#include "engine/sql/QueryHelpers.h"
#include "engine/sql/QueryPlanner.h"
#include "engine/storage/CursorFilters.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/FieldDesc.h"

namespace engine {

namespace {

// Null is accepted here and in IsAndOr, so callers can hand over a missing operand without a test
// of their own.
bool IsNotNode(const TExpToken* node) {
  return node != nullptr && node->Kind == tkUnary && node->Operator == opNot;
}

bool IsAndOr(const TExpToken* node) {
  return node != nullptr && node->Kind == tkBinary &&
         (node->Operator == opAnd || node->Operator == opOr);
}

// Whether a NOT is reached from Node's parent upwards through binary nodes.
bool HasNotAncestor(const TExpToken* node) {
  // The climb ends at the first ancestor that is neither a NOT nor binary, so a NOT above a
  // function call does not count for a node among its arguments.
  for (const TExpToken* p = node->Parent; p != nullptr; p = p->Parent) {
    if (IsNotNode(p)) return true;
    if (p->Kind != tkBinary) return false;
  }
  return false;
}

// Hands back Node alone (its operands now belong elsewhere).
void ReleaseAlone(TExpToken* node) {
  // The links are cut before the release, so the node goes without taking along operands that a
  // join, a filter or the slot now owns.
  node->Left = nullptr;
  node->Right = nullptr;
  node->Arguments.clear();
  ReleaseToken(node);
}

// After the operands of the AND in Slot were each taken away (true) or kept (false): both taken
// drops the AND (true: nothing is left); one taken puts the other in the AND's place; none keeps
// the AND as it is.
bool FoldAnd(TExpToken*& slot, bool leftTaken, bool rightTaken) {
  // For "a.x = b.x AND a.y = 5" with the left side taken, the slot ends up holding "a.y = 5",
  // whose Parent is whatever stood above the AND. The result false then means that something is
  // left in the slot, not that it is the same node.
  TExpToken* node = slot;
  if (leftTaken && rightTaken) {
    ReleaseAlone(node);
    slot = nullptr;
    return true;
  }
  if (leftTaken || rightTaken) {
    TExpToken* other = leftTaken ? node->Right : node->Left;
    // The AND's parent is read before the AND is released in the next step.
    other->Parent = node->Parent;
    ReleaseAlone(node);
    slot = other;
  }
  return false;
}

void AppendTo(TTokenPtr& accumulated, TExpToken* condition) {
  // The condition has been cut out of another tree, so its old Parent must not survive. The owner
  // is emptied for the call and then takes whatever root the appending leaves in the local
  // variable.
  condition->Parent = nullptr;
  TExpToken* tree = accumulated.release();
  AppendCondition(tree, condition);
  accumulated.reset(tree);
}

// Takes a tree out of its owner for a rewrite and gives back what is left of it, also when the
// rewrite fails.
class TTreeRewrite {
 public:
  explicit TTreeRewrite(TTokenPtr& owner) : FOwner(owner), Root(owner.release()) {}
  // Whatever the owner holds at this point is replaced. While a rewrite is alive, nothing may be
  // appended to the condition it was opened on, or that addition would be freed here.
  ~TTreeRewrite() { FOwner.reset(Root); }
  TTreeRewrite(const TTreeRewrite&) = delete;
  TTreeRewrite& operator=(const TTreeRewrite&) = delete;

 private:
  TTokenPtr& FOwner;

 public:
  TExpToken* Root;
};

}  // namespace

// Walks depth first, left operand before right, and returns the table of the first column that
// resolves, or null without one. For "a.x + b.y" it returns the table of a and sets conflict.
// Conflict is only ever raised here, so the caller must start it at false.
TSourceTable* TQueryPlanner::ExpressionTable(const TExpToken* node, bool& conflict) const {
  TSourceTable* found = nullptr;
  std::function<void(const TExpToken*)> walk = [&](const TExpToken* n) {
    if (n == nullptr) return;
    if (n->Kind == tkColumn) {
      TSourceTable* table = ColumnTable(n);
      if (table == nullptr) table = FindSourceTable(n->TableName);
      // A column that resolves to no table also raises the conflict once an earlier column has
      // found one.
      if (found != nullptr && table != found) conflict = true;
      if (found == nullptr) found = table;
      return;
    }
    walk(n->Left);
    walk(n->Right);
    for (const TExpToken* argument : n->Arguments) walk(argument);
  };
  walk(node);
  return found;
}

bool TQueryPlanner::RefersToSeveralTables(const TExpToken* node) const {
  bool conflict = false;
  ExpressionTable(node, conflict);
  return conflict;
}

// The scan follows the order of SourceTables, and the join type must match exactly, so a table
// reached by a plain link has no jtInner parent here.
TSourceTable* TQueryPlanner::FindJoinParent(std::uint8_t type, const TSourceTable& table) const {
  for (const auto& source : SourceTables) {
    for (const auto& join : source->Joins) {
      if (join->JoinType == type && join->TargetTable == &table) return source.get();
    }
  }
  return nullptr;
}

// Climbs inner joins alone, so a link or an outer join above the table ends the climb. The guard
// allows one step more than there are tables, which ends the loop even if the joins form a circle.
TSourceTable* TQueryPlanner::FindJoinRoot(TSourceTable& table) const {
  TSourceTable* root = &table;
  for (std::size_t guard = 0; guard <= SourceTables.size(); ++guard) {
    TSourceTable* parent = FindJoinParent(jtInner, *root);
    if (parent == nullptr) break;
    root = parent;
  }
  return root;
}

bool TQueryPlanner::IsJoinTargetOfType(std::uint8_t type, const TSourceTable& table) const {
  return FindJoinParent(type, table) != nullptr;
}

// Follows joins of every type but links, over any number of steps. The set of visited tables keeps
// a circle of joins from recursing without end.
bool TQueryPlanner::IsJoinedFrom(const TSourceTable& from, const TSourceTable& to) const {
  std::set<const TSourceTable*> seen;
  std::function<bool(const TSourceTable&)> reach = [&](const TSourceTable& t) {
    if (!seen.insert(&t).second) return false;
    for (const auto& join : t.Joins) {
      if (join->JoinType == jtLink) continue;
      if (join->TargetTable == &to || reach(*join->TargetTable)) return true;
    }
    return false;
  };
  return reach(from);
}

// The join found may be a mere link or an outer join, so callers that depend on its type must test
// it.
TJoin* TQueryPlanner::FindJoin(const TSourceTable& source, const TSourceTable& target) const {
  for (const auto& join : source.Joins) {
    if (join->TargetTable == &target) return join.get();
  }
  return nullptr;
}

// A link to the same target is turned into the real join in its place, and a join of the same type
// gets the condition added to its own. A real join of a different type is not merged: a second
// entry is made, and ValidateJoins raises an error for a target with two of them.
void TQueryPlanner::AddJoin(TSourceTable& source, std::uint8_t type, TTokenPtr condition,
                            TSourceTable& target) {
  for (const auto& join : source.Joins) {
    if (join->TargetTable != &target) continue;
    if (join->JoinType != type && join->JoinType != jtLink) continue;
    join->JoinType = type;
    if (condition) AppendTo(join->Condition, condition.release());
    return;
  }
  source.Joins.push_back(std::make_unique<TJoin>(source, target, std::move(condition), type));
}

void TQueryPlanner::AddWhereCondition(TTokenPtr condition) {
  AppendTo(WhereCondition, condition.release());
  HasWhere = true;
}

void TQueryPlanner::AddCrossTableCondition(TTokenPtr condition) {
  AppendTo(CrossTableCondition, condition.release());
  HasCrossTableCondition = true;
}

// Levels start at 1 and follow the list's present order, so this must run again after each change
// of that order.
void TQueryPlanner::RenumberLevels() {
  std::uint16_t level = 0;
  for (const auto& table : SourceTables) table->Level = ++level;
}

// The caller sets the level of Table first. With Table at 3, its targets get 4 and theirs 5. Links
// are followed as well as joins, and a table reached twice keeps the level of the first visit.
void TQueryPlanner::RenumberBelow(TSourceTable& table, const TSourceTable& source) {
  // The new source of Table keeps its level: the link from Table to it goes.
  std::set<const TSourceTable*> seen{&table, &source};
  std::function<void(TSourceTable&)> walk = [&](TSourceTable& t) {
    for (const auto& join : t.Joins) {
      TSourceTable& target = *join->TargetTable;
      if (!seen.insert(&target).second) continue;
      target.Level = static_cast<std::uint16_t>(t.Level + 1);
      walk(target);
    }
  };
  walk(table);
}

// The order of steps matters: links come first so that AddJoin can turn them into real joins, and
// right joins are reversed before the WHERE is split, because SplitComparison looks for left outer
// joins only. Sorting follows the last change of levels, and validation needs the final driving
// table.
void TQueryPlanner::PrepareJoins() {
  ChainSourceTables();
  AddJoinClauses();
  ReverseRightJoins();
  if (HasWhere && WhereCondition) {
    CheckCondition(*WhereCondition);
    SplitWhere();
  }
  SortSourceTables();
  ValidateJoins();
}

void TQueryPlanner::ChainSourceTables() {
  // Written as i + 1 < size because size() - 1 would wrap around for an empty list. Tables A, B
  // and C get the links A to B and B to C.
  for (std::size_t i = 0; i + 1 < SourceTables.size(); ++i) {
    AddJoin(*SourceTables[i], jtLink, nullptr, *SourceTables[i + 1]);
  }
}

// Finds for each JOIN clause the table its join leads from, turning comparisons where needed so
// that the joined table's operand stands on the right.
void TQueryPlanner::AddJoinClauses() {
  for (const auto& clause : JoinExpressions) {
    TSourceTable& joined = *clause->SourceTable;
    // Without a condition, the table keeps the link it got from ChainSourceTables.
    if (!clause->Condition) continue;
    CheckCondition(*clause->Condition);
    std::function<TSourceTable*(TExpToken*)> sourceOf = [&](TExpToken* node) -> TSourceTable* {
      if (IsNotNode(node)) return sourceOf(node->Left);
      if (IsAndOr(node)) {
        TSourceTable* left = sourceOf(node->Left);
        TSourceTable* right = sourceOf(node->Right);
        // The deepest table wins. For C joined on "a.x = c.x AND b.y = c.y", with A at level 1 and
        // B at level 2, the join leads from B, since by then the rows of both are at hand.
        if (left != nullptr && right != nullptr) return left->Level > right->Level ? left : right;
        return left != nullptr ? left : right;
      }
      if (IsComparison(node) && ContainsColumn(node->Left) && ContainsColumn(node->Right)) {
        TSourceTable* left = ColumnTable(FindFirstColumn(node->Left));
        TSourceTable* right = ColumnTable(FindFirstColumn(node->Right));
        if (left == nullptr || left == &joined) {
          if (right == nullptr || right == &joined) return nullptr;
          // "c.x = b.x" becomes "b.x = c.x" when C is the joined table.
          if (left == &joined) ReverseComparison(*node);
          return right;
        }
        return left;
      }
      return nullptr;
    };
    TSourceTable* source = sourceOf(clause->Condition.get());
    // A condition such as "c.x = 5" alone names no table to join from and ends here with an error.
    if (source == nullptr) {
      SqlError("Internal join error - JOIN clause expression for table \"" +
               joined.CorrelationName + "\" is invalid");
    }
    // The source has to stand before the joined table in the FROM list, so a clause cannot refer
    // to a table that comes later.
    if (source->Level >= joined.Level) {
      SqlError("Internal join error - table correlation name \"" + source->CorrelationName +
               "\" in JOIN clause expression is invalid");
    }
    AddJoin(*source, clause->JoinType, std::move(clause->Condition), joined);
  }
}

void TQueryPlanner::ReverseRightJoins() {
  // Each pass turns one right join, together with any right joins above it, and the search then
  // starts afresh because the list and its joins have changed. The number of passes is bounded by
  // the square of the table count plus one.
  for (std::size_t guard = 0; guard <= SourceTables.size() * SourceTables.size(); ++guard) {
    TSourceTable* target = nullptr;
    for (const auto& table : SourceTables) {
      if (IsJoinTargetOfType(jtRightOuter, *table)) {
        target = table.get();
        break;
      }
    }
    if (target == nullptr) return;
    // Reversing this join would push the first table out of first place, which is refused for
    // statements other than SELECT.
    if (StatementKind != skSelect && FindJoinParent(jtRightOuter, *target) == FirstSourceTable()) {
      SqlError("Internal join error - table correlation name \"" + target->CorrelationName +
               "\" cannot be the target of a RIGHT OUTER JOIN");
    }
    MakeDrivingTable(jtRightOuter, *target);
    RenumberLevels();
  }
}

// Reverses the path from the top of the join tree down to Table. For inner joins A to B to C and
// Table C, the first step gives B to A and the list B, A, C; the second gives C to B and the list
// C, B, A.
void TQueryPlanner::MakeDrivingTable(std::uint8_t type, TSourceTable& table) {
  TSourceTable* parent = FindJoinParent(type, table);
  // In a reorder of inner joins, a link above the table is turned as well; a link carries no
  // condition.
  if (parent == nullptr && type == jtInner) parent = FindJoinParent(jtLink, table);
  if (parent == nullptr) return;
  // The parent must be on top before its join to Table is turned, or the parent would remain the
  // target of its own old source.
  MakeDrivingTable(type, *parent);
  // Counted after the recursion, which may have given the parent a further join, and before the
  // join to Table is taken out. More than one therefore means that the parent has other targets.
  const std::size_t parentJoins = parent->Joins.size();
  auto at = std::find_if(parent->Joins.begin(), parent->Joins.end(),
                         [&](const auto& j) { return j->TargetTable == &table; });
  if (at == parent->Joins.end()) SqlError("Internal join optimization error");
  std::unique_ptr<TJoin> join = std::move(*at);
  parent->Joins.erase(at);
  // After the last join of Table whose target the condition refers to.
  std::size_t position = 0;
  // With joins to X, Y and Z and a condition that names Y, the turned join goes in at index 2,
  // between Y and Z.
  for (std::size_t i = 0; i < table.Joins.size(); ++i) {
    const TSourceTable* other = table.Joins[i]->TargetTable;
    bool refers = false;
    std::function<void(const TExpToken*)> walk = [&](const TExpToken* n) {
      if (n == nullptr || refers) return;
      if (IsComparison(n)) {
        const TExpToken* l = FindFirstColumn(const_cast<TExpToken*>(n->Left));
        const TExpToken* r = FindFirstColumn(const_cast<TExpToken*>(n->Right));
        if ((l != nullptr && ColumnTable(l) == other) || (r != nullptr && ColumnTable(r) == other))
          refers = true;
        return;
      }
      walk(n->Left);
      walk(n->Right);
    };
    walk(join->Condition.get());
    if (refers) position = i + 1;
  }
  join->SourceTable = &table;
  join->TargetTable = parent;
  if (join->JoinType != jtLink) {
    // The comparisons are turned along with the join, so that the operand of the new source is
    // again on the left.
    std::function<void(TExpToken*)> reverse = [&](TExpToken* n) {
      if (n == nullptr) return;
      if (IsComparison(n)) {
        ReverseComparison(*n);
        return;
      }
      reverse(n->Left);
      reverse(n->Right);
    };
    reverse(join->Condition.get());
  }
  // "A RIGHT JOIN B" keeps all rows of B, as does "B LEFT JOIN A". The change also makes
  // ReverseRightJoins run out of right joins to turn.
  if (join->JoinType == jtRightOuter) join->JoinType = jtLeftOuter;
  table.Joins.insert(table.Joins.begin() + static_cast<std::ptrdiff_t>(position), std::move(join));
  auto indexOf = [&](const TSourceTable* t) {
    return std::find_if(SourceTables.begin(), SourceTables.end(),
                        [t](const auto& e) { return e.get() == t; });
  };
  auto parentAt = indexOf(parent);
  auto tableAt = indexOf(&table);
  if (parentAt == SourceTables.end() || tableAt == SourceTables.end()) {
    SqlError("Internal join optimization error");
  }
  // If A joins both B and C and C is to drive, C is placed in front of A, giving C, A, B. A swap
  // would give C, B, A and put B before its source A.
  if (parentJoins > 1) {
    const auto parentIndex = parentAt - SourceTables.begin();
    std::unique_ptr<TSourceTable> moved = std::move(*tableAt);
    SourceTables.erase(tableAt);
    SourceTables.insert(SourceTables.begin() + parentIndex, std::move(moved));
  } else {
    std::swap(*parentAt, *tableAt);
  }
}

// The inner block closes the rewrite before the test below it; until then WhereCondition is empty,
// whatever is left of the tree.
void TQueryPlanner::SplitWhere() {
  {
    TTreeRewrite rewrite(WhereCondition);
    SplitNode(rewrite.Root);
  }
  if (!WhereCondition) HasWhere = false;
}

// True means that the node has passed to a join or to the cross-table condition and its slot is
// now null. False leaves the slot filled, possibly with a different node after FoldAnd.
bool TQueryPlanner::SplitNode(TExpToken*& slot) {
  TExpToken* node = slot;
  if (node == nullptr) return false;
  auto toCross = [&] {
    slot = nullptr;
    AddCrossTableCondition(TTokenPtr(node));
    return true;
  };
  if (IsNotNode(node)) {
    // A NOT over conditions of several tables is tested whole on the joined rows: its operand
    // must never become a join of its own.
    if (RefersToSeveralTables(node)) return toCross();
    if (IsOrCondition(node->Left) && !HasNotAncestor(node)) return toCross();
    return false;
  }
  if (IsAndOr(node)) {
    // An OR over several tables goes whole: for "a.x = 1 OR b.y = 2", a row may pass by either
    // side, so neither side can be tested on its own table alone.
    if (node->Operator == opOr && RefersToSeveralTables(node)) return toCross();
    const bool left = SplitNode(node->Left);
    const bool right = SplitNode(node->Right);
    return FoldAnd(slot, left, right);
  }
  if (IsComparison(node)) {
    const bool leftColumn = ContainsColumn(node->Left);
    const bool rightColumn = ContainsColumn(node->Right);
    if (leftColumn && rightColumn && SourceTables.size() > 1) return SplitComparison(slot);
    // "5 < a.x" becomes "a.x > 5", which puts the column on the left as in other row conditions.
    if (!leftColumn && rightColumn) ReverseComparison(*node);
    if (RefersToSeveralTables(node)) return toCross();
    return false;
  }
  if (node->Kind == tkFunction || node->Kind == tkPredicate) {
    if (RefersToSeveralTables(node)) return toCross();
  }
  return false;
}

// Makes a comparison of columns on both sides part of a join, or a test on the joined rows where a
// join cannot take it. The outcome depends on the joins found so far, so earlier comparisons in
// the WHERE influence where later ones go.
bool TQueryPlanner::SplitComparison(TExpToken*& slot) {
  TExpToken* node = slot;
  bool conflictA = false;
  bool conflictB = false;
  TSourceTable* a = ExpressionTable(node->Left, conflictA);
  TSourceTable* b = ExpressionTable(node->Right, conflictB);
  // "a.x + b.y = c.z" fails here, since its left operand belongs to no single table.
  if (conflictA || conflictB) {
    SqlError(
        "The join condition cannot contain multiple table correlation names in either the left "
        "or right operand in WHERE or JOIN clause");
  }
  // "a.x = a.y" is a condition on one table's rows and stays in the WHERE.
  if (a == b) return false;
  if (a == nullptr || b == nullptr) {
    SqlError("Internal join error attempting to validate table correlation names involved in join");
  }
  // From here on, A is the table with the lower level and its operand is on the left.
  if (b->Level < a->Level) {
    ReverseComparison(*node);
    std::swap(a, b);
  }
  auto consume = [&](TSourceTable& source, TSourceTable& target) {
    // The slot is emptied before the join takes the node, or the tree being rewritten and the join
    // would both own it.
    slot = nullptr;
    node->Parent = nullptr;
    AddJoin(source, jtInner, TTokenPtr(node), target);
    return true;
  };
  if (TJoin* join = FindJoin(*a, *b); join != nullptr && join->JoinType == jtInner) {
    return consume(*a, *b);
  }
  const TJoin* ab = FindJoin(*a, *b);
  const TJoin* ba = FindJoin(*b, *a);
  // As part of an outer join's condition, the comparison would turn rows that fail it into rows
  // with a NULL partner instead of removing them. It is therefore tested after the join.
  if ((ab != nullptr && ab->JoinType == jtLeftOuter) ||
      (ba != nullptr && ba->JoinType == jtLeftOuter)) {
    slot = nullptr;
    AddCrossTableCondition(TTokenPtr(node));
    return true;
  }
  if (ba != nullptr && ba->JoinType == jtInner) {
    ReverseComparison(*node);
    return consume(*b, *a);
  }
  if (IsJoinTargetOfType(jtInner, *b)) {
    // With joins A to C to B, the comparison "a.x = b.y" is added to the join from C to B. The row
    // of A is already fixed when that join is followed.
    if (IsJoinedFrom(*a, *b)) {
      TSourceTable* parent = FindJoinParent(jtInner, *b);
      if (parent == nullptr) SqlError("Internal join error attempting to combine join expressions");
      return consume(*parent, *b);
    }
    // Both tables already have their join, or the changed table would join a table that has
    // one: the comparison is tested on the joined rows. Otherwise the join leads from B to A
    // below, as for any pair (left in the WHERE, it could not be placed on one table).
    if (IsJoinTargetOfType(jtInner, *a) || (StatementKind != skSelect && a == FTargetTable)) {
      slot = nullptr;
      AddCrossTableCondition(TTokenPtr(node));
      return true;
    }
  } else if ((StatementKind != skSelect && a == FTargetTable) || IsJoinTargetOfType(jtInner, *a)) {
    // The changed table drives, or A already has its join: the join leads from A to B.
    if (StatementKind == skSelect) {
      b->Level = static_cast<std::uint16_t>(a->Level + 1);
      RenumberBelow(*b, *a);
    }
    return consume(*a, *b);
  }
  // For "FROM A, B WHERE a.x = b.y" in a SELECT, the levels are 1 and 2. The comparison is turned,
  // A gets level 3, and B drives after the sort. The leftover link from A to B is dropped by
  // ValidateJoins because it leads to the first table.
  ReverseComparison(*node);
  a->Level = static_cast<std::uint16_t>(b->Level + 1);
  RenumberBelow(*a, *b);
  return consume(*b, *a);
}

void TQueryPlanner::SortSourceTables() {
  // The sort is stable, so tables given equal levels keep their order in the list. Renumbering
  // then closes gaps and removes duplicate levels.
  std::stable_sort(SourceTables.begin(), SourceTables.end(), [](const auto& x, const auto& y) {
    return CompareSourceTableLevels(*x, *y) < 0;
  });
  RenumberLevels();
}

void TQueryPlanner::ValidateJoins() {
  TSourceTable* first = FirstSourceTable();
  for (const auto& table : SourceTables) {
    // Counting down keeps the remaining indexes valid when a link is erased.
    for (std::size_t i = table->Joins.size(); i-- > 0;) {
      TJoin& join = *table->Joins[i];
      bool another = false;
      for (const auto& other : SourceTables) {
        for (const auto& j : other->Joins) {
          if (j.get() != &join && j->JoinType != jtLink && j->TargetTable == join.TargetTable) {
            another = true;
          }
        }
      }
      if (another && join.JoinType != jtLink) {
        SqlError("Internal join error - table correlation name \"" +
                 join.TargetTable->CorrelationName +
                 "\" is target of multiple join conditions in WHERE or JOIN clause");
      }
      // A link is dropped when a real join already reaches its target or the target is the driving
      // table. The links that remain lead to tables without a join condition.
      if (join.JoinType == jtLink && (another || join.TargetTable == first)) {
        table->Joins.erase(table->Joins.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}

void TQueryPlanner::DistributeJoinConditions() {
  for (const auto& table : SourceTables) {
    for (const auto& join : table->Joins) {
      if (join->JoinType == jtLink || !join->Condition) continue;
      CheckCondition(*join->Condition);
      // The join's condition is out of its owner while its parts move to the target's filter or to
      // the WHERE; the remainder returns at the end of each pass.
      TTreeRewrite rewrite(join->Condition);
      DistributeNode(*join, rewrite.Root);
    }
  }
}

// Comparisons with columns on both sides stay in the join. Other conditions over several tables go
// to the target's filter, and those of one table go to the WHERE for an inner join alone. The
// result has the same meaning as in SplitNode.
bool TQueryPlanner::DistributeNode(TJoin& join, TExpToken*& slot) {
  TExpToken* node = slot;
  if (node == nullptr) return false;
  TSourceTable& target = *join.TargetTable;
  const bool inner = join.JoinType == jtInner;
  auto toFilter = [&] {
    slot = nullptr;
    AppendTo(target.Filter, node);
    return true;
  };
  auto toWhere = [&] {
    slot = nullptr;
    node->JoinFlag = 1;
    AddWhereCondition(TTokenPtr(node));
    return true;
  };
  if (IsNotNode(node)) {
    if (RefersToSeveralTables(node)) return toFilter();
    // In "A LEFT JOIN B ON a.id = b.id AND a.x = 5", moving "a.x = 5" to the WHERE would remove
    // rows of A that must appear with a NULL partner. For an outer join, such conditions stay
    // where they are.
    if (inner) return toWhere();
    return false;
  }
  if (IsAndOr(node)) {
    if (node->Operator == opOr && RefersToSeveralTables(node)) return toFilter();
    if (node->Operator == opOr) {
      if (inner) return toWhere();
      return false;
    }
    const bool left = DistributeNode(join, node->Left);
    const bool right = DistributeNode(join, node->Right);
    return FoldAnd(slot, left, right);
  }
  const bool comparison = IsComparison(node);
  const bool leftColumn = comparison && ContainsColumn(node->Left);
  const bool rightColumn = comparison && ContainsColumn(node->Right);
  if ((comparison && leftColumn != rightColumn) || node->Kind == tkFunction ||
      node->Kind == tkPredicate) {
    if (comparison && rightColumn) ReverseComparison(*node);
    // An operand can mix tables even against a constant, as in "a.x + b.y = 5".
    if (RefersToSeveralTables(node)) return toFilter();
    if (inner) return toWhere();
  }
  return false;
}

// Picks the inner-joined table with the fewest records, the earlier one on a tie, and returns null
// unless it has fewer than the present first table. With 1000 records in the first and 200 and 50
// in the candidates, the one with 50 is chosen.
TSourceTable* TQueryPlanner::BestDrivingCandidate() {
  TSourceTable* first = FirstSourceTable();
  TSourceTable* best = nullptr;
  std::int32_t bestCount = 0;
  for (const auto& table : SourceTables) {
    if (StatementKind != skSelect && table.get() == first) continue;
    TSourceTable* parent = FindJoinParent(jtInner, *table);
    if (parent == nullptr || IsJoinTargetOfType(jtLeftOuter, *parent)) continue;
    // Making a table below the first one drive would displace the first, which must keep its place
    // unless the statement is a SELECT.
    if (StatementKind != skSelect && FindJoinRoot(*table) == first) continue;
    const std::int32_t count = table->Cursor->GetRecordCount();
    if (best == nullptr || count < bestCount) {
      best = table.get();
      bestCount = count;
    }
  }
  if (best == nullptr || bestCount >= first->Cursor->GetRecordCount()) return nullptr;
  return best;
}

bool TQueryPlanner::ShouldReorderJoins() {
  if (NoJoinOptimize) return false;
  // A filter may hold conditions over several tables that DistributeNode placed for the present
  // direction of the joins, so one filter on any table rules out a reorder.
  for (const auto& table : SourceTables) {
    if (table->Filter) return false;
  }
  // True tells the caller that join directions, list order and levels have changed.
  if (TSourceTable* best = BestDrivingCandidate()) {
    MakeDrivingTable(jtInner, *best);
    RenumberLevels();
    return true;
  }
  return false;
}

// Works on a copy, because the join's condition is needed again for the next source row. With B as
// target and a.id at 7, "a.id = b.id" becomes "7 = b.id" and then "b.id = 7", a filter on B alone.
TTokenPtr TQueryPlanner::RewriteJoinCondition(const TExpToken& node, TSourceTable& target) {
  TTokenPtr copy = CopyExpression(&node);
  const TEvalContext& context = SourceContext();
  // Columns of other tables become the constants of the source rows.
  std::function<void(TExpToken*&, TExpToken*)> substitute = [&](TExpToken*& slot,
                                                                TExpToken* parent) {
    TExpToken* n = slot;
    if (n == nullptr) return;
    n->Parent = parent;
    if (n->Kind == tkColumn && ColumnTable(n) != &target) {
      // The value comes from the rows the source cursors stand on now, so the result holds for
      // these rows only.
      TTokenPtr value = EvaluateExpression(*n, context);
      value->Kind = tkConstant;
      value->Parent = parent;
      TExpToken* old = n;
      slot = value.release();
      FreeExpression(old);
      return;
    }
    substitute(n->Left, n);
    substitute(n->Right, n);
    for (TExpToken*& argument : n->Arguments) substitute(argument, n);
    // Tested after the operands are substituted, since only then does a side without columns show.
    if (IsComparison(n) && !ContainsColumn(n->Left) && ContainsColumn(n->Right)) {
      ReverseComparison(*n);
    }
  };
  {
    // The block ends the rewrite before the copy is used below; until then the copy is empty.
    TTreeRewrite rewrite(copy);
    substitute(rewrite.Root, nullptr);
  }
  return PrepareFilterExpression(*copy, context, {.NoPartialMatch = true});
}

}  // namespace engine
