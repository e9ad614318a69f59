#include "platform/windows/windows_clock.h"

#include <windows.h>

namespace kestrove {
namespace {

// FILETIME counts 100-nanosecond ticks since 1601-01-01 UTC.
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;

}  // namespace

// One reading of the system time gives both the local parts and the epoch
// seconds, so that the two never straddle a second; the conversion to local
// time is the one GetLocalTime makes.
ClockReading WindowsClock::Now() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const int64_t ticks =
      (int64_t{now.dwHighDateTime} << 32) | int64_t{now.dwLowDateTime};
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  FileTimeToSystemTime(&now, &universal);
  SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local);
  ClockReading reading;
  reading.year = local.wYear;
  reading.month = local.wMonth;
  reading.day = local.wDay;
  reading.hour = local.wHour;
  reading.minute = local.wMinute;
  reading.second = local.wSecond;
  reading.hundredths = static_cast<uint16_t>(local.wMilliseconds / 10);
  reading.epoch_seconds = (ticks - kTicksFrom1601To1970) / kTicksPerSecond;
  return reading;
}

int64_t WindowsClock::MonotonicMilliseconds() {
  return static_cast<int64_t>(GetTickCount64());
}

}  // namespace kestrove
