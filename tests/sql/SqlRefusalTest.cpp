// Malformed statements and the exact message each one is refused with (engine error 11949,
// "SQL error - " and the message). Every refusal leaves the statement unprepared and gives every
// node back to the pool (checked by the fixture).
#include <gtest/gtest.h>

#include <string>

#include "tests/sql/SqlTestSupport.h"

namespace engine::test {
namespace {

// Feeds malformed SQL to the engine's parser and compares the refusal text it gets back, word for
// word, with the text written beside the statement. The cases are plain pairs of strings, split
// into four groups that all run through one parameterized test body, which asks the fixture's
// Refusal helper for the message. Three stand-alone tests on the base fixture cover what a pair of
// strings cannot: the fields of the thrown exception, the depth limit on sub-selects, and a very
// long UNION chain. Those tests look at the shared statement object directly, so the order of
// their calls matters: a later Prepare or Refusal changes what the statement holds.
struct RefusalCase {
  // Filled by position, statement first and message second. Both members have the same type, so a
  // swapped pair still compiles and shows up only as a failing test. The pointers refer to string
  // literals, which live as long as the program, so copying a case into the parameter list copies
  // no text and nothing has to be freed.
  const char* sql;
  // Only the part after "SQL error - "; the full text of the exception is spelled out once, in
  // RefusalIsSqlErrorWithTheMessageAsExtraText. Long messages are split over adjacent literals
  // that the compiler joins without adding anything, so the space at a split has to be inside one
  // of the pieces.
  const char* message;
};

// The statement names the test (no case ends with a backslash, which the test list would read
// as an escape).
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.sql;
}

// The body is empty because everything comes from the two bases: the statement and helpers from
// SqlTest, GetParam() from WithParamInterface. SqlTest is already a gtest fixture, as TEST_F uses
// it below, so testing::TestWithParam would not fit here: it would bring in testing::Test a second
// time.
class SqlRefusalTest : public SqlTest, public testing::WithParamInterface<RefusalCase> {};

// Runs once for each case of the groups instantiated below, with a new fixture object each time,
// so no case sees the statement another one left behind. No name generator is passed, so gtest
// numbers the cases by position within their group, and a case inserted in the middle shifts the
// numbers of those after it. A filter should therefore not rely on a number staying the same.
TEST_P(SqlRefusalTest, RefusesWithItsMessage) {
  // The whole text has to match, including quotes, commas and spacing. This relies on Refusal
  // returning a string object, because EXPECT_EQ on two char pointers would compare addresses. The
  // statement is streamed as well, so that a failure report shows it next to the two messages.
  EXPECT_EQ(Refusal(GetParam().sql), GetParam().message) << GetParam().sql;
}

// A macro rather than a constant, because the cases glue it to the literal that follows, and only
// literals can be joined that way: KEYWORD_EXPECTED ", instead found ''" becomes one string. The
// text ends without punctuation, so each use starts with its own comma. The list in the message is
// not the full set of accepted openings: START, ROLLBACK and COMMIT get past this check in the
// cases below and fail later, with messages of their own.
#define KEYWORD_EXPECTED "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, or DROP keyword expected"

// Refusals at the start and end of a statement and in splitting the text into symbols. An empty
// pair of quotes after "instead found" means the text ran out. A later statement can refuse the
// whole text: in "SELECT a FROM t; SELECT" the first is well formed, and the message is about the
// second. An unclosed quote or bracket swallows the rest, so "SELECT 'abc FROM t" reports
// everything after the quote, "abc FROM t". WORK is accepted after ROLLBACK and COMMIT, which is
// why the word after it is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Statements, SqlRefusalTest,
    testing::Values(
        RefusalCase{"", KEYWORD_EXPECTED ", instead found ''"},
        RefusalCase{"MERGE t", KEYWORD_EXPECTED ", instead found 'MERGE'"},
        // The statement after the first ";" is empty.
        RefusalCase{"SELECT a FROM t;;", KEYWORD_EXPECTED ", instead found ';'"},
        RefusalCase{"DELETE FROM t; ; DELETE FROM u", KEYWORD_EXPECTED ", instead found ';'"},
        RefusalCase{"SELECT a FROM t; SELECT", "Source column expression is empty"},
        RefusalCase{"(DELETE FROM t)", "SELECT keyword expected, instead found 'DELETE'"},
        RefusalCase{"CREATE VIEW v",
                    "TABLE, INDEX, UNIQUE, ASC, ASCENDING, DESC, DESCENDING, or NOCASE keyword "
                    "expected, instead found 'VIEW'"},
        RefusalCase{"ALTER INDEX i", "TABLE keyword expected, instead found 'INDEX'"},
        RefusalCase{"DROP VIEW v", "TABLE or INDEX keyword expected, instead found 'VIEW'"},
        RefusalCase{"START WORK", "TRANSACTION keyword expected, instead found 'WORK'"},
        RefusalCase{"START TRANSACTION t",
                    "End of START TRANSACTION statement expected, instead found 't'"},
        RefusalCase{"ROLLBACK WORK now", "End of ROLLBACK statement expected, instead found 'now'"},
        RefusalCase{"COMMIT WORK FLUSH x", "End of COMMIT statement expected, instead found 'x'"},
        RefusalCase{"SELECT 'abc FROM t",
                    "Missing single quote after 'abc FROM t' in SQL statement"},
        RefusalCase{"SELECT a FROM [t", "Missing right bracket after 't' in SQL statement"}));

