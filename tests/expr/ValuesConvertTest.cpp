/*
 * Checks the conversion of field values between column types, the parsing of date and time texts,
 * the validation of value texts and the normalising of booleans. Small factories build a Value, a
 * zero-filled conversion buffer with its type and size. Convert copies it, lets ConvertFieldValue
 * work in place on the copy and returns the result, or nothing on failure. The case table then
 * compares entire buffers, so stale bytes left behind a shorter result fail a test just as a wrong
 * value does.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "engine/base/DateUtils.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/NumberUtils.h"
#include "engine/expr/Values.h"

namespace engine {
namespace {

// A value as a conversion buffer holds it.
struct Value {
  std::uint8_t type = 0;
  std::uint8_t size = 0;
  // Starts as zeros, which the comparison relies on: the bytes behind the value are compared too.
  std::array<std::uint8_t, kConvertBufferSize> bytes{};

  // Type and size are left out, because Convert does not update the size of its result. As a
  // consequence, values of different types with equal bytes are equal.
  bool operator==(const Value& other) const { return bytes == other.bytes; }
};

void PrintTo(const Value& v, std::ostream* os) {
  *os << "type " << int(v.type) << " [";
  // Only the first 12 bytes are printed, so two values that differ further on look the same in a
  // failure message.
  for (int i = 0; i < 12; ++i) *os << ' ' << int(v.bytes[i]);
  *os << " ]";
}

template <class T>
Value Make(std::uint8_t type, T value) {
  Value v;
  v.type = type;
  // The size follows from the C++ type of the argument, so callers must pass exactly the width
  // that the field type stores, such as std::int32_t for a date.
  v.size = sizeof value;
  std::memcpy(v.bytes.data(), &value, sizeof value);
  return v;
}

// A size of 0 means that none was given; the text then gets its length plus one for the
// terminating zero. Str("abc") has size 4.
Value Str(const std::string& text, std::uint8_t size = 0) {
  Value v;
  v.type = fldString;
  v.size = size != 0 ? size : static_cast<std::uint8_t>(text.size() + 1);
  // Needs no terminator of its own, as the rest of the buffer is zero. The text must fit into the
  // buffer.
  std::memcpy(v.bytes.data(), text.data(), text.size());
  return v;
}
// The size is the plain number of bytes, without a terminator. A std::string is taken because the
// bytes may contain zeros, for which the caller passes the length explicitly.
Value Bytes(const std::string& bytes, std::uint8_t type = fldBytes) {
  Value v = Str(bytes, static_cast<std::uint8_t>(bytes.size()));
  v.type = type;
  return v;
}
Value I16(std::int16_t x) {
  return Make(fldSmallInt, x);
}
Value W16(std::uint16_t x) {
  return Make(fldWord, x);
}
// Takes the raw 16-bit word, so a test can also pass a true value other than 1, such as 7.
Value Bool(std::uint16_t x) {
  return Make(fldBoolean, x);
}
// Callers write the lowest value as -2147483647 - 1, because the literal 2147483648 does not fit
// into a 32-bit int.
Value I32(std::int32_t x) {
  return Make(fldInteger, x);
}
Value I64(std::int64_t x) {
  return Make(fldLargeInt, x);
}
Value F64(double x) {
  return Make(fldFloat, x);
}
// Dereferences the result of EncodeDate, so the date must exist; impossible dates are tested as
// texts instead.
Value Date(int y, int m, int d) {
  return Make(fldDate, *EncodeDate(y, m, d));
}
// A time is held as milliseconds since midnight: 13:45:10.250 becomes 49510250.
Value Time(int h, int m, int s, int ms) {
  return Make(fldTime, ((h * 60 + m) * 60 + s) * 1000 + ms);
}
// A timestamp is a double that counts milliseconds: the day number times 86400000, plus the time
// within the day.
Value Stamp(double day, double ms) {
  return Make(fldTimeStamp, day * 86400000.0 + ms);
}
Value Bcd(std::int64_t currency, int places) {
  TBcd bcd;
  EXPECT_TRUE(CurrencyToBCD(currency, places, bcd));
  return Make(fldBCD, bcd);
}

// The converted value, or nothing when the conversion failed (its buffer must then be zero).
std::optional<Value> Convert(const Value& from, std::uint8_t to, std::uint8_t toSize = 0,
                             std::uint8_t toScale = 4) {
  // The conversion overwrites its buffer, so it works on a copy and the source of the case stays
  // intact.
  Value v = from;
  if (!ConvertFieldValue(from.type, from.size, 0, to, toSize, toScale, v.bytes.data())) {
    // Compares with a fresh, all-zero buffer: after a failure not even part of the source may be
    // left.
    EXPECT_EQ(v.bytes, Value{}.bytes) << "a failed conversion leaves zero";
    return std::nullopt;
  }
  // Only the type is brought up to date; the size is still that of the source.
  v.type = to;
  return v;
}

// One row of the table. An expected value that is empty means that the conversion must fail, and
// toSize matters where the target is cut to a length.
struct Case {
  const char* what;
  Value from;
  std::uint8_t to;
  std::uint8_t toSize;
  std::optional<Value> expected;
};

// Shows the description of the case as its parameter in the test output instead of a byte dump.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

class ConvertFieldValueTest : public testing::TestWithParam<Case> {};

TEST_P(ConvertFieldValueTest, Converts) {
  const Case& c = GetParam();
  // Two empty optionals are equal, so one comparison covers both the conversions that succeed and
  // those that must fail.
  EXPECT_EQ(Convert(c.from, c.to, c.toSize), c.expected);
}

// Left without a value on purpose; it names the expected failure in the table.
const std::optional<Value> kFails;
// The day number that a time without a date gets when it becomes a timestamp.
constexpr double kTimeDay = 693594;

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertFieldValueTest,
    testing::Values(
        // Strings.
        Case{"string same type cut", Str("abcdef"), fldString, 3, Str("abc")},
        Case{"string to date", Str("2023-02-28"), fldDate, 0, Date(2023, 2, 28)},
        Case{"bad date", Str("2023-02-30"), fldDate, 0, kFails},
        Case{"string to boolean", Str("true"), fldBoolean, 0, Bool(1)},
        Case{"string to boolean false", Str("FALSE"), fldBoolean, 0, Bool(0)},
        Case{"bad boolean", Str("yes"), fldBoolean, 0, kFails},
        Case{"string to small integer out of range", Str("70000"), fldSmallInt, 0, kFails},
        Case{"string to small integer", Str("-32768"), fldSmallInt, 0, I16(-32768)},
        Case{"string to word out of range", Str("-1"), fldWord, 0, kFails},
        Case{"string to word", Str("65535"), fldWord, 0, W16(65535)},
        Case{"string past 32 bits to small integer", Str("5000000000"), fldSmallInt, 0, kFails},
        Case{"string to integer", Str(" -123 "), fldInteger, 0, I32(-123)},
        Case{"bad integer", Str("12x"), fldInteger, 0, kFails},
        Case{"string past 32 bits", Str("2147483648"), fldInteger, 0, kFails},
        Case{"string to float", Str("12.5"), fldFloat, 0, F64(12.5)},
        Case{"comma is no decimal separator", Str("12,5"), fldFloat, 0, kFails},
        Case{"string to BCD", Str("12.3456"), fldBCD, 0, Bcd(123456, 4)},
        Case{"bad BCD", Str("1e40"), fldBCD, 0, kFails},
        Case{"string to bytes", Str("abcdef"), fldBytes, 3, Bytes("abc")},
        Case{"string to time", Str("13:45:10.250"), fldTime, 0, Time(13, 45, 10, 250)},
        Case{"string to timestamp", Str("2023-02-28 01:30 PM"), fldTimeStamp, 0,
             Stamp(*EncodeDate(2023, 2, 28), 13.5 * 3600000)},
        Case{"string to large integer", Str("-9223372036854775808"), fldLargeInt, 0,
             I64(std::numeric_limits<std::int64_t>::min())},
        Case{"string to BLOB", Str("abc"), fldBlob, 0, kFails},
        // Dates, times and timestamps.
        Case{"date to string", Date(987, 3, 4), fldString, 0, Str("0987-03-04")},
        Case{"date to timestamp", Date(2000, 1, 1), fldTimeStamp, 0,
             Stamp(*EncodeDate(2000, 1, 1), 0)},
        Case{"date to bytes", Date(1, 1, 1), fldBytes, 8, Bytes(std::string("\1\0\0\0", 4))},
        Case{"date to integer", Date(2000, 1, 1), fldInteger, 0, kFails},
        Case{"time to string", Time(13, 45, 10, 250), fldString, 0, Str("13:45:10.250")},
        Case{"time with milliseconds only", Time(13, 45, 0, 250), fldString, 0,
             Str("13:45:00.250")},
        Case{"time to timestamp", Time(13, 45, 10, 250), fldTimeStamp, 0,
             Stamp(kTimeDay, ((13 * 60 + 45) * 60 + 10) * 1000 + 250)},
        Case{"time to integer", Time(1, 0, 0, 0), fldInteger, 0, kFails},
        Case{"timestamp to string", Stamp(*EncodeDate(2023, 2, 28), 3723004), fldString, 0,
             Str("2023-02-28 01:02:03.4")},
        Case{"timestamp to date", Stamp(*EncodeDate(2023, 2, 28), 3723004), fldDate, 0,
             Date(2023, 2, 28)},
        Case{"timestamp to time", Stamp(*EncodeDate(2023, 2, 28), 3723004.4), fldTime, 0,
             Time(1, 2, 3, 4)},
        Case{"timestamp rounds to the millisecond", Make(fldTimeStamp, 86400000.0 * 3 - 0.4),
             fldDate, 0, Make(fldDate, std::int32_t{3})},
        Case{"infinite timestamp", Make(fldTimeStamp, double{INFINITY}), fldDate, 0, kFails},
        Case{"timestamp to float", Stamp(1, 0), fldFloat, 0, kFails},
        // Booleans.
        Case{"boolean to string", Bool(1), fldString, 0, Str("True")},
        Case{"false to string", Bool(0), fldString, 0, Str("False")},
        Case{"boolean to small integer", Bool(7), fldSmallInt, 0, I16(1)},
        Case{"boolean to integer", Bool(1), fldInteger, 0, I32(1)},
        Case{"boolean to large integer", Bool(0), fldLargeInt, 0, I64(0)},
        Case{"boolean to BCD", Bool(1), fldBCD, 0, Bcd(10000, 4)},
        Case{"boolean to float", Bool(1), fldFloat, 0, kFails},
        // Small integers and words.
        Case{"small integer to string", I16(-5), fldString, 0, Str("-5")},
        Case{"small integer to boolean", I16(-1), fldBoolean, 0, Bool(1)},
        Case{"negative small integer to word", I16(-1), fldWord, 0, kFails},
        Case{"small integer to word", I16(32767), fldWord, 0, W16(32767)},
        Case{"small integer to integer", I16(-1), fldInteger, 0, I32(-1)},
        Case{"small integer to float", I16(-7), fldFloat, 0, F64(-7)},
        Case{"small integer to BCD", I16(-7), fldBCD, 0, Bcd(-70000, 4)},
        Case{"small integer to large integer", I16(-32768), fldLargeInt, 0, I64(-32768)},
        Case{"small integer to date", I16(1), fldDate, 0, kFails},
        Case{"word to string", W16(65535), fldString, 0, Str("65535")},
        Case{"word to boolean", W16(2), fldBoolean, 0, Bool(1)},
        Case{"word too large for small integer", W16(65535), fldSmallInt, 0, kFails},
        Case{"word to small integer", W16(32767), fldSmallInt, 0, I16(32767)},
        Case{"word to integer", W16(65535), fldInteger, 0, I32(65535)},
        Case{"word to large integer", W16(65535), fldLargeInt, 0, I64(65535)},
        Case{"word to float", W16(3), fldFloat, 0, F64(3)},
        // Integers.
        Case{"integer to string", I32(-2147483647 - 1), fldString, 0, Str("-2147483648")},
        Case{"integer too large for small integer", I32(100000), fldSmallInt, 0, kFails},
        Case{"integer to small integer", I32(-32768), fldSmallInt, 0, I16(-32768)},
        Case{"integer to word", I32(65535), fldWord, 0, W16(65535)},
        Case{"integer to float", I32(100000), fldFloat, 0, F64(100000)},
        Case{"integer to BCD", I32(-3), fldBCD, 0, Bcd(-30000, 4)},
        Case{"integer to large integer", I32(-3), fldLargeInt, 0, I64(-3)},
        Case{"integer to boolean", I32(1), fldBoolean, 0, kFails},
        Case{"integer same type", I32(17), fldInteger, 0, I32(17)},
        Case{"large integer to string", I64(-9000000000), fldString, 0, Str("-9000000000")},
        Case{"large integer to small integer", I64(0x123456789), fldSmallInt, 0, kFails},
        Case{"large integer too large for integer", I64(0x123456789), fldInteger, 0, kFails},
        Case{"large integer to integer", I64(-2147483648), fldInteger, 0, I32(-2147483647 - 1)},
        Case{"large integer to float", I64(std::int64_t{1} << 53), fldFloat, 0,
             F64(9007199254740992.0)},
        Case{"large integer to BCD", I64(922337203685477), fldBCD, 0, Bcd(9223372036854770000, 4)},
        Case{"large integer too big for BCD", I64(922337203685478), fldBCD, 0, kFails},
        Case{"large integer to time", I64(1), fldTime, 0, kFails},
        // Floats.
        Case{"float to string", F64(12.5), fldString, 0, Str("12.5")},
        Case{"float to integer truncates", F64(-2.7), fldInteger, 0, I32(-2)},
        Case{"float too large for small integer", F64(70000.9), fldSmallInt, 0, kFails},
        Case{"float to small integer", F64(-32768.9), fldSmallInt, 0, I16(-32768)},
        Case{"float to large integer", F64(-1e18), fldLargeInt, 0, I64(-1000000000000000000)},
        Case{"float to BCD", F64(1.23456), fldBCD, 0, Bcd(12346, 4)},
        Case{"float out of 64 bits", F64(1e19), fldInteger, 0, kFails},
        Case{"NaN to integer", F64(NAN), fldInteger, 0, kFails},
        Case{"float to date", F64(1), fldDate, 0, kFails},
        // BCD.
        Case{"BCD to string", Bcd(125000, 4), fldString, 0, Str("12.5")},
        Case{"negative BCD to string", Bcd(-1, 4), fldString, 0, Str("-0.0001")},
        Case{"whole BCD to string", Bcd(120000, 2), fldString, 0, Str("12")},
        Case{"BCD to float", Bcd(125000, 4), fldFloat, 0, F64(12.5)},
        Case{"BCD to integer truncates", Bcd(-129000, 4), fldInteger, 0, I32(-12)},
        Case{"BCD too large for small integer", Bcd(700009999, 4), fldSmallInt, 0, kFails},
        Case{"BCD to word", Bcd(655359999, 4), fldWord, 0, W16(65535)},
        Case{"BCD to large integer", Bcd(129000, 4), fldLargeInt, 0, I64(12)},
        Case{"BCD to boolean", Bcd(10000, 4), fldBoolean, 0, kFails},
        Case{"BCD to bytes", Bcd(0, 4), fldBytes, 2, Bytes(std::string("\x20\x04", 2))},
        // Bytes.
        Case{"bytes to integer", Bytes("\x01\x02\x03\x04\x05"), fldInteger, 0, I32(0x04030201)},
        Case{"bytes to string", Bytes("abc"), fldString, 2, Str("ab")},
        Case{"bytes to date", Bytes("\x05"), fldDate, 0, Make(fldDate, std::int32_t{5})},
        Case{"bytes to variable bytes", Bytes("abcdef"), fldVarBytes, 4, Bytes("abcd")},
        Case{"variable bytes to bytes", Bytes("abcdef", fldVarBytes), fldBytes, 9, Bytes("abcdef")},
        Case{"bytes to BLOB", Bytes("abc"), fldBlob, 0, kFails},
        // Sources without conversions keep the buffer.
        Case{"BLOB source", Bytes("raw", fldBlob), fldString, 0, Bytes("raw", fldBlob)},
        Case{"untyped source", Bytes("raw", fldNone), fldInteger, 0, Bytes("raw", fldNone)}));

// The other cases use the default scale of 4; here the target scale decides how many places the
// result has.
TEST(ConvertFieldValueTest, BcdTakesTheTargetScale) {
  TBcd bcd;
  ASSERT_TRUE(CurrencyToBCD(123456, 2, bcd));
  // The expected BCD is built from the same number, 12.3456, with 2 places, so both ways must end
  // in identical bytes.
  EXPECT_EQ(Convert(Str("12.3456"), fldBCD, 0, 2), Make(fldBCD, bcd));
  // A scale of 40 is refused even for a value as small as 1.
  EXPECT_EQ(Convert(Str("1"), fldBCD, 0, 40), std::nullopt);
}

TEST(ConvertFieldValueTest, SameTypeLeavesOtherBytes) {
  Value v = I32(5);
  // Byte 200 lies far behind the 4 bytes of the integer.
  v.bytes[200] = 9;  // whatever follows the value stays for a value that needs no conversion
  EXPECT_TRUE(ConvertFieldValue(fldInteger, 4, 0, fldInteger, 4, 0, v.bytes.data()));
  EXPECT_EQ(v.bytes[200], 9);
  // The 250 characters end exactly at the cut, so the last one at index 249 must survive and index
  // 250 must hold the terminator.
  Value s = Str(std::string(250, 'x'), 255);  // a size above the buffer is cut at 250 characters
  EXPECT_TRUE(ConvertFieldValue(fldString, 255, 0, fldString, 255, 0, s.bytes.data()));
  EXPECT_EQ(s.bytes[249], 'x');
  EXPECT_EQ(s.bytes[250], 0);
}

// The function parses the text in the buffer and puts the binary value in its place. The expected
// buffers are zero behind the value, so the rest of the longer text must be wiped as well.
TEST(StrToTemporalValueTest, ReplacesTheTextByTheValue) {
  struct Case {
    const char* text;
    std::uint8_t type;
    std::optional<Value> expected;
  };
  // A date alone is enough for a timestamp and means midnight, but a time alone is no date. 12:00
  // AM is the start of the day, 0 milliseconds, and an empty text is refused.
  const Case cases[] = {
      {"2023-02-28", fldDate, Date(2023, 2, 28)},
      {"12:00 AM", fldTime, Time(0, 0, 0, 0)},
      {"2023-02-28 13:45:10.250", fldTimeStamp,
       Stamp(*EncodeDate(2023, 2, 28), ((13 * 60 + 45) * 60 + 10) * 1000 + 250)},
      {"2023-02-28", fldTimeStamp, Stamp(*EncodeDate(2023, 2, 28), 0)},
      {"13:45", fldDate, std::nullopt},
      {"25:00", fldTime, std::nullopt},
      {"", fldTimeStamp, std::nullopt},
  };
  for (const Case& c : cases) {
    Value v = Str(c.text);
    // Kept for the failing cases: unlike ConvertFieldValue, which zeroes the buffer, this function
    // must leave the text as it was.
    const Value before = v;
    const bool ok = StrToTemporalValue(v.bytes.data(), c.type);
    EXPECT_EQ(ok, c.expected.has_value()) << c.text;
    // With no expected value, the buffer is compared with its state before the call.
    EXPECT_EQ(v, c.expected.value_or(before)) << c.text;
  }
  Value text = Str("not a date");
  // A type that is not temporal asks for no work: the call succeeds and the text stays, whatever
  // it says.
  EXPECT_TRUE(StrToTemporalValue(text.bytes.data(), fldInteger));
  EXPECT_EQ(text, Str("not a date"));
}

// Only judges whether a text could stand for a value of the type; nothing is converted.
TEST(IsValidValueTextTest, ChecksTextsByType) {
  struct Case {
    const char* text;
    std::uint8_t type;
    bool valid;
  };
  // An empty text passes for integer and date, and string, byte and BLOB types take anything. The
  // CURRENT_ words are matched in any case and must suit the type: a timestamp takes all three, a
  // date refuses CURRENT_TIME and CURRENT_TIMESTAMP, and a time refuses CURRENT_DATE. Numbers are
  // tried on both sides of their limits, such as 65535 and 65536 for a word. Booleans accept the
  // words true and false but not 1.
  const Case cases[] = {
      {"", fldInteger, true},
      {"", fldDate, true},
      {"whatever", fldString, true},
      {"whatever", fldBytes, true},
      {"whatever", fldVarBytes, true},
      {"whatever", fldBlob, true},
      {"current_date", fldDate, true},
      {"CURRENT_TIME", fldDate, false},
      {"2024-02-29", fldDate, true},
      {"2023-02-29", fldDate, false},
      {"TRUE", fldBoolean, true},
      {"false", fldBoolean, true},
      {"1", fldBoolean, false},
      {"-32768", fldSmallInt, true},
      {"40000", fldSmallInt, false},
      {"2147483647", fldInteger, true},
      {"2147483648", fldInteger, false},
      {"1.5", fldInteger, false},
      {"-1.5E3", fldFloat, true},
      {"1,5", fldFloat, false},
      {"12.3456", fldBCD, true},
      {"abc", fldBCD, false},
      {"Current_Time", fldTime, true},
      {"CURRENT_DATE", fldTime, false},
      {"10:30 PM", fldTime, true},
      {"10:61", fldTime, false},
      {"current_time", fldTimeStamp, true},
      {"CURRENT_DATE", fldTimeStamp, true},
      {"CURRENT_TIMESTAMP", fldTimeStamp, true},
      {"2023-01-01", fldTimeStamp, true},
      {"2023-01-01 10:00", fldTimeStamp, true},
      {"10:00", fldTimeStamp, true},
      {"2023-01-01 25:00", fldTimeStamp, false},
      {"CURRENT_TIMESTAMP", fldDate, false},
      {"65535", fldWord, true},
      {"65536", fldWord, false},
      {"-1", fldWord, false},
      {"-9223372036854775808", fldLargeInt, true},
      {"9223372036854775808", fldLargeInt, false},
  };
  for (const Case& c : cases) {
    // The type is printed with the text because the same text appears under several types with
    // different results.
    EXPECT_EQ(IsValidValueText(c.text, c.type), c.valid) << c.text << " " << int(c.type);
  }
}

TEST(NormalizeBooleanTest, AnyOtherWordIsTrue) {
  EXPECT_EQ(NormalizeBoolean(0), 0);
  EXPECT_EQ(NormalizeBoolean(1), 1);
  // All 16 bits set is how a small integer of -1 looks as a word, and the conversion table expects
  // that to be true as well.
  EXPECT_EQ(NormalizeBoolean(0xFFFF), 1);
  EXPECT_EQ(NormalizeBoolean(2), 1);
}

}  // namespace
}  // namespace engine
