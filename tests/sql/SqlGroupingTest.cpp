// Executing aggregates, GROUP BY, HAVING, DISTINCT, ORDER BY, TOP and UNION over real tables:
// the check values of the accumulation (RUNSUM, AVG, COUNT), the order and limits of each step,
// the union's combination from the last part to the first, and the binding refusals with their
// exact messages.
#include <gtest/gtest.h>

#include "tests/sql/SqlExecSupport.h"

namespace engine {
namespace {

using namespace sqltest;
using Rows = std::vector<std::string>;

// V: G INTEGER, X INTEGER, S SMALLINT, D DATE, N CHAR(10); groups 1, 2 and 3 with sums 5, 3, 7.
class SqlGroupingTest : public ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    CreateTable("V", {Int("G"), Int("X"), {"S", fldSmallInt}, Date("D"), Text("N", 10)});
    for (const char* row : {"1, 2, 1, NULL, 'b'", "2, 3, 2, NULL, 'A'", "1, 3, NULL, NULL, 'a'",
                            "3, 7, NULL, NULL, 'c'", "NULL, NULL, NULL, NULL, 'z'"}) {
      Run(std::string("INSERT INTO V VALUES (") + row + ")");
    }
  }
};

TEST_F(SqlGroupingTest, AggregateCheckValues) {
  const std::vector<std::pair<std::string, Rows>> cases = {
      // RUNSUM runs over the groups in key order; HAVING dropping a group keeps its total.
      {"SELECT G, SUM(X), RUNSUM(X) FROM V WHERE G IS NOT NULL GROUP BY G",
       {"1|5|5", "2|3|8", "3|7|15"}},
      {"SELECT G, SUM(X), RUNSUM(X) FROM V WHERE G IS NOT NULL GROUP BY G HAVING SUM(X) <> 3",
       {"1|5|5", "3|7|15"}},
      // The NULL group comes first; COUNT of its all-NULL values is 0.
      {"SELECT G, COUNT(X), COUNT(*) FROM V GROUP BY G", {"NULL|0|1", "1|2|2", "2|1|1", "3|1|1"}},
      {"SELECT AVG(S) FROM V", {"1.5"}},
      {"SELECT MIN(S), MAX(S), SUM(S) FROM V", {"1|2|3"}},
      {"SELECT COUNT(*) FROM V", {"5"}},
      {"SELECT COUNT(*) FROM V WHERE G > 1", {"2"}},
      // No qualifying row: one row, COUNT 0, AVG 0, the others NULL.
      {"SELECT SUM(X), COUNT(X), AVG(X), MIN(X) FROM V WHERE G > 100", {"NULL|0|0|NULL"}},
      {"SELECT COUNT(*) FROM V WHERE G > 100", {"0"}},
      // A non-aggregate column shows its group's first row.
      {"SELECT G, N, SUM(X) FROM V WHERE G = 1 GROUP BY G", {"1|b|5"}},
      {"SELECT G FROM V GROUP BY G HAVING G > 1", {"2", "3"}},
      {"SELECT G, SUM(X) FROM V GROUP BY G TOP 2", {"NULL|NULL", "1|5"}},
  };
  for (const auto& [sql, rows] : cases) EXPECT_EQ(Select(sql), rows) << sql;
}

TEST_F(SqlGroupingTest, AverageOfTwoNullAndFourIsThree) {
  CreateTable("A", {Int("X"), Date("D")});
  Run("INSERT INTO A VALUES (2, '0001-01-10')");
  Run("INSERT INTO A VALUES (NULL, NULL)");
  Run("INSERT INTO A VALUES (4, '0001-01-13')");
  EXPECT_EQ(Select("SELECT AVG(X) FROM A"), (Rows{"3"}));
  // Day numbers 10 and 13 average to day 11 (truncated), summed in 64 bits.
  EXPECT_EQ(Select("SELECT AVG(D) FROM A"), (Rows{"11"}));
  // 1024 day numbers near the end of the calendar: their sum leaves 32 bits, their average
  // does not.
  CreateTable("Late", {Date("D")});
  Run("INSERT INTO Late VALUES ('9999-12-31')");
  for (int i = 0; i < 10; ++i) Run("INSERT INTO Late SELECT D FROM Late");
  EXPECT_EQ(Select("SELECT AVG(D) FROM Late"), Select("SELECT MAX(D) FROM Late"));
}

