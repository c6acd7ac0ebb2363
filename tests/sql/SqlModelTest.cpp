// Well-formed statements and what the statement model must hold for each (Describe lists
// every field that differs from its start value), and the parts of the model the table does not
// show: union chains, sub-selects, parameters, scripts, column and index definitions and table
// references.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/base/FieldTypes.h"
#include "tests/sql/SqlTestSupport.h"

namespace engine::test {
namespace {

// Checks what the SQL parser builds from statement text; no test here calls Execute. The
// table-driven part prepares one statement per case, flattens its main query with Describe and
// compares the result with the expected string. The other tests read the model directly: they
// start from the query Prepare returns or from the fixture's statement, and follow pointers into
// its Queries and Params lists. Options set on that statement, such as RequestLive, carry over
// into later Prepare calls. The last group opens its own session for each case, because the
// session's mode decides how a table reference is split.
struct ModelCase {
  const char* sql;
  // Compared as exact text, so the order of the parts matters too. It is the order of Describe,
  // not of the SQL: an UPDATE lists Where before Targets and Values, although SET comes before
  // WHERE in the statement.
  const char* model;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// ModelCase. Without it a failing case would be reported as the raw bytes of two pointers instead
// of its SQL.
void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << c.sql;
}

// The parameter interface is added in a class of its own because the tests further down use
// SqlTest directly with TEST_F, which takes no parameter.
class SqlModelTest : public SqlTest, public testing::WithParamInterface<ModelCase> {};

// Runs once for each case of the Select, DataChanges and Definitions suites below, so a new
// statement needs only a new table entry.
TEST_P(SqlModelTest, HoldsTheStatement) {
  EXPECT_EQ(Describe(Prepare(GetParam().sql)), GetParam().model) << GetParam().sql;
  // The whole text must be used up by one statement. This matters for "ROLLBACK WORK;", where the
  // closing semicolon must not count as the start of another statement.
  EXPECT_FALSE(statement->HasMoreStatements());
}

// Tables are numbered in text order across commas, parentheses and joins: t, u, v and w become 1
// to 4. A second table sets HasJoins even when only a comma separates it. SelectAll stands for a
// lone unqualified star, so "t.*" and "*, a" do not list it. Zero can be a real setting: TOP 0
// appears as Top=0 and 'ANSI Standard' as Language=0, while a statement without these clauses
// lists neither. Backslashes in paths come out as forward slashes.
INSTANTIATE_TEST_SUITE_P(
    Select, SqlModelTest,
    testing::Values(
        ModelCase{"SELECT * FROM Customers", "SELECT SelectAll Columns[*] From[1:Customers]"},
        ModelCase{"SELECT DISTINCT c.Name AS Client, City FROM Customers c WHERE c.Id > 10 AND "
                  "City LIKE 'M%'",
                  "SELECT Distinct Columns[c.Name AS Client, City -> City] From[1:Customers c] "
                  "Where=(AND (> c.Id 10) LIKE(City, 'M%'))"},
        ModelCase{"SELECT ALL DISTINCT a FROM t", "SELECT Distinct Columns[a -> a] From[1:t]"},
        ModelCase{"SELECT t.* FROM t", "SELECT Columns[t.*] From[1:t]"},
        ModelCase{"SELECT *, a FROM t", "SELECT Columns[*, a -> a] From[1:t]"},
        ModelCase{"SELECT COUNT(*) FROM t", "SELECT Columns[COUNT(*)] From[1:t]"},
        ModelCase{"SELECT SUM(Qty), AVG(Price * Qty) AS Average, MAX(t.Price) Top2 FROM Orders t "
                  "GROUP BY Region, t.Zone, 2 HAVING SUM(Qty) > 10 ORDER BY 1 DESC, t.Region ASC "
                  "NOCASE TOP 5",
                  "SELECT HasAverage HasExpressions Columns[SUM(Qty), AVG({AVG(Price * Qty)}) AS "
                  "Average, MAX(t.Price) AS Top2] From[1:Orders t] GroupBy[Region, t.Zone, #2] "
                  "Having=(> SUM(Qty) 10) OrderBy[#1 DESC, t.Region] NoCase Top=5"},
        ModelCase{"SELECT a, a + 1, 'x' || b AS \"Long name\", UPPER(c) FROM t",
                  "SELECT HasExpressions Columns[a -> a, {a + 1}, {'x' || b} AS Long name, "
                  "{UPPER(c)}] From[1:t]"},
        ModelCase{"SELECT a x.y FROM t", "SELECT Columns[a AS y] From[1:t]"},
        ModelCase{"SELECT a INTO Result FROM t", "SELECT Table=Result Columns[a -> a] From[1:t]"},
        ModelCase{"SELECT a INTO MEMORY FROM t", "SELECT Memory Columns[a -> a] From[1:t]"},
        ModelCase{"SELECT a INTO MEMORY Kept FROM t",
                  "SELECT Memory Table=Kept Columns[a -> a] From[1:t]"},
        ModelCase{"SELECT a INTO archive\\old FROM t",
                  "SELECT Table=archive/old Columns[a -> a] From[1:t]"},
        ModelCase{"SELECT a INTO archive/old FROM t",
                  "SELECT Table=archive/old Columns[a -> a] From[1:t]"},
        ModelCase{"SELECT a FROM \"C:\\Data\\Orders.dat\" o, 'sub/Lines' JOIN MEMORY Temp ON "
                  "Temp.k = o.k",
                  "SELECT HasJoins Columns[a -> a] From[1:Orders o in C:/Data, 2:Lines in sub, "
                  "3:Temp in Memory] INNER(Temp ON (= Temp.k o.k))"},
        ModelCase{"SELECT a FROM dir\\Orders, dir/Lines l",
                  "SELECT HasJoins Columns[a -> a] From[1:Orders in dir, 2:Lines l in dir]"},
        ModelCase{"SELECT * FROM t INNER JOIN u ON t.a = u.a LEFT OUTER JOIN v ON u.b = v.b RIGHT "
                  "JOIN w ON w.c = t.c WHERE t.x = ?",
                  "SELECT SelectAll HasJoins Columns[*] From[1:t, 2:u, 3:v, 4:w] INNER(u ON (= t.a "
                  "u.a)) LEFT(v ON (= u.b v.b)) RIGHT(w ON (= w.c t.c)) Where=(= t.x ?)"},
        ModelCase{
            "SELECT * FROM (t JOIN u ON t.a = u.a), v",
            "SELECT SelectAll HasJoins Columns[*] From[1:t, 2:u, 3:v] INNER(u ON (= t.a u.a))"},
        ModelCase{"SELECT * FROM t FULL", "SELECT SelectAll Columns[*] From[1:t FULL]"},
        ModelCase{"SELECT * FROM t AS [Range], u AS TOP",
                  "SELECT SelectAll HasJoins Columns[*] From[1:t Range, 2:u TOP]"},
        ModelCase{"SELECT a FROM t WITH LOCKS LANGUAGE 'ANSI Standard' ENCRYPTED WITH 'secret' "
                  "NOJOINOPTIMIZE",
                  "SELECT Columns[a -> a] From[1:t] WithLocks Language=0 Encrypted=secret "
                  "NoJoinOptimize"},
        ModelCase{"SELECT a FROM t LANGUAGE 'German (Standard)' SORT 'German Phone Book Order' "
                  "ENCRYPTED WITH ''",
                  "SELECT Columns[a -> a] From[1:t] Language=1031 Sort=1 NotEncrypted="},
        ModelCase{"(SELECT a FROM t) UNION SELECT b FROM u UNION ALL (SELECT c FROM v) ORDER BY 1 "
                  "TOP 3",
                  "SELECT Parenthesized HasUnion Columns[a -> a] From[1:t] OrderBy[#1] Top=3"},
        ModelCase{"SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE c = ?) AND d = ?",
                  "SELECT Columns[a -> a] From[1:t] Where=(AND IN(a, SUBSELECT) (= d ?))"},
        ModelCase{"SELECT a FROM t WHERE b IN (SELECT c FROM u UNION SELECT d FROM v)",
                  "SELECT Columns[a -> a] From[1:t] Where=IN(b, SUBSELECT)"},
        ModelCase{"SELECT a FROM t ORDER BY a, t.b DESCENDING TOP 0",
                  "SELECT Columns[a -> a] From[1:t] OrderBy[a, t.b DESC] Top=0"}));

// Targets and Values are parallel lists: "SET a = a + 1, 'b' = ?" gives Targets[a, b] and
// Values[(+ a 1), ?]. An INSERT without a column list has the single target "*". An UPDATE target
// named again in FROM is not added twice, even as 'orders.dat' O for Orders o, so Lines becomes
// table 2. NOAUTOINC is an option of INSERT and UPDATE, but after "DELETE FROM t" it is read as
// the table's correlation name. The interval 2147483647 is the largest signed 32-bit value.
INSTANTIATE_TEST_SUITE_P(
    DataChanges, SqlModelTest,
    testing::Values(
        ModelCase{"INSERT INTO t VALUES (1, 'two', ?, NULL)",
                  "INSERT From[1:t] Targets[*] Values[1, 'two', ?, NULL]"},
        ModelCase{"INSERT INTO MEMORY t x (a, 'b c', \"d\") VALUES (1 + 2, ?, CURRENT_DATE) "
                  "NOAUTOINC COMMIT INTERVAL 100 FLUSH",
                  "INSERT From[1:t x in Memory] Targets[a, b c, d] Values[(+ 1 2), ?, "
                  "CURRENT_DATE] NoAutoInc Interval=100 Flush"},
        ModelCase{"INSERT INTO t SELECT a, b FROM u NOAUTOINC COMMIT FLUSH",
                  "INSERT InsertFromSelect From[1:t] Targets[*] NoAutoInc Flush"},
        ModelCase{"INSERT INTO t (SELECT a FROM u)",
                  "INSERT InsertFromSelect From[1:t] Targets[*]"},
        ModelCase{"INSERT INTO t (a, b) SELECT c, d FROM u WHERE e = ? COMMIT INTERVAL 1",
                  "INSERT InsertFromSelect From[1:t] Targets[a, b] Interval=1"},
        ModelCase{"UPDATE t SET a = a + 1, 'b' = ? WHERE c IN (SELECT c FROM u) NOAUTOINC COMMIT "
                  "INTERVAL 500 NOJOINOPTIMIZE",
                  "UPDATE From[1:t] Where=IN(c, SUBSELECT) NoJoinOptimize Targets[a, b] Values[(+ "
                  "a 1), ?] NoAutoInc Interval=500"},
        ModelCase{"UPDATE Orders AS o SET Total = l.Price FROM 'orders.dat' O, Lines l JOIN Prices "
                  "p ON p.k = l.k WHERE o.Id = l.Id",
                  "UPDATE HasJoins From[1:Orders o, 2:Lines l, 3:Prices p] INNER(p ON (= p.k l.k)) "
                  "Where=(= o.Id l.Id) Targets[Total] Values[l.Price]"},
        ModelCase{"UPDATE MEMORY t SET a = 1 FROM MEMORY t, MEMORY u",
                  "UPDATE HasJoins From[1:t in Memory, 2:u in Memory] Targets[a] Values[1]"},
        ModelCase{"DELETE FROM t WHERE a = 1 COMMIT FLUSH NOJOINOPTIMIZE",
                  "DELETE From[1:t] Where=(= a 1) NoJoinOptimize Flush"},
        ModelCase{"DELETE FROM t NOAUTOINC", "DELETE From[1:t NOAUTOINC]"},
        ModelCase{"DELETE FROM t, u JOIN v ON u.a = v.a WHERE t.a = u.a",
                  "DELETE HasJoins From[1:t, 2:u, 3:v] INNER(v ON (= u.a v.a)) Where=(= t.a u.a)"},
        ModelCase{"DELETE FROM t COMMIT INTERVAL 2147483647 FLUSH",
                  "DELETE From[1:t] Interval=2147483647 Flush"}));

// When an option is repeated the last one counts: USER MAJOR VERSION 2 followed by 3 gives
// Major=3. Stop words are split at every blank, so the double blank in 'a the  of' leaves an empty
// entry, [a|the||of]. The compress numbers are 1 for DUPBYTE, 2 for TRAILBYTE and 3 for FULL. A
// constraint name such as pk is accepted but does not appear in the model. For a REDEFINE with a
// second name, Describe shows only that second name; the rename test below checks that both are
// kept.
INSTANTIATE_TEST_SUITE_P(
    Definitions, SqlModelTest,
    testing::Values(
        ModelCase{"CREATE TABLE IF NOT EXISTS MEMORY Customers (Id AUTOINC, Name CHAR(40) "
                  "DESCRIPTION 'Full name' NOT NULL DEFAULT 'x' CHARCASE UPPER, Amount DECIMAL(10, "
                  "2) MIN -1 MAX 1E6, Born DATE DEFAULT CURRENT_DATE, Notes MEMO, \"Odd Name\" "
                  "BYTES(8), PRIMARY KEY (Id) COMPRESS FULL TEXT INDEX (Name, Notes) STOP WORDS 'a "
                  "the  of' SPACE CHARS '-/' INCLUDE CHARS '@' DESCRIPTION 'Clients' BLOB BLOCK "
                  "SIZE 1024 LANGUAGE 'ANSI Standard' ENCRYPTED WITH 'pw' USER MINOR VERSION 3 "
                  "USER MAJOR VERSION 2 LAST AUTOINC -5)",
                  "CREATE TABLE Memory IfNotExists Table=Customers Language=0 Encrypted=pw "
                  "Fields[Id AUTOINC, Name CHAR(40) desc=Full name NOT NULL default=x case=2, "
                  "Amount DECIMAL(10, 2) min=-1 max=1E6, Born DATE default=CURRENT_DATE, Notes "
                  "MEMO, \"Odd Name\" BYTES(8)] Indexes[(Id) compress=3] TextIndex(Name,Notes) "
                  "StopWords[a|the||of] Space=-/ Include=@ Description=Clients BlobBlockSize=1024 "
                  "Major=2 Minor=3 LastAutoInc=-5"},
        ModelCase{"CREATE TABLE t (a INT NOT NULL DEFAULT 0, b CHAR(5))",
                  "CREATE TABLE Table=t Fields[a INT NOT NULL default=0, b CHAR(5)]"},
        ModelCase{"CREATE TABLE t (DESCRIPTION 'only options' USER MAJOR VERSION 4)",
                  "CREATE TABLE Table=t Description=only options Major=4"},
        ModelCase{"CREATE TABLE t (a INT, CONSTRAINT pk UNIQUE DESC NOCASE PRIMARY KEY (a, 'b'))",
                  "CREATE TABLE Table=t Fields[a INT] Indexes[UNIQUE DESC NOCASE (a,'b')]"},
        ModelCase{"CREATE TABLE 'dir\\sub\\t.dat' (a BLOB(10, 2))",
                  "CREATE TABLE Table=dir/sub/t.dat Fields[a BLOB(10, 2)]"},
        ModelCase{"CREATE TABLE t (a INT LAST AUTOINC +1000)",
                  "CREATE TABLE Table=t Fields[a INT] LastAutoInc=1000"},
        ModelCase{"CREATE UNIQUE DESC NOCASE INDEX IF NOT EXISTS ByName ON MEMORY Customers (Name, "
                  "City) COMPRESS DUPBYTE",
                  "CREATE INDEX Memory IfNotExists Table=Customers Indexes[ByName UNIQUE DESC "
                  "NOCASE (Name,City) compress=1]"},
        ModelCase{"CREATE INDEX i ON dir/t (\"a b\")",
                  "CREATE INDEX Table=dir/t Indexes[i ('a b')]"},
        ModelCase{"ALTER TABLE t ADD COLUMN c INTEGER AT 1 DESCRIPTION 'x' NOT NULL, REDEFINE b "
                  "CHAR(10), REDEFINE a NewA, DROP COLUMN d, DROP PRIMARY KEY, ADD PRIMARY KEY (c) "
                  "COMPRESS TRAILBYTE DESCRIPTION 'changed' NOBACKUP",
                  "ALTER TABLE Table=t Fields[ADD c INTEGER AT 1 desc=x NOT NULL, REDEFINE b "
                  "CHAR(10), REDEFINE NewA, DROP d] Indexes[DROP (), ADD (c) compress=2] "
                  "Description=changed NoBackup"},
        ModelCase{"ALTER TABLE t REDEFINE c CHARCASE UPPER",
                  "ALTER TABLE Table=t Fields[REDEFINE c case=2]"},
        ModelCase{"ALTER TABLE t REDEFINE c CHAR(10) NOBACKUP",
                  "ALTER TABLE Table=t Fields[REDEFINE c CHAR(10)] NoBackup"},
        ModelCase{"ALTER TABLE MEMORY t NOBACKUP", "ALTER TABLE Memory Table=t NoBackup"},
        ModelCase{"ALTER TABLE t DROP CONSTRAINT pk PRIMARY KEY, REDEFINE UNIQUE PRIMARY KEY (a)",
                  "ALTER TABLE Table=t Indexes[DROP (), REDEFINE UNIQUE (a)]"},
        ModelCase{"ALTER TABLE t REDEFINE a [TEXT] CHAR(5) AT 2",
                  "ALTER TABLE Table=t Fields[REDEFINE [TEXT] CHAR(5) AT 2]"},
        ModelCase{"DROP TABLE IF EXISTS MEMORY t", "DROP TABLE Memory IfExists Table=t"},
        ModelCase{"DROP TABLE dir\\t", "DROP TABLE Table=dir/t"},
        ModelCase{"DROP INDEX t.ByName", "DROP INDEX Table=t Index=ByName"},
        ModelCase{"DROP INDEX IF EXISTS MEMORY dir\\t.ByName",
                  "DROP INDEX Memory IfExists Table=dir/t Index=ByName"},
        ModelCase{"DROP INDEX ByName", "DROP INDEX Index=ByName"},
        ModelCase{"DROP INDEX 'C:\\data\\t'.idx", "DROP INDEX Table=C:/data/t Index=idx"},
        ModelCase{"DROP INDEX \"idx\"", "DROP INDEX Index=idx"},
        ModelCase{"START TRANSACTION", "START TRANSACTION"},
        ModelCase{"ROLLBACK WORK;", "ROLLBACK"}, ModelCase{"COMMIT WORK FLUSH", "COMMIT Flush"},
        ModelCase{"COMMIT", "COMMIT"},
        ModelCase{"CREATE TABLE t (a INT USER MAJOR VERSION 2 USER MAJOR VERSION 3 LAST AUTOINC "
                  "1000)",
                  "CREATE TABLE Table=t Fields[a INT] Major=3 LastAutoInc=1000"}));

TEST_F(SqlTest, UnionPartsAreChainedQueries) {
  const TDataQuery& first = Prepare(
      "(SELECT a FROM t) UNION SELECT b FROM u UNION ALL (SELECT c FROM v) ORDER BY 1 TOP 3");
  // An assertion rather than an expectation, because the next lines index entries 1 and 2.
  ASSERT_EQ(statement->Queries.size(), 3u);
  const TDataQuery& second = *statement->Queries[1];
  const TDataQuery& third = *statement->Queries[2];
  // The parts are linked both ways in text order, and the null after the third marks the end of
  // the chain.
  EXPECT_EQ(first.NextUnionQuery, &second);
  EXPECT_EQ(second.NextUnionQuery, &third);
  EXPECT_EQ(third.NextUnionQuery, nullptr);
  EXPECT_EQ(second.PriorUnionQuery, &first);
  EXPECT_EQ(third.PriorUnionQuery, &second);
  // The union flag belongs to the query on the left of the operator. The second part therefore
  // carries HasUnion(ALL), and the third lists no union flag although it follows UNION ALL.
  EXPECT_EQ(Describe(second), "SELECT UnionPart HasUnion(ALL) Columns[b -> b] From[1:u]");
  EXPECT_EQ(Describe(third), "SELECT Parenthesized UnionPart Columns[c -> c] From[1:v]");
  // UNION without ALL removes duplicates; the ORDER BY and TOP after the last part are the
  // first query's, for the whole union.
  EXPECT_FALSE(first.UnionAll);
  // The ALL is kept per operator: the first UNION is plain and the second is UNION ALL, so one
  // statement can mix both.
  EXPECT_TRUE(second.UnionAll);
  // Later parts have RequestLive set although this test never sets it on the statement.
  EXPECT_TRUE(second.RequestLive && third.RequestLive);
  // -1 means that no TOP was given, which keeps it apart from TOP 0. The TOP 3 written after this
  // part is stored on the first query.
  EXPECT_EQ(third.TopCount, -1);
}

// The sub-select is a query of its own in the statement's list, while parameters are numbered
// across the whole statement.
TEST_F(SqlTest, SubSelectsAndParametersInTextOrder) {
  const TDataQuery& main =
      Prepare("SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE c = ?) AND d = ?");
  ASSERT_EQ(statement->Queries.size(), 2u);
  const TDataQuery& sub = *statement->Queries[1];
  EXPECT_EQ(Describe(sub), "SELECT Nested Columns[b -> b] From[1:u] Where=(= c ?)");
  EXPECT_TRUE(sub.RequestLive);
  // The condition is an AND node whose left side is the IN and whose right side is "d = ?". The IN
  // token has two arguments: the tested column a, then the token that leads to the sub-select.
  const TExpToken* in = main.WhereCondition->Left;
  ASSERT_EQ(in->Arguments.size(), 2u);
  EXPECT_EQ(in->Arguments[1]->SubQuery, &sub);
  ASSERT_EQ(statement->ParamCount, 2);
  // These compare addresses, so Params must point at the very tokens inside the conditions. The
  // first marker in the text is the one in the sub-select, so "c = ?" is parameter 0 and the outer
  // "d = ?" is parameter 1.
  EXPECT_EQ(statement->Params[0], sub.WhereCondition->Right);
  EXPECT_EQ(statement->Params[1], main.WhereCondition->Right->Right);
}

TEST_F(SqlTest, InsertSelectIsANestedQuery) {
  const TDataQuery& insert = Prepare("INSERT INTO t SELECT a, b FROM u NOAUTOINC COMMIT FLUSH");
  // Must hold before the pointer is dereferenced below.
  ASSERT_NE(insert.InsertQuery, nullptr);
  // The statement's Queries list holds the SELECT, and InsertQuery only points to it.
  EXPECT_EQ(insert.InsertQuery, statement->Queries[1].get());
  // NOAUTOINC and COMMIT after the SELECT's table are the INSERT's options, not a table alias.
  EXPECT_EQ(Describe(*insert.InsertQuery), "SELECT Nested Columns[a -> a, b -> b] From[1:u]");
  EXPECT_TRUE(insert.InsertQuery->RequestLive);
}

// Each parse step builds the model of one statement and leaves the rest of the text for
// ParseNextStatement.
TEST_F(SqlTest, ScriptsParseOneStatementAtATime) {
  statement->Parse("SELECT a FROM t WHERE a = ? ; DELETE FROM u WHERE b = ? AND c = ?;");
  EXPECT_EQ(statement->StatementKind, skSelect);
  EXPECT_EQ(statement->ParamCount, 1);
  ASSERT_TRUE(statement->HasMoreStatements());
  // Replaces the current model with that of the DELETE, so whatever is needed from the SELECT has
  // to be read before this call.
  statement->ParseNextStatement();
  EXPECT_EQ(statement->StatementKind, skDelete);
  EXPECT_EQ(Describe(*statement->MainQuery), "DELETE From[1:u] Where=(AND (= b ?) (= c ?))");
  // The SELECT's query is gone from the list; the two statements do not add up.
  EXPECT_EQ(statement->Queries.size(), 1u);
  // Parameters are counted afresh for each statement: 2 for the DELETE alone, not 3 for the
  // script.
  EXPECT_EQ(statement->ParamCount, 2);
  // A text ending in ";" has no empty statement after it.
  EXPECT_FALSE(statement->HasMoreStatements());
}

// RequestLive and the row limit are set once on the statement, and each Prepare then decides
// whether they apply to the new main query.
TEST_F(SqlTest, RequestLiveAndRowLimitAfterPrepare) {
  statement->RequestLive = true;
  statement->SetMaxRowCount(10);
  // The limit reaches the current main query at once, before this test has prepared any text.
  EXPECT_EQ(statement->MainQuery->MaxRowCount, 10);
  const TDataQuery& select = Prepare("SELECT a FROM t");
  EXPECT_TRUE(select.RequestLive);
  EXPECT_EQ(select.MaxRowCount, 10);
  // A result table named by INTO is never the live source.
  EXPECT_FALSE(Prepare("SELECT a INTO Copy FROM t").RequestLive);
  // An INTO MEMORY without a table name turns the live request off just as a named result table
  // does.
  EXPECT_FALSE(Prepare("SELECT a INTO MEMORY FROM t").RequestLive);
  const TDataQuery& remove = Prepare("DELETE FROM t");
  EXPECT_TRUE(remove.RequestLive);
  // The limit of 10 is still set on the statement, but a DELETE does not take it and keeps -1,
  // meaning no limit. The live request, in contrast, is passed on.
  EXPECT_EQ(remove.MaxRowCount, -1);
  statement->RequestLive = false;
  // The first part of a union follows the statement's setting, unlike the later parts, which ask
  // for a live result by themselves.
  EXPECT_FALSE(Prepare("SELECT a FROM t UNION SELECT a FROM u").RequestLive);
  // SelectAll on the statement describes the latest Prepare: false for the union of plain columns,
  // then true for the star.
  EXPECT_TRUE(statement->SelectAll == false);
  Prepare("SELECT * FROM t");
  EXPECT_TRUE(statement->SelectAll);
}

// Parsing keeps each column's definition, and SetFromDefinition turns it into the type, subtype,
// size and scale checked here.
TEST_F(SqlTest, ColumnDefinitionsGiveNameTypeSizeAndScale) {
  const TDataQuery& create = Prepare(
      "CREATE TABLE t (Name CHAR(20), Amount DECIMAL(10, 2), Raw BYTES(8), 'Odd Name' MEMO, "
      "Id AUTOINC)");
  struct Expected {
    const char* name;
    std::uint8_t type, subType, size, scale;
  };
  // Size is filled for CHAR and BYTES only. DECIMAL(10, 2) keeps its 2 as the scale, but the 10
  // does not appear in Size, which stays 0. MEMO and AUTOINC are not types of their own: they are
  // a blob and an integer told apart by the subtype.
  const Expected expected[] = {{"Name", fldString, 0, 20, 0},
                               {"Amount", fldBCD, 0, 0, 2},
                               {"Raw", fldBytes, 0, 8, 0},
                               {"Odd Name", fldBlob, fldstMemo, 0, 0},
                               {"Id", fldInteger, fldstAutoInc, 0, 0}};
  // Equal counts keep the indexing in the loop within both lists.
  ASSERT_EQ(create.CreateFields.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    TCreateField& field = *create.CreateFields[i];
    // Has to run before the fields below are read. Field numbers start at 1, hence i + 1 for list
    // position i.
    field.SetFromDefinition(static_cast<std::uint16_t>(i + 1));
    EXPECT_EQ(field.FieldName, expected[i].name);
    EXPECT_EQ(field.FieldNumber, i + 1);
    EXPECT_EQ(field.DataType, expected[i].type) << expected[i].name;
    EXPECT_EQ(field.SubType, expected[i].subType) << expected[i].name;
    EXPECT_EQ(field.Size, expected[i].size) << expected[i].name;
    EXPECT_EQ(field.Scale, expected[i].scale) << expected[i].name;
  }
}

// After REDEFINE and the column's name, the next word may be a new name or a type. "Old New
// CHAR(10)" has both, "Kept INTEGER" has only a type, and "c [AT]" has only a new name.
TEST_F(SqlTest, RedefineWithASecondNameRenames) {
  const TDataQuery& alter =
      Prepare("ALTER TABLE t REDEFINE Old New CHAR(10), REDEFINE Kept INTEGER, REDEFINE c [AT]");
  ASSERT_EQ(alter.CreateFields.size(), 3u);
  TCreateField& renamed = *alter.CreateFields[0];
  renamed.SetFromDefinition(0);
  EXPECT_EQ(renamed.FieldName, "Old");
  EXPECT_EQ(renamed.NewFieldName, "New");
  EXPECT_EQ(renamed.DataType, fldString);
  EXPECT_EQ(renamed.Size, 10);
  TCreateField& kept = *alter.CreateFields[1];
  kept.SetFromDefinition(0);
  EXPECT_EQ(kept.FieldName, "Kept");
  // INTEGER is recognised as a type, so it must not be taken for a new name.
  EXPECT_EQ(kept.NewFieldName, "");
  EXPECT_EQ(kept.DataType, fldInteger);
  TCreateField& bracketed = *alter.CreateFields[2];
  bracketed.SetFromDefinition(0);
  EXPECT_EQ(bracketed.FieldName, "c");
  // The brackets make AT an ordinary name; without them it is the keyword that introduces a column
  // position, as in "AT 1".
  EXPECT_EQ(bracketed.NewFieldName, "AT");
  // 0 means the definition names no type, which is how a pure rename looks.
  EXPECT_EQ(bracketed.DataType, 0);
}

// Index columns may be written bare, in single quotes or in double quotes, and BuildFieldNames
// reduces all three forms to the plain name.
TEST_F(SqlTest, IndexColumnsNameFieldsByNameOrString) {
  const TDataQuery& create = Prepare("CREATE INDEX i ON t (Name, 'City Code', \"Zip\")");
  TCreateIndex& index = *create.CreateIndexes.front();
  index.BuildFieldNames();
  EXPECT_EQ(index.FieldNames, (std::vector<std::string>{"Name", "City Code", "Zip"}));
  // ColumnText holds the last column as it was written, with its double quotes, whereas the entry
  // in FieldNames has lost them.
  EXPECT_EQ(index.ColumnText, "\"Zip\"");
}

TEST_F(SqlTest, StatementNames) {
  EXPECT_EQ(TDataQuery::GetStatementName(skSelect), "SELECT");
  EXPECT_EQ(TDataQuery::GetStatementName(skCreateIndex), "CREATE INDEX");
  EXPECT_EQ(TDataQuery::GetStatementName(skStartTransaction), "START TRANSACTION");
  EXPECT_EQ(TDataQuery::GetStatementName(skCommit), "COMMIT");
  // A number without a statement kind gives a fixed text instead of an error, so the function can
  // be called with any value tried here, 0 and 13 included.
  EXPECT_EQ(TDataQuery::GetStatementName(0), "UNKNOWN");
  EXPECT_EQ(TDataQuery::GetStatementName(13), "UNKNOWN");
}

TEST_F(SqlTest, ResultNamesOfStarsAndAggregates) {
  const TDataQuery& q = Prepare("SELECT *, COUNT(*) AS n, MIN(a) FROM t");
  // A star stands for several columns, so it has no result name of its own and is marked as
  // defaulted.
  EXPECT_EQ(q.ResultFields[0]->ResultName, "");
  EXPECT_TRUE(q.ResultFields[0]->ResultNameDefaulted);
  // For an aggregate, FieldName holds the argument, here the star of COUNT(*), and the alias goes
  // to ResultName.
  EXPECT_EQ(q.ResultFields[1]->FieldName, "*");
  EXPECT_EQ(q.ResultFields[1]->ResultName, "n");
  EXPECT_EQ(q.ResultFields[2]->FieldName, "a");
  // Without an alias the name of MIN(a) is still empty after Prepare. ExpressionText is empty as
  // well, since the argument is a plain column and not a calculation.
  EXPECT_EQ(q.ResultFields[2]->ResultName, "");
  EXPECT_EQ(q.ResultFields[2]->ExpressionText, "");
}

// One table reference and the parts it must split into. The tracking flag goes to the session's
// constructor and changes what the text before the table name means.
struct ReferenceCase {
  bool tracking;
  const char* reference;
  bool inMemory;
  const char* tableName;
  // For a reference without a folder this is the open directory itself: its path in a session that
  // does not track, its name "Costs" in one that does.
  const char* databaseName;
};

// Not based on SqlTest, because each case needs a session created with its own tracking flag.
class TableReferenceTest : public testing::TestWithParam<ReferenceCase> {};

TEST_P(TableReferenceTest, SplitsDirectoryAndName) {
  const ReferenceCase& c = GetParam();
  // The session, the statement on its directory and the table in the statement's query are
  // declared in order of dependence, so they are destroyed in the reverse order.
  TDataSession session(c.tracking);
  TQueryStatement statement(*session.OpenDirectory("Costs", kDatabasePath));
  TSourceTable table(statement.AddQuery());
  // Set before the name is split, because the expected database depends on it: "archive\Orders"
  // gives "Memory" instead of "archive" for an in-memory table.
  table.InMemory = c.inMemory;
  table.SetTableName(c.reference);
  EXPECT_EQ(table.TableName, c.tableName) << c.reference;
  EXPECT_EQ(table.DatabaseName, c.databaseName) << c.reference;
  // With no alias given, the correlation name is the bare table name, without folder or extension.
  EXPECT_EQ(table.CorrelationName, c.tableName);
}

// The extension is removed whatever its case, and the case of the name itself is kept.
// "/srv/data//Orders.dat" splits at its last separator and loses the doubled one, giving
// "/srv/data" and "Orders". For "/Orders" the root must remain "/" and not become empty. In the
// tracking session the leading backslash of "\archive\Orders" is dropped, which leaves "archive"
// as the database name.
INSTANTIATE_TEST_SUITE_P(
    Names, TableReferenceTest,
    testing::Values(ReferenceCase{false, "Orders", false, "Orders", kDatabasePath},
                    ReferenceCase{false, "Orders.DAT", false, "Orders", kDatabasePath},
                    ReferenceCase{false, "orders.dat", false, "orders", kDatabasePath},
                    ReferenceCase{false, "archive\\Orders", false, "Orders", "archive"},
                    ReferenceCase{false, "archive/Orders", false, "Orders", "archive"},
                    ReferenceCase{false, "/srv/data//Orders.dat", false, "Orders", "/srv/data"},
                    ReferenceCase{false, "/Orders", false, "Orders", "/"},
                    ReferenceCase{false, "archive\\Orders", true, "Orders", "Memory"},
                    // A session that tracks its objects names databases, not folders.
                    ReferenceCase{true, "\\archive\\Orders", false, "Orders", "archive"},
                    ReferenceCase{true, "Orders", false, "Orders", "Costs"}));

}  // namespace
}  // namespace engine::test
