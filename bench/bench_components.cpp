// The table component against SQLite on the same machine, in one run, on the same data:
// table c (id INTEGER primary key, k INTEGER with an index, name TEXT(20)), 100,000 rows.
//
//   insert_100k       the rows appended through TQUENTOTable (AppendRecord) inside one
//                     transaction; SQLite: a prepared INSERT inside one transaction
//   locate_index_1k   1,000 Locate calls on k (an index fits); SQLite: SELECT ... WHERE k = ?
//   locate_filter_20  20 Locate calls on name (no index: a scan); SQLite: the same on name
//   read_100k         every row read to the end through the dataset, every field; SQLite: a
//                     full SELECT stepped to the end
// Each workload prints ours and SQLite's seconds, the ratio ours / SQLite and both check values.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOTable.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 100'000;
constexpr int kLocates = 1'000;
constexpr int kScans = 20;

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}
long long KeyOf(int id) {
  return (static_cast<long long>(id) * 7919) % kRows;
}
std::string NameOf(int id) {
  return "Nombre " + std::to_string(id);
}

void Line(const char* name, double ours, double peer, long long oursCheck, long long peerCheck) {
  std::printf("%-18s ours %8.4f s  sqlite %8.4f s  ratio ours/peer = %5.2f  check %lld | %lld\n",
              name, ours, peer, ours / peer, oursCheck, peerCheck);
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/bench_components-XXXXXX";
  if (!mkdtemp(base.data())) return 2;
  base += "/";

  // ---- ours ----
  double oIns, oLoc, oFil, oRead;
  long long cLoc = 0, cFil = 0, cRead = 0;
  {
    engine::TQUENTODatabase db;
    db.SetDatabaseName("Bench");
    db.SetDirectory(base);
    db.Open();
    engine::TQUENTOTable t;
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

    start = Clock::now();
    for (int i = 0; i < kLocates; ++i)
      if (t.Locate("k", {KeyOf(i * 97 + 1)})) cLoc += t.FieldByName("id").AsInteger();
    oLoc = Since(start);

    start = Clock::now();
    for (int i = 0; i < kScans; ++i)
      if (t.Locate("name", {NameOf(kRows - i * 1000)})) cFil += t.FieldByName("id").AsInteger();
    oFil = Since(start);

    start = Clock::now();
    for (t.First(); !t.Eof(); t.Next())
      cRead += t.FieldByName("id").AsInteger() + t.FieldByName("k").AsInteger() +
               static_cast<long long>(t.FieldByName("name").AsString().size());
    oRead = Since(start);
  }

  // ---- SQLite ----
  double pIns, pLoc, pFil, pRead;
  long long sLoc = 0, sFil = 0, sRead = 0;
  {
    sqlite3* db = nullptr;
    sqlite3_open((base + "peer.db").c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE c(id INTEGER PRIMARY KEY, k INTEGER, name TEXT(20));"
                 "CREATE INDEX c_k ON c(k);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    auto start = Clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO c VALUES (?, ?, ?)", -1, &st, nullptr);
    for (int id = 1; id <= kRows; ++id) {
      const std::string name = NameOf(id);
      sqlite3_bind_int(st, 1, id);
      sqlite3_bind_int64(st, 2, KeyOf(id));
      sqlite3_bind_text(st, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    pIns = Since(start);

    start = Clock::now();
    sqlite3_prepare_v2(db, "SELECT id, k, name FROM c WHERE k = ? LIMIT 1", -1, &st, nullptr);
    for (int i = 0; i < kLocates; ++i) {
      sqlite3_bind_int64(st, 1, KeyOf(i * 97 + 1));
      if (sqlite3_step(st) == SQLITE_ROW) sLoc += sqlite3_column_int(st, 0);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    pLoc = Since(start);

    start = Clock::now();
    sqlite3_prepare_v2(db, "SELECT id, k, name FROM c WHERE name = ? LIMIT 1", -1, &st, nullptr);
    for (int i = 0; i < kScans; ++i) {
      const std::string name = NameOf(kRows - i * 1000);
      sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) sFil += sqlite3_column_int(st, 0);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    pFil = Since(start);

    start = Clock::now();
    sqlite3_prepare_v2(db, "SELECT id, k, name FROM c ORDER BY id", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      sRead +=
          sqlite3_column_int(st, 0) + sqlite3_column_int64(st, 1) + sqlite3_column_bytes(st, 2);
    sqlite3_finalize(st);
    pRead = Since(start);
    sqlite3_close(db);
  }
  std::filesystem::remove_all(base);

  Line("insert_100k", oIns, pIns, kRows, kRows);
  Line("locate_index_1k", oLoc, pLoc, cLoc, sLoc);
  Line("locate_filter_20", oFil, pFil, cFil, sFil);
  Line("read_100k", oRead, pRead, cRead, sRead);
  return cLoc == sLoc && cFil == sFil && cRead == sRead ? 0 : 1;
}
