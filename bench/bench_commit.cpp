// The commit-heavy workloads on our engine and on SQLite with its rollback journal (journal_mode
// DELETE, synchronous FULL), in one run on one scratch folder: 10 000 appends each committed on
// its own, an UPDATE of 25 000 rows, a DELETE of 10 000 rows and an INSERT ... SELECT of
// 100 000 rows. Ours runs twice: as a session runs by default (each commit journaled, whole
// across a kill of the process, nothing synced) and with the session's ForceBufferFlush (every
// commit synced, journal first, as SQLite's FULL does). Each workload runs Repeats times
// (argument 1, default 3) on each side; the program prints the median times and the ratios
// ours / SQLite. Every case checks its row count. BENCH_COMMIT_ONLY=<workload> runs one.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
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

using Clock = std::chrono::steady_clock;

struct Side {
  std::function<std::int64_t(const std::string&)> Exec;
};

std::unique_ptr<engine::TDataSession> gSession;
engine::TDataDirectory* gDirectory = nullptr;
sqlite3* gPeer = nullptr;

std::int64_t Ours(const std::string& sql) {
  engine::TQueryStatement statement(*gDirectory);
  statement.Prepare(sql);
  statement.Execute(0, nullptr, nullptr, false);
  return statement.RowsAffected;
}

std::int64_t Peer(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(gPeer, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql.c_str(), error ? error : "");
    std::exit(1);
  }
  return sqlite3_changes(gPeer);
}

struct Workload {
  std::string Name;
  std::int64_t Expected;
  // Untimed preparation, then the timed work; both get the side's statement runner.
  std::function<void(const std::function<std::int64_t(const std::string&)>&)> Before;
  std::function<std::int64_t(const std::function<std::int64_t(const std::string&)>&)> Work;
};

std::vector<Workload> Workloads() {
  const auto fill = [](const std::function<std::int64_t(const std::string&)>& run,
                       const std::string& table, int rows) {
    run("DELETE FROM " + table);
    run("INSERT INTO " + table + " SELECT id, c, v FROM src WHERE id <= " + std::to_string(rows));
  };
  return {
      {"appends_10k_autocommit", 10000, [](const auto& run) { run("DELETE FROM a"); },
       [](const auto& run) {
         std::int64_t n = 0;
         for (int i = 1; i <= 10000; ++i) {
           const std::string v = std::to_string(i);
           n += run("INSERT INTO a (id, c, v) VALUES (" + v + ", " + v + ", " + v + ")");
         }
         return n;
       }},
      {"update_25k", 25000, [fill](const auto& run) { fill(run, "u", 100000); },
       [](const auto& run) { return run("UPDATE u SET v = v + 1 WHERE id <= 25000"); }},
      {"delete_10k", 10000, [fill](const auto& run) { fill(run, "u", 100000); },
       [](const auto& run) { return run("DELETE FROM u WHERE id <= 10000"); }},
      {"insert_select_100k", 100000, [](const auto& run) { run("DELETE FROM t2"); },
       [](const auto& run) { return run("INSERT INTO t2 SELECT id, c, v FROM src"); }},
  };
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string folder = bench::MakeRunFolder("bench_commit");
  std::filesystem::create_directory(folder + "private");
  gSession = std::make_unique<engine::TDataSession>(false);
  gSession->SetPrivateDir(folder + "private");
  gDirectory = gSession->OpenDirectory("Bench", folder);
  sqlite3_open((folder + "peer.db").c_str(), &gPeer);
  Peer("PRAGMA journal_mode=DELETE");
  Peer("PRAGMA synchronous=FULL");

  const std::function<std::int64_t(const std::string&)> ours = Ours;
  const std::function<std::int64_t(const std::string&)> peer = Peer;
  for (const auto& run : {ours, peer}) {
    for (const char* table : {"src", "a", "u", "t2"}) {
      run(std::string("CREATE TABLE ") + table +
          " (id INTEGER, c INTEGER, v INTEGER, PRIMARY KEY (id))");
    }
    run("CREATE INDEX ByC ON u (c)");
  }
  gDirectory->StartTransaction();
  Peer("BEGIN");
  for (int i = 1; i <= 100000; ++i) {
    const std::string v = std::to_string(i);
    const std::string sql = "INSERT INTO src (id, c, v) VALUES (" + v + ", " +
                            std::to_string((i * 7919L) % 1000) + ", " + v + ")";
    Ours(sql);
    Peer(sql);
  }
  gDirectory->Commit(true, false);
  Peer("COMMIT");

  int failures = 0;
  std::printf("%-24s %10s %10s %10s %7s %7s\n", "workload", "ours ms", "flushed ms", "sqlite ms",
              "ratio", "flushed");
  // BENCH_COMMIT_ONLY names one workload to run (for a profile of it).
  const char* only = std::getenv("BENCH_COMMIT_ONLY");
  for (const Workload& w : Workloads()) {
    if (only != nullptr && w.Name != only) continue;
    std::vector<double> times[3];
    for (int side = 0; side < 3; ++side) {
      const auto& run = side == 2 ? peer : ours;
      gSession->SetForceBufferFlush(side == 1);
      for (int r = 0; r < repeats; ++r) {
        w.Before(run);
        const auto start = Clock::now();
        const std::int64_t rows = w.Work(run);
        times[side].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (rows != w.Expected) {
          std::fprintf(stderr, "%s: %s gave %lld rows\n", w.Name.c_str(),
                       side == 2 ? "sqlite" : "ours", static_cast<long long>(rows));
          ++failures;
        }
      }
    }
    const double a = Median(times[0]);
    const double f = Median(times[1]);
    const double b = Median(times[2]);
    std::printf("%-24s %10.1f %10.1f %10.1f %6.2fx %6.2fx\n", w.Name.c_str(), a, f, b, a / b,
                f / b);
    std::fflush(stdout);
  }
  sqlite3_close(gPeer);
  gSession.reset();
  engine::FreeFileList();
  std::filesystem::remove_all(folder);
  return failures == 0 ? 0 : 1;
}
