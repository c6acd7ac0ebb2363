// The filter optimizer: grading of filter conditions, AND chains in cost order, and evaluation of
// a graded tree into a filter's bitmap through index scans and record-by-record evaluation.
//
// Key images: a bound is the first key field's indicator byte (1 a value, 0 NULL) and, for a
// value, the field's key slot built by FieldToKey exactly as a record's key is built (upper case
// for a case-insensitive index, inverted for a descending field of a language-0 key). A bound
// compares over its Length leading bytes: the indicator alone, the indicator and a prefix of a
// string, or the indicator and the whole slot. Bounds on the values (">= c", "< c") are turned
// into bounds in the index's order, which runs backwards for a descending field or key.
//
// Index scans read only index pages and take the cursor's read lock page by page; every scan
// and count stops at once with TStep::Restart when another process changed the index.
#include "engine/storage/FilterOptimizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/base/FieldTypes.h"
#include "engine/base/Scopes.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpEval.h"
#include "engine/expr/ExpTree.h"
#include "engine/storage/CursorFilters.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/IndexSegments.h"
#include "engine/storage/IndexWalk.h"

namespace engine {

// What the grading of a filter learnt that holds for any values of its conditions: the index
// that answers a column (per case wish), as long as the table's index definitions stay those
// the choices were made on. The filter keeps it from one tree to the next.
struct TFilterPlan {
  struct TEntry {
    std::uint16_t FieldNo = 0;
    bool CaseInsensitive = false;
    bool AnyCase = false;
    std::shared_ptr<const TIndexChoice> Index;  // null: no index answers the column
  };
  // An index of several fields, seen at each of its fields in turn (Fields[f].Field is key field
  // f): AND chains of conditions on its leading fields are answered from it as one condition.
  struct TCompositeIndex {
    bool Unique = false;
    std::vector<std::shared_ptr<const TIndexChoice>> Fields;
  };
  // The definition bytes of the indexes 0..count, their count and the default-primary flag.
  std::vector<std::uint8_t> Definitions;
  // The index file (TIndexFile::Id) and its header stamp when Definitions were last found to be
  // its own: while both stand, they need not be compared again.
  std::uint64_t FileId = 0;
  std::uint64_t HeaderStamp = 0;
  std::vector<TEntry> Entries;
  bool CompositeMade = false;
  std::vector<TCompositeIndex> Composite;
};

namespace {

// Appends to Out what defines the table's indexes 0..count: which fields in which order and
// direction, key length, case, uniqueness, compression, rebuild mark and key counts (not the
// pages, which change with the keys).
void AppendIndexDefinitions(const TIndexHeader& header, std::vector<std::uint8_t>& out) {
  out.push_back(header.SecondaryCount);
  out.push_back(header.DefaultPrimary);
  const int count = std::min<int>(header.SecondaryCount, kIndexCount - 1);
  for (int number = 0; number <= count; ++number) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&header.Indexes[number]);
    out.insert(out.end(), bytes, bytes + offsetof(TIndexDesc, RootPage));
    out.push_back(header.Indexes[number].RebuildMark);
    out.push_back(header.Indexes[number].NoKeyCounts);
    out.push_back(header.Indexes[number].Temporary);
  }
}

constexpr std::size_t kDefinitionBytes = offsetof(TIndexDesc, RootPage) + 3;

