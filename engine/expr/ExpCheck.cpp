// Type checking and binding of expression trees.
#include "engine/expr/ExpCheck.h"

#include <algorithm>
#include <cstring>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/Values.h"

namespace engine {

namespace {

// Caps the text of an error message and a column name taken from a quoted constant.
constexpr std::size_t kShortText = 255;
// Counts characters without the closing zero, so the largest string takes 251 bytes as a data
// size.
constexpr std::int32_t kMaxStringLength = 250;

bool IsStringOrMemo(std::uint8_t type, std::uint8_t subType) {
  return type == fldString || (type == fldBlob && subType == fldstMemo);
}
bool IsStringOrMemo(const TExpToken& node) {
  return IsStringOrMemo(node.DataType, node.SubType);
}
// Among the blob types only a memo counts as text; the others are refused wherever a string or
// memo is asked for.
bool IsMemo(const TExpToken& node) {
  return node.DataType == fldBlob && node.SubType == fldstMemo;
}
bool IsNumber(std::uint8_t type) {
  switch (type) {
    case fldSmallInt:
    case fldInteger:
    case fldFloat:
    case fldBCD:
    case fldWord:
    case fldLargeInt:
      return true;
    default:
      return false;
  }
}
bool IsIntegerType(std::uint8_t type) {
  return type == fldSmallInt || type == fldInteger || type == fldWord || type == fldLargeInt;
}
bool IsTemporal(std::uint8_t type) {
  return type == fldDate || type == fldTime || type == fldTimeStamp;
}
bool IsBytes(std::uint8_t type) {
  return type == fldBytes || type == fldVarBytes;
}
// A parameter is not a NULL constant even while it holds NULL, so it counts as a value where at
// least one is required.
bool IsNullConstant(const TExpToken& node) {
  return node.Kind == tkConstant && node.IsNull != 0 && node.IsParameter == 0;
}
// Parameters are left out here as well, so the value of a parameter is not taken for a column name
// or converted to a date.
bool IsStringConstant(const TExpToken& node) {
  return node.Kind == tkConstant && node.DataType == fldString && node.IsParameter == 0;
}

std::int32_t IntegerValue(const TExpToken& node) {
  // The bytes are copied because the buffer need not be aligned for an integer. A buffer of fewer
  // than 4 bytes gives 0.
  std::int32_t value = 0;
  if (node.BufferSize >= 4) std::memcpy(&value, node.Data.get(), 4);
  return value;
}

std::string ValueText(const TExpToken& node) {
  const char* chars = reinterpret_cast<const char*>(node.Data.get());
  // Ends at the first zero byte or at the end of the buffer, whichever comes first, so a text that
  // fills its buffer is not read past it.
  return std::string(chars, strnlen(chars, static_cast<std::size_t>(node.BufferSize)));
}

// Types without a fixed size report 0 and keep the size handed in.
std::uint8_t FixedSize(std::uint8_t type, std::uint8_t keep) {
  const std::uint8_t size = FixedValueSize(type);
  return size != 0 ? size : keep;
}

// Walks a tree depth first: operands and arguments are typed before the node above them, whose own
// type is worked out from theirs. The nodes are changed in place. Two flags travel down:
// `condition` says the tree stands as a condition, `names` says a quoted text may be a column
// name. The first mismatch raises and ends the walk, and nodes typed before it stay changed.
class Checker {
 public:
  explicit Checker(const TCheckContext& context) : c_(context) {}

  // Does not return, which the callers rely on: they go on without an else after a failed test.
  // The message is cut to 255 bytes, so a long expression text can push the end of it out.
  [[noreturn]] void Fail(const std::string& message) const {
    RaiseEngineError(c_.ErrorCode, {}, {}, c_.DatabaseName, c_.TableName, {}, {},
                     std::string_view(message).substr(0, kShortText));
  }
  // Message + " in " + the context text.
  [[noreturn]] void FailIn(const std::string& message) const {
    Fail(message + " in " + c_.ContextText);
  }

  void Check(TExpToken& node, TExpToken* parent, bool condition, bool names) {
    // The parent is linked before anything else, because BooleanExpansion decides by looking at
    // it.
    node.Parent = parent;
    // Done before the switch, so a text that turned out to be a column is handled by the column
    // case below. Constants that stay constants fall to the default and keep the type they came
    // with.
    if (names) NameConstant(node);
    switch (node.Kind) {
      case tkUnary:
        Unary(node, condition, names);
        break;
      case tkBinary:
        Binary(node, condition, names);
        break;
      case tkColumn:
        Column(node, condition);
        break;
      case tkSubSelect:
        SubSelect(node);
        break;
      case tkFunction:
        Function(node, condition, names);
        break;
      case tkPredicate:
        Predicate(node, condition, names);
        break;
      default:
        break;
    }
  }

  void BooleanExpansion(TExpToken& node, bool condition) const {
    // A boolean that stands alone as a condition is rewritten as a comparison: in `Active AND X >
    // 1` the column becomes `Active = True`. Under a comparison, as in `Active = False`, the
    // parent is neither NOT, AND nor OR, so nothing changes. A missing parent means the whole
    // condition is this one value.
    if (!condition || node.DataType != fldBoolean) return;
    const TExpToken* parent = node.Parent;
    if (parent == nullptr ||
        (parent->Kind == tkUnary && (parent->Operator & kOperatorMask) == opNot) ||
        (parent->Kind == tkBinary && ((parent->Operator & kOperatorMask) == opAnd ||
                                      (parent->Operator & kOperatorMask) == opOr))) {
      ExpandBooleanCondition(node);
    }
  }

