/*
 * Reads two system clocks: the wall clock, split into local calendar fields beside the raw epoch
 * seconds, and a monotonic one, given in milliseconds for measuring spans.
 */
#include "platform/posix/posix_clock.h"

#include <time.h>

namespace kestrove {

ClockReading PosixClock::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  ClockReading reading;
  reading.year = static_cast<uint16_t>(local.tm_year + 1900);
  reading.month = static_cast<uint16_t>(local.tm_mon + 1);
  reading.day = static_cast<uint16_t>(local.tm_mday);
  reading.hour = static_cast<uint16_t>(local.tm_hour);
  reading.minute = static_cast<uint16_t>(local.tm_min);
  reading.second = static_cast<uint16_t>(local.tm_sec);
  // Cut off, not rounded: 999,999,999 ns gives 99, so the field stays below 100.
  reading.hundredths = static_cast<uint16_t>(now.tv_nsec / 10'000'000);
  reading.epoch_seconds = now.tv_sec;
  return reading;
}

int64_t PosixClock::MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace kestrove
