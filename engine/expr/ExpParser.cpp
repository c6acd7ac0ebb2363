// The grammar half of the expression parser.
//
// Every rule returns its subtree in a TTokenPtr together with its depth, so that a refused text
// hands every node built so far back to the pool as the exception unwinds, and no tree deeper
// than kMaxTreeDepth (which the evaluator and the serialised form walk recursively) is built.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/base/CaseMap.h"
#include "engine/base/DateUtils.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/ValueText.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpParser.h"
#include "engine/expr/ExpStream.h"

namespace engine {

struct TExpressionParser::Parsed {
  TTokenPtr Node;
  int Depth = 1;
};

namespace {

constexpr std::size_t kShortText = 255;

struct NamedCode {
  const char* Name;
  std::uint8_t Code;
};

constexpr NamedCode kAggregates[] = {{"SUM", fnSum}, {"RUNSUM", fnRunSum}, {"AVG", fnAvg},
                                     {"MIN", fnMin}, {"MAX", fnMax},       {"COUNT", fnCount}};

constexpr NamedCode kFunctions[] = {{"LOWER", fnLower},
                                    {"UPPER", fnUpper},
                                    {"LENGTH", fnLength},
                                    {"SUBSTRING", fnSubstring},
                                    {"REPLACE", fnReplace},
                                    {"POS", fnPos},
                                    {"OCCURS", fnOccurs},
                                    {"CAST", fnCast},
                                    {"TRIM", fnTrimBoth},
                                    {"EXTRACT", fnExtractYear},
                                    {"ABS", fnAbs},
                                    {"ROUND", fnRound},
                                    {"IF", fnIf},
                                    {"IFNULL", fnIfNull},
                                    {"COALESCE", fnCoalesce},
                                    {"TEXTSEARCH", fnTextSearch},
                                    {"TEXTOCCURS", fnTextOccurs},
                                    {"LASTAUTOINC", fnLastAutoInc},
                                    {"IDENT_CURRENT", fnIdentCurrent}};

constexpr const char* kExtractParts[] = {"YEAR",      "MONTH", "WEEK",   "DAY",   "DAYOFWEEK",
                                         "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND"};

// Data type names: type, subtype, and how their arguments are written.
enum class TypeArgs { None, Optional2, Required1, Blob };
struct DataTypeName {
  const char* Name;
  std::uint8_t Type;
  std::uint8_t SubType;
  TypeArgs Args;
};
constexpr DataTypeName kDataTypes[] = {
    {"SMALLINT", fldSmallInt, 0, TypeArgs::None},
    {"WORD", fldWord, 0, TypeArgs::None},
    {"INTEGER", fldInteger, 0, TypeArgs::None},
    {"INT", fldInteger, 0, TypeArgs::None},
    {"LARGEINT", fldLargeInt, 0, TypeArgs::None},
    {"AUTOINC", fldInteger, fldstAutoInc, TypeArgs::None},
    {"DECIMAL", fldBCD, 0, TypeArgs::Optional2},
    {"NUMERIC", fldBCD, 0, TypeArgs::Optional2},
    {"FLOAT", fldFloat, 0, TypeArgs::Optional2},
    {"MONEY", fldFloat, fldstMoney, TypeArgs::None},
    {"CHARACTER", fldString, 0, TypeArgs::Required1},
    {"CHAR", fldString, 0, TypeArgs::Required1},
    {"VARCHAR", fldString, 0, TypeArgs::Required1},
    {"BYTES", fldBytes, 0, TypeArgs::Required1},
    {"VARBYTES", fldBytes, 0, TypeArgs::Required1},
    {"BINARY", fldBytes, 0, TypeArgs::Required1},
    {"VARBINARY", fldBytes, 0, TypeArgs::Required1},
    {"DATE", fldDate, 0, TypeArgs::None},
    {"TIME", fldTime, 0, TypeArgs::None},
    {"TIMESTAMP", fldTimeStamp, 0, TypeArgs::None},
    {"BOOLEAN", fldBoolean, 0, TypeArgs::None},
    {"BOOL", fldBoolean, 0, TypeArgs::None},
    {"BIT", fldBoolean, 0, TypeArgs::None},
    {"BLOB", fldBlob, fldstBinary, TypeArgs::Blob},
    {"LONGVARBINARY", fldBlob, fldstBinary, TypeArgs::None},
    {"LONGVARCHAR", fldBlob, fldstMemo, TypeArgs::None},
    {"MEMO", fldBlob, fldstMemo, TypeArgs::None},
    {"GRAPHIC", fldBlob, fldstGraphic, TypeArgs::None},
};

template <class T>
void SetValue(TExpToken& node, std::uint8_t type, T value) {
  node.DataType = type;
  node.SetDataSize(sizeof value);
  std::memcpy(node.Data.get(), &value, sizeof value);
}

void SetText(TExpToken& node, std::string_view text) {
  node.DataType = fldString;
  node.SetDataSize(static_cast<std::int32_t>(text.size() + 1));
  std::memcpy(node.Data.get(), text.data(), text.size());
  node.Data[text.size()] = 0;
}

// A correlation name without directory and extension.
std::string BaseTableName(std::string_view name) {
  const std::size_t slash = name.find_last_of("\\/:");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name.substr(0, kShortText));
}

}  // namespace

