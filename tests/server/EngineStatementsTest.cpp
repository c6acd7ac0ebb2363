// Results read through the server's statement runner: a result without BLOB fields is read a
// batch of records at a time and decoded from the records, one with a BLOB steps the query row
// by row. Both must give the same values, of every type, with NULLs, in every batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"
#include "server/EngineStatements.h"
#include "server/ServerTestSupport.h"

namespace {

using platform::FieldType;
using platform::Value;
using platform::WireRow;
using platform::WireValue;

constexpr int kRows = 130;  // two whole batches of 64 and a part

const char kColumns[] = "Id, Corto, Nombre, Costo, Tasa, Dia, Hora, Momento, Activo, Monto, Crudo";

class EngineStatementsTest : public ::testing::Test {
 protected:
  EngineStatementsTest() : folder_(servertest::TempBase()) {
    session_.SetSessionName("StatementsTest");
    database_ = std::make_unique<engine::TQUENTODatabase>(&session_);
    database_->SetDatabaseName("StatementsTestDb");
    database_->SetDirectory(folder_.Path());
    database_->Open();
    Run("CREATE TABLE Filas (Id INTEGER, Corto SMALLINT, Nombre VARCHAR(30), Costo MONEY, "
        "Tasa FLOAT, Dia DATE, Hora TIME, Momento TIMESTAMP, Activo BOOLEAN, "
        "Monto DECIMAL(10, 2), Crudo BYTES(4), Nota MEMO, PRIMARY KEY (Id))",
        {});
    for (int i = 0; i < kRows; ++i) {
      // Every seventh row holds NULL in each field but its key.
      const bool empty = i % 7 == 3;
      const auto v = [empty](Value value) { return empty ? Value() : value; };
      Run("INSERT INTO Filas VALUES (:id, :corto, :nombre, :costo, :tasa, :dia, :hora, "
          ":momento, :activo, :monto, :crudo, :nota)",
          {{"id", FieldType::Integer, Value(i)},
           {"corto", FieldType::Smallint, v(Value(i - 65))},
           {"nombre", FieldType::String, v(Value("Señal número " + std::to_string(i)))},
           {"costo", FieldType::Currency, v(Value(platform::Currency{12345678LL * i}))},
           {"tasa", FieldType::Float, v(Value(i / 8.0))},
           {"dia", FieldType::Date, v(Value(platform::DateTime::FromDay(739000 + i)))},
           {"hora", FieldType::Time, v(Value(platform::DateTime{i * 1000LL}))},
           {"momento", FieldType::DateTime,
            v(Value(platform::DateTime::FromParts(2024, 6, 1, i % 24, 5, 7, 9)))},
           {"activo", FieldType::Boolean, v(Value(i % 2 == 0))},
           {"monto", FieldType::BCD, v(Value(platform::Currency{i * 2500LL}))},
           {"crudo", FieldType::Bytes, v(Value(std::string("\x00\xFF", 2) + "é"))},
           {"nota", FieldType::Memo, v(Value("Nota de la fila " + std::to_string(i)))}});
    }
  }
  ~EngineStatementsTest() override {
    cache_.Clear();
    database_.reset();
  }

  void Run(const std::string& sql, const std::vector<server::StatementParam>& params) {
    server::RunStatement(*database_, sql, params, nullptr, &cache_);
  }
  // The rows of Filas whose Id is below `below`, in Id order, through the cache.
  std::vector<WireRow> Read(const std::string& columns, int below) {
    server::WholeResult r =
        server::ReadAll(*database_, "select " + columns + " from Filas where Id < :below",
                        {{"below", FieldType::Integer, Value(below)}}, &cache_);
    std::sort(r.Rows.begin(), r.Rows.end(),
              [](const WireRow& a, const WireRow& b) { return a[0].Int < b[0].Int; });
    return r.Rows;
  }

  servertest::Folder folder_;
  engine::TQUENTOSession session_;
  std::unique_ptr<engine::TQUENTODatabase> database_;
  server::StatementCache cache_;
};

TEST_F(EngineStatementsTest, BatchedAndSteppedReadsGiveTheSameValues) {
  for (int below : {0, 1, 63, 64, 65, 128, kRows}) {
    SCOPED_TRACE("rows below " + std::to_string(below));
    // Each text twice: the second run is the cached statement's.
    for (int pass = 0; pass < 2; ++pass) {
      const std::vector<WireRow> batched = Read(kColumns, below);
      const std::vector<WireRow> stepped = Read(std::string(kColumns) + ", Nota", below);
      ASSERT_EQ(batched.size(), static_cast<std::size_t>(below));
      ASSERT_EQ(stepped.size(), batched.size());
      for (std::size_t i = 0; i < batched.size(); ++i) {
        const WireRow& row = batched[i];
        const WireRow first(stepped[i].begin(), stepped[i].end() - 1);
        EXPECT_EQ(row, first) << "row " << i;
        EXPECT_EQ(row[0], WireValue::Integer(static_cast<std::int32_t>(i)));
        if (i % 7 == 3) {
          for (std::size_t f = 1; f < row.size(); ++f) EXPECT_TRUE(row[f].IsNull()) << f;
          EXPECT_TRUE(stepped[i].back().IsNull());
          continue;
        }
        EXPECT_EQ(row[1], WireValue::SmallInt(static_cast<std::int16_t>(i - 65)));
        EXPECT_EQ(row[2], WireValue::String("Señal número " + std::to_string(i)));
        EXPECT_EQ(row[3], WireValue::Currency(12345678LL * static_cast<std::int64_t>(i)));
        EXPECT_EQ(row[4], WireValue::Float64(static_cast<double>(i) / 8.0));
        EXPECT_EQ(row[5], WireValue::Date(static_cast<std::int32_t>(739000 + i)));
        EXPECT_EQ(row[6], WireValue::Time(static_cast<std::int32_t>(i * 1000)));
        EXPECT_EQ(row[8], WireValue::Boolean(i % 2 == 0));
        EXPECT_EQ(row[10], WireValue::Bytes(std::string("\x00\xFF", 2) + "é"));
        EXPECT_EQ(stepped[i].back(), WireValue::String("Nota de la fila " + std::to_string(i)));
      }
    }
  }
}

}  // namespace
