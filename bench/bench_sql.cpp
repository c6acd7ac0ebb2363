// SQL statements executed by our engine against SQLite on the same machine, in one run, on the
// same data: GROUP BY into 100 and 100 000 groups, ORDER BY, DISTINCT and a UNION of two
// 100 000-row SELECTs; a join of 10 000 x 20 rows with and without NOJOINOPTIMIZE, a WHERE on an
// indexed column selecting 0.1%, 10% and 90% of 100 000 rows, INSERT ... SELECT of 100 000 rows,
// and an UPDATE of 25 000 rows inside and outside a transaction. Both databases live in one scratch
// folder on disk (SQLite in WAL mode with synchronous NORMAL; ours commits without a flush). A
// SELECT is read whole on both sides: every row stepped to and its first column (an integer in
// every case) read and added up; every run of a case checks its row count and that sum on both
// sides (a difference says CHECK FAILED, and the program exits with 1). Each
// case runs three times on each side, ours and SQLite alternating; the program prints the ratio
// ours / peer of the median times and the peak memory. The WHERE lines depend on
// the plan (SQLite walks its index on c unless told NOT INDEXED), so each is printed against
// SQLite's index walk, its table scan and the faster of the two.
// Lookups in a pair table keyed by two fields (origin and destination, 300 x 300 rows, primary key
// (o, d) on both sides; SQLite's rowid table with its index of the key, as ours has its index and
// its data file): one prepared statement executed once per key with its parameters, every row
// read, no transaction on either side:
//   pair_key_lookup_10k    10,000 "o = ? AND d = ?" (the whole key)
//   pair_prefix_range_1k   1,000 "o = ? AND d BETWEEN ? AND ?" (21 rows each)
// Then the peak memory of a GROUP BY over 1 000 000 rows into 100 000 and into 1 000 000 groups,
// each side run in a child process of its own on its own connection and read whole as above:
// the engine's figure is set by the session's buffer settings, not by the number of groups.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/StepRuns.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/FileList.h"
#include "engine/expr/ExpToken.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/Engine.h"

namespace {

using engine::TDataCursor;
using engine::TQueryStatement;

constexpr int kRows = 100000;
constexpr int kBigRows = 10000;
constexpr int kSmallRows = 20;
constexpr int kUpdated = 25000;
constexpr int kPairSide = 300;

struct Databases {
  std::string Folder;
  std::unique_ptr<engine::TDataSession> Session;
  engine::TDataDirectory* Directory = nullptr;
  sqlite3* Peer = nullptr;
};

Databases* gDb = nullptr;

void PeerExec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(gDb->Peer, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql.c_str(), error ? error : "");
    std::exit(1);
  }
}

// What a statement gave: the rows a SELECT returned (each read) and the sum of their first
// column, or the rows another statement changed (and a sum of 0).
struct Outcome {
  std::int64_t Rows = 0;
  std::int64_t Sum = 0;
};

// Reads every row of a result cursor, adding up its first column, an integer.
Outcome ReadAll(TDataCursor& result) {
  const std::uint8_t type = result.FieldDescs().at(0).FieldType;
  std::vector<std::uint8_t> record(result.GetRecordSize());
  Outcome outcome;
  while (result.GetNextRecord(record.data()) == 0) {
    bool isNull = false;
    std::uint8_t value[8] = {};
    result.GetField(1, record.data(), isNull, value);
    std::int64_t v = 0;
    if (!isNull && !engine::LoadStoredInteger(type, value, v)) {
      std::fprintf(stderr, "the first column is not an integer (type %d)\n", type);
      std::exit(1);
    }
    ++outcome.Rows;
    outcome.Sum += v;
  }
  return outcome;
}

// Runs Sql on our engine in Directory: a SELECT read whole, or the rows changed.
Outcome OursIn(engine::TDataDirectory& directory, const std::string& sql) {
  TQueryStatement statement(directory);
  statement.Prepare(sql);
  TDataCursor* result = statement.Execute(0, nullptr, nullptr, false);
  if (statement.StatementKind == engine::skSelect && result != nullptr) return ReadAll(*result);
  return {statement.RowsAffected, 0};
}

Outcome Ours(const std::string& sql) {
  return OursIn(*gDb->Directory, sql);
}

// Steps Sql on SQLite: a SELECT read whole (its first column added up), or the rows changed.
Outcome PeerOn(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  Outcome outcome;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    ++outcome.Rows;
    outcome.Sum += sqlite3_column_int64(stmt, 0);
  }
  const bool returnsRows = sqlite3_column_count(stmt) > 0;
  sqlite3_finalize(stmt);
  if (!returnsRows) outcome = {sqlite3_changes(db), 0};
  return outcome;
}

