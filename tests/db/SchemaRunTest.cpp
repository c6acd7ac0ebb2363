// The installation's schema and seed catalogues executed for real: every statement of
// db/schema/Def.sql (its table password placeholder replaced by a password the session knows)
// and Entidad.sql, then every seed file, run by the engine in one fresh database folder; Sec.sql,
// Perfiles.sql and Acceso.sql each in a folder of their own. Every seeded table then holds as
// many rows as its file inserts.
#include <gtest/gtest.h>

#include <map>

#include "tests/db/DbSqlFiles.h"
#include "tests/sql/SqlExecSupport.h"

namespace engine {
namespace {

constexpr const char* kPassword = "clave-de-prueba";

class SchemaRunTest : public sqltest::ExecFixture {
 protected:
  // Runs every statement of File in Directory; the statement that fails names itself.
  void RunFile(TDataDirectory& target, const std::filesystem::path& file) {
    for (std::string sql : test::SplitStatements(test::ReadFile(file))) {
      for (auto at = sql.find("ZORVEL_TABLE_PASSWORD"); at != std::string::npos;
           at = sql.find("ZORVEL_TABLE_PASSWORD")) {
        sql.replace(at, 21, kPassword);
      }
      TQueryStatement run(target);
      try {
        run.Prepare(sql);
        run.Execute(0, nullptr, nullptr, false);
      } catch (const EQUENTOEngineError& e) {
        ADD_FAILURE() << file.filename() << ": " << sql.substr(0, 120) << "\n -> " << e.what();
        return;
      }
    }
  }
  TDataDirectory& Folder(const std::string& name) {
    std::filesystem::create_directory(folder / name);
    return *session->OpenDirectory(name, folder / name);
  }
};

TEST_F(SchemaRunTest, SchemaAndSeedsRunIntoFreshFolders) {
  session->AddPassword(kPassword);
  TDataDirectory& def = Folder("Def");
  RunFile(def, test::DbDir() / "schema" / "Def.sql");
  RunFile(def, test::DbDir() / "schema" / "Entidad.sql");
  RunFile(Folder("Sec"), test::DbDir() / "schema" / "Sec.sql");
  RunFile(Folder("Perfiles"), test::DbDir() / "schema" / "Perfiles.sql");
  RunFile(Folder("Acceso"), test::DbDir() / "schema" / "Acceso.sql");
  std::map<std::string, std::int32_t> inserted;
  for (const auto& file : test::SqlFilesOf("seed")) {
    RunFile(def, file);
    for (const std::string& sql : test::SplitStatements(test::ReadFile(file))) {
      if (sql.rfind("INSERT INTO ", 0) != 0) continue;
      const std::string table = sql.substr(12, sql.find_first_of(" (", 12) - 12);
      ++inserted[table];
    }
  }
  ASSERT_GT(inserted.size(), 10u);
  for (const auto& [table, count] : inserted) {
    TQueryStatement query(def);
    query.Prepare("SELECT COUNT(*) FROM " + table);
    TDataCursor* cursor = query.Execute(0, nullptr, nullptr, false);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(sqltest::RowsOf(*cursor), std::vector<std::string>{std::to_string(count)}) << table;
  }
}

}  // namespace
}  // namespace engine
