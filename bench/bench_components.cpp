// The engine components (table and query) against SQLite on the same machine, in one run, on
// the same data. Every line prints ours and SQLite's seconds, the ratio ours / SQLite and both
// check values, which must agree: a difference, or runs of a side that disagree, says CHECK
// FAILED on the line and on one of its own naming what differed, and the program exits with 1.
//
// Part 1, table c (id INTEGER primary key, k INTEGER with an index, name TEXT(20)), 100,000 rows.
// Each line runs 3 times on each side, ours and SQLite alternating, and prints the medians (a
// side whose runs disagree on the check says so). No warm-up run: the first run of each side
// pays its own fresh memory and caches, and the median leaves that run out for both sides alike.
//   insert_100k_table   the rows appended through TQUENTOTable (AppendRecord) in one transaction;
//                       SQLite: a prepared INSERT in one transaction. The first run makes table
//                       c, the others tables of their own (c_1, c_2)
//   insert_100k_query   the rows inserted through one prepared TQUENTOQuery with :parameters
//                       (ExecSQL per row) in one transaction into a table of c's layout (c2,
//                       c2_1, c2_2); SQLite as above, into tables of its own
//   locate_index_1k     1,000 Locate calls on k (an index fits); SQLite: SELECT ... WHERE k = ?
//   locate_filter_20    20 Locate calls on name (no index: an engine filter); SQLite: the same
//   read_100k_table     every row and field read to the end through the table component
//   read_100k_block     the same in block reads (SetBlockReadSize)
//   select_100k         "SELECT id, k, name FROM c" opened through TQUENTOQuery and read to the
//                       end; SQLite: the same statement stepped to the end
//   find_query_10k      10,000 openings of one prepared "SELECT * FROM c WHERE id = :id", every
//                       field read; SQLite: the same statement stepped
//   find_live_10k       the same with RequestLive (as the server runs its clients' SQL)
//                       Both find lines run inside one transaction on both sides, as the reads
//                       then are the same situation: SQLite's BEGIN takes its shared lock at the
//                       first step and holds it to COMMIT; ours holds the table's header
//                       semaphore from StartTransaction to Commit, and a read under it takes no
//                       reader byte and checks no header (strace: no fcntl per lookup, where
//                       outside a transaction each lookup takes and gives back the reader byte
//                       and reads the index and data headers). The lookups outside a
//                       transaction are part 2's find_by_pk_100k and find_by_k_100k, against
//                       SQLite's autocommit. Both sides have one cache budget of the same size
//                       for both find lines: SQLite its default page cache (2,048,000 bytes for
//                       the whole database), ours the index cache of the one index a lookup
//                       walks (IndexBufferBytes 2,031,616) and the table's record cache
//                       (RecordBufferBytes 16,384), together the same 2,048,000 bytes; the
//                       program prints what ours' caches of the table held after the lines.
// "part1 <line>" runs one line of part 1 (its table built untimed first). The work of each side
// of a line is one function (OursFind, PeerFind, ...), kept out of line so that a profiler can
// collect it alone (valgrind --tool=callgrind --toggle-collect='*OursFind*').
// Part 2, the shared benchmark workloads on table t (1,000,000 rows drawn as Workloads.h says)
// through TQUENTOQuery (parameters are :names; k % m is written k - CAST(k / m AS INTEGER) * m)
// beside SQLite, under both configurations, each in its own folder and databases: delete/full
// (SQLite journal_mode=DELETE, synchronous=FULL; ours commits with a flush, Commit(true), and
// runs its autocommit statements with the session's ForceBufferFlush) and wal/normal (WAL,
// synchronous=NORMAL; ours commits without a flush). Each workload runs 3 times on each side
// (unless the line says "(1 run)"), ours and SQLite alternating, the timed runs one after
// another with nothing between them; then once more on each side for its peak memory (the heap
// trimmed and the process's peak RSS reset first, the time not counted). A line prints its
// configuration, the medians, the ratio ours / SQLite, each side's peak memory (the growth of
// the process's peak RSS over its RSS at the start of the memory run) and the check values:
// integers exact, float sums with 2 or 4 decimals, which may differ only in the last digit
// (summing order); otherwise, or when a side's runs disagree, "CHECK FAILED".
//   append_1M_txn          one prepared INSERT in one transaction into a new database, rows
//                          made in chunks of 10,000 outside the timed parts; it runs once (the
//                          slowest line), and its database is base, on which the others run;
//                          its memory run appends into a database of its own
//   append_10k_autocommit  the first 10,000 rows, no transaction. Ours runs each INSERT on its
//                          own: under the table's header lock, the new record's lock and the
//                          index's writer region it writes the record, its index pages and the
//                          data header, and under delete/full flushes its files (strace: 12.6
//                          fdatasync/fsync calls a row against SQLite's 4; the line says so).
//                          SQLite commits each row.
//                          Under delete/full it runs once, without a memory run (bound by the
//                          disk's sync time)
//   scan_1M, where_sel_0.1/_10/_90, group_by_100/_100k, range_count, order_by_1M
//                          read-only on base (SQLite: one connection per workload, opened
//                          untimed); results read to the end, GROUP BY and ORDER BY order checked.
//                          SQLite's own plan for where_sel walks its index on k: each where_sel
//                          line is printed against it and, as where_sel_*_scan, against SQLite's
//                          table scan (NOT INDEXED); SQLite's faster plan of the two is marked
//   find_by_pk_100k, find_by_k_100k
//                          100,000 keys, one prepared query opened per key, every column read.
//                          No transaction on either side: ours takes the table's reader lock at
//                          each lookup, SQLite runs one read transaction a lookup (strace -y -e
//                          trace=fcntl under wal/normal: 2 calls a lookup on each side, ours on
//                          the index file, SQLite on its -shm; none inside a transaction). The
//                          _1txn lines run the same lookups inside one transaction on both sides
//                          (ours StartTransaction ... Commit, SQLite BEGIN ... COMMIT). Both
//                          sides have one cache budget of 2,048,000 bytes, as in part 1's find
//                          lines (the note says so, with what ours' caches held afterwards)
//   join_10k_x_20          on join.db (tables a and b, seed 4), built once per configuration
//   insert_select_100k, update_25k, delete_10k
//                          each run on a fresh copy of base (synced, untimed; t2 made untimed),
//                          the statement between StartTransaction and Commit (SQLite: BEGIN ...
//                          COMMIT)
// The blob workloads run in bench_blob. "part1" or "part2" as the argument runs one part;
// "part2 delete/full" or "part2 wal/normal" one configuration, "part1 find_query_10k" one line,
// "part2 wal/normal find_by_pk_100k" one line of part 2 (append_1M_txn runs too: it makes base).
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/EngineSql.h"
#include "bench/SqliteRows.h"
#include "bench/Workloads.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOTable.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataFile.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/IndexFile.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::TDataSession;
using engine::TQUENTODatabase;
using engine::TQUENTOQuery;
using engine::TQUENTOSession;
using engine::TQUENTOTable;

constexpr int kRows = 100'000;
constexpr int kLocates = 1'000;
constexpr int kScans = 20;
constexpr int kFinds = 10'000;
constexpr int kLiveFinds = 10'000;
// SQLite's default page cache (cache_size -2000: 2000 KiB), one budget for the pages of the
// whole database. The find lines of both parts give ours the same budget in all: a lookup walks
// one index, whose cache (IndexBufferBytes, a cache per index) and the table's record cache
// (RecordBufferBytes) come together to SQLite's page cache.
constexpr std::int32_t kPeerCacheBytes = 2'048'000;
constexpr std::int32_t kOursRecordCacheBytes = 16'384;
constexpr std::int32_t kOursIndexCacheBytes = kPeerCacheBytes - kOursRecordCacheBytes;

// Gives Session the find lines' cache budget until destroyed, then its own settings back.
class FindBudget {
 public:
  explicit FindBudget(TDataSession& session)
      : session_(session), index_(session.IndexBufferBytes), records_(session.RecordBufferBytes) {
    session.IndexBufferBytes = kOursIndexCacheBytes;
    session.RecordBufferBytes = kOursRecordCacheBytes;
  }
  ~FindBudget() {
    session_.IndexBufferBytes = index_;
    session_.RecordBufferBytes = records_;
  }
  FindBudget(const FindBudget&) = delete;
  FindBudget& operator=(const FindBudget&) = delete;

