// The SQL executor, joins: the join tree built from the FROM list, the JOIN clauses and the WHERE
// condition; the division of conditions between join filters, row conditions of a table, cursor
// filters and conditions tested on every joined row; the join optimizer; and the nested loops
// that produce the joined rows, with the NULL rows of outer joins.
//
// Invariants: the first entry of SourceTables is the driving table; after preparation the list
// is ordered by Level and every join leads to a table of a higher level; a table is the target
// of at most one join with a condition. For every source row a join sets a filter on its target's
// cursor in which the source's columns stand as constants, so the target's cursor serves the
// join (through an index where the filter layer finds one). A table on its NULL row has a zeroed
// record buffer and EndOfTable set; every field then reads NULL.
//
// A SELECT join whose condition is one or more equalities of integer columns may instead be
// served by a join hash: when, after the first source row, a filter for every source row is
// estimated to cost more than one copy of the target's records, the records the target's cursor
// shows (its other filters applied, in its order) are copied once and grouped by key. Each
// source row then reads its group, so the joined rows and their order stay those of the filter;
// a source row whose key is NULL is still served by the cursor's filter.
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
#include "engine/storage/CursorFilters.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/FieldDesc.h"

namespace engine {

namespace {

[[noreturn]] void SqlError(const std::string& message) {
  RaiseEngineError(QUENTO_SQLPARSE, {}, {}, {}, {}, {}, {}, message);
}

bool IsComparison(const TExpToken* node) {
  return node != nullptr && node->Kind == tkBinary && node->Operator >= opEqual &&
         node->Operator <= opLessEqual;
}

bool IsNotNode(const TExpToken* node) {
  return node != nullptr && node->Kind == tkUnary && node->Operator == opNot;
}

bool IsAndOr(const TExpToken* node) {
  return node != nullptr && node->Kind == tkBinary &&
         (node->Operator == opAnd || node->Operator == opOr);
}

// Whether a NOT is reached from Node's parent upwards through binary nodes.
bool HasNotAncestor(const TExpToken* node) {
  for (const TExpToken* p = node->Parent; p != nullptr; p = p->Parent) {
    if (IsNotNode(p)) return true;
    if (p->Kind != tkBinary) return false;
  }
  return false;
}

// Hands back Node alone (its operands now belong elsewhere).
void ReleaseAlone(TExpToken* node) {
  node->Left = nullptr;
  node->Right = nullptr;
  node->Arguments.clear();
  ReleaseToken(node);
}

// After the operands of the AND in Slot were each taken away (true) or kept (false): both taken
// drops the AND (true: nothing is left); one taken puts the other in the AND's place; none keeps
// the AND as it is.
bool FoldAnd(TExpToken*& slot, bool leftTaken, bool rightTaken) {
  TExpToken* node = slot;
  if (leftTaken && rightTaken) {
    ReleaseAlone(node);
    slot = nullptr;
    return true;
  }
  if (leftTaken || rightTaken) {
    TExpToken* other = leftTaken ? node->Right : node->Left;
    other->Parent = node->Parent;
    ReleaseAlone(node);
    slot = other;
  }
  return false;
}

void AppendTo(TTokenPtr& accumulated, TExpToken* condition) {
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
  ~TTreeRewrite() { FOwner.reset(Root); }
  TTreeRewrite(const TTreeRewrite&) = delete;
  TTreeRewrite& operator=(const TTreeRewrite&) = delete;

 private:
  TTokenPtr& FOwner;

 public:
  TExpToken* Root;
};

TSourceTable* ColumnTable(const TExpToken* node) {
  return static_cast<TSourceTable*>(node->SourceTable);
}

// Integer field types: "=" between them is the equality of their values.
bool IsIntegerKeyType(std::uint8_t type) {
  return type == fldSmallInt || type == fldInteger || type == fldWord || type == fldLargeInt;
}

// Where an integer key column lies in its table's records, worked out once from its descriptor
// (its NULL indicator, none for an auto-increment value, and its value bytes), and its type.
struct TKeyPlace {
  TColumnPlace Place;
  std::uint8_t Type = 0;
};

TKeyPlace KeyPlaceOf(const TFieldDesc& desc) {
  TKeyPlace key;
  key.Type = desc.FieldType;
  StoredFieldPlace(desc, key.Place);  // an integer field: never a BLOB
  return key;
}

// The value of an integer key column of Record; false for NULL.
bool ReadIntegerKey(const TKeyPlace& place, const std::uint8_t* record, std::int64_t& value) {
  if (place.Place.IndicatorOffset >= 0 && record[place.Place.IndicatorOffset] == 0) return false;
  const std::uint8_t* bytes = record + place.Place.ValueOffset;
  // The key types are integer types (IsIntegerKeyType).
  LoadStoredInteger(place.Type, bytes, value);
  return true;
}

// The groups of a join hash by key: open addressing over a power-of-two table of keys.
class TKeyGroups {
 public:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  void Reserve(std::size_t keys) {
    std::size_t slots = 16;
    while (slots < 2 * keys) slots *= 2;
    FKeys.assign(slots, 0);
    FGroups.assign(slots, kNone);
    FMask = slots - 1;
    FCount = 0;
  }
  // The group of Key; a new group numbered by the count so far when there is none.
  std::uint32_t FindOrAdd(std::int64_t key, bool& added) {
    if (2 * (FCount + 1) > FKeys.size()) Grow();
    std::size_t slot = Slot(key);
    while (FGroups[slot] != kNone) {
      if (FKeys[slot] == key) {
        added = false;
        return FGroups[slot];
      }
      slot = (slot + 1) & FMask;
    }
    FKeys[slot] = key;
    FGroups[slot] = static_cast<std::uint32_t>(FCount++);
    added = true;
    return FGroups[slot];
  }
  // The group of Key, kNone when there is none.
  std::uint32_t Find(std::int64_t key) const {
    if (FKeys.empty()) return kNone;
    for (std::size_t slot = Slot(key);; slot = (slot + 1) & FMask) {
      if (FGroups[slot] == kNone || FKeys[slot] == key) return FGroups[slot];
    }
  }