// Roughly in clause order: select list, FROM, joins, WHERE, GROUP BY, HAVING, ORDER BY, options,
// UNION, sub-selects and INTO. The symbol reported is where parsing stopped, which may be later
// than the mistake seems to be. In "SELECT a t" the t is taken as a name for the column, so FROM
// is missed only at the end of the text and '' is reported. Likewise "JOIN u x y" accepts x as the
// name of u and reports y. Correlation names are compared without regard to case, and the later
// spelling is reported: X then x gives 'x'.
INSTANTIATE_TEST_SUITE_P(
    Select, SqlRefusalTest,
    testing::Values(
        RefusalCase{"SELECT", "Source column expression is empty"},
        RefusalCase{"SELECT , a FROM t",
                    "Unknown or unexpected symbol ',' found in source column expression"},
        RefusalCase{"SELECT a AS , b FROM t",
                    "Symbol or string expected after AS keyword, instead found ','"},
        RefusalCase{"SELECT a x.) FROM t",
                    "Symbol or string expected after table correlation name, instead found ')'"},
        RefusalCase{"SELECT a t", "FROM keyword expected, instead found ''"},
        // TOP stands among the options after the clauses, not before the select list.
        RefusalCase{"SELECT TOP 5 a FROM t", "FROM keyword expected, instead found '5'"},
        RefusalCase{"SELECT a, ? FROM t", "Parameters are not allowed in source column expression"},
        RefusalCase{"SELECT SUM(SUM(a)) FROM t", "Aggregate functions cannot be nested"},
        RefusalCase{"SELECT SUM(a) + 1 FROM t",
                    "Aggregate functions cannot be used within expressions"},
        RefusalCase{"SELECT a FROM", "Table name expected after FROM keyword, instead found ''"},
        RefusalCase{"SELECT a FROM t AS",
                    "Symbol or string expected after AS keyword, instead found ''"},
        RefusalCase{"SELECT a FROM t, t",
                    "Duplicate table correlation name 't' found in source tables"},
        RefusalCase{"SELECT a FROM t X, u x",
                    "Duplicate table correlation name 'x' found in source tables"},
        RefusalCase{"SELECT a FROM t JOIN",
                    "Table name expected after JOIN keyword, instead found ''"},
        RefusalCase{"SELECT a FROM t INNER u",
                    "JOIN keyword expected after INNER keyword, instead found 'u'"},
        RefusalCase{"SELECT a FROM t LEFT OUTER u",
                    "JOIN keyword expected after LEFT or OUTER keyword, instead found 'u'"},
        RefusalCase{"SELECT a FROM t RIGHT u",
                    "JOIN keyword expected after RIGHT or OUTER keyword, instead found 'u'"},
        RefusalCase{"SELECT a FROM t JOIN u x y",
                    "ON keyword expected in JOIN clause, instead found 'y'"},
        RefusalCase{"SELECT a FROM t JOIN u ON", "JOIN clause is empty"},
        RefusalCase{"SELECT a FROM t JOIN u ON a IN (SELECT b FROM v)",
                    "Sub-select queries are not allowed in JOIN clause"},
        RefusalCase{"SELECT a FROM t JOIN u ON t.a = u.a FULL JOIN v ON t.a = v.a",
                    "Full outer joins are currently not supported in SQL SELECT statements"},
        RefusalCase{"SELECT a FROM t FULL OUTER JOIN u ON t.a = u.a",
                    "Full outer joins are currently not supported in SQL SELECT statements"},
        RefusalCase{"SELECT a FROM t FULL JOIN u ON a = b",
                    "Full outer joins are currently not supported in SQL SELECT statements"},
        RefusalCase{"SELECT a FROM (t JOIN u ON t.a = u.a", "Mismatched join parentheses"},
        RefusalCase{"SELECT a FROM t WHERE", "WHERE clause is empty"},
        RefusalCase{"SELECT a FROM t WHERE ;", "WHERE clause is empty"},
        RefusalCase{"SELECT a FROM t WHERE SUM(a) > 1",
                    "Aggregate functions are not allowed in WHERE clause"},
        RefusalCase{"SELECT a FROM t GROUP a",
                    "BY keyword expected after GROUP keyword, instead found 'a'"},
        RefusalCase{"SELECT a FROM t GROUP BY (a)",
                    "Column name or column number expected in GROUP BY clause, instead found '('"},
        RefusalCase{"SELECT a FROM t GROUP BY 0",
                    "Column name or column number expected in GROUP BY clause, instead found '0'"},
        RefusalCase{"SELECT a FROM t HAVING", "HAVING clause is empty"},
        RefusalCase{"SELECT a FROM t GROUP BY a HAVING a = ?",
                    "Parameters are not allowed in HAVING clause"},
        RefusalCase{"SELECT a FROM t ORDER a",
                    "BY keyword expected after ORDER keyword, instead found 'a'"},
        RefusalCase{"SELECT a FROM t ORDER BY -1",
                    "Column name or column number expected in ORDER BY clause, instead found '-'"},
        RefusalCase{"SELECT a FROM t ORDER BY 40000",
                    "Column name or column number expected in ORDER BY clause, instead found "
                    "'40000'"},
        RefusalCase{"SELECT a FROM t ORDER BY a DESC NOCASE x",
                    "End of SELECT statement expected, instead found 'x'"},
        RefusalCase{"SELECT a FROM t TOP",
                    "Integer value expected after TOP keyword, instead found ''"},
        RefusalCase{"SELECT a FROM t TOP 99999999999",
                    "Integer value expected after TOP keyword, instead found '99999999999'"},
        RefusalCase{"SELECT a FROM t WITH",
                    "LOCKS keyword expected after WITH keyword, instead found ''"},
        RefusalCase{"SELECT a FROM t LANGUAGE 'Klingon'",
                    "Invalid language constant 'Klingon' specified after LANGUAGE keyword"},
        RefusalCase{"SELECT a FROM t LANGUAGE 'ANSI Standard' SORT 'German Phone Book Order'",
                    "Invalid sort constant 'German Phone Book Order' specified after SORT keyword"},
        RefusalCase{"SELECT a FROM t ENCRYPTED 'x'",
                    "WITH keyword expected after ENCRYPTED keyword, instead found 'x'"},
        // The options stand in a fixed order.
        RefusalCase{"SELECT a FROM t NOJOINOPTIMIZE TOP 5",
                    "End of SELECT statement expected, instead found 'TOP'"},
        RefusalCase{"(SELECT a FROM t",
                    "Right parentheses expected after SELECT statement, instead found ''"},
        RefusalCase{"(SELECT a FROM t ORDER BY a) UNION SELECT a FROM u",
                    "You cannot use an ORDER BY clause within a UNIONed query"},
        RefusalCase{"SELECT a FROM t ORDER BY a UNION SELECT a FROM u",
                    "You cannot use an ORDER BY clause within a UNIONed query"},
        RefusalCase{"SELECT a FROM t UNION SELECT a FROM u ORDER BY a UNION SELECT a FROM v",
                    "You cannot use an ORDER BY clause within a UNIONed query"},
        RefusalCase{"SELECT a FROM t UNION (SELECT a FROM u ORDER BY a)",
                    "Right parentheses expected after SELECT statement, instead found 'ORDER'"},
        RefusalCase{"SELECT a FROM t UNION", "SELECT keyword expected, instead found ''"},
        RefusalCase{"SELECT a FROM t UNION DELETE FROM t",
                    "SELECT keyword expected, instead found 'DELETE'"},
        RefusalCase{"SELECT a FROM t WHERE a IN (SELECT b INTO x FROM u)",
                    "The INTO clause can only be used with the master query"},
        RefusalCase{"SELECT a FROM t UNION SELECT a INTO x FROM u",
                    "The INTO clause can only be used with the master query"},
        RefusalCase{"INSERT INTO t SELECT a INTO x FROM u",
                    "The INTO clause can only be used with the master query"},
        RefusalCase{"SELECT a INTO ( FROM t",
                    "Result table name expected in INTO clause, instead found '('"},
        RefusalCase{"SELECT a INTO x/1 FROM t",
                    "Result table name expected in INTO clause, instead found '1'"},
        RefusalCase{
            "SELECT a FROM t WHERE a IN (SELECT b FROM u",
            "Expected right parentheses for IN operator, instead found '' in WHERE clause"}));

