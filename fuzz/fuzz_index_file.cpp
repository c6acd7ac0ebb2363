// Opening crafted index files: the input is the ".IDX" file of an in-memory table whose data
// file is sound (Codigo INTEGER, Nombre CHAR(20)). The table is opened, its headers checked,
// and every index the header describes is searched, given a key and has it removed again, and
// the pages are written back. Engine errors are the expected refusals; anything else (a crash,
// a hang, a sanitizer report) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/IndexFile.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace engine;
using fuzz::PutMemoryFile;
using fuzz::ReadMemoryFile;
using fuzz::Session;

// The data file of the table, made once by the engine itself.
const std::vector<std::uint8_t>& DataFileBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    TDataDirectory* directory = Session().OpenDirectory("Memory", "");
    TTableCreateArgs args;
    TFieldDesc code = MakeEmptyFieldDesc();
    code.FieldNo = 1;
    SetShortString(code.FieldName, "Codigo");
    code.FieldType = fldInteger;
    TFieldDesc name = MakeEmptyFieldDesc();
    name.FieldNo = 2;
    SetShortString(name.FieldName, "Nombre");
    name.FieldType = fldString;
    name.Size = 20;
    args.Fields = {code, name};
    CheckFieldDescs("T", args.Fields, false, true);
    directory->CreateTable("T", true, false, args);
    directory->CloseTable(directory->FindTable("T", true), false, false, false);
    std::vector<std::uint8_t> made = ReadMemoryFile("T.DAT");
    Session().CloseDirectory(directory);
    FreeFileList();
    return made;
  }();
  return bytes;
}

void Exercise(TDataDirectory& directory) {
  TDataCursor cursor(directory);
  cursor.SetTableName("T");
  cursor.SetInMemory(true);
  cursor.SetExclusive(true);
  try {
    cursor.Open();
  } catch (const EQUENTOEngineError&) {
    return;
  }
  TDataTable& table = *cursor.Table();
  try {
    table.CheckHeaders();
  } catch (const EQUENTOEngineError&) {
  }
  std::vector<int> indexes = {kPrimaryIndex, kDeletedIndex, kTextIndex};
  for (int i = 1; i <= table.IndexFile().GetIndexCount(); ++i) indexes.push_back(i);
  for (int index : indexes) {
    try {
      cursor.SetActiveIndex(static_cast<std::uint8_t>(index));
      if (cursor.IsRecordOrder()) continue;
      TKeyBuffer key{};
      for (std::size_t b = 0; b < key.size(); ++b)
        key[b] = static_cast<std::uint8_t>(b * 37 + index);
      cursor.FindKeyInTree(key.data());
      cursor.InsertKey(key.data(), 1);
      cursor.DeleteKey(key.data());
    } catch (const EQUENTOEngineError&) {
    }
  }
  try {
    table.FlushBuffers({.Trim = true});
  } catch (const EQUENTOEngineError&) {
  }
  try {
    cursor.Close();
  } catch (const EQUENTOEngineError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t>& dataFile = DataFileBytes();
  PutMemoryFile("T.DAT", dataFile.data(), dataFile.size());
  PutMemoryFile("T.IDX", data, size);
  TDataDirectory* directory = Session().OpenDirectory("Memory", "");
  try {
    Exercise(*directory);
  } catch (const EQUENTOEngineError&) {
  }
  Session().CloseDirectory(directory);
  FreeFileList();
  return 0;
}