  void SameTypeArguments(std::string_view name, bool condition, TExpToken& node,
                         std::size_t first) const {
    // Used by IF, IFNULL and COALESCE, which give back one of several arguments. `first` skips the
    // leading arguments that only steer the choice: 1 for IF and IFNULL, 0 for COALESCE.
    const std::vector<TExpToken*>& a = node.Arguments;
    if (first >= a.size()) MissingArgument(node);
    bool anyValue = false;
    for (std::size_t i = first; i < a.size(); ++i) {
      if (a[i] == nullptr) MissingArgument(node);
      anyValue = anyValue || !IsNullConstant(*a[i]);
    }
    // With NULL constants alone there would be no type to give the result.
    if (!anyValue) {
      Fail("At least one of the " + std::string(name) + " expression arguments in " +
           c_.ContextText + " must be a non-NULL value");
    }
    // Only neighbours are compared, first with second, second with third and so on. A single
    // argument makes no pair and passes.
    for (std::size_t i = first; i + 1 < a.size(); ++i) {
      if (!BinaryOperandsAllowed(opEqual, a[i]->DataType, a[i]->SubType, a[i + 1]->SubType,
                                 a[i + 1]->DataType)) {
        FailIn("Type mismatch between " + std::string(name) + " expression arguments");
      }
    }
    // The first argument gives the result its type. For strings the size is that of the longest,
    // so that any of them fits: sizes 11 and 21 give 21. With a blob among the arguments the first
    // one's size stands.
    const TExpToken& lead = *a[first];
    node.DataType = lead.DataType;
    node.SubType = lead.SubType;
    std::int32_t size = lead.DataSize;
    std::uint8_t scale = lead.Scale;
    if (lead.DataType == fldString &&
        std::none_of(a.begin() + static_cast<std::ptrdiff_t>(first), a.end(),
                     [](const TExpToken* t) { return t->DataType == fldBlob; })) {
      for (std::size_t i = first; i < a.size(); ++i) {
        size = std::max(size, a[i]->DataSize);
        scale = std::max(scale, a[i]->Scale);
      }
    }
    node.SetDataSize(size);
    node.Scale = scale;
    BooleanExpansion(node, condition);
  }

  // Works out the size, scale and subtype of a data type written with arguments. The type itself
  // must already be in the node; argument 0 is the value, if there is one, and 1 and 2 are the
  // numbers given with the type.
  void DataTypeArguments(TExpToken& node) const {
    TExpToken* length = GetTokenArgument(node, 1);
    TExpToken* second = GetTokenArgument(node, 2);
    const TExpToken* value = GetTokenArgument(node, 0);
    std::int32_t size = node.DataSize;
    switch (node.DataType) {
      case fldString:
      case fldBytes:
      case fldVarBytes: {
        const bool text = node.DataType == fldString;
        if (length != nullptr) {
          if (length->DataType != fldInteger) FailIn("Length argument must be an integer");
          const std::int32_t n = IntegerValue(*length);
          if (n < 1 || n > kMaxStringLength) {
            FailIn(
                "Length argument must be an integer greater than 0 and less than or equal to "
                "250");
          }
          // A string needs a byte for its closing zero: a length of 20 gives size 21 for text and
          // 20 for bytes.
          size = text ? n + 1 : n;
        } else {
          // Without a length the value's own size is used, or 10 when there is no value. Bytes are
          // held to 1 to 250 here too, since that size was not checked as a length.
          size = value != nullptr ? value->DataSize : 10;
          if (!text && (size < 1 || size > kMaxStringLength)) {
            FailIn(
                "Length argument must be an integer greater than 0 and less than or equal to "
                "250");
          }
        }
        break;
      }
      case fldBCD:
        size = FixedValueSize(fldBCD);
        // The scale is looked at only when both numbers are given; of the first one nothing is
        // used, as the size of this type is fixed.
        if (length != nullptr && second != nullptr) {
          if (second->DataType != fldInteger) FailIn("Scale argument must be an integer");
          const auto scale = static_cast<std::uint8_t>(IntegerValue(*second));
          if (scale > 4) {
            Fail(
                "Scale argument must be an integer less than or equal to 4 but greater than or "
                "equal to 0 for the BCD data type " +
                c_.ContextText);
          }
          node.Scale = scale;
        }
        break;
      case fldBlob:
        if (value != nullptr) size = value->DataSize;
        // A subtype already set is kept and the numbers are not looked at. Otherwise the second
        // number picks it by adding 21: 1 gives 22 and 7 gives 28.
        if (node.SubType == 0) {
          if (length == nullptr || length->DataType != fldInteger) {
            FailIn("First BLOB type argument must be an integer");
          }
          if (second == nullptr || second->DataType != fldInteger) {
            FailIn("BLOB type argument must be an integer");
          }
          const std::int32_t kind = IntegerValue(*second);
          if (kind != 1 && kind != 2 && kind != 3 && kind != 5 && kind != 7) {
            FailIn("BLOB type argument must be an integer with a value of 1,2,3,5, or 7");
          }
          node.SubType = static_cast<std::uint8_t>(kind + 21);
        }
        break;
      default:
        size = FixedSize(node.DataType, static_cast<std::uint8_t>(size));
        break;
    }
    node.SetDataSize(size);
  }

 private:
  [[noreturn]] void MissingArgument(const TExpToken& node) const {
    FailIn("Missing argument of the " + node.Text + " function");
  }

  // For arguments a function cannot do without: raises when the position is past the list or holds
  // no token. Optional ones are fetched with GetTokenArgument and tested for null.
  TExpToken& Argument(TExpToken& node, std::size_t index) const {
    if (index >= node.Arguments.size() || node.Arguments[index] == nullptr) {
      MissingArgument(node);
    }
    return *node.Arguments[index];
  }

