// Preparation of conditions for repeated evaluation.
#include "engine/expr/ExpPrepare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/base/DateUtils.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/NumberUtils.h"
#include "engine/base/ValueText.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpEval.h"

namespace engine {

namespace {

// Copies the value out with memcpy, so the byte buffer needs no particular alignment. The caller
// must have matched T to the node's DataType and ruled out NULL, as nothing is checked here.
template <class T>
T Read(const TExpToken& v) {
  T value{};
  std::memcpy(&value, v.Data.get(), sizeof value);
  return value;
}

// Resizes the node's data before copying, so the buffer fits the new value. DataType, SubType and
// Scale stay as they were; the caller must bring them into line.
template <class T>
void Write(TExpToken& node, T value) {
  node.SetDataSize(sizeof value);
  std::memcpy(node.Data.get(), &value, sizeof value);
}

// The value of an integer, float or BCD constant as an exact integer, when it is one.
std::optional<std::int64_t> WholeValue(const TExpToken& v) {
  switch (v.DataType) {
    case fldSmallInt:
      return Read<std::int16_t>(v);
    case fldWord:
      return Read<std::uint16_t>(v);
    case fldInteger:
      return Read<std::int32_t>(v);
    case fldLargeInt:
      return Read<std::int64_t>(v);
    case fldFloat: {
      const double d = Read<double>(v);
      // Written as a negated range test so that NaN fails it too. The upper bound is strict
      // because 2^63 does not fit in 64 bits while -2^63 does; outside this range the cast below
      // would be undefined.
      if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || std::trunc(d) != d) {
        return std::nullopt;
      }
      return static_cast<std::int64_t>(d);
    }
    case fldBCD:
      try {
        // Works in ten-thousandths: 3 arrives as 30000 and gives 3, while 2.5 arrives as 25000,
        // leaves 5000 and is refused. A BCD that the conversion throws on counts as not whole.
        const std::int64_t currency = BCDToCurrency(Read<TBcd>(v));
        if (currency % 10000 != 0) return std::nullopt;
        return currency / 10000;
      } catch (const EConvertError&) {
        return std::nullopt;
      }
    default:
      return std::nullopt;
  }
}

// The value as currency (ten-thousandths), when it is exactly one.
std::optional<std::int64_t> CurrencyValue(const TExpToken& v) {
  if (v.DataType == fldBCD) {
    try {
      return BCDToCurrency(Read<TBcd>(v));
    } catch (const EConvertError&) {
      return std::nullopt;
    }
  }
  if (v.DataType == fldFloat) {
    // 2.5 scales to 25000 and is taken; 0.00001 scales to about 0.1 and is refused. The limits lie
    // just inside the 64-bit range, which keeps the cast defined, and NaN fails them.
    const long double scaled = static_cast<long double>(Read<double>(v)) * 10000.0L;
    if (!(scaled >= -9.2e18L && scaled <= 9.2e18L) || std::trunc(scaled) != scaled) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(scaled);
  }
  const auto whole = WholeValue(v);
  std::int64_t currency;
  // Whole numbers beyond about 922 million million overflow once scaled by 10000, so they have no
  // currency value even though they are exact integers.
  if (!whole || __builtin_mul_overflow(*whole, std::int64_t{10000}, &currency)) {
    return std::nullopt;
  }
  return currency;
}

bool IsNumber(std::uint8_t type) {
  return type == fldSmallInt || type == fldInteger || type == fldWord || type == fldLargeInt ||
         type == fldFloat || type == fldBCD;
}

// Gate for the steps that turn a condition into a prefix match: a NULL, or a node still flagged as
// a parameter, does not pass and so keeps its ordinary comparison.
bool IsStringConstant(const TExpToken& node) {
  return node.Kind == tkConstant && node.DataType == fldString && !node.IsNull && !node.IsParameter;
}

// The view points into the node's own buffer and ends at the first zero byte or at BufferSize. It
// must not be used once the node's data is resized or reassigned.
std::string_view ConstantText(const TExpToken& node) {
  const char* chars = reinterpret_cast<const char*>(node.Data.get());
  return std::string_view(chars, strnlen(chars, static_cast<std::size_t>(node.BufferSize)));
}

// Cuts every trailing Wildcard from a string constant; returns the length left.
std::int32_t CutTrailingWildcards(TExpToken& node, char wildcard) {
  std::string_view text = ConstantText(node);
  while (!text.empty() && text.back() == wildcard) text.remove_suffix(1);
  // The length is saved before the buffer changes, because the view reads that same buffer. "ab**"
  // gives length 2 and a data size of 3, counting the terminating zero.
  const auto length = static_cast<std::int32_t>(text.size());
  node.Data[static_cast<std::size_t>(length)] = 0;
  node.SetDataSize(length + 1);
  return length;
}

bool SameCaseFunctions(const TExpToken& left, const TExpToken* right) {
  return right != nullptr && IsCaseFunctionOfColumn(left) && IsUpperFunction(*right) &&
         left.Operator == right->Operator;
}

// Builds the prepared tree by recursion: Prepare copies a node and hands comparisons and
// predicates to their own methods, which call Prepare again for sides that vary and Operand for
// sides that can be evaluated now. Every evaluated operand is recorded in the caller's constants,
// if given. The context is held by reference, so it must outlive the object.
class Preparer {
 public:
  Preparer(const TEvalContext& context, bool noPartialMatch, bool caseInsensitive,
           TPreparedConstants* constants)
      : c_(context),
        noPartialMatch_(noPartialMatch),
        caseInsensitive_(caseInsensitive),
        constants_(constants) {
    if (constants_ != nullptr) {
      constants_->Items.clear();
      // Without case, "=" and "<>" against any string constant become partial-match nodes, so the
      // tree's shape depends on the value from the outset.
      constants_->Rebindable = !caseInsensitive;
    }
  }