 private:
  TDataSession& session_;
  const std::int32_t index_;
  const std::int32_t records_;
};

// What ours' caches of Table (open in Db) hold: its index pages, every index, and its records.
std::string CachesHeld(TQUENTODatabase& db, const char* table) {
  engine::TDataTable* t = db.Handle() != nullptr ? db.Handle()->FindTable(table, false) : nullptr;
  if (t == nullptr) return std::string("table ") + table + " not open";
  const double index = static_cast<double>(t->IndexFile().CachedPageBytes());
  const double records =
      static_cast<double>(t->DataFile().GetCachedCount()) * t->DataFile().GetRecordSize();
  char text[160];
  std::snprintf(text, sizeof text,
                "ours' caches of %s held %.0f KiB (index pages %.0f, records %.0f) of the %.0f "
                "KiB budget",
                table, (index + records) / 1024, index / 1024, records / 1024,
                kPeerCacheBytes / 1024.0);
  return text;
}

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}
long long KeyOf(int id) {
  return (static_cast<long long>(id) * 7919) % kRows;
}
std::string NameOf(int id) {
  return "Nombre " + std::to_string(id);
}

// The runs of one side of a part-1 line: the seconds and the check of each.
class Runs {
 public:
  void Add(double seconds, long long check) {
    checks_.push_back(check);
    seconds_.push_back(seconds);
  }
  double Median() const {
    std::vector<double> t = seconds_;
    std::sort(t.begin(), t.end());
    const std::size_t n = t.size();
    return n == 0 ? 0 : n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
  }
  // The check of the first run.
  std::string Check() const { return checks_.empty() ? "" : std::to_string(checks_.front()); }
  const std::vector<long long>& Checks() const { return checks_; }

 private:
  std::vector<double> seconds_;
  std::vector<long long> checks_;
};

// A part-1 line; its checks go through bench::CheckRuns and bench::CheckSame.
void Line(const std::string& name, const Runs& ours, const Runs& peer) {
  bool same = bench::CheckRuns(name + " (ours)", ours.Checks());
  same = bench::CheckRuns(name + " (sqlite)", peer.Checks()) && same;
  const bool agree = bench::CheckSame(name, ours.Check(), peer.Check()) && same;
  std::printf("%-22s ours %8.4f s  sqlite %8.4f s  ratio ours/peer = %6.2f  check %s | %s%s%s\n",
              name.c_str(), ours.Median(), peer.Median(), ours.Median() / peer.Median(),
              ours.Check().c_str(), peer.Check().c_str(), same ? "" : " (runs differ)",
              agree ? "" : "  CHECK FAILED");
  std::fflush(stdout);
}

// ---------------------------------------------------------------- SQLite helpers

sqlite3* OpenPeer(const std::string& path,
                  const char* pragmas = "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL") {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  sqlite3_exec(db, pragmas, nullptr, nullptr, nullptr);
  return db;
}

void PeerExec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql.c_str(), error ? error : "");
    std::exit(1);
  }
}

sqlite3_stmt* PeerPrepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql.c_str(), sqlite3_errmsg(db));
    std::exit(1);
  }
  return st;
}

// ---------------------------------------------------------------- our helpers

std::unique_ptr<TQUENTOQuery> Query(const std::string& sql, const std::string& database = "Bench") {
  auto q = std::make_unique<TQUENTOQuery>();
  q->SetDatabaseName(database);
  q->SetSQL(sql);
  return q;
}

int OursExec(const std::string& sql, const std::string& database = "Bench") {
  auto q = Query(sql, database);
  q->ExecSQL();
  const int rows = q->RowsAffected();
  q->Close();
  return rows;
}

// ---------------------------------------------------------------- part 1

constexpr int kPartOneRuns = 3;

// Each side's work for one run of a line: its seconds; Check gets the run's check value.

// Table Name in c's layout, its rows appended through the table component in one transaction.
[[gnu::noinline]] double OursInsertTable(TQUENTODatabase& db, const std::string& name,
                                         long long& check) {
  TQUENTOTable t;
  t.SetDatabaseName(db.DatabaseName());
  t.SetTableName(name);
  t.GetFieldDefs().Add("id", platform::FieldType::Integer, 0, true);
  t.GetFieldDefs().Add("k", platform::FieldType::Integer);
  t.GetFieldDefs().Add("name", platform::FieldType::String, 20);
  t.IndexDefs().Add("", "id", {.Primary = true, .Unique = true});
  t.IndexDefs().Add("t_k", "k");
  t.CreateTable();
  t.GetFieldDefs().Clear();
  t.Open();
  const auto start = Clock::now();
  db.StartTransaction();
  for (int id = 1; id <= kRows; ++id) t.AppendRecord({id, KeyOf(id), NameOf(id)});
  db.Commit(true);
  const double seconds = Since(start);
  check = kRows;
  return seconds;
}

// Table Name made by SQL, its rows inserted through one prepared query with :parameters in
// one transaction.
[[gnu::noinline]] double OursInsertQuery(TQUENTODatabase& db, const std::string& name,
                                         long long& check) {
  const std::string& database = db.DatabaseName();
  OursExec("CREATE TABLE " + name + " (id INTEGER, k INTEGER, name CHAR(20), PRIMARY KEY (id))",
           database);
  OursExec("CREATE INDEX " + name + "_k ON " + name + " (k)", database);
  auto insert = Query("INSERT INTO " + name + " (id, k, name) VALUES (:id, :k, :name)", database);
  insert->Prepare();
  platform::Param& id = insert->ParamByName("id");
  platform::Param& k = insert->ParamByName("k");
  platform::Param& text = insert->ParamByName("name");
  check = 0;
  const auto start = Clock::now();
  db.StartTransaction();
  for (int i = 1; i <= kRows; ++i) {
    id.SetAsInteger(i);
    k.SetAsInteger(static_cast<int>(KeyOf(i)));
    text.SetAsString(NameOf(i));
    insert->ExecSQL();
    check += insert->RowsAffected();
  }
  db.Commit(true);
  return Since(start);
}

[[gnu::noinline]] double OursLocateIndex(TQUENTOTable& t, long long& check) {
  check = 0;
  const auto start = Clock::now();
  for (int i = 0; i < kLocates; ++i)
    if (t.Locate("k", {KeyOf(i * 97 + 1)})) check += t.FieldByName("id").AsInteger();
  return Since(start);
}

[[gnu::noinline]] double OursLocateFilter(TQUENTOTable& t, long long& check) {
  check = 0;
  const auto start = Clock::now();
  for (int i = 0; i < kScans; ++i)
    if (t.Locate("name", {NameOf(kRows - i * 1000)})) check += t.FieldByName("id").AsInteger();
  return Since(start);
}

[[gnu::noinline]] double OursReadTable(TQUENTOTable& t, bool block, long long& check) {
  platform::Field& fid = t.FieldByName("id");
  platform::Field& fk = t.FieldByName("k");
  platform::Field& fname = t.FieldByName("name");
  check = 0;
  const auto start = Clock::now();
  t.First();
  if (block) t.SetBlockReadSize(1000);
  for (; !t.Eof(); t.Next())
    check += fid.AsInteger() + fk.AsInteger() + static_cast<long long>(fname.AsString().size());
  if (block) t.SetBlockReadSize(0);
  return Since(start);
}

[[gnu::noinline]] double OursSelect(long long& check) {
  check = 0;
  const auto start = Clock::now();
  auto q = Query("SELECT id, k, name FROM c");
  q->Open();
  platform::Field& qid = q->FieldByName("id");
  platform::Field& qk = q->FieldByName("k");
  platform::Field& qname = q->FieldByName("name");
  for (; !q->Eof(); q->Next())
    check += qid.AsInteger() + qk.AsInteger() + static_cast<long long>(qname.AsString().size());
  q.reset();
  return Since(start);
}

