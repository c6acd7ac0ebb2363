// Typed values and field definitions as they travel between the programs.
//
// A value is one kind byte and its payload:
//   0 NULL       nothing                    1 Boolean    u8, 0 or 1
//   2 SmallInt   i16 (as u16)               3 Word       u16
//   4 Integer    i32                        5 LargeInt   i64
//   6 Float      f64                        7 Currency   i64, ten-thousandths
//   8 BCD        text: "-", digits, "." and digits, at most 64 digits in all
//   9 Date       i32 day number (0001-01-01 = 1)
//  10 Time       i32 milliseconds since midnight, 0 to 86 399 999
//  11 Timestamp  i64 day number x 86 400 000 + milliseconds
//  12 String     text, UTF-8                13 BLOB      bytes          14 Bytes    bytes
// where text and bytes are a u32 length (at most WireLimits::MaxValue) and that many bytes.
//
// A field definition is: name (u32 length, at most WireLimits::MaxName, UTF-8), u8 engine type
// code (engine/base/FieldTypes.h), u8 subtype, u32 size, u16 scale, u8 flags (bit 0 required,
// bit 1 auto-increment, other bits 0). A list of them is a u32 count (at most MaxFields) and the
// definitions.
//
// The types carry the prefix "Wire" (WireValue, WireRow, WireFieldDef) because the client links
// them beside the dataset layer's Value and FieldDef, which live in the same namespace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/FrameIO.h"

namespace platform {

enum class ValueKind : std::uint8_t {
  Null = 0,
  Boolean = 1,
  SmallInt = 2,
  Word = 3,
  Integer = 4,
  LargeInt = 5,
  Float = 6,
  Currency = 7,
  Bcd = 8,
  Date = 9,
  Time = 10,
  Timestamp = 11,
  String = 12,
  Blob = 13,
  Bytes = 14,
};

struct WireValue {
  ValueKind Kind = ValueKind::Null;
  std::int64_t Int = 0;  // Boolean, the integers, Currency, Date, Time, Timestamp
  double Float = 0;      // Float
  std::string Text;      // String (UTF-8), BCD (its decimal text), BLOB and Bytes

  bool IsNull() const { return Kind == ValueKind::Null; }
  friend bool operator==(const WireValue&, const WireValue&) = default;

  static WireValue Null() { return {}; }
  static WireValue Boolean(bool v) { return {ValueKind::Boolean, v ? 1 : 0, 0, {}}; }
  static WireValue SmallInt(std::int16_t v) { return {ValueKind::SmallInt, v, 0, {}}; }
  static WireValue Word(std::uint16_t v) { return {ValueKind::Word, v, 0, {}}; }
  static WireValue Integer(std::int32_t v) { return {ValueKind::Integer, v, 0, {}}; }
  static WireValue LargeInt(std::int64_t v) { return {ValueKind::LargeInt, v, 0, {}}; }
  static WireValue Float64(double v) { return {ValueKind::Float, 0, v, {}}; }
  static WireValue Currency(std::int64_t tenThousandths) {
    return {ValueKind::Currency, tenThousandths, 0, {}};
  }
  static WireValue Bcd(std::string decimal) { return {ValueKind::Bcd, 0, 0, std::move(decimal)}; }
  static WireValue Date(std::int32_t day) { return {ValueKind::Date, day, 0, {}}; }
  static WireValue Time(std::int32_t ms) { return {ValueKind::Time, ms, 0, {}}; }
  static WireValue Timestamp(std::int64_t ms) { return {ValueKind::Timestamp, ms, 0, {}}; }
  static WireValue String(std::string utf8) { return {ValueKind::String, 0, 0, std::move(utf8)}; }
  static WireValue Blob(std::string bytes) { return {ValueKind::Blob, 0, 0, std::move(bytes)}; }
  static WireValue Bytes(std::string bytes) { return {ValueKind::Bytes, 0, 0, std::move(bytes)}; }
};

using WireRow = std::vector<WireValue>;

struct WireFieldDef {
  std::string Name;
  std::uint8_t Type = 0;     // engine type code: 1 string, 2 date, 3 BLOB ... 18 large integer
  std::uint8_t SubType = 0;  // 21 money, 22 memo, 23 binary, 26 graphic, 29 auto-increment ...
  std::uint32_t Size = 0;    // characters of a string, bytes of a bytes field
  std::uint16_t Scale = 0;   // decimals of a BCD field
  bool Required = false;
  bool AutoIncrement = false;
  friend bool operator==(const WireFieldDef&, const WireFieldDef&) = default;
};

// Wire bytes gathered in a string before the message that carries them exists: the same
// encodings a MessageWriter writes (a batch of rows encoded under one hold of the engine and
// written after it).
class WireBuffer {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) { PutLE(v, 2); }
  void U32(std::uint32_t v) { PutLE(v, 4); }
  void I32(std::int32_t v) { PutLE(static_cast<std::uint32_t>(v), 4); }
  void I64(std::int64_t v) { PutLE(static_cast<std::uint64_t>(v), 8); }
  void F64(double v);
  void Bytes(std::string_view bytes) { bytes_.append(bytes.data(), bytes.size()); }

  // What has been written.
  std::string_view View() const { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }
  void Clear() { bytes_.clear(); }
  // The bytes themselves, for a writer that appends a value of a length known only once it is
  // written (it reserves the length and sets it with SetU32At).
  std::string& Raw() { return bytes_; }
  void SetU32At(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }

 private:
  void PutLE(std::uint64_t v, int bytes) {
    char b[8];
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    bytes_.append(b, static_cast<std::size_t>(bytes));
  }

  std::string bytes_;
};

void WriteValue(MessageWriter& out, const WireValue& value);
void WriteValue(WireBuffer& out, const WireValue& value);
// Throws EWireError for an unknown kind, a length past the bounds, text that is not UTF-8, a
// Boolean other than 0 or 1, a time out of the day, a BCD that is not a decimal.
WireValue ReadValue(MessageReader& in);

// Text: a u32 length and UTF-8 bytes. Reading refuses more than `maxBytes` and bytes that are not
// UTF-8.
void WriteText(MessageWriter& out, std::string_view text);
void WriteText(WireBuffer& out, std::string_view text);
std::string ReadText(MessageReader& in, std::uint32_t maxBytes);

void WriteFieldDefs(MessageWriter& out, const std::vector<WireFieldDef>& fields);
// Throws EWireError for an unknown type code, unknown flags or a list past the bounds.
std::vector<WireFieldDef> ReadFieldDefs(MessageReader& in);

// `count` values (a row's or a change's, one per field).
void WriteValues(MessageWriter& out, const std::vector<WireValue>& values);
std::vector<WireValue> ReadValues(MessageReader& in, std::size_t count);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool IsUtf8(std::string_view text);

}  // namespace platform
