/*
 * Reads the Windows clock between two readings of the same system time and checks that its local
 * minute and epoch seconds fall within them, then checks that its millisecond count does not fall.
 */
#include "platform/windows/windows_clock.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <tuple>

namespace kestrove {
namespace {

using Minute = std::tuple<int, int, int, int, int>;

Minute MinuteOf(const SYSTEMTIME& time) {
  return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute};
}

Minute MinuteOf(const ClockReading& reading) {
  return {reading.year, reading.month, reading.day, reading.hour,
          reading.minute};
}

// Cut to whole seconds, as the division in WindowsClock::Now cuts its ticks.
int64_t EpochSecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The parts are the local time that Windows itself gives, and the epoch
// seconds the same moment in UTC.
TEST(WindowsClockTest, ReadsTheLocalTimeAndTheMomentInUtc) {
  WindowsClock clock;
  SYSTEMTIME local_before{};
  SYSTEMTIME local_after{};
  const int64_t before = EpochSecondsNow();
  GetLocalTime(&local_before);
  const ClockReading reading = clock.Now();
  GetLocalTime(&local_after);
  const int64_t after = EpochSecondsNow();

  EXPECT_GE(reading.epoch_seconds, before);
  EXPECT_LE(reading.epoch_seconds, after);
  const Minute read = MinuteOf(reading);
  // The minute may turn between the two outer readings, say from 10:59 to 11:00, and the clock may
  // have been read on either side of the turn.
  EXPECT_TRUE(read == MinuteOf(local_before) || read == MinuteOf(local_after));
  EXPECT_LT(reading.second, 60);
  EXPECT_LT(reading.hundredths, 100);
}

TEST(WindowsClockTest, MonotonicMillisecondsNeverGoBack) {
  WindowsClock clock;
  int64_t last = clock.MonotonicMilliseconds();
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = clock.MonotonicMilliseconds();
    // Equal counts pass: GetTickCount64 moves in steps of several milliseconds, so neighbouring
    // calls often agree.
    EXPECT_GE(now, last);
    last = now;
  }
}

}  // namespace
}  // namespace kestrove