// One prepared query opened per key (canned, or live with RequestLive), in one transaction;
// Held, when given, receives what ours' caches of c held at the end (after the time is taken,
// while the query still holds the table open).
[[gnu::noinline]] double OursFind(TQUENTODatabase& db, bool live, long long& check,
                                  std::string* held) {
  auto q = Query("SELECT * FROM c WHERE id = :id");
  q->SetRequestLive(live);
  q->Prepare();
  platform::Param& id = q->ParamByName("id");
  check = 0;
  const auto start = Clock::now();
  db.StartTransaction();
  for (int i = 0; i < (live ? kLiveFinds : kFinds); ++i) {
    id.SetAsInteger(static_cast<int>(KeyOf(i) + 1));
    q->Open();
    for (; !q->Eof(); q->Next())
      check += q->Fields(1).AsInteger() + static_cast<long long>(q->Fields(2).AsString().size());
    q->Close();
  }
  db.Commit(false);
  const double seconds = Since(start);
  if (held != nullptr) *held = CachesHeld(db, "c");
  return seconds;
}

[[gnu::noinline]] double PeerInsert(sqlite3* db, const std::string& name, long long& check) {
  PeerExec(db, "CREATE TABLE " + name + "(id INTEGER PRIMARY KEY, k INTEGER, name TEXT(20))");
  PeerExec(db, "CREATE INDEX " + name + "_k ON " + name + "(k)");
  const auto start = Clock::now();
  PeerExec(db, "BEGIN");
  sqlite3_stmt* st = PeerPrepare(db, "INSERT INTO " + name + " VALUES (?, ?, ?)");
  for (int id = 1; id <= kRows; ++id) {
    const std::string text = NameOf(id);
    sqlite3_bind_int(st, 1, id);
    sqlite3_bind_int64(st, 2, KeyOf(id));
    sqlite3_bind_text(st, 3, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  PeerExec(db, "COMMIT");
  const double seconds = Since(start);
  check = kRows;
  return seconds;
}

[[gnu::noinline]] double PeerLocateIndex(sqlite3* db, long long& check) {
  check = 0;
  const auto start = Clock::now();
  sqlite3_stmt* st = PeerPrepare(db, "SELECT id, k, name FROM c WHERE k = ? LIMIT 1");
  for (int i = 0; i < kLocates; ++i) {
    sqlite3_bind_int64(st, 1, KeyOf(i * 97 + 1));
    if (sqlite3_step(st) == SQLITE_ROW) check += sqlite3_column_int(st, 0);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  return Since(start);
}

[[gnu::noinline]] double PeerLocateFilter(sqlite3* db, long long& check) {
  check = 0;
  const auto start = Clock::now();
  sqlite3_stmt* st = PeerPrepare(db, "SELECT id, k, name FROM c WHERE name = ? LIMIT 1");
  for (int i = 0; i < kScans; ++i) {
    const std::string name = NameOf(kRows - i * 1000);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) check += sqlite3_column_int(st, 0);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  return Since(start);
}

[[gnu::noinline]] double PeerRead(sqlite3* db, long long& check) {
  check = 0;
  const auto start = Clock::now();
  sqlite3_stmt* st = PeerPrepare(db, "SELECT id, k, name FROM c");
  while (sqlite3_step(st) == SQLITE_ROW)
    check += sqlite3_column_int(st, 0) + sqlite3_column_int64(st, 1) + sqlite3_column_bytes(st, 2);
  sqlite3_finalize(st);
  return Since(start);
}

[[gnu::noinline]] double PeerFind(sqlite3* db, bool live, long long& check) {
  sqlite3_stmt* st = PeerPrepare(db, "SELECT * FROM c WHERE id = ?");
  check = 0;
  const auto start = Clock::now();
  PeerExec(db, "BEGIN");
  for (int i = 0; i < (live ? kLiveFinds : kFinds); ++i) {
    sqlite3_bind_int64(st, 1, KeyOf(i) + 1);
    while (sqlite3_step(st) == SQLITE_ROW)
      check += sqlite3_column_int64(st, 1) + sqlite3_column_bytes(st, 2);
    sqlite3_reset(st);
  }
  PeerExec(db, "COMMIT");
  const double seconds = Since(start);
  sqlite3_finalize(st);
  return seconds;
}

// Runs Body on a database of ours of its own ("Scratch", a folder of its own) or on a SQLite file
// of its own, removed afterwards: the runs of the insert lines but the one that makes table c.
double InOursScratch(const std::string& base, const std::function<double(TQUENTODatabase&)>& body) {
  const std::string folder = base + "scratch/";
  std::filesystem::create_directories(folder);
  double seconds = 0;
  {
    TQUENTODatabase db;
    db.SetDatabaseName("Scratch");
    db.SetDirectory(folder);
    db.Open();
    seconds = body(db);
  }
  std::filesystem::remove_all(folder);
  return seconds;
}

double InPeerScratch(const std::string& base, const std::function<double(sqlite3*)>& body) {
  const std::string file = base + "scratch.db";
  sqlite3* db = OpenPeer(file);
  const double seconds = body(db);
  sqlite3_close(db);
  std::filesystem::remove(file);
  std::filesystem::remove(file + "-journal");
  return seconds;
}

// Only: the name of the one line to run (its tables built untimed), or empty for all.
void PartOne(const std::string& base, const std::string& only) {
  std::printf(
      "part 1: table c, %d rows; median of %d runs each side, ours and SQLite "
      "alternating\n",
      kRows, kPartOneRuns);
  std::fflush(stdout);
  TQUENTODatabase db;
  db.SetDatabaseName("Bench");
  db.SetDirectory(base);
  db.Open();
  sqlite3* peer = OpenPeer(base + "peer1.db");
  const auto runs = [&](const char* name, const std::function<double(int, long long&)>& ours,
                        const std::function<double(int, long long&)>& theirs) {
    if (!only.empty() && only != name) return;
    Runs o, p;
    for (int run = 0; run < kPartOneRuns; ++run) {
      long long check = 0;
      double seconds = ours(run, check);
      o.Add(seconds, check);
      seconds = theirs(run, check);
      p.Add(seconds, check);
    }
    Line(name, o, p);
  };
  // The first run of insert_100k_table makes table c, on which the other lines run.
  runs(
      "insert_100k_table",
      [&](int run, long long& check) {
        if (run == 0) return OursInsertTable(db, "c", check);
        return InOursScratch(base,
                             [&](TQUENTODatabase& s) { return OursInsertTable(s, "c", check); });
      },
      [&](int run, long long& check) {
        if (run == 0) return PeerInsert(peer, "c", check);
        return InPeerScratch(base, [&](sqlite3* s) { return PeerInsert(s, "c", check); });
      });
  if (!only.empty() && only != "insert_100k_table") {
    long long check = 0;
    OursInsertTable(db, "c", check);
    PeerInsert(peer, "c", check);
  }
  runs(
      "insert_100k_query",
      [&](int, long long& check) {
        return InOursScratch(base,
                             [&](TQUENTODatabase& s) { return OursInsertQuery(s, "c2", check); });
      },
      [&](int, long long& check) {
        return InPeerScratch(base, [&](sqlite3* s) { return PeerInsert(s, "c2", check); });
      });

  TQUENTOTable t;
  t.SetDatabaseName("Bench");
  t.SetTableName("c");
  t.Open();
  runs(
      "locate_index_1k", [&](int, long long& check) { return OursLocateIndex(t, check); },
      [&](int, long long& check) { return PeerLocateIndex(peer, check); });
  runs(
      "locate_filter_20", [&](int, long long& check) { return OursLocateFilter(t, check); },
      [&](int, long long& check) { return PeerLocateFilter(peer, check); });
  runs(
      "read_100k_table", [&](int, long long& check) { return OursReadTable(t, false, check); },
      [&](int, long long& check) { return PeerRead(peer, check); });
  runs(
      "read_100k_block", [&](int, long long& check) { return OursReadTable(t, true, check); },
      [&](int, long long& check) { return PeerRead(peer, check); });
  t.Close();
  runs(
      "select_100k", [&](int, long long& check) { return OursSelect(check); },
      [&](int, long long& check) { return PeerRead(peer, check); });
  // The find lines give both sides one cache budget of the same size (as part 2's find lines
  // do); with the default 16 KB index cache every lookup reads its leaf again.
  if (only.empty() || only.rfind("find_", 0) == 0) {
    const FindBudget budget(*db.Session().EngineSession());
    std::printf(
        "find lines: ours IndexBufferBytes %d + RecordBufferBytes %d, SQLite's page cache "
        "%d bytes\n",
        kOursIndexCacheBytes, kOursRecordCacheBytes, kPeerCacheBytes);
    std::string held;
    for (const bool live : {false, true})
      runs(
          live ? "find_live_10k" : "find_query_10k",
          [&](int, long long& check) { return OursFind(db, live, check, &held); },
          [&](int, long long& check) { return PeerFind(peer, live, check); });
    if (!held.empty()) std::printf("find lines: %s\n", held.c_str());
  }
  sqlite3_close(peer);
}

// ---------------------------------------------------------------- part 2

namespace fs = std::filesystem;

constexpr int kReps = 3;

// What each side does for each row of append_10k_autocommit under delete/full, as strace shows it
// (strace -f -y -e trace=fsync,fdatasync, 10,000 rows): ours 12.6 flushes a row (its journal
// 6.6, the data and index files 2 each, the folder 2), SQLite 4 (its journal 2, the database 1,
// the folder 1).
constexpr const char* kAutocommitFlushNote =
    "  ours per row: header, record and index writer locks; record, index pages and header "
    "written; 12.6 flushes (journal 6.6, data 2, index 2, folder 2); SQLite 4 (journal 2, "
    "database 1, folder 1)";

// A configuration of the workloads: SQLite's pragmas on every connection, and whether ours
// commits with a flush (Commit(true); autocommit writes with the session's ForceBufferFlush).
struct Config {
  const char* Name;
  const char* Pragmas;
  bool Flush;
};
constexpr Config kConfigs[] = {
    {"delete/full", "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", true},
    {"wal/normal", "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", false},
};

// A workload runs max_reps times on each side (alternating ours and SQLite), and the median is
// printed; max_reps can cap a slow one.
struct Workload {
  std::string Name;
  int max_reps = kReps;
};

// A check value: named integers (exact) and floating-point sums (printed with 2 or 4 decimals).
class Check {
 public:
  Check& Int(const std::string& name, long long value) {
    fields_.push_back({name, std::to_string(value), 0});
    return *this;
  }
  Check& Hash(const std::string& name, std::uint64_t value) {
    fields_.push_back({name, std::to_string(value), 0});
    return *this;
  }
  Check& Real(const std::string& name, double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    fields_.push_back({name, text, decimals});
    return *this;
  }
  // A check that failed on its own side (a wrong order); never equal to the other side's.
  Check& Fail(const std::string& what) {
    fields_.push_back({what, "", -1});
    return *this;
  }
  std::string Text() const {
    std::string out;
    for (const Field& f : fields_)
      out += (out.empty() ? "" : " ") + f.Name + (f.Decimals < 0 ? "" : "=" + f.Text);
    return out;
  }
  enum class Agreement { Same, LastDigit, Failed };
  // Integers must be equal; a float sum may differ by one in its last printed digit (the sides
  // add in different orders).
  Agreement Compare(const Check& other) const {
    if (fields_.size() != other.fields_.size()) return Agreement::Failed;
    Agreement result = Agreement::Same;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const Field& a = fields_[i];
      const Field& b = other.fields_[i];
      if (a.Decimals < 0 || b.Decimals < 0 || a.Name != b.Name) return Agreement::Failed;
      if (a.Text == b.Text) continue;
      if (a.Decimals == 0) return Agreement::Failed;
      const double unit = std::pow(10.0, -a.Decimals);
      if (std::fabs(std::strtod(a.Text.c_str(), nullptr) - std::strtod(b.Text.c_str(), nullptr)) >
          1.5 * unit)
        return Agreement::Failed;
      result = Agreement::LastDigit;
    }
    return result;
  }

 private:
  struct Field {
    std::string Name, Text;
    int Decimals;
  };
  std::vector<Field> fields_;
};

// Peak memory per line and side, measured in runs of its own, apart from the timed runs (which
// run one after another on the heap as the last one left it, as a program's statements do):
// before a memory run the heap gives its free pages back to the OS (malloc_trim) and the
// process's peak RSS is reset (/proc/self/clear_refs); the line shows the growth of the peak over
// the RSS the run started with.
bool peakPerLine = true;

struct Sample {
  double Seconds = 0;
  Check Result;
};

// The runs of one side of a workload: the timed runs, the peak growth of its memory run, and
// the check of every run.
class Series {
 public:
  // A timed run: nothing between it and the run before.
  void Run(const std::function<Sample()>& run) { Keep(run()); }
  // The memory run: the heap trimmed and the peak reset first; its time is not counted.
  void Memory(const std::function<Sample()>& run) {
    malloc_trim(0);
    const long long before = bench::StatusKb("VmRSS:");
    const bool reset = bench::ResetPeak();
    if (!reset) peakPerLine = false;
    const Sample sample = run();
    if (reset) growthKb_ = std::max(growthKb_, bench::StatusKb("VmHWM:") - before);
    texts_.push_back(sample.Result.Text());
  }
  double Median() const {
    std::vector<double> t = times_;
    std::sort(t.begin(), t.end());
    const std::size_t n = t.size();
    return n == 0 ? 0 : n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
  }
  std::string Peak() const {
    char text[32];
    if (growthKb_ < 0) return "   n/a";
    std::snprintf(text, sizeof text, "%6.1f", growthKb_ / 1024.0);
    return text;
  }
  int Runs() const { return static_cast<int>(times_.size()); }
  // The check of the first run, and the checks of every run (the memory run's last) as text.
  const Check& Result() const { return check_; }
  const std::vector<std::string>& Texts() const { return texts_; }

 private:
  void Keep(const Sample& sample) {
    if (times_.empty()) check_ = sample.Result;
    texts_.push_back(sample.Result.Text());
    times_.push_back(sample.Seconds);
  }

  std::vector<double> times_;
  long long growthKb_ = -1;
  Check check_;
  std::vector<std::string> texts_;
};

// Reps rounds of timed runs, each side once a round in the order given (ours and SQLite
// alternating), then, with Memory, one memory run of each side.
void RunInTurns(int reps, bool memory,
                const std::vector<std::pair<Series*, std::function<Sample()>>>& sides) {
  for (int rep = 0; rep < reps; ++rep) {
    for (const auto& [series, run] : sides) series->Run(run);
  }
  if (!memory) return;
  for (const auto& [series, run] : sides) series->Memory(run);
}

// One line: the configuration, the workload, both medians, the ratio, the peak growth of each
// side in MB (from its memory run) and the check.
void Report(const Config& config, const std::string& name, const Series& ours, const Series& peer,
            const std::string& note = "") {
  const std::string line = name + " (" + config.Name;
  const Check::Agreement agreement = ours.Result().Compare(peer.Result());
  if (agreement == Check::Agreement::Failed) {
    bench::CheckFailed(line + ")",
                       "ours " + ours.Result().Text() + ", sqlite " + peer.Result().Text());
  }
  bool consistent = bench::CheckRuns(line + ", ours)", ours.Texts());
  consistent = bench::CheckRuns(line + ", sqlite)", peer.Texts()) && consistent;
  std::string check = ours.Result().Text();
  if (agreement != Check::Agreement::Same) check += " | sqlite " + peer.Result().Text();
  if (agreement == Check::Agreement::LastDigit) check += " (last digit: summing order)";
  if (!consistent) check += " (runs differ)";
  if (agreement == Check::Agreement::Failed || !consistent) check += "  CHECK FAILED";
  if (ours.Runs() != kReps) check += "  (" + std::to_string(ours.Runs()) + " run)";
  char ratioText[32];
  std::snprintf(ratioText, sizeof ratioText, "%6.2f", ours.Median() / peer.Median());
  std::printf("%-11s %-21s ours %8.4f s  sqlite %8.4f s  ours/sqlite %6s  peak MB %s | %s  %s%s\n",
              config.Name, name.c_str(), ours.Median(), peer.Median(), ratioText,
              ours.Peak().c_str(), peer.Peak().c_str(), check.c_str(), note.c_str());
  std::fflush(stdout);
}

// A database of ours in its own folder, under a name of its own in the default session.
class OursDb {
 public:
  explicit OursDb(const fs::path& dir) : dir_(dir), name_("W" + std::to_string(++count_)) {
    fs::create_directories(dir);
    db_.SetDatabaseName(name_);
    db_.SetDirectory(dir.string());
    db_.Open();
  }
  ~OursDb() { db_.Close(); }
  OursDb(const OursDb&) = delete;
  OursDb& operator=(const OursDb&) = delete;

  TQUENTODatabase& Db() { return db_; }
  const fs::path& Dir() const { return dir_; }
  std::unique_ptr<TQUENTOQuery> Query(const std::string& sql) { return bench::QueryOn(name_, sql); }
  int Exec(const std::string& sql) { return bench::ExecOn(name_, sql); }

 private:
  static inline int count_ = 0;
  fs::path dir_;
  std::string name_;
  TQUENTODatabase db_;
};

void CreateOursTable(OursDb& db, const std::string& table) {
  db.Exec("CREATE TABLE " + table +
          " (id INTEGER, k INTEGER, name CHAR(20), amount FLOAT, d CHAR(10), PRIMARY KEY (id))");
  db.Exec("CREATE INDEX " + table + "_k ON " + table + " (k)");
}
void CreatePeerTable(sqlite3* db, const std::string& table) {
  PeerExec(db, "CREATE TABLE " + table +
                   "(id INTEGER PRIMARY KEY, k INTEGER, name TEXT(20), amount REAL, d TEXT(10)); "
                   "CREATE INDEX " +
                   table + "_k ON " + table + "(k)");
}

Check OursTableCheck(OursDb& db) {
  auto q = db.Query("SELECT COUNT(*), SUM(k) FROM t");
  q->Open();
  return Check().Int("n", q->Fields(0).AsLargeInt()).Int("sum_k", q->Fields(1).AsLargeInt());
}
Check PeerTableCheck(sqlite3* db) {
  sqlite3_stmt* st = PeerPrepare(db, "SELECT count(*), sum(k) FROM t");
  sqlite3_step(st);
  Check check =
      Check().Int("n", sqlite3_column_int64(st, 0)).Int("sum_k", sqlite3_column_int64(st, 1));
  sqlite3_finalize(st);
  return check;
}

// The first rows of table t appended by one prepared INSERT: in one transaction (committed
// with or without a flush), or each statement on its own (with the session's ForceBufferFlush
// when flushing). Rows are made in chunks of 10,000 outside the timed parts.
Sample OursAppend(OursDb& db, int rows, bool oneTransaction, bool flush) {
  bench::TableRows source;
  std::vector<bench::TableRow> chunk(std::min(rows, 10000));
  auto insert = db.Query("INSERT INTO t (id, k, name, amount, d) VALUES (:id, :k, :n, :a, :d)");
  insert->Prepare();
  platform::Param& id = insert->ParamByName("id");
  platform::Param& k = insert->ParamByName("k");
  platform::Param& n = insert->ParamByName("n");
  platform::Param& a = insert->ParamByName("a");
  platform::Param& d = insert->ParamByName("d");
  TQUENTOSession& session = db.Db().Session();
  if (!oneTransaction) session.SetForceBufferFlush(flush);
  double seconds = 0;
  auto start = Clock::now();
  if (oneTransaction) db.Db().StartTransaction();
  seconds += Since(start);
  for (int done = 0; done < rows; done += static_cast<int>(chunk.size())) {
    for (auto& row : chunk) row = source.Next();
    start = Clock::now();
    for (const auto& row : chunk) {
      id.SetAsInteger(static_cast<int>(row.id));
      k.SetAsInteger(static_cast<int>(row.k));
      n.SetAsString(row.name);
      a.SetAsFloat(row.amount);
      d.SetAsString(row.d);
      insert->ExecSQL();
    }
    seconds += Since(start);
  }
  start = Clock::now();
  if (oneTransaction) db.Db().Commit(flush);
  seconds += Since(start);
  session.SetForceBufferFlush(false);
  insert.reset();
  return {seconds, OursTableCheck(db)};
}

// The same on SQLite: BEGIN ... COMMIT, or no BEGIN (each row its own transaction).
Sample PeerAppend(sqlite3* db, int rows, bool oneTransaction) {
  bench::TableRows source;
  std::vector<bench::TableRow> chunk(std::min(rows, 10000));
  sqlite3_stmt* st =
      PeerPrepare(db, "INSERT INTO t(id, k, name, amount, d) VALUES (?1, ?2, ?3, ?4, ?5)");
  double seconds = 0;
  auto start = Clock::now();
  if (oneTransaction) PeerExec(db, "BEGIN");
  seconds += Since(start);
  for (int done = 0; done < rows; done += static_cast<int>(chunk.size())) {
    for (auto& row : chunk) row = source.Next();
    start = Clock::now();
    for (const auto& row : chunk) {
      bench::BindTableRow(st, row);
      if (sqlite3_step(st) != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite: insert: %s\n", sqlite3_errmsg(db));
        std::exit(1);
      }
      sqlite3_reset(st);
    }
    seconds += Since(start);
  }
  start = Clock::now();
  if (oneTransaction) PeerExec(db, "COMMIT");
  seconds += Since(start);
  sqlite3_finalize(st);
  return {seconds, PeerTableCheck(db)};
}

void RemovePeerFiles(const fs::path& file) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(file.string() + suffix);
}

// A copy of a file, written through to the disk.
void CopySynced(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  const int fd = ::open(to.c_str(), O_RDONLY);
  if (fd < 0 || ::fsync(fd) != 0) {
    std::fprintf(stderr, "cannot sync %s\n", to.c_str());
    std::exit(1);
  }
  ::close(fd);
}

// The rows of a GROUP BY g ... ORDER BY g result (g, count, sum, avg): groups, their sums and
// whether g rose throughout.
struct Groups {
  long long N = 0, Count = 0, Last = 0;
  double Sum = 0, Avg = 0;
  bool Ordered = true;
  void Add(long long g, long long count, double sum, double avg) {
    if (N > 0 && g <= Last) Ordered = false;
    Last = g;
    ++N;
    Count += count;
    Sum += sum;
    Avg += avg;
  }
  Check Result() const {
    Check check = Check()
                      .Int("groups", N)
                      .Int("sum_count", Count)
                      .Real("sum", Sum, 2)
                      .Real("sum_avg", Avg, 4);
    if (!Ordered) check.Fail("ORDER WRONG");
    return check;
  }
};

std::uint64_t Fnv(std::uint64_t h, const char* text) {
  for (; *text; ++text) h = (h ^ static_cast<unsigned char>(*text)) * 0x100000001b3ull;
  return (h ^ '\n') * 0x100000001b3ull;
}

// Line: the one line to run besides append_1M_txn (which makes base), or empty for all.
void RunConfig(const Config& config, const fs::path& dir, const std::string& line) {
  const auto wanted = [&](const std::string& name) { return line.empty() || line == name; };
  const fs::path oursDir = dir / "ours";
  const fs::path peerDir = dir / "sqlite";
  fs::create_directories(oursDir);
  fs::create_directories(peerDir);
  const auto openPeer = [&](const fs::path& file) {
    return OpenPeer(file.string(), config.Pragmas);
  };

  // append_1M_txn: each run into a new empty database; the last timed one is base.db. The
  // slowest line by far: it runs once, which keeps the program within a few minutes, and once
  // more on each side for its peak memory (that database removed).
  std::unique_ptr<OursDb> base;
  fs::path peerBase;
  {
    const Workload w{"append_1M_txn", 1};
    Series ours, peer;
    const auto oursRun = [&](const std::string& name, bool keep) {
      auto db = std::make_unique<OursDb>(oursDir / name);
      CreateOursTable(*db, "t");
      Sample sample = OursAppend(*db, bench::kTableRows, true, config.Flush);
      if (keep) {
        base = std::move(db);
      } else {
        const fs::path folder = db->Dir();
        db.reset();
        fs::remove_all(folder);
      }
      return sample;
    };
    const auto peerRun = [&](const std::string& name, bool keep) {
      const fs::path file = peerDir / (name + ".db");
      sqlite3* db = openPeer(file);
      CreatePeerTable(db, "t");
      Sample sample = PeerAppend(db, bench::kTableRows, true);
      sqlite3_close(db);
      if (keep)
        peerBase = file;
      else
        RemovePeerFiles(file);
      return sample;
    };
    for (int rep = 0; rep < w.max_reps; ++rep) {
      const bool last = rep + 1 == w.max_reps;
      ours.Run([&] { return oursRun("append" + std::to_string(rep), last); });
      peer.Run([&] { return peerRun("append" + std::to_string(rep), last); });
    }
    ours.Memory([&] { return oursRun("append_memory", false); });
    peer.Memory([&] { return peerRun("append_memory", false); });
    Report(config, w.Name, ours, peer);
  }

  // append_10k_autocommit: no transaction; ours runs each INSERT on its own (see the header).
  // With its flushes at every row it waits for the disk over 100,000 times a run, so under
  // delete/full it runs once and has no memory run.
  if (wanted("append_10k_autocommit")) {
    const Workload w{"append_10k_autocommit", config.Flush ? 1 : kReps};
    Series ours, peer;
    const auto oursRun = [&] {
      const fs::path folder = oursDir / "autocommit";
      Sample sample;
      {
        OursDb db(folder);
        CreateOursTable(db, "t");
        sample = OursAppend(db, 10000, false, config.Flush);
      }
      fs::remove_all(folder);
      return sample;
    };
    const auto peerRun = [&] {
      const fs::path file = peerDir / "autocommit.db";
      sqlite3* db = openPeer(file);
      CreatePeerTable(db, "t");
      Sample sample = PeerAppend(db, 10000, false);
      sqlite3_close(db);
      RemovePeerFiles(file);
      return sample;
    };
    RunInTurns(w.max_reps, !config.Flush, {{&ours, oursRun}, {&peer, peerRun}});
    Report(config, w.Name, ours, peer,
           config.Flush ? kAutocommitFlushNote
                        : "  ours per row: header, record and index writer locks; record, index "
                          "pages and header written; no sync");
  }

  // The read-only workloads: ours on the base database, SQLite on one connection to base.db per
  // workload; each run times the statement read to the end (or all its executions). A line that
  // depends on the plan gives SQLite's other plan too (OtherRun, its line named Name + OtherName):
  // it runs beside the other two (ours, SQLite, SQLite's other plan, in turn), and each SQLite
  // line says which of its plans ran faster.
  struct OtherPlan {
    std::function<Check(sqlite3*)> Run;
    std::string Name, Note, DefaultNote;
  };
  const auto reading = [&](const Workload& w, const std::function<Check(OursDb&)>& oursRun,
                           const std::function<Check(sqlite3*)>& peerRun, OursDb& oursDb,
                           const fs::path& peerFile, const std::string& note = "",
                           const OtherPlan& other = {}) {
    if (!wanted(w.Name)) return;
    Series ours, peer, peerOther;
    sqlite3* db = openPeer(peerFile);
    const auto timed = [](const std::function<Check()>& run) {
      const auto start = Clock::now();
      Check check = run();
      return Sample{Since(start), check};
    };
    const auto oursTimed = [&] { return timed([&] { return oursRun(oursDb); }); };
    const auto peerTimed = [&] { return timed([&] { return peerRun(db); }); };
    const auto otherTimed = [&] { return timed([&] { return other.Run(db); }); };
    std::vector<std::pair<Series*, std::function<Sample()>>> sides = {{&ours, oursTimed},
                                                                      {&peer, peerTimed}};
    if (other.Run) sides.emplace_back(&peerOther, otherTimed);
    RunInTurns(w.max_reps, true, sides);
    sqlite3_close(db);
    if (!other.Run) {
      Report(config, w.Name, ours, peer, note);
      return;
    }
    const bool otherFaster = peerOther.Median() < peer.Median();
    const char* best = "; SQLite's faster plan";
    Report(config, w.Name, ours, peer, note + other.DefaultNote + (otherFaster ? "" : best));
    Report(config, w.Name + other.Name, ours, peerOther,
           note + other.Note + (otherFaster ? best : ""));
  };

  reading(
      {"scan_1M"},
      [](OursDb& db) {
        auto q = db.Query("SELECT SUM(amount) FROM t");
        q->Open();
        return Check().Real("sum", q->Fields(0).AsFloat(), 2);
      },
      [](sqlite3* db) {
        sqlite3_stmt* st = PeerPrepare(db, "SELECT sum(amount) FROM t");
        sqlite3_step(st);
        Check check = Check().Real("sum", sqlite3_column_double(st, 0), 2);
        sqlite3_finalize(st);
        return check;
      },
      *base, peerBase);

  // where_sel: SQLite's own plan walks its index on k whatever the share; with NOT INDEXED it
  // scans the table. Ours picks its plan itself. Each line is printed against both of SQLite's.
  for (const auto& [name, limit] : {std::pair<const char*, const char*>{"where_sel_0.1", "1000"},
                                    {"where_sel_10", "100000"},
                                    {"where_sel_90", "900000"}}) {
    const std::string where = std::string(" WHERE k < ") + limit;
    const auto peerCount = [](sqlite3* db, const std::string& sql) {
      sqlite3_stmt* st = PeerPrepare(db, sql);
      sqlite3_step(st);
      Check check = Check()
                        .Int("n", sqlite3_column_int64(st, 0))
                        .Real("sum", sqlite3_column_double(st, 1), 2);
      sqlite3_finalize(st);
      return check;
    };
    reading(
        {name},
        [&](OursDb& db) {
          auto q = db.Query("SELECT COUNT(*), SUM(amount) FROM t" + where);
          q->Open();
          return Check().Int("n", q->Fields(0).AsLargeInt()).Real("sum", q->Fields(1).AsFloat(), 2);
        },
        [&](sqlite3* db) { return peerCount(db, "SELECT count(*), sum(amount) FROM t" + where); },
        *base, peerBase, "",
        {[&](sqlite3* db) {
           return peerCount(db, "SELECT count(*), sum(amount) FROM t NOT INDEXED" + where);
         },
         "_scan", "  sqlite: table scan (NOT INDEXED)", "  sqlite: walk of index t_k"});
  }

  // group_by: ours writes k % m as k - CAST(k / m AS INTEGER) * m.
  for (const auto& [name, modulus] :
       {std::pair<const char*, const char*>{"group_by_100", "100"}, {"group_by_100k", "100000"}}) {
    const std::string m = modulus;
    reading(
        {name},
        [&](OursDb& db) {
          auto q = db.Query("SELECT k - CAST(k / " + m + " AS INTEGER) * " + m +
                            " AS g, COUNT(*), SUM(amount), AVG(amount) FROM t GROUP BY g "
                            "ORDER BY g");
          q->Open();
          platform::Field& g = q->Fields(0);
          platform::Field& count = q->Fields(1);
          platform::Field& sum = q->Fields(2);
          platform::Field& avg = q->Fields(3);
          Groups groups;
          for (; !q->Eof(); q->Next())
            groups.Add(g.AsLargeInt(), count.AsLargeInt(), sum.AsFloat(), avg.AsFloat());
          return groups.Result();
        },
        [&](sqlite3* db) {
          sqlite3_stmt* st = PeerPrepare(db, "SELECT k % " + m +
                                                 " AS g, count(*), sum(amount), avg(amount) "
                                                 "FROM t GROUP BY g ORDER BY g");
          Groups groups;
          while (sqlite3_step(st) == SQLITE_ROW)
            groups.Add(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1),
                       sqlite3_column_double(st, 2), sqlite3_column_double(st, 3));
          sqlite3_finalize(st);
          return groups.Result();
        },
        *base, peerBase);
  }

  // find_by_pk_100k and find_by_k_100k: 100,000 keys, every matching row and column read, one
  // prepared query opened per key on each side. The plain lines run no transaction on either side
  // (ours takes the table's reader lock at each lookup, SQLite runs one read transaction a
  // lookup); the _1txn lines run the same lookups inside one transaction on both sides (ours:
  // StartTransaction ... Commit, SQLite: BEGIN ... COMMIT). The four runs of a round alternate:
  // ours, SQLite, ours in one transaction, SQLite in one transaction.
  // Both sides have one cache budget of the same size: SQLite its default page cache
  // (cache_size -2000, 2,048,000 bytes for the whole database), ours the index cache of the one
  // index a lookup walks and the record cache, together the same (FindBudget). With the default
  // 16 KB index cache (2 pages an index) every lookup read the upper page of the 3-level index
  // again. Each line starts with cold caches on both sides: SQLite on a connection of its own,
  // ours on a database object of its own (a table with caches of its own), so the lines after
  // these run on base with the default limits as before.
  for (const bool byK : {false, true}) {
    const std::string name = byK ? "find_by_k_100k" : "find_by_pk_100k";
    if (!wanted(name)) continue;
    const FindBudget budget(*base->Db().Session().EngineSession());
    const auto finds = std::make_unique<OursDb>(base->Dir());
    const std::string column = byK ? "k" : "id";
    const std::string sumName = byK ? "sum_id" : "sum_k";
    bench::SplitMix64 random(byK ? 2 : 1);
    std::vector<long long> keys(100000);
    for (auto& key : keys) key = static_cast<long long>(random.Uniform(1000000)) + (byK ? 0 : 1);
    Series ours, oursOneTxn, autocommit, oneTxn;
    sqlite3* db = openPeer(peerBase);
    sqlite3_stmt* st = PeerPrepare(db, "SELECT * FROM t WHERE " + column + " = ?1");
    const auto peerRun = [&](bool inOne) {
      long long found = 0, sum = 0;
      const auto start = Clock::now();
      if (inOne) PeerExec(db, "BEGIN");
      for (long long key : keys) {
        sqlite3_bind_int64(st, 1, key);
        while (sqlite3_step(st) == SQLITE_ROW) {
          ++found;
          const long long id = sqlite3_column_int64(st, 0);
          const long long k = sqlite3_column_int64(st, 1);
          sum += byK ? id : k;
          sqlite3_column_text(st, 2);
          sqlite3_column_double(st, 3);
          sqlite3_column_text(st, 4);
        }
        sqlite3_reset(st);
      }
      if (inOne) PeerExec(db, "COMMIT");
      return Sample{Since(start), Check().Int("found", found).Int(sumName, sum)};
    };
    auto q = finds->Query("SELECT * FROM t WHERE " + column + " = :v");
    q->Prepare();
    platform::Param& v = q->ParamByName("v");
    const auto oursRun = [&](bool inOne) {
      long long found = 0, sum = 0;
      const auto start = Clock::now();
      if (inOne) finds->Db().StartTransaction();
      for (long long key : keys) {
        v.SetAsInteger(static_cast<int>(key));
        q->Open();
        for (; !q->Eof(); q->Next()) {
          ++found;
          const long long id = q->Fields(0).AsLargeInt();
          const long long k = q->Fields(1).AsLargeInt();
          sum += byK ? id : k;
          for (int c = 2; c < q->FieldCount(); ++c) q->Fields(c).GetValue();
        }
        q->Close();
      }
      if (inOne) finds->Db().Commit(false);
      return Sample{Since(start), Check().Int("found", found).Int(sumName, sum)};
    };
    RunInTurns(kReps, true,
               {{&ours, [&] { return oursRun(false); }},
                {&autocommit, [&] { return peerRun(false); }},
                {&oursOneTxn, [&] { return oursRun(true); }},
                {&oneTxn, [&] { return peerRun(true); }}});
    const std::string held = CachesHeld(finds->Db(), "t");
    q.reset();
    sqlite3_finalize(st);
    sqlite3_close(db);
    Report(config, name, ours, autocommit,
           "  no transaction on either side (a lock per lookup, strace: ours 2 fcntl calls on the "
           "index file, SQLite under wal 2 on its -shm); one cache budget a side, SQLite's page "
           "cache 2,000 KiB, " +
               held);
    Report(config, name + "_1txn", oursOneTxn, oneTxn,
           "  both inside one transaction (ours: StartTransaction ... Commit; SQLite: BEGIN ... "
           "COMMIT; strace: no fcntl per lookup on either side)");
  }

  // range_count: 1,000 counts of k in [a, a + 10000].
  {
    bench::SplitMix64 random(3);
    std::vector<long long> starts(1000);
    for (auto& a : starts) a = static_cast<long long>(random.Uniform(990001));
    reading(
        {"range_count"},
        [&](OursDb& db) {
          auto q = db.Query("SELECT COUNT(*) FROM t WHERE k BETWEEN :a AND :b");
          q->Prepare();
          platform::Param& from = q->ParamByName("a");
          platform::Param& to = q->ParamByName("b");
          long long total = 0;
          for (long long a : starts) {
            from.SetAsInteger(static_cast<int>(a));
            to.SetAsInteger(static_cast<int>(a + 10000));
            q->Open();
            total += q->Fields(0).AsLargeInt();
            q->Close();
          }
          return Check().Int("sum_counts", total);
        },
        [&](sqlite3* db) {
          sqlite3_stmt* st = PeerPrepare(db, "SELECT count(*) FROM t WHERE k BETWEEN ?1 AND ?2");
          long long total = 0;
          for (long long a : starts) {
            sqlite3_bind_int64(st, 1, a);
            sqlite3_bind_int64(st, 2, a + 10000);
            if (sqlite3_step(st) == SQLITE_ROW) total += sqlite3_column_int64(st, 0);
            sqlite3_reset(st);
          }
          sqlite3_finalize(st);
          return Check().Int("sum_counts", total);
        },
        *base, peerBase);
  }

  // order_by_1M: every row and column in name order; the count and FNV-1a-64 of the names, each
  // followed by "\n"; the order is checked.
  reading(
      {"order_by_1M"},
      [](OursDb& db) {
        auto q = db.Query("SELECT * FROM t ORDER BY name");
        q->Open();
        std::uint64_t hash = 0xcbf29ce484222325ull;
        long long n = 0;
        bool ordered = true;
        std::string last;
        for (; !q->Eof(); q->Next(), ++n) {
          q->Fields(0).GetValue();
          q->Fields(1).GetValue();
          std::string name = q->Fields(2).AsString();
          q->Fields(3).GetValue();
          q->Fields(4).GetValue();
          if (n > 0 && name < last) ordered = false;
          hash = Fnv(hash, name.c_str());
          last = std::move(name);
        }
        Check check = Check().Int("n", n).Hash("name_hash", hash);
        if (!ordered) check.Fail("ORDER WRONG");
        return check;
      },
      [](sqlite3* db) {
        sqlite3_stmt* st = PeerPrepare(db, "SELECT * FROM t ORDER BY name");
        std::uint64_t hash = 0xcbf29ce484222325ull;
        long long n = 0;
        bool ordered = true;
        std::string last;
        for (; sqlite3_step(st) == SQLITE_ROW; ++n) {
          sqlite3_column_int64(st, 0);
          sqlite3_column_int64(st, 1);
          const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
          sqlite3_column_double(st, 3);
          sqlite3_column_text(st, 4);
          if (n > 0 && last > name) ordered = false;
          hash = Fnv(hash, name);
          last = name;
        }
        sqlite3_finalize(st);
        Check check = Check().Int("n", n).Hash("name_hash", hash);
        if (!ordered) check.Fail("ORDER WRONG");
        return check;
      },
      *base, peerBase);

  // join_10k_x_20: join.db (tables a and b, seed 4), built once per configuration, untimed.
  if (wanted("join_10k_x_20")) {
    OursDb join(oursDir / "join");
    const fs::path peerJoin = peerDir / "join.db";
    sqlite3* peer = openPeer(peerJoin);
    join.Exec("CREATE TABLE a (id INTEGER, x INTEGER, PRIMARY KEY (id))");
    join.Exec("CREATE TABLE b (id INTEGER, a_id INTEGER, y INTEGER, PRIMARY KEY (id))");
    join.Exec("CREATE INDEX b_a ON b (a_id)");
    PeerExec(peer,
             "CREATE TABLE a(id INTEGER PRIMARY KEY, x INTEGER); CREATE TABLE b(id INTEGER "
             "PRIMARY KEY, a_id INTEGER, y INTEGER); CREATE INDEX b_a ON b(a_id)");
    bench::SplitMix64 random(4);
    std::vector<long long> x(10000), y(200000);
    for (auto& v : x) v = static_cast<long long>(random.Uniform(1000000));
    for (auto& v : y) v = static_cast<long long>(random.Uniform(1000));
    join.Db().StartTransaction();
    PeerExec(peer, "BEGIN");
    {
      auto insA = join.Query("INSERT INTO a (id, x) VALUES (:id, :x)");
      sqlite3_stmt* pa = PeerPrepare(peer, "INSERT INTO a(id, x) VALUES (?1, ?2)");
      for (int i = 1; i <= 10000; ++i) {
        insA->ParamByName("id").SetAsInteger(i);
        insA->ParamByName("x").SetAsInteger(static_cast<int>(x[i - 1]));
        insA->ExecSQL();
        sqlite3_bind_int(pa, 1, i);
        sqlite3_bind_int64(pa, 2, x[i - 1]);
        sqlite3_step(pa);
        sqlite3_reset(pa);
      }
      auto insB = join.Query("INSERT INTO b (id, a_id, y) VALUES (:id, :a, :y)");
      sqlite3_stmt* pb = PeerPrepare(peer, "INSERT INTO b(id, a_id, y) VALUES (?1, ?2, ?3)");
      for (int i = 1; i <= 200000; ++i) {
        const int aId = (i - 1) % 10000 + 1;
        insB->ParamByName("id").SetAsInteger(i);
        insB->ParamByName("a").SetAsInteger(aId);
        insB->ParamByName("y").SetAsInteger(static_cast<int>(y[i - 1]));
        insB->ExecSQL();
        sqlite3_bind_int(pb, 1, i);
        sqlite3_bind_int(pb, 2, aId);
        sqlite3_bind_int64(pb, 3, y[i - 1]);
        sqlite3_step(pb);
        sqlite3_reset(pb);
      }
      sqlite3_finalize(pa);
      sqlite3_finalize(pb);
    }
    join.Db().Commit(config.Flush);
    PeerExec(peer, "COMMIT");
    sqlite3_close(peer);
    reading(
        {"join_10k_x_20"},
        [](OursDb& db) {
          auto q = db.Query("SELECT a.id, SUM(b.y) FROM a JOIN b ON b.a_id = a.id GROUP BY a.id");
          q->Open();
          long long groups = 0, sum = 0;
          for (; !q->Eof(); q->Next(), ++groups) {
            q->Fields(0).GetValue();
            sum += q->Fields(1).AsLargeInt();
          }
          return Check().Int("groups", groups).Int("sum", sum);
        },
        [](sqlite3* db) {
          sqlite3_stmt* st =
              PeerPrepare(db, "SELECT a.id, sum(b.y) FROM a JOIN b ON b.a_id = a.id GROUP BY a.id");
          long long groups = 0, sum = 0;
          for (; sqlite3_step(st) == SQLITE_ROW; ++groups) {
            sqlite3_column_int64(st, 0);
            sum += sqlite3_column_int64(st, 1);
          }
          sqlite3_finalize(st);
          return Check().Int("groups", groups).Int("sum", sum);
        },
        join, peerJoin);
  }

  // The writing workloads: each run on a fresh copy of base (fsynced, untimed), the statement
  // between BEGIN and COMMIT (ours: StartTransaction ... Commit, with or without a flush).
  const fs::path oursBaseDir = base->Dir();
  base.reset();
  struct Change {
    const char* Name;
    std::string Ours, Peer;
    bool NeedsT2;
  };
  const std::vector<Change> changes = {
      {"insert_select_100k", "INSERT INTO t2 SELECT * FROM t WHERE id <= 100000",
       "INSERT INTO t2 SELECT * FROM t WHERE id <= 100000", true},
      {"update_25k",
       "UPDATE t SET amount = amount + 1 WHERE id - CAST(id / 40 AS INTEGER) * 40 = 0",
       "UPDATE t SET amount = amount + 1 WHERE id % 40 = 0", false},
      {"delete_10k", "DELETE FROM t WHERE id - CAST(id / 100 AS INTEGER) * 100 = 7",
       "DELETE FROM t WHERE id % 100 = 7", false},
  };
  for (const Change& change : changes) {
    if (!wanted(change.Name)) continue;
    const Workload w{change.Name};
    Series ours, peer;
    const auto oursRun = [&] {
      const fs::path folder = oursDir / "copy";
      fs::create_directories(folder);
      for (const auto& file : fs::directory_iterator(oursBaseDir))
        if (file.is_regular_file()) CopySynced(file.path(), folder / file.path().filename());
      Sample sample;
      {
        OursDb db(folder);
        if (change.NeedsT2) CreateOursTable(db, "t2");
        const auto start = Clock::now();
        db.Db().StartTransaction();
        const int rows = db.Exec(change.Ours);
        db.Db().Commit(config.Flush);
        sample = {Since(start), Check().Int("changes", rows)};
      }
      fs::remove_all(folder);
      return sample;
    };
    const auto peerRun = [&] {
      const fs::path file = peerDir / "copy.db";
      CopySynced(peerBase, file);
      sqlite3* db = openPeer(file);
      if (change.NeedsT2) CreatePeerTable(db, "t2");
      const auto start = Clock::now();
      PeerExec(db, "BEGIN");
      PeerExec(db, change.Peer);
      const long long rows = sqlite3_changes(db);
      PeerExec(db, "COMMIT");
      Sample sample{Since(start), Check().Int("changes", rows)};
      sqlite3_close(db);
      RemovePeerFiles(file);
      return sample;
    };
    RunInTurns(w.max_reps, true, {{&ours, oursRun}, {&peer, peerRun}});
    Report(config, w.Name, ours, peer);
  }
  fs::remove_all(oursDir);
  fs::remove_all(peerDir);
}

