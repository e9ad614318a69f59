#include "platform/posix/posix_stamps.h"

namespace kestrove {

PackedStamp PackLocalTime(time_t seconds) {
  constexpr DateTimeParts kFirst{kFirstStampYear, 1, 1, 0, 0, 0};
  constexpr DateTimeParts kLast{kLastStampYear, 12, 31, 23, 59, 58};
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    // Only a time far outside every calendar gets here.
    return PackStamp(seconds < 0 ? kFirst : kLast);
  }
  const int year = local.tm_year + 1900;
  if (year < kFirstStampYear) return PackStamp(kFirst);
  if (year > kLastStampYear) return PackStamp(kLast);
  // A leap second (tm_sec 60) stays within the minute.
  return PackStamp(
      {static_cast<uint16_t>(year), static_cast<uint16_t>(local.tm_mon + 1),
       static_cast<uint16_t>(local.tm_mday),
       static_cast<uint16_t>(local.tm_hour),
       static_cast<uint16_t>(local.tm_min),
       static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec)});
}

std::optional<time_t> LocalTimeOfDosWords(uint16_t date_word,
                                          uint16_t time_word) {
  const DateTimeParts f = UnpackDosWords(date_word, time_word);
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.hour > 23 ||
      f.minute > 59 || f.second > 58) {
    return std::nullopt;
  }
  tm local{};
  local.tm_year = f.year - 1900;
  local.tm_mon = f.month - 1;
  local.tm_mday = f.day;
  local.tm_hour = f.hour;
  local.tm_min = f.minute;
  local.tm_sec = f.second;
  tm normal = local;
  const time_t as_utc = timegm(&normal);
  // timegm moves 31 April to 1 May; such a date names no real day.
  if (as_utc == -1 || normal.tm_mday != f.day || normal.tm_mon != f.month - 1) {
    return std::nullopt;
  }
  // mktime would do, but it asks for the time zone's file again at every
  // call, a system call per copied file; localtime_r reads it once. The
  // zone's offset at a moment near the one sought finds it within a few
  // steps, unless the clock skipped that local time.
  time_t moment = as_utc;
  for (int step = 0; step < 3; ++step) {
    tm found{};
    if (localtime_r(&moment, &found) == nullptr) return std::nullopt;
    if (moment + found.tm_gmtoff == as_utc) return moment;
    moment = as_utc - found.tm_gmtoff;
  }
  local.tm_isdst = -1;
  const time_t skipped = mktime(&local);
  if (skipped == -1) return std::nullopt;
  return skipped;
}

}  // namespace kestrove