Outcome Peer(const std::string& sql) {
  return PeerOn(gDb->Peer, sql);
}

// KeyFields: the primary key's leading columns.
void CreateOurTable(const std::string& name, const std::vector<std::string>& columns,
                    const std::vector<std::uint16_t>& index, std::uint16_t keyFields = 1) {
  engine::TTableDefinition def;
  std::uint16_t number = 0;
  for (const std::string& column : columns) {
    engine::TFieldDesc desc = engine::MakeEmptyFieldDesc();
    desc.FieldNo = ++number;
    engine::SetShortString(desc.FieldName, column);
    desc.FieldType = column == "name" ? engine::fldString : engine::fldInteger;
    desc.Size = column == "name" ? 20 : 0;
    def.Fields.push_back(desc);
  }
  for (std::uint16_t f = 0; f < keyFields; ++f) def.Indexes[0].FieldNumbers[f] = f + 1;
  def.Indexes[0].Unique = 1;
  if (!index.empty()) {
    def.IndexCount = 1;
    engine::SetShortString(def.Indexes[1].Name, "By" + columns[index[0] - 1]);
    def.Indexes[1].FieldNumbers[0] = index[0];
  }
  TDataCursor creator(*gDb->Directory);
  creator.SetTableName(name);
  creator.SetExclusive(true);
  creator.CreateTable(def, true);
}

// Fills a table of integer columns on both sides: Value(row, column) for rows 1..Count.
template <typename F>
void Fill(const std::string& name, int columns, int count, F value) {
  std::string marks;
  for (int c = 0; c < columns; ++c) marks += c == 0 ? "?" : ", ?";
  gDb->Directory->StartTransaction();
  TQueryStatement insert(*gDb->Directory);
  insert.Prepare("INSERT INTO " + name + " VALUES (" + marks + ")");
  PeerExec("BEGIN");
  sqlite3_stmt* peer = nullptr;
  sqlite3_prepare_v2(gDb->Peer, ("INSERT INTO " + name + " VALUES (" + marks + ")").c_str(), -1,
                     &peer, nullptr);
  std::vector<engine::TFieldDesc> descs(static_cast<std::size_t>(columns));
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(columns) * 32, 0);
  for (int c = 0; c < columns; ++c) {
    descs[c] = engine::MakeEmptyFieldDesc();
    descs[c].FieldNo = static_cast<std::uint16_t>(c + 1);
    descs[c].FieldType = engine::fldInteger;
    descs[c].Offset = static_cast<std::uint16_t>(c * 32);
  }
  for (int row = 1; row <= count; ++row) {
    for (int c = 0; c < columns; ++c) {
      const std::int32_t v = value(row, c);
      buffer[c * 32] = 1;
      std::memcpy(&buffer[c * 32 + 1], &v, 4);
      sqlite3_bind_int(peer, c + 1, v);
    }
    insert.Execute(static_cast<std::uint16_t>(columns), descs.data(), buffer.data(), false);
    sqlite3_step(peer);
    sqlite3_reset(peer);
  }
  sqlite3_finalize(peer);
  PeerExec("COMMIT");
  gDb->Directory->Commit(true, false);
}

