// Feeds arbitrary bytes to the data file as the contents of a ".DAT" file: opening, the file
// check, reading every record (a bounded number), appending, deleting and sorting either work
// or raise an engine error; nothing reads or writes out of bounds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/storage/DataFile.h"
#include "engine/storage/DataSession.h"

namespace {

using namespace engine;

class Owner : public TDataFileOwner {
 public:
  TDataSession Session{false};
  bool Written = false;
  TDataSession& GetSession() override { return Session; }
  std::string GetTableName() override { return "FUZZ"; }
  bool IsSemaphoreHeld() override { return false; }
  bool HasWritten() override { return Written; }
  void SetWritten() override { Written = true; }
  bool LockBeforeRead(TDataCursor*) override { return false; }
  bool IsDefaultPrimary() override { return false; }
  void SetRecordCount(std::int32_t) override {}
};

constexpr const char* kName = "FUZZ.DAT";

void Exercise(TDataFile& file) {
  file.Open();
  try {
    file.CheckHeader();
  } catch (const EQUENTOEngineError&) {
  }
  const std::int32_t last = std::min(file.GetLastRecordNumber(), 2000);
  for (std::int32_t n = 1; n <= last; ++n) {
    TRecord* record = nullptr;
    if (file.GetRecord(nullptr, n, record, {.ReadAhead = n % 2 == 0})) {
      if (n % 7 == 0) file.FreeRecord(record);
      record->Release();
    }
  }
  // Appending writes at the end the header claims: keep that within a small memory file.
  if (file.RecordOffset(file.GetLastRecordNumber() + 1) < (1u << 24)) {
    TRecord* added = file.AllocNewRecord(nullptr);
    added->SetChanged();
    added->Release();
  }
  file.FlushRecords();
  if (file.GetLastRecordNumber() <= 5000) {
    TSortRequest request;
    const TFieldDesc first = file.GetFieldDesc(1);
    request.Fields = std::span<const TFieldDesc>(&first, 1);
    request.Distinct = true;
    file.SortRecords(request);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Owner owner;
  owner.Session.RecordBufferCount = 64;
  {
    TFileHandler writer;
    writer.FileName = kName;
    writer.InMemory = true;
    writer.CreateFile();
    if (size > 0) writer.WriteBuffer(data, static_cast<std::uint32_t>(size));
    writer.Close();
  }
  {
    TDataFile file(owner);
    file.FileName = kName;
    file.InMemory = true;
    try {
      Exercise(file);
    } catch (const EQUENTOEngineError&) {
    }
  }
  GetFileList().DeleteFile(kName, true);
  return 0;
}
