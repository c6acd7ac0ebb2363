/*
 * Runs the expression checker on filter texts and compares what comes out with expected trees,
 * types and error messages. The ExpTest fixture supplies Checked, which returns the checked tree;
 * the tree-shape tests pass that tree to Show, so a rewritten node appears as changed text. Two
 * parameterised suites take their cases from tables: one compares the type, subtype and size of
 * the root, the other catches the engine error and compares its text. The last two tests do
 * without Checked, calling CheckExpression with a context of their own and the type rule functions
 * directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "ExpTestSupport.h"

namespace engine::test {
namespace {

// Renders a tree in prefix form by calling itself on the children, so nesting and operand order
// can be read from one string: a NOT over a comparison comes out as "(NOT (= col:Active True))". A
// null child prints as "_" instead of being dereferenced, so a lost operand shows in the failure
// message.
std::string Show(const TExpToken* node) {
  if (node == nullptr) return "_";
  switch (node->Kind) {
    case tkUnary:
      return "(" + node->Text + " " + Show(node->Left) + ")";
    case tkBinary:
      return "(" + node->Text + " " + Show(node->Left) + " " + Show(node->Right) + ")";
    case tkColumn:
      // The prefix is what tells a bound column from a string constant with the same spelling:
      // col:City against 'City'.
      return "col:" + node->ColumnName;
    case tkConstant:
      // NULL is tested before the type because a NULL constant has no value worth printing.
      if (node->IsNull) return "NULL";
      // Strings are printed from their stored value, other constants from their Text. That is why
      // a True added by the checker and a FALSE typed in the expression keep different letter case
      // in the expectations below.
      return node->DataType == fldString ? "'" + TextOf(*node) + "'" : node->Text;
    // Every remaining kind is printed as a call from Text and Arguments alone. A cast therefore
    // loses its target type here: CAST(Qty AS BOOLEAN) becomes CAST(col:Qty).
    default: {
      std::string text = node->Text + "(";
      for (std::size_t i = 0; i < node->Arguments.size(); ++i) {
        text += (i > 0 ? ", " : "") + Show(node->Arguments[i]);
      }
      return text + ")";
    }
  }
}

// A quoted text that matches a column name is bound to that column, but not on both sides of a
// comparison at once. In 'Name' = 'City' both match, and the right one stays a string. 'Smith'
// matches nothing, so in 'Smith' = 'Name' the right side keeps its column. An unquoted Name on the
// left has the same effect on 'City' as a quoted one.
TEST_F(ExpTest, QuotedNamesBindToColumnsAndRevertInPairs) {
  EXPECT_EQ(Show(Checked("'Name' = 'Smith'").get()), "(= col:Name 'Smith')");
  EXPECT_EQ(Show(Checked("'Name' = 'City'").get()), "(= col:Name 'City')");
  EXPECT_EQ(Show(Checked("'Smith' = 'Name'").get()), "(= 'Smith' col:Name)");
  EXPECT_EQ(Show(Checked("Name = 'City'").get()), "(= col:Name 'City')");
}

TEST_F(ExpTest, BooleanConditionsAreExpanded) {
  EXPECT_EQ(Show(Checked("Active").get()), "(= col:Active True)");
  // The comparison is added beneath NOT, around the column, and not around the whole NOT node.
  EXPECT_EQ(Show(Checked("NOT Active").get()), "(NOT (= col:Active True))");
  EXPECT_EQ(Show(Checked("Active AND Qty > 1").get()), "(AND (= col:Active True) (> col:Qty 1))");
  // The first argument of IF is boolean yet stays a bare column; the expansion applies to operands
  // of the condition, not to function arguments.
  EXPECT_EQ(Show(Checked("IF(Active, 1, 2) > 0").get()), "(> IF(col:Active, 1, 2) 0)");
  // A comparison that is already written out gets no second "= True" around it.
  EXPECT_EQ(Show(Checked("Active = FALSE").get()), "(= col:Active FALSE)");
  EXPECT_EQ(Show(Checked("Active", false).get()), "col:Active") << "not a condition";
  EXPECT_EQ(Show(Checked("CAST(Qty AS BOOLEAN)").get()), "(= CAST(col:Qty) True)");
  // Wrapping moves the function one level down: the new comparison becomes the root and TEXTSEARCH
  // its Left. The arguments must still point to the function as their Parent after that move,
  // which Show can't reveal.
  TTokenPtr tree = Checked("TEXTSEARCH('x' IN Name)");
  EXPECT_EQ(tree->Left->Arguments[1]->Parent, tree->Left);
}

TEST_F(ExpTest, TemporalTextsBecomeValues) {
  // The text is converted to the type of the column it is compared with, so evaluation meets a day
  // number and not a string.
  TTokenPtr tree = Checked("Day = '2024-02-03'");
  EXPECT_EQ(tree->Right->DataType, fldDate);
  EXPECT_EQ(ValueOf<std::int32_t>(*tree->Right), Day(2024, 2, 3));
  EXPECT_EQ(Checked("At > '1:05:07.250 pm'")->Right->DataType, fldTime);
  // Times are milliseconds since midnight: 13 * 3600000 + 5 * 60000 + 7250 = 47107250, the pm
  // having added twelve hours.
  EXPECT_EQ(ValueOf<std::int32_t>(*Checked("At > '1:05:07.250 pm'")->Right), 47107250);
  // The tested value has a slot of its own in Arguments, so two listed texts reach index 2. A date
  // without a time of day still has to become a timestamp to match Stamp.
  EXPECT_EQ(Checked("Stamp IN ('2024-01-01 10:00', '2024-01-02')")->Arguments[2]->DataType,
            fldTimeStamp);
  // With no column to take a type from, the form of the text decides. YEAR doesn't force a date:
  // '12:30 AM' is a time.
  EXPECT_EQ(Checked("EXTRACT(YEAR FROM '12:30 AM') = 0")->Left->Arguments[0]->DataType, fldTime);
}

// One expression and the type its root must carry after the check. For strings the size is one
// more than the longest text, so 'abc' || 'de' needs 5 + 1 = 6.
struct TypeCase {
  const char* text;
  std::uint8_t type;
  std::uint8_t subType;
  std::int32_t size;
};

class CheckTypeTest : public ExpTest, public testing::WithParamInterface<TypeCase> {};

TEST_P(CheckTypeTest, Types) {
  const TypeCase& c = GetParam();
  // Passing false keeps the text from being treated as a condition, so the root is the expression
  // itself and not an added comparison with True. The flags admit the aggregates and COUNT(*) used
  // in the table.
  TTokenPtr tree = Checked(c.text, false, pfAggregates | pfAllColumns | pfExtended);
  EXPECT_EQ(tree->DataType, c.type) << c.text;
  EXPECT_EQ(tree->SubType, c.subType) << c.text;
  EXPECT_EQ(tree->DataSize, c.size) << c.text;
}

// Sizes follow from the operands. Name takes 21 bytes and Memo 8, and joining them drops one of
// the two extra bytes: 21 + 8 - 1 = 28. COALESCE takes its widest argument, so CHAR(50) gives 51,
// and IFNULL sizes itself by 'bcd', giving 4. VARBINARY(4) adds nothing and stays 4. Sums of
// 16-bit columns widen to fldInteger, a sum of Qty to fldLargeInt. Subtracting two timestamps
// gives fldFloat, but a timestamp minus a date gives fldInteger.
INSTANTIATE_TEST_SUITE_P(
    Results, CheckTypeTest,
    testing::Values(
        TypeCase{"'abc' || 'de'", fldString, 0, 6},
        TypeCase{"Name || Memo", fldBlob, fldstMemo, 21 + 8 - 1},
        TypeCase{"SUM(Small)", fldInteger, 0, 4}, TypeCase{"SUM(W)", fldInteger, 0, 4},
        TypeCase{"SUM(Qty)", fldLargeInt, 0, 8}, TypeCase{"SUM(Amount)", fldBCD, 0, 34},
        TypeCase{"AVG(Day)", fldDate, 0, 4}, TypeCase{"AVG(Qty)", fldFloat, 0, 8},
        TypeCase{"MAX(Id)", fldInteger, 0, 4}, TypeCase{"COUNT(*)", fldInteger, 0, 4},
        TypeCase{"Money * Qty", fldFloat, fldstMoney, 8}, TypeCase{"Qty - Money", fldFloat, 0, 8},
        TypeCase{"Qty / Qty", fldFloat, 0, 8}, TypeCase{"Small + W", fldInteger, 0, 4},
        TypeCase{"Qty * Big", fldLargeInt, 0, 8}, TypeCase{"Amount * Qty", fldBCD, 0, 34},
        TypeCase{"Amount / Price", fldFloat, 0, 8}, TypeCase{"Day - Day", fldInteger, 0, 4},
        TypeCase{"Day + 1", fldDate, 0, 4}, TypeCase{"1 + At", fldTime, 0, 4},
        TypeCase{"Stamp - Stamp", fldFloat, 0, 8}, TypeCase{"Stamp - Day", fldInteger, 0, 4},
        TypeCase{"CAST(Qty AS CHAR(250))", fldString, 0, 251},
        TypeCase{"CAST(Name AS VARBINARY(4))", fldBytes, 0, 4},
        TypeCase{"CAST(Qty AS DECIMAL(10, 2))", fldBCD, 0, 34},
        TypeCase{"CAST(Name AS BLOB(1, 1))", fldBlob, fldstMemo, 21},
        TypeCase{"CAST(NULL AS DATE)", fldDate, 0, 4},
        TypeCase{"COALESCE(CAST(Name AS CHAR(50)), City, City)", fldString, 0, 51},
        TypeCase{"IFNULL(Qty, 'a', 'bcd')", fldString, 0, 4},
        TypeCase{"UPPER(Memo)", fldBlob, fldstMemo, 8},
        TypeCase{"SUBSTRING(Name FROM 2)", fldString, 0, 21},
        TypeCase{"ROUND(Amount TO 1)", fldBCD, 0, 34}, TypeCase{"ABS(Small)", fldSmallInt, 0, 2},
        TypeCase{"TEXTOCCURS('a' IN Name)", fldInteger, 0, 4},
        TypeCase{"Qty IN (1, 2.5)", fldBoolean, 0, 2}, TypeCase{"-Day", fldDate, 0, 4},
        TypeCase{"+W", fldWord, 0, 2}));

// The message is compared as a whole, so a changed word or a different order of operands fails the
// case.
struct RefusalCase {
  const char* text;
  const char* message;
};

class CheckRefusalTest : public ExpTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(CheckRefusalTest, Raises) {
  const RefusalCase& c = GetParam();
  try {
    // These texts are checked as conditions, with the same flags as the type cases, so a refusal
    // comes from the rule under test and not from a disallowed aggregate.
    Checked(c.text, true, pfAggregates | pfAllColumns | pfExtended);
    // Reached when nothing was thrown. FAIL leaves the test function here, so an accepted text
    // can't pass unnoticed.
    FAIL() << "accepted " << c.text;
  } catch (const EQUENTOEngineError& e) {
    // Code and table name are the same for all cases; what differs is the text.
    EXPECT_EQ(e.ErrorCode, QUENTO_INVALIDFILTER);
    EXPECT_EQ(e.TableName, "Orders");
    EXPECT_EQ(e.ExtraText, c.message) << c.text;
  }
}

// Ends most of the expected messages by joining adjacent string literals. Two messages, for the
// BCD scale and for an all-NULL COALESCE, carry the words "filter expression" in another place and
// are therefore written out in full.
#define F " in filter expression"

// A mismatch names both operands in source order and by kind: constant, column, or expression with
// its operator, as in (Qty + 1) = Name. Function names are reported in capitals even when typed as
// max. Several cases sit just past a limit: length 251 against 250, scale 5 against 4, decimal
// places 33 against 32. A value of the wrong kind gets a shorter message than one out of range, as
// CHAR(1.5) and CHAR(251) show.
INSTANTIATE_TEST_SUITE_P(
    Messages, CheckRefusalTest,
    testing::Values(
        RefusalCase{"Nope = 1",
                    "Invalid column name 'Nope' or table correlation name '' specified" F},
        RefusalCase{"t.Nope = 1",
                    "Invalid column name 'Nope' or table correlation name 't' specified" F},
        RefusalCase{"NULL = Qty", "Type mismatch between constant 'NULL' and column 'Qty'" F},
        RefusalCase{"Day = '2024-02-30'",
                    "Date, time, or timestamp expression expected, instead found '2024-02-30'" F},
        RefusalCase{"Active > FALSE",
                    "Type mismatch between column 'Active' and constant 'FALSE'" F},
        RefusalCase{"Raw < Raw", "Type mismatch between column 'Raw' and column 'Raw'" F},
        RefusalCase{"Qty + 'a'", "Type mismatch between column 'Qty' and constant 'a'" F},
        RefusalCase{"(Qty + 1) = Name", "Type mismatch between expression '+' and column 'Name'" F},
        RefusalCase{"-W = 1", "Type mismatch between '-' operator and 'W'" F},
        RefusalCase{"NOT Qty", "Type mismatch between 'NOT' operator and 'Qty'" F},
        RefusalCase{"SUM(Name) > 1", "SUM aggregate function must contain a numeric expression" F},
        RefusalCase{"max(Name) = 'a'",
                    "MAX aggregate function must contain a numeric, date, time, or timestamp "
                    "expression" F},
        RefusalCase{"UPPER(Qty) = 'a'",
                    "Type mismatch between UPPER function and function argument" F},
        RefusalCase{"LENGTH(Qty) = 1",
                    "Type mismatch between LENGTH function and function argument" F},
        RefusalCase{"SUBSTRING(Qty FROM 1) = 'a'",
                    "Expression argument of SUBSTRING function must be a string or memo" F},
        RefusalCase{"SUBSTRING(Name FROM 1.5) = 'a'",
                    "FROM argument of SUBSTRING function must be an integer value" F},
        RefusalCase{"SUBSTRING(Name FROM 1 FOR 'x') = 'a'",
                    "FOR argument of SUBSTRING function must be an integer value" F},
        RefusalCase{"REPLACE('a' WITH 'b' IN Qty) = 'a'",
                    "IN argument of REPLACE function must be a string or memo" F},
        RefusalCase{"REPLACE(1 WITH 'b' IN Name) = 'a'",
                    "Type mismatch between REPLACE function and search string argument" F},
        RefusalCase{"REPLACE('a' WITH 2 IN Name) = 'a'",
                    "Type mismatch between REPLACE function and WITH string argument" F},
        RefusalCase{"POS('a' IN Qty) = 1", "Type mismatch between POS function and IN argument" F},
        RefusalCase{"OCCURS(1 IN Name) = 1",
                    "Type mismatch between OCCURS function and search string argument" F},
        RefusalCase{
            "TRIM(BOTH 'ab' FROM Name) = 'a'",
            "Trim character argument of TRIM function must be a single character constant" F},
        RefusalCase{"TRIM(BOTH 'a' FROM Qty) = 'a'",
                    "FROM argument of TRIM function must be a string or memo" F},
        RefusalCase{"CAST(Active AS FLOAT) = 1",
                    "Type mismatch between column 'Active' and AS argument" F},
        RefusalCase{"CAST(Qty AS CHAR(251)) = 'a'",
                    "Length argument must be an integer greater than 0 and less than or equal to "
                    "250" F},
        RefusalCase{"CAST(Qty AS CHAR(1.5)) = 'a'", "Length argument must be an integer" F},
        RefusalCase{"CAST(Qty AS DECIMAL(10, 5)) = 1",
                    "Scale argument must be an integer less than or equal to 4 but greater than or "
                    "equal to 0 for the BCD data type filter expression"},
        RefusalCase{"CAST(Name AS BLOB(1, 4)) = 'a'",
                    "BLOB type argument must be an integer with a value of 1,2,3,5, or 7" F},
        RefusalCase{"EXTRACT(DAY FROM Qty) = 1",
                    "FROM argument of EXTRACT function must be a date, time, or timestamp" F},
        RefusalCase{"IF(Qty, 1, 2) = 1",
                    "First expression argument of IF function must be a boolean type" F},
        RefusalCase{
            "COALESCE(NULL, NULL) = 1",
            "At least one of the COALESCE expression arguments in filter expression must be "
            "a non-NULL value"},
        RefusalCase{"COALESCE(NULL, Qty) = 1",
                    "Type mismatch between COALESCE expression arguments" F},
        RefusalCase{"IFNULL(Qty, 1, 'a') = 1",
                    "Type mismatch between IFNULL expression arguments" F},
        RefusalCase{"ABS(Name) = 1",
                    "Expression argument of ABS function must be an integer, floating-point, or "
                    "BCD type" F},
        RefusalCase{"ROUND(Qty) = 1",
                    "Expression argument of ROUND function must be a floating-point or BCD type" F},
        RefusalCase{"ROUND(Price TO 33) = 1",
                    "Decimal places argument of ROUND function must be an integer constant "
                    "between 0 and 32" F},
        RefusalCase{"ROUND(Price TO Qty) = 1",
                    "Decimal places argument of ROUND function must be an integer constant" F},
        RefusalCase{"TEXTSEARCH(Name IN Name)",
                    "TEXTSEARCH search text function argument must be a string constant" F},
        RefusalCase{
            "TEXTSEARCH(1 IN Name)",
            "Type mismatch between TEXTSEARCH function and search text function argument" F},
        RefusalCase{"TEXTOCCURS('a' IN 'b') = 1",
                    "TEXTOCCURS function column argument must be a valid column name" F},
        RefusalCase{"TEXTSEARCH('a' IN Qty)",
                    "Type mismatch between TEXTSEARCH function and column function argument" F},
        RefusalCase{
            "LASTAUTOINC(1) = 1",
            "Type mismatch between LASTAUTOINC function and table name function argument" F},
        RefusalCase{"IDENT_CURRENT(Name) = 1",
                    "IDENT_CURRENT table name function argument must be a string constant" F},
        RefusalCase{"Qty LIKE 'a%'", "Type mismatch between LIKE operator and expression 'Qty'" F},
        RefusalCase{"Name NOT LIKE 1",
                    "Type mismatch between NOT LIKE operator and expression '1'" F},
        RefusalCase{"Qty IN (1, 'a')", "Type mismatch between IN operator and expression 'a'" F},
        RefusalCase{"Day NOT BETWEEN '2024-01-01' AND 'x'",
                    "Date, time, or timestamp expression expected, instead found 'x'" F}));

#undef F

// With no resolver passed, quoted names can't be bound, so 'Name' stays a string constant although
// the table has such a column. The size confirms it: 4 + 1 characters and one extra byte make 6,
// where the column would bring its own 21.
TEST_F(ExpTest, ChecksWithoutAResolverLeaveNamesAlone) {
  TCheckContext context;
  context.ErrorCode = QUENTO_SQLPARSE;
  context.ContextText = "insert values";
  TTokenPtr tree = Parse("'Name' || 'x'", 0);
  CheckExpression(context, *tree, nullptr, false, false);
  EXPECT_EQ(tree->Left->Kind, tkConstant);
  EXPECT_EQ(tree->DataSize, 6);
}

// The operator code may arrive with bit 0x80 set, and the rules must answer as if it were clear.
TEST(BinaryRulesTest, OperatorTopBitIsIgnored) {
  EXPECT_TRUE(BinaryOperandsAllowed(0x80 | opEqual, fldInteger, 0, 0, fldFloat));
  EXPECT_EQ(BinaryResultType(0x80 | opDivide, fldInteger, fldInteger), fldFloat);
  // A BCD operand keeps its type under division by an integer, while two integers divide into
  // fldFloat as on the line above.
  EXPECT_EQ(BinaryResultType(opDivide, fldBCD, fldInteger), fldBCD);
  // An operand of unknown type leaves the result unknown instead of taking the type of the other
  // side.
  EXPECT_EQ(BinaryResultType(opAdd, fldInteger, fldNone), fldNone);
  // The type cast to comes first. fldNone as the source is accepted, which is what lets CAST(NULL
  // AS DATE) through.
  EXPECT_TRUE(CastAllowed(fldDate, fldNone));
  EXPECT_FALSE(CastAllowed(fldDate, fldTime));
  EXPECT_FALSE(CastAllowed(fldFloat, fldBoolean));
}

}  // namespace
}  // namespace engine::test
