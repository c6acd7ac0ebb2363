// SQL statements parsed per second: our parser (text to statement model) against
// sqlite3_prepare_v2.
//
// Each case is one statement written in both dialects. Ours prepares it on a prepared statement
// (tokenizer, statement grammar, expression trees, the model's items) and the next case frees
// it; the peer prepares it on an in-memory database that has the tables the statements name and
// finalizes it. SQLite also binds the names to its schema and compiles a program, so the ratio
// says how our parsing compares with the whole of its preparation. The pairs run in five rounds,
// ours and SQLite alternating; prints the ratio ours / peer of the median time per case and
// their geometric mean. Every run must parse its statement at each iteration on both sides (a
// run that does not says CHECK FAILED, and the program exits with 1).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/Engine.h"

namespace {

struct StatementCase {
  const char* name;
  const char* ours;
  const char* peer;
};

const std::vector<StatementCase>& Cases() {
  static const std::vector<StatementCase> cases = {
      {"select", "SELECT a, b FROM t WHERE a = 1", "SELECT a, b FROM t WHERE a = 1"},
      {"join",
       "SELECT t.a, SUM(u.c) AS total FROM t JOIN u ON u.a = t.a LEFT OUTER JOIN v ON v.b = t.b "
       "WHERE t.e LIKE 'x%' AND u.c > 10 GROUP BY t.a HAVING SUM(u.c) > 100 ORDER BY 2 DESC",
       "SELECT t.a, SUM(u.c) AS total FROM t JOIN u ON u.a = t.a LEFT OUTER JOIN v ON v.b = t.b "
       "WHERE t.e LIKE 'x%' AND u.c > 10 GROUP BY t.a HAVING SUM(u.c) > 100 ORDER BY 2 DESC"},
      {"subselect_union",
       "SELECT a FROM t WHERE b IN (SELECT b FROM u WHERE c = ?) UNION ALL SELECT a FROM v",
       "SELECT a FROM t WHERE b IN (SELECT b FROM u WHERE c = ?) UNION ALL SELECT a FROM v"},
      {"insert", "INSERT INTO t (a, b, e) VALUES (?, 2.5, 'text')",
       "INSERT INTO t (a, b, e) VALUES (?, 2.5, 'text')"},
      {"update", "UPDATE t SET b = b * 1.1, e = UPPER(e) WHERE a BETWEEN 10 AND 20",
       "UPDATE t SET b = b * 1.1, e = UPPER(e) WHERE a BETWEEN 10 AND 20"},
      {"create_table",
       "CREATE TABLE n (Id AUTOINC, Name CHAR(40) NOT NULL, Amount DECIMAL(10, 2), Born DATE, "
       "PRIMARY KEY (Id))",
       "CREATE TABLE n (Id INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(40) NOT NULL, Amount "
       "DECIMAL(10, 2), Born DATE)"},
  };
  return cases;
}

void Ours(benchmark::State& state, const StatementCase& c, engine::TDataDirectory* directory) {
  engine::TQueryStatement statement(*directory);
  std::int64_t prepared = 0;
  for (auto _ : state) {
    statement.Parse(c.ours);
    prepared += statement.StatementKind != engine::skNone;
    benchmark::DoNotOptimize(statement.MainQuery);
  }
  bench::CheckInRun(
      state, prepared == static_cast<std::int64_t>(state.iterations()),
      std::string("Prepare/") + c.name,
      "parsed " + std::to_string(prepared) + " of " + std::to_string(state.iterations()));
  state.SetItemsProcessed(state.iterations());
}

void Peer(benchmark::State& state, const StatementCase& c, sqlite3* db) {
  std::int64_t prepared = 0;
  for (auto _ : state) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, c.peer, -1, &statement, nullptr) == SQLITE_OK) ++prepared;
    sqlite3_finalize(statement);
  }
  bench::CheckInRun(
      state, prepared == static_cast<std::int64_t>(state.iterations()),
      std::string("sqlite3_prepare_v2/") + c.name,
      "prepared " + std::to_string(prepared) + " of " + std::to_string(state.iterations()));
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  // The process-wide pools the engine's programs set up (expression nodes, record bitmaps).
  engine::InitEngineLibrary();
  engine::TDataSession session(false);
  engine::TDataDirectory* directory = session.OpenDirectory("Bench", "/bench/db/");
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  for (const char* table : {"t", "u", "v"}) {
    const std::string sql = std::string("CREATE TABLE ") + table +
                            " (a INTEGER, b REAL, c INTEGER, d REAL, e TEXT, f TEXT)";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  // Five rounds, each case's pair in each: ours, then SQLite's, then the next case.
  bench::RegisterAlternating(5, [&] {
    for (const StatementCase& c : Cases()) {
      benchmark::RegisterBenchmark((std::string("Prepare/") + c.name).c_str(), Ours, c, directory);
      benchmark::RegisterBenchmark((std::string("sqlite3_prepare_v2/") + c.name).c_str(), Peer, c,
                                   db);
    }
  });
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  sqlite3_close(db);

  double logSum = 0;
  int count = 0;
  for (const StatementCase& c : Cases()) {
    const std::string ours = std::string("Prepare/") + c.name;
    const std::string peer = std::string("sqlite3_prepare_v2/") + c.name;
    if (!reporter.Has(ours) || !reporter.Has(peer)) continue;
    reporter.PrintRatio(c.name, ours, peer);
    logSum += std::log(reporter.Time(ours) / reporter.Time(peer));
    ++count;
  }
  if (count > 0) std::printf("ratio geometric mean ours/peer = %.2f\n", std::exp(logSum / count));
  std::printf("peak memory %ld KiB\n", bench::PeakMemoryKiB());
  engine::FreeExpTokenStack();
  return bench::CheckStatus();
}
