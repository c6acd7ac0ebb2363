// The data file beside SQLite on table t of the benchmark workloads (SplitMix64, seed 20261212):
//   append_1M  1,000,000 rows appended, then written out (the engine: records and header through
//              the record cache; SQLite: the prepared INSERT in BEGIN ... COMMIT);
//   scan_1M    every row read back and its amount summed (the engine: record by record with
//              read-ahead; SQLite: SELECT sum(amount) FROM t);
//   sort_1M    the rows ordered by name into a table (the engine: SortRecords over the file,
//              renumbering the records; SQLite: INSERT INTO t2 SELECT * FROM t ORDER BY name,
//              t2 a rowid table that takes the rows in order).
// The engine runs with the session's default buffer settings (16 KB / 8192 records per data
// file) and with raised ones (16 MB / 262144 records). SQLite's tables have no secondary index
// (the data file has none either); t keeps id as its INTEGER PRIMARY KEY.
//
// Both configurations of the workloads run: delete/full (SQLite's journal and synchronous=FULL;
// the engine flushes the file to disk at the end) and wal/normal (the engine does not flush).
// Each run is its own process (this program started again), so the peak memory printed (the
// largest ru_maxrss of the runs) is the run's own. Times are medians of 3 runs, the runs
// alternating (SQLite, then ours with each setting); rows are generated in chunks of 10,000
// outside the timed parts.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/SqliteRows.h"
#include "bench/StepRuns.h"
#include "bench/Workloads.h"
#include "engine/storage/DataFile.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/FieldDesc.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace engine;

constexpr std::int32_t kRows = 1'000'000;
constexpr std::int32_t kChunk = 10'000;
constexpr int kReps = 3;

// ---- Data of table t ----

using Row = bench::TableRow;

// Rows 1..1,000,000 of t, a chunk at a time.
class RowSource {
 public:
  // The next chunk (empty at the end).
  const std::vector<Row>& NextChunk() {
    chunk_.clear();
    while (next_ <= kRows && chunk_.size() < kChunk) {
      chunk_.push_back(rows_.Next());
      ++next_;
    }
    return chunk_;
  }

 private:
  bench::TableRows rows_;
  std::int32_t next_ = 1;
  std::vector<Row> chunk_;
};

std::uint64_t Fnv1a(std::uint64_t hash, const char* text) {
  for (; *text; ++text) hash = (hash ^ static_cast<unsigned char>(*text)) * 0x100000001B3ull;
  return (hash ^ '\n') * 0x100000001B3ull;
}
constexpr std::uint64_t kFnvBasis = 0xCBF29CE484222325ull;

// ---- What a run reports ----

struct Result {
  double seconds = 0;
  std::string check;
};

void FsyncFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "r+b");
  if (!file) return;
  fsync(fileno(file));
  std::fclose(file);
}

void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  FsyncFile(to);
}

// ---- The engine side ----

// The owner a data file reports to, as a table of an exclusive session would.
class BenchOwner : public TDataFileOwner {
 public:
  explicit BenchOwner(bool raised) {
    if (raised) {
      Session.RecordBufferBytes = 16 << 20;
      Session.RecordBufferCount = 262144;
    }
  }
  TDataSession Session{false};
  TDataSession& GetSession() override { return Session; }
  std::string GetTableName() override { return "t"; }
  bool IsSemaphoreHeld() override { return false; }
  bool HasWritten() override { return written_; }
  void SetWritten() override { written_ = true; }
  bool LockBeforeRead(TDataCursor*) override { return false; }
  bool IsDefaultPrimary() override { return true; }
  void SetRecordCount(std::int32_t) override {}

 private:
  bool written_ = false;
};

