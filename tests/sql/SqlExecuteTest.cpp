// Executing statements against real tables: SELECT over one table (columns, "*", result names,
// WHERE, TOP, the row limit, IN with a sub-select, INTO, live results), INSERT, UPDATE and
// DELETE with their checks and transactions, scripts with parameters and rows affected, and the
// execution refusals with their exact messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/base/TextIndexWords.h"
#include "tests/sql/SqlExecSupport.h"

namespace engine {
namespace {

using namespace sqltest;
using Rows = std::vector<std::string>;

// Emp: Codigo INTEGER (primary key), Nombre CHAR(20), Grupo INTEGER, Sueldo FLOAT, with an index
// on Grupo; five rows.
class SqlExecuteTest : public ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    CreateTable("Emp", {Int("Codigo"), Text("Nombre", 20), Int("Grupo"), Float("Sueldo")}, {1},
                {{"ByGrupo", {3}, false}});
    FillEmp();
  }
  void FillEmp() {
    for (const char* row : {"1, 'Ana', 10, 1500.5", "2, 'Luis', 20, 900", "3, 'Eva', 10, 2000",
                            "4, 'Juan', NULL, 1200", "5, 'Rosa', 30, NULL"}) {
      Run(std::string("INSERT INTO Emp VALUES (") + row + ")");
    }
  }
};

TEST_F(SqlExecuteTest, SelectColumnsExpressionsAndNames) {
  TDataCursor* cursor = Run("SELECT * FROM Emp");
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(NamesOf(*cursor), "Codigo|Nombre|Grupo|Sueldo");
  EXPECT_EQ(RowsOf(*cursor), (Rows{"1|Ana|10|1500.5", "2|Luis|20|900", "3|Eva|10|2000",
                                   "4|Juan|NULL|1200", "5|Rosa|30|NULL"}));
  EXPECT_EQ(statement->RowsAffected, 5);

  cursor =
      Run("SELECT Nombre, Codigo * 2, Codigo AS Codigo, Codigo, 'x' || Nombre FROM Emp "
          "WHERE Codigo < 3");
  EXPECT_EQ(NamesOf(*cursor), "Nombre|Expression|Codigo_1|Codigo|Expression_1");
  EXPECT_EQ(RowsOf(*cursor), (Rows{"Ana|2|1|1|xAna", "Luis|4|2|2|xLuis"}));
  // 7/2 is 3.5; '' is an empty (NULL) text of 250 characters.
  cursor = Run("SELECT 7/2, '' FROM Emp WHERE Codigo = 1");
  EXPECT_EQ(RowsOf(*cursor), (Rows{"3.5|NULL"}));
  EXPECT_EQ(cursor->FieldDescs()[1].Size, 250);
}

TEST_F(SqlExecuteTest, WhereFollowsTheEngineRules) {
  const std::vector<std::pair<std::string, Rows>> cases = {
      {"Grupo = 10", {"1", "3"}},
      {"Grupo <> 10", {"2", "4", "5"}},  // <> is IS NOT: the NULL row is in
      {"Grupo = NULL", {"4"}},
      {"Grupo IS NULL", {"4"}},
      {"Nombre > 'J'", {"2", "4", "5"}},
      {"Nombre LIKE 'J%'", {"4"}},
      {"Grupo IN (20, 30)", {"2", "5"}},
      {"Grupo BETWEEN 10 AND 20 AND Sueldo > 1000", {"1", "3"}},
      {"NOT (Grupo = 10 OR Grupo = 20)", {"4", "5"}},
      {"Codigo IN (SELECT Grupo / 10 FROM Emp)", {"1", "2", "3"}},
      {"Codigo NOT IN (SELECT Codigo FROM Emp WHERE Grupo = 10)", {"2", "4", "5"}},
      {"UPPER(Nombre) = 'EVA'", {"3"}},
  };
  for (const auto& [where, codes] : cases) {
    EXPECT_EQ(Select("SELECT Codigo FROM Emp WHERE " + where), codes) << where;
  }
}

// The files of a statement's results in memory: those under the private directory's name.
std::vector<std::string> PrivateMemoryFiles(const test::ScratchFolder& folder) {
  std::vector<std::string> names;
  GetFileNames(names, folder / "private" + "/*", true, true);
  return names;
}

TEST_F(SqlExecuteTest, TemporaryResultsLeaveNoFiles) {
  // A small result lies in memory, apart from the tables of the memory database.
  Select("SELECT Codigo FROM Emp");
  EXPECT_TRUE(std::filesystem::is_empty(folder / "private"));
  EXPECT_FALSE(PrivateMemoryFiles(folder).empty());
  TDataDirectory* memory = session->OpenDirectory("Memory", {});
  std::vector<std::string> tables{"stale"};
  EXPECT_TRUE(memory->GetTableNames(tables));
  EXPECT_EQ(tables, Rows{});
  session->CloseDirectory(memory);
  statement.reset();
  EXPECT_EQ(PrivateMemoryFiles(folder), Rows{});

  // A result whose source holds more than memory may take is a table on disk; a prepared
  // statement whose source grew past that moves its result there before copying the rows.
  CreateTable("Big", {Int("K"), Text("S", 250)});
  Run("INSERT INTO Big VALUES (1, '" + std::string(250, 'x') + "')");
  auto prepared = std::make_unique<TQueryStatement>(*directory);
  prepared->Prepare("SELECT K, S FROM Big WHERE K > 0");
  EXPECT_EQ(RowsOf(*prepared->Execute(0, nullptr, nullptr, false)).size(), 1u);
  std::int32_t rows = 1;
  while (static_cast<std::int64_t>(rows) * 265 <= kMemoryResultBytes) {
    Run("INSERT INTO Big SELECT K + " + std::to_string(rows) + ", S FROM Big");
    rows *= 2;
  }
  statement.reset();
  TDataCursor& result = *prepared->Execute(0, nullptr, nullptr, false);
  EXPECT_EQ(prepared->RowsAffected, rows);
  EXPECT_FALSE(std::filesystem::is_empty(folder / "private"));
  const Rows all = RowsOf(result);
  ASSERT_EQ(all.size(), static_cast<std::size_t>(rows));
  EXPECT_EQ(all.back(), std::to_string(rows) + "|" + std::string(250, 'x'));
  EXPECT_EQ(PrivateMemoryFiles(folder), Rows{});
  prepared.reset();
  EXPECT_TRUE(std::filesystem::is_empty(folder / "private"));
}