void Setup() {
  gDb->Folder = bench::MakeRunFolder("bench_sql");
  std::filesystem::create_directory(gDb->Folder + "private");
  gDb->Session = std::make_unique<engine::TDataSession>(false);
  gDb->Session->SetPrivateDir(gDb->Folder + "private");
  gDb->Directory = gDb->Session->OpenDirectory("Bench", gDb->Folder);
  sqlite3_open((gDb->Folder + "peer.db").c_str(), &gDb->Peer);
  PeerExec("PRAGMA journal_mode=WAL");
  PeerExec("PRAGMA synchronous=NORMAL");

  CreateOurTable("t", {"id", "c", "v"}, {2});
  PeerExec("CREATE TABLE t (id INTEGER PRIMARY KEY, c INTEGER, v INTEGER)");
  PeerExec("CREATE INDEX Byc ON t (c)");
  Fill("t", 3, kRows, [](int row, int c) {
    return c == 0 ? row : c == 1 ? static_cast<int>((row * 7919L) % 1000) : row;
  });
  CreateOurTable("t2", {"id", "c", "v"}, {});
  PeerExec("CREATE TABLE t2 (id INTEGER PRIMARY KEY, c INTEGER, v INTEGER)");

  CreateOurTable("big", {"id", "k", "v"}, {2});
  PeerExec("CREATE TABLE big (id INTEGER PRIMARY KEY, k INTEGER, v INTEGER)");
  PeerExec("CREATE INDEX Byk ON big (k)");
  Fill("big", 3, kBigRows, [](int row, int c) {
    return c == 0 ? row : c == 1 ? row % kSmallRows : row;
  });
  CreateOurTable("g", {"id", "a", "b", "v"}, {});
  PeerExec("CREATE TABLE g (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER, v INTEGER)");
  Fill("g", 4, kRows, [](int row, int c) {
    return c == 0   ? row
           : c == 1 ? row % 100
           : c == 2 ? static_cast<int>((row * 7919L) % kRows)
                    : row;
  });
  CreateOurTable("small", {"k", "w"}, {});
  PeerExec("CREATE TABLE small (k INTEGER PRIMARY KEY, w INTEGER)");
  Fill("small", 2, kSmallRows, [](int row, int c) { return c == 0 ? row - 1 : row * 10; });

  CreateOurTable("pairs", {"o", "d", "v"}, {}, 2);
  PeerExec("CREATE TABLE pairs (o INTEGER, d INTEGER, v INTEGER, PRIMARY KEY (o, d))");
  Fill("pairs", 3, kPairSide * kPairSide, [](int row, int c) {
    return c == 0 ? (row - 1) / kPairSide : c == 1 ? (row - 1) % kPairSide : row;
  });
}

// A case: the same work on both sides with the row count each must give.
struct Case {
  std::string Name;
  std::string OursSql;
  std::string PeerSql;
  std::int64_t Expected;
  // Work done before each iteration, not timed.
  std::string OursBefore;
  std::string PeerBefore;
  // The statement on SQLite's other plan, when the line depends on the plan (its index walk by
  // default; NOT INDEXED: a table scan): ours is compared with both.
  std::string PeerOtherPlan;
};

std::vector<Case> Cases() {
  return {
      {"join_10k_x_20", "SELECT b.id, s.w FROM big b INNER JOIN small s ON b.k = s.k",
       "SELECT b.id, s.w FROM big b INNER JOIN small s ON b.k = s.k", kBigRows, "", "", ""},
      {"join_10k_x_20_nojoinoptimize",
       "SELECT b.id, s.w FROM big b INNER JOIN small s ON b.k = s.k NOJOINOPTIMIZE",
       "SELECT b.id, s.w FROM big b CROSS JOIN small s WHERE b.k = s.k", kBigRows, "", "", ""},
      {"group_by_100_groups", "SELECT a, SUM(v), COUNT(*) FROM g GROUP BY a",
       "SELECT a, SUM(v), COUNT(*) FROM g GROUP BY a", 100, "", "", ""},
      {"group_by_100k_groups", "SELECT b, SUM(v), COUNT(*) FROM g GROUP BY b",
       "SELECT b, SUM(v), COUNT(*) FROM g GROUP BY b", kRows, "", "", ""},
      {"order_by_100k", "SELECT id, b FROM g ORDER BY b", "SELECT id, b FROM g ORDER BY b", kRows,
       "", "", ""},
      {"distinct_100k_into_100", "SELECT DISTINCT a FROM g", "SELECT DISTINCT a FROM g", 100, "",
       "", ""},
      {"union_2x100k", "SELECT id, a FROM g UNION SELECT id, a FROM g",
       "SELECT id, a FROM g UNION SELECT id, a FROM g", kRows, "", "", ""},
      {"where_index_0.1pct", "SELECT id FROM t WHERE c < 1", "SELECT id FROM t WHERE c < 1",
       kRows / 1000, "", "", "SELECT id FROM t NOT INDEXED WHERE c < 1"},
      {"where_index_10pct", "SELECT id FROM t WHERE c < 100", "SELECT id FROM t WHERE c < 100",
       kRows / 10, "", "", "SELECT id FROM t NOT INDEXED WHERE c < 100"},
      {"where_index_90pct", "SELECT id FROM t WHERE c < 900", "SELECT id FROM t WHERE c < 900",
       kRows / 10 * 9, "", "", "SELECT id FROM t NOT INDEXED WHERE c < 900"},
      {"insert_select_100k", "INSERT INTO t2 SELECT id, c, v FROM t",
       "INSERT INTO t2 SELECT id, c, v FROM t", kRows, "DELETE FROM t2", "DELETE FROM t2", ""},
      {"update_25k_outside_txn", "UPDATE t SET v = v + 1 WHERE id <= 25000",
       "UPDATE t SET v = v + 1 WHERE id <= 25000", kUpdated, "", "", ""},
      {"update_25k_inside_txn",
       "START TRANSACTION; UPDATE t SET v = v + 1 WHERE id <= 25000; COMMIT",
       "BEGIN; UPDATE t SET v = v + 1 WHERE id <= 25000; COMMIT", kUpdated, "", "", ""},
  };
}

