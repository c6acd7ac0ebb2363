// BLOBs beside SQLite, the workload blob_write_<class> / blob_read_<class> of the benchmark
// workloads. Ours runs at three levels: the query component (the statements SQLite runs, through
// TQUENTOQuery with :parameters), the table cursor (what the SQL executor calls) and the BLOB
// file below it. Only the query level does SQLite's work (the same statements, rows found by
// their key), so only its lines print SQLite's time and the ratio; the cursor and file levels
// show where our time goes, with SQLite's check values beside theirs (the file level keeps no
// index: it reads the records by their numbers).
//   data     pattern P: the SplitMix64 outputs of seed 5, each as 8 bytes little-endian; the
//            BLOB with id j and size s is P[0..s) with bytes 0..7 replaced by j (uint64 LE);
//   classes  1KB: 1,000 BLOBs of 1,024 bytes (ids 1..1000); 100KB: 100 of 102,400 bytes
//            (1001..1100); 10MB: 10 of 10,485,760 bytes (1101..1110);
//   write    into a new empty table, in id order, inside one transaction (SQLite: INSERT INTO
//            blobs(id, data) VALUES (?1, ?2) between BEGIN and COMMIT; the query: the same
//            INSERT prepared with :id and :data, the BLOB bound as a BLOB parameter, between the
//            database's StartTransaction and Commit; the cursor: for each id a
//            record with the id, the BLOB opened in it, written with PutBlob and the record
//            appended, inside a directory transaction that commits at the end; the file level:
//            the BLOB's chain written through the BLOB file under the write lock, then a record
//            with the id and the BLOB's first block and sequence number appended to the data
//            file);
//   read     right after, each id in order, autocommit (SQLite: SELECT data FROM blobs WHERE
//            id = ?1; the query: the same SELECT prepared with :id, opened per id and its field
//            read as bytes; the cursor: under one statement lock, the id found in the primary
//            index, the record read, the BLOB opened, read with GetBlob and freed; the file level:
//            under the read lock, the id's record read and its BLOB loaded through its chain),
//            every byte compared with the expected content.
// Checks: bytes written, BLOBs verified. The engine runs with the session's default BLOB cache
// (32 KB); inside its transaction every changed block stays in memory until the commit, so the
// peak memory of a write grows with the bytes written.
//
// Both configurations run: delete/full (the engine's commit flushes the files to disk) and
// wal/normal (it does not). Each run is its own process (this program started again), so the
// peak memory printed (the largest of the runs) is the run's own and no run inherits another's
// heap. Times are medians of 3 runs; the runs alternate, a round being SQLite, then the query,
// cursor and file levels of ours.
// A run alone (--child) prints write s, read s, peak KB, bytes written, BLOBs verified, and the
// KB resident right after the commit and after the table is closed.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/StepRuns.h"
#include "bench/Workloads.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/storage/BlobFile.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/Engine.h"
#include "engine/storage/FieldDesc.h"

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

constexpr int kReps = 3;

struct SizeClass {
  const char* Name;
  std::uint32_t Size;
  std::uint32_t Count;
  std::uint64_t FirstId;
};
constexpr SizeClass kClasses[] = {
    {"1KB", 1024, 1000, 1}, {"100KB", 102400, 100, 1001}, {"10MB", 10485760, 10, 1101}};

const SizeClass& ClassNamed(const std::string& name) {
  for (const SizeClass& c : kClasses) {
    if (name == c.Name) return c;
  }
  std::exit(2);
}

// P[0..size).
std::vector<std::uint8_t> Pattern(std::uint32_t size) {
  std::vector<std::uint8_t> bytes((size + 7) / 8 * 8);
  bench::SplitMix64 random(5);
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const std::uint64_t value = random.Next();
    for (int b = 0; b < 8; ++b) bytes[i + b] = static_cast<std::uint8_t>(value >> (8 * b));
  }
  bytes.resize(size);
  return bytes;
}

// The BLOB of Id over the pattern (bytes 0..7 replaced).
void StampId(std::vector<std::uint8_t>& blob, std::uint64_t id) {
  for (int b = 0; b < 8; ++b) blob[b] = static_cast<std::uint8_t>(id >> (8 * b));
}

// Whether Data is the BLOB of Id.
bool IsBlobOf(const std::uint8_t* data, std::size_t size, std::uint64_t id,
              const std::vector<std::uint8_t>& pattern) {
  if (size != pattern.size() || size < 8) return false;
  for (int b = 0; b < 8; ++b) {
    if (data[b] != static_cast<std::uint8_t>(id >> (8 * b))) return false;
  }
  return std::memcmp(data + 8, pattern.data() + 8, size - 8) == 0;
}

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Result {
  double WriteSeconds = 0;
  double ReadSeconds = 0;
  long long BytesWritten = 0;
  long long Verified = 0;
  // The memory the process holds right after the commit and after the table is closed.
  long CommittedKb = 0;
  long ClosedKb = 0;
};