TEST_F(SqlExecuteTest, JoinResultOutgrowingMemoryMovesToDiskWithItsRows) {
  // A: 64 rows, B: 2048; each A row joins the 512 B rows of its key, 32 768 rows of some 280
  // bytes: twice what memory may hold, while the tables alone would fit.
  const std::string text(250, 'x');
  CreateTable("A", {Int("Id"), Int("K"), Text("S", 250)});
  CreateTable("B", {Int("Id"), Int("K")});
  for (int id = 1; id <= 4; ++id) {
    const std::string row = std::to_string(id) + ", " + std::to_string(id % 4);
    Run("INSERT INTO A VALUES (" + row + ", '" + text + "'); INSERT INTO B VALUES (" + row + ")");
  }
  for (int rows = 4; rows < 64; rows *= 2) {
    Run("INSERT INTO A SELECT Id + " + std::to_string(rows) + ", K, S FROM A");
  }
  for (int rows = 4; rows < 2048; rows *= 2) {
    Run("INSERT INTO B SELECT Id + " + std::to_string(rows) + ", K FROM B");
  }
  Rows expected;
  for (int a = 1; a <= 64; ++a) {
    for (int b = a % 4 == 0 ? 4 : a % 4; b <= 2048; b += 4) {
      expected.push_back(std::to_string(a) + "|" + std::to_string(b) + "|" + text);
    }
  }
  ASSERT_GT(static_cast<std::int64_t>(expected.size()) * 280, kMemoryResultBytes);
  statement.reset();
  auto prepared = std::make_unique<TQueryStatement>(*directory);
  prepared->Prepare("SELECT a.Id, b.Id, a.S FROM A a INNER JOIN B b ON a.K = b.K");
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(RowsOf(*prepared->Execute(0, nullptr, nullptr, false)), expected) << run;
    EXPECT_FALSE(std::filesystem::is_empty(folder / "private"));
    EXPECT_EQ(PrivateMemoryFiles(folder), Rows{});
  }
  prepared.reset();
  EXPECT_TRUE(std::filesystem::is_empty(folder / "private"));

  // One key's rows fit: the join's result stays in memory.
  expected.resize(512);
  EXPECT_EQ(Select("SELECT a.Id, b.Id, a.S FROM A a INNER JOIN B b ON a.K = b.K WHERE a.Id = 1"),
            expected);
  EXPECT_TRUE(std::filesystem::is_empty(folder / "private"));
  EXPECT_FALSE(PrivateMemoryFiles(folder).empty());
}

TEST_F(SqlExecuteTest, TopAndRowLimitStopTheRows) {
  EXPECT_EQ(Select("SELECT Codigo FROM Emp TOP 2"), (Rows{"1", "2"}));
  EXPECT_EQ(Select("SELECT Codigo FROM Emp WHERE Codigo > 2 TOP 0"), Rows{});
  statement = std::make_unique<TQueryStatement>(*directory);
  statement->SetMaxRowCount(3);
  statement->Prepare("SELECT Codigo FROM Emp WHERE Codigo <> 2");
  EXPECT_EQ(RowsOf(*Execute({})), (Rows{"1", "3", "4"}));
}

TEST_F(SqlExecuteTest, RepeatedExecutionGivesTheSameRowsWithNewParameters) {
  statement = std::make_unique<TQueryStatement>(*directory);
  statement->Prepare("SELECT Nombre FROM Emp WHERE Grupo = ? OR Codigo = ?");
  EXPECT_EQ(RowsOf(*Execute({P(10), P(5)})), (Rows{"Ana", "Eva", "Rosa"}));
  EXPECT_EQ(RowsOf(*Execute({P(10), P(5)})), (Rows{"Ana", "Eva", "Rosa"}));
  EXPECT_EQ(RowsOf(*Execute({P(20), PNull(fldInteger)})), (Rows{"Luis"}));
  // A marker without a value is refused instead of keeping the old one.
  try {
    Execute({P(20)});
    FAIL() << "ran without a value for the second marker";
  } catch (const EQUENTOEngineError& e) {
    EXPECT_EQ(e.ExtraText, "No value was given for parameter 2");
  }
}

