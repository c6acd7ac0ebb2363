/*
 * Checks how expression trees are written to bytes and read back. WriteExpression produces a full
 * layout that ReadExpression can restore, while WriteFoldedExpression first folds function
 * arguments into the left and right links and refuses trees that do not fit. The tests compare
 * trees with ExpressionsEqual, look at selected offsets in the buffer, and damage good buffers to
 * see that the reader rejects them.
 */
#include "engine/expr/ExpStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ExpTestSupport.h"

namespace engine::test {
namespace {

// Copied byte by byte because an offset in the buffer need not be aligned for a 32-bit integer.
// The caller must make sure that four bytes remain after the offset.
std::int32_t Int32At(const std::vector<std::uint8_t>& buffer, std::size_t offset) {
  std::int32_t value;
  std::memcpy(&value, buffer.data() + offset, 4);
  return value;
}

TEST_F(ExpTest, StringConstantRecordSizes) {
  TTokenPtr constant = Parse("'ab'", 0);
  ASSERT_EQ(constant->DataSize, 3);
  std::vector<std::uint8_t> full;
  std::vector<std::uint8_t> folded;
  EXPECT_EQ(WriteExpression(constant.get(), full), 111);
  EXPECT_EQ(full.size(), 111u);
  EXPECT_EQ(WriteFoldedExpression(constant.get(), folded), 103);
  EXPECT_EQ(folded.size(), 103u);
  // Text item: length 2, "ab"; the last four items (offsets, count) are 4-byte zeros.
  EXPECT_EQ(Int32At(full, 0), 2);
  EXPECT_EQ(std::string(full.begin() + 4, full.begin() + 6), "ab");
  // Counted from the end, each item is a 4-byte length followed by a 4-byte value. For item 0 the
  // length is at 103 and the value at 107.
  for (std::size_t item = 0; item < 4; ++item) {
    EXPECT_EQ(Int32At(full, 111 - 8 * (item + 1)), 4);
    EXPECT_EQ(Int32At(full, 111 - 8 * item - 4), 0);
  }
  TTokenPtr back;
  EXPECT_EQ(ReadExpression(full.data(), full.size(), back), 111);
  EXPECT_TRUE(ExpressionsEqual(constant.get(), back.get()));
  EXPECT_EQ(TextOf(*back), "ab");
  // Reading no bytes yields size 0 and also clears the node left from the previous read.
  EXPECT_EQ(ReadExpression(nullptr, 0, back), 0);
  EXPECT_EQ(back, nullptr);
}

TEST_F(ExpTest, TreesRoundTripThroughTheFullLayout) {
  for (const char* text :
       {"A = 1 OR B <> 'x' AND NOT C", "SUBSTRING(Name FROM 2 FOR 3) || UPPER(City)",
        "X IN (1, 2, 3) AND Y BETWEEN 1.5 AND 2", "COALESCE(a, b, IFNULL(c, 1, 2))",
        "CAST(x AS DECIMAL(10, 2)) > -5", "x LIKE 'a%' OR TEXTSEARCH('w' IN m)",
        "IF(a THEN ROUND(b TO 2) ELSE ABS(c))"}) {
    TTokenPtr tree = Parse(text, pfExtended);
    std::vector<std::uint8_t> buffer;
    const std::int32_t size = WriteExpression(tree.get(), buffer);
    TTokenPtr back;
    // The size consumed must equal the size written, so no bytes are left over or missed.
    EXPECT_EQ(ReadExpression(buffer.data(), buffer.size(), back), size) << text;
    EXPECT_TRUE(ExpressionsEqual(tree.get(), back.get())) << text;
    // Table names are not carried.
    std::vector<std::uint8_t> again;
    // Writing the restored tree again and comparing bytes also catches stored fields that
    // ExpressionsEqual does not look at.
    WriteExpression(back.get(), again);
    EXPECT_EQ(again, buffer) << text;
  }
}

TEST_F(ExpTest, TableNamesAndParameterFlagsAreNotCarried) {
  TTokenPtr tree = Parse("t.x = ?", pfParameters);
  std::vector<std::uint8_t> buffer;
  WriteExpression(tree.get(), buffer);
  TTokenPtr back;
  ReadExpression(buffer.data(), buffer.size(), back);
  EXPECT_EQ(back->Left->ColumnName, "x");
  EXPECT_EQ(back->Left->TableName, "");
  EXPECT_EQ(back->Right->IsParameter, 0);
}

TEST_F(ExpTest, ArgumentsFollowTheOperandsInTheFullLayout) {
  TTokenPtr tree = Parse("COALESCE(1, 2, 3)", 0);
  std::vector<std::uint8_t> buffer;
  WriteExpression(tree.get(), buffer);
  const std::int32_t record = tree->RecordSize();
  // COALESCE has no left or right operand, so its arguments begin directly after its own record.
  EXPECT_EQ(tree->ArgumentsOffset, record);
  // The last item takes 8 bytes, so the value of the one before it starts 12 bytes from the end.
  EXPECT_EQ(Int32At(buffer, static_cast<std::size_t>(record) - 12), 3);  // argument count
  EXPECT_EQ(tree->Arguments[1]->RecordSize(), 111);
  TTokenPtr back;
  ReadExpression(buffer.data(), buffer.size(), back);
  ASSERT_EQ(back->Arguments.size(), 3u);
  // The reader has to set the parent links itself.
  EXPECT_EQ(back->Arguments[2]->Parent, back.get());
}

TEST_F(ExpTest, FoldingMovesArgumentsIntoLinks) {
  TTokenPtr in = Parse("X IN (1, 2, 3)", pfExtended);
  // The tested value goes to the left and the list becomes a chain of right links: 1, then 2, then
  // 3.
  FoldFunctionArguments(*in);
  EXPECT_TRUE(in->Arguments.empty());
  EXPECT_EQ(in->Left->Text, "X");
  EXPECT_EQ(in->Right->Text, "1");
  EXPECT_EQ(in->Right->Right->Text, "2");
  EXPECT_EQ(in->Right->Right->Right->Text, "3");

  TTokenPtr replace = Parse("REPLACE('a' WITH 'b' IN s)", 0);
  FoldFunctionArguments(*replace);
  // The order changes here: the last argument s moves to the left, and 'a' and 'b' follow in the
  // right chain.
  EXPECT_EQ(replace->Left->Text, "s");
  EXPECT_EQ(replace->Right->Text, "a");
  EXPECT_EQ(replace->Right->Right->Text, "b");

  TTokenPtr branch = Parse("IF(a, POS('x' IN s), 2)", 0);
  std::vector<std::uint8_t> buffer;
  EXPECT_GT(WriteFoldedExpression(branch.get(), buffer), 0);
  EXPECT_EQ(branch->Arguments.size(), 3u) << "the tree written is a folded copy";
}

TEST_F(ExpTest, TreesTheFoldedLayoutCannotHoldAreRefused) {
  for (const char* text :
       {"COALESCE(a, b)", "IFNULL(a, 1, 2) = 1", "TEXTSEARCH('w' IN m)", "X BETWEEN 1 + 1 AND 5",
        "X IN (1, a - 1, 3)", "SUBSTRING(s FROM a * 2 FOR 3)"}) {
    TTokenPtr tree = Parse(text, pfExtended);
    // Taken before the attempts, to compare with the tree afterwards.
    TTokenPtr copy = CopyExpression(tree.get());
    std::vector<std::uint8_t> buffer;
    try {
      WriteFoldedExpression(tree.get(), buffer);
      ADD_FAILURE() << "folded " << text;
    } catch (const EQUENTOEngineError& e) {
      EXPECT_EQ(e.ErrorCode, QUENTO_REMOTEVERSION) << text;
    }
    // The fold works in place, so it must detect the problem before it moves anything.
    EXPECT_THROW(FoldFunctionArguments(*tree), EQUENTOEngineError) << text;
    EXPECT_TRUE(ExpressionsEqual(tree.get(), copy.get())) << "a refused fold changes nothing";
  }
}

TEST_F(ExpTest, ReaderRefusesMalformedBuffers) {
  TTokenPtr tree = Parse("A = 'xyz' AND COALESCE(b, 2) > 1", 0);
  std::vector<std::uint8_t> good;
  WriteExpression(tree.get(), good);
  const std::size_t idle = Idle();

  // The bytes are taken by value, so each case damages its own copy. A refused read must also
  // leave the result pointer null.
  auto refused = [&](std::vector<std::uint8_t> bytes, const char* what) {
    TTokenPtr back;
    try {
      ReadExpression(bytes.data(), bytes.size(), back);
      ADD_FAILURE() << what;
    } catch (const EQUENTOEngineError& e) {
      EXPECT_EQ(e.ErrorCode, QUENTO_REMOTEINVREQUEST) << what;
    }
    EXPECT_EQ(back, nullptr);
  };
  for (std::size_t cut : {1u, 4u, 50u, 105u, 200u}) {
    refused(std::vector<std::uint8_t>(good.begin(), good.begin() + cut), "cut short");
  }
  // Overwrites one 32-bit value in a copy of the good buffer and leaves its length unchanged.
  auto patched = [&](std::size_t offset, std::int32_t value) {
    std::vector<std::uint8_t> bytes = good;
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  };
  const std::size_t textLength = 0;
  refused(patched(textLength, 0x7FFFFFFF), "text longer than the buffer");
  refused(patched(textLength, -1), "negative text length");
  // The root's text is AND, so the length of the next item is at 4 + 3 = 7.
  const std::size_t kindLength = 4 + tree->Text.size();
  refused(patched(kindLength, 2), "kind of another width");
  const std::int32_t record = tree->RecordSize();
  refused(patched(static_cast<std::size_t>(record) - 12, 1000000), "argument count too large");
  // Two items before the argument count's neighbour, 20 bytes from the end, lies the value that
  // locates the right subtree.
  refused(patched(static_cast<std::size_t>(record) - 20, 7), "right subtree out of place");
  // Not an exact count: reading may create nodes beyond the stock, which raises the number, but a
  // lost node could lower it.
  EXPECT_GE(Idle(), idle) << "every node read is handed back";
}

TEST_F(ExpTest, CopiesAreEqualAndIndependent) {
  TTokenPtr tree = Parse("SUBSTRING(Name FROM 1) = 'x' OR Qty IN (1, 2)", pfExtended);
  TTokenPtr copy = CopyExpression(tree.get());
  EXPECT_TRUE(ExpressionsEqual(tree.get(), copy.get()));
  EXPECT_NE(copy->Left, tree->Left);
  // Argument 2 is the list value 2, after Qty and 1. If the copy shared its data, both trees would
  // change and still compare equal.
  copy->Right->Arguments[2]->Data[0] = 9;
  EXPECT_FALSE(ExpressionsEqual(tree.get(), copy.get()));
  EXPECT_EQ(CopyExpression(nullptr), nullptr);
}

}  // namespace
}  // namespace engine::test
