// Readers beside writers: how much of their throughput reading clients keep while other clients
// write, on the real query service of the model's database (TLEDefService over the engine pool)
// served on loopback. The peer here is the same server with the readers alone.
//   alone     10 clients, each on its own connection, run one-row SELECTs by key
//   beside    the same 10 readers while 5 more clients each run one-row UPDATEs by key
// Each phase runs for the same time (3 s, or the seconds given as the first argument), in rounds
// (5, or the second argument) that run both phases once, alone first in odd rounds and beside
// first in even ones, so that a change of the machine's load falls on both alike. Printed: the
// medians over the rounds of each phase's reads per second and read latency (median, p99), the
// writes per second beside, and the ratio of the readers' median throughput beside the writers
// to alone (aim: at least 0.5), with the lowest and highest ratio of a round. Checks: every read
// returns its one row and every update touches one row (otherwise a line says CHECK FAILED, and
// the program exits with 1).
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
  std::atomic<long> wrongWrites{0}, wrongReads{0};
  std::vector<std::vector<double>> latencies(kReaders);
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      std::int32_t id = w * 1000;
      while (!stop) {
        const ClientResult r = writing[w]->Call(Statement(
            RequestKind::Execute, "update Centrales set Costo = Costo + 1 where idProyecto = :id",
            id++ % kRows));
        if (r.RowsAffected != 1) ++wrongWrites;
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
        if (r.Rows.size() != 1) ++wrongReads;
      }
    });
  }
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  const double elapsed = bench::Since(start) / 1000;
  if (wrongReads != 0 || wrongWrites != 0) {
    bench::CheckFailed(writers == 0 ? "readers alone" : "readers beside writers",
                       std::to_string(wrongReads) + " reads and " + std::to_string(wrongWrites) +
                           " writes did not touch their one row");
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

// The median of Rounds' values of one figure.
template <class F>
double MedianOf(const std::vector<Phase>& rounds, F figure) {
  std::vector<double> values;
  for (const Phase& p : rounds) values.push_back(figure(p));
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A phase's medians over its rounds.
Phase Medians(const std::vector<Phase>& rounds) {
  Phase m;
  m.ReadsPerSecond = MedianOf(rounds, [](const Phase& p) { return p.ReadsPerSecond; });
  m.WritesPerSecond = MedianOf(rounds, [](const Phase& p) { return p.WritesPerSecond; });
  m.MedianMs = MedianOf(rounds, [](const Phase& p) { return p.MedianMs; });
  m.P99Ms = MedianOf(rounds, [](const Phase& p) { return p.P99Ms; });
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  Served served;
  std::vector<Phase> alone, beside;
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      alone.push_back(RunPhase(served, 0, seconds));
      beside.push_back(RunPhase(served, kWriters, seconds));
    } else {
      beside.push_back(RunPhase(served, kWriters, seconds));
      alone.push_back(RunPhase(served, 0, seconds));
    }
    ratios.push_back(beside.back().ReadsPerSecond / alone.back().ReadsPerSecond);
  }
  const Phase a = Medians(alone);
  const Phase b = Medians(beside);
  std::printf("medians of %d rounds of %.1f s a phase\n", rounds, seconds);
  std::printf("%d readers alone:              %9.0f reads/s  median %.2f ms  p99 %.2f ms\n",
              kReaders, a.ReadsPerSecond, a.MedianMs, a.P99Ms);
  std::printf(
      "%d readers beside %d writers:   %9.0f reads/s  median %.2f ms  p99 %.2f ms  "
      "(%.0f writes/s)\n",
      kReaders, kWriters, b.ReadsPerSecond, b.MedianMs, b.P99Ms, b.WritesPerSecond);
  std::printf(
      "ratio readers beside writers / alone = %.2f (%.0f / %.0f reads/s; rounds %.2f to %.2f; "
      "aim >= 0.5)\n",
      b.ReadsPerSecond / a.ReadsPerSecond, b.ReadsPerSecond, a.ReadsPerSecond,
      *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()));
  return bench::CheckStatus();
}