  // A string constant whose text names a column becomes that column.
  void NameConstant(TExpToken& node) const {
    if (!IsStringConstant(node) || node.IsNull) return;
    node.ColumnName = ValueText(node).substr(0, kShortText);
    // An empty text names nothing, and "*" stays a text instead of standing for the columns.
    if (node.ColumnName.empty() || node.ColumnName == "*") {
      node.ColumnName.clear();
      return;
    }
    // Saved before the resolver runs, because resolving may write the column's type over the
    // constant's. Binary may still turn the node back much later, so the saved values have to stay
    // in the node.
    node.SavedType = node.DataType;
    node.SavedSubType = node.SubType;
    node.SavedSize = node.DataSize;
    node.SavedScale = node.Scale;
    if (c_.Resolver != nullptr && c_.Resolver->ResolveColumn(node)) {
      node.Kind = tkColumn;
      node.FromConstant = 1;
    } else {
      RevertToConstant(node);
    }
  }

  // Undoes NameConstant from the saved values. It is meant for a node that went through the saving
  // there; on another node the saved fields would not describe it.
  static void RevertToConstant(TExpToken& node) {
    node.Kind = tkConstant;
    node.ColumnName.clear();
    node.FieldNo = 0;
    node.SourceTable = nullptr;
    node.FromConstant = 0;
    node.DataType = node.SavedType;
    node.SubType = node.SavedSubType;
    node.Scale = node.SavedScale;
    node.DataSize = node.SavedSize;
  }

  void Unary(TExpToken& node, bool condition, bool names) {
    if (node.Left == nullptr) FailIn("Type mismatch between '" + node.Text + "' operator");
    TExpToken& operand = *node.Left;
    // The condition flag is passed through, so in `NOT Active` the column is expanded to `Active =
    // True` before the operand's type is tested.
    Check(operand, &node, condition, names);
    if (!UnaryOperandAllowed(node.Operator, operand.DataType)) {
      FailIn("Type mismatch between '" + node.Text + "' operator and '" + operand.Text + "'");
    }
    node.DataType = UnaryResultType(node.Operator, operand.DataType);
    node.SubType = UnaryResultSubtype(node.Operator, operand.SubType);
    // Size and scale are copied from the operand, so a negated BCD value keeps its decimals.
    node.SetDataSize(operand.DataSize);
    node.Scale = operand.Scale;
  }

  // A string constant compared with a date, time or timestamp becomes a value of that type.
  void ConvertTemporalText(TExpToken& text, const TExpToken& temporal) const {
    // The conversion works on the constant's own buffer, which afterwards holds the date or time
    // value; the type fields are changed to match only when it succeeds.
    if (!StrToTemporalValue(text.Data.get(), temporal.DataType)) {
      FailIn("Date, time, or timestamp expression expected, instead found '" + text.Text + "'");
    }
    text.DataType = temporal.DataType;
    text.SubType = 0;
    text.DataSize = FixedValueSize(temporal.DataType);
    text.Scale = temporal.Scale;
  }

  void TemporalOperands(TExpToken& left, TExpToken& right) const {
    // Two columns or expressions of different types are left for the type test, which refuses
    // them. Only a text constant can be converted here, as its value is known now.
    if (left.Kind != tkConstant && right.Kind != tkConstant) return;
    // For `OrderDate > '2024-01-31'` the text becomes a date, and the type test then sees two
    // dates. Without this step it would see a date and a string and refuse them.
    if (IsTemporal(left.DataType) && IsStringConstant(right) && !right.IsNull) {
      ConvertTemporalText(right, left);
    } else if (IsTemporal(right.DataType) && IsStringConstant(left) && !left.IsNull) {
      ConvertTemporalText(left, right);
    }
  }

  void Binary(TExpToken& node, bool condition, bool names) {
    if (node.Left == nullptr || node.Right == nullptr) {
      FailIn("Type mismatch between operands of '" + node.Text + "'");
    }
    TExpToken& left = *node.Left;
    TExpToken& right = *node.Right;
    Check(left, &node, condition, names);
    Check(right, &node, condition, names);
    // The mask strips the extra bits from the operator, so the codes can be compared directly.
    const std::uint8_t op = node.Operator & kOperatorMask;
    // Two quoted names that both name columns: the right one (else the left one) is a text.
    if ((left.Kind == tkColumn || left.Kind == tkFunction) &&
        (right.Kind == tkColumn || right.Kind == tkFunction) && ContainsColumn(&left) &&
        ContainsColumn(&right) && (IsComparisonOperator(op) || op == opAdd) && !node.JoinFlag) {
      TExpToken* leftColumn = FindFirstColumn(&left);
      TExpToken* rightColumn = FindFirstColumn(&right);
      // In `"City" = "Paris"` with columns of both names, the right side goes back to being the
      // text Paris. If the right side is a plain column name, the quoted left side goes back
      // instead; with no quoted name both stay columns.
      if (rightColumn->FromConstant) {
        RevertToConstant(*rightColumn);
      } else if (leftColumn->FromConstant) {
        RevertToConstant(*leftColumn);
      }
    }
    // Runs after the step above, so that a text just turned back into a constant can still be
    // converted to a date or time.
    TemporalOperands(left, right);
    if (!BinaryOperandsAllowed(op, left.DataType, left.SubType, right.SubType, right.DataType)) {
      FailIn("Type mismatch between " + KindName(left.Kind) + " '" + left.Text + "' and " +
             KindName(right.Kind) + " '" + right.Text + "'");
    }
    SetBinaryResultType(node, left, right);
  }

  void Column(TExpToken& node, bool condition) {
    // "*" has no single type to look up, and without a resolver names cannot be bound; both leave
    // the node as it is.
    if (node.ColumnName == "*" || c_.Resolver == nullptr) return;
    if (!c_.Resolver->ResolveColumn(node)) {
      FailIn("Invalid column name '" + node.ColumnName + "' or table correlation name '" +
             node.TableName + "' specified");
    }
    // Only now is the column's type known, and the expansion depends on it.
    BooleanExpansion(node, condition);
  }

