// The table cursor: opening, the active index, keys and the B-tree upkeep.
#include "engine/storage/DataCursor.h"

#include <cstring>

#include "engine/base/EngineError.h"
#include "engine/base/PathUtils.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/IndexFile.h"

namespace engine {

TDataCursor::TDataCursor(TDataDirectory& directory) : FDirectory(directory) {}

TDataCursor::~TDataCursor() {
  try {
    Close();
  } catch (const EQUENTOEngineError&) {
    // A destructor cannot pass the failure on; the directory keeps the table consistent.
  }
}

std::string TDataCursor::GetDatabaseName() const {
  return FDirectory.GetDisplayName();
}

void TDataCursor::CheckClosed() const {
  if (IsOpen()) RaiseEngineError(QUENTO_TABLEOPEN, {}, {}, GetDatabaseName(), FTableName);
}

void TDataCursor::CheckOpen() const {
  if (!IsOpen()) RaiseEngineError(QUENTO_NOTINITIALIZED, {}, {}, GetDatabaseName(), FTableName);
}

void TDataCursor::SetTableName(std::string_view name) {
  CheckClosed();
  FTableName = ExtractFileBaseName(name, ".DAT");
}

void TDataCursor::SetExclusive(bool exclusive) {
  CheckClosed();
  FExclusive = exclusive;
}

void TDataCursor::SetInMemory(bool inMemory) {
  CheckClosed();
  FInMemory = inMemory;
}

void TDataCursor::Open() {
  if (IsOpen()) return;
  TDataTable* table = nullptr;
  const std::int32_t result =
      FDirectory.OpenTable(FTableName, table, FExclusive, false, FInMemory, false, false, false);
  if (result < 0) {
    RaiseEngineError(static_cast<std::uint16_t>(-result), {}, {}, GetDatabaseName(), FTableName);
  }
  FTable = table;
  FOpen = true;
  try {
    FLanguageId = FTable->DataFile().GetLanguageId();
    FSortId = FTable->DataFile().GetSortId();
    SetActiveIndex(kPrimaryIndex);
  } catch (...) {
    Close();
    throw;
  }
}

void TDataCursor::Close(bool discardTemporary) {
  (void)discardTemporary;
  if (!IsOpen()) return;
  TDataTable* table = FTable;
  FTable = nullptr;
  FOpen = false;
  FActiveIndex = kNoIndex;
  FIndexInfo = TActiveIndexInfo();
  FKeyOrder = TIndexKeyOrder();
  const std::int32_t result = FDirectory.CloseTable(table, false, false, false);
  if (result < 0) {
    RaiseEngineError(static_cast<std::uint16_t>(-result), {}, {}, GetDatabaseName(), FTableName);
  }
}

void TDataCursor::SetActiveIndex(std::uint8_t index) {
  FActiveIndex = index;
  if (index != kNoIndex) LoadIndexInfo();
}

void TDataCursor::LoadIndexInfo() {
  CheckOpen();
  FIndexInfo = TActiveIndexInfo();
  if (FActiveIndex >= kIndexCount) {
    FKeyOrder = TIndexKeyOrder();
    return;
  }
  const TIndexFile& indexFile = FTable->IndexFile();
  const TIndexDesc desc = indexFile.GetIndexDescriptor(FActiveIndex);
  FIndexInfo.Name = indexFile.GetIndexName(FActiveIndex);
  FIndexInfo.KeySize = desc.KeyLength;
  FIndexInfo.FieldCount = desc.FieldCount;
  FIndexInfo.Descending = desc.Descending != 0;
  FIndexInfo.CaseInsensitive = desc.CaseInsensitive != 0;
  FIndexInfo.Unique = desc.Unique != 0;
  FIndexInfo.Compression = desc.Compression;
  FIndexInfo.NoKeyCounts = desc.NoKeyCounts != 0;
  FIndexInfo.Temporary = desc.Temporary != 0;
  TKeyDesc keyDesc;
  keyDesc.Unique = FIndexInfo.Unique;
  keyDesc.Descending = FIndexInfo.Descending;
  keyDesc.CaseInsensitive = FIndexInfo.CaseInsensitive;
  keyDesc.LanguageId = FLanguageId;
  keyDesc.SortId = FSortId;
  for (std::size_t f = 0; f < kMaxIndexFields && f < desc.FieldCount; ++f) {
    FIndexInfo.FieldDescending[f] = desc.FieldDescending[f] != 0;
    TFieldDesc field;
    if (!FTable->DataFile().FindFieldDescByNumber(desc.FieldNumbers[f], field)) {
      FTable->IndexFile().RaiseError(QUENTO_INDEXCORRUPT, FActiveIndex);
    }
    FIndexInfo.KeyFields.push_back(field);
    keyDesc.Fields.push_back(MakeKeyField(field, FIndexInfo.FieldDescending[f]));
  }
  // A key whose fields do not add up to its length could be built past its buffer.
  if (FActiveIndex < kDeletedIndex && !IsRecordOrder() &&
      keyDesc.KeyLength() != FIndexInfo.KeySize) {
    FTable->IndexFile().RaiseError(QUENTO_INDEXCORRUPT, FActiveIndex);
  }
  FKeyOrder = TIndexKeyOrder(FActiveIndex, std::move(keyDesc));
}

bool TDataCursor::IsRecordOrder() const {
  return FActiveIndex == kNoIndex || (FActiveIndex == kPrimaryIndex && FTable != nullptr &&
                                      FTable->IndexFile().GetDefaultPrimary());
}

std::uint16_t TDataCursor::GetKeySize() const {
  return IsRecordOrder() ? 4 : FIndexInfo.KeySize;
}

int TDataCursor::GetIndexCount() const {
  CheckOpen();
  return FTable->IndexFile().GetIndexCount();
}

void TDataCursor::BuildKey(const std::uint8_t* record, std::uint8_t* key,
                           const std::uint8_t* suffixRecord) const {
  if (FActiveIndex == kDeletedIndex) {
    BuildDeletedKey(record, key, suffixRecord);
    return;
  }
  BuildRecordKey(FKeyOrder.KeyDesc(), record, key, suffixRecord);
}

void TDataCursor::BuildDeletedKey(const std::uint8_t* record, std::uint8_t* key,
                                  const std::uint8_t* suffixRecord) const {
  std::memset(key, 0, kDeletedKeySize);
  engine::BuildDeletedKey(record, key, suffixRecord);
}

bool TDataCursor::FindKeyInTree(const std::uint8_t* key) {
  CheckOpen();
  TIndexPages pages(FTable->IndexFile(), this, FActiveIndex);
  return TIndexTree(pages, FKeyOrder, FPath).FindKey(key);
}

bool TDataCursor::KeyExists(const std::uint8_t* key) {
  if (!FIndexInfo.Unique && FActiveIndex != kDeletedIndex && FActiveIndex != kTextIndex) {
    return false;
  }
  return FindKeyInTree(key);
}

void TDataCursor::InsertKey(const std::uint8_t* key, std::uint32_t recordNo) {
  CheckOpen();
  TIndexPages pages(FTable->IndexFile(), this, FActiveIndex);
  TIndexTree(pages, FKeyOrder, FPath).InsertKey(key, recordNo);
}

void TDataCursor::DeleteKey(const std::uint8_t* key) {
  CheckOpen();
  TIndexPages pages(FTable->IndexFile(), this, FActiveIndex);
  TIndexTree(pages, FKeyOrder, FPath).DeleteKey(key);
}

void TDataCursor::ReplaceKey(const std::uint8_t* oldKey, const std::uint8_t* newKey,
                             std::uint32_t recordNo) {
  CheckOpen();
  TIndexPages pages(FTable->IndexFile(), this, FActiveIndex);
  TIndexTree(pages, FKeyOrder, FPath).ReplaceKey(oldKey, newKey, recordNo);
}

void TDataCursor::FreeIndexTree(std::uint32_t pageNo) {
  CheckOpen();
  TIndexPages pages(FTable->IndexFile(), this, FActiveIndex);
  TIndexTree(pages, FKeyOrder, FPath).FreeTree(pageNo);
}

}  // namespace engine
