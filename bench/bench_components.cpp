// The engine components (table and query) against SQLite on the same machine, in one run, on
// the same data. Every line prints ours and SQLite's seconds, the ratio ours / SQLite and both
// check values, which must agree.
//
// Part 1, table c (id INTEGER primary key, k INTEGER with an index, name TEXT(20)), 100,000 rows:
//   insert_100k_table   the rows appended through TQUENTOTable (AppendRecord) in one transaction;
//                       SQLite: a prepared INSERT in one transaction
//   insert_100k_query   the rows inserted through one prepared TQUENTOQuery with :parameters
//                       (ExecSQL per row) in one transaction into a copy of the table; SQLite
//                       as above
//   locate_index_1k     1,000 Locate calls on k (an index fits); SQLite: SELECT ... WHERE k = ?
//   locate_filter_20    20 Locate calls on name (no index: an engine filter); SQLite: the same
//   read_100k_table     every row and field read to the end through the table component
//   read_100k_block     the same in block reads (SetBlockReadSize)
//   select_100k         "SELECT id, k, name FROM c" opened through TQUENTOQuery and read to the
//                       end; SQLite: the same statement stepped to the end
//   find_query_10k      10,000 openings of one prepared "SELECT * FROM c WHERE id = :id", every
//                       field read; SQLite: the same statement stepped, inside one transaction
//   find_live_100       the same with RequestLive (as the server runs its clients' SQL), 100 keys
// Part 2, the workloads of the shared benchmark list on table t (1,000,000 rows, seed 20261212)
// through TQUENTOQuery (its parameters are :names), configuration delete/full (ours commits with
// a flush), one run each: append_1M_txn, scan_1M, find_by_pk_100k and find_by_k_100k (ours: one
// prepared query opened per key; SQLite inside one transaction, the _1txn variant), range_count,
// where_sel_0.1/_10/_90, group_by_100, order_by_1M, join_10k_x_20, insert_select_100k,
// update_25k and delete_10k (these three run one after the other on the same tables, not on
// fresh copies). "part1" or "part2" as the argument runs one part.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/Workloads.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOTable.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::TQUENTODatabase;
using engine::TQUENTOQuery;
using engine::TQUENTOTable;

constexpr int kRows = 100'000;
constexpr int kLocates = 1'000;
constexpr int kScans = 20;
constexpr int kFinds = 10'000;
constexpr int kLiveFinds = 100;

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}
long long KeyOf(int id) {
  return (static_cast<long long>(id) * 7919) % kRows;
}
std::string NameOf(int id) {
  return "Nombre " + std::to_string(id);
}

bool allAgree = true;

void Line(const std::string& name, double ours, double peer, const std::string& oursCheck,
          const std::string& peerCheck) {
  const bool agree = oursCheck == peerCheck;
  allAgree = allAgree && agree;
  std::printf("%-22s ours %8.4f s  sqlite %8.4f s  ratio ours/peer = %6.2f  check %s | %s%s\n",
              name.c_str(), ours, peer, ours / peer, oursCheck.c_str(), peerCheck.c_str(),
              agree ? "" : "  MISMATCH");
  std::fflush(stdout);
}

// ---------------------------------------------------------------- SQLite helpers

sqlite3* OpenPeer(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr,
               nullptr);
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

// The rows of a statement, columns joined by "|", rows by ";" (numbers with 2 decimals when
// they are not whole).
std::string CellText(double v) {
  char text[64];
  std::snprintf(text, sizeof text, v == static_cast<long long>(v) ? "%.0f" : "%.2f", v);
  return text;
}

std::string PeerRows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = PeerPrepare(db, sql);
  std::string out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    if (!out.empty()) out += ";";
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      if (c) out += "|";
      out += CellText(sqlite3_column_double(st, c));
    }
  }
  sqlite3_finalize(st);
  return out;
}

// ---------------------------------------------------------------- our helpers

