// A cell's value read as another type: numbers, whole numbers (half to even), booleans and
// dates (the 1900 system with its day that never was, the 1904 system, times of day), and the
// conversions refused with their messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "engine/base/DateUtils.h"
#include "platform/xls/CellValue.h"
#include "platform/xls/XlsError.h"

namespace {

using platform::CellValue;
using platform::EXlsError;
using platform::XlsFault;

// The conversion's result as text, or the message of the error it throws.
template <typename F>
std::string Outcome(F convert) {
  // Turning both endings into text lets one column of a case hold either a value or a message.
  // Only EXlsError is caught; another exception fails the test.
  try {
    return convert();
  } catch (const EXlsError& error) {
    // EXPECT and not ASSERT, which returns without a value and so does not compile in a function
    // that returns a string.
    EXPECT_EQ(error.Fault(), XlsFault::Conversion);
    return error.what();
  }
}

// The last three fields are what AsNumber, AsInteger and AsBoolean give, or the message when they
// refuse. A text can pass one and fail another: " 12.5 " is a number but not a boolean, and
// "Verdadero" the reverse.
struct ConversionCase {
  const char* label;
  CellValue value;
  const char* number;
  const char* integer;
  const char* boolean;
};

class Conversions : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversions, GiveTheValueOrRefuse) {
  const ConversionCase& c = GetParam();
  char number[64];
  EXPECT_EQ(Outcome([&] {
              // 17 significant digits tell any double from its neighbours, so a conversion that is
              // slightly off would show.
              std::snprintf(number, sizeof number, "%.17g", c.value.AsNumber());
              return std::string(number);
            }),
            c.number);
  // A half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2 and the date
  // 45351.5 gives 45352. 1e19 is refused, being above the largest signed 64-bit integer, about
  // 9.22e18.
  EXPECT_EQ(Outcome([&] { return std::to_string(c.value.AsInteger()); }), c.integer);
  // Any number but zero is true, dates included, and an empty cell is false. A text counts only as
  // a logical word, so digits are refused.
  EXPECT_EQ(Outcome([&] { return std::string(c.value.AsBoolean() ? "true" : "false"); }),
            c.boolean);
}

const char kNotANumber[] = "El texto \"doce\" de la celda no es un número.";
// An error cell refuses the three conversions with this same message, even the boolean one.
const char kDivZero[] = "La celda tiene el error #DIV/0! y no un valor.";

INSTANTIATE_TEST_SUITE_P(
    Values, Conversions,
    ::testing::Values(
        ConversionCase{"Empty", CellValue(), "0", "0", "false"},
        ConversionCase{"TwoAndAHalf", CellValue::Number(2.5), "2.5", "2", "true"},
        ConversionCase{"ThreeAndAHalf", CellValue::Number(3.5), "3.5", "4", "true"},
        ConversionCase{"MinusTwoAndAHalf", CellValue::Number(-2.5), "-2.5", "-2", "true"},
        ConversionCase{"Zero", CellValue::Number(0), "0", "0", "false"},
        ConversionCase{"TooLargeForAnInteger", CellValue::Number(1e19), "1e+19",
                       "El número de la celda no cabe en un entero.", "true"},
        ConversionCase{"Date", CellValue::Date(45351.5, false), "45351.5", "45352", "true"},
        ConversionCase{"True", CellValue::Boolean(true), "1", "1", "true"},
        ConversionCase{"False", CellValue::Boolean(false), "0", "0", "false"},
        ConversionCase{"NumberText", CellValue::Text(" 12.5 "), "12.5", "12",
                       "El texto \" 12.5 \" de la celda no es un valor lógico."},
        ConversionCase{"SpanishTrue", CellValue::Text("Verdadero"),
                       "El texto \"Verdadero\" de la celda no es un número.",
                       "El texto \"Verdadero\" de la celda no es un número.", "true"},
        ConversionCase{"EnglishFalse", CellValue::Text("FALSE"),
                       "El texto \"FALSE\" de la celda no es un número.",
                       "El texto \"FALSE\" de la celda no es un número.", "false"},
        ConversionCase{"Word", CellValue::Text("doce"), kNotANumber, kNotANumber,
                       "El texto \"doce\" de la celda no es un valor lógico."},
        ConversionCase{"Error", CellValue::Error(0x07), kDivZero, kDivZero, kDivZero}),
    [](const auto& info) { return std::string(info.param.label); });

