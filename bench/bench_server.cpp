// The server over the link against PostgreSQL 15 on the same loopback, doing the same work on
// the same data: the real query service of the model's database (TLEDefService over the engine)
// on one side, a PostgreSQL server reached through libpq on the other.
//   server_one_row_*      round trip of a one-row SELECT by key, with a bound parameter
//   server_10k_rows_*     round trip of a SELECT of 10,000 rows of five fields, read whole
//   server_resolve_10k_*  a DELETE of the table, then 10,000 inserts with bound parameters, in one
//                         transaction sent as one request (ours: a change log with a statement
//                         run first; PostgreSQL: a pipeline of prepared inserts, one round trip)
//   server_5_clients_*    one-row SELECTs from 5 clients at once, each on its own connection
//                         (items per second = requests per second served)
//   server_logon_repeated_ours  connect and log on again with the credentials of an earlier
//                         logon, as a client's pool logs each of its connections on (the server
//                         remembers the password's check: no Argon2id)
//   server_logon_first_ours  connect and log on to a server that has checked no logon yet (a new
//                         server each time, started and stopped outside the time): the password's
//                         Argon2id check at the interactive cost
//   server_logon_pg       connect and log on with a password (SCRAM-SHA-256 as the script sets it
//                         up); both logon lines of ours are compared with it
//   server_logon_hash_ours  the password check alone: one Argon2id verify at the interactive cost
//                         (64 MiB, two passes), the price of the stored hash, paid by design
//   server_logon_rest_ours  connect and log on against a template whose hash is Argon2id at
//                         libsodium's least cost: everything a logon costs besides the hash
//                         (compared with PostgreSQL's whole logon, its SCRAM exchange included)
// PostgreSQL is started by scripts/bench, which passes its connection string in ZORVEL_PG;
// without it only our side runs. Checks: every result's row count is verified.
#include <libpq-fe.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/LoopbackSupport.h"
#include "bench/ServedDatabase.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
#include "platform/net/AppServer.h"
#include "platform/net/ClientConnection.h"
#include "platform/net/ProcessHeap.h"
#include "server/EnginePool.h"
#include "server/LEDefService.h"

