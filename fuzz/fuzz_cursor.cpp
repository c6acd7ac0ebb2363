// A table cursor on crafted files: the input is split into the data and index files of an
// in-memory table (two little-endian 16-bit lengths first, then the data file, then the index
// file). The cursor opens the table (header checks, "Sys Deleted" rebuilt when needed), reads
// its records forward and back, its text-index parameters, prepares a new record with the
// fields' defaults and appends it, deletes the first record, and closes. Engine errors and the
// conversion errors of crafted default texts are the expected refusals; anything else (a crash,
// a sanitizer report) is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/base/ValueText.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace engine;

template <typename F>
void Try(F step) {
  try {
    step();
  } catch (const EQUENTOEngineError&) {
  } catch (const EConvertError&) {
  }
}

void Exercise(TDataDirectory& directory) {
  TDataCursor cursor(directory);
  cursor.SetTableName("T");
  cursor.SetInMemory(true);
  Try([&] { cursor.Open(); });
  if (!cursor.IsOpen()) return;
  std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
  Try([&] {
    for (int i = 0; i < 32 && cursor.GetNextRecord(record.data()) == 0; ++i) {
    }
    for (int i = 0; i < 8 && cursor.GetPriorRecord(record.data()) == 0; ++i) {
    }
  });
  Try([&] { cursor.GetStopWords(); });
  Try([&] {
    cursor.InitRecord(record.data());
    cursor.AppendRecord(record.data(), true);
  });
  Try([&] {
    cursor.SetToBegin();
    if (cursor.GetNextRecord(record.data()) == 0) cursor.DeleteRecord(record.data(), true);
  });
  Try([&] { cursor.Close(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::RunOnTableFiles(data, size, Exercise);
}
