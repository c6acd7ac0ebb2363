// The serialised form of expression trees.
#include "engine/expr/ExpStream.h"

#include <cstdint>
#include <limits>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/expr/ExpCodes.h"

namespace engine {

namespace {

// Converts expression trees to flat byte buffers and rebuilds them. Writing goes through
// TreeWriter, which places a node's subtrees behind its record and stores their offsets in the
// node. For the folded layout, CheckFoldable and then Fold first turn argument lists into operand
// links; the check has to come first because Fold takes its findings for granted. Reading goes
// through TreeReader, whose position moves forward record by record and must meet each stored
// offset exactly. A refused tree ends in one of the two Refuse helpers, which do not return.
[[noreturn]] void RefuseTree(std::uint16_t code, const std::string& reason) {
  RaiseEngineError(code, {}, {}, {}, {}, {}, {}, "invalid expression tree: " + reason);
}

// Quotes at most the first 100 bytes of the node's text, so that a long literal does not swamp the
// message.
[[noreturn]] void RefuseFolding(const TExpToken& node) {
  RaiseEngineError(QUENTO_REMOTEVERSION, {}, {}, {}, {}, {}, {},
                   "the expression '" + node.Text.substr(0, 100) +
                       "' cannot be sent to an engine server of this version");
}

class TreeWriter {
 public:
  TreeWriter(std::vector<std::uint8_t>& buffer, bool folded) : buffer_(buffer), folded_(folded) {}

  // Returns the offset just after the whole subtree, which is where the caller places the next
  // one. A root whose only content is the text "=" takes 107 bytes, so its left subtree starts at
  // 107; if that is a column with text "A" and column name "A" (108 bytes), the right subtree
  // starts at 215.
  std::int32_t Write(TExpToken& node, std::int32_t position, int depth) {
    if (depth > kMaxTreeDepth) {
      if (folded_) RefuseFolding(node);
      RefuseTree(QUENTO_REMOTEINVREQUEST, "nested too deeply");
    }
    // Must equal what the write below puts out, because the children are placed by it before the
    // record exists.
    const std::int64_t size = folded_ ? node.FoldedRecordSize() : node.RecordSize();
    std::int32_t next = Checked(position + size);
    node.LeftOffset = node.Left != nullptr ? next : 0;
    if (node.Left != nullptr) next = Write(*node.Left, next, depth + 1);
    node.RightOffset = node.Right != nullptr ? next : 0;
    if (node.Right != nullptr) next = Write(*node.Right, next, depth + 1);
    if (folded_) {
      // The folded record has no item for an argument count, so a list still present here would
      // vanish from the output.
      if (!node.Arguments.empty()) RefuseFolding(node);
      node.ThirdOffset = node.Third != nullptr ? next : 0;
      if (node.Third != nullptr) next = Write(*node.Third, next, depth + 1);
      // The record goes out last, since RightOffset and ThirdOffset are known only once the
      // earlier subtrees have been placed.
      node.WriteFoldedToBuffer(buffer_, position);
    } else {
      // Only the first argument's offset is stored; the others follow one behind the other.
      node.ArgumentsOffset = node.Arguments.empty() ? 0 : next;
      for (TExpToken* argument : node.Arguments) {
        if (argument == nullptr) RefuseTree(QUENTO_REMOTEINVREQUEST, "missing argument");
        next = Write(*argument, next, depth + 1);
      }
      node.WriteToBuffer(buffer_, position);
    }
    return next;
  }

 private:
  // Takes the sum in 64 bits, so that a position past the range of the 32-bit offsets is noticed
  // before the cast.
  static std::int32_t Checked(std::int64_t position) {
    if (position > std::numeric_limits<std::int32_t>::max()) {
      RefuseTree(QUENTO_REMOTEINVREQUEST, "larger than 2 GB");
    }
    return static_cast<std::int32_t>(position);
  }

