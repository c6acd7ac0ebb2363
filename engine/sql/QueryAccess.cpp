// Column resolvers and value readers of the SQL executor.
#include "engine/sql/QueryAccess.h"

#include <cstring>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/expr/ExpToken.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/SourceTable.h"
#include "engine/storage/DataCursor.h"

namespace engine {

void ReadSourceBlob(TDataCursor& cursor, const TFieldDesc& desc, const std::uint8_t* record,
                    TExpToken& result) {
  static_cast<void>(record);
  static_cast<void>(result);
  cursor.RaiseError(QUENTO_SQLPARSE, GetShortString(desc.FieldName), {},
                    "BLOB columns cannot be read by SQL statements yet");
}

void ReadFieldValue(TDataCursor& cursor, const TFieldDesc& desc, const std::uint8_t* record,
                    bool nullRow, TExpToken& result) {
  if (nullRow) {
    result.SetDataSize(desc.FieldType == fldString ? 1 : desc.PhysSize);
    std::memset(result.Data.get(), 0, result.BufferSize);
    result.IsNull = 1;
    return;
  }
  if (desc.FieldType == fldBlob) {
    if (!GetRecordField(desc, record, result.Data.get())) {
      result.IsNull = 1;
      result.SetDataSize(desc.SubType == fldstMemo ? 1 : 0);
      return;
    }
    result.IsNull = 0;
    ReadSourceBlob(cursor, desc, record, result);
    return;
  }
  if (result.BufferSize < kMaxFieldSize + 1) result.SetBufferSize(kMaxFieldSize + 1);
  std::memset(result.Data.get(), 0, kMaxFieldSize + 1);
  result.IsNull = GetRecordField(desc, record, result.Data.get()) ? 0 : 1;
  if (desc.FieldType == fldString) {
    const auto* text = reinterpret_cast<const char*>(result.Data.get());
    result.DataSize = static_cast<std::int32_t>(strnlen(text, kMaxFieldSize)) + 1;
  } else {
    result.DataSize = desc.PhysSize;
  }
}

// ---- TSourceColumnResolver ----

bool TSourceColumnResolver::ResolveColumn(TExpToken& column) {
  std::uint16_t fieldNo = 0;
  TSourceTable* table = FQuery.FindSourceColumn(column.TableName, column.ColumnName, fieldNo);
  if (table == nullptr || fieldNo == 0) return false;
  const TFieldDesc& desc = table->Field(fieldNo);
  column.SourceTable = table;
  column.FieldNo = fieldNo;
  column.DataType = desc.FieldType;
  column.SubType = desc.SubType;
  column.SetDataSize(desc.PhysSize);
  column.Scale = desc.PhysScale;
  column.TableName = table->CorrelationName;
  return true;
}

std::int32_t TSourceColumnResolver::SubSelectColumnCount(const TExpToken& subSelect) {
  return subSelect.SubQuery == nullptr
             ? 0
             : static_cast<std::int32_t>(subSelect.SubQuery->ResultFields.size());
}

bool TSourceColumnResolver::ResolveSubSelectColumn(TExpToken& subSelect) {
  TDataQuery* query = subSelect.SubQuery;
  if (query == nullptr || query->ResultFields.empty()) return false;
  const TResultField& field = *query->ResultFields.front();
  if (field.ResultFieldNo == 0) return false;
  subSelect.FieldNo = field.ResultFieldNo;
  subSelect.TableName = field.TableName;
  subSelect.DataType = field.ResultType;
  subSelect.SubType = field.ResultSubType;
  subSelect.SetDataSize(field.ResultSize);
  subSelect.Scale = field.ResultScale;
  return true;
}

void TSourceColumnResolver::BindAutoIncTable(TExpToken& function, std::string_view tableName) {
  const std::string wanted = UpperText(tableName);
  for (const auto& table : FQuery.AutoIncTables) {
    if (UpperText(table->TableName) == wanted) {
      function.SourceTable = table.get();
      return;
    }
  }
  FQuery.AutoIncTables.push_back(std::make_unique<TSourceTable>(FQuery));
  TSourceTable& table = *FQuery.AutoIncTables.back();
  table.SetTableName(tableName);
  function.SourceTable = &table;
}

// ---- TSourceValueReader ----

void TSourceValueReader::ReadColumnValue(const std::uint8_t* record, TExpToken& result) {
  static_cast<void>(record);
  auto* table = static_cast<TSourceTable*>(result.SourceTable);
  if (table == nullptr || table->RecordBuffer.empty() || result.FieldNo == 0) {
    result.IsNull = 1;
    return;
  }
  ReadFieldValue(*table->Cursor, table->Field(result.FieldNo), table->RecordBuffer.data(),
                 table->EndOfTable, result);
}

std::int32_t TSourceValueReader::LastAutoInc(const TExpToken& function) {
  auto* table = static_cast<TSourceTable*>(function.SourceTable);
  if (table == nullptr || table->Cursor == nullptr || !table->Cursor->IsOpen()) {
    RaiseEngineError(QUENTO_SQLPARSE, {}, {}, {}, {}, {}, {},
                     "Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
  }
  return table->Cursor->GetLastAutoInc();
}

bool TSourceValueReader::SubSelectContains(const TExpToken& subSelect, const TExpToken& value) {
  return subSelect.SubQuery != nullptr && subSelect.SubQuery->FilterSubQueryResult(value);
}

// ---- TRecordValueReader ----

void TRecordValueReader::ReadColumnValue(const std::uint8_t* record, TExpToken& result) {
  const TFieldDesc desc = FTableLayout ? FCursor.GetTableFieldDesc(result.FieldNo)
                                       : FCursor.GetFieldDef(result.FieldNo);
  ReadFieldValue(FCursor, desc, record, false, result);
}

std::int32_t TRecordValueReader::LastAutoInc(const TExpToken& function) {
  return TSourceValueReader().LastAutoInc(function);
}

bool TRecordValueReader::SubSelectContains(const TExpToken& subSelect, const TExpToken& value) {
  return subSelect.SubQuery != nullptr && subSelect.SubQuery->FilterSubQueryResult(value);
}

}  // namespace engine
