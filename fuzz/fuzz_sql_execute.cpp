// Feeds arbitrary texts to the SQL executor as scripts against two small tables: T (a INTEGER
// primary key, b CHAR(10)) and U (a INTEGER, c INTEGER), six rows each, made afresh for every
// input in a scratch folder; "?" markers get the values 1, 2, 3 ...
//
// Checked: no crash, no leak, failures are engine errors, and the node pool is intact
// afterwards (every node a statement took is back once it is freed).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"

namespace {

using namespace engine;

void Check(bool condition) {
  if (!condition) std::abort();
}

// A scratch folder removed when the process ends.
struct TScratchFolder {
  TScratchFolder() {
    char path[] = "/tmp/fuzz_sql_execute-XXXXXX";
    Check(mkdtemp(path) != nullptr);
    Path = std::string(path) + "/";
    std::filesystem::create_directory(Path + "private");
  }
  ~TScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  std::string Path;
};

TFieldDesc Field(std::uint16_t number, const char* name, std::uint8_t type, std::uint8_t size) {
  TFieldDesc desc = MakeEmptyFieldDesc();
  desc.FieldNo = number;
  SetShortString(desc.FieldName, name);
  desc.FieldType = type;
  desc.Size = size;
  return desc;
}

// Creates table Name (replacing it) with six rows: (i, text or number of i).
void MakeTable(TDataDirectory& directory, const char* name, bool keyed, std::uint8_t secondType) {
  TTableDefinition def;
  def.Fields = {Field(1, "a", fldInteger, 0), Field(2, secondType == fldString ? "b" : "c",
                                                    secondType, secondType == fldString ? 10 : 0)};
  if (keyed) {
    def.Indexes[0].FieldNumbers[0] = 1;
    def.Indexes[0].Unique = 1;
  }
  {
    TDataCursor creator(directory);
    creator.SetTableName(name);
    creator.SetExclusive(true);
    creator.CreateTable(def, true);
  }
  TDataCursor cursor(directory);
  cursor.SetTableName(name);
  cursor.Open();
  std::vector<std::uint8_t> record(cursor.GetRecordSize());
  for (std::int32_t i = 1; i <= 6; ++i) {
    cursor.InitRecord(record.data());
    cursor.SetField(1, record.data(), false, false, reinterpret_cast<const std::uint8_t*>(&i));
    std::uint8_t value[256] = {};
    if (secondType == fldString) {
      std::string text(static_cast<std::size_t>(i % 4), static_cast<char>('a' + i));
      std::memcpy(value, text.data(), text.size());
    } else {
      const std::int32_t number = i % 3;
      std::memcpy(value, &number, 4);
    }
    cursor.SetField(2, record.data(), false, false, i == 5 ? nullptr : value);
    cursor.AppendRecord(record.data(), false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TScratchFolder scratch;
  static const std::string& folder = scratch.Path;
  static TDataSession session(false);
  static TDataDirectory* directory = [] {
    session.SetPrivateDir(folder + "private");
    return session.OpenDirectory("Fuzz", folder);
  }();
  if (size > 2000) return 0;
  CreateExpTokenStack();
  {
    std::vector<TTokenPtr> fill;
    for (std::size_t i = ExpTokenStack()->IdleCount(); i < TExpTokenStack::kMaxIdle; ++i) {
      fill.push_back(NewToken());
    }
  }
  if (directory->InTransaction()) directory->Rollback();
  MakeTable(*directory, "T", true, fldString);
  MakeTable(*directory, "U", false, fldInteger);
  {
    TQueryStatement statement(*directory);
    try {
      statement.Prepare(std::string_view(reinterpret_cast<const char*>(data), size));
      std::vector<TFieldDesc> descs;
      std::vector<std::uint8_t> buffer;
      for (std::int32_t i = 0; i < statement.ParamCount; ++i) {
        TFieldDesc desc = Field(static_cast<std::uint16_t>(i + 1), "", fldInteger, 0);
        desc.Offset = static_cast<std::uint16_t>(buffer.size());
        const std::int32_t value = i + 1;
        buffer.push_back(1);
        buffer.insert(buffer.end(), reinterpret_cast<const std::uint8_t*>(&value),
                      reinterpret_cast<const std::uint8_t*>(&value) + 4);
        descs.push_back(desc);
      }
      statement.Execute(static_cast<std::uint16_t>(descs.size()), descs.data(), buffer.data(),
                        false);
    } catch (const EQUENTOEngineError&) {
    }
  }
  if (directory->InTransaction()) directory->Rollback();
  Check(ExpTokenStack()->IdleCount() == TExpTokenStack::kMaxIdle);
  return 0;
}