// INSERT, UPDATE and DELETE. COMMIT INTERVAL has two messages, depending on how far the number
// got: 0 and 000 are read as integers and then fail the "greater than 0" check, while -5 stops at
// the minus sign and 3000000000, above the 32-bit signed maximum of 2147483647, is not accepted as
// an integer at all. UPDATE with FROM compares more than the table name: a differing correlation
// name (x against y, or x against none) or an added MEMORY also counts as no match. The two spaces
// in "SELECT  keyword" are part of the compared text.
INSTANTIATE_TEST_SUITE_P(
    DataChanges, SqlRefusalTest,
    testing::Values(
        RefusalCase{"INSERT t VALUES (1)", "INTO keyword expected, instead found 't'"},
        RefusalCase{"INSERT INTO (a) VALUES (1)",
                    "Table name expected after INTO clause, instead found '('"},
        RefusalCase{"INSERT INTO MEMORY (a) VALUES (1)",
                    "Table name expected after INTO keyword, instead found '('"},
        RefusalCase{"INSERT INTO t (", "Table column name is empty"},
        RefusalCase{"INSERT INTO t (a, b VALUES (1, 2)",
                    "Right parentheses expected after list of table columns, instead found "
                    "'VALUES'"},
        RefusalCase{"INSERT INTO t VALUES 1",
                    "Left parentheses expected after VALUES keyword, instead found '1'"},
        RefusalCase{"INSERT INTO t VALUES (", "Value expression is empty"},
        RefusalCase{"INSERT INTO t VALUES (1, 2",
                    "Right parentheses expected after list of values, instead found ''"},
        RefusalCase{"INSERT INTO t (a) DEFAULT VALUES",
                    "VALUES or SELECT  keyword expected, instead found 'DEFAULT'"},
        RefusalCase{"INSERT INTO t VALUES (a LIKE 'x')",
                    "Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in "
                    "value expression"},
        RefusalCase{"INSERT INTO t VALUES (SUM(a))",
                    "Aggregate functions are not allowed in value expression"},
        RefusalCase{"INSERT INTO t (SELECT a FROM u",
                    "Right parentheses expected after SELECT statement, instead found ''"},
        RefusalCase{"INSERT INTO t VALUES (1) NOAUTOINC COMMIT",
                    "INTERVAL and/or FLUSH keywords expected after COMMIT keyword, instead found "
                    "''"},
        RefusalCase{"INSERT INTO t SELECT a FROM u COMMIT INTERVAL 0",
                    "Integer value greater than 0 expected after INTERVAL keyword, instead found "
                    "'0'"},
        RefusalCase{"DELETE FROM t COMMIT INTERVAL 000",
                    "Integer value greater than 0 expected after INTERVAL keyword, instead found "
                    "'000'"},
        RefusalCase{"DELETE FROM t COMMIT INTERVAL -5",
                    "Integer value expected after INTERVAL keyword, instead found '-'"},
        RefusalCase{"UPDATE t SET a = 1 COMMIT INTERVAL 3000000000",
                    "Integer value expected after INTERVAL keyword, instead found '3000000000'"},
        RefusalCase{"INSERT INTO t VALUES (1) NOJOINOPTIMIZE",
                    "End of INSERT statement expected, instead found 'NOJOINOPTIMIZE'"},
        RefusalCase{"INSERT INTO t VALUES (1) COMMIT FLUSH NOAUTOINC",
                    "End of INSERT statement expected, instead found 'NOAUTOINC'"},
        RefusalCase{"UPDATE (t) SET a = 1", "Table name expected, instead found '('"},
        RefusalCase{"UPDATE t a = 1", "SET keyword expected, instead found '='"},
        RefusalCase{"UPDATE t SET a 1",
                    "Assignment (=) operator expected after column name, instead found '1'"},
        RefusalCase{"UPDATE t SET a + 1 = 2",
                    "Assignment (=) operator expected after column name, instead found '+'"},
        RefusalCase{"UPDATE t SET a =", "Value expression is empty"},
        RefusalCase{"UPDATE t SET a = 1 FROM u",
                    "The first source table specified in FROM clause must match the table being "
                    "updated in the UPDATE statement"},
        RefusalCase{"UPDATE t x SET a = 1 FROM t y",
                    "The first source table specified in FROM clause must match the table being "
                    "updated in the UPDATE statement"},
        RefusalCase{"UPDATE t x SET a = 1 FROM t",
                    "The first source table specified in FROM clause must match the table being "
                    "updated in the UPDATE statement"},
        RefusalCase{"UPDATE t SET a = 1 FROM MEMORY t",
                    "The first source table specified in FROM clause must match the table being "
                    "updated in the UPDATE statement"},
        RefusalCase{"UPDATE t SET a = 1 FROM t, u, U",
                    "Duplicate table correlation name 'U' found in source tables"},
        RefusalCase{"UPDATE t SET a = 1 WHERE", "WHERE clause is empty"},
        RefusalCase{"UPDATE t SET a = 1 NOJOINOPTIMIZE NOAUTOINC",
                    "End of UPDATE statement expected, instead found 'NOAUTOINC'"},
        RefusalCase{"DELETE t", "FROM keyword expected, instead found 't'"},
        RefusalCase{"DELETE FROM", "Table name expected after FROM keyword, instead found ''"},
        RefusalCase{"DELETE FROM t x NOAUTOINC",
                    "End of DELETE statement expected, instead found 'NOAUTOINC'"}));

