#ifndef KESTROVE_SUPPORT_CALENDAR_H_
#define KESTROVE_SUPPORT_CALENDAR_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "platform/date_time.h"

namespace kestrove {

// Days counted from 1 = Monday 1 January 1900, in unsigned 16-bit arithmetic:
// 65535 is 5 June 2079 and the day after it wraps to 0. A year is a leap year
// when it is divisible by 4 and is not 1900, which is exact in this range.
using DayNumber = uint16_t;

// Days before the first of each month, and the whole year as the 13th value;
// row 0 for a normal year, row 1 for a leap year.
extern const std::array<std::array<uint16_t, 13>, 2> kCumulativeDays;

// Index 0 is Sunday.
extern const std::array<std::string_view, 7> kDayNames;

// A day beyond the month's end counts on into the next month. A month of 0 or
// above 12 (a damaged stamp can give one) names no date and gives 0.
DayNumber DateToDays(uint16_t year, uint16_t month, uint16_t day);

// The inverse of DateToDays over 1..65535, at the time 00:00:00. Day 0 (the
// wrap after the last day) names no date and gives 0/0/0.
DateTimeParts DaysToDate(DayNumber n);

// 0 = Sunday .. 6 = Saturday.
uint8_t DayOfWeek(DayNumber n);

// The day number of the clock's date.
DayNumber TodayNumber(const ClockReading& now);

}  // namespace kestrove

#endif  // KESTROVE_SUPPORT_CALENDAR_H_
