// Filter expressions of the in-memory table: the text of a dataset's Filter, read once when the
// filter is set and evaluated on each row's values.
//
// Grammar (keywords without case; names are field names, bare or in [ ] or " "):
//   expr    := and { OR and }
//   and     := not { AND not }
//   not     := NOT not | compare
//   compare := operand [ op operand | IS [NOT] NULL | [NOT] LIKE operand
//                      | [NOT] IN ( operand { , operand } ) ]
//   op      := = | <> | != | < | > | <= | >=
//   operand := ( expr ) | 'text' (a quote inside doubled) | number | NULL | TRUE | FALSE | name
// A text compared with a field converts to the field's type ('2024-01-31' for a date). With
// "=" a text ending in "*" matches the values that begin with the rest, unless the options ask
// for no partial compare; case-insensitive options compare texts without case. LIKE takes "%"
// for any run of characters and "_" for one. A comparison with NULL is false (IS NULL tests it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/FieldDefs.h"

namespace platform {

class MemFilter {
 public:
  // Raises EDatabaseError naming the position and what is wrong on a text that does
  // not read or names an unknown field.
  MemFilter(const std::string& text, const FieldDefs& defs, FilterOptions options);
  ~MemFilter();
  MemFilter(const MemFilter&) = delete;
  MemFilter& operator=(const MemFilter&) = delete;

  // values: one per field definition, in their order.
  bool Accepts(const std::vector<Value>& values) const;

  struct Node;

 private:
  std::unique_ptr<Node> root_;
  FilterOptions options_;
};

}  // namespace platform