std::unique_ptr<TQUENTOQuery> Query(const std::string& sql) {
  auto q = std::make_unique<TQUENTOQuery>();
  q->SetDatabaseName("Bench");
  q->SetSQL(sql);
  return q;
}

int OursExec(const std::string& sql) {
  auto q = Query(sql);
  q->ExecSQL();
  const int rows = q->RowsAffected();
  q->Close();
  return rows;
}

std::string OursRows(const std::string& sql) {
  auto q = Query(sql);
  q->Open();
  std::string out;
  for (; !q->Eof(); q->Next()) {
    if (!out.empty()) out += ";";
    for (int c = 0; c < q->FieldCount(); ++c) {
      if (c) out += "|";
      out += CellText(q->Fields(c).AsFloat());
    }
  }
  return out;
}

// ---------------------------------------------------------------- part 1

void PartOne(const std::string& base) {
  double oIns = 0, oInsQ = 0, oLoc = 0, oFil = 0, oRead = 0, oBlock = 0, oSel = 0, oFind = 0,
         oLive = 0;
  long long cLoc = 0, cFil = 0, cRead = 0, cBlock = 0, cSel = 0, cInsQ = 0, cFind = 0, cLive = 0;
  {
    TQUENTODatabase db;
    db.SetDatabaseName("Bench");
    db.SetDirectory(base);
    db.Open();
    TQUENTOTable t;
    t.SetDatabaseName("Bench");
    t.SetTableName("c");
    t.GetFieldDefs().Add("id", platform::FieldType::Integer, 0, true);
    t.GetFieldDefs().Add("k", platform::FieldType::Integer);
    t.GetFieldDefs().Add("name", platform::FieldType::String, 20);
    t.IndexDefs().Add("", "id", {.Primary = true, .Unique = true});
    t.IndexDefs().Add("t_k", "k");
    t.CreateTable();
    t.GetFieldDefs().Clear();
    t.Open();
    auto start = Clock::now();
    db.StartTransaction();
    for (int id = 1; id <= kRows; ++id) t.AppendRecord({id, KeyOf(id), NameOf(id)});
    db.Commit(true);
    oIns = Since(start);

    OursExec("CREATE TABLE c2 (id INTEGER, k INTEGER, name CHAR(20), PRIMARY KEY (id))");
    OursExec("CREATE INDEX c2_k ON c2 (k)");
    {
      auto insert = Query("INSERT INTO c2 (id, k, name) VALUES (:id, :k, :name)");
      insert->Prepare();
      platform::Param& id = insert->ParamByName("id");
      platform::Param& k = insert->ParamByName("k");
      platform::Param& name = insert->ParamByName("name");
      start = Clock::now();
      db.StartTransaction();
      for (int i = 1; i <= kRows; ++i) {
        id.SetAsInteger(i);
        k.SetAsInteger(static_cast<int>(KeyOf(i)));
        name.SetAsString(NameOf(i));
        insert->ExecSQL();
        cInsQ += insert->RowsAffected();
      }
      db.Commit(true);
      oInsQ = Since(start);
    }

    start = Clock::now();
    for (int i = 0; i < kLocates; ++i)
      if (t.Locate("k", {KeyOf(i * 97 + 1)})) cLoc += t.FieldByName("id").AsInteger();
    oLoc = Since(start);

    start = Clock::now();
    for (int i = 0; i < kScans; ++i)
      if (t.Locate("name", {NameOf(kRows - i * 1000)})) cFil += t.FieldByName("id").AsInteger();
    oFil = Since(start);

    platform::Field& fid = t.FieldByName("id");
    platform::Field& fk = t.FieldByName("k");
    platform::Field& fname = t.FieldByName("name");
    start = Clock::now();
    for (t.First(); !t.Eof(); t.Next())
      cRead += fid.AsInteger() + fk.AsInteger() + static_cast<long long>(fname.AsString().size());
    oRead = Since(start);

    start = Clock::now();
    t.First();
    t.SetBlockReadSize(1000);
    for (; !t.Eof(); t.Next())
      cBlock += fid.AsInteger() + fk.AsInteger() + static_cast<long long>(fname.AsString().size());
    t.SetBlockReadSize(0);
    oBlock = Since(start);
    t.Close();

    start = Clock::now();
    {
      auto q = Query("SELECT id, k, name FROM c");
      q->Open();
      platform::Field& qid = q->FieldByName("id");
      platform::Field& qk = q->FieldByName("k");
      platform::Field& qname = q->FieldByName("name");
      for (; !q->Eof(); q->Next())
        cSel += qid.AsInteger() + qk.AsInteger() + static_cast<long long>(qname.AsString().size());
    }
    oSel = Since(start);

    // One prepared query opened per key: canned (kFinds keys), then live (kLiveFinds keys).
    for (const bool live : {false, true}) {
      auto q = Query("SELECT * FROM c WHERE id = :id");
      q->SetRequestLive(live);
      q->Prepare();
      platform::Param& id = q->ParamByName("id");
      long long& check = live ? cLive : cFind;
      start = Clock::now();
      for (int i = 0; i < (live ? kLiveFinds : kFinds); ++i) {
        id.SetAsInteger(static_cast<int>(KeyOf(i) + 1));
        q->Open();
        for (; !q->Eof(); q->Next())
          check +=
              q->Fields(1).AsInteger() + static_cast<long long>(q->Fields(2).AsString().size());
        q->Close();
      }
      (live ? oLive : oFind) = Since(start);
    }
  }

  double pIns = 0, pLoc = 0, pFil = 0, pRead = 0, pFind = 0, pLive = 0;
  long long sLoc = 0, sFil = 0, sRead = 0, sFind = 0, sLive = 0;
  {
    sqlite3* db = OpenPeer(base + "peer1.db");
    PeerExec(db, "CREATE TABLE c(id INTEGER PRIMARY KEY, k INTEGER, name TEXT(20))");
    PeerExec(db, "CREATE INDEX c_k ON c(k)");
    auto start = Clock::now();
    PeerExec(db, "BEGIN");
    sqlite3_stmt* st = PeerPrepare(db, "INSERT INTO c VALUES (?, ?, ?)");
    for (int id = 1; id <= kRows; ++id) {
      const std::string name = NameOf(id);
      sqlite3_bind_int(st, 1, id);
      sqlite3_bind_int64(st, 2, KeyOf(id));
      sqlite3_bind_text(st, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    PeerExec(db, "COMMIT");
    pIns = Since(start);

    start = Clock::now();
    st = PeerPrepare(db, "SELECT id, k, name FROM c WHERE k = ? LIMIT 1");
    for (int i = 0; i < kLocates; ++i) {
      sqlite3_bind_int64(st, 1, KeyOf(i * 97 + 1));
      if (sqlite3_step(st) == SQLITE_ROW) sLoc += sqlite3_column_int(st, 0);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    pLoc = Since(start);

    start = Clock::now();
    st = PeerPrepare(db, "SELECT id, k, name FROM c WHERE name = ? LIMIT 1");
    for (int i = 0; i < kScans; ++i) {
      const std::string name = NameOf(kRows - i * 1000);
      sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) sFil += sqlite3_column_int(st, 0);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    pFil = Since(start);

    start = Clock::now();
    st = PeerPrepare(db, "SELECT id, k, name FROM c");
    while (sqlite3_step(st) == SQLITE_ROW)
      sRead +=
          sqlite3_column_int(st, 0) + sqlite3_column_int64(st, 1) + sqlite3_column_bytes(st, 2);
    sqlite3_finalize(st);
    pRead = Since(start);

    st = PeerPrepare(db, "SELECT * FROM c WHERE id = ?");
    for (const bool live : {false, true}) {
      long long& check = live ? sLive : sFind;
      start = Clock::now();
      PeerExec(db, "BEGIN");
      for (int i = 0; i < (live ? kLiveFinds : kFinds); ++i) {
        sqlite3_bind_int64(st, 1, KeyOf(i) + 1);
        while (sqlite3_step(st) == SQLITE_ROW)
          check += sqlite3_column_int64(st, 1) + sqlite3_column_bytes(st, 2);
        sqlite3_reset(st);
      }
      PeerExec(db, "COMMIT");
      (live ? pLive : pFind) = Since(start);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  const std::string rows = std::to_string(kRows);
  Line("insert_100k_table", oIns, pIns, rows, rows);
  Line("insert_100k_query", oInsQ, pIns, std::to_string(cInsQ), rows);
  Line("locate_index_1k", oLoc, pLoc, std::to_string(cLoc), std::to_string(sLoc));
  Line("locate_filter_20", oFil, pFil, std::to_string(cFil), std::to_string(sFil));
  Line("read_100k_table", oRead, pRead, std::to_string(cRead), std::to_string(sRead));
  Line("read_100k_block", oBlock, pRead, std::to_string(cBlock), std::to_string(sRead));
  Line("select_100k", oSel, pRead, std::to_string(cSel), std::to_string(sRead));
  Line("find_query_10k", oFind, pFind, std::to_string(cFind), std::to_string(sFind));
  Line("find_live_100", oLive, pLive, std::to_string(cLive), std::to_string(sLive));
}

// ---------------------------------------------------------------- part 2

struct Workload {
  std::string Name;
  std::string OursSql;  // run with OursRows (a SELECT) or OursExec (anything else)
  std::string PeerSql;
  bool Rows = true;
};

std::uint64_t Fnv(std::uint64_t h, const std::string& text) {
  for (unsigned char ch : text) h = (h ^ ch) * 0x100000001b3ull;
  return (h ^ '\n') * 0x100000001b3ull;
}

void PartTwo(const std::string& base) {
  TQUENTODatabase db;
  db.SetDatabaseName("Bench");
  db.SetDirectory(base);
  db.Open();
  sqlite3* peer = OpenPeer(base + "peer2.db");

  OursExec(
      "CREATE TABLE t (id INTEGER, k INTEGER, name CHAR(20), amount FLOAT, d CHAR(10), "
      "PRIMARY KEY (id))");
  OursExec("CREATE INDEX t_k ON t (k)");
  PeerExec(peer,
           "CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER, name TEXT(20), amount REAL, "
           "d TEXT(10)); CREATE INDEX t_k ON t(k)");

  // append_1M_txn: rows made in chunks of 10,000 outside the timed parts.
  {
    bench::TableRows ourRows, peerRows;
    std::vector<bench::TableRow> chunk(10000);
    double ours = 0, theirs = 0;
    auto insert = Query("INSERT INTO t (id, k, name, amount, d) VALUES (:id, :k, :n, :a, :d)");
    insert->Prepare();
    platform::Param& id = insert->ParamByName("id");
    platform::Param& k = insert->ParamByName("k");
    platform::Param& n = insert->ParamByName("n");
    platform::Param& a = insert->ParamByName("a");
    platform::Param& d = insert->ParamByName("d");
    db.StartTransaction();
    for (int done = 0; done < bench::kTableRows; done += 10000) {
      for (auto& row : chunk) row = ourRows.Next();
      const auto start = Clock::now();
      for (const auto& row : chunk) {
        id.SetAsInteger(static_cast<int>(row.id));
        k.SetAsInteger(static_cast<int>(row.k));
        n.SetAsString(row.name);
        a.SetAsFloat(row.amount);
        d.SetAsString(row.d);
        insert->ExecSQL();
      }
      ours += Since(start);
    }
    auto start = Clock::now();
    db.Commit(true);
    ours += Since(start);
    insert.reset();

    sqlite3_stmt* st =
        PeerPrepare(peer, "INSERT INTO t(id, k, name, amount, d) VALUES (?1, ?2, ?3, ?4, ?5)");
    start = Clock::now();
    PeerExec(peer, "BEGIN");
    theirs += Since(start);
    for (int done = 0; done < bench::kTableRows; done += 10000) {
      for (auto& row : chunk) row = peerRows.Next();
      start = Clock::now();
      for (const auto& row : chunk) {
        sqlite3_bind_int64(st, 1, row.id);
        sqlite3_bind_int64(st, 2, row.k);
        sqlite3_bind_text(st, 3, row.name, -1, SQLITE_STATIC);
        sqlite3_bind_double(st, 4, row.amount);
        sqlite3_bind_text(st, 5, row.d, -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
      }
      theirs += Since(start);
    }
    start = Clock::now();
    PeerExec(peer, "COMMIT");
    theirs += Since(start);
    sqlite3_finalize(st);
    Line("append_1M_txn", ours, theirs, OursRows("SELECT COUNT(*), SUM(k) FROM t"),
         PeerRows(peer, "SELECT count(*), sum(k) FROM t"));
  }

  // Statements run once on each side and compared by their whole result.
  const std::string g100 = "k - CAST(k / 100 AS INTEGER) * 100";
  const std::vector<Workload> reads = {
      {"scan_1M", "SELECT SUM(amount) FROM t", "SELECT sum(amount) FROM t"},
      {"where_sel_0.1", "SELECT COUNT(*), SUM(amount) FROM t WHERE k < 1000",
       "SELECT count(*), sum(amount) FROM t WHERE k < 1000"},
      {"where_sel_10", "SELECT COUNT(*), SUM(amount) FROM t WHERE k < 100000",
       "SELECT count(*), sum(amount) FROM t WHERE k < 100000"},
      {"where_sel_90", "SELECT COUNT(*), SUM(amount) FROM t WHERE k < 900000",
       "SELECT count(*), sum(amount) FROM t WHERE k < 900000"},
      {"group_by_100",
       "SELECT " + g100 + " AS g, COUNT(*), SUM(amount), AVG(amount) FROM t GROUP BY g ORDER BY g",
       "SELECT k % 100 AS g, count(*), sum(amount), avg(amount) FROM t GROUP BY g ORDER BY g"},
  };
  for (const Workload& w : reads) {
    auto start = Clock::now();
    const std::string ours = OursRows(w.OursSql);
    const double oursTime = Since(start);
    start = Clock::now();
    const std::string theirs = PeerRows(peer, w.PeerSql);
    const double peerTime = Since(start);
    const bool big = ours.size() > 60;
    Line(w.Name, oursTime, peerTime, big ? std::to_string(std::hash<std::string>{}(ours)) : ours,
         big ? std::to_string(std::hash<std::string>{}(theirs)) : theirs);
  }

  // find_by_pk_100k and find_by_k_100k: one prepared query opened per key, every column read.
  for (const bool byK : {false, true}) {
    bench::SplitMix64 keys(byK ? 2 : 1);
    std::vector<long long> wanted(100000);
    for (auto& key : wanted)
      key = byK ? static_cast<long long>(keys.Uniform(1000000))
                : 1 + static_cast<long long>(keys.Uniform(1000000));
    const std::string column = byK ? "k" : "id";
    long long found = 0, sum = 0;
    auto q = Query("SELECT * FROM t WHERE " + column + " = :v");
    q->Prepare();
    platform::Param& v = q->ParamByName("v");
    auto start = Clock::now();
    for (long long key : wanted) {
      v.SetAsInteger(static_cast<int>(key));
      q->Open();
      for (; !q->Eof(); q->Next()) {
        ++found;
        sum += byK ? q->Fields(0).AsInteger() : q->Fields(1).AsInteger();
        for (int c = 2; c < q->FieldCount(); ++c) q->Fields(c).GetValue();
      }
      q->Close();
    }
    const double oursTime = Since(start);
    long long pFound = 0, pSum = 0;
    sqlite3_stmt* st = PeerPrepare(peer, "SELECT * FROM t WHERE " + column + " = ?1");
    start = Clock::now();
    PeerExec(peer, "BEGIN");
    for (long long key : wanted) {
      sqlite3_bind_int64(st, 1, key);
      while (sqlite3_step(st) == SQLITE_ROW) {
        ++pFound;
        pSum += sqlite3_column_int64(st, byK ? 0 : 1);
        sqlite3_column_text(st, 2);
        sqlite3_column_double(st, 3);
        sqlite3_column_text(st, 4);
      }
      sqlite3_reset(st);
    }
    PeerExec(peer, "COMMIT");
    const double peerTime = Since(start);
    sqlite3_finalize(st);
    Line(byK ? "find_by_k_100k" : "find_by_pk_100k", oursTime, peerTime,
         std::to_string(found) + "|" + std::to_string(sum),
         std::to_string(pFound) + "|" + std::to_string(pSum));
  }

  // range_count: 1,000 counts of k in [a, a + 10000].
  {
    bench::SplitMix64 keys(3);
    std::vector<long long> starts(1000);
    for (auto& a : starts) a = static_cast<long long>(keys.Uniform(990001));
    long long total = 0, pTotal = 0;
    auto q = Query("SELECT COUNT(*) FROM t WHERE k BETWEEN :a AND :b");
    q->Prepare();
    auto start = Clock::now();
    for (long long a : starts) {
      q->ParamByName("a").SetAsInteger(static_cast<int>(a));
      q->ParamByName("b").SetAsInteger(static_cast<int>(a + 10000));
      q->Open();
      total += q->Fields(0).AsInteger();
      q->Close();
    }
    const double oursTime = Since(start);
    sqlite3_stmt* st = PeerPrepare(peer, "SELECT count(*) FROM t WHERE k BETWEEN ?1 AND ?2");
    start = Clock::now();
    for (long long a : starts) {
      sqlite3_bind_int64(st, 1, a);
      sqlite3_bind_int64(st, 2, a + 10000);
      if (sqlite3_step(st) == SQLITE_ROW) pTotal += sqlite3_column_int64(st, 0);
      sqlite3_reset(st);
    }
    const double peerTime = Since(start);
    sqlite3_finalize(st);
    Line("range_count", oursTime, peerTime, std::to_string(total), std::to_string(pTotal));
  }

  // order_by_1M: every row in name order; the count and FNV-1a-64 of the names.
  {
    auto start = Clock::now();
    std::uint64_t hash = 0xcbf29ce484222325ull;
    long long n = 0;
    {
      auto q = Query("SELECT * FROM t ORDER BY name");
      q->Open();
      platform::Field& name = q->FieldByName("name");
      for (; !q->Eof(); q->Next(), ++n) hash = Fnv(hash, name.AsString());
    }
    const double oursTime = Since(start);
    std::uint64_t pHash = 0xcbf29ce484222325ull;
    long long pN = 0;
    sqlite3_stmt* st = PeerPrepare(peer, "SELECT * FROM t ORDER BY name");
    start = Clock::now();
    for (; sqlite3_step(st) == SQLITE_ROW; ++pN)
      pHash = Fnv(pHash, reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
    const double peerTime = Since(start);
    sqlite3_finalize(st);
    Line("order_by_1M", oursTime, peerTime, std::to_string(n) + "|" + std::to_string(hash),
         std::to_string(pN) + "|" + std::to_string(pHash));
  }

  // join_10k_x_20: tables a and b (seed 4), filled untimed.
  {
    OursExec("CREATE TABLE a (id INTEGER, x INTEGER, PRIMARY KEY (id))");
    OursExec("CREATE TABLE b (id INTEGER, a_id INTEGER, y INTEGER, PRIMARY KEY (id))");
    OursExec("CREATE INDEX b_a ON b (a_id)");
    PeerExec(peer,
             "CREATE TABLE a(id INTEGER PRIMARY KEY, x INTEGER); CREATE TABLE b(id INTEGER "
             "PRIMARY KEY, a_id INTEGER, y INTEGER); CREATE INDEX b_a ON b(a_id)");
    bench::SplitMix64 random(4);
    std::vector<long long> x(10000), y(200000);
    for (auto& v : x) v = static_cast<long long>(random.Uniform(1000000));
    for (auto& v : y) v = static_cast<long long>(random.Uniform(1000));
    db.StartTransaction();
    PeerExec(peer, "BEGIN");
    auto insA = Query("INSERT INTO a (id, x) VALUES (:id, :x)");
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
    auto insB = Query("INSERT INTO b (id, a_id, y) VALUES (:id, :a, :y)");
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
    insA.reset();
    insB.reset();
    sqlite3_finalize(pa);
    sqlite3_finalize(pb);
    db.Commit(true);
    PeerExec(peer, "COMMIT");
    auto start = Clock::now();
    long long groups = 0, sum = 0;
    {
      auto q = Query("SELECT a.id, SUM(b.y) FROM a JOIN b ON b.a_id = a.id GROUP BY a.id");
      q->Open();
      for (; !q->Eof(); q->Next(), ++groups) sum += q->Fields(1).AsInteger();
    }
    const double oursTime = Since(start);
    long long pGroups = 0, pSum = 0;
    sqlite3_stmt* st =
        PeerPrepare(peer, "SELECT a.id, sum(b.y) FROM a JOIN b ON b.a_id = a.id GROUP BY a.id");
    start = Clock::now();
    for (; sqlite3_step(st) == SQLITE_ROW; ++pGroups) pSum += sqlite3_column_int64(st, 1);
    const double peerTime = Since(start);
    sqlite3_finalize(st);
    Line("join_10k_x_20", oursTime, peerTime, std::to_string(groups) + "|" + std::to_string(sum),
         std::to_string(pGroups) + "|" + std::to_string(pSum));
  }

  // The writing workloads, each in one transaction committed with a flush.
  OursExec(
      "CREATE TABLE t2 (id INTEGER, k INTEGER, name CHAR(20), amount FLOAT, d CHAR(10), "
      "PRIMARY KEY (id))");
  OursExec("CREATE INDEX t2_k ON t2 (k)");
  PeerExec(peer,
           "CREATE TABLE t2(id INTEGER PRIMARY KEY, k INTEGER, name TEXT(20), amount REAL, "
           "d TEXT(10)); CREATE INDEX t2_k ON t2(k)");
  const std::vector<Workload> writes = {
      {"insert_select_100k", "INSERT INTO t2 SELECT * FROM t WHERE id <= 100000",
       "INSERT INTO t2 SELECT * FROM t WHERE id <= 100000", false},
      {"update_25k",
       "UPDATE t SET amount = amount + 1 WHERE id - CAST(id / 40 AS INTEGER) * 40 = 0",
       "UPDATE t SET amount = amount + 1 WHERE id % 40 = 0", false},
      {"delete_10k", "DELETE FROM t WHERE id - CAST(id / 100 AS INTEGER) * 100 = 7",
       "DELETE FROM t WHERE id % 100 = 7", false},
  };
  for (const Workload& w : writes) {
    auto start = Clock::now();
    db.StartTransaction();
    const int ours = OursExec(w.OursSql);
    db.Commit(true);
    const double oursTime = Since(start);
    start = Clock::now();
    PeerExec(peer, "BEGIN");
    PeerExec(peer, w.PeerSql);
    const int theirs = sqlite3_changes(peer);
    PeerExec(peer, "COMMIT");
    const double peerTime = Since(start);
    Line(w.Name, oursTime, peerTime, std::to_string(ours), std::to_string(theirs));
  }
  sqlite3_close(peer);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  const char* tmp = std::getenv("TMPDIR");
  std::string base = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/bench_components-XXXXXX";
  if (!mkdtemp(base.data())) return 2;
  base += "/";
  if (only.empty() || only == "part1") PartOne(base);
  if (only.empty() || only == "part2") PartTwo(base);
  std::filesystem::remove_all(base);
  return allAgree ? 0 : 1;
}
