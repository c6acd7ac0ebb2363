// Column resolvers and value readers of the SQL executor.
#include "engine/sql/QueryAccess.h"

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/expr/ExpToken.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/SourceTable.h"
#include "engine/storage/DataCursor.h"

namespace engine {

namespace {

// The text of a column's value node (empty for NULL).
std::string_view ColumnText(const TExpToken& column) {
  // The scan stops at DataSize, so a value with no terminator is still read within its own bytes:
  // size 10 holding "abc" and zeros gives 3 characters. The view points into the node's buffer and
  // holds only until that buffer changes.
  if (column.IsNull || column.DataSize <= 0 || !column.Data) return {};
  const auto* chars = reinterpret_cast<const char*>(column.Data.get());
  return {chars, strnlen(chars, static_cast<std::size_t>(column.DataSize))};
}

// A BLOB call's refusal, raised with the field's name (made only then).
[[noreturn]] void RaiseBlobFieldError(TDataCursor& cursor, std::uint16_t fieldNo,
                                      std::uint16_t code) {
  cursor.RaiseError(code, GetShortString(cursor.GetFieldDef(fieldNo).FieldName));
}

}  // namespace

// Loads the whole BLOB into a local buffer first, because the size of the result is known only
// after the read, then copies it into the node and sets the node's type from the descriptor.
void ReadSourceBlob(TDataCursor& cursor, const TFieldDesc& desc, const std::uint8_t* record,
                    TExpToken& result) {
  std::vector<std::uint8_t> data;
  const bool present = cursor.ReadBlobContents(desc, record, data);
  const bool memo = desc.SubType == fldstMemo;
  result.DataType = fldBlob;
  result.SubType = desc.SubType;
  // A memo gets one byte more than its content for the terminator: 5 characters give a size of 6,
  // an empty memo a size of 1.
  std::uint8_t* bytes =
      result.SetDataSizeForOverwrite(static_cast<std::int32_t>(data.size() + (memo ? 1 : 0)));
  if (!data.empty()) std::memcpy(bytes, data.data(), data.size());
  if (memo) bytes[data.size()] = 0;
  result.IsNull = present ? 0 : 1;
}

// Undoes the sizing of ReadSourceBlob before a value is stored. The result is a view into the
// value's buffer, so the value must stay unchanged while the view is in use.
std::string_view BlobValueBytes(const TExpToken& value) {
  if (value.IsNull || value.DataType == fldNone || value.DataSize <= 0 || !value.Data) return {};
  const auto* bytes = reinterpret_cast<const char*>(value.Data.get());
  const auto size = static_cast<std::size_t>(value.DataSize);
  // A string value's size may count a whole field buffer (a parameter): its text ends at the
  // terminator.
  if (value.DataType == fldString) return {bytes, strnlen(bytes, size)};
  // The size is at least 1 here, since the first test returned for smaller ones, so the
  // subtraction cannot wrap; a memo of size 1 gives an empty view.
  if (value.DataType == fldBlob && value.SubType == fldstMemo) return {bytes, size - 1};
  return {bytes, size};
}

// Runs the BLOB calls as a chain in which each step needs code 0 from the one before, so the first
// failing code is the one raised at the end.
void StoreBlobValue(TDataCursor& cursor, std::uint8_t* record, std::uint16_t fieldNo,
                    std::string_view bytes) {
  std::uint32_t size = 0;
  std::uint16_t code = cursor.OpenBlob(fieldNo, record, size, true, false, 2);
  // The old content is cut to nothing before the write at offset 0; otherwise a new value of 3
  // bytes over an old one of 10 would leave the last 7 behind. With empty bytes this is the only
  // change made.
  if (code == 0) code = cursor.TruncateBlob(fieldNo, record, false, 0);
  if (code == 0 && !bytes.empty()) {
    // The length is checked before it is narrowed to 32 bits, so an oversized value raises an
    // error instead of being stored with a wrapped length.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
      code = QUENTO_INVALIDBLOBOFFSET;
    } else {
      code = cursor.PutBlob(fieldNo, record, false, static_cast<std::uint32_t>(bytes.size()),
                            reinterpret_cast<const std::uint8_t*>(bytes.data()), 0);
    }
  }
  if (code != 0) RaiseBlobFieldError(cursor, fieldNo, code);
}

void StoreBlobValue(TDataCursor& cursor, std::uint8_t* record, std::uint16_t fieldNo,
                    std::vector<std::uint8_t> bytes) {
  std::uint32_t size = 0;
  std::uint16_t code = cursor.OpenBlob(fieldNo, record, size, true, false, 2);
  if (code == 0) code = cursor.ReplaceBlob(fieldNo, record, false, std::move(bytes));
  if (code != 0) RaiseBlobFieldError(cursor, fieldNo, code);
}

