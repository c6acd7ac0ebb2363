// Expression nodes and their pool.
#include "engine/expr/ExpToken.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/Values.h"

namespace engine {

namespace {

// Implements the life of an expression node: its growable value buffer, its copying and
// comparison, its flat record, and the pool that hands nodes out and takes them back. RecordWriter
// and RecordReader move a record's length-prefixed items; the size functions, the writers and
// ReadFromBuffer must agree on the items and their order. The buffer routines keep the bytes past
// DataSize zero, which SetDataSize counts on when a value grows. AllocToken and ReleaseToken use
// the pool while it exists and plain new and delete otherwise.
constexpr std::size_t kShortText = 255;
// Bytes of the items that every record has besides the text, column name and value: the 4-byte
// lengths of 18 (full) or 17 (folded) items and the fixed-width items' bytes.
constexpr std::int32_t kFixedFullBytes = 18 * 4 + 1 + 1 + 1 + 2 + 4 + 1 + 4 + 1 + 1 + 1 + 1 + 4 * 4;
// The folded record has one offset where the full one has a count and an offset, so it lacks one
// item of 4 length bytes and 4 value bytes: 106 becomes 98.
constexpr std::int32_t kFixedFoldedBytes = kFixedFullBytes - 8;

// Serves both the size calculation and the writing, so that the two cut a long name alike: a name
// of 300 bytes counts as 255 and goes out as 255.
std::size_t ColumnNameBytes(const std::string& name) {
  return std::min(name.size(), kShortText);
}

// Appends items to a buffer at a position, growing it as needed.
class RecordWriter {
 public:
  RecordWriter(std::vector<std::uint8_t>& buffer, std::int32_t offset)
      : buffer_(buffer), position_(static_cast<std::size_t>(offset)) {}

  void Bytes(const void* bytes, std::size_t count) {
    Length(count);
    Raw(bytes, count);
  }
  template <class T>
  void Fixed(T value) {
    Bytes(&value, sizeof value);
  }
  std::int32_t End() const { return static_cast<std::int32_t>(position_); }

 private:
  // Builds the bytes by shifts, lowest first, whatever the machine's byte order: 300 goes out as
  // 2C 01 00 00 in hexadecimal.
  void Length(std::size_t count) {
    const auto length = static_cast<std::uint32_t>(count);
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    Raw(bytes, 4);
  }
  void Raw(const void* bytes, std::size_t count) {
    // Grows only when the write reaches past the end. The tree writer puts children out before
    // their parent, whose record then fills the zero bytes left in front of them.
    if (buffer_.size() < position_ + count) buffer_.resize(position_ + count, 0);
    // An empty item may come with a null pointer, such as that of a node without a value buffer,
    // which memcpy must not be given.
    if (count > 0) std::memcpy(buffer_.data() + position_, bytes, count);
    position_ += count;
  }

  std::vector<std::uint8_t>& buffer_;
  std::size_t position_;
};

[[noreturn]] void RefuseRecord(const char* reason) {
  RaiseEngineError(QUENTO_REMOTEINVREQUEST, {}, {}, {}, {}, {}, {},
                   std::string("invalid expression tree: ") + reason);
}

// Reads the items of one record, each checked against the buffer's end.
class RecordReader {
 public:
  RecordReader(const std::uint8_t* buffer, std::size_t size, std::int32_t offset)
      : buffer_(buffer), size_(size), position_(static_cast<std::size_t>(offset)) {
    // Establishes that position_ is not above size_, which Remaining and Take need for their
    // unsigned subtraction.
    if (offset < 0 || position_ > size_) RefuseRecord("record outside the buffer");
  }

  // An item of any length up to Limit; returns its bytes.
  std::string_view Item(std::size_t limit) {
    const std::size_t count = Length();
    if (count > limit) RefuseRecord("item longer than its field");
    return Take(count);
  }
  template <class T>
  T Fixed() {
    if (Length() != sizeof(T)) RefuseRecord("fixed item of the wrong width");
    const std::string_view bytes = Take(sizeof(T));
    T value;
    // Copied byte by byte because an item can start at any address, aligned for T or not.
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
  }
  std::size_t Remaining() const { return size_ - position_; }
  std::int32_t End() const { return static_cast<std::int32_t>(position_); }

