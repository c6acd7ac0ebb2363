// The localities table the dataset tests share: five rows of a small catalogue, and a log of
// the dataset's events.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dataset/TestTable.h"
#include "platform/dataset/DatabaseError.h"

namespace testing_support {

// Gives the message of the EDatabaseError that fn throws, so a test can compare exact texts.
// Without an error it gives "no error", which makes the comparison fail readably. Exceptions of
// unrelated types pass through to the test.
inline std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const platform::EDatabaseError& e) {
    return e.what();
  }
  return "no error";
}

// GoogleTest builds a new fixture for each test, so changes to the rows never reach the next one.
// The table is filled but left closed, and the tests open it themselves.
class LocalidadesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using platform::FieldType;
    auto& defs = table.GetFieldDefs();
    defs.Add("idLocalidad", FieldType::String, 5, true);
    defs.Add("Nombre", FieldType::String, 20);
    defs.Add("Poblacion", FieldType::Integer);
    defs.Add("Costo", FieldType::Currency);
    defs.Add("Fecha", FieldType::Date);
    // Currency{15000} reads as 1.5. Costo is zero in the second row and null in the last three, a
    // difference that the search and filter tests depend on.
    table.AddRow({"11001", "Bogotá", 7000000, platform::Currency{15000}, Value()});
    table.AddRow({"05001", "Medellín", 2500000, platform::Currency{0}, Value()});
    table.AddRow({"76001", "Cali", 2200000, Value(), Value()});
    table.AddRow({"08001", "Barranquilla", 1200000, Value(), Value()});
    table.AddRow({"13001", "Cartagena", 1000000, Value(), Value()});
  }

  // Records every event of the table into log.
  void LogEvents() {
    // Assigning replaces whatever handler the event had, so a test sets its own after calling
    // LogEvents.
    auto add = [this](platform::DataSet::Event& e, const std::string& name) {
      e = [this, name](platform::DataSet&) { log.push_back(name); };
    };
    add(table.BeforeInsert, "BeforeInsert");
    add(table.AfterInsert, "AfterInsert");
    add(table.BeforeEdit, "BeforeEdit");
    add(table.AfterEdit, "AfterEdit");
    add(table.BeforePost, "BeforePost");
    add(table.AfterPost, "AfterPost");
    add(table.BeforeCancel, "BeforeCancel");
    add(table.AfterCancel, "AfterCancel");
    add(table.BeforeDelete, "BeforeDelete");
    add(table.AfterDelete, "AfterDelete");
    add(table.BeforeScroll, "BeforeScroll");
    add(table.AfterScroll, "AfterScroll");
    add(table.OnNewRecord, "OnNewRecord");
  }

  // Walks the visible rows in their current order and then returns to the row it started from.
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    table.DisableControls();
    auto bm = table.GetBookmark();
    for (table.First(); !table.Eof(); table.Next())
      ids.push_back(table.FieldByName("idLocalidad").AsString());
    // The bookmark is empty when there was no current row, and BookmarkValid must not be asked
    // about an empty one.
    if (!bm.empty() && table.BookmarkValid(bm)) table.GotoBookmark(bm);
    table.EnableControls();
    return ids;
  }

  std::string Id() { return table.FieldByName("idLocalidad").AsString(); }

  TestTable table;
  std::vector<std::string> log;
};

}  // namespace testing_support
