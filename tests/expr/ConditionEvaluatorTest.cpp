// TConditionEvaluator against EvaluateCondition: for every condition of a table and every record
// of a set chosen for its edges (NULLs, the limits of each integer type, zero, infinities and
// NaN), the program must give what the tree evaluator gives. Records are real record buffers:
// each column is an indicator byte (0: NULL) followed by its value bytes, except the
// auto-increment column Id, which has no indicator.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/expr/ExpCheck.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpEval.h"
#include "engine/expr/ExpParser.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/Values.h"
#include "expr/AllocationCounter.h"

namespace engine::test {
namespace {

struct ByteColumn {
  std::string Name;
  std::uint8_t Type;
  std::int32_t Size;
  std::int32_t Offset;  // the indicator byte (the value for Id)
  bool Indicator;
};

// A table whose records are byte buffers, read in place or through ReadColumnValue.
class ByteTable : public TColumnResolver, public TValueReader {
 public:
  ByteTable() {
    const struct {
      const char* name;
      std::uint8_t type;
      std::int32_t size;
    } columns[] = {{"Qty", fldInteger, 4},  {"Small", fldSmallInt, 2}, {"W", fldWord, 2},
                   {"Big", fldLargeInt, 8}, {"Price", fldFloat, 8},    {"Name", fldString, 11}};
    std::int32_t offset = 5;
    Columns.push_back({"Id", fldInteger, 4, 1, false});
    for (const auto& c : columns) {
      Columns.push_back({c.name, c.type, c.size, offset, true});
      offset += c.size + 1;
    }
    RecordSize = offset;
  }

  bool ResolveColumn(TExpToken& column) override {
    for (std::size_t i = 0; i < Columns.size(); ++i) {
      if (UpperText(Columns[i].Name) != UpperText(column.ColumnName)) continue;
      column.FieldNo = static_cast<std::uint16_t>(i + 1);
      column.DataType = Columns[i].Type;
      column.DataSize = Columns[i].Size;
      column.SourceTable = this;
      return true;
    }
    return false;
  }

  void ReadColumnValue(const std::uint8_t* record, TExpToken& result) override {
    const ByteColumn& c = Columns.at(result.FieldNo - 1u);
    const std::int32_t valueOffset = c.Offset + (c.Indicator ? 1 : 0);
    result.SetDataSize(c.Size);
    std::memcpy(result.Data.get(), record + valueOffset, static_cast<std::size_t>(c.Size));
    result.IsNull = c.Indicator && record[c.Offset] == 0 ? 1 : 0;
  }

  bool FindColumnPlace(const TExpToken& column, TColumnPlace& place) override {
    if (Refuse) return false;
    const ByteColumn& c = Columns.at(column.FieldNo - 1u);
    place.IndicatorOffset = c.Indicator ? c.Offset : -1;
    place.ValueOffset = c.Offset + (c.Indicator ? 1 : 0);
    place.Size = c.Size;
    return true;
  }

  // Sets a column of Record: its bytes, or NULL (indicator 0) keeping Bytes as the value bytes.
  template <class T>
  void Put(std::vector<std::uint8_t>& record, const std::string& name, T value, bool null) {
    for (const ByteColumn& c : Columns) {
      if (c.Name != name) continue;
      if (c.Indicator) record[static_cast<std::size_t>(c.Offset)] = null ? 0 : 1;
      std::memcpy(record.data() + c.Offset + (c.Indicator ? 1 : 0), &value, sizeof value);
      return;
    }
    ADD_FAILURE() << "no column " << name;
  }

  std::vector<ByteColumn> Columns;
  std::int32_t RecordSize = 0;
  bool Refuse = false;
};

class ConditionEvaluatorTest : public testing::Test {
 protected:
  void SetUp() override { CreateExpTokenStack(); }
  void TearDown() override { FreeExpTokenStack(); }

  TTokenPtr Checked(const std::string& text) {
    TExpressionParser parser;
    parser.ErrorCode = QUENTO_INVALIDFILTER;
    parser.ContextDescription = "filter expression";
    parser.SetExpression(text);
    parser.NextToken();
    TTokenPtr tree = parser.ParseExpression(pfExtended);
    EXPECT_EQ(parser.TokenKind(), tokEnd) << text;
    TCheckContext check;
    check.ErrorCode = QUENTO_INVALIDFILTER;
    check.TableName = "T";
    check.Resolver = &table;
    CheckExpression(check, *tree, nullptr, true, true);
    return tree;
  }

