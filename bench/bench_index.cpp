// Index B-trees against SQLite on the same machine, in one run, on the same keys: the index
// t_k of the benchmark table t (k of rows 1..1,000,000 from the SplitMix64 stream of seed
// 20261212, non-unique, so each key is (k, id)). Ours is the secondary index of a table whose
// keys the cursor inserts, finds and deletes; SQLite's is a WITHOUT ROWID table with primary key
// (k, id), which is an index B-tree of the same pairs.
//
// Each engine and configuration runs in a process of its own, three times, in rounds that run
// every side once (SQLite's two configurations, then ours in each), so the runs alternate; the
// medians are printed with their ratio ours / SQLite and the check values:
//   insert_1M     the 1,000,000 keys in row order, then written (ours: flush of the exclusive
//                 table; SQLite: one transaction)
//   lookup_1M     each key found exactly once, in a shuffled order (SQLite: one transaction)
//   find_by_k     the index part of find_by_k_100k_1txn: 100,000 k (seed 2), every matching key
//                 counted; check: 99,614 found
//   range_count   the index part of range_count: 1,000 ranges [a, a + 10000] (seed 3) counted
//                 (ours from the key counts, no key in between is read)
//   delete_1M     every key deleted, in another shuffled order, then written
// plus the file size after the inserts and the resident memory the work added (peak resident
// set of the process less the resident set before the first step).
//
// Durability: ours writes with an OS flush against SQLite's delete/full, and without one against
// wal/normal. Ours runs with the default index cache (16 KB: 2 pages an index) and with a cache
// raised to SQLite's 2 MB. Only the index layer is compared: the table workloads of the
// benchmark need the cursor and SQL layers, which this engine does not have yet.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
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
#include "engine/storage/IndexFile.h"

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

using Key = std::array<std::uint8_t, 9>;

Key MakeKey(std::int32_t k, std::int32_t id) {
  Key key{};
  key[0] = 1;
  IntegerToKey(k, key.data() + 1);
  IntegerToKey(id, key.data() + 5);
  return key;
}

// Reads the tree of the cursor's active index through the index file.
class TreeReader {
 public:
  explicit TreeReader(TDataCursor& cursor)
      : file(cursor.Table()->IndexFile()),
        index(cursor.GetActiveIndex()),
        order(cursor.KeyOrder()) {}

  TPage* Page(std::uint32_t pageNo) {
    TPage* page = nullptr;
    if (!file.GetPage(nullptr, index, pageNo, false, page)) std::abort();
    return page;
  }

  // The leaf and position of the first key not below Key (sequence number in Sequence), or of
  // the last key not above it (Last).
  TPage* Seek(const std::uint8_t* key, bool last, int& position, std::int32_t& sequence) {
    sequence = 1;
    TPage* page = Page(file.GetRootPage(index));
    for (;;) {
      position = last ? page->SeekLastAtMost(order, key, sequence)
                      : page->SeekFirstAtLeast(order, key, sequence);
      if (page->IsLeaf()) return page;
      const std::uint32_t child = page->GetEntryValue(position);
      file.ReleasePage(page);
      page = Page(child);
    }
  }

  // The keys whose first N bytes equal Key's: their count and the sum of their record numbers.
  void CountEqual(const std::uint8_t* key, std::size_t n, long long& count, long long& sum) {
    int position = 0;
    std::int32_t sequence = 0;
    TPage* page = Seek(key, false, position, sequence);
    // A leaf whose keys are all below Key answers its last one: the match starts further on.
    if (order.Compare(page->Key(position), key, 9) < 0) ++position;
    for (;;) {
      for (; position <= page->Count(); ++position) {
        if (std::memcmp(page->Key(position), key, n) != 0) {
          file.ReleasePage(page);
          return;
        }
        ++count;
        sum += page->GetEntryValue(position);
      }
      const std::uint32_t next = page->Next();
      file.ReleasePage(page);
      if (next == 0) return;
      page = Page(next);
      position = 1;
    }
  }

