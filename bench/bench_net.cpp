// The link between the programs over loopback, against a query service that answers from memory
// (no engine behind it), so the numbers are the link's own cost:
//   net_one_row       round trip of a request answered with one row of five fields
//   net_10k_rows      round trip of a request answered with 10,000 such rows
//   net_resolve_10k   a resolve of 10,000 inserted rows of five fields, read whole by the service
//   net_5_clients     one-row requests from 5 clients at once, each on its own connection
//                     (items per second = requests per second served)
//   net_logon         connect and log on as the same user again and again: after the first,
//                     the server's logon cache answers the password check (the full Argon2id
//                     check is bench_server's server_logon_first_ours and server_logon_hash_ours)
//   net_query_open_10k    a client query opened on the 10,000-row result: the round trip plus
//                         typed fields and rows taken into its in-memory table
//   net_query_apply_10k   a client query's change log of 10,000 inserted rows written back,
//                         merged on the client when the server has taken it
// Absolute numbers, no peer: the link against PostgreSQL's, with a real engine behind it, is
// bench_server. Checks: every reply's row count is verified; a wrong count stops the benchmark.
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/LoopbackSupport.h"
#include "platform/net/AppServer.h"
#include "platform/net/ClientConnection.h"
#include "platform/net/ClientConnectionPool.h"
#include "platform/net/ClientQuery.h"
#include "platform/net/NetError.h"