TEST_F(SqlGroupingTest, GroupsOutgrowingTheMemoryBufferAddUpAlike) {
  // Groups 0, 1, 2 come two rows at a time, twice: with two record buffers the groups held in
  // memory are written out part by part (some parts starting with a NULL date) and the sort adds
  // the parts up; with the usual buffers they all stay in memory.
  CreateTable("P", {Int("G"), Int("X"), Date("D")});
  for (int i = 0; i < 12; ++i) {
    const std::string day = i % 4 == 2 ? "NULL" : "'0001-01-" + std::to_string(10 + i) + "'";
    Run("INSERT INTO P VALUES (" + std::to_string(i / 2 % 3) + ", " + std::to_string(i) + ", " +
        day + ")");
  }
  const Rows expected = {"0|12|3|4|14|14|3.5", "1|16|3|4|22|36|5.5", "2|16|3|4|30|66|7.5"};
  for (const std::int32_t buffers : {8192, 2}) {
    session->RecordBufferCount = buffers;
    EXPECT_EQ(Select("SELECT G, AVG(D), COUNT(D), COUNT(*), SUM(X), RUNSUM(X), AVG(X) FROM P "
                     "GROUP BY G"),
              expected)
        << buffers << " buffers";
  }
}

TEST_F(SqlGroupingTest, AggregateNamesAreNumbered) {
  TDataCursor* cursor = Run("SELECT SUM(X), SUM(X), COUNT(*), AVG(X) FROM V");
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(NamesOf(*cursor), "Sum Of X|Sum Of X_1|Count Of *|Average Of X");
}

TEST_F(SqlGroupingTest, SumOverflowIsAnErrorNotAWrap) {
  CreateTable("L", {{"Y", fldLargeInt}});
  Run("INSERT INTO L VALUES (9000000000000000000)");
  Run("INSERT INTO L VALUES (9000000000000000000)");
  EXPECT_NE(ErrorOf("SELECT SUM(Y) FROM L").find("overflow"), std::string::npos);
}

TEST_F(SqlGroupingTest, DistinctOrderByAndTop) {
  const std::vector<std::pair<std::string, Rows>> cases = {
      {"SELECT DISTINCT G FROM V", {"NULL", "1", "2", "3"}},
      {"SELECT DISTINCT G FROM V ORDER BY G TOP 2", {"NULL", "1"}},
      {"SELECT DISTINCT G FROM V ORDER BY G DESC", {"3", "2", "1", "NULL"}},
      {"SELECT G, X FROM V ORDER BY 2 DESC, G", {"3|7", "1|3", "2|3", "1|2", "NULL|NULL"}},
      {"SELECT X FROM V ORDER BY X TOP 2", {"NULL", "2"}},
      // NOCASE: b, A, a as A, a, b, equal keys in their earlier order.
      {"SELECT N FROM V WHERE N < 'y' ORDER BY N NOCASE", {"A", "a", "b", "c"}},
      {"SELECT N FROM V WHERE N < 'y' ORDER BY N", {"A", "a", "b", "c"}},
      {"SELECT G, SUM(X) FROM V WHERE G > 0 GROUP BY G ORDER BY 2 DESC", {"3|7", "1|5", "2|3"}},
  };
  for (const auto& [sql, rows] : cases) EXPECT_EQ(Select(sql), rows) << sql;
}

TEST_F(SqlGroupingTest, MaxRowCountLimitsTheResultNotTheInput) {
  statement = std::make_unique<TQueryStatement>(*directory);
  statement->Prepare("SELECT DISTINCT G FROM V");
  statement->MainQuery->MaxRowCount = 2;
  TDataCursor* cursor = Execute({});
  EXPECT_EQ(RowsOf(*cursor), (Rows{"NULL", "1"}));
  statement = std::make_unique<TQueryStatement>(*directory);
  statement->Prepare("SELECT G, SUM(X) FROM V GROUP BY G ORDER BY 2 DESC");
  statement->MainQuery->MaxRowCount = 1;
  cursor = Execute({});
  EXPECT_EQ(RowsOf(*cursor), (Rows{"3|7"}));
}

