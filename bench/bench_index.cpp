// An index-only table against SQLite on the same machine, in one run, on the same keys: the pairs
// (k, id) of the benchmark table t (k of rows 1..1,000,000 from the SplitMix64 stream of seed
// 20261212), kept as the primary key of a table of those two columns. Ours is the table
// ix (k INTEGER, id INTEGER, PRIMARY KEY (k, id)), its records in the data file and its keys in
// the primary index; SQLite's is CREATE TABLE ix(k, id, PRIMARY KEY(k, id)) WITHOUT ROWID, the
// pairs in one B-tree. Both sides run the same statements, each prepared once with "?"
// parameters and executed per key (ours through TQueryStatement, SQLite through
// sqlite3_prepare_v2), every row of a result stepped to and read; each step in one transaction
// on both sides (ours StartTransaction ... Commit on a table opened shared, so its commit
// journals as SQLite's does; SQLite BEGIN ... COMMIT):
//   insert_1M     INSERT INTO ix(k, id) VALUES (?, ?) for the 1,000,000 pairs in row order;
//                 check: count(*) and sum(k) afterwards
//   lookup_1M     SELECT id FROM ix WHERE k = ? AND id = ? for each pair once, in a shuffled
//                 order; check: the pairs found
//   find_by_k     SELECT id FROM ix WHERE k = ? for the 100,000 k of find_by_k_100k (seed 2);
//                 check: 99,614 rows, the sum of their ids
//   range_count   SELECT count(*) FROM ix WHERE k BETWEEN ? AND ? for the 1,000 ranges
//                 [a, a + 10000] of range_count (seed 3), each count walking its keys on both
//                 sides; check: the sum of the counts
//   delete_1M     DELETE FROM ix WHERE k = ? AND id = ? for each pair, in another shuffled order;
//                 check: the rows deleted and count(*) afterwards
// plus the files' size after the inserts and the resident memory the work added (peak resident
// set of the process less the resident set before the first step).
//
// Durability: delete/full (ours with the session's ForceBufferFlush, every commit synced; SQLite
// journal_mode=DELETE, synchronous=FULL) and wal/normal (ours without a flush; SQLite WAL,
// synchronous=NORMAL). Caches: one budget a side of the same size, SQLite's default page cache
// (2,048,000 bytes for the whole database) against ours' index cache (IndexBufferBytes
// 2,031,616; the statements walk the one primary index) and record cache (RecordBufferBytes
// 16,384); ours' transaction buffer keeps its default (16 MiB a table). Each side and
// configuration runs in a process of its own, three times, in rounds that run every side once
// (SQLite delete/full, ours flushed, SQLite wal/normal, ours), so the runs alternate; the
// medians are printed with their ratio ours / SQLite and the check values of both sides.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/StepRuns.h"
#include "bench/Workloads.h"
#include "engine/base/FieldTypes.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/Engine.h"
#include "engine/storage/FieldDesc.h"

namespace {

using namespace engine;

constexpr int kRows = 1'000'000;
constexpr int kFinds = 100'000;
constexpr int kRanges = 1'000;
constexpr int kReps = 3;

using bench::SplitMix64;

struct Data {
  std::vector<std::int32_t> k;  // k[id - 1]
  std::vector<std::int32_t> findKeys;
  std::vector<std::int32_t> rangeStarts;
  std::vector<std::int32_t> lookupOrder;  // ids
  std::vector<std::int32_t> deleteOrder;

