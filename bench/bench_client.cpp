// The client's shared data module over the real link, and the same read in-process, against
// SQLite on the same data:
//   client_connect_ours      the connect step's work on the server: a new shared data module logs
//                            its pool on and opens Entidad, the access list and the eight
//                            catalogues (the counter round_trips: requests the server served);
//                            no peer
//   client_catalogue_10k_local_ours / _sqlite
//                            the same work on both sides: "select * from localidades" (10,000
//                            rows) prepared, stepped to the end and every column read as text,
//                            in this process, from a database on disk (ours through TQUENTOQuery
//                            on the installation's Def database, SQLite from a file of the same
//                            rows); the ratio compares the engines
//   client_catalogue_10k_ours
//                            the catalogue read whole through TDefDataX's qryLocalidades: the
//                            request over loopback, the server's query, the rows packed, sent and
//                            unpacked into the client's dataset; printed alone (no peer does
//                            this work: set beside the local reads, it gives the price of the
//                            whole client-server road)
// The installation is made by the installation builder (no sample operator) and served in this
// process by DEF_QUERY on an ephemeral loopback port. Checks: the row counts are verified.
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/LoopbackSupport.h"
#include "client/shell/DefDataX.h"
#include "common/TablePassword.h"
#include "db/builder/InstallationBuilder.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
#include "platform/net/AppServer.h"
#include "server/EnginePool.h"
#include "server/LEDefService.h"

