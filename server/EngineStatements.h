// Runs one SQL text with named parameters on an engine database, through the query component,
// and hands its result on as field definitions and rows of wire values.
//
// The text is the engine's dialect with ":name" parameters; each parameter carries its type, so
// a NULL is bound with the type of the field it stands for. Statements that return rows give
// their fields once and then every row; the others give the rows they affected.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/net/WireValue.h"
#include "server/ResolverStatements.h"

namespace engine {
class TQUENTODatabase;
}

namespace server {

// Receives a result: its fields once, then its rows.
struct ResultReceiver {
  std::function<void(const std::vector<platform::WireFieldDef>&)> Fields;
  std::function<void(const platform::WireRow&)> Row;
};

// Runs `sql` on `database` (connected; the caller holds its pool). Rows go to `receiver` when the
// statement returns some and a receiver is given. Returns the rows the statement affected (0
// for one that returns rows). Raises the engine's or the query component's errors.
std::int64_t RunStatement(engine::TQUENTODatabase& database, const std::string& sql,
                          const std::vector<StatementParam>& params,
                          const ResultReceiver* receiver);

// The rows of a SELECT, whole (for the server's own small reads).
struct WholeResult {
  std::vector<platform::WireFieldDef> Fields;
  std::vector<platform::WireRow> Rows;
};
WholeResult ReadAll(engine::TQUENTODatabase& database, const std::string& sql,
                    const std::vector<StatementParam>& params);

}  // namespace server
