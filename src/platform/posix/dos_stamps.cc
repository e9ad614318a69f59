#include "platform/posix/dos_stamps.h"

namespace kestrove {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

struct StampFields {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
};

PackedStamp Pack(const StampFields& f) {
  const uint32_t date = static_cast<uint32_t>(((f.year - kFirstYear) << 9) |
                                              (f.month << 5) | f.day);
  const uint32_t time =
      static_cast<uint32_t>((f.hour << 11) | (f.minute << 5) | (f.second / 2));
  // Dates from 2044 on set the sign bit: the stamp is the 32-bit pattern.
  return static_cast<PackedStamp>((date << 16) | time);
}

}  // namespace

PackedStamp PackLocalTime(time_t seconds) {
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    // Only a time far outside every calendar gets here.
    return Pack({seconds < 0 ? kFirstYear : kLastYear, 1, 1, 0, 0, 0});
  }
  const int year = local.tm_year + 1900;
  if (year < kFirstYear) return Pack({kFirstYear, 1, 1, 0, 0, 0});
  if (year > kLastYear) return Pack({kLastYear, 12, 31, 23, 59, 58});
  // A leap second (tm_sec 60) stays within the minute.
  return Pack({year, local.tm_mon + 1, local.tm_mday, local.tm_hour,
               local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec});
}

std::optional<time_t> LocalTimeOfDosWords(uint16_t date_word,
                                          uint16_t time_word) {
  const StampFields f{kFirstYear + (date_word >> 9),
                      (date_word >> 5) & 0x0F,
                      date_word & 0x1F,
                      time_word >> 11,
                      (time_word >> 5) & 0x3F,
                      (time_word & 0x1F) * 2};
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
  local.tm_isdst = -1;
  const time_t moment = mktime(&local);
  // mktime moves 31 April to 1 May; such a date names no real day.
  if (moment == -1 || local.tm_mday != f.day || local.tm_mon != f.month - 1) {
    return std::nullopt;
  }
  return moment;
}

}  // namespace kestrove