std::uint8_t GetAggregateKind(std::string_view name) {
  for (const NamedCode& a : kAggregates) {
    if (SameTextIgnoringCase(name, a.Name)) return a.Code;
  }
  return 0;
}

// ---- helpers ----

void TExpressionParser::RaiseFound(const std::string& message) const {
  RaiseError(message + GetTokenText() + "' in " + ContextDescription);
}

void TExpressionParser::RaiseUnexpected() const {
  RaiseError("Unknown or unexpected symbol '" + GetTokenText() + "' found in " +
             ContextDescription);
}

void TExpressionParser::Require(std::uint8_t kind, const std::string& message) {
  if (FTokenKind != kind) RaiseFound(message);
  NextToken();
}

void TExpressionParser::RequireWord(std::string_view word, const std::string& message) {
  if (!TokenIs(word)) RaiseFound(message);
  NextToken();
}

namespace {

// Links Child into Parent (through Link) and keeps the deeper depth; refuses a tree that grows
// past kMaxTreeDepth.
template <class P>
TExpToken* Adopt(P& parent, P child, const TExpressionParser& parser) {
  parent.Depth = std::max(parent.Depth, child.Depth + 1);
  if (parent.Depth > kMaxTreeDepth) {
    parser.RaiseError("Expression nested too deeply in " + parser.ContextDescription);
  }
  child.Node->Parent = parent.Node.get();
  return child.Node.release();
}

}  // namespace

// ---- public entry points ----

TTokenPtr TExpressionParser::ParseExpression(std::uint32_t flags) {
  return Expression(flags).Node;
}
TTokenPtr TExpressionParser::ParseAnd(std::uint32_t flags) {
  return AndLevel(flags).Node;
}
TTokenPtr TExpressionParser::ParseNot(std::uint32_t flags) {
  return NotLevel(flags).Node;
}
TTokenPtr TExpressionParser::ParseComparison(std::uint32_t flags) {
  return Comparison(flags).Node;
}
TTokenPtr TExpressionParser::ParseSimpleExpression(std::uint32_t flags) {
  return SimpleExpression(flags).Node;
}
TTokenPtr TExpressionParser::ParseTerm(std::uint32_t flags) {
  return Term(flags).Node;
}
TTokenPtr TExpressionParser::ParseUnary(std::uint32_t flags) {
  return Unary(flags).Node;
}
TTokenPtr TExpressionParser::ParsePrimary(std::uint32_t flags) {
  return Primary(flags).Node;
}

// ---- levels ----