// The result table of a prepared SELECT serves every execution: emptied and filled again, it
// shows each execution's rows alone, whatever the last one left in it (none, one, thousands,
// or so many that the result moved to disk), with their count and every value.
TEST_F(SqlExecuteTest, RepeatedExecutionRefillsTheResultOfAnySize) {
  // Big: 32 768 rows of some 270 bytes, more than a result may hold in memory; K and S vary with
  // the row.
  CreateTable("Big", {Int("Id"), Int("K"), Text("S", 250)}, {1});
  for (int id = 1; id <= 4; ++id) {
    Run("INSERT INTO Big VALUES (" + std::to_string(id) + ", " + std::to_string(id * 10) + ", '" +
        std::string(240, static_cast<char>('a' + id)) + std::to_string(id) + "')");
  }
  constexpr int kRows = 32768;
  std::vector<std::int32_t> k(kRows + 1);
  std::vector<std::string> s(kRows + 1);
  for (int id = 1; id <= 4; ++id) {
    k[id] = id * 10;
    s[id] = std::string(240, static_cast<char>('a' + id)) + std::to_string(id);
  }
  for (int rows = 4; rows < kRows; rows *= 2) {
    Run("INSERT INTO Big SELECT Id + " + std::to_string(rows) + ", K + 1, S FROM Big");
    for (int id = 1; id <= rows; ++id) {
      k[id + rows] = k[id] + 1;
      s[id + rows] = s[id];
    }
  }
  struct Case {
    const char* Sql;
    bool ByKDescending;
  };
  const Case cases[] = {
      {"SELECT Id, K, S FROM Big WHERE Id >= ? AND Id <= ?", false},
      {"SELECT * FROM Big WHERE Id >= ? AND Id <= ?", false},
      {"SELECT Id, K, S FROM Big WHERE Id >= ? AND Id <= ? ORDER BY K DESC, Id", true},
  };
  // Ranges of Id: one row, none, many in memory, one, all (the result moves to disk), one,
  // none, many on disk, one.
  const std::pair<int, int> ranges[] = {{5, 5},     {0, 0},     {1, 3000},   {7, 7},
                                        {1, kRows}, {kRows, kRows}, {0, 0}, {100, 2099},
                                        {11, 11}};
  for (const Case& c : cases) {
    statement = std::make_unique<TQueryStatement>(*directory);
    statement->Prepare(c.Sql);
    for (const auto& [low, high] : ranges) {
      SCOPED_TRACE(std::string(c.Sql) + " " + std::to_string(low) + ".." + std::to_string(high));
      std::vector<int> ids;
      for (int id = std::max(low, 1); id <= high; ++id) ids.push_back(id);
      if (c.ByKDescending) {
        std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) { return k[a] > k[b]; });
      }
      Rows expected;
      for (const int id : ids) {
        expected.push_back(std::to_string(id) + "|" + std::to_string(k[id]) + "|" + s[id]);
      }
      TDataCursor& result = *Execute({P(low), P(high)});
      // The whole table's rows took the result to disk.
      if (ids.size() == kRows) {
        EXPECT_FALSE(std::filesystem::is_empty(folder / "private"));
      }
      EXPECT_EQ(result.GetRecordCount(), static_cast<std::int32_t>(expected.size()));
      const Rows rows = RowsOf(result);
      ASSERT_EQ(rows.size(), expected.size());
      for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], expected[i]) << i;
    }
  }
}

// A prepared statement keeps its source tables open between executions; every execution sees
// the rows another session added, changed or deleted meanwhile, through a key lookup and a scan.
TEST_F(SqlExecuteTest, EachExecutionSeesAnotherSessionsChanges) {
  TDataSession other(false);
  TQueryStatement writer(*other.OpenDirectory("Datos", folder.Path()));
  const auto write = [&](const std::string& sql) {
    writer.Prepare(sql);
    writer.Execute(0, nullptr, nullptr, false);
  };
  statement = std::make_unique<TQueryStatement>(*directory);
  statement->Prepare("SELECT Nombre FROM Emp WHERE Codigo = ? OR Grupo = ?");
  EXPECT_EQ(RowsOf(*Execute({P(6), P(20)})), (Rows{"Luis"}));
  write("INSERT INTO Emp VALUES (6, 'Pia', 40, 700)");
  EXPECT_EQ(RowsOf(*Execute({P(6), P(20)})), (Rows{"Luis", "Pia"}));
  write("UPDATE Emp SET Grupo = 20 WHERE Codigo = 1");
  write("DELETE FROM Emp WHERE Codigo = 2");
  EXPECT_EQ(RowsOf(*Execute({P(6), P(20)})), (Rows{"Ana", "Pia"}));
}

// A prepared statement's WHERE filter served from an index stays on its cursor between
// executions and takes the new values, canned or live; each execution gives the rows a new
// statement gives, also after this session changed the table through other statements, emptied
// it or filled it again.
TEST_F(SqlExecuteTest, RepeatedExecutionAfterChangesMatchesAFreshStatement) {
  const std::vector<std::string> queries = {
      "SELECT Codigo, Nombre FROM Emp WHERE Codigo = ?",
      "SELECT Codigo FROM Emp WHERE Grupo = ?",
      "SELECT Codigo FROM Emp WHERE Codigo >= ?",
      "SELECT Codigo FROM Emp WHERE Grupo = ? AND Sueldo > 1000",
      "SELECT Codigo FROM Emp WHERE Codigo = ? OR Grupo = 30",
      "SELECT COUNT(*) FROM Emp WHERE Grupo <= ?",
  };
  // Each step runs a change, then the query with a value.
  const std::vector<std::pair<std::string, std::int32_t>> steps = {
      {"", 10},
      {"", 20},
      {"INSERT INTO Emp VALUES (6, 'Pia', 20, 1700)", 20},
      {"UPDATE Emp SET Grupo = 10 WHERE Codigo = 6", 6},
      {"DELETE FROM Emp WHERE Codigo = 1", 10},
      {"UPDATE Emp SET Codigo = 1 WHERE Codigo = 3", 1},
      {"DELETE FROM Emp WHERE Grupo = 10", 10},
      {"INSERT INTO Emp VALUES (3, 'Eva', 30, 2000)", 30},
      {"DELETE FROM Emp", 3},
      {"", 30},
      {"INSERT INTO Emp VALUES (3, 'Eva', 30, 2000)", 3},
      {"INSERT INTO Emp VALUES (8, 'Teo', 30, 1100)", 30},
  };
  for (const bool live : {false, true}) {
    for (const std::string& sql : queries) {
      const std::string name = sql + (live ? " (live)" : "");
      Run("DELETE FROM Emp");
      FillEmp();
      auto prepared = std::make_unique<TQueryStatement>(*directory);
      prepared->RequestLive = live;
      prepared->Prepare(sql);
      for (const auto& [change, value] : steps) {
        if (!change.empty()) Run(change);
        const Rows fresh = Select(sql, {P(value)});
        std::swap(statement, prepared);
        TDataCursor* cursor = Execute({P(value)});
        const bool resultIsLive = statement->ResultIsLive;
        std::swap(statement, prepared);
        ASSERT_NE(cursor, nullptr) << name;
        EXPECT_EQ(resultIsLive, live && sql.find("COUNT") == std::string::npos) << name;
        EXPECT_EQ(RowsOf(*cursor), fresh) << name << " with " << value << " after " << change;
      }
    }
  }
}