// The process's resident memory now.
long CurrentMemoryKiB() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// ---- SQLite ----

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(2);
  }
}

Result RunSqlite(const std::string& path, const SizeClass& c, bool wal) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db);
  const auto exec = [db](const char* sql) {
    Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
  };
  exec(wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
  exec(wal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
  exec("CREATE TABLE blobs(id INTEGER PRIMARY KEY, data BLOB)");
  const std::vector<std::uint8_t> pattern = Pattern(c.Size);
  std::vector<std::uint8_t> blob = pattern;
  Result result;

  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO blobs(id, data) VALUES (?1, ?2)", -1, &insert, nullptr),
        db);
  const Clock::time_point writeStart = Clock::now();
  exec("BEGIN");
  for (std::uint64_t id = c.FirstId; id < c.FirstId + c.Count; ++id) {
    StampId(blob, id);
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(id));
    sqlite3_bind_blob(insert, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
    result.BytesWritten += blob.size();
  }
  exec("COMMIT");
  result.WriteSeconds = Since(writeStart);
  result.CommittedKb = CurrentMemoryKiB();
  sqlite3_finalize(insert);

  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT data FROM blobs WHERE id = ?1", -1, &select, nullptr), db);
  const Clock::time_point readStart = Clock::now();
  for (std::uint64_t id = c.FirstId; id < c.FirstId + c.Count; ++id) {
    sqlite3_bind_int64(select, 1, static_cast<sqlite3_int64>(id));
    if (sqlite3_step(select) == SQLITE_ROW) {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(select, 0));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(select, 0));
      if (IsBlobOf(data, size, id, pattern)) ++result.Verified;
    }
    sqlite3_reset(select);
  }
  result.ReadSeconds = Since(readStart);
  sqlite3_finalize(select);
  sqlite3_close(db);
  result.ClosedKb = CurrentMemoryKiB();
  return result;
}

// ---- The engine ----

TFieldDesc Field(std::uint16_t number, const char* name, std::uint8_t type) {
  TFieldDesc desc = MakeEmptyFieldDesc();
  desc.FieldNo = number;
  SetShortString(desc.FieldName, name);
  desc.FieldType = type;
  return desc;
}

Result RunOurs(const std::string& folder, const SizeClass& c, bool flush) {
  TDataSession session(false);
  TDataDirectory* directory = session.OpenDirectory("Bench", folder);
  TTableCreateArgs args;
  args.Fields = {Field(1, "id", fldInteger), Field(2, "data", fldBlob)};
  CheckFieldDescs("blobs", args.Fields, false, true);
  if (directory->CreateTable("blobs", false, false, args) != 0) std::exit(2);
  directory->CloseTable(directory->FindTable("blobs", false), false, false, false);
  TDataTable* table = nullptr;
  if (directory->OpenTable("blobs", table, {}) != 0) {
    std::exit(2);
  }
  TDataFile& data = table->DataFile();
  TBlobFile& blobs = table->BlobFile();
  const TFieldDesc idField = data.GetFieldDesc(1);
  const TFieldDesc blobField = data.GetFieldDesc(2);
  const std::vector<std::uint8_t> pattern = Pattern(c.Size);
  std::vector<std::uint8_t> blob = pattern;
  Result result;

  const Clock::time_point writeStart = Clock::now();
  directory->StartTransaction();
  for (std::uint64_t id = c.FirstId; id < c.FirstId + c.Count; ++id) {
    StampId(blob, id);
    table->WriteLock();
    const std::int32_t sequence = data.NextBlobSequence();
    std::uint32_t first = 0;
    blobs.SaveBlob(nullptr, first, static_cast<std::uint32_t>(sequence), blob.data(),
                   static_cast<std::uint32_t>(blob.size()));
    TRecord* record = data.AllocNewRecord(nullptr);
    std::uint8_t* bytes = record->Buffer();
    std::memset(bytes, 0, data.GetRecordSize());
    SetRecordLink(bytes, record->RecordNo());
    const auto value = static_cast<std::int32_t>(id);
    SetRecordField(idField, bytes, reinterpret_cast<const std::uint8_t*>(&value), {});
    SetRecordField(blobField, bytes, reinterpret_cast<const std::uint8_t*>(&first), {});
    std::memcpy(bytes + blobField.Offset + 5, &sequence, 4);
    record->SetChanged();
    record->Release();
    table->IncRecordCount();
    table->WriteUnlock();
    result.BytesWritten += blob.size();
  }
  directory->Commit(true, flush);
  result.WriteSeconds = Since(writeStart);
  result.CommittedKb = CurrentMemoryKiB();

  std::vector<std::uint8_t> loaded;
  const Clock::time_point readStart = Clock::now();
  for (std::uint32_t n = 1; n <= c.Count; ++n) {
    table->ReadLock();
    TRecord* record = nullptr;
    while (!data.GetRecord(nullptr, static_cast<std::int32_t>(n), record)) {
    }
    std::int32_t id = 0;
    std::uint32_t first = 0;
    std::uint32_t sequence = 0;
    GetRecordField(idField, record->Buffer(), reinterpret_cast<std::uint8_t*>(&id));
    GetRecordField(blobField, record->Buffer(), reinterpret_cast<std::uint8_t*>(&first));
    std::memcpy(&sequence, record->Buffer() + blobField.Offset + 5, 4);
    record->Release();
    blobs.LoadBlob(nullptr, first, sequence, loaded);
    table->ReadUnlock();
    if (IsBlobOf(loaded.data(), loaded.size(), static_cast<std::uint64_t>(id), pattern)) {
      ++result.Verified;
    }
  }
  result.ReadSeconds = Since(readStart);
  directory->CloseTable(table, false, false, false);
  session.CloseDirectory(directory);
  result.ClosedKb = CurrentMemoryKiB();
  return result;
}

