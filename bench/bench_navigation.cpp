// Range counts through the cursor against SQLite on the same machine, in one run, on the same
// data: the range_count workload of the shared benchmark list. Table t (id INTEGER PRIMARY KEY,
// k INTEGER, name TEXT(20), amount REAL, d TEXT(10)) holds rows 1..1,000,000 of the SplitMix64
// stream of seed 20261212, with the index t_k on k; 1,000 ranges [a, a + 10000] (a from seed 3)
// are counted, and the sum of the counts is the check value.
//
// Ours has no SQL layer yet: its side is the cursor on t_k, SetRange with the two bounds (which
// re-derives the range from the B-tree's key counts and repositions), then GetRecordCount; no key
// between the bounds is read. SQLite runs SELECT count(*) FROM t WHERE k BETWEEN ?1 AND ?2,
// autocommit, which counts the index entries one by one.
//
// Both tables are built once per engine (untimed, ours appended by an exclusive cursor, SQLite's
// in one transaction); each timed run is a process of its own that opens the built files, so
// its peak memory is its own. Three runs, the median printed with the ratio ours / SQLite, for
// ours with the session's default index cache (16 KB) and with one raised to SQLite's 2 MB, and
// for SQLite in delete/full and in wal/normal (reads flush nothing on either side); the runs go
// in rounds that run each of the four once, so they alternate.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/StepRuns.h"
#include "bench/Workloads.h"
#include "engine/base/FileList.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/Engine.h"
#include "engine/storage/IndexFile.h"

namespace {

using namespace engine;

constexpr int kRows = 1'000'000;
constexpr int kRanges = 1'000;
constexpr int kReps = 3;

using bench::SplitMix64;

struct RowData {
  std::int32_t k;
  std::string name;
  double amount;
  char d[11];
};

struct Data {
  std::vector<RowData> rows;  // rows[id - 1]
  std::vector<std::int32_t> rangeStarts;

  Data() {
    bench::TableRows generator;
    rows.resize(kRows);
    for (RowData& row : rows) {
      const bench::TableRow drawn = generator.Next();
      row.k = static_cast<std::int32_t>(drawn.k);
      row.name = drawn.name;
      row.amount = drawn.amount;
      std::memcpy(row.d, drawn.d, sizeof row.d);
    }
    SplitMix64 ranges(3);
    for (int i = 0; i < kRanges; ++i) {
      rangeStarts.push_back(static_cast<std::int32_t>(ranges.Uniform(990001)));
    }
  }
};

struct Result {
  double ms = 0;
  long long sum = 0;
  long long rssKb = 0;
};

using bench::Clock;
using bench::Since;
using bench::StatusKb;

// Ours ----------------------------------------------------------------------------------------

TFieldDesc Field(std::uint16_t number, const char* name, std::uint8_t type, std::uint8_t size) {
  TFieldDesc field = MakeEmptyFieldDesc();
  field.FieldNo = number;
  SetShortString(field.FieldName, name);
  field.FieldType = type;
  field.Size = size;
  return field;
}

TIndexDesc IndexOn(const char* name, std::uint16_t field, bool unique) {
  TIndexDesc desc;
  std::memset(&desc, 0, sizeof desc);
  SetShortString(desc.Name, name);
  desc.Unique = unique;
  desc.FieldNumbers[0] = field;
  return desc;
}

// Creates table t and appends its rows through an exclusive cursor.
void BuildOurs(const Data& data, const std::string& folder) {
  TDataSession session(false);
  session.IndexBufferBytes = 64 << 20;
  session.RecordBufferBytes = 16 << 20;
  TDataDirectory* directory = session.OpenDirectory("Bench", folder);
  {
    TDataCursor cursor(*directory);
    cursor.SetTableName("t");
    cursor.SetExclusive(true);
    TTableDefinition definition;
    definition.Fields = {Field(1, "id", fldInteger, 0), Field(2, "k", fldInteger, 0),
                         Field(3, "name", fldString, 20), Field(4, "amount", fldFloat, 0),
                         Field(5, "d", fldString, 10)};
    definition.Indexes[kPrimaryIndex] = IndexOn("", 1, true);
    definition.IndexCount = 1;
    definition.Indexes[1] = IndexOn("t_k", 2, false);
    cursor.CreateTable(definition, false);
    cursor.Open();
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    for (int id = 1; id <= kRows; ++id) {
      const RowData& row = data.rows[id - 1];
      cursor.InitRecord(record.data());
      char name[21] = {};
      std::memcpy(name, row.name.data(), row.name.size());
      const auto set = [&](std::uint16_t field, const void* value) {
        cursor.SetField(field, record.data(), false, false,
                        static_cast<const std::uint8_t*>(value));
      };
      set(1, &id);
      set(2, &row.k);
      set(3, name);
      set(4, &row.amount);
      set(5, row.d);
      cursor.AppendRecord(record.data(), false);
    }
  }
  session.CloseDirectory(directory);
}

Result RunOurs(const Data& data, const std::string& folder, std::int32_t cacheBytes) {
  Result result;
  TDataSession session(false);
  session.IndexBufferBytes = cacheBytes;
  TDataDirectory* directory = session.OpenDirectory("Bench", folder);
  {
    TDataCursor cursor(*directory);
    cursor.SetTableName("t");
    cursor.Open();
    cursor.SetIndexName("t_k");
    const long long rssBefore = StatusKb("VmRSS:");
    TKeyBuffer low{};
    TKeyBuffer high{};
    low[0] = 1;
    high[0] = 1;
    const auto start = Clock::now();
    for (const std::int32_t a : data.rangeStarts) {
      IntegerToKey(a, low.data() + 1);
      IntegerToKey(a + 10000, high.data() + 1);
      cursor.SetRange(true, low.data(), 1, high.data(), 1);
      result.sum += cursor.GetRecordCount();
    }
    result.ms = Since(start);
    result.rssKb = StatusKb("VmHWM:") - rssBefore;
  }
  session.CloseDirectory(directory);
  return result;
}

// SQLite ----------------------------------------------------------------------------------------

void Check(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(2);
  }
}

