// Every statement the running programs send prepares against a real installation: the
// installation is made by the builder in a scratch folder, its databases are opened the way the
// server opens them (engine sessions of the query component, the model's with the table
// password), and each text goes through TQUENTOQuery's Prepare, which parses it, opens every
// table it names and checks every column.
//
// What is prepared: each named query of "DEF_QUERY" in the model's database and of
// "LE_SEG_QUERY" in the security database; every SQL text the programs send (db/queries: the
// installations catalogue in the server's local store, the client's texts in the model's
// database). The report queries of "REP_QUERY" are refused by the server with
// their own sentence; those that carry a statement are checked not to prepare here, so the
// refusal is the truth.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/TablePassword.h"
#include "db/builder/InstallationBuilder.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
#include "server/NamedQueries.h"
#include "tests/db/DbSqlFiles.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;

// One database folder opened through a session of the query component, as the server opens its
// own; the model's tables need the table password.
class ComponentFolder {
 public:
  ComponentFolder(const std::string& name, const fs::path& folder, bool withPassword) {
    session_.SetSessionName(name + "Session");
    if (withPassword) session_.AddPassword(common::kTablePassword);
    database_ = std::make_unique<TQUENTODatabase>(&session_);
    database_->SetDatabaseName(name);
    database_->SetDirectory(folder.string());
    database_->Open();
  }
  ~ComponentFolder() { database_.reset(); }
  ComponentFolder(const ComponentFolder&) = delete;
  ComponentFolder& operator=(const ComponentFolder&) = delete;

  // The engine's message when the text does not prepare; nothing when it does.
  std::optional<std::string> Prepare(const std::string& sql) {
    TQUENTOQuery q;
    q.SetSessionName(session_.SessionName());
    q.SetDatabaseName(database_->DatabaseName());
    q.SetSQL(sql);
    try {
      q.Prepare();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    q.UnPrepare();
    return std::nullopt;
  }

 private:
  TQUENTOSession session_;
  std::unique_ptr<TQUENTODatabase> database_;
};

// One installation for the whole suite: the model's folder Def, the server's folder with its
// local store Sec and its security database in Perfiles.
class NamedQueriesPrepare : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/zorvel-prepare-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    root_ = new fs::path(made);
    db::BuildOptions options;
    options.Sources = DbDir();
    options.Installation = *root_ / "Def";
    options.Server = *root_ / "Server";
    options.AdminPassword = "clave";
    db::BuildInstallation(options);
    def_ = new ComponentFolder("PrepDef", *root_ / "Def", true);
    perfiles_ = new ComponentFolder("PrepPerfiles", *root_ / "Server" / "Perfiles", true);
    sec_ = new ComponentFolder("PrepSec", *root_ / "Server", false);
  }
  static void TearDownTestSuite() {
    delete sec_;
    delete perfiles_;
    delete def_;
    std::error_code ignored;
    if (root_ != nullptr) fs::remove_all(*root_, ignored);
    delete root_;
    sec_ = perfiles_ = def_ = nullptr;
    root_ = nullptr;
  }

  // Prepares every statement of a file of db/queries in Folder.
  static void PrepareFile(ComponentFolder& folder, const std::string& file) {
    const auto statements = SplitStatements(ReadFile(DbDir() / "queries" / file));
    ASSERT_FALSE(statements.empty()) << file;
    for (const std::string& sql : statements) {
      if (const auto refusal = folder.Prepare(sql)) {
        ADD_FAILURE() << file << ": " << *refusal << "\n  in: " << sql;
      }
    }
  }

  static fs::path* root_;
  static ComponentFolder* def_;
  static ComponentFolder* perfiles_;
  static ComponentFolder* sec_;
};

fs::path* NamedQueriesPrepare::root_ = nullptr;
ComponentFolder* NamedQueriesPrepare::def_ = nullptr;
ComponentFolder* NamedQueriesPrepare::perfiles_ = nullptr;
ComponentFolder* NamedQueriesPrepare::sec_ = nullptr;

