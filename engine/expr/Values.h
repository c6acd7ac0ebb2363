// Typed values of expressions: the value buffers that expression nodes, records, pages and the
// serialised expression form grow in whole blocks, and the conversions of a value from one field
// type to another or from text.
//
// A value buffer is a heap block together with the caller's record of its size (Allocated).
// The block only grows, in multiples of the block size, and the bytes it gains are zero; asking
// for nothing frees it.
//
// A value is held in the encoding a record holds it (FieldTypes.h); a BCD value is the 34-byte
// TBcd, whose arithmetic goes through a currency value (a signed 64-bit count of
// ten-thousandths). Value texts are the engine's own forms (ValueText.h): "." is the decimal
// separator everywhere, BCD texts included.
//
// None of the conversions raises: they report failure by their result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace engine {

// Makes Buffer hold at least NewSize bytes. NewSize below 1 frees the block (Allocated 0).
// Otherwise NewSize is rounded up to a multiple of BlockSize (below 1 counts as 1); a block
// already that large is left alone, else it is reallocated with its bytes kept and the new ones
// zero, and Allocated becomes the rounded size. Allocation failures (std::bad_alloc) propagate;
// a rounded size past the 32-bit range is one.
void ResizeBuffer(std::int32_t new_size, std::int32_t block_size,
                  std::unique_ptr<std::uint8_t[]>& buffer, std::int32_t& allocated);

// The bytes a conversion buffer holds: one 250-character string and its terminator.
inline constexpr std::size_t kConvertBufferSize = 251;

// 0 and 1 as they are; every other word gives 1.
constexpr std::uint16_t NormalizeBoolean(std::uint16_t value) {
  return value > 1 ? 1 : value;
}

// The size of a value of a fixed-size type (date 4, boolean 2, small integer 2, integer 4, float
// 8, BCD 34, time 4, timestamp 8, word 2, unsigned integer 4, extended float 10, large integer
// 8); 0 for the types whose size is the value's own (string, BLOB, bytes) and unknown codes.
std::uint8_t FixedValueSize(std::uint8_t type);

// Buffer holds a zero-terminated text (read up to 255 characters: a buffer without a terminator
// holds at least 255 bytes, as a node's 256-byte value buffer does). For a date (2), time (10) or
// timestamp (11) the text is replaced by the value (4-byte day number, 4-byte milliseconds, or
// the 8-byte double day x 86 400 000 + milliseconds; the text's other bytes zeroed); false, with
// the buffer unchanged, when the text is no such value. Other types: true, buffer unchanged.
bool StrToTemporalValue(std::uint8_t* buffer, std::uint8_t dataType);

// Converts the value in Buffer (at least 251 bytes) from SourceType to TargetType in place.
//  - Same type (bytes and variable bytes count as one): a string or bytes value is cut to its
//    first min(SourceSize, TargetSize) bytes (a string to at most 250 characters) in a zeroed
//    buffer; any other value stays. True.
//  - A source type without conversions (untyped, BLOB, 13, 14, 16, 17, 19 and above): true,
//    buffer unchanged.
//  - Otherwise the buffer is zeroed and receives the converted value: a text whole and
//    zero-terminated, a number in the full size of its type (FixedValueSize, whatever
//    TargetSize says), raw bytes cut to min(source size, target size) where a fixed-size type
//    counts with its own size. False when the pair does not convert or the value does not (bad
//    text, a float outside the 64-bit range, a number that does not fit the BCD, an integer,
//    float or BCD whose whole part the target integer type cannot hold: 70000 into a small
//    integer, -1 into a word; values are never cut to their low bits), leaving 0, an all-zero
//    BCD or the empty text.
// SourceScale is not used; TargetScale gives the decimal places of a BCD result.
bool ConvertFieldValue(std::uint8_t sourceType, std::uint8_t sourceSize, std::uint8_t sourceScale,
                       std::uint8_t targetType, std::uint8_t targetSize, std::uint8_t targetScale,
                       std::uint8_t* buffer);

// Whether Text (cut to 255 characters) is an acceptable default, minimum or maximum value text
// of a field of the type. Empty texts, and every text for string, bytes, variable bytes and types
// without value texts, are. Dates also take CURRENT_DATE, times CURRENT_TIME, timestamps all three
// CURRENT_ words (without regard to case) and date or time texts.
bool IsValidValueText(std::string_view text, std::uint8_t dataType);

}  // namespace engine
