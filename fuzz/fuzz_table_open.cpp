// Opening a table from crafted files: the input is split into the data, index and BLOB files of
// an in-memory table (two little-endian 16-bit lengths first, then the data file, the index
// file, and the rest as the BLOB file). The table is opened shared, its headers checked, a few
// records read under the read lock, and a transaction started and rolled back. Engine errors
// are the expected refusals; anything else (a crash, a sanitizer report) is a finding.
#include <cstddef>
#include <cstdint>

#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace engine;
using fuzz::PutMemoryFile;

void Exercise(TDataDirectory& directory) {
  TDataTable* table = nullptr;
  if (directory.OpenTable("T", table, {.InMemory = true}) != 0) return;
  try {
    table->CheckHeaders();
  } catch (const EQUENTOEngineError&) {
  }
  try {
    table->ReadLock();
    const std::int32_t last = table->DataFile().GetLastRecordNumber();
    for (std::int32_t n = 1; n <= last && n <= 16; ++n) {
      TRecord* record = nullptr;
      if (table->DataFile().GetRecord(nullptr, n, record, {.ReadAhead = true})) record->Release();
    }
    table->ReadUnlock();
    directory.StartTransaction();
    directory.Rollback();
  } catch (const EQUENTOEngineError&) {
  }
  try {
    directory.CloseTable(table, true, false, false);
  } catch (const EQUENTOEngineError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::size_t dataSize = data[0] | data[1] << 8;
  std::size_t indexSize = data[2] | data[3] << 8;
  data += 4;
  size -= 4;
  if (dataSize > size) dataSize = size;
  if (indexSize > size - dataSize) indexSize = size - dataSize;
  PutMemoryFile("T.DAT", data, dataSize);
  PutMemoryFile("T.IDX", data + dataSize, indexSize);
  PutMemoryFile("T.BLB", data + dataSize + indexSize, size - dataSize - indexSize);
  static TDataSession* session = [] {
    auto* made = new TDataSession(false);
    made->FileLockTries = 1;
    return made;
  }();
  TDataDirectory* directory = session->OpenDirectory("Memory", "");
  try {
    Exercise(*directory);
  } catch (const EQUENTOEngineError&) {
  }
  session->CloseDirectory(directory);
  FreeFileList();
  return 0;
}
