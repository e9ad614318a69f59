// kestrove --check: tells the settings, the problems and what a run would
// do, and changes nothing at all under its directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"
#include "testing/tree_listing.h"

namespace kestrove {
namespace {

// Each test fills a scratch directory, runs the program there at a fixed clock time and compares
// the printed report and exit status with what is expected. Checks and unknown options go through
// RunTouchingNothing, which lists the tree before and after, so a test of the report is also a
// test that nothing was written. Two statuses must be kept apart: the one the process exits with,
// and the one on the report's last line, which foretells a run. The date here ties in with the
// expected text, where the list dated 12/22/2026 counts as current.
constexpr char kNow[] = "2026-12-22 10:00:00";

// The line before the status, the same in every check.
const std::string kCannotForesee =
    "cannot-foresee: another run holding the directory then (status 250), "
    "files that arrive, change or are opened between this check and the "
    "run, and failures of the disk\n";

// Runs the program with `arguments` and fails the test when anything under
// the directory changed.
ProgramRun RunTouchingNothing(const ScratchDirectory& dir,
                              const std::vector<std::string>& arguments,
                              const std::vector<std::string>& wrap = {}) {
  // The listing has to be taken before the program starts. The comparison below is an EXPECT, so a
  // changed tree fails the test but the run is still returned and the caller's own checks still
  // report.
  const std::string before = TreeListing(dir.path());
  RunOptions options;
  options.arguments = arguments;
  options.wrap = wrap;
  const ProgramRun run = RunProgram(dir.path(), kNow, options);
  EXPECT_EQ(TreeListing(dir.path()), before);
  return run;
}

// The report prints resolved host paths, so the expected text needs the canonical form. A
// temporary directory reached through a symbolic link would otherwise not match. The directory
// must exist, or canonical throws.
std::string Root(const ScratchDirectory& dir) {
  return std::filesystem::canonical(dir.path()).string();
}

TEST(CheckOption, OnTheDemoTellsWhatARunWouldDoAndTheRunDoesIt) {
  ScratchDirectory dir;
  SetUpDemo(dir);

  const ProgramRun check = RunTouchingNothing(dir, {"--check"});

  const std::string root = Root(dir);
  // The whole report is compared, so the order of its lines counts too. PAYROLL.ZIP is critical
  // and NOTICE.TXT is missing; both count in missing=2, and only the first in critical=1.
  EXPECT_EQ(check.output,
            "setting: FILES value=INBOUND\\ host=" + root +
                "/INBOUND\n"
                "setting: TOSS value=INSTORE\\ host=" +
                root +
                "/INSTORE\n"
                "setting: UPLIST value=EXPECTED.LST host=" +
                root +
                "/EXPECTED.LST\n"
                "setting: NEWDAY minutes=180 time=3:00\n"
                "setting: MINAGE seconds=0\n"
                "setting: PATHLST value=ARCHIVE\\ host=" +
                root +
                "/ARCHIVE\n"
                "setting: AUDIT value=*.TXT\n"
                "setting: AUDIT value=*.ZIP\n"
                "setting: CRITICAL value=*.ZIP\n"
                "ledger: lines=1 kept=1 past-their-day=0 "
                "not-parsed=0 beyond-limit=0\n"
                "file: move rename INBOUND\\FOO.ZIP to INSTORE\\FOO.ZIP\n"
                "file: move rename INBOUND\\HELLO.TXT to INSTORE\\HELLO.TXT\n"
                "file: delete second-delivery INBOUND\\REPEAT.ZIP\n"
                "list: EXPECTED.LST dated 12/22/2026 current\n"
                "name: received FOO.ZIP\n"
                "name: received REPEAT.ZIP\n"
                "name: found ARCHIVE\\ WEEKLY.ZIP\n"
                "name: critical PAYROLL.ZIP\n"
                "name: missing NOTICE.TXT\n"
                "name: not-audited README.DOC\n" +
                kCannotForesee + "status: 1 missing=2 critical=1\n");
  EXPECT_EQ(check.console, "");
  // The check itself exits with 0 although it foretells status 1, because the configuration has no
  // problems.
  EXPECT_EQ(check.status, 0);

  // The listing sees what a run changes.
  const std::string before = TreeListing(dir.path());
  // The check left the tree as it was, so this run starts from the same files at the same time and
  // can be held against the forecast.
  const ProgramRun run = RunProgram(dir.path(), kNow);
  EXPECT_NE(TreeListing(dir.path()), before);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(dir.Exists("INSTORE/FOO.ZIP"));
  EXPECT_TRUE(dir.Exists("INSTORE/HELLO.TXT"));
  EXPECT_FALSE(dir.Exists("INBOUND/REPEAT.ZIP"));
}

TEST(CheckOption, OnABrokenConfigurationTellsWhatIsWrong) {
  ScratchDirectory dir;
  SetUpDemo(dir);
  dir.Write("Kestrove.Cfg",
            DosLines({"FILE INBOUND\\", "FILES INBOUND\\", "TOSS inbound/",
                      "TOS INSTORE\\", "UPLIST EXPECTED.LST",
                      "PATHLST ARCHIVES\\", "CRITCAL *.ZIP", "AUDIT *.TXT"}));

  const ProgramRun check = RunTouchingNothing(dir, {"--check"});

  const std::string root = Root(dir);
  // With CRITCAL ignored and no AUDIT for *.ZIP, PAYROLL.ZIP is now not-audited, which leaves
  // NOTICE.TXT as the one missing name. FOO.ZIP is no longer received because the collection is
  // skipped.
  EXPECT_EQ(check.output,
            "setting: FILES value=INBOUND\\ host=" + root +
                "/INBOUND\n"
                "setting: TOSS value=INBOUND/ host=" +
                root +
                "/INBOUND\n"
                "setting: UPLIST value=EXPECTED.LST host=" +
                root +
                "/EXPECTED.LST\n"
                "setting: NEWDAY minutes=180 time=3:00\n"
                "setting: MINAGE seconds=0\n"
                "setting: PATHLST value=ARCHIVES\\ host=-\n"
                "setting: AUDIT value=*.TXT\n"
                "problem: Kestrove.Cfg line 1: FILE is not a keyword "
                "(FILES?), the line is ignored\n"
                "problem: Kestrove.Cfg line 4: TOS is not a keyword (TOSS?), "
                "the line is ignored\n"
                "problem: Kestrove.Cfg line 7: CRITCAL is not a keyword "
                "(CRITICAL?), the line is ignored\n"
                "problem: PATHLST ARCHIVES\\: directory does not exist\n"
                "problem: FILES and TOSS name one directory: a run moves "
                "nothing\n"
                "ledger: lines=1 kept=1 past-their-day=0 "
                "not-parsed=0 beyond-limit=0\n"
                "collection: skipped, FILES and TOSS are the same directory\n"
                "list: EXPECTED.LST dated 12/22/2026 current\n"
                "name: not-audited FOO.ZIP\n"
                "name: received REPEAT.ZIP\n"
                "name: not-audited WEEKLY.ZIP\n"
                "name: not-audited PAYROLL.ZIP\n"
                "name: missing NOTICE.TXT\n"
                "name: not-audited README.DOC\n" +
                kCannotForesee + "status: 0 missing=1 critical=0\n");
  // Problems in the configuration make the check exit with 1, even though the foretold status is
  // 0.
  EXPECT_EQ(check.status, 1);
}

TEST(CheckOption, WithoutConfigurationSaysSoAndCreatesNoLog) {
  ScratchDirectory dir;
  dir.Write("Kestrove.Mis", "OLD.ZIP\r\n");

  const ProgramRun check = RunTouchingNothing(dir, {"--check"});

  // The check exits with 2 when it cannot foretell a run's audit, while the report still gives 3
  // as the status a run would end with.
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.output,
            "problem: Kestrove.Cfg not found in the current directory\n"
            "status: 3 no-configuration\n");
}

TEST(CheckOption, LedgerThatCannotBeReadMeansItCannotTell) {
  ScratchDirectory dir;
  SetUpDemo(dir);
  // The file must go first, as a directory cannot be made under a name that is taken. A directory
  // in its place exists but cannot be read as a file.
  std::filesystem::remove(dir.path() / "Kestrove.Hav");
  dir.MakeDirectory("Kestrove.Hav");

  const ProgramRun check = RunTouchingNothing(dir, {"--check"});

  EXPECT_EQ(check.status, 2);
  // The leading newline requires the problem to start a line of its own after earlier output. The
  // error's number and text are left open.
  EXPECT_NE(check.output.find("\nproblem: cannot read: Runtime error "),
            std::string::npos)
      << check.output;
}

TEST(CheckOption, OutputThatCannotBeWrittenFails) {
  ScratchDirectory dir;
  SetUpDemo(dir);

  // Writes to /dev/full fail as on a full disk. The last "sh" becomes $0, so "$@" holds just the
  // words that follow it, and exec lets the program's own exit status through.
  const ProgramRun check = RunTouchingNothing(
      dir, {"--check"}, {"sh", "-c", "exec \"$@\" >/dev/full", "sh"});

  EXPECT_EQ(check.status, 2);
}

// Typed to look before leaping, an option kestrove does not know must not
// run.
TEST(CheckOption, UnknownOptionOnTheDemoTouchesNothing) {
  for (const char* option : {"-n", "--dry-run", "-c"}) {
    SCOPED_TRACE(option);
    // A fresh demo for each option keeps one that did start a run from spoiling the next round.
    ScratchDirectory dir;
    SetUpDemo(dir);

    const ProgramRun run = RunTouchingNothing(dir, {option});

    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
  }
}

}  // namespace
}  // namespace kestrove
