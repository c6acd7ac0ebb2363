// What the widget tests share: a localities table in memory (five rows), a table that counts
// the rows it reads, a handler that keeps the errors HandleException receives, and texts of a
// model's cells.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <string>
#include <vector>

#include "platform/dataset/DataSource.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/memtable/MemTable.h"

namespace ui_test {

// A memory table that counts every row it reads (GetRecord), whatever the move.
class CountingTable : public platform::MemTable {
 public:
  int Reads = 0;

 protected:
  platform::GetResult GetRecord(platform::RecordBuffer& row, platform::GetMode mode) override {
    ++Reads;
    return MemTable::GetRecord(row, mode);
  }
};

// Keeps the messages of the errors passed to HandleException while it lives.
class ErrorCatcher {
 public:
  ErrorCatcher() {
    previous_ = platform::SetExceptionHandler([this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        Messages.push_back(x.what());
      }
    });
  }
  ~ErrorCatcher() { platform::SetExceptionHandler(std::move(previous_)); }
  std::vector<std::string> Messages;

 private:
  platform::ExceptionHandler previous_;
};

class Localidades : public ::testing::Test {
 protected:
  void SetUp() override {
    using platform::FieldType;
    auto& defs = table.GetFieldDefs();
    defs.Add("idLocalidad", FieldType::String, 5, true);
    defs.Add("Nombre", FieldType::String, 20);
    defs.Add("Poblacion", FieldType::Integer);
    table.Open();
    table.AppendRecord({"11001", "Bogotá", 7000000});
    table.AppendRecord({"05001", "Medellín", 2500000});
    table.AppendRecord({"76001", "Cali", 2200000});
    table.AppendRecord({"08001", "Barranquilla", 1200000});
    table.AppendRecord({"13001", "Cartagena", 1000000});
    table.First();
  }

  std::string Nombre() { return table.FieldByName("Nombre").AsString(); }

  CountingTable table;
  platform::DataSource source{&table};
};

// The display texts of one column of a model, row by row.
inline std::vector<std::string> ColumnTexts(const QAbstractItemModel& model, int column) {
  std::vector<std::string> out;
  for (int r = 0; r < model.rowCount(); ++r)
    out.push_back(model.data(model.index(r, column)).toString().toStdString());
  return out;
}

}  // namespace ui_test