// An execution keeps the source's read lock from its change check through the placing of its
// WHERE. Once it has returned, canned or live, with a WHERE from an index, one read record by
// record or none, WITH LOCKS, under strict change detection or not, another process writes the
// table at once (a lock left behind would make its few lock tries fail), and the next execution
// of the same statement shows the change.
TEST_F(SqlExecuteTest, AnotherProcessWritesRightAfterAnExecution) {
  const std::vector<std::pair<std::string, std::vector<Param>>> queries = {
      {"SELECT * FROM Emp WHERE Codigo = ?", {P(2)}},
      {"SELECT * FROM Emp WHERE Sueldo > ?", {P(800.0)}},
      {"SELECT * FROM Emp", {}},
      {"SELECT * FROM Emp WHERE Codigo = ? WITH LOCKS", {P(2)}},
  };
  const std::string path = folder.Path();
  int raise = 0;
  for (const bool strict : {false, true}) {
    session->SetStrictChangeDetection(strict);
    for (const bool live : {false, true}) {
      for (const auto& [sql, params] : queries) {
        const std::string name = sql + (live ? " (live)" : "") + (strict ? " (strict)" : "");
        auto prepared = std::make_unique<TQueryStatement>(*directory);
        prepared->RequestLive = live;
        prepared->Prepare(sql);
        std::swap(statement, prepared);
        ASSERT_NE(Execute(params), nullptr) << name;
        EXPECT_EQ(statement->ResultIsLive, live) << name;
        test::ChildProcess child([&](test::ChildProcess&) {
          TDataSession own(false);
          own.FileLockTries = 3;
          TQueryStatement writer(*own.OpenDirectory("Datos", path));
          writer.Prepare("UPDATE Emp SET Sueldo = Sueldo + 1 WHERE Codigo = 2");
          writer.Execute(0, nullptr, nullptr, false);
          return writer.RowsAffected == 1 ? 0 : 1;
        });
        ASSERT_EQ(child.Wait(), 0) << name;
        ++raise;
        TDataCursor* cursor = Execute(params);
        ASSERT_NE(cursor, nullptr) << name;
        const Rows rows = RowsOf(*cursor);
        std::swap(statement, prepared);
        EXPECT_EQ(rows, Select(sql, params)) << name;
        const std::string changed = "2|Luis|20|" + std::to_string(900 + raise);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), changed), 1)
            << name << ": no row " << changed;
      }
    }
  }
}

// A prepared SELECT run again keeps what its last execution worked out (the checked WHERE, the
// filter on its source, the result table) only while that still holds: each execution, canned or
// live, gives the rows a new statement gives when its parameter turns NULL or back, changes its
// type, and when another process, another cursor of this process, ALTER TABLE or DELETE changed
// the table in between.
TEST_F(SqlExecuteTest, RepeatedExecutionFollowsParametersAndEveryChangeOfTheTable) {
  const std::vector<std::string> queries = {
      "SELECT Codigo, Nombre FROM Emp WHERE Codigo = ?",
      "SELECT Codigo, Sueldo FROM Emp WHERE Grupo = ?",
      "SELECT Codigo FROM Emp WHERE Sueldo >= ?",
      "SELECT Codigo FROM Emp WHERE Grupo <> ? AND Codigo < 9",
  };
  // A change ("child:" runs it in another process, "cursor:" through a table cursor of this
  // session), then the parameter of the execution.
  const std::vector<std::pair<std::string, Param>> steps = {
      {"", P(2)},
      {"", PNull(fldInteger)},
      {"", P(10)},
      {"child:UPDATE Emp SET Grupo = 10, Sueldo = 3000 WHERE Codigo = 2", P(10)},
      {"", P(2.0)},
      {"child:INSERT INTO Emp VALUES (6, 'Pia', NULL, 10)", PNull(fldInteger)},
      {"cursor:", P(10)},
      {"", PNull(fldFloat)},
      {"ALTER TABLE Emp ADD Extra INTEGER", P(6)},
      {"", P(20)},
      {"DELETE FROM Emp", P(10)},
      {"", PNull(fldInteger)},
      {"child:INSERT INTO Emp (Codigo, Grupo, Sueldo) VALUES (7, 10, 5)", P(10)},
      {"", P(7)},
  };
  const std::string path = folder.Path();
  for (const bool live : {false, true}) {
    for (const std::string& sql : queries) {
      const std::string name = sql + (live ? " (live)" : "");
      statement.reset();
      Run("DROP TABLE Emp");
      CreateTable("Emp", {Int("Codigo"), Text("Nombre", 20), Int("Grupo"), Float("Sueldo")}, {1},
                  {{"ByGrupo", {3}, false}});
      FillEmp();
      statement.reset();
      auto prepared = std::make_unique<TQueryStatement>(*directory);
      prepared->RequestLive = live;
      prepared->Prepare(sql);
      for (const auto& [change, value] : steps) {
        const std::string step = name + " after '" + change + "'";
        if (change.rfind("child:", 0) == 0) {
          test::ChildProcess child([&](test::ChildProcess&) {
            TDataSession own(false);
            TQueryStatement writer(*own.OpenDirectory("Datos", path));
            writer.Prepare(change.substr(6));
            writer.Execute(0, nullptr, nullptr, false);
            return writer.RowsAffected == 1 ? 0 : 1;
          });
          ASSERT_EQ(child.Wait(), 0) << step;
        } else if (change == "cursor:") {
          // Another cursor of this session moves record 1 to group 10 and deletes record 3.
          TDataCursor cursor(*directory);
          cursor.SetTableName("Emp");
          cursor.Open();
          std::vector<std::uint8_t> record(cursor.GetRecordSize());
          cursor.SetToBegin();
          ASSERT_EQ(cursor.GetNextRecord(record.data()), 0) << step;
          const std::int32_t group = 10;
          cursor.GetCurrentRecord(record.data(), true);
          cursor.SetField(3, record.data(), false, false,
                          reinterpret_cast<const std::uint8_t*>(&group));
          cursor.ModifyRecord(record.data(), true, false);
          ASSERT_EQ(cursor.GetNextRecord(record.data()), 0) << step;
          ASSERT_EQ(cursor.GetNextRecord(record.data()), 0) << step;
          cursor.DeleteRecord(nullptr, false);
          cursor.Close();
        } else if (change.rfind("ALTER", 0) == 0) {
          // The statement holds the table open: the restructuring is refused, and the table
          // stays as the statement knows it.
          EXPECT_EQ(ErrorOf(change), "code 11013") << step;
        } else if (!change.empty()) {
          Run(change);
        }
        const Rows fresh = Select(sql, {value});
        statement.reset();
        std::swap(statement, prepared);
        TDataCursor* cursor = Execute({value});
        std::swap(statement, prepared);
        ASSERT_NE(cursor, nullptr) << step;
        EXPECT_EQ(RowsOf(*cursor), fresh) << step;
      }
    }
  }
  // A marker whose type no longer fits its comparison is refused as in a new statement, and the
  // next value that fits runs again.
  statement = std::make_unique<TQueryStatement>(*directory);
  statement->Prepare("SELECT Codigo FROM Emp WHERE Codigo = ?");
  EXPECT_EQ(RowsOf(*Execute({P(7)})), (Rows{"7"}));
  const std::string refusal = ErrorOf("SELECT Codigo FROM Emp WHERE Codigo = ?", {P(std::string("7"))});
  ASSERT_NE(refusal, "(ran)");
  statement = std::make_unique<TQueryStatement>(*directory);
  statement->Prepare("SELECT Codigo FROM Emp WHERE Codigo = ?");
  EXPECT_EQ(RowsOf(*Execute({P(7)})), (Rows{"7"}));
  try {
    Execute({P(std::string("7"))});
    ADD_FAILURE() << "a text ran against an integer column";
  } catch (const EQUENTOEngineError& e) {
    EXPECT_EQ(e.ExtraText, refusal);
  }
  EXPECT_EQ(RowsOf(*Execute({P(7)})), (Rows{"7"}));
}