INSTANTIATE_TEST_SUITE_P(
    Definitions, SqlRefusalTest,
    testing::Values(
        RefusalCase{"CREATE TABLE (a INT)",
                    "Table name expected after CREATE TABLE keywords, instead found '('"},
        RefusalCase{"CREATE TABLE IF EXISTS t (a INT)",
                    "NOT keyword expected after IF keyword, instead found 'EXISTS'"},
        RefusalCase{"CREATE TABLE IF NOT t (a INT)",
                    "EXISTS keyword expected after NOT keyword, instead found 't'"},
        RefusalCase{"CREATE TABLE t a INT",
                    "Left parentheses expected before list of table columns, instead found 'a'"},
        RefusalCase{"CREATE TABLE t (a)",
                    "SQL data type keyword expected, instead found ')' in table column"},
        RefusalCase{"CREATE TABLE t (a STRING)",
                    "SQL data type keyword expected, instead found 'STRING' in table column"},
        RefusalCase{"CREATE TABLE t (a CHAR(0))",
                    "Length argument must be an integer greater than 0 and less than or equal to "
                    "250 in table column"},
        RefusalCase{"CREATE TABLE t ((a + b) INT)",
                    "Table column name expected, instead found '(a + b)'"},
        RefusalCase{"CREATE TABLE t (a INT, ", "Table column name is empty"},
        // Attributes stand in a fixed order: NOT NULL after DEFAULT ends the column list.
        RefusalCase{"CREATE TABLE t (a INT DEFAULT 1 NOT NULL)",
                    "Right parentheses expected after CREATE TABLE statement, instead found "
                    "'NOT'"},
        RefusalCase{"CREATE TABLE t (a INT NOT 1)",
                    "NULL keyword expected after NOT keyword, instead found '1'"},
        RefusalCase{"CREATE TABLE t (a INT DEFAULT x)",
                    "Default expression expected after DEFAULT keyword, instead found 'x'"},
        RefusalCase{"CREATE TABLE t (a INT MIN ?)",
                    "Minimum expression expected after MIN or MINIMUM keyword, instead found '?'"},
        RefusalCase{"CREATE TABLE t (a INT MAXIMUM \"9\")",
                    "Maximum expression expected after MAX or MAXIMUM keyword, instead found '9'"},
        RefusalCase{"CREATE TABLE t (a CHAR(5) CHARCASE TITLE)",
                    "UPPER, LOWER, or NOCHANGE keyword expected after CHARCASE keyword, instead "
                    "found 'TITLE'"},
        RefusalCase{"CREATE TABLE t (a INT, UNIQUE KEY (a))",
                    "PRIMARY keyword expected, instead found 'KEY'"},
        RefusalCase{"CREATE TABLE t (a INT, PRIMARY (a))",
                    "KEY keyword expected after PRIMARY keyword, instead found '('"},
        RefusalCase{"CREATE TABLE t (a INT, PRIMARY KEY a)",
                    "Left parentheses expected, instead found 'a'"},
        RefusalCase{"CREATE TABLE t (a INT, PRIMARY KEY (a b))",
                    "Right parentheses expected, instead found 'b'"},
        RefusalCase{"CREATE TABLE t (a INT, PRIMARY KEY (t.a))",
                    "Invalid use of table correlation name 't' specified in indexed columns"},
        RefusalCase{"CREATE TABLE t (a INT, PRIMARY KEY ((a+1)))",
                    "Index column name expected, instead found '(a+1)'"},
        RefusalCase{"CREATE TABLE t (a INT, PRIMARY KEY (a) COMPRESS ALL)",
                    "FULL, DUPBYTE, TRAILBYTE, or NONE keyword expected after COMPRESS keyword, "
                    "instead found 'ALL'"},
        RefusalCase{"CREATE TABLE t (a INT TEXT (a))",
                    "INDEX keyword expected after TEXT keyword, instead found '('"},
        RefusalCase{"CREATE TABLE t (a INT TEXT INDEX a)",
                    "Left parentheses expected after TEXTINDEX keyword, instead found 'a'"},
        RefusalCase{"CREATE TABLE t (a INT TEXT INDEX (a STOP",
                    "Right parentheses expected after TEXT INDEX clause, instead found 'STOP'"},
        RefusalCase{"CREATE TABLE t (a MEMO TEXT INDEX (a) STOP 'x')",
                    "WORDS keyword expected after STOP keyword, instead found 'x'"},
        RefusalCase{"CREATE TABLE t (a MEMO TEXT INDEX (a) STOP WORDS", "Stop words are empty"},
        RefusalCase{"CREATE TABLE t (a MEMO TEXT INDEX (a) STOP WORDS word)",
                    "Invalid column name 'word' or table correlation name '' specified in stop "
                    "words"},
        RefusalCase{"CREATE TABLE t (a MEMO TEXT INDEX (a) SPACE 'x')",
                    "CHARS keyword expected after SPACE keyword, instead found 'x'"},
        RefusalCase{"CREATE TABLE t (a MEMO TEXT INDEX (a) INCLUDE 'x')",
                    "CHARS keyword expected after INCLUDE keyword, instead found 'x'"},
        RefusalCase{"CREATE TABLE t (a MEMO TEXT INDEX (a) SPACE CHARS", "Character set is empty"},
        RefusalCase{"CREATE TABLE t (a INT BLOB SIZE 512)",
                    "BLOCK keyword expected after BLOB keyword, instead found 'SIZE'"},
        RefusalCase{"CREATE TABLE t (a INT BLOB BLOCK 512)",
                    "SIZE keyword expected after BLOCK keyword, instead found '512'"},
        RefusalCase{"CREATE TABLE t (a INT BLOB BLOCK SIZE 70000)",
                    "Integer value expected after SIZE keyword, instead found '70000'"},
        RefusalCase{"CREATE TABLE t (a INT USER VERSION 2)",
                    "MAJOR or MINOR keyword expected after USER keyword, instead found 'VERSION'"},
        RefusalCase{"CREATE TABLE t (a INT USER MAJOR 2)",
                    "VERSION keyword expected after MAJOR keyword, instead found '2'"},
        RefusalCase{"CREATE TABLE t (a INT USER MINOR 2)",
                    "VERSION keyword expected after MINOR keyword, instead found '2'"},
        RefusalCase{"CREATE TABLE t (a INT USER MINOR VERSION x)",
                    "Integer value expected after VERSION keyword, instead found 'x'"},
        RefusalCase{"CREATE TABLE t (a INT LAST 5)",
                    "AUTOINC keyword expected after LAST keyword, instead found '5'"},
        RefusalCase{"CREATE TABLE t (a INT LAST AUTOINC 'x')",
                    "Integer constant expected after AUTOINC keyword, instead found 'x'"},
        RefusalCase{"CREATE TABLE t (a INT LAST AUTOINC 1.5)",
                    "Integer constant expected after AUTOINC keyword, instead found '1.5'"},
        RefusalCase{"CREATE TABLE t (a INT LAST AUTOINC", "Next auto-increment number is empty"},
        RefusalCase{"CREATE TABLE t (a INT ENCRYPTED 'x')",
                    "WITH keyword expected after ENCRYPTED keyword, instead found 'x'"},
        RefusalCase{"CREATE TABLE t (a INT",
                    "Right parentheses expected after CREATE TABLE statement, instead found ''"},
        RefusalCase{"CREATE TABLE t (a INT) NOBACKUP",
                    "End of CREATE TABLE statement expected, instead found 'NOBACKUP'"},
        RefusalCase{"CREATE UNIQUE KEY i ON t (a)", "INDEX keyword expected, instead found 'KEY'"},
        RefusalCase{"CREATE INDEX (a)",
                    "Index name expected after INDEX keyword, instead found '('"},
        // ON is a name: the index is named ON and the keyword is missing.
        RefusalCase{"CREATE INDEX ON t (a)",
                    "ON keyword expected after index name, instead found 't'"},
        RefusalCase{"CREATE INDEX i ON (a)",
                    "Table name expected after ON keyword, instead found '('"},
        RefusalCase{"CREATE INDEX IF EXISTS i ON t (a)",
                    "NOT keyword expected after IF keyword, instead found 'EXISTS'"},
        RefusalCase{"CREATE INDEX i ON t (a) COMPRESS",
                    "FULL, DUPBYTE, TRAILBYTE, or NONE keyword expected after COMPRESS keyword, "
                    "instead found ''"},
        RefusalCase{"ALTER TABLE (t)",
                    "Table name expected after ALTER TABLE keywords, instead found '('"},
        // Each change needs its own ADD.
        RefusalCase{"ALTER TABLE t ADD a INT, b INT",
                    "End of ALTER TABLE statement expected, instead found 'b'"},
        RefusalCase{"ALTER TABLE t ADD a",
                    "SQL data type keyword expected, instead found '' in table column"},
        RefusalCase{"ALTER TABLE t ADD a INT AT x",
                    "Integer value expected after AT keyword, instead found 'x'"},
        RefusalCase{"ALTER TABLE t ADD PRIMARY (a)",
                    "KEY keyword expected after PRIMARY keyword, instead found '('"},
        RefusalCase{"ALTER TABLE t ADD UNIQUE KEY (a)",
                    "PRIMARY keyword expected, instead found 'KEY'"},
        RefusalCase{"ALTER TABLE t DROP CONSTRAINT pk KEY",
                    "PRIMARY keyword expected, instead found 'KEY'"},
        RefusalCase{"ALTER TABLE t DROP PRIMARY",
                    "KEY keyword expected after PRIMARY keyword, instead found ''"},
        RefusalCase{"ALTER TABLE t DROP", "Table column name is empty"},
        RefusalCase{"DROP TABLE IF t",
                    "EXISTS keyword expected after IF keyword, instead found 't'"},
        RefusalCase{"DROP TABLE",
                    "Table name expected after DROP TABLE keywords, instead found ''"},
        RefusalCase{"DROP TABLE t u", "End of DROP TABLE statement expected, instead found 'u'"},
        RefusalCase{"DROP INDEX",
                    "Table name expected after DROP INDEX keywords, instead found ''"},
        RefusalCase{"DROP INDEX MEMORY",
                    "Table name expected after DROP INDEX keywords, instead found ''"},
        RefusalCase{"DROP INDEX 5",
                    "Table name expected after DROP INDEX keywords, instead found '5'"},
        RefusalCase{"DROP INDEX t\\ 5",
                    "Table name expected after DROP INDEX keywords, instead found '5'"},
        // An empty name would drop the primary index.
        RefusalCase{"DROP INDEX ''", "Index name expected, instead found ''''"},
        RefusalCase{"DROP INDEX t.idx x",
                    "End of DROP INDEX statement expected, instead found 'x'"}));