TEST_F(NamedQueriesPrepare, EveryModelAndSecurityQueryPrepares) {
  struct ServiceCase {
    const char* service;
    const server::ServiceCatalog& catalog;
    ComponentFolder* folder;
  };
  const ServiceCase services[] = {
      {"DEF_QUERY", server::DefCatalog(), def_},
      {"LE_SEG_QUERY", server::SecurityCatalog(), perfiles_},
  };
  for (const auto& s : services) {
    ASSERT_FALSE(s.catalog.Queries.empty()) << s.service;
    for (const server::NamedQuery& q : s.catalog.Queries) {
      EXPECT_TRUE(q.Refusal.empty()) << s.service << " @" << q.Name;
      if (const auto refusal = s.folder->Prepare(q.Sql())) {
        ADD_FAILURE() << s.service << " @" << q.Name << ": " << *refusal << "\n  in: " << q.Sql();
      }
    }
  }
}

// The tables the named queries write their change logs to exist with their key fields.
TEST_F(NamedQueriesPrepare, EveryResolvedTableHasItsKeyFields) {
  struct ServiceCase {
    const server::ServiceCatalog& catalog;
    ComponentFolder* folder;
  };
  const ServiceCase services[] = {{server::DefCatalog(), def_},
                                  {server::SecurityCatalog(), perfiles_}};
  for (const auto& s : services) {
    for (const server::NamedQuery& q : s.catalog.Queries) {
      if (q.TableName.empty()) continue;
      std::string keys = q.KeyFields;
      for (char& c : keys) {
        if (c == ';') c = ',';
      }
      const std::string sql = "select " + keys + " from " + q.TableName;
      if (const auto refusal = s.folder->Prepare(sql)) {
        ADD_FAILURE() << "@" << q.Name << ": " << *refusal << "\n  in: " << sql;
      }
    }
  }
}

// The texts kept in db/queries for the named queries are the ones the server runs.
TEST_F(NamedQueriesPrepare, TheQueryFileHoldsTheServersTexts) {
  const auto oneLine = [](const std::string& text) {
    std::string line;
    for (char c : text) {
      const char d = c == '\n' ? ' ' : c;
      if (d == ' ' && (line.empty() || line.back() == ' ')) continue;
      line += d;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  };
  std::set<std::string> kept;
  for (const std::string& sql :
       SplitStatements(ReadFile(DbDir() / "queries" / "ServerQueries.sql")))
    kept.insert(oneLine(sql));
  for (const auto* catalog : {&server::DefCatalog(), &server::SecurityCatalog()}) {
    for (const server::NamedQuery& q : catalog->Queries) {
      EXPECT_EQ(kept.count(oneLine(q.Sql())), 1u) << "@" << q.Name << ": " << oneLine(q.Sql());
    }
  }
}

// Every SQL text file of the programs: the installations catalogue runs in the server's local
// store, the rest in the model's database (ServerQueries.sql holds the named queries above).
TEST_F(NamedQueriesPrepare, TheProgramsTextsPrepare) {
  for (const fs::path& file : SqlFilesOf("queries")) {
    const std::string name = file.filename().string();
    if (name == "ServerQueries.sql") continue;
    PrepareFile(name == "InstallationsCatalogue.sql" ? *sec_ : *def_, name);
  }
}

// Each report query answers with its own sentence, and those with a statement indeed cannot run
// on the model's database.
TEST_F(NamedQueriesPrepare, ReportQueriesAreRefusedWithTheirReason) {
  ASSERT_FALSE(server::ReportCatalog().Queries.empty());
  for (const server::NamedQuery& q : server::ReportCatalog().Queries) {
    EXPECT_EQ(q.Refusal, "La consulta " + q.Name +
                             " no se puede ejecutar: el servicio de informes no tiene base de "
                             "datos en este servidor.");
    if (q.Lines.empty()) continue;
    EXPECT_TRUE(def_->Prepare(q.Sql()).has_value()) << "@" << q.Name << " prepares: " << q.Sql();
  }
}

}  // namespace
}  // namespace engine::test
