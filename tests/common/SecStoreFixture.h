// The local store's tests share a scratch folder holding the two tables of db/schema/Sec.sql,
// made by the engine itself from that file, as the installation builder makes them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/SecData.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"
#include "engine/sql/QueryStatement.h"
#include "tests/base/FileTestSupport.h"
#include "tests/db/DbSqlFiles.h"

namespace common_test {

// Runs every statement of db/schema/Sec.sql in the folder (through the default session).
inline void CreateSecTables(const std::string& folder) {
  engine::TQUENTODatabase builder;
  builder.SetDatabaseName("SecBuilder");
  builder.SetDirectory(folder);
  builder.Open();
  engine::TQUENTOSessionLock lock(builder.Session());
  const auto file = engine::test::DbDir() / "schema" / "Sec.sql";
  for (const std::string& sql : engine::test::SplitStatements(engine::test::ReadFile(file))) {
    engine::TQueryStatement statement(*builder.Handle());
    statement.Prepare(sql);
    statement.Execute(0, nullptr, nullptr, false);
  }
}

class SecStore : public ::testing::Test {
 protected:
  void SetUp() override { CreateSecTables(folder.Path()); }
  // Opens the store in the folder, as a program does at start-up.
  void Start() { data = std::make_unique<common::TSecData>(folder.Path()); }
  // Appends an installation without the post veto (so a row with id 0 can exist, as another
  // writer of the file may leave one).
  void AppendUnchecked(const std::vector<platform::Value>& values) {
    auto veto = std::move(data->Entidades.BeforePost);
    data->Entidades.BeforePost = nullptr;
    data->Entidades.AppendRecord(values);
    data->Entidades.BeforePost = std::move(veto);
  }

  engine::test::ScratchFolder folder;
  std::unique_ptr<common::TSecData> data;
};

}  // namespace common_test
