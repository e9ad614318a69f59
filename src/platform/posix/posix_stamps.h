#ifndef KESTROVE_PLATFORM_POSIX_POSIX_STAMPS_H_
#define KESTROVE_PLATFORM_POSIX_POSIX_STAMPS_H_

#include <time.h>

#include <cstdint>
#include <optional>

#include "platform/date_time.h"

namespace kestrove {

// The stamp of a file changed at `seconds` since the epoch, in local time,
// its seconds rounded down to even. Times before 1980-01-01 00:00:00 pack
// as that moment, times after 2107-12-31 23:59:58 as that one: the range
// that the seven bits of the year hold.
PackedStamp PackLocalTime(time_t seconds);

// The moment that a DOS date word and time word name in local time, or
// nothing when they name no real date or time (month 0 or above 12, day 0
// or past the month's end, hour above 23, minute above 59, seconds above 58).
std::optional<time_t> LocalTimeOfDosWords(uint16_t date_word,
                                          uint16_t time_word);

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_POSIX_POSIX_STAMPS_H_
