/*
 * Exercises the expression nodes and the pool that recycles them: initial state, buffer sizing,
 * copying, comparison, argument lists and the function predicates. Scribble and ExpectEmpty work
 * as a pair: the first moves a node away from its initial state, the second proves that clearing
 * brought it back, and the pool tests reuse that proof for recycled nodes. Buffers come in blocks
 * of 256 bytes, and bytes past a value must be zero, so many checks look at the whole buffer and
 * not just at the value. The last test needs a process without a global pool when it starts and
 * removes the one it creates.
 */
#include "engine/expr/ExpToken.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace engine {
namespace {

// Scans all BufferSize bytes, not just the DataSize bytes of the value, so leftovers behind a
// value are found. An empty buffer counts as zero.
bool BufferIsZero(const TExpToken& node) {
  return std::all_of(node.Data.get(), node.Data.get() + node.BufferSize,
                     [](std::uint8_t b) { return b == 0; });
}

// Gives every field of the node a value other than its initial one.
void Scribble(TExpToken& node, TExpToken* link) {
  node.Text = "UPPER";
  node.Kind = tkFunction;
  node.Operator = 36;
  node.OptimizeLevel = 2;
  node.IndexDeclined = 1;
  node.EstimatedCount = 10;
  node.EstimatedCost = 20;
  node.AndDepth = 3;
  node.JoinFlag = 1;
  node.ColumnName = "Nombre";
  node.FieldNo = 4;
  node.TableName = "Clientes";
  node.SourceTable = link;
  // The cast only supplies a pointer that is not null; no test here reads through it.
  node.SubQuery = reinterpret_cast<TDataQuery*>(link);
  // 600 bytes round up to three blocks, 768 bytes, so that Clear has a grown buffer to give back.
  // The mark goes into the last byte of the value, well past the first block.
  node.SetDataSize(600);
  node.Data[599] = 7;
  node.IsNull = 1;
  node.IsParameter = 1;
  node.PartialLength = 3;
  node.CaseInsensitive = 1;
  node.DataType = 1;
  node.SubType = 22;
  node.Scale = 2;
  node.FromConstant = 1;
  node.SavedType = 6;
  node.SavedSubType = 29;
  node.SavedSize = 4;
  node.SavedScale = 1;
  // All links lead to one node, which lets the copy test tell a shared node from a duplicated one
  // by its address.
  node.Parent = node.Left = node.Right = node.Third = link;
  // The gap in the middle checks that a null argument keeps its position in a copy.
  node.Arguments = {link, nullptr, link};
  node.LeftOffset = node.RightOffset = node.ThirdOffset = node.ArgumentsOffset = 9;
  node.WritePosition = node.ReadPosition = 11;
}

// Every field as a new node has it.
void ExpectEmpty(const TExpToken& node) {
  EXPECT_TRUE(node.Text.empty());
  EXPECT_EQ(node.Kind, 0);
  EXPECT_EQ(node.Operator, 0);
  EXPECT_EQ(node.OptimizeLevel, 0);
  EXPECT_EQ(node.IndexDeclined, 0);
  // Apart from the buffer, the two estimates are the only fields that do not start as zero, null
  // or empty.
  EXPECT_EQ(node.EstimatedCount, -1);
  EXPECT_EQ(node.EstimatedCost, -1);
  EXPECT_EQ(node.AndDepth, 0);
  EXPECT_EQ(node.JoinFlag, 0);
  EXPECT_TRUE(node.ColumnName.empty());
  EXPECT_EQ(node.FieldNo, 0);
  EXPECT_TRUE(node.TableName.empty());
  EXPECT_EQ(node.SourceTable, nullptr);
  EXPECT_EQ(node.SubQuery, nullptr);
  // A new node already owns one block although its DataSize is 0.
  EXPECT_EQ(node.BufferSize, 256);
  // The assertion leaves this helper before the scan below could read through a null pointer; the
  // calling test goes on.
  ASSERT_NE(node.Data, nullptr);
  EXPECT_TRUE(BufferIsZero(node));
  EXPECT_EQ(node.IsNull, 0);
  EXPECT_EQ(node.IsParameter, 0);
  EXPECT_EQ(node.PartialLength, 0);
  EXPECT_EQ(node.CaseInsensitive, 0);
  EXPECT_EQ(node.DataType, 0);
  EXPECT_EQ(node.SubType, 0);
  EXPECT_EQ(node.DataSize, 0);
  EXPECT_EQ(node.Scale, 0);
  EXPECT_EQ(node.FromConstant, 0);
  EXPECT_EQ(node.SavedType, 0);
  EXPECT_EQ(node.SavedSubType, 0);
  EXPECT_EQ(node.SavedSize, 0);
  EXPECT_EQ(node.SavedScale, 0);
  EXPECT_EQ(node.Parent, nullptr);
  EXPECT_EQ(node.Left, nullptr);
  EXPECT_EQ(node.Right, nullptr);
  EXPECT_EQ(node.Third, nullptr);
  EXPECT_TRUE(node.Arguments.empty());
  EXPECT_EQ(node.LeftOffset, 0);
  EXPECT_EQ(node.RightOffset, 0);
  EXPECT_EQ(node.ThirdOffset, 0);
  EXPECT_EQ(node.ArgumentsOffset, 0);
  EXPECT_EQ(node.WritePosition, 0);
  EXPECT_EQ(node.ReadPosition, 0);
}

// Clear has two paths: a grown buffer is replaced by one of 256 bytes, and a buffer that already
// has this size is zeroed in place.
TEST(ExpTokenTest, NewAndClearedNodesAreEmptyWith256ZeroBytes) {
  TExpToken link;
  TExpToken node;
  ExpectEmpty(node);
  Scribble(node, &link);
  EXPECT_EQ(node.BufferSize, 768);
  node.Clear();
  ExpectEmpty(node);  // the grown buffer went back to 256 bytes

  // The first and the last byte of the block are set, so zeroing only part of it would show.
  node.Data[0] = 1;
  node.Data[255] = 2;
  const std::uint8_t* const buffer = node.Data.get();
  node.Clear();
  EXPECT_EQ(node.Data.get(), buffer);  // an unchanged buffer is kept, zeroed
  EXPECT_TRUE(BufferIsZero(node));
}

// Requests are rounded up to whole blocks: 300 gives 512. A smaller request, 100, leaves the 512
// bytes alone, and only a request for 0 frees them.
TEST(ExpTokenTest, BufferGrowsInBlocksAndShrinksOnlyToNothing) {
  TExpToken node;
  node.SetBufferSize(300);
  EXPECT_EQ(node.BufferSize, 512);
  EXPECT_TRUE(BufferIsZero(node));
  node.SetBufferSize(100);
  EXPECT_EQ(node.BufferSize, 512);
  node.SetBufferSize(0);
  EXPECT_EQ(node.BufferSize, 0);
  EXPECT_EQ(node.Data, nullptr);
  // A node whose buffer was freed can get one again, and a single byte costs a whole block.
  node.SetBufferSize(1);
  EXPECT_EQ(node.BufferSize, 256);
}

TEST(ExpTokenTest, DataSizeGrowsTheBufferAndKeepsThePastBytesZero) {
  TExpToken node;
  node.SetDataSize(4);
  // Copies the three letters and their terminating zero, which together fill the 4 bytes.
  std::memcpy(node.Data.get(), "abc", 4);
  EXPECT_EQ(node.DataSize, 4);
  EXPECT_EQ(node.BufferSize, 256);

  // Shrinking from 4 to 2 keeps 'a' and 'b' and must wipe the 'c' at index 2, which would
  // otherwise stay behind the value.
  node.SetDataSize(2);
  EXPECT_EQ(node.DataSize, 2);
  EXPECT_EQ(node.Data[0], 'a');
  EXPECT_EQ(node.Data[2], 0);
  EXPECT_EQ(node.Data[3], 0);

  node.SetDataSize(0);  // an empty value keeps the buffer to write the next one into
  EXPECT_EQ(node.DataSize, 0);
  EXPECT_EQ(node.BufferSize, 256);
  EXPECT_TRUE(BufferIsZero(node));

  // One byte more than a block takes a second block.
  node.SetDataSize(257);
  EXPECT_EQ(node.BufferSize, 512);
  // A negative size is taken as 0.
  node.SetDataSize(-1);
  EXPECT_EQ(node.DataSize, 0);
}

TEST(ExpTokenTest, DataSizeForOverwriteKeepsOnlyThePastBytesZero) {
  // A value written whole over the buffer: whatever sizes follow one another, the bytes past
  // the value are zero, as readers that look up to the buffer's end expect.
  TExpToken node;
  // The sizes jump down, up and across the block limits. Going from 600 to 3, for example, must
  // wipe the old bytes from index 3 on, and 257, 256 and 255 sit on both sides of a limit.
  for (const std::int32_t size : {600, 3, 257, 256, 255, 0, 1000, 1, 511, 512}) {
    std::uint8_t* data = node.SetDataSizeForOverwrite(size);
    EXPECT_EQ(node.DataSize, size);
    // Only a lower bound holds, since a buffer grown by an earlier size may stay larger than this
    // one needs.
    EXPECT_GE(node.BufferSize, size);
    EXPECT_EQ(node.BufferSize % 256, 0) << size;
    // The returned pointer is the buffer itself, so a caller can write the value through it even
    // after the buffer was reallocated.
    EXPECT_EQ(data, node.Data.get());
    // Fills the whole value with bytes that are not zero, so whatever a shorter successor fails to
    // wipe is seen in the next pass.
    std::memset(data, 'x', static_cast<std::size_t>(size));
    std::uint8_t* past = node.Data.get() + size;
    EXPECT_TRUE(std::all_of(past, node.Data.get() + node.BufferSize,
                            [](std::uint8_t b) { return b == 0; }))
        << "after " << size;
  }
  // A negative size counts as 0 here too, and the 512 bytes of the last pass must be gone.
  node.SetDataSizeForOverwrite(-5);
  EXPECT_EQ(node.DataSize, 0);
  EXPECT_TRUE(BufferIsZero(node));
}

// Assign makes a shallow copy: value bytes are duplicated, while linked nodes are shared by
// pointer.
TEST(ExpTokenTest, AssignCopiesFieldsAndSharesLinkedNodes) {
  TExpToken link, source, copy;
  Scribble(source, &link);
  copy.Assign(source);
  EXPECT_EQ(copy.Text, "UPPER");
  EXPECT_EQ(copy.Kind, tkFunction);
  EXPECT_EQ(copy.EstimatedCost, 20);
  EXPECT_EQ(copy.TableName, "Clientes");
  EXPECT_EQ(copy.SourceTable, &link);
  EXPECT_EQ(copy.BufferSize, 768);
  EXPECT_EQ(copy.DataSize, 600);
  EXPECT_EQ(copy.Data[599], 7);
  // Each node has its own buffer, so writing to one value cannot change the other.
  EXPECT_NE(copy.Data.get(), source.Data.get());
  EXPECT_EQ(copy.SavedSize, 4);
  EXPECT_EQ(copy.Parent, &link);
  EXPECT_EQ(copy.Left, &link);
  EXPECT_EQ(copy.Right, &link);
  EXPECT_EQ(copy.Arguments, source.Arguments);
  // Serialisation state is the copy's own.
  EXPECT_EQ(copy.Third, nullptr);
  EXPECT_EQ(copy.LeftOffset, 0);
  EXPECT_EQ(copy.WritePosition, 0);

  // A larger buffer of the target keeps zeros past the copied bytes.
  TExpToken small, large;
  // 1000 rounds up to 1024. Byte 900 lies beyond the 256 bytes that the small node can supply, so
  // Assign itself has to zero it.
  large.SetBufferSize(1000);
  large.Data[900] = 5;
  small.Data[0] = 9;
  small.DataSize = 1;
  large.Assign(small);
  EXPECT_EQ(large.BufferSize, 1024);
  EXPECT_EQ(large.Data[0], 9);
  EXPECT_EQ(large.Data[900], 0);
}

// A string constant 'ab' or a column node.
void MakeConstant(TExpToken& node, const char* text) {
  node.Kind = tkConstant;
  node.DataType = 1;
  // The size includes the terminating zero, so "ab" gives 3. It is set before the copy so that the
  // buffer is large enough.
  node.SetDataSize(static_cast<std::int32_t>(std::strlen(text)) + 1);
  std::memcpy(node.Data.get(), text, std::strlen(text) + 1);
}

// Columns are the same when their column and table names match without regard to case; constants
// also need equal bytes and equal flags.
TEST(ExpTokenTest, SameNodeComparesNamesIgnoringCaseAndConstantsByValue) {
  TExpToken a, b;
  a.Kind = b.Kind = tkColumn;
  a.ColumnName = "Nombre";
  b.ColumnName = "NOMBRE";
  a.TableName = "clientes";
  b.TableName = "Clientes";
  EXPECT_TRUE(a.SameNode(b));
  a.Data[0] = 1;  // a column's buffer is not its identity
  EXPECT_TRUE(a.SameNode(b));
  b.ColumnName = "Nombres";
  EXPECT_FALSE(a.SameNode(b));

  TExpToken x, y;
  MakeConstant(x, "ab");
  MakeConstant(y, "ab");
  EXPECT_EQ(x.DataSize, 3);
  EXPECT_TRUE(x.SameNode(y));
  y.Data[1] = 'c';
  EXPECT_FALSE(x.SameNode(y));
  y.Data[1] = 'b';
  // The bytes are equal again, and the null flag alone must make the difference.
  y.IsNull = 1;
  EXPECT_FALSE(x.SameNode(y));
  y.IsNull = 0;
  // Each function changes one field of a fresh constant, so no difference can hide behind another.
  // The unary plus turns each lambda into a plain function pointer, which gives the list a single
  // element type.
  for (auto change :
       {+[](TExpToken& t) { t.Operator = 3; }, +[](TExpToken& t) { t.Scale = 1; },
        +[](TExpToken& t) { t.IsParameter = 1; }, +[](TExpToken& t) { t.PartialLength = 2; },
        +[](TExpToken& t) { t.CaseInsensitive = 1; }, +[](TExpToken& t) { t.SubType = 22; }}) {
    TExpToken z;
    MakeConstant(z, "ab");
    change(z);
    EXPECT_FALSE(x.SameNode(z));
  }
}

TEST(ExpTokenTest, ArgumentsGrowOnDemand) {
  TExpToken node, arg;
  EXPECT_EQ(GetTokenArgument(node, 0), nullptr);
  // Setting index 2 of an empty list makes it three long, with nulls at 0 and 1.
  SetTokenArgument(node, 2, &arg);
  ASSERT_EQ(node.Arguments.size(), 3u);
  EXPECT_EQ(GetTokenArgument(node, 0), nullptr);
  EXPECT_EQ(GetTokenArgument(node, 2), &arg);
  // Reading past the end or at a negative index gives null and does not extend the list, whose
  // size is still 3 below.
  EXPECT_EQ(GetTokenArgument(node, 3), nullptr);
  EXPECT_EQ(GetTokenArgument(node, -1), nullptr);
  SetTokenArgument(node, 0, &arg);
  EXPECT_EQ(node.Arguments.size(), 3u);
  EXPECT_EQ(GetTokenArgument(node, 0), &arg);
}

TEST(ExpTokenTest, FunctionPredicates) {
  TExpToken column, constant;
  column.Kind = tkColumn;
  constant.Kind = tkConstant;
  struct Case {
    std::uint8_t kind, op;
    std::vector<TExpToken*> args;
    bool upper, case_of_column, text_search;
  };
  // IsUpperFunction looks at kind and operator only, so it holds even with two arguments or a null
  // one. IsCaseFunctionOfColumn also wants a single argument that is a column, and must cope with
  // a null. The tkBinary row shows that the operator number alone is not enough.
  const Case cases[] = {
      {tkFunction, 36, {&column}, true, true, false},
      {tkFunction, 37, {&column}, false, true, false},
      {tkFunction, 37, {&constant}, false, false, false},
      {tkFunction, 36, {&column, &column}, true, false, false},
      {tkFunction, 36, {nullptr}, true, false, false},
      {tkFunction, 69, {&constant, &column}, false, false, true},
      {tkBinary, 36, {&column}, false, false, false},
  };
  for (const Case& c : cases) {
    TExpToken node;
    node.Kind = c.kind;
    node.Operator = c.op;
    node.Arguments = c.args;
    // The casts print the bytes as numbers; a uint8_t would be streamed as a character.
    EXPECT_EQ(IsUpperFunction(node), c.upper) << int(c.kind) << "/" << int(c.op);
    EXPECT_EQ(IsCaseFunctionOfColumn(node), c.case_of_column) << int(c.kind) << "/" << int(c.op);
    EXPECT_EQ(IsTextSearchFunction(node), c.text_search) << int(c.kind) << "/" << int(c.op);
  }
}

TEST(ExpTokenStackTest, ReusedNodeKeepsIts256ByteBufferCleared) {
  TExpTokenStack pool;
  TExpToken* node = pool.GetToken();
  // ReleaseToken sets the caller's pointer to null, so the address is kept apart to recognise the
  // node later.
  TExpToken* const address = node;
  const std::uint8_t* const buffer = node->Data.get();
  node->Text = "x";
  node->Data[10] = 3;
  pool.ReleaseToken(node);
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(pool.IdleCount(), 1u);

  node = pool.GetToken();
  EXPECT_EQ(node, address);
  EXPECT_EQ(node->Data.get(), buffer);
  ExpectEmpty(*node);

  node->SetBufferSize(5000);  // a large value does not keep its buffer alive in the pool
  pool.ReleaseToken(node);
  node = pool.GetToken();
  EXPECT_EQ(node->BufferSize, 256);
  pool.ReleaseToken(node);

  // Releasing a null pointer does nothing, so the idle count stays at the one node released above.
  TExpToken* none = nullptr;
  pool.ReleaseToken(none);
  EXPECT_EQ(pool.IdleCount(), 1u);
}

TEST(ExpTokenStackTest, KeepsAtMost256Idle) {
  TExpTokenStack pool;
  std::vector<TExpToken*> taken;
  for (int i = 0; i < 300; ++i) taken.push_back(pool.GetToken());
  // The loop variable must be a reference, so that ReleaseToken nulls the entries of the vector
  // and not a copy.
  for (TExpToken*& node : taken) pool.ReleaseToken(node);
  // Of the 300 nodes 44 find no place in the pool, yet their pointers are nulled like the others.
  EXPECT_EQ(pool.IdleCount(), 256u);
  EXPECT_TRUE(std::all_of(taken.begin(), taken.end(), [](TExpToken* t) { return !t; }));
}

TEST(ExpTokenStackTest, FreeRoutinesWorkWithAndWithoutTheProcessPool) {
  // Holds only if no earlier test in the process left a global pool behind.
  ASSERT_EQ(ExpTokenStack(), nullptr);
  // Without a pool, AllocToken and ReleaseToken still work as a pair.
  TExpToken* loose = AllocToken();
  ASSERT_NE(loose, nullptr);
  ReleaseToken(loose);
  EXPECT_EQ(loose, nullptr);

  CreateExpTokenStack();
  ASSERT_NE(ExpTokenStack(), nullptr);
  TExpToken* pooled = AllocToken();
  ReleaseToken(pooled);
  EXPECT_EQ(pooled, nullptr);
  EXPECT_EQ(ExpTokenStack()->IdleCount(), 1u);
  // Takes the idle node with it and restores the state without a pool for the tests that follow.
  FreeExpTokenStack();
  EXPECT_EQ(ExpTokenStack(), nullptr);
}

}  // namespace
}  // namespace engine
