// Whole runs of the built program over several faked days in one directory,
// checking the exact bytes of everything a run leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/program_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

// Day numbers (days since 31 December 1899) of the faked days.
constexpr int kDay22 = 46377;
constexpr int kDay24 = 46379;
// The DOS stamps of 2026-12-22 08:00:00, of 2026-12-22 09:00:00 and of
// 2026-12-21 08:00:01.
constexpr int kStamp22At8 = 1570127872;
constexpr int kStamp22At9 = 1570129920;
constexpr int kStamp21At8 = 1570062336;

constexpr char kCompare[] =
    " Compare EXPECTED.LST with Files Received and Audit/Critical names";
constexpr char kNoneMissing[] = " No Audit/Critical files missing";
constexpr char kAllFoundLog[] =
    " All audited Files have been found, ExitCode=0";
constexpr char kAllFoundScreen[] =
    "All audited Files have been found, ExitCode=0\n";

class WholeRun : public ::testing::Test {
 protected:
  void Deliver(std::string_view path, std::string_view bytes,
               std::string_view time) {
    WriteDelivery(dir_, path, bytes, time);
  }
  void PublishList(std::string_view time,
                   const std::vector<std::string>& names) {
    Deliver("EXPECTED.LST", DosLines(names), time);
  }
  ProgramRun Run(std::string_view time) {
    return RunProgram(dir_.path(), time);
  }

  ScratchDirectory dir_;
};

// FOO.ZIP is moved on day T, deleted as a second delivery on T + 1 and new
// again on T + 2, where the old copy in the destination stops the rename.
TEST_F(WholeRun, RoadOfOneFile) {
  dir_.Write("Kestrove.Cfg",
             "FILES INBOX\\\r\nTOSS INSTORE\\\r\nUPLIST EXPECTED.LST\r\n"
             "AUDIT *.ZIP\r\n");
  dir_.MakeDirectory("INSTORE");
  const char kMove[] = " Move INBOX\\FOO.ZIP to INSTORE\\FOO.ZIP\n";
  const std::string screen_start =
      "INBOX\\\nRead .Hav\nLog files in INBOX\\*.*\n";

  Deliver("INBOX/FOO.ZIP", "payload", "2026-12-22 08:00:00");
  PublishList("2026-12-22 07:00:00", {"FOO.ZIP"});
  ProgramRun run = Run("2026-12-22 10:00:00");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.console, screen_start + kMove + kAllFoundScreen);
  std::string log =
      LogHeader("Tuesday", "12/22/2026", "10:0") +
      DosLines({" Moved         INBOX\\FOO.ZIP to INSTORE\\FOO.ZIP", kCompare,
                kNoneMissing, kAllFoundLog});
  EXPECT_EQ(dir_.Read("Kestrove.Log"), log);
  const std::string ledger = LedgerLine("FOO.ZIP", kStamp22At8, kDay22);
  EXPECT_EQ(dir_.Read("Kestrove.Hav"), ledger);
  EXPECT_EQ(dir_.Read("INSTORE/FOO.ZIP"), "payload");
  EXPECT_FALSE(dir_.Exists("INBOX/FOO.ZIP"));

  Deliver("INBOX/FOO.ZIP", "payload", "2026-12-22 08:00:00");
  PublishList("2026-12-23 07:00:00", {"FOO.ZIP"});
  run = Run("2026-12-23 10:00:00");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, screen_start + kAllFoundScreen);
  log += LogHeader("Wednesday", "12/23/2026", "10:0") +
         DosLines({" Deleted Dup   INBOX\\FOO.ZIP", kCompare, kNoneMissing,
                   kAllFoundLog});
  EXPECT_EQ(dir_.Read("Kestrove.Log"), log);
  EXPECT_EQ(dir_.Read("Kestrove.Hav"), ledger);
  EXPECT_FALSE(dir_.Exists("INBOX/FOO.ZIP"));

  Deliver("INBOX/FOO.ZIP", "payload", "2026-12-22 08:00:00");
  PublishList("2026-12-24 07:00:00", {"FOO.ZIP"});
  run = Run("2026-12-24 10:00:00");
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output,
            "Runtime error 005 at rename INBOX\\FOO.ZIP to "
            "INSTORE\\FOO.ZIP.\n");
  EXPECT_EQ(run.console, screen_start + kMove);
  log += LogHeader("Thursday", "12/24/2026", "10:0") +
         DosLines({" Runtime error 005 at rename INBOX\\FOO.ZIP to "
                   "INSTORE\\FOO.ZIP."});
  EXPECT_EQ(dir_.Read("Kestrove.Log"), log);
  // The failed run leaves the ledger as it was; its record of moves names
  // FOO.ZIP, which the next run finds is not in TOSS as delivered.
  EXPECT_EQ(dir_.Read("Kestrove.Hav"), ledger);
  EXPECT_EQ(dir_.Read("INBOX/FOO.ZIP"), "payload");

  std::filesystem::remove(dir_.path() / "INSTORE/FOO.ZIP");
  run = Run("2026-12-24 11:00:00");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir_.Read("Kestrove.Hav"),
            LedgerLine("FOO.ZIP", kStamp22At8, kDay24));
  EXPECT_EQ(dir_.Read("INSTORE/FOO.ZIP"), "payload");
  EXPECT_FALSE(dir_.Exists("INBOX/FOO.ZIP"));
}

