#include "support/calendar.h"

namespace kestrove {
namespace {

constexpr uint16_t kFirstYear = 1900;
constexpr uint16_t kMonthsPerYear = 12;
// Days in four years, one of them a leap year.
constexpr uint32_t kDaysPerFourYears = 1461;

// 1900 is the one year of the range that is divisible by 4 and not a leap
// year; the next such year, 2100, lies beyond it.
int LeapRow(uint16_t year) {
  return year % 4 == 0 && year != kFirstYear ? 1 : 0;
}

// The month (1..12) that holds `day_of_year` in the row's year. Bounded at
// December, so a day of the year past the table never reads beyond it.
uint16_t MonthOfDayInYear(const std::array<uint16_t, 13>& row,
                          uint16_t day_of_year) {
  uint16_t month = 1;
  while (month < kMonthsPerYear && row[month] < day_of_year) ++month;
  return month;
}

}  // namespace

const std::array<std::array<uint16_t, 13>, 2> kCumulativeDays = {{
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
}};

const std::array<std::string_view, 7> kDayNames = {
    "Sunday",   "Monday", "Tuesday", "Wednesday",
    "Thursday", "Friday", "Saturday"};

DayNumber DateToDays(uint16_t year, uint16_t month, uint16_t day) {
  if (month < 1 || month > kMonthsPerYear) return 0;
  const int leap = LeapRow(year);
  const uint16_t years = year - kFirstYear;
  // The cast keeps the sum in 16 bits, so 6 June 2079 wraps to 0.
  return static_cast<DayNumber>(365 * years + years / 4 - leap +
                                kCumulativeDays[leap][month - 1] + day);
}

DateTimeParts DaysToDate(DayNumber n) {
  if (n == 0) return {};
  // 4 * n does not fit in 16 bits.
  const uint16_t years =
      static_cast<uint16_t>(4 * static_cast<uint32_t>(n) / kDaysPerFourYears);
  const uint16_t year = kFirstYear + years;
  const int leap = LeapRow(year);
  const uint16_t day_of_year =
      static_cast<uint16_t>(n - (365 * years + years / 4) + leap);
  const auto& row = kCumulativeDays[leap];
  const uint16_t month = MonthOfDayInYear(row, day_of_year);
  return {year, month, static_cast<uint16_t>(day_of_year - row[month - 1])};
}

uint8_t DayOfWeek(DayNumber n) { return static_cast<uint8_t>(n % 7); }

DayNumber TodayNumber(const ClockReading& now) {
  return DateToDays(now.year, now.month, now.day);
}

}  // namespace kestrove
