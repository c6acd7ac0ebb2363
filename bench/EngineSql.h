// Statements on a database of the engine opened by name, as the benchmarks' own side runs them.
#pragma once

#include <memory>
#include <string>

#include "engine/components/QUENTOQuery.h"

namespace bench {

// A query on the database named Database, not yet opened.
inline std::unique_ptr<engine::TQUENTOQuery> QueryOn(const std::string& database,
                                                     const std::string& sql) {
  auto q = std::make_unique<engine::TQUENTOQuery>();
  q->SetDatabaseName(database);
  q->SetSQL(sql);
  return q;
}

// Runs a statement on the database named Database; the rows it changed.
inline int ExecOn(const std::string& database, const std::string& sql) {
  auto q = QueryOn(database, sql);
  q->ExecSQL();
  const int rows = q->RowsAffected();
  q->Close();
  return rows;
}

}  // namespace bench
