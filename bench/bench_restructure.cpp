// Restructuring a table against SQLite on the same machine, in one run, on the same data: table t
// of the benchmark workloads (id INTEGER PRIMARY KEY, k INTEGER, name TEXT(20), amount REAL,
// d TEXT(10), index t_k on k; the rows from the SplitMix64 stream of seed 20261212), built
// untimed before each run.
//
//   add_column          a column e INTEGER that every row gets as 1. Ours: RestructureTable with
//                       e DEFAULT 1 (every record copied, both indexes rebuilt, the files
//                       swapped, no backup); SQLite: ALTER TABLE t ADD COLUMN e INTEGER and
//                       UPDATE t SET e = 1, in one transaction.
//   add_column_indexed  the same and an index t_e on e. Ours: the same RestructureTable with
//                       the index in the new definition; SQLite: the two statements and
//                       CREATE INDEX t_e ON t(e), in one transaction.
//   create_index        table t built without t_k, then the index t_k on k added. Ours: AddIndex
//                       on an exclusive cursor; SQLite: CREATE INDEX t_k ON t(k), in one
//                       transaction. Checks: count and sum(k) read through the new index.
//   drop_index          the index t_k dropped. Ours: DeleteIndex on an exclusive cursor, its
//                       pages freed under the table's journal; SQLite: DROP INDEX t_k. Checks:
//                       count and sum(k) read through the primary index.
//   create_table        table t replaced by a new empty one of the same definition. Ours:
//                       CreateTable replacing the table (built beside, swapped in, the old
//                       files deleted); SQLite: DROP TABLE t and CREATE TABLE t with its index,
//                       in one transaction. Check: count(*) of the new table.
//   empty_table         every row of t gone. Ours: EmptyTable on an exclusive cursor (under the
//                       table's journal); SQLite: DELETE FROM t (its truncate optimisation).
//                       Check: count(*).
//   rename_table        t renamed to u. Ours: RenameTable (under a move record); SQLite: ALTER
//                       TABLE t RENAME TO u. Checks: count and sum(k) of u.
// Each engine and workload runs in a process of its own, three times, ours and SQLite
// alternating; the medians are printed with the ratio ours / SQLite, the check values of both
// (count(*), sum(e), sum(k)) and the peak memory the process added. Durability: ours writes the new
// table with an OS flush before the swap; SQLite runs with journal_mode=DELETE and
// synchronous=FULL. Ours caches records and index pages in 2 MB, as SQLite's page cache.
// Usage: bench_restructure [rows [workload]]   (1,000,000 rows; every workload, or the one named)
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/SqliteRows.h"
#include "bench/StepRuns.h"
#include "bench/Workloads.h"
#include "engine/base/FileList.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/Engine.h"

