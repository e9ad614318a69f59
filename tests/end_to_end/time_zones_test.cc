// Stamps in a time zone with daylight saving time, which both programs
// must give alike: a file of a year whose rules were not this year's is
// stamped by its own year's rules, and the copy of a file stamped in the
// hour the clock repeats is dated as the Linux program dates it. The
// ledger and the copies in TOSS are the same bytes and times for both.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

// A file's time of last change in UTC, as SetFileTime takes it.
std::string ModifiedInUtc(const std::filesystem::path& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return "(none)";
  tm utc{};
  gmtime_r(&status.st_mtime, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

// The stamp the ledger keeps for `name`, its second word.
std::string LedgerStamp(const ScratchDirectory& dir, const std::string& name) {
  for (const std::string& line : SplitDosLines(dir.Read("Kestrove.Hav"))) {
    std::istringstream words(line);
    std::string first;
    std::string stamp;
    if (words >> first >> stamp && first == name) return stamp;
  }
  return "(none)";
}

TEST(TimeZones, StampsFollowTheRulesOfTheirYearAsOnLinux) {
  struct Case {
    const char* zone;
    const char* what;
    const char* modified;  // UTC
    const char* stamp;     // the ledger's, the local time packed
    const char* copy_modified;
  };
  const std::vector<Case> cases = {
      // 12:00 in New York: winter time still, by the rules of 2006.
      {"America/New_York", "a year of other rules", "2006-03-20 17:00:00",
       "880041984", "2006-03-20 17:00:00"},
      // 02:30 in Berlin, twice: in summer time, then in winter time, which
      // the Linux program takes for either.
      {"Europe/Berlin", "the repeated hour in summer time",
       "2026-10-25 00:30:00", "1566118848", "2026-10-25 01:30:00"},
      {"Europe/Berlin", "the repeated hour in winter time",
       "2026-10-25 01:30:00", "1566118848", "2026-10-25 01:30:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + ", " + c.what);
    ScratchDirectory dir;
    dir.Write("Kestrove.Cfg", DosLines({"FILES IN\\", "TOSS OUT\\"}));
    dir.MakeDirectory("OUT");
    WriteDelivery(dir, "IN/FOO.ZIP", "foo", c.modified);
    RunOptions options;
    options.environment = {std::string("TZ=") + c.zone};

    const ProgramRun run =
        RunProgram(dir.path(), "2026-12-22 10:00:00", options);

    EXPECT_EQ(run.output, "");
    EXPECT_EQ(LedgerStamp(dir, "FOO.ZIP"), c.stamp);
    EXPECT_EQ(ModifiedInUtc(dir.path() / "OUT/FOO.ZIP"), c.copy_modified);
  }
}

}  // namespace
}  // namespace kestrove
