// The statement model's lookups: statement names, the source tables by correlation name and
// column, the table options a definition takes from the statement.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/PathUtils.h"
#include "engine/base/Scopes.h"
#include "engine/expr/ExpCheck.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpParser.h"
#include "engine/expr/Values.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryAccess.h"
#include "engine/sql/QueryModel.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/IndexKey.h"

namespace engine {

std::string TQueryModel::GetStatementName(std::uint8_t kind) {
  // Entries stand in the order of the sk constants, starting at skSelect: kind 8 (skCreateIndex)
  // reads kNames[7], "CREATE INDEX". A new kind needs its name at the matching place.
  static constexpr const char* kNames[] = {
      "SELECT",      "INSERT",     "UPDATE",       "DELETE",     "CREATE TABLE",
      "ALTER TABLE", "DROP TABLE", "CREATE INDEX", "DROP INDEX", "START TRANSACTION",
      "ROLLBACK",    "COMMIT"};
  // Keeps skNone, which would index -1, and kinds past skCommit out of the array.
  if (kind < skSelect || kind > skCommit) return "UNKNOWN";
  return kNames[kind - skSelect];
}

TSourceTable* TQueryModel::FirstSourceTable() const {
  // The list keeps ownership; the pointer is good only while its entry stays in SourceTables.
  return SourceTables.empty() ? nullptr : SourceTables.front().get();
}

std::int32_t TQueryModel::GetProgressInterval() const {
  return Statement.GetProgressInterval();
}

TSourceTable* TQueryModel::FindSourceColumn(std::string_view tableName, std::string_view columnName,
                                            std::uint16_t& fieldNo) const {
  // A whole-table request returns before any field lookup, so it needs no open cursor and leaves
  // fieldNo as the caller set it.
  const bool wholeTable = columnName.empty() || columnName == "*";
  if (!tableName.empty()) {
    for (const auto& table : SourceTables) {
      // The first table with this name settles the search: if it lacks the column, the result is
      // null and no later table is tried.
      if (!SameTextIgnoringCase(table->CorrelationName, tableName)) continue;
      if (wholeTable) return table.get();
      if (table->Cursor == nullptr) return nullptr;
      // Field number 0 means the table has no such column; fieldNo is written only on a hit.
      const std::uint16_t number = table->GetFieldNumber(columnName);
      if (number == 0) return nullptr;
      fieldNo = number;
      return table.get();
    }
    return nullptr;
  }
  if (wholeTable) return FirstSourceTable();
  for (const auto& table : SourceTables) {
    // Without a table name, a table that has no cursor is passed over instead of ending the search
    // as it does above.
    if (table->Cursor == nullptr) continue;
    const std::uint16_t number = table->GetFieldNumber(columnName);
    if (number != 0) {
      fieldNo = number;
      return table.get();
    }
  }
  return nullptr;
}

TSourceTable* TQueryModel::FindSourceTable(std::string_view tableName) const {
  if (tableName.empty()) return FirstSourceTable();
  for (const auto& table : SourceTables) {
    // Only the name is compared, so this also finds tables whose cursor is not open yet.
    if (SameTextIgnoringCase(table->CorrelationName, tableName)) return table.get();
  }
  return nullptr;
}

// Copies every option whether or not the statement gave it, without looking at the Given flags:
// with no BLOB block size given, the default 512 replaces what Definition held. A caller that
// wants to keep a value must restore it after this call.
void TQueryModel::ApplyTableOptions(TTableDefinition& Definition) const {
  Definition.LanguageId = LanguageId;
  Definition.SortId = SortId;
  Definition.UserMajorVersion = UserMajorVersion;
  Definition.UserMinorVersion = UserMinorVersion;
  Definition.Encrypted = Encrypted;
  Definition.Password = Password;
  Definition.Description = Description;
  Definition.BlobBlockSize = BlobBlockSize;
}

}  // namespace engine