TEST_F(SqlGroupingTest, UnionCombinesFromTheLastPart) {
  CreateTable("W", {Int("G"), Int("X")});
  for (const char* row : {"1, 2", "1, 2", "9, 9"}) {
    Run(std::string("INSERT INTO W VALUES (") + row + ")");
  }
  const std::vector<std::pair<std::string, Rows>> cases = {
      {"SELECT G, X FROM W UNION SELECT G, X FROM W", {"1|2", "9|9"}},
      {"SELECT G, X FROM W UNION ALL SELECT G, X FROM W WHERE G = 9", {"1|2", "1|2", "9|9", "9|9"}},
      {"SELECT G, X FROM W UNION ALL SELECT G, X FROM W UNION SELECT G, X FROM W",
       {"1|2", "1|2", "9|9", "1|2", "9|9"}},
      {"SELECT G, X FROM W UNION ALL SELECT G, X FROM V WHERE G = 3 ORDER BY 2 DESC TOP 2",
       {"9|9", "3|7"}},
      {"SELECT G FROM W WHERE G = 9 UNION ALL SELECT G FROM V WHERE G > 0 TOP 1", {"9", "1"}},
      // A last part laid out as the part before it writes into that part's table, after its
      // rows: its own TOP, a join, and a middle part taking the last one's rows.
      {"SELECT G, X FROM V WHERE G = 2 UNION ALL SELECT G, X FROM W TOP 2", {"2|3", "1|2", "1|2"}},
      {"SELECT G, X FROM W WHERE G = 9 UNION SELECT V.G, V.X FROM V, W WHERE V.G = W.G",
       {"1|2", "1|3", "9|9"}},
      {"SELECT G, X FROM W WHERE G = 9 UNION ALL SELECT G, X FROM V WHERE G = 3 UNION "
       "SELECT G, X FROM W TOP 2",
       {"9|9", "1|2", "3|7"}},
  };
  for (const auto& [sql, rows] : cases) EXPECT_EQ(Select(sql), rows) << sql;
}