std::vector<TFieldDesc> TableT() {
  auto field = [](std::uint16_t no, const char* name, std::uint8_t type, std::uint8_t size) {
    TFieldDesc desc = MakeEmptyFieldDesc();
    desc.FieldNo = no;
    SetShortString(desc.FieldName, name);
    desc.FieldType = type;
    desc.Size = size;
    return desc;
  };
  std::vector<TFieldDesc> descs = {field(1, "id", fldInteger, 0), field(2, "k", fldInteger, 0),
                                   field(3, "name", fldString, 20), field(4, "amount", fldFloat, 0),
                                   field(5, "d", fldString, 10)};
  CheckFieldDescs("t", descs, false, true);
  return descs;
}

Result EngineAppend(const std::string& path, bool raised, bool flush) {
  BenchOwner owner(raised);
  const std::vector<TFieldDesc> descs = TableT();
  TDataFile file(owner);
  file.FileName = path;
  file.CreateFile(0, 0, 0, 0, false, "", "", 0, descs);
  RowSource source;
  Clock::duration elapsed{};
  std::int64_t count = 0, sumK = 0;
  const TFieldWriteContext context;
  for (;;) {
    const std::vector<Row>& rows = source.NextChunk();
    if (rows.empty()) break;
    const auto start = Clock::now();
    for (const Row& row : rows) {
      TRecord* record = file.AllocNewRecord(nullptr);
      std::uint8_t* data = record->Buffer();
      const std::int32_t id = static_cast<std::int32_t>(row.id);
      const std::int32_t k = static_cast<std::int32_t>(row.k);
      SetRecordAutoInc(data, record->RecordNo());
      SetRecordField(descs[0], data, reinterpret_cast<const std::uint8_t*>(&id), context);
      SetRecordField(descs[1], data, reinterpret_cast<const std::uint8_t*>(&k), context);
      SetRecordField(descs[2], data, reinterpret_cast<const std::uint8_t*>(row.name), context);
      SetRecordField(descs[3], data, reinterpret_cast<const std::uint8_t*>(&row.amount), context);
      SetRecordField(descs[4], data, reinterpret_cast<const std::uint8_t*>(row.d), context);
      record->SetChanged();
      record->Release();
    }
    elapsed += Clock::now() - start;
    for (const Row& row : rows) {
      ++count;
      sumK += row.k;
    }
  }
  const auto start = Clock::now();
  file.WriteChanges(false, flush);
  elapsed += Clock::now() - start;
  file.Close();
  return {std::chrono::duration<double>(elapsed).count(),
          "count=" + std::to_string(count) + " sum_k=" + std::to_string(sumK)};
}

Result EngineScan(const std::string& path, bool raised) {
  BenchOwner owner(raised);
  TDataFile file(owner);
  file.FileName = path;
  file.Open();
  const TFieldDesc amount = file.GetFieldDesc(4);
  const auto start = Clock::now();
  double sum = 0;
  const std::int32_t last = file.GetLastRecordNumber();
  for (std::int32_t n = 1; n <= last; ++n) {
    TRecord* record = nullptr;
    file.GetRecord(nullptr, n, record, {.ReadAhead = true});
    const std::uint8_t* data = record->Buffer();
    if (data[amount.Offset] != 0) {
      double value;
      std::memcpy(&value, data + amount.Offset + 1, 8);
      sum += value;
    }
    record->Release();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  char check[64];
  std::snprintf(check, sizeof check, "rows=%d sum=%.2f", last, sum);
  return {seconds, check};
}

Result EngineSort(const std::string& base, const std::string& path, bool raised, bool flush) {
  CopyFile(base, path);
  BenchOwner owner(raised);
  TDataFile file(owner);
  file.FileName = path;
  file.Exclusive = true;
  file.Open();
  const TFieldDesc name = file.GetFieldDesc(3);
  const auto start = Clock::now();
  TSortRequest request;
  request.Fields = std::span<const TFieldDesc>(&name, 1);
  file.SortRecords(request);
  file.WriteChanges(false, flush);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The check reads the file itself, so the peak memory is the sort's own.
  const std::int32_t last = file.GetLastRecordNumber();
  const std::uint64_t recordsStart = file.RecordsStart();
  const std::uint16_t size = file.GetRecordSize();
  file.Close();
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(recordsStart));
  std::vector<char> record(size);
  std::uint64_t hash = kFnvBasis;
  for (std::int32_t n = 1; n <= last && in.read(record.data(), size); ++n) {
    hash = Fnv1a(hash, record.data() + name.Offset + 1);
  }
  return {seconds, "n=" + std::to_string(last) + " name_hash=" + std::to_string(hash)};
}

