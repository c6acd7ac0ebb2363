// TEXTSEARCH and TEXTOCCURS on crafted texts, and the full-text index agreeing with them. The
// input is a language byte (even: 0, odd: 1034) and then a search text and a text separated by
// the first zero byte. A record whose string and memo fields hold the text is appended to an
// in-memory table with both fields in its text index; for each field the records the index gives
// for the search must be the records the evaluation passes, and after the record is deleted no
// key of it may remain. A disagreement traps; engine errors are not expected here either.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/base/RecordsBitmap.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace engine;

constexpr std::uint16_t fId = 1;
constexpr std::uint16_t fTitulo = 2;
constexpr std::uint16_t fNota = 3;

TFieldDesc Field(std::uint16_t number, const char* name, std::uint8_t type, std::uint8_t subType,
                 std::uint8_t size) {
  TFieldDesc desc = MakeEmptyFieldDesc();
  desc.FieldNo = number;
  SetShortString(desc.FieldName, name);
  desc.FieldType = type;
  desc.SubType = subType;
  desc.Size = size;
  return desc;
}

void CreateTable(TDataDirectory& directory, std::uint16_t language) {
  TDataCursor creator(directory);
  creator.SetTableName("T");
  creator.SetInMemory(true);
  creator.SetExclusive(true);
  TTableDefinition def;
  def.LanguageId = language;
  def.Fields = {Field(fId, "Id", fldInteger, fldstAutoInc, 0),
                Field(fTitulo, "Titulo", fldString, 0, 200),
                Field(fNota, "Nota", fldBlob, fldstMemo, 0)};
  def.Indexes[0].FieldNumbers[0] = fId;
  def.Indexes[0].Unique = 1;
  def.Indexes[kTextIndex].FieldNumbers[0] = fTitulo;
  def.Indexes[kTextIndex].FieldNumbers[1] = fNota;
  creator.CreateTable(def, true);
}

// The text of a field of the current record as the evaluation reads it.
std::string FieldText(TDataCursor& cursor, const std::uint8_t* record, std::uint16_t field) {
  std::vector<std::uint8_t> bytes;
  if (field == fNota) {
    cursor.ReadBlobContents(cursor.GetFieldDef(fNota), record, bytes);
  } else {
    bytes.resize(kMaxFieldSize + 1, 0);
    bool isNull = false;
    cursor.GetField(fTitulo, record, isNull, bytes.data());
  }
  const char* chars = reinterpret_cast<const char*>(bytes.data());
  return std::string(chars, bytes.empty() ? 0 : strnlen(chars, bytes.size()));
}

void Exercise(TDataDirectory& directory, std::uint16_t language, std::string_view search,
              std::string_view text) {
  CreateTable(directory, language);
  TDataCursor cursor(directory);
  cursor.SetTableName("T");
  cursor.SetInMemory(true);
  cursor.Open();
  cursor.TextOccurs(search, text);
  std::vector<std::uint8_t> record(cursor.GetRecordSize(), 0);
  cursor.InitRecord(record.data());
  std::vector<std::uint8_t> title(kMaxFieldSize + 1, 0);
  // An empty view may hold no pointer at all: nothing to copy then.
  if (!text.empty())
    std::memcpy(title.data(), text.data(), std::min<std::size_t>(text.size(), kMaxFieldSize));
  cursor.SetField(fTitulo, record.data(), false, false, title.data());
  std::uint32_t size = 0;
  if (cursor.OpenBlob(fNota, record.data(), size, true, false, 2) != 0 ||
      cursor.PutBlob(fNota, record.data(), false, static_cast<std::uint32_t>(text.size()),
                     reinterpret_cast<const std::uint8_t*>(text.data()), 0) != 0) {
    __builtin_trap();
  }
  cursor.AppendRecord(record.data(), true);
  const std::int32_t n = GetRecordLink(cursor.GetRecordData());
  std::vector<std::uint8_t> stored(cursor.GetRecordData(),
                                   cursor.GetRecordData() + cursor.GetRecordSize());
  std::unique_ptr<TRecordsBitmap> bitmap = AllocRecordsBitmap();
  for (const std::uint16_t field : {fTitulo, fNota}) {
    const bool expected = cursor.TextSearch(search, FieldText(cursor, stored.data(), field));
    if (cursor.TextSearchRecords(field, search, *bitmap) && bitmap->GetBit(n) != expected) {
      __builtin_trap();
    }
  }
  cursor.DeleteRecord(nullptr, true);
  for (const std::uint16_t field : {fTitulo, fNota}) {
    if (cursor.TextSearchRecords(field, search, *bitmap) && bitmap->Count() != 0) {
      __builtin_trap();
    }
  }
  ReleaseRecordsBitmap(bitmap);
  cursor.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  const std::uint16_t language = (data[0] & 1) != 0 ? 1034 : 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = input.find('\0');
  const std::string_view search = input.substr(0, split);
  const std::string_view text =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  TDataDirectory* directory = fuzz::Session().OpenDirectory("Memory", "");
  Exercise(*directory, language, search, text);
  fuzz::Session().CloseDirectory(directory);
  FreeFileList();
  return 0;
}