 private:
  std::size_t Slot(std::int64_t key) const {
    const std::uint64_t h = static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29)) & FMask;
  }
  void Grow() {
    std::vector<std::int64_t> keys = std::move(FKeys);
    std::vector<std::uint32_t> groups = std::move(FGroups);
    const std::size_t count = FCount;
    Reserve(std::max<std::size_t>(count + 1, keys.size()));
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (groups[i] == kNone) continue;
      std::size_t slot = Slot(keys[i]);
      while (FGroups[slot] != kNone) slot = (slot + 1) & FMask;
      FKeys[slot] = keys[i];
      FGroups[slot] = groups[i];
    }
    FCount = count;
  }

  std::vector<std::int64_t> FKeys;
  std::vector<std::uint32_t> FGroups;
  std::size_t FMask = 0;
  std::size_t FCount = 0;
};

// Records a join hash reads from the target's cursor at once.
constexpr std::int32_t kJoinHashBlock = 256;
// The most record bytes a join hash copies.
constexpr std::size_t kJoinHashMaxBytes = std::size_t{64} << 20;

}  // namespace

// The records of a join's target, copied once in the order its cursor shows them, grouped by the
// value of the first equality's target column (records whose value is NULL match no source row
// with a value and are left out). The further equalities are compared record by record.
class TJoinHash {
 public:
  // One equality of the join condition: a target column and a column of another table.
  struct TKeyColumn {
    const TSourceTable* Source;
    TKeyPlace SourcePlace;
    TKeyPlace TargetPlace;
  };

