// The demo, run by kestrove.exe under Wine, ends as the README tells of the
// Linux program.
#include <gtest/gtest.h>

#include <string>

#include "testing/dos_lines.h"
#include "testing/program_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

TEST(WindowsDemo, MovesFindsDeletesAndReportsAsOnLinux) {
  ScratchDirectory dir;
  SetUpDemo(dir);

  const ProgramRun run = RunProgram(dir.path(), "2026-12-22 10:00:00");
  // The status counts the critical names missing, not all the missing ones: of PAYROLL.ZIP and
  // NOTICE.TXT only the first is critical, so it is 1 and not 2.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(dir.Read("Kestrove.Mis"), DosLines({"PAYROLL.ZIP", "NOTICE.TXT"}));
  EXPECT_EQ(dir.Read("Kestrove.Cri"), DosLines({"PAYROLL.ZIP"}));
  // The log is compared whole, so an extra line, a lost one or another order fails the test, as
  // does a change to the header.
  EXPECT_EQ(
      dir.Read("Kestrove.Log"),
      LogHeader() +
          DosLines({" Moved         INBOUND\\FOO.ZIP to INSTORE\\FOO.ZIP",
                    " Moved         INBOUND\\HELLO.TXT to INSTORE\\HELLO.TXT",
                    " Deleted Dup   INBOUND\\REPEAT.ZIP",
                    " Compare EXPECTED.LST with Files Received and "
                    "Audit/Critical names",
                    " Critical Missing File      PAYROLL.ZIP",
                    " Audit Item Missing         NOTICE.TXT",
                    " 2 File(s) Missing", " 1 Critical File(s), ExitCode=1"}));
  EXPECT_TRUE(dir.Exists("INSTORE/FOO.ZIP"));
  EXPECT_TRUE(dir.Exists("INSTORE/HELLO.TXT"));
  EXPECT_FALSE(dir.Exists("INBOUND/FOO.ZIP"));
  // REPEAT.ZIP leaves INBOUND by deletion, as its log line tells, where FOO.ZIP leaves it by a
  // move.
  EXPECT_FALSE(dir.Exists("INBOUND/REPEAT.ZIP"));
  // No log line expected above names this file, so only this check covers it.
  EXPECT_TRUE(dir.Exists("ARCHIVE/WEEKLY.ZIP"));
}

}  // namespace
}  // namespace kestrove