namespace {

constexpr int kRows = 10000;

std::string Code(int i) {
  char code[6];
  std::snprintf(code, sizeof code, "%05d", i);
  return code;
}
std::string Name(int i) {
  return "Localidad de Boyacá número " + std::to_string(i);
}

struct Site {
  Site() : folder(bench::MakeRunFolder("bench-client")) {
    db::BuildOptions options;
    options.Sources = ZORVEL_DB_DIR;
    options.Installation = folder + "def";
    db::BuildInstallation(options);

    session.SetSessionName("DefSession");
    session.AddPassword(common::kTablePassword);
    database = std::make_unique<engine::TQUENTODatabase>(&session);
    database->SetDatabaseName("Def");
    database->SetDirectory(folder + "def");
    database->Open();
    engine::TQUENTOQuery insert;
    insert.SetSessionName("DefSession");
    insert.SetDatabaseName("Def");
    insert.SetSQL("INSERT INTO Localidades (idLocalidad, Nombre) VALUES (:a, :b)");
    database->StartTransaction();
    for (int i = 0; i < kRows; ++i) {
      insert.ParamByName("a").SetAsString(Code(i));
      insert.ParamByName("b").SetAsString(Name(i));
      insert.ExecSQL();
    }
    database->Commit();

    pool = std::make_unique<server::EnginePool>(*database);
    platform::ServerSettings settings;
    settings.Port = 0;
    app = std::make_unique<platform::AppServer>(settings, templates);
    server::EnginePool& p = *pool;
    app->RegisterService("DEF_QUERY", "kbmMW_1.0",
                         [&p] { return std::make_unique<server::TLEDefService>(p); });
    app->SetRequestHook([this](const platform::ServedRequest&) { ++served; });
    app->Start();

    const std::string file = folder + "peer.db";
    sqlite3_open(file.c_str(), &peer);
    sqlite3_exec(peer,
                 "CREATE TABLE Localidades (idLocalidad VARCHAR(5) PRIMARY KEY, Nombre "
                 "VARCHAR(50)); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(peer, "INSERT INTO Localidades VALUES (?, ?)", -1, &st, nullptr);
    for (int i = 0; i < kRows; ++i) {
      const std::string code = Code(i), name = Name(i);
      sqlite3_bind_text(st, 1, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(peer, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~Site() {
    sqlite3_close(peer);
    app->Stop();
    app.reset();
    pool.reset();
    database.reset();
    std::filesystem::remove_all(folder);
  }
  std::unique_ptr<client::TDefDataX> Connected() {
    auto def = std::make_unique<client::TDefDataX>();
    def->Port = app->Port();
    def->ActivateTransport("Supervisor", "clave");
    return def;
  }

  std::string folder;
  engine::TQUENTOSession session;
  std::unique_ptr<engine::TQUENTODatabase> database;
  std::unique_ptr<server::EnginePool> pool;
  bench::FixedTemplate templates;
  std::unique_ptr<platform::AppServer> app;
  std::atomic<long> served{0};
  sqlite3* peer = nullptr;
};

Site& TheSite() {
  static Site site;
  return site;
}

// The rows a read of the catalogue gave against the kRows it holds (bench::CheckInRun).
void CheckRows(benchmark::State& state, const char* name, int rows) {
  bench::CheckInRun(
      state, rows == kRows, name,
      "wrong row count (" + std::to_string(rows) + ", expected " + std::to_string(kRows) + ")");
}

void OursConnect(benchmark::State& state) {
  Site& site = TheSite();
  long trips = 0;
  for (auto _ : state) {
    const long before = site.served;
    auto def = site.Connected();
    client::Reabrir(def->qryEntidad, "@entidad");
    def->AbrirAccesos();
    def->AbrirCatalogos();
    CheckRows(state, "client_connect_ours", def->qryLocalidades.RecordCount());
    trips = site.served - before;
  }
  state.counters["round_trips"] = static_cast<double>(trips);
}

void OursCatalogue(benchmark::State& state) {
  Site& site = TheSite();
  auto def = site.Connected();
  for (auto _ : state) {
    client::Reabrir(def->qryLocalidades);
    CheckRows(state, "client_catalogue_10k_ours", def->qryLocalidades.RecordCount());
  }
}

void OursLocalCatalogue(benchmark::State& state) {
  TheSite();
  for (auto _ : state) {
    engine::TQUENTOQuery q;
    q.SetSessionName("DefSession");
    q.SetDatabaseName("Def");
    q.SetSQL("select * from localidades");
    q.Open();
    int rows = 0;
    std::size_t bytes = 0;
    for (; !q.Eof(); q.Next()) {
      ++rows;
      bytes += q.Fields(0).AsString().size();
      bytes += q.Fields(1).AsString().size();
    }
    q.Close();
    benchmark::DoNotOptimize(bytes);
    CheckRows(state, "client_catalogue_10k_local_ours", rows);
  }
}

void PeerCatalogue(benchmark::State& state) {
  Site& site = TheSite();
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(site.peer, "select * from localidades", -1, &st, nullptr);
    int rows = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++rows;
      bytes += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).size();
      bytes += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))).size();
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(bytes);
    CheckRows(state, "client_catalogue_10k_local_sqlite", rows);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto add = [](const char* name, void (*f)(benchmark::State&)) {
    return benchmark::RegisterBenchmark(name, f)->UseRealTime()->Unit(benchmark::kMillisecond);
  };
  add("client_connect_ours", OursConnect);
  // Three rounds of the catalogue reads, alternating: ours over the link, ours in-process,
  // SQLite in-process.
  bench::RegisterAlternating(3, [&add] {
    add("client_catalogue_10k_ours", OursCatalogue);
    add("client_catalogue_10k_local_ours", OursLocalCatalogue);
    add("client_catalogue_10k_local_sqlite", PeerCatalogue);
  });
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.PrintRatio("client catalogue_10k local", "client_catalogue_10k_local_ours",
                      "client_catalogue_10k_local_sqlite");
  // The read over the link has no peer doing its work: its time alone.
  if (reporter.Has("client_catalogue_10k_ours")) {
    std::printf("client catalogue_10k over the link (ours alone) %.4g ms\n",
                reporter.Time("client_catalogue_10k_ours"));
  }
  std::printf("peak memory %ld KiB\n", bench::PeakMemoryKiB());
  return bench::CheckStatus();
}
