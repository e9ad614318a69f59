/*
 * Checks the 16-bit day-number arithmetic in both directions, first against the standard chrono
 * calendar for each day from 1 to 65535, then on named edge cases. The sweep proves agreement on
 * real dates; the named cases add inputs it cannot reach, such as day 0, months outside 1..12 and
 * a day beyond its month's end.
 */
#include "support/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace kestrove {
namespace {

// The civil date of day `n`, counted independently from the day before day 1.
std::chrono::year_month_day CivilDateOf(DayNumber n) {
  using std::chrono::December;
  using std::chrono::sys_days;
  // Day 0 is the eve of the count, so adding 1 lands on 1 January 1900.
  constexpr sys_days kDayZero{std::chrono::year{1899} / December / 31};
  return std::chrono::year_month_day{kDayZero + std::chrono::days{n}};
}

TEST(CalendarTest, AgreesWithCivilCalendarOverWholeRange) {
  // The counter is wider than DayNumber: a 16-bit one would wrap from 65535 to 0 and the loop
  // would never end.
  for (uint32_t i = 1; i <= 65535; ++i) {
    const DayNumber n = static_cast<DayNumber>(i);
    const std::chrono::year_month_day civil = CivilDateOf(n);
    const DateTimeParts expected{
        static_cast<uint16_t>(static_cast<int>(civil.year())),
        static_cast<uint16_t>(static_cast<unsigned>(civil.month())),
        static_cast<uint16_t>(static_cast<unsigned>(civil.day()))};
    SCOPED_TRACE("day " + std::to_string(n));
    ASSERT_EQ(DaysToDate(n), expected);
    ASSERT_EQ(DateToDays(expected.year, expected.month, expected.day), n);
    ASSERT_EQ(DayOfWeek(n),
              std::chrono::weekday{std::chrono::sys_days{civil}}.c_encoding());
  }
}

TEST(CalendarTest, DateToDaysNamedCases) {
  struct Case {
    uint16_t year, month, day;
    DayNumber expected;
  };
  // For 1 January 1901 the sum is 365 * 1 + 0 + 0 + 1 = 366; for 30 February 1900 it is 31 + 30 =
  // 61, the same as 2 March.
  const std::vector<Case> cases = {
      {1900, 1, 1, 1},   {1901, 1, 1, 366},
      {1900, 3, 1, 60},   // 1900 has no 29 February
      {1900, 2, 30, 61},  // counts on into March
      {1900, 3, 2, 61},  {2079, 6, 5, 65535},
      {2079, 6, 6, 0},  // the wrap after the last day
      {2000, 0, 1, 0},  // no month
      {2000, 13, 1, 0},  {2000, 65535, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    EXPECT_EQ(DateToDays(c.year, c.month, c.day), c.expected);
  }
}

TEST(CalendarTest, DaysToDateRoundTripsLeapYearDates) {
  // 31 December 1904 is day 1826: 4 * 1826 / 1461 rounds down to 4 years, leaving day 366 of the
  // leap row, which is still December.
  const std::vector<DateTimeParts> dates = {
      {2000, 2, 29},  {2000, 12, 31}, {2000, 1, 1},  {1904, 2, 29},
      {1904, 12, 31}, {1904, 1, 1},   {2076, 2, 29}, {1900, 2, 28},
  };
  for (const DateTimeParts& date : dates) {
    SCOPED_TRACE(std::to_string(date.year) + "-" + std::to_string(date.month) +
                 "-" + std::to_string(date.day));
    EXPECT_EQ(DaysToDate(DateToDays(date.year, date.month, date.day)), date);
  }
}

TEST(CalendarTest, DayOfWeekNamedCases) {
  EXPECT_EQ(kDayNames[DayOfWeek(1)], "Monday");
  EXPECT_EQ(kDayNames[DayOfWeek(DateToDays(1980, 1, 1))], "Tuesday");
  // 65535 = 7 * 9362 + 1, so the last day falls on the same weekday as day 1.
  EXPECT_EQ(kDayNames[DayOfWeek(65535)], "Monday");
}

TEST(CalendarTest, OutOfRangeDayNumberNamesNoDate) {
  EXPECT_EQ(DaysToDate(0), DateTimeParts{});
  EXPECT_EQ(DaysToDate(65535), (DateTimeParts{2079, 6, 5}));
}

TEST(CalendarTest, TodayNumberIgnoresTimeOfDay) {
  ClockReading now;
  now.year = 2024;
  now.month = 2;
  now.day = 29;
  now.hour = 23;
  now.minute = 59;
  EXPECT_EQ(DaysToDate(TodayNumber(now)), (DateTimeParts{2024, 2, 29}));
}

}  // namespace
}  // namespace kestrove