void PartTwo(const std::string& base, const std::string& only, const std::string& line) {
  std::printf(
      "part 2: the shared workloads, median of %d runs each side unless a line says \"(1 "
      "run)\", ours and SQLite alternating, nothing between the timed runs; peak MB: from one "
      "more run per side, untimed, the heap trimmed and the peak reset first: growth of the "
      "process's peak RSS over its RSS at the start of that run (ours | sqlite)\n",
      kReps);
  for (const Config& config : kConfigs) {
    if (!only.empty() && only != config.Name) continue;
    std::printf("-- %s: SQLite %s; ours commits %s\n", config.Name, config.Pragmas,
                config.Flush ? "with a flush (Commit(true); autocommit: ForceBufferFlush)"
                             : "without a flush");
    std::fflush(stdout);
    std::string folder = config.Name;
    std::replace(folder.begin(), folder.end(), '/', '-');
    RunConfig(config, fs::path(base) / folder, line);
  }
  if (!peakPerLine)
    std::printf(
        "peak memory per line not available (/proc/self/clear_refs); process peak %lld MB\n",
        bench::StatusKb("VmHWM:") / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  const std::string config = argc > 2 ? argv[2] : "";
  const std::string line = argc > 3 ? argv[3] : "";
  const std::string base = bench::MakeRunFolder("bench_components");
  if (only.empty() || only == "part1") PartOne(base, only.empty() ? "" : config);
  if (only.empty() || only == "part2") PartTwo(base, config, line);
  std::filesystem::remove_all(base);
  return bench::CheckStatus();
}
