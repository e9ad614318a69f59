// The two ways a run can start: without a configuration file (the short
// run) and with one (the log header of the full run).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

// Adjacent literals join into one line, which the header test compares byte for byte, indent and
// dash count included.
constexpr char kSeparator[] =
    "          ------------------------------------------------------------"
    "--------";

TEST(ShortRun, WithoutConfigurationLogsOneLineAndExitsThree) {
  struct Case {
    const char* name;
    const char* earlier_log;
    const char* expected_log;
  };
  const Case cases[] = {
      {"log created when missing", nullptr, " Kestrove.Cfg not found\r\n"},
      {"log appended", "earlier\r\n", "earlier\r\n Kestrove.Cfg not found\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    // A null earlier_log leaves the file absent, which is a different start from an empty log.
    if (c.earlier_log != nullptr) dir.Write("Kestrove.Log", c.earlier_log);
    // The two lists left by an earlier run must be gone afterwards, while the ledger Kestrove.Hav
    // must survive unchanged.
    dir.Write("Kestrove.Mis", "OLD.ZIP\r\n");
    dir.Write("Kestrove.Cri", "OLD.ZIP\r\n");
    dir.Write("Kestrove.Hav", "KEEP.ZIP 1 1\r\n");

    const ProgramRun run = RunProgram(dir.path(), "2026-12-22 10:00:00");

    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.output, "");
    // The console line lacks the leading space and the CR LF that the same message has in the log.
    EXPECT_EQ(run.console, "Kestrove.Cfg not found\n");
    EXPECT_EQ(dir.Read("Kestrove.Log"), c.expected_log);
    EXPECT_FALSE(dir.Exists("Kestrove.Mis"));
    EXPECT_FALSE(dir.Exists("Kestrove.Cri"));
    EXPECT_EQ(dir.Read("Kestrove.Hav"), "KEEP.ZIP 1 1\r\n");
  }
}

TEST(FullRun, LogHeaderNamesTheDayDateAndTimeWithoutLeadingZeros) {
  struct Case {
    const char* faked_time;
    const char* date_line;
  };
  // Hours and minutes are unpadded too: 09:05 is logged as 9:5, and 10:00 as 10:0.
  const Case cases[] = {
      {"2026-12-22 10:00:00", "          Log for Tuesday   12/22/2026   10:0"},
      {"1980-01-01 09:05:00", "          Log for Tuesday   1/1/1980   9:5"},
      {"2001-07-09 23:59:00", "          Log for Monday   7/9/2001   23:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faked_time);
    ScratchDirectory dir;
    // An empty configuration is enough for a full run; only a missing one gives the short run.
    dir.Write("Kestrove.Cfg", "");

    RunProgram(dir.path(), c.faked_time);

    const std::string expected =
        " \r\n" + std::string(c.date_line) + "\r\n" + kSeparator + "\r\n";
    // Only the start of the log is compared, so whatever the run logs after the header doesn't
    // matter.
    EXPECT_EQ(dir.Read("Kestrove.Log").substr(0, expected.size()), expected);
  }
}

TEST(FullRun, LogIsCutAtTheFirstCtrlZOfItsLastBytes) {
  ScratchDirectory dir;
  dir.Write("Kestrove.Cfg", "");
  const std::string old_text(300, 'x');
  // With two Ctrl-Z bytes, a cut at the last one would keep " rest"; the cut at the first drops
  // it.
  dir.Write("Kestrove.Log", old_text + "\r\nend\x1A rest\x1A");

  RunProgram(dir.path(), "2026-12-22 10:00:00");

  // The space and CR LF after "end" are the new header's first line, appended right at the cut.
  EXPECT_TRUE(dir.Read("Kestrove.Log").starts_with(old_text + "\r\nend \r\n"));
}

TEST(FullRun, UnreadableConfigurationStopsBeforeTheHeader) {
  ScratchDirectory dir;
  dir.Write("Kestrove.Cfg", "FILES IN\\\r\n");
  std::filesystem::permissions(dir.path() / "Kestrove.Cfg",
                               std::filesystem::perms::none);
  // The run as nobody must still be able to enter the directory and create files there.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);

  RunOptions unprivileged;
  // Root can read a file whatever its mode bits, so a privileged run would not meet the error.
  unprivileged.as_nobody = true;
  const ProgramRun run =
      RunProgram(dir.path(), "2026-12-22 10:00:00", unprivileged);

  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output,
            "Runtime error 005 at open for reading Kestrove.Cfg.\n");
  EXPECT_EQ(dir.Read("Kestrove.Log"), "");
}

}  // namespace
}  // namespace kestrove
