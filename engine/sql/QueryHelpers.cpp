/*
 * Raises SQL errors and answers two questions about expression nodes, leaving the nodes unchanged.
 */
#include "engine/sql/QueryHelpers.h"

#include "engine/base/EngineError.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpToken.h"

namespace engine {

void SqlError(const std::string& message) {
  RaiseEngineError(QUENTO_SQLPARSE, {}, {}, {}, {}, {}, {}, message);
}

bool IsComparison(const TExpToken* node) {
  // The range test relies on the comparison codes being contiguous, from opEqual to opLessEqual.
  return node != nullptr && node->Kind == tkBinary && node->Operator >= opEqual &&
         node->Operator <= opLessEqual;
}

TSourceTable* ColumnTable(const TExpToken* node) {
  // Node is dereferenced unchecked, so it must not be null.
  return static_cast<TSourceTable*>(node->SourceTable);
}

}  // namespace engine
