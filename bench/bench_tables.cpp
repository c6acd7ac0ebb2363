// Transactions and locks of shared tables against SQLite on the same machine, in one run:
//  - Commit10k: the commit of a transaction that changed 10,000 records of a 10,000-record
//    table (ours: every record changed as the cursor changes one, under the write lock with its
//    record lock, which the transaction keeps until the commit; peer: UPDATE by rowid);
//  - Transaction10k: the same with the changes timed too;
//  - lock and unlock latency on a small table: our write lock and an empty transaction, each
//    against SQLite's BEGIN IMMEDIATE / COMMIT (its write lock taken and given back); our read
//    lock and record lock, which SQLite has no lock of its own for, alone.
// Neither side flushes the OS buffers (our commit without flush, SQLite with synchronous OFF);
// SQLite keeps its default rollback journal. The benchmarks run in three rounds, each running
// every one once, ours before its peer; prints each ratio ours / peer of the medians and the
// peak memory.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>
#include "bench/BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileList.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/Engine.h"
#include "engine/storage/FieldDesc.h"

namespace {

using namespace engine;

constexpr std::int32_t kRecords = 10'000;
constexpr std::int32_t kSmallRecords = 10;

// A scratch folder for both engines' files, removed at the end.
class Folder {
 public:
  Folder() : path_(bench::MakeRunFolder("bench_tables")) {}
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

Folder& Scratch() {
  static Folder folder;
  return folder;
}

TFieldDesc MakeField(std::uint16_t number, const char* name, std::uint8_t type, std::uint8_t size) {
  TFieldDesc desc = MakeEmptyFieldDesc();
  desc.FieldNo = number;
  SetShortString(desc.FieldName, name);
  desc.FieldType = type;
  desc.Size = size;
  return desc;
}

void SetName(TDataTable& table, std::uint8_t* record, std::int32_t n, std::int32_t round) {
  char text[32] = {};
  std::snprintf(text, sizeof text, "fila %d/%d", n, round);
  SetRecordField(table.DataFile().GetFieldDesc(2), record,
                 reinterpret_cast<const std::uint8_t*>(text), {});
}

// Our database: one session, one directory, tables "Grande" (10,000 records) and "Chica".
struct Ours {
  Ours() : session(std::make_unique<TDataSession>(false)) {
    directory = session->OpenDirectory("Bench", Scratch().Path());
    Create("Grande", kRecords);
    Create("Chica", kSmallRecords);
    big = Open("Grande");
    small = Open("Chica");
  }
  ~Ours() {
    directory->CloseTable(big, false, false, false);
    directory->CloseTable(small, false, false, false);
    session.reset();
    FreeFileList();
  }

  void Create(const char* name, std::int32_t count) {
    TTableCreateArgs args;
    args.Fields = {MakeField(1, "Codigo", fldInteger, 0), MakeField(2, "Nombre", fldString, 20)};
    CheckFieldDescs(name, args.Fields, false, true);
    directory->CreateTable(name, false, false, args);
    TDataTable* table = directory->FindTable(name, false);
    for (std::int32_t n = 1; n <= count; ++n) {
      TRecord* record = table->DataFile().AllocNewRecord(nullptr);
      std::memset(record->Buffer(), 0, table->DataFile().GetRecordSize());
      SetRecordLink(record->Buffer(), record->RecordNo());
      SetRecordField(table->DataFile().GetFieldDesc(1), record->Buffer(),
                     reinterpret_cast<const std::uint8_t*>(&n), {});
      SetName(*table, record->Buffer(), n, 0);
      record->SetChanged();
      record->Release();
      table->IncRecordCount();
    }
    directory->CloseTable(table, false, false, false);
  }
  TDataTable* Open(const char* name) {
    TDataTable* table = nullptr;
    directory->OpenTable(name, table, {});
    return table;
  }

  // Changes every record of the big table as the cursor changes one record.
  void ChangeAll(std::int32_t round) {
    for (std::int32_t n = 1; n <= kRecords; ++n) {
      big->WriteLock();
      big->LockRecord(n);
      TRecord* record = nullptr;
      while (!big->DataFile().GetRecord(nullptr, n, record)) {
      }
      SetName(*big, record->Buffer(), n, round);
      record->SetChanged();
      record->Release();
      big->FlushBuffers({.Data = true, .Index = true});
      big->UnlockRecord(n);
      big->WriteUnlock();
    }
  }

