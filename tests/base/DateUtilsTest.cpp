/*
 * Checks the conversion between calendar dates and day numbers, and the ISO week functions built
 * on day numbers. Encoding returns an optional that is empty for an impossible date, while
 * decoding accepts any number.
 */
#include "engine/base/DateUtils.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

std::int32_t Day(int y, int m, int d) {
  // An impossible date makes value() throw, so a mistyped test date fails the test instead of
  // giving a wrong day number.
  return EncodeDate(y, m, d).value();
}

TEST(DateUtilsTest, DayNumbersStartAtYearOne) {
  EXPECT_EQ(Day(1, 1, 1), 1);
  EXPECT_EQ(Day(1, 12, 31), 365);
  EXPECT_EQ(Day(1899, 12, 30), 693594);
  EXPECT_EQ(Day(9999, 12, 31), kMaxDay);
  // Days 59 to 61 straddle the end of February in year 1, and 730179 is 29 February 2000.
  for (std::int32_t day : {1, 59, 60, 61, 693594, 730179, 738917, kMaxDay}) {
    const TDateParts parts = DecodeDate(day);
    EXPECT_EQ(EncodeDate(parts.Year, parts.Month, parts.Day), day);
  }
  // Day 0 is the day before 1 January of year 1. It decodes to year 0, which EncodeDate refuses,
  // so the round trip holds from day 1 on.
  EXPECT_EQ(DecodeDate(0).Year, 0);
  EXPECT_EQ(DecodeDate(0).Month, 12);
}

TEST(DateUtilsTest, ImpossibleDatesDoNotEncode) {
  EXPECT_FALSE(EncodeDate(2023, 2, 29));
  EXPECT_TRUE(EncodeDate(2024, 2, 29));
  EXPECT_FALSE(EncodeDate(1900, 2, 29));
  EXPECT_TRUE(EncodeDate(2000, 2, 29));
  EXPECT_FALSE(EncodeDate(0, 1, 1));
  EXPECT_FALSE(EncodeDate(10000, 1, 1));
  EXPECT_FALSE(EncodeDate(2023, 13, 1));
  EXPECT_FALSE(EncodeDate(2023, 4, 31));
  EXPECT_FALSE(EncodeTime(24, 0, 0, 0));
  EXPECT_EQ(EncodeTime(23, 59, 59, 999), kMsPerDay - 1);
}

TEST(DateUtilsTest, IsoWeeks) {
  struct Case {
    int y, m, d, week, weekday, dayOfYear;
  };
  for (const Case& c :
       {Case{2005, 1, 1, 53, 6, 1}, Case{2005, 1, 3, 1, 1, 3}, Case{2007, 12, 31, 1, 1, 365},
        Case{2004, 12, 31, 53, 5, 366}, Case{2008, 12, 28, 52, 7, 363}, Case{2010, 1, 3, 53, 7, 3},
        Case{1, 1, 1, 1, 1, 1}}) {
    const std::int32_t day = Day(c.y, c.m, c.d);
    EXPECT_EQ(ISOWeekOfYear(day), c.week) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(ISODayOfWeek(day), c.weekday) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(DayOfYear(day), c.dayOfYear) << c.y << "-" << c.m << "-" << c.d;
  }
  EXPECT_EQ(ISOWeekStart(2005), Day(2005, 1, 3));
  EXPECT_EQ(ISOWeekStart(2009), Day(2008, 12, 29));
}

TEST(DateUtilsTest, AnyDayNumberDecodesWithoutFault) {
  // The extremes catch overflow in day arithmetic, and the negative numbers catch a remainder
  // below zero, which would give a weekday under 1.
  for (std::int32_t day : {INT32_MIN, -1, 0, INT32_MAX}) {
    const TDateParts parts = DecodeDate(day);
    EXPECT_GE(parts.Month, 1);
    EXPECT_LE(parts.Month, 12);
    EXPECT_GE(ISODayOfWeek(day), 1);
    EXPECT_LE(ISODayOfWeek(day), 7);
    EXPECT_GE(ISOWeekOfYear(day), 1);
    EXPECT_LE(ISOWeekOfYear(day), 53);
  }
}

}  // namespace
}  // namespace engine