  // Whether the join's condition is all integer equalities between a target column and a
  // column of another table; collects them into Keys.
  bool CollectKeys(const TExpToken* node, const TSourceTable& target) {
    if (node == nullptr) return false;
    if (node->Kind == tkBinary && node->Operator == opAnd) {
      return CollectKeys(node->Left, target) && CollectKeys(node->Right, target);
    }
    if (node->Kind != tkBinary || node->Operator != opEqual) return false;
    const TExpToken* mine = node->Left;
    const TExpToken* other = node->Right;
    if (mine == nullptr || other == nullptr || mine->Kind != tkColumn || other->Kind != tkColumn) {
      return false;
    }
    if (ColumnTable(other) == &target) std::swap(mine, other);
    const TSourceTable* source = ColumnTable(other);
    if (ColumnTable(mine) != &target || source == nullptr || source == &target) return false;
    if (mine->FieldNo == 0 || mine->FieldNo > target.Fields.size() || other->FieldNo == 0 ||
        other->FieldNo > source->Fields.size()) {
      return false;
    }
    const TFieldDesc& targetField = target.Field(mine->FieldNo);
    const TFieldDesc& sourceField = source->Field(other->FieldNo);
    // A large integer is paired only with a large integer: no value is cut to fit a key.
    if (!IsIntegerKeyType(targetField.FieldType) || !IsIntegerKeyType(sourceField.FieldType) ||
        (targetField.FieldType == fldLargeInt) != (sourceField.FieldType == fldLargeInt)) {
      return false;
    }
    Keys.push_back({source, KeyPlaceOf(sourceField), KeyPlaceOf(targetField)});
    return true;
  }

  // Copies the records Cursor shows from its start and groups them.
  void Build(TDataCursor& cursor, std::size_t recordSize) {
    FRecordSize = recordSize;
    // The records the cursor shows, read block by block into place.
    FRecords.reserve(
        static_cast<std::size_t>(std::max(0, cursor.GetRecordCount()) + kJoinHashBlock) *
        FRecordSize);
    cursor.SetToBegin();
    for (;;) {
      std::int32_t count = kJoinHashBlock;
      const std::size_t at = FRecords.size();
      FRecords.resize(at + static_cast<std::size_t>(count) * FRecordSize);
      const std::uint16_t code = cursor.ReadRecordBlock(count, FRecords.data() + at);
      FRecords.resize(at + static_cast<std::size_t>(count) * FRecordSize);
      if (code != 0) break;
    }
    const std::size_t records = FRecordSize == 0 ? 0 : FRecords.size() / FRecordSize;
    constexpr std::uint32_t kNoGroup = TKeyGroups::kNone;
    std::vector<std::uint32_t> groupOf(records, kNoGroup);
    std::vector<std::uint32_t> counts;
    FGroups.Reserve(records);
    const TKeyPlace& place = Keys.front().TargetPlace;
    for (std::size_t i = 0; i < records; ++i) {
      std::int64_t key = 0;
      if (!ReadIntegerKey(place, Record(i), key)) continue;
      bool added = false;
      const std::uint32_t group = FGroups.FindOrAdd(key, added);
      if (added) counts.push_back(0);
      ++counts[group];
      groupOf[i] = group;
    }
    FGroupStart.assign(counts.size() + 1, 0);
    for (std::size_t g = 0; g < counts.size(); ++g) FGroupStart[g + 1] = FGroupStart[g] + counts[g];
    FRows.resize(FGroupStart.back());
    std::vector<std::uint32_t> fill(FGroupStart.begin(), FGroupStart.end() - 1);
    for (std::size_t i = 0; i < records; ++i) {
      if (groupOf[i] != kNoGroup) FRows[fill[groupOf[i]]++] = static_cast<std::uint32_t>(i);
    }
    Built = true;
  }

  // Picks the group of the source tables' current rows; false when one of their key values is
  // NULL (the cursor serves that row).
  bool Probe() {
    FWanted.resize(Keys.size());
    for (std::size_t i = 0; i < Keys.size(); ++i) {
      const TKeyColumn& key = Keys[i];
      if (key.Source->EndOfTable ||
          !ReadIntegerKey(key.SourcePlace, key.Source->RecordBuffer.data(), FWanted[i])) {
        return false;
      }
    }
    FStart = FEnd = 0;
    if (const std::uint32_t group = FGroups.Find(FWanted.front()); group != TKeyGroups::kNone) {
      FStart = FGroupStart[group];
      FEnd = FGroupStart[group + 1];
    }
    Rewind();
    return true;
  }

  // Back to the first record of the picked group.
  void Rewind() { FNext = FStart; }