  // The number of keys from Low to High, from the sequence numbers of the two ends.
  std::int32_t CountRange(const std::uint8_t* low, const std::uint8_t* high) {
    int position = 0;
    std::int32_t first = 0;
    TPage* page = Seek(low, false, position, first);
    if (order.Compare(page->Key(position), low, 9) < 0) ++first;  // every key of the tree is below
    file.ReleasePage(page);
    std::int32_t last = 0;
    page = Seek(high, true, position, last);
    if (order.Compare(page->Key(position), high, 9) > 0) --last;
    file.ReleasePage(page);
    return last >= first ? last - first + 1 : 0;
  }

  // Count and sum of k over every key, walking the leaves.
  void Totals(long long& count, long long& sumK) {
    TPage* page = Page(file.GetRootPage(index));
    while (!page->IsLeaf()) {
      const std::uint32_t child = page->GetEntryValue(1);
      file.ReleasePage(page);
      page = Page(child);
    }
    for (;;) {
      for (int i = 1; i <= page->Count(); ++i) {
        const std::uint8_t* key = page->Key(i);
        const std::uint32_t biased =
            static_cast<std::uint32_t>(key[1]) << 24 | key[2] << 16 | key[3] << 8 | key[4];
        ++count;
        sumK += static_cast<std::int32_t>(biased ^ 0x80000000u);
      }
      const std::uint32_t next = page->Next();
      file.ReleasePage(page);
      if (next == 0) return;
      page = Page(next);
    }
  }

 private:
  TIndexFile& file;
  std::uint8_t index;
  const TIndexKeyOrder& order;
};

Result RunOurs(const Data& data, const std::string& folder, std::int32_t cacheBytes, bool flush) {
  Result result;
  TDataSession session(false);
  session.IndexBufferBytes = cacheBytes;
  TDataDirectory* directory = session.OpenDirectory("Bench", folder);
  TTableCreateArgs args;
  TFieldDesc field = MakeEmptyFieldDesc();
  field.FieldNo = 1;
  SetShortString(field.FieldName, "k");
  field.FieldType = fldInteger;
  args.Fields = {field};
  CheckFieldDescs("t", args.Fields, false, true);
  directory->CreateTable("t", false, false, args);
  TDataTable* created = directory->FindTable("t", false);
  TIndexDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.Name[0] = 3;
  std::memcpy(desc.Name + 1, "t_k", 3);
  desc.KeyLength = 9;
  desc.FieldCount = 1;
  desc.FieldNumbers[0] = 1;
  created->IndexFile().AddIndexDescriptor(desc);
  created->FlushBuffers({});
  directory->CloseTable(created, false, false, false);
  TDataCursor cursor(*directory);
  cursor.SetTableName("t");
  cursor.SetExclusive(true);
  cursor.Open();
  cursor.SetActiveIndex(1);
  TDataTable& table = *cursor.Table();
  const long long rssBefore = StatusKb("VmRSS:");

  auto start = Clock::now();
  for (int id = 1; id <= kRows; ++id) {
    const Key key = MakeKey(data.k[id - 1], id);
    cursor.InsertKey(key.data(), static_cast<std::uint32_t>(id));
  }
  table.FlushBuffers({.Trim = true, .FlushOS = flush});
  result.ms["insert_1M"] = Since(start);
  result.fileBytes = static_cast<long long>(std::filesystem::file_size(folder + "t.IDX"));

  TreeReader reader(cursor);
  long long count = 0;
  long long sumK = 0;
  reader.Totals(count, sumK);
  result.checks["insert_1M count"] = count;
  result.checks["insert_1M sum(k)"] = sumK;

  start = Clock::now();
  long long found = 0;
  for (std::int32_t id : data.lookupOrder) {
    found += cursor.FindKeyInTree(MakeKey(data.k[id - 1], id).data());
  }
  result.ms["lookup_1M"] = Since(start);
  result.checks["lookup_1M found"] = found;

  start = Clock::now();
  long long rows = 0;
  long long sumId = 0;
  for (std::int32_t k : data.findKeys) reader.CountEqual(MakeKey(k, 0).data(), 5, rows, sumId);
  result.ms["find_by_k"] = Since(start);
  result.checks["find_by_k rows"] = rows;
  result.checks["find_by_k sum(id)"] = sumId;

  start = Clock::now();
  long long inRanges = 0;
  for (std::int32_t a : data.rangeStarts) {
    Key low = MakeKey(a, 0);
    Key high = MakeKey(a + 10000, 0);
    std::memset(low.data() + 5, 0, 4);
    std::memset(high.data() + 5, 0xFF, 4);
    inRanges += reader.CountRange(low.data(), high.data());
  }
  result.ms["range_count"] = Since(start);
  result.checks["range_count sum"] = inRanges;

  start = Clock::now();
  for (std::int32_t id : data.deleteOrder) cursor.DeleteKey(MakeKey(data.k[id - 1], id).data());
  table.FlushBuffers({.Trim = true, .FlushOS = flush});
  result.ms["delete_1M"] = Since(start);
  result.checks["delete_1M root"] = table.IndexFile().GetRootPage(1);
  result.rssKb = StatusKb("VmHWM:") - rssBefore;
  cursor.Close();
  session.CloseDirectory(directory);
  return result;
}

