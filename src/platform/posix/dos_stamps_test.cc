/*
 * Checks the conversions between local time and DOS stamps in both directions. Expected stamps
 * come from Packed, which builds them from calendar fields on its own, and expected moments from
 * LocalTime, which goes through mktime in the zone of the machine, so no zone is written into the
 * tests. The edges covered are the first and last DOS year, the sign bit, and words whose fields
 * name no real day or time.
 */
#include "platform/posix/dos_stamps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrove {
namespace {

struct Moment {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
};

std::string Describe(const Moment& m) {
  return std::to_string(m.year) + "-" + std::to_string(m.month) + "-" +
         std::to_string(m.day) + " " + std::to_string(m.hour) + ":" +
         std::to_string(m.minute) + ":" + std::to_string(m.second);
}

time_t LocalTime(const Moment& m) {
  tm local{};
  local.tm_year = m.year - 1900;
  local.tm_mon = m.month - 1;
  local.tm_mday = m.day;
  local.tm_hour = m.hour;
  local.tm_min = m.minute;
  local.tm_sec = m.second;
  // Negative, so that mktime itself finds out whether summer time holds at that moment.
  local.tm_isdst = -1;
  return mktime(&local);
}

// The date fills the upper 16 bits, the time the lower. 2024-3-5 10:20:31 gives 44 << 9 | 3 << 5 |
// 5 = 22629 and 10 << 11 | 20 << 5 | 15 = 21135. Nothing is clamped here, so the year must lie
// within 1980 to 2107.
PackedStamp Packed(const Moment& m) {
  const uint32_t date = ((m.year - 1980) << 9) | (m.month << 5) | m.day;
  const uint32_t time = (m.hour << 11) | (m.minute << 5) | (m.second / 2);
  return static_cast<PackedStamp>((date << 16) | time);
}

TEST(DosStampsTest, PacksLocalTimeWithEvenSeconds) {
  // Odd seconds lose their last bit: 31 is stored as 15, which stands for 30, and 59 as 29, which
  // stands for 58.
  const std::vector<Moment> moments = {
      {1980, 1, 1, 0, 0, 0},      {2024, 3, 5, 10, 20, 31},
      {2000, 2, 29, 23, 59, 58},  {2043, 12, 31, 12, 0, 1},
      {2044, 1, 1, 8, 30, 0},  // the first year with the sign bit set
      {2107, 12, 31, 23, 59, 59},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(Describe(m));
    EXPECT_EQ(PackLocalTime(LocalTime(m)), Packed(m));
  }
}

TEST(DosStampsTest, ClampsTimesOutsideTheDosRange) {
  const PackedStamp first = Packed({1980, 1, 1, 0, 0, 0});
  const PackedStamp last = Packed({2107, 12, 31, 23, 59, 58});
  // Moment 0 falls in 1969 or 1970 whatever the zone, so it is before the first DOS year.
  EXPECT_EQ(PackLocalTime(0), first);
  EXPECT_EQ(PackLocalTime(LocalTime({1979, 12, 31, 23, 59, 59})), first);
  // 2108 would need the year offset 128, one more than the seven bits of the year hold.
  EXPECT_EQ(PackLocalTime(LocalTime({2108, 1, 1, 0, 0, 0})), last);
  EXPECT_EQ(PackLocalTime(LocalTime({2500, 6, 1, 12, 0, 0})), last);
}

TEST(DosStampsTest, UnpacksWordsThatNameARealMoment) {
  const std::vector<Moment> moments = {
      {1980, 1, 1, 0, 0, 0},
      {2024, 2, 29, 13, 45, 20},
      {2107, 12, 31, 23, 59, 58},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(Describe(m));
    // Unsigned, so that the shift by 16 brings in zeros even for 2107, whose stamp has the top bit
    // set.
    const auto stamp = static_cast<uint32_t>(Packed(m));
    EXPECT_EQ(LocalTimeOfDosWords(stamp >> 16, stamp & 0xFFFF), LocalTime(m));
  }
}

TEST(DosStampsTest, RefusesWordsThatNameNoRealMoment) {
  struct Case {
    std::string what;
    uint16_t date_word;
    uint16_t time_word;
  };
  // 2024-3-5 and 10:20:30. Each case pairs one bad word with the good other one, so only the bad
  // word can be the cause of the refusal.
  const uint16_t good_date = (44 << 9) | (3 << 5) | 5;
  const uint16_t good_time = (10 << 11) | (20 << 5) | 15;
  const std::vector<Case> cases = {
      {"month 0", (44 << 9) | (0 << 5) | 5, good_time},
      {"month 13", (44 << 9) | (13 << 5) | 5, good_time},
      {"day 0", (44 << 9) | (3 << 5) | 0, good_time},
      {"30 February", (44 << 9) | (2 << 5) | 30, good_time},
      {"29 February 2023", (43 << 9) | (2 << 5) | 29, good_time},
      {"31 April", (44 << 9) | (4 << 5) | 31, good_time},
      {"hour 24", good_date, (24 << 11) | (20 << 5) | 15},
      {"hour 25", good_date, (25 << 11)},
      {"minute 60", good_date, (10 << 11) | (60 << 5)},
      {"second 60", good_date, (10 << 11) | (20 << 5) | 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fields out of range are refused before mktime is asked. 30 February, 29 February 2023 and 31
    // April pass those checks and are refused because mktime moves them to another day.
    EXPECT_EQ(LocalTimeOfDosWords(c.date_word, c.time_word), std::nullopt);
  }
}

}  // namespace
}  // namespace kestrove