sqlite3* OpenSqlite(const std::string& path, bool wal) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db);
  Check(sqlite3_exec(db, wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE", nullptr,
                     nullptr, nullptr),
        db);
  Check(sqlite3_exec(db, wal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL", nullptr,
                     nullptr, nullptr),
        db);
  return db;
}

void BuildSqlite(const Data& data, const std::string& folder, bool wal) {
  sqlite3* db = OpenSqlite(folder + "base.db", wal);
  auto exec = [&](const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); };
  exec("CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER, name TEXT(20), amount REAL, d TEXT(10))");
  exec("CREATE INDEX t_k ON t(k)");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO t(id, k, name, amount, d) VALUES (?1, ?2, ?3, ?4, ?5)",
                           -1, &insert, nullptr),
        db);
  exec("BEGIN");
  for (int id = 1; id <= kRows; ++id) {
    const RowData& row = data.rows[id - 1];
    sqlite3_bind_int(insert, 1, id);
    sqlite3_bind_int(insert, 2, row.k);
    sqlite3_bind_text(insert, 3, row.name.c_str(), static_cast<int>(row.name.size()),
                      SQLITE_STATIC);
    sqlite3_bind_double(insert, 4, row.amount);
    sqlite3_bind_text(insert, 5, row.d, 10, SQLITE_STATIC);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  exec("COMMIT");
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

Result RunSqlite(const Data& data, const std::string& folder, bool wal) {
  Result result;
  sqlite3* db = OpenSqlite(folder + "base.db", wal);
  sqlite3_stmt* range = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE k BETWEEN ?1 AND ?2", -1, &range,
                           nullptr),
        db);
  const long long rssBefore = StatusKb("VmRSS:");
  const auto start = Clock::now();
  for (const std::int32_t a : data.rangeStarts) {
    sqlite3_bind_int(range, 1, a);
    sqlite3_bind_int(range, 2, a + 10000);
    Check(sqlite3_step(range), db);
    result.sum += sqlite3_column_int64(range, 0);
    sqlite3_reset(range);
  }
  result.ms = Since(start);
  result.rssKb = StatusKb("VmHWM:") - rssBefore;
  sqlite3_finalize(range);
  sqlite3_close(db);
  return result;
}

// Runs ------------------------------------------------------------------------------------------

