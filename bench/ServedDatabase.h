// A database served on loopback by the model's query service, for the benchmarks of the server:
// the engine session "DefSession" and its database "Def" on a private temporary folder (the
// benchmark makes its tables through Run), then, once Serve is called, an engine pool of the
// sessions asked for and DEF_QUERY (TLEDefService) on an ephemeral port, with the one user
// "Supervisor" (password "clave"). Stopped and removed when destroyed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/LoopbackSupport.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
#include "platform/net/AppServer.h"
#include "platform/net/ClientConnection.h"
#include "server/EnginePool.h"
#include "server/LEDefService.h"

namespace bench {

struct ServedDatabase {
  // Opens "Def" on a new scratch folder named `prefix` and a unique suffix.
  explicit ServedDatabase(const std::string& prefix) : folder(MakeRunFolder(prefix)) {
    session.SetSessionName("DefSession");
    database = std::make_unique<engine::TQUENTODatabase>(&session);
    database->SetDatabaseName("Def");
    database->SetDirectory(folder);
    database->Open();
  }
  ~ServedDatabase() {
    if (app) app->Stop();
    app.reset();
    pool.reset();
    database.reset();
    std::filesystem::remove_all(folder);
  }
  ServedDatabase(const ServedDatabase&) = delete;
  ServedDatabase& operator=(const ServedDatabase&) = delete;

  // Starts serving, reads on up to `sessions` engine sessions at once.
  void Serve(std::size_t sessions) {
    pool = std::make_unique<server::EnginePool>(*database);
    pool->SetSessions(sessions, {});
    app = std::make_unique<platform::AppServer>(platform::ServerSettings{}, templates);
    server::EnginePool& p = *pool;
    app->RegisterService("DEF_QUERY", "kbmMW_1.0",
                         [&p] { return std::make_unique<server::TLEDefService>(p); });
    app->Start();
    client.Port = app->Port();
  }
  // Runs `sql` on "Def" directly (to make and fill the tables).
  void Run(const std::string& sql) {
    engine::TQUENTOQuery q;
    q.SetSessionName("DefSession");
    q.SetDatabaseName("Def");
    q.SetSQL(sql);
    q.ExecSQL();
  }
  // A new connection, logged on.
  std::unique_ptr<platform::ClientConnection> Connect() const {
    auto c = std::make_unique<platform::ClientConnection>(client);
    c->Logon("Supervisor", "clave");
    return c;
  }

  std::string folder;
  engine::TQUENTOSession session;
  std::unique_ptr<engine::TQUENTODatabase> database;
  std::unique_ptr<server::EnginePool> pool;
  FixedTemplate templates;
  std::unique_ptr<platform::AppServer> app;
  platform::ClientSettings client;
};

}  // namespace bench