  Data() {
    SplitMix64 rows(20261212);
    k.resize(kRows);
    for (int id = 1; id <= kRows; ++id) {
      k[id - 1] = static_cast<std::int32_t>(rows.Uniform(1000000));
      const std::uint64_t length = 8 + rows.Uniform(13);
      for (std::uint64_t i = 0; i < length; ++i) rows.Uniform(26);
      for (int draw = 0; draw < 4; ++draw)
        rows.Uniform(draw == 0 ? 100001 : draw == 1 ? 26 : draw == 2 ? 12 : 28);
    }
    SplitMix64 finds(2);
    for (int i = 0; i < kFinds; ++i)
      findKeys.push_back(static_cast<std::int32_t>(finds.Uniform(1000000)));
    SplitMix64 ranges(3);
    for (int i = 0; i < kRanges; ++i)
      rangeStarts.push_back(static_cast<std::int32_t>(ranges.Uniform(990001)));
    lookupOrder.resize(kRows);
    for (int i = 0; i < kRows; ++i) lookupOrder[i] = i + 1;
    deleteOrder = lookupOrder;
    std::mt19937_64 shuffle(7);
    std::shuffle(lookupOrder.begin(), lookupOrder.end(), shuffle);
    std::shuffle(deleteOrder.begin(), deleteOrder.end(), shuffle);
  }
};

// What one run reports: milliseconds per step, check values, sizes.
struct Result {
  std::map<std::string, double> ms;
  std::map<std::string, long long> checks;
  long long fileBytes = 0;
  long long rssKb = 0;
};

using bench::Clock;
using bench::Since;
using bench::StatusKb;

// Ours ----------------------------------------------------------------------------------------

// SQLite's default page cache, and ours' two caches that come to the same budget.
constexpr std::int32_t kPeerCacheBytes = 2'048'000;
constexpr std::int32_t kOursRecordCacheBytes = 16'384;
constexpr std::int32_t kOursIndexCacheBytes = kPeerCacheBytes - kOursRecordCacheBytes;

// The whole number in the value bytes of a result's field of Type (an integer, or a float such
// as a SUM may give).
std::int64_t IntegerOf(std::uint8_t type, const std::uint8_t* value) {
  std::int64_t v = 0;
  if (LoadStoredInteger(type, value, v)) return v;
  if (type == fldFloat) {
    double d = 0;
    std::memcpy(&d, value, sizeof d);
    return std::llround(d);
  }
  std::fprintf(stderr, "a result column is not a number (type %d)\n", type);
  std::exit(2);
}

// A statement of ours prepared once, with integer "?" parameters bound at each execution.
class OursStatement {
 public:
  OursStatement(TDataDirectory& directory, const char* sql, int params)
      : statement_(directory), descs_(static_cast<std::size_t>(params)), values_(params * 8) {
    statement_.Prepare(sql);
    for (int i = 0; i < params; ++i) {
      descs_[i] = MakeEmptyFieldDesc();
      descs_[i].FieldNo = static_cast<std::uint16_t>(i + 1);
      descs_[i].FieldType = fldInteger;
      descs_[i].Offset = static_cast<std::uint16_t>(i * 8);
    }
  }

  // Runs the statement with Values; the rows it changed, or for a SELECT the rows it returned
  // (each read), the sum of their first column added to Sum.
  std::int64_t Run(std::initializer_list<std::int32_t> values, long long& sum) {
    std::size_t i = 0;
    for (std::int32_t v : values) {
      values_[i * 8] = 1;
      std::memcpy(&values_[i * 8 + 1], &v, sizeof v);
      ++i;
    }
    TDataCursor* result = statement_.Execute(static_cast<std::uint16_t>(descs_.size()),
                                             descs_.data(), values_.data(), false);
    if (statement_.StatementKind != skSelect || result == nullptr) return statement_.RowsAffected;
    const std::uint8_t type = result->FieldDescs().at(0).FieldType;
    record_.resize(result->GetRecordSize());
    std::int64_t rows = 0;
    while (result->GetNextRecord(record_.data()) == 0) {
      bool isNull = false;
      std::uint8_t value[8] = {};
      result->GetField(1, record_.data(), isNull, value);
      if (!isNull) sum += IntegerOf(type, value);
      ++rows;
    }
    return rows;
  }

