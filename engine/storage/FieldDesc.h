// Field descriptors and the record layout: how a table describes its fields and how each field's
// value sits in a fixed-length record.
//
// TFieldDesc is exactly 768 bytes, packed, little-endian: it is written as is to the data file
// (one per field after the 127-byte header) and sent as a raw block between engines. Offsets
// 0-246 are the table's own definition; 247-459 are filled at run time by the cursor and the SQL
// executor (in a file they are whatever the creator passed, normally zero); 460-767 are zero.
//
// Short strings (FieldName, Description, MinValue, MaxValue, DefaultValue, QualifiedName,
// DatabaseName) are a length byte and that many characters in a fixed width that includes the
// length byte; the unused bytes are zero. GetShortString/SetShortString read and write them.
//
// The expression of a computed column: a descriptor travels as raw bytes through files and the
// wire, where a pointer means nothing, and 4 bytes cannot hold a 64-bit pointer anyway. So the
// 4 bytes at offset 248 (ExpressionSlot) are always zero, and the run-time reference lives
// beside the descriptor in a TFieldRuntime, one per descriptor, in an array that the cursor
// owns in parallel with its descriptor list.
//
// Record layout (every record of a table has the table's record size):
//   0     1 byte   deleted flag: 0 live, 1 deleted
//   1     4 bytes  live: its own record number; deleted: next deleted record (0 ends the chain)
//   5     4 bytes  auto-increment slot: the value of the table's auto-increment field(s)
//   9     ...      each stored field in descriptor order: an indicator byte (0 NULL with all
//                  value bytes zero, 1 a value) and PhysSize value bytes
// Auto-increment fields (integer, subtype 29) have no indicator and no room of their own: their
// Offset is 5 and they are never NULL. Computed fields take no room in the stored record.
// Record size = 9 + the sum of (PhysSize + 1) over the stored fields; at most 65535.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/FieldTypes.h"