  void SubSelect(TExpToken& node) {
    if (c_.Resolver == nullptr) return;
    // Used as a value, a sub-select has to give exactly one column, whose type it then takes. The
    // count is tested first so that the error names the real cause.
    if (c_.Resolver->SubSelectColumnCount(node) != 1) {
      Fail("More than 1 column for sub-select  specified in " + c_.ContextText);
    }
    if (!c_.Resolver->ResolveSubSelectColumn(node)) {
      FailIn("Invalid column name '" + node.ColumnName + "' or table correlation name '" +
             node.TableName + "' specified");
    }
  }

  // Sets a function's result from one argument.
  static void TakeResult(TExpToken& node, const TExpToken& from) {
    node.DataType = from.DataType;
    node.SubType = from.SubType;
    node.SetDataSize(from.DataSize);
    node.Scale = from.Scale;
  }
  static void SetResult(TExpToken& node, std::uint8_t type, std::int32_t size,
                        std::uint8_t subType = 0) {
    // Clears the scale, so a result that must keep decimals goes through TakeResult instead.
    node.DataType = type;
    node.SubType = subType;
    node.SetDataSize(size);
    node.Scale = 0;
  }
  // A string result, a memo when From is a memo, of From's size.
  static void TextResult(TExpToken& node, const TExpToken& from) {
    if (IsMemo(from)) {
      SetResult(node, fldBlob, from.DataSize, fldstMemo);
    } else {
      SetResult(node, fldString, from.DataSize);
    }
  }

