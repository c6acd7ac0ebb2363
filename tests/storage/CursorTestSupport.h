// Helpers of the cursor tests: table definitions built from field lists, cursors on a scratch
// database, record buffers filled field by field, and digests of a table's files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/DataCursor.h"
#include "engine/storage/DataTable.h"
#include "tests/storage/IndexTestSupport.h"
#include "tests/storage/TableTestSupport.h"

namespace engine::cursortest {

using tabletest::Database;
using tabletest::ErrorOf;
using tabletest::MakeField;

// An index definition: its name (empty for the primary index), its field numbers and flags.
inline TIndexDesc IndexDef(std::string_view name, std::vector<std::uint16_t> fields,
                           bool unique = true) {
  TIndexDesc desc;
  std::memset(&desc, 0, sizeof desc);
  SetShortString(desc.Name, name);
  for (std::size_t f = 0; f < fields.size(); ++f) desc.FieldNumbers[f] = fields[f];
  desc.Unique = unique ? 1 : 0;
  return desc;
}

// Codigo INTEGER (primary key unless NoPrimary), Nombre CHAR(20) with a non-unique index
// "ByName".
inline TTableDefinition PeopleDefinition(bool primary = true) {
  TTableDefinition def;
  def.Fields = {MakeField(1, "Codigo", fldInteger), MakeField(2, "Nombre", fldString, 20)};
  if (primary) def.Indexes[0] = IndexDef("", {1});
  def.IndexCount = 1;
  def.Indexes[1] = IndexDef("ByName", {2}, false);
  return def;
}

// The last engine error's text, as the exception's message carries it.
template <typename F>
std::string MessageOf(F&& body) {
  try {
    body();
  } catch (const EQUENTOEngineError& error) {
    return error.what();
  }
  return {};
}

// A scratch database with a cursor factory.
class CursorFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    cursors.clear();
    db.reset();
    FreeFileList();
  }

  // A closed cursor on table Name.
  TDataCursor& NewCursor(const std::string& name = "T", bool exclusive = false) {
    cursors.push_back(std::make_unique<TDataCursor>(*db->Directory));
    TDataCursor& cursor = *cursors.back();
    cursor.SetTableName(name);
    cursor.SetExclusive(exclusive);
    return cursor;
  }
  // Creates table Name from Def.
  void Create(const TTableDefinition& def, const std::string& name = "T") {
    TDataCursor creator(*db->Directory);
    creator.SetTableName(name);
    creator.SetExclusive(true);
    creator.CreateTable(def, false);
  }
  TDataCursor& OpenCursor(const std::string& name = "T", bool exclusive = false) {
    TDataCursor& cursor = NewCursor(name, exclusive);
    cursor.Open();
    return cursor;
  }

  test::ScratchFolder folder;
  std::unique_ptr<Database> db = std::make_unique<Database>(folder.Path());
  std::vector<std::unique_ptr<TDataCursor>> cursors;
};

// A record buffer of a cursor's table, filled by field number.
class Row {
 public:
  explicit Row(TDataCursor& cursor) : FCursor(cursor), FBytes(cursor.GetRecordSize(), 0) {
    cursor.InitRecord(FBytes.data());
  }
  Row& Int(std::uint16_t field, std::int32_t value) {
    FCursor.SetField(field, FBytes.data(), false, false,
                     reinterpret_cast<const std::uint8_t*>(&value));
    return *this;
  }
  Row& Text(std::uint16_t field, const std::string& value) {
    std::vector<std::uint8_t> text(value.begin(), value.end());
    text.resize(kMaxFieldSize + 1, 0);
    FCursor.SetField(field, FBytes.data(), false, false, text.data());
    return *this;
  }
  Row& Null(std::uint16_t field) {
    FCursor.SetField(field, FBytes.data(), false, false, nullptr);
    return *this;
  }
  std::uint8_t* Data() { return FBytes.data(); }
  std::vector<std::uint8_t>& Bytes() { return FBytes; }

 private:
  TDataCursor& FCursor;
  std::vector<std::uint8_t> FBytes;
};

inline std::int32_t IntField(TDataCursor& cursor, const std::uint8_t* record, std::uint16_t field) {
  std::uint8_t value[kMaxFieldSize + 1] = {};
  bool isNull = false;
  cursor.GetField(field, record, isNull, value);
  std::int32_t result;
  std::memcpy(&result, value, 4);
  return isNull ? -1 : result;
}

inline std::string TextField(TDataCursor& cursor, const std::uint8_t* record, std::uint16_t field) {
  std::uint8_t value[kMaxFieldSize + 1] = {};
  bool isNull = false;
  cursor.GetField(field, record, isNull, value);
  return reinterpret_cast<const char*>(value);
}

// Appends (Code, Name) through the cursor; returns the record number it took.
inline std::int32_t Append(TDataCursor& cursor, std::int32_t code, const std::string& name) {
  Row row(cursor);
  row.Int(1, code).Text(2, name);
  cursor.AppendRecord(row.Data(), true);
  return GetRecordLink(cursor.GetRecordData());
}

// FNV-1a of a file's bytes; 0 for a missing file.
inline std::uint64_t FileDigest(const std::string& path) {
  const std::string bytes = test::ReadText(path);
  if (!test::OnDisk(path)) return 0;
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// The entries of index 31 of the table's file on disk: (deleted flag, record number) by key.
inline std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>> DeletedEntries(
    TDataCursor& cursor) {
  const TIndexFileCheck check = indextest::CheckTableIndexFile(cursor);
  EXPECT_TRUE(check.Problems.empty()) << indextest::Problems(check);
  for (const auto& [index, result] : check.Indexes) {
    if (index == kDeletedIndex) return result.Entries;
  }
  return {};
}

}  // namespace engine::cursortest