namespace engine {

class TExpToken;

static_assert(std::endian::native == std::endian::little,
              "records and descriptors are read and written as little-endian host integers");

#pragma pack(push, 1)
struct TFieldDesc {
  std::uint16_t FieldNo;            // 1-based, unique; in a stored table its position
  std::uint8_t FieldName[31];       // short string, at most 30 characters
  std::uint8_t Description[51];     // short string, at most 50 characters
  std::uint8_t FieldType;           // fld... code
  std::uint8_t SubType;             // fldst... code, 0 plain
  std::uint8_t Size;                // declared size: 1-250 for types 1, 9 and 15, else 0
  std::uint8_t Scale;               // decimals of a BCD field, else 0
  std::uint8_t PhysSize;            // bytes of the value in the record (SetFieldPhysicalSize)
  std::uint8_t PhysScale;           // copy of Scale
  std::uint16_t Offset;             // of the indicator byte; 5 (the value) for auto-increment
  std::uint8_t Required;            // 1: the value must not be NULL
  std::uint8_t CharCase;            // strings: 0 as given, 1 lower case, 2 upper case
  std::uint8_t MinValue[51];        // short string: minimum value text, empty for none
  std::uint8_t MaxValue[51];        // short string: maximum value text, empty for none
  std::uint8_t DefaultValue[51];    // short string: default value text, empty for none
  std::uint8_t Computed;            // 1: computed column of an SQL result, not stored
  std::uint32_t ExpressionSlot;     // always 0; the expression is in TFieldRuntime
  std::uint8_t Hidden;              // 1: internal column of an SQL result
  std::uint8_t Descending;          // sort and key descriptors: the column sorts descending
  std::uint8_t QualifiedName[101];  // short string: table name "." field name
  std::uint16_t SourceFieldNo;      // field number in the source table
  std::uint16_t TablePosition;      // 1-based position in the table's descriptor list
  std::uint8_t DatabaseName[101];   // short string: database name or directory path
  std::uint8_t Reserved[308];
};
#pragma pack(pop)

static_assert(sizeof(TFieldDesc) == 768);
static_assert(offsetof(TFieldDesc, FieldName) == 2);
static_assert(offsetof(TFieldDesc, Description) == 33);
static_assert(offsetof(TFieldDesc, FieldType) == 84);
static_assert(offsetof(TFieldDesc, SubType) == 85);
static_assert(offsetof(TFieldDesc, Size) == 86);
static_assert(offsetof(TFieldDesc, Scale) == 87);
static_assert(offsetof(TFieldDesc, PhysSize) == 88);
static_assert(offsetof(TFieldDesc, PhysScale) == 89);
static_assert(offsetof(TFieldDesc, Offset) == 90);
static_assert(offsetof(TFieldDesc, Required) == 92);
static_assert(offsetof(TFieldDesc, CharCase) == 93);
static_assert(offsetof(TFieldDesc, MinValue) == 94);
static_assert(offsetof(TFieldDesc, MaxValue) == 145);
static_assert(offsetof(TFieldDesc, DefaultValue) == 196);
static_assert(offsetof(TFieldDesc, Computed) == 247);
static_assert(offsetof(TFieldDesc, ExpressionSlot) == 248);
static_assert(offsetof(TFieldDesc, Hidden) == 252);
static_assert(offsetof(TFieldDesc, Descending) == 253);
static_assert(offsetof(TFieldDesc, QualifiedName) == 254);
static_assert(offsetof(TFieldDesc, SourceFieldNo) == 355);
static_assert(offsetof(TFieldDesc, TablePosition) == 357);
static_assert(offsetof(TFieldDesc, DatabaseName) == 359);
static_assert(offsetof(TFieldDesc, Reserved) == 460);

// What a descriptor needs at run time beside its 768 bytes. The cursor owns one per descriptor.
struct TFieldRuntime {
  // The parsed expression of a computed column; borrowed from the cursor or query that parsed
  // it and freed by that owner; nullptr for every other field.
  TExpToken* Expression = nullptr;
};

// CharCase values.
inline constexpr std::uint8_t kCharCaseAsGiven = 0;
inline constexpr std::uint8_t kCharCaseLower = 1;
inline constexpr std::uint8_t kCharCaseUpper = 2;

// Record header.
inline constexpr std::uint16_t kRecordHeaderSize = 9;
inline constexpr std::uint16_t kRecordAutoIncOffset = 5;
inline constexpr std::uint32_t kMaxRecordSize = 65535;
inline constexpr std::size_t kMaxBlobFields = 128;
// The largest declared size of a string, bytes or variable-bytes field.
inline constexpr std::uint8_t kMaxFieldSize = 250;

// The characters of a short string; a length byte beyond the width is taken as the width - 1.
template <std::size_t N>
std::string GetShortString(const std::uint8_t (&field)[N]) {
  const std::size_t length = std::min<std::size_t>(field[0], N - 1);
  return std::string(reinterpret_cast<const char*>(field + 1), length);
}

// Stores Text cut to N - 1 characters, the unused bytes zero.
template <std::size_t N>
void SetShortString(std::uint8_t (&field)[N], std::string_view text) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memset(field, 0, N);
  field[0] = static_cast<std::uint8_t>(length);
  if (length != 0) std::memcpy(field + 1, text.data(), length);
}

// A descriptor with every byte zero.
inline TFieldDesc MakeEmptyFieldDesc() {
  TFieldDesc desc;
  std::memset(&desc, 0, sizeof desc);
  return desc;
}

// Integer with subtype 29: the value lives in the record's auto-increment slot.
inline bool IsAutoIncField(const TFieldDesc& desc) {
  return desc.FieldType == fldInteger && desc.SubType == fldstAutoInc;
}

// Sets PhysSize from FieldType and Size: string Size + 1; date, time, integer and unsigned
// integer 4; BLOB, float, timestamp and large integer 8; boolean, small integer and word 2; BCD
// 34; extended float 10; every other code (bytes, variable bytes, 0, 16, 17, 19 and above) Size.
void SetFieldPhysicalSize(TFieldDesc& desc);
// The PhysSize that SetFieldPhysicalSize gives a field of that type and declared size.
std::uint8_t FieldPhysicalSize(std::uint8_t fieldType, std::uint8_t size);
// Sets PhysScale to Scale.
void SetFieldPhysicalScale(TFieldDesc& desc);

// Lays the fields out in descriptor order: Scale 0 for every type but BCD, Size 0 for every type
// but string, bytes and variable bytes, the physical size and scale derived, auto-increment
// fields at Offset 5, computed fields untouched, every other field at the running offset (from
// 9, growing by PhysSize + 1). Returns the record size (may exceed 65535: CheckRecordLimits).
std::uint32_t SetFieldOffsets(std::span<TFieldDesc> descs);

// 9 + the sum of (PhysSize + 1) over the fields that are neither auto-increment nor computed.
std::uint32_t GetRecordSize(std::span<const TFieldDesc> descs);