// Looks at the exception itself, where the table-driven cases see only its message: its type, its
// number, its complete text, and the table and database names it carries. It then checks that the
// same statement object can be used again after the refusal.
TEST_F(SqlTest, RefusalIsSqlErrorWithTheMessageAsExtraText) {
  try {
    // Calls Prepare on the statement object rather than the fixture's helper of the same name, so
    // the exception arrives in the handler here. The first join is well formed and the FULL JOIN
    // after it is what gets refused. The same text stands in the Select group, so a change to its
    // message has to be made in both places.
    statement->Prepare("SELECT a FROM t JOIN u ON t.a = u.a FULL JOIN v ON t.a = v.a");
    // Reached only when Prepare returns normally. FAIL records a fatal failure and returns from
    // the test, so the second Prepare at the end is skipped. An exception of another type does not
    // match the handler either; it leaves the test body, and gtest reports it as a failure.
    FAIL() << "accepted";
  } catch (const EQUENTOEngineError& e) {
    // The same number appears again inside the text checked next, so a change to the code affects
    // both expectations.
    EXPECT_EQ(e.ErrorCode, 11949);
    // what() returns a char pointer, so the strings have to be compared with EXPECT_STREQ;
    // EXPECT_EQ would compare addresses. The text is built from a fixed product prefix, the
    // number, "SQL error - " and then the same message the Select group expects.
    EXPECT_STREQ(e.what(),
                 "QUENTO Engine Error # 11949 SQL error - Full outer joins are currently not "
                 "supported in SQL SELECT statements");
    // Stays empty although the statement names t, u and v: the refusal concerns the text of the
    // statement, not a particular table.
    EXPECT_EQ(e.TableName, "");
    // Empty for the same reason, so code that shows these fields has to cope with both being
    // blank.
    EXPECT_EQ(e.DatabaseName, "");
  }
  // An unprepared statement prepares again.
  EXPECT_EQ(Prepare("SELECT a FROM t").StatementKind, skSelect);
}