// A prepared UPDATE and DELETE re-run with new values change the rows that pass at that time.
TEST_F(SqlExecuteTest, RepeatedChangesFilterWithTheirNewValues) {
  statement = std::make_unique<TQueryStatement>(*directory);
  statement->Prepare("UPDATE Emp SET Sueldo = 1 WHERE Grupo = ?");
  for (const std::int32_t group : {10, 20, 40, 30}) Execute({P(group)});
  statement->Prepare("DELETE FROM Emp WHERE Codigo = ?");
  Execute({P(2)});
  EXPECT_EQ(statement->RowsAffected, 1);
  Execute({P(2)});
  EXPECT_EQ(statement->RowsAffected, 0);
  Execute({P(3)});
  EXPECT_EQ(Select("SELECT Codigo, Sueldo FROM Emp"), (Rows{"1|1", "4|1200", "5|1"}));
}

// A prepared DELETE run again and again inside a transaction, as a dataset's changes are
// applied row by row: no commit between the runs re-reads the table, so the cursor keeps its
// record set from one run to the next, and each run drops the last one's filter and places the
// cursor again. It must never come back to a row it deleted (8965, an index naming a deleted
// record).
TEST_F(SqlExecuteTest, RepeatedDeletesInATransactionNeverComeBackToADeletedRow) {
  CreateTable("Det", {Int("Op"), Int("Red"), Text("Loc", 10)}, {1, 2, 3});
  for (int i = 1; i <= 9; ++i) {
    Run("INSERT INTO Det VALUES (90, 1, '7600" + std::to_string(i) + "')");
  }
  statement = std::make_unique<TQueryStatement>(*directory);
  statement->Prepare("DELETE FROM Det WHERE Op = ? AND Red = ? AND Loc = ?");
  directory->StartTransaction();
  const std::vector<std::pair<std::string, std::int32_t>> runs = {
      {"76003", 1}, {"76007", 1}, {"76003", 0}, {"76009", 1}, {"76001", 1}};
  for (const auto& [loc, affected] : runs) {
    SCOPED_TRACE(loc);
    Execute({P(90), P(1), P(loc)});
    EXPECT_EQ(statement->RowsAffected, affected);
  }
  directory->Commit(true, false);
  EXPECT_EQ(Select("SELECT Loc FROM Det"), (Rows{"76002", "76004", "76005", "76006", "76008"}));
}

TEST_F(SqlExecuteTest, InsertChecksAndConverts) {
  Run("INSERT INTO Emp (Codigo, Nombre) VALUES (6, 'Paz')");
  EXPECT_EQ(statement->RowsAffected, 1);
  Run("INSERT INTO Emp (Nombre, Codigo, Sueldo) VALUES (?, ?, ?)",
      {P(std::string("Tea")), P(7), P(5)});
  EXPECT_EQ(Select("SELECT * FROM Emp WHERE Codigo > 5"),
            (Rows{"6|Paz|NULL|NULL", "7|Tea|NULL|5"}));
  EXPECT_EQ(ErrorOf("INSERT INTO Emp VALUES (1, 2)"),
            "The number of values must match the number of table columns");
  EXPECT_EQ(ErrorOf("INSERT INTO Emp (Nada) VALUES (1)"),
            "Invalid column name 'Nada' or table correlation name '' specified in table columns");
  EXPECT_EQ(ErrorOf("INSERT INTO Emp (Codigo, Nombre) VALUES (8, TRUE)"),
            "Type mismatch between column 'Nombre' and constant 'TRUE' in update values");
  EXPECT_EQ(ErrorOf("INSERT INTO Emp (Codigo, Nombre) VALUES (1, 'dup')"), "code 9729");
}

