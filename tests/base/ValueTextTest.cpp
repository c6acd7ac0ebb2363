/*
 * Tests the conversions between text and dates, times, timestamps, booleans, floats, currency and
 * integers. Dates are day numbers, times are milliseconds within a day, and a timestamp is a
 * double holding the day number times kMsPerDay plus the time. The fixture sets a locale with a
 * decimal comma before each test and restores the old one afterwards, so a conversion that follows
 * the locale fails here. Many cases convert a value to text and back, which ties each writer to
 * its reader.
 */
#include "engine/base/ValueText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

#include "engine/base/DateUtils.h"

namespace engine {
namespace {

// A decimal comma, in the C++ global locale and (where the machine has one) in the C locale:
// the engine's value texts must not follow it.
struct CommaNumpunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

class ValueTextTest : public testing::Test {
 protected:
  void SetUp() override {
    // The new std::locale owns the facet and deletes it, so nothing here has to free it.
    savedGlobal_ = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
    // A null name only asks for the current setting. The answer is copied into a string because a
    // later setlocale call may overwrite the returned buffer.
    savedC_ = std::setlocale(LC_NUMERIC, nullptr);
    // A name the machine lacks leaves the C locale unchanged and the next is tried; if none
    // exists, only the C++ locale has the comma.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "es_ES.UTF-8"})
      if (std::setlocale(LC_NUMERIC, name)) break;
  }
  void TearDown() override {
    std::setlocale(LC_NUMERIC, savedC_.c_str());
    std::locale::global(savedGlobal_);
  }