namespace {

using namespace platform;

constexpr int kRows = 10000;

const std::vector<WireFieldDef> kFields = {
    {"idProyecto", 6, 0, 0, 0, true, false}, {"idCentral", 1, 0, 10, 0, true, false},
    {"Nombre", 1, 0, 50, 0, false, false},   {"Costo", 7, 21, 0, 0, false, false},
    {"Fecha", 2, 0, 0, 0, false, false},
};

std::string Central(int i) {
  return "CEN" + std::to_string(i);
}
std::string Name(int i) {
  return "Central de Bogotá número " + std::to_string(i);
}

WireRow SampleRow(std::int32_t i) {
  return {WireValue::Integer(i), WireValue::String(Central(i)), WireValue::String(Name(i)),
          WireValue::Currency(12345678LL + i), WireValue::Date(739000 + i % 365)};
}

// Our side: a database folder with Centrales (10,000 rows) and Carga (written by the resolve),
// served by DEF_QUERY on an ephemeral loopback port.
struct Ours : bench::ServedDatabase {
  Ours() : ServedDatabase("bench-server") {
    const char* create =
        " (idProyecto INTEGER, idCentral VARCHAR(10), Nombre VARCHAR(50), Costo MONEY, "
        "Fecha DATE, PRIMARY KEY (idProyecto, idCentral))";
    Run(std::string("CREATE TABLE Centrales") + create);
    Run(std::string("CREATE TABLE Carga") + create);
    engine::TQUENTOQuery insert;
    insert.SetSessionName("DefSession");
    insert.SetDatabaseName("Def");
    insert.SetSQL("INSERT INTO Centrales VALUES (:a, :b, :c, :d, :e)");
    database->StartTransaction();
    for (int i = 0; i < kRows; ++i) {
      insert.ParamByName("a").SetAsInteger(i);
      insert.ParamByName("b").SetAsString(Central(i));
      insert.ParamByName("c").SetAsString(Name(i));
      insert.ParamByName("d").SetAsCurrency(Currency{12345678LL + i});
      insert.ParamByName("e").SetAsDate(DateTime::FromDay(739000 + i % 365));
      insert.ExecSQL();
    }
    database->Commit();
    Serve(8);
  }
};

Ours& SharedOurs() {
  static Ours ours;
  return ours;
}

Request Select(const std::string& sql, std::vector<WireParam> params = {}) {
  Request r;
  r.Header.Service = "DEF_QUERY";
  r.Header.Statement = sql;
  r.Header.Params = std::move(params);
  return r;
}

const char kOneRow[] = "select * from Centrales where idProyecto = :id";
const char kAllRows[] = "select * from Centrales";

// One-row SELECTs by key on a connection of its own, the keys taken in turn from First on.
void OursSelectByKey(benchmark::State& state, std::int32_t First) {
  auto c = SharedOurs().Connect();
  std::int32_t i = First;
  for (auto _ : state) {
    const ClientResult r = c->Call(Select(kOneRow, {{"id", WireValue::Integer(i++ % kRows)}}));
    if (r.Rows.size() != 1) return state.SkipWithError("wrong row count");
  }
  state.SetItemsProcessed(state.iterations());
}

void OursOneRow(benchmark::State& state) {
  OursSelectByKey(state, 0);
}

void Ours10k(benchmark::State& state) {
  auto c = SharedOurs().Connect();
  const Request request = Select(kAllRows);
  for (auto _ : state) {
    if (c->Call(request).Rows.size() != kRows) return state.SkipWithError("wrong row count");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void OursResolve10k(benchmark::State& state) {
  auto c = SharedOurs().Connect();
  Request r;
  r.Header.Service = "DEF_QUERY";
  r.Header.Kind = RequestKind::Resolve;
  r.Header.PreStatements = {{"DELETE FROM Carga", {}}};
  ResolveDataset set;
  set.Header = {"select * from Carga", "Carga", "idProyecto;idCentral", kFields};
  for (std::int32_t i = 0; i < kRows; ++i) {
    set.Changes.push_back({WireChangeKind::Insert, {}, SampleRow(i)});
  }
  r.Datasets.push_back(std::move(set));
  const Request count = Select("select count(*) from Carga");
  for (auto _ : state) {
    const ClientResult result = c->Call(r);
    if (!result.ResolveErrors.empty()) return state.SkipWithError("rows refused");
  }
  if (c->Call(count).Rows.at(0).at(0).Int != kRows) state.SkipWithError("wrong row count");
  state.SetItemsProcessed(state.iterations() * kRows);
}

void OursFiveClients(benchmark::State& state) {
  OursSelectByKey(state, static_cast<std::int32_t>(state.thread_index()) * 1000);
}

void OursLogonRepeated(benchmark::State& state) {
  SharedOurs().Connect();
  for (auto _ : state) SharedOurs().Connect();
}

void OursLogonFirst(benchmark::State& state) {
  Ours& ours = SharedOurs();
  server::EnginePool& p = *ours.pool;
  for (auto _ : state) {
    state.PauseTiming();
    auto app = std::make_unique<AppServer>(ServerSettings{}, ours.templates);
    app->RegisterService("DEF_QUERY", "kbmMW_1.0",
                         [&p] { return std::make_unique<server::TLEDefService>(p); });
    app->Start();
    ClientSettings client = ours.client;
    client.Port = app->Port();
    state.ResumeTiming();
    {
      ClientConnection c(client);
      c.Logon("Supervisor", "clave");
    }
    state.PauseTiming();
    app->Stop();
    app.reset();
    state.ResumeTiming();
  }
}

void OursLogonHash(benchmark::State& state) {
  const std::string hash = platform::HashPassword("clave");
  for (auto _ : state) {
    if (!platform::VerifyPassword(hash, "clave")) return state.SkipWithError("password refused");
  }
}

// The template of the logon without its hash's cost: "Supervisor" with the password "clave"
// stored as Argon2id at the least limits libsodium takes (one pass over 8 KiB).
class CheapTemplate : public platform::TemplateStore {
 public:
  CheapTemplate() {
    char hash[crypto_pwhash_STRBYTES];
    if (sodium_init() < 0 || crypto_pwhash_str(hash, "clave", 5, crypto_pwhash_OPSLIMIT_MIN,
                                               crypto_pwhash_MEMLIMIT_MIN) != 0) {
      std::abort();
    }
    platform::SecurityTemplate t;
    t.Users = {{"Supervisor", hash, {}, {}}};
    stored_ = {true, platform::SerializeTemplate(t)};
  }
  platform::StoredTemplate Read() override { return stored_; }

 private:
  platform::StoredTemplate stored_;
};

// A second server of the same service on the same pool, checking logons against CheapTemplate.
struct CheapLogonServer {
  CheapLogonServer() {
    server::EnginePool& p = *SharedOurs().pool;
    app = std::make_unique<AppServer>(ServerSettings{}, templates);
    app->RegisterService("DEF_QUERY", "kbmMW_1.0",
                         [&p] { return std::make_unique<server::TLEDefService>(p); });
    app->Start();
    client.Port = app->Port();
  }
  ~CheapLogonServer() { app->Stop(); }

  CheapTemplate templates;
  std::unique_ptr<AppServer> app;
  ClientSettings client;
};

void OursLogonRest(benchmark::State& state) {
  static CheapLogonServer server;
  for (auto _ : state) {
    ClientConnection c(server.client);
    c.Logon("Supervisor", "clave");
  }
}

// The peer: PostgreSQL with the same two tables and rows.
const char* PeerInfo() {
  const char* info = std::getenv("ZORVEL_PG");
  return info != nullptr && info[0] != '\0' ? info : nullptr;
}

struct PgConnection {
  PgConnection() : conn(PQconnectdb(PeerInfo())) {
    if (PQstatus(conn) != CONNECTION_OK) {
      std::fprintf(stderr, "PostgreSQL: %s", PQerrorMessage(conn));
      std::abort();
    }
  }
  ~PgConnection() { PQfinish(conn); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;
  void Exec(const std::string& sql) {
    PGresult* r = PQexec(conn, sql.c_str());
    const ExecStatusType s = PQresultStatus(r);
    PQclear(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
      std::fprintf(stderr, "PostgreSQL: %s", PQerrorMessage(conn));
      std::abort();
    }
  }
  PGconn* conn;
};

void PeerSetUp() {
  static const bool done = [] {
    PgConnection c;
    const char* columns =
        " (idProyecto INTEGER, idCentral VARCHAR(10), Nombre VARCHAR(50), Costo MONEY, "
        "Fecha DATE, PRIMARY KEY (idProyecto, idCentral))";
    c.Exec("DROP TABLE IF EXISTS Centrales; DROP TABLE IF EXISTS Carga");
    c.Exec(std::string("CREATE TABLE Centrales") + columns);
    c.Exec(std::string("CREATE TABLE Carga") + columns);
    c.Exec(
        "INSERT INTO Centrales SELECT i, 'CEN' || i, 'Central de Bogotá número ' || i, "
        "(1234.5678 + i / 10000.0)::numeric::money, DATE '2024-06-01' + (i % 365) "
        "FROM generate_series(0, 9999) AS i");
    c.Exec("ANALYZE Centrales");
    return true;
  }();
  (void)done;
}

int PgRows(PGconn* conn, const char* sql, int nParams, const char* const* values) {
  PGresult* r = PQexecParams(conn, sql, nParams, nullptr, values, nullptr, nullptr, 1);
  const int rows = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : -1;
  PQclear(r);
  return rows;
}

// One-row SELECTs by key on a connection of its own, the keys taken in turn from First on.
void PeerSelectByKey(benchmark::State& state, int First) {
  PeerSetUp();
  PgConnection c;
  int i = First;
  for (auto _ : state) {
    const std::string id = std::to_string(i++ % kRows);
    const char* values[] = {id.c_str()};
    if (PgRows(c.conn, "select * from Centrales where idProyecto = $1", 1, values) != 1) {
      return state.SkipWithError("wrong row count");
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void PeerOneRow(benchmark::State& state) {
  PeerSelectByKey(state, 0);
}

void Peer10k(benchmark::State& state) {
  PeerSetUp();
  PgConnection c;
  for (auto _ : state) {
    if (PgRows(c.conn, "select * from Centrales", 0, nullptr) != kRows) {
      return state.SkipWithError("wrong row count");
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void PeerResolve10k(benchmark::State& state) {
  PeerSetUp();
  PgConnection c;
  PGresult* prepared = PQprepare(
      c.conn, "carga", "INSERT INTO Carga VALUES ($1, $2, $3, $4::numeric::money, $5)", 5, nullptr);
  PQclear(prepared);
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < kRows; ++i) {
    rows.push_back({std::to_string(i), Central(i), Name(i), std::to_string(1234.5678 + i / 10000.0),
                    "2024-06-01"});
  }
  for (auto _ : state) {
    PQenterPipelineMode(c.conn);
    PQsendQueryParams(c.conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsendQueryParams(c.conn, "DELETE FROM Carga", 0, nullptr, nullptr, nullptr, nullptr, 0);
    for (const auto& row : rows) {
      const char* values[] = {row[0].c_str(), row[1].c_str(), row[2].c_str(), row[3].c_str(),
                              row[4].c_str()};
      PQsendQueryPrepared(c.conn, "carga", 5, values, nullptr, nullptr, 0);
    }
    PQsendQueryParams(c.conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQpipelineSync(c.conn);
    // Every statement's result, then the sync's; the NULL after the sync ends the pipeline.
    bool failed = false;
    int written = 0;
    for (bool synced = false;;) {
      PGresult* r = PQgetResult(c.conn);
      if (r == nullptr) {
        if (synced) break;
        continue;
      }
      const ExecStatusType s = PQresultStatus(r);
      if (s == PGRES_PIPELINE_SYNC) synced = true;
      if (s == PGRES_FATAL_ERROR || s == PGRES_PIPELINE_ABORTED) failed = true;
      if (s == PGRES_COMMAND_OK) ++written;
      PQclear(r);
    }
    PQexitPipelineMode(c.conn);
    if (failed || written != kRows + 3) return state.SkipWithError("an insert failed");
  }
  if (PgRows(c.conn, "select * from Carga", 0, nullptr) != kRows) {
    state.SkipWithError("wrong row count");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void PeerFiveClients(benchmark::State& state) {
  PeerSelectByKey(state, static_cast<int>(state.thread_index()) * 1000);
}

void PeerLogon(benchmark::State& state) {
  PeerSetUp();
  for (auto _ : state) PgConnection c;
}

}  // namespace

int main(int argc, char** argv) {
  // As the programs set their heap (the server and the client it stands for).
  platform::net::KeepHeapForRequests();
  const bool peer = PeerInfo() != nullptr;
  const auto add = [](const char* name, void (*f)(benchmark::State&), benchmark::TimeUnit unit) {
    return benchmark::RegisterBenchmark(name, f)->UseRealTime()->Unit(unit);
  };
  add("server_one_row_ours", OursOneRow, benchmark::kMicrosecond);
  add("server_10k_rows_ours", Ours10k, benchmark::kMillisecond);
  add("server_resolve_10k_ours", OursResolve10k, benchmark::kMillisecond);
  add("server_5_clients_ours", OursFiveClients, benchmark::kMicrosecond)->Threads(5);
  add("server_logon_repeated_ours", OursLogonRepeated, benchmark::kMillisecond);
  add("server_logon_first_ours", OursLogonFirst, benchmark::kMillisecond);
  add("server_logon_hash_ours", OursLogonHash, benchmark::kMillisecond);
  add("server_logon_rest_ours", OursLogonRest, benchmark::kMillisecond);
  if (peer) {
    add("server_one_row_pg", PeerOneRow, benchmark::kMicrosecond);
    add("server_10k_rows_pg", Peer10k, benchmark::kMillisecond);
    add("server_resolve_10k_pg", PeerResolve10k, benchmark::kMillisecond);
    add("server_5_clients_pg", PeerFiveClients, benchmark::kMicrosecond)->Threads(5);
    add("server_logon_pg", PeerLogon, benchmark::kMillisecond);
  } else {
    std::printf("ZORVEL_PG is not set: PostgreSQL is not measured (scripts/bench starts it)\n");
  }
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const char* w : {"one_row", "10k_rows", "resolve_10k"}) {
    reporter.PrintRatio(std::string("server ") + w, std::string("server_") + w + "_ours/real_time",
                        std::string("server_") + w + "_pg/real_time");
  }
  // PostgreSQL checks the password at every logon; ours the first time only.
  for (const char* w : {"repeated", "first"}) {
    reporter.PrintRatio(std::string("server logon_") + w,
                        std::string("server_logon_") + w + "_ours/real_time",
                        "server_logon_pg/real_time");
  }
  reporter.PrintRatio("server 5_clients", "server_5_clients_ours/real_time/threads:5",
                      "server_5_clients_pg/real_time/threads:5");
  // The logon without the cost its stored hash has by design, against PostgreSQL's whole logon.
  reporter.PrintRatio("server logon_rest", "server_logon_rest_ours/real_time",
                      "server_logon_pg/real_time");
  if (reporter.Has("server_logon_hash_ours/real_time") &&
      reporter.Has("server_logon_rest_ours/real_time")) {
    std::printf("server logon: the password hash %.4g ms, the rest %.4g ms\n",
                reporter.Time("server_logon_hash_ours/real_time"),
                reporter.Time("server_logon_rest_ours/real_time"));
  }
  std::printf("peak memory %ld KiB\n", bench::PeakMemoryKiB());
  return 0;
}