namespace {

using namespace engine;
using bench::Clock;
using bench::Since;
using bench::StatusKb;

constexpr int kReps = 3;
constexpr std::int32_t kCacheBytes = 2 << 20;

// The peak resident memory starts again from the current one (the untimed build's peak is not
// the workload's).
void ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

using Result = bench::StepResult;

// Ours ----------------------------------------------------------------------------------------

TFieldDesc Field(std::uint16_t number, const char* name, std::uint8_t type, std::uint8_t size = 0) {
  TFieldDesc desc = MakeEmptyFieldDesc();
  desc.FieldNo = number;
  SetShortString(desc.FieldName, name);
  desc.FieldType = type;
  desc.Size = size;
  return desc;
}

TIndexDesc Index(const char* name, std::uint16_t field, bool unique) {
  TIndexDesc desc;
  std::memset(&desc, 0, sizeof desc);
  SetShortString(desc.Name, name);
  desc.FieldNumbers[0] = field;
  desc.Unique = unique ? 1 : 0;
  return desc;
}

TTableDefinition TableT(bool withK = true) {
  TTableDefinition def;
  def.Fields = {Field(1, "id", fldInteger), Field(2, "k", fldInteger),
                Field(3, "name", fldString, 20), Field(4, "amount", fldFloat),
                Field(5, "d", fldString, 10)};
  def.Indexes[0] = Index("", 1, true);
  def.IndexCount = withK ? 1 : 0;
  if (withK) def.Indexes[1] = Index("t_k", 2, false);
  return def;
}

// Creates table t in Directory and appends the rows in one transaction (untimed).
void FillOurs(TDataDirectory& directory, int rows, bool withK) {
  TDataCursor creator(directory);
  creator.SetTableName("t");
  creator.SetExclusive(true);
  creator.CreateTable(TableT(withK), true);
  TDataCursor cursor(directory);
  cursor.SetTableName("t");
  cursor.Open();
  std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
  bench::TableRows generator;
  directory.StartTransaction();
  for (int i = 0; i < rows; ++i) {
    const bench::TableRow row = generator.Next();
    const auto id = static_cast<std::int32_t>(row.id);
    const auto k = static_cast<std::int32_t>(row.k);
    cursor.InitRecord(record.data());
    const auto set = [&](std::uint16_t field, const void* value) {
      cursor.SetField(field, record.data(), false, false, static_cast<const std::uint8_t*>(value));
    };
    set(1, &id);
    set(2, &k);
    set(3, row.name);
    set(4, &row.amount);
    set(5, row.d);
    cursor.AppendRecord(record.data(), false);
  }
  directory.Commit(true, true);
}

// count and sum of integer Fields, read through the cursor's active index.
std::vector<long long> OursTotals(TDataCursor& cursor, const std::vector<std::uint16_t>& fields) {
  std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
  std::vector<long long> totals(fields.size() + 1, 0);
  while (cursor.GetNextRecord(record.data()) == 0) {
    ++totals[0];
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::uint8_t bytes[kMaxFieldSize + 1] = {};
      bool isNull = false;
      cursor.GetField(fields[i], record.data(), isNull, bytes);
      std::int32_t value;
      std::memcpy(&value, bytes, 4);
      totals[i + 1] += value;
    }
  }
  return totals;
}

// Table t built (with its index t_k when WithK), then Operation timed on a cursor set up on t
// (opened exclusively first when Open), closed, and the checks read by Check.
Result OursTimed(int rows, const std::string& folder, const std::string& name, bool withK,
                 bool open, const std::function<void(TDataCursor&)>& operation,
                 const std::function<void(TDataDirectory&, Result&)>& check) {
  Result result;
  {
    TDataSession session(false);
    session.IndexBufferBytes = kCacheBytes;
    session.RecordBufferBytes = kCacheBytes;
    TDataDirectory* directory = session.OpenDirectory("Bench", folder);
    FillOurs(*directory, rows, withK);
    TDataCursor cursor(*directory);
    cursor.SetTableName("t");
    cursor.SetExclusive(true);
    if (open) cursor.Open();
    ResetPeakMemory();
    const long long rssBefore = StatusKb("VmRSS:");
    const auto start = Clock::now();
    operation(cursor);
    result.ms[name] = Since(start);
    result.rssKb = StatusKb("VmHWM:") - rssBefore;
    cursor.Close();
    check(*directory, result);
    session.CloseDirectory(directory);
  }
  FreeFileList();
  return result;
}

// count(*) and the sums of Sums' fields of Table, read through Index, into Result's checks
// "<Name> count" and "<Name> sum(<field>)".
void OursCheckTotals(TDataDirectory& directory, const std::string& table, const std::string& index,
                     const std::string& name,
                     const std::vector<std::pair<std::uint16_t, const char*>>& sums,
                     Result& result) {
  TDataCursor reader(directory);
  reader.SetTableName(table);
  reader.Open();
  reader.SetIndexName(index);
  std::vector<std::uint16_t> fields;
  for (const auto& [field, label] : sums) fields.push_back(field);
  const std::vector<long long> totals = OursTotals(reader, fields);
  result.checks[name + " count"] = std::to_string(totals[0]);
  for (std::size_t i = 0; i < sums.size(); ++i) {
    result.checks[name + " sum(" + sums[i].second + ")"] = std::to_string(totals[i + 1]);
  }
  reader.Close();
}

