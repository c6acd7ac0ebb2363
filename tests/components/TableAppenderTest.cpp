// The table appender: records appended in a run read back through every index as INSERT writes
// them, a refused record leaves nothing and the run goes on, and a field the table lacks is
// refused before anything is written.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOTable.h"
#include "engine/components/TableAppender.h"
#include "tests/components/ComponentsTestSupport.h"

namespace engine {
namespace {

using platform::FieldType;
using platform::Value;

const std::vector<std::string> kFields = {"codigo", "NOMBRE", "Costo", "Fecha"};

std::vector<Value> Row(int codigo, const char* nombre, double costo = 1.5) {
  return {Value(codigo), nombre == nullptr ? Value() : Value(std::string(nombre)), Value(costo),
          Value(platform::DateTime::FromDay(739000 + codigo))};
}

class TableAppenderTest : public DatabaseTest<TQUENTOQuery> {
 protected:
  TableAppenderTest() : DatabaseTest("Prueba") {}
  void SetUp() override {
    DatabaseTest::SetUp();
    Run("CREATE TABLE Central (Codigo INTEGER, Nombre CHAR(12), Costo FLOAT, Fecha DATE, "
        "Otro INTEGER, PRIMARY KEY (Codigo))");
    Run("CREATE INDEX PorNombre ON Central (Nombre)");
    Run("INSERT INTO Central (Codigo, Nombre) VALUES (50, 'Cincuenta')");
  }
  void Run(const std::string& sql) {
    TQUENTOQuery& q = NewComponent();
    q.SetSQL(sql);
    q.ExecSQL();
  }
  // The table's rows in the order of `index` (empty: the primary key), every row reached
  // through that index's entries.
  Rows ByIndex(const std::string& index) {
    TQUENTOTable t;
    t.SetDatabaseName("Prueba");
    t.SetTableName("Central");
    if (!index.empty()) t.SetIndexName(index);
    t.Open();
    Rows rows = RowsOf(t);
    t.Close();
    return rows;
  }
};

TEST_F(TableAppenderTest, RowsAppendedOutOfKeyOrderAreFoundThroughEveryIndex) {
  // In a transaction the keys wait for the flush; outside one each record takes its own.
  for (const bool inTransaction : {true, false}) {
    SCOPED_TRACE(inTransaction);
    Run("DELETE FROM Central WHERE Codigo <> 50");
    if (inTransaction) db->StartTransaction();
    {
      TTableAppender appender(*db, "Central", kFields);
      EXPECT_EQ(appender.FieldType(0), FieldType::Integer);
      EXPECT_EQ(appender.FieldType(1), FieldType::String);
      EXPECT_EQ(appender.FieldType(3), FieldType::Date);
      for (const std::vector<Value>& row :
           {Row(7, "Quito"), Row(3, "Ñuñoa"), Row(90, nullptr, 2.25), Row(8, "Nombre muy largo"),
            Row(1, "Arica")}) {
        appender.Append(row);
      }
      appender.Flush();
    }
    if (inTransaction) db->Commit();
    EXPECT_EQ(ByIndex(""),
              (Rows{"1|Arica|1.5|2024-04-25|<null>", "3|Ñuñoa|1.5|2024-04-27|<null>",
                    "7|Quito|1.5|2024-05-01|<null>", "8|Nombre muy l|1.5|2024-05-02|<null>",
                    "50|Cincuenta|<null>|<null>|<null>", "90|<null>|2.25|2024-07-23|<null>"}));
    const Rows byName = ByIndex("PorNombre");
    ASSERT_EQ(byName.size(), 6u);
    EXPECT_EQ(byName.front(), "90|<null>|2.25|2024-07-23|<null>");
  }
}

TEST_F(TableAppenderTest, ARefusedRecordLeavesNothingAndTheRunGoesOn) {
  db->StartTransaction();
  {
    TTableAppender appender(*db, "Central", kFields);
    appender.Append(Row(5, "Cinco"));
    appender.Append(Row(20, "Veinte"));
    // A key the run appended, and one the table held before it.
    for (const int repeated : {5, 50}) {
      try {
        appender.Append(Row(repeated, "Repetido"));
        ADD_FAILURE() << repeated << " was appended twice";
      } catch (const EQUENTOEngineError& e) {
        EXPECT_EQ(e.ErrorCode, QUENTO_KEYVIOL) << e.what();
      }
    }
    appender.Append(Row(10, "Diez"));
    appender.Flush();
  }
  db->Commit();
  EXPECT_EQ(ByIndex("PorNombre"),
            (Rows{"5|Cinco|1.5|2024-04-29|<null>", "50|Cincuenta|<null>|<null>|<null>",
                  "10|Diez|1.5|2024-05-04|<null>", "20|Veinte|1.5|2024-05-14|<null>"}));
}

TEST_F(TableAppenderTest, WrongFieldsOrValuesAreRefusedAndNothingIsWritten) {
  EXPECT_NE(ErrorText([&] {
              TTableAppender(*db, "Central", {"Codigo", "Falta"});
            }).find("Field 'Falta' not found"),
            std::string::npos);
  TTableAppender appender(*db, "Central", kFields);
  EXPECT_NE(ErrorText([&] {
              appender.Append({Value(1), Value("Uno")});
            }).find("takes 4 values, not 2"),
            std::string::npos);
  EXPECT_NE(ErrorText([&] { appender.Append(Row(2, "€ y ☃")); }).find("Field 'NOMBRE'"),
            std::string::npos);
  appender.Flush();
  EXPECT_EQ(ByIndex(""), Rows{"50|Cincuenta|<null>|<null>|<null>"});
}

}  // namespace
}  // namespace engine