TEST_F(SqlExecuteTest, DateConstantsAreCheckedAtPreparation) {
  CreateTable("Agenda", {Int("Id"), Date("Dia")});
  Run("INSERT INTO Agenda VALUES (1, '2024-02-29')");
  EXPECT_EQ(Select("SELECT Dia FROM Agenda"), (Rows{"738945"}));
  EXPECT_EQ(ErrorOf("INSERT INTO Agenda VALUES (2, 'manana')"),
            "Date, time, or timestamp expression expected, instead found ''manana'' in update "
            "values");
}

TEST_F(SqlExecuteTest, InsertSelectReadsACannedCopyOfItsSource) {
  Run("INSERT INTO Emp (Codigo, Nombre, Grupo) SELECT Codigo + 100, Nombre, Grupo FROM Emp");
  EXPECT_EQ(statement->RowsAffected, 5);
  EXPECT_EQ(Select("SELECT Codigo FROM Emp WHERE Codigo > 100"),
            (Rows{"101", "102", "103", "104", "105"}));
  Run("INSERT INTO Emp SELECT Codigo + 1000, Nombre, Grupo, Sueldo FROM Emp WHERE Grupo = 10");
  EXPECT_EQ(statement->RowsAffected, 4);
}

TEST_F(SqlExecuteTest, UpdateAssignsInOrderAndChangesEachRowOnce) {
  Run("UPDATE Emp SET Grupo = Codigo, Codigo = Grupo + 100 WHERE Codigo <= 2");
  EXPECT_EQ(statement->RowsAffected, 2);
  EXPECT_EQ(Select("SELECT Codigo, Grupo FROM Emp WHERE Grupo < 3"), (Rows{"101|1", "102|2"}));
  // The write moves the key ahead of the walk; each row still changes once.
  Run("UPDATE Emp SET Codigo = Codigo + 1000 WHERE Codigo > 0");
  EXPECT_EQ(statement->RowsAffected, 5);
  EXPECT_EQ(Select("SELECT Codigo FROM Emp"), (Rows{"1101", "1102", "1003", "1004", "1005"}));
  EXPECT_EQ(ErrorOf("UPDATE Emp SET Nombre = 'x' WHERE Codigo"),
            "WHERE or JOIN clause must be a boolean expression");
}

TEST_F(SqlExecuteTest, DeleteRemovesTheRowsThatPass) {
  Run("DELETE FROM Emp WHERE Grupo = 10 OR Sueldo IS NULL");
  EXPECT_EQ(statement->RowsAffected, 3);
  EXPECT_EQ(Select("SELECT Codigo FROM Emp"), (Rows{"2", "4"}));
  Run("DELETE FROM Emp");
  EXPECT_EQ(statement->RowsAffected, 2);
  EXPECT_EQ(Select("SELECT Codigo FROM Emp"), Rows{});
}

TEST_F(SqlExecuteTest, ScriptsAddRowsAffectedAndRollBackToTheRememberedTotal) {
  Run("DELETE FROM Emp WHERE Codigo = 1; UPDATE Emp SET Grupo = 0 WHERE Codigo > 3;");
  EXPECT_EQ(statement->RowsAffected, 3);
  TDataCursor* cursor =
      Run("UPDATE Emp SET Grupo = 1 WHERE Codigo = 2; START TRANSACTION; DELETE FROM Emp; "
          "ROLLBACK");
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(statement->RowsAffected, 1);
  EXPECT_EQ(Select("SELECT Codigo FROM Emp"), (Rows{"2", "3", "4", "5"}));
  Run("START TRANSACTION; DELETE FROM Emp WHERE Codigo = 2; COMMIT");
  EXPECT_EQ(statement->RowsAffected, 1);
  EXPECT_EQ(Select("SELECT Codigo FROM Emp; SELECT Nombre FROM Emp WHERE Codigo = 3"),
            (Rows{"Eva"}));
  // A marker of a later statement has no value.
  EXPECT_EQ(
      ErrorOf("SELECT Codigo FROM Emp WHERE Codigo = ?; DELETE FROM Emp WHERE Codigo = ?", {P(1)}),
      "No value was given for parameter 1");
}

TEST_F(SqlExecuteTest, TransactionStatementsRefuseWhatTheDatabaseCannotDo) {
  const std::string name = directory->GetDisplayName();
  EXPECT_EQ(ErrorOf("COMMIT"), "Transaction not in progress for database '" + name + "'");
  EXPECT_EQ(ErrorOf("ROLLBACK"), "Transaction not in progress for database '" + name + "'");
  EXPECT_EQ(ErrorOf("START TRANSACTION; START TRANSACTION"),
            "Transaction already in progress for database '" + name + "'");
  Run("ROLLBACK");
}

TEST_F(SqlExecuteTest, SelectIntoMakesATableThatOpens) {
  Run("SELECT Codigo, Nombre INTO Copia FROM Emp WHERE Grupo = 10");
  EXPECT_FALSE(statement->ResultIsLive);
  statement.reset();
  TDataCursor copy(*directory);
  copy.SetTableName("Copia");
  copy.Open();
  EXPECT_EQ(NamesOf(copy), "Codigo|Nombre");
  EXPECT_EQ(RowsOf(copy), (Rows{"1|Ana", "3|Eva"}));
  copy.Close();
  // INTO MEMORY keeps the table in the in-memory database.
  Run("SELECT Nombre INTO MEMORY Nombres FROM Emp WHERE Codigo > 3");
  statement.reset();
  TDataDirectory* memory = session->OpenDirectory("Memory", {});
  {
    TDataCursor names(*memory);
    names.SetTableName("Nombres");
    names.SetInMemory(true);
    names.Open();
    EXPECT_EQ(RowsOf(names), (Rows{"Juan", "Rosa"}));
  }
  session->CloseDirectory(memory);
  // Asked for a live result, INTO still writes a table of its own.
  Run("SELECT * INTO Copia FROM Emp", {}, true);
  EXPECT_FALSE(statement->ResultIsLive);
  EXPECT_EQ(statement->RowsAffected, 5);
}