 private:
  std::size_t Length() {
    const std::string_view bytes = Take(4);
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return static_cast<std::size_t>(b[0]) | static_cast<std::size_t>(b[1]) << 8 |
           static_cast<std::size_t>(b[2]) << 16 | static_cast<std::size_t>(b[3]) << 24;
  }
  std::string_view Take(std::size_t count) {
    // Compares with the bytes left instead of adding to position_, a sum that could wrap. The view
    // returned below points into the caller's buffer, so it is good only as long as that buffer
    // is.
    if (count > size_ - position_) RefuseRecord("item past the end of the buffer");
    const std::string_view bytes(reinterpret_cast<const char*>(buffer_ + position_), count);
    position_ += count;
    return bytes;
  }

  const std::uint8_t* buffer_;
  std::size_t size_;
  std::size_t position_;
};

}  // namespace

TExpToken::TExpToken() {
  // The request of 251 is rounded up to one block of 256 bytes, the size that Clear looks for when
  // a node is used again.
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
  // Only bytes that the buffer has can be given up, hence the cap at BufferSize. Shrinking from 10
  // to 4 zeroes bytes 4 to 9; growing needs no zeroing, as the bytes past the old value are zero
  // already.
  const std::int32_t held = std::min(DataSize, BufferSize);
  if (size < held) std::memset(Data.get() + size, 0, static_cast<std::size_t>(held - size));
  DataSize = size;
}

std::uint8_t* TExpToken::SetDataSizeForOverwrite(std::int32_t size) {
  size = std::max(size, 0);
  if (size > BufferSize) {
    // A fresh buffer: only its bytes past the value are zeroed here.
    const std::int64_t rounded =
        (static_cast<std::int64_t>(size) + kBufferBlock - 1) / kBufferBlock * kBufferBlock;
    // The rounding is done in 64 bits, so a size near the 32-bit limit is caught here and does not
    // wrap in the cast to BufferSize.
    if (rounded > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
    auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(rounded));
    // A size of 300 on a 256-byte buffer gives a new one of 512 bytes, of which bytes 300 to 511
    // are zeroed here.
    std::memset(grown.get() + size, 0, static_cast<std::size_t>(rounded - size));
    Data = std::move(grown);
    BufferSize = static_cast<std::int32_t>(rounded);
  } else {
    const std::int32_t held = std::min(DataSize, BufferSize);
    if (size < held) std::memset(Data.get() + size, 0, static_cast<std::size_t>(held - size));
  }
  DataSize = size;
  return Data.get();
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
  OneIndexAnd = 0;
  JoinFlag = 0;
  ColumnName.clear();
  FieldNo = 0;
  TableName.clear();
  SourceTable = nullptr;
  SubQuery = nullptr;
  // A buffer of the usual size is zeroed in place, which spares an allocation each time a node is
  // used again.
  if (BufferSize == kBufferBlock) {
    std::memset(Data.get(), 0, kBufferBlock);
  } else {
    // Freed first, because the second request alone would not shrink a larger buffer.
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
  // Copying a node onto itself would hand memcpy overlapping ranges below.
  if (&source == this) return;
  // A node given a value again (a prepared constant rebound) mostly has the texts and links it
  // would copy: those are copied only when they differ.
  if (Text != source.Text) Text = source.Text;
  Kind = source.Kind;
  Operator = source.Operator;
  OptimizeLevel = source.OptimizeLevel;
  IndexDeclined = source.IndexDeclined;
  EstimatedCount = source.EstimatedCount;
  EstimatedCost = source.EstimatedCost;
  AndDepth = source.AndDepth;
  OneIndexAnd = source.OneIndexAnd;
  JoinFlag = source.JoinFlag;
  if (ColumnName != source.ColumnName) ColumnName = source.ColumnName;
  FieldNo = source.FieldNo;
  if (TableName != source.TableName) TableName = source.TableName;
  SourceTable = source.SourceTable;
  SubQuery = source.SubQuery;
  // A source without a buffer frees ours, and a larger one makes ours grow. A smaller one is
  // copied into the buffer we have: 256 bytes into 512 leave bytes 256 to 511 to be zeroed below.
  if (source.BufferSize < 1 || source.BufferSize > BufferSize) SetBufferSize(source.BufferSize);
  if (source.BufferSize > 0) {
    std::memcpy(Data.get(), source.Data.get(), static_cast<std::size_t>(source.BufferSize));
    // A larger buffer of ours keeps the rule that the bytes past the value are zero.
    if (BufferSize > source.BufferSize) {
      std::memset(Data.get() + source.BufferSize, 0,
                  static_cast<std::size_t>(BufferSize - source.BufferSize));
    }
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
  // These are plain pointers, so afterwards both nodes lead to the same children. Only one of the
  // two may be freed as a tree, or the children would go back to the pool twice.
  Left = source.Left;
  Right = source.Right;
  if (Arguments != source.Arguments) Arguments = source.Arguments;
}

// Compares this one node; operand and argument links are not followed, so comparing whole trees is
// up to the caller.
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
  // Value bytes and the NULL flag count for constants only; two column nodes match whatever their
  // buffers hold.
  if (Kind != tkConstant) return true;
  if (IsNull != other.IsNull) return false;
  // A value cannot be longer than the buffers that hold it.
  const std::int32_t bytes = std::clamp(DataSize, 0, std::min(BufferSize, other.BufferSize));
  // No bytes to compare means equal, which also keeps memcmp away from a null buffer.
  return bytes == 0 ||
         std::memcmp(Data.get(), other.Data.get(), static_cast<std::size_t>(bytes)) == 0;
}

// Adds up what WriteToBuffer puts out. Text "A", column name "A" and a 4-byte value give 106 + 2 +
// 4 = 112 bytes. A negative DataSize counts as 0, as it does in the writing.
std::int32_t TExpToken::RecordSize() const {
  return kFixedFullBytes + static_cast<std::int32_t>(Text.size() + ColumnNameBytes(ColumnName)) +
         std::max(DataSize, 0);
}

// The node that takes 112 bytes in the full layout takes 104 here.
std::int32_t TExpToken::FoldedRecordSize() const {
  return RecordSize() - (kFixedFullBytes - kFixedFoldedBytes);
}

namespace {

// The order of these calls is the format: ReadFromBuffer takes the items in the same order. Adding
// or widening an item means changing the fixed byte counts and the reader as well.
void WriteCommonItems(const TExpToken& node, RecordWriter& out) {
  out.Bytes(node.Text.data(), node.Text.size());
  out.Fixed(node.Kind);
  out.Fixed(node.Operator);
  out.Fixed(node.OptimizeLevel);
  out.Bytes(node.ColumnName.data(), ColumnNameBytes(node.ColumnName));
  out.Fixed(node.FieldNo);
  // The size goes out twice, as an item of its own and as the length before the value, and the
  // reader requires the two to agree. The value buffer must hold at least this many bytes.
  const std::int32_t dataSize = std::max(node.DataSize, 0);
  out.Fixed(dataSize);
  out.Bytes(node.Data.get(), static_cast<std::size_t>(dataSize));
  out.Fixed(node.IsNull);
  out.Fixed(node.PartialLength);
  out.Fixed(node.CaseInsensitive);
  out.Fixed(node.DataType);
  out.Fixed(node.SubType);
  out.Fixed(node.Scale);
  out.Fixed(node.LeftOffset);
  out.Fixed(node.RightOffset);
}

}  // namespace

std::int32_t TExpToken::WriteToBuffer(std::vector<std::uint8_t>& buffer,
                                      std::int32_t offset) const {
  RecordWriter out(buffer, offset);
  WriteCommonItems(*this, out);
  out.Fixed(static_cast<std::int32_t>(Arguments.size()));
  out.Fixed(ArgumentsOffset);
  return out.End();
}

std::int32_t TExpToken::WriteFoldedToBuffer(std::vector<std::uint8_t>& buffer,
                                            std::int32_t offset) const {
  RecordWriter out(buffer, offset);
  WriteCommonItems(*this, out);
  out.Fixed(ThirdOffset);
  return out.End();
}

// Expects a cleared node: the record carries no parameter flag, table name, source table or
// sub-query, so whatever the node had in those fields would stay.
std::int32_t TExpToken::ReadFromBuffer(const std::uint8_t* buffer, std::size_t size,
                                       std::int32_t offset) {
  RecordReader in(buffer, size, offset);
  Text = in.Item(size);
  Kind = in.Fixed<std::uint8_t>();
  Operator = in.Fixed<std::uint8_t>();
  OptimizeLevel = in.Fixed<std::uint8_t>();
  ColumnName = in.Item(kShortText);
  FieldNo = in.Fixed<std::uint16_t>();
  const auto dataSize = in.Fixed<std::int32_t>();
  if (dataSize < 0) RefuseRecord("negative value size");
  const std::string_view value = in.Item(size);
  if (value.size() != static_cast<std::size_t>(dataSize)) RefuseRecord("value of another size");
  // By now Item has found that many bytes in the input, so the buffer is never grown for a value
  // that is not there.
  SetDataSize(dataSize);
  if (dataSize > 0) std::memcpy(Data.get(), value.data(), value.size());
  IsNull = in.Fixed<std::uint8_t>();
  PartialLength = in.Fixed<std::int32_t>();
  CaseInsensitive = in.Fixed<std::uint8_t>();
  DataType = in.Fixed<std::uint8_t>();
  SubType = in.Fixed<std::uint8_t>();
  Scale = in.Fixed<std::uint8_t>();
  LeftOffset = in.Fixed<std::int32_t>();
  RightOffset = in.Fixed<std::int32_t>();
  const auto count = in.Fixed<std::int32_t>();
  ArgumentsOffset = in.Fixed<std::int32_t>();
  // Each argument is a record of its own, so the bytes left bound the count.
  if (count < 0 || static_cast<std::size_t>(count) > in.Remaining() / kFixedFullBytes) {
    RefuseRecord("argument count the buffer cannot hold");
  }
  // An offset of 0 stands for an absent link, so it has to go with a count of 0 and with no other
  // count.
  if ((count == 0) != (ArgumentsOffset == 0)) RefuseRecord("argument offset without arguments");
  // The count was bounded first because this allocates by it: with 1000 bytes left, at most 1000 /
  // 106 = 9 arguments pass. The tree reader fills the null entries.
  Arguments.assign(static_cast<std::size_t>(count), nullptr);
  return in.End();
}

// Null also comes back for an entry that exists but is empty, so the result does not tell the two
// cases apart.
TExpToken* GetTokenArgument(const TExpToken& node, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= node.Arguments.size()) return nullptr;
  return node.Arguments[static_cast<std::size_t>(index)];
}

// Index 2 on an empty list gives null, null, argument. A node already in the slot is replaced
// without being released, so the caller must still hold it if it is to be freed.
void SetTokenArgument(TExpToken& node, std::int32_t index, TExpToken* argument) {
  if (index < 0) return;
  const auto slot = static_cast<std::size_t>(index);
  if (slot >= node.Arguments.size()) node.Arguments.resize(slot + 1, nullptr);
  node.Arguments[slot] = argument;
}

bool IsUpperFunction(const TExpToken& node) {
  return node.Kind == tkFunction && node.Operator == fnUpper;
}

// The null test is needed because a list can have empty entries, as SetTokenArgument leaves when
// it grows one.
bool IsCaseFunctionOfColumn(const TExpToken& node) {
  return node.Kind == tkFunction && (node.Operator == fnUpper || node.Operator == fnLower) &&
         node.Arguments.size() == 1 && node.Arguments[0] != nullptr &&
         node.Arguments[0]->Kind == tkColumn;
}

bool IsTextSearchFunction(const TExpToken& node) {
  return node.Kind == tkFunction && node.Operator == fnTextSearch;
}

TExpToken* TExpTokenStack::GetToken() {
  std::unique_ptr<TExpToken> token = FIdle.TakeIdle();
  if (!token) return new TExpToken();
  // An idle node may still have the links and value of its last use; clearing it here keeps them
  // from its next user.
  token->Clear();
  return token.release();
}

void TExpTokenStack::ReleaseToken(TExpToken*& token) {
  // The caller's pointer becomes null before the pool is involved. From here the local owner holds
  // the node, and if Keep leaves it there, it is deleted on return.
  std::unique_ptr<TExpToken> node(std::exchange(token, nullptr));
  FIdle.Keep(node);
}

namespace {
std::unique_ptr<TExpTokenStack> gExpTokenStack;
}  // namespace

void CreateExpTokenStack() {
  // A second call leaves the existing pool and its idle nodes in place.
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

// A node may be made while there is no pool and given back to one, or the other way round, since
// both paths create it with new.
void ReleaseToken(TExpToken*& token) {
  if (gExpTokenStack) {
    gExpTokenStack->ReleaseToken(token);
  } else {
    delete token;
    token = nullptr;
  }
}

}  // namespace engine