// Tests both sides of the limit: 32 nested sub-selects are accepted and 33 are refused. The outer
// SELECT does not count towards the depth, only the sub-selects inside it. If the limit changes,
// the two depths and the expected query count have to change together.
TEST_F(SqlTest, SubSelectsNestOnlySoDeep) {
  // Builds a SELECT with the given number of sub-selects, each inside the WHERE clause of the one
  // before. nested(2) gives "SELECT a FROM t0 WHERE a IN (SELECT a FROM t1 WHERE a IN (SELECT a
  // FROM t2))".
  auto nested = [](int depth) {
    // This is the outer query, level 0. With a depth of 0 the loop does not run and this text is
    // returned as it is.
    std::string sql = "SELECT a FROM t0";
    // Starts at 1 because t0 is already used, so the loop runs exactly depth times. Each pass
    // opens one parenthesis and leaves it open, since the next level has to go inside it.
    for (int i = 1; i <= depth; ++i) sql += " WHERE a IN (SELECT a FROM t" + std::to_string(i);
    // Closes all the open parentheses at once, one for each pass of the loop. The
    // count-and-character constructor needs round brackets here, as braces would select the
    // initializer-list constructor. depth must not be negative: the cast would turn it into an
    // enormous count.
    return sql + std::string(static_cast<std::size_t>(depth), ')');
  };
  // The deepest nesting that is accepted. The kind checked is that of the main query, which
  // Prepare returns.
  EXPECT_EQ(Prepare(nested(32)).StatementKind, skSelect);
  // 32 sub-selects plus the outer SELECT make 33, so Queries is a flat list that includes the
  // nested ones. This has to come before the Refusal call below, which leaves the statement
  // unprepared.
  EXPECT_EQ(statement->Queries.size(), 33u);
  // One level more, and otherwise just as well formed, so depth alone is the reason for the
  // refusal. The message also names the clause in which the sub-select stands.
  EXPECT_EQ(Refusal(nested(33)), "Sub-select queries nested too deeply in WHERE clause");
}