namespace {

template <class P>
P BinaryNode(P left, P right, std::uint8_t op, std::string text, std::uint8_t type,
             const TExpressionParser& parser) {
  P node{NewToken(), 1};
  node.Node->Kind = tkBinary;
  node.Node->Operator = op;
  node.Node->Text = std::move(text);
  node.Node->DataType = type;
  node.Node->Left = Adopt(node, std::move(left), parser);
  node.Node->Right = Adopt(node, std::move(right), parser);
  return node;
}

}  // namespace

TExpressionParser::Parsed TExpressionParser::Expression(std::uint32_t flags) {
  Parsed left = AndLevel(flags);
  while (TokenIs("OR")) {
    std::string text = GetTokenText();
    NextToken();
    Parsed right = AndLevel(flags);
    left = BinaryNode(std::move(left), std::move(right), opOr, std::move(text), fldBoolean, *this);
  }
  return left;
}

TExpressionParser::Parsed TExpressionParser::AndLevel(std::uint32_t flags) {
  Parsed left = NotLevel(flags);
  while (TokenIs("AND")) {
    std::string text = GetTokenText();
    NextToken();
    Parsed right = NotLevel(flags);
    left = BinaryNode(std::move(left), std::move(right), opAnd, std::move(text), fldBoolean, *this);
  }
  return left;
}

TExpressionParser::Parsed TExpressionParser::NotLevel(std::uint32_t flags) {
  if (!TokenIs("NOT")) return Comparison(flags);
  Parsed node{NewToken(), 1};
  node.Node->Kind = tkUnary;
  node.Node->Operator = opNot;
  node.Node->Text = GetTokenText();
  node.Node->DataType = fldBoolean;
  NextToken();
  node.Node->Left = Adopt(node, Comparison(flags), *this);
  return node;
}

TExpressionParser::Parsed TExpressionParser::Comparison(std::uint32_t flags) {
  Parsed left = SimpleExpression(flags);
  std::uint8_t op = 0;
  std::string text;
  if (FTokenKind == '=') {
    op = opEqual;
    text = "=";
    NextToken();
  } else if (FTokenKind == '<') {
    NextToken();
    if (FTokenKind == '>') {
      op = opNotEqual;
      text = "< >";
      NextToken();
    } else if (FTokenKind == '=') {
      op = opLessEqual;
      text = "< =";
      NextToken();
    } else {
      op = opLess;
      text = "<";
    }
  } else if (FTokenKind == '>') {
    NextToken();
    if (FTokenKind == '=') {
      op = opGreaterEqual;
      text = "> =";
      NextToken();
    } else {
      op = opGreater;
      text = ">";
    }
  } else if (TokenIs("NOT") || TokenIs("LIKE") || TokenIs("BETWEEN") || TokenIs("IN") ||
             TokenIs("IS")) {
    return ExtendedPredicate(std::move(left), flags);
  } else {
    return left;
  }
  Parsed right = SimpleExpression(flags);
  return BinaryNode(std::move(left), std::move(right), op, std::move(text), fldBoolean, *this);
}