  // Checks the arguments a function needs, then their types, then sets the result type. Aggregates
  // are handled ahead of the rest because they share one numeric or temporal rule. An argument
  // such as a search text or a position is checked with names off, so that quoting it does not
  // make it a column.
  void Function(TExpToken& node, bool condition, bool names) {
    const std::uint8_t code = node.Operator;
    // Checks argument Index: Names is the caller's flag (inherited), true (named) or false.
    auto check = [&](std::size_t index, bool argumentNames) -> TExpToken& {
      TExpToken& argument = Argument(node, index);
      Check(argument, &node, condition, argumentNames);
      return argument;
    };
    auto optional = [&](std::size_t index, bool argumentNames) -> TExpToken* {
      // A missing optional argument gives null and is not an error, unlike in `check`.
      TExpToken* argument = GetTokenArgument(node, static_cast<std::int32_t>(index));
      if (argument != nullptr) Check(*argument, &node, condition, argumentNames);
      return argument;
    };
    const std::string upper = UpperText(node.Text);

    if (IsAggregateFunction(code)) {
      TExpToken& a = check(0, names);
      const std::string kind = upper + " aggregate function ";
      switch (code) {
        case fnSum:
        case fnRunSum:
          if (!IsNumber(a.DataType)) FailIn(kind + "must contain a numeric expression");
          // A total can outgrow the type of its rows, so the integers widen by a step: small
          // integers and words to a 4-byte integer, integers to an 8-byte one. The remaining
          // numeric types keep their own type, size and scale.
          if (a.DataType == fldSmallInt || a.DataType == fldWord) {
            SetResult(node, fldInteger, 4);
          } else if (a.DataType == fldInteger) {
            SetResult(node, fldLargeInt, 8);
          } else {
            TakeResult(node, a);
          }
          return;
        case fnCount:
          // A count accepts an argument of any type, as only the number of rows matters.
          SetResult(node, fldInteger, 4);
          return;
        default:
          if (!IsNumber(a.DataType) && !IsTemporal(a.DataType)) {
            FailIn(kind + "must contain a numeric, date, time, or timestamp expression");
          }
          // The mean of integers is usually not whole: 1 and 2 give 1.5, so the result is a float.
          // BCD, float, and date or time arguments keep their type.
          if (code == fnAvg && IsIntegerType(a.DataType)) {
            SetResult(node, fldFloat, 8);
          } else {
            TakeResult(node, a);
            // The result is a plain number taken from such a column, not a column that numbers
            // itself.
            if (node.SubType == fldstAutoInc) node.SubType = 0;
          }
          return;
      }
    }
    switch (code) {
      case fnUpper:
      case fnLower: {
        TExpToken& a = check(0, names);
        if (!IsStringOrMemo(a)) {
          FailIn("Type mismatch between " + std::string(code == fnUpper ? "UPPER" : "LOWER") +
                 " function and function argument");
        }
        TextResult(node, a);
        return;
      }
      case fnSubstring: {
        TExpToken& s = check(0, names);
        TExpToken& from = check(1, false);
        TExpToken* length = optional(2, false);
        if (!IsStringOrMemo(s)) {
          FailIn("Expression argument of SUBSTRING function must be a string or memo");
        }
        if (from.DataType != fldInteger) {
          FailIn("FROM argument of SUBSTRING function must be an integer value");
        }
        if (length != nullptr && length->DataType != fldInteger) {
          FailIn("FOR argument of SUBSTRING function must be an integer value");
        }
        // The result keeps the size of the source, an upper bound that holds whatever FROM and FOR
        // come to when the expression runs.
        TextResult(node, s);
        return;
      }
      case fnReplace: {
        // The arguments are stored in the order search text, replacement, then the text searched
        // in. Only the last may be a memo or, by the caller's flag, a quoted column name.
        TExpToken& search = check(0, false);
        TExpToken& with = check(1, false);
        TExpToken& in = check(2, names);
        if (!IsStringOrMemo(in)) {
          FailIn("IN argument of REPLACE function must be a string or memo");
        }
        if (search.DataType != fldString) {
          FailIn("Type mismatch between REPLACE function and search string argument");
        }
        if (with.DataType != fldString) {
          FailIn("Type mismatch between REPLACE function and WITH string argument");
        }
        TextResult(node, in);
        return;
      }
      case fnPos:
      case fnOccurs: {
        const std::string name = code == fnPos ? "POS" : "OCCURS";
        TExpToken& search = check(0, false);
        TExpToken& in = check(1, names);
        if (!IsStringOrMemo(in)) {
          FailIn("Type mismatch between " + name + " function and IN argument");
        }
        if (search.DataType != fldString) {
          FailIn("Type mismatch between " + name + " function and search string argument");
        }
        SetResult(node, fldInteger, 4);
        return;
      }
      case fnTrimLeading:
      case fnTrimTrailing:
      case fnTrimBoth: {
        TExpToken& character = Argument(node, 0);
        // The trim character does not go through Check, so it must already be a constant; only its
        // link to the parent is set here.
        character.Parent = &node;
        TExpToken& from = check(1, names);
        if (!IsStringOrMemo(from)) {
          FailIn("FROM argument of TRIM function must be a string or memo");
        }
        // Size 2 is one character and its closing zero. An empty text or one of two characters has
        // another size and is refused.
        if (!IsStringConstant(character) || character.IsNull || character.DataSize != 2) {
          FailIn("Trim character argument of TRIM function must be a single character constant");
        }
        TextResult(node, from);
        return;
      }
      case fnLength: {
        TExpToken& a = check(0, names);
        if (!IsStringOrMemo(a)) {
          FailIn("Type mismatch between LENGTH function and function argument");
        }
        SetResult(node, fldInteger, 4);
        return;
      }
      case fnCast: {
        TExpToken& a = check(0, names);
        optional(1, false);
        optional(2, false);
        // A NULL constant can be cast to any target, so the type test is left out for it.
        if (!IsNullConstant(a) && !CastAllowed(node.DataType, a.DataType)) {
          FailIn("Type mismatch between " + KindName(a.Kind) + " '" + a.Text + "' and AS argument");
        }
        // The target type was put in the node before this check; what is missing is its size and
        // scale. The expansion comes last, so a cast to boolean used as a condition becomes a
        // comparison with True.
        DataTypeArguments(node);
        BooleanExpansion(node, condition);
        return;
      }
      case fnIf: {
        // The test is an argument of a function and not of AND, OR or NOT, so a boolean column
        // here stays a column and is not expanded. The two results are checked with names on,
        // whatever the caller allowed, so a quoted text there can become a column.
        TExpToken& test = check(0, names);
        check(1, true);
        check(2, true);
        if (test.DataType != fldBoolean) {
          FailIn("First expression argument of IF function must be a boolean type");
        }
        SameTypeArguments("IF", condition, node, 1);
        return;
      }
      case fnCoalesce:
        // Names are off for these arguments: a quoted text is a fallback value, even when a column
        // has the same name.
        for (std::size_t i = 0; i < node.Arguments.size(); ++i) check(i, false);
        SameTypeArguments("COALESCE", condition, node, 0);
        return;
      case fnIfNull:
        check(0, names);
        check(1, true);
        check(2, true);
        // The first argument is only tested for NULL, so its type need not match the two results.
        SameTypeArguments("IFNULL", condition, node, 1);
        return;
      case fnAbs: {
        TExpToken& a = check(0, names);
        if (!IsNumber(a.DataType)) {
          FailIn(
              "Expression argument of ABS function must be an integer, floating-point, or BCD "
              "type");
        }
        TakeResult(node, a);
        return;
      }
      case fnRound: {
        TExpToken& a = check(0, names);
        TExpToken* places = GetTokenArgument(node, 1);
        // The places argument is linked but not checked, because only a plain integer constant is
        // accepted. Its value is read here, while the expression is being prepared, which a column
        // or calculation would not allow.
        if (places != nullptr) places->Parent = &node;
        if (a.DataType != fldFloat && a.DataType != fldBCD) {
          FailIn("Expression argument of ROUND function must be a floating-point or BCD type");
        }
        if (places != nullptr) {
          if (places->Kind != tkConstant || places->IsNull || places->DataType != fldInteger) {
            FailIn("Decimal places argument of ROUND function must be an integer constant");
          }
          const std::int32_t n = IntegerValue(*places);
          if (n < 0 || n > 32) {
            FailIn(
                "Decimal places argument of ROUND function must be an integer constant "
                "between 0 and 32");
          }
        }
        TakeResult(node, a);
        return;
      }
      case fnTextSearch:
      case fnTextOccurs: {
        const std::string name = code == fnTextSearch ? "TEXTSEARCH" : "TEXTOCCURS";
        TExpToken& words = check(0, false);
        TExpToken& column = check(1, names);
        if (!IsStringOrMemo(words)) {
          FailIn("Type mismatch between " + name + " function and search text function argument");
        }
        // The search words have to be known when the expression is prepared, and the other
        // argument has to be a column itself, not a calculation on one. With names allowed that
        // column may also be given as a quoted text.
        if (words.Kind != tkConstant) {
          FailIn(name + " search text function argument must be a string constant");
        }
        if (column.Kind != tkColumn) {
          FailIn(name + " function column argument must be a valid column name");
        }
        if (!IsStringOrMemo(column)) {
          FailIn("Type mismatch between " + name + " function and column function argument");
        }
        if (code == fnTextSearch) {
          SetResult(node, fldBoolean, 2);
          // This function gives a boolean, so as a condition it is expanded like a boolean column.
          BooleanExpansion(node, condition);
        } else {
          SetResult(node, fldInteger, 4);
        }
        return;
      }
      case fnLastAutoInc:
      case fnIdentCurrent: {
        const std::string name = code == fnLastAutoInc ? "LASTAUTOINC" : "IDENT_CURRENT";
        // Checked with names off, so that a table name that is also a column name stays a text.
        TExpToken& table = check(0, false);
        if (table.DataType != fldString) {
          FailIn("Type mismatch between " + name + " function and table name function argument");
        }
        if (table.Kind != tkConstant) {
          FailIn(name + " table name function argument must be a string constant");
        }
        SetResult(node, fldInteger, 4);
        // The resolver gets the table name as text and binds the node to that table; without a
        // resolver only the result type is set.
        if (c_.Resolver != nullptr) c_.Resolver->BindAutoIncTable(node, ValueText(table));
        return;
      }
      default:
        if (IsExtractFunction(code)) {
          TExpToken& a = check(0, names);
          if (IsStringConstant(a) && !a.IsNull) {
            // The type is not given, so date, time and timestamp are tried in that order and the
            // first that reads the text wins. If none does, the argument stays a string and the
            // test below raises.
            for (std::uint8_t type : {fldDate, fldTime, fldTimeStamp}) {
              if (StrToTemporalValue(a.Data.get(), type)) {
                a.DataType = type;
                a.DataSize = FixedValueSize(type);
                break;
              }
            }
          }
          if (!IsTemporal(a.DataType)) {
            FailIn("FROM argument of EXTRACT function must be a date, time, or timestamp");
          }
          SetResult(node, fldInteger, 4);
          return;
        }
        FailIn("Unknown or unexpected function '" + node.Text + "' found");
    }
  }