  TEvalContext Context() {
    TEvalContext context;
    context.Reader = &table;
    return context;
  }

  // Records over the edges of every column; NULL columns keep value bytes (not only zeros).
  std::vector<std::vector<std::uint8_t>> Records() {
    std::vector<std::vector<std::uint8_t>> records;
    // Names by id: empty, lower and upper case, a text filling its 11 bytes with no zero.
    const char* const names[] = {"", "abc", "ABC", "abcdefghijk", "b", "abd", "a", "abc"};
    const auto add = [&](std::int32_t id, std::int32_t qty, std::int16_t small, std::uint16_t w,
                         std::int64_t big, double price, bool nulls) {
      std::vector<std::uint8_t> r(static_cast<std::size_t>(table.RecordSize), 0);
      table.Put(r, "Id", id, false);
      table.Put(r, "Qty", qty, nulls);
      table.Put(r, "Small", small, nulls);
      table.Put(r, "W", w, nulls);
      table.Put(r, "Big", big, nulls);
      table.Put(r, "Price", price, nulls);
      std::array<char, 11> name{};
      std::memcpy(name.data(), names[id - 1],
                  std::min<std::size_t>(11, std::strlen(names[id - 1])));
      table.Put(r, "Name", name, nulls);
      records.push_back(r);
    };
    using I32 = std::numeric_limits<std::int32_t>;
    using I16 = std::numeric_limits<std::int16_t>;
    using I64 = std::numeric_limits<std::int64_t>;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const bool nulls : {false, true}) {
      add(1, 0, 0, 0, 0, 0.0, nulls);
      add(2, 5, 5, 5, 5, 5.0, nulls);
      add(3, 499999, 1, 1, 499999, 499999.5, nulls);
      add(4, I32::max(), I16::max(), 65535, I64::max(), inf, nulls);
      add(5, I32::min(), I16::min(), 32768, I64::min(), -inf, nulls);
      add(6, -1, -1, 1, -1, -0.0, nulls);
      add(7, 7, -7, 7, 1ll << 40, nan, nulls);
    }
    // One column NULL at a time, the others set.
    for (const char* column : {"Qty", "Small", "W", "Big", "Price"}) {
      add(8, 3, 3, 3, 3, 3.0, false);
      std::vector<std::uint8_t>& r = records.back();
      for (const ByteColumn& c : table.Columns) {
        if (c.Name == column) r[static_cast<std::size_t>(c.Offset)] = 0;
      }
    }
    return records;
  }