// The cursor level: the table created and written through a table cursor, as the SQL executor
// will.
Result RunCursor(const std::string& folder, const SizeClass& c, bool flush) {
  TDataSession session(false);
  TDataDirectory* directory = session.OpenDirectory("Bench", folder);
  const std::vector<std::uint8_t> pattern = Pattern(c.Size);
  std::vector<std::uint8_t> blob = pattern;
  Result result;
  {
    TDataCursor creator(*directory);
    creator.SetTableName("blobs");
    creator.SetExclusive(true);
    TTableDefinition def;
    TFieldDesc data = Field(2, "data", fldBlob);
    data.SubType = fldstBinary;
    def.Fields = {Field(1, "id", fldInteger), data};
    def.Indexes[0].FieldNumbers[0] = 1;
    def.Indexes[0].Unique = 1;
    creator.CreateTable(def, false);
  }
  TDataCursor cursor(*directory);
  cursor.SetTableName("blobs");
  cursor.Open();
  std::vector<std::uint8_t> record(cursor.GetRecordSize());

  const Clock::time_point writeStart = Clock::now();
  directory->StartTransaction();
  for (std::uint64_t id = c.FirstId; id < c.FirstId + c.Count; ++id) {
    StampId(blob, id);
    cursor.InitRecord(record.data());
    const auto value = static_cast<std::int32_t>(id);
    cursor.SetField(1, record.data(), false, false, reinterpret_cast<const std::uint8_t*>(&value));
    std::uint32_t size = 0;
    if (cursor.OpenBlob(2, record.data(), size, true, false, 2) != 0 ||
        cursor.PutBlob(2, record.data(), false, static_cast<std::uint32_t>(blob.size()),
                       blob.data(), 0) != 0) {
      std::exit(2);
    }
    cursor.AppendRecord(record.data(), false);
    result.BytesWritten += blob.size();
  }
  directory->Commit(true, flush);
  result.WriteSeconds = Since(writeStart);
  result.CommittedKb = CurrentMemoryKiB();

  std::vector<std::uint8_t> loaded;
  std::vector<std::uint8_t> key(cursor.GetRecordSize());
  const Clock::time_point readStart = Clock::now();
  for (std::uint64_t id = c.FirstId; id < c.FirstId + c.Count; ++id) {
    cursor.InitRecord(key.data());
    const auto value = static_cast<std::int32_t>(id);
    cursor.SetField(1, key.data(), false, false, reinterpret_cast<const std::uint8_t*>(&value));
    // One statement's read: the table's readers held from the find to the BLOB's free.
    cursor.LockForTransaction();
    std::uint16_t code = 1;
    std::uint32_t read = 0;
    if (cursor.Find(false, key.data(), 1, false, 0, record.data())) {
      std::uint32_t size = 0;
      if (cursor.OpenBlob(2, record.data(), size, false, false, 1) != 0) std::exit(2);
      loaded.resize(size);
      code = cursor.GetBlob(2, record.data(), false, read, size, loaded.data(), 0);
      cursor.FreeBlob(2, record.data(), false);
    }
    cursor.UnlockForTransaction();
    if (code == 0 && IsBlobOf(loaded.data(), read, id, pattern)) ++result.Verified;
  }
  result.ReadSeconds = Since(readStart);
  cursor.Close();
  session.CloseDirectory(directory);
  result.ClosedKb = CurrentMemoryKiB();
  return result;
}

