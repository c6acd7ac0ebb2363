/*
 * Converts between calendar dates and day numbers, derives weekdays and ISO weeks from them, and
 * reads the local clock. The conversions start the year on 1 March, so that a leap day comes last,
 * and group years into eras of 400 years or 146097 days. EncodeDate validates before it
 * calculates, while DecodeDate and the week routines use unchecked 64-bit helpers and so also cope
 * with years outside 1 to 9999.
 */
#include "engine/base/DateUtils.h"

#include <chrono>
#include <ctime>

namespace engine {

namespace {

// Day number of 0001-01-01 is 1; the civil algorithms below count from 0000-03-01.
constexpr std::int64_t kDayOffset = 305;

// Rounds towards minus infinity, unlike C++ division: FloorDiv(-1, 400) is -1, which keeps the
// remainder non-negative.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days of any proleptic Gregorian date, without range checks.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2;
  const std::int64_t era = FloorDiv(year, 400);
  const std::int64_t yoe = year - era * 400;
  // Months count from March as 0, and the division reproduces their 30- and 31-day pattern. For
  // 0001-01-01 the year becomes 0 and the month 10, so doy is 1532 / 5 = 306 and the result is 306
  // - 305 = 1.
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - kDayOffset;
}

}  // namespace

bool IsLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(std::int64_t year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<std::int32_t> EncodeDate(std::int64_t year, std::int64_t month, std::int64_t day) {
  // The month is checked at 64 bits before the cast below, which could otherwise narrow a huge
  // value to a valid month.
  if (year < 1 || year > 9999 || month < 1 || month > 12) return std::nullopt;
  if (day < 1 || day > DaysInMonth(year, static_cast<int>(month))) return std::nullopt;
  return static_cast<std::int32_t>(DaysFromCivil(year, month, day));
}

TDateParts DecodeDate(std::int64_t dayNumber) {
  const std::int64_t z = dayNumber + kDayOffset;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days so that dividing by 365 gives the year; on the era's last day, 146096,
  // the final term keeps the result at 399 instead of 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2), month, day};
}

std::optional<std::int32_t> EncodeTime(std::int64_t hour, std::int64_t minute, std::int64_t second,
                                       std::int64_t millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    return std::nullopt;
  return static_cast<std::int32_t>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond);
}

int ISODayOfWeek(std::int32_t dayNumber) {
  // Day 1 is a Monday.
  return static_cast<int>(((static_cast<std::int64_t>(dayNumber) - 1) % 7 + 7) % 7) + 1;
}

int DayOfYear(std::int32_t dayNumber) {
  const TDateParts parts = DecodeDate(dayNumber);
  return static_cast<int>(dayNumber - DaysFromCivil(parts.Year, 1, 1) + 1);
}

namespace {

std::int64_t WeekStart(std::int64_t year) {
  const std::int64_t fourth = DaysFromCivil(year, 1, 4);
  const std::int64_t weekday = ((fourth - 1) % 7 + 7) % 7;  // 0 for Monday
  return fourth - weekday;
}

}  // namespace

std::int32_t ISOWeekStart(std::int64_t year) {
  return static_cast<std::int32_t>(WeekStart(year));
}

int ISOWeekOfYear(std::int32_t dayNumber) {
  const std::int64_t year = DecodeDate(dayNumber).Year;
  const std::int64_t next = WeekStart(year + 1);
  const std::int64_t same = WeekStart(year);
  // Early January may belong to the previous year's last week and late December to week 1 of the
  // next. 2021-01-01 precedes its own year's start, so it counts from 2019-12-30: day 369, (369 +
  // 6) / 7 = 53.
  const std::int64_t start = dayNumber >= next   ? next
                             : dayNumber >= same ? same
                                                 : WeekStart(year - 1);
  const auto days = static_cast<std::uint16_t>(dayNumber - start + 1);
  return (days + 6) / 7;
}

TLocalNow LocalNow() {
  // Day number of 1970-01-01.
  constexpr std::int64_t unixEpochDay = 719163;
  const auto now = std::chrono::system_clock::now();
  const std::int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  // Shifting by the UTC offset keeps the milliseconds, which std::tm lacks, and takes day and time
  // from one clock reading.
  const std::int64_t localMs = ms + static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
  const std::int64_t days = FloorDiv(localMs, kMsPerDay);
  return {static_cast<std::int32_t>(unixEpochDay + days),
          static_cast<std::int32_t>(localMs - days * kMsPerDay)};
}

double LocalTimestampNow() {
  const TLocalNow now = LocalNow();
  return static_cast<double>(static_cast<std::int64_t>(now.Day) * kMsPerDay + now.Milliseconds);
}

}  // namespace engine