// Computed columns over one table are computed by a program over the record in place where
// their tree allows; over a join (here with a table of one row) by the tree evaluator. Both give
// the same values: integer wrapping, NULLs, a CAST or a division that cannot give a value, the
// accumulation of aggregates over expressions and the groups of an expression key.
TEST_F(SqlGroupingTest, ComputedColumnsAgreeWithTheTreeEvaluator) {
  CreateTable("E", {Int("G"), Int("X"), {"S", fldSmallInt}, {"L", fldLargeInt}, Float("F")});
  for (const char* row :
       {"7, 2147483647, 32767, 9223372036854775807, 2.5",
        "-7, -2147483648, -32768, -9223372036854775808, -2.5", "NULL, 100, NULL, 5, 1e300",
        "250, 0, 3, NULL, NULL", "251, 1, 4, 6, 0.75"}) {
    Run(std::string("INSERT INTO E VALUES (") + row + ")");
  }
  CreateTable("One", {Int("K")});
  Run("INSERT INTO One VALUES (1)");
  const std::vector<std::pair<std::string, Rows>> cases = {
      {"G - CAST(G / 100 AS INTEGER) * 100 AS P", {"7", "-7", "NULL", "50", "51"}},
      {"X + 1 AS P", {"-2147483648", "-2147483647", "101", "1", "2"}},
      {"S * S AS P", {"1073676289", "1073741824", "NULL", "9", "16"}},
      {"-S AS P", {"-32767", "-32768", "NULL", "-3", "-4"}},
      {"L * 2 AS P", {"-2", "0", "10", "NULL", "12"}},
      {"CAST(F AS INTEGER) AS P", {"2", "-2", "NULL", "NULL", "0"}},
      {"CAST(L AS SMALLINT) AS P", {"NULL", "NULL", "5", "NULL", "6"}},
      {"CAST(X / 0 AS INTEGER) AS P", {"NULL", "NULL", "NULL", "NULL", "NULL"}},
      {"CAST(F * 4e18 AS LARGEINT) AS P", {"NULL", "NULL", "NULL", "NULL", "3000000000000000000"}},
      {"CAST(X AS SMALLINT) AS P", {"NULL", "NULL", "100", "0", "1"}},
      {"CAST(S AS FLOAT) / 4 AS P", {"8191.75", "-8192", "NULL", "0.75", "1"}},
      {"X / G AS P", {"306783378.1", "306783378.3", "NULL", "0", "0.003984063745"}},
      {"G + 0.5 AS P", {"7.5", "-6.5", "NULL", "250.5", "251.5"}},
      {"CAST(G AS LARGEINT) * 3000000000000000000 AS P",
       {"2553255926290448384", "-2553255926290448384", "NULL", "-6316507022091616256",
        "-3316507022091616256"}},
  };
  for (const auto& [column, rows] : cases) {
    EXPECT_EQ(Select("SELECT " + column + " FROM E"), rows) << column;
    EXPECT_EQ(Select("SELECT " + column + " FROM E, One"), rows) << column << " (join)";
  }
  const std::vector<std::pair<std::string, Rows>> grouped = {
      {"SELECT SUM(G * 2), AVG(S + 1), MIN(X - 1), MAX(-L), SUM(CAST(S AS SMALLINT)) FROM E",
       {"1002|2.5|-1|-5|6"}},
      {"SELECT G - CAST(G / 2 AS INTEGER) * 2 AS P, COUNT(*), SUM(X), AVG(F * 2) FROM E "
       "GROUP BY P",
       {"NULL|1|100|2e+300", "-1|1|-2147483648|-5", "0|1|0|0", "1|2|2147483648|3.25"}},
      {"SELECT DISTINCT CAST(G / 125 AS INTEGER) FROM E", {"NULL", "0", "2"}},
      // Aggregates of plain columns whose input is the stored value, and COUNT(*).
      {"SELECT COUNT(*), SUM(F), AVG(F), MIN(L), MAX(L), MIN(F), MAX(S), AVG(L) FROM E",
       {"5|1e+300|2.5e+299|-9223372036854775808|9223372036854775807|-2.5|32767|2.75"}},
      {"SELECT S - CAST(S / 2 AS INTEGER) * 2 AS P, COUNT(*), SUM(F), MAX(L), SUM(L) FROM E "
       "WHERE L < 9000000000000000000 GROUP BY P",
       {"NULL|1|1e+300|5|5", "0|2|-1.75|6|-9223372036854775802"}},
  };
  for (const auto& [sql, rows] : grouped) {
    EXPECT_EQ(Select(sql), rows) << sql;
    const std::string join =
        sql.substr(0, sql.find(" FROM E")) + " FROM E, One" + sql.substr(sql.find(" FROM E") + 7);
    EXPECT_EQ(Select(join), rows) << join;
  }
  CreateTable("Big", {Int("G")});
  for (const char* row : {"1", "1", "2"}) Run(std::string("INSERT INTO Big VALUES (") + row + ")");
  for (const char* from : {" FROM Big", " FROM Big, One"}) {
    EXPECT_NE(ErrorOf(std::string("SELECT SUM(CAST(G AS LARGEINT) * 3000000000000000000)") + from)
                  .find("overflow"),
              std::string::npos)
        << from;
  }
}

TEST_F(SqlGroupingTest, BindingRefusals) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SELECT G, SUM(X) FROM V GROUP BY N",
       "Invalid column name 'N' or table correlation name '' specified in GROUP BY clause"},
      {"SELECT G, X FROM V ORDER BY 3", "Invalid column number '3' specified in ORDER BY clause"},
      {"SELECT G, X FROM V GROUP BY G HAVING SUM(X) > 1",
       "Expression in HAVING clause not found in source columns"},
      {"SELECT G, SUM(X) FROM V",
       "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing"},
      {"SELECT G FROM V HAVING G > 1",
       "A GROUP BY clause must exist in order to use the HAVING clause"},
      {"SELECT G, X FROM V UNION SELECT G FROM V",
       "The number of columns  in the UNION query must match the number of columns in the "
       "master query"},
      {"SELECT G FROM V UNION ALL SELECT S FROM V",
       "Type mismatch between column expression 'S' in the UNION ALL query and column "
       "expression 'G' in the master query"},
  };
  for (const auto& [sql, message] : cases) EXPECT_EQ(ErrorOf(sql), message) << sql;
}

}  // namespace
}  // namespace engine