// Checks a new table's descriptors in order, stopping at the first error, and normalises them:
//  - FieldName trimmed of blanks and control characters and cut to 30 characters (stored
//    back); empty, not starting with a letter, "_" or a character 128-254, or equal
//    (case-insensitive) to another field's name: 10038;
//  - a FieldNo used twice, type 0, a type without value handling (16, 17, 19 and above), a
//    string, bytes or variable-bytes field whose Size is not 1-250, or Computed set when
//    allowComputed is false: 10000 (every other type gets Size 0);
//  - a DefaultValue, MinValue or MaxValue that is not empty and not a valid value text of the
//    type (IsValidValueText): 10006;
// then Scale 0 for every type but BCD, PhysSize and PhysScale derived, and when assignOffsets is
// set the offsets of SetFieldOffsets. Errors name the table and the field.
void CheckFieldDescs(std::string_view tableName, std::span<TFieldDesc> descs, bool allowComputed,
                     bool assignOffsets);

// The limits of a data file, checked when it is created: more than 128 BLOB fields: 9498; a
// record size above 65535: 9477. Returns the record size.
std::uint32_t CheckRecordLimits(std::string_view tableName, std::span<const TFieldDesc> descs);

// The record header. Record points at a whole record of at least 9 bytes.
inline bool IsRecordDeleted(const std::uint8_t* record) {
  return record[0] != 0;
}
inline void SetRecordDeleted(std::uint8_t* record, bool deleted) {
  record[0] = deleted ? 1 : 0;
}
// Bytes 1-4: a live record's own number, a deleted record's next deleted record.
inline std::int32_t GetRecordLink(const std::uint8_t* record) {
  std::int32_t value;
  std::memcpy(&value, record + 1, 4);
  return value;
}
inline void SetRecordLink(std::uint8_t* record, std::int32_t value) {
  std::memcpy(record + 1, &value, 4);
}
inline std::int32_t GetRecordAutoInc(const std::uint8_t* record) {
  std::int32_t value;
  std::memcpy(&value, record + kRecordAutoIncOffset, 4);
  return value;
}
inline void SetRecordAutoInc(std::uint8_t* record, std::int32_t value) {
  std::memcpy(record + kRecordAutoIncOffset, &value, 4);
}
// The header a write gives a live record: cleared, then its own number as link and its
// AUTOINC value.
inline void StampRecordHeader(std::uint8_t* record, std::int32_t number, std::int32_t autoInc) {
  std::memset(record, 0, kRecordHeaderSize);
  SetRecordLink(record, number);
  SetRecordAutoInc(record, autoInc);
}

// Reads a field of Record into Value and returns whether it has a value (false: NULL).
// Auto-increment fields are never NULL and copy PhysSize bytes from Offset; BLOB fields copy the
// 4 bytes of the block number or open handle from Offset + 1; every other type PhysSize bytes
// from Offset + 1 (all zero for a NULL field). Value must hold PhysSize bytes.
bool GetRecordField(const TFieldDesc& desc, const std::uint8_t* record, std::uint8_t* value);

// What writing a field needs to know of its table and caller.
struct TFieldWriteContext {
  std::uint16_t LanguageId = 0;  // the table's language and sort order, for CharCase
  std::uint16_t SortId = 0;
  bool WriteComputed = false;  // the SQL executor fills computed columns; others leave them
  bool BlobEmpty = false;      // an open BLOB handle (negative value) whose BLOB is empty
};

// Writes a field of Record; Value nullptr stores NULL.
//  - a Computed field is written only with WriteComputed set;
//  - NULL: indicator 0 and the value bytes zero (4 for a BLOB); auto-increment fields unchanged;
//  - string: the characters of Value up to its terminator, at most Size of them, trailing
//    blanks removed, CharCase 1 or 2 applied by the table's language, stored zero-terminated in
//    zeroed bytes; an empty result is stored as NULL;
//  - BLOB: the 4-byte value at Offset + 1; indicator 1 above 0, 0 at 0, and for a negative
//    value (an open handle) the opposite of BlobEmpty; the sequence number is kept;
//  - boolean: normalised to 0 or 1, indicator 1;
//  - auto-increment: PhysSize bytes at Offset, no indicator;
//  - every other type: indicator 1 and PhysSize bytes at Offset + 1.
// Value must hold PhysSize bytes (4 for a BLOB). The caller re-evaluates computed columns.
void SetRecordField(const TFieldDesc& desc, std::uint8_t* record, const std::uint8_t* value,
                    const TFieldWriteContext& context);

}  // namespace engine