 private:
  std::locale savedGlobal_;
  std::string savedC_;
};

// Day numbers count from 1 for 0001-01-01. An impossible date has no value, so a mistyped date in
// a test fails here.
std::int32_t Day(int y, int m, int d) {
  return EncodeDate(y, m, d).value();
}

// Catches only EConvertError; an error of another type escapes and fails the test.
template <class F>
std::string ErrorOf(F convert) {
  try {
    convert();
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "no error";
}

TEST_F(ValueTextTest, DatesReadAndWriteYearMonthDay) {
  EXPECT_EQ(StrToDateValue("2023-02-28"), Day(2023, 2, 28));
  // One-digit parts are accepted when reading, while writing pads to four, two and two digits.
  EXPECT_EQ(StrToDateValue("1-1-1"), 1);
  EXPECT_EQ(StrToDateValue(" 2024-2-29 "), Day(2024, 2, 29));
  EXPECT_EQ(DateToText(Day(2023, 2, 8)), "2023-02-08");
  EXPECT_EQ(DateToText(Day(33, 12, 1)), "0033-12-01");
  EXPECT_EQ(DateToText(1), "0001-01-01");
  for (std::int32_t day : {1, 693594, 738917, kMaxDay})
    EXPECT_EQ(StrToDateValue(DateToText(day)), day);
}

TEST_F(ValueTextTest, BadDatesRaiseTheConversionError) {
  EXPECT_EQ(ErrorOf([] { StrToDateValue("2023-02-30"); }), "'2023-02-30' is not a valid date");
  // Each text breaks one rule, such as a missing part, a wrong separator, a year outside 1 to
  // 9999, a number too long for an integer, or text after the date.
  for (const char* text :
       {"", "2023", "2023-02", "2023-02-", "2023/02/01", "2023-0x-01", "-2023-01-01", "0-01-01",
        "10000-01-01", "2023-13-01", "99999999999999999999999-1-1", "2023-01-01 10:00"})
    EXPECT_THROW(StrToDateValue(text), EConvertError) << text;
  EXPECT_TRUE(IsDateString("2000-02-29"));
  // 1900 is divisible by 100 but not by 400, so it has no 29 February.
  EXPECT_FALSE(IsDateString("1900-02-29"));
}

TEST_F(ValueTextTest, TimesReadHoursMinutesSecondsAndMilliseconds) {
  struct Case {
    const char* text;
    std::int32_t ms;
  };
  // The digits after the point are a count of milliseconds, not a decimal fraction: "08:00:01.5"
  // is 28800000 + 1000 + 5 = 28801005, the same as ".005". With AM, hour 12 is 0, so "12:30 AM" is
  // 30 minutes, 1800000.
  for (const Case& c :
       {Case{"12:30 PM", 45000000}, Case{"12:30 AM", 1800000}, Case{"1:05:07.250 pm", 47107250},
        Case{"am 9:00", 32400000}, Case{"23:59:59.999", kMsPerDay - 1}, Case{"0:0", 0},
        Case{" 08:00:01.500 ", 28801500}, Case{"08:00:01.5", 28801005},
        Case{"08:00:01.050", 28801050}, Case{"08:00:01.005", 28801005}, Case{"8:00pM", 72000000}})
    EXPECT_EQ(StrToTimeValue(c.text), c.ms) << c.text;
  EXPECT_EQ(ErrorOf([] { StrToTimeValue("25:00"); }), "'25:00' is not a valid time");
  // A fraction needs seconds before it and stops at 999, and hour 13 cannot go with PM.
  for (const char* text : {"", "12", "12:", ":30", "12:60", "12:30:60", "12:30.5", "13:00 PM",
                           "12:30:00.1000", "12:30 AM PM", "1a:00", "12:30:"})
    EXPECT_THROW(StrToTimeValue(text), EConvertError) << text;
}

TEST_F(ValueTextTest, TimesWriteEveryNonZeroPart) {
  struct Case {
    std::int32_t ms;
    bool twentyFour;
    const char* text;
  };
  // Milliseconds bring the seconds with them even when those are zero. They are written without
  // padding, so 7005 gives "07.5", which the reader takes back as 5 milliseconds. A negative time
  // counts back from midnight: -60000 is 23:59.
  for (const Case& c :
       {Case{8 * 3600000, true, "08:00"}, Case{8 * 3600000 + 9000, true, "08:00:09"},
        Case{8 * 3600000 + 500, true, "08:00:00.500"},
        Case{13 * 3600000 + 5 * 60000 + 7250, true, "13:05:07.250"},
        Case{13 * 3600000 + 5 * 60000 + 7005, true, "13:05:07.5"}, Case{0, false, "12:00 AM"},
        Case{12 * 3600000 + 1800000, false, "12:30 PM"}, Case{23 * 3600000, false, "11:00 PM"},
        Case{-60000, true, "23:59"}})
    EXPECT_EQ(TimeToText(c.ms, c.twentyFour), c.text) << c.ms;
  // Going there and back covers both clock styles, with midnight and the last millisecond of the
  // day as the ends.
  for (std::int32_t ms : {0, 1, 999, 1000, 28801500, 47107250, kMsPerDay - 1}) {
    EXPECT_EQ(StrToTimeValue(TimeToText(ms)), ms) << ms;
    EXPECT_EQ(StrToTimeValue(TimeToText(ms, false)), ms) << ms;
  }
}

TEST_F(ValueTextTest, TimestampsAreADateABlankAndATime) {
  // The cast comes first because a day number times kMsPerDay does not fit in 32 bits.
  const double noon = static_cast<double>(Day(2023, 2, 28)) * kMsPerDay + 12 * 3600000;
  EXPECT_EQ(StrToDateTimeValue("2023-02-28 12:00"), noon);
  EXPECT_EQ(StrToDateTimeValue("2023-02-28 0:00 PM"), noon);
  EXPECT_EQ(StrToDateTimeValue("2023-02-28"), noon - 12 * 3600000);
  // A time alone is read with no day part, giving just its 43200000 milliseconds.
  EXPECT_EQ(StrToDateTimeValue("12:00"), 12 * 3600000);
  EXPECT_EQ(DateTimeToText(noon), "2023-02-28 12:00");
  EXPECT_EQ(DateTimeToText(noon + 0.4), "2023-02-28 12:00");
  // The value is rounded to whole milliseconds: 1.6 becomes 2, while the 0.4 above becomes 0 and
  // shows no seconds.
  EXPECT_EQ(DateTimeToText(noon + 1.6, false), "2023-02-28 12:00:00.2 PM");
  EXPECT_EQ(StrToDateTimeValue(DateTimeToText(noon + 61001)), noon + 61001);
  EXPECT_EQ(ErrorOf([] { StrToDateTimeValue("2023-02-30 10:00"); }),
            "'2023-02-30 10:00' is not a valid date and time");
  // A lone time with a blank and PM is refused, although "12:00" alone is read.
  for (const char* text : {"", "12:30 PM", "2023-02-28 25:00", "2023-02-28T10:00", "x"})
    EXPECT_THROW(StrToDateTimeValue(text), EConvertError) << text;
  // Neither value can be turned into a day number, so both must raise the error.
  EXPECT_THROW(DateTimeToText(std::numeric_limits<double>::quiet_NaN()), EConvertError);
  EXPECT_THROW(DateTimeToText(1e300), EConvertError);
  EXPECT_TRUE(IsTimeStampString("2023-02-28 1:05:07.250 pm"));
  EXPECT_FALSE(IsTimeString("25:00"));
}

TEST_F(ValueTextTest, Booleans) {
  EXPECT_TRUE(StrToBooleanValue("true"));
  EXPECT_FALSE(StrToBooleanValue("FaLsE"));
  EXPECT_EQ(ErrorOf([] { StrToBooleanValue("yes"); }), "'yes' is not a valid boolean");
  EXPECT_EQ(BooleanToText(true), "True");
  EXPECT_EQ(BooleanToText(false), "False");
  EXPECT_TRUE(IsBooleanString("TRUE"));
  // Case is ignored but blanks are not trimmed, unlike in dates and floats.
  EXPECT_FALSE(IsBooleanString(" TRUE"));
}

TEST_F(ValueTextTest, FloatsUseAPointWhateverTheLocale) {
  EXPECT_EQ(StrToFloatValue("12.5"), 12.5);
  EXPECT_EQ(StrToFloatValue(" -1.5E-3 "), -0.0015);
  EXPECT_EQ(StrToFloatValue("+.5"), 0.5);
  EXPECT_EQ(StrToFloatValue("5."), 5.0);
  // A value too small for a double becomes 0, while one too large, "1e400" below, is an error.
  EXPECT_EQ(StrToFloatValue("1e-400"), 0.0);
  EXPECT_EQ(ErrorOf([] { StrToFloatValue("12,5"); }), "'12,5' is not a valid floating point value");
  for (const char* text : {"", ".", "-", "1e", "1e+", "1.2.3", "0x10", "1e400", "1 2", "e5"})
    EXPECT_THROW(StrToFloatValue(text), EConvertError) << text;
  EXPECT_TRUE(std::isinf(StrToFloatValue("-INF")));
  EXPECT_TRUE(std::isnan(StrToFloatValue("nan")));
}

TEST_F(ValueTextTest, FloatTextHasFifteenSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // Rounding to 15 digits hides binary noise, so 0.1 + 0.2 gives "0.3", and a 16-digit whole
  // number switches to an exponent. Small values stay plain at 0.00001 but not at 0.0000015, and
  // negative zero loses its sign.
  for (const Case& c :
       {Case{0.0, "0"}, Case{-0.0, "0"}, Case{0.1, "0.1"}, Case{-2.5, "-2.5"}, Case{100, "100"},
        Case{1.0 / 3, "0.333333333333333"}, Case{2.0 / 3, "0.666666666666667"},
        Case{123456789012345.0, "123456789012345"}, Case{1234567890123456.0, "1.23456789012346E15"},
        Case{1e20, "1E20"}, Case{0.00001, "0.00001"}, Case{0.0000015, "1.5E-6"},
        Case{-1.5e-300, "-1.5E-300"}, Case{0.1 + 0.2, "0.3"},
        Case{std::numeric_limits<double>::infinity(), "INF"},
        Case{std::numeric_limits<double>::quiet_NaN(), "NAN"}})
    EXPECT_EQ(FloatToText(c.value), c.text) << c.text;
  // These values need no more than 15 digits, so they come back exactly; 1.0 / 3 would not.
  for (double v : {0.1, -2.5, 1e20, 1.5e-6, 123.456, -1e-300, 6.02214076e23})
    EXPECT_EQ(StrToFloatValue(FloatToText(v)), v) << v;
}

TEST_F(ValueTextTest, CurrencyIsExactInTenThousandths) {
  struct Case {
    const char* text;
    std::int64_t value;
  };
  // The value is the amount times 10000, with ties going to the even neighbour: 0.00005 is 0.5 and
  // gives 0, 0.00015 is 1.5 and gives 2, -0.00025 is -2.5 and gives -2. The two 64-bit limits need
  // more digits than a double holds, so a conversion through double would fail them.
  for (const Case& c :
       {Case{"1.005", 10050}, Case{"-12.3456", -123456}, Case{"0.00005", 0}, Case{"0.00015", 2},
        Case{"0.000151", 2}, Case{"-0.00025", -2}, Case{"1.5E3", 15000000}, Case{"12", 120000},
        Case{"922337203685477.5807", std::numeric_limits<std::int64_t>::max()},
        Case{"-922337203685477.5808", std::numeric_limits<std::int64_t>::min()}, Case{"1e-30", 0},
        Case{"000000000000000000000000001", 10000}})
    EXPECT_EQ(StrToCurrencyValue(c.text), c.value) << c.text;
  // The first is one ten-thousandth above the largest value; "1e15" would need 10^19, also beyond
  // 64 bits.
  for (const char* text : {"922337203685477.5808", "1e15", "abc", "", "1,5", "INF"})
    EXPECT_THROW(StrToCurrencyValue(text), EConvertError) << text;
  EXPECT_TRUE(IsBCDString("-1.25"));
  EXPECT_FALSE(IsBCDString("1e99"));
}

TEST_F(ValueTextTest, IntegerTextsByRange) {
  // Each type is tested at a limit it accepts and at a value beyond its range.
  EXPECT_TRUE(IsWordString("65535"));
  EXPECT_FALSE(IsWordString("65536"));
  EXPECT_FALSE(IsWordString("-1"));
  EXPECT_TRUE(IsSmallIntString("-32768"));
  EXPECT_FALSE(IsSmallIntString("40000"));
  EXPECT_TRUE(IsIntegerString("-2147483648"));
  EXPECT_FALSE(IsIntegerString("2147483648"));
  EXPECT_FALSE(IsIntegerString("twelve"));
  EXPECT_FALSE(IsIntegerString(""));
  // A fraction is refused even when it is zero.
  EXPECT_FALSE(IsIntegerString("1.0"));
  EXPECT_TRUE(IsLargeIntString("-9223372036854775808"));
  EXPECT_FALSE(IsLargeIntString("9223372036854775808"));
  EXPECT_TRUE(IsFloatString("1e10"));
  EXPECT_FALSE(IsFloatString("1e10x"));
}

}  // namespace
}  // namespace engine
