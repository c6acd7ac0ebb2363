/*
 * Evaluates expressions against one fixed record and compares the results as text. EvalTest fills
 * the record in SetUp, and its Value helper sends an expression through Eval and Render, so a
 * table of text pairs can cover NULL rules, arithmetic, dates, text functions and casts. The
 * remaining tests look at what a value can't show: the order in which AND and OR evaluate
 * operands, when the current moment is read, whether tree and token pool survive evaluation, and
 * how errors and partial compares behave.
 */
#include <gtest/gtest.h>

#include <string>

#include "ExpTestSupport.h"
#include "engine/base/ValueText.h"

namespace engine::test {
namespace {

// A value as text: NULL, true/false, numbers, 'strings', dates and times in the engine's forms.
std::string Render(const TExpToken& v) {
  // NULL is tested before the type, so a NULL result renders alike for every type and the
  // expectations say nothing about which one it had.
  if (v.IsNull) return "NULL";
  switch (v.DataType) {
    case fldBoolean:
      // Booleans are stored in 16 bits, so they must be read at that width.
      return ValueOf<std::uint16_t>(v) ? "true" : "false";
    case fldSmallInt:
      return std::to_string(ValueOf<std::int16_t>(v));
    case fldWord:
      return std::to_string(ValueOf<std::uint16_t>(v));
    case fldInteger:
      return std::to_string(ValueOf<std::int32_t>(v));
    case fldLargeInt:
      return std::to_string(ValueOf<std::int64_t>(v));
    case fldFloat:
      return FloatToText(ValueOf<double>(v));
    case fldBCD:
      // The number is the value times ten thousand and the part after the slash is the scale:
      // 12.34 with two decimals gives "bcd:123400/2".
      return "bcd:" + std::to_string(BCDToCurrency(ValueOf<TBcd>(v))) + "/" +
             std::to_string(v.Scale);
    case fldDate:
      return DateToText(ValueOf<std::int32_t>(v));
    case fldTime:
      return TimeToText(ValueOf<std::int32_t>(v));
    case fldTimeStamp:
      return DateTimeToText(ValueOf<double>(v));
    case fldString:
    case fldBlob:
      return "'" + TextOf(v) + "'";
    default:
      // Types without a text form show their number, so a mismatch still says which type came
      // back.
      return "type " + std::to_string(v.DataType);
  }
}

class EvalTest : public ExpTest {
 protected:
  // The base fixture is set up first, then one record is stored. The values are picked for their
  // edges, and the expectations in the table below depend on them.
  void SetUp() override {
    ExpTest::SetUp();
    table.Set("Name", TextBytes("Smith"));
    // An empty optional stores NULL. City is the NULL string of the cases and Active the NULL
    // boolean.
    table.Set("City", std::nullopt);
    table.Set("Qty", Bytes<std::int32_t>(7));
    // The lowest 16-bit value has no positive counterpart in its type, which is why -Small and
    // ABS(Small) are expected to stay -32768.
    table.Set("Small", Bytes<std::int16_t>(-32768));
    // Read as signed this would be -1, so W > Small and W = 65535 show that the word is taken as
    // unsigned.
    table.Set("W", Bytes<std::uint16_t>(65535));
    // 1099511627776, too large for 32 bits, so casting it to INTEGER must give NULL.
    table.Set("Big", Bytes<std::int64_t>(std::int64_t{1} << 40));
    table.Set("Price", Bytes(2.5));
    table.Set("Money", Bytes(10.0));
    table.Set("Amount", BcdBytes(123400, 2));
    table.Set("Day", Bytes(Day(2024, 3, 3)));        // a Sunday
    table.Set("At", Bytes<std::int32_t>(49510250));  // 13:45:10.250
    // A timestamp is a double counting milliseconds: the day number times 86400000, plus 36000000
    // for ten o'clock.
    table.Set("Stamp", Bytes(Day(2024, 1, 31) * 86400000.0 + 36000000.0));
    table.Set("Active", std::nullopt);
    table.Set("Memo", TextBytes("memo text"));
    table.Set("Raw", std::vector<std::uint8_t>{'a', 'b', 'c', 'd'});
  }
  std::string Value(const std::string& text) { return Render(*Eval(text)); }
};

struct EvalCase {
  const char* text;
  const char* value;
};

class EvalValueTest : public EvalTest, public testing::WithParamInterface<EvalCase> {};

TEST_P(EvalValueTest, Computes) {
  EXPECT_EQ(Value(GetParam().text), GetParam().value) << GetParam().text;
}

// NULL sorts below other values: City < 'a' is true, and two NULL casts compare equal, yet Qty =
// NULL is false. Amount * Amount is 152.2756, rounded to scale 2 as 1522800. Two timestamps differ
// in milliseconds, a timestamp and a date in whole days. In the IF with ELSE 0, 'Big' is bound to
// the column because the other branch is a number. IFNULL(Qty, 1, W) returns W since Qty isn't
// NULL; with a SMALLINT as second argument 65535 no longer fits and the result is NULL.
INSTANTIATE_TEST_SUITE_P(
    Values, EvalValueTest,
    testing::Values(
        // Check values.
        EvalCase{"CAST('1899-12-30' AS DATE) - CAST('0001-01-01' AS DATE) + 1", "693594"},
        EvalCase{"CAST('2000-01-01' AS DATE) - CAST('0001-01-01' AS DATE) + 1", "730120"},
        EvalCase{"CAST(At AS CHAR(20))", "'13:45:10.250'"},
        EvalCase{"CAST(CAST('13:45' AS TIME) AS CHAR(20))", "'13:45'"},
        EvalCase{"CAST('12:30 AM' AS TIME)", "00:30"},
        EvalCase{"CAST('1:05:07.250 pm' AS TIME)", "13:05:07.250"},
        EvalCase{"CAST(CAST('987-3-4' AS DATE) AS CHAR(10))", "'0987-03-04'"},
        EvalCase{"ROUND(2.5)", "3"}, EvalCase{"ROUND(-2.5)", "-3"},
        EvalCase{"ROUND(Price * 1.004 TO 2)", "2.51"}, EvalCase{"7 / 2", "3.5"},
        EvalCase{"7 / 0", "NULL"}, EvalCase{"Price / 0.0", "NULL"},
        EvalCase{"'abc' || 'de'", "'abcde'"},
        // NULL rules.
        EvalCase{"City = Name", "false"}, EvalCase{"CAST(City AS INTEGER) = Qty", "false"},
        EvalCase{"CAST(City AS INTEGER) = CAST(City AS INTEGER)", "true"},
        EvalCase{"CAST(City AS INTEGER) <> CAST(City AS INTEGER)", "false"},
        EvalCase{"CAST(City AS INTEGER) <> 1", "true"},
        EvalCase{"CAST(City AS INTEGER) > 1", "false"}, EvalCase{"City < 'a'", "true"},
        EvalCase{"Qty + CAST(City AS INTEGER)", "NULL"}, EvalCase{"'a' || City", "'a'"},
        EvalCase{"NOT Active", "true"}, EvalCase{"Qty = NULL", "false"},
        // Strings in the ANSI order.
        EvalCase{"'abc' < 'abcd'", "true"}, EvalCase{"'abc ' > 'abc'", "true"},
        EvalCase{"'ABC' = 'abc'", "false"}, EvalCase{"Memo = 'memo text'", "true"},
        // Numbers compared by value.
        EvalCase{"Small = -32768", "true"}, EvalCase{"W = 65535", "true"},
        EvalCase{"W > Small", "true"}, EvalCase{"Big > Qty", "true"},
        EvalCase{"Amount = 12.34", "true"}, EvalCase{"Amount > 12", "true"},
        EvalCase{"Qty = 7.0", "true"}, EvalCase{"Raw = Raw", "true"},
        // Arithmetic.
        EvalCase{"Qty * 2 - 1", "13"}, EvalCase{"2147483647 + 1", "-2147483648"},
        EvalCase{"Big * 2", "2199023255552"}, EvalCase{"Small + W", "32767"},
        EvalCase{"Amount * 2", "bcd:246800/2"}, EvalCase{"Amount + 1", "bcd:133400/2"},
        EvalCase{"Amount - 0.34", "12"}, EvalCase{"Amount * Amount", "bcd:1522800/2"},
        EvalCase{"Amount / 2", "bcd:61700/2"}, EvalCase{"Amount / Amount", "bcd:10000/2"},
        EvalCase{"Amount / 0", "NULL"}, EvalCase{"Money * Qty", "70"},
        EvalCase{"-Amount", "bcd:-123400/2"}, EvalCase{"-Small", "-32768"},
        EvalCase{"ABS(Small)", "-32768"}, EvalCase{"ABS(-Qty)", "7"},
        EvalCase{"ABS(-Amount)", "bcd:123400/2"},
        // Dates and times.
        EvalCase{"Day - CAST('2024-02-01' AS DATE)", "31"},
        EvalCase{"CAST('2024-01-31' AS DATE) + 1", "2024-02-01"},
        EvalCase{"Stamp + 1", "2024-02-01 10:00"}, EvalCase{"1 + Stamp", "2024-02-01 10:00"},
        EvalCase{"Stamp - (Stamp - 1)", "86400000"},
        EvalCase{"Stamp - CAST('2024-01-31 09:00' AS TIMESTAMP)", "3600000"},
        EvalCase{"Stamp - CAST('2024-01-01' AS DATE)", "30"}, EvalCase{"At + 1000", "13:45:11.250"},
        EvalCase{"At - CAST('13:00' AS TIME)", "2710250"}, EvalCase{"Day = Stamp", "false"},
        EvalCase{"Day > Stamp", "true"}, EvalCase{"EXTRACT(DAYOFWEEK FROM Day)", "7"},
        EvalCase{"EXTRACT(HOUR FROM Day)", "0"}, EvalCase{"EXTRACT(WEEK FROM At)", "52"},
        EvalCase{"EXTRACT(DAYOFYEAR FROM At)", "364"}, EvalCase{"EXTRACT(SECOND FROM At)", "10"},
        EvalCase{"EXTRACT(MONTH FROM Stamp)", "1"}, EvalCase{"EXTRACT(HOUR FROM Stamp)", "10"},
        EvalCase{"EXTRACT(YEAR FROM CAST(City AS DATE))", "NULL"},
        // Text functions.
        EvalCase{"SUBSTRING('abcdef' FROM 0 FOR 2)", "'ab'"},
        EvalCase{"SUBSTRING('abc' FROM 5)", "NULL"},
        EvalCase{"SUBSTRING('abc' FROM 2 FOR 0)", "NULL"},
        EvalCase{"SUBSTRING(Name FROM 2)", "'mith'"}, EvalCase{"POS('b' IN City)", "0"},
        EvalCase{"POS('it' IN Name)", "3"}, EvalCase{"OCCURS('aa' IN 'aaaaa')", "2"},
        EvalCase{"LENGTH(City)", "NULL"}, EvalCase{"LENGTH(Name)", "5"},
        EvalCase{"TRIM(BOTH '*' FROM '**a**')", "'a'"},
        EvalCase{"TRIM(BOTH '*' FROM '***')", "NULL"},
        EvalCase{"TRIM(LEADING '*' FROM '**a**')", "'a**'"},
        EvalCase{"TRIM(TRAILING '*' FROM '**a**')", "'**a'"},
        EvalCase{"REPLACE('i' WITH 'y' IN Name)", "'Smyth'"},
        EvalCase{"REPLACE('mit' WITH 'MIT' IN Name)", "'SMITh'"},
        EvalCase{"UPPER(Name) || LOWER('\xC1"
                 "B')",
                 "'SMITH\xE1"
                 "b'"},
        EvalCase{"UPPER(City)", "NULL"},
        // Predicates.
        EvalCase{"City NOT LIKE 'a%'", "true"}, EvalCase{"City LIKE 'a%'", "false"},
        EvalCase{"Name LIKE 'S_i%'", "true"}, EvalCase{"Qty IN (1, 7)", "true"},
        EvalCase{"Qty NOT IN (1, 2)", "true"}, EvalCase{"Qty BETWEEN 7 AND 7", "true"},
        EvalCase{"Qty NOT BETWEEN 1 AND 6", "true"},
        EvalCase{"Day BETWEEN '2024-03-01' AND '2024-03-31'", "true"},
        // Choices and casts.
        EvalCase{"IF(Active, 1, 2)", "2"}, EvalCase{"IF(Qty > 1 THEN 'yes' ELSE 'no')", "'yes'"},
        EvalCase{"IF(Qty > 1 THEN 'Big' ELSE 0)", "1099511627776"},
        EvalCase{"COALESCE(City, Name)", "'Smith'"}, EvalCase{"COALESCE(City, City)", "NULL"},
        EvalCase{"IFNULL(City, 'none', City)", "'none'"}, EvalCase{"IFNULL(Qty, 1, W)", "65535"},
        EvalCase{"IFNULL(Qty, CAST(1 AS SMALLINT), W)", "NULL"},
        EvalCase{"CAST(70000 AS SMALLINT)", "NULL"}, EvalCase{"CAST(-1 AS WORD)", "NULL"},
        EvalCase{"CAST(Big AS INTEGER)", "NULL"}, EvalCase{"CAST(2.9 AS INTEGER)", "2"},
        EvalCase{"CAST(Price AS DECIMAL(10, 1))", "bcd:25000/1"},
        EvalCase{"CAST(Amount AS CHAR(10))", "'12.34'"}, EvalCase{"CAST('x' AS DATE)", "NULL"},
        EvalCase{"CAST(Name AS CHAR(3))", "'Smi'"}, EvalCase{"CAST(Qty AS BOOLEAN)", "NULL"},
        EvalCase{"TEXTSEARCH('text' IN Memo)", "true"}, EvalCase{"TEXTOCCURS('text' IN Memo)", "0"},
        EvalCase{"LASTAUTOINC('t')", "0"}));

TEST_F(EvalTest, AndDecidesOnItsRightOperandFirst) {
  // The counter is reset so that it covers the next evaluation alone.
  table.Reads = 0;
  TTokenPtr value = Eval("Qty > 0 AND Active");
  // Active is read first and is NULL, which settles the AND as NULL. Qty is never fetched, hence a
  // single read.
  EXPECT_TRUE(value->IsNull);
  EXPECT_EQ(table.Reads, 1) << "the left operand is not evaluated";
  // Swapped round, the right operand 7 > 9 is false and decides the result, whatever Active holds.
  EXPECT_EQ(Value("Active AND Qty > 9"), "false");
  EXPECT_EQ(Value("Active OR Qty > 1"), "true");
  // For OR a NULL on the right doesn't settle the matter: the left operand is evaluated and makes
  // it true.
  EXPECT_EQ(Value("Qty > 1 OR Active"), "true");
}

TEST_F(EvalTest, CurrentMomentIsTheContextsForEveryRecord) {
  TTokenPtr tree = Checked("CURRENT_TIMESTAMP", false);
  TEvalContext context = EvalContext();
  // The moment is a day number and the milliseconds since midnight, so 5000 renders as 00:00:05.
  context.Moment = {Day(2000, 1, 1), 5000};
  EXPECT_EQ(Render(*EvaluateExpression(*tree, context)), "2000-01-01 00:00:05");
  EXPECT_EQ(Render(*EvaluateExpression(*Checked("CURRENT_DATE", false), context)), "2000-01-01");
  EXPECT_EQ(Render(*EvaluateExpression(*Checked("CURRENT_TIME()", false), context)), "00:00:05");
  // The same checked tree must follow the new moment. Had the check stored the time in the tree,
  // this would still print the year 2000.
  context.Moment = {Day(2001, 1, 1), 0};
  EXPECT_EQ(Render(*EvaluateExpression(*tree, context)), "2001-01-01 00:00");
}

TEST_F(EvalTest, EvaluationLeavesTheTreeAndThePoolAsTheyWere) {
  TTokenPtr tree = Checked("SUBSTRING(Name FROM 2) || 'x' = 'mithx' AND Qty IN (1, 7)", false);
  // The copy is taken before the first evaluation, so the comparison at the end would reveal a
  // change made by any of the runs.
  TTokenPtr copy = CopyExpression(tree.get());
  // A first run lets the pool grow to what this expression needs. The idle count is taken after
  // it, since a count from before would differ without any token being lost.
  EvaluateExpression(*tree, EvalContext());
  const std::size_t idle = Idle();
  // Each round must hand back every token it takes; one kept per round would move the idle count
  // by ten.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(EvaluateCondition(*tree, EvalContext()));
  EXPECT_EQ(Idle(), idle);
  EXPECT_TRUE(ExpressionsEqual(tree.get(), copy.get()));
}

TEST_F(EvalTest, ColumnsWithoutAReaderAreAnInternalError) {
  TTokenPtr tree = Checked("Qty > 1", false);
  // A default context has no way to read columns. The check has already passed, so the failure
  // arises in evaluation and carries QUENTO_SQLPARSE, not the filter code that refused expressions
  // report.
  TEvalContext context;
  try {
    EvaluateExpression(*tree, context);
    FAIL();
  } catch (const EQUENTOEngineError& e) {
    EXPECT_EQ(e.ErrorCode, QUENTO_SQLPARSE);
    EXPECT_EQ(e.ExtraText, "Internal error: Column 'Qty' specified illegally");
  }
}

// The right operand is passed before the left. One result token serves all four calls, and the
// expected values alternate between true and false, so a call that failed to overwrite it would be
// caught.
TEST_F(EvalTest, PartialCompareOfPrefixesAndCase) {
  TTokenPtr result = NewToken();
  TTokenPtr left = Parse("'Smith'", 0);
  TTokenPtr right = Parse("'sm'", 0);
  // Two characters are compared without regard to case: "Sm" against "sm". The next call respects
  // case and finds them different.
  EvaluatePartialCompare(opEqual, 2, true, 0, 0, *result, *right, *left);
  EXPECT_EQ(Render(*result), "true");
  EvaluatePartialCompare(opEqual, 2, false, 0, 0, *result, *right, *left);
  EXPECT_EQ(Render(*result), "false");
  // Length 0 compares the whole texts. If it compared no characters, or just the shared prefix,
  // the two would count as equal and this would be false.
  EvaluatePartialCompare(opNotEqual, 0, true, 0, 0, *result, *right, *left);
  EXPECT_EQ(Render(*result), "true");
  TTokenPtr null = Parse("NULL", 0);
  // A NULL operand is not equal to a text, and the result is a plain false, not NULL.
  EvaluatePartialCompare(opEqual, 0, false, 0, 0, *result, *null, *left);
  EXPECT_EQ(Render(*result), "false");
}

}  // namespace
}  // namespace engine::test