// ---- The SQLite side ----

class Db {
 public:
  Db(const std::string& path, bool wal) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Fail();
    Exec(wal ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL"
             : "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
  }
  ~Db() { sqlite3_close(db_); }
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) Fail();
    return stmt;
  }
  [[noreturn]] void Fail() {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
    std::exit(2);
  }
  sqlite3* db_ = nullptr;
};

const char* kSchemaT =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER, name TEXT(20), amount REAL, d TEXT(10))";

Result SqliteAppend(const std::string& path, bool wal) {
  std::filesystem::remove(path);
  Db db(path, wal);
  db.Exec(kSchemaT);
  sqlite3_stmt* insert =
      db.Prepare("INSERT INTO t(id, k, name, amount, d) VALUES (?1, ?2, ?3, ?4, ?5)");
  RowSource source;
  Clock::duration elapsed{};
  auto start = Clock::now();
  db.Exec("BEGIN");
  elapsed += Clock::now() - start;
  for (;;) {
    const std::vector<Row>& rows = source.NextChunk();
    if (rows.empty()) break;
    start = Clock::now();
    for (const Row& row : rows) {
      bench::BindTableRow(insert, row);
      if (sqlite3_step(insert) != SQLITE_DONE) db.Fail();
      sqlite3_reset(insert);
    }
    elapsed += Clock::now() - start;
  }
  start = Clock::now();
  db.Exec("COMMIT");
  elapsed += Clock::now() - start;
  sqlite3_finalize(insert);
  sqlite3_stmt* check = db.Prepare("SELECT count(*), sum(k) FROM t");
  sqlite3_step(check);
  const std::string text = "count=" + std::to_string(sqlite3_column_int64(check, 0)) +
                           " sum_k=" + std::to_string(sqlite3_column_int64(check, 1));
  sqlite3_finalize(check);
  return {std::chrono::duration<double>(elapsed).count(), text};
}

Result SqliteScan(const std::string& path, bool wal) {
  Db db(path, wal);
  sqlite3_stmt* stmt = db.Prepare("SELECT count(*), sum(amount) FROM t");
  const auto start = Clock::now();
  sqlite3_step(stmt);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  char check[64];
  std::snprintf(check, sizeof check, "rows=%lld sum=%.2f",
                static_cast<long long>(sqlite3_column_int64(stmt, 0)),
                sqlite3_column_double(stmt, 1));
  sqlite3_finalize(stmt);
  return {seconds, check};
}

Result SqliteSort(const std::string& base, const std::string& path, bool wal) {
  CopyFile(base, path);
  std::filesystem::remove(path + "-journal");
  std::filesystem::remove(path + "-wal");
  Db db(path, wal);
  db.Exec("CREATE TABLE t2(id INTEGER, k INTEGER, name TEXT(20), amount REAL, d TEXT(10))");
  const auto start = Clock::now();
  db.Exec("BEGIN");
  db.Exec("INSERT INTO t2 SELECT * FROM t ORDER BY name");
  db.Exec("COMMIT");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::uint64_t hash = kFnvBasis;
  std::int64_t n = 0;
  sqlite3_stmt* stmt = db.Prepare("SELECT name FROM t2 ORDER BY rowid");
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    hash = Fnv1a(hash, reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    ++n;
  }
  sqlite3_finalize(stmt);
  return {seconds, "n=" + std::to_string(n) + " name_hash=" + std::to_string(hash)};
}

// ---- Runs in their own processes ----

