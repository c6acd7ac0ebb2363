// A whole session of SQL through the query component alone, on real table files: tables made,
// filled with parameters, copied, joined, grouped, sorted, merged, saved INTO a new table,
// changed inside a rolled-back transaction, altered and stripped of their primary index. Every
// step checks the exact rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "tests/components/ComponentsTestSupport.h"

namespace engine {
namespace {

using platform::Value;
using Rows = std::vector<std::string>;

class QueryEndToEndTest : public DatabaseTest<TQUENTOQuery> {
 protected:
  QueryEndToEndTest() : DatabaseTest("Planta") {}

  std::unique_ptr<TQUENTOQuery> Query(const std::string& sql) {
    auto q = std::make_unique<TQUENTOQuery>();
    q->SetDatabaseName("Planta");
    q->SetSQL(sql);
    return q;
  }
  // Runs a statement without rows; the rows it affected.
  int Run(const std::string& sql) {
    auto q = Query(sql);
    q->ExecSQL();
    EXPECT_FALSE(q->Active()) << sql;
    return q->RowsAffected();
  }
  // Every row of a SELECT, fields joined by "|" (NULL as "<null>").
  Rows Select(const std::string& sql) {
    auto q = Query(sql);
    q->Open();
    Rows rows;
    for (; !q->Eof(); q->Next()) {
      std::string row;
      for (int i = 0; i < q->FieldCount(); ++i) {
        const Value v = q->Fields(i).GetValue();
        row += (i ? "|" : "") + (v.IsNull() ? std::string("<null>") : v.ToString());
      }
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(QueryEndToEndTest, ASessionOfSqlThroughTheQueryComponent) {
  Run("CREATE TABLE Central (Codigo INTEGER, Nombre CHAR(10), Ciudad CHAR(6), "
      "PRIMARY KEY (Codigo))");
  Run("CREATE TABLE Linea (Id INTEGER, Central INTEGER, Costo INTEGER, Nota CHAR(12), "
      "PRIMARY KEY (Id))");

  // INSERT with parameters, prepared once and run per row; Spanish text and the euro sign
  // travel as parameters.
  auto central = Query("INSERT INTO Central (Codigo, Nombre, Ciudad) VALUES (:c, :n, :ci)");
  central->Prepare();
  const std::vector<std::vector<Value>> centrales = {
      {1, "Norte", "Bogotá"}, {2, "Sur", "Ñuñoa"}, {3, "Este", "Cali"}, {4, "¿Oeste?", "Lima"}};
  for (const auto& row : centrales) {
    central->ParamByName("c").SetValue(row[0]);
    central->ParamByName("n").SetValue(row[1]);
    central->ParamByName("ci").SetAsString(row[2].ToString());
    central->ExecSQL();
    EXPECT_EQ(central->RowsAffected(), 1);
  }
  central.reset();  // a prepared statement keeps its tables open
  EXPECT_EQ(Select("SELECT Ciudad FROM Central WHERE Codigo <= 2"), (Rows{"Bogotá", "Ñuñoa"}));
  auto linea = Query("INSERT INTO Linea VALUES (:id, :central, :costo, :nota)");
  linea->Prepare();
  const int centralOf[] = {1, 1, 1, 2, 3, 3, 3, 3};
  for (int id = 1; id <= 8; ++id) {
    linea->ParamByName("id").SetAsInteger(id);
    linea->ParamByName("central").SetAsInteger(centralOf[id - 1]);
    linea->ParamByName("costo").SetAsInteger(id * 15);
    linea->ParamByName("nota").SetAsString(std::to_string(id * 15) + " € ");
    linea->ExecSQL();
  }
  linea.reset();
  EXPECT_EQ(Select("SELECT COUNT(*), SUM(Costo) FROM Linea"), Rows{"8|540"});
  EXPECT_EQ(Select("SELECT Nota FROM Linea WHERE Id = 8"), Rows{"120 €"});

  // INSERT ... SELECT.
  Run("CREATE TABLE Cara (Id INTEGER, Costo INTEGER)");
  EXPECT_EQ(Run("INSERT INTO Cara SELECT Id, Costo FROM Linea WHERE Costo >= 90"), 3);
  EXPECT_EQ(Select("SELECT Id, Costo FROM Cara ORDER BY Id"), (Rows{"6|90", "7|105", "8|120"}));

  // LEFT OUTER JOIN: the central without lines comes with NULLs.
  EXPECT_EQ(Select("SELECT c.Codigo, l.Id FROM Central c LEFT OUTER JOIN Linea l "
                   "ON l.Central = c.Codigo ORDER BY c.Codigo, l.Id"),
            (Rows{"1|1", "1|2", "1|3", "2|4", "3|5", "3|6", "3|7", "3|8", "4|<null>"}));

  // GROUP BY with HAVING.
  EXPECT_EQ(Select("SELECT Central, COUNT(Id), SUM(Costo) FROM Linea GROUP BY Central "
                   "HAVING COUNT(Id) > 1"),
            (Rows{"1|3|90", "3|4|390"}));

  // ORDER BY ... TOP.
  EXPECT_EQ(Select("SELECT Id, Costo FROM Linea ORDER BY Costo DESC TOP 2"),
            (Rows{"8|120", "7|105"}));

  // UNION drops the row both parts give.
  EXPECT_EQ(Select("SELECT Codigo, Nombre FROM Central WHERE Codigo <= 2 UNION "
                   "SELECT Codigo, Nombre FROM Central WHERE Codigo >= 2"),
            (Rows{"1|Norte", "2|Sur", "3|Este", "4|¿Oeste?"}));

  // SELECT ... INTO a new table, then that table opened on its own.
  {
    auto into =
        Query("SELECT Central, SUM(Costo) AS Total INTO Resumen FROM Linea GROUP BY Central");
    into->ExecSQL();
    EXPECT_EQ(into->RecordCount(), 3);
  }
  EXPECT_EQ(Select("SELECT * FROM Resumen ORDER BY Central"), (Rows{"1|90", "2|60", "3|390"}));

  // START TRANSACTION, UPDATE, ROLLBACK: the recount finds the rows as they were.
  Run("START TRANSACTION");
  EXPECT_TRUE(db->InTransaction());
  EXPECT_EQ(Run("UPDATE Linea SET Costo = 0 WHERE Central = 3"), 4);
  EXPECT_EQ(Select("SELECT SUM(Costo) FROM Linea"), Rows{"150"});
  Run("ROLLBACK");
  EXPECT_FALSE(db->InTransaction());
  EXPECT_EQ(Select("SELECT COUNT(*), SUM(Costo) FROM Linea WHERE Costo > 0"), Rows{"8|540"});

  // A parameterized query, canned and live: only the live one writes through to the table.
  for (const bool live : {false, true}) {
    auto q = Query("SELECT Id, Costo FROM Linea WHERE Central = :c");
    q->SetRequestLive(live);
    q->ParamByName("c").SetAsInteger(2);
    q->Open();
    ASSERT_EQ(q->RecordCount(), 1);
    q->Edit();
    q->FieldByName("Costo").SetAsInteger(live ? 61 : 99);
    q->Post();
  }
  EXPECT_EQ(Select("SELECT Costo FROM Linea WHERE Id = 4"), Rows{"61"});

  // ALTER TABLE ... ADD ... AT 1: the new column comes first.
  Run("ALTER TABLE Central ADD Zona CHAR(3) AT 1");
  {
    auto q = Query("SELECT * FROM Central WHERE Codigo = 2");
    q->Open();
    ASSERT_EQ(q->FieldCount(), 4);
    EXPECT_EQ(q->Fields(0).FieldName(), "Zona");
    EXPECT_TRUE(q->Fields(0).IsNull());
    EXPECT_EQ(q->Fields(1).AsInteger(), 2);
    EXPECT_EQ(q->Fields(3).AsString(), "Ñuñoa");
  }

  // DROP INDEX t.PRIMARY: the key no longer refuses a repeated code.
  auto dup = Query("INSERT INTO Central (Codigo, Nombre) VALUES (:c, 'Otra')");
  dup->ParamByName("c").SetAsInteger(1);
  try {
    dup->ExecSQL();
    ADD_FAILURE() << "a repeated key was accepted";
  } catch (const EQUENTOEngineError& e) {
    EXPECT_EQ(e.ErrorCode, QUENTO_KEYVIOL);
  }
  Run("DROP INDEX Central.PRIMARY");
  dup->ExecSQL();
  EXPECT_EQ(Select("SELECT COUNT(*) FROM Central WHERE Codigo = 1"), Rows{"2"});
  EXPECT_EQ(Select("SELECT COUNT(*) FROM Central"), Rows{"5"});
}

// CREATE TABLE's LAST AUTOINC counts as ALTER TABLE's does: the next number follows it. A
// row of VALUES names no column: a column there is refused, not stored as NULL.
TEST_F(QueryEndToEndTest, CreateTakesLastAutoIncAndValuesRefuseColumns) {
  Run("CREATE TABLE Serie (Id AUTOINC, Nombre CHAR(10), PRIMARY KEY (Id) LAST AUTOINC 1000)");
  Run("INSERT INTO Serie (Nombre) VALUES ('uno')");
  EXPECT_EQ(Select("SELECT Id, Nombre FROM Serie"), (Rows{"1001|uno"}));
  Run("CREATE TABLE Par (a INTEGER, b INTEGER)");
  for (const std::string sql :
       {"INSERT INTO Par (a, b) VALUES (7, b)", "INSERT INTO Par (a, b) VALUES (7, a + 1)",
        "INSERT INTO Par VALUES (7, UPPER(Par.b))"}) {
    const std::string text = ErrorText([&] { Run(sql); });
    EXPECT_NE(text.find("Column reference not allowed in insert values"), std::string::npos)
        << sql << ": " << text;
  }
  EXPECT_TRUE(Select("SELECT a FROM Par").empty());
  Run("INSERT INTO Par (a, b) VALUES (7, 8)");
  EXPECT_EQ(Select("SELECT a, b FROM Par"), (Rows{"7|8"}));
}

}  // namespace
}  // namespace engine
