// The commit-heavy workloads on our engine and on SQLite, in one run on one scratch folder: 10 000
// appends each committed on its own, an UPDATE of 25 000 rows, a DELETE of 10 000 rows and an
// INSERT ... SELECT of 100 000 rows, each statement on its own (no transaction around it: ours
// commits every CommitInterval rows, SQLite once).
//
// Two pairs, each the same durability on both sides:
//   delete/full  ours with the session's ForceBufferFlush (every commit synced, journal first)
//                against SQLite with journal_mode=DELETE, synchronous=FULL
//   wal/normal   ours as a session runs by default (each commit journaled, whole across a kill
//                of the process, nothing synced) against SQLite with journal_mode=WAL,
//                synchronous=NORMAL (no sync at commit)
// Ours runs both on one database (its tables are emptied and filled again before every run);
// SQLite has a database per configuration. Each workload runs Repeats times (argument 1, default
// 3) in rounds that run every side once (ours flushed, SQLite delete/full, ours, SQLite
// wal/normal), so a change of the machine's load falls on every side alike; the program prints
// for each pair the median times and the ratio ours / SQLite. Every run checks its row count; a
// line whose counts are wrong says CHECK FAILED and the program exits non-zero.
// BENCH_COMMIT_ONLY=<workload> runs one workload (for a profile of it).
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/base/FileList.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"

namespace {

using Runner = std::function<std::int64_t(const std::string&)>;

std::unique_ptr<engine::TDataSession> gSession;
engine::TDataDirectory* gDirectory = nullptr;

std::int64_t Ours(const std::string& sql) {
  engine::TQueryStatement statement(*gDirectory);
  statement.Prepare(sql);
  statement.Execute(0, nullptr, nullptr, false);
  return statement.RowsAffected;
}

// Runs Sql on Db; the rows it changed.
std::int64_t OnPeer(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql.c_str(), error ? error : "");
    std::exit(1);
  }
  return sqlite3_changes(db);
}

struct Workload {
  std::string Name;
  std::int64_t Expected;
  // Untimed preparation, then the timed work; both get the side's statement runner.
  std::function<void(const Runner&)> Before;
  std::function<std::int64_t(const Runner&)> Work;
};

