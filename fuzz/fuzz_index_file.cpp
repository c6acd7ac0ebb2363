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

namespace {

using namespace engine;

TDataSession& Session() {
  static TDataSession* session = [] {
    auto* made = new TDataSession(false);
    made->FileLockTries = 1;
    return made;
  }();
  return *session;
}

std::vector<std::uint8_t> ReadMemoryFile(const char* name) {
  TAbstractFile* file = nullptr;
  bool readOnly = false;
  bool attribute = false;
  const std::int32_t id =
      GetFileList().OpenFile(name, true, false, false, file, readOnly, attribute);
  std::vector<std::uint8_t> bytes;
  if (id <= 0) return bytes;
  bytes.resize(static_cast<std::size_t>(file->GetSize()));
  file->Seek(id, 0, 0);
  file->Read(id, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  GetFileList().CloseFile(file, true, id);
  return bytes;
}

void PutMemoryFile(const char* name, const std::uint8_t* data, std::size_t size) {
  TAbstractFile* file = nullptr;
  const std::int32_t id = GetFileList().CreateFile(name, true, false, file);
  if (id <= 0) return;
  if (size > 0) file->Write(id, data, static_cast<std::uint32_t>(size));
  GetFileList().CloseFile(file, true, id);
}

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
    table.FlushBuffers(true, false, false, false, false);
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
