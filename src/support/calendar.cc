#include "support/calendar.h"

namespace kestrove {

const std::array<std::array<uint16_t, 13>, 2> kCumulativeDays = {{
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
}};

const std::array<std::string_view, 7> kDayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
    "Saturday"};

DayNumber DateToDays(uint16_t, uint16_t, uint16_t) { return 0; }
CalendarDate DaysToDate(DayNumber) { return {}; }
uint8_t DayOfWeek(DayNumber n) { return static_cast<uint8_t>(n % 7); }
DayNumber TodayNumber(const ClockReading& now) {
  return DateToDays(now.year, now.month, now.day);
}

}  // namespace kestrove
