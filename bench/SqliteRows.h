// A row of table t bound to the five parameters of SQLite's INSERT, in the table's column order.
#pragma once

#include <sqlite3.h>

namespace bench {

template <class Row>
void BindTableRow(sqlite3_stmt* insert, const Row& row) {
  sqlite3_bind_int64(insert, 1, row.id);
  sqlite3_bind_int64(insert, 2, row.k);
  sqlite3_bind_text(insert, 3, row.name, -1, SQLITE_STATIC);
  sqlite3_bind_double(insert, 4, row.amount);
  sqlite3_bind_text(insert, 5, row.d, -1, SQLITE_STATIC);
}

}  // namespace bench
