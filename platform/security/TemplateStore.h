// Where the server finds the security template: row ID 1 of the table perfiles, column Data, in
// the security database. The engine's components implement this; the logon knows only this
// interface.
#pragma once

#include <string>

namespace platform {

struct StoredTemplate {
  bool RowFound = false;  // the table has a row with ID 1
  std::string Data;       // that row's Data; empty when the row has none
};

class TemplateStore {
 public:
  virtual ~TemplateStore() = default;

  // Reads row ID 1 as it is now. Throws (any std::exception, its text kept for the log) when the
  // table cannot be reached. Called from the server's worker threads, several at a time.
  virtual StoredTemplate Read() = 0;
};

}  // namespace platform
