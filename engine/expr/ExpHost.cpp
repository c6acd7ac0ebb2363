// The moment of CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP.
#include "engine/expr/ExpHost.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "engine/base/DateUtils.h"

namespace engine {

TCurrentMoment TCurrentMoment::Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // The local calendar of a second, its day and the time at its start, are worked out once:
  // statements run many times a second.
  thread_local bool known = false;
  thread_local std::time_t knownSeconds = 0;
  thread_local TCurrentMoment second;
  if (!known || seconds != knownSeconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    second.Day = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).value_or(0);
    // -1: no valid time of day (the moment's time is then 0).
    second.Time =
        EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0).value_or(-1);
    knownSeconds = seconds;
    known = true;
  }
  TCurrentMoment moment = second;
  moment.Time = second.Time < 0 ? 0 : second.Time + static_cast<std::int32_t>(ms < 0 ? 0 : ms);
  return moment;
}

}  // namespace engine