// Runs one workload in this process (started as a child) and prints its result line.
int RunChild(const std::string& dir, const std::string& workload, const std::string& side,
             bool wal) {
  const bool raised = side == "raised";
  const std::string config = wal ? "wal" : "delete";
  const std::string dat = dir + "t_" + config + "_" + side + ".DAT";
  const std::string db = dir + "t_" + config + ".db";
  Result result;
  if (workload == "append_1M") {
    result = side == "sqlite" ? SqliteAppend(db, wal) : EngineAppend(dat, raised, !wal);
  } else if (workload == "scan_1M") {
    result = side == "sqlite" ? SqliteScan(db, wal) : EngineScan(dat, raised);
  } else if (workload == "sort_1M") {
    result = side == "sqlite"
                 ? SqliteSort(db, dir + "sort_" + config + ".db", wal)
                 : EngineSort(dat, dir + "sort_" + config + "_" + side + ".DAT", raised, !wal);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.6f %ld %s\n", result.seconds, usage.ru_maxrss, result.check.c_str());
  return 0;
}

struct Measure {
  std::vector<double> seconds;
  long peakKb = 0;
  std::vector<std::string> checks;  // each run's
  double Median() {
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
  }
};

// One run of a side in a process of its own (this program with --child); its time, peak memory
// and check are added to Measure.
void RunOnce(const std::string& dir, const std::string& workload, const std::string& side, bool wal,
             Measure& measure) {
  const std::string output = bench::RunProgramAgain(
      {"--child", dir, workload, side, wal ? "wal" : "delete"}, workload + " " + side);
  double seconds = 0;
  long kb = 0;
  char check[160] = {};
  if (std::sscanf(output.c_str(), "%lf %ld %159[^\n]", &seconds, &kb, check) < 2) {
    std::fprintf(stderr, "run %s %s printed: %s\n", workload.c_str(), side.c_str(), output.c_str());
    std::exit(2);
  }
  measure.seconds.push_back(seconds);
  measure.peakKb = std::max(measure.peakKb, kb);
  measure.checks.push_back(check);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--child") {
    return RunChild(argv[2], argv[3], argv[4], std::string(argv[5]) == "wal");
  }
  const std::string dir = bench::MakeRunFolder("bench_datafile");

  std::printf("%-10s %-11s %-7s %9s %9s %7s %9s %9s  %s\n", "workload", "config", "engine",
              "ours s", "sqlite s", "ratio", "ours MB", "sqlite MB", "check (ours | sqlite)");
  for (const bool wal : {false, true}) {
    const char* config = wal ? "wal/normal" : "delete/full";
    for (const char* workload : {"append_1M", "scan_1M", "sort_1M"}) {
      // The runs alternate: SQLite, then ours with each buffer setting, kReps rounds.
      const char* const sides[] = {"default", "raised"};
      Measure peer;
      Measure ours[2];
      for (int rep = 0; rep < kReps; ++rep) {
        RunOnce(dir, workload, "sqlite", wal, peer);
        for (int side = 0; side < 2; ++side) RunOnce(dir, workload, sides[side], wal, ours[side]);
      }
      const std::string line = std::string(workload) + " (" + config + ", ";
      bench::CheckRuns(line + "sqlite)", peer.checks);
      for (int side = 0; side < 2; ++side) {
        const double ratio = ours[side].Median() / peer.Median();
        std::printf("%-10s %-11s %-7s %9.3f %9.3f %7.2f %9.1f %9.1f  %s | %s\n", workload, config,
                    sides[side], ours[side].Median(), peer.Median(), ratio,
                    ours[side].peakKb / 1024.0, peer.peakKb / 1024.0,
                    ours[side].checks.front().c_str(), peer.checks.front().c_str());
        bench::CheckRuns(line + sides[side] + ")", ours[side].checks);
        // Floating-point sums are added in the same order on both sides here.
        bench::CheckSame(line + sides[side] + ")", ours[side].checks.front(), peer.checks.front());
      }
      std::fflush(stdout);
    }
  }
  std::printf("engine flushes to disk at the end under delete/full, not under wal/normal\n");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return bench::CheckStatus();
}