// Runs Body in a child process; its result comes back through a pipe.
template <class F>
Result InChild(F body) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    const Result result = body();
    if (write(pipeEnds[1], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) {
      _exit(3);
    }
    _exit(0);
  }
  close(pipeEnds[1]);
  Result result;
  const ssize_t got = read(pipeEnds[0], &result, sizeof result);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != static_cast<ssize_t>(sizeof result) || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a benchmark process failed\n");
    std::exit(1);
  }
  return result;
}

// The median of the runs of one side; the check of every run must agree (bench::CheckRuns on
// the line of Side).
Result Median(std::vector<Result> runs, const std::string& side) {
  std::vector<long long> sums;
  for (const Result& run : runs) sums.push_back(run.sum);
  bench::CheckRuns("range_count sum (" + side + ")", sums);
  std::sort(runs.begin(), runs.end(), [](const Result& a, const Result& b) { return a.ms < b.ms; });
  Result median = runs[runs.size() / 2];
  for (const Result& run : runs) median.rssKb = std::max(median.rssKb, run.rssKb);
  return median;
}

void Report(const char* title, const Result& ours, const Result& peer) {
  const bool same = bench::CheckSame(title, ours.sum, peer.sum);
  std::printf("%-58s %9.1f %9.1f %7.3f   sum=%lld%s   mem %.1f / %.1f MB\n", title, ours.ms,
              peer.ms, ours.ms / peer.ms, ours.sum,
              same ? "" : (" / sqlite " + std::to_string(peer.sum) + " CHECK FAILED").c_str(),
              ours.rssKb / 1024.0, peer.rssKb / 1024.0);
}

}  // namespace

int main() {
  // The process-wide pools the engine's programs set up (expression nodes, record bitmaps).
  engine::InitEngineLibrary();
  const Data data;
  const std::string oursFolder = bench::MakeRunFolder("bench-nav-ours");
  const std::string fullFolder = bench::MakeRunFolder("bench-nav-full");
  const std::string walFolder = bench::MakeRunFolder("bench-nav-wal");
  const auto build = [&](auto step) {
    InChild([&] {
      step();
      return Result();
    });
  };
  build([&] { BuildOurs(data, oursFolder); });
  build([&] { BuildSqlite(data, fullFolder, false); });
  build([&] { BuildSqlite(data, walFolder, true); });

  // Three rounds, each running every side once, each run in its own process: SQLite under both
  // configurations, then ours with each cache.
  const std::vector<std::function<Result()>> sides = {
      [&] { return RunSqlite(data, fullFolder, false); },
      [&] { return RunSqlite(data, walFolder, true); },
      [&] { return RunOurs(data, oursFolder, 16384); },
      [&] { return RunOurs(data, oursFolder, 2 << 20); }};
  const auto runs = bench::RunInRounds<Result>(
      kReps, sides, [](const std::function<Result()>& side) { return InChild(side); });
  const Result sqliteFull = Median(runs[0], "sqlite, delete/full");
  const Result sqliteWal = Median(runs[1], "sqlite, wal/normal");
  const Result oursDefault = Median(runs[2], "ours, default cache");
  const Result oursRaised = Median(runs[3], "ours, cache raised");

  std::printf("range_count: 1,000 x count of k in [a, a + 10000] on 1,000,000 rows\n");
  std::printf(
      "ours: cursor SetRange + GetRecordCount on t_k (key counts); sqlite: SELECT "
      "count(*) ... WHERE k BETWEEN, autocommit\n");
  std::printf("%-58s %9s %9s %7s   %s\n", "configuration", "ours ms", "sqlite", "ratio", "check");
  Report("range_count, default cache (16 KB) vs delete/full", oursDefault, sqliteFull);
  Report("range_count, default cache (16 KB) vs wal/normal", oursDefault, sqliteWal);
  Report("range_count, cache raised to 2 MB vs delete/full", oursRaised, sqliteFull);
  Report("range_count, cache raised to 2 MB vs wal/normal", oursRaised, sqliteWal);

  std::error_code ignored;
  for (const std::string& folder : {oursFolder, fullFolder, walFolder}) {
    std::filesystem::remove_all(folder, ignored);
  }
  return bench::CheckStatus();
}
