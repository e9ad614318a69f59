#include "platform/posix/posix_stamps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "testing/local_time.h"

namespace kestrove {
namespace {

std::string Describe(const DateTimeParts& m) {
  return std::to_string(m.year) + "-" + std::to_string(m.month) + "-" +
         std::to_string(m.day) + " " + std::to_string(m.hour) + ":" +
         std::to_string(m.minute) + ":" + std::to_string(m.second);
}

// Local moments and the stamps they pack to, worked out by hand from the
// directory layout: (year - 1980) << 25 | month << 21 | day << 16 |
// hour << 11 | minute << 5 | seconds / 2.
struct KnownStamp {
  DateTimeParts moment;
  PackedStamp stamp;
};

TEST(DosStampsTest, PacksLocalTimeWithEvenSeconds) {
  const std::vector<KnownStamp> known = {
      {{1980, 1, 1, 0, 0, 0}, 2162688},        // 0x00210000
      {{2024, 3, 5, 10, 20, 31}, 1483035279},  // 0x5865528F, 31 s as 30
      {{2026, 12, 22, 8, 0, 0}, 1570127872},   // 0x5D964000
      {{2000, 2, 29, 23, 59, 58}, 677232509},  // 0x285DBF7D
      {{2043, 12, 31, 12, 0, 1}, 2141151232},  // 0x7F9F6000
      // The first year with the sign bit set.
      {{2044, 1, 1, 8, 30, 0}, -2145303616},   // 0x802143C0
      {{2107, 12, 31, 23, 59, 59}, -6307971},  // 0xFF9FBF7D
  };
  for (const KnownStamp& k : known) {
    SCOPED_TRACE(Describe(k.moment));
    EXPECT_EQ(PackLocalTime(LocalTimeOf(k.moment)), k.stamp);
  }
}

TEST(DosStampsTest, ClampsTimesOutsideTheDosRange) {
  const PackedStamp first = 2162688;  // 1980-01-01 00:00:00
  const PackedStamp last = -6307971;  // 2107-12-31 23:59:58
  EXPECT_EQ(PackLocalTime(0), first);
  EXPECT_EQ(PackLocalTime(LocalTimeOf({1979, 12, 31, 23, 59, 59})), first);
  EXPECT_EQ(PackLocalTime(LocalTimeOf({2108, 1, 1, 0, 0, 0})), last);
  EXPECT_EQ(PackLocalTime(LocalTimeOf({2500, 6, 1, 12, 0, 0})), last);
}

TEST(DosStampsTest, UnpacksWordsThatNameARealMoment) {
  struct Case {
    uint16_t date_word;
    uint16_t time_word;
    DateTimeParts moment;
  };
  const std::vector<Case> cases = {
      {0x0021, 0x0000, {1980, 1, 1, 0, 0, 0}},
      {0x585D, 0x6DAA, {2024, 2, 29, 13, 45, 20}},
      {0xFF9F, 0xBF7D, {2107, 12, 31, 23, 59, 58}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.moment));
    EXPECT_EQ(LocalTimeOfDosWords(c.date_word, c.time_word),
              LocalTimeOf(c.moment));
  }
}

// Sets the process's time zone while it lives.
class ZoneForTest {
 public:
  explicit ZoneForTest(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneForTest() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneForTest(const ZoneForTest&) = delete;
  ZoneForTest& operator=(const ZoneForTest&) = delete;

 private:
  std::optional<std::string> old_;
};

// Around the changes of the clock, the words name the moment whose local
// time they spell; a local time that occurs twice names one of the two,
// and one that the clock skipped names what mktime makes of it.
TEST(DosStampsTest, FindsTheMomentAcrossChangesOfTheClock) {
  // Central Europe, without the time zone files: summer time from the last
  // Sunday of March, 02:00, to the last Sunday of October, 03:00.
  const ZoneForTest zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const std::vector<DateTimeParts> times = {
      {2026, 1, 15, 12, 0, 0},   {2026, 7, 15, 12, 0, 0},
      {2026, 3, 29, 1, 59, 58},  {2026, 3, 29, 2, 30, 0},
      {2026, 3, 29, 3, 0, 0},    {2026, 10, 25, 1, 59, 58},
      {2026, 10, 25, 2, 30, 0},  {2026, 10, 25, 3, 0, 0},
      {2000, 12, 31, 23, 59, 58}};
  for (const DateTimeParts& parts : times) {
    SCOPED_TRACE(Describe(parts));
    const std::optional<time_t> moment =
        LocalTimeOfDosWords(PackDateWord(parts), PackTimeWord(parts));
    ASSERT_TRUE(moment.has_value());
    tm local{};
    ASSERT_NE(localtime_r(&*moment, &local), nullptr);
    if (local.tm_hour == parts.hour) {
      EXPECT_EQ(local.tm_mday, parts.day);
      EXPECT_EQ(local.tm_min, parts.minute);
      EXPECT_EQ(local.tm_sec, parts.second);
    } else {
      EXPECT_EQ(*moment, LocalTimeOf(parts)) << "a skipped time";
    }
  }
}

TEST(DosStampsTest, RefusesWordsThatNameNoRealMoment) {
  struct Case {
    std::string what;
    uint16_t date_word;
    uint16_t time_word;
  };
  const uint16_t good_date = 0x5865;  // 2024-03-05
  const uint16_t good_time = 0x528F;  // 10:20:30
  const std::vector<Case> cases = {
      {"month 0", 0x5805, good_time},
      {"month 13", 0x59A5, good_time},
      {"day 0", 0x5860, good_time},
      {"30 February", 0x585E, good_time},
      {"29 February 2023", 0x565D, good_time},
      {"31 April", 0x589F, good_time},
      {"hour 24", good_date, 0xC28F},
      {"hour 25", good_date, 0xC800},
      {"minute 60", good_date, 0x5780},
      {"second 60", good_date, 0x529E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LocalTimeOfDosWords(c.date_word, c.time_word), std::nullopt);
  }
}

}  // namespace
}  // namespace kestrove