  void Predicate(TExpToken& node, bool condition, bool names) {
    const std::uint8_t code = node.Operator;
    std::string name;
    switch (code) {
      case prLike:
        name = "LIKE";
        break;
      case prNotLike:
        name = "NOT LIKE";
        break;
      case prIn:
      case prInSelect:
        name = "IN";
        break;
      case prNotIn:
      case prNotInSelect:
        name = "NOT IN";
        break;
      case prBetween:
        name = "BETWEEN";
        break;
      case prNotBetween:
        name = "NOT BETWEEN";
        break;
      default:
        // Raises for other codes, so `name` is filled on the way to the messages below.
        FailIn("Unknown or unexpected symbol '" + node.Text + "' found");
    }
    auto mismatch = [&](const TExpToken& at) {
      FailIn("Type mismatch between " + name + " operator and expression '" + at.Text + "'");
    };
    TExpToken& value = Argument(node, 0);
    Check(value, &node, condition, names);
    if (code == prLike || code == prNotLike) {
      TExpToken& pattern = Argument(node, 1);
      // Names are off for the pattern, so `LIKE 'City'` compares with the text even when a column
      // City exists.
      Check(pattern, &node, condition, false);
      if (!IsStringOrMemo(value)) mismatch(value);
      // The value may be a memo but the pattern may not.
      if (pattern.DataType != fldString) mismatch(pattern);
    } else if (code == prInSelect || code == prNotInSelect) {
      TExpToken& select = Argument(node, 1);
      Check(select, &node, condition, names);
      // The sub-select has taken the type of its one column by now, and each comparison is by
      // equality, so the rule for equality decides.
      if (!BinaryOperandsAllowed(opEqual, value.DataType, value.SubType, select.SubType,
                                 select.DataType)) {
        mismatch(select);
      }
    } else {
      // The tested value counts as an argument: BETWEEN needs it and two bounds, IN needs it and
      // at least one entry.
      if (node.Arguments.size() < (code == prBetween || code == prNotBetween ? 3u : 2u)) {
        MissingArgument(node);
      }
      for (std::size_t i = 1; i < node.Arguments.size(); ++i) {
        TExpToken& entry = Argument(node, i);
        Check(entry, &node, condition, false);
        // Each text entry is converted for itself, so for a date value `IN ('2024-01-01',
        // '2024-02-01')` becomes two dates. An entry that cannot be read as one raises.
        if (IsTemporal(value.DataType) && IsStringConstant(entry) && !entry.IsNull) {
          ConvertTemporalText(entry, value);
        }
        if (!BinaryOperandsAllowed(opEqual, value.DataType, value.SubType, entry.SubType,
                                   entry.DataType)) {
          mismatch(entry);
        }
      }
    }
    // Not passed to BooleanExpansion: a predicate is already a complete test and needs no
    // comparison with True.
    SetResult(node, fldBoolean, 2);
  }