// Splits milliseconds into whole days, for DecodeDate, and the rest of the day. A rest of 49530000
// gives 13 hours, 825 minutes % 60 = 45 and 49530 seconds % 60 = 30, so 13:45:30. The timestamp
// must not be negative, as % would then give a negative rest.
std::string Timestamp(std::int64_t ts) {
  const engine::TDateParts d = engine::DecodeDate(ts / engine::kMsPerDay);
  const std::int64_t ms = ts % engine::kMsPerDay;
  char text[40];
  // The casts match %lld, since std::int64_t is long on some platforms and long long on others.
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02lld:%02lld:%02lld.%03lld",
                static_cast<long long>(d.Year), d.Month, d.Day,
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

// The flag inside the value picks the date system: true is the 1904 one, where serial 0 is 1
// January 1904.
struct DateCase {
  CellValue value;
  const char* expected;
};

class Dates : public ::testing::TestWithParam<DateCase> {};

TEST_P(Dates, AreEngineTimestamps) {
  // A plain number is read as a date too, but a text is refused even when it is written like one.
  EXPECT_EQ(Outcome([&] { return Timestamp(GetParam().value.AsDateTime()); }), GetParam().expected);
}

// For numbers that match no day: serial 60, negative ones and those after 31 December 9999, serial
// 2958465. Cells that hold no number get another message.
const char kNoDate[] = "El número de la celda no es una fecha.";

// From 61 on, a serial counts days from 30 December 1899, so 61 is 1 March 1900. From 1 to 59 it
// lands one day later than that count, which makes 1 the first of January and 59 the 28th of
// February. 0.5 has no whole day and stays on 30 December 1899, at noon.
INSTANTIATE_TEST_SUITE_P(
    Serials, Dates,
    ::testing::Values(DateCase{CellValue::Date(1, false), "1900-01-01 00:00:00.000"},
                      DateCase{CellValue::Date(59, false), "1900-02-28 00:00:00.000"},
                      // The 1900 system counts a 29 February 1900 that never was.
                      DateCase{CellValue::Date(60, false), kNoDate},
                      DateCase{CellValue::Date(61, false), "1900-03-01 00:00:00.000"},
                      DateCase{CellValue::Date(45351, false), "2024-02-29 00:00:00.000"},
                      DateCase{CellValue::Number(45291.573263888889), "2023-12-31 13:45:30.000"},
                      // Rounded to the millisecond, into the next day when it comes to that.
                      DateCase{CellValue::Date(45351.9999999999, false), "2024-03-01 00:00:00.000"},
                      DateCase{CellValue::Date(0.5, false), "1899-12-30 12:00:00.000"},
                      DateCase{CellValue::Date(0, true), "1904-01-01 00:00:00.000"},
                      DateCase{CellValue::Number(43524.75, true), "2023-03-01 18:00:00.000"},
                      DateCase{CellValue::Date(2958465, false), "9999-12-31 00:00:00.000"},
                      DateCase{CellValue::Date(2958466, false), kNoDate},
                      DateCase{CellValue::Date(-1, false), kNoDate},
                      DateCase{CellValue::Text("2024-02-29"), "La celda no contiene una fecha."},
                      DateCase{CellValue(), "La celda no contiene una fecha."}));

// The extremes of a double keep the plain form: every digit written out.
TEST(NumberText, WritesTheExtremesWithoutExponent) {
  // Negative zero loses its sign, so no cell reads as "-0".
  EXPECT_EQ(CellValue::Number(-0.0).AsText(","), "0");
  const std::string largest = CellValue::Number(1.7976931348623157e308).AsText(",");
  // An exponent of 308 means 309 digits before the separator. Rounding to 15 significant digits
  // leaves 179769313486232, so the sixteenth digit compared is already a zero.
  EXPECT_EQ(largest.size(), 309u);
  EXPECT_EQ(largest.substr(0, 16), "1797693134862320");
  // Position 15 is the first after the significant digits; from there on only zeros may follow.
  EXPECT_EQ(largest.find_first_not_of('0', 15), std::string::npos);
  const std::string smallest = CellValue::Number(-4.9406564584124654e-324).AsText(",");
  // At 4.94e-324 the first significant digit is the 324th decimal, hence 323 zeros before the 15
  // digits.
  EXPECT_EQ(smallest, "-0," + std::string(323, '0') + "494065645841247");
}

}  // namespace
