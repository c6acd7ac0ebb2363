// Helpers of the navigation tests: a table with one index of every kind, rows written through
// the cursor's key upkeep, walks over the record set in both directions, and file hashes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/DataCursor.h"
#include "engine/storage/DataTable.h"
#include "tests/storage/IndexTestSupport.h"
#include "tests/storage/TableTestSupport.h"

namespace engine::navtest {

using indextest::IndexSpec;
using indextest::MakeIndexDesc;
using tabletest::Database;
using tabletest::MakeField;

// Field numbers of the test table.
enum : std::uint16_t { fCodigo = 1, fNombre, fGrupo };

// Index numbers of the test table.
inline constexpr std::uint8_t iPrimary = 0;      // Codigo
inline constexpr std::uint8_t iNombre = 1;       // Nombre, not unique
inline constexpr std::uint8_t iNombreDesc = 2;   // Nombre, Codigo, descending as a whole
inline constexpr std::uint8_t iNombreCI = 3;     // Nombre, not unique, case-insensitive
inline constexpr std::uint8_t iGrupoCodigo = 4;  // Grupo, Codigo
inline constexpr std::uint8_t iGrupoDesc = 5;    // Grupo descending, Codigo ascending
inline constexpr int iIndexCount = 5;

struct Row {
  std::int32_t Codigo = 0;
  std::optional<std::string> Nombre;  // NULL when empty
  std::int32_t Grupo = 0;
};

// Creates table Name (Codigo INTEGER, Nombre CHAR(12), Grupo INTEGER) in Language with a
// primary index on Codigo and the five secondary indexes above; PrimaryKey false leaves the
// default primary index (record order).
inline void CreateNavTable(Database& db, const std::string& name, std::uint16_t language,
                           bool primaryKey = true) {
  TTableCreateArgs args;
  args.LanguageId = language;
  args.Fields = {MakeField(fCodigo, "Codigo", fldInteger),
                 MakeField(fNombre, "Nombre", fldString, 12),
                 MakeField(fGrupo, "Grupo", fldInteger)};
  CheckFieldDescs(name, args.Fields, false, true);
  ASSERT_EQ(db.Directory->CreateTable(name, false, false, args), 0);
  TDataTable* table = db.Directory->FindTable(name, false);
  if (primaryKey)
    table->IndexFile().SetPrimaryIndex(MakeIndexDesc(*table, IndexSpec("", {fCodigo})));
  table->IndexFile().AddIndexDescriptor(
      MakeIndexDesc(*table, IndexSpec("Nombre", {fNombre}, false)));
  IndexSpec descending("NombreDesc", {fNombre, fCodigo});
  descending.Descending = true;
  table->IndexFile().AddIndexDescriptor(MakeIndexDesc(*table, descending));
  IndexSpec caseless("NombreCI", {fNombre}, false);
  caseless.CaseInsensitive = true;
  table->IndexFile().AddIndexDescriptor(MakeIndexDesc(*table, caseless));
  table->IndexFile().AddIndexDescriptor(
      MakeIndexDesc(*table, IndexSpec("GrupoCodigo", {fGrupo, fCodigo})));
  IndexSpec groupDown("GrupoDesc", {fGrupo, fCodigo});
  groupDown.FieldDescending = {true, false};
  table->IndexFile().AddIndexDescriptor(MakeIndexDesc(*table, groupDown));
  table->FlushBuffers({});
  db.Close(*table);
}

// A record buffer of the cursor's table holding Row.
inline std::vector<std::uint8_t> MakeRecord(TDataCursor& cursor, const Row& row) {
  TDataFile& file = cursor.Table()->DataFile();
  std::vector<std::uint8_t> record(file.GetRecordSize(), 0);
  SetRecordField(file.GetFieldDesc(fCodigo), record.data(),
                 reinterpret_cast<const std::uint8_t*>(&row.Codigo), {});
  if (row.Nombre) {
    std::vector<std::uint8_t> text(file.GetFieldDesc(fNombre).PhysSize + 1u, 0);
    std::memcpy(text.data(), row.Nombre->data(), std::min<std::size_t>(row.Nombre->size(), 12));
    SetRecordField(file.GetFieldDesc(fNombre), record.data(), text.data(), {});
  }
  SetRecordField(file.GetFieldDesc(fGrupo), record.data(),
                 reinterpret_cast<const std::uint8_t*>(&row.Grupo), {});
  return record;
}

// Appends Row through the cursor (AppendRecord, repositioned on it); its record number.
inline std::int32_t AppendRow(TDataCursor& cursor, const Row& row) {
  std::vector<std::uint8_t> data = MakeRecord(cursor, row);
  cursor.AppendRecord(data.data(), true);
  return GetRecordLink(cursor.GetRecordData());
}

// Deletes records Numbers through the cursor (DeleteRecord on each, found in record order);
// the cursor's index is selected again afterwards.
inline void DeleteRows(TDataCursor& cursor, const std::vector<std::int32_t>& numbers) {
  const std::uint8_t active = cursor.GetActiveIndex();
  cursor.SetIndexNumber(kNoIndex);
  for (const std::int32_t n : numbers) {
    cursor.SetToRecordId(n);
    cursor.LoadCurrentRecord();
    ASSERT_EQ(cursor.GetRecordID(), n);
    cursor.DeleteRecord(nullptr, true);
  }
  cursor.SetIndexNumber(active);
}

// Opens a cursor on table Name (exclusively when asked).
inline std::unique_ptr<TDataCursor> OpenCursor(Database& db, const std::string& name,
                                               bool exclusive = false) {
  auto cursor = std::make_unique<TDataCursor>(*db.Directory);
  cursor->SetTableName(name);
  cursor->SetExclusive(exclusive);
  cursor->Open();
  return cursor;
}

// Writes Rows into table Name through an exclusive cursor of its own; their record numbers.
inline std::vector<std::int32_t> FillTable(Database& db, const std::string& name,
                                           const std::vector<Row>& rows) {
  auto cursor = OpenCursor(db, name, true);
  std::vector<std::int32_t> numbers;
  for (const Row& row : rows) numbers.push_back(AppendRow(*cursor, row));
  cursor->Close();
  return numbers;
}

// The record numbers of the record set, walked as GetNextRecord walks it, with the record
// number the cursor reports at each step checked against the step (unless Numbered is clear:
// under a filter in index order it is the key's place in the index).
inline std::vector<std::int32_t> WalkForward(TDataCursor& cursor, bool numbered = true) {
  std::vector<std::int32_t> ids;
  cursor.SetToBegin();
  for (;;) {
    if (cursor.AtBeginning()) {
      cursor.SeekRangeStart();
    } else {
      cursor.MoveBy(1);
    }
    if (cursor.AtEnd()) break;
    ids.push_back(cursor.GetRecordID());
    if (numbered) {
      EXPECT_EQ(cursor.GetRecNo(), static_cast<std::int32_t>(ids.size()));
    }
    if (ids.size() > 100000) break;
  }
  return ids;
}

// The same from the end, as GetPriorRecord walks; in the order met.
inline std::vector<std::int32_t> WalkBackward(TDataCursor& cursor, bool numbered = true) {
  std::vector<std::int32_t> ids;
  cursor.SetToEnd();
  const std::int32_t count = cursor.GetRecordCount();
  for (;;) {
    if (cursor.AtEnd()) {
      cursor.SeekRangeEnd();
    } else {
      cursor.MoveBy(-1);
    }
    if (cursor.AtBeginning()) break;
    ids.push_back(cursor.GetRecordID());
    if (numbered) {
      EXPECT_EQ(cursor.GetRecNo(), count + 1 - static_cast<std::int32_t>(ids.size()));
    }
    if (ids.size() > 100000) break;
  }
  return ids;
}

// The record numbers of Numbers in the order of the cursor's active index: their keys sorted by
// the index's own comparison.
inline std::vector<std::int32_t> IndexOrder(TDataCursor& cursor,
                                            const std::vector<std::int32_t>& numbers) {
  struct Keyed {
    std::int32_t Number;
    TKeyBuffer Key;
  };
  std::vector<Keyed> keyed;
  for (const std::int32_t n : numbers) {
    TRecord* record = cursor.GetRecordBuffer(n);
    Keyed k{n, {}};
    cursor.BuildKey(record->Buffer(), k.Key.data(), record->Buffer());
    cursor.ReleaseRecordBuffer(record);
    keyed.push_back(k);
  }
  const std::size_t size = cursor.GetKeySize();
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    return cursor.CompareKeys(a.Key.data(), b.Key.data(), size) < 0;
  });
  std::vector<std::int32_t> order;
  for (const Keyed& k : keyed) order.push_back(k.Number);
  return order;
}

// The bytes of a file.
inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace engine::navtest