 private:
  TQueryStatement statement_;
  std::vector<TFieldDesc> descs_;
  std::vector<std::uint8_t> values_;
  std::vector<std::uint8_t> record_;
};

Result RunOurs(const Data& data, const std::string& folder, bool flush) {
  Result result;
  TDataSession session(false);
  session.IndexBufferBytes = kOursIndexCacheBytes;
  session.RecordBufferBytes = kOursRecordCacheBytes;
  session.SetForceBufferFlush(flush);
  TDataDirectory& directory = *session.OpenDirectory("Bench", folder);
  long long sum = 0;
  OursStatement(directory, "CREATE TABLE ix (k INTEGER, id INTEGER, PRIMARY KEY (k, id))", 0)
      .Run({}, sum);
  OursStatement insert(directory, "INSERT INTO ix (k, id) VALUES (?, ?)", 2);
  OursStatement lookup(directory, "SELECT id FROM ix WHERE k = ? AND id = ?", 2);
  OursStatement findK(directory, "SELECT id FROM ix WHERE k = ?", 1);
  OursStatement range(directory, "SELECT count(*) FROM ix WHERE k BETWEEN ? AND ?", 2);
  OursStatement remove(directory, "DELETE FROM ix WHERE k = ? AND id = ?", 2);
  const long long rssBefore = StatusKb("VmRSS:");

  auto start = Clock::now();
  directory.StartTransaction();
  for (std::int32_t id = 1; id <= kRows; ++id) insert.Run({data.k[id - 1], id}, sum);
  directory.Commit(true, flush);
  result.ms["insert_1M"] = Since(start);
  result.fileBytes = static_cast<long long>(std::filesystem::file_size(folder + "ix.DAT") +
                                            std::filesystem::file_size(folder + "ix.IDX"));
  long long totals = 0;
  result.checks["insert_1M count"] =
      OursStatement(directory, "SELECT count(*) FROM ix", 0).Run({}, totals) == 1 ? totals : -1;
  long long sumK = 0;
  OursStatement(directory, "SELECT sum(k) FROM ix", 0).Run({}, sumK);
  result.checks["insert_1M sum(k)"] = sumK;

  start = Clock::now();
  directory.StartTransaction();
  long long found = 0;
  for (std::int32_t id : data.lookupOrder) found += lookup.Run({data.k[id - 1], id}, sum);
  directory.Commit(true, flush);
  result.ms["lookup_1M"] = Since(start);
  result.checks["lookup_1M found"] = found;

  start = Clock::now();
  directory.StartTransaction();
  long long rows = 0;
  long long sumId = 0;
  for (std::int32_t k : data.findKeys) rows += findK.Run({k}, sumId);
  directory.Commit(true, flush);
  result.ms["find_by_k"] = Since(start);
  result.checks["find_by_k rows"] = rows;
  result.checks["find_by_k sum(id)"] = sumId;

  start = Clock::now();
  directory.StartTransaction();
  long long inRanges = 0;
  for (std::int32_t a : data.rangeStarts) range.Run({a, a + 10000}, inRanges);
  directory.Commit(true, flush);
  result.ms["range_count"] = Since(start);
  result.checks["range_count sum"] = inRanges;

  start = Clock::now();
  directory.StartTransaction();
  long long deleted = 0;
  for (std::int32_t id : data.deleteOrder) deleted += remove.Run({data.k[id - 1], id}, sum);
  directory.Commit(true, flush);
  result.ms["delete_1M"] = Since(start);
  result.checks["delete_1M rows"] = deleted;
  long long left = 0;
  OursStatement(directory, "SELECT count(*) FROM ix", 0).Run({}, left);
  result.checks["delete_1M left"] = left;
  result.rssKb = StatusKb("VmHWM:") - rssBefore;
  return result;
}

// SQLite ----------------------------------------------------------------------------------------

void Check(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(2);
  }
}

// Steps Statement to its end with Values bound: the rows it returned (each read), the sum of
// their first column added to Sum, or the rows it changed.
std::int64_t Step(sqlite3* db, sqlite3_stmt* statement, std::initializer_list<std::int32_t> values,
                  long long& sum) {
  int i = 0;
  for (std::int32_t v : values) sqlite3_bind_int(statement, ++i, v);
  std::int64_t rows = 0;
  int code = 0;
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    sum += sqlite3_column_int64(statement, 0);
    ++rows;
  }
  Check(code, db);
  sqlite3_reset(statement);
  return sqlite3_column_count(statement) > 0 ? rows : sqlite3_changes(db);
}

