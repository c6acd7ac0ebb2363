// The list query of the installations catalogue: the rows of an SQL statement over the local
// store, held in memory and written through to the store's table row by row.
//
// Opening runs the statement through the engine (a canned result, read whole) and keeps its rows
// in the memory table underneath; the fields are the result's columns. A post writes the row to
// the table first (located by the key field's value before the edit; appended for a new row)
// and only then into memory, so a refused write (a duplicate key, a text longer than its column)
// leaves both as they were and the row still being edited. A delete removes the table's row
// first in the same way. Only the columns the table has are written.
//
// Texts are held at up to 250 characters in memory, whatever their column, so that a text too
// long for its column reaches the post and is refused there instead of being cut on the way.
#pragma once

#include <string>

#include "platform/memtable/MemTable.h"

namespace engine {
class TQUENTOSession;
}

namespace server {

class TCapEntidadesQuery : public platform::MemTable {
 public:
  // The session and the database (by name: declared in the session, or a folder) are borrowed
  // and must outlive the query; tableName and keyField name the table written and its key.
  TCapEntidadesQuery(engine::TQUENTOSession& session, std::string databaseName,
                     std::string tableName, std::string keyField);

  // The statement (UTF-8) run by the next Open.
  const std::string& SQL() const { return sql_; }
  void SetSQL(std::string text) { sql_ = std::move(text); }

 protected:
  void InternalOpen() override;
  void InternalPost(platform::RecordBuffer& row, bool inserting) override;
  void InternalDelete() override;

 private:
  // Writes the row being posted into the table (inserting: a new row).
  void WriteThrough(bool inserting);

  engine::TQUENTOSession& session_;
  std::string databaseName_;
  std::string tableName_;
  std::string keyField_;
  std::string sql_;
};

}  // namespace server
