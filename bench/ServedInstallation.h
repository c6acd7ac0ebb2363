// An installation the builder makes in a private temporary folder, served in this process by the
// query service DEF_QUERY over loopback, on an ephemeral port, to the user "Supervisor" with the
// password "clave" (LoopbackSupport.h): what the benchmarks of the client's modules write through.
// Destroying it stops the server and removes the folder.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/LoopbackSupport.h"
#include "client/shell/DefDataX.h"
#include "common/TablePassword.h"
#include "db/builder/InstallationBuilder.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"
#include "platform/net/AppServer.h"
#include "server/EnginePool.h"
#include "server/LEDefService.h"

namespace bench {

class ServedInstallation {
 public:
  // `prefix` names the temporary folder; with `sample` the installation holds the sample operator
  // (the one of `sources`, a folder laid out as the source tree's db folder).
  explicit ServedInstallation(const std::string& prefix, bool sample = false,
                              const std::string& sources = ZORVEL_DB_DIR)
      : folder(MakeRunFolder(prefix)) {
    db::BuildOptions options;
    options.Sources = sources;
    options.Installation = folder + "def";
    options.Sample = sample;
    db::BuildInstallation(options);
    Serve();
  }
  // Serves a copy of the installation database in `installation` (a folder the builder made),
  // which stays as it is: each copy starts from the same data.
  struct CopyOf {
    std::string installation;
  };
  ServedInstallation(const std::string& prefix, const CopyOf& original)
      : folder(MakeRunFolder(prefix)) {
    std::filesystem::copy(original.installation, folder + "def",
                          std::filesystem::copy_options::recursive);
    Serve();
  }
  ~ServedInstallation() {
    app_->Stop();
    app_.reset();
    pool_.reset();
    database_.reset();
    std::filesystem::remove_all(folder);
  }
  ServedInstallation(const ServedInstallation&) = delete;
  ServedInstallation& operator=(const ServedInstallation&) = delete;

  // Syncs every commit of the served database (the session's ForceBufferFlush: the journal and
  // the tables synced), or leaves them unsynced (the engine's default).
  void SetDurable(bool durable) { session_.SetForceBufferFlush(durable); }

  // A shared data module connected to the server (its queries not opened).
  std::unique_ptr<client::TDefDataX> Connect() const {
    auto def = std::make_unique<client::TDefDataX>();
    def->Port = app_->Port();
    def->ActivateTransport("Supervisor", "clave");
    return def;
  }

  const std::string folder;  // the installation's database is folder + "def"

 private:
  void Serve() {
    session_.SetSessionName("DefSession");
    session_.AddPassword(common::kTablePassword);
    database_ = std::make_unique<engine::TQUENTODatabase>(&session_);
    database_->SetDatabaseName("Def");
    database_->SetDirectory(folder + "def");
    database_->Open();
    pool_ = std::make_unique<server::EnginePool>(*database_);
    platform::ServerSettings settings;
    settings.Port = 0;
    app_ = std::make_unique<platform::AppServer>(settings, templates_);
    server::EnginePool& p = *pool_;
    app_->RegisterService("DEF_QUERY", "kbmMW_1.0",
                          [&p] { return std::make_unique<server::TLEDefService>(p); });
    app_->Start();
  }

  engine::TQUENTOSession session_;
  std::unique_ptr<engine::TQUENTODatabase> database_;
  std::unique_ptr<server::EnginePool> pool_;
  FixedTemplate templates_;
  std::unique_ptr<platform::AppServer> app_;
};

}  // namespace bench
