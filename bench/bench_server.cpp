// The server over the link against PostgreSQL 15 on the same loopback, doing the same work on
// the same data: the real query service of the model's database (TLEDefService over the engine)
// on one side, a PostgreSQL server reached through libpq on the other. Both sides run prepared
// statements: our server keeps each statement text it has prepared (its statement cache), and
// PostgreSQL's side prepares every statement once per connection (PQprepare) and runs it with
// PQexecPrepared or PQsendQueryPrepared, so neither parses nor plans a statement per call.
//   server_one_row_*      round trip of a one-row SELECT by key, with a bound parameter
//   server_10k_rows_*     round trip of a SELECT of 10,000 rows of five fields, every value read
//   server_resolve_10k_*  a DELETE of the table, then 10,000 inserts with bound parameters, in one
//                         transaction sent as one request (ours: a change log with a statement
//                         run first; PostgreSQL: a pipeline of the prepared delete and inserts,
//                         one round trip). Both commits are durable: our served session runs
//                         with ForceBufferFlush (the journal and the tables synced at the commit),
//                         PostgreSQL with its default synchronous_commit=on (its log synced at
//                         the commit); the line prints both settings as the servers report them
//   server_5_clients_*    one-row SELECTs from 5 clients at once, each on its own connection
//                         (items per second = requests per second served)
//   server_logon_repeated_ours  connect and log on again with the credentials of an earlier
//                         logon, as a client's pool logs each of its connections on (the server
//                         remembers the password's check: no Argon2id)
//   server_logon_first_ours  connect and log on to a server that has checked no logon yet (a new
//                         server each time, started and stopped outside the time): the password's
//                         Argon2id check at the interactive cost
//   server_logon_pg       connect and log on with a password (SCRAM-SHA-256 as the script sets it
//                         up); compared with server_logon_first_ours, the logon of ours that
//                         checks the password too (server_logon_repeated_ours, which does not,
//                         is printed alone)
//   server_logon_hash_ours  the password check alone: one Argon2id verify at the interactive cost
//                         (64 MiB, two passes), the price of the stored hash, paid by design
//   server_logon_rest_ours  connect and log on against a template whose hash is Argon2id at
//                         libsodium's least cost: everything a logon costs besides the hash
//                         (printed beside the hash's cost, with no peer: PostgreSQL's logon
//                         always includes its SCRAM exchange)
// The benchmarks are registered in rounds (5), each running every benchmark once, ours then
// PostgreSQL's, so the runs of a pair alternate; each time printed is the median of its rounds.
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
// Rounds of the benchmarks, each running every one once.
constexpr int kRounds = 5;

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
    // Every commit of the served database synced, as PostgreSQL syncs its log at each commit.
    session.SetForceBufferFlush(true);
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

// What a wrong row count says: the rows Got and those Expected.
std::string RowCount(long long got, long long expected) {
  return "wrong row count (" + std::to_string(got) + ", expected " + std::to_string(expected) + ")";
}

// One-row SELECTs by key on a connection of its own, the keys taken in turn from First on; Name
// is the benchmark's, for its check.
void OursSelectByKey(benchmark::State& state, const char* name, std::int32_t First) {
  auto c = SharedOurs().Connect();
  std::int32_t i = First;
  for (auto _ : state) {
    const ClientResult r = c->Call(Select(kOneRow, {{"id", WireValue::Integer(i++ % kRows)}}));
    const auto rows = static_cast<long long>(r.Rows.size());
    if (!bench::CheckInRun(state, rows == 1, name, RowCount(rows, 1))) return;
  }
  state.SetItemsProcessed(state.iterations());
}

void OursOneRow(benchmark::State& state) {
  OursSelectByKey(state, "server_one_row_ours", 0);
}

