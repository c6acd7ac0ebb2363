// What the component tests share: the message of the exception a call throws, the rows of an open
// dataset as text, and a fixture with a database open on a scratch folder for each test and the
// components a test makes (tables or queries on that database), kept until it ends and dropped
// before the database.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/QUENTODatabase.h"
#include "platform/dataset/DataSet.h"
#include "tests/base/FileTestSupport.h"

namespace engine {

// The message of what Body throws, or "(no error)".
template <typename F>
std::string ErrorText(F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

using Rows = std::vector<std::string>;

// Every row of an open dataset, fields joined by "|" (NULL as "<null>").
inline Rows RowsOf(platform::DataSet& ds) {
  Rows rows;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    std::string row;
    for (int i = 0; i < ds.FieldCount(); ++i) {
      if (i) row += "|";
      const platform::Value v = ds.Fields(i).GetValue();
      row += v.IsNull() ? "<null>" : v.ToString();
    }
    rows.push_back(row);
  }
  return rows;
}

template <class Component>
class DatabaseTest : public ::testing::Test {
 protected:
  // Name: the database name the components use.
  explicit DatabaseTest(std::string Name) : name_(std::move(Name)) {}

  void SetUp() override {
    db = std::make_unique<TQUENTODatabase>();
    db->SetDatabaseName(name_);
    db->SetDirectory(folder.Path());
    db->Open();
  }
  void TearDown() override {
    kept.clear();
    db.reset();
  }

  // A new component on the database, kept until the test ends.
  Component& NewComponent() {
    kept.push_back(std::make_unique<Component>());
    Component& c = *kept.back();
    c.SetDatabaseName(name_);
    return c;
  }

  test::ScratchFolder folder;
  std::unique_ptr<TQUENTODatabase> db;
  std::vector<std::unique_ptr<Component>> kept;

 private:
  std::string name_;
};

}  // namespace engine