// The first-column sum of every run of each benchmark, by its name, for the checks at the end
// (CheckSums).
std::map<std::string, std::vector<std::int64_t>> gSums;

// A run's checks: the rows it gave against those expected (the run ends with the library's error
// otherwise) and its sum, kept for CheckSums.
void CheckRun(benchmark::State& state, const std::string& name, std::int64_t rows,
              std::int64_t expected, std::int64_t sum) {
  gSums[name].push_back(sum);
  state.counters["sum"] = static_cast<double>(sum);
  bench::CheckInRun(state, rows == expected, name,
                    "rows " + std::to_string(rows) + ", expected " + std::to_string(expected));
}

// The sums of every run of the benchmarks of Line, ours first: each one's runs alike, and every
// other's as ours'. A benchmark that did not run is left out.
void CheckSums(const std::string& line, const std::vector<std::string>& names) {
  const std::vector<std::int64_t>& ours = gSums[names.front()];
  for (const std::string& name : names) {
    const std::vector<std::int64_t>& sums = gSums[name];
    if (sums.empty()) continue;
    bench::CheckRuns(name + " sum", sums);
    if (name != names.front() && !ours.empty())
      bench::CheckSame(line + " sum (" + name + ")", ours.front(), sums.front());
  }
}

void RunOurs(benchmark::State& state, const Case& c) {
  Outcome outcome;
  for (auto _ : state) {
    if (!c.OursBefore.empty()) {
      state.PauseTiming();
      Ours(c.OursBefore);
      state.ResumeTiming();
    }
    outcome = Ours(c.OursSql);
  }
  CheckRun(state, "ours/" + c.Name, outcome.Rows, c.Expected, outcome.Sum);
}

// SQLite's side of a case, its benchmark named Name.
void RunPeer(benchmark::State& state, const Case& c, const std::string& name) {
  Outcome outcome;
  for (auto _ : state) {
    if (!c.PeerBefore.empty()) {
      state.PauseTiming();
      PeerExec(c.PeerBefore);
      state.ResumeTiming();
    }
    if (c.PeerSql.rfind("BEGIN", 0) == 0) {
      PeerExec("BEGIN");
      outcome = Peer("UPDATE t SET v = v + 1 WHERE id <= 25000");
      PeerExec("COMMIT");
    } else {
      outcome = Peer(c.PeerSql);
    }
  }
  CheckRun(state, name, outcome.Rows, c.Expected, outcome.Sum);
}

// A prepared statement executed once per key of a pair table, every row read.
struct PairCase {
  std::string Name;
  std::string Sql;
  int Params;
  int Keys;
};

std::vector<PairCase> PairCases() {
  return {
      {"pair_key_lookup_10k", "SELECT v FROM pairs WHERE o = ? AND d = ?", 2, 10000},
      {"pair_prefix_range_1k", "SELECT v FROM pairs WHERE o = ? AND d BETWEEN ? AND ?", 3, 1000}};
}

// The rows a pair case reads: one a key, or 21 for an origin and its destinations.
std::int64_t PairRows(const PairCase& c) {
  return c.Params == 2 ? c.Keys : c.Keys * 21;
}

// The parameters of each execution: a pair of the table, or an origin and 21 destinations.
std::vector<std::array<std::int32_t, 3>> PairKeys(const PairCase& c) {
  std::vector<std::array<std::int32_t, 3>> keys(static_cast<std::size_t>(c.Keys));
  std::uint64_t state = 12345;
  const auto next = [&state](int bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::int32_t>((state >> 33) % static_cast<std::uint64_t>(bound));
  };
  for (auto& key : keys) {
    key[0] = next(kPairSide);
    key[1] = next(c.Params == 2 ? kPairSide : kPairSide - 20);
    key[2] = key[1] + 20;
  }
  return keys;
}

