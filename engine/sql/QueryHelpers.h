// Small helpers the stages of a query (parse, bind, plan, execute) share.
#pragma once

#include <string>

namespace engine {

class TExpToken;
class TSourceTable;

// Raises QUENTO_SQLPARSE with Message.
[[noreturn]] void SqlError(const std::string& message);

// Whether Node is a binary comparison (=, <>, <, >, <=, >=).
bool IsComparison(const TExpToken* node);

// The source table a bound column node reads.
TSourceTable* ColumnTable(const TExpToken* node);

}  // namespace engine