std::vector<Workload> Workloads() {
  const auto fill = [](const Runner& run, const std::string& table, int rows) {
    run("DELETE FROM " + table);
    run("INSERT INTO " + table + " SELECT id, c, v FROM src WHERE id <= " + std::to_string(rows));
  };
  return {
      {"appends_10k_autocommit", 10000, [](const Runner& run) { run("DELETE FROM a"); },
       [](const Runner& run) {
         std::int64_t n = 0;
         for (int i = 1; i <= 10000; ++i) {
           const std::string v = std::to_string(i);
           n += run("INSERT INTO a (id, c, v) VALUES (" + v + ", " + v + ", " + v + ")");
         }
         return n;
       }},
      {"update_25k", 25000, [fill](const Runner& run) { fill(run, "u", 100000); },
       [](const Runner& run) { return run("UPDATE u SET v = v + 1 WHERE id <= 25000"); }},
      {"delete_10k", 10000, [fill](const Runner& run) { fill(run, "u", 100000); },
       [](const Runner& run) { return run("DELETE FROM u WHERE id <= 10000"); }},
      {"insert_select_100k", 100000, [](const Runner& run) { run("DELETE FROM t2"); },
       [](const Runner& run) { return run("INSERT INTO t2 SELECT id, c, v FROM src"); }},
  };
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// One side of a pair: how its statements run and what it sets before each run.
struct Side {
  const char* Name;
  Runner Run;
  std::function<void()> Setup;
  std::vector<double> Times;
  bool CountsRight = true;
};

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string folder = bench::MakeRunFolder("bench_commit");
  std::filesystem::create_directory(folder + "private");
  gSession = std::make_unique<engine::TDataSession>(false);
  gSession->SetPrivateDir(folder + "private");
  gDirectory = gSession->OpenDirectory("Bench", folder);
  sqlite3* full = nullptr;
  sqlite3* wal = nullptr;
  sqlite3_open((folder + "full.db").c_str(), &full);
  sqlite3_open((folder + "wal.db").c_str(), &wal);
  OnPeer(full, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
  OnPeer(wal, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");

  const Runner ours = Ours;
  const Runner peerFull = [full](const std::string& sql) { return OnPeer(full, sql); };
  const Runner peerWal = [wal](const std::string& sql) { return OnPeer(wal, sql); };
  for (const Runner& run : {ours, peerFull, peerWal}) {
    for (const char* table : {"src", "a", "u", "t2"}) {
      run(std::string("CREATE TABLE ") + table +
          " (id INTEGER, c INTEGER, v INTEGER, PRIMARY KEY (id))");
    }
    run("CREATE INDEX ByC ON u (c)");
  }
  gDirectory->StartTransaction();
  OnPeer(full, "BEGIN");
  OnPeer(wal, "BEGIN");
  for (int i = 1; i <= 100000; ++i) {
    const std::string v = std::to_string(i);
    const std::string sql = "INSERT INTO src (id, c, v) VALUES (" + v + ", " +
                            std::to_string((i * 7919L) % 1000) + ", " + v + ")";
    for (const Runner& run : {ours, peerFull, peerWal}) run(sql);
  }
  gDirectory->Commit(true, false);
  OnPeer(full, "COMMIT");
  OnPeer(wal, "COMMIT");

  std::printf("%-24s %-12s %10s %10s %7s\n", "workload", "config", "ours ms", "sqlite ms", "ratio");
  const char* only = std::getenv("BENCH_COMMIT_ONLY");
  for (const Workload& w : Workloads()) {
    if (only != nullptr && w.Name != only) continue;
    Side sides[] = {
        {"ours flushed", ours, [] { gSession->SetForceBufferFlush(true); }, {}},
        {"sqlite delete/full", peerFull, [] {}, {}},
        {"ours", ours, [] { gSession->SetForceBufferFlush(false); }, {}},
        {"sqlite wal/normal", peerWal, [] {}, {}},
    };
    for (int r = 0; r < repeats; ++r) {
      for (Side& side : sides) {
        side.Setup();
        w.Before(side.Run);
        const auto start = bench::Clock::now();
        const std::int64_t rows = w.Work(side.Run);
        side.Times.push_back(bench::Since(start));
        if (rows != w.Expected) {
          bench::CheckFailed(
              w.Name + " (" + side.Name + ", run " + std::to_string(r + 1) + ")",
              std::to_string(rows) + " rows, expected " + std::to_string(w.Expected));
          side.CountsRight = false;
        }
      }
    }
    // The fair pairs: ours flushed against delete/full, ours unflushed against wal/normal.
    const struct {
      const char* Config;
      const Side& Ours;
      const Side& Peer;
    } pairs[] = {{"delete/full", sides[0], sides[1]}, {"wal/normal", sides[2], sides[3]}};
    for (const auto& pair : pairs) {
      const bool right = pair.Ours.CountsRight && pair.Peer.CountsRight;
      const double a = Median(pair.Ours.Times);
      const double b = Median(pair.Peer.Times);
      std::printf("%-24s %-12s %10.1f %10.1f %6.2fx%s\n", w.Name.c_str(), pair.Config, a, b, a / b,
                  right ? "" : "  CHECK FAILED");
    }
    std::fflush(stdout);
  }
  std::printf(
      "delete/full: ours with ForceBufferFlush (each commit synced) against SQLite DELETE/FULL; "
      "wal/normal: ours without a flush against SQLite WAL/NORMAL; medians of %d alternated "
      "runs\n",
      repeats);
  sqlite3_close(full);
  sqlite3_close(wal);
  gSession.reset();
  engine::FreeFileList();
  std::filesystem::remove_all(folder);
  return bench::CheckStatus();
}