Result OursCreateIndex(int rows, const std::string& folder) {
  return OursTimed(
      rows, folder, "create_index", false, true,
      [](TDataCursor& cursor) {
        cursor.AddIndex(Index("t_k", 2, false));
        cursor.Table()->FlushBuffers({.Data = true, .Index = true, .Blob = true, .FlushOS = true});
      },
      [](TDataDirectory& directory, Result& result) {
        OursCheckTotals(directory, "t", "t_k", "create_index", {{2, "k"}}, result);
      });
}

Result OursAddColumn(int rows, const std::string& folder, bool indexed) {
  const std::string name = indexed ? "add_column_indexed" : "add_column";
  TTableDefinition def = TableT();
  def.Fields.push_back(Field(6, "e", fldInteger));
  SetShortString(def.Fields.back().DefaultValue, "1");
  if (indexed) {
    def.IndexCount = 2;
    def.Indexes[2] = Index("t_e", 6, false);
  }
  // count(*), sum(e) and sum(k), read through the new index when there is one.
  return OursTimed(
      rows, folder, name, true, false,
      [&](TDataCursor& cursor) { cursor.RestructureTable(def, -1, true); },
      [&](TDataDirectory& directory, Result& result) {
        OursCheckTotals(directory, "t", indexed ? "t_e" : "", name, {{2, "k"}, {6, "e"}}, result);
      });
}

Result OursDropIndex(int rows, const std::string& folder) {
  return OursTimed(
      rows, folder, "drop_index", true, true,
      [](TDataCursor& cursor) {
        cursor.DeleteIndex("t_k", true);
        cursor.Table()->FlushBuffers({.Index = true, .FlushOS = true});
      },
      [](TDataDirectory& directory, Result& result) {
        OursCheckTotals(directory, "t", "", "drop_index", {{2, "k"}}, result);
      });
}

Result OursCreateTable(int rows, const std::string& folder) {
  return OursTimed(
      rows, folder, "create_table", true, false,
      [](TDataCursor& cursor) { cursor.CreateTable(TableT(), true); },
      [](TDataDirectory& directory, Result& result) {
        OursCheckTotals(directory, "t", "", "create_table", {}, result);
      });
}

Result OursEmptyTable(int rows, const std::string& folder) {
  return OursTimed(
      rows, folder, "empty_table", true, true, [](TDataCursor& cursor) { cursor.EmptyTable(); },
      [](TDataDirectory& directory, Result& result) {
        OursCheckTotals(directory, "t", "", "empty_table", {}, result);
      });
}

Result OursRenameTable(int rows, const std::string& folder) {
  return OursTimed(
      rows, folder, "rename_table", true, false,
      [](TDataCursor& cursor) { cursor.RenameTable("u"); },
      [](TDataDirectory& directory, Result& result) {
        OursCheckTotals(directory, "u", "", "rename_table", {{2, "k"}}, result);
      });
}

// SQLite ----------------------------------------------------------------------------------------

void Check(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(2);
  }
}

// Opens base.db in Folder and fills table t (with the index t_k when WithK), untimed.
sqlite3* FillPeer(int rows, const std::string& folder, bool withK) {
  sqlite3* db = nullptr;
  Check(sqlite3_open((folder + "base.db").c_str(), &db), db);
  const auto exec = [&](const char* sql) {
    Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
  };
  exec("PRAGMA journal_mode=DELETE");
  exec("PRAGMA synchronous=FULL");
  exec("CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER, name TEXT(20), amount REAL, d TEXT(10))");
  if (withK) exec("CREATE INDEX t_k ON t(k)");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO t(id, k, name, amount, d) VALUES (?1, ?2, ?3, ?4, ?5)",
                           -1, &insert, nullptr),
        db);
  bench::TableRows generator;
  exec("BEGIN");
  for (int i = 0; i < rows; ++i) {
    const bench::TableRow row = generator.Next();
    bench::BindTableRow(insert, row);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  exec("COMMIT");
  sqlite3_finalize(insert);
  return db;
}

