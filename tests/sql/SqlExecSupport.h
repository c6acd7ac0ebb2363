// Helpers of the execution tests: a session on a scratch folder, tables created through the
// storage layer from a compact column list, statements run with "?" parameter values, and the
// rows of a result cursor as texts ("1|abc|NULL").
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/FileList.h"
#include "engine/expr/ExpToken.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "tests/base/FileTestSupport.h"

namespace engine::sqltest {

// A column of a test table: name, type, size (strings) and subtype.
struct Column {
  std::string Name;
  std::uint8_t Type = fldInteger;
  std::uint8_t Size = 0;
  std::uint8_t SubType = 0;
};

inline Column Int(std::string name) {
  return {std::move(name), fldInteger};
}
inline Column Text(std::string name, std::uint8_t size) {
  return {std::move(name), fldString, size};
}
inline Column Float(std::string name) {
  return {std::move(name), fldFloat};
}
inline Column Date(std::string name) {
  return {std::move(name), fldDate};
}
inline Column Bool(std::string name) {
  return {std::move(name), fldBoolean};
}
inline Column AutoInc(std::string name) {
  return {std::move(name), fldInteger, 0, fldstAutoInc};
}

// A parameter value for Execute: a type with its value bytes, or NULL.
struct Param {
  std::uint8_t Type = fldInteger;
  std::vector<std::uint8_t> Bytes;
  bool Null = false;
  // A BLOB marker's subtype (a memo goes as fldstMemo); 0 for other types.
  std::uint8_t SubType = 0;
};

inline Param P(std::int32_t value) {
  Param p{fldInteger, std::vector<std::uint8_t>(4)};
  std::memcpy(p.Bytes.data(), &value, 4);
  return p;
}
inline Param P(double value) {
  Param p{fldFloat, std::vector<std::uint8_t>(8)};
  std::memcpy(p.Bytes.data(), &value, 8);
  return p;
}
inline Param P(const std::string& value) {
  Param p{fldString, std::vector<std::uint8_t>(value.begin(), value.end())};
  p.Bytes.resize(251, 0);
  return p;
}
inline Param PNull(std::uint8_t type) {
  return Param{type, std::vector<std::uint8_t>(type == fldString ? 251 : 8), true};
}

// One field of a record as text: NULL, a number, the characters of a string, TRUE/FALSE.
inline std::string FieldText(TDataCursor& cursor, const TFieldDesc& desc,
                             const std::uint8_t* record) {
  std::uint8_t value[300] = {};
  bool isNull = false;
  cursor.GetField(desc.FieldNo, record, isNull, value);
  if (isNull) return "NULL";
  char text[64];
  switch (desc.FieldType) {
    case fldString:
      return reinterpret_cast<const char*>(value);
    case fldInteger:
    case fldDate:
    case fldTime: {
      std::int32_t v;
      std::memcpy(&v, value, 4);
      return std::to_string(v);
    }
    case fldSmallInt: {
      std::int16_t v;
      std::memcpy(&v, value, 2);
      return std::to_string(v);
    }
    case fldWord: {
      std::uint16_t v;
      std::memcpy(&v, value, 2);
      return std::to_string(v);
    }
    case fldLargeInt: {
      std::int64_t v;
      std::memcpy(&v, value, 8);
      return std::to_string(v);
    }
    case fldBoolean:
      return value[0] != 0 ? "TRUE" : "FALSE";
    case fldFloat:
    case fldTimeStamp: {
      double v;
      std::memcpy(&v, value, 8);
      std::snprintf(text, sizeof text, "%.10g", v);
      return text;
    }
    default:
      return "?";
  }
}

// The rows of a cursor from its first record, each "a|b|c".
inline std::vector<std::string> RowsOf(TDataCursor& cursor) {
  std::vector<std::string> rows;
  std::vector<std::uint8_t> record(cursor.GetRecordSize() + 512);
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    std::string row;
    bool first = true;
    for (const TFieldDesc& desc : cursor.FieldDescs()) {
      if (desc.Hidden != 0) continue;
      row += (first ? "" : "|") + FieldText(cursor, desc, record.data());
      first = false;
    }
    rows.push_back(row);
  }
  return rows;
}

// The first two fields (integers) of each record of Table along Index, from its first key to
// its last; a NULL second field is empty.
struct WalkedRow {
  std::int32_t K = 0;
  std::optional<std::int32_t> V;
};
inline std::vector<WalkedRow> WalkIndex(TDataDirectory& directory, const std::string& table,
                                        const std::string& index, bool inMemory = false) {
  TDataCursor cursor(directory);
  cursor.SetTableName(table);
  cursor.SetInMemory(inMemory);
  cursor.Open();
  cursor.SetIndexName(index);
  std::vector<std::uint8_t> record(cursor.GetRecordSize());
  std::vector<WalkedRow> walked;
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    bool isNull = false;
    std::int32_t k = 0;
    std::int32_t v = 0;
    cursor.GetField(1, record.data(), isNull, reinterpret_cast<std::uint8_t*>(&k));
    cursor.GetField(2, record.data(), isNull, reinterpret_cast<std::uint8_t*>(&v));
    walked.push_back({k, isNull ? std::nullopt : std::optional<std::int32_t>(v)});
  }
  return walked;
}