  TTokenPtr Prepare(const TExpToken& node) {
    TTokenPtr copy = NewToken();
    copy->Assign(node);
    // The copy starts without children, so it never shares nodes with the source tree; the switch
    // then attaches newly built ones. Kinds it does not list stay without children.
    copy->Left = copy->Right = copy->Third = nullptr;
    copy->Arguments.clear();
    switch (node.Kind) {
      case tkUnary:
        Link(*copy, copy->Left, Child(node.Left));
        break;
      case tkBinary:
      case tkPartialMatch:
        if (IsComparisonOperator(node.Operator)) {
          Comparison(node, *copy);
        } else {
          Link(*copy, copy->Left, Child(node.Left));
          Link(*copy, copy->Right, Child(node.Right));
        }
        break;
      case tkFunction:
        for (const TExpToken* argument : node.Arguments) {
          // The argument serves as its own Compared, so a constant argument is evaluated once and
          // any conversion aims at its own declared type. A null argument keeps its place so that
          // positions do not shift.
          AddArgument(*copy, argument == nullptr ? nullptr : Operand(*argument, *argument));
        }
        break;
      case tkPredicate:
        Predicate(node, *copy);
        break;
      default:
        break;
    }
    return copy;
  }

 private:
  // Ownership passes from the smart pointer to the parent's raw link. The node's address does not
  // change, so a constant item recorded earlier still points at it.
  static void Link(TExpToken& parent, TExpToken*& link, TTokenPtr child) {
    if (child) child->Parent = &parent;
    link = child.release();
  }
  static void AddArgument(TExpToken& parent, TTokenPtr child) {
    if (child) child->Parent = &parent;
    parent.Arguments.push_back(child.release());
  }

  // Copies without evaluating: constants below arithmetic or logical operators stay as written
  // unless an enclosing comparison, predicate or function argument is folded as a whole by
  // Operand.
  TTokenPtr Child(const TExpToken* node) { return node == nullptr ? nullptr : Prepare(*node); }

  // A side with a column (or a moment taken at each evaluation) is prepared; any other is
  // evaluated once against Compared.
  TTokenPtr Operand(const TExpToken& compared, const TExpToken& side) {
    if (ContainsColumn(&side) || ContainsCurrentMoment(&side) || side.Kind == tkSubSelect) {
      return Prepare(side);
    }
    TTokenPtr value = PrepareConstantOperand(compared, side, c_);
    // Records the source nodes as well as the new one, because a later rebinding evaluates Side
    // against Compared again and writes the result into Node.
    if (constants_ != nullptr) constants_->Items.push_back({&compared, &side, value.get()});
    return value;
  }