// SQLite ----------------------------------------------------------------------------------------

void Check(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(2);
  }
}

Result RunSqlite(const Data& data, const std::string& folder, bool wal) {
  Result result;
  sqlite3* db = nullptr;
  const std::string path = folder + "t.db";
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
  sqlite3_stmt* lookup = prepare("SELECT 1 FROM ix WHERE k = ?1 AND id = ?2");
  sqlite3_stmt* findK = prepare("SELECT count(*), coalesce(sum(id), 0) FROM ix WHERE k = ?1");
  sqlite3_stmt* range = prepare("SELECT count(*) FROM ix WHERE k BETWEEN ?1 AND ?2");
  sqlite3_stmt* remove = prepare("DELETE FROM ix WHERE k = ?1 AND id = ?2");
  const long long rssBefore = StatusKb("VmRSS:");

  auto start = Clock::now();
  exec("BEGIN");
  for (int id = 1; id <= kRows; ++id) {
    sqlite3_bind_int(insert, 1, data.k[id - 1]);
    sqlite3_bind_int(insert, 2, id);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  exec("COMMIT");
  result.ms["insert_1M"] = Since(start);
  result.fileBytes = static_cast<long long>(std::filesystem::file_size(path));
  sqlite3_stmt* totals = prepare("SELECT count(*), sum(k) FROM ix");
  Check(sqlite3_step(totals), db);
  result.checks["insert_1M count"] = sqlite3_column_int64(totals, 0);
  result.checks["insert_1M sum(k)"] = sqlite3_column_int64(totals, 1);
  sqlite3_finalize(totals);

  start = Clock::now();
  exec("BEGIN");
  long long found = 0;
  for (std::int32_t id : data.lookupOrder) {
    sqlite3_bind_int(lookup, 1, data.k[id - 1]);
    sqlite3_bind_int(lookup, 2, id);
    found += sqlite3_step(lookup) == SQLITE_ROW;
    sqlite3_reset(lookup);
  }
  exec("COMMIT");
  result.ms["lookup_1M"] = Since(start);
  result.checks["lookup_1M found"] = found;

  start = Clock::now();
  exec("BEGIN");
  long long rows = 0;
  long long sumId = 0;
  for (std::int32_t k : data.findKeys) {
    sqlite3_bind_int(findK, 1, k);
    Check(sqlite3_step(findK), db);
    rows += sqlite3_column_int64(findK, 0);
    sumId += sqlite3_column_int64(findK, 1);
    sqlite3_reset(findK);
  }
  exec("COMMIT");
  result.ms["find_by_k"] = Since(start);
  result.checks["find_by_k rows"] = rows;
  result.checks["find_by_k sum(id)"] = sumId;

  start = Clock::now();
  long long inRanges = 0;
  for (std::int32_t a : data.rangeStarts) {
    sqlite3_bind_int(range, 1, a);
    sqlite3_bind_int(range, 2, a + 10000);
    Check(sqlite3_step(range), db);
    inRanges += sqlite3_column_int64(range, 0);
    sqlite3_reset(range);
  }
  result.ms["range_count"] = Since(start);
  result.checks["range_count sum"] = inRanges;

  start = Clock::now();
  exec("BEGIN");
  for (std::int32_t id : data.deleteOrder) {
    sqlite3_bind_int(remove, 1, data.k[id - 1]);
    sqlite3_bind_int(remove, 2, id);
    Check(sqlite3_step(remove), db);
    sqlite3_reset(remove);
  }
  exec("COMMIT");
  result.ms["delete_1M"] = Since(start);
  result.checks["delete_1M root"] = 0;
  result.rssKb = StatusKb("VmHWM:") - rssBefore;
  for (sqlite3_stmt* statement : {insert, lookup, findK, range, remove})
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

// The median run of a configuration: medians of every step, checks of the first run.
Result Median(const std::vector<Result>& runs) {
  Result median = runs.front();
  for (auto& [name, ms] : median.ms) {
    std::vector<double> values;
    for (const Result& run : runs) values.push_back(run.ms.at(name));
    std::sort(values.begin(), values.end());
    ms = values[values.size() / 2];
  }
  for (const Result& run : runs) {
    if (run.checks != median.checks) std::fprintf(stderr, "runs disagree on the check values\n");
    median.rssKb = std::max(median.rssKb, run.rssKb);
  }
  return median;
}

void Report(const char* title, const Result& ours, const Result& peer) {
  std::printf("\n== %s\n", title);
  std::printf("%-12s %12s %12s %8s   %s\n", "workload", "ours ms", "sqlite ms", "ratio",
              "checks (ours / sqlite)");
  for (const auto& [name, ms] : ours.ms) {
    const double peerMs = peer.ms.at(name);
    std::string checks;
    for (const auto& [check, value] : ours.checks) {
      if (check.rfind(name, 0) != 0) continue;
      const long long peerValue = peer.checks.count(check) ? peer.checks.at(check) : -1;
      checks += check.substr(name.size() + 1) + "=" + std::to_string(value);
      if (value != peerValue) {
        checks += '/';
        checks += std::to_string(peerValue);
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
  struct Config {
    const char* title;
    std::int32_t cacheBytes;
    bool flush;
  } configs[] = {
      {"default cache (16 KB), with OS flush, against SQLite delete/full", 16384, true},
      {"default cache (16 KB), no OS flush, against SQLite wal/normal", 16384, false},
      {"cache raised to 2 MB, with OS flush, against SQLite delete/full", 2 << 20, true},
      {"cache raised to 2 MB, no OS flush, against SQLite wal/normal", 2 << 20, false},
  };
  // Three rounds, each running every side once, each run in its own process: SQLite under both
  // configurations, then ours in each configuration.
  using Body = std::function<Result(const std::string&)>;
  std::vector<Body> sides = {
      [&](const std::string& folder) { return RunSqlite(data, folder, false); },
      [&](const std::string& folder) { return RunSqlite(data, folder, true); }};
  for (const Config& config : configs) {
    sides.push_back([&data, config](const std::string& folder) {
      return RunOurs(data, folder, config.cacheBytes, config.flush);
    });
  }
  const auto runs =
      bench::RunInRounds<Result>(kReps, sides, [](const Body& side) { return InChild(side); });
  const Result sqliteFull = Median(runs[0]);
  const Result sqliteWal = Median(runs[1]);
  for (std::size_t i = 0; i < std::size(configs); ++i) {
    const Config& config = configs[i];
    Report(config.title, Median(runs[2 + i]), config.flush ? sqliteFull : sqliteWal);
  }
  return 0;
}
