#include "platform/windows/windows_stamps.h"

namespace kestrove {
namespace {

// FILETIME counts 100-nanosecond ticks since 1601-01-01 UTC.
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;

constexpr WORD kEarliestDate = (0 << 9) | (1 << 5) | 1;    // 1980-01-01
constexpr WORD kLatestDate = (127 << 9) | (12 << 5) | 31;  // 2107-12-31
constexpr WORD kLatestTime = (23 << 11) | (59 << 5) | 29;  // 23:59:58

}  // namespace

// The local time is that of the file's own date, daylight saving time as
// it stood then, so that a file's stamp stays the same all year round.
PackedStamp PackFileTime(const FILETIME& time) {
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  FILETIME local_time{};
  WORD date = kEarliestDate;
  WORD time_of_day = 0;
  if (FileTimeToSystemTime(&time, &universal) &&
      SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) &&
      SystemTimeToFileTime(&local, &local_time) &&
      !FileTimeToDosDateTime(&local_time, &date, &time_of_day)) {
    const bool late = local.wYear > kLastStampYear;
    date = late ? kLatestDate : kEarliestDate;
    time_of_day = late ? kLatestTime : 0;
  }
  return static_cast<PackedStamp>((uint32_t{date} << 16) | time_of_day);
}

// DosDateTimeToFileTime refuses words that name no real date or time.
std::optional<FILETIME> FileTimeOfDosWords(uint16_t date_word,
                                           uint16_t time_word) {
  FILETIME local_time{};
  SYSTEMTIME local{};
  SYSTEMTIME universal{};
  FILETIME moment{};
  if (!DosDateTimeToFileTime(date_word, time_word, &local_time) ||
      !FileTimeToSystemTime(&local_time, &local) ||
      !TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) ||
      !SystemTimeToFileTime(&universal, &moment)) {
    return std::nullopt;
  }
  return moment;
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