Result RunSqlite(const Data& data, const std::string& folder, bool wal) {
  Result result;
  sqlite3* db = nullptr;
  const std::string path = folder + "ix.db";
  Check(sqlite3_open(path.c_str(), &db), db);
  auto exec = [&](const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); };
  exec(wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
  exec(wal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
  exec(
      "CREATE TABLE ix(k INTEGER NOT NULL, id INTEGER NOT NULL, PRIMARY KEY(k, id)) WITHOUT ROWID");
  auto prepare = [&](const char* sql) {
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db);
    return statement;
  };
  sqlite3_stmt* insert = prepare("INSERT INTO ix(k, id) VALUES (?1, ?2)");
  sqlite3_stmt* lookup = prepare("SELECT id FROM ix WHERE k = ?1 AND id = ?2");
  sqlite3_stmt* findK = prepare("SELECT id FROM ix WHERE k = ?1");
  sqlite3_stmt* range = prepare("SELECT count(*) FROM ix WHERE k BETWEEN ?1 AND ?2");
  sqlite3_stmt* remove = prepare("DELETE FROM ix WHERE k = ?1 AND id = ?2");
  sqlite3_stmt* count = prepare("SELECT count(*) FROM ix");
  sqlite3_stmt* sumOfK = prepare("SELECT sum(k) FROM ix");
  const long long rssBefore = StatusKb("VmRSS:");
  long long sum = 0;

  auto start = Clock::now();
  exec("BEGIN");
  for (std::int32_t id = 1; id <= kRows; ++id) Step(db, insert, {data.k[id - 1], id}, sum);
  exec("COMMIT");
  result.ms["insert_1M"] = Since(start);
  result.fileBytes = static_cast<long long>(std::filesystem::file_size(path));
  long long totals = 0;
  result.checks["insert_1M count"] = Step(db, count, {}, totals) == 1 ? totals : -1;
  long long sumK = 0;
  Step(db, sumOfK, {}, sumK);
  result.checks["insert_1M sum(k)"] = sumK;

  start = Clock::now();
  exec("BEGIN");
  long long found = 0;
  for (std::int32_t id : data.lookupOrder) found += Step(db, lookup, {data.k[id - 1], id}, sum);
  exec("COMMIT");
  result.ms["lookup_1M"] = Since(start);
  result.checks["lookup_1M found"] = found;

  start = Clock::now();
  exec("BEGIN");
  long long rows = 0;
  long long sumId = 0;
  for (std::int32_t k : data.findKeys) rows += Step(db, findK, {k}, sumId);
  exec("COMMIT");
  result.ms["find_by_k"] = Since(start);
  result.checks["find_by_k rows"] = rows;
  result.checks["find_by_k sum(id)"] = sumId;

  start = Clock::now();
  exec("BEGIN");
  long long inRanges = 0;
  for (std::int32_t a : data.rangeStarts) Step(db, range, {a, a + 10000}, inRanges);
  exec("COMMIT");
  result.ms["range_count"] = Since(start);
  result.checks["range_count sum"] = inRanges;

  start = Clock::now();
  exec("BEGIN");
  long long deleted = 0;
  for (std::int32_t id : data.deleteOrder) deleted += Step(db, remove, {data.k[id - 1], id}, sum);
  exec("COMMIT");
  result.ms["delete_1M"] = Since(start);
  result.checks["delete_1M rows"] = deleted;
  long long left = 0;
  Step(db, count, {}, left);
  result.checks["delete_1M left"] = left;
  result.rssKb = StatusKb("VmHWM:") - rssBefore;
  for (sqlite3_stmt* statement : {insert, lookup, findK, range, remove, count, sumOfK})
    sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

// Runs ------------------------------------------------------------------------------------------

// Runs Body in a child process and reads its result back through a pipe.
template <class F>
Result InChild(F body) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    // A fresh folder for the run, removed afterwards.
    const std::string folder = bench::MakeRunFolder("bench-index");
    const Result result = body(folder);
    std::string text = std::to_string(result.fileBytes) + " " + std::to_string(result.rssKb) + "\n";
    for (const auto& [name, ms] : result.ms)
      text += "ms " + name + "\t" + std::to_string(ms) + "\n";
    for (const auto& [name, value] : result.checks)
      text += "check " + name + "\t" + std::to_string(value) + "\n";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (write(pipeEnds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a benchmark process failed\n");
    std::exit(1);
  }
  Result result;
  std::size_t line = text.find('\n');
  std::sscanf(text.c_str(), "%lld %lld", &result.fileBytes, &result.rssKb);
  while (line != std::string::npos && line + 1 < text.size()) {
    const std::size_t end = text.find('\n', line + 1);
    const std::string row = text.substr(line + 1, end - line - 1);
    const std::size_t tab = row.find('\t');
    if (row.rfind("ms ", 0) == 0)
      result.ms[row.substr(3, tab - 3)] = std::atof(row.c_str() + tab + 1);
    if (row.rfind("check ", 0) == 0)
      result.checks[row.substr(6, tab - 6)] = std::atoll(row.c_str() + tab + 1);
    line = end;
  }
  return result;
}

// The median run of a side: medians of every step, checks of the first run (each run's checks
// compared with the others' on the lines of Side).
Result Median(const std::vector<Result>& runs, const std::string& side) {
  Result median = runs.front();
  for (auto& [name, ms] : median.ms) {
    std::vector<double> values;
    for (const Result& run : runs) values.push_back(run.ms.at(name));
    std::sort(values.begin(), values.end());
    ms = values[values.size() / 2];
  }
  bench::CheckEveryRun(
      side, runs, [](const Result& run) -> const auto& { return run.checks; });
  for (const Result& run : runs) median.rssKb = std::max(median.rssKb, run.rssKb);
  return median;
}

// Prints a configuration's lines; a line whose values differ says CHECK FAILED, and so does the
// check's own line (bench::CheckSame).
void Report(const char* config, const char* title, const Result& ours, const Result& peer) {
  std::printf("\n== %s: %s\n", config, title);
  std::printf("%-12s %12s %12s %8s   %s\n", "workload", "ours ms", "sqlite ms", "ratio",
              "checks (ours / sqlite)");
  for (const auto& [name, ms] : ours.ms) {
    const double peerMs = peer.ms.at(name);
    std::string checks;
    for (const auto& [check, value] : ours.checks) {
      if (check.rfind(name, 0) != 0) continue;
      const long long peerValue = peer.checks.count(check) ? peer.checks.at(check) : -1;
      checks += check.substr(name.size() + 1) + "=" + std::to_string(value);
      if (!bench::CheckSame(check + " (" + config + ")", value, peerValue)) {
        checks += '/';
        checks += std::to_string(peerValue);
        checks += " CHECK FAILED";
      }
      checks += "  ";
    }
    std::printf("%-12s %12.1f %12.1f %8.2f   %s\n", name.c_str(), ms, peerMs, ms / peerMs,
                checks.c_str());
  }
  std::printf("%-12s %12.1f %12.1f %8.2f   (MB)\n", "file_size", ours.fileBytes / 1048576.0,
              peer.fileBytes / 1048576.0, double(ours.fileBytes) / double(peer.fileBytes));
  std::printf("%-12s %12.1f %12.1f %8.2f   (MB added by the work)\n", "memory", ours.rssKb / 1024.0,
              peer.rssKb / 1024.0, double(ours.rssKb) / double(std::max(peer.rssKb, 1LL)));
}

}  // namespace

