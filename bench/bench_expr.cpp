// Expressions parsed per second: our expression grammar against sqlite3_prepare_v2.
//
// Each case is one expression written in both dialects. Ours parses the text into a tree of
// pooled nodes (tokenizer and grammar) and frees it; the peer prepares "SELECT <expression>
// FROM t" on an in-memory database whose table t has the columns the expressions name (SQLite
// needs the FROM to accept them) and finalizes the statement. The pairs run in five rounds, ours
// and SQLite alternating; at the end the program prints the ratio ours / peer of the median time
// per case and their geometric mean. Every run must parse its expression at each iteration on
// both sides (a run that does not says CHECK FAILED, and the program exits with 1).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpParser.h"

namespace {

struct ExprCase {
  const char* name;
  const char* ours;
  const char* peer;
};

// The same text in both dialects: a list of 200 values.
std::string LongInList() {
  std::string text = "a IN (";
  for (int i = 0; i < 200; ++i) text += (i > 0 ? ", " : "") + std::to_string(i * 7);
  return text + ")";
}

const std::vector<ExprCase>& Cases() {
  static const std::string inList = LongInList();
  static const std::vector<ExprCase> cases = {
      {"compare", "a = 1", "a = 1"},
      {"precedence", "a = 1 OR b = 2 AND c = 3", "a = 1 OR b = 2 AND c = 3"},
      {"arithmetic", "(a + b * 2 - c / 4) * 1.5 > d - 10", "(a + b * 2 - c / 4) * 1.5 > d - 10"},
      {"strings", "UPPER(e) LIKE 'AB%' AND e || 'x' <> 'yx' AND LENGTH(e) BETWEEN 2 AND 9",
       "UPPER(e) LIKE 'AB%' AND e || 'x' <> 'yx' AND LENGTH(e) BETWEEN 2 AND 9"},
      {"functions",
       "SUBSTRING(e FROM 2 FOR 3) = 'bc' OR ROUND(d TO 2) > ABS(c) OR COALESCE(a, b, 0) = 1",
       "SUBSTR(e, 2, 3) = 'bc' OR ROUND(d, 2) > ABS(c) OR COALESCE(a, b, 0) = 1"},
      {"case_cast", "IF(a > 1 THEN CAST(b AS INTEGER) ELSE c) + EXTRACT(YEAR FROM f) > 2000",
       "CASE WHEN a > 1 THEN CAST(b AS INTEGER) ELSE c END + CAST(strftime('%Y', f) AS INTEGER) "
       "> 2000"},
      {"in_list", inList.c_str(), inList.c_str()},
  };
  return cases;
}

void Ours(benchmark::State& state, const ExprCase& c) {
  engine::TExpressionParser parser;
  std::int64_t nodes = 0;
  for (auto _ : state) {
    parser.SetExpression(c.ours);
    parser.NextToken();
    engine::TTokenPtr tree = parser.ParseExpression(engine::pfExtended);
    nodes += tree != nullptr;
    benchmark::DoNotOptimize(tree.get());
  }
  bench::CheckInRun(
      state, nodes == static_cast<std::int64_t>(state.iterations()),
      std::string("ParseExpression/") + c.name,
      "parsed " + std::to_string(nodes) + " of " + std::to_string(state.iterations()));
  state.SetItemsProcessed(state.iterations());
}

void Peer(benchmark::State& state, const ExprCase& c, sqlite3* db) {
  const std::string sql = std::string("SELECT ") + c.peer + " FROM t";
  std::int64_t prepared = 0;
  for (auto _ : state) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) ++prepared;
    sqlite3_finalize(statement);
  }
  bench::CheckInRun(
      state, prepared == static_cast<std::int64_t>(state.iterations()),
      std::string("sqlite3_prepare_v2/") + c.name,
      "prepared " + std::to_string(prepared) + " of " + std::to_string(state.iterations()));
  state.SetItemsProcessed(state.iterations());
}

// The ratio of each case and their geometric mean.
void PrintRatios(const bench::TimeReporter& reporter) {
  double logSum = 0;
  int count = 0;
  for (const ExprCase& c : Cases()) {
    const std::string ours = std::string("ParseExpression/") + c.name;
    const std::string peer = std::string("sqlite3_prepare_v2/") + c.name;
    if (!reporter.Has(ours) || !reporter.Has(peer)) continue;
    reporter.PrintRatio(std::string("expr ") + c.name, ours, peer);
    logSum += std::log(reporter.Time(ours) / reporter.Time(peer));
    ++count;
  }
  if (count > 0) {
    std::printf("ratio %-34s ours/peer = %.2f (geometric mean)\n", "expr all cases",
                std::exp(logSum / count));
  }
}

}  // namespace

int main(int argc, char** argv) {
  engine::CreateExpTokenStack();
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE t (a INTEGER, b REAL, c INTEGER, d REAL, e TEXT, f TEXT)", nullptr,
               nullptr, nullptr);
  // Five rounds, each case's pair in each: ours, then SQLite's, then the next case.
  bench::RegisterAlternating(5, [db] {
    for (const ExprCase& c : Cases()) {
      benchmark::RegisterBenchmark((std::string("ParseExpression/") + c.name).c_str(), Ours, c);
      benchmark::RegisterBenchmark((std::string("sqlite3_prepare_v2/") + c.name).c_str(), Peer, c,
                                   db);
    }
  });
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  sqlite3_close(db);
  PrintRatios(reporter);
  engine::FreeExpTokenStack();
  return bench::CheckStatus();
}