Result PeerCreateIndex(int rows, const std::string& folder) {
  Result result;
  sqlite3* db = FillPeer(rows, folder, false);
  const auto exec = [&](const char* sql) {
    Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
  };
  ResetPeakMemory();
  const long long rssBefore = StatusKb("VmRSS:");
  const auto start = Clock::now();
  exec("BEGIN");
  exec("CREATE INDEX t_k ON t(k)");
  exec("COMMIT");
  result.ms["create_index"] = Since(start);
  result.rssKb = StatusKb("VmHWM:") - rssBefore;
  sqlite3_stmt* totals = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT count(*), sum(k) FROM t", -1, &totals, nullptr), db);
  Check(sqlite3_step(totals), db);
  result.checks["create_index count"] = std::to_string(sqlite3_column_int64(totals, 0));
  result.checks["create_index sum(k)"] = std::to_string(sqlite3_column_int64(totals, 1));
  sqlite3_finalize(totals);
  sqlite3_close(db);
  return result;
}

Result PeerAddColumn(int rows, const std::string& folder, bool indexed) {
  Result result;
  const std::string name = indexed ? "add_column_indexed" : "add_column";
  sqlite3* db = FillPeer(rows, folder, true);
  const auto exec = [&](const char* sql) {
    Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
  };
  ResetPeakMemory();
  const long long rssBefore = StatusKb("VmRSS:");
  const auto start = Clock::now();
  exec("BEGIN");
  exec("ALTER TABLE t ADD COLUMN e INTEGER");
  exec("UPDATE t SET e = 1");
  if (indexed) exec("CREATE INDEX t_e ON t(e)");
  exec("COMMIT");
  result.ms[name] = Since(start);
  result.rssKb = StatusKb("VmHWM:") - rssBefore;

  sqlite3_stmt* totals = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT count(*), sum(e), sum(k) FROM t", -1, &totals, nullptr), db);
  Check(sqlite3_step(totals), db);
  result.checks[name + " count"] = std::to_string(sqlite3_column_int64(totals, 0));
  result.checks[name + " sum(e)"] = std::to_string(sqlite3_column_int64(totals, 1));
  result.checks[name + " sum(k)"] = std::to_string(sqlite3_column_int64(totals, 2));
  sqlite3_finalize(totals);
  sqlite3_close(db);
  return result;
}

// The file operations: table t filled with its index t_k, then Sql timed in one transaction;
// Checks (count and sums of one row) read into Result's checks Name <column>.
Result PeerFileOperation(int rows, const std::string& folder, const std::string& name,
                         const std::vector<const char*>& sql, const char* checks,
                         const std::vector<std::string>& columns) {
  Result result;
  sqlite3* db = FillPeer(rows, folder, true);
  const auto exec = [&](const char* text) {
    Check(sqlite3_exec(db, text, nullptr, nullptr, nullptr), db);
  };
  ResetPeakMemory();
  const long long rssBefore = StatusKb("VmRSS:");
  const auto start = Clock::now();
  exec("BEGIN");
  for (const char* text : sql) exec(text);
  exec("COMMIT");
  result.ms[name] = Since(start);
  result.rssKb = StatusKb("VmHWM:") - rssBefore;
  sqlite3_stmt* totals = nullptr;
  Check(sqlite3_prepare_v2(db, checks, -1, &totals, nullptr), db);
  Check(sqlite3_step(totals), db);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    result.checks[name + " " + columns[i]] =
        std::to_string(sqlite3_column_int64(totals, static_cast<int>(i)));
  }
  sqlite3_finalize(totals);
  sqlite3_close(db);
  return result;
}

Result PeerDropIndex(int rows, const std::string& folder) {
  return PeerFileOperation(rows, folder, "drop_index", {"DROP INDEX t_k"},
                           "SELECT count(*), sum(k) FROM t", {"count", "sum(k)"});
}

Result PeerCreateTable(int rows, const std::string& folder) {
  return PeerFileOperation(rows, folder, "create_table",
                           {"DROP TABLE t",
                            "CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER, name TEXT(20), "
                            "amount REAL, d TEXT(10))",
                            "CREATE INDEX t_k ON t(k)"},
                           "SELECT count(*) FROM t", {"count"});
}

