#include "platform/windows/windows_clock.h"

#include <windows.h>

#include "platform/windows/windows_stamps.h"

namespace kestrove {

// One reading of the system time gives both the local parts and the epoch
// seconds, so that the two never straddle a second; the conversion to local
// time is the one of every stamp.
ClockReading WindowsClock::Now() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  SYSTEMTIME universal{};
  FileTimeToSystemTime(&now, &universal);
  const SYSTEMTIME local = LocalTimeOf(universal);
  ClockReading reading;
  reading.year = local.wYear;
  reading.month = local.wMonth;
  reading.day = local.wDay;
  reading.hour = local.wHour;
  reading.minute = local.wMinute;
  reading.second = local.wSecond;
  reading.hundredths = static_cast<uint16_t>(local.wMilliseconds / 10);
  reading.epoch_seconds = EpochSeconds(FileTimeCount(now));
  return reading;
}

int64_t WindowsClock::MonotonicMilliseconds() {
  return static_cast<int64_t>(GetTickCount64());
}

}  // namespace kestrove