// Whether Stored holds what AppendIndexDefinitions appends for Header now.
bool SameIndexDefinitions(const TIndexHeader& header, const std::vector<std::uint8_t>& stored) {
  const int count = std::min<int>(header.SecondaryCount, kIndexCount - 1);
  if (stored.size() != 2 + static_cast<std::size_t>(count + 1) * kDefinitionBytes ||
      stored[0] != header.SecondaryCount || stored[1] != header.DefaultPrimary) {
    return false;
  }
  const std::uint8_t* at = stored.data() + 2;
  for (int number = 0; number <= count; ++number, at += kDefinitionBytes) {
    const TIndexDesc& desc = header.Indexes[number];
    if (std::memcmp(at, &desc, offsetof(TIndexDesc, RootPage)) != 0) return false;
    const std::uint8_t* tail = at + offsetof(TIndexDesc, RootPage);
    if (tail[0] != desc.RebuildMark || tail[1] != desc.NoKeyCounts || tail[2] != desc.Temporary) {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace {

// A bitmap from the pool for the scope, of Size records, all clear (the pool hands bitmaps out
// cleared, and growing clears what it adds).
class TScratchBitmap {
 public:
  explicit TScratchBitmap(std::int32_t size) : FBitmap(AllocRecordsBitmap()) {
    FBitmap->SetSize(size);
  }
  ~TScratchBitmap() { ReleaseRecordsBitmap(FBitmap); }
  TScratchBitmap(const TScratchBitmap&) = delete;
  TScratchBitmap& operator=(const TScratchBitmap&) = delete;
  TRecordsBitmap& operator*() { return *FBitmap; }
  TRecordsBitmap* operator->() { return FBitmap.get(); }

 private:
  std::unique_ptr<TRecordsBitmap> FBitmap;
};

std::uint8_t OperatorOf(const TExpToken& node) {
  return node.Operator & kOperatorMask;
}

// The marks of an AND answered as one condition from a multi-field index (TExpToken::OneIndexAnd):
// its equalities set the whole key of a unique index (one key sought), or not.
constexpr std::uint8_t kIndexedAnd = 1;
constexpr std::uint8_t kWholeKeyAnd = 2;

// An AND node as the tree has it, whether or not it is answered as one condition.
bool IsAndShape(const TExpToken* node) {
  return node != nullptr && node->Kind == tkBinary && OperatorOf(*node) == opAnd &&
         node->Left != nullptr && node->Right != nullptr;
}

// An AND whose sides are graded and evaluated on their own (not one answered from a multi-field
// index, which is a condition of its own).
bool IsAndNode(const TExpToken* node) {
  return IsAndShape(node) && node->OneIndexAnd == 0;
}

// Clears the marks of the AND nodes of the chain under Node, Node's own kept.
void ClearInnerMarks(TExpToken& node) {
  for (TExpToken* side : {node.Left, node.Right}) {
    if (!IsAndShape(side)) continue;
    side->OneIndexAnd = 0;
    ClearInnerMarks(*side);
  }
}

// The conditions of the chain of AND nodes under Node (its own AND nodes in Ands, Node first),
// whether answered as one condition or not.
template <class TNode>
void CollectAndShape(TNode* node, std::vector<TNode*>& conditions,
                     std::type_identity_t<std::vector<TNode*>>* ands) {
  if (IsAndShape(node)) {
    if (ands != nullptr) ands->push_back(node);
    CollectAndShape<TNode>(node->Left, conditions, ands);
    CollectAndShape<TNode>(node->Right, conditions, ands);
  } else {
    conditions.push_back(node);
  }
}

bool IsOrNode(const TExpToken* node) {
  return node != nullptr && node->Kind == tkBinary && OperatorOf(*node) == opOr &&
         node->Left != nullptr && node->Right != nullptr;
}

bool IsNotNode(const TExpToken* node) {
  return node != nullptr && node->Kind == tkUnary && OperatorOf(*node) == opNot &&
         node->Left != nullptr;
}

// The comparison with its operands exchanged.
std::uint8_t Mirrored(std::uint8_t op) {
  switch (op) {
    case opGreater:
      return opLess;
    case opLess:
      return opGreater;
    case opGreaterEqual:
      return opLessEqual;
    case opLessEqual:
      return opGreaterEqual;
    default:
      return op;
  }
}

bool IsNullConstant(const TExpToken& value) {
  return value.Kind == tkConstant && (value.IsNull != 0 || value.DataType == fldNone);
}

// Field types whose key slots order as the evaluator orders their values.
bool IsKeyComparable(std::uint8_t type) {
  switch (type) {
    case fldString:
    case fldDate:
    case fldSmallInt:
    case fldInteger:
    case fldFloat:
    case fldBCD:
    case fldTime:
    case fldTimeStamp:
    case fldWord:
    case fldLargeInt:
      return true;
    default:
      return false;
  }
}

std::size_t TextLength(const TExpToken& value) {
  if (value.Data == nullptr || value.BufferSize <= 0) return 0;
  return strnlen(reinterpret_cast<const char*>(value.Data.get()),
                 static_cast<std::size_t>(value.BufferSize));
}

// AND combines the two sides' grades: both indexed 2, one indexed 1; OR is indexed only when both
// sides are. Counts: the smaller for AND, the larger for OR; costs add up.
void CombineGrades(TExpToken& node, const TExpToken& left, const TExpToken& right) {
  const bool isAnd = OperatorOf(node) == opAnd;
  if (left.EstimatedCount >= 0 && right.EstimatedCount >= 0) {
    node.EstimatedCount = isAnd ? std::min(left.EstimatedCount, right.EstimatedCount)
                                : std::max(left.EstimatedCount, right.EstimatedCount);
  } else {
    node.EstimatedCount = -1;
  }
  if (left.EstimatedCost >= 0 && right.EstimatedCost >= 0) {
    const std::int64_t sum = static_cast<std::int64_t>(left.EstimatedCost) + right.EstimatedCost;
    node.EstimatedCost = static_cast<std::int32_t>(std::min<std::int64_t>(sum, INT32_MAX));
  } else {
    node.EstimatedCost = -1;
  }
  if (left.OptimizeLevel == 2 && right.OptimizeLevel == 2) {
    node.OptimizeLevel = 2;
  } else if (isAnd && (left.OptimizeLevel != 0 || right.OptimizeLevel != 0)) {
    node.OptimizeLevel = 1;
  } else {
    node.OptimizeLevel = 0;
  }
}

// Sort rank of a condition within an AND chain: indexed before not indexed; among the indexed,
// a known cost before an unknown one, the lower cost first, level 2 before level 1.
struct TRank {
  int Indexed;
  int Unknown;
  std::int64_t Cost;
  int Partly;
  auto operator<=>(const TRank&) const = default;
};

TRank RankOf(const TExpToken& node) {
  if (node.OptimizeLevel == 0) return {1, 0, 0, 0};
  const bool known = node.EstimatedCost >= 0;
  return {0, known ? 0 : 1, known ? node.EstimatedCost : 0, node.OptimizeLevel == 2 ? 0 : 1};
}

void CollectAndChain(TExpToken* node, std::vector<TExpToken*>& conditions,
                     std::vector<TExpToken*>& ands) {
  if (IsAndNode(node)) {
    ands.push_back(node);
    CollectAndChain(node->Left, conditions, ands);
    CollectAndChain(node->Right, conditions, ands);
  } else {
    conditions.push_back(node);
  }
}

// The column a condition side compares: a column node, or UPPER or LOWER of one when the
// condition compares without case.
struct TTarget {
  const TExpToken* Column = nullptr;
  bool CaseFunction = false;
  bool Lower = false;
};

std::optional<TTarget> TargetOf(const TExpToken* side, bool caseInsensitive) {
  if (side == nullptr) return std::nullopt;
  if (side->Kind == tkColumn) return TTarget{side, false, false};
  if (caseInsensitive && IsCaseFunctionOfColumn(*side)) {
    return TTarget{side->Arguments[0], true, side->Operator == fnLower};
  }
  return std::nullopt;
}

// A TEXTSEARCH condition that index 32 answers: the function node and whether the condition
// holds where TEXTSEARCH is true (Contains) or where it is false.
struct TTextCondition {
  const TExpToken* Function = nullptr;
  std::uint16_t FieldNo = 0;    // the table's stored field number
  std::string_view SearchText;  // the constant's text, borrowed from the tree
  bool Contains = true;
};

// The descriptor of a column node: of Cursor's field list, or of the table's stored list when
// StoredLayout (a query's live result shows its own list and numbers its conditions' columns in
// the stored one); null when the column is no field of that list.
const TFieldDesc* ColumnFieldDesc(TDataCursor& cursor, const TExpToken& column, bool storedLayout) {
  const std::vector<TFieldDesc>& descs =
      storedLayout ? cursor.Table()->DataFile().FieldDescs() : cursor.FieldDescs();
  for (const TFieldDesc& desc : descs) {
    if (desc.FieldNo == column.FieldNo) return &desc;
  }
  return nullptr;
}

// The table's stored field number of a column node; 0 for a computed field or none.
std::uint16_t StoredFieldNumber(TDataCursor& cursor, const TExpToken& column, bool storedLayout) {
  if (storedLayout) {
    const TFieldDesc* desc = ColumnFieldDesc(cursor, column, true);
    return desc != nullptr ? desc->FieldNo : 0;
  }
  for (const TFieldDesc& desc : cursor.FieldDescs()) {
    if (desc.FieldNo != column.FieldNo) continue;
    if (desc.Computed != 0) return 0;
    for (const TFieldDesc& stored : cursor.Table()->DataFile().FieldDescs()) {
      if (stored.Offset == desc.Offset && stored.FieldType == desc.FieldType) return stored.FieldNo;
    }
  }
  return 0;
}

bool IsTextSearchOfConstant(const TExpToken* node) {
  return node != nullptr && node->Kind == tkFunction && IsTextSearchFunction(*node) &&
         node->Arguments.size() >= 2 && node->Arguments[0] != nullptr &&
         node->Arguments[0]->Kind == tkConstant && node->Arguments[1] != nullptr &&
         node->Arguments[1]->Kind == tkColumn;
}

// Node as a TEXTSEARCH on a field of index 32: the function itself, or the function compared
// with TRUE or FALSE by "=" or "<>" (TEXTSEARCH is never NULL, so "= FALSE" is exactly the
// records where it is false). Anything else is evaluated record by record.
std::optional<TTextCondition> TextConditionOf(TDataCursor& cursor, const TExpToken& node,
                                              bool storedLayout) {
  TTextCondition condition;
  if (IsTextSearchOfConstant(&node)) {
    condition.Function = &node;
  } else if (node.Kind == tkBinary &&
             (OperatorOf(node) == opEqual || OperatorOf(node) == opNotEqual)) {
    const bool functionLeft = IsTextSearchOfConstant(node.Left);
    const TExpToken* function = functionLeft ? node.Left : node.Right;
    const TExpToken* constant = functionLeft ? node.Right : node.Left;
    if (!IsTextSearchOfConstant(function) || constant == nullptr || constant->Kind != tkConstant ||
        constant->DataType != fldBoolean || constant->IsNull != 0 || constant->Data == nullptr) {
      return std::nullopt;
    }
    condition.Function = function;
    condition.Contains = (constant->Data[0] != 0) == (OperatorOf(node) == opEqual);
  } else {
    return std::nullopt;
  }
  const TExpToken& words = *condition.Function->Arguments[0];
  if (words.IsNull == 0) {
    condition.SearchText = {reinterpret_cast<const char*>(words.Data.get()), TextLength(words)};
  }
  condition.FieldNo = StoredFieldNumber(cursor, *condition.Function->Arguments[1], storedLayout);
  if (condition.FieldNo == 0 || !cursor.IsTextIndexField(condition.FieldNo)) return std::nullopt;
  return condition;
}

// Builds the index answers of conditions over one cursor.
class TConditionBuilder {
 public:
  TConditionBuilder(TDataCursor& cursor, bool storedLayout, TFilterPlan* plan)
      : FCursor(cursor), FStoredLayout(storedLayout), FPlan(plan) {}

  // Conditions of an AND chain that one multi-field index answers together: equalities on its
  // leading fields (a value, or NULL as "=" NULL and IS NULL find it) and perhaps one more
  // condition on the field after them. Leaves: the conditions' places in the chain, in the
  // order of the fields. Prefix: the key of the equalities, compared over its Length bytes.
  struct TKeyMatch {
    std::shared_ptr<const TIndexChoice> Index;  // seen at the last matched field
    // Places of conditions in a chain, one a key field at most: kept without allocating.
    struct TPlaces {
      std::array<std::size_t, kMaxIndexFields> Items{};
      std::size_t Count = 0;
      std::size_t size() const { return Count; }
      void clear() { Count = 0; }
      void push_back(std::size_t place) { Items[Count++] = place; }
      const std::size_t* begin() const { return Items.data(); }
      const std::size_t* end() const { return Items.data() + Count; }
    };
    TPlaces Leaves;
    TBound Prefix;
    // The condition on the field after the equalities, its bounds within the prefix's keys.
    std::optional<TCondition> Last;
    // Every field of a unique index equal to a value: at most one key matches.
    bool WholeKey = false;
  };

  // The multi-field index that answers the most of Conditions together (at least two; among
  // equals, a whole unique key first, then the lowest index number), in Match. False for none
  // (Match then holds anything).
  bool BestMatch(const std::vector<const TExpToken*>& conditions, TKeyMatch& match) {
    if (conditions.size() < 2) return false;
    bool found = false;
    // The first index that matches is matched in Match itself; the later ones in Candidate.
    // Emplaced from TKeyMatch{}: FKept instantiates std::optional<TKeyMatch> inside this class,
    // before TKeyMatch's member initializers may be used, and clang keeps the answer then given
    // (not default-constructible), so an emplace() of nothing does not compile.
    std::optional<TKeyMatch> candidate;
    for (const TFilterPlan::TCompositeIndex& index : CompositeIndexes()) {
      TKeyMatch& trial = !found ? match : candidate ? *candidate : candidate.emplace(TKeyMatch{});
      if (!MatchIndex(index, conditions, trial)) continue;
      if (!found) {
        found = true;
      } else if (trial.Leaves.size() > match.Leaves.size() ||
                 (trial.Leaves.size() == match.Leaves.size() && trial.WholeKey &&
                  !match.WholeKey)) {
        std::swap(match, trial);
      }
    }
    return found;
  }

  // Keeps Match, the one the grouping of an AND chain found for the group it joined under Node,
  // for the grading of Node that follows with the same values: the answer of Node is then made
  // from it instead of being matched again.
  void KeepMatch(const TExpToken& node, TKeyMatch&& match) {
    FKeptFor = &node;
    FKept = std::move(match);
  }

  // The index answer of Node, or nothing when Node must be evaluated record by record.
  std::optional<TCondition> Build(const TExpToken& node) {
    if (node.OneIndexAnd != 0) return ChainCondition(node);
    const std::uint8_t op = OperatorOf(node);
    const bool caseInsensitive = node.CaseInsensitive != 0;
    switch (node.Kind) {
      case tkUnary: {
        if (op != opIsNull && op != opIsNotNull) return std::nullopt;
        auto condition = Start(TargetOf(node.Left, false), false, true);
        if (!condition) return std::nullopt;
        condition->Segments.push_back(NullSegment(*condition->Index));
        condition->Complement = op == opIsNotNull;
        return condition;
      }
      case tkBinary: {
        if (!IsComparisonOperator(op) || node.Left == nullptr || node.Right == nullptr) {
          return std::nullopt;
        }
        if (const auto target = TargetOf(node.Left, caseInsensitive)) {
          return Comparison(target, caseInsensitive, op, *node.Right);
        }
        // A constant before the column: "5 < x" is "x > 5".
        return Comparison(TargetOf(node.Right, caseInsensitive), caseInsensitive, Mirrored(op),
                          *node.Left);
      }
      case tkPartialMatch:
        if ((op != opEqual && op != opNotEqual) || node.Right == nullptr) return std::nullopt;
        return Partial(TargetOf(node.Left, caseInsensitive), caseInsensitive, op, *node.Right,
                       node.PartialLength);
      case tkPredicate:
        return Predicate(node, caseInsensitive);
      default:
        return std::nullopt;
    }
  }

  // When Node is "column = constant" (either way round, compared with case) and the column's
  // index is a unique one of that field alone, sets Index and Bound (its Length first key bytes,
  // no other) to the whole key: at most one key matches. False otherwise (Build then answers the
  // node).
  bool UniqueKeyEquality(const TExpToken& node, std::shared_ptr<const TIndexChoice>& index,
                         TBound& bound) {
    if (node.OneIndexAnd != 0) {
      // Equalities on every field of a unique multi-field index (as the grouping found them).
      if (node.OneIndexAnd != kWholeKeyAnd) return false;
      if (FKeptFor == &node) {
        if (!FKept->WholeKey) return false;
        index = FKept->Index;
        bound = FKept->Prefix;
        return true;
      }
      std::vector<const TExpToken*> conditions;
      conditions.reserve(kMaxIndexFields);
      CollectAndShape(&node, conditions, nullptr);
      TKeyMatch match;
      if (!BestMatch(conditions, match) || match.Leaves.size() != conditions.size() ||
          !match.WholeKey) {
        return false;
      }
      index = std::move(match.Index);
      std::memcpy(bound.Key.data(), match.Prefix.Key.data(), match.Prefix.Length);
      bound.Length = match.Prefix.Length;
      bound.Strict = match.Prefix.Strict;
      return true;
    }
    if (node.Kind != tkBinary || OperatorOf(node) != opEqual || node.CaseInsensitive != 0 ||
        node.Left == nullptr || node.Right == nullptr) {
      return false;
    }
    const bool columnLeft = node.Left->Kind == tkColumn;
    const TExpToken& column = columnLeft ? *node.Left : *node.Right;
    const TExpToken& value = columnLeft ? *node.Right : *node.Left;
    if (column.Kind != tkColumn || value.Kind != tkConstant || IsNullConstant(value)) return false;
    index = FindIndexForField(column, false, false);
    if (!index) return false;
    const TKeyDesc& key = index->Order.KeyDesc();
    if (!key.Unique || key.Fields.size() != 1 || !UsableConstant(*index, value, true)) {
      return false;
    }
    // The key's slot is built on zeros (a text fills only its characters).
    std::memset(bound.Key.data(), 0, index->Offset + 1u + index->Field.SlotSize());
    FillValueBound(*index, value.Data.get(), 0, bound);
    return true;
  }

 private:
  // The condition with the index of Target's column: case-insensitive keys when CaseInsensitive
  // (any case: either kind of index). While a chain is matched, the index seen at the field
  // being matched, when the column is that field.
  std::optional<TCondition> Start(const std::optional<TTarget>& target, bool caseInsensitive,
                                  bool anyCase) {
    if (!target) return std::nullopt;
    std::shared_ptr<const TIndexChoice> index;
    if (FAt != nullptr) {
      if (!IsKeyField(*FAt, *target->Column, caseInsensitive, anyCase)) return std::nullopt;
      index = FAt;
    } else {
      index = FindIndexForField(*target->Column, caseInsensitive, anyCase);
    }
    if (!index) return std::nullopt;
    if (target->CaseFunction && index->Field.FieldType != fldString) return std::nullopt;
    TCondition condition;
    condition.Index = std::move(index);
    return condition;
  }

  // The first index (0 unless it is the default primary index, then the secondary ones) whose
  // first key field is Column's stored field; a string field also needs the wanted case
  // sensitivity unless AnyCase. The plan's choice when it made this one before; null for none.
  std::shared_ptr<const TIndexChoice> FindIndexForField(const TExpToken& column,
                                                        bool caseInsensitive, bool anyCase) {
    if (FPlan == nullptr) return ChooseIndexForField(column, caseInsensitive, anyCase);
    for (const TFilterPlan::TEntry& entry : FPlan->Entries) {
      if (entry.FieldNo == column.FieldNo && entry.CaseInsensitive == caseInsensitive &&
          entry.AnyCase == anyCase) {
        return entry.Index;
      }
    }
    TFilterPlan::TEntry entry;
    entry.FieldNo = column.FieldNo;
    entry.CaseInsensitive = caseInsensitive;
    entry.AnyCase = anyCase;
    entry.Index = ChooseIndexForField(column, caseInsensitive, anyCase);
    FPlan->Entries.push_back(std::move(entry));
    return FPlan->Entries.back().Index;
  }

  std::shared_ptr<const TIndexChoice> ChooseIndexForField(const TExpToken& column,
                                                          bool caseInsensitive, bool anyCase) {
    const TFieldDesc* own = ColumnFieldDesc(FCursor, column, FStoredLayout);
    if (own == nullptr || own->Computed != 0) return nullptr;
    TDataTable& table = *FCursor.Table();
    const int last = FCursor.GetIndexCount();
    for (int number = 0; number <= last; ++number) {
      if (number == kPrimaryIndex && FCursor.IsDefaultPrimaryIndex()) continue;
      const TIndexDesc desc = FCursor.GetIndexDesc(static_cast<std::uint8_t>(number));
      if (desc.FieldCount == 0 || desc.RebuildMark != 0) continue;
      TFieldDesc first;
      if (!table.DataFile().FindFieldDescByNumber(desc.FieldNumbers[0], first)) continue;
      if (first.Offset != own->Offset || first.FieldType != own->FieldType ||
          first.PhysSize != own->PhysSize) {
        continue;
      }
      if (!anyCase && first.FieldType == fldString &&
          (desc.CaseInsensitive != 0) != caseInsensitive) {
        continue;
      }
      auto choice = MakeChoice(static_cast<std::uint8_t>(number), desc);
      if (!choice) return nullptr;
      return std::make_shared<const TIndexChoice>(std::move(*choice));
    }
    return nullptr;
  }

  // Whether Column is the stored field that Index's Field keys (a string field also in the
  // wanted case sensitivity unless AnyCase).
  bool IsKeyField(const TIndexChoice& index, const TExpToken& column, bool caseInsensitive,
                  bool anyCase) const {
    if (column.Kind != tkColumn) return false;
    const TFieldDesc* own = ColumnFieldDesc(FCursor, column, FStoredLayout);
    if (own == nullptr || own->Computed != 0 || own->Offset != index.Field.Offset ||
        own->FieldType != index.Field.FieldType || own->PhysSize != index.Field.PhysSize) {
      return false;
    }
    return anyCase || own->FieldType != fldString || index.CaseInsensitive == caseInsensitive;
  }

  // The table's indexes of several fields, from the plan when it has them.
  const std::vector<TFilterPlan::TCompositeIndex>& CompositeIndexes() {
    std::vector<TFilterPlan::TCompositeIndex>& list = FPlan != nullptr ? FPlan->Composite : FOwn;
    bool& made = FPlan != nullptr ? FPlan->CompositeMade : FOwnMade;
    if (made) return list;
    made = true;
    list.clear();
    const int last = FCursor.GetIndexCount();
    for (int number = 0; number <= last; ++number) {
      if (number == kPrimaryIndex && FCursor.IsDefaultPrimaryIndex()) continue;
      const TIndexDesc desc = FCursor.GetIndexDesc(static_cast<std::uint8_t>(number));
      if (desc.FieldCount < 2 || desc.RebuildMark != 0) continue;
      TFilterPlan::TCompositeIndex index;
      index.Unique = desc.Unique != 0;
      const std::size_t fields = std::min<std::size_t>(desc.FieldCount, kMaxIndexFields);
      for (std::size_t f = 0; f < fields; ++f) {
        auto choice = MakeChoice(static_cast<std::uint8_t>(number), desc, f);
        if (!choice) break;
        index.Fields.push_back(std::make_shared<const TIndexChoice>(std::move(*choice)));
      }
      if (index.Fields.size() == fields) list.push_back(std::move(index));
    }
    return list;
  }

  // Matches Conditions to Index's fields from the first: an equality on each in turn, then one
  // more condition (any the index answers as a run of keys) on the field after them. False when
  // fewer than two conditions match.
  bool MatchIndex(const TFilterPlan::TCompositeIndex& index,
                  const std::vector<const TExpToken*>& conditions, TKeyMatch& match) {
    match.Leaves.clear();
    match.Last.reset();
    match.WholeKey = false;
    match.Prefix = TBound{};
    bool nulls = false;
    std::size_t f = 0;
    for (; f < index.Fields.size() && match.Leaves.size() < conditions.size(); ++f) {
      const TIndexChoice& at = *index.Fields[f];
      bool equal = false;
      for (std::size_t i = 0; i < conditions.size() && !equal; ++i) {
        if (std::find(match.Leaves.begin(), match.Leaves.end(), i) != match.Leaves.end()) continue;
        bool null = false;
        if (EqualityKey(*conditions[i], at, match.Prefix, null)) {
          equal = true;
          nulls = nulls || null;
          match.Leaves.push_back(i);
        }
      }
      if (equal) continue;
      // The field after the equalities.
      if (f > 0) {
        const TOnExit clear([this] { FAt = nullptr; });
        FAt = index.Fields[f];
        for (std::size_t i = 0; i < conditions.size(); ++i) {
          if (std::find(match.Leaves.begin(), match.Leaves.end(), i) != match.Leaves.end()) {
            continue;
          }
          auto condition = Build(*conditions[i]);
          if (!condition || condition->Complement) continue;
          match.Last = std::move(condition);
          match.Leaves.push_back(i);
          break;
        }
      }
      break;
    }
    if (match.Leaves.size() < 2) return false;
    const std::size_t equalities = match.Last ? match.Leaves.size() - 1 : match.Leaves.size();
    match.Index = index.Fields[match.Last ? equalities : equalities - 1];
    const TIndexChoice& lastEqual = *index.Fields[equalities - 1];
    match.Prefix.Length = lastEqual.Offset + 1u + lastEqual.Field.SlotSize();
    match.WholeKey = index.Unique && !nulls && equalities == index.Fields.size();
    return true;
  }

  // Writes into Key the key slot of the field At keys for an equality Node that finds the
  // records whose field is one value (Null: those where it is NULL) and sets Null. False for any
  // other node, and for a value the slot cannot hold.
  bool EqualityKey(const TExpToken& node, const TIndexChoice& at, TBound& key, bool& null) const {
    const TExpToken* column = nullptr;
    const TExpToken* value = nullptr;
    const bool caseInsensitive = node.CaseInsensitive != 0;
    if (node.Kind == tkUnary && OperatorOf(node) == opIsNull) {
      column = node.Left;
    } else if (node.Kind == tkBinary && OperatorOf(node) == opEqual && node.Left != nullptr &&
               node.Right != nullptr) {
      const bool columnLeft = node.Left->Kind == tkColumn;
      column = columnLeft ? node.Left : node.Right;
      value = columnLeft ? node.Right : node.Left;
      if (value->Kind != tkConstant) return false;
    } else {
      return false;
    }
    if (column == nullptr) return false;
    null = value == nullptr || IsNullConstant(*value);
    if (!IsKeyField(at, *column, caseInsensitive, null)) return false;
    if (!null && !UsableConstant(at, *value, true)) return false;
    std::uint8_t* slot = key.Key.data() + at.Offset;
    std::memset(slot, 0, at.Field.SlotSize() + 1u);
    static const std::uint8_t kZero[kMaxFieldSize + 1] = {};
    // A NULL field keys as the value zero under a null flag 0.
    slot[0] = null ? 0 : 1;
    FieldToKey(at.Field, null ? kZero : value->Data.get(), slot, at.CaseInsensitive, at.Inverted,
               at.LanguageId, at.SortId);
    return true;
  }

  // The answer of a chain that one index answers together (every condition of it matched).
  std::optional<TCondition> ChainCondition(const TExpToken& node) {
    if (FKeptFor == &node) {
      FKeptFor = nullptr;
      return MatchCondition(*FKept);
    }
    std::vector<const TExpToken*> conditions;
    CollectAndShape(&node, conditions, nullptr);
    TKeyMatch match;
    if (!BestMatch(conditions, match) || match.Leaves.size() != conditions.size()) {
      return std::nullopt;
    }
    return MatchCondition(match);
  }

  // The answer of the conditions Match took (its Last taken over).
  static TCondition MatchCondition(TKeyMatch& match) {
    const TBound& prefix = match.Prefix;
    if (!match.Last) {
      TCondition condition;
      condition.Index = std::move(match.Index);
      condition.Segments.push_back(EqualSegment(prefix));
      return condition;
    }
    // The last condition's runs, each within the keys of the equalities' values: every end
    // takes the prefix before its own bytes. An upper end that does so keeps the run within the
    // prefix's keys (a key past the prefix is past that end too); a run without one gets the
    // prefix itself as its upper end.
    TCondition condition = std::move(*match.Last);
    for (TSegment& segment : condition.Segments) {
      if (segment.Lower) {
        std::memcpy(segment.Lower->Key.data(), prefix.Key.data(), prefix.Length);
      } else {
        segment.Lower = prefix;
      }
      for (TBound& upper : segment.Upper) {
        std::memcpy(upper.Key.data(), prefix.Key.data(), prefix.Length);
      }
      if (segment.Upper.empty()) segment.Upper.push_back(prefix);
    }
    return condition;
  }

  std::optional<TIndexChoice> MakeChoice(std::uint8_t number, const TIndexDesc& desc,
                                         std::size_t position = 0) {
    TKeyDesc keyDesc;
    keyDesc.Unique = desc.Unique != 0;
    keyDesc.Descending = desc.Descending != 0;
    keyDesc.CaseInsensitive = desc.CaseInsensitive != 0;
    keyDesc.LanguageId = FCursor.GetLanguageId();
    keyDesc.SortId = FCursor.GetSortId();
    for (std::size_t f = 0; f < desc.FieldCount && f < kMaxIndexFields; ++f) {
      TFieldDesc field;
      if (!FCursor.Table()->DataFile().FindFieldDescByNumber(desc.FieldNumbers[f], field)) {
        return std::nullopt;
      }
      keyDesc.Fields.push_back(MakeKeyField(field, desc.FieldDescending[f] != 0));
    }
    if (keyDesc.KeyLength() != desc.KeyLength) return std::nullopt;
    if (position >= keyDesc.Fields.size()) return std::nullopt;
    TIndexChoice choice;
    choice.Number = number;
    choice.Field = keyDesc.Fields[position];
    for (std::size_t f = 0; f < position; ++f) {
      choice.Offset = static_cast<std::uint16_t>(choice.Offset + keyDesc.Fields[f].SlotSize() + 1u);
    }
    choice.Inverted = !keyDesc.Descending && choice.Field.Descending;
    choice.Descending = keyDesc.Descending || choice.Field.Descending;
    choice.CaseInsensitive = keyDesc.CaseInsensitive;
    choice.KeyLength = desc.KeyLength;
    choice.LanguageId = keyDesc.LanguageId;
    choice.SortId = keyDesc.SortId;
    choice.Order = TIndexKeyOrder(number, std::move(keyDesc));
    return choice;
  }

  // Whether Value is a constant the index's key slot holds exactly.
  static bool UsableConstant(const TIndexChoice& index, const TExpToken& value, bool wholeText) {
    if (value.Kind != tkConstant || IsNullConstant(value) || value.Data == nullptr) return false;
    const std::uint8_t type = index.Field.FieldType;
    if (value.DataType != type || !IsKeyComparable(type)) return false;
    if (type == fldString) {
      return !wholeText || TextLength(value) + 1 <= index.Field.PhysSize;
    }
    if (type == fldFloat || type == fldTimeStamp) {
      double number;
      std::memcpy(&number, value.Data.get(), sizeof number);
      return !std::isnan(number);
    }
    return true;
  }

  // The indicator alone: NULL keys (Flag 0) or keys with a value (1).
  static TBound FlagBound(const TIndexChoice& index, std::uint8_t flag) {
    TBound bound;
    bound.Key[index.Offset] = index.Inverted && index.LanguageId == 0 ? 255 - flag : flag;
    bound.Length = index.Offset + 1u;
    return bound;
  }

  // The indicator and Value's key slot, compared over PrefixLength characters (0: the slot).
  static TBound ValueBound(const TIndexChoice& index, const TExpToken& value,
                           std::int32_t prefixLength) {
    return ValueBound(index, value.Data.get(), prefixLength);
  }

  static TBound ValueBound(const TIndexChoice& index, const std::uint8_t* value,
                           std::int32_t prefixLength) {
    TBound bound;
    FillValueBound(index, value, prefixLength, bound);
    return bound;
  }

  // ValueBound made in Bound, a bound as constructed (its key all zero, not strict).
  static void FillValueBound(const TIndexChoice& index, const std::uint8_t* value,
                             std::int32_t prefixLength, TBound& bound) {
    std::uint8_t* key = bound.Key.data() + index.Offset;
    key[0] = 1;
    FieldToKey(index.Field, value, key, index.CaseInsensitive, index.Inverted, index.LanguageId,
               index.SortId);
    bound.Length = index.Offset + (prefixLength > 0 ? 1u + static_cast<std::size_t>(prefixLength)
                                                    : 1u + index.Field.SlotSize());
  }

  static TSegment EqualSegment(const TBound& bound) {
    TSegment segment;
    segment.Lower = bound;
    segment.Upper.push_back(bound);
    return segment;
  }

  static TSegment NullSegment(const TIndexChoice& index) {
    return EqualSegment(FlagBound(index, 0));
  }

  // Adds "value >= Bound" (AtLeast) or "value <= Bound" to Segment, strict when Strict, in the
  // index's order.
  static void AddValueBound(TSegment& segment, const TIndexChoice& index, TBound bound,
                            bool atLeast, bool strict) {
    bound.Strict = strict;
    if (atLeast != index.Descending) {
      segment.Lower = bound;
    } else {
      segment.Upper.push_back(bound);
    }
  }

  // Whether a string bound compares equal to the empty text (the value a NULL string is read as).
  static bool IsEmptyText(const TIndexChoice& index, const TBound& bound) {
    static const std::uint8_t kEmpty[kMaxFieldSize + 1] = {};
    const TBound blank = ValueBound(index, kEmpty, 0);
    return index.Order.Compare(bound.Key.data(), blank.Key.data(), bound.Length) == 0;
  }

  std::optional<TCondition> Comparison(const std::optional<TTarget>& target, bool caseInsensitive,
                                       std::uint8_t op, const TExpToken& value) {
    if (value.Kind != tkConstant) return std::nullopt;
    const bool equality = op == opEqual || op == opNotEqual;
    if (IsNullConstant(value) && equality) {
      auto condition = Start(target, caseInsensitive, true);
      if (!condition) return std::nullopt;
      condition->Segments.push_back(NullSegment(*condition->Index));
      condition->Complement = op == opNotEqual;
      return condition;
    }
    auto condition = Start(target, caseInsensitive, false);
    if (!condition) return std::nullopt;
    const TIndexChoice& index = *condition->Index;
    std::optional<TBound> bound;
    if (!IsNullConstant(value)) {
      if (!UsableConstant(index, value, true)) return std::nullopt;
      bound = ValueBound(index, value, 0);
    } else if (index.Field.FieldType == fldString &&
               (value.DataType == fldString || value.DataType == fldNone)) {
      // An ordered comparison reads a NULL text as the empty text.
      static const std::uint8_t kEmpty[kMaxFieldSize + 1] = {};
      bound = ValueBound(index, kEmpty, 0);
    } else {
      return std::nullopt;
    }
    if (equality) {
      condition->Segments.push_back(EqualSegment(*bound));
      condition->Complement = op == opNotEqual;
      return condition;
    }
    // Ordered comparisons of LOWER would need lower-case keys.
    if (target->Lower) return std::nullopt;
    const bool text = index.Field.FieldType == fldString;
    TSegment segment;
    bool nulls = false;
    switch (op) {
      case opGreater:
        AddValueBound(segment, index, *bound, true, true);
        break;
      case opGreaterEqual:
        AddValueBound(segment, index, *bound, true, false);
        nulls = text && IsEmptyText(index, *bound);
        break;
      case opLess:
        AddValueBound(segment, index, FlagBound(index, 1), true, false);
        AddValueBound(segment, index, *bound, false, true);
        nulls = text && !IsEmptyText(index, *bound);
        break;
      default:
        AddValueBound(segment, index, FlagBound(index, 1), true, false);
        AddValueBound(segment, index, *bound, false, false);
        nulls = text;
        break;
    }
    condition->Segments.push_back(std::move(segment));
    if (nulls) condition->Segments.push_back(NullSegment(index));
    return condition;
  }

  std::optional<TCondition> Partial(const std::optional<TTarget>& target, bool caseInsensitive,
                                    std::uint8_t op, const TExpToken& value,
                                    std::int32_t prefixLength) {
    if (value.Kind != tkConstant) return std::nullopt;
    if (IsNullConstant(value)) return Comparison(target, caseInsensitive, op, value);
    // Under a collation, keys sharing a prefix (or equal but for case) need not be neighbours.
    if (FCursor.GetLanguageId() != 0 && (caseInsensitive || prefixLength > 0)) {
      return std::nullopt;
    }
    auto condition = Start(target, caseInsensitive, false);
    if (!condition || condition->Index->Field.FieldType != fldString ||
        !UsableConstant(*condition->Index, value, prefixLength <= 0) ||
        prefixLength + 1 > condition->Index->Field.PhysSize) {
      return std::nullopt;
    }
    condition->Segments.push_back(EqualSegment(ValueBound(*condition->Index, value, prefixLength)));
    condition->Complement = op == opNotEqual;
    return condition;
  }

  std::optional<TCondition> Predicate(const TExpToken& node, bool caseInsensitive) {
    const std::uint8_t code = node.Operator;
    const std::vector<TExpToken*>& arguments = node.Arguments;
    if (arguments.empty()) return std::nullopt;
    const auto target = TargetOf(arguments[0], caseInsensitive);
    if (code == prIn || code == prNotIn) {
      if (arguments.size() < 2) return std::nullopt;
      auto condition = Start(target, caseInsensitive, false);
      if (!condition) return std::nullopt;
      for (std::size_t i = 1; i < arguments.size(); ++i) {
        const TExpToken* item = arguments[i];
        if (item != nullptr && IsNullConstant(*item)) {
          condition->Segments.push_back(NullSegment(*condition->Index));
        } else if (item != nullptr && UsableConstant(*condition->Index, *item, true)) {
          condition->Segments.push_back(EqualSegment(ValueBound(*condition->Index, *item, 0)));
        } else {
          return std::nullopt;
        }
      }
      condition->Complement = code == prNotIn;
      return condition;
    }
    if (code == prBetween || code == prNotBetween) {
      if (arguments.size() != 3 || arguments[1] == nullptr || arguments[2] == nullptr) {
        return std::nullopt;
      }
      if (target && target->Lower) return std::nullopt;
      auto condition = Start(target, caseInsensitive, false);
      if (!condition || !UsableConstant(*condition->Index, *arguments[1], true) ||
          !UsableConstant(*condition->Index, *arguments[2], true)) {
        return std::nullopt;
      }
      const TIndexChoice& index = *condition->Index;
      const TBound low = ValueBound(index, *arguments[1], 0);
      TSegment segment;
      AddValueBound(segment, index, low, true, false);
      AddValueBound(segment, index, ValueBound(index, *arguments[2], 0), false, false);
      condition->Segments.push_back(std::move(segment));
      if (index.Field.FieldType == fldString && IsEmptyText(index, low)) {
        condition->Segments.push_back(NullSegment(index));
      }
      condition->Complement = code == prNotBetween;
      return condition;
    }
    return std::nullopt;
  }

  TDataCursor& FCursor;
  bool FStoredLayout;
  TFilterPlan* FPlan;
  // The index seen at the field a chain's condition is matched to (MatchIndex).
  std::shared_ptr<const TIndexChoice> FAt;
  // The multi-field indexes when there is no plan to keep them.
  std::vector<TFilterPlan::TCompositeIndex> FOwn;
  bool FOwnMade = false;
  // KeepMatch's node and match (ChainCondition takes it once).
  const TExpToken* FKeptFor = nullptr;
  std::optional<TKeyMatch> FKept;
};

// The most keys the first condition of a filter may have for its records to start the filter's
// candidates (the evaluation then reads those keys a second time).
constexpr std::int32_t kLeadingKeys = 64;

// Grades Node when it is an equality on the whole key of a unique index of one field (the primary
// key): the key is sought once, its count is 1 or 0, and Record is the record of the key found (0
// for none). False: Node is graded the general way (Node's grade may then be half made).
bool SeekUniqueKey(TDataCursor& cursor, TConditionBuilder& builder, TExpToken& node, bool costLimit,
                   std::uint32_t& record) {
  std::shared_ptr<const TIndexChoice> index;
  TBound bound{TBound::TUnset{}};
  if (!builder.UniqueKeyEquality(node, index, bound)) return false;
  // The key sought once: its record, or none. An index without key counts is graded without an
  // estimate, and a walk that another process interrupts is counted the general way.
  TIndexWalk walk(cursor.Table()->IndexFile(), &cursor, index->Number, index->Order);
  if (!walk.KeepsCounts()) return false;
  TLeafPos pos(walk.Pages());
  const TStep step = walk.SeekFirstUncounted(bound.Key.data(), bound.Length, pos);
  if (step == TStep::Restart) return false;
  const bool found =
      step == TStep::Ok && walk.Compare(pos.Key(), bound.Key.data(), bound.Length) == 0;
  const std::int32_t count = found ? 1 : 0;
  record = found ? pos.Record() : 0;
  node.OptimizeLevel = 2;
  node.EstimatedCount = count;
  node.EstimatedCost = count * index->KeyLength;
  const auto limit =
      static_cast<std::int32_t>(static_cast<double>(cursor.GetTotalRecordCount()) * 0.9);
  if (costLimit && count > limit) {
    node.OptimizeLevel = 0;
    node.IndexDeclined = 1;
  }
  return true;
}

// SeekUniqueKey, with GradedKeys (when given) getting the key's record, in the room of Spare (when
// given).
bool UniqueKeyGrade(TDataCursor& cursor, TConditionBuilder& builder, TExpToken& node,
                    bool costLimit, std::vector<TFilter::TGradedKeys>* gradedKeys,
                    std::vector<std::uint32_t>* spare) {
  std::uint32_t record = 0;
  if (!SeekUniqueKey(cursor, builder, node, costLimit, record)) return false;
  if (gradedKeys != nullptr) {
    std::vector<std::uint32_t> records;
    if (spare != nullptr) records.swap(*spare);
    records.clear();
    if (record != 0) records.push_back(record);
    gradedKeys->push_back({&node, true, std::move(records), true});
  }
  return true;
}

}  // namespace

// ---- grading ----

namespace {

// Answers the conditions of the AND chain under Top that a multi-field index answers together
// as one condition (and of those left, those that another one answers, and so on): the chain is
// rebuilt from its own AND nodes with each such group joined under one AND node marked to be
// graded and evaluated as a condition, the groups first and the other conditions after them as
// they stood; Top stays on top (the one group's node when the group is the whole chain, its match
// then kept by Builder for Top's grading). Marks of an earlier grading are cleared first.
void GroupIndexedEqualities(TConditionBuilder& builder, TExpToken& top) {
  std::vector<TExpToken*> rest;
  std::vector<TExpToken*> ands;
  CollectAndShape(&top, rest, &ands);
  for (TExpToken* node : ands) node->OneIndexAnd = 0;
  // Leaning left, the last join on the chain's own top node (the chain's AND nodes are taken
  // from its last one up, whatever each of them joined before).
  std::size_t nextAnd = ands.size();
  const auto join = [&](TExpToken* left, TExpToken* right) {
    TExpToken* node = ands[--nextAnd];
    node->Left = left;
    node->Right = right;
    left->Parent = node;
    right->Parent = node;
    return node;
  };
  // Each group is joined as soon as it is found; the conditions left are matched again.
  std::vector<TExpToken*> order;
  std::vector<const TExpToken*> leaves;
  TConditionBuilder::TKeyMatch match;
  std::optional<TConditionBuilder::TKeyMatch> whole;
  for (;;) {
    leaves.assign(rest.begin(), rest.end());
    if (!builder.BestMatch(leaves, match)) break;
    TExpToken* built = rest[match.Leaves.begin()[0]];
    for (std::size_t i = 1; i < match.Leaves.size(); ++i) {
      built = join(built, rest[match.Leaves.begin()[i]]);
    }
    built->OneIndexAnd = match.WholeKey ? kWholeKeyAnd : kIndexedAnd;
    order.push_back(built);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (std::find(match.Leaves.begin(), match.Leaves.end(), i) == match.Leaves.end()) {
        rest[kept++] = rest[i];
      }
    }
    rest.resize(kept);
    if (order.size() == 1 && rest.empty()) whole = std::move(match);
  }
  if (order.empty()) return;
  order.insert(order.end(), rest.begin(), rest.end());
  TExpToken* built = order.front();
  for (std::size_t i = 1; i < order.size(); ++i) built = join(built, order[i]);
  if (whole) builder.KeepMatch(top, std::move(*whole));
}

}  // namespace

std::uint8_t TFilterOptimizer::OptimizeExpression(TExpToken& node, bool estimate, bool costLimit) {
  return GradeNode(node, estimate, costLimit, true);
}

std::uint8_t TFilterOptimizer::GradeNode(TExpToken& node, bool estimate, bool costLimit,
                                         bool chainTop) {
  node.OptimizeLevel = 0;
  node.IndexDeclined = 0;
  node.EstimatedCount = -1;
  node.EstimatedCost = -1;
  node.AndDepth = 0;
  // The builder of the grouping below is the one that answers Node when its chain became one
  // group.
  TConditionBuilder builder(FCursor, FStoredLayout, CheckedPlan());
  if (chainTop && IsAndShape(&node)) GroupIndexedEqualities(builder, node);
  if (IsAndNode(&node) || IsOrNode(&node)) {
    TExpToken& left = *node.Left;
    TExpToken& right = *node.Right;
    // The sides of an AND that are AND nodes too belong to its chain.
    const bool isAnd = IsAndNode(&node);
    GradeNode(left, estimate, costLimit, !isAnd || !IsAndShape(&left));
    GradeNode(right, estimate, costLimit, !isAnd || !IsAndShape(&right));
    if (costLimit) {
      // Beside an indexed side, a declined index is still worth a try: the per-node cost test
      // decides on the candidates the other side leaves.
      for (TExpToken* side : {&left, &right}) {
        const TExpToken& other = side == &left ? right : left;
        if (other.OptimizeLevel == 2 && side->OptimizeLevel == 0 && side->IndexDeclined != 0) {
          side->OptimizeLevel = 2;
          side->IndexDeclined = 0;
        }
      }
    }
    CombineGrades(node, left, right);
    return node.OptimizeLevel;
  }
  if (IsNotNode(&node)) {
    const TExpToken& operand = *node.Left;
    GradeNode(*node.Left, estimate, costLimit, true);
    node.OptimizeLevel = operand.OptimizeLevel;
    node.IndexDeclined = operand.IndexDeclined;
    node.EstimatedCount = operand.EstimatedCount;
    node.EstimatedCost = operand.EstimatedCost;
    return node.OptimizeLevel;
  }
  // A key of a unique index looked up by equality (never a TEXTSEARCH) is sought at once.
  if (estimate && UniqueKeyGrade(FCursor, builder, node, costLimit, FGradedKeys, FSpareRecords)) {
    return node.OptimizeLevel;
  }
  // TEXTSEARCH on a field of the text index: the words' keys of index 32 (no estimate).
  if (TextConditionOf(FCursor, node, FStoredLayout)) {
    node.OptimizeLevel = 2;
    return 2;
  }
  // Every shape the builder does not know is evaluated record by record.
  const auto condition = builder.Build(node);
  if (!condition) return 0;
  node.OptimizeLevel = 2;
  if (!estimate) return 2;
  // The records of the keys stepped over, in the room a last grading left when there is one.
  std::vector<std::uint32_t> records;
  bool counted = false;
  const bool keep = FGradedKeys != nullptr && !condition->Complement;
  if (keep && FSpareRecords != nullptr) records.swap(*FSpareRecords);
  const std::int32_t count =
      EstimateCount(FCursor, *condition, keep ? &records : nullptr, keep ? &counted : nullptr);
  if (count >= 0 && counted && count <= kLeadingKeys) {
    FGradedKeys->push_back({&node, condition->Segments.size() == 1, std::move(records)});
  } else if (keep && FSpareRecords != nullptr && FSpareRecords->capacity() == 0) {
    records.clear();
    records.swap(*FSpareRecords);
  }
  if (count < 0) return 2;
  node.EstimatedCount = count;
  node.EstimatedCost = static_cast<std::int32_t>(std::min<std::int64_t>(
      static_cast<std::int64_t>(count) * condition->Index->KeyLength, INT32_MAX));
  const auto limit =
      static_cast<std::int32_t>(static_cast<double>(FCursor.GetTotalRecordCount()) * 0.9);
  if (costLimit && count > limit) {
    node.OptimizeLevel = 0;
    node.IndexDeclined = 1;
  }
  return node.OptimizeLevel;
}

bool TFilterOptimizer::RegradeUniqueKey(TExpToken& node, bool costLimit, std::uint32_t& record) {
  node.OptimizeLevel = 0;
  node.IndexDeclined = 0;
  node.EstimatedCount = -1;
  node.EstimatedCost = -1;
  node.AndDepth = 0;
  if (IsOrNode(&node) || IsNotNode(&node)) return false;
  TConditionBuilder builder(FCursor, FStoredLayout, CheckedPlan());
  if (!IsAndShape(&node)) return SeekUniqueKey(FCursor, builder, node, costLimit, record);
  // A chain of equalities on the whole key of a unique multi-field index, answered as one
  // condition.
  const std::uint8_t marked = node.OneIndexAnd;
  node.OneIndexAnd = kWholeKeyAnd;
  if (SeekUniqueKey(FCursor, builder, node, costLimit, record)) {
    ClearInnerMarks(node);
    return true;
  }
  node.OneIndexAnd = marked;
  return false;
}

void TFilterOptimizer::ReorderAndChains(TExpToken& tree) {
  if (!IsAndNode(&tree)) {
    if (IsOrNode(&tree)) {
      ReorderAndChains(*tree.Left);
      ReorderAndChains(*tree.Right);
    } else if (IsNotNode(&tree)) {
      ReorderAndChains(*tree.Left);
    }
    return;
  }
  std::vector<TExpToken*> conditions;
  std::vector<TExpToken*> ands;
  CollectAndChain(&tree, conditions, ands);
  for (TExpToken* condition : conditions) ReorderAndChains(*condition);
  std::stable_sort(conditions.begin(), conditions.end(),
                   [](const TExpToken* a, const TExpToken* b) { return RankOf(*a) < RankOf(*b); });
  // Rebuilt leaning left, the indexed conditions first, each evaluated on what the ones before
  // it left; the conditions without an index follow as one subtree, so that the candidates left
  // are read once for all of them. The chain's own top node stays on top.
  const auto firstScanned = static_cast<std::size_t>(
      std::find_if(conditions.begin(), conditions.end(),
                   [](const TExpToken* c) { return c->OptimizeLevel == 0; }) -
      conditions.begin());
  std::size_t nextAnd = ands.size();
  auto join = [&](TExpToken* left, TExpToken* right) {
    TExpToken* node = ands[--nextAnd];
    node->Left = left;
    node->Right = right;
    left->Parent = node;
    right->Parent = node;
    node->AndDepth = static_cast<std::uint8_t>(std::min<std::size_t>(nextAnd + 1, 255));
    CombineGrades(*node, *left, *right);
    return node;
  };
  auto chain = [&](std::size_t from, std::size_t to) {
    TExpToken* built = conditions[from];
    for (std::size_t i = from + 1; i < to; ++i) built = join(built, conditions[i]);
    return built;
  };
  if (firstScanned == 0 || firstScanned == conditions.size()) {
    chain(0, conditions.size());
  } else {
    TExpToken* scanned = chain(firstScanned, conditions.size());
    join(chain(0, firstScanned), scanned);
  }
}

// ---- evaluation ----

bool TFilterOptimizer::EvaluateFilter(TFilter& filter, TRecordsBitmap& bitmap) {
  return EvaluateNode(filter, *filter.Expression, bitmap);
}

bool TFilterOptimizer::EvaluateNode(TFilter& filter, const TExpToken& node,
                                    TRecordsBitmap& bitmap) {
  if (bitmap.Size() == 0 || &node == FAnswered) return true;
  if (!ContainsColumn(&node)) {
    TEvalContext context;
    context.LanguageId = FCursor.GetLanguageId();
    context.SortId = FCursor.GetSortId();
    context.Moment = filter.Moment;
    if (!EvaluateCondition(node, context)) bitmap.ClearAll();
    return true;
  }
  if (node.OptimizeLevel == 0 ||
      (node.EstimatedCost >= 0 &&
       static_cast<std::int64_t>(bitmap.Count()) * FCursor.GetRecordSize() < node.EstimatedCost)) {
    ScanNode(filter, node, bitmap);
    return true;
  }
  if (IsAndNode(&node)) {
    return EvaluateNode(filter, *node.Left, bitmap) && EvaluateNode(filter, *node.Right, bitmap);
  }
  if (IsOrNode(&node)) {
    TScratchBitmap left(0);
    left->Assign(bitmap);
    if (!EvaluateNode(filter, *node.Left, *left)) return false;
    if (!EvaluateNode(filter, *node.Right, bitmap)) return false;
    bitmap.OrWith(*left);
    return true;
  }
  if (IsNotNode(&node)) {
    TScratchBitmap operand(0);
    operand->Assign(bitmap);
    if (!EvaluateNode(filter, *node.Left, *operand)) return false;
    operand->Invert();
    bitmap.AndWith(*operand);
    return true;
  }
  if (const auto text = TextConditionOf(FCursor, node, FStoredLayout)) {
    TScratchBitmap found(0);
    if (!FCursor.TextSearchRecords(text->FieldNo, text->SearchText, *found)) {
      // Stop words only, "*", a prefix that a stop word may match: only the records can tell.
      ScanNode(filter, node, bitmap);
      return true;
    }
    found->SetSize(bitmap.Size());
    if (!text->Contains) found->Invert();
    bitmap.AndWith(*found);
    return true;
  }
  const auto condition = TConditionBuilder(FCursor, FStoredLayout, CheckedPlan()).Build(node);
  if (!condition) {
    // A parameter's value changed into one the index cannot hold since the grading.
    ScanNode(filter, node, bitmap);
    return true;
  }
  TScratchBitmap found(bitmap.Size());
  bool complement = false;
  if (ScanCondition(FCursor, *condition, filter.CostBased, node.EstimatedCount, true, *found,
                    complement) == TScanOutcome::Restart) {
    return false;
  }
  if (complement) found->Invert();
  bitmap.AndWith(*found);
  return true;
}

void TFilterOptimizer::UsePlan(std::shared_ptr<TFilterPlan>& plan) {
  if (!plan) plan = std::make_shared<TFilterPlan>();
  FPlan = plan.get();
  FPlanChecked = false;
}

TFilterPlan* TFilterOptimizer::CheckedPlan() {
  if (FPlan == nullptr || FPlanChecked) return FPlan;
  FPlanChecked = true;
  const TIndexFile& file = FCursor.Table()->IndexFile();
  if (FPlan->FileId == file.Id() && FPlan->HeaderStamp == file.HeaderStamp()) return FPlan;
  FPlan->FileId = file.Id();
  FPlan->HeaderStamp = file.HeaderStamp();
  // Choices made on other index definitions are forgotten.
  const TIndexHeader& header = file.Header();
  if (!SameIndexDefinitions(header, FPlan->Definitions)) {
    FPlan->Entries.clear();
    FPlan->Composite.clear();
    FPlan->CompositeMade = false;
    FPlan->Definitions.clear();
    AppendIndexDefinitions(header, FPlan->Definitions);
  }
  return FPlan;
}

bool TFilterOptimizer::ConditionRecords(TFilter& filter, TRecordsBitmap& bitmap, std::int32_t size,
                                        bool& restart) {
  restart = false;
  const TExpToken* node = filter.Expression;
  if (node == nullptr || node->OptimizeLevel != 2 || IsAndNode(node) || IsOrNode(node) ||
      IsNotNode(node) || !ContainsColumn(node)) {
    return false;
  }
  bitmap.ClearAll();
  bitmap.SetSize(size);
  for (const TFilter::TGradedKeys& graded : filter.GradedKeys) {
    if (graded.Node != node) continue;
    // The grading stepped over the condition's keys (never a complement): their records.
    SetRecords(bitmap, graded.Records.data(), graded.Records.size());
    return true;
  }
  // TEXTSEARCH and every shape the builder does not know go the general way.
  const auto condition = TConditionBuilder(FCursor, FStoredLayout, CheckedPlan()).Build(*node);
  if (!condition) return false;
  bool complement = false;
  if (ScanCondition(FCursor, *condition, filter.CostBased, node->EstimatedCount, true, bitmap,
                    complement) == TScanOutcome::Restart) {
    restart = true;
    return false;
  }
  if (complement) bitmap.Invert();
  return true;
}

bool TFilterOptimizer::LeadingIndexRecords(TFilter& filter, TRecordsBitmap& found) {
  const TExpToken* node = filter.Expression;
  while (node != nullptr && IsAndNode(node)) node = node->Left;
  if (node == nullptr || node->OptimizeLevel == 0 || node->EstimatedCount < 0 ||
      node->EstimatedCount > kLeadingKeys || IsOrNode(node) || IsNotNode(node) ||
      !ContainsColumn(node) || TextConditionOf(FCursor, *node, FStoredLayout)) {
    return false;
  }
  for (const TFilter::TGradedKeys& graded : filter.GradedKeys) {
    if (graded.Node != node) continue;
    // The grading stepped over these keys: their records, as the scan below would set them
    // (which declines a segment over most of the table, whose complement is fewer keys).
    if (filter.CostBased && graded.OneSegment &&
        FCursor.GetTotalRecordCount() - node->EstimatedCount < node->EstimatedCount) {
      return false;
    }
    const auto size = static_cast<std::uint32_t>(found.Size());
    for (const std::uint32_t record : graded.Records) {
      if (record >= 1 && record <= size) found.SetBit(static_cast<std::int32_t>(record));
    }
    FAnswered = node;
    return true;
  }
  const auto condition = TConditionBuilder(FCursor, FStoredLayout, CheckedPlan()).Build(*node);
  if (!condition) return false;
  bool complement = false;
  if (ScanCondition(FCursor, *condition, filter.CostBased, node->EstimatedCount, false, found,
                    complement) != TScanOutcome::Done) {
    return false;
  }
  FAnswered = node;
  return true;
}

void TFilterOptimizer::ScanNode(TFilter& filter, const TExpToken& node, TRecordsBitmap& bitmap) {
  std::vector<std::uint8_t> buffer(FCursor.GetRecordSize());
  TCursorValueReader reader(FCursor, FStoredLayout);
  TEvalContext context;
  context.Record = buffer.data();
  context.Reader = &reader;
  context.LanguageId = FCursor.GetLanguageId();
  context.SortId = FCursor.GetSortId();
  context.Moment = filter.Moment;
  std::int32_t recordNo = 0;
  std::int32_t counter = 0;
  while (bitmap.FindNext(recordNo, 1, counter)) {
    TRecord* stored = FCursor.GetRecordBuffer(recordNo, {.ReadAhead = true});
    std::memcpy(buffer.data(), stored->Buffer(), buffer.size());
    FCursor.ReleaseRecordBuffer(stored);
    ++FRecordsRead;
    if (!EvaluateCondition(node, context)) bitmap.ClearBit(recordNo);
  }
}

}  // namespace engine
