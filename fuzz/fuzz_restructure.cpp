// Restructuring a table read from crafted files: the input is split into the data and index
// files of an in-memory table (two little-endian 16-bit lengths first, then the data file, then
// the index file). The table's definition as it stands is read, then the table is restructured
// three times: every index made unique (the index path, stopped by a duplicate), a field added
// with a data-loss callback that lets every loss go (the full path over every record and value),
// and the first field renamed (in place). Engine errors and the conversion errors of crafted
// default texts are the expected refusals; anything else (a crash, a sanitizer report) is a
// finding.
#include <cstddef>
#include <cstdint>
#include <memory>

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

// A table with BLOB fields may be restructured too; their contents go through the BLOB file.
class BlobTables : public TCursorBlobHooks {
 public:
  bool SupportsBlobs() const override { return true; }
  std::unique_ptr<TCursorBlobHooks> CloneHooks() const override {
    return std::make_unique<BlobTables>();
  }
};

std::unique_ptr<TDataCursor> NewCursor(TDataDirectory& directory, bool exclusive) {
  auto cursor = std::make_unique<TDataCursor>(directory);
  cursor->SetTableName("T");
  cursor->SetInMemory(true);
  cursor->SetExclusive(exclusive);
  cursor->SetBlobHooks(std::make_unique<BlobTables>());
  return cursor;
}

// The definition of the table as it stands; false when it cannot be read.
bool CurrentDefinition(TDataDirectory& directory, TTableDefinition& def) {
  auto cursor = NewCursor(directory, false);
  bool read = false;
  Try([&] {
    cursor->Open();
    def.LanguageId = cursor->GetLanguageId();
    def.SortId = cursor->GetSortId();
    def.BlobBlockSize = static_cast<std::uint16_t>(cursor->GetBlobBlockSize());
    def.Encrypted = cursor->IsEncrypted();
    def.Password = cursor->GetTablePassword();
    for (std::uint16_t i = 1; i <= cursor->GetFieldCount(); ++i) {
      def.Fields.push_back(cursor->GetFieldDef(i));
    }
    def.IndexCount = cursor->GetIndexCount();
    for (int j = 0; j <= def.IndexCount && j < kIndexCount; ++j) {
      def.Indexes[j] = cursor->GetIndexDesc(static_cast<std::uint8_t>(j));
    }
    if (cursor->IsDefaultPrimaryIndex()) def.Indexes[0] = TIndexDesc{};
    def.Indexes[kTextIndex] = cursor->GetIndexDesc(kTextIndex);
    read = true;
  });
  Try([&] { cursor->Close(); });
  return read && !def.Fields.empty();
}

void Restructure(TDataDirectory& directory, const TTableDefinition& def, bool letGo) {
  auto cursor = NewCursor(directory, true);
  if (letGo) {
    cursor->SetRestructureDataLossCallback(
        [](TDataCursor&, std::uint8_t, std::string_view, bool& goOn, bool&) { goOn = true; });
  }
  Try([&] { cursor->RestructureTable(def, -1, false); });
}

void Exercise(TDataDirectory& directory) {
  TTableDefinition def;
  if (!CurrentDefinition(directory, def)) return;
  TTableDefinition unique = def;
  for (int j = 1; j <= unique.IndexCount && j < kIndexCount; ++j) unique.Indexes[j].Unique = 1;
  Restructure(directory, unique, false);
  TTableDefinition wider = def;
  TFieldDesc added = MakeEmptyFieldDesc();
  added.FieldNo = 1025;
  SetShortString(added.FieldName, "Added_Field");
  added.FieldType = fldInteger;
  wider.Fields.push_back(added);
  Restructure(directory, wider, true);
  TTableDefinition renamed;
  if (!CurrentDefinition(directory, renamed)) return;
  SetShortString(renamed.Fields[0].FieldName, "Renamed_Field");
  Restructure(directory, renamed, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::RunOnTableFiles(data, size, Exercise);
}
