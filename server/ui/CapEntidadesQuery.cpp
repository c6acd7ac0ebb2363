/*
 * Runs an SQL text through the engine, copies the whole result into an in-memory table, and
 * afterwards repeats posts and deletes on one table of the same database. InternalOpen releases
 * the statement, the database and the session lock before it fills memory, so browsing needs no
 * engine cursor. InternalPost and InternalDelete change the engine's table first and the memory
 * row second; an exception from the first step skips the second. Each write opens its own table
 * object from the stored names.
 */
#include "server/ui/CapEntidadesQuery.h"

#include <cstdint>
#include <vector>

#include "engine/base/FieldTypes.h"
#include "engine/components/FieldTypeMap.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOTable.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataCursor.h"
#include "platform/dataset/DatabaseError.h"

namespace server {

namespace {

using platform::Value;

// Characters of a UTF-8 text (bytes that do not continue a character).
std::size_t CharacterCount(const std::string& text) {
  // A UTF-8 continuation byte has the bits 10xxxxxx, so only the other bytes count: "Ñu" is three
  // bytes but gives 2.
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Holds a database of the session for its scope.
class HeldDatabase {
 public:
  HeldDatabase(engine::TQUENTOSession& session, const std::string& name)
      : session_(session), database_(session.OpenDatabase(name)) {}
  ~HeldDatabase() { session_.CloseDatabase(database_); }
  // A copy would close the database a second time for one open.
  HeldDatabase(const HeldDatabase&) = delete;
  HeldDatabase& operator=(const HeldDatabase&) = delete;
  engine::TQUENTODatabase& Get() const { return database_; }

 private:
  engine::TQUENTOSession& session_;
  engine::TQUENTODatabase& database_;
};

}  // namespace

TCapEntidadesQuery::TCapEntidadesQuery(engine::TQUENTOSession& session, std::string databaseName,
                                       std::string tableName, std::string keyField)
    : session_(session),
      databaseName_(std::move(databaseName)),
      tableName_(std::move(tableName)),
      keyField_(std::move(keyField)) {}

void TCapEntidadesQuery::InternalOpen() {
  std::vector<std::vector<Value>> rows;
  platform::FieldDefs& defs = GetFieldDefs();
  defs.Clear();
  {
    engine::TQUENTOSessionLock lock(session_);
    HeldDatabase database(session_, databaseName_);
    engine::TQueryStatement statement(*database.Get().Handle());
    statement.Prepare(engine::ToEngineText(sql_, "SQL"));
    engine::TDataCursor* cursor = statement.Execute(0, nullptr, nullptr, false);
    if (cursor == nullptr) throw platform::EDatabaseError("The statement gives no rows");
    // Runs parallel to the field definitions: the n-th entry supplies the n-th value of a row, so
    // a column skipped here must be missing from both.
    std::vector<engine::TFieldDesc> kept;
    for (const engine::TFieldDesc& d : cursor->FieldDescs()) {
      const platform::FieldType type = engine::LibraryFieldType(d.FieldType, d.SubType);
      if (d.Hidden || d.FieldType == engine::fldBlob || type == platform::FieldType::Unknown)
        continue;
      const int size = d.FieldType == engine::fldString ? engine::kMaxFieldSize : 0;
      // A result may repeat a column name, while WriteThrough matches fields by name, hence
      // UniqueName.
      defs.Add(defs.UniqueName(engine::FromEngineText(engine::GetShortString(d.FieldName))), type,
               size);
      kept.push_back(d);
    }
    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    std::uint8_t value[engine::kMaxFieldSize + 1 + 64];
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0) {
      std::vector<Value> row;
      row.reserve(kept.size());
      for (const engine::TFieldDesc& d : kept) {
        bool isNull = true;
        cursor->GetField(d.FieldNo, record.data(), isNull, value);
        row.push_back(isNull ? Value() : engine::DecodeFieldValue(d, value));
      }
      rows.push_back(std::move(row));
    }
  }
  MemTable::InternalOpen();
  for (std::vector<Value>& row : rows) AppendStoredRow(std::move(row));
}

void TCapEntidadesQuery::WriteThrough(bool inserting) {
  engine::TQUENTOTable table;
  table.SetSessionName(session_.SessionName());
  table.SetDatabaseName(databaseName_);
  table.SetTableName(tableName_);
  table.Open();
  if (inserting) {
    table.Append();
  } else {
    // OldValue finds the stored row even when the key itself was edited: with 5 changed to 7, the
    // table still holds 5. A row that is gone raises here, before the table's edit starts.
    if (!table.Locate(keyField_, {FieldByName(keyField_).OldValue()}))
      throw platform::EDatabaseError("Record not found in " + tableName_);
    table.Edit();
  }
  try {
    for (int i = 0; i < FieldCount(); ++i) {
      const platform::Field& field = Fields(i);
      platform::Field* column = table.FindField(field.FieldName());
      if (column == nullptr || field.Kind() != platform::FieldKind::Data) continue;
      const Value value = field.GetValue();
      // The limit is in characters, not bytes: ten accented letters fit a column of size 10
      // although they take twenty bytes. A null has no length to check.
      if (column->DataType() == platform::FieldType::String && !value.IsNull() &&
          CharacterCount(field.AsString()) > static_cast<std::size_t>(column->Size()))
        throw platform::EDatabaseError("El campo " + column->FieldName() + " admite hasta " +
                                       std::to_string(column->Size()) + " caracteres.");
      column->SetValue(value);
    }
    table.Post();
  } catch (...) {
    // Drops the partly filled or refused row, then passes the error on so that InternalPost stops
    // before touching memory.
    table.Cancel();
    throw;
  }
}

void TCapEntidadesQuery::InternalPost(platform::RecordBuffer& row, bool inserting) {
  WriteThrough(inserting);
  MemTable::InternalPost(row, inserting);
}

void TCapEntidadesQuery::InternalDelete() {
  engine::TQUENTOTable table;
  table.SetSessionName(session_.SessionName());
  table.SetDatabaseName(databaseName_);
  table.SetTableName(tableName_);
  table.Open();
  // A row already missing from the table is no error here: the memory row is still removed.
  if (table.Locate(keyField_, {FieldByName(keyField_).GetValue()})) table.Delete();
  MemTable::InternalDelete();
}

}  // namespace server