// A name found in a further directory is recorded with that file's stamp, so
// the same file delivered the next day is a second delivery.
TEST_F(WholeRun, FoundInPathListThenDeliveredIsASecondDelivery) {
  dir_.Write("Kestrove.Cfg",
             "FILES INBOX\\\r\nTOSS INSTORE\\\r\nUPLIST EXPECTED.LST\r\n"
             "PATHLST ARCHIVE\\\r\nAUDIT *.ZIP\r\n");
  dir_.MakeDirectory("INBOX");
  dir_.MakeDirectory("INSTORE");
  Deliver("ARCHIVE/OLD.ZIP", "archived", "2026-12-21 08:00:01");
  PublishList("2026-12-22 07:00:00", {"OLD.ZIP"});

  ProgramRun run = Run("2026-12-22 10:00:00");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console,
            std::string("INBOX\\\nRead .Hav\nLog files in INBOX\\*.*\n"
                        "Searching ARCHIVE\\  for OLD.ZIP\n") +
                kAllFoundScreen);
  std::string log = LogHeader("Tuesday", "12/22/2026", "10:0") +
                    DosLines({kCompare, kNoneMissing, kAllFoundLog});
  EXPECT_EQ(dir_.Read("Kestrove.Log"), log);
  EXPECT_EQ(dir_.Read("Kestrove.Hav"),
            LedgerLine("OLD.ZIP", kStamp21At8, kDay22));

  Deliver("INBOX/OLD.ZIP", "archived", "2026-12-21 08:00:01");
  PublishList("2026-12-23 07:00:00", {"OLD.ZIP"});
  run = Run("2026-12-23 10:00:00");
  EXPECT_EQ(run.status, 0);
  log += LogHeader("Wednesday", "12/23/2026", "10:0") +
         DosLines({" Deleted Dup   INBOX\\OLD.ZIP", kCompare, kNoneMissing,
                   kAllFoundLog});
  EXPECT_EQ(dir_.Read("Kestrove.Log"), log);
  EXPECT_FALSE(dir_.Exists("INBOX/OLD.ZIP"));
  EXPECT_FALSE(dir_.Exists("INSTORE/OLD.ZIP"));
  EXPECT_EQ(dir_.Read("ARCHIVE/OLD.ZIP"), "archived");
}

