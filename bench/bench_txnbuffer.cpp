// Large transactions and the session's transaction buffer (TDataSession::TransactionBufferBytes):
// the same work with every change kept in memory until the commit (buffer 0, as before the
// buffer existed), with the default buffer, and on SQLite (journal_mode=WAL,
// synchronous=NORMAL; ours commits without a flush).
//   append_1M_txn       table t of Workloads.h (id primary key, an index on k) filled by one
//                       prepared INSERT in one transaction, rows made in chunks of 10,000
//                       outside the timed parts
//   insert_select_100k  "INSERT INTO t2 SELECT * FROM t WHERE id <= 100000" in one transaction
//   delete_10k          "DELETE FROM t WHERE id % 100 = 7" in one transaction
// A run of a side is a process of its own on a fresh folder that runs the lines in this order
// on its own table t. Timed runs follow one another with nothing trimmed or reset between their
// lines: each line's wall and CPU seconds (user + system of the process: the machine may be
// shared) are the medians of the timed runs, the sides alternating from run to run (buffer 0,
// buffer, SQLite, buffer 0, ...). Peak memory comes from one more run of each side, not timed:
// before each of its lines the heap is trimmed and the peak reset (/proc/self/clear_refs), and
// the line's peak is the growth of the process's peak RSS over its RSS at the line's start. Each
// line prints both sides' times, ours / SQLite in CPU time, bounded / buffer 0, and the peaks.
// The check values of every run must agree.
// Usage: bench_txnbuffer [rows [buffer bytes [timed runs]]]   (1,000,000 rows, the session's
// default buffer, 3 timed runs)
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/EngineSql.h"
#include "bench/SqliteRows.h"
#include "bench/StepRuns.h"
#include "bench/Workloads.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
#include "engine/storage/DataSession.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using engine::TQUENTODatabase;
using engine::TQUENTOQuery;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Before a line of the memory run: the heap trimmed and the peak reset; the RSS it starts from.
long long StartMemoryLine() {
  malloc_trim(0);
  const long long before = bench::StatusKb("VmRSS:");
  bench::ResetPeak();
  return before;
}

// Ours: a database in Dir, its session's transaction buffer set to Buffer bytes.
class Ours {
 public:
  // The database is of the default session: it sets the buffer before each of its lines.
  Ours(const fs::path& dir, const std::string& name, std::int32_t buffer)
      : name_(name), buffer_(buffer) {
    fs::create_directories(dir);
    db_.SetDatabaseName(name);
    db_.SetDirectory(dir.string());
    db_.Open();
    Exec(
        "CREATE TABLE t (id INTEGER, k INTEGER, name CHAR(20), amount FLOAT, d CHAR(10), "
        "PRIMARY KEY (id))");
    Exec("CREATE INDEX t_k ON t (k)");
    Exec(
        "CREATE TABLE t2 (id INTEGER, k INTEGER, name CHAR(20), amount FLOAT, d CHAR(10), "
        "PRIMARY KEY (id))");
    Exec("CREATE INDEX t2_k ON t2 (k)");
  }
  ~Ours() { db_.Close(); }

  std::unique_ptr<TQUENTOQuery> Query(const std::string& sql) { return bench::QueryOn(name_, sql); }
  int Exec(const std::string& sql) { return bench::ExecOn(name_, sql); }
  long long Append(int rows) {
    bench::TableRows source;
    auto insert = Query("INSERT INTO t (id, k, name, amount, d) VALUES (:id, :k, :n, :a, :d)");
    insert->Prepare();
    UseBuffer();
    db_.StartTransaction();
    std::vector<bench::TableRow> chunk(10000);
    for (int done = 0; done < rows; done += static_cast<int>(chunk.size())) {
      chunk.resize(std::min<std::size_t>(chunk.size(), static_cast<std::size_t>(rows - done)));
      for (auto& row : chunk) row = source.Next();
      for (const auto& row : chunk) {
        insert->ParamByName("id").SetAsInteger(static_cast<int>(row.id));
        insert->ParamByName("k").SetAsInteger(static_cast<int>(row.k));
        insert->ParamByName("n").SetAsString(row.name);
        insert->ParamByName("a").SetAsFloat(row.amount);
        insert->ParamByName("d").SetAsString(row.d);
        insert->ExecSQL();
      }
    }
    db_.Commit(false);
    auto count = Query("SELECT SUM(k) FROM t");
    count->Open();
    return count->Fields(0).AsLargeInt();
  }
  long long InTransaction(const std::string& sql) {
    UseBuffer();
    db_.StartTransaction();
    const int rows = Exec(sql);
    db_.Commit(false);
    return rows;
  }

