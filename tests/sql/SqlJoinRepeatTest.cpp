// A prepared join run again after each table changed in between (rows added, changed, deleted,
// the table emptied and filled again, by this session or through another cursor): the tables
// it keeps open from the last execution, with or without a WHERE of their own, must show the
// rows as they are now, as a statement prepared afresh sees them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/sql/SqlExecSupport.h"

namespace engine::sqltest {
namespace {

using Rows = std::vector<std::string>;

class JoinRepeatTest : public ExecFixture {
 protected:
  void SetUp() override {
    ExecFixture::SetUp();
    CreateTable("Dept", {Int("Id"), Text("Nombre", 10)}, {1});
    CreateTable("Emp", {Int("Codigo"), Text("Nombre", 10), Int("Dept")}, {1},
                {{"ByDept", {3}, false}});
    Run("INSERT INTO Dept VALUES (1, 'Ventas')");
    Run("INSERT INTO Dept VALUES (2, 'Compras')");
    Run("INSERT INTO Dept VALUES (3, 'Almacen')");
    for (int i = 1; i <= 12; ++i) {
      Run("INSERT INTO Emp VALUES (" + std::to_string(i) + ", 'e" + std::to_string(i) + "', " +
          std::to_string(i % 4) + ")");
    }
  }
};

TEST_F(JoinRepeatTest, EachExecutionSeesTheChangesOfBothTables) {
  const std::vector<std::string> queries = {
      "SELECT e.Codigo, d.Nombre FROM Emp e, Dept d WHERE e.Dept = d.Id AND e.Codigo > ? "
      "ORDER BY e.Codigo",
      "SELECT e.Codigo, d.Nombre FROM Emp e INNER JOIN Dept d ON e.Dept = d.Id WHERE d.Id <> ? "
      "ORDER BY e.Codigo",
      "SELECT d.Nombre, e.Codigo FROM Dept d LEFT OUTER JOIN Emp e ON d.Id = e.Dept "
      "WHERE d.Id >= ? ORDER BY d.Nombre, e.Codigo",
      "SELECT e.Codigo, d.Nombre FROM Emp e JOIN Dept d ON d.Id = e.Dept WHERE e.Codigo > ? "
      "ORDER BY e.Codigo NOJOINOPTIMIZE",
  };
  // A change ("cursor:" appends a department through a table cursor of this session), then the
  // parameter of the execution.
  const std::vector<std::pair<std::string, std::int32_t>> steps = {
      {"", 2},
      {"INSERT INTO Emp VALUES (20, 'nuevo', 3)", 2},
      {"DELETE FROM Dept WHERE Id = 2", 0},
      {"UPDATE Emp SET Dept = 1 WHERE Codigo < 5", 1},
      {"INSERT INTO Dept VALUES (2, 'Otra')", 1},
      {"cursor:", 0},
      {"DELETE FROM Emp WHERE Dept = 1", 3},
      {"DELETE FROM Dept", 0},
      {"INSERT INTO Dept VALUES (3, 'Vuelta')", 0},
      {"DELETE FROM Emp", 0},
      {"INSERT INTO Emp VALUES (30, 'ultimo', 3)", 0},
  };
  for (const bool live : {false, true}) {
    for (const std::string& sql : queries) {
      SCOPED_TRACE(sql + (live ? " (live)" : ""));
      Run("DELETE FROM Emp");
      Run("DELETE FROM Dept");
      for (int id = 1; id <= 3; ++id) {
        Run("INSERT INTO Dept VALUES (" + std::to_string(id) + ", 'd" + std::to_string(id) +
            "')");
      }
      for (int i = 1; i <= 12; ++i) {
        Run("INSERT INTO Emp VALUES (" + std::to_string(i) + ", 'e" + std::to_string(i) + "', " +
            std::to_string(i % 4) + ")");
      }
      auto prepared = std::make_unique<TQueryStatement>(*directory);
      prepared->RequestLive = live;
      prepared->Prepare(sql);
      for (const auto& [change, value] : steps) {
        SCOPED_TRACE("after " + change + " with " + std::to_string(value));
        if (change == "cursor:") {
          TDataCursor cursor(*directory);
          cursor.SetTableName("Dept");
          cursor.Open();
          std::vector<std::uint8_t> record(cursor.GetRecordSize());
          cursor.InitRecord(record.data());
          const std::int32_t id = 9;
          cursor.SetField(1, record.data(), false, false,
                          reinterpret_cast<const std::uint8_t*>(&id));
          cursor.AppendRecord(record.data(), false);
          Run("UPDATE Emp SET Dept = 9 WHERE Codigo = 7");
        } else if (!change.empty()) {
          Run(change);
        }
        const Rows fresh = Select(sql, {P(value)});
        TDataCursor* cursor = ExecuteWithParams(*prepared, {P(value)});
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(RowsOf(*cursor), fresh);
      }
    }
  }
}

}  // namespace
}  // namespace engine::sqltest
