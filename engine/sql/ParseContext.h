// The clause context of the SQL parser: while a clause's expression is parsed, the expression
// parser's messages end with " in " and the clause's name ("WHERE clause"); afterwards the
// context it had before (the statement's "SQL statement", or the clause of an enclosing query
// around a sub-select) is back.
#pragma once

#include <string>
#include <utility>

#include "engine/expr/ExpParser.h"

namespace engine {

class TParseContext {
 public:
  TParseContext(TExpressionParser& parser, std::string context)
      : FParser(parser), FSaved(std::exchange(parser.ContextDescription, std::move(context))) {}
  ~TParseContext() { FParser.ContextDescription = std::move(FSaved); }
  TParseContext(const TParseContext&) = delete;
  TParseContext& operator=(const TParseContext&) = delete;

 private:
  TExpressionParser& FParser;
  std::string FSaved;
};

}  // namespace engine
