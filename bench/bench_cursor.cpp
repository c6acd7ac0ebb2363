// The table cursor against SQLite on the same machine, in one run, on the same data: table t of
// the benchmark workloads (id INTEGER PRIMARY KEY, k INTEGER, name TEXT(20), amount REAL,
// d TEXT(10), index t_k on k; rows 1..1,000,000 from the SplitMix64 stream of seed 20261212).
// Ours works through the cursor (AppendRecord, Find, SetRange): the engine has no SQL layer
// yet; SQLite runs the workloads' statements.
//
//   append_1M_txn           the 1,000,000 rows in one transaction (ours: one directory
//                           transaction, committed with the flush of the configuration)
//   append_10k_autocommit   rows 1..10,000, each its own transaction (ours: each append its own
//                           write lock and write-back); without an OS flush (against wal/normal)
//   append_1k_autocommit    the same with an OS flush at each commit (against delete/full), on
//                           rows 1..1,000: each row pays its own flushes whatever the count, so
//                           the per-row ratio is that of 10,000 rows in a tenth of the time
//   append_1M_autocommit    the 1,000,000 rows one by one, only without an OS flush per row
//                           (against wal/normal), run once
//   find_by_pk_100k(_1txn)  100,000 ids (seed 1), every column read; autocommit and inside one
//                           transaction
//   find_by_k_100k(_1txn)   100,000 k (seed 2), every matching row and column read
//   range_count             1,000 ranges [a, a + 10000] of k (seed 3) counted (ours: the range's
//                           record count from the B-tree's key counts)
//   filter_5node            the records passing k + 1 > 500000 counted (ours: a cursor filter
//                           evaluated record by record; SQLite: count(*) with that WHERE)
//   where_k_0.1pct, where_k_10pct, where_k_90pct
//                           the records passing k < 1000, k < 100000, k < 900000 counted (ours: a
//                           cursor filter with estimates, answered from index t_k; SQLite:
//                           count(*) with that WHERE, through its index t_k)
// Each engine and configuration runs in a process of its own; each workload three times (the
// 1M autocommit append once), ours and SQLite alternating, and the medians are printed with the
// ratio ours / SQLite, the check values of both and the peak memory the process added. Durability:
// ours commits with an OS flush against SQLite's delete/full and without one against wal/normal.
// Ours caches records and index pages in 2 MB, SQLite's page cache; an autocommit lookup reads
// under one read lock, as a statement does. An argument runs only the groups whose name holds it
// ("flush txn", "wal reads", "autocommit" ...).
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
#include <map>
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

namespace {

using namespace engine;

constexpr int kRows = 1'000'000;
constexpr int kAutocommitRows = 10'000;
// Flushed autocommit appends: each row flushes to the disk, so fewer rows (same per-row cost).
constexpr int kFlushedAutocommitRows = 1'000;
constexpr int kFinds = 100'000;
constexpr int kRanges = 1'000;
constexpr int kReps = 3;
// Ours caches records and index pages in as much memory as SQLite's page cache (2 MB).
constexpr std::int32_t kCacheBytes = 2 << 20;
// The WHERE selectivities: a condition on the indexed column k passing 0.1%, 10% and 90% of t.
struct WhereCase {
  const char* name;
  const char* condition;
};
constexpr WhereCase kWhereCases[] = {
    {"where_k_0.1pct", "k < 1000"},
    {"where_k_10pct", "k < 100000"},
    {"where_k_90pct", "k < 900000"},
};

using bench::SplitMix64;

struct RowData {
  std::int32_t k;
  char name[21];
  double amount;
  char d[11];
};

struct Data {
  std::vector<RowData> rows;  // rows[id - 1]
  std::vector<std::int32_t> pkKeys;
  std::vector<std::int32_t> kKeys;
  std::vector<std::int32_t> rangeStarts;

