/*
 * Checks the wall-clock reading against std::chrono's calendar arithmetic under three fixed
 * offsets from UTC. Each case switches TZ for the whole process, takes the reading between two
 * system-clock samples and compares down to the minute; the zone found at the start is put back at
 * the end.
 */
#include "platform/posix/posix_clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace kestrove {
namespace {

using Minute = std::tuple<int, unsigned, unsigned, long, long>;

Minute MinuteOf(const ClockReading& reading) {
  return {reading.year, reading.month, reading.day, reading.hour,
          reading.minute};
}

// The calendar minute of `moment` shifted by `offset`, by the standard
// library's own calendar.
Minute MinuteOf(std::chrono::system_clock::time_point moment,
                std::chrono::hours offset) {
  const auto local = moment + offset;
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(
      std::chrono::floor<std::chrono::seconds>(local - day));
  return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()), time.hours().count(),
          time.minutes().count()};
}

TEST(PosixClockTest, ReadsTheLocalTimeOfTheZone) {
  struct Case {
    const char* zone;
    int offset_hours;
  };
  const char* const outer_zone = getenv("TZ");
  // Copied before the first setenv, which may invalidate the pointer getenv gave; nullopt keeps an
  // unset TZ apart from an empty one.
  const std::optional<std::string> saved_zone =
      outer_zone ? std::optional<std::string>(outer_zone) : std::nullopt;
  // POSIX TZ strings count hours west of UTC, so the signs are opposite: "<+14>-14" is 14 hours
  // ahead.
  const std::vector<Case> cases = {
      {"UTC0", 0}, {"<+14>-14", 14}, {"<-11>11", -11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    setenv("TZ", c.zone, 1);
    // localtime_r need not look at TZ again by itself, so tzset has to follow the change.
    tzset();
    const auto before = std::chrono::system_clock::now();
    const ClockReading reading = PosixClock().Now();
    const auto after = std::chrono::system_clock::now();
    const std::chrono::hours offset(c.offset_hours);
    // The reading may fall on either side of a minute's end.
    EXPECT_TRUE(MinuteOf(reading) == MinuteOf(before, offset) ||
                MinuteOf(reading) == MinuteOf(after, offset));
    EXPECT_LT(reading.second, 60);
    EXPECT_LT(reading.hundredths, 100);
  }
  if (saved_zone) {
    setenv("TZ", saved_zone->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace kestrove