  // Copies the next record of the group that matches every key into Buffer; false at its end.
  bool NextRecord(std::uint8_t* buffer) {
    while (FNext < FEnd) {
      const std::uint8_t* record = Record(FRows[FNext++]);
      bool matches = true;
      for (std::size_t i = 1; i < Keys.size() && matches; ++i) {
        std::int64_t value = 0;
        matches = ReadIntegerKey(Keys[i].TargetPlace, record, value) && value == FWanted[i];
      }
      if (matches) {
        std::memcpy(buffer, record, FRecordSize);
        return true;
      }
    }
    return false;
  }

  std::vector<TKeyColumn> Keys;
  // The join is served by the hash (else always by the cursor's filter).
  bool Serves = false;
  bool Built = false;

 private:
  const std::uint8_t* Record(std::size_t i) const { return FRecords.data() + i * FRecordSize; }

  std::size_t FRecordSize = 0;
  std::vector<std::uint8_t> FRecords;
  TKeyGroups FGroups;
  // Group g's records are FRows[FGroupStart[g] .. FGroupStart[g + 1]), in the cursor's order.
  std::vector<std::uint32_t> FGroupStart;
  std::vector<std::uint32_t> FRows;
  std::vector<std::int64_t> FWanted;
  std::uint32_t FStart = 0;
  std::uint32_t FEnd = 0;
  std::uint32_t FNext = 0;
};

// ---- tree helpers ----