// Every result, in memory, on disk or INTO a table, has the default text-index parameters, also
// once a prepared statement ran again and emptied it, before and after they were read.
TEST_F(SqlExecuteTest, ResultsHaveTheDefaultTextIndexParameters) {
  TLanguageStringList words;
  TCharSet space;
  TCharSet include;
  GetDefaultTextIndexParams(words, space, include);
  ASSERT_GT(words.Count(), 0);
  const auto sorted = [](const TLanguageStringList& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.Count(); ++i) texts.push_back(list.Strings(i));
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  const auto expectDefaults = [&](TDataCursor& cursor, const std::string& what) {
    EXPECT_EQ(sorted(cursor.GetStopWords()), sorted(words)) << what;
    EXPECT_EQ(cursor.GetSpaceChars(), space) << what;
    EXPECT_EQ(cursor.GetIncludeChars(), include) << what;
  };
  for (const std::string sql :
       {"SELECT Codigo, Nombre FROM Emp WHERE Grupo = 10",
        "SELECT Codigo FROM Emp UNION SELECT Grupo FROM Emp", "SELECT COUNT(*) FROM Emp"}) {
    TDataCursor* cursor = Run(sql);
    ASSERT_NE(cursor, nullptr) << sql;
    cursor = Execute({});
    expectDefaults(*cursor, sql);
    cursor = Execute({});
    expectDefaults(*cursor, sql + " (read before)");
    EXPECT_FALSE(RowsOf(*cursor).empty()) << sql;
  }
  Run("SELECT Codigo, Nombre INTO Copia FROM Emp");
  statement.reset();
  TDataCursor copy(*directory);
  copy.SetTableName("Copia");
  copy.Open();
  expectDefaults(copy, "INTO");
}

TEST_F(SqlExecuteTest, LiveResultsShowOnlyTheRowsThatPassTheWhere) {
  TDataCursor* cursor = Run("SELECT Nombre, Codigo FROM Emp WHERE Grupo = 10", {}, true);
  ASSERT_TRUE(statement->ResultIsLive);
  EXPECT_EQ(NamesOf(*cursor), "Nombre|Codigo");
  EXPECT_EQ(RowsOf(*cursor), (Rows{"Ana|1", "Eva|3"}));
  // A NOT over an OR is kept off the index path; the live cursor still honours it.
  cursor = Run("SELECT Codigo FROM Emp WHERE NOT (Grupo = 10 OR Codigo > 3)", {}, true);
  ASSERT_TRUE(statement->ResultIsLive);
  EXPECT_EQ(RowsOf(*cursor), (Rows{"2"}));
  EXPECT_EQ(statement->RowsAffected, 1);
  // Calculated columns make the result canned.
  Run("SELECT Codigo + 1 FROM Emp", {}, true);
  EXPECT_FALSE(statement->ResultIsLive);
}

// A filter put on a live result by its user (in the result's own columns) is gone at the next
// execution, which filters by its WHERE alone, whether that filter is still on or was dropped.
TEST_F(SqlExecuteTest, ALiveResultsOwnFilterDoesNotOutliveItsExecution) {
  for (const std::string columns : {"Codigo, Nombre", "Nombre, Codigo"}) {
    const bool codeFirst = columns.front() == 'C';
    const auto row = [&](const std::string& code, const std::string& name) {
      return codeFirst ? code + "|" + name : name + "|" + code;
    };
    statement = std::make_unique<TQueryStatement>(*directory);
    statement->RequestLive = true;
    statement->Prepare("SELECT " + columns + " FROM Emp WHERE Codigo >= ?");
    TDataCursor* cursor = Execute({P(2)});
    ASSERT_TRUE(statement->ResultIsLive);
    EXPECT_EQ(RowsOf(*cursor), (Rows{row("2", "Luis"), row("3", "Eva"), row("4", "Juan"),
                                     row("5", "Rosa")}));
    for (const bool dropped : {false, true}) {
      // As the dataset components add a filter of their own.
      TFilter& own = cursor->AddFilter(nullptr, "Codigo < 4", nullptr, {});
      cursor->ActivateFilter(&own);
      if (dropped) cursor->DropFilter(nullptr);
      cursor = Execute({P(3)});
      EXPECT_EQ(RowsOf(*cursor), (Rows{row("3", "Eva"), row("4", "Juan"), row("5", "Rosa")}))
          << columns << dropped;
      cursor = Execute({P(4)});
      EXPECT_EQ(RowsOf(*cursor), (Rows{row("4", "Juan"), row("5", "Rosa")})) << columns << dropped;
    }
  }
}

TEST_F(SqlExecuteTest, BindingRefusalsCarryTheirMessages) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SELECT Nada FROM Emp",
       "Invalid column name 'Nada' or table correlation name '' specified in source columns"},
      {"SELECT * AS x FROM Emp",
       "Invalid use of column correlation name 'x' for '*' specified in source columns"},
      {"SELECT z.* FROM Emp",
       "Invalid column name '*' or table correlation name 'z' specified in source columns"},
      {"SELECT NULL FROM Emp",
       "Column expression cannot be a NULL constant, use the CAST() function to specify a data "
       "type"},
      {"SELECT Codigo FROM Emp HAVING Codigo > 1",
       "A GROUP BY clause must exist in order to use the HAVING clause"},
      {"SELECT Codigo FROM Emp WHERE Codigo + 1",
       "WHERE or JOIN clause must be a boolean expression"},
  };
  for (const auto& [sql, message] : cases) EXPECT_EQ(ErrorOf(sql), message) << sql;
  EXPECT_EQ(ErrorOf("SELECT * FROM Nadie"), "code 11010");
}