TExpressionParser::Parsed TExpressionParser::ExtendedPredicate(Parsed left, std::uint32_t flags) {
  if ((flags & pfExtended) == 0) {
    RaiseError("Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in " +
               ContextDescription);
  }
  if (TokenIs("IS")) {
    NextToken();
    std::uint8_t op = opEqual;
    std::string text = "IS";
    if (TokenIs("NOT")) {
      op = opNotEqual;
      text = "IS NOT";
      NextToken();
    }
    if (!TokenIs("NULL")) RaiseUnexpected();
    Parsed null{NewToken(), 1};
    null.Node->Kind = tkConstant;
    null.Node->Text = GetTokenText();
    null.Node->IsNull = 1;
    NextToken();
    return BinaryNode(std::move(left), std::move(null), op, std::move(text), fldBoolean, *this);
  }
  const bool negated = TokenIs("NOT");
  if (negated) NextToken();
  const std::string prefix = negated ? "NOT " : "";
  Parsed node{NewToken(), 1};
  node.Node->Kind = tkPredicate;
  node.Node->DataType = fldBoolean;
  node.Node->Text = prefix + GetTokenText();
  auto argument = [&](Parsed value) {
    node.Node->Arguments.push_back(Adopt(node, std::move(value), *this));
  };
  if (TokenIs("LIKE")) {
    node.Node->Operator = negated ? prNotLike : prLike;
    NextToken();
    argument(std::move(left));
    argument(SimpleExpression(flags));
  } else if (TokenIs("BETWEEN")) {
    node.Node->Operator = negated ? prNotBetween : prBetween;
    NextToken();
    argument(std::move(left));
    argument(SimpleExpression(flags));
    RequireWord("AND", "Expected AND operator in " + prefix + "BETWEEN operator, instead found '");
    argument(SimpleExpression(flags));
  } else if (TokenIs("IN")) {
    NextToken();
    Require('(', "Expected left parentheses for " + prefix + "IN operator, instead found '");
    argument(std::move(left));
    if (TokenIs("SELECT")) {
      if ((flags & pfSubSelects) == 0) {
        RaiseError("Sub-select queries are not allowed in " + ContextDescription);
      }
      node.Node->Operator = negated ? prNotInSelect : prInSelect;
      Parsed select{NewToken(), 1};
      select.Node->Kind = tkSubSelect;
      select.Node->Text = "SELECT";
      TDataQuery* query = Owner != nullptr ? Owner->ParseSubSelect(*this) : nullptr;
      if (query == nullptr) {
        RaiseError("Sub-select queries are not allowed in " + ContextDescription);
      }
      select.Node->SubQuery = query;
      argument(std::move(select));
      Require(')', "Expected right parentheses for " + prefix + "IN operator, instead found '");
    } else {
      node.Node->Operator = negated ? prNotIn : prIn;
      argument(SimpleExpression(flags));
      while (FTokenKind == ',') {
        NextToken();
        argument(SimpleExpression(flags));
      }
      Require(')', "Expected right parentheses after " + prefix + "IN operator, instead found '");
    }
  } else {
    RaiseFound("Unknown or unexpected symbol '");
  }
  return node;
}

TExpressionParser::Parsed TExpressionParser::SimpleExpression(std::uint32_t flags) {
  Parsed left = Term(flags);
  for (;;) {
    std::uint8_t op;
    std::string text;
    if (FTokenKind == '+') {
      op = opAdd;
      text = "+";
    } else if (FTokenKind == '-') {
      op = opSubtract;
      text = "-";
    } else if (FTokenKind == '|') {
      NextToken();
      if (FTokenKind != '|') {
        RaiseFound(
            "Second concatenation symbol '|' expected after first concatentation symbol, instead "
            "found '");
      }
      op = opAdd;
      text = "||";
    } else {
      return left;
    }
    NextToken();
    Parsed right = Term(flags);
    const std::uint8_t type = left.Node->DataType;
    left = BinaryNode(std::move(left), std::move(right), op, std::move(text), type, *this);
  }
}

TExpressionParser::Parsed TExpressionParser::Term(std::uint32_t flags) {
  Parsed left = Unary(flags);
  while (FTokenKind == '*' || FTokenKind == '/') {
    const std::uint8_t op = FTokenKind == '*' ? opMultiply : opDivide;
    std::string text(1, static_cast<char>(FTokenKind));
    NextToken();
    Parsed right = Unary(flags);
    const std::uint8_t type = left.Node->DataType;
    left = BinaryNode(std::move(left), std::move(right), op, std::move(text), type, *this);
  }
  return left;
}

TExpressionParser::Parsed TExpressionParser::Unary(std::uint32_t flags) {
  if (FTokenKind != '+' && FTokenKind != '-') return Primary(flags);
  Parsed node{NewToken(), 1};
  node.Node->Kind = tkUnary;
  node.Node->Operator = FTokenKind == '-' ? opNegate : opUnaryPlus;
  node.Node->Text = std::string(1, static_cast<char>(FTokenKind));
  NextToken();
  Parsed operand = Primary(flags);
  node.Node->DataType = operand.Node->DataType;
  node.Node->Left = Adopt(node, std::move(operand), *this);
  return node;
}

