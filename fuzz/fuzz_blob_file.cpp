// Opening crafted BLOB files: the input is the ".BLB" file of an in-memory table whose data and
// index files are sound (Codigo INTEGER, Nombre CHAR(20), Memo BLOB, 512-byte blocks). The table
// is opened exclusively and its headers checked; the chain that starts at each of the first
// blocks is read with the owner its first block names, one is rewritten longer and one shorter,
// one is freed, a new BLOB is written, the blocks go back to the file, and everything is read
// again. Engine errors are the expected refusals; anything else (a crash, a hang, a sanitizer
// report) is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/storage/BlobFile.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace engine;
using fuzz::PutMemoryFile;
using fuzz::ReadMemoryFile;

// The chains tried start at blocks 1 .. kChains.
constexpr std::uint32_t kChains = 12;

TDataSession& Session() {
  static TDataSession* session = [] {
    auto* made = new TDataSession(false);
    made->FileLockTries = 1;
    // A small cache, so that reading and writing also evict and write blocks.
    made->BlobBufferBytes = 8 * 512;
    return made;
  }();
  return *session;
}

TFieldDesc Field(std::uint16_t number, const char* name, std::uint8_t type, std::uint8_t size) {
  TFieldDesc desc = MakeEmptyFieldDesc();
  desc.FieldNo = number;
  SetShortString(desc.FieldName, name);
  desc.FieldType = type;
  desc.Size = size;
  return desc;
}

struct TableFiles {
  std::vector<std::uint8_t> Data;
  std::vector<std::uint8_t> Index;
};

// The data and index files of the table, made once by the engine itself.
const TableFiles& SoundFiles() {
  static const TableFiles files = [] {
    TDataDirectory* directory = Session().OpenDirectory("Memory", "");
    TTableCreateArgs args;
    args.Fields = {Field(1, "Codigo", fldInteger, 0), Field(2, "Nombre", fldString, 20),
                   Field(3, "Memo", fldBlob, 0)};
    CheckFieldDescs("T", args.Fields, false, true);
    directory->CreateTable("T", true, false, args);
    directory->CloseTable(directory->FindTable("T", true), false, false, false);
    TableFiles made{ReadMemoryFile("T.DAT"), ReadMemoryFile("T.IDX")};
    Session().CloseDirectory(directory);
    FreeFileList();
    return made;
  }();
  return files;
}

template <typename F>
void Try(F step) {
  try {
    step();
  } catch (const EQUENTOEngineError&) {
  }
}

// The owner that block N names, 0 when it cannot be read.
std::uint32_t OwnerOf(TBlobFile& file, std::uint32_t n) {
  std::uint32_t owner = 0;
  Try([&] {
    TBlock* block = nullptr;
    if (!file.GetBlock(nullptr, n, block, 1, false)) return;
    owner = block->Owner();
    file.ReleaseBlock(block);
  });
  return owner;
}

void ReadChains(TBlobFile& file) {
  const std::uint32_t last = std::min(file.GetLastBlockNumber(), kChains);
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t n = 1; n <= last; ++n) {
    Try([&] { file.LoadBlob(nullptr, n, OwnerOf(file, n), bytes); });
  }
}

void Exercise(TDataTable& table) {
  Try([&] { table.CheckHeaders(); });
  TBlobFile& file = table.BlobFile();
  ReadChains(file);
  const std::uint32_t last = std::min(file.GetLastBlockNumber(), kChains);
  std::vector<std::uint8_t> payload(3000);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  if (last >= 1) {
    std::uint32_t first = 1;
    Try([&] { file.SaveBlob(nullptr, first, OwnerOf(file, 1) + 1, payload.data(), 2000); });
  }
  if (last >= 2) {
    std::uint32_t first = 2;
    Try([&] { file.SaveBlob(nullptr, first, OwnerOf(file, 2), payload.data(), 10); });
  }
  if (last >= 3) {
    std::uint32_t first = 3;
    Try([&] { file.FreeBlob(nullptr, first, OwnerOf(file, 3)); });
  }
  std::uint32_t added = 0;
  Try([&] { file.SaveBlob(nullptr, added, 77, payload.data(), 3000); });
  Try([&] { table.FlushBuffers({.Trim = true}); });
  ReadChains(file);
  std::vector<std::uint8_t> bytes;
  Try([&] { file.LoadBlob(nullptr, added, 77, bytes); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TableFiles& files = SoundFiles();
  PutMemoryFile("T.DAT", files.Data.data(), files.Data.size());
  PutMemoryFile("T.IDX", files.Index.data(), files.Index.size());
  PutMemoryFile("T.BLB", data, size);
  TDataDirectory* directory = Session().OpenDirectory("Memory", "");
  TDataTable* table = nullptr;
  try {
    if (directory->OpenTable("T", table, {.Exclusive = true, .InMemory = true}) == 0) {
      Exercise(*table);
      directory->CloseTable(table, false, false, false);
    }
  } catch (const EQUENTOEngineError&) {
  }
  Session().CloseDirectory(directory);
  FreeFileList();
  return 0;
}