int main() {
  // The process-wide pools the engine's programs set up (expression nodes, record bitmaps).
  engine::InitEngineLibrary();
  const Data data;
  // Three rounds, each running every side once, each run in its own process.
  using Body = std::function<Result(const std::string&)>;
  const std::vector<Body> sides = {
      [&](const std::string& folder) { return RunSqlite(data, folder, false); },
      [&](const std::string& folder) { return RunOurs(data, folder, true); },
      [&](const std::string& folder) { return RunSqlite(data, folder, true); },
      [&](const std::string& folder) { return RunOurs(data, folder, false); }};
  const auto runs =
      bench::RunInRounds<Result>(kReps, sides, [](const Body& side) { return InChild(side); });
  Report("delete/full", "ours with ForceBufferFlush against SQLite DELETE/FULL",
         Median(runs[1], "ours, delete/full"), Median(runs[0], "sqlite, delete/full"));
  Report("wal/normal", "ours without a flush against SQLite WAL/NORMAL",
         Median(runs[3], "ours, wal/normal"), Median(runs[2], "sqlite, wal/normal"));
  std::printf(
      "\none cache budget a side: SQLite's page cache %d bytes, ours IndexBufferBytes %d + "
      "RecordBufferBytes %d; medians of %d alternated runs\n",
      kPeerCacheBytes, kOursIndexCacheBytes, kOursRecordCacheBytes, kReps);
  return bench::CheckStatus();
}