  std::unique_ptr<TDataSession> session;
  TDataDirectory* directory = nullptr;
  TDataTable* big = nullptr;
  TDataTable* small = nullptr;
};

void Check(int result, sqlite3* db) {
  if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

// The peer: the same two tables in one SQLite file.
struct Peer {
  Peer() {
    const std::string path = Scratch().Path() + "peer.db";
    std::filesystem::remove(path);
    Check(sqlite3_open(path.c_str(), &db), db);
    Exec("PRAGMA synchronous=OFF");
    Exec("CREATE TABLE grande(id INTEGER PRIMARY KEY, codigo INTEGER, nombre TEXT)");
    Exec("CREATE TABLE chica(id INTEGER PRIMARY KEY, codigo INTEGER, nombre TEXT)");
    Exec("BEGIN");
    Fill("grande", kRecords);
    Fill("chica", kSmallRecords);
    Exec("COMMIT");
    Check(sqlite3_prepare_v2(db, "UPDATE grande SET nombre=?1 WHERE id=?2", -1, &update, nullptr),
          db);
  }
  ~Peer() {
    sqlite3_finalize(update);
    sqlite3_close(db);
  }

  void Exec(const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }
  void Fill(const char* table, std::int32_t count) {
    sqlite3_stmt* insert = nullptr;
    const std::string sql = std::string("INSERT INTO ") + table + " VALUES(?1, ?1, ?2)";
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), db);
    for (std::int32_t n = 1; n <= count; ++n) {
      char text[32];
      std::snprintf(text, sizeof text, "fila %d/0", n);
      sqlite3_bind_int(insert, 1, n);
      sqlite3_bind_text(insert, 2, text, -1, SQLITE_TRANSIENT);
      Check(sqlite3_step(insert), db);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }
  void ChangeAll(std::int32_t round) {
    for (std::int32_t n = 1; n <= kRecords; ++n) {
      char text[32];
      std::snprintf(text, sizeof text, "fila %d/%d", n, round);
      sqlite3_bind_text(update, 1, text, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(update, 2, n);
      Check(sqlite3_step(update), db);
      sqlite3_reset(update);
    }
  }

  sqlite3* db = nullptr;
  sqlite3_stmt* update = nullptr;
};

void BM_Commit10k_Ours(benchmark::State& state) {
  Ours ours;
  std::int32_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ours.directory->StartTransaction();
    ours.ChangeAll(++round);
    state.ResumeTiming();
    ours.directory->Commit(true, false);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Commit10k_Peer(benchmark::State& state) {
  Peer peer;
  std::int32_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    peer.Exec("BEGIN");
    peer.ChangeAll(++round);
    state.ResumeTiming();
    peer.Exec("COMMIT");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Transaction10k_Ours(benchmark::State& state) {
  Ours ours;
  std::int32_t round = 0;
  for (auto _ : state) {
    ours.directory->StartTransaction();
    ours.ChangeAll(++round);
    ours.directory->Commit(true, false);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Transaction10k_Peer(benchmark::State& state) {
  Peer peer;
  std::int32_t round = 0;
  for (auto _ : state) {
    peer.Exec("BEGIN");
    peer.ChangeAll(++round);
    peer.Exec("COMMIT");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_WriteLock_Ours(benchmark::State& state) {
  Ours ours;
  for (auto _ : state) {
    ours.small->WriteLock();
    ours.small->WriteUnlock();
  }
}

void BM_ReadLock_Ours(benchmark::State& state) {
  Ours ours;
  for (auto _ : state) {
    ours.small->ReadLock();
    ours.small->ReadUnlock();
  }
}

void BM_RecordLock_Ours(benchmark::State& state) {
  Ours ours;
  for (auto _ : state) {
    ours.small->LockRecord(3);
    ours.small->ReadUnlock();
    ours.small->UnlockRecord(3);
  }
}

void BM_EmptyTransaction_Ours(benchmark::State& state) {
  Ours ours;
  ours.directory->CloseTable(ours.big, false, false, false);
  ours.big = ours.Open("Chica");
  for (auto _ : state) {
    ours.directory->StartTransaction();
    ours.directory->Commit(true, false);
  }
}

void BM_Lock_Peer(benchmark::State& state) {
  Peer peer;
  for (auto _ : state) {
    peer.Exec("BEGIN IMMEDIATE");
    peer.Exec("COMMIT");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The process-wide pools the engine's programs set up (expression nodes, record bitmaps).
  engine::InitEngineLibrary();
  // Three rounds, each running every benchmark once, each of ours before its peer.
  bench::RegisterAlternating(3, [] {
    const auto ms = benchmark::kMillisecond;
    const auto us = benchmark::kMicrosecond;
    const struct {
      const char* Name;
      void (*Run)(benchmark::State&);
      benchmark::TimeUnit Unit;
    } benchmarks[] = {{"BM_Commit10k_Ours", BM_Commit10k_Ours, ms},
                      {"BM_Commit10k_Peer", BM_Commit10k_Peer, ms},
                      {"BM_Transaction10k_Ours", BM_Transaction10k_Ours, ms},
                      {"BM_Transaction10k_Peer", BM_Transaction10k_Peer, ms},
                      {"BM_WriteLock_Ours", BM_WriteLock_Ours, us},
                      {"BM_EmptyTransaction_Ours", BM_EmptyTransaction_Ours, us},
                      {"BM_Lock_Peer", BM_Lock_Peer, us},
                      {"BM_ReadLock_Ours", BM_ReadLock_Ours, us},
                      {"BM_RecordLock_Ours", BM_RecordLock_Ours, us}};
    for (const auto& b : benchmarks) benchmark::RegisterBenchmark(b.Name, b.Run)->Unit(b.Unit);
  });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("commit of 10k changed records", "BM_Commit10k_Ours", "BM_Commit10k_Peer");
  reporter.PrintRatio("transaction changing 10k records", "BM_Transaction10k_Ours",
                      "BM_Transaction10k_Peer");
  reporter.PrintRatio("write lock+unlock", "BM_WriteLock_Ours", "BM_Lock_Peer");
  reporter.PrintRatio("empty transaction", "BM_EmptyTransaction_Ours", "BM_Lock_Peer");
  // SQLite has no lock of its own that does this work: ours alone.
  const char* const alone[][2] = {{"read lock+unlock", "BM_ReadLock_Ours"},
                                  {"record lock+unlock", "BM_RecordLock_Ours"}};
  for (const auto& [label, name] : alone) {
    if (reporter.Has(name)) std::printf("%-40s ours %.4g us\n", label, reporter.Time(name));
  }
  std::printf("peak memory %ld KiB\n", bench::PeakMemoryKiB());
  benchmark::Shutdown();
  return 0;
}