TExpressionParser::Parsed TExpressionParser::Primary(std::uint32_t flags) {
  struct NestingGuard {
    int& nesting;
    ~NestingGuard() { --nesting; }
  } guard{++FNesting};
  if (FNesting > kMaxParseNesting) {
    RaiseError("Expression nested too deeply in " + ContextDescription);
  }
  return PrimaryInner(flags);
}

TExpressionParser::Parsed TExpressionParser::PrimaryInner(std::uint32_t flags) {
  switch (FTokenKind) {
    case tokWord:
      return WordPrimary(flags);
    case tokBracketed:
    case tokSingleQuoted:
    case tokDoubleQuoted: {
      const std::uint8_t kind = FTokenKind;
      std::string text = GetTokenText();
      NextToken();
      if (FTokenKind == '.') return QualifiedColumn(std::move(text), flags);
      Parsed node{NewToken(), 1};
      node.Node->Text = text;
      if (kind == tokBracketed) {
        node.Node->Kind = tkColumn;
        node.Node->ColumnName = text.substr(0, kShortText);
      } else {
        node.Node->Kind = tkConstant;
        if (text.empty()) {
          node.Node->IsNull = 1;
        } else {
          SetText(*node.Node, text);
        }
      }
      return node;
    }
    case tokCharConstant: {
      const std::string text = GetTokenText();
      const std::string_view digits = std::string_view(text).substr(1);
      unsigned value = 256;
      const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (digits.empty() || result.ec != std::errc() || value > 255) {
        RaiseError("Character constants (#) must be within the range of 0 to 255 in " +
                   ContextDescription);
      }
      Parsed node{NewToken(), 1};
      node.Node->Kind = tkConstant;
      node.Node->Text = std::string(digits);
      SetText(*node.Node, std::string(1, static_cast<char>(value)));
      NextToken();
      return node;
    }
    case tokInteger:
    case tokFloat: {
      const std::string text = GetTokenText();
      Parsed node{NewToken(), 1};
      node.Node->Kind = tkConstant;
      node.Node->Text = text;
      const char* first = text.data();
      const char* last = first + text.size();
      std::int32_t i32;
      std::int64_t i64;
      auto whole = [&](auto& value) {
        const auto result = std::from_chars(first, last, value);
        return FTokenKind == tokInteger && result.ec == std::errc() && result.ptr == last;
      };
      if (whole(i32)) {
        SetValue(*node.Node, fldInteger, i32);
      } else if (whole(i64)) {
        SetValue(*node.Node, fldLargeInt, i64);
      } else {
        double value = 0;
        bool valid;
        try {
          value = StrToFloatValue(text);
          valid = std::isfinite(value);
        } catch (const EConvertError&) {
          valid = false;
        }
        if (!valid) {
          RaiseError("Constant '" + text + "' is not a valid number  in " + ContextDescription);
        }
        SetValue(*node.Node, fldFloat, value);
      }
      NextToken();
      return node;
    }
    case '(': {
      NextToken();
      Parsed inner = Expression(flags);
      Require(')', "Right parentheses expected, instead found '");
      return inner;
    }
    case '*': {
      if ((flags & pfAllColumns) == 0) {
        RaiseError("* (all columns) symbol is not allowed in " + ContextDescription);
      }
      Parsed node{NewToken(), 1};
      node.Node->Kind = tkColumn;
      node.Node->Text = node.Node->ColumnName = "*";
      NextToken();
      return node;
    }
    case '?': {
      if ((flags & pfParameters) == 0) {
        RaiseError("Parameters are not allowed in " + ContextDescription);
      }
      Parsed node{NewToken(), 1};
      node.Node->Kind = tkConstant;
      node.Node->Text = "?";
      node.Node->IsParameter = 1;
      if (Owner != nullptr) Owner->ParameterFound(*node.Node);
      NextToken();
      return node;
    }
    default:
      RaiseUnexpected();
  }
}