TSourceTable* TQueryPlanner::ExpressionTable(const TExpToken* node, bool& conflict) const {
  TSourceTable* found = nullptr;
  std::function<void(const TExpToken*)> walk = [&](const TExpToken* n) {
    if (n == nullptr) return;
    if (n->Kind == tkColumn) {
      TSourceTable* table = ColumnTable(n);
      if (table == nullptr) table = FindSourceTable(n->TableName);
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

TSourceTable* TQueryPlanner::FindJoinParent(std::uint8_t type, const TSourceTable& table) const {
  for (const auto& source : SourceTables) {
    for (const auto& join : source->Joins) {
      if (join->JoinType == type && join->TargetTable == &table) return source.get();
    }
  }
  return nullptr;
}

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

TJoin* TQueryPlanner::FindJoin(const TSourceTable& source, const TSourceTable& target) const {
  for (const auto& join : source.Joins) {
    if (join->TargetTable == &target) return join.get();
  }
  return nullptr;
}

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

void TQueryPlanner::RenumberLevels() {
  std::uint16_t level = 0;
  for (const auto& table : SourceTables) table->Level = ++level;
}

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

// ---- preparing joins ----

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
  for (std::size_t i = 0; i + 1 < SourceTables.size(); ++i) {
    AddJoin(*SourceTables[i], jtLink, nullptr, *SourceTables[i + 1]);
  }
}

void TQueryPlanner::AddJoinClauses() {
  for (const auto& clause : JoinExpressions) {
    TSourceTable& joined = *clause->SourceTable;
    if (!clause->Condition) continue;
    CheckCondition(*clause->Condition);
    std::function<TSourceTable*(TExpToken*)> sourceOf = [&](TExpToken* node) -> TSourceTable* {
      if (IsNotNode(node)) return sourceOf(node->Left);
      if (IsAndOr(node)) {
        TSourceTable* left = sourceOf(node->Left);
        TSourceTable* right = sourceOf(node->Right);
        if (left != nullptr && right != nullptr) return left->Level > right->Level ? left : right;
        return left != nullptr ? left : right;
      }
      if (IsComparison(node) && ContainsColumn(node->Left) && ContainsColumn(node->Right)) {
        TSourceTable* left = ColumnTable(FindFirstColumn(node->Left));
        TSourceTable* right = ColumnTable(FindFirstColumn(node->Right));
        if (left == nullptr || left == &joined) {
          if (right == nullptr || right == &joined) return nullptr;
          if (left == &joined) ReverseComparison(*node);
          return right;
        }
        return left;
      }
      return nullptr;
    };
    TSourceTable* source = sourceOf(clause->Condition.get());
    if (source == nullptr) {
      SqlError("Internal join error - JOIN clause expression for table \"" +
               joined.CorrelationName + "\" is invalid");
    }
    if (source->Level >= joined.Level) {
      SqlError("Internal join error - table correlation name \"" + source->CorrelationName +
               "\" in JOIN clause expression is invalid");
    }
    AddJoin(*source, clause->JoinType, std::move(clause->Condition), joined);
  }
}

void TQueryPlanner::ReverseRightJoins() {
  for (std::size_t guard = 0; guard <= SourceTables.size() * SourceTables.size(); ++guard) {
    TSourceTable* target = nullptr;
    for (const auto& table : SourceTables) {
      if (IsJoinTargetOfType(jtRightOuter, *table)) {
        target = table.get();
        break;
      }
    }
    if (target == nullptr) return;
    if (StatementKind != skSelect && FindJoinParent(jtRightOuter, *target) == FirstSourceTable()) {
      SqlError("Internal join error - table correlation name \"" + target->CorrelationName +
               "\" cannot be the target of a RIGHT OUTER JOIN");
    }
    MakeDrivingTable(jtRightOuter, *target);
    RenumberLevels();
  }
}

void TQueryPlanner::MakeDrivingTable(std::uint8_t type, TSourceTable& table) {
  TSourceTable* parent = FindJoinParent(type, table);
  if (parent == nullptr && type == jtInner) parent = FindJoinParent(jtLink, table);
  if (parent == nullptr) return;
  MakeDrivingTable(type, *parent);
  const std::size_t parentJoins = parent->Joins.size();
  auto at = std::find_if(parent->Joins.begin(), parent->Joins.end(),
                         [&](const auto& j) { return j->TargetTable == &table; });
  if (at == parent->Joins.end()) SqlError("Internal join optimization error");
  std::unique_ptr<TJoin> join = std::move(*at);
  parent->Joins.erase(at);
  // After the last join of Table whose target the condition refers to.
  std::size_t position = 0;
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
  if (parentJoins > 1) {
    const auto parentIndex = parentAt - SourceTables.begin();
    std::unique_ptr<TSourceTable> moved = std::move(*tableAt);
    SourceTables.erase(tableAt);
    SourceTables.insert(SourceTables.begin() + parentIndex, std::move(moved));
  } else {
    std::swap(*parentAt, *tableAt);
  }
}

void TQueryPlanner::SplitWhere() {
  {
    TTreeRewrite rewrite(WhereCondition);
    SplitNode(rewrite.Root);
  }
  if (!WhereCondition) HasWhere = false;
}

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
    if (node->Operator == opOr && RefersToSeveralTables(node)) return toCross();
    const bool left = SplitNode(node->Left);
    const bool right = SplitNode(node->Right);
    return FoldAnd(slot, left, right);
  }
  if (IsComparison(node)) {
    const bool leftColumn = ContainsColumn(node->Left);
    const bool rightColumn = ContainsColumn(node->Right);
    if (leftColumn && rightColumn && SourceTables.size() > 1) return SplitComparison(slot);
    if (!leftColumn && rightColumn) ReverseComparison(*node);
    if (RefersToSeveralTables(node)) return toCross();
    return false;
  }
  if (node->Kind == tkFunction || node->Kind == tkPredicate) {
    if (RefersToSeveralTables(node)) return toCross();
  }
  return false;
}