// Critical names missing on one day give their count as the status and both
// reports; the next day's run deletes those reports before anything else.
TEST_F(WholeRun, CriticalNamesMissingThenReceived) {
  dir_.Write("Kestrove.Cfg",
             "FILES INBOX\\\r\nTOSS INSTORE\\\r\nUPLIST EXPECTED.LST\r\n"
             "AUDIT *.TXT\r\nCRITICAL *.ZIP\r\n");
  dir_.MakeDirectory("INBOX");
  dir_.MakeDirectory("INSTORE");
  const std::vector<std::string> names = {"A.ZIP", "B.ZIP", "NOTE.TXT"};
  PublishList("2026-12-22 07:00:00", names);

  ProgramRun run = Run("2026-12-22 10:00:00");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.console,
            "INBOX\\\nRead .Hav\nLog files in INBOX\\*.*\n"
            "3 File(s) Missing\n2 Critical File(s), ExitCode=2\n");
  EXPECT_EQ(
      dir_.Read("Kestrove.Log"),
      LogHeader("Tuesday", "12/22/2026", "10:0") +
          DosLines({kCompare, " Critical Missing File      A.ZIP",
                    " Critical Missing File      B.ZIP",
                    " Audit Item Missing         NOTE.TXT",
                    " 3 File(s) Missing", " 2 Critical File(s), ExitCode=2"}));
  EXPECT_EQ(dir_.Read("Kestrove.Mis"), DosLines(names));
  EXPECT_EQ(dir_.Read("Kestrove.Cri"), DosLines({"A.ZIP", "B.ZIP"}));
  EXPECT_EQ(dir_.Read("Kestrove.Hav"), "");

  for (const std::string& name : names) {
    Deliver("INBOX/" + name, name, "2026-12-23 08:00:00");
  }
  PublishList("2026-12-23 07:00:00", names);
  run = Run("2026-12-23 10:00:00");
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(dir_.Exists("Kestrove.Mis"));
  EXPECT_FALSE(dir_.Exists("Kestrove.Cri"));
  for (const std::string& name : names) {
    EXPECT_EQ(dir_.Read("INSTORE/" + name), name);
  }
}

// Yesterday's list is audited until the day turns over at NEWDAY (03:00 by
// default), and then no longer: status 999, which a caller sees as 231.
TEST_F(WholeRun, YesterdaysListAroundTheNewDay) {
  dir_.Write("Kestrove.Cfg",
             "FILES INBOX\\\r\nTOSS INSTORE\\\r\nUPLIST EXPECTED.LST\r\n"
             "AUDIT *.ZIP\r\n");
  PublishList("2026-12-21 18:00:00", {"FOO.ZIP"});
  const std::string screen_start =
      "INBOX\\\nRead .Hav\nLog files in INBOX\\*.*\n";

  ProgramRun run = Run("2026-12-22 02:59:00");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, screen_start + "1 File(s) Missing, ExitCode=0\n");
  std::string log = LogHeader("Tuesday", "12/22/2026", "2:59") +
                    DosLines({kCompare, " 1 File(s) Missing, ExitCode=0"});
  EXPECT_EQ(dir_.Read("Kestrove.Log"), log);
  EXPECT_EQ(dir_.Read("Kestrove.Mis"), DosLines({"FOO.ZIP"}));

  run = Run("2026-12-22 03:00:00");
  EXPECT_EQ(run.status, 231);
  const char kNotAvailable[] =
      " Todays EXPECTED.LST was not available and couldn`t be Audited ";
  EXPECT_EQ(run.console, screen_start + "EXPECTED.LST was dated 12/21/2026\n" +
                             kNotAvailable + "\n ExitCode=999\n");
  log += LogHeader("Tuesday", "12/22/2026", "3:0") +
         DosLines({" EXPECTED.LST was dated 12/21/2026", kNotAvailable,
                   " ExitCode=999"});
  EXPECT_EQ(dir_.Read("Kestrove.Log"), log);
  EXPECT_FALSE(dir_.Exists("Kestrove.Mis"));
  EXPECT_FALSE(dir_.Exists("Kestrove.Cri"));
}