void RunOursPairs(benchmark::State& state, const PairCase& c) {
  const auto keys = PairKeys(c);
  std::vector<engine::TFieldDesc> descs(static_cast<std::size_t>(c.Params));
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.Params) * 8, 0);
  for (int i = 0; i < c.Params; ++i) {
    descs[i] = engine::MakeEmptyFieldDesc();
    descs[i].FieldNo = static_cast<std::uint16_t>(i + 1);
    descs[i].FieldType = engine::fldInteger;
    descs[i].Offset = static_cast<std::uint16_t>(i * 8);
  }
  std::int64_t found = 0;
  std::int64_t sum = 0;
  std::vector<std::uint8_t> record;
  for (auto _ : state) {
    found = 0;
    sum = 0;
    TQueryStatement statement(*gDb->Directory);
    statement.Prepare(c.Sql);
    for (const auto& key : keys) {
      for (int i = 0; i < c.Params; ++i) {
        buffer[i * 8] = 1;
        std::memcpy(&buffer[i * 8 + 1], &key[i], 4);
      }
      TDataCursor* result = statement.Execute(static_cast<std::uint16_t>(c.Params), descs.data(),
                                              buffer.data(), false);
      record.resize(result->GetRecordSize());
      while (result->GetNextRecord(record.data()) == 0) {
        bool isNull = false;
        std::int32_t v = 0;
        std::uint8_t value[8] = {};
        result->GetField(1, record.data(), isNull, value);
        std::memcpy(&v, value, sizeof v);
        ++found;
        sum += v;
      }
    }
  }
  state.counters["found"] = static_cast<double>(found);
  CheckRun(state, "ours/" + c.Name, found, PairRows(c), sum);
}

void RunPeerPairs(benchmark::State& state, const PairCase& c) {
  const auto keys = PairKeys(c);
  std::int64_t found = 0;
  std::int64_t sum = 0;
  for (auto _ : state) {
    found = 0;
    sum = 0;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(gDb->Peer, c.Sql.c_str(), -1, &stmt, nullptr);
    for (const auto& key : keys) {
      for (int i = 0; i < c.Params; ++i) sqlite3_bind_int(stmt, i + 1, key[i]);
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++found;
        sum += sqlite3_column_int(stmt, 0);
      }
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
  }
  state.counters["found"] = static_cast<double>(found);
  CheckRun(state, "sqlite/" + c.Name, found, PairRows(c), sum);
}

constexpr int kMemoryRows = 1000000;

