// What the server's tests share: a site on disk (the working folder with Acceso, the folder of
// the executable with Perfiles and its security template, two installation folders with the few
// tables the tests touch, made from the installation schema), an in-memory list of entidades,
// and a client logged on to a server.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/TablePassword.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
#include "net/FreePort.h"
#include "platform/net/ClientConnectionPool.h"
#include "platform/net/ClientQuery.h"
#include "security/SecurityTestSupport.h"
#include "server/ui/Installations.h"

namespace servertest {

// A fresh folder under `base`, removed with its contents at the end.
class Folder {
 public:
  explicit Folder(const std::string& base) {
    std::string path = base + "/sorbeck-XXXXXX";
    if (mkdtemp(path.data()) == nullptr) std::abort();
    path_ = path;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline std::string TempBase() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && base[0] == '/' ? base : "/tmp";
}

// The CREATE TABLE statement of `table` in a schema file, with the table password in place.
inline std::string SchemaTable(const std::string& file, const std::string& table) {
  std::ifstream in(std::string(ZORVEL_DB_DIR) + "/schema/" + file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const std::size_t start = all.find("CREATE TABLE " + table + " (");
  if (start == std::string::npos) throw std::runtime_error("No table " + table + " in " + file);
  std::string statement = all.substr(start, all.find(";\n", start) - start);
  const std::string placeholder = "ZORVEL_TABLE_PASSWORD";
  for (std::size_t at; (at = statement.find(placeholder)) != std::string::npos;) {
    statement.replace(at, placeholder.size(), common::kTablePassword);
  }
  return statement;
}

// Runs statements in a folder through a session of its own that knows the table password.
class FolderSql {
 public:
  explicit FolderSql(const std::string& folder) {
    static int next = 0;
    const std::string name = "TestBuilder" + std::to_string(++next);
    session_.SetSessionName(name);
    session_.AddPassword(common::kTablePassword);
    database_ = std::make_unique<engine::TQUENTODatabase>(&session_);
    database_->SetDatabaseName(name + "Db");
    database_->SetDirectory(folder);
    database_->Open();
  }
  ~FolderSql() { database_.reset(); }

  // Runs `sql`; `bind` fills the parameters.
  void Run(const std::string& sql, const std::function<void(engine::TQUENTOQuery&)>& bind = {}) {
    engine::TQUENTOQuery q;
    q.SetSessionName(session_.SessionName());
    q.SetDatabaseName(database_->DatabaseName());
    q.SetSQL(sql);
    if (bind) bind(q);
    q.ExecSQL();
    q.Close();
  }
  // The rows of a SELECT as "a|b|c" texts.
  std::vector<std::string> Rows(const std::string& sql, bool live = false) {
    engine::TQUENTOQuery q;
    q.SetRequestLive(live);
    q.SetSessionName(session_.SessionName());
    q.SetDatabaseName(database_->DatabaseName());
    q.SetSQL(sql);
    q.Open();
    std::vector<std::string> rows;
    for (q.First(); !q.Eof(); q.Next()) {
      std::string row;
      for (int i = 0; i < q.FieldCount(); ++i) {
        if (i > 0) row += "|";
        row += q.Fields(i).IsNull() ? "NULL" : q.Fields(i).GetValue().ToString();
      }
      rows.push_back(row);
    }
    return rows;
  }

 private:
  engine::TQUENTOSession session_;
  std::unique_ptr<engine::TQUENTODatabase> database_;
};

// entidades as the tests set them.
class MemoryInstallations : public server::InstallationSource {
 public:
  std::vector<server::Installation> Rows() override { return List; }
  std::vector<server::Installation> List;
};

using test::FreePort;

// The site of one server: working folder (Acceso), executable folder (Perfiles with the sample
// template of the security tests) and two installations whose operators differ.
class Site {
 public:
  explicit Site(const std::string& base = TempBase());

  Folder Root;
  std::string Work, ExeDir, Def1, Def2;
};

// A test run in the site's working folder (where the server finds Acceso) with a free port for
// its first installation; the process goes back to the folder it was in at the end.
class SiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previous_ = cwd;
    ASSERT_EQ(chdir(site.Work.c_str()), 0);
    port = FreePort();
  }
  void TearDown() override { ASSERT_EQ(chdir(previous_.c_str()), 0); }

  Site site;
  std::uint16_t port = 0;

 private:
  std::string previous_;
};

// Waits, pumping the window thread's events, until `done` holds or five seconds pass.
inline bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  return true;
}

// A client logged on to a server on loopback.
struct Client {
  Client(std::uint16_t port, const std::string& user, const std::string& password)
      : Pool(Settings(port)) {
    Pool.Logon(user, password);
  }
  static platform::ClientSettings Settings(std::uint16_t port) {
    platform::ClientSettings s;
    s.Port = port;
    return s;
  }
  // A query of `service` on `statement`, not opened.
  std::unique_ptr<platform::ClientQuery> Query(const std::string& statement,
                                               const std::string& service = "DEF_QUERY") {
    auto q = std::make_unique<platform::ClientQuery>();
    q->SetConnectionPool(&Pool);
    q->SetQueryService(service);
    q->SetSQL(statement);
    return q;
  }
  // The rows of a statement as "a|b" texts, or the error's text.
  std::vector<std::string> Rows(const std::string& statement,
                                const std::string& service = "DEF_QUERY");
  // The error text of running `statement` (empty when it ran).
  std::string Error(const std::string& statement, const std::string& service = "DEF_QUERY");
  platform::ClientConnectionPool Pool;
};

}  // namespace servertest