void ReadFieldValue(TDataCursor& cursor, const TFieldDesc& desc, const std::uint8_t* record,
                    bool nullRow, TExpToken& result) {
  // The record is not looked at on this path. The size is set before the buffer is zeroed, and a
  // string gets size 1, the size of an empty text with its terminator.
  if (nullRow) {
    result.SetDataSize(desc.FieldType == fldString ? 1 : desc.PhysSize);
    std::memset(result.Data.get(), 0, result.BufferSize);
    result.IsNull = 1;
    return;
  }
  if (desc.FieldType == fldBlob) {
    // A NULL field is settled by its record bytes alone, without loading a BLOB. The sizes match
    // those ReadSourceBlob gives for empty content: 1 for a memo, 0 otherwise.
    if (!GetRecordField(desc, record, result.Data.get())) {
      result.IsNull = 1;
      result.SetDataSize(desc.SubType == fldstMemo ? 1 : 0);
      return;
    }
    // This is provisional: ReadSourceBlob sets the flag again and makes the value NULL when no
    // content is present.
    result.IsNull = 0;
    ReadSourceBlob(cursor, desc, record, result);
    return;
  }
  // The buffer grows at most to the largest field plus one byte and is then reused from row to
  // row. Zeroing it all removes the previous row's value and leaves a zero after even the longest
  // string.
  if (result.BufferSize < kMaxFieldSize + 1) result.SetBufferSize(kMaxFieldSize + 1);
  std::memset(result.Data.get(), 0, kMaxFieldSize + 1);
  result.IsNull = GetRecordField(desc, record, result.Data.get()) ? 0 : 1;
  if (desc.FieldType == fldString) {
    const auto* text = reinterpret_cast<const char*>(result.Data.get());
    // The size counts the terminator: "abc" gives 4, an empty string 1.
    result.DataSize = static_cast<std::int32_t>(strnlen(text, kMaxFieldSize)) + 1;
  } else {
    result.DataSize = desc.PhysSize;
  }
}

// ---- TSourceColumnResolver ----

bool TSourceColumnResolver::ResolveColumn(TExpToken& column) {
  std::uint16_t fieldNo = 0;
  TSourceTable* table = FQuery.FindSourceColumn(column.TableName, column.ColumnName, fieldNo);
  // Nothing in the column node has been changed yet, so a failed lookup leaves it as it was.
  if (table == nullptr || fieldNo == 0) return false;
  const TFieldDesc& desc = table->Field(fieldNo);
  column.SourceTable = table;
  column.FieldNo = fieldNo;
  column.DataType = desc.FieldType;
  column.SubType = desc.SubType;
  column.SetDataSize(desc.PhysSize);
  column.Scale = desc.PhysScale;
  // The node takes the correlation name of the table that was found, whatever qualifier the column
  // was looked up with.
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
  // Only the first result field is bound; a caller that must refuse several columns can ask
  // SubSelectColumnCount.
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

// Functions naming the same table, compared in upper case, share one entry. The entries are held
// by pointer, so the address stored in the node stays valid when the list grows; the query owns
// them and must outlive the node's use.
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
  // The cast relies on SourceTable having been set by TSourceColumnResolver, which stores a
  // TSourceTable there.
  auto* table = static_cast<TSourceTable*>(result.SourceTable);
  if (table == nullptr || table->RecordBuffer.empty() || result.FieldNo == 0) {
    result.IsNull = 1;
    return;
  }
  // EndOfTable is passed as the NULL row flag, so an outer join's missing side reads NULL for
  // every field type.
  ReadFieldValue(*table->Cursor, table->Field(result.FieldNo), table->RecordBuffer.data(),
                 table->EndOfTable, result);
}

// Searches the text already held in the column node, so the column's value must have been read for
// the current row first. A column without a table or cursor matches nothing.
bool TSourceValueReader::TextSearch(const TExpToken& column, std::string_view words) {
  auto* table = static_cast<TSourceTable*>(column.SourceTable);
  return table != nullptr && table->Cursor != nullptr &&
         table->Cursor->TextSearch(words, ColumnText(column));
}

std::int32_t TSourceValueReader::TextOccurs(const TExpToken& column, std::string_view words) {
  auto* table = static_cast<TSourceTable*>(column.SourceTable);
  return table == nullptr || table->Cursor == nullptr
             ? 0
             : table->Cursor->TextOccurs(words, ColumnText(column));
}

std::int32_t TSourceValueReader::LastAutoInc(const TExpToken& function) {
  auto* table = static_cast<TSourceTable*>(function.SourceTable);
  // BindAutoIncTable only names the table and does not open it, so a cursor that is still missing
  // or closed here ends in an error, not in a value of 0.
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
  // The same field number can mean different fields in the two layouts, so FTableLayout must match
  // the way the column nodes were numbered.
  const TFieldDesc desc = FTableLayout ? FCursor.GetTableFieldDesc(result.FieldNo)
                                       : FCursor.GetFieldDef(result.FieldNo);
  // The record is never an outer join's NULL row here; NULL comes from the field itself.
  ReadFieldValue(FCursor, desc, record, false, result);
}

bool TRecordValueReader::TextSearch(const TExpToken& column, std::string_view words) {
  return FCursor.TextSearch(words, ColumnText(column));
}

std::int32_t TRecordValueReader::TextOccurs(const TExpToken& column, std::string_view words) {
  return FCursor.TextOccurs(words, ColumnText(column));
}

std::int32_t TRecordValueReader::LastAutoInc(const TExpToken& function) {
  // A temporary reader is enough, as it has no state: the value comes from the table bound to the
  // function node, not from FCursor.
  return TSourceValueReader().LastAutoInc(function);
}

bool TRecordValueReader::SubSelectContains(const TExpToken& subSelect, const TExpToken& value) {
  return subSelect.SubQuery != nullptr && subSelect.SubQuery->FilterSubQueryResult(value);
}

}  // namespace engine