  std::vector<std::uint8_t>& buffer_;
  bool folded_;
};

// How a function or predicate carries its arguments once folded.
enum class FoldShape {
  None,     // cannot be folded
  One,      // Left := 0
  Chain3,   // Left := 0, Right := 1, 1's Right := 2 (SUBSTRING, CAST, BETWEEN)
  Replace,  // Left := 2, Right := 0, 0's Right := 1
  Swapped,  // Left := 1, Right := 0 (POS, OCCURS, TRIM)
  Two,      // Left := 0, Right := 1 (ROUND, LIKE, IN with a sub-select)
  Three,    // Left, Right, Third := 0, 1, 2 (IF)
  List,     // Left := 0, Right := 1, each further value the Right of the one before (IN)
};

// A code that no test matches ends as None, which makes CheckFoldable refuse a node with
// arguments.
FoldShape ShapeOf(std::uint8_t code) {
  if (IsAggregateFunction(code) || code == fnUpper || code == fnLower || code == fnLength ||
      IsExtractFunction(code) || code == fnAbs) {
    return FoldShape::One;
  }
  if (code == fnSubstring || code == fnCast || code == prBetween || code == prNotBetween) {
    return FoldShape::Chain3;
  }
  if (code == fnReplace) return FoldShape::Replace;
  if (code == fnPos || code == fnOccurs || IsTrimFunction(code)) return FoldShape::Swapped;
  if (code == fnRound || code == prLike || code == prNotLike || code == prInSelect ||
      code == prNotInSelect) {
    return FoldShape::Two;
  }
  if (code == fnIf) return FoldShape::Three;
  if (code == prIn || code == prNotIn) return FoldShape::List;
  return FoldShape::None;
}

std::size_t MaxArguments(FoldShape shape) {
  switch (shape) {
    case FoldShape::One:
      return 1;
    case FoldShape::Swapped:
    case FoldShape::Two:
      return 2;
    case FoldShape::List:
      return SIZE_MAX;
    default:
      return 3;
  }
}

bool HoldsArguments(const TExpToken& node) {
  return (node.Kind == tkFunction || node.Kind == tkPredicate) && !node.Arguments.empty();
}

// Whether the node's Right link is taken once it is folded.
bool RightTakenWhenFolded(const TExpToken& node) {
  // Without arguments to fold, the node keeps the Right link it has now.
  if (!HoldsArguments(node)) return node.Right != nullptr;
  switch (ShapeOf(node.Operator)) {
    case FoldShape::One:
      return false;
    case FoldShape::Replace:
      return true;
    default:
      return node.Arguments.size() > 1;
  }
}

// Refuses a tree that cannot be folded without losing a node; changes nothing.
void CheckFoldable(const TExpToken& node) {
  for (const TExpToken* link : {node.Left, node.Right, node.Third}) {
    if (link != nullptr) CheckFoldable(*link);
  }
  if (node.Arguments.empty()) return;
  const FoldShape shape = ShapeOf(node.Operator);
  const std::vector<TExpToken*>& a = node.Arguments;
  if (!HoldsArguments(node) || shape == FoldShape::None || a.size() > MaxArguments(shape) ||
      node.Left != nullptr || node.Right != nullptr || node.Third != nullptr) {
    RefuseFolding(node);
  }
  for (const TExpToken* argument : a) {
    if (argument == nullptr) RefuseFolding(node);
    CheckFoldable(*argument);
  }
  // The nodes whose Right link is to hold a further argument must leave it free.
  if (shape == FoldShape::Chain3 && a.size() == 3 && RightTakenWhenFolded(*a[1])) {
    RefuseFolding(node);
  }
  // Fold reads a[0], a[1] and a[2] of this shape without testing the count, so exactly three are
  // demanded here, and a[0] must leave its Right link for a[1].
  if (shape == FoldShape::Replace && (a.size() != 3 || RightTakenWhenFolded(*a[0]))) {
    RefuseFolding(node);
  }
  if (shape == FoldShape::List) {
    // With four arguments this looks at indexes 1 and 2: a[0] sits in Left, and the last value has
    // nothing chained behind it.
    for (std::size_t i = 1; i + 1 < a.size(); ++i) {
      if (RightTakenWhenFolded(*a[i])) RefuseFolding(node);
    }
  }
}

TExpToken* Argument(const std::vector<TExpToken*>& arguments, std::size_t index) {
  return index < arguments.size() ? arguments[index] : nullptr;
}

// Folds a tree that CheckFoldable accepted; each argument is folded before it is linked.
void Fold(TExpToken& node) {
  for (TExpToken* link : {node.Left, node.Right, node.Third}) {
    if (link != nullptr) Fold(*link);
  }
  if (!HoldsArguments(node)) return;
  // The list leaves the node because the folded writer refuses a node that still has arguments.
  // Parent links are not touched by folding.
  const std::vector<TExpToken*> a = std::move(node.Arguments);
  node.Arguments.clear();
  // Were the arguments linked first, this pass would walk from one into the next through the Right
  // links.
  for (TExpToken* argument : a) Fold(*argument);
  switch (ShapeOf(node.Operator)) {
    case FoldShape::One:
      node.Left = a[0];
      break;
    case FoldShape::Chain3:
      node.Left = a[0];
      node.Right = Argument(a, 1);
      if (a.size() == 3) node.Right->Right = a[2];
      break;
    case FoldShape::Replace:
      node.Left = a[2];
      node.Right = a[0];
      a[0]->Right = a[1];
      break;
    case FoldShape::Swapped:
      node.Left = Argument(a, 1);
      node.Right = a[0];
      break;
    case FoldShape::Two:
      node.Left = a[0];
      node.Right = Argument(a, 1);
      break;
    case FoldShape::Three:
      node.Left = a[0];
      node.Right = Argument(a, 1);
      node.Third = Argument(a, 2);
      break;
    case FoldShape::List:
      node.Left = a[0];
      // Four arguments give Left = a[0], Right = a[1], a[1]->Right = a[2] and a[2]->Right = a[3].
      for (std::size_t i = 1; i < a.size(); ++i) (i == 1 ? node.Right : a[i - 1]->Right) = a[i];
      break;
    case FoldShape::None:
      break;
  }
}

class TreeReader {
 public:
  TreeReader(const std::uint8_t* buffer, std::size_t size) : buffer_(buffer), size_(size) {}