// The query level: the workload's own statements through the query component.
Result RunQuery(const std::string& folder, const SizeClass& c, bool flush) {
  TQUENTODatabase db;
  db.SetDatabaseName("Bench");
  db.SetDirectory(folder);
  db.Open();
  const auto query = [](const std::string& sql) {
    auto q = std::make_unique<TQUENTOQuery>();
    q->SetDatabaseName("Bench");
    q->SetSQL(sql);
    return q;
  };
  query("CREATE TABLE blobs(id INTEGER, data BLOB, PRIMARY KEY (id))")->ExecSQL();
  const std::vector<std::uint8_t> pattern = Pattern(c.Size);
  std::string blob(pattern.begin(), pattern.end());
  Result result;

  const Clock::time_point writeStart = Clock::now();
  db.StartTransaction();
  auto insert = query("INSERT INTO blobs(id, data) VALUES (:id, :data)");
  insert->Prepare();
  platform::Param& idParam = insert->ParamByName("id");
  platform::Param& dataParam = insert->ParamByName("data");
  for (std::uint64_t id = c.FirstId; id < c.FirstId + c.Count; ++id) {
    for (int i = 0; i < 8; ++i) blob[i] = static_cast<char>((id >> (8 * i)) & 0xff);
    idParam.SetAsInteger(static_cast<int>(id));
    dataParam.SetAsBlob(blob);
    insert->ExecSQL();
    result.BytesWritten += blob.size();
  }
  db.Commit(flush);
  result.WriteSeconds = Since(writeStart);
  result.CommittedKb = CurrentMemoryKiB();

  auto select = query("SELECT data FROM blobs WHERE id = :id");
  select->Prepare();
  platform::Param& key = select->ParamByName("id");
  const Clock::time_point readStart = Clock::now();
  for (std::uint64_t id = c.FirstId; id < c.FirstId + c.Count; ++id) {
    key.SetAsInteger(static_cast<int>(id));
    select->Open();
    if (!select->Eof()) {
      const std::string loaded = select->Fields(0).GetValue().ToString();
      if (IsBlobOf(reinterpret_cast<const std::uint8_t*>(loaded.data()), loaded.size(), id,
                   pattern)) {
        ++result.Verified;
      }
    }
    select->Close();
  }
  result.ReadSeconds = Since(readStart);
  select.reset();
  insert.reset();
  db.Close();
  result.ClosedKb = CurrentMemoryKiB();
  return result;
}

// ---- Runs in their own processes ----

int RunChild(const std::string& folder, const std::string& className, const std::string& side,
             bool wal) {
  const SizeClass& c = ClassNamed(className);
  Result result;
  try {
    if (side == "sqlite") {
      result = RunSqlite(folder + "blobs.db", c, wal);
    } else if (side == "query") {
      result = RunQuery(folder, c, !wal);
    } else if (side == "cursor") {
      result = RunCursor(folder, c, !wal);
    } else {
      result = RunOurs(folder, c, !wal);
    }
  } catch (const EQUENTOEngineError& error) {
    std::fprintf(stderr, "engine error %d\n", static_cast<int>(error.ErrorCode));
    return 2;
  }
  // The parent takes the first five; the memory after the commit and after the close follow.
  std::printf("%.6f %.6f %ld %lld %lld %ld %ld\n", result.WriteSeconds, result.ReadSeconds,
              bench::PeakMemoryKiB(), result.BytesWritten, result.Verified, result.CommittedKb,
              result.ClosedKb);
  return 0;
}

struct Measure {
  std::vector<double> Write;
  std::vector<double> Read;
  long PeakKb = 0;
  // The checks of each run: bytes written, BLOBs verified.
  std::vector<long long> Bytes;
  std::vector<long long> Verified;
  static double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }
};

