// A small table for the expression tests: named, typed columns that a resolver binds and a
// record whose values a reader hands to evaluation, and helpers that parse, check and evaluate a
// text against it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/CaseMap.h"
#include "engine/base/DateUtils.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/NumberUtils.h"
#include "engine/expr/ExpCheck.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpEval.h"
#include "engine/expr/ExpParser.h"
#include "engine/expr/ExpTree.h"

namespace engine::test {

struct TestColumn {
  std::string Name;
  std::uint8_t Type;
  std::uint8_t SubType;
  std::int32_t Size;
  std::uint8_t Scale;
};

// One record: a value (its bytes) or NULL per column.
struct TestRecord {
  std::vector<std::optional<std::vector<std::uint8_t>>> Values;
};

template <class T>
std::vector<std::uint8_t> Bytes(T value) {
  std::vector<std::uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}
inline std::vector<std::uint8_t> TextBytes(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}
inline std::vector<std::uint8_t> BcdBytes(std::int64_t currency, int places) {
  TBcd bcd;
  EXPECT_TRUE(CurrencyToBCD(currency, places, bcd));
  return Bytes(bcd);
}
inline std::int32_t Day(int y, int m, int d) {
  return *EncodeDate(y, m, d);
}

class TestTable : public TColumnResolver, public TValueReader {
 public:
  TestTable() {
    Columns = {{"Name", fldString, 0, 21, 0},   {"City", fldString, 0, 21, 0},
               {"Qty", fldInteger, 0, 4, 0},    {"Small", fldSmallInt, 0, 2, 0},
               {"W", fldWord, 0, 2, 0},         {"Big", fldLargeInt, 0, 8, 0},
               {"Price", fldFloat, 0, 8, 0},    {"Money", fldFloat, fldstMoney, 8, 0},
               {"Amount", fldBCD, 0, 34, 2},    {"Day", fldDate, 0, 4, 0},
               {"At", fldTime, 0, 4, 0},        {"Stamp", fldTimeStamp, 0, 8, 0},
               {"Active", fldBoolean, 0, 2, 0}, {"Memo", fldBlob, fldstMemo, 8, 0},
               {"Raw", fldBytes, 0, 4, 0},      {"Id", fldInteger, fldstAutoInc, 4, 0}};
    Record.Values.resize(Columns.size());
  }

  bool ResolveColumn(TExpToken& column) override {
    for (std::size_t i = 0; i < Columns.size(); ++i) {
      if (UpperText(Columns[i].Name) != UpperText(column.ColumnName)) continue;
      const TestColumn& c = Columns[i];
      column.FieldNo = static_cast<std::uint16_t>(i + 1);
      column.TableName.clear();
      column.DataType = c.Type;
      column.SubType = c.SubType;
      column.DataSize = c.Size;
      column.SetBufferSize(c.Size);
      column.Scale = c.Scale;
      column.SourceTable = this;
      return true;
    }
    return false;
  }

  void ReadColumnValue(const std::uint8_t* record, TExpToken& result) override {
    const auto& r = *reinterpret_cast<const TestRecord*>(record);
    const auto& value = r.Values.at(result.FieldNo - 1u);
    const std::int32_t size = value ? static_cast<std::int32_t>(value->size()) : result.DataSize;
    result.SetDataSize(size);
    std::memset(result.Data.get(), 0, static_cast<std::size_t>(result.BufferSize));
    if (value) std::memcpy(result.Data.get(), value->data(), value->size());
    result.IsNull = value ? 0 : 1;
    ++Reads;
  }

  bool TextSearch(const TExpToken& column, std::string_view words) override {
    const char* text = reinterpret_cast<const char*>(column.Data.get());
    return std::string_view(text).find(words) != std::string_view::npos;
  }

  void Set(const std::string& name, std::optional<std::vector<std::uint8_t>> value) {
    for (std::size_t i = 0; i < Columns.size(); ++i) {
      if (Columns[i].Name == name) {
        Record.Values[i] = std::move(value);
        return;
      }
    }
    ADD_FAILURE() << "no column " << name;
  }

  std::vector<TestColumn> Columns;
  TestRecord Record;
  int Reads = 0;
};

// The pool exists for every test of the fixture, so that idle counts can be compared.
class ExpTest : public testing::Test {
 protected:
  void SetUp() override { CreateExpTokenStack(); }
  void TearDown() override { FreeExpTokenStack(); }

  std::size_t Idle() const { return ExpTokenStack()->IdleCount(); }

  // Parses Text with Flags as the whole expression (what is left after it is an error).
  TTokenPtr Parse(const std::string& text, std::uint32_t flags = pfExtended) {
    parser.SetExpression(text);
    parser.NextToken();
    TTokenPtr tree = parser.ParseExpression(flags);
    if (parser.TokenKind() != tokEnd) {
      parser.RaiseError("Unexpected text after the expression in " + parser.ContextDescription);
    }
    return tree;
  }

  // Parses and checks Text as a filter on the table.
  TTokenPtr Checked(const std::string& text, bool condition = true,
                    std::uint32_t flags = pfExtended) {
    TTokenPtr tree = Parse(text, flags);
    CheckExpression(Context(), *tree, nullptr, condition, true);
    return tree;
  }

  TCheckContext Context() {
    TCheckContext context;
    context.ErrorCode = QUENTO_INVALIDFILTER;
    context.TableName = "Orders";
    context.Resolver = &table;
    return context;
  }

  TEvalContext EvalContext() {
    TEvalContext context;
    context.Record = reinterpret_cast<const std::uint8_t*>(&table.Record);
    context.Reader = &table;
    return context;
  }

  // The value of Text (checked without the condition rule) for the table's record.
  TTokenPtr Eval(const std::string& text) {
    TTokenPtr tree = Checked(text, false);
    return EvaluateExpression(*tree, EvalContext());
  }

  // The extra text of the engine error that Action raises.
  template <class F>
  static std::string ErrorOf(F action) {
    try {
      action();
    } catch (const EQUENTOEngineError& e) {
      return e.ExtraText;
    }
    return "(no error)";
  }

  TExpressionParser parser;
  TestTable table;
};

template <class T>
T ValueOf(const TExpToken& node) {
  T value{};
  std::memcpy(&value, node.Data.get(), sizeof value);
  return value;
}
inline std::string TextOf(const TExpToken& node) {
  return std::string(reinterpret_cast<const char*>(node.Data.get()));
}

}  // namespace engine::test