// The peak memory of a step starts again from the current one.
void ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// One GROUP BY on each side, each in a child process with a session or connection of its own;
// the rows it returned, its time and the growth of the peak resident memory while it ran.
void MeasureGroupingMemory() {
  CreateOurTable("m", {"id", "k", "u", "v"}, {});
  PeerExec("CREATE TABLE m (id INTEGER PRIMARY KEY, k INTEGER, u INTEGER, v INTEGER)");
  Fill("m", 4, kMemoryRows, [](int row, int c) {
    return c == 0   ? row
           : c == 1 ? static_cast<int>((row * 7919L) % 100000)
           : c == 2 ? static_cast<int>((row * 7919L) % kMemoryRows)
                    : row % 1000;
  });
  struct Grouping {
    std::string Name;
    std::string Sql;
    std::int64_t Groups;
  };
  const std::vector<Grouping> groupings = {
      {"group_by_1M_rows_100k_groups", "SELECT k, SUM(v), COUNT(*) FROM m GROUP BY k", 100000},
      {"group_by_1M_rows_1M_groups", "SELECT u, SUM(v), COUNT(*) FROM m GROUP BY u", kMemoryRows},
  };
  for (const Grouping& grouping : groupings) {
    const bench::StepResult ours = bench::InChild("bench_sql-memory", [&](const std::string&) {
      bench::StepResult result;
      engine::TDataSession session(false);
      session.SetPrivateDir(gDb->Folder + "private");
      engine::TDataDirectory* directory = session.OpenDirectory("Memory", gDb->Folder);
      ResetPeakMemory();
      const long long before = bench::StatusKb("VmRSS:");
      const auto start = bench::Clock::now();
      const Outcome outcome = OursIn(*directory, grouping.Sql);
      result.ms["query"] = bench::Since(start);
      result.rssKb = bench::StatusKb("VmHWM:") - before;
      result.checks["rows"] = std::to_string(outcome.Rows);
      result.checks["sum"] = std::to_string(outcome.Sum);
      return result;
    });
    const bench::StepResult peer = bench::InChild("bench_sql-memory", [&](const std::string&) {
      bench::StepResult result;
      sqlite3* db = nullptr;
      sqlite3_open((gDb->Folder + "peer.db").c_str(), &db);
      ResetPeakMemory();
      const long long before = bench::StatusKb("VmRSS:");
      const auto start = bench::Clock::now();
      const Outcome outcome = PeerOn(db, grouping.Sql);
      result.ms["query"] = bench::Since(start);
      result.rssKb = bench::StatusKb("VmHWM:") - before;
      result.checks["rows"] = std::to_string(outcome.Rows);
      result.checks["sum"] = std::to_string(outcome.Sum);
      sqlite3_close(db);
      return result;
    });
    const std::string expected = std::to_string(grouping.Groups);
    const std::string line = "memory " + grouping.Name;
    bool ok = true;
    for (const auto* side : {&ours, &peer}) {
      const std::string& rows = side->checks.at("rows");
      if (rows == expected) continue;
      bench::CheckFailed(line + (side == &ours ? " (ours)" : " (sqlite)"),
                         "rows " + rows + ", expected " + expected);
      ok = false;
    }
    ok = bench::CheckSame(line + " sum", ours.checks.at("sum"), peer.checks.at("sum")) && ok;
    std::printf("memory %-30s ours %6lld KiB  sqlite %6lld KiB  (%.0f / %.0f ms)%s\n",
                grouping.Name.c_str(), ours.rssKb, peer.rssKb, ours.ms.at("query"),
                peer.ms.at("query"), ok ? "" : "  CHECK FAILED");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The process-wide pools the engine's programs set up (expression nodes, record bitmaps).
  engine::InitEngineLibrary();
  Databases databases;
  gDb = &databases;
  Setup();
  // Three rounds, each case's pair in each: ours, then SQLite's (and SQLite's other plan).
  bench::RegisterAlternating(3, [] {
    for (const Case& c : Cases()) {
      benchmark::RegisterBenchmark(("ours/" + c.Name).c_str(), RunOurs, c)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("sqlite/" + c.Name).c_str(), RunPeer, c, "sqlite/" + c.Name)
          ->Unit(benchmark::kMillisecond);
      if (c.PeerOtherPlan.empty()) continue;
      Case other = c;
      other.PeerSql = c.PeerOtherPlan;
      benchmark::RegisterBenchmark(("sqlite_scan/" + c.Name).c_str(), RunPeer, other,
                                   "sqlite_scan/" + c.Name)
          ->Unit(benchmark::kMillisecond);
    }
    for (const PairCase& c : PairCases()) {
      benchmark::RegisterBenchmark(("ours/" + c.Name).c_str(), RunOursPairs, c)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("sqlite/" + c.Name).c_str(), RunPeerPairs, c)
          ->Unit(benchmark::kMillisecond);
    }
  });
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const Case& c : Cases()) {
    const std::string ours = "ours/" + c.Name;
    const std::string peer = "sqlite/" + c.Name;
    const std::string scan = "sqlite_scan/" + c.Name;
    CheckSums(c.Name, c.PeerOtherPlan.empty() ? std::vector<std::string>{ours, peer}
                                              : std::vector<std::string>{ours, peer, scan});
    if (!reporter.Has(ours) || !reporter.Has(peer)) continue;
    if (c.PeerOtherPlan.empty()) {
      reporter.PrintRatio(c.Name, ours, peer);
    } else {
      // Against SQLite's index walk, against its table scan, and against the faster of the two.
      reporter.PrintRatio(c.Name + " (sqlite index)", ours, peer);
      reporter.PrintRatio(c.Name + " (sqlite scan)", ours, scan);
      if (reporter.Has(scan)) {
        reporter.PrintRatio(c.Name + " (sqlite best)", ours,
                            reporter.Time(scan) < reporter.Time(peer) ? scan : peer);
      }
    }
  }
  for (const PairCase& c : PairCases()) {
    const std::string ours = "ours/" + c.Name;
    const std::string peer = "sqlite/" + c.Name;
    CheckSums(c.Name, {ours, peer});
    if (!reporter.Has(ours) || !reporter.Has(peer)) continue;
    reporter.PrintRatio(c.Name, ours, peer);
  }
  std::printf("peak memory %ld KiB\n", bench::PeakMemoryKiB());
  MeasureGroupingMemory();
  sqlite3_close(databases.Peer);
  databases.Session.reset();
  engine::FreeFileList();
  std::filesystem::remove_all(databases.Folder);
  engine::FreeExpTokenStack();
  return bench::CheckStatus();
}