  // Reads the record at position_, then its subtrees in the order in which TreeWriter's full
  // layout places them. The depth limit also bounds the recursion.
  TTokenPtr Read(TExpToken* parent, int depth) {
    if (depth > kMaxTreeDepth) RefuseTree(QUENTO_REMOTEINVREQUEST, "nested too deeply");
    TTokenPtr node = NewToken();
    node->Parent = parent;
    position_ = node->ReadFromBuffer(buffer_, size_, position_);
    if (node->LeftOffset != 0) node->Left = Subtree(*node, node->LeftOffset, depth);
    if (node->RightOffset != 0) node->Right = Subtree(*node, node->RightOffset, depth);
    if (node->ArgumentsOffset != 0) {
      Expect(node->ArgumentsOffset);
      // ReadFromBuffer has already sized the list, so the references stay valid; a slot is null
      // until its subtree is complete.
      for (TExpToken*& argument : node->Arguments) argument = Read(node.get(), depth + 1).release();
    }
    return node;
  }
  std::int32_t Position() const { return position_; }

 private:
  TExpToken* Subtree(TExpToken& parent, std::int32_t offset, int depth) {
    Expect(offset);
    return Read(&parent, depth + 1).release();
  }
  // As position_ only moves forward, this rule also keeps two links from sharing a record and a
  // link from pointing back to an earlier one.
  void Expect(std::int32_t offset) const {
    if (offset != position_) RefuseTree(QUENTO_REMOTEINVREQUEST, "subtree out of place");
  }

  const std::uint8_t* buffer_;
  std::size_t size_;
  std::int32_t position_ = 0;
};

}  // namespace

std::int32_t WriteExpression(TExpToken* tree, std::vector<std::uint8_t>& buffer) {
  buffer.clear();
  if (tree == nullptr) return 0;
  return TreeWriter(buffer, false).Write(*tree, 0, 0);
}

void FoldFunctionArguments(TExpToken& tree) {
  // The whole tree is checked before the first change, because Fold cannot undo a partly folded
  // tree.
  CheckFoldable(tree);
  Fold(tree);
}

std::int32_t WriteFoldedExpression(const TExpToken* tree, std::vector<std::uint8_t>& buffer) {
  buffer.clear();
  if (tree == nullptr) return 0;
  // A refusal comes before the copy is made; Fold then works on the copy alone.
  CheckFoldable(*tree);
  TTokenPtr folded = CopyExpression(tree);
  Fold(*folded);
  const std::int32_t size = TreeWriter(buffer, true).Write(*folded, 0, 0);
  return size;
}

std::int32_t ReadExpression(const std::uint8_t* buffer, std::size_t size, TTokenPtr& tree) {
  tree.reset();
  if (buffer == nullptr || size == 0) return 0;
  TreeReader reader(buffer, size);
  // The tree is set only when the whole read succeeds, so after an error it stays null. Bytes
  // behind the last record are not looked at.
  tree = reader.Read(nullptr, 0);
  return reader.Position();
}

}  // namespace engine