// Prefixes with different first characters copy: the copy carries the
// source's time (to the even second) and the source goes.
TEST_F(WholeRun, CopyPathCarriesTheStamp) {
  dir_.Write("Kestrove.Cfg",
             "FILES IN\\\r\nTOSS OUT\\\r\nUPLIST EXPECTED.LST\r\n"
             "AUDIT *.ZIP\r\n");
  dir_.MakeDirectory("OUT");
  const std::string big(120000, 'b');
  Deliver("IN/FOO.ZIP", big, "2026-12-22 08:00:01");
  PublishList("2026-12-22 07:00:00", {"FOO.ZIP"});

  const ProgramRun run = Run("2026-12-22 10:00:00");

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir_.Read("OUT/FOO.ZIP"), big);
  EXPECT_FALSE(dir_.Exists("IN/FOO.ZIP"));
  Deliver("EVEN", "", "2026-12-22 08:00:00");
  EXPECT_EQ(std::filesystem::last_write_time(dir_.path() / "OUT/FOO.ZIP"),
            std::filesystem::last_write_time(dir_.path() / "EVEN"));
  EXPECT_EQ(dir_.Read("Kestrove.Log"),
            LogHeader("Tuesday", "12/22/2026", "10:0") +
                DosLines({" Moved         IN\\FOO.ZIP to OUT\\FOO.ZIP",
                          kCompare, kNoneMissing, kAllFoundLog}));
  EXPECT_EQ(dir_.Read("Kestrove.Hav"),
            LedgerLine("FOO.ZIP", kStamp22At8, kDay22));
}

