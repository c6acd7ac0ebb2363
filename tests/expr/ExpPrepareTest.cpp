/*
 * Checks how a parsed filter is prepared for repeated evaluation, and the tree helpers that go
 * with it. Prepared checks a text against a one-row table and rewrites it; Passes goes on to
 * evaluate the rewritten tree on that row. Many tests use both, so that a rewrite is judged by the
 * shape of the tree and by its unchanged answer. The later tests work mostly on plain parsed trees
 * and cover swapping operands, joining conditions, searching a tree and comparing two trees.
 */
#include "engine/expr/ExpPrepare.h"

#include <gtest/gtest.h>

#include <string>

#include "ExpTestSupport.h"

namespace engine::test {
namespace {

// Holds the single row that the conditions run against, with values picked to sit on the edges of
// the conversions tested below.
class PrepareTest : public ExpTest {
 protected:
  void SetUp() override {
    ExpTest::SetUp();
    table.Set("Name", TextBytes("Smith"));
    table.Set("Qty", Bytes<std::int32_t>(2));
    // 4464 is what remains of 70000 in 16 bits (70000 - 65536), so a narrowed constant would
    // wrongly match this column.
    table.Set("Small", Bytes<std::int16_t>(4464));
    table.Set("Amount", BcdBytes(15000, 2));
    table.Set("Day", Bytes(Day(2024, 3, 3)));
  }
  // The checked tree is released on return, so the prepared tree must stand on its own. Both
  // options default to off.
  TTokenPtr Prepared(const std::string& text, bool noPartialMatch = false,
                     bool caseInsensitive = false) {
    TTokenPtr tree = Checked(text);
    return PrepareFilterExpression(
        *tree, EvalContext(),
        {.NoPartialMatch = noPartialMatch, .CaseInsensitive = caseInsensitive});
  }
  // Each call checks and prepares the text afresh, so one call leaves no rewritten tree behind for
  // the next.
  bool Passes(const std::string& text, bool noPartialMatch = false, bool caseInsensitive = false) {
    return EvaluateCondition(*Prepared(text, noPartialMatch, caseInsensitive), EvalContext());
  }
};

TEST_F(PrepareTest, TrailingAsteriskMakesAPrefixCompare) {
  // The asterisk is removed from the constant: the text shrinks to Sm, PartialLength is 2, and
  // DataSize is 3 with the terminating zero.
  TTokenPtr tree = Prepared("Name = 'Sm*'");
  EXPECT_EQ(tree->Kind, tkPartialMatch);
  EXPECT_EQ(tree->PartialLength, 2);
  EXPECT_EQ(TextOf(*tree->Right), "Sm");
  EXPECT_EQ(tree->Right->DataSize, 3);
  EXPECT_TRUE(Passes("Name = 'Sm*'"));
  // A run of trailing asterisks counts as one. Smith starts with Sm, so the negated compare is
  // false.
  EXPECT_FALSE(Passes("Name <> 'Sm**'"));

  // With partial matching off the asterisk is an ordinary character. The node kind is the same,
  // and PartialLength 0 means that whole strings are compared.
  TTokenPtr literal = Prepared("Name = 'Sm*'", true);
  EXPECT_EQ(literal->Kind, tkPartialMatch);
  EXPECT_EQ(literal->PartialLength, 0);
  EXPECT_EQ(TextOf(*literal->Right), "Sm*");
  EXPECT_FALSE(Passes("Name = 'Sm*'", true));

  // An asterisk at the front or in the middle, or an ordering operator, leaves the comparison as
  // it was.
  EXPECT_EQ(Prepared("Name = '*mith'")->Kind, tkBinary);
  EXPECT_EQ(Prepared("Name = 'S*th'")->Kind, tkBinary);
  EXPECT_EQ(Prepared("Name > 'S*'")->Kind, tkBinary);
}

TEST_F(PrepareTest, CaseInsensitiveOptionComparesWholeStringsWithoutCase) {
  TTokenPtr tree = Prepared("Name = 'smith'", false, true);
  EXPECT_EQ(tree->Kind, tkPartialMatch);
  EXPECT_EQ(tree->CaseInsensitive, 1);
  EXPECT_EQ(tree->PartialLength, 0);
  EXPECT_TRUE(Passes("Name = 'smith'", false, true));
  EXPECT_FALSE(Passes("Name = 'smit'", false, true));
  // The two features combine: the prefix smi is compared without case.
  EXPECT_TRUE(Passes("Name = 'smi*'", false, true));
  EXPECT_FALSE(Passes("Name = 'smith'"));
}

TEST_F(PrepareTest, LikeWithATrailingPercentBecomesAPrefixCompare) {
  // The predicate turns into an equality on the prefix and gives up its arguments; NOT LIKE
  // becomes opNotEqual in the same way.
  TTokenPtr like = Prepared("Name LIKE 'Sm%'");
  EXPECT_EQ(like->Kind, tkPartialMatch);
  EXPECT_EQ(like->Operator, opEqual);
  EXPECT_EQ(like->PartialLength, 2);
  EXPECT_TRUE(like->Arguments.empty());
  TTokenPtr notLike = Prepared("Name NOT LIKE 'Sm%%'");
  EXPECT_EQ(notLike->Kind, tkPartialMatch);
  EXPECT_EQ(notLike->Operator, opNotEqual);
  EXPECT_EQ(notLike->PartialLength, 2);
  // An underscore or a percent sign before the end cannot be expressed as a prefix, so these stay
  // LIKE predicates.
  EXPECT_EQ(Prepared("Name LIKE 'S_m%'")->Kind, tkPredicate);
  EXPECT_EQ(Prepared("Name LIKE '%th'")->Kind, tkPredicate);
  EXPECT_TRUE(Passes("Name LIKE 'Sm%'"));
  EXPECT_FALSE(Passes("Name NOT LIKE 'Sm%%'"));
  EXPECT_TRUE(Passes("Name LIKE 'S_i%'"));
}

TEST_F(PrepareTest, UpperOnBothSidesMarksTheCompareCaseInsensitive) {
  // The mark needs the same function on both sides. For IN it needs it on each list item too: a
  // single bare 'b' is enough to prevent it.
  EXPECT_EQ(Prepared("UPPER(Name) = UPPER('x')")->CaseInsensitive, 1);
  EXPECT_EQ(Prepared("LOWER(Name) = UPPER('x')")->CaseInsensitive, 0);
  EXPECT_EQ(Prepared("UPPER(Name) IN (UPPER('a'), UPPER('b'))")->CaseInsensitive, 1);
  EXPECT_EQ(Prepared("UPPER(Name) IN (UPPER('a'), 'b')")->CaseInsensitive, 0);
  EXPECT_EQ(Prepared("UPPER(Name) LIKE UPPER('s%')")->CaseInsensitive, 1);
}

TEST_F(PrepareTest, ConstantsAreEvaluatedOnceAndConvertedOnlyWhenExact) {
  TTokenPtr sum = Prepared("Qty = 1 + 1");
  EXPECT_EQ(sum->Right->Kind, tkConstant);
  EXPECT_EQ(sum->Right->DataType, fldInteger);
  EXPECT_TRUE(Passes("Qty = 1 + 1"));

  // 2.0 loses nothing as an integer, so the constant takes the column's type.
  TTokenPtr whole = Prepared("Qty = 2.0");
  EXPECT_EQ(whole->Right->DataType, fldInteger);
  EXPECT_EQ(ValueOf<std::int32_t>(*whole->Right), 2);
  // Never narrowed: 2.9 stays 2.9, 70000 stays 70000 (whose low 16 bits are 4464).
  TTokenPtr fraction = Prepared("Qty = 2.9");
  EXPECT_EQ(fraction->Right->DataType, fldFloat);
  EXPECT_FALSE(Passes("Qty = 2.9"));
  EXPECT_TRUE(Passes("Qty < 2.9"));
  TTokenPtr large = Prepared("Small = 70000");
  EXPECT_EQ(large->Right->DataType, fldInteger);
  EXPECT_FALSE(Passes("Small = 70000"));
  EXPECT_TRUE(Passes("Small < 70000"));
  // 4464 fits in 16 bits and does take the column's small integer type, unlike 70000.
  EXPECT_EQ(Prepared("Small = 4464")->Right->DataType, fldSmallInt);

  // 1.5 fits the column's scale of 2 and is converted to it, whereas 1.23456 has too many decimals
  // and stays a float.
  TTokenPtr bcd = Prepared("Amount = 1.5");
  EXPECT_EQ(bcd->Right->DataType, fldBCD);
  EXPECT_EQ(bcd->Right->Scale, 2);
  EXPECT_TRUE(Passes("Amount = 1.5"));
  EXPECT_EQ(Prepared("Amount = 1.23456")->Right->DataType, fldFloat);
  EXPECT_FALSE(Passes("Amount = 1.501"));

  // A timestamp at midnight equals a date exactly and becomes one. With 10:00 it must stay a
  // timestamp, or the time would be lost and the row would match.
  TTokenPtr stamp = Prepared("Day = CAST('2024-03-03' AS TIMESTAMP)");
  EXPECT_EQ(stamp->Right->DataType, fldDate);
  EXPECT_TRUE(Passes("Day = CAST('2024-03-03' AS TIMESTAMP)"));
  EXPECT_EQ(Prepared("Day = CAST('2024-03-03 10:00' AS TIMESTAMP)")->Right->DataType, fldTimeStamp);
  EXPECT_FALSE(Passes("Day = CAST('2024-03-03 10:00' AS TIMESTAMP)"));

  // Evaluation reaches into function arguments: 1 + 1 becomes the constant 2, and Smith from
  // position 2 is mith.
  TTokenPtr argument = Prepared("SUBSTRING(Name FROM 1 + 1) = 'mith'");
  EXPECT_EQ(argument->Left->Arguments[1]->Kind, tkConstant);
  EXPECT_TRUE(Passes("SUBSTRING(Name FROM 1 + 1) = 'mith'"));
}

TEST_F(PrepareTest, CurrentMomentsStayLiveInAPreparedFilter) {
  // The tree is prepared once and evaluated at two moments. The row's day is 3 March: on 4 March
  // the limit is 3 March and the test fails, on 5 March it is 4 March and the test passes. A limit
  // fixed during preparation would give the same answer twice.
  TTokenPtr tree = Prepared("Day < CURRENT_DATE - 1");
  TEvalContext before = EvalContext();
  before.Moment = {Day(2024, 3, 4), 0};
  TEvalContext after = EvalContext();
  after.Moment = {Day(2024, 3, 5), 0};
  EXPECT_FALSE(EvaluateCondition(*tree, before));
  EXPECT_TRUE(EvaluateCondition(*tree, after));
}

TEST_F(PrepareTest, ConstantOnTheLeftIsComparedAsWritten) {
  // Qty is 2. Swapping the sides without turning the operator would make this Qty < 1 and give
  // false.
  EXPECT_TRUE(Passes("1 < Qty"));
  EXPECT_FALSE(Passes("3 < Qty"));
}

TEST_F(ExpTest, ComparisonRewrites) {
  TTokenPtr tree = Parse("5 < x", 0);
  // Operands and operator change together, 5 < x becoming x > 5, so the meaning is kept. Equality
  // keeps its operator.
  ReverseComparison(*tree);
  EXPECT_EQ(tree->Operator, opGreater);
  EXPECT_EQ(tree->Left->Text, "x");
  TTokenPtr equal = Parse("a = b", 0);
  ReverseComparison(*equal);
  EXPECT_EQ(equal->Operator, opEqual);
  EXPECT_EQ(equal->Left->Text, "b");
  TTokenPtr ge = Parse("a >= b", 0);
  MirrorComparison(*ge);
  EXPECT_EQ(ge->Operator, opLessEqual);
}

TEST_F(ExpTest, ExchangeTokensSwapsTwoSubtrees) {
  TTokenPtr tree = Parse("(a = 1 AND b = 2) AND c = 3", 0);
  TExpToken* first = tree->Left->Left;
  TExpToken* second = tree->Right;
  // The nodes themselves trade places under their different parents, leaving (c = 3 AND b = 2) AND
  // a = 1; the pointers prove that no contents were copied.
  ExchangeTokens(*first, *second);
  EXPECT_EQ(tree->Right, first);
  EXPECT_EQ(tree->Left->Left, second);
}

TEST_F(ExpTest, AppendConditionJoinsWithAnd) {
  TExpToken* accumulated = nullptr;
  // release hands the node over to the accumulated condition. The first one becomes the condition
  // itself; later ones are joined under a new AND, so the pointer must be read again after each
  // call.
  AppendCondition(accumulated, Parse("a = 1", 0).release());
  EXPECT_EQ(accumulated->Text, "=");
  AppendCondition(accumulated, Parse("b = 2", 0).release());
  TTokenPtr owned(accumulated);
  EXPECT_EQ(owned->Operator, opAnd);
  EXPECT_EQ(owned->DataType, fldBoolean);
  EXPECT_EQ(owned->Right->Left->Text, "b");
}

TEST_F(ExpTest, TreePredicates) {
  TTokenPtr tree = Checked("NOT (Qty = 1 OR Qty = 2)");
  // The root is NOT, so the check looks through it to the OR beneath.
  EXPECT_TRUE(IsOrCondition(tree.get()));
  EXPECT_FALSE(IsAndCondition(tree.get()));
  EXPECT_TRUE(IsUnderNot(tree->Left->Left));
  // Only the condition counts as under the NOT; the column inside the comparison does not.
  EXPECT_FALSE(IsUnderNot(tree->Left->Left->Left));
  EXPECT_FALSE(IsUnderNot(nullptr));
  EXPECT_TRUE(ContainsColumn(tree.get()));
  EXPECT_FALSE(ContainsColumn(Parse("1 + UPPER('a')", 0).get()));
  EXPECT_TRUE(ContainsAggregate(Parse("1 + ABS(SUM(x))", pfAggregates).get()));
  EXPECT_FALSE(ContainsAggregate(Parse("1 + ABS(x)", 0).get()));
  EXPECT_EQ(FindFirstColumn(Parse("1 + SUBSTRING(s FROM b)", 0).get())->Text, "s");
}

TEST_F(ExpTest, TreesAreEqualAsWritten) {
  auto equal = [&](const char* a, const char* b) {
    // Both temporary trees live until the comparison has returned.
    return ExpressionsEqual(Parse(a, pfAggregates | pfAllColumns).get(),
                            Parse(b, pfAggregates | pfAllColumns).get());
  };
  EXPECT_FALSE(equal("SUM(a)", "SUM(b)"));
  EXPECT_TRUE(equal("SUM(a)", "sum(A)"));
  EXPECT_TRUE(equal("t.a + 1", "T.A + 1"));
  EXPECT_FALSE(equal("a + 1", "a + 2"));
  // The number 1 and the string '1' differ in type though they look alike.
  EXPECT_FALSE(equal("a + 1", "a + '1'"));
  EXPECT_FALSE(equal("COALESCE(a, b)", "COALESCE(a, b, c)"));
  EXPECT_FALSE(equal("CAST(a AS INTEGER)", "CAST(a AS SMALLINT)"));
  EXPECT_TRUE(equal("COUNT(*)", "count(*)"));
  // Binding does not count: a bound SUM(Qty) still equals the written one.
  TTokenPtr bound = Checked("SUM(Qty)", false, pfAggregates);
  EXPECT_TRUE(ExpressionsEqual(bound.get(), Parse("SUM(qty)", pfAggregates).get()));
  EXPECT_TRUE(ExpressionsEqual(nullptr, nullptr));
  EXPECT_FALSE(ExpressionsEqual(bound.get(), nullptr));
}

TEST(WildcardTest, TrailingRunsOnly) {
  EXPECT_TRUE(HasTrailingWildcard("ab*", '*'));
  EXPECT_TRUE(HasTrailingWildcard("ab**", '*'));
  // A wildcard before the trailing run disqualifies the pattern, because the rest would no longer
  // be a fixed prefix.
  EXPECT_FALSE(HasTrailingWildcard("a*b*", '*'));
  EXPECT_FALSE(HasTrailingWildcard("*ab", '*'));
  EXPECT_FALSE(HasTrailingWildcard("ab*c", '*'));
  EXPECT_FALSE(HasTrailingWildcard("ab", '*'));
  EXPECT_FALSE(HasTrailingWildcard("", '*'));
}

}  // namespace
}  // namespace engine::test
