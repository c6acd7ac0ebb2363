// Navigating over crafted index files: the input is the ".IDX" file of an in-memory table whose
// data file is sound (Codigo INTEGER, Nombre CHAR(12), Grupo INTEGER, 1200 records). The cursor
// is opened and, in every index the header describes, in "Sys Deleted" and in record order, it
// walks the records both ways, goes to record numbers, finds whole and partial keys and counts and
// walks ranges. Engine errors are the expected refusals; anything else (a crash, a hang, a
// sanitizer report) is a finding. The seeds are index files this engine wrote for the table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/IndexFile.h"

namespace {

using namespace engine;

// Kept below 1201, the modulus used for Codigo in SoundFiles, so that every generated code differs
// and is nonzero.
constexpr int kRecords = 1200;

// One session is built on the first call and shared by the making of the sound table and by every
// later input. It is held by a plain pointer and is not deleted, so no destructor runs for it at
// process exit.
TDataSession& Session() {
  static TDataSession* session = [] {
    auto* made = new TDataSession(false);
    made->FileLockTries = 1;
    return made;
  }();
  return *session;
}

// Copies a whole in-memory file through the file list. A file that can't be opened gives an empty
// vector, the same answer as an empty file.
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

// With size 0 the file is still created, just left empty; when creation fails the function returns
// without a sign to the caller.
void PutMemoryFile(const char* name, const std::uint8_t* data, std::size_t size) {
  TAbstractFile* file = nullptr;
  const std::int32_t id = GetFileList().CreateFile(name, true, false, file);
  if (id <= 0) return;
  if (size > 0) file->Write(id, data, static_cast<std::uint32_t>(size));
  GetFileList().CloseFile(file, true, id);
}

TFieldDesc Field(std::uint16_t number, const char* name, std::uint8_t type, std::uint8_t size) {
  TFieldDesc field = MakeEmptyFieldDesc();
  field.FieldNo = number;
  SetShortString(field.FieldName, name);
  field.FieldType = type;
  field.Size = size;
  return field;
}

TIndexDesc Index(const char* name, std::vector<std::uint16_t> fields, bool unique,
                 std::uint8_t compression) {
  TIndexDesc desc;
  // Zeroing first leaves the unused FieldNumbers entries at 0 and the descending flags off, so
  // callers set only what differs.
  std::memset(&desc, 0, sizeof desc);
  SetShortString(desc.Name, name);
  for (std::size_t f = 0; f < fields.size(); ++f) desc.FieldNumbers[f] = fields[f];
  desc.Unique = unique;
  desc.Compression = compression;
  return desc;
}

std::vector<std::uint8_t> Record(TDataCursor& cursor, std::int32_t code, const char* name,
                                 std::int32_t group) {
  std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
  char text[13] = {};
  // At most 12 characters are copied into the 13 zeroed bytes, so the text stays terminated even
  // when a name fills the field.
  std::strncpy(text, name, 12);
  cursor.SetField(1, record.data(), false, false, reinterpret_cast<const std::uint8_t*>(&code));
  cursor.SetField(2, record.data(), false, false, reinterpret_cast<const std::uint8_t*>(text));
  cursor.SetField(3, record.data(), false, false, reinterpret_cast<const std::uint8_t*>(&group));
  return record;
}

struct TFiles {
  std::vector<std::uint8_t> Data;
  std::vector<std::uint8_t> Index;
};

// The table made once by the engine itself: its records appended through an exclusive cursor,
// every fifth one deleted again.
const TFiles& SoundFiles() {
  static const TFiles files = [] {
    TDataDirectory* directory = Session().OpenDirectory("Memory", "");
    {
      TDataCursor cursor(*directory);
      cursor.SetTableName("T");
      cursor.SetInMemory(true);
      cursor.SetExclusive(true);
      TTableDefinition definition;
      definition.Fields = {Field(1, "Codigo", fldInteger, 0), Field(2, "Nombre", fldString, 12),
                           Field(3, "Grupo", fldInteger, 0)};
      definition.Indexes[kPrimaryIndex] = Index("", {1}, true, lcNone);
      definition.IndexCount = 3;
      definition.Indexes[1] = Index("Nombre", {2}, false, lcBoth);
      definition.Indexes[2] = Index("NombreDesc", {2, 1}, true, lcLeading);
      // Names repeat, so Codigo as the second field is what makes these keys unique; the Grupo
      // index below relies on the same thing.
      definition.Indexes[2].Descending = 1;
      definition.Indexes[3] = Index("Grupo", {3, 1}, true, lcTrailing);
      // Only the Grupo part runs backwards here; Codigo within one group still ascends, unlike
      // NombreDesc, which is descending as a whole.
      definition.Indexes[3].FieldDescending[0] = 1;
      cursor.CreateTable(definition, false);
      cursor.Open();
      static const char* const names[] = {"ana", "Bea", "carla", "Dora", "eva", "\xC1ngel"};
      for (int i = 1; i <= kRecords; ++i) {
        // 7 and 1201 share no factor, so the codes are a permutation of 1 to 1200 and the unique
        // primary index accepts them all. For example, i = 171 gives 1197 and i = 172 gives 1204 -
        // 1201 = 3, out of insertion order.
        std::vector<std::uint8_t> data = Record(cursor, i * 7 % 1201, names[i % 6], i % 11);
        cursor.AppendRecord(data.data(), false);
      }
      cursor.SetIndexNumber(kNoIndex);
      // Removes records 5, 10 and so on up to 1200: 240 in all, leaving 960.
      for (std::int32_t n = 5; n <= kRecords; n += 5) {
        cursor.SetToRecordId(n);
        // DeleteRecord is given no buffer below, so the record is loaded into the cursor first.
        cursor.LoadCurrentRecord();
        cursor.DeleteRecord(nullptr, true);
      }
    }
    // Both files are copied before the directory is closed and the file list freed, and after the
    // cursor's scope has ended.
    TFiles made{ReadMemoryFile("T.DAT"), ReadMemoryFile("T.IDX")};
    Session().CloseDirectory(directory);
    FreeFileList();
    return made;
  }();
  return files;
}

// Runs Step, an engine error being one of the answers the input may get.
template <class F>
void Try(F step) {
  try {
    step();
  } catch (const EQUENTOEngineError&) {
  }
}

// The two directions are tried separately, so an engine error on the way forward doesn't skip the
// walk back.
void Walk(TDataCursor& cursor) {
  Try([&] {
    cursor.SetToBegin();
    // The bound of 2400 steps ends the walk even if crafted pages link in a circle and the end is
    // never reached.
    for (int i = 0; i < 2 * kRecords && !cursor.AtEnd(); ++i) {
      if (cursor.AtBeginning()) {
        cursor.SeekRangeStart();
      } else {
        cursor.MoveBy(1);
      }
      cursor.GetRecNo();
    }
  });
  Try([&] {
    cursor.SetToEnd();
    for (int i = 0; i < 40 && !cursor.AtBeginning(); ++i) cursor.MoveBy(-3);
  });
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
  std::vector<std::uint8_t> indexes = {kPrimaryIndex, kDeletedIndex, kNoIndex};
  for (int i = 1; i <= cursor.GetIndexCount(); ++i) indexes.push_back(static_cast<std::uint8_t>(i));
  // The bounds are built once, while the cursor is open, and serve every index: low is below high
  // in code (40, 200), name and group (3, 8) alike.
  const std::vector<std::uint8_t> low = Record(cursor, 40, "B", 3);
  const std::vector<std::uint8_t> high = Record(cursor, 200, "Dz", 8);
  for (const std::uint8_t index : indexes) {
    Try([&] { cursor.SetIndexNumber(index); });
    // If the engine refused the switch, another index is still active; skipping avoids exercising
    // that one again under the wrong number.
    if (cursor.GetActiveIndex() != index) continue;
    Walk(cursor);
    Try([&] {
      // 100000 lies far past the 960 live records of the sound table. The numbers share one Try,
      // so the first engine error ends the list.
      for (const std::int32_t n : {1, 7, 100, cursor.GetRecordCount(), 100000}) {
        cursor.SetToRecNo(n);
      }
    });
    Try([&] {
      cursor.Find(false, low.data(), 0, true, 0, nullptr);
      cursor.Find(false, high.data(), 1, false, 0, nullptr);
      cursor.Find(false, high.data(), 0, true, 1, nullptr);
    });
    Try([&] {
      cursor.SetRange(false, low.data(), 1, high.data(), 1);
      cursor.GetRecordCount();
      // Walk catches engine errors itself, so a failed walk still lets the second range and
      // ResetRange run.
      Walk(cursor);
      cursor.SetRange(false, nullptr, 0, low.data(), 0);
      Walk(cursor);
      cursor.ResetRange();
    });
  }
  // Closing explicitly inside Try lets an engine error raised by the close be caught here.
  Try([&] { cursor.Close(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Must come before the files are put in place: on the first call it creates its own table T and
  // frees the file list.
  const TFiles& files = SoundFiles();
  PutMemoryFile("T.DAT", files.Data.data(), files.Data.size());
  PutMemoryFile("T.IDX", data, size);
  TDataDirectory* directory = Session().OpenDirectory("Memory", "");
  // The cursor lives inside Exercise and is gone before the directory closes. As Try absorbs
  // engine errors, the clean-up below still runs and the next input starts with a fresh T.
  Try([&] { Exercise(*directory); });
  Session().CloseDirectory(directory);
  FreeFileList();
  return 0;
}
