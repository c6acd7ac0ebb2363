// Feeds arbitrary texts to the expression grammar, then checks, prepares, evaluates and
// serialises what it accepts.
//
// Input: byte 0 the parse flags, the rest the text. Checked: no crash, no leak, refusals raise
// only the engine's error, and the node pool is intact afterwards: every node a refused or
// accepted text took is back (the pool is filled first, so a lost node shows as a missing idle
// one). An accepted tree written in the full layout reads back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/ValueText.h"
#include "engine/expr/ExpCheck.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpEval.h"
#include "engine/expr/ExpParser.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpStream.h"

namespace {

using namespace engine;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Binds every name to a column whose type follows its first letter; every value is NULL.
class AnyTable : public TColumnResolver, public TValueReader {
 public:
  bool ResolveColumn(TExpToken& column) override {
    if (column.ColumnName.empty()) return false;
    static constexpr std::uint8_t kTypes[] = {fldString,    fldDate,  fldBoolean, fldSmallInt,
                                              fldInteger,   fldFloat, fldBCD,     fldTime,
                                              fldTimeStamp, fldWord,  fldLargeInt};
    const auto first = static_cast<unsigned char>(column.ColumnName[0]);
    column.DataType = kTypes[first % std::size(kTypes)];
    column.DataSize = column.DataType == fldString ? 21 : column.DataType == fldBCD ? 34 : 8;
    column.Scale = column.DataType == fldBCD ? 2 : 0;
    column.FieldNo = 1;
    return first % 13 != 0;
  }
  void ReadColumnValue(const std::uint8_t*, TExpToken& result) override {
    result.SetDataSize(std::max(result.DataSize, 0));
    std::fill(result.Data.get(), result.Data.get() + result.BufferSize, 0);
    result.IsNull = 1;
  }
};

void Exercise(TExpressionParser& parser, std::uint32_t flags) {
  parser.NextToken();
  TTokenPtr tree = parser.ParseExpression(flags);
  std::vector<std::uint8_t> buffer;
  const std::int32_t size = WriteExpression(tree.get(), buffer);
  TTokenPtr back;
  Check(ReadExpression(buffer.data(), buffer.size(), back) == size);
  std::vector<std::uint8_t> again;
  WriteExpression(back.get(), again);
  Check(again == buffer);
  try {
    std::vector<std::uint8_t> folded;
    WriteFoldedExpression(tree.get(), folded);
  } catch (const EQUENTOEngineError&) {
  }
  AnyTable table;
  TCheckContext context;
  context.Resolver = &table;
  CheckExpression(context, *tree, nullptr, true, true);
  TEvalContext eval;
  eval.Reader = &table;
  static_cast<void>(EvaluateExpression(*tree, eval));
  TTokenPtr prepared = PrepareFilterExpression(
      *tree, eval, {.NoPartialMatch = (flags & 1) != 0, .CaseInsensitive = (flags & 2) != 0});
  static_cast<void>(EvaluateCondition(*prepared, eval));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  CreateExpTokenStack();
  {
    std::vector<TTokenPtr> fill;
    for (std::size_t i = ExpTokenStack()->IdleCount(); i < TExpTokenStack::kMaxIdle; ++i) {
      fill.push_back(NewToken());
    }
  }
  const std::uint32_t flags = data[0] & (pfAggregates | pfAllColumns | pfExtended | pfParameters);
  TExpressionParser parser;
  parser.SetExpression(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  try {
    Exercise(parser, flags);
  } catch (const EQUENTOEngineError&) {
  }
  Check(ExpTokenStack()->IdleCount() == TExpTokenStack::kMaxIdle);
  return 0;
}
