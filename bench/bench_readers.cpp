// Readers beside writers: how much of their throughput reading clients keep while other clients
// write, on the real query service of the model's database (TLEDefService over the engine pool)
// served on loopback. The peer here is the same server with the readers alone.
//   alone     10 clients, each on its own connection, run one-row SELECTs by key
//   beside    the same 10 readers while 5 more clients each run one-row UPDATEs by key
// Each phase runs for the same time (3 s, or the seconds given as the first argument). Printed:
// each phase's reads per second and read latency (median, p99), the writes per second beside, and
// the ratio of the readers' throughput beside the writers to alone (aim: at least 0.5). Checks:
// every read returns its one row and every update touches one row.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ServedDatabase.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 10000;
constexpr int kReaders = 10;
constexpr int kWriters = 5;

// A database folder with Centrales (10,000 rows) served by DEF_QUERY on an ephemeral port, with
// as many engine sessions as readers.
struct Served : bench::ServedDatabase {
  Served() : ServedDatabase("bench-readers") {
    Run("CREATE TABLE Centrales (idProyecto INTEGER, Nombre VARCHAR(50), Costo MONEY, "
        "PRIMARY KEY (idProyecto))");
    engine::TQUENTOQuery insert;
    insert.SetSessionName("DefSession");
    insert.SetDatabaseName("Def");
    insert.SetSQL("INSERT INTO Centrales VALUES (:a, :b, :c)");
    database->StartTransaction();
    for (int i = 0; i < kRows; ++i) {
      insert.ParamByName("a").SetAsInteger(i);
      insert.ParamByName("b").SetAsString("Central número " + std::to_string(i));
      insert.ParamByName("c").SetAsCurrency(Currency{12345678LL + i});
      insert.ExecSQL();
    }
    database->Commit();
    Serve(kReaders);
  }
};

Request Statement(RequestKind kind, const std::string& sql, std::int32_t id) {
  Request r;
  r.Header.Service = "DEF_QUERY";
  r.Header.Kind = kind;
  r.Header.Statement = sql;
  r.Header.Params = {{"id", WireValue::Integer(id)}};
  return r;
}

struct Phase {
  double ReadsPerSecond = 0;
  double WritesPerSecond = 0;
  double MedianMs = 0;
  double P99Ms = 0;
};

// Runs the readers, and `writers` writing clients beside them, for `seconds`.
Phase RunPhase(const Served& served, int writers, double seconds) {
  std::vector<std::unique_ptr<ClientConnection>> readers, writing;
  for (int i = 0; i < kReaders; ++i) readers.push_back(served.Connect());
  for (int i = 0; i < writers; ++i) writing.push_back(served.Connect());
  std::atomic<bool> stop{false};
  std::atomic<long> writes{0};
  std::atomic<bool> failed{false};
  std::vector<std::vector<double>> latencies(kReaders);
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      std::int32_t id = w * 1000;
      while (!stop) {
        const ClientResult r = writing[w]->Call(Statement(
            RequestKind::Execute, "update Centrales set Costo = Costo + 1 where idProyecto = :id",
            id++ % kRows));
        if (r.RowsAffected != 1) failed = true;
        ++writes;
      }
    });
  }
  for (int i = 0; i < kReaders; ++i) {
    threads.emplace_back([&, i] {
      std::int32_t id = i * 997;
      while (!stop) {
        const auto start = Clock::now();
        const ClientResult r = readers[i]->Call(Statement(
            RequestKind::Rows, "select * from Centrales where idProyecto = :id", id++ % kRows));
        latencies[i].push_back(bench::Since(start));
        if (r.Rows.size() != 1) failed = true;
      }
    });
  }
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  const double elapsed = bench::Since(start) / 1000;
  if (failed) {
    std::fprintf(stderr, "a read or a write did not touch its one row\n");
    std::exit(1);
  }
  std::vector<double> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  Phase p;
  p.ReadsPerSecond = static_cast<double>(all.size()) / elapsed;
  p.WritesPerSecond = static_cast<double>(writes) / elapsed;
  if (!all.empty()) {
    p.MedianMs = all[all.size() / 2];
    p.P99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  Served served;
  const Phase alone = RunPhase(served, 0, seconds);
  const Phase beside = RunPhase(served, kWriters, seconds);
  std::printf("%d readers alone:              %9.0f reads/s  median %.2f ms  p99 %.2f ms\n",
              kReaders, alone.ReadsPerSecond, alone.MedianMs, alone.P99Ms);
  std::printf(
      "%d readers beside %d writers:   %9.0f reads/s  median %.2f ms  p99 %.2f ms  "
      "(%.0f writes/s)\n",
      kReaders, kWriters, beside.ReadsPerSecond, beside.MedianMs, beside.P99Ms,
      beside.WritesPerSecond);
  std::printf("ratio readers beside writers / alone = %.2f (%.0f / %.0f reads/s; aim >= 0.5)\n",
              beside.ReadsPerSecond / alone.ReadsPerSecond, beside.ReadsPerSecond,
              alone.ReadsPerSecond);
  return 0;
}
