// Expression nodes and their pool.
#include "engine/expr/ExpToken.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/base/CaseMap.h"
#include "engine/expr/Values.h"

namespace engine {

namespace {

// Function codes the node predicates look for.
constexpr std::uint8_t kUpperFunction = 36;
constexpr std::uint8_t kLowerFunction = 37;
constexpr std::uint8_t kTextSearchFunction = 69;

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(static_cast<unsigned char>(a[i])) !=
        UpperChar(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

TExpToken::TExpToken() {
  SetBufferSize(kInitialBufferRequest);
}

void TExpToken::SetBufferSize(std::int32_t size) {
  ResizeBuffer(size, kBufferBlock, Data, BufferSize);
}

void TExpToken::SetDataSize(std::int32_t size) {
  size = std::max(size, 0);
  if (size == DataSize) return;
  // Only ever grown here: a value of no bytes keeps the buffer that later values are written to.
  if (size > BufferSize) SetBufferSize(size);
  const std::int32_t held = std::min(DataSize, BufferSize);
  if (size < held) std::memset(Data.get() + size, 0, static_cast<std::size_t>(held - size));
  DataSize = size;
}

void TExpToken::Clear() {
  Text.clear();
  Kind = 0;
  Operator = 0;
  OptimizeLevel = 0;
  IndexDeclined = 0;
  EstimatedCount = -1;
  EstimatedCost = -1;
  AndDepth = 0;
  JoinFlag = 0;
  ColumnName.clear();
  FieldNo = 0;
  TableName.clear();
  SourceTable = nullptr;
  SubQuery = nullptr;
  if (BufferSize == kBufferBlock) {
    std::memset(Data.get(), 0, kBufferBlock);
  } else {
    SetBufferSize(0);
    SetBufferSize(kInitialBufferRequest);
  }
  IsNull = 0;
  IsParameter = 0;
  PartialLength = 0;
  CaseInsensitive = 0;
  DataType = 0;
  SubType = 0;
  DataSize = 0;
  Scale = 0;
  FromConstant = 0;
  SavedType = 0;
  SavedSubType = 0;
  SavedSize = 0;
  SavedScale = 0;
  Parent = nullptr;
  Left = nullptr;
  Right = nullptr;
  Third = nullptr;
  Arguments.clear();
  LeftOffset = 0;
  RightOffset = 0;
  ThirdOffset = 0;
  ArgumentsOffset = 0;
  WritePosition = 0;
  ReadPosition = 0;
}

void TExpToken::Assign(const TExpToken& source) {
  if (&source == this) return;
  Text = source.Text;
  Kind = source.Kind;
  Operator = source.Operator;
  OptimizeLevel = source.OptimizeLevel;
  IndexDeclined = source.IndexDeclined;
  EstimatedCount = source.EstimatedCount;
  EstimatedCost = source.EstimatedCost;
  AndDepth = source.AndDepth;
  JoinFlag = source.JoinFlag;
  ColumnName = source.ColumnName;
  FieldNo = source.FieldNo;
  TableName = source.TableName;
  SourceTable = source.SourceTable;
  SubQuery = source.SubQuery;
  SetBufferSize(source.BufferSize);
  if (source.BufferSize > 0) {
    std::memcpy(Data.get(), source.Data.get(), static_cast<std::size_t>(source.BufferSize));
    // A larger buffer of ours keeps the rule that the bytes past the value are zero.
    std::memset(Data.get() + source.BufferSize, 0,
                static_cast<std::size_t>(BufferSize - source.BufferSize));
  }
  IsNull = source.IsNull;
  IsParameter = source.IsParameter;
  PartialLength = source.PartialLength;
  CaseInsensitive = source.CaseInsensitive;
  DataType = source.DataType;
  SubType = source.SubType;
  DataSize = source.DataSize;
  Scale = source.Scale;
  FromConstant = source.FromConstant;
  SavedType = source.SavedType;
  SavedSubType = source.SavedSubType;
  SavedSize = source.SavedSize;
  SavedScale = source.SavedScale;
  Parent = source.Parent;
  Left = source.Left;
  Right = source.Right;
  Arguments = source.Arguments;
}

bool TExpToken::SameNode(const TExpToken& other) const {
  if (Kind != other.Kind || Operator != other.Operator || IsParameter != other.IsParameter ||
      PartialLength != other.PartialLength || CaseInsensitive != other.CaseInsensitive ||
      DataType != other.DataType || SubType != other.SubType || DataSize != other.DataSize ||
      Scale != other.Scale) {
    return false;
  }
  if (!SameTextIgnoringCase(ColumnName, other.ColumnName) ||
      !SameTextIgnoringCase(TableName, other.TableName)) {
    return false;
  }
  if (Kind != tkConstant) return true;
  if (IsNull != other.IsNull) return false;
  // A value cannot be longer than the buffers that hold it.
  const std::int32_t bytes = std::clamp(DataSize, 0, std::min(BufferSize, other.BufferSize));
  return bytes == 0 ||
         std::memcmp(Data.get(), other.Data.get(), static_cast<std::size_t>(bytes)) == 0;
}

TExpToken* GetTokenArgument(const TExpToken& node, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= node.Arguments.size()) return nullptr;
  return node.Arguments[static_cast<std::size_t>(index)];
}

void SetTokenArgument(TExpToken& node, std::int32_t index, TExpToken* argument) {
  if (index < 0) return;
  const auto slot = static_cast<std::size_t>(index);
  if (slot >= node.Arguments.size()) node.Arguments.resize(slot + 1, nullptr);
  node.Arguments[slot] = argument;
}

bool IsUpperFunction(const TExpToken& node) {
  return node.Kind == tkFunction && node.Operator == kUpperFunction;
}

bool IsCaseFunctionOfColumn(const TExpToken& node) {
  return node.Kind == tkFunction &&
         (node.Operator == kUpperFunction || node.Operator == kLowerFunction) &&
         node.Arguments.size() == 1 && node.Arguments[0] != nullptr &&
         node.Arguments[0]->Kind == tkColumn;
}

bool IsTextSearchFunction(const TExpToken& node) {
  return node.Kind == tkFunction && node.Operator == kTextSearchFunction;
}

TExpToken* TExpTokenStack::GetToken() {
  std::unique_ptr<TExpToken> token = FIdle.TakeIdle();
  if (!token) return new TExpToken();
  token->Clear();
  return token.release();
}

void TExpTokenStack::ReleaseToken(TExpToken*& token) {
  std::unique_ptr<TExpToken> node(std::exchange(token, nullptr));
  FIdle.Keep(node);
}

namespace {
std::unique_ptr<TExpTokenStack> gExpTokenStack;
}  // namespace

void CreateExpTokenStack() {
  if (!gExpTokenStack) gExpTokenStack = std::make_unique<TExpTokenStack>();
}

void FreeExpTokenStack() {
  gExpTokenStack.reset();
}

TExpTokenStack* ExpTokenStack() {
  return gExpTokenStack.get();
}

TExpToken* AllocToken() {
  if (gExpTokenStack) return gExpTokenStack->GetToken();
  return new TExpToken();
}

void ReleaseToken(TExpToken*& token) {
  if (gExpTokenStack) {
    gExpTokenStack->ReleaseToken(token);
  } else {
    delete token;
    token = nullptr;
  }
}

}  // namespace engine