  // The constant item of Node in the tree being prepared, if it is one.
  TPreparedConstants::TItem* ItemOf(const TExpToken* node) {
    if (constants_ == nullptr || node == nullptr) return nullptr;
    for (auto& item : constants_->Items) {
      if (item.Node == node) return &item;
    }
    return nullptr;
  }
  void ShapeFromValue() {
    if (constants_ != nullptr) constants_->Rebindable = false;
  }

  // Only the right side is folded and converted, to the left side's type; a constant on the left
  // is merely copied.
  void Comparison(const TExpToken& node, TExpToken& copy) {
    if (node.Left == nullptr || node.Right == nullptr) {
      Link(copy, copy.Left, Child(node.Left));
      Link(copy, copy.Right, Child(node.Right));
      return;
    }
    if (SameCaseFunctions(*node.Left, node.Right)) copy.CaseInsensitive = 1;
    Link(copy, copy.Left, Prepare(*node.Left));
    Link(copy, copy.Right, Operand(*node.Left, *node.Right));
    const std::uint8_t op = node.Operator & kOperatorMask;
    TExpToken& right = *copy.Right;
    if (copy.Kind == tkBinary && (op == opEqual || op == opNotEqual)) {
      // Set even when the present value is no text or has no trailing "*", since a value bound
      // later might have one and would then need a different tree.
      if (auto* item = ItemOf(&right)) item->PrefixRole = kPrefixStar;
    }
    if (copy.Kind != tkBinary || !IsStringConstant(right) || (op != opEqual && op != opNotEqual)) {
      return;
    }
    const bool wildcard = HasTrailingWildcard(ConstantText(right), '*');
    if (!caseInsensitive_ && !wildcard) return;
    ShapeFromValue();
    copy.Kind = tkPartialMatch;
    copy.CaseInsensitive = caseInsensitive_ ? 1 : 0;
    // 'Sm*' becomes 'Sm' with PartialLength 2. With NoPartialMatch the star stays in the text and
    // the length is 0, as it is for a caseless comparison without a star.
    copy.PartialLength = wildcard && !noPartialMatch_ ? CutTrailingWildcards(right, '*') : 0;
  }

  void Predicate(const TExpToken& node, TExpToken& copy) {
    const std::uint8_t code = node.Operator;
    const std::vector<TExpToken*>& a = node.Arguments;
    if (a.empty() || a[0] == nullptr) return;
    const TExpToken& value = *a[0];
    if (code == prInSelect || code == prNotInSelect) {
      // The arguments are only copied here: no constant is evaluated and none is recorded for
      // rebinding.
      for (const TExpToken* argument : a) AddArgument(copy, Child(argument));
      return;
    }
    if (code == prLike || code == prNotLike) {
      // LIKE looks at its pattern alone, whereas other predicates need every later argument to
      // apply the same case function as the first. With no later arguments that second test holds
      // by itself.
      if (SameCaseFunctions(value, a.size() > 1 ? a[1] : nullptr)) copy.CaseInsensitive = 1;
    } else if (IsCaseFunctionOfColumn(value) &&
               std::all_of(a.begin() + 1, a.end(), [&](const TExpToken* t) {
                 return t != nullptr && IsUpperFunction(*t) && t->Operator == value.Operator;
               })) {
      copy.CaseInsensitive = 1;
    }
    AddArgument(copy, Prepare(value));
    for (std::size_t i = 1; i < a.size(); ++i) {
      AddArgument(copy, a[i] == nullptr ? nullptr : Operand(value, *a[i]));
    }
    // A LIKE with more than two arguments stays a predicate, whatever its pattern.
    if ((code != prLike && code != prNotLike) || copy.Arguments.size() != 2 ||
        copy.Arguments[1] == nullptr) {
      return;
    }
    TExpToken& pattern = *copy.Arguments[1];
    if (auto* item = ItemOf(&pattern)) item->PrefixRole = kPrefixLike;
    const std::string_view text = ConstantText(pattern);
    if (!IsStringConstant(pattern) || text.find('_') != std::string_view::npos ||
        !HasTrailingWildcard(text, '%')) {
      return;
    }
    ShapeFromValue();
    copy.Kind = tkPartialMatch;
    copy.Operator = code == prLike ? opEqual : opNotEqual;
    // The two nodes move from the argument list to Left and Right, and the list is emptied so that
    // each has one place in the tree. LIKE 'ab%' ends as opEqual with 'ab' and PartialLength 2.
    copy.Left = copy.Arguments[0];
    copy.Right = copy.Arguments[1];
    copy.Arguments.clear();
    copy.PartialLength = CutTrailingWildcards(pattern, '%');
  }