TEST_F(SqlExecuteTest, TableNamesIgnoreCaseAndTakeEitherDelimiter) {
  std::filesystem::create_directory(folder / "otra");
  TDataSession& own = *session;
  TDataDirectory* other = own.OpenDirectory({}, folder / "otra");
  {
    TDataCursor creator(*other);
    creator.SetTableName("Lista");
    creator.SetExclusive(true);
    TTableDefinition def;
    TFieldDesc desc = MakeEmptyFieldDesc();
    desc.FieldNo = 1;
    SetShortString(desc.FieldName, "Num");
    desc.FieldType = fldInteger;
    def.Fields = {desc};
    creator.CreateTable(def, false);
  }
  own.CloseDirectory(other);
  const std::string path = folder.Path() + "otra";
  Run("INSERT INTO \"" + path + "/lista\" VALUES (7)");
  std::string backslashed = path + "\\LISTA";
  EXPECT_EQ(Select("SELECT Num FROM \"" + backslashed + "\""), (Rows{"7"}));
  EXPECT_EQ(Select("SELECT e.nombre FROM emp e WHERE e.CODIGO = 2"), (Rows{"Luis"}));
}

TEST_F(SqlExecuteTest, ProgressReportsAndAStopRequest) {
  statement = std::make_unique<TQueryStatement>(*directory);
  std::vector<std::int32_t> reports;
  statement->SetProgressCallback([&](TQueryStatement&, std::int32_t percent, bool& go) {
    reports.push_back(percent);
    if (percent >= 40) go = false;
  });
  statement->Prepare("UPDATE Emp SET Grupo = 99");
  Execute({});
  // Each of the five rows is a fifth: the report of the second row stops the walk.
  EXPECT_EQ(reports, (std::vector<std::int32_t>{20, 40, 100}));
  EXPECT_EQ(statement->RowsAffected, 2);
  EXPECT_EQ(Select("SELECT Codigo FROM Emp WHERE Grupo = 99"), (Rows{"1", "2"}));
}

// A 100-byte record: 9 header bytes, Codigo (indicator and 4 bytes) and Relleno CHAR(84)
// (indicator, 84 characters and the terminator).
class CommitIntervalTest : public ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    CreateTable("Big", {Int("Codigo"), Text("Relleno", 84)}, {1});
    statement = std::make_unique<TQueryStatement>(*directory);
    statement->Prepare("INSERT INTO Big VALUES (?, 'x')");
    for (std::int32_t i = 1; i <= 2000; ++i) Execute({P(i)});
  }
  std::size_t CountAbove(std::int32_t n) {
    return Select("SELECT Codigo FROM Big WHERE Codigo > " + std::to_string(n)).size();
  }
};

TEST_F(CommitIntervalTest, AnErrorRollsBackToTheLastIntermediateCommit) {
  // Row 1000 takes the key of row 1001, still unchanged: a key violation.
  const char* sql = "UPDATE Big SET Codigo = IF(Codigo = 1000, 1001, Codigo + 100000)";
  EXPECT_EQ(ErrorOf(sql), "code 9729");
  EXPECT_EQ(statement->MainQuery->CommitInterval, 327);
  EXPECT_EQ(statement->RowsAffected, 981);
  EXPECT_EQ(CountAbove(100000), 981u);
}

TEST_F(CommitIntervalTest, AUserTransactionKeepsEveryRowUntilItEnds) {
  Run("START TRANSACTION");
  EXPECT_EQ(ErrorOf("UPDATE Big SET Codigo = IF(Codigo = 1000, 1001, Codigo + 100000)"),
            "code 9729");
  EXPECT_EQ(statement->RowsAffected, 999);
  EXPECT_EQ(CountAbove(100000), 999u);
  Run("ROLLBACK");
  EXPECT_EQ(CountAbove(100000), 0u);
}

TEST_F(CommitIntervalTest, AGivenIntervalAndTheSessionLimitsSetTheCommits) {
  EXPECT_EQ(ErrorOf("UPDATE Big SET Codigo = IF(Codigo = 1000, 1001, Codigo + 100000) COMMIT "
                    "INTERVAL 100"),
            "code 9729");
  EXPECT_EQ(statement->RowsAffected, 900);
  // Records larger than twice the buffer limit still commit one row at a time.
  session->RecordBufferBytes = 40;
  EXPECT_EQ(ErrorOf("UPDATE Big SET Codigo = IF(Codigo = 1500, 1501, Codigo + 200000) WHERE "
                    "Codigo < 2000"),
            "code 9729");
  EXPECT_EQ(statement->MainQuery->CommitInterval, 1);
}

TEST_F(CommitIntervalTest, ProgressReportsFollowTheRoundedPercentageOfEveryRow) {
  // The reports a walk over `rows` rows gives with the session's steps: the percentage of each
  // row, cut to a whole number, once it has grown by the step since the last report.
  auto expected = [](std::int32_t rows, std::int32_t step) {
    std::vector<std::int32_t> reports;
    std::int32_t last = 0;
    for (std::int32_t i = 1; i <= rows; ++i) {
      const auto percent = static_cast<std::int32_t>(static_cast<double>(i) / rows * 100.0);
      if (percent >= last + step) {
        reports.push_back(percent);
        last = percent;
      }
    }
    if (last != 100) reports.push_back(100);
    return reports;
  };
  std::vector<std::int32_t> reports;
  statement = std::make_unique<TQueryStatement>(*directory);
  statement->SetProgressCallback(
      [&](TQueryStatement&, std::int32_t percent, bool&) { reports.push_back(percent); });
  statement->Prepare("UPDATE Big SET Relleno = 'y' WHERE Codigo <= ?");
  // Steps 0 and over 100 give a step of 100 and of 0 (a report for every row).
  const std::vector<std::uint16_t> stepsList = {0, 1, 3, 7, 20, 33, 101};
  for (const std::int32_t rows : {1, 7, 333, 1237, 2000}) {
    for (const std::uint16_t steps : stepsList) {
      session->SetProgressSteps(steps);
      reports.clear();
      Execute({P(rows)});
      const std::int32_t step = steps == 0 ? 100 : 100 / steps;
      EXPECT_EQ(reports, expected(rows, step)) << rows << " rows, steps " << steps;
    }
  }
}

}  // namespace
}  // namespace engine