  Data() {
    bench::TableRows generator;
    rows.resize(kRows);
    for (RowData& row : rows) {
      const bench::TableRow drawn = generator.Next();
      row.k = static_cast<std::int32_t>(drawn.k);
      std::memcpy(row.name, drawn.name, sizeof row.name);
      row.amount = drawn.amount;
      std::memcpy(row.d, drawn.d, sizeof row.d);
    }
    SplitMix64 pk(1);
    for (int i = 0; i < kFinds; ++i)
      pkKeys.push_back(1 + static_cast<std::int32_t>(pk.Uniform(1000000)));
    SplitMix64 kk(2);
    for (int i = 0; i < kFinds; ++i)
      kKeys.push_back(static_cast<std::int32_t>(kk.Uniform(1000000)));
    SplitMix64 ranges(3);
    for (int i = 0; i < kRanges; ++i) {
      rangeStarts.push_back(static_cast<std::int32_t>(ranges.Uniform(990001)));
    }
  }
};

using Result = bench::StepResult;

using bench::Clock;
using bench::Since;
using bench::StatusKb;

// Ours ----------------------------------------------------------------------------------------

TFieldDesc Field(std::uint16_t number, const char* name, std::uint8_t type, std::uint8_t size = 0) {
  TFieldDesc desc = MakeEmptyFieldDesc();
  desc.FieldNo = number;
  SetShortString(desc.FieldName, name);
  desc.FieldType = type;
  desc.Size = size;
  return desc;
}

TTableDefinition TableT() {
  TTableDefinition def;
  def.Fields = {Field(1, "id", fldInteger), Field(2, "k", fldInteger),
                Field(3, "name", fldString, 20), Field(4, "amount", fldFloat),
                Field(5, "d", fldString, 10)};
  std::memset(&def.Indexes[0], 0, sizeof def.Indexes[0]);
  def.Indexes[0].FieldNumbers[0] = 1;
  def.IndexCount = 1;
  TIndexDesc& byK = def.Indexes[1];
  std::memset(&byK, 0, sizeof byK);
  SetShortString(byK.Name, "t_k");
  byK.FieldNumbers[0] = 2;
  byK.Unique = 0;
  return def;
}

// One engine session on a folder with table t.
struct Ours {
  explicit Ours(const std::string& folder, bool flush) : session(false) {
    session.SetForceBufferFlush(flush);
    session.IndexBufferBytes = kCacheBytes;
    session.RecordBufferBytes = kCacheBytes;
    directory = session.OpenDirectory("Bench", folder);
  }
  ~Ours() {
    cursor.reset();
    session.CloseDirectory(directory);
    FreeFileList();
  }
  void Create() {
    TDataCursor creator(*directory);
    creator.SetTableName("t");
    creator.SetExclusive(true);
    creator.CreateTable(TableT(), true);
  }
  TDataCursor& Open() {
    cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName("t");
    cursor->Open();
    record.assign(cursor->GetRecordSize(), 0);
    return *cursor;
  }
  void Fill(std::int32_t id, const RowData& row) {
    TDataCursor& c = *cursor;
    c.InitRecord(record.data());
    c.SetField(1, record.data(), false, false, reinterpret_cast<const std::uint8_t*>(&id));
    c.SetField(2, record.data(), false, false, reinterpret_cast<const std::uint8_t*>(&row.k));
    c.SetField(3, record.data(), false, false, reinterpret_cast<const std::uint8_t*>(row.name));
    c.SetField(4, record.data(), false, false, reinterpret_cast<const std::uint8_t*>(&row.amount));
    c.SetField(5, record.data(), false, false, reinterpret_cast<const std::uint8_t*>(row.d));
  }
  std::int32_t Int(std::uint16_t field) {
    std::int32_t value = 0;
    bool isNull = false;
    std::uint8_t bytes[kMaxFieldSize + 1];
    cursor->GetField(field, record.data(), isNull, bytes);
    std::memcpy(&value, bytes, 4);
    return value;
  }
  // Every column of the record read.
  void ReadColumns(long long& sum, std::uint16_t field) {
    std::uint8_t bytes[kMaxFieldSize + 1];
    bool isNull = false;
    for (std::uint16_t f = 1; f <= 5; ++f) {
      cursor->GetField(f, record.data(), isNull, bytes);
      if (f == field) {
        std::int32_t value;
        std::memcpy(&value, bytes, 4);
        sum += value;
      }
    }
  }
  // count(*) and sum(k) of the table, read in record order.
  void Totals(Result& result, const std::string& name) {
    TDataCursor& c = Open();
    c.SetIndexNumber(kNoIndex);
    long long count = 0;
    long long sumK = 0;
    while (c.GetNextRecord(record.data()) == 0) {
      ++count;
      sumK += Int(2);
    }
    result.checks[name + " count"] = std::to_string(count);
    result.checks[name + " sum(k)"] = std::to_string(sumK);
    cursor.reset();
  }

