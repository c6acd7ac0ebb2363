// Field type and subtype codes: the one-byte codes by which field descriptors, records, index
// keys and expression values name a value's encoding.
//
// The codes are shared by every engine layer (records and keys in storage, typed values in
// expressions), so they live at the bottom of the engine. Encodings (all little-endian in records
// and value buffers):
//   1 string      zero-terminated characters, at most the declared size (at most 250)
//   2 date        signed 32-bit day number, 1 January of year 1 = 1
//   3 BLOB        in a record: 4-byte first block number (or negated open handle), 4-byte
//                 sequence number; as a value: the content (a memo zero-terminated)
//   4 boolean     unsigned 16-bit, 0 or 1
//   5 smallint    signed 16-bit          6 integer   signed 32-bit
//   7 float       IEEE double            8 BCD       34-byte packed decimal (TBcd)
//   9 bytes       the bytes as given     10 time     signed 32-bit milliseconds since midnight
//   11 timestamp  IEEE double: day number x 86 400 000 + milliseconds since midnight
//   12 word       unsigned 16-bit        13 unsigned integer, 32-bit
//   14 extended float, 80-bit            15 variable bytes, as 9
//   18 large integer, signed 64-bit
// Codes 16, 17 and 19 and above are carried in descriptors without any value handling.
#pragma once

#include <cstdint>
#include <cstring>

namespace engine {

inline constexpr std::uint8_t fldNone = 0;
inline constexpr std::uint8_t fldString = 1;
inline constexpr std::uint8_t fldDate = 2;
inline constexpr std::uint8_t fldBlob = 3;
inline constexpr std::uint8_t fldBoolean = 4;
inline constexpr std::uint8_t fldSmallInt = 5;
inline constexpr std::uint8_t fldInteger = 6;
inline constexpr std::uint8_t fldFloat = 7;
inline constexpr std::uint8_t fldBCD = 8;
inline constexpr std::uint8_t fldBytes = 9;
inline constexpr std::uint8_t fldTime = 10;
inline constexpr std::uint8_t fldTimeStamp = 11;
inline constexpr std::uint8_t fldWord = 12;
inline constexpr std::uint8_t fldUInt32 = 13;
inline constexpr std::uint8_t fldExtended = 14;
inline constexpr std::uint8_t fldVarBytes = 15;
inline constexpr std::uint8_t fldLargeInt = 18;

inline constexpr std::uint8_t fldstNone = 0;
inline constexpr std::uint8_t fldstMoney = 21;        // with float: MONEY
inline constexpr std::uint8_t fldstMemo = 22;         // with BLOB: text BLOB
inline constexpr std::uint8_t fldstBinary = 23;       // with BLOB: binary BLOB
inline constexpr std::uint8_t fldstFmtMemo = 24;      // with BLOB: formatted memo
inline constexpr std::uint8_t fldstGraphic = 26;      // with BLOB: graphic
inline constexpr std::uint8_t fldstTypedBinary = 28;  // with BLOB: typed binary
inline constexpr std::uint8_t fldstAutoInc = 29;      // with integer: auto-increment
inline constexpr std::uint8_t fldstFixedChar = 31;    // with string: fixed-length characters
inline constexpr std::uint8_t fldstWideString = 32;   // with string: wide string

// The value of a stored smallint, word, integer, unsigned integer or large integer from its value
// bytes (as records keep them, little-endian); false for any other type.
inline bool LoadStoredInteger(std::uint8_t type, const std::uint8_t* bytes, std::int64_t& value) {
  const auto load = [bytes](auto v) {
    std::memcpy(&v, bytes, sizeof v);
    return static_cast<std::int64_t>(v);
  };
  switch (type) {
    case fldSmallInt:
      value = load(std::int16_t{});
      return true;
    case fldWord:
      value = load(std::uint16_t{});
      return true;
    case fldInteger:
      value = load(std::int32_t{});
      return true;
    case fldUInt32:
      value = load(std::uint32_t{});
      return true;
    case fldLargeInt:
      value = load(std::int64_t{});
      return true;
    default:
      return false;
  }
}

}  // namespace engine
