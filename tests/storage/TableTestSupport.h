// Helpers of the directory and shared-table tests: a scratch database with a session of its own,
// a small table definition, record access through the table's locks, and forked processes that
// open their own files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/FieldDesc.h"
#include "tests/base/FileTestSupport.h"

namespace engine::tabletest {

using test::ScratchFolder;

// The engine error code that Body raises, 0 when none.
template <typename F>
std::uint16_t ErrorOf(F&& body) {
  try {
    body();
  } catch (const EQUENTOEngineError& error) {
    return static_cast<std::uint16_t>(error.ErrorCode);
  }
  return 0;
}

inline TFieldDesc MakeField(std::uint16_t number, std::string_view name, std::uint8_t type,
                            std::uint8_t size = 0) {
  TFieldDesc desc = MakeEmptyFieldDesc();
  desc.FieldNo = number;
  SetShortString(desc.FieldName, name);
  desc.FieldType = type;
  desc.Size = size;
  return desc;
}

// Codigo INTEGER, Nombre CHAR(20), and with Blob a Memo BLOB.
inline TTableCreateArgs TableArgs(bool blob = false) {
  TTableCreateArgs args;
  args.Fields = {MakeField(1, "Codigo", fldInteger), MakeField(2, "Nombre", fldString, 20)};
  if (blob) args.Fields.push_back(MakeField(3, "Memo", fldBlob));
  CheckFieldDescs("T", args.Fields, false, true);
  return args;
}

// Record n of the table: its code and name.
struct Row {
  std::int32_t Code = 0;
  std::string Name;
};

inline void PutRow(TDataTable& table, std::uint8_t* record, const Row& row) {
  const TFieldDesc code = table.DataFile().GetFieldDesc(1);
  const TFieldDesc name = table.DataFile().GetFieldDesc(2);
  SetRecordField(code, record, reinterpret_cast<const std::uint8_t*>(&row.Code), {});
  std::vector<std::uint8_t> text(name.PhysSize + 1u, 0);
  std::memcpy(text.data(), row.Name.data(), std::min<std::size_t>(row.Name.size(), 20));
  SetRecordField(name, record, text.data(), {});
}

// Appends a record as a writer does: under the write lock, written with the data and index
// headers forced before the unlock (inside a transaction it stays in memory and the headers are
// marked), so that readers notice. Without Flush it stays in the cache, as an exclusive
// table's changes do. Returns its number.
inline std::int32_t AppendRow(TDataTable& table, const Row& row, bool flush = true) {
  table.WriteLock();
  TRecord* record = table.DataFile().AllocNewRecord(nullptr);
  const std::int32_t n = record->RecordNo();
  std::memset(record->Buffer(), 0, table.DataFile().GetRecordSize());
  SetRecordLink(record->Buffer(), n);
  PutRow(table, record->Buffer(), row);
  record->SetChanged();
  record->Release();
  table.IncRecordCount();
  if (flush) table.FlushBuffers({.Data = true, .Index = true});
  table.WriteUnlock();
  return n;
}

// Changes record n's name under the write lock, flushed as AppendRow.
inline void ModifyRow(TDataTable& table, std::int32_t n, const std::string& name) {
  table.WriteLock();
  TRecord* record = nullptr;
  while (!table.DataFile().GetRecord(nullptr, n, record)) {
  }
  char text[21] = {};
  std::memcpy(text, name.data(), std::min<std::size_t>(name.size(), 20));
  SetRecordField(table.DataFile().GetFieldDesc(2), record->Buffer(),
                 reinterpret_cast<const std::uint8_t*>(text), {});
  record->SetChanged();
  record->Release();
  table.FlushBuffers({.Data = true, .Index = true});
  table.WriteUnlock();
}

// Reads record n as a reader does: under the read lock, which notices other processes' commits.
inline Row ReadRow(TDataTable& table, std::int32_t n) {
  table.ReadLock();
  TRecord* record = nullptr;
  while (!table.DataFile().GetRecord(nullptr, n, record)) {
  }
  Row row;
  std::uint8_t value[32] = {};
  GetRecordField(table.DataFile().GetFieldDesc(1), record->Buffer(), value);
  std::memcpy(&row.Code, value, 4);
  std::memset(value, 0, sizeof value);
  GetRecordField(table.DataFile().GetFieldDesc(2), record->Buffer(), value);
  row.Name = reinterpret_cast<const char*>(value);
  record->Release();
  table.ReadUnlock();
  return row;
}

// The number of record slots, as a reader sees it after taking the read lock.
inline std::int32_t SlotCount(TDataTable& table) {
  table.ReadLock();
  const std::int32_t count = table.DataFile().GetLastRecordNumber();
  table.ReadUnlock();
  return count;
}

// A session on a scratch folder, with short lock waits; its directory "Datos" holds the tables.
struct Database {
  explicit Database(const std::string& path) : Session(std::make_unique<TDataSession>(false)) {
    Session->SetLockRetryCount(2);
    Session->SetLockWaitTime(5);
    Session->FileLockTries = 10;
    Directory = Session->OpenDirectory("Datos", path);
  }
  // Opens a table shared (or exclusively).
  TDataTable& Open(const std::string& name, bool exclusive = false) {
    TDataTable* table = nullptr;
    const std::int32_t result = Directory->OpenTable(name, table, {.Exclusive = exclusive});
    if (result != 0) RaiseEngineError(static_cast<std::uint16_t>(-result), {}, {}, {}, name);
    return *table;
  }
  void Close(TDataTable& table) { Directory->CloseTable(&table, false, false, false); }

  std::unique_ptr<TDataSession> Session;
  TDataDirectory* Directory = nullptr;
};

// Creates a table with rows 1..Count ("fila 1" ...) and closes it.
inline void MakeTable(Database& db, const std::string& name, int count, bool blob = false) {
  ASSERT_EQ(db.Directory->CreateTable(name, false, false, TableArgs(blob)), 0);
  TDataTable* table = db.Directory->FindTable(name, false);
  for (int i = 1; i <= count; ++i) AppendRow(*table, {i, "fila " + std::to_string(i)});
  db.Close(*table);
}

// A forked process that works on its own files (see test::ChildProcess).
using Child = test::ChildProcess;

}  // namespace engine::tabletest