TExpressionParser::Parsed TExpressionParser::QualifiedColumn(std::string correlation,
                                                             std::uint32_t flags) {
  NextToken();
  const bool star = FTokenKind == '*';
  if (!IsNameToken() && !star) {
    RaiseFound(
        "Symbol or string expression expected after table correlation name separator '.', "
        "instead found '");
  }
  if (star && (flags & pfAllColumns) == 0) {
    RaiseError("* (all columns) symbol is not allowed in " + ContextDescription);
  }
  const std::string name = star ? "*" : GetTokenText();
  Parsed node{NewToken(), 1};
  node.Node->Kind = tkColumn;
  node.Node->Text = correlation + "." + name;
  node.Node->ColumnName = name.substr(0, kShortText);
  node.Node->TableName = BaseTableName(correlation);
  NextToken();
  return node;
}

TExpressionParser::Parsed TExpressionParser::WordPrimary(std::uint32_t flags) {
  const std::string word = GetTokenText();
  if (const std::uint8_t aggregate = GetAggregateKind(word)) return Aggregate(aggregate, flags);
  for (const NamedCode& f : kFunctions) {
    if (SameTextIgnoringCase(word, f.Name)) return Function(f.Code, flags);
  }
  for (const char* keyword :
       {"TRUE", "FALSE", "NULL", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP"}) {
    if (SameTextIgnoringCase(word, keyword)) return Keyword(flags);
  }
  NextToken();
  if (FTokenKind == '(') {
    RaiseError("Unknown or unexpected function '" + word + "' found in " + ContextDescription);
  }
  if (FTokenKind == '.') return QualifiedColumn(word, flags);
  Parsed node{NewToken(), 1};
  node.Node->Kind = tkColumn;
  node.Node->Text = word;
  node.Node->ColumnName = word.substr(0, kShortText);
  return node;
}

TExpressionParser::Parsed TExpressionParser::Aggregate(std::uint8_t code, std::uint32_t flags) {
  const std::string name = GetTokenText();
  if ((flags & pfAggregates) == 0) {
    RaiseError("Aggregate functions are not allowed in " + ContextDescription);
  }
  NextToken();
  Require('(',
          "Left parentheses expected after aggregate function '" + name + "', instead found '");
  Parsed node{NewToken(), 1};
  node.Node->Kind = tkFunction;
  node.Node->Operator = code;
  node.Node->Text = name;
  node.Node->Arguments.push_back(Adopt(node, SimpleExpression(flags), *this));
  Require(')', "Right parentheses expected after aggregate " + name +
                   " function argument, instead found '");
  return node;
}

TExpressionParser::Parsed TExpressionParser::Keyword(std::uint32_t flags) {
  static_cast<void>(flags);
  const std::string word = GetTokenText();
  const std::string upper = UpperText(word);
  Parsed node{NewToken(), 1};
  node.Node->Kind = tkConstant;
  node.Node->Text = word;
  NextToken();
  if (upper == "TRUE" || upper == "FALSE") {
    SetValue(*node.Node, fldBoolean, static_cast<std::uint16_t>(upper == "TRUE" ? 1 : 0));
    return node;
  }
  if (upper == "NULL") {
    node.Node->IsNull = 1;
    return node;
  }
  const TCurrentMoment now = TCurrentMoment::Now();
  if (upper == "CURRENT_DATE") {
    SetValue(*node.Node, fldDate, now.Day);
  } else if (upper == "CURRENT_TIME") {
    SetValue(*node.Node, fldTime, now.Time);
  } else {
    SetValue(*node.Node, fldTimeStamp, static_cast<double>(now.Day) * kMsPerDay + now.Time);
  }
  if (FTokenKind == '(') {
    NextToken();
    Require(')', "Right parentheses expected after first " + upper +
                     " function parentheses, instead found '");
  }
  return node;
}

TExpressionParser::Parsed TExpressionParser::Function(std::uint8_t code, std::uint32_t flags) {
  const std::string written = GetTokenText();
  const std::string name = UpperText(written);
  Parsed node{NewToken(), 1};
  TExpToken& f = *node.Node;
  f.Kind = tkFunction;
  f.Operator = code;
  f.Text = written;
  NextToken();
  Require('(', "Left parentheses expected after " + name + " keyword, instead found '");
  auto argument = [&](Parsed value) {
    f.Arguments.push_back(Adopt(node, std::move(value), *this));
  };
  auto close = [&](const std::string& message) { Require(')', message); };
  const std::string rightArgument =
      "Right parentheses expected after " + name + " function argument, instead found '";
  const std::string rightArguments =
      "Right parentheses expected after " + name + " function arguments, instead found '";

  switch (code) {
    case fnLower:
    case fnUpper:
    case fnLength:
    case fnAbs:
      f.DataType = code == fnLength ? fldInteger : code == fnAbs ? 0 : fldString;
      argument(SimpleExpression(flags));
      close(rightArgument);
      break;
    case fnSubstring:
      f.DataType = fldString;
      argument(SimpleExpression(flags));
      RequireWord("FROM",
                  "FROM keyword expected after first SUBSTRING function argument, instead found '");
      argument(SimpleExpression(flags));
      if (TokenIs("FOR")) {
        NextToken();
        argument(SimpleExpression(flags));
      }
      close(rightArguments);
      break;
    case fnReplace:
      f.DataType = fldString;
      argument(SimpleExpression(flags));
      RequireWord("WITH",
                  "WITH keyword expected after first REPLACE function argument, instead found '");
      argument(SimpleExpression(flags));
      RequireWord("IN",
                  "IN keyword expected after second REPLACE function argument, instead found '");
      argument(SimpleExpression(flags));
      close(rightArguments);
      break;
    case fnPos:
    case fnOccurs:
      f.DataType = fldInteger;
      argument(SimpleExpression(flags));
      RequireWord(
          "IN", "IN keyword expected after first " + name + " function argument, instead found '");
      argument(SimpleExpression(flags));
      close(rightArguments);
      break;
    case fnCast:
      argument(SimpleExpression(flags));
      RequireWord("AS", "AS keyword expected after first CAST function argument, instead found '");
      DataTypeArguments(node, flags);
      close(rightArguments);
      break;
    case fnTrimBoth: {
      f.DataType = fldString;
      if (TokenIs("LEADING")) {
        f.Operator = fnTrimLeading;
      } else if (TokenIs("TRAILING")) {
        f.Operator = fnTrimTrailing;
      } else if (!TokenIs("BOTH")) {
        RaiseFound(
            "LEADING, TRAILING, or BOTH keyword expected after TRIM keyword, instead found '");
      }
      NextToken();
      argument(Primary(flags));
      RequireWord("FROM",
                  "FROM keyword expected after second TRIM function argument, instead found '");
      argument(SimpleExpression(flags));
      close(rightArguments);
      break;
    }
    case fnExtractYear: {
      f.DataType = fldInteger;
      std::size_t part = 0;
      while (part < std::size(kExtractParts) && !TokenIs(kExtractParts[part])) ++part;
      if (part == std::size(kExtractParts)) {
        RaiseFound(
            "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, or SECOND keyword "
            "expected after EXTRACT keyword, instead found '");
      }
      f.Operator = static_cast<std::uint8_t>(fnExtractYear + part);
      NextToken();
      RequireWord("FROM",
                  "FROM keyword expected after second EXTRACT function argument, instead found '");
      argument(SimpleExpression(flags));
      close(rightArguments);
      break;
    }
    case fnRound: {
      argument(SimpleExpression(flags));
      const TExpToken& value = *f.Arguments[0];
      f.DataType = value.DataType;
      f.SubType = value.SubType;
      f.Scale = value.Scale;
      f.SetDataSize(value.DataSize);
      if (TokenIs("TO")) {
        NextToken();
        argument(Primary(flags));
      }
      close(rightArguments);
      break;
    }
    case fnIf:
    case fnIfNull: {
      argument(Expression(code == fnIf ? flags | pfExtended : flags));
      if (!TokenIs("THEN") && FTokenKind != ',') {
        RaiseFound("THEN keyword or comma expected after first " + name +
                   " function argument, instead found '");
      }
      NextToken();
      argument(SimpleExpression(flags));
      if (!TokenIs("ELSE") && FTokenKind != ',') {
        RaiseFound("ELSE keyword or comma expected after second " + name +
                   " function argument, instead found '");
      }
      NextToken();
      argument(SimpleExpression(flags));
      close(rightArguments);
      break;
    }
    case fnCoalesce:
      argument(SimpleExpression(flags));
      while (FTokenKind == ',') {
        NextToken();
        argument(SimpleExpression(flags));
      }
      close("Expected right parentheses after COALESCE expression arguments, instead found '");
      break;
    case fnTextSearch:
    case fnTextOccurs:
      f.DataType = code == fnTextSearch ? fldBoolean : fldInteger;
      argument(SimpleExpression(flags));
      RequireWord(
          "IN", "IN keyword expected after first " + name + " function argument, instead found '");
      argument(Primary(flags));
      close(rightArgument);
      break;
    default:  // LASTAUTOINC, IDENT_CURRENT
      f.DataType = fldInteger;
      argument(Primary(flags));
      close(rightArgument);
      break;
  }
  return node;
}

void TExpressionParser::ParseDataType(TExpToken& node, std::uint32_t flags, bool optional) {
  // The node is the caller's: its arguments are adopted one by one as they are parsed.
  Parsed holder{TTokenPtr(&node), 1};
  struct Release {
    Parsed& p;
    ~Release() { static_cast<void>(p.Node.release()); }
  } release{holder};
  for (const DataTypeName& t : kDataTypes) {
    if (TokenIs(t.Name)) {
      DataTypeArguments(holder, flags);
      return;
    }
  }
  if (!optional) RaiseFound("SQL data type keyword expected, instead found '");
}

void TExpressionParser::DataTypeArguments(Parsed& holder, std::uint32_t flags) {
  TExpToken& node = *holder.Node;
  const DataTypeName* type = nullptr;
  for (const DataTypeName& t : kDataTypes) {
    if (TokenIs(t.Name)) type = &t;
  }
  if (type == nullptr) RaiseFound("SQL data type keyword expected, instead found '");
  const std::string name = type->Name;
  node.DataType = type->Type;
  node.SubType = type->SubType;
  NextToken();
  auto argument = [&](std::int32_t index) {
    Parsed value = Primary(flags);
    TExpToken* previous = GetTokenArgument(node, index);
    FreeExpression(previous);
    SetTokenArgument(node, index, Adopt(holder, std::move(value), *this));
  };
  const std::string rightParen =
      "Right parentheses expected after " + name + " data type arguments, instead found '";
  switch (type->Args) {
    case TypeArgs::None:
      return;
    case TypeArgs::Optional2:
      if (FTokenKind != '(') return;
      NextToken();
      argument(1);
      if (FTokenKind == ',') {
        NextToken();
        argument(2);
        Require(')', rightParen);
      } else if (FTokenKind == ')') {
        NextToken();
      } else {
        RaiseFound("Comma expected after first " + name + " argument, instead found '");
      }
      return;
    case TypeArgs::Required1:
      Require('(', "Left parentheses expected after " + name + " data type, instead found '");
      argument(1);
      Require(')', rightParen);
      return;
    case TypeArgs::Blob:
      if (FTokenKind != '(') return;
      node.SubType = 0;
      NextToken();
      argument(1);
      Require(',', "Comma expected after first BLOB argument, instead found '");
      argument(2);
      Require(')', rightParen);
      return;
  }
}

}  // namespace engine