// One run of a side in a process of its own (this program with --child) on a new folder; its
// times, peak memory and checks are added to Measure.
void RunOnce(const SizeClass& c, const std::string& side, bool wal, Measure& measure) {
  // A new folder for each run: the workload starts from an empty database.
  const std::string folder = bench::MakeRunFolder("bench_blob-run");
  const std::string what = std::string(c.Name) + " " + side;
  const std::string output =
      bench::RunProgramAgain({"--child", folder, c.Name, side, wal ? "wal" : "delete"}, what);
  double write = 0;
  double read = 0;
  long kb = 0;
  long long bytes = 0;
  long long verified = 0;
  if (std::sscanf(output.c_str(), "%lf %lf %ld %lld %lld", &write, &read, &kb, &bytes, &verified) !=
      5) {
    std::fprintf(stderr, "run %s printed: %s\n", what.c_str(), output.c_str());
    std::exit(2);
  }
  measure.Write.push_back(write);
  measure.Read.push_back(read);
  measure.PeakKb = std::max(measure.PeakKb, kb);
  measure.Bytes.push_back(bytes);
  measure.Verified.push_back(verified);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  // The process-wide pools the engine's programs set up (expression nodes, record bitmaps).
  engine::InitEngineLibrary();
  if (argc == 6 && std::string(argv[1]) == "--child") {
    return RunChild(argv[2], argv[3], argv[4], std::string(argv[5]) == "wal");
  }
  const std::string base = bench::MakeRunFolder("bench_blob");

  std::printf("%-17s %-11s %-6s %9s %9s %7s %9s %9s  %s\n", "workload", "config", "level", "ours s",
              "sqlite s", "ratio", "ours MB", "sqlite MB", "check (ours | sqlite)");
  // The level whose work is SQLite's, the one a ratio is printed for.
  constexpr int kSameWork = 0;
  for (const bool wal : {false, true}) {
    const char* config = wal ? "wal/normal" : "delete/full";
    for (const SizeClass& c : kClasses) {
      // The runs alternate: SQLite, then each level of ours, kReps rounds.
      const char* const levels[] = {"query", "cursor", "file"};
      Measure peer;
      Measure ours[3];
      for (int rep = 0; rep < kReps; ++rep) {
        RunOnce(c, "sqlite", wal, peer);
        for (int level = 0; level < 3; ++level) RunOnce(c, levels[level], wal, ours[level]);
      }
      // Every run of a side checks the same, and SQLite's runs verify every BLOB.
      const auto checkRuns = [&](const Measure& m, const std::string& side) {
        const std::string where = std::string(" (") + config + ", " + side + ")";
        bench::CheckRuns(std::string("blob_write_") + c.Name + " bytes" + where, m.Bytes);
        bench::CheckRuns(std::string("blob_read_") + c.Name + " verified" + where, m.Verified);
      };
      checkRuns(peer, "sqlite");
      if (peer.Verified.front() != c.Count) {
        bench::CheckFailed(std::string("blob_read_") + c.Name + " (" + config + ", sqlite)",
                           std::to_string(peer.Verified.front()) + " BLOBs verified of " +
                               std::to_string(c.Count));
      }
      for (int level = 0; level < 3; ++level) {
        const Measure& side = ours[level];
        checkRuns(side, levels[level]);
        const struct {
          const char* Kind;
          double Ours, Peer;
          long long OursCheck, PeerCheck;
        } lines[] = {{"write", Measure::Median(side.Write), Measure::Median(peer.Write),
                      side.Bytes.front(), peer.Bytes.front()},
                     {"read", Measure::Median(side.Read), Measure::Median(peer.Read),
                      side.Verified.front(), peer.Verified.front()}};
        for (const auto& line : lines) {
          const std::string name = std::string("blob_") + line.Kind + "_" + c.Name;
          if (level == kSameWork) {
            std::printf("%-17s %-11s %-6s %9.4f %9.4f %7.2f %9.1f %9.1f  %lld | %lld\n",
                        name.c_str(), config, levels[level], line.Ours, line.Peer,
                        line.Ours / line.Peer, side.PeakKb / 1024.0, peer.PeakKb / 1024.0,
                        line.OursCheck, line.PeerCheck);
          } else {
            std::printf("%-17s %-11s %-6s %9.4f %9s %7s %9.1f %9s  %lld | %lld\n", name.c_str(),
                        config, levels[level], line.Ours, "-", "-", side.PeakKb / 1024.0, "-",
                        line.OursCheck, line.PeerCheck);
          }
          bench::CheckSame(name + " (" + config + ", " + levels[level] + ")", line.OursCheck,
                           line.PeerCheck);
        }
        std::fflush(stdout);
      }
    }
  }
  std::printf(
      "ours: query level (the workload's INSERT and SELECT through TQUENTOQuery, against SQLite), "
      "cursor level (OpenBlob/PutBlob/AppendRecord, Find/GetBlob) and BLOB file level (no index, "
      "records read by number), the last two without a peer; commit flushes to disk under "
      "delete/full only\n");
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  return bench::CheckStatus();
}
