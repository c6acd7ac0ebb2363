/*
 * Checks what the expression parser makes of a text: the tree it builds, the types and sizes it
 * gives constants and casts, and the message it raises when it refuses. Accepted texts go through
 * Parse with a set of pf flags, and Show turns the resulting tree into one string that a table
 * case can state in full. Refused texts are compared by their exact message and by the count of
 * idle pool nodes before and after. Some tests drive the parser object directly, to read a data
 * type on its own or to attach an owner that receives parameters and sub-selects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExpTestSupport.h"

namespace engine::test {
namespace {

// The tree as an S-expression: operators and functions with their operands, leaves as written.
std::string Show(const TExpToken* node) {
  // A missing operand prints as _, so a lost subtree shows up as a text difference instead of a
  // null dereference in the recursion.
  if (node == nullptr) return "_";
  switch (node->Kind) {
    case tkUnary:
      return "(" + node->Text + " " + Show(node->Left) + ")";
    // The parentheses make precedence and associativity visible: 1 + 2 * 3 prints as (+ 1 (* 2
    // 3)), and a wrong grouping would give a different string.
    case tkBinary:
      return "(" + node->Text + " " + Show(node->Left) + " " + Show(node->Right) + ")";
    case tkFunction:
    case tkPredicate: {
      // The operator number stands beside the name because the name alone can be ambiguous: TRIM
      // with LEADING gives TRIM[50] and with TRAILING gives TRIM[51]. Renumbering an operator
      // therefore changes the expected shapes.
      std::string text = node->Text + "[" + std::to_string(node->Operator) + "](";
      for (std::size_t i = 0; i < node->Arguments.size(); ++i) {
        text += (i > 0 ? ", " : "") + Show(node->Arguments[i]);
      }
      return text + ")";
    }
    case tkConstant:
      // A null constant prints as the fixed word NULL, however the text spelled it, so Null in a
      // case still compares as NULL.
      if (node->IsNull) return "NULL";
      // The quotes keep the string constant 'a' apart from the column a, which prints bare.
      if (node->DataType == fldString) return "'" + TextOf(*node) + "'";
      return node->Text;
    default:
      // Columns and parameters end up here. The text of a qualified column keeps its qualifier, as
      // in t.Name, while the square brackets around a name such as [Order Date] are already gone.
      return node->Text;
  }
}

// One accepted text, the pf flags it is parsed with, and the string Show must return for its tree.
struct ShapeCase {
  const char* text;
  std::uint32_t flags;
  const char* shape;
};

// WithParamInterface adds GetParam to the existing fixture, so ExpTest can stay an ordinary
// fixture for the TEST_F tests.
class ParserShapeTest : public ExpTest, public testing::WithParamInterface<ShapeCase> {};

TEST_P(ParserShapeTest, Builds) {
  const ShapeCase& c = GetParam();
  // The parsed tree is a temporary that lives to the end of this full expression, so Show has
  // copied all it needs into a string before the nodes are released.
  EXPECT_EQ(Show(Parse(c.text, c.flags).get()), c.shape) << c.text;
}

// pfSubSelects is left out. COUNT(*) needs two of these at once: with pfAggregates alone the
// asterisk is refused, as the refusal table shows.
constexpr std::uint32_t kAll = pfAggregates | pfAllColumns | pfExtended | pfParameters;

// The cases fix the grammar. OR binds loosest, then AND, then the comparisons; || shares a level
// with + and groups to the left, so 'a' || 'b' + c gives (+ (|| 'a' 'b') c). Two-sign comparisons
// are stored with a space, which is why a <> b and a < = b print as < > and < =. In X NOT BETWEEN
// 1 AND 5 AND Y the first AND belongs to the range and the second joins Y. Function arguments keep
// the written order, as in REPLACE with 'a', 'b', s.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ParserShapeTest,
    testing::Values(
        ShapeCase{"A=1 OR B=2 AND C=3", 0, "(OR (= A 1) (AND (= B 2) (= C 3)))"},
        ShapeCase{"a or b and not c", 0, "(or a (and b (not c)))"},
        ShapeCase{"1 + 2 * 3 - 4 / 5", 0, "(- (+ 1 (* 2 3)) (/ 4 5))"},
        ShapeCase{"(1 + 2) * -3", 0, "(* (+ 1 2) (- 3))"},
        ShapeCase{"'a' || 'b' + c", 0, "(+ (|| 'a' 'b') c)"}, ShapeCase{"a <> b", 0, "(< > a b)"},
        ShapeCase{"a < = b", 0, "(< = a b)"}, ShapeCase{"a >= b", 0, "(> = a b)"},
        ShapeCase{"X BETWEEN 1 AND 5", pfExtended, "BETWEEN[41](X, 1, 5)"},
        ShapeCase{"X NOT BETWEEN 1 AND 5 AND Y", pfExtended, "(AND NOT BETWEEN[42](X, 1, 5) Y)"},
        ShapeCase{"X not in (1, 2 + 3)", pfExtended, "NOT in[44](X, 1, (+ 2 3))"},
        ShapeCase{"X like 'a%'", pfExtended, "like[32](X, 'a%')"},
        ShapeCase{"X is null", pfExtended, "(IS X NULL)"},
        ShapeCase{"X IS NOT NULL", pfExtended, "(IS NOT X NULL)"},
        ShapeCase{"Name = ''", 0, "(= Name NULL)"}, ShapeCase{"\"abc\"", 0, "'abc'"},
        ShapeCase{"#65 || #0", 0, "(|| 'A' '')"},
        ShapeCase{"[Sum] + [Order Date]", 0, "(+ Sum Order Date)"},
        ShapeCase{"t.Name = \"c:\\d\\Orders.dat\".[x]", 0, "(= t.Name c:\\d\\Orders.dat.x)"},
        ShapeCase{"COUNT(*) + SUM(t.x)", kAll, "(+ COUNT[25](*) SUM[23](t.x))"},
        ShapeCase{"substring(s from 2 for 3)", 0, "substring[46](s, 2, 3)"},
        ShapeCase{"REPLACE('a' WITH 'b' IN s)", 0, "REPLACE[47]('a', 'b', s)"},
        ShapeCase{"TRIM(LEADING '*' FROM s) || TRIM(trailing 'x' from s)", 0,
                  "(|| TRIM[50]('*', s) TRIM[51]('x', s))"},
        ShapeCase{"EXTRACT(DAYOFWEEK FROM d)", 0, "EXTRACT[59](d)"},
        ShapeCase{"IF(a > 1 THEN 'x' ELSE 'y')", 0, "IF[64]((> a 1), 'x', 'y')"},
        ShapeCase{"IFNULL(a, 1, 2) + COALESCE(a, b, 3)", 0,
                  "(+ IFNULL[66](a, 1, 2) COALESCE[65](a, b, 3))"},
        ShapeCase{"ROUND(x TO 2) + ABS(y)", 0, "(+ ROUND[68](x, 2) ABS[67](y))"},
        ShapeCase{"POS('a' IN s) + OCCURS('a' IN s) + LENGTH(s)", 0,
                  "(+ (+ POS[48]('a', s) OCCURS[49]('a', s)) LENGTH[53](s))"},
        ShapeCase{"TEXTSEARCH('a b' IN Memo) AND TEXTOCCURS('a' IN Memo) > 1", 0,
                  "(AND TEXTSEARCH[69]('a b', Memo) (> TEXTOCCURS[70]('a', Memo) 1))"},
        ShapeCase{"LASTAUTOINC('t') + IDENT_CURRENT('u')", 0,
                  "(+ LASTAUTOINC[71]('t') IDENT_CURRENT[72]('u'))"},
        ShapeCase{"CAST(A AS DECIMAL(10))", 0, "CAST[54](A, 10)"},
        ShapeCase{"CAST(A AS NUMERIC(10, 2))", 0, "CAST[54](A, 10, 2)"},
        ShapeCase{"upper(x) = lower('Y')", 0, "(= upper[36](x) lower[37]('Y'))"},
        ShapeCase{"true and FALSE or Null", 0, "(or (and true FALSE) NULL)"},
        ShapeCase{"? = x", pfParameters, "(= ? x)"}));

TEST_F(ExpTest, ConstantsTakeTheirTypes) {
  // size is the byte count the constant occupies. For strings it includes a terminating zero, so
  // 'ab' takes 3 and the single character #65 takes 2.
  struct Case {
    const char* text;
    std::uint8_t type;
    std::int32_t size;
  };
  // The number cases sit at the borders between types: 2147483648 is one more than a 32-bit
  // integer holds and becomes a large integer, and twenty nines exceed 64 bits and become a float.
  // The moment keywords are accepted with or without empty parentheses and in either case.
  for (const Case& c :
       {Case{"7", fldInteger, 4}, Case{"2147483648", fldLargeInt, 8},
        Case{"99999999999999999999", fldFloat, 8}, Case{"1.5", fldFloat, 8},
        Case{"'ab'", fldString, 3}, Case{"TRUE", fldBoolean, 2}, Case{"#65", fldString, 2},
        Case{"CURRENT_DATE", fldDate, 4}, Case{"CURRENT_TIME()", fldTime, 4},
        Case{"current_timestamp", fldTimeStamp, 8}}) {
    TTokenPtr node = Parse(c.text, 0);
    EXPECT_EQ(node->Kind, tkConstant) << c.text;
    EXPECT_EQ(node->DataType, c.type) << c.text;
    EXPECT_EQ(node->DataSize, c.size) << c.text;
  }
  // The type check above would not notice a value cut to 32 bits, so the number itself is read
  // back here.
  EXPECT_EQ(ValueOf<std::int64_t>(*Parse("2147483648", 0)), 2147483648);
  EXPECT_EQ(TextOf(*Parse("#65", 0)), "A");
  // 1.25e2 is exactly 125, which a double holds without rounding, so an exact comparison is sound.
  EXPECT_EQ(ValueOf<double>(*Parse("1.25e2", 0)), 125.0);
}

TEST_F(ExpTest, QualifiedColumnsKeepTheCorrelationWithoutPathOrExtension) {
  // A double-quoted text is a string constant when it stands alone, as "abc" does in the shape
  // cases, but becomes a table qualifier when a dot follows.
  TTokenPtr node = Parse("\"c:\\data\\orders.dat\".Name", 0);
  EXPECT_EQ(node->Kind, tkColumn);
  EXPECT_EQ(node->ColumnName, "Name");
  // Folder and extension are dropped from TableName only; the node's Text keeps the whole path, as
  // the Orders.dat shape case shows.
  EXPECT_EQ(node->TableName, "orders");
  // pfAllColumns is what admits the asterisk here; with no flags the same text is refused.
  EXPECT_EQ(Parse("t.*", pfAllColumns)->ColumnName, "*");
}

TEST_F(ExpTest, CastReadsEveryDataType) {
  // arguments counts the cast operand as well: DATE leaves just x and gives 1, VARCHAR(20) adds a
  // length and gives 2, FLOAT(10, 2) adds two numbers and gives 3.
  struct Case {
    const char* type;
    std::uint8_t dataType;
    std::uint8_t subType;
    std::size_t arguments;
  };
  // Several names lead to one type and differ only in the subtype: AUTOINC is an integer and MONEY
  // a float with a subtype of their own. A bare BLOB gets the binary subtype, but BLOB(1, 1) keeps
  // subtype 0 and carries its two numbers as arguments.
  for (const Case& c : {Case{"SMALLINT", fldSmallInt, 0, 1},
                        Case{"word", fldWord, 0, 1},
                        Case{"INT", fldInteger, 0, 1},
                        Case{"LARGEINT", fldLargeInt, 0, 1},
                        Case{"AUTOINC", fldInteger, fldstAutoInc, 1},
                        Case{"DECIMAL", fldBCD, 0, 1},
                        Case{"FLOAT(10, 2)", fldFloat, 0, 3},
                        Case{"MONEY", fldFloat, fldstMoney, 1},
                        Case{"VARCHAR(20)", fldString, 0, 2},
                        Case{"VARBINARY(4)", fldBytes, 0, 2},
                        Case{"DATE", fldDate, 0, 1},
                        Case{"TIME", fldTime, 0, 1},
                        Case{"TIMESTAMP", fldTimeStamp, 0, 1},
                        Case{"BIT", fldBoolean, 0, 1},
                        Case{"BLOB", fldBlob, fldstBinary, 1},
                        Case{"BLOB(1, 1)", fldBlob, 0, 3},
                        Case{"LONGVARBINARY", fldBlob, fldstBinary, 1},
                        Case{"MEMO", fldBlob, fldstMemo, 1},
                        Case{"LONGVARCHAR", fldBlob, fldstMemo, 1},
                        Case{"GRAPHIC", fldBlob, fldstGraphic, 1}}) {
    TTokenPtr node = Parse(std::string("CAST(x AS ") + c.type + ")", 0);
    EXPECT_EQ(node->DataType, c.dataType) << c.type;
    EXPECT_EQ(node->SubType, c.subType) << c.type;
    EXPECT_EQ(node->Arguments.size(), c.arguments) << c.type;
  }
}

TEST_F(ExpTest, OptionalDataTypeReadsNothingWithoutATypeName) {
  parser.SetExpression("PRIMARY KEY");
  // ParseDataType looks at the current token, so PRIMARY has to be made current before the call.
  parser.NextToken();
  TTokenPtr node = NewToken();
  // The last argument makes the type optional. With true, a word that is no type name is left
  // unread and the node untouched, so a caller can go on to treat PRIMARY as something else.
  parser.ParseDataType(*node, 0, true);
  EXPECT_EQ(node->DataType, 0);
  EXPECT_TRUE(parser.TokenIs("PRIMARY"));
  // The same token with the type required raises the error. That the message names PRIMARY, not
  // KEY, again shows that the optional call consumed nothing.
  EXPECT_EQ(ErrorOf([&] { parser.ParseDataType(*node, 0, false); }),
            "SQL data type keyword expected, instead found 'PRIMARY' in filter expression");
}

// One refused text, the pf flags it is parsed with, and the complete message, compared character
// by character.
struct RefusalCase {
  const char* text;
  std::uint32_t flags;
  const char* message;
};

// Kept apart from ParserShapeTest because each suite takes its own parameter type.
class ParserRefusalTest : public ExpTest, public testing::WithParamInterface<RefusalCase> {};

// Every refused text raises its message and hands every node it built back to the pool.
TEST_P(ParserRefusalTest, RaisesAndFreesItsNodes) {
  const RefusalCase& c = GetParam();
  {
    // The vector's nodes are released when this block closes, which stocks the pool with 256 idle
    // nodes. The parse can then draw on the stock, and the count moves only if something is not
    // returned.
    std::vector<TTokenPtr> fill;
    for (int i = 0; i < 256; ++i) fill.push_back(NewToken());
  }
  // An assertion, not an expectation: the comparison after the parse means nothing unless it
  // starts from this count.
  ASSERT_EQ(Idle(), 256u);
  EXPECT_EQ(ErrorOf([&] { Parse(c.text, c.flags); }), c.message) << c.text;
  // Half-built trees must be released while the exception unwinds. A node lost on the way would
  // leave the count below 256.
  EXPECT_EQ(Idle(), 256u) << c.text;
}

// Macros, because adjacent string literals are joined by the compiler and a named constant could
// not be appended that way. F ends most messages and FF those that say a symbol or function was
// found; both are undefined after the table.
#define F " in filter expression"
#define FF " found in filter expression"

// Found '' in a message means the text ended there. Comparison is exact, so the double space after
// "valid number" and the spelling "concatentation" must match the parser. #300 exceeds 255 and #
// without digits gives the same message. A single unary minus is accepted, but a second one in a +
// - -5 is not. ROUND insists on TO, while IF and IFNULL take a comma or a keyword. The sub-select
// stays refused even with pfSubSelects; a later test parses one after setting parser.Owner.
INSTANTIATE_TEST_SUITE_P(
    Messages, ParserRefusalTest,
    testing::Values(
        RefusalCase{"#300", 0, "Character constants (#) must be within the range of 0 to 255" F},
        RefusalCase{"a = #", 0, "Character constants (#) must be within the range of 0 to 255" F},
        RefusalCase{"a + - -5", 0, "Unknown or unexpected symbol '-'" FF},
        RefusalCase{"X IN ()", pfExtended, "Unknown or unexpected symbol ')'" FF},
        RefusalCase{"a = 1.2.3", 0, "Constant '1.2.3' is not a valid number  in filter expression"},
        RefusalCase{"a = 1e999", 0, "Constant '1e999' is not a valid number  in filter expression"},
        RefusalCase{"(a = 1", 0, "Right parentheses expected, instead found ''" F},
        RefusalCase{"a = foo(1)", 0, "Unknown or unexpected function 'foo'" FF},
        RefusalCase{"a | b", 0,
                    "Second concatenation symbol '|' expected after first concatentation symbol, "
                    "instead found 'b'" F},
        RefusalCase{"a LIKE 'x'", 0,
                    "Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed" F},
        RefusalCase{"a NOT BETWEEN 1 OR 2", pfExtended,
                    "Expected AND operator in NOT BETWEEN operator, instead found 'OR'" F},
        RefusalCase{"a BETWEEN 1, 2", pfExtended,
                    "Expected AND operator in BETWEEN operator, instead found ','" F},
        RefusalCase{"a NOT FOO", pfExtended, "Unknown or unexpected symbol 'FOO'" F},
        RefusalCase{"a IS 1", pfExtended, "Unknown or unexpected symbol '1'" FF},
        RefusalCase{"a IS NOT x", pfExtended, "Unknown or unexpected symbol 'x'" FF},
        RefusalCase{"a IN 1", pfExtended,
                    "Expected left parentheses for IN operator, instead found '1'" F},
        RefusalCase{"a NOT IN 1", pfExtended,
                    "Expected left parentheses for NOT IN operator, instead found '1'" F},
        RefusalCase{"a IN (1, 2", pfExtended,
                    "Expected right parentheses after IN operator, instead found ''" F},
        RefusalCase{"a NOT IN (1 2)", pfExtended,
                    "Expected right parentheses after NOT IN operator, instead found '2'" F},
        RefusalCase{"a IN (SELECT x FROM t)", pfExtended, "Sub-select queries are not allowed" F},
        RefusalCase{"a IN (SELECT x FROM t)", pfExtended | pfSubSelects,
                    "Sub-select queries are not allowed" F},
        RefusalCase{"SUM(a)", 0, "Aggregate functions are not allowed" F},
        RefusalCase{
            "SUM a", pfAggregates,
            "Left parentheses expected after aggregate function 'SUM', instead found 'a'" F},
        RefusalCase{"sum(a b)", pfAggregates,
                    "Right parentheses expected after aggregate sum function argument, instead "
                    "found 'b'" F},
        RefusalCase{"COUNT(*)", pfAggregates, "* (all columns) symbol is not allowed" F},
        RefusalCase{"t.*", 0, "* (all columns) symbol is not allowed" F},
        RefusalCase{"t.(", 0,
                    "Symbol or string expression expected after table correlation name separator "
                    "'.', instead found '('" F},
        RefusalCase{"?", 0, "Parameters are not allowed" F},
        RefusalCase{"=", 0, "Unknown or unexpected symbol '='" FF},
        RefusalCase{"", 0, "Unknown or unexpected symbol ''" FF},
        RefusalCase{"lower x", 0,
                    "Left parentheses expected after LOWER keyword, instead found 'x'" F},
        RefusalCase{"UPPER(x", 0,
                    "Right parentheses expected after UPPER function argument, instead found ''" F},
        RefusalCase{
            "LENGTH(x y)", 0,
            "Right parentheses expected after LENGTH function argument, instead found 'y'" F},
        RefusalCase{"SUBSTRING(x, 1)", 0,
                    "FROM keyword expected after first SUBSTRING function argument, instead "
                    "found ','" F},
        RefusalCase{"SUBSTRING(x FROM 1 TO 2)", 0,
                    "Right parentheses expected after SUBSTRING function arguments, instead found "
                    "'TO'" F},
        RefusalCase{"REPLACE(a IN b)", 0,
                    "WITH keyword expected after first REPLACE function argument, instead found "
                    "'IN'" F},
        RefusalCase{"REPLACE(a WITH b c)", 0,
                    "IN keyword expected after second REPLACE function argument, instead found "
                    "'c'" F},
        RefusalCase{"REPLACE(a WITH b IN c d)", 0,
                    "Right parentheses expected after REPLACE function arguments, instead found "
                    "'d'" F},
        RefusalCase{"POS(a, b)", 0,
                    "IN keyword expected after first POS function argument, instead found ','" F},
        RefusalCase{"OCCURS(a IN b c)", 0,
                    "Right parentheses expected after OCCURS function arguments, instead found "
                    "'c'" F},
        RefusalCase{"CAST(a TO INT)", 0,
                    "AS keyword expected after first CAST function argument, instead found 'TO'" F},
        RefusalCase{
            "CAST(a AS INT x)", 0,
            "Right parentheses expected after CAST function arguments, instead found 'x'" F},
        RefusalCase{"CAST(a AS TEXT)", 0, "SQL data type keyword expected, instead found 'TEXT'" F},
        RefusalCase{"CAST(a AS CHAR)", 0,
                    "Left parentheses expected after CHAR data type, instead found ')'" F},
        RefusalCase{"CAST(a AS VARCHAR(10 x", 0,
                    "Right parentheses expected after VARCHAR data type arguments, instead found "
                    "'x'" F},
        RefusalCase{"CAST(a AS DECIMAL(10 x", 0,
                    "Comma expected after first DECIMAL argument, instead found 'x'" F},
        RefusalCase{"CAST(a AS NUMERIC(10, 2 x", 0,
                    "Right parentheses expected after NUMERIC data type arguments, instead found "
                    "'x'" F},
        RefusalCase{"CAST(a AS FLOAT(10 x", 0,
                    "Comma expected after first FLOAT argument, instead found 'x'" F},
        RefusalCase{"CAST(a AS BLOB(1))", 0,
                    "Comma expected after first BLOB argument, instead found ')'" F},
        RefusalCase{"CAST(a AS BLOB(1, 2 x", 0,
                    "Right parentheses expected after BLOB data type arguments, instead found "
                    "'x'" F},
        RefusalCase{"TRIM(ALL 'x' FROM s)", 0,
                    "LEADING, TRAILING, or BOTH keyword expected after TRIM keyword, instead "
                    "found 'ALL'" F},
        RefusalCase{"TRIM(BOTH 'x' IN s)", 0,
                    "FROM keyword expected after second TRIM function argument, instead found "
                    "'IN'" F},
        RefusalCase{
            "TRIM(BOTH 'x' FROM s, 1)", 0,
            "Right parentheses expected after TRIM function arguments, instead found ','" F},
        RefusalCase{"EXTRACT(CENTURY FROM d)", 0,
                    "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, or SECOND keyword "
                    "expected after EXTRACT keyword, instead found 'CENTURY'" F},
        RefusalCase{"EXTRACT(YEAR IN d)", 0,
                    "FROM keyword expected after second EXTRACT function argument, instead found "
                    "'IN'" F},
        RefusalCase{"EXTRACT(YEAR FROM d, 1)", 0,
                    "Right parentheses expected after EXTRACT function arguments, instead found "
                    "','" F},
        RefusalCase{"ABS(x, 1)", 0,
                    "Right parentheses expected after ABS function argument, instead found ','" F},
        RefusalCase{"ROUND(x, 1)", 0,
                    "Right parentheses expected after ROUND function arguments, instead found "
                    "','" F},
        RefusalCase{"IF(a ELSE 1)", 0,
                    "THEN keyword or comma expected after first IF function argument, instead "
                    "found 'ELSE'" F},
        RefusalCase{"IF(a, 1 THEN 2)", 0,
                    "ELSE keyword or comma expected after second IF function argument, instead "
                    "found 'THEN'" F},
        RefusalCase{"IF(a, 1, 2, 3)", 0,
                    "Right parentheses expected after IF function arguments, instead found ','" F},
        RefusalCase{"IFNULL(a 1)", 0,
                    "THEN keyword or comma expected after first IFNULL function argument, instead "
                    "found '1'" F},
        RefusalCase{"IFNULL(a, 1, 2 3)", 0,
                    "Right parentheses expected after IFNULL function arguments, instead found "
                    "'3'" F},
        RefusalCase{"COALESCE(a, b c)", 0,
                    "Expected right parentheses after COALESCE expression arguments, instead found "
                    "'c'" F},
        RefusalCase{"TEXTSEARCH('a' FROM m)", 0,
                    "IN keyword expected after first TEXTSEARCH function argument, instead found "
                    "'FROM'" F},
        RefusalCase{"TEXTOCCURS('a' IN m x)", 0,
                    "Right parentheses expected after TEXTOCCURS function argument, instead found "
                    "'x'" F},
        RefusalCase{"LASTAUTOINC('t' x)", 0,
                    "Right parentheses expected after LASTAUTOINC function argument, instead found "
                    "'x'" F},
        RefusalCase{"IDENT_CURRENT('t' x)", 0,
                    "Right parentheses expected after IDENT_CURRENT function argument, instead "
                    "found 'x'" F},
        RefusalCase{"CURRENT_DATE(1)", 0,
                    "Right parentheses expected after first CURRENT_DATE function parentheses, "
                    "instead found '1'" F},
        RefusalCase{"a = 'x", 0, "Missing single quote after 'x'" F}));

#undef F
#undef FF

TEST_F(ExpTest, DeepNestingIsRefusedNotOverflowed) {
  // Three hundred parentheses add no operators, so this limit concerns the parser's own descent
  // and not the size of the tree.
  const std::string open(300, '(');
  EXPECT_EQ(ErrorOf([&] { Parse(open + "1" + std::string(300, ')'), 0); }),
            "Expression nested too deeply in filter expression");
  // Here nothing is nested in the text, yet each + takes the whole sum so far as its left operand.
  // The tree would grow about 1100 levels deep on the left, and any recursive walk over it would
  // go equally deep.
  std::string chain = "1";
  for (int i = 0; i < 1100; ++i) chain += "+1";
  EXPECT_EQ(ErrorOf([&] { Parse(chain, 0); }), "Expression nested too deeply in filter expression");
  // A long list is wide, not deep, and must still pass. The 5002 arguments are x, the first 1 and
  // the 5000 values appended by the loop.
  std::string list = "x IN (1";
  for (int i = 0; i < 5000; ++i) list += ",1";
  EXPECT_EQ(Parse(list + ")")->Arguments.size(), 5002u);
}

// An owner that records parameters and reads a sub-select up to its closing parenthesis.
class StatementOwner : public TParserOwner {
 public:
  // The pointers refer to nodes inside the tree being parsed, so they are usable only while that
  // tree is alive.
  void ParameterFound(TExpToken& parameter) override { parameters.push_back(&parameter); }
  // The closing parenthesis is left as the current token for the calling parser to check. The test
  // for tokEnd ends the loop when the parenthesis never comes. Scanning stops at the first ')', so
  // the sub-select text used here has no inner parentheses.
  TDataQuery* ParseSubSelect(TExpressionParser& parser) override {
    while (!parser.TokenKindIs(')') && !parser.TokenKindIs(tokEnd)) parser.NextToken();
    // The owner's own address serves as a recognizable marker. It is not a real query object, and
    // the test only compares it.
    return reinterpret_cast<TDataQuery*>(this);
  }
  std::vector<TExpToken*> parameters;
};

TEST_F(ExpTest, OwnerReceivesParametersAndSubSelects) {
  StatementOwner owner;
  parser.Owner = &owner;
  // The owner has to be set before this call, since parameters and sub-selects are reported during
  // parsing.
  TTokenPtr tree = Parse("a = ? AND b IN (SELECT x FROM t WHERE y = 1) AND c = ?",
                         pfExtended | pfParameters | pfSubSelects);
  // Asserted because the next line indexes into the vector.
  ASSERT_EQ(owner.parameters.size(), 2u);
  EXPECT_TRUE(owner.parameters[0]->IsParameter);
  // AND groups to the left, giving (AND (AND (= a ?) IN) (= c ?)), so the IN predicate is the
  // right operand of the inner AND.
  const TExpToken* in = tree->Left->Right;
  ASSERT_EQ(in->Operator, prInSelect);
  // Argument 0 is the tested column b. Argument 1 is a node standing for the whole sub-select,
  // with just its first keyword as text and the owner's result in SubQuery.
  EXPECT_EQ(in->Arguments[1]->Kind, tkSubSelect);
  EXPECT_EQ(in->Arguments[1]->Text, "SELECT");
  EXPECT_EQ(in->Arguments[1]->SubQuery, reinterpret_cast<TDataQuery*>(&owner));
}

// Names match in any case but only as a whole: SUMS starts with SUM and still gives 0, the answer
// for a name that is no aggregate.
TEST(AggregateKindTest, NamesWithoutCase) {
  EXPECT_EQ(GetAggregateKind("sum"), fnSum);
  EXPECT_EQ(GetAggregateKind("RunSum"), fnRunSum);
  EXPECT_EQ(GetAggregateKind("COUNT"), fnCount);
  EXPECT_EQ(GetAggregateKind("avg"), fnAvg);
  EXPECT_EQ(GetAggregateKind("SUMS"), 0);
}

}  // namespace
}  // namespace engine::test