// A file without extension is received like any other: README delivered
// again with its stamp later the same day is a second delivery, whether the
// run before moved it or a ledger line written before records it, and is
// deleted; a new version of it, with another stamp, moves.
TEST(NameWithoutExtension, SecondDeliveryIsDeletedAndNewVersionMoves) {
  struct Case {
    const char* what;
    std::string toss;
    bool moved_before;  // else recorded by a ledger line written before
  };
  const std::vector<Case> cases = {
      {"rename path, moved by the run before", "INSTORE", true},
      {"copy path, moved by the run before", "OUT", true},
      {"rename path, ledger line written before", "INSTORE", false},
      {"copy path, ledger line written before", "OUT", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    dir.Write("Kestrove.Cfg", DosLines({"FILES IN\\", "TOSS " + c.toss + "\\",
                                        "UPLIST EXPECTED.LST", "AUDIT *.ZIP"}));
    dir.MakeDirectory("IN");
    dir.MakeDirectory(c.toss);
    WriteDelivery(dir, "EXPECTED.LST", "", "2026-12-22 07:00:00");
    const std::string delivered = c.toss + "/README";
    const std::string moved =
        " Moved         IN\\README to " + c.toss + "\\README";
    // Each run logs `line` for README, and the audit finds nothing missing.
    const auto run_logging = [&dir](const std::string& line) {
      std::filesystem::remove(dir.path() / "Kestrove.Log");
      EXPECT_EQ(RunProgram(dir.path(), "2026-12-22 10:00:00").status, 0);
      EXPECT_EQ(
          dir.Read("Kestrove.Log"),
          LogHeader() + DosLines({line, kCompare, kNoneMissing, kAllFoundLog}));
    };
    const std::string recorded = LedgerLine("README", kStamp22At8, kDay22);
    if (c.moved_before) {
      WriteDelivery(dir, "IN/README", "readme", "2026-12-22 08:00:00");
      run_logging(moved);
      EXPECT_EQ(dir.Read(delivered), "readme");
      // A consumer takes it, so that only the ledger tells it.
      std::filesystem::remove(dir.path() / delivered);
    } else {
      dir.Write("Kestrove.Hav", recorded);
    }
    EXPECT_EQ(dir.Read("Kestrove.Hav"), recorded);

    WriteDelivery(dir, "IN/README", "readme", "2026-12-22 08:00:00");
    run_logging(" Deleted Dup   IN\\README");
    EXPECT_FALSE(dir.Exists("IN/README"));
    EXPECT_FALSE(dir.Exists(delivered));
    EXPECT_EQ(dir.Read("Kestrove.Hav"), recorded);

    WriteDelivery(dir, "IN/README", "readme, new version",
                  "2026-12-22 09:00:00");
    run_logging(moved);
    EXPECT_EQ(dir.Read(delivered), "readme, new version");
    EXPECT_EQ(dir.Read("Kestrove.Hav"),
              recorded + LedgerLine("README", kStamp22At9, kDay22));
  }
}

// What a run leaves for its operator to look at.
struct Outcome {
  int status;
  std::string output;
  std::string console;
  std::string log;
  std::string missing;
  std::string critical;
  std::string ledger;
  std::string moved;
};

void ExpectSameOutcome(const Outcome& actual, const Outcome& expected) {
  EXPECT_EQ(actual.status, expected.status);
  EXPECT_EQ(actual.output, expected.output);
  EXPECT_EQ(actual.console, expected.console);
  EXPECT_EQ(actual.log, expected.log);
  EXPECT_EQ(actual.missing, expected.missing);
  EXPECT_EQ(actual.critical, expected.critical);
  EXPECT_EQ(actual.ledger, expected.ledger);
  EXPECT_EQ(actual.moved, expected.moved);
}

// A newcomer writes Kestrove.Cfg and the expected list with a Linux editor,
// which ends lines in LF alone, or edits DOS files on Linux: the run is the
// one that CR LF files give, not an audit of nothing that says all is well.
TEST(TextFileLineEnds, EveryLineEndGivesTheRunOfCrLfFiles) {
  const std::vector<std::string> config = {
      "; the text files are audited, the zip files critical",
      "FILES INBOX\\",
      "TOSS INSTORE\\",
      "UPLIST EXPECTED.LST",
      "AUDIT *.TXT",
      "CRITICAL *.ZIP"};
  const std::vector<std::string> list = {"FOO.ZIP", "NOTICE.TXT",
                                         "PAYROLL.ZIP"};
  const Outcome dos_run = {
      .status = 1,
      .output = "",
      .console =
          "INBOX\\\nRead .Hav\nLog files in INBOX\\*.*\n"
          " Move INBOX\\FOO.ZIP to INSTORE\\FOO.ZIP\n"
          "2 File(s) Missing\n1 Critical File(s), ExitCode=1\n",
      .log =
          LogHeader("Tuesday", "12/22/2026", "10:0") +
          DosLines({" Moved         INBOX\\FOO.ZIP to INSTORE\\FOO.ZIP",
                    kCompare, " Audit Item Missing         NOTICE.TXT",
                    " Critical Missing File      PAYROLL.ZIP",
                    " 2 File(s) Missing", " 1 Critical File(s), ExitCode=1"}),
      .missing = DosLines({"NOTICE.TXT", "PAYROLL.ZIP"}),
      .critical = DosLines({"PAYROLL.ZIP"}),
      .ledger = LedgerLine("FOO.ZIP", kStamp22At8, kDay22),
      .moved = "payload"};
  for (const LineEnds& ends : EveryLineEnd()) {
    SCOPED_TRACE(ends.what);
    ScratchDirectory dir;
    dir.Write("Kestrove.Cfg", LinesEndingIn(config, ends.ends));
    dir.Write("EXPECTED.LST", LinesEndingIn(list, ends.ends));
    SetFileTime(dir.path() / "EXPECTED.LST", "2026-12-22 07:00:00");
    dir.Write("INBOX/FOO.ZIP", "payload");
    SetFileTime(dir.path() / "INBOX/FOO.ZIP", "2026-12-22 08:00:00");
    dir.MakeDirectory("INSTORE");

    const ProgramRun run = RunProgram(dir.path(), "2026-12-22 10:00:00");

    ExpectSameOutcome(
        {run.status, run.output, run.console, dir.Read("Kestrove.Log"),
         dir.Read("Kestrove.Mis"), dir.Read("Kestrove.Cri"),
         dir.Read("Kestrove.Hav"), dir.Read("INSTORE/FOO.ZIP")},
        dos_run);
  }
}

}  // namespace
}  // namespace kestrove