// A chain of 5000 UNION parts has to parse even though sub-selects stop at 32, so the parts of a
// union do not count as nesting. A parser that called itself once for each part would use stack in
// proportion to the length of the chain, and running out would most likely end the whole test
// program rather than fail one expectation.
TEST_F(SqlTest, ManyUnionPartsParseWithoutDeepRecursion) {
  // The first part of the union, which the loop below does not add.
  std::string sql = "SELECT a FROM t0";
  // Adds t1 to t4999, which is 4999 parts, and with t0 that makes 5000. None of them has an ORDER
  // BY, because the Select group shows that one ahead of a UNION is refused.
  for (int i = 1; i < 5000; ++i) sql += " UNION ALL SELECT a FROM t" + std::to_string(i);
  // A reference and not a copy, so the walk below follows the nodes of the prepared statement
  // itself. Do not prepare or refuse anything else on this statement until the walk is done.
  const TDataQuery& main = Prepare(sql);
  // Union parts are listed in Queries just as sub-selects are, and the first part is included in
  // the count.
  EXPECT_EQ(statement->Queries.size(), 5000u);
  // Starts at 0 because the walk counts the main query too.
  int parts = 0;
  // Follows the links from the main query until the null that ends the chain, with a loop rather
  // than recursion so that the test itself needs no deep stack. A chain that led back to itself
  // would keep this from ending.
  for (const TDataQuery* q = &main; q != nullptr; q = q->NextUnionQuery) ++parts;
  // Together with the size of Queries this shows more than either check alone. The list could hold
  // 5000 queries while a link between two of them was missing; the walk reaches 5000 only if the
  // chain from the main query is unbroken.
  EXPECT_EQ(parts, 5000);
}

}  // namespace
}  // namespace engine::test
