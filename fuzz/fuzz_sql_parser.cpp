// Feeds arbitrary texts to the SQL parser as scripts: every statement of the text is prepared in
// turn, and what it accepts is walked the way the executor will (column definitions applied,
// index field names built).
//
// Checked: no crash, no leak, refusals raise only the engine's error 11949, a refused statement
// is left unprepared, and the node pool is intact afterwards: every node a statement took is
// back once it is freed (the pool is filled first, so a lost node shows as a missing idle one).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataSession.h"

namespace {

using namespace engine;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Walk(TQueryStatement& statement) {
  Check(statement.MainQuery == statement.Queries.front().get());
  Check(statement.ParamCount == static_cast<std::int32_t>(statement.Params.size()));
  for (const auto& query : statement.Queries) {
    std::uint16_t number = 0;
    for (const auto& field : query->CreateFields) field->SetFromDefinition(++number);
    for (const auto& index : query->CreateIndexes) index->BuildFieldNames();
    if (query->TextIndex != nullptr) query->TextIndex->BuildFieldNames();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TDataSession session(false);
  static TDataDirectory* directory = session.OpenDirectory("Fuzz", "/fuzz/db/");
  CreateExpTokenStack();
  {
    std::vector<TTokenPtr> fill;
    for (std::size_t i = ExpTokenStack()->IdleCount(); i < TExpTokenStack::kMaxIdle; ++i) {
      fill.push_back(NewToken());
    }
  }
  {
    TQueryStatement statement(*directory);
    try {
      statement.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
      Walk(statement);
      while (statement.HasMoreStatements()) {
        statement.ParseNextStatement();
        Walk(statement);
      }
    } catch (const EQUENTOEngineError& error) {
      Check(error.ErrorCode == QUENTO_SQLPARSE);
      Check(statement.Queries.size() == 1 && statement.Params.empty());
      Check(!statement.HasMoreStatements());
    }
  }
  Check(ExpTokenStack()->IdleCount() == TExpTokenStack::kMaxIdle);
  return 0;
}