  // A reference, so the context has to outlive the checker. The entry points below make a checker
  // for one call only.
  const TCheckContext& c_;
};

}  // namespace

// The entry point for a whole tree. A null parent marks the root, where a lone boolean becomes a
// comparison if conditionContext is set. The root node itself stays at its address, so the
// caller's pointer remains good after such a rewrite.
void CheckExpression(const TCheckContext& context, TExpToken& node, TExpToken* parent,
                     bool conditionContext, bool allowNameConstants) {
  Checker(context).Check(node, parent, conditionContext, allowNameConstants);
}

bool UnaryOperandAllowed(std::uint8_t op, std::uint8_t type) {
  switch (op & kOperatorMask) {
    case opIsNull:
    case opIsNotNull:
    case opNot:
      return type == fldBoolean;
    case opNegate:
      return type == fldNone || type == fldDate || type == fldSmallInt || type == fldInteger ||
             type == fldFloat || type == fldBCD || type == fldTime || type == fldTimeStamp ||
             type == fldLargeInt;
    case opUnaryPlus:
      // A word is allowed here but not for negation, as it is unsigned and its negative would not
      // fit the same type.
      return UnaryOperandAllowed(opNegate, type) || type == fldWord;
    default:
      return false;
  }
}

std::uint8_t UnaryResultType(std::uint8_t op, std::uint8_t type) {
  switch (op & kOperatorMask) {
    case opIsNull:
    case opIsNotNull:
    case opNot:
      return fldBoolean;
    default:
      return type;
  }
}

std::uint8_t UnaryResultSubtype(std::uint8_t op, std::uint8_t subtype) {
  switch (op & kOperatorMask) {
    case opIsNull:
    case opIsNotNull:
    case opNot:
      return 0;
    default:
      return subtype;
  }
}

// Mind the order of the parameters: the right subtype comes before the right type. They are the
// same C++ type, so swapped arguments compile without a warning. A NULL on the left is refused for
// each operator, while on the right it is accepted wherever the left type suits the operator.
bool BinaryOperandsAllowed(std::uint8_t op, std::uint8_t leftType, std::uint8_t leftSubType,
                           std::uint8_t rightSubType, std::uint8_t rightType) {
  op &= kOperatorMask;
  if (leftType == fldNone) return false;
  const bool rightNull = rightType == fldNone;
  const bool leftText = IsStringOrMemo(leftType, leftSubType);
  const bool rightText = IsStringOrMemo(rightType, rightSubType);
  switch (op) {
    case opEqual:
    case opNotEqual:
    case opGreater:
    case opLess:
    case opGreaterEqual:
    case opLessEqual: {
      if (leftText) return rightNull || rightText;
      // A blob that is not a memo can only be compared with NULL.
      if (leftType == fldBlob) return rightNull;
      // Dates and timestamps can be compared with each other; a time only goes with a time.
      if (leftType == fldDate || leftType == fldTimeStamp) {
        return rightNull || rightType == fldDate || rightType == fldTimeStamp;
      }
      if (leftType == fldTime) return rightNull || rightType == fldTime;
      if (IsNumber(leftType)) return rightNull || IsNumber(rightType);
      // Booleans and bytes are only equal or not.
      if (op > opNotEqual) return false;
      // The test on the operator number above needs opEqual and opNotEqual to be the lowest
      // comparison codes; renumbering them would change which comparisons pass.
      if (leftType == fldBoolean) return rightNull || rightType == fldBoolean;
      if (IsBytes(leftType)) return rightNull || IsBytes(rightType);
      return false;
    }
    case opAnd:
    case opOr:
      return leftType == fldBoolean && (rightNull || rightType == fldBoolean);
    case opAdd:
      if (leftText) return rightNull || rightText;
      if (leftType == fldBlob) return rightNull;
      // A number of units can be added to a date or time, but two dates cannot be added. Further
      // down an integer on the left accepts a date or time on the right, so the order of the sum
      // does not matter.
      if (IsTemporal(leftType)) return rightNull || IsIntegerType(rightType);
      if (IsIntegerType(leftType)) {
        return rightNull || IsNumber(rightType) || IsTemporal(rightType);
      }
      if (leftType == fldFloat || leftType == fldBCD) return rightNull || IsNumber(rightType);
      return false;
    case opSubtract:
      if (rightNull) return IsTemporal(leftType) || IsNumber(leftType);
      // A date takes away a date or an integer, but not a timestamp; a timestamp takes away each
      // of the three. An integer minus a date falls to the last test and is refused.
      if (leftType == fldDate) return rightType == fldDate || IsIntegerType(rightType);
      if (leftType == fldTime) return rightType == fldTime || IsIntegerType(rightType);
      if (leftType == fldTimeStamp) return IsTemporal(rightType) || IsIntegerType(rightType);
      return IsNumber(leftType) && IsNumber(rightType);
    case opMultiply:
    case opDivide:
      return IsNumber(leftType) && (rightNull || IsNumber(rightType));
    default:
      return false;
  }
}

std::uint8_t BinaryResultType(std::uint8_t op, std::uint8_t leftType, std::uint8_t rightType) {
  op &= kOperatorMask;
  // Settled before the NULL test, so a comparison with NULL is still boolean.
  if (IsComparisonOperator(op) || op == opAnd || op == opOr) return fldBoolean;
  if (leftType == fldNone || rightType == fldNone) return fldNone;
  const bool leftText = leftType == fldString || leftType == fldBlob;
  const bool rightText = rightType == fldString || rightType == fldBlob;
  if (op == opAdd && leftText && rightText) {
    // Two strings give a string; as soon as one side is a blob the result is a blob.
    return leftType == fldString && rightType == fldString ? fldString : fldBlob;
  }
  if (IsNumber(leftType) && IsNumber(rightType)) {
    const bool anyFloat = leftType == fldFloat || rightType == fldFloat;
    const bool anyBcd = leftType == fldBCD || rightType == fldBCD;
    // Division leaves the integers: 7 / 2 is a float. It stays BCD only when one side is BCD and
    // neither is float.
    if (op == opDivide) return anyBcd && !anyFloat ? fldBCD : fldFloat;
    if (op != opAdd && op != opSubtract && op != opMultiply) return fldNone;
    // The wider type wins in this order: float, BCD, large integer, integer. Two small integers
    // therefore give an integer, not a small one.
    if (anyFloat) return fldFloat;
    if (anyBcd) return fldBCD;
    if (leftType == fldLargeInt || rightType == fldLargeInt) return fldLargeInt;
    return fldInteger;
  }
  if (op == opAdd) {
    if (IsTemporal(leftType) && IsIntegerType(rightType)) return leftType;
    if (IsIntegerType(leftType) && IsTemporal(rightType)) return rightType;
    return fldNone;
  }
  if (op == opSubtract) {
    if (IsTemporal(leftType) && IsIntegerType(rightType)) return leftType;
    // The difference of two dates or two times is an integer, while two timestamps give a float.
    if (leftType == fldDate && rightType == fldDate) return fldInteger;
    if (leftType == fldTime && rightType == fldTime) return fldInteger;
    if (leftType == fldTimeStamp) {
      if (rightType == fldDate || rightType == fldTime) return fldInteger;
      if (rightType == fldTimeStamp) return fldFloat;
    }
  }
  return fldNone;
}

std::uint8_t BinaryResultSubtype(std::uint8_t op, std::uint8_t leftType, std::uint8_t leftSubType,
                                 std::uint8_t rightSubType, std::uint8_t rightType) {
  op &= kOperatorMask;
  // For a sum with text on the left the subtype follows the result type: a string plus a memo is a
  // memo, two strings have none.
  if (op == opAdd && leftType == fldString) return rightType == fldBlob ? fldstMemo : 0;
  if (op == opAdd && leftType == fldBlob) return fldstMemo;
  if (op == opAdd || op == opMultiply) {
    if (leftSubType == 0) return rightSubType == fldstMoney ? fldstMoney : 0;
    if (leftSubType == fldstMoney) return IsNumber(rightType) ? fldstMoney : 0;
    return 0;
  }
  if (op == opSubtract || op == opDivide) {
    // Money less or divided by a number stays money. The left side decides: a plain number less or
    // divided by money is a plain number.
    return leftSubType == fldstMoney && IsNumber(rightType) ? fldstMoney : 0;
  }
  return 0;
}

void SetBinaryResultType(TExpToken& node, const TExpToken& left, const TExpToken& right) {
  const std::uint8_t op = node.Operator & kOperatorMask;
  node.DataType = BinaryResultType(op, left.DataType, right.DataType);
  node.SubType =
      BinaryResultSubtype(op, left.DataType, left.SubType, right.SubType, right.DataType);
  node.Scale = 0;
  const bool leftText = left.DataType == fldString || left.DataType == fldBlob;
  const bool rightText = right.DataType == fldString || right.DataType == fldBlob;
  if (op == opAdd && leftText && rightText) {
    // Each size counts a closing zero and the joined text needs only one: 11 and 6 give 16, which
    // is 10 and 5 characters and one zero.
    node.SetDataSize(left.DataSize + right.DataSize - 1);
    return;
  }
  switch (node.DataType) {
    case fldString:
      node.SetDataSize(std::max(static_cast<std::uint8_t>(left.DataSize),
                                static_cast<std::uint8_t>(right.DataSize)));
      return;
    case fldBlob:
      node.SetDataSize(8);
      return;
    case fldBCD:
      node.SetDataSize(FixedValueSize(fldBCD));
      // The finer scale is kept: 2 and 4 decimals give 4.
      node.Scale = std::max(left.Scale, right.Scale);
      return;
    default: {
      const std::uint8_t size = FixedValueSize(node.DataType);
      // A type without a fixed size, such as that of a NULL result, leaves the node's size as it
      // was.
      if (size != 0) node.SetDataSize(size);
      return;
    }
  }
}

// The target comes first, the source second. NULL, strings and bytes can be cast to each target
// listed, as whether their content fits shows only with the value; the other sources are limited
// by type. A date gives no time and a time no date, but both give a timestamp.
bool CastAllowed(std::uint8_t target, std::uint8_t source) {
  const bool common = source == fldNone || source == fldString || IsBytes(source);
  switch (target) {
    case fldString:
    case fldBlob:
    case fldBytes:
    case fldVarBytes:
      return true;
    case fldDate:
      return common || source == fldDate || source == fldTimeStamp;
    case fldBoolean:
      // Float is the one numeric source missing here.
      return common || source == fldBoolean || source == fldSmallInt || source == fldInteger ||
             source == fldBCD || source == fldWord || source == fldLargeInt;
    case fldSmallInt:
    case fldWord:
      return common || source == fldBoolean || IsNumber(source);
    case fldInteger:
    case fldFloat:
    case fldBCD:
    case fldLargeInt:
      return common || IsNumber(source);
    case fldTime:
      return common || source == fldTime || source == fldTimeStamp;
    case fldTimeStamp:
      return common || IsTemporal(source);
    default:
      return false;
  }
}

// For callers that hold a data type with arguments outside a full expression check;
// DataTypeArguments then works without a value, and a string without a length gets size 10.
void CheckDataTypeArguments(const TCheckContext& context, TExpToken& node) {
  Checker(context).DataTypeArguments(node);
}

void CheckSameTypeArguments(const TCheckContext& context, std::string_view functionName,
                            bool conditionContext, TExpToken& node, std::size_t firstArgument) {
  Checker(context).SameTypeArguments(functionName, conditionContext, node, firstArgument);
}

// Rewrites `X` as `X = True` in place. The node keeps its address and becomes the comparison, so
// the parent's pointer to it stays valid; its old content moves to a new left operand.
void ExpandBooleanCondition(TExpToken& node) {
  TTokenPtr operand = NewToken();
  operand->Assign(node);
  operand->Parent = &node;
  // The copy now has the node's children, whose parent links still point at the node. They are
  // turned to the copy, for operands and arguments alike.
  for (TExpToken* link : {operand->Left, operand->Right}) {
    if (link != nullptr) link->Parent = operand.get();
  }
  for (TExpToken* argument : operand->Arguments) {
    if (argument != nullptr) argument->Parent = operand.get();
  }
  TTokenPtr truth = NewToken();
  truth->Kind = tkConstant;
  truth->Text = "True";
  truth->DataType = fldBoolean;
  truth->SetDataSize(2);
  // A boolean takes two bytes, and a 1 in the first makes it True.
  truth->Data[0] = 1;
  truth->Parent = &node;

  node.Kind = tkBinary;
  node.Operator = opEqual;
  node.Text = "=";
  node.ColumnName.clear();
  node.TableName.clear();
  node.FieldNo = 0;
  node.SourceTable = nullptr;
  // The copy has taken over the sub-query, table and arguments, so the node lets go of them and
  // only the left operand refers to them.
  node.SubQuery = nullptr;
  node.IsNull = 0;
  node.FromConstant = 0;
  node.SubType = 0;
  node.Scale = 0;
  node.Arguments.clear();
  node.DataType = fldBoolean;
  node.SetDataSize(2);
  node.Data[0] = node.Data[1] = 0;
  // Ownership passes from the smart pointers to the tree only here, at the end. Left and Right are
  // plain pointers, and what they held before is now reached through the copy.
  node.Left = operand.release();
  node.Right = truth.release();
}

// Words for the error messages. Kinds not listed, such as predicates and sub-selects, give an
// empty text.
std::string KindName(std::uint8_t kind) {
  switch (kind) {
    case tkUnary:
    case tkBinary:
      return "expression";
    case tkColumn:
      return "column";
    case tkConstant:
      return "constant";
    case tkFunction:
      return "function";
    default:
      return {};
  }
}

}  // namespace engine
