// Tests arbitrary filter texts on arbitrary records two ways: as the condition program that a
// filter scan runs and with the tree evaluator, which must agree.
//
// Input: byte 0 the preparation flags, the next 48 bytes a record, the rest the filter text. The
// record is a real record buffer: Id INTEGER at 1 (no NULL indicator), then Qty INTEGER, Small
// SMALLINT, W WORD, Big LARGEINT, Price FLOAT and Name CHAR(10), each an indicator byte (0:
// NULL) and its bytes. Checked: no crash, no leak, the program (when the condition is one) gives
// what EvaluateCondition gives, and the node pool is intact afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/expr/ExpCheck.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpEval.h"
#include "engine/expr/ExpParser.h"
#include "engine/expr/ExpPrepare.h"

namespace {

using namespace engine;

constexpr std::size_t kRecordSize = 48;

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Column {
  const char* Name;
  std::uint8_t Type;
  std::int32_t Size;
  std::int32_t Offset;  // the indicator byte (the value for Id)
};
constexpr Column kColumns[] = {{"Id", fldInteger, 4, 1},      {"Qty", fldInteger, 4, 5},
                               {"Small", fldSmallInt, 2, 10}, {"W", fldWord, 2, 13},
                               {"Big", fldLargeInt, 8, 16},   {"Price", fldFloat, 8, 25},
                               {"Name", fldString, 11, 34}};
static_assert(34 + 1 + 11 <= kRecordSize);

class RecordTable : public TColumnResolver, public TValueReader {
 public:
  bool ResolveColumn(TExpToken& column) override {
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
      if (UpperText(kColumns[i].Name) != UpperText(column.ColumnName)) continue;
      column.FieldNo = static_cast<std::uint16_t>(i + 1);
      column.DataType = kColumns[i].Type;
      column.DataSize = kColumns[i].Size;
      return true;
    }
    return false;
  }
  void ReadColumnValue(const std::uint8_t* record, TExpToken& result) override {
    const Column& c = kColumns[result.FieldNo - 1u];
    const bool indicator = result.FieldNo != 1;
    result.SetDataSize(c.Size);
    std::memcpy(result.Data.get(), record + c.Offset + (indicator ? 1 : 0),
                static_cast<std::size_t>(c.Size));
    result.IsNull = indicator && record[c.Offset] == 0 ? 1 : 0;
  }
  bool FindColumnPlace(const TExpToken& column, TColumnPlace& place) override {
    const Column& c = kColumns[column.FieldNo - 1u];
    const bool indicator = column.FieldNo != 1;
    place.IndicatorOffset = indicator ? c.Offset : -1;
    place.ValueOffset = c.Offset + (indicator ? 1 : 0);
    place.Size = c.Size;
    return true;
  }
};

void Compare(const TExpToken& tree, const std::uint8_t* record, RecordTable& table) {
  TEvalContext context;
  context.Reader = &table;
  context.Record = record;
  bool expected = false;
  try {
    expected = EvaluateCondition(tree, context);
  } catch (const EQUENTOEngineError&) {
    return;
  }
  TConditionEvaluator condition(tree, context);
  Check(condition.Holds(record) == expected);
}

void Exercise(std::uint8_t flags, const std::uint8_t* record, std::string_view text) {
  TExpressionParser parser;
  parser.ErrorCode = QUENTO_INVALIDFILTER;
  parser.SetExpression(text);
  parser.NextToken();
  TTokenPtr tree = parser.ParseExpression(pfExtended);
  if (!parser.TokenKindIs(tokEnd)) return;
  RecordTable table;
  TCheckContext check;
  check.ErrorCode = QUENTO_INVALIDFILTER;
  check.Resolver = &table;
  CheckExpression(check, *tree, nullptr, true, true);
  if (tree->DataType != fldBoolean) return;
  Compare(*tree, record, table);
  TEvalContext context;
  context.Reader = &table;
  TTokenPtr prepared = PrepareFilterExpression(
      *tree, context, {.NoPartialMatch = (flags & 1) != 0, .CaseInsensitive = (flags & 2) != 0});
  Compare(*prepared, record, table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + kRecordSize) return 0;
  CreateExpTokenStack();
  {
    std::vector<TTokenPtr> fill;
    for (std::size_t i = ExpTokenStack()->IdleCount(); i < TExpTokenStack::kMaxIdle; ++i) {
      fill.push_back(NewToken());
    }
  }
  const std::uint8_t* record = data + 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1 + kRecordSize),
                              size - 1 - kRecordSize);
  try {
    Exercise(data[0], record, text);
  } catch (const EQUENTOEngineError&) {
  }
  Check(ExpTokenStack()->IdleCount() == TExpTokenStack::kMaxIdle);
  return 0;
}