  void UseBuffer() { db_.Session().EngineSession()->TransactionBufferBytes = buffer_; }

 private:
  std::string name_;
  std::int32_t buffer_;
  TQUENTODatabase db_;
};

class Peer {
 public:
  explicit Peer(const fs::path& file) {
    if (sqlite3_open(file.string().c_str(), &db_) != SQLITE_OK) std::abort();
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
    for (const char* t : {"t", "t2"}) {
      Exec(std::string("CREATE TABLE ") + t +
           " (id INTEGER PRIMARY KEY, k INTEGER, name TEXT(20), amount REAL, d TEXT(10)); "
           "CREATE INDEX " +
           t + "_k ON " + t + " (k)");
    }
  }
  ~Peer() { sqlite3_close(db_); }
  void Exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s: %s\n", sql.c_str(), sqlite3_errmsg(db_));
      std::exit(1);
    }
  }
  long long Append(int rows) {
    bench::TableRows source;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)", -1, &st, nullptr);
    Exec("BEGIN");
    for (int i = 0; i < rows; ++i) {
      const bench::TableRow row = source.Next();
      bench::BindTableRow(st, row);
      if (sqlite3_step(st) != SQLITE_DONE) std::exit(1);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Exec("COMMIT");
    sqlite3_prepare_v2(db_, "SELECT SUM(k) FROM t", -1, &st, nullptr);
    sqlite3_step(st);
    const long long sum = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return sum;
  }
  long long InTransaction(const std::string& sql) {
    Exec("BEGIN");
    Exec(sql);
    const long long rows = sqlite3_changes(db_);
    Exec("COMMIT");
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The machine's load averages, as /proc/loadavg gives them.
std::string LoadAverages() {
  std::string text;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, f)) text = line;
    std::fclose(f);
  }
  return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : bench::kTableRows;
  const std::int32_t buffer =
      argc > 2 ? std::atoi(argv[2]) : engine::TDataSession(false).TransactionBufferBytes;
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  std::printf(
      "ours: every change in memory to the commit (buffer 0) and the default buffer "
      "(%d bytes here); sqlite WAL/NORMAL; %d rows; times: medians of %d timed runs a side, "
      "alternating; peaks: one more run a side; load %s\n",
      buffer, rows, runs, LoadAverages().c_str());
  std::fflush(stdout);
  struct Line {
    std::string Name;
    std::function<long long(Ours&)> OursWork;
    std::function<long long(Peer&)> PeerWork;
  };
  const std::string modulo = "id - CAST(id / 100 AS INTEGER) * 100 = 7";
  const std::vector<Line> lines = {
      {"append_" + std::to_string(rows / 1000) + "k_txn", [&](Ours& o) { return o.Append(rows); },
       [&](Peer& p) { return p.Append(rows); }},
      {"insert_select_100k",
       [](Ours& o) { return o.InTransaction("INSERT INTO t2 SELECT * FROM t WHERE id <= 100000"); },
       [](Peer& p) {
         return p.InTransaction("INSERT INTO t2 SELECT * FROM t WHERE id <= 100000");
       }},
      {"delete_10k", [&](Ours& o) { return o.InTransaction("DELETE FROM t WHERE " + modulo); },
       [](Peer& p) { return p.InTransaction("DELETE FROM t WHERE id % 100 = 7"); }},
  };
  // One run of a side (0 buffer 0, 1 the buffer, 2 SQLite) in a fresh folder: the timed parts,
  // or with Memory the peaks.
  using Body = std::function<bench::StepResult(const std::string&)>;
  const auto body = [&](int side, bool memory) -> Body {
    return [&, side, memory](const std::string& folder) {
      bench::StepResult result;
      std::unique_ptr<Ours> ours;
      std::unique_ptr<Peer> peer;
      if (side < 2) {
        ours = std::make_unique<Ours>(fs::path(folder) / "ours", "Bench", side == 0 ? 0 : buffer);
      } else {
        peer = std::make_unique<Peer>(fs::path(folder) / "peer.db");
      }
      for (const Line& line : lines) {
        const long long before = memory ? StartMemoryLine() : 0;
        const double cpu = CpuSeconds();
        const auto start = Clock::now();
        const long long check = ours ? line.OursWork(*ours) : line.PeerWork(*peer);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double used = CpuSeconds() - cpu;
        if (memory) {
          result.ms["peak " + line.Name] =
              static_cast<double>(bench::StatusKb("VmHWM:") - before) / 1024.0;
        } else {
          result.ms["wall " + line.Name] = wall;
          result.ms["cpu " + line.Name] = used;
        }
        result.checks[line.Name] = std::to_string(check);
      }
      return result;
    };
  };
  const auto inChild = [](const Body& run) { return bench::InChild("bench-txnbuffer", run); };
  std::vector<bench::StepResult> peaks;
  for (int side = 0; side < 3; ++side) peaks.push_back(inChild(body(side, true)));
  const auto timed = bench::RunInRounds<bench::StepResult>(
      runs, std::vector<Body>{body(0, false), body(1, false), body(2, false)}, inChild);
  const char* const sides[] = {"buffer 0", "buffer", "sqlite"};
  std::vector<bench::StepResult> medians;
  for (int side = 0; side < 3; ++side) medians.push_back(bench::MedianOf(timed[side], sides[side]));
  for (const Line& line : lines) {
    const std::string& check = medians[0].checks.at(line.Name);
    // Every run of a side (the memory run too) checks the same, and ours as SQLite does.
    bool same = true;
    for (int side = 0; side < 3; ++side) {
      const std::string name = line.Name + " (" + sides[side] + ")";
      const std::string& timedCheck = medians[side].checks.at(line.Name);
      const std::string& memoryCheck = peaks[side].checks.at(line.Name);
      if (memoryCheck != timedCheck) {
        bench::CheckFailed(
            name, "the runs disagree (timed " + timedCheck + ", memory run " + memoryCheck + ")");
        same = false;
      }
      if (side < 2)
        same = bench::CheckSame(name, timedCheck, medians[2].checks.at(line.Name)) && same;
    }
    const auto wall = [&](int side) { return medians[side].ms.at("wall " + line.Name); };
    const auto cpu = [&](int side) { return medians[side].ms.at("cpu " + line.Name); };
    const auto peak = [&](int side) { return peaks[side].ms.at("peak " + line.Name); };
    std::printf(
        "%-20s buffer 0: %7.3f s (cpu %7.3f) peak %6.1f MB | buffer: %7.3f s (cpu %7.3f) "
        "peak %6.1f MB | sqlite %7.3f s (cpu %7.3f) peak %5.1f MB | cpu ours/sqlite "
        "%.2f -> %.2f  buffer/0 %.2f  check %s%s\n",
        line.Name.c_str(), wall(0), cpu(0), peak(0), wall(1), cpu(1), peak(1), wall(2), cpu(2),
        peak(2), cpu(0) / cpu(2), cpu(1) / cpu(2), cpu(1) / cpu(0), check.c_str(),
        same ? "" : "  CHECK FAILED");
    if (!same) {
      std::printf("  checks: buffer 0 %s, buffer %s, sqlite %s\n",
                  medians[0].checks.at(line.Name).c_str(), medians[1].checks.at(line.Name).c_str(),
                  medians[2].checks.at(line.Name).c_str());
    }
  }
  std::printf("load at the end %s\n", LoadAverages().c_str());
  return bench::CheckStatus();
}