  TDataSession session;
  TDataDirectory* directory = nullptr;
  std::unique_ptr<TDataCursor> cursor;
  std::vector<std::uint8_t> record;
};

Result OursAppendTxn(const Data& data, const std::string& folder, bool flush) {
  Result result;
  Ours ours(folder, flush);
  ours.Create();
  TDataCursor& cursor = ours.Open();
  const long long rssBefore = StatusKb("VmRSS:");
  const auto start = Clock::now();
  ours.directory->StartTransaction();
  for (int id = 1; id <= kRows; ++id) {
    ours.Fill(id, data.rows[id - 1]);
    cursor.AppendRecord(ours.record.data(), false);
  }
  ours.directory->Commit(true, flush);
  result.ms["append_1M_txn"] = Since(start);
  result.rssKb = StatusKb("VmHWM:") - rssBefore;
  ours.Totals(result, "append_1M_txn");
  return result;
}

Result OursAppendAutocommit(const Data& data, const std::string& folder, bool flush, int rows,
                            const std::string& name) {
  Result result;
  Ours ours(folder, flush);
  ours.Create();
  TDataCursor& cursor = ours.Open();
  const long long rssBefore = StatusKb("VmRSS:");
  const auto start = Clock::now();
  for (int id = 1; id <= rows; ++id) {
    ours.Fill(id, data.rows[id - 1]);
    cursor.AppendRecord(ours.record.data(), false);
  }
  result.ms[name] = Since(start);
  result.rssKb = StatusKb("VmHWM:") - rssBefore;
  ours.Totals(result, name);
  return result;
}

// The reading workloads on a table of the 1,000,000 rows appended untimed.
Result OursReads(const Data& data, const std::string& folder, bool flush) {
  Result result;
  Ours ours(folder, flush);
  ours.Create();
  {
    TDataCursor& cursor = ours.Open();
    ours.directory->StartTransaction();
    for (int id = 1; id <= kRows; ++id) {
      ours.Fill(id, data.rows[id - 1]);
      cursor.AppendRecord(ours.record.data(), false);
    }
    ours.directory->Commit(true, flush);
    ours.cursor.reset();
  }
  TDataCursor& cursor = ours.Open();
  const long long rssBefore = StatusKb("VmRSS:");
  std::vector<std::uint8_t> search(cursor.GetRecordSize(), 0);

  for (const bool oneTransaction : {false, true}) {
    const std::string suffix = oneTransaction ? "_1txn" : "";
    auto start = Clock::now();
    if (oneTransaction) ours.directory->StartTransaction();
    cursor.SetIndexNumber(kPrimaryIndex);
    long long found = 0;
    long long sumK = 0;
    for (const std::int32_t id : data.pkKeys) {
      // Each lookup is a statement: it reads under one read lock.
      if (!oneTransaction) cursor.ReadLock();
      cursor.SetField(1, search.data(), false, false, reinterpret_cast<const std::uint8_t*>(&id));
      if (cursor.Find(false, search.data(), 1, false, 0, ours.record.data())) {
        ++found;
        ours.ReadColumns(sumK, 2);
      }
      if (!oneTransaction) cursor.ReadUnlock();
    }
    if (oneTransaction) ours.directory->Commit(true, false);
    result.ms["find_by_pk_100k" + suffix] = Since(start);
    result.checks["find_by_pk_100k" + suffix + " found"] = std::to_string(found);
    result.checks["find_by_pk_100k" + suffix + " sum(k)"] = std::to_string(sumK);

    start = Clock::now();
    if (oneTransaction) ours.directory->StartTransaction();
    cursor.SetIndexNumber(1);
    long long rows = 0;
    long long sumId = 0;
    for (const std::int32_t k : data.kKeys) {
      if (!oneTransaction) cursor.ReadLock();
      cursor.SetField(2, search.data(), false, false, reinterpret_cast<const std::uint8_t*>(&k));
      if (cursor.Find(false, search.data(), 1, true, 0, ours.record.data())) {
        do {
          if (ours.Int(2) != k) break;
          ++rows;
          ours.ReadColumns(sumId, 1);
        } while (cursor.GetNextRecord(ours.record.data()) == 0);
      }
      if (!oneTransaction) cursor.ReadUnlock();
    }
    if (oneTransaction) ours.directory->Commit(true, false);
    result.ms["find_by_k_100k" + suffix] = Since(start);
    result.checks["find_by_k_100k" + suffix + " rows"] = std::to_string(rows);
    result.checks["find_by_k_100k" + suffix + " sum(id)"] = std::to_string(sumId);
  }

  const auto start = Clock::now();
  cursor.SetIndexNumber(1);
  long long inRanges = 0;
  std::vector<std::uint8_t> high(cursor.GetRecordSize(), 0);
  for (const std::int32_t a : data.rangeStarts) {
    const std::int32_t b = a + 10000;
    cursor.SetField(2, search.data(), false, false, reinterpret_cast<const std::uint8_t*>(&a));
    cursor.SetField(2, high.data(), false, false, reinterpret_cast<const std::uint8_t*>(&b));
    cursor.SetRange(false, search.data(), 1, high.data(), 1);
    inRanges += cursor.GetRecordCount();
  }
  cursor.ResetRange();
  result.ms["range_count"] = Since(start);
  result.checks["range_count sum"] = std::to_string(inRanges);

  // filter_5node: the count of the records that pass a filter of five nodes (k + 1 > 500000),
  // evaluated record by record over the whole table.
  {
    const auto filterStart = Clock::now();
    TFilter& filter = cursor.AddFilter(nullptr, "k + 1 > 500000", nullptr, nullptr);
    cursor.ActivateFilter(&filter);
    const long long passing = cursor.GetRecordCount();
    cursor.DropFilter(&filter);
    result.ms["filter_5node"] = Since(filterStart);
    result.checks["filter_5node count"] = std::to_string(passing);
  }
  for (const WhereCase& where : kWhereCases) {
    // Before the first record, as a new query stands: activating the filter finds no position to
    // walk back to.
    cursor.SetToBegin();
    const auto whereStart = Clock::now();
    TFilter& filter =
        cursor.AddFilter(nullptr, where.condition, nullptr, nullptr, {.EstimateCounts = true});
    cursor.ActivateFilter(&filter);
    const long long passing = cursor.GetRecordCount();
    cursor.DropFilter(&filter);
    result.ms[where.name] = Since(whereStart);
    result.checks[std::string(where.name) + " count"] = std::to_string(passing);
  }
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

struct Peer {
  Peer(const std::string& folder, bool wal) {
    Check(sqlite3_open((folder + "base.db").c_str(), &db), db);
    Exec(wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
    Exec(wal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
    Exec(
        "CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER, name TEXT(20), amount REAL, d "
        "TEXT(10))");
    Exec("CREATE INDEX t_k ON t(k)");
  }
  ~Peer() { sqlite3_close(db); }
  void Exec(const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db);
    return statement;
  }
  void Insert(const Data& data, int rows) {
    sqlite3_stmt* insert =
        Prepare("INSERT INTO t(id, k, name, amount, d) VALUES (?1, ?2, ?3, ?4, ?5)");
    for (int id = 1; id <= rows; ++id) {
      const RowData& row = data.rows[id - 1];
      sqlite3_bind_int(insert, 1, id);
      sqlite3_bind_int(insert, 2, row.k);
      sqlite3_bind_text(insert, 3, row.name, -1, SQLITE_STATIC);
      sqlite3_bind_double(insert, 4, row.amount);
      sqlite3_bind_text(insert, 5, row.d, -1, SQLITE_STATIC);
      Check(sqlite3_step(insert), db);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }
  void Totals(Result& result, const std::string& name) {
    sqlite3_stmt* totals = Prepare("SELECT count(*), sum(k) FROM t");
    Check(sqlite3_step(totals), db);
    result.checks[name + " count"] = std::to_string(sqlite3_column_int64(totals, 0));
    result.checks[name + " sum(k)"] = std::to_string(sqlite3_column_int64(totals, 1));
    sqlite3_finalize(totals);
  }
  sqlite3* db = nullptr;
};

Result PeerAppendTxn(const Data& data, const std::string& folder, bool wal) {
  Result result;
  Peer peer(folder, wal);
  const long long rssBefore = StatusKb("VmRSS:");
  const auto start = Clock::now();
  peer.Exec("BEGIN");
  peer.Insert(data, kRows);
  peer.Exec("COMMIT");
  result.ms["append_1M_txn"] = Since(start);
  result.rssKb = StatusKb("VmHWM:") - rssBefore;
  peer.Totals(result, "append_1M_txn");
  return result;
}

Result PeerAppendAutocommit(const Data& data, const std::string& folder, bool wal, int rows,
                            const std::string& name) {
  Result result;
  Peer peer(folder, wal);
  const long long rssBefore = StatusKb("VmRSS:");
  const auto start = Clock::now();
  peer.Insert(data, rows);
  result.ms[name] = Since(start);
  result.rssKb = StatusKb("VmHWM:") - rssBefore;
  peer.Totals(result, name);
  return result;
}

Result PeerReads(const Data& data, const std::string& folder, bool wal) {
  Result result;
  Peer peer(folder, wal);
  peer.Exec("BEGIN");
  peer.Insert(data, kRows);
  peer.Exec("COMMIT");
  const long long rssBefore = StatusKb("VmRSS:");
  sqlite3_stmt* byPk = peer.Prepare("SELECT * FROM t WHERE id = ?1");
  sqlite3_stmt* byK = peer.Prepare("SELECT * FROM t WHERE k = ?1");
  sqlite3_stmt* range = peer.Prepare("SELECT count(*) FROM t WHERE k BETWEEN ?1 AND ?2");
  const auto readColumns = [](sqlite3_stmt* statement) {
    for (int c = 0; c < 5; ++c) sqlite3_column_text(statement, c);
  };
  for (const bool oneTransaction : {false, true}) {
    const std::string suffix = oneTransaction ? "_1txn" : "";
    auto start = Clock::now();
    if (oneTransaction) peer.Exec("BEGIN");
    long long found = 0;
    long long sumK = 0;
    for (const std::int32_t id : data.pkKeys) {
      sqlite3_bind_int(byPk, 1, id);
      while (sqlite3_step(byPk) == SQLITE_ROW) {
        ++found;
        sumK += sqlite3_column_int(byPk, 1);
        readColumns(byPk);
      }
      sqlite3_reset(byPk);
    }
    if (oneTransaction) peer.Exec("COMMIT");
    result.ms["find_by_pk_100k" + suffix] = Since(start);
    result.checks["find_by_pk_100k" + suffix + " found"] = std::to_string(found);
    result.checks["find_by_pk_100k" + suffix + " sum(k)"] = std::to_string(sumK);

    start = Clock::now();
    if (oneTransaction) peer.Exec("BEGIN");
    long long rows = 0;
    long long sumId = 0;
    for (const std::int32_t k : data.kKeys) {
      sqlite3_bind_int(byK, 1, k);
      while (sqlite3_step(byK) == SQLITE_ROW) {
        ++rows;
        sumId += sqlite3_column_int(byK, 0);
        readColumns(byK);
      }
      sqlite3_reset(byK);
    }
    if (oneTransaction) peer.Exec("COMMIT");
    result.ms["find_by_k_100k" + suffix] = Since(start);
    result.checks["find_by_k_100k" + suffix + " rows"] = std::to_string(rows);
    result.checks["find_by_k_100k" + suffix + " sum(id)"] = std::to_string(sumId);
  }
  const auto start = Clock::now();
  long long inRanges = 0;
  for (const std::int32_t a : data.rangeStarts) {
    sqlite3_bind_int(range, 1, a);
    sqlite3_bind_int(range, 2, a + 10000);
    Check(sqlite3_step(range), peer.db);
    inRanges += sqlite3_column_int64(range, 0);
    sqlite3_reset(range);
  }
  result.ms["range_count"] = Since(start);
  result.checks["range_count sum"] = std::to_string(inRanges);

  {
    sqlite3_stmt* filtered = peer.Prepare("SELECT count(*) FROM t WHERE k + 1 > 500000");
    const auto filterStart = Clock::now();
    Check(sqlite3_step(filtered), peer.db);
    const long long passing = sqlite3_column_int64(filtered, 0);
    sqlite3_finalize(filtered);
    result.ms["filter_5node"] = Since(filterStart);
    result.checks["filter_5node count"] = std::to_string(passing);
  }
  for (const WhereCase& where : kWhereCases) {
    const std::string sql = std::string("SELECT count(*) FROM t WHERE ") + where.condition;
    sqlite3_stmt* filtered = peer.Prepare(sql.c_str());
    const auto whereStart = Clock::now();
    Check(sqlite3_step(filtered), peer.db);
    const long long passing = sqlite3_column_int64(filtered, 0);
    sqlite3_finalize(filtered);
    result.ms[where.name] = Since(whereStart);
    result.checks[std::string(where.name) + " count"] = std::to_string(passing);
  }
  result.rssKb = StatusKb("VmHWM:") - rssBefore;
  for (sqlite3_stmt* statement : {byPk, byK, range}) sqlite3_finalize(statement);
  return result;
}

// Runs ------------------------------------------------------------------------------------------

void Merge(Result& into, const Result& from) {
  into.ms.insert(from.ms.begin(), from.ms.end());
  into.checks.insert(from.checks.begin(), from.checks.end());
  into.rssKb = std::max(into.rssKb, from.rssKb);
}

// The medians of the runs of a step on each side, each run in a process of its own, ours and
// SQLite alternating; added to Ours and Peer.
template <class O, class P>
void Pair(const std::string& config, Result& ours, Result& peer, O oursBody, P peerBody,
          int reps = kReps) {
  const auto [o, p] = bench::MedianOfPairs("bench-cursor", oursBody, peerBody, reps, config);
  Merge(ours, o);
  Merge(peer, p);
}

// Prints a configuration's lines; a check value that differs between the sides says CHECK
// FAILED on its line and on one of its own (bench::CheckSame).
void Report(const std::string& config, const char* title, const Result& ours, const Result& peer) {
  std::printf("\n== %s\n", title);
  std::printf("%-26s %11s %11s %7s   %s\n", "workload", "ours ms", "sqlite ms", "ratio",
              "checks (ours / sqlite when they differ)");
  for (const auto& [name, ms] : ours.ms) {
    const double peerMs = peer.ms.count(name) ? peer.ms.at(name) : 0.0;
    std::string checks;
    for (const auto& [check, value] : ours.checks) {
      if (check.rfind(name + " ", 0) != 0) continue;
      const std::string peerValue = peer.checks.count(check) ? peer.checks.at(check) : "?";
      const bool same = bench::CheckSame(check + " (" + config + ")", value, peerValue);
      checks += check.substr(name.size() + 1) + "=" + value +
                (same ? "" : "/" + peerValue + " CHECK FAILED") + "  ";
    }
    std::printf("%-26s %11.1f %11.1f %7.2f   %s\n", name.c_str(), ms, peerMs,
                peerMs > 0 ? ms / peerMs : 0.0, checks.c_str());
  }
  std::printf("%-26s %11.1f %11.1f %7s   (MB, the largest of the runs)\n", "peak memory added",
              ours.rssKb / 1024.0, peer.rssKb / 1024.0, "");
}

}  // namespace

int main(int argc, char** argv) {
  // The process-wide pools the engine's programs set up (expression nodes, record bitmaps).
  engine::InitEngineLibrary();
  // An argument picks the groups whose name holds it ("txn", "autocommit", "reads", "flush",
  // "wal"); without one everything runs.
  const std::string only = argc > 1 ? argv[1] : "";
  const auto wanted = [&](const std::string& group) {
    return only.empty() || group.find(only) != std::string::npos;
  };
  const Data data;
  for (const bool flush : {true, false}) {
    const bool wal = !flush;
    const std::string config = flush ? "flush" : "wal";
    Result ours;
    Result peer;
    if (wanted(config + " txn")) {
      Pair(
          config, ours, peer, [&](const std::string& f) { return OursAppendTxn(data, f, flush); },
          [&](const std::string& f) { return PeerAppendTxn(data, f, wal); });
    }
    if (wanted(config + " autocommit")) {
      const int rows = flush ? kFlushedAutocommitRows : kAutocommitRows;
      const std::string name = "append_" + std::to_string(rows / 1000) + "k_autocommit";
      Pair(
          config, ours, peer,
          [&](const std::string& f) { return OursAppendAutocommit(data, f, flush, rows, name); },
          [&](const std::string& f) { return PeerAppendAutocommit(data, f, wal, rows, name); });
      if (!flush) {
        Pair(
            config, ours, peer,
            [&](const std::string& f) {
              return OursAppendAutocommit(data, f, false, kRows, "append_1M_autocommit");
            },
            [&](const std::string& f) {
              return PeerAppendAutocommit(data, f, true, kRows, "append_1M_autocommit");
            },
            1);
      }
    }
    if (wanted(config + " reads")) {
      Pair(
          config, ours, peer, [&](const std::string& f) { return OursReads(data, f, flush); },
          [&](const std::string& f) { return PeerReads(data, f, wal); });
    }
    if (ours.ms.empty()) continue;
    Report(config,
           flush ? "ours with an OS flush at each commit, against SQLite delete/full"
                 : "ours without an OS flush, against SQLite wal/normal",
           ours, peer);
  }
  return bench::CheckStatus();
}
