// Calendar routines of the engine: dates are day numbers of the proleptic Gregorian calendar
// (0001-01-01 is day 1, a Monday), times are milliseconds since midnight, and timestamps are
// day * 86400000 + milliseconds. Valid dates run from 0001-01-01 to 9999-12-31; the decoding
// and week routines accept any day number.
#pragma once

#include <cstdint>
#include <optional>

namespace engine {

inline constexpr std::int32_t kMsPerDay = 86'400'000;
inline constexpr std::int32_t kMaxDay = 3'652'059;  // 9999-12-31

bool IsLeapYear(std::int64_t year);
int DaysInMonth(std::int64_t year, int month);

// The day number of a date; nothing when the date does not exist or lies outside 1..9999.
std::optional<std::int32_t> EncodeDate(std::int64_t year, std::int64_t month, std::int64_t day);

struct TDateParts {
  std::int64_t Year;
  int Month;
  int Day;
};
TDateParts DecodeDate(std::int64_t dayNumber);

// The milliseconds of a time of day; nothing when a part is out of range.
std::optional<std::int32_t> EncodeTime(std::int64_t hour, std::int64_t minute, std::int64_t second,
                                       std::int64_t millisecond);

// ISO weekday: Monday 1 to Sunday 7.
int ISODayOfWeek(std::int32_t dayNumber);
// 1 January is 1.
int DayOfYear(std::int32_t dayNumber);
// The Monday on or before 4 January of Year.
std::int32_t ISOWeekStart(std::int64_t year);
// The ISO week (1 to 53) of a day.
int ISOWeekOfYear(std::int32_t dayNumber);

// The local date and time now, in the system's time zone: its day number and the milliseconds
// of its day.
struct TLocalNow {
  std::int32_t Day;
  std::int32_t Milliseconds;
};
TLocalNow LocalNow();
// The same as a timestamp.
double LocalTimestampNow();

}  // namespace engine
