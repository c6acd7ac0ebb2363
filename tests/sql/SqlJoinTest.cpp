// Joins: FROM lists with WHERE comparisons, INNER, LEFT and RIGHT OUTER JOIN clauses with their
// NULL rows, conditions in ON against conditions in WHERE, conditions over several tables, the
// join optimizer against NOJOINOPTIMIZE, UPDATE and DELETE over joins, and the join refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/sql/SqlExecSupport.h"

namespace engine {
namespace {

using namespace sqltest;
using Rows = std::vector<std::string>;

// Dept (Id, Nombre): 1 Ventas, 2 Compras, 3 Vacio. Emp (Codigo, Nombre, Dept) with an index on
// Dept: Ana and Luis in 1, Eva in 2, Juan in none. Extra (Num AUTOINC, Emp): rows for Ana and Eva.
class SqlJoinTest : public ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    CreateTable("Dept", {Int("Id"), Text("Nombre", 10)}, {1});
    CreateTable("Emp", {Int("Codigo"), Text("Nombre", 10), Int("Dept")}, {1},
                {{"ByDept", {3}, false}});
    CreateTable("Extra", {AutoInc("Num"), Int("Emp")});
    Run("INSERT INTO Dept VALUES (1, 'Ventas'); INSERT INTO Dept VALUES (2, 'Compras'); "
        "INSERT INTO Dept VALUES (3, 'Vacio')");
    Run("INSERT INTO Emp VALUES (1, 'Ana', 1); INSERT INTO Emp VALUES (2, 'Luis', 1); "
        "INSERT INTO Emp VALUES (3, 'Eva', 2); INSERT INTO Emp VALUES (4, 'Juan', NULL)");
    Run("INSERT INTO Extra (Emp) VALUES (1); INSERT INTO Extra (Emp) VALUES (3)");
  }
  // The result rows in order of their text (the driving table decides the order otherwise).
  Rows Sorted(const std::string& sql) {
    Rows rows = Select(sql);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(SqlJoinTest, JoinedRowsByEveryWayOfWritingTheJoin) {
  const Rows matched = {"Ana|Ventas", "Eva|Compras", "Luis|Ventas"};
  const Rows withEmpty = {"Ana|Ventas", "Eva|Compras", "Luis|Ventas", "NULL|Vacio"};
  const std::vector<std::pair<std::string, Rows>> cases = {
      {"SELECT e.Nombre, d.Nombre FROM Emp e, Dept d WHERE e.Dept = d.Id", matched},
      {"SELECT e.Nombre, d.Nombre FROM Emp e, Dept d WHERE d.Id = e.Dept", matched},
      {"SELECT e.Nombre, d.Nombre FROM Dept d, Emp e WHERE e.Dept = d.Id NOJOINOPTIMIZE", matched},
      {"SELECT e.Nombre, d.Nombre FROM Emp e INNER JOIN Dept d ON e.Dept = d.Id", matched},
      {"SELECT e.Nombre, d.Nombre FROM Emp e JOIN Dept d ON d.Id = e.Dept NOJOINOPTIMIZE", matched},
      {"SELECT e.Nombre, d.Nombre FROM Dept d LEFT OUTER JOIN Emp e ON d.Id = e.Dept", withEmpty},
      {"SELECT e.Nombre, d.Nombre FROM Emp e RIGHT OUTER JOIN Dept d ON e.Dept = d.Id", withEmpty},
      // The ON test of the inner table keeps the outer rows; the same test in WHERE drops them.
      {"SELECT e.Nombre, d.Nombre FROM Dept d LEFT JOIN Emp e ON d.Id = e.Dept AND e.Codigo > 1",
       {"Eva|Compras", "Luis|Ventas", "NULL|Vacio"}},
      {"SELECT e.Nombre, d.Nombre FROM Dept d LEFT JOIN Emp e ON d.Id = e.Dept WHERE e.Codigo > 1",
       {"Eva|Compras", "Luis|Ventas"}},
      {"SELECT e.Nombre, d.Nombre FROM Dept d LEFT JOIN Emp e ON d.Id = e.Dept WHERE e.Codigo IS "
       "NULL",
       {"NULL|Vacio"}},
      // A test of the outer join's inner table that an INNER JOIN clause brings along is made
      // on the joined rows too.
      {"SELECT e.Nombre, d.Nombre FROM Dept d LEFT JOIN Emp e ON d.Id = e.Dept INNER JOIN Extra "
       "x ON x.Emp = e.Codigo AND e.Codigo <> 1",
       {"Eva|Compras", "NULL|Vacio"}},
      // An OR over both tables is tested on every pair of rows.
      {"SELECT e.Nombre, d.Nombre FROM Emp e, Dept d WHERE e.Dept = d.Id OR d.Id = 3",
       {"Ana|Vacio", "Ana|Ventas", "Eva|Compras", "Eva|Vacio", "Juan|Vacio", "Luis|Vacio",
        "Luis|Ventas"}},
      // A NOT over a join comparison is no join.
      {"SELECT e.Nombre, d.Nombre FROM Emp e, Dept d WHERE NOT (e.Dept = d.Id) AND d.Id < 3",
       {"Ana|Compras", "Eva|Ventas", "Juan|Compras", "Juan|Ventas", "Luis|Compras"}},
      {"SELECT e.Nombre, d.Nombre FROM Emp e, Dept d WHERE e.Dept = d.Id AND d.Nombre = 'Ventas' "
       "AND e.Codigo <> 1",
       {"Luis|Ventas"}},
  };
  for (const auto& [sql, rows] : cases) EXPECT_EQ(Sorted(sql), rows) << sql;
}

TEST_F(SqlJoinTest, ListsWithoutConditionsAndThreeTables) {
  EXPECT_EQ(Select("SELECT * FROM Dept, Emp").size(), 12u);
  EXPECT_EQ(NamesOf(*Run("SELECT * FROM Dept d, Emp e WHERE d.Id = e.Dept")),
            "Id|Nombre|Codigo|Nombre_1|Dept");
  EXPECT_EQ(Sorted("SELECT d.Nombre, e.Nombre, x.Num FROM Dept d, Emp e, Extra x WHERE d.Id = "
                   "e.Dept AND x.Emp = e.Codigo"),
            (Rows{"Compras|Eva|2", "Ventas|Ana|1"}));
  // The second comparison meets a table that already has its join: it joins the third table
  // instead of being left in the WHERE, where no single table could take it.
  EXPECT_EQ(Sorted("SELECT d.Nombre, e.Nombre, x.Num FROM Emp e, Dept d, Extra x WHERE e.Dept = "
                   "d.Id AND x.Emp = e.Codigo"),
            (Rows{"Compras|Eva|2", "Ventas|Ana|1"}));
  EXPECT_EQ(Sorted("SELECT e.Nombre, d.Nombre, x.Num FROM Emp e LEFT JOIN Dept d ON e.Dept = d.Id "
                   "LEFT JOIN Extra x ON e.Codigo = x.Emp"),
            (Rows{"Ana|Ventas|1", "Eva|Compras|2", "Juan|NULL|NULL", "Luis|Ventas|NULL"}));
}

TEST_F(SqlJoinTest, AutoIncrementFieldsReadNullOnTheOuterJoinsNullRow) {
  EXPECT_EQ(Select("SELECT e.Codigo, x.Num, x.Num + 1 FROM Emp e LEFT JOIN Extra x ON e.Codigo = "
                   "x.Emp"),
            (Rows{"1|1|2", "2|NULL|NULL", "3|2|3", "4|NULL|NULL"}));
}

TEST_F(SqlJoinTest, TheSmallerTableDrivesUnlessTold) {
  // Dept (3 rows) drives the join of Emp (4 rows) unless NOJOINOPTIMIZE keeps the FROM order.
  EXPECT_EQ(Select("SELECT e.Codigo, d.Id FROM Emp e INNER JOIN Dept d ON e.Dept = d.Id"),
            (Rows{"1|1", "2|1", "3|2"}));
  EXPECT_EQ(Select("SELECT e.Codigo, d.Id FROM Emp e INNER JOIN Dept d ON e.Dept = d.Id "
                   "NOJOINOPTIMIZE"),
            (Rows{"1|1", "2|1", "3|2"}));
  Run("INSERT INTO Dept VALUES (4, 'Nuevo'); INSERT INTO Dept VALUES (5, 'Otro')");
  EXPECT_EQ(Select("SELECT d.Id, e.Codigo FROM Emp e INNER JOIN Dept d ON e.Dept = d.Id WHERE "
                   "e.Codigo > 1"),
            (Rows{"1|2", "2|3"}));
}

TEST_F(SqlJoinTest, DataChangesOverJoins) {
  // Ventas has two employees: changed twice, counted once.
  Run("UPDATE Dept SET Nombre = Nombre || 'x' FROM Dept, Emp WHERE Dept.Id = Emp.Dept");
  EXPECT_EQ(statement->RowsAffected, 2);
  EXPECT_EQ(Select("SELECT Nombre FROM Dept"), (Rows{"Ventasxx", "Comprasx", "Vacio"}));
  Run("DELETE FROM Dept d INNER JOIN Emp e ON d.Id = e.Dept");
  EXPECT_EQ(statement->RowsAffected, 2);
  EXPECT_EQ(Select("SELECT Id FROM Dept"), (Rows{"3"}));
  Run("DELETE FROM Emp, Dept WHERE Emp.Dept = Dept.Id OR Emp.Dept IS NULL");
  EXPECT_EQ(statement->RowsAffected, 1);
  EXPECT_EQ(Select("SELECT Codigo FROM Emp"), (Rows{"1", "2", "3"}));
}

TEST_F(SqlJoinTest, JoinedColumnsOfEveryTypeKeepTheirValuesAndNulls) {
  // Val 1 holds values, Val 2 NULLs, and Key 3 has no Val: the outer join's NULL row. Columns
  // whose bytes are copied sit between those that are stored value by value.
  CreateTable("Key", {Int("Id")});
  CreateTable("Val", {Int("Id"),
                      {"Si", fldSmallInt},
                      Text("S", 5),
                      {"W", fldWord},
                      {"Li", fldLargeInt},
                      Bool("B"),
                      Float("F"),
                      Date("D")});
  Run("INSERT INTO Key VALUES (1); INSERT INTO Key VALUES (2); INSERT INTO Key VALUES (3)");
  Run("INSERT INTO Val VALUES (1, -5, 'ab', 65000, -9000000000, TRUE, 2.5, '2024-02-29'); "
      "INSERT INTO Val (Id) VALUES (2)");
  TDataCursor* cursor =
      Run("SELECT k.Id, v.Si, v.S, v.W, v.Li, v.B, v.F, v.D, v.Id FROM Key k LEFT JOIN Val v ON "
          "k.Id = v.Id NOJOINOPTIMIZE");
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(RowsOf(*cursor), (Rows{"1|-5|ab|65000|-9000000000|TRUE|2.5|738945|1",
                                   "2|NULL|NULL|NULL|NULL|NULL|NULL|NULL|2",
                                   "3|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL"}));
  // Every field's bytes are those its value stores: a NULL is a zero indicator and zero bytes.
  std::vector<std::uint8_t> record(cursor->GetRecordSize());
  std::vector<std::uint8_t> stored(record.size());
  cursor->SetToBegin();
  while (cursor->GetNextRecord(record.data()) == 0) {
    std::memcpy(stored.data(), record.data(), kRecordHeaderSize);
    std::memset(stored.data() + kRecordHeaderSize, 0, stored.size() - kRecordHeaderSize);
    for (const TFieldDesc& desc : cursor->FieldDescs()) {
      std::uint8_t value[300] = {};
      bool isNull = false;
      cursor->GetField(desc.FieldNo, record.data(), isNull, value);
      cursor->SetField(desc.FieldNo, stored.data(), false, false, isNull ? nullptr : value);
    }
    EXPECT_EQ(stored, record);
  }
}

TEST_F(SqlJoinTest, JoinRefusals) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SELECT * FROM Emp e, Dept d, Extra x WHERE e.Dept + x.Num = d.Id",
       "The join condition cannot contain multiple table correlation names in either the left or "
       "right operand in WHERE or JOIN clause"},
      {"SELECT * FROM Emp e JOIN Dept d ON d.Id = 1",
       "Internal join error - JOIN clause expression for table \"d\" is invalid"},
      {"DELETE FROM Emp e RIGHT JOIN Dept d ON e.Dept = d.Id",
       "Internal join error - table correlation name \"d\" cannot be the target of a RIGHT OUTER "
       "JOIN"},
  };
  for (const auto& [sql, message] : cases) EXPECT_EQ(ErrorOf(sql), message) << sql;
}

}  // namespace
}  // namespace engine
