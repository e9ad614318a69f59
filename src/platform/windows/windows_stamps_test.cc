// Stamps in the local time of the zone the tests run in, by the rules of
// each stamp's own year, and the hours the clock repeats or skips read as
// the Linux program reads them: the tests run in UTC, and once more in New
// York and in Berlin (tests/windows/CMakeLists.txt).
#include "platform/windows/windows_stamps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrove {
namespace {

// A UTC moment as a FILETIME.
FILETIME Utc(WORD year, WORD month, WORD day, WORD hour, WORD minute) {
  const SYSTEMTIME time{year, month, 0, day, hour, minute, 0, 0};
  FILETIME moment{};
  SystemTimeToFileTime(&time, &moment);
  return moment;
}

std::string Zone() {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  GetDynamicTimeZoneInformation(&zone);
  std::string name;
  for (const wchar_t* c = zone.TimeZoneKeyName; *c != 0; ++c) {
    name += static_cast<char>(*c);
  }
  return name;
}

// The keys of the Windows time zones the tests run in, as Wine names them.
constexpr char kGreenwich[] = "Greenwich Standard Time";
constexpr char kEastern[] = "Eastern Standard Time";
constexpr char kCentralEurope[] = "Central Europe Standard Time";

struct Case {
  const char* zone;  // one of the keys above
  const char* what;
  DateTimeParts local;
  int hours_ahead;  // the local time's lead on UTC, which names its moment
};

// The UTC moment the case's local time names; every case's moment falls on
// the day of its local time.
FILETIME MomentOf(const Case& c) {
  return Utc(c.local.year, c.local.month, c.local.day,
             static_cast<WORD>(c.local.hour - c.hours_ahead), c.local.minute);
}

// The cases of the zone the tests run in.
std::vector<Case> CasesOfThisZone(const std::vector<Case>& cases) {
  const std::string zone = Zone();
  std::vector<Case> here;
  for (const Case& c : cases) {
    if (zone == c.zone) here.push_back(c);
  }
  return here;
}

// The DOS date and time words of the local time name the case's moment.
void ExpectDosWordsNameTheMoment(const Case& c) {
  const std::optional<FILETIME> moment =
      FileTimeOfDosWords(PackDateWord(c.local), PackTimeWord(c.local));
  ASSERT_TRUE(moment.has_value());
  EXPECT_EQ(FileTimeCount(*moment), FileTimeCount(MomentOf(c)));
}

TEST(WindowsStampsTest, LocalTimesAreThoseOfTheirOwnYearAsOnLinux) {
  const std::vector<Case> cases = {
      {kGreenwich, "winter", {2026, 12, 22, 8, 0, 0}, 0},
      {kEastern, "summer", {2026, 7, 15, 12, 0, 0}, -4},
      // Before 2007 summer time began in April and ended in October.
      {kEastern, "March 2006", {2006, 3, 20, 12, 0, 0}, -5},
      {kEastern, "November 2006", {2006, 11, 2, 12, 0, 0}, -5},
      {kCentralEurope, "winter", {2026, 1, 15, 12, 0, 0}, 1},
      {kCentralEurope, "summer", {2026, 7, 15, 12, 0, 0}, 2},
  };
  const std::vector<Case> here = CasesOfThisZone(cases);
  if (here.empty()) GTEST_SKIP() << "no case for " << Zone();
  for (const Case& c : here) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PackFileTime(MomentOf(c)), PackStamp(c.local));
    ExpectDosWordsNameTheMoment(c);
  }
}

// The hour the clock is set back names one of its two moments, the one the
// Linux program names: east of UTC the second (winter time), west of it
// the first (summer time). A time the clock skipped names the moment as
// far after the gap, as mktime makes of it on Linux.
TEST(WindowsStampsTest, RepeatedAndSkippedHoursAreReadAsOnLinux) {
  const std::vector<Case> cases = {
      {kCentralEurope, "repeated", {2026, 10, 25, 2, 30, 0}, 1},
      {kCentralEurope, "skipped", {2026, 3, 29, 2, 30, 0}, 1},
      {kEastern, "repeated", {2026, 11, 1, 1, 30, 0}, -4},
      {kEastern, "skipped", {2026, 3, 8, 2, 30, 0}, -5},
  };
  const std::vector<Case> here = CasesOfThisZone(cases);
  if (here.empty()) GTEST_SKIP() << "no case for " << Zone();
  for (const Case& c : here) {
    SCOPED_TRACE(c.what);
    ExpectDosWordsNameTheMoment(c);
  }
}

}  // namespace
}  // namespace kestrove
