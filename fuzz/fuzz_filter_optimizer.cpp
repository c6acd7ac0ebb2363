// The filter optimizer against the record-by-record evaluator: the input is a filter text (after
// one byte choosing the table and the filter's options) applied to an in-memory table with
// NULLs, strings, a case-insensitive, a descending and a whole-descending index, in language 0 or
// in a language with a collation. The filter is built with the indexes on and off; the two record
// sets must be the same. Engine errors of the text (parse, check) and of the evaluation are the
// expected refusals; a different answer, a crash or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/ValueText.h"
#include "engine/storage/CursorFilters.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace engine;
using fuzz::Session;

constexpr int kRecords = 400;

TFieldDesc Field(std::uint16_t number, const char* name, std::uint8_t type, std::uint8_t size) {
  TFieldDesc field = MakeEmptyFieldDesc();
  field.FieldNo = number;
  SetShortString(field.FieldName, name);
  field.FieldType = type;
  field.Size = size;
  return field;
}

TIndexDesc Index(const char* name, std::uint16_t field) {
  TIndexDesc desc;
  std::memset(&desc, 0, sizeof desc);
  SetShortString(desc.Name, name);
  desc.FieldNumbers[0] = field;
  return desc;
}

// Table Name: Id INTEGER (primary), Name CHAR(6) with a case-sensitive and a case-insensitive
// index, Num INTEGER with a descending field, Amount FLOAT with a whole-descending index, Extra
// INTEGER without one; every 7th Name and every 9th Num and Amount NULL.
std::unique_ptr<TDataCursor> MakeTable(TDataDirectory& directory, const char* name,
                                       std::uint16_t languageId) {
  auto cursor = std::make_unique<TDataCursor>(directory);
  cursor->SetTableName(name);
  cursor->SetInMemory(true);
  cursor->SetExclusive(true);
  TTableDefinition definition;
  definition.LanguageId = languageId;
  definition.Fields = {Field(1, "Id", fldInteger, 0), Field(2, "Name", fldString, 6),
                       Field(3, "Num", fldInteger, 0), Field(4, "Amount", fldFloat, 0),
                       Field(5, "Extra", fldInteger, 0)};
  definition.Indexes[kPrimaryIndex] = Index("", 1);
  definition.Indexes[kPrimaryIndex].Unique = 1;
  definition.IndexCount = 4;
  definition.Indexes[1] = Index("ByName", 2);
  definition.Indexes[2] = Index("ByNameCI", 2);
  definition.Indexes[2].CaseInsensitive = 1;
  definition.Indexes[3] = Index("ByNum", 3);
  definition.Indexes[3].FieldDescending[0] = 1;
  definition.Indexes[4] = Index("ByAmount", 4);
  definition.Indexes[4].Descending = 1;
  cursor->CreateTable(definition, false);
  cursor->Open();
  static const char* const names[] = {"", "ab", "Ab", "abc", "b", "B", "ch", "cz", "\xE1", "ll"};
  std::vector<std::uint8_t> record(cursor->GetRecordSize());
  for (std::int32_t i = 1; i <= kRecords; ++i) {
    cursor->InitRecord(record.data());
    char text[kMaxFieldSize + 1] = {};
    std::strcpy(text, names[(i * 7) % 10]);
    const std::int32_t num = (i * 13) % 41 - 10;
    const double amount = ((i * 5) % 23) / 2.0 - 3;
    const std::int32_t extra = i % 5;
    const auto bytes = [](const void* p) { return static_cast<const std::uint8_t*>(p); };
    cursor->SetField(1, record.data(), false, false, bytes(&i));
    cursor->SetField(2, record.data(), false, false, i % 7 == 0 ? nullptr : bytes(text));
    cursor->SetField(3, record.data(), false, false, i % 9 == 0 ? nullptr : bytes(&num));
    cursor->SetField(4, record.data(), false, false, i % 9 == 0 ? nullptr : bytes(&amount));
    cursor->SetField(5, record.data(), false, false, bytes(&extra));
    cursor->AppendRecord(record.data(), false);
  }
  return cursor;
}

TDataCursor& Table(bool collation) {
  static TDataDirectory* directory = Session().OpenDirectory("Memory", "");
  static std::unique_ptr<TDataCursor> plain = MakeTable(*directory, "Plain", 0);
  static std::unique_ptr<TDataCursor> spanish = MakeTable(*directory, "Spanish", 1034);
  return collation ? *spanish : *plain;
}

// The record numbers of the filter's set, or nothing (false) when the engine refused.
bool Filtered(TDataCursor& cursor, const std::string& text, std::uint8_t options, bool indexes,
              std::vector<std::int32_t>& ids) {
  cursor.Filters().UseIndexes = indexes;
  TFilter* filter = nullptr;
  try {
    filter = &cursor.AddFilter(nullptr, text, nullptr, nullptr,
                               {.EstimateCounts = (options & 2) != 0,
                                .CostBased = (options & 4) != 0,
                                .CaseInsensitive = (options & 8) != 0,
                                .NoPartialCompare = (options & 16) != 0});
    cursor.ActivateFilter(filter);
  } catch (const EQUENTOEngineError&) {
    if (filter != nullptr) cursor.DropFilter(filter);
    return false;
  } catch (const EConvertError&) {
    if (filter != nullptr) cursor.DropFilter(filter);
    return false;
  }
  ids.clear();
  std::vector<std::uint8_t> record(cursor.GetRecordSize());
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) ids.push_back(cursor.GetRecordID());
  cursor.DropFilter(filter);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 512) return 0;
  const std::uint8_t options = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (text.find('\0') != std::string::npos) return 0;
  TDataCursor& cursor = Table((options & 1) != 0);
  std::vector<std::int32_t> indexed;
  std::vector<std::int32_t> scanned;
  const bool first = Filtered(cursor, text, options, true, indexed);
  const bool second = Filtered(cursor, text, options, false, scanned);
  if (first && second && indexed != scanned) __builtin_trap();
  return 0;
}
