#ifndef KESTROVE_PLATFORM_WINDOWS_WINDOWS_STAMPS_H_
#define KESTROVE_PLATFORM_WINDOWS_WINDOWS_STAMPS_H_

#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform/date_time.h"

namespace kestrove {

// The moment `universal` (UTC) in local time, by the daylight saving rules
// of its own year, as on Linux; Windows' own conversion without a zone
// takes this year's rules for every year.
SYSTEMTIME LocalTimeOf(const SYSTEMTIME& universal);

// The stamp of a file last written at `time` (UTC), in the local time of
// that date, as the FAT date and time functions pack it. Times before
// 1980-01-01 00:00:00 pack as that moment, times after 2107-12-31 23:59:58
// as that one.
PackedStamp PackFileTime(const FILETIME& time);

// The moment (UTC) that a DOS date word and time word name in local time,
// or nothing when they name no real date or time. A local time that occurs
// twice or not at all names the moment the Linux program takes.
std::optional<FILETIME> FileTimeOfDosWords(uint16_t date_word,
                                           uint16_t time_word);

// A FILETIME count as nanoseconds and as whole seconds since 1970-01-01 UTC.
int64_t EpochNanoseconds(int64_t file_time);
int64_t EpochSeconds(int64_t file_time);
int64_t FileTimeCount(const FILETIME& time);

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_WINDOWS_WINDOWS_STAMPS_H_