void Ours10k(benchmark::State& state) {
  auto c = SharedOurs().Connect();
  const Request request = Select(kAllRows);
  for (auto _ : state) {
    const auto rows = static_cast<long long>(c->Call(request).Rows.size());
    if (!bench::CheckInRun(state, rows == kRows, "server_10k_rows_ours", RowCount(rows, kRows)))
      return;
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
    if (!bench::CheckInRun(state, result.ResolveErrors.empty(), "server_resolve_10k_ours",
                           std::to_string(result.ResolveErrors.size()) + " rows refused"))
      return;
  }
  const long long stored = c->Call(count).Rows.at(0).at(0).Int;
  bench::CheckInRun(state, stored == kRows, "server_resolve_10k_ours", RowCount(stored, kRows));
  state.SetItemsProcessed(state.iterations() * kRows);
}

void OursFiveClients(benchmark::State& state) {
  OursSelectByKey(state, "server_5_clients_ours",
                  static_cast<std::int32_t>(state.thread_index()) * 1000);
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
    if (!bench::CheckInRun(state, platform::VerifyPassword(hash, "clave"), "server_logon_hash_ours",
                           "password refused"))
      return;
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
  // Prepares Sql as the statement Name of this connection.
  void Prepare(const char* name, const char* sql, int nParams) {
    PGresult* r = PQprepare(conn, name, sql, nParams, nullptr);
    const ExecStatusType s = PQresultStatus(r);
    PQclear(r);
    if (s != PGRES_COMMAND_OK) {
      std::fprintf(stderr, "PostgreSQL: %s", PQerrorMessage(conn));
      std::abort();
    }
  }
  // The value of a server setting (SHOW).
  std::string Setting(const char* name) {
    PGresult* r = PQexec(conn, (std::string("SHOW ") + name).c_str());
    std::string value = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "?";
    PQclear(r);
    return value;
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

// Runs the prepared statement Name with its parameters, results in binary; the rows it returned
// (-1 for a failure), every value of them reached (its length read), as our client has every
// value of a result decoded.
int PgRows(PGconn* conn, const char* name, int nParams, const char* const* values) {
  PGresult* r = PQexecPrepared(conn, name, nParams, values, nullptr, nullptr, 1);
  int rows = -1;
  if (PQresultStatus(r) == PGRES_TUPLES_OK) {
    rows = PQntuples(r);
    long long bytes = 0;
    for (int row = 0; row < rows; ++row) {
      for (int field = 0; field < PQnfields(r); ++field) bytes += PQgetlength(r, row, field);
    }
    benchmark::DoNotOptimize(bytes);
  }
  PQclear(r);
  return rows;
}

// One-row SELECTs by key on a connection of its own, the keys taken in turn from First on; Name
// is the benchmark's, for its check.
void PeerSelectByKey(benchmark::State& state, const char* name, int First) {
  PeerSetUp();
  PgConnection c;
  c.Prepare("one_row", "select * from Centrales where idProyecto = $1", 1);
  int i = First;
  for (auto _ : state) {
    const std::string id = std::to_string(i++ % kRows);
    const char* values[] = {id.c_str()};
    const int rows = PgRows(c.conn, "one_row", 1, values);
    if (!bench::CheckInRun(state, rows == 1, name, RowCount(rows, 1))) return;
  }
  state.SetItemsProcessed(state.iterations());
}

void PeerOneRow(benchmark::State& state) {
  PeerSelectByKey(state, "server_one_row_pg", 0);
}

void Peer10k(benchmark::State& state) {
  PeerSetUp();
  PgConnection c;
  c.Prepare("all_rows", "select * from Centrales", 0);
  for (auto _ : state) {
    const int rows = PgRows(c.conn, "all_rows", 0, nullptr);
    if (!bench::CheckInRun(state, rows == kRows, "server_10k_rows_pg", RowCount(rows, kRows)))
      return;
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void PeerResolve10k(benchmark::State& state) {
  PeerSetUp();
  PgConnection c;
  c.Prepare("vaciar", "DELETE FROM Carga", 0);
  c.Prepare("carga", "INSERT INTO Carga VALUES ($1, $2, $3, $4::numeric::money, $5)", 5);
  c.Prepare("cuenta", "select count(*) from Carga", 0);
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < kRows; ++i) {
    rows.push_back({std::to_string(i), Central(i), Name(i), std::to_string(1234.5678 + i / 10000.0),
                    "2024-06-01"});
  }
  for (auto _ : state) {
    PQenterPipelineMode(c.conn);
    PQsendQueryParams(c.conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsendQueryPrepared(c.conn, "vaciar", 0, nullptr, nullptr, nullptr, 0);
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
    if (!bench::CheckInRun(state, !failed && written == kRows + 3, "server_resolve_10k_pg",
                           "an insert failed (" + std::to_string(written) + " statements of " +
                               std::to_string(kRows + 3) + " done)"))
      return;
  }
  PGresult* count = PQexecPrepared(c.conn, "cuenta", 0, nullptr, nullptr, nullptr, 0);
  const int stored =
      PQresultStatus(count) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(count, 0, 0)) : -1;
  PQclear(count);
  bench::CheckInRun(state, stored == kRows, "server_resolve_10k_pg", RowCount(stored, kRows));
  state.SetItemsProcessed(state.iterations() * kRows);
}

void PeerFiveClients(benchmark::State& state) {
  PeerSelectByKey(state, "server_5_clients_pg", static_cast<int>(state.thread_index()) * 1000);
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
  // Registers Ours, then (with PostgreSQL) its peer.
  const auto pair = [peer](const char* ours, void (*o)(benchmark::State&), const char* pg,
                           void (*p)(benchmark::State&), benchmark::TimeUnit unit, int threads) {
    const auto add = [&](const char* name, void (*f)(benchmark::State&)) {
      auto* b = benchmark::RegisterBenchmark(name, f)->UseRealTime()->Unit(unit);
      if (threads > 1) b->Threads(threads);
    };
    add(ours, o);
    if (peer && pg != nullptr) add(pg, p);
  };
  bench::RegisterAlternating(kRounds, [&pair] {
    const auto ms = benchmark::kMillisecond;
    const auto us = benchmark::kMicrosecond;
    pair("server_one_row_ours", OursOneRow, "server_one_row_pg", PeerOneRow, us, 1);
    pair("server_10k_rows_ours", Ours10k, "server_10k_rows_pg", Peer10k, ms, 1);
    pair("server_resolve_10k_ours", OursResolve10k, "server_resolve_10k_pg", PeerResolve10k, ms, 1);
    pair("server_5_clients_ours", OursFiveClients, "server_5_clients_pg", PeerFiveClients, us, 5);
    pair("server_logon_repeated_ours", OursLogonRepeated, nullptr, nullptr, ms, 1);
    pair("server_logon_first_ours", OursLogonFirst, "server_logon_pg", PeerLogon, ms, 1);
    pair("server_logon_hash_ours", OursLogonHash, nullptr, nullptr, ms, 1);
    pair("server_logon_rest_ours", OursLogonRest, nullptr, nullptr, ms, 1);
  });
  if (!peer) {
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
  if (peer) {
    PgConnection c;
    std::printf(
        "server resolve_10k durability: ours ForceBufferFlush %s; PostgreSQL fsync=%s "
        "synchronous_commit=%s\n",
        SharedOurs().session.ForceBufferFlush() ? "on" : "off", c.Setting("fsync").c_str(),
        c.Setting("synchronous_commit").c_str());
  }
  // A first logon checks the password on both sides (ours Argon2id, PostgreSQL SCRAM).
  reporter.PrintRatio("server logon_first", "server_logon_first_ours/real_time",
                      "server_logon_pg/real_time");
  reporter.PrintRatio("server 5_clients", "server_5_clients_ours/real_time/threads:5",
                      "server_5_clients_pg/real_time/threads:5");
  // Ours alone: a repeated logon skips the password's check, which PostgreSQL makes every time,
  // so it has no peer; nor have the two parts of a first logon.
  for (const char* w : {"repeated", "hash", "rest"}) {
    const std::string name = std::string("server_logon_") + w + "_ours/real_time";
    if (reporter.Has(name))
      std::printf("server logon_%s (ours alone) %.4g ms\n", w, reporter.Time(name));
  }
  std::printf("peak memory %ld KiB\n", bench::PeakMemoryKiB());
  return bench::CheckStatus();
}
