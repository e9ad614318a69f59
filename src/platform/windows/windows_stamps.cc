#include "platform/windows/windows_stamps.h"

#include <algorithm>
#include <map>

namespace kestrove {
namespace {

// FILETIME counts 100-nanosecond ticks since 1601-01-01 UTC.
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;

constexpr WORD kEarliestDate = (0 << 9) | (1 << 5) | 1;    // 1980-01-01
constexpr WORD kLatestDate = (127 << 9) | (12 << 5) | 31;  // 2107-12-31
constexpr WORD kLatestTime = (23 << 11) | (59 << 5) | 29;  // 23:59:58

// The time zone's rules in `year`: its daylight saving time as it stood
// then, which may not be this year's (the United States moved theirs in
// 2007). Asked once per year that a run meets.
const TIME_ZONE_INFORMATION& ZoneInYear(WORD year) {
  static std::map<WORD, TIME_ZONE_INFORMATION> zones;
  const auto known = zones.find(year);
  if (known != zones.end()) return known->second;
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  TIME_ZONE_INFORMATION rules{};
  if (GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID ||
      !GetTimeZoneInformationForYear(year, &zone, &rules)) {
    GetTimeZoneInformation(&rules);
  }
  return zones.emplace(year, rules).first->second;
}

FILETIME FileTimeOfCount(int64_t count) {
  const auto ticks = static_cast<uint64_t>(count);
  return {static_cast<DWORD>(ticks & 0xFFFFFFFFu),
          static_cast<DWORD>(ticks >> 32)};
}

// How far local time is ahead of UTC at the moment `moment` (a FILETIME
// count), in ticks; nothing for a moment no SYSTEMTIME holds.
std::optional<int64_t> LocalOffsetAt(int64_t moment) {
  const FILETIME time = FileTimeOfCount(moment);
  SYSTEMTIME universal{};
  FILETIME local_time{};
  if (!FileTimeToSystemTime(&time, &universal)) return std::nullopt;
  const SYSTEMTIME local = LocalTimeOf(universal);
  if (!SystemTimeToFileTime(&local, &local_time)) return std::nullopt;
  return FileTimeCount(local_time) - moment;
}

}  // namespace

SYSTEMTIME LocalTimeOf(const SYSTEMTIME& universal) {
  SYSTEMTIME local = universal;
  SystemTimeToTzSpecificLocalTime(&ZoneInYear(universal.wYear), &universal,
                                  &local);
  return local;
}

PackedStamp PackFileTime(const FILETIME& time) {
  SYSTEMTIME universal{};
  FILETIME local_time{};
  WORD date = kEarliestDate;
  WORD time_of_day = 0;
  if (FileTimeToSystemTime(&time, &universal)) {
    const SYSTEMTIME local = LocalTimeOf(universal);
    if (SystemTimeToFileTime(&local, &local_time) &&
        !FileTimeToDosDateTime(&local_time, &date, &time_of_day)) {
      const bool late = local.wYear > kLastStampYear;
      date = late ? kLatestDate : kEarliestDate;
      time_of_day = late ? kLatestTime : 0;
    }
  }
  return static_cast<PackedStamp>((uint32_t{date} << 16) | time_of_day);
}

// As the Linux program finds it (posix_stamps.cc): from the local time read
// as UTC, the zone's offset at a moment near the one sought finds it
// within a few steps. So a local time that occurs twice, in the hour the
// clock is set back, names the same one of the two as there; a local time
// that the clock skipped names the moment after the gap by as much, as
// mktime makes of it there: the later of the two the steps swing between.
std::optional<FILETIME> FileTimeOfDosWords(uint16_t date_word,
                                           uint16_t time_word) {
  FILETIME local_time{};
  if (!DosDateTimeToFileTime(date_word, time_word, &local_time)) {
    return std::nullopt;
  }
  const int64_t as_utc = FileTimeCount(local_time);
  int64_t moment = as_utc;
  int64_t before = as_utc;
  for (int step = 0; step < 3; ++step) {
    const std::optional<int64_t> offset = LocalOffsetAt(moment);
    if (!offset) return std::nullopt;
    if (moment + *offset == as_utc) return FileTimeOfCount(moment);
    before = moment;
    moment = as_utc - *offset;
  }
  return FileTimeOfCount(std::max(before, moment));
}

int64_t FileTimeCount(const FILETIME& time) {
  return static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) |
                              time.dwLowDateTime);
}

int64_t EpochNanoseconds(int64_t file_time) {
  return (file_time - kTicksFrom1601To1970) * 100;
}

int64_t EpochSeconds(int64_t file_time) {
  const int64_t ticks = file_time - kTicksFrom1601To1970;
  return ticks >= 0 ? ticks / kTicksPerSecond
                    : -((-ticks + kTicksPerSecond - 1) / kTicksPerSecond);
}

}  // namespace kestrove