// The names of a cursor's visible fields, joined by "|".
inline std::string NamesOf(TDataCursor& cursor) {
  std::string names;
  for (const TFieldDesc& desc : cursor.FieldDescs()) {
    if (desc.Hidden != 0) continue;
    names += (names.empty() ? "" : "|") + GetShortString(desc.FieldName);
  }
  return names;
}

// Runs the prepared Statement with Params, each in its own descriptor and slot of one buffer.
inline TDataCursor* ExecuteWithParams(TQueryStatement& statement,
                                      const std::vector<Param>& params) {
  std::vector<TFieldDesc> descs;
  std::vector<std::uint8_t> buffer;
  for (std::size_t i = 0; i < params.size(); ++i) {
    TFieldDesc desc = MakeEmptyFieldDesc();
    desc.FieldNo = static_cast<std::uint16_t>(i + 1);
    desc.FieldType = params[i].Type;
    desc.SubType = params[i].SubType;
    desc.Size = params[i].Type == fldString ? 250 : 0;
    desc.Offset = static_cast<std::uint16_t>(buffer.size());
    buffer.push_back(params[i].Null ? 0 : 1);
    buffer.insert(buffer.end(), params[i].Bytes.begin(), params[i].Bytes.end());
    descs.push_back(desc);
  }
  return statement.Execute(static_cast<std::uint16_t>(params.size()), descs.data(),
                           buffer.data(), false);
}

// Lock waits short enough for tests that expect a refusal.
inline void UseShortLockWaits(TDataSession& session) {
  session.SetLockRetryCount(2);
  session.SetLockWaitTime(5);
  session.FileLockTries = 10;
}

// A session on a scratch folder with its database; tables made through the storage layer.
class ExecFixture : public ::testing::Test {
 protected:
  void SetUp() override { CreateExpTokenStack(); }
  void TearDown() override {
    statement.reset();
    directory = nullptr;
    session.reset();
    FreeFileList();
    FreeExpTokenStack();
  }

  // Creates table Name with Columns; Primary: the field numbers of the primary index (none: the
  // default one); Secondary: indexes (name, field numbers, unique).
  struct Index {
    std::string Name;
    std::vector<std::uint16_t> Fields;
    bool Unique = false;
  };
  void CreateTable(const std::string& name, const std::vector<Column>& columns,
                   const std::vector<std::uint16_t>& primary = {},
                   const std::vector<Index>& secondary = {}) {
    TTableDefinition def;
    std::uint16_t number = 0;
    for (const Column& c : columns) {
      TFieldDesc desc = MakeEmptyFieldDesc();
      desc.FieldNo = ++number;
      SetShortString(desc.FieldName, c.Name);
      desc.FieldType = c.Type;
      desc.SubType = c.SubType;
      desc.Size = c.Size;
      def.Fields.push_back(desc);
    }
    auto index = [](const std::string& indexName, const std::vector<std::uint16_t>& fields,
                    bool unique) {
      TIndexDesc desc;
      std::memset(&desc, 0, sizeof desc);
      SetShortString(desc.Name, indexName);
      for (std::size_t f = 0; f < fields.size(); ++f) desc.FieldNumbers[f] = fields[f];
      desc.Unique = unique ? 1 : 0;
      return desc;
    };
    if (!primary.empty()) def.Indexes[0] = index("", primary, true);
    def.IndexCount = static_cast<int>(secondary.size());
    for (std::size_t i = 0; i < secondary.size(); ++i) {
      def.Indexes[i + 1] = index(secondary[i].Name, secondary[i].Fields, secondary[i].Unique);
    }
    TDataCursor creator(*directory);
    creator.SetTableName(name);
    creator.SetExclusive(true);
    creator.CreateTable(def, false);
  }

  // Prepares and runs Sql in a new statement (the statement of the last call is freed first);
  // the result cursor or null.
  TDataCursor* Run(const std::string& sql, const std::vector<Param>& params = {},
                   bool live = false) {
    statement = std::make_unique<TQueryStatement>(*directory);
    statement->RequestLive = live;
    statement->Prepare(sql);
    return Execute(params);
  }
  // Runs the prepared statement again with Params.
  TDataCursor* Execute(const std::vector<Param>& params) {
    return ExecuteWithParams(*statement, params);
  }
  // The rows of Sql's result.
  std::vector<std::string> Select(const std::string& sql, const std::vector<Param>& params = {}) {
    TDataCursor* cursor = Run(sql, params);
    EXPECT_NE(cursor, nullptr) << sql;
    return cursor == nullptr ? std::vector<std::string>{} : RowsOf(*cursor);
  }
  // The 11949 extra text (or "code N: ...") that running Sql raises; "(ran)" when it runs.
  std::string ErrorOf(const std::string& sql, const std::vector<Param>& params = {}) {
    try {
      Run(sql, params);
    } catch (const EQUENTOEngineError& e) {
      if (e.ErrorCode == QUENTO_SQLPARSE) return e.ExtraText;
      return "code " + std::to_string(e.ErrorCode);
    }
    return "(ran)";
  }

  test::ScratchFolder folder;
  std::unique_ptr<TDataSession> session = [this] {
    auto s = std::make_unique<TDataSession>(false);
    std::filesystem::create_directory(folder / "private");
    s->SetPrivateDir(folder / "private");
    return s;
  }();
  TDataDirectory* directory = session->OpenDirectory("Datos", folder.Path());
  std::unique_ptr<TQueryStatement> statement;
};

}  // namespace engine::sqltest