  const TEvalContext& c_;
  bool noPartialMatch_;
  bool caseInsensitive_;
  TPreparedConstants* constants_;
};

}  // namespace

// The items put into Constants point into both the source tree and the returned one, so they are
// usable only while both trees live.
TTokenPtr PrepareFilterExpression(const TExpToken& node, const TEvalContext& context,
                                  const TPrepareOptions& options, TPreparedConstants* constants) {
  return Preparer(context, options.NoPartialMatch, options.CaseInsensitive, constants)
      .Prepare(node);
}

// Works in two passes: the first evaluates and checks every item without touching a node, the
// second writes. A refusal or an evaluation error in the first therefore leaves no half-updated
// tree.
bool RebindPreparedConstants(const TPreparedConstants& constants, const TEvalContext& context,
                             std::vector<TTokenPtr>& values) {
  if (!constants.Rebindable) return false;
  // A constant (a marker) that needs no conversion is its own value, as evaluating it gives.
  const auto itselfValue = [](const TPreparedConstants::TItem& item) {
    const TExpToken& side = *item.Side;
    // NULL, a string and a value of the compared type are the very cases PrepareConstantOperand
    // leaves unconverted; the two conditions must change together.
    return side.Kind == tkConstant && CurrentMomentType(side) == 0 &&
           (side.IsNull || side.DataType == fldString || side.DataType == item.Compared->DataType);
  };
  // Values holds each item's evaluated value, or nothing for one that is its own value; it stays
  // empty while every item is its own value (parameters of the compared column's type).
  values.clear();
  const std::size_t count = constants.Items.size();
  for (std::size_t i = 0; i < count; ++i) {
    const auto& item = constants.Items[i];
    const TExpToken* evaluated = nullptr;
    if (!itselfValue(item)) {
      // Sizes the list at the first item that needs evaluating and does nothing after that. Items
      // passed over earlier get empty slots, which the second pass reads as "use Side".
      values.resize(count);
      values[i] = PrepareConstantOperand(*item.Compared, *item.Side, context);
      evaluated = values[i].get();
    }
    const TExpToken& value = evaluated != nullptr ? *evaluated : *item.Side;
    // A text that would make its comparison a prefix match gives another tree.
    if (item.PrefixRole != kPrefixNone && IsStringConstant(value)) {
      const std::string_view text = ConstantText(value);
      // Mirrors the tests in Comparison and Predicate and must stay in step with them. A
      // rebindable tree holds no prefix match made from a value, so a text that calls for one
      // rules out reuse.
      if (item.PrefixRole == kPrefixStar
              ? HasTrailingWildcard(text, '*')
              : text.find('_') == std::string_view::npos && HasTrailingWildcard(text, '%')) {
        values.clear();
        return false;
      }
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto& item = constants.Items[i];
    TExpToken& node = *item.Node;
    // Saved because Assign may overwrite it with the source's parent. The child links are cleared
    // afterwards for the same reason: the node must stay a leaf of the prepared tree.
    TExpToken* const parent = node.Parent;
    node.Assign(!values.empty() && values[i] ? *values[i] : *item.Side);
    node.Parent = parent;
    node.Left = node.Right = node.Third = nullptr;
    node.Arguments.clear();
    node.Kind = tkConstant;
  }
  values.clear();
  return true;
}

TTokenPtr PrepareConstantOperand(const TExpToken& compared, const TExpToken& constantSide,
                                 const TEvalContext& context) {
  TEvalContext once = context;
  // Cleared in a local copy, so the evaluation cannot depend on a current record and the caller's
  // context keeps its own.
  once.Record = nullptr;
  TTokenPtr value = EvaluateExpression(constantSide, once);
  if (!value->IsNull && value->DataType != fldString && value->DataType != compared.DataType) {
    // The result can be ignored: a value that does not fit is left unchanged and keeps its own
    // type.
    ConvertConstantValue(compared, *value);
  }
  return value;
}

bool ConvertConstantValue(const TExpToken& compared, TExpToken& constant) {
  const std::uint8_t target = compared.DataType;
  const std::uint8_t source = constant.DataType;
  // Stores the value with the width of the C++ type it is given, so each caller must cast to the
  // target's storage type first. Returning true lets a branch end with it directly.
  auto take = [&](auto value) {
    Write(constant, value);
    constant.DataType = target;
    constant.SubType = compared.SubType;
    constant.Scale = compared.Scale;
    return true;
  };
  switch (target) {
    case fldDate:
      if (source == fldTimeStamp) {
        const double ms = Read<double>(constant);
        const double day = std::floor(ms / kMsPerDay);
        // Noon of day 2 is 2.5 days: the floor gives 2, which multiplied back differs from the
        // original, so a timestamp with a time of day is refused. NaN fails the comparison as
        // well.
        if (day * kMsPerDay != ms || !(day >= 1 && day <= kMaxDay)) return false;
        return take(static_cast<std::int32_t>(day));
      }
      return false;
    case fldTimeStamp:
      if (source == fldDate) {
        return take(static_cast<double>(Read<std::int32_t>(constant)) * kMsPerDay);
      }
      return false;
    case fldSmallInt:
    case fldWord:
    case fldInteger:
    case fldLargeInt: {
      if (!IsNumber(source)) return false;
      const auto whole = WholeValue(constant);
      if (!whole) return false;
      const std::int64_t v = *whole;
      // 40000 fails this range and ends at the final false for a small integer column, but passes
      // the next test when the column is a word.
      if (target == fldSmallInt && v >= -32768 && v <= 32767) {
        return take(static_cast<std::int16_t>(v));
      }
      if (target == fldWord && v >= 0 && v <= 65535) return take(static_cast<std::uint16_t>(v));
      if (target == fldInteger && v >= std::numeric_limits<std::int32_t>::min() &&
          v <= std::numeric_limits<std::int32_t>::max()) {
        return take(static_cast<std::int32_t>(v));
      }
      if (target == fldLargeInt) return take(v);
      return false;
    }
    case fldFloat: {
      if (source == fldBCD) {
        const auto currency = CurrencyValue(constant);
        if (!currency) return false;
        return take(static_cast<double>(static_cast<long double>(*currency) / 10000.0L));
      }
      const auto whole = WholeValue(constant);
      // The round trip catches integers a double cannot hold: 9007199254740993 comes back as
      // 9007199254740992 and is refused, where converting it would make it equal to a different
      // number.
      if (!whole || static_cast<std::int64_t>(static_cast<double>(*whole)) != *whole) return false;
      return take(static_cast<double>(*whole));
    }
    case fldBCD: {
      if (!IsNumber(source)) return false;
      const auto currency = CurrencyValue(constant);
      if (!currency) return false;
      std::int64_t unit = 1;
      // Unit is the smallest step of the column in ten-thousandths. With scale 2 it is 100, so
      // 1.25 (12500) passes and 1.2345 (12345, remainder 45) is refused; from scale 4 up it stays
      // 1.
      for (int i = compared.Scale; i < 4; ++i) unit *= 10;
      TBcd bcd;
      if (*currency % unit != 0 || !CurrencyToBCD(*currency, compared.Scale, bcd)) return false;
      return take(bcd);
    }
    default:
      return false;
  }
}

}  // namespace engine