  ByteTable table;
};

// Conditions the program runs: every operator on every numeric type, with NULL operands.
const char* const kCompiled[] = {
    "Qty + 1 > 500000",
    "Qty + 1 < Qty",
    "Qty * 2 = Qty + Qty",
    "Qty - Small <> W",
    "Big + 1 > Big",
    "Big * Big >= 0",
    "Big - Qty <= Small",
    "Small + W = 10",
    "Price + Qty > 10",
    "Price / Qty > 1",
    "Qty / 0 = Qty / 0",
    "Qty / 2 > 2",
    "Price * Price >= Price",
    "Price = Price",
    "Price <> Price",
    "Price > Big",
    "Big > Price",
    "-Qty > 0",
    "-Small > 0",
    "-Big < 0",
    "-Price < 0",
    "+Qty = Qty",
    "-(-Small) = Small",
    "Qty > 2 AND Small < 5",
    "Qty > 2 OR Small < 5",
    "NOT (Qty > 2)",
    "NOT (Qty > 2 AND Price > 1)",
    "NOT (Qty > 2 OR W > 1)",
    "Qty IS NULL",
    "Qty IS NOT NULL",
    "(Qty + 1) IS NULL OR Price IS NOT NULL",
    "Qty = NULL",
    "Qty <> NULL",
    "Qty = Small",
    "Qty > Small",
    "Small >= W",
    "Id > 3",
    "Id + Qty > 3",
    "Qty > 2.5",
    "W < 40000",
    "Small = 70000",
    "Big = 1099511627776",
    "Qty + 2147483647 < 0",
    "(Qty > 1) = (Small > 1)",
    "Name = 'abc'",
    "Name <> 'abc'",
    "Name > 'ab'",
    "Name < 'b'",
    "Name <= 'abcdefghijkz'",
    "Name = 'abcdefghijk'",
    "Name >= Name",
    "Name = ''",
    "Name > ''",
    "Name IS NULL",
    "Name > 'abc' AND Qty > 1",
    "Name < 'ab\xE9'",
    "Name >= 'ab\xE9'",
    "Name > 'abcdefghij'",
    "CAST(Qty AS SMALLINT) > 1",
    "CAST(Price AS INTEGER) > 1",
    "CAST(Big AS INTEGER) < 0",
    "CAST(Small AS WORD) > 100",
    "CAST(Price AS LARGEINT) >= 0",
    "CAST(Qty AS FLOAT) / 3 > 1",
    "Qty - CAST(Qty / 40 AS INTEGER) * 40 = 0",
};

TEST_F(ConditionEvaluatorTest, ProgramGivesWhatTheTreeGives) {
  const auto records = Records();
  for (const char* text : kCompiled) {
    TTokenPtr checked = Checked(text);
    TTokenPtr prepared = PrepareFilterExpression(*checked, Context());
    for (const TExpToken* tree : {checked.get(), prepared.get()}) {
      TConditionEvaluator condition(*tree, Context());
      for (std::size_t i = 0; i < records.size(); ++i) {
        TEvalContext context = Context();
        context.Record = records[i].data();
        const bool expected = EvaluateCondition(*tree, context);
        EXPECT_EQ(condition.Holds(records[i].data()), expected) << text << ", record " << i;
      }
      // (Qty > 1) = (Small > 1) compares booleans, which the program leaves to the tree.
      EXPECT_EQ(condition.IsCompiled(), std::string(text) != "(Qty > 1) = (Small > 1)") << text;
    }
  }
}

TEST_F(ConditionEvaluatorTest, OtherConditionsGoToTheTree) {
  const auto records = Records();
  for (const char* text :
       {"Name LIKE 'a%'", "UPPER(Name) = 'ABC'", "ABS(Qty) > 3", "Qty IN (1, 5, 7)",
        "Qty BETWEEN 1 AND 6", "CAST(Name AS INTEGER) > 1"}) {
    TTokenPtr tree = Checked(text);
    TConditionEvaluator condition(*tree, Context());
    for (const auto& record : records) {
      TEvalContext context = Context();
      context.Record = record.data();
      EXPECT_EQ(condition.Holds(record.data()), EvaluateCondition(*tree, context)) << text;
    }
    EXPECT_FALSE(condition.IsCompiled()) << text;
  }
  // A reader that cannot place its columns is read through ReadColumnValue.
  table.Refuse = true;
  TTokenPtr tree = Checked("Qty + 1 > 6");
  TConditionEvaluator condition(*tree, Context());
  EXPECT_FALSE(condition.Holds(records[1].data()));
  EXPECT_FALSE(condition.IsCompiled());
}

// A numeric value computed for many records (an UPDATE's SET item): the program's type, bytes and
// NULL flag are the tree evaluator's; a value of another type goes to the tree.
TEST_F(ConditionEvaluatorTest, NumberProgramGivesWhatTheTreeGives) {
  const auto records = Records();
  for (const char* text :
       {"Qty + 1", "Qty", "Id", "Small", "-Small", "W", "Big * 3", "Price", "Price / Qty",
        "Qty / 0", "Big - Qty + Small", "7", "CAST(Price AS INTEGER)",
        "CAST(Qty / 40 AS INTEGER) * 40", "CAST(Big AS SMALLINT)", "CAST(Small AS FLOAT) + 0.5",
        "CAST(Price AS LARGEINT)", "CAST(Price AS WORD)", "CAST(W AS SMALLINT)",
        "CAST(Big AS WORD)", "CAST(Qty AS FLOAT)", "CAST(Big AS LARGEINT)",
        "CAST(Price * 1e9 AS INTEGER)"}) {
    TTokenPtr tree = Checked(text);
    TConditionEvaluator number(*tree, Context());
    for (std::size_t i = 0; i < records.size(); ++i) {
      TEvalContext context = Context();
      context.Record = records[i].data();
      TTokenPtr expected = EvaluateExpression(*tree, context);
      std::uint8_t type = 0;
      std::uint8_t bytes[8] = {};
      bool isNull = false;
      ASSERT_TRUE(number.ComputeNumber(records[i].data(), type, bytes, isNull)) << text;
      EXPECT_EQ(type, expected->DataType) << text << ", record " << i;
      EXPECT_EQ(isNull, expected->IsNull != 0) << text << ", record " << i;
      if (isNull) continue;
      const auto size = static_cast<std::size_t>(FixedValueSize(type));
      EXPECT_EQ(std::memcmp(bytes, expected->Data.get(), size), 0) << text << ", record " << i;
    }
  }
  for (const char* text : {"Qty > 1", "Name", "ABS(Qty)", "CAST(Qty AS DECIMAL(10, 2))"}) {
    TTokenPtr tree = Checked(text);
    TConditionEvaluator number(*tree, Context());
    std::uint8_t type = 0;
    std::uint8_t bytes[8] = {};
    bool isNull = false;
    EXPECT_FALSE(number.ComputeNumber(records[1].data(), type, bytes, isNull)) << text;
  }
}

// A few values stated outright, so that the two evaluators cannot agree on a wrong answer.
TEST_F(ConditionEvaluatorTest, KnownAnswers) {
  const auto records = Records();
  struct Case {
    const char* text;
    std::size_t record;
    bool holds;
  } cases[] = {
      {"Qty + 1 > 5", 1, true},
      {"Qty + 1 > 6", 1, false},
      {"Qty + 1 < Qty", 3, true},      // INTEGER wraps
      {"-Small < 0", 4, true},         // -(-32768) stays -32768 as a SMALLINT
      {"Qty / 0 = Qty / 0", 1, true},  // NULL = NULL
      {"Qty / 0 > 0", 1, false},
      {"Qty = NULL", 8, true},
      {"Qty > 2 OR Small < 5", 8, false},  // both NULL
      {"Small = 70000", 3, false},
      {"Price = Price", 6, true},  // NaN orders as equal
      {"Id > 3", 10, true},
      {"Qty IS NULL", 9, true},
      {"Name = 'abcdefghijk'", 3, true},
      {"Name > 'ab'", 2, false},  // "ABC" sorts before "ab"
      {"Name < 'b'", 0, true},
      {"Name < 'b'", 7, true},                       // a NULL is ordered as the empty text
      {"Name = ''", 7, true},                        // '' is NULL
      {"CAST(Price AS INTEGER) = 499999", 2, true},  // toward zero
      {"CAST(Price AS INTEGER) IS NULL", 3, true},   // infinity does not convert
      {"Qty - CAST(Qty / 40 AS INTEGER) * 40 = 5", 1, true},
  };
  for (const Case& c : cases) {
    TTokenPtr tree = Checked(c.text);
    TConditionEvaluator condition(*tree, Context());
    EXPECT_EQ(condition.Holds(records.at(c.record).data()), c.holds) << c.text;
    EXPECT_TRUE(condition.IsCompiled()) << c.text;
  }
}

// Once warmed up, testing records allocates nothing: a program holds no nodes at all, and the
// tree evaluator takes its nodes from the pool and gives them back.
TEST_F(ConditionEvaluatorTest, TestingRecordsAllocatesNothing) {
  const auto records = Records();
  for (const char* text : {"Qty + 1 > 500000 AND Name > 'ab'", "Qty IN (1, 5, 7)",
                           "Qty BETWEEN 1 AND 6 OR ABS(Price) > 3"}) {
    TTokenPtr tree = Checked(text);
    TConditionEvaluator condition(*tree, Context());
    for (const auto& record : records) condition.Holds(record.data());
    const long long before = AllocationCount();
    for (int round = 0; round < 100; ++round) {
      for (const auto& record : records) condition.Holds(record.data());
    }
    EXPECT_EQ(AllocationCount() - before, 0) << text;
  }
}

}  // namespace
}  // namespace engine::test