Result PeerEmptyTable(int rows, const std::string& folder) {
  return PeerFileOperation(rows, folder, "empty_table", {"DELETE FROM t"}, "SELECT count(*) FROM t",
                           {"count"});
}

Result PeerRenameTable(int rows, const std::string& folder) {
  return PeerFileOperation(rows, folder, "rename_table", {"ALTER TABLE t RENAME TO u"},
                           "SELECT count(*), sum(k) FROM u", {"count", "sum(k)"});
}

// Runs ------------------------------------------------------------------------------------------

}  // namespace

int main(int argc, char** argv) {
  // The process-wide pools the engine's programs set up (expression nodes, record bitmaps).
  engine::InitEngineLibrary();
  const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::kTableRows;
  std::printf(
      "== restructuring table t of %d rows: ours (RestructureTable) against SQLite "
      "(ALTER TABLE, UPDATE, CREATE INDEX); AddIndex against CREATE INDEX; DeleteIndex, "
      "CreateTable, EmptyTable and RenameTable against DROP INDEX, DROP and CREATE TABLE, DELETE "
      "and ALTER TABLE RENAME\n",
      rows);
  std::printf("%-22s %11s %11s %7s %9s %9s   %s\n", "workload", "ours ms", "sqlite ms", "ratio",
              "ours MB", "sqlite MB", "checks (ours / sqlite when they differ)");
  const std::string only = argc > 2 ? argv[2] : "";
  using Run = std::function<Result(const std::string&)>;
  struct Workload {
    const char* Name;
    Run Ours;
    Run Peer;
  };
  const std::vector<Workload> workloads = {
      {"add_column", [&](const std::string& f) { return OursAddColumn(rows, f, false); },
       [&](const std::string& f) { return PeerAddColumn(rows, f, false); }},
      {"add_column_indexed", [&](const std::string& f) { return OursAddColumn(rows, f, true); },
       [&](const std::string& f) { return PeerAddColumn(rows, f, true); }},
      {"create_index", [&](const std::string& f) { return OursCreateIndex(rows, f); },
       [&](const std::string& f) { return PeerCreateIndex(rows, f); }},
      {"drop_index", [&](const std::string& f) { return OursDropIndex(rows, f); },
       [&](const std::string& f) { return PeerDropIndex(rows, f); }},
      {"create_table", [&](const std::string& f) { return OursCreateTable(rows, f); },
       [&](const std::string& f) { return PeerCreateTable(rows, f); }},
      {"empty_table", [&](const std::string& f) { return OursEmptyTable(rows, f); },
       [&](const std::string& f) { return PeerEmptyTable(rows, f); }},
      {"rename_table", [&](const std::string& f) { return OursRenameTable(rows, f); },
       [&](const std::string& f) { return PeerRenameTable(rows, f); }},
  };
  for (const Workload& workload : workloads) {
    if (!only.empty() && only != workload.Name) continue;
    // Each run in a process of its own, ours and SQLite alternating.
    const auto [ours, peer] =
        bench::MedianOfPairs("bench-restructure", workload.Ours, workload.Peer, kReps);
    for (const auto& [name, ms] : ours.ms) {
      const double peerMs = peer.ms.count(name) ? peer.ms.at(name) : 0.0;
      std::string checks;
      for (const auto& [check, value] : ours.checks) {
        const std::string peerValue = peer.checks.count(check) ? peer.checks.at(check) : "?";
        const bool same = bench::CheckSame(check, value, peerValue);
        checks += check.substr(name.size() + 1) + "=" + value +
                  (same ? "" : "/" + peerValue + " CHECK FAILED") + "  ";
      }
      std::printf("%-22s %11.1f %11.1f %7.2f %9.1f %9.1f   %s\n", name.c_str(), ms, peerMs,
                  peerMs > 0 ? ms / peerMs : 0.0, ours.rssKb / 1024.0, peer.rssKb / 1024.0,
                  checks.c_str());
      std::printf("ratio %-34s ours/peer = %.2f (%.4g / %.4g)\n", name.c_str(),
                  peerMs > 0 ? ms / peerMs : 0.0, ms, peerMs);
    }
  }
  return bench::CheckStatus();
}