namespace {

using namespace platform;

const std::vector<WireFieldDef> kFields = {
    {"idProyecto", 6, 0, 0, 0, true, false}, {"idCentral", 1, 0, 10, 0, true, false},
    {"Nombre", 1, 0, 50, 0, false, false},   {"Costo", 7, 21, 0, 0, false, false},
    {"Fecha", 2, 0, 0, 0, false, false},
};

WireRow SampleRow(std::int32_t i) {
  return {WireValue::Integer(i), WireValue::String("CEN" + std::to_string(i % 100000)),
          WireValue::String("Central de Bogotá número " + std::to_string(i)),
          WireValue::Currency(12345678LL + i), WireValue::Date(739000 + i % 365)};
}

class MemoryService : public QueryService {
 public:
  void Serve(ServerCall& call) override {
    if (call.Header().Kind == RequestKind::Resolve) {
      DatasetHeader header;
      Change change;
      std::int64_t n = 0;
      while (call.NextDataset(header)) {
        while (call.NextChange(change)) ++n;
      }
      call.SetRowsAffected(n);
      return;
    }
    const std::int32_t rows = static_cast<std::int32_t>(call.Header().Params.at(0).Val.Int);
    call.SendFields(kFields);
    for (std::int32_t i = 0; i < rows; ++i) call.SendRow(SampleRow(i));
  }
};

struct Fixture {
  Fixture() : server(ServerSettings{}, templates) {
    server.RegisterService("DEF_QUERY", "kbmMW_1.0",
                           [] { return std::make_unique<MemoryService>(); });
    server.Start();
    client.Port = server.Port();
  }
  bench::FixedTemplate templates;
  AppServer server;
  ClientSettings client;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

std::unique_ptr<ClientConnection> Connect() {
  auto c = std::make_unique<ClientConnection>(Shared().client);
  c->Logon("Supervisor", "clave");
  return c;
}

Request Rows(std::int64_t n) {
  Request r;
  r.Header.Service = "DEF_QUERY";
  r.Header.Session = "DEFSESSION";
  r.Header.Statement = "@Centrales";
  r.Header.Params = {{"n", WireValue::LargeInt(n)}};
  return r;
}

// What a wrong row count says: the rows Got and those Expected.
std::string RowCount(std::int64_t got, std::int64_t expected) {
  return "wrong row count (" + std::to_string(got) + ", expected " + std::to_string(expected) + ")";
}

void RoundTrip(benchmark::State& state, const char* name, std::int64_t rows) {
  auto connection = Connect();
  const Request request = Rows(rows);
  for (auto _ : state) {
    const ClientResult r = connection->Call(request);
    const auto got = static_cast<std::int64_t>(r.Rows.size());
    if (!bench::CheckInRun(state, got == rows, name, RowCount(got, rows))) return;
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void OneRow(benchmark::State& state) {
  RoundTrip(state, "net_one_row", 1);
}
void TenThousandRows(benchmark::State& state) {
  RoundTrip(state, "net_10k_rows", 10000);
}

void Resolve10k(benchmark::State& state) {
  auto connection = Connect();
  Request r;
  r.Header.Service = "DEF_QUERY";
  r.Header.Kind = RequestKind::Resolve;
  ResolveDataset set;
  set.Header = {"select * from Centrales", "Centrales", "idProyecto;idCentral", kFields};
  for (std::int32_t i = 0; i < 10000; ++i)
    set.Changes.push_back({WireChangeKind::Insert, {}, SampleRow(i)});
  r.Datasets.push_back(std::move(set));
  for (auto _ : state) {
    const auto changed = connection->Call(r).RowsAffected;
    if (!bench::CheckInRun(state, changed == 10000, "net_resolve_10k",
                           "wrong change count (" + std::to_string(changed) + ", expected 10000)"))
      return;
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

void FiveClients(benchmark::State& state) {
  auto connection = Connect();
  const Request request = Rows(1);
  for (auto _ : state) {
    const auto got = static_cast<std::int64_t>(connection->Call(request).Rows.size());
    if (!bench::CheckInRun(state, got == 1, "net_5_clients", RowCount(got, 1))) return;
  }
  state.SetItemsProcessed(state.iterations());
}

void Logon(benchmark::State& state) {
  for (auto _ : state) Connect();
}

// A query on the service through a pool logged on as the benchmarks' user; `rows` asked for.
struct QueryOnPool {
  explicit QueryOnPool(std::int64_t rows) : pool(Shared().client) {
    pool.Logon("Supervisor", "clave");
    query.SetConnectionPool(&pool);
    query.SetQueryService("DEF_QUERY");
    query.SetSessionName("DEFSESSION");
    query.SetSQL("@Centrales");
    query.GetParams().Add("n", FieldType::Largeint).SetAsLargeInt(rows);
  }
  ClientConnectionPool pool;
  ClientQuery query;
};

void QueryOpen10k(benchmark::State& state) {
  QueryOnPool q(10000);
  for (auto _ : state) {
    q.query.Open();
    const int count = q.query.RecordCount();
    q.query.Close();
    if (!bench::CheckInRun(state, count == 10000, "net_query_open_10k", RowCount(count, 10000)))
      return;
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

void QueryApply10k(benchmark::State& state) {
  QueryOnPool q(0);
  q.query.SetTableName("Centrales");
  q.query.SetKeyFields("idProyecto;idCentral");
  q.query.Open();
  std::vector<std::vector<Value>> rows;
  for (std::int32_t i = 0; i < 10000; ++i) {
    rows.push_back({Value(i), Value("CEN" + std::to_string(i)),
                    Value("Central de Bogotá número " + std::to_string(i)),
                    Value(Currency{12345678LL + i}), Value(DateTime::FromDay(739000 + i % 365))});
  }
  for (auto _ : state) {
    state.PauseTiming();
    q.query.EmptyTable();
    for (const auto& row : rows) q.query.AppendRecord(row);
    state.ResumeTiming();
    q.query.ApplyUpdates();
    const int changes = q.query.ChangeCount(), count = q.query.RecordCount();
    if (!bench::CheckInRun(state, changes == 0 && count == 10000, "net_query_apply_10k",
                           "change log not written back (" + std::to_string(changes) +
                               " changes left, " + std::to_string(count) + " rows)"))
      return;
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("net_one_row", OneRow)->UseRealTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("net_10k_rows", TenThousandRows)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("net_resolve_10k", Resolve10k)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("net_5_clients", FiveClients)
      ->Threads(5)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("net_logon", Logon)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("net_query_open_10k", QueryOpen10k)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("net_query_apply_10k", QueryApply10k)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("peak memory %ld KiB\n", bench::PeakMemoryKiB());
  return bench::CheckStatus();
}