bool TQueryPlanner::SplitComparison(TExpToken*& slot) {
  TExpToken* node = slot;
  bool conflictA = false;
  bool conflictB = false;
  TSourceTable* a = ExpressionTable(node->Left, conflictA);
  TSourceTable* b = ExpressionTable(node->Right, conflictB);
  if (conflictA || conflictB) {
    SqlError(
        "The join condition cannot contain multiple table correlation names in either the left "
        "or right operand in WHERE or JOIN clause");
  }
  if (a == b) return false;
  if (a == nullptr || b == nullptr) {
    SqlError("Internal join error attempting to validate table correlation names involved in join");
  }
  if (b->Level < a->Level) {
    ReverseComparison(*node);
    std::swap(a, b);
  }
  auto consume = [&](TSourceTable& source, TSourceTable& target) {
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
  ReverseComparison(*node);
  a->Level = static_cast<std::uint16_t>(b->Level + 1);
  RenumberBelow(*a, *b);
  return consume(*b, *a);
}

void TQueryPlanner::SortSourceTables() {
  std::stable_sort(SourceTables.begin(), SourceTables.end(), [](const auto& x, const auto& y) {
    return CompareSourceTableLevels(*x, *y) < 0;
  });
  RenumberLevels();
}

void TQueryPlanner::ValidateJoins() {
  TSourceTable* first = FirstSourceTable();
  for (const auto& table : SourceTables) {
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
      if (join.JoinType == jtLink && (another || join.TargetTable == first)) {
        table->Joins.erase(table->Joins.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}

// ---- at every execution ----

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

void TQueryPlanner::DistributeJoinConditions() {
  for (const auto& table : SourceTables) {
    for (const auto& join : table->Joins) {
      if (join->JoinType == jtLink || !join->Condition) continue;
      CheckCondition(*join->Condition);
      TTreeRewrite rewrite(join->Condition);
      DistributeNode(*join, rewrite.Root);
    }
  }
}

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
    if (RefersToSeveralTables(node)) return toFilter();
    if (inner) return toWhere();
  }
  return false;
}

// ---- join optimizer ----

TSourceTable* TQueryPlanner::BestDrivingCandidate() {
  TSourceTable* first = FirstSourceTable();
  TSourceTable* best = nullptr;
  std::int32_t bestCount = 0;
  for (const auto& table : SourceTables) {
    if (StatementKind != skSelect && table.get() == first) continue;
    TSourceTable* parent = FindJoinParent(jtInner, *table);
    if (parent == nullptr || IsJoinTargetOfType(jtLeftOuter, *parent)) continue;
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
  for (const auto& table : SourceTables) {
    if (table->Filter) return false;
  }
  if (TSourceTable* best = BestDrivingCandidate()) {
    MakeDrivingTable(jtInner, *best);
    RenumberLevels();
    return true;
  }
  return false;
}

// ---- producing rows ----

namespace {

// The bytes of source records a block read takes at most, and the records its first read asks
// for.
constexpr std::size_t kSourceBlockBytes = 8 * 1024;
constexpr std::int32_t kFirstSourceBlock = 16;

}  // namespace

bool TQueryExecutor::StartBlockReads() {
  FBlockTable = nullptr;
  if (SourceTables.size() != 1) return false;
  TSourceTable& table = *FirstSourceTable();
  const std::size_t size = table.RecordBuffer.size();
  // A BLOB is read through its record's handle while the row is current: that record comes
  // from the table at its own step. Rows written to a table of the database (not a query's
  // result) might land in the table being read: each row is read at its own step then too.
  if (table.Cursor == nullptr || table.Cursor->IsRemote() || !table.Joins.empty() ||
      table.HashRows != nullptr || size == 0 ||
      (RowTarget != nullptr && !RowTarget->QueryResult()) ||
      std::any_of(table.Fields.begin(), table.Fields.end(),
                  [](const TFieldDesc& f) { return f.FieldType == fldBlob; })) {
    return false;
  }
  const std::size_t bytes = std::max<std::size_t>(1, kSourceBlockBytes / size) * size;
  if (FSourceBlock.size() < bytes) FSourceBlock.resize(bytes);
  FSourceBlockCount = 0;
  FSourceBlockNext = 0;
  FSourceBlockWanted = 0;
  FSourceBlockEnd = false;
  FBlockTable = &table;
  return true;
}

void TQueryExecutor::StopBlockReads() {
  FBlockTable = nullptr;
}

bool TQueryExecutor::ReadBlockRow(TSourceTable& table) {
  const std::size_t size = table.RecordBuffer.size();
  if (FSourceBlockNext == FSourceBlockCount) {
    if (FSourceBlockEnd) return false;
    const auto most = static_cast<std::int32_t>(FSourceBlock.size() / size);
    FSourceBlockWanted =
        std::min(most, FSourceBlockWanted == 0 ? kFirstSourceBlock : 2 * FSourceBlockWanted);
    std::int32_t count = FSourceBlockWanted;
    const std::uint16_t code = table.Cursor->ReadRecordBlock(count, FSourceBlock.data());
    if (code != 0 && code != QUENTO_EOF) table.Cursor->RaiseError(code);
    FSourceBlockEnd = code == QUENTO_EOF;
    FSourceBlockCount = count;
    FSourceBlockNext = 0;
    if (count == 0) return false;
  }
  std::memcpy(table.RecordBuffer.data(),
              FSourceBlock.data() + static_cast<std::size_t>(FSourceBlockNext++) * size, size);
  return true;
}

bool TQueryExecutor::ReadNextRow(TSourceTable& table) {
  table.EndOfTable = false;
  for (;;) {
    const bool read = &table == FBlockTable ? ReadBlockRow(table)
                      : table.HashRows != nullptr
                          ? table.HashRows->NextRecord(table.RecordBuffer.data())
                          : table.Cursor->GetNextRecord(table.RecordBuffer.data()) != QUENTO_EOF;
    if (!read) {
      table.EndOfTable = true;
      std::memset(table.RecordBuffer.data(), 0, table.RecordBuffer.size());
      return false;
    }
    if (!table.Filter) return true;
    if (EvaluateCondition(*table.Filter, SourceContext())) return true;
  }
}

void TQueryExecutor::NullTree(TSourceTable& table) {
  std::set<TSourceTable*> seen;
  std::function<void(TSourceTable&)> walk = [&](TSourceTable& t) {
    if (!seen.insert(&t).second) return;
    t.EndOfTable = true;
    std::memset(t.RecordBuffer.data(), 0, t.RecordBuffer.size());
    for (const auto& join : t.Joins) walk(*join->TargetTable);
  };
  walk(table);
}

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
    if (IsComparison(n) && !ContainsColumn(n->Left) && ContainsColumn(n->Right)) {
      ReverseComparison(*n);
    }
  };
  {
    TTreeRewrite rewrite(copy);
    substitute(rewrite.Root, nullptr);
  }
  return PrepareFilterExpression(*copy, context, {.NoPartialMatch = true});
}

void TQueryExecutor::ConsiderJoinHash(TJoin& join) {
  TSourceTable& target = *join.TargetTable;
  TDataCursor& cursor = *target.Cursor;
  auto hash = std::make_shared<TJoinHash>();
  join.Hash = hash;
  if (StatementKind != skSelect || cursor.IsRemote() ||
      (join.JoinType != jtInner && join.JoinType != jtLeftOuter) ||
      !hash->CollectKeys(join.Condition.get(), target)) {
    return;
  }
  // In units of one record copied by the hash, which copies the target's records once: the
  // cursor's filter served by an index costs about 64 plus a 1024th of the table (its record
  // bitmaps), one that reads the records a quarter of the table; each record it shows about 4.
  // This source row's match count stands for every row's.
  const std::int64_t records = cursor.GetTotalRecordCount();
  const std::int64_t matches = cursor.GetRecordCount();
  const std::int64_t sourceRows = join.SourceTable->Cursor->GetRecordCount();
  if (static_cast<std::size_t>(records) * target.RecordBuffer.size() > kJoinHashMaxBytes) return;
  const bool indexed = join.FilterHandle != nullptr && join.FilterHandle->OptimizeLevel != 0;
  const std::int64_t filterCost = indexed ? 64 + records / 1024 : records / 4;
  hash->Serves = sourceRows * (filterCost + 4 * matches) >= records;
}

bool TQueryExecutor::OpenJoin(TJoin& join) {
  TSourceTable& target = *join.TargetTable;
  target.HashRows = nullptr;
  if (join.JoinType != jtLink && join.Condition) {
    TJoinHash* hash = join.Hash.get();
    if (hash != nullptr && hash->Serves && !hash->Built) {
      // The join's own filter must not narrow the records the hash copies.
      if (join.FilterHandle != nullptr) {
        target.Cursor->DropFilter(join.FilterHandle);
        join.FilterHandle = nullptr;
      }
      hash->Build(*target.Cursor, target.RecordBuffer.size());
    }
    if (hash != nullptr && hash->Serves && hash->Probe()) {
      target.HashRows = hash;
    } else {
      TTokenPtr tree = RewriteJoinCondition(*join.Condition, target);
      TDataCursor& cursor = *target.Cursor;
      if (join.FilterHandle == nullptr) {
        join.FilterHandle = &cursor.AddFilter(nullptr, {}, tree.release(), nullptr,
                                              {.OwnsTree = true,
                                               .EstimateCounts = true,
                                               .CostBased = true,
                                               .NoPartialCompare = true});
        cursor.ActivateFilter(join.FilterHandle);
      } else {
        cursor.ApplyFilterExpression(tree.release(), join.FilterHandle);
      }
      if (hash == nullptr) ConsiderJoinHash(join);
    }
  }
  if (FirstTreeRow(target, join.JoinType)) return true;
  if (join.JoinType == jtLeftOuter) {
    NullTree(target);
    return true;
  }
  return false;
}

bool TQueryExecutor::OpenJoinsOf(TSourceTable& table) {
  for (const auto& join : table.Joins) {
    if (!OpenJoin(*join)) return false;
  }
  return true;
}

bool TQueryExecutor::FirstTreeRow(TSourceTable& table, std::uint8_t joinType) {
  if (table.HashRows != nullptr) {
    table.HashRows->Rewind();
  } else {
    table.Cursor->SetToBegin();
  }
  if (&table == FBlockTable) {
    FSourceBlockCount = 0;
    FSourceBlockNext = 0;
    FSourceBlockWanted = 0;
    FSourceBlockEnd = false;
    // A record set of one record (a lookup by key) is the record the cursor has just loaded:
    // it is the first block and the last.
    const std::size_t size = table.RecordBuffer.size();
    const std::uint8_t* lone = nullptr;
    if (table.HashRows == nullptr && table.Cursor->GetRecordSize() == size &&
        FSourceBlock.size() >= size) {
      lone = table.Cursor->LoneRecordAhead();
    }
    if (lone != nullptr) {
      std::memcpy(FSourceBlock.data(), lone, size);
      FSourceBlockCount = 1;
      FSourceBlockEnd = true;
    }
  }
  for (ReadNextRow(table); !table.EndOfTable; ReadNextRow(table)) {
    if (OpenJoinsOf(table)) return true;
  }
  if (joinType == jtLeftOuter) NullTree(table);
  return false;
}

bool TQueryExecutor::NextTreeRow(TSourceTable& table) {
  if (table.EndOfTable) return false;
  if (table.Joins.empty()) return ReadNextRow(table);
  if (AdvanceJoins(table, static_cast<std::int32_t>(table.Joins.size()) - 1)) return true;
  for (ReadNextRow(table); !table.EndOfTable; ReadNextRow(table)) {
    if (OpenJoinsOf(table)) return true;
  }
  return false;
}

bool TQueryExecutor::AdvanceJoins(TSourceTable& table, std::int32_t k) {
  if (k < 0) return false;
  TJoin& join = *table.Joins[static_cast<std::size_t>(k)];
  if (NextTreeRow(*join.TargetTable)) return true;
  if (!AdvanceJoins(table, k - 1)) return false;
  if (FirstTreeRow(*join.TargetTable, join.JoinType)) return true;
  if (join.JoinType == jtLeftOuter) {
    NullTree(*join.TargetTable);
    return true;
  }
  return false;
}

bool TQueryExecutor::FirstRow() {
  return FirstTreeRow(*FirstSourceTable(), jtLink);
}

bool TQueryExecutor::NextRow() {
  // The step of nearly every row of a block read: the next record of the block at hand.
  if (FBlockTable != nullptr && FSourceBlockNext < FSourceBlockCount && !FBlockTable->Filter &&
      !FBlockTable->EndOfTable) {
    const std::size_t size = FBlockTable->RecordBuffer.size();
    std::memcpy(FBlockTable->RecordBuffer.data(),
                FSourceBlock.data() + static_cast<std::size_t>(FSourceBlockNext++) * size, size);
    return true;
  }
  return NextTreeRow(*FirstSourceTable());
}

bool TQueryExecutor::NextRowAfterDelete() {
  TSourceTable& table = *FirstSourceTable();
  for (ReadNextRow(table); !table.EndOfTable; ReadNextRow(table)) {
    if (OpenJoinsOf(table)) return true;
  }
  return false;
}

}  // namespace engine
