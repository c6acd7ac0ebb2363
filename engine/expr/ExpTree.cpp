// Operations on whole expression trees.
#include "engine/expr/ExpTree.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/base/CaseMap.h"
#include "engine/base/FieldTypes.h"
#include "engine/expr/ExpCodes.h"

namespace engine {

namespace {

// The flags and the type are compared before any bytes. Two NULLs of one type are equal, and so
// are two parameters of one type, whatever their data holds. Other values are compared byte by
// byte, so strings that differ in case differ, and so do the floats 0.0 and -0.0.
bool SameValue(const TExpToken& a, const TExpToken& b) {
  if (a.IsNull != b.IsNull || a.IsParameter != b.IsParameter || a.DataType != b.DataType) {
    return false;
  }
  if (a.IsNull || a.IsParameter) return true;
  if (a.DataSize != b.DataSize) return false;
  return a.DataSize <= 0 ||
         std::memcmp(a.Data.get(), b.Data.get(), static_cast<std::size_t>(a.DataSize)) == 0;
}

// The node itself as written, without its links.
bool SameWrittenNode(const TExpToken& a, const TExpToken& b) {
  if (a.Kind != b.Kind || a.Operator != b.Operator) return false;
  switch (a.Kind) {
    case tkColumn:
      return SameTextIgnoringCase(a.ColumnName, b.ColumnName) &&
             SameTextIgnoringCase(a.TableName, b.TableName);
    case tkConstant:
      return SameValue(a, b);
    case tkSubSelect:
      return a.SubQuery == b.SubQuery;
    case tkFunction:
      return a.Operator != fnCast || (a.DataType == b.DataType && a.SubType == b.SubType);
    case tkPartialMatch:
      return a.PartialLength == b.PartialLength && a.CaseInsensitive == b.CaseInsensitive;
    // For the remaining kinds the kind and operator say everything about the node itself;
    // ExpressionTreesEqual compares the operands.
    default:
      return true;
  }
}

// Finds the link by address. A node that its parent holds as an argument or in Third matches
// neither test, and the parent stays unchanged. The replacement's own Parent is not touched.
void LinkInParent(TExpToken& node, TExpToken* replacement) {
  TExpToken* parent = node.Parent;
  if (parent == nullptr) return;
  if (parent->Left == &node) {
    parent->Left = replacement;
  } else if (parent->Right == &node) {
    parent->Right = replacement;
  }
}

}  // namespace

void FreeExpression(TExpToken*& tree) {
  if (tree == nullptr) return;
  // The caller's reference is null before the first node is released, so it never points at a node
  // already in the pool.
  TExpToken* root = std::exchange(tree, nullptr);
  // A single node (every value the evaluator hands back) goes straight back to the pool.
  if (root->Left == nullptr && root->Right == nullptr && root->Third == nullptr &&
      root->Arguments.empty()) {
    ReleaseToken(root);
    return;
  }
  // Iterative, so that a long chain of operands cannot exhaust the stack.
  std::vector<TExpToken*> pending{root};
  while (!pending.empty()) {
    // The children are noted in pending before their parent is released, because the node's links
    // must not be read afterwards. Each node has to be reachable by one path only: a shared one
    // would be released twice.
    TExpToken* node = pending.back();
    pending.pop_back();
    for (TExpToken* link : {node->Left, node->Right, node->Third}) {
      if (link != nullptr) pending.push_back(link);
    }
    for (TExpToken* argument : node->Arguments) {
      if (argument != nullptr) pending.push_back(argument);
    }
    // A node goes back without links, so nothing in the pool refers to nodes that are released
    // later.
    node->Left = node->Right = node->Third = nullptr;
    node->Arguments.clear();
    ReleaseToken(node);
  }
}

TTokenPtr CopyExpression(const TExpToken* tree) {
  if (tree == nullptr) return nullptr;
  TTokenPtr copy = NewToken();
  // Assign brings over the source's links as well. If a deeper copy threw while they were still
  // there, the owning pointer would free the source's own nodes.
  copy->Assign(*tree);
  // Until the copies of the links are in place the copy holds none of its own.
  copy->Left = copy->Right = copy->Third = nullptr;
  // Only the values are cleared, not the length, so the loop below can store each copy by index. A
  // null argument stays null.
  std::fill(copy->Arguments.begin(), copy->Arguments.end(), nullptr);
  // Ownership passes from the temporary pointer to the link, so from here on freeing the copy also
  // frees this subtree. The recursion goes as deep as the tree.
  copy->Left = CopyExpression(tree->Left).release();
  copy->Right = CopyExpression(tree->Right).release();
  copy->Third = CopyExpression(tree->Third).release();
  for (std::size_t i = 0; i < tree->Arguments.size(); ++i) {
    copy->Arguments[i] = CopyExpression(tree->Arguments[i]).release();
  }
  return copy;
}

// This adjusts the operator for exchanged operands and does not negate it: ">" becomes "<", not
// "<=". Equality reads the same from both sides and needs no change.
void MirrorComparison(TExpToken& node) {
  switch (node.Operator) {
    case opGreater:
      node.Operator = opLess;
      break;
    case opLess:
      node.Operator = opGreater;
      break;
    case opGreaterEqual:
      node.Operator = opLessEqual;
      break;
    case opLessEqual:
      node.Operator = opGreaterEqual;
      break;
    default:
      break;
  }
}

void SwapOperands(TExpToken& node) {
  std::swap(node.Left, node.Right);
}

void ReverseComparison(TExpToken& node) {
  MirrorComparison(node);
  SwapOperands(node);
}

void ExchangeTokens(TExpToken& first, TExpToken& second) {
  if (&first == &second) return;
  // Two operands of one parent only need its links exchanged. Relinking them one by one would go
  // through the same two links twice.
  if (first.Parent != nullptr && first.Parent == second.Parent) {
    SwapOperands(*first.Parent);
    return;
  }
  TExpToken* const firstParent = first.Parent;
  // A first token that is not its parent's Left is taken to be its Right, so this works only for
  // nodes held in one of those two links.
  const bool firstWasLeft = firstParent != nullptr && firstParent->Left == &first;
  LinkInParent(second, &first);
  if (firstParent != nullptr) {
    (firstWasLeft ? firstParent->Left : firstParent->Right) = &second;
  }
}

// Conditions added in turn build a tree that leans left: a, b, c give ((a AND b) AND c). The new
// node owns both sides, but their Parent links are not redirected to it.
void AppendCondition(TExpToken*& accumulated, TExpToken* condition) {
  if (accumulated == nullptr) {
    accumulated = condition;
    return;
  }
  TExpToken* node = AllocToken();
  // The condition still points to the parent it was taken from, so that parent must not have been
  // released yet. Copying its operator joins the parts of a split OR with OR again.
  if (condition != nullptr && condition->Parent != nullptr) {
    node->Text = condition->Parent->Text;
    node->Operator = condition->Parent->Operator;
  } else {
    node->Text = "AND";
    node->Operator = opAnd;
  }
  node->Kind = tkBinary;
  node->DataType = fldBoolean;
  // Two bytes is the width of a boolean value, as FixedValueSize also gives it.
  node->SetDataSize(2);
  node->Left = accumulated;
  node->Right = condition;
  accumulated = node;
}

// NOTs are looked through at any depth without turning the operator round: NOT (a OR b) still
// counts as an OR condition, although it is logically an AND of negations.
bool IsOrCondition(const TExpToken* node) {
  if (node == nullptr) return false;
  if (node->Kind == tkBinary) return node->Operator == opOr;
  return node->Kind == tkUnary && node->Operator == opNot && IsOrCondition(node->Left);
}

bool IsAndCondition(const TExpToken* node) {
  if (node == nullptr) return false;
  if (node->Kind == tkBinary) return node->Operator == opAnd;
  return node->Kind == tkUnary && node->Operator == opNot && IsAndCondition(node->Left);
}

// The climb starts at the node itself and passes only binary nodes. The first unary node decides,
// so a minus sign gives false even with a NOT above it. A column directly under a NOT also gives
// false, since it is neither unary nor binary.
bool IsUnderNot(const TExpToken* node) {
  while (node != nullptr) {
    if (node->Kind == tkUnary) return node->Operator == opNot;
    if (node->Kind != tkBinary) return false;
    node = node->Parent;
  }
  return false;
}

bool ContainsColumn(const TExpToken* node) {
  if (node == nullptr) return false;
  switch (node->Kind) {
    case tkColumn:
      return true;
    case tkUnary:
      return ContainsColumn(node->Left);
    case tkBinary:
    case tkPartialMatch:
      return ContainsColumn(node->Left) || ContainsColumn(node->Right);
    case tkFunction:
    case tkPredicate:
      return std::any_of(node->Arguments.begin(), node->Arguments.end(),
                         [](const TExpToken* a) { return ContainsColumn(a); });
    // Constants hold no column, and a sub-select counts as having none: its query is not searched.
    default:
      return false;
  }
}

bool ContainsAggregate(const TExpToken* node) {
  if (node == nullptr) return false;
  switch (node->Kind) {
    case tkUnary:
      return ContainsAggregate(node->Left);
    case tkBinary:
      return ContainsAggregate(node->Left) || ContainsAggregate(node->Right);
    case tkFunction:
      // A function that is not an aggregate itself may still hold one, as in UPPER(SUM(x)), so its
      // arguments are searched like a predicate's.
      if (IsAggregateFunction(node->Operator)) return true;
      [[fallthrough]];
    case tkPredicate:
      return std::any_of(node->Arguments.begin(), node->Arguments.end(),
                         [](const TExpToken* a) { return ContainsAggregate(a); });
    default:
      return false;
  }
}

bool ContainsCurrentMoment(const TExpToken* node) {
  if (node == nullptr) return false;
  if (CurrentMomentType(*node) != 0) return true;
  // Unlike the searches above, this one follows every link whatever the node's kind, Third
  // included.
  if (ContainsCurrentMoment(node->Left) || ContainsCurrentMoment(node->Right) ||
      ContainsCurrentMoment(node->Third)) {
    return true;
  }
  return std::any_of(node->Arguments.begin(), node->Arguments.end(),
                     [](const TExpToken* a) { return ContainsCurrentMoment(a); });
}

TExpToken* FindFirstColumn(TExpToken* node) {
  if (node == nullptr) return nullptr;
  switch (node->Kind) {
    case tkColumn:
      return node;
    case tkUnary:
      return FindFirstColumn(node->Left);
    case tkBinary:
    case tkPartialMatch: {
      TExpToken* found = FindFirstColumn(node->Left);
      return found != nullptr ? found : FindFirstColumn(node->Right);
    }
    case tkFunction:
    case tkPredicate:
      for (TExpToken* argument : node->Arguments) {
        if (TExpToken* found = FindFirstColumn(argument)) return found;
      }
      return nullptr;
    default:
      return nullptr;
  }
}

// Works in turn with ExpressionsEqual, which deals with null links, and stops at the first
// difference. Operand order matters: a + b does not equal b + a.
bool ExpressionTreesEqual(const TExpToken& first, const TExpToken& second) {
  if (!SameWrittenNode(first, second)) return false;
  if (!ExpressionsEqual(first.Left, second.Left) || !ExpressionsEqual(first.Right, second.Right) ||
      !ExpressionsEqual(first.Third, second.Third)) {
    return false;
  }
  // Equal lengths must be established first, because the loop indexes both lists by the first
  // one's size.
  if (first.Arguments.size() != second.Arguments.size()) return false;
  for (std::size_t i = 0; i < first.Arguments.size(); ++i) {
    if (!ExpressionsEqual(first.Arguments[i], second.Arguments[i])) return false;
  }
  return true;
}

bool ExpressionsEqual(const TExpToken* first, const TExpToken* second) {
  if (first == nullptr || second == nullptr) return first == second;
  return ExpressionTreesEqual(*first, *second);
}

bool HasTrailingWildcard(std::string_view text, char wildcard) {
  if (text.empty() || text.front() == wildcard) return false;
  const std::size_t first = text.find(wildcard);
  if (first == std::string_view::npos) return false;
  // From the first wildcard on nothing else may follow. In "ab**" the search from offset 2 finds
  // no other character and the answer is true; in "ab*c" it finds "c" at offset 3.
  return text.find_first_not_of(wildcard, first) == std::string_view::npos;
}

std::uint8_t CurrentMomentType(const TExpToken& node) {
  // 12 and 17 are the lengths of CURRENT_DATE and CURRENT_TIMESTAMP, so most constants are turned
  // away before an upper-case copy is made.
  if (node.Kind != tkConstant || node.IsParameter || node.Text.size() < 12 ||
      node.Text.size() > 17) {
    return 0;
  }
  const std::string upper = UpperText(node.Text);
  // The type has to agree too: a string constant that merely spells CURRENT_DATE is ordinary text
  // and gives 0.
  if (upper == "CURRENT_DATE" && node.DataType == fldDate) return fldDate;
  if (upper == "CURRENT_TIME" && node.DataType == fldTime) return fldTime;
  if (upper == "CURRENT_TIMESTAMP" && node.DataType == fldTimeStamp) return fldTimeStamp;
  return 0;
}

}  // namespace engine
