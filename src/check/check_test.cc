/*
 * Tests the check from a single word of the configuration up to the whole report, comparing the
 * lines as text. The fixture builds a scratch directory with a list whose date sets the fake
 * clock, so the tests do not depend on the day they run. Check writes a configuration and hands
 * over to CheckNow, which runs CheckKestrove, keeps its result in status_ and returns the report.
 * Each of these runs also proves that nothing was changed through the file system it was given.
 */
#include "check/check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/check_configuration.h"
#include "platform/change_refusing_file_system.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/system_file_system.h"
#include "run/program_files.h"
#include "support/calendar.h"
#include "support/file_copy.h"
#include "testing/dos_lines.h"
#include "testing/linux_only_tests.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

TEST(NearKeywordTest, OneLetterAwayOrABeginningIsNear) {
  struct Case {
    std::string word;
    std::string near;  // empty for none
  };
  // One letter may be dropped (CRITCAL), added (TOSSS) or replaced (XOSS), or two neighbours
  // swapped (TSOS); a mere beginning such as F or NEW counts too. SOTS is refused because the
  // letters it swaps are not neighbours, and TOASTS because it has two letters more than TOSS.
  const std::vector<Case> cases = {
      {"TOS", "TOSS"},
      {"FILE", "FILES"},
      {"CRITCAL", "CRITICAL"},
      {"F", "FILES"},
      {"AUDTI", "AUDIT"},
      {"PATHLIST", "PATHLST"},
      {"UPLISTS", "UPLIST"},
      {"NEWDAX", "NEWDAY"},
      {"DRIVES", "DRIVE"},
      {"TOSSS", "TOSS"},
      {"TSOS", "TOSS"},
      {";", ""},
      {"INBOX", ""},
      {"FILESS", "FILES"},
      {"TOASTS", ""},
      {"NEW", "NEWDAY"},
      {"CRITICALS", "CRITICAL"},
      {"AUDIT2", "AUDIT"},
      {"XOSS", "TOSS"},
      {"SOTS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // NearKeyword gives no value when nothing is near, which is turned into the empty text that
    // the table uses for none.
    EXPECT_EQ(std::string(NearKeyword(c.word).value_or("")), c.near);
  }
}

TEST(ConfigLineProblemsTest, TellsWhatARunLosesOfALine) {
  struct Case {
    std::string line;
    std::vector<std::string> problems;
  };
  // The lengths sit on the limits. "FILES IN\" is 9 characters and 71 blanks fill the line to 80,
  // so TOSS begins at the 81st and is lost. With 80 blanks and nothing after them the line is also
  // too long, yet only blanks are lost and there is no problem. After 75 blanks the word FILES
  // ends exactly at the 80th character, so its value is cut off and the line has two problems.
  const std::vector<Case> cases = {
      {"FILES IN\\", {}},
      {"; a comment", {}},
      {"", {}},
      {"tos out\\", {"TOS is not a keyword (TOSS?), the line is ignored"}},
      {"TOSS", {"TOSS has no value, the line is ignored"}},
      {"FILES " + std::string(41, 'F'),
       {"FILES value cut to 40 characters: " + std::string(40, 'F')}},
      {"FILES " + std::string(40, 'F'), {}},
      {"AUDIT ABCDEFGH.ZIPX",
       {"AUDIT value cut to 12 characters: ABCDEFGH.ZIP"}},
      {"PATHLST " + std::string(36, 'P'),
       {"PATHLST value cut to 35 characters: " + std::string(35, 'P')}},
      {"NEWDAY " + std::string(41, '0'),
       {"NEWDAY value cut to 40 characters: " + std::string(40, '0')}},
      {"DRIVE D " + std::string(60, 'H'), {}},
      {"FILES IN\\" + std::string(71, ' ') + "TOSS OUT\\",
       {"longer than 80 characters, the rest is not read"}},
      {"FILES IN\\" + std::string(80, ' '), {}},
      {std::string(75, ' ') + "FILES IN\\",
       {"longer than 80 characters, the rest is not read",
        "FILES has no value, the line is ignored"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ConfigLineProblems(c.line), c.problems);
  }
}

// A scratch directory with inbound, destination and archive directories,
// a file that is no directory and today's expected list; the clock stands
// at 10:00 on the list's date, or `days_later` days after it.
class CheckTest : public ::testing::Test {
 protected:
  CheckTest() {
    scratch_.MakeDirectory("in");
    scratch_.MakeDirectory("out");
    scratch_.MakeDirectory("arc");
    scratch_.Write("notdir.txt", "x");
    scratch_.Write("EXPECTED.LST", "");
  }

  // The date the list carries.
  DateTimeParts ListDate() {
    // The stamp is read back from the disk instead of taking today's date, so a test that runs
    // across midnight still agrees with its list. front() needs the list to be there, which the
    // constructor sees to.
    return UnpackStamp(
        real_.ListFiles("EXPECTED.LST", ListingDetail::kWithStamps)
            .front()
            .stamp);
  }

  FakeClock ClockDaysAfterList(int days_later, uint16_t hour = 10) {
    const DateTimeParts list = ListDate();
    // Adding to the day number instead of the day of the month carries over month and year ends:
    // two days after January 31 is February 2.
    const DateTimeParts date = DaysToDate(static_cast<DayNumber>(
        DateToDays(list.year, list.month, list.day) + days_later));
    ClockReading reading;
    reading.year = date.year;
    reading.month = date.month;
    reading.day = date.day;
    reading.hour = hour;
    return FakeClock(reading);
  }

  // Checks with Kestrove.Cfg holding `lines`; no operation may change a
  // file.
  CheckReport Check(const std::vector<std::string>& lines, int days_later = 0) {
    scratch_.Write(kConfigFile, DosLines(lines));
    return CheckNow(days_later);
  }

  // Runs the check with whatever configuration lies in the scratch directory, or with none. The
  // clock is set from the list at each call, so a test may rewrite the list beforehand.
  CheckReport CheckNow(int days_later = 0) {
    FakeClock clock = ClockDaysAfterList(days_later);
    SystemFileSystem real;
    // The wrapper refuses each change and records it, so an attempt shows up below even if the
    // check itself passes over the refusal.
    ChangeRefusingFileSystem files(real);
    CheckReport report;
    status_ = CheckKestrove(files, real, clock, report);
    // An EXPECT is used because the ASSERT macros of GoogleTest work only in functions that return
    // void.
    EXPECT_EQ(files.refused(), std::vector<std::string>{});
    return report;
  }

  ScratchDirectory scratch_;
  SystemFileSystem real_;
  int status_ = -1;
};

// A sound configuration, which each case changes by the lines after it.
const std::vector<std::string> kSound = {"FILES IN\\", "TOSS OUT\\",
                                         "UPLIST EXPECTED.LST", "PATHLST ARC\\",
                                         "AUDIT *.ZIP"};

std::vector<std::string> SoundWith(const std::vector<std::string>& lines) {
  std::vector<std::string> all = kSound;
  all.insert(all.end(), lines.begin(), lines.end());
  return all;
}

TEST_F(CheckTest, EachProblemOfAConfigurationHasItsLine) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::string> problems;
  };
  const std::vector<Case> cases = {
      {"sound", kSound, {}},
      {"near keywords",
       SoundWith({"TOS OUT\\", "FILE IN\\", "critcal *.zip"}),
       {"problem: Kestrove.Cfg line 6: TOS is not a keyword (TOSS?), the line "
        "is ignored",
        "problem: Kestrove.Cfg line 7: FILE is not a keyword (FILES?), the "
        "line is ignored",
        "problem: Kestrove.Cfg line 8: CRITCAL is not a keyword (CRITICAL?), "
        "the line is ignored"}},
      {"directories that are not there",
       SoundWith({"FILES NOPE\\", "TOSS NOTDIR.TXT\\", "PATHLST Q:\\ARC\\",
                  "DRIVE R /NO/SUCH/DIR"}),
       {"problem: FILES NOPE\\: directory does not exist",
        "problem: TOSS NOTDIR.TXT\\: is not a directory",
        "problem: PATHLST Q:\\ARC\\: drive Q: has no DRIVE line",
        "problem: DRIVE R: /NO/SUCH/DIR: directory does not exist"}},
      {"prefix without separator",
       SoundWith({"FILES IN", "TOSS C:"}),
       {"problem: FILES IN: does not end in \\, / or a drive colon, so names "
        "are glued onto it (INFOO.ZIP)"}},
      {"one directory twice",
       SoundWith({"TOSS in/"}),
       {"problem: FILES and TOSS name one directory: a run moves nothing"}},
      {"values cut",
       SoundWith({"AUDIT ABCDEFGHI.ZIP"}),
       {"problem: Kestrove.Cfg line 6: AUDIT value cut to 12 characters: "
        "ABCDEFGHI.ZI"}},
      {"no pattern",
       {"FILES IN\\", "TOSS OUT\\", "UPLIST EXPECTED.LST"},
       {"problem: no AUDIT or CRITICAL pattern: no name is ever reported "
        "missing"}},
      {"no list",
       SoundWith({"UPLIST NOPE.LST"}),
       {"problem: UPLIST NOPE.LST: does not exist"}},
      {"list is a directory",
       SoundWith({"UPLIST ARC"}),
       {"problem: UPLIST ARC: is a directory, not a plain file"}},
      {"list without an 8.3 name",
       SoundWith({"UPLIST NOTDIR.TXT\\X"}),
       {"problem: UPLIST NOTDIR.TXT\\X: its directory does not exist"}},
      {"table overflow",
       SoundWith(std::vector<std::string>(20, "AUDIT *.TXT")),
       {"problem: Kestrove.Cfg line 25: Runtime error 240 at AUDIT, more than "
        "20 entries. A run stops here."}},
      {"metrics file where a run writes it",
       SoundWith({"METRICS out/k.prom"}),
       {}},
      {"metrics file that no collector reads",
       SoundWith({"METRICS out/k.PROM"}),
       {"problem: METRICS out/k.PROM: does not end in .prom, so no textfile "
        "collector reads it"}},
      {"metrics file in no directory",
       SoundWith({"METRICS nope/k.prom"}),
       {"problem: METRICS nope/k.prom: its directory does not exist, a run "
        "cannot write it"}},
      {"MINAGE that is no whole number of seconds",
       SoundWith({"MINAGE 1H"}),
       {"problem: Kestrove.Cfg line 6: Runtime error 240 at MINAGE 1H, not a "
        "whole number of seconds 0..2147483647. A run stops here."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckReport report = Check(c.lines);
    EXPECT_EQ(report.problems, c.problems);
    // A configuration with which a run would stop, such as the table overflow, also ends as found
    // problems; the result has no separate value for it here.
    EXPECT_EQ(status_,
              c.problems.empty() ? kCheckFoundNothing : kCheckFoundProblems);
  }
}

// Linux only: the host paths are joined with '/'.
LINUX_TEST_F(CheckTest, ShowsTheSettingsAsUnderstoodWithTheirHostPaths) {
  scratch_.MakeDirectory("backup/lists");
  // The canonical form is absolute and free of symbolic links, so it can be compared as text with
  // the host paths in the report.
  const std::string root = std::filesystem::canonical(scratch_.path()).string();
  const CheckReport report =
      Check({"files in\\", "TOSS OUT\\", "UPLIST EXPECTED.LST", "NEWDAY 6:05",
             "MINAGE 90", "DRIVE D " + root + "/backup", "PATHLST D:\\LISTS\\",
             "CRITICAL *.ZIP", "AUDIT *.TXT", "METRICS D:Lists/Kestrove.prom"});
  // The value of DRIVE is shown in upper case while its host path keeps the spelling on disk, so
  // the expected text needs the root in both forms.
  const std::string upper_root = [&] {
    std::string text = root;
    for (char& c : text) c = static_cast<char>(std::toupper(c));
    return text;
  }();
  // The lines follow the order of the checks, not that of the configuration. CRITICAL *.ZIP
  // appears twice, first as an AUDIT pattern, since a critical name is audited too. NEWDAY 6:05 is
  // 6 * 60 + 5 = 365 minutes, and METRICS keeps its case as typed, unlike FILES.
  const std::vector<std::string> expected = {
      "setting: FILES value=IN\\ host=" + root + "/in",
      "setting: TOSS value=OUT\\ host=" + root + "/out",
      "setting: UPLIST value=EXPECTED.LST host=" + root + "/EXPECTED.LST",
      "setting: NEWDAY minutes=365 time=6:05",
      "setting: MINAGE seconds=90",
      "setting: PATHLST value=D:\\LISTS\\ host=" + root + "/backup/lists",
      "setting: AUDIT value=*.ZIP",
      "setting: AUDIT value=*.TXT",
      "setting: CRITICAL value=*.ZIP",
      "setting: DRIVE letter=D: value=" + upper_root + "/BACKUP host=" + root +
          "/backup",
      "setting: METRICS value=D:Lists/Kestrove.prom host=" + root +
          "/backup/lists/Kestrove.prom",
  };
  EXPECT_EQ(report.settings, expected);
}

TEST_F(CheckTest, ListThatIsNotCurrentTellsItsDateAndTheTurnover) {
  const DateTimeParts list = ListDate();
  // Two days make the list older than both dates that the problem names, today and the day before,
  // so the three dates in the line all differ.
  const CheckReport report = Check(kSound, 2);
  const DateTimeParts today = DaysToDate(
      static_cast<DayNumber>(DateToDays(list.year, list.month, list.day) + 2));
  const DateTimeParts yesterday = DaysToDate(
      static_cast<DayNumber>(DateToDays(list.year, list.month, list.day) + 1));
  auto text = [](uint16_t month, uint16_t day, uint16_t year) {
    return std::to_string(month) + "/" + std::to_string(day) + "/" +
           std::to_string(year);
  };
  EXPECT_EQ(
      report.problems,
      std::vector<std::string>{
          "problem: UPLIST EXPECTED.LST: dated " +
          text(list.month, list.day, list.year) + ", not current: a run at " +
          text(today.month, today.day, today.year) +
          " 10:00 audits a list dated " +
          text(today.month, today.day, today.year) + ", or " +
          text(yesterday.month, yesterday.day, yesterday.year) +
          " before NEWDAY 3:00"});
  EXPECT_EQ(report.plan.back(), "status: 231 list-not-current");
}

TEST_F(CheckTest, TellsWhatARunWouldDoWithEachFileAndName) {
  scratch_.Write("in/new.zip", "new");
  scratch_.Write("in/again.zip", "again");
  scratch_.Write("arc/weekly.zip", "weekly");
  scratch_.Write("EXPECTED.LST",
                 DosLines({"Files expected", "NEW.ZIP", "WEEKLY.ZIP",
                           "PAYROLL.ZIP", "NOTICE.TXT", "README.DOC"}));
  // The ledger entry has to carry the very stamp the file has on disk, or AGAIN.ZIP would not
  // count as a second delivery; it is therefore read after the file is written.
  const PackedStamp again =
      real_.ListFiles("IN\\AGAIN.ZIP", ListingDetail::kWithStamps)
          .front()
          .stamp;
  const DateTimeParts list = ListDate();
  const DayNumber today = DateToDays(list.year, list.month, list.day);
  // One entry for each fate: AGAIN.ZIP from yesterday is kept, OLD.ZIP from two days ago is past
  // its day, and TORN.ZIP lacks its third field and is not parsed.
  scratch_.Write(
      kLedgerFile,
      DosLines({"AGAIN.ZIP " + std::to_string(again) + " " +
                    std::to_string(today - 1),
                "OLD.ZIP 1 " + std::to_string(today - 2), "TORN.ZIP 5"}));

  const CheckReport report =
      Check(SoundWith({"AUDIT *.TXT", "CRITICAL P*.ZIP"}));

  // NEW.ZIP counts as received because the plan moves it first, and WEEKLY.ZIP is found through
  // PATHLST. PAYROLL.ZIP matches P*.ZIP and is critical, NOTICE.TXT matches just *.TXT, and
  // README.DOC matches no pattern. The status counts the critical name among the missing:
  // missing=2 is PAYROLL.ZIP and NOTICE.TXT. The heading "Files expected" gives no line.
  const std::vector<std::string> plan = {
      "ledger: lines=3 kept=1 past-their-day=1 not-parsed=1 "
      "beyond-limit=0",
      "file: delete second-delivery IN\\AGAIN.ZIP",
      "file: move copy IN\\NEW.ZIP to OUT\\NEW.ZIP",
      "list: EXPECTED.LST dated " + std::to_string(list.month) + "/" +
          std::to_string(list.day) + "/" + std::to_string(list.year) +
          " current",
      "name: received NEW.ZIP",
      "name: found ARC\\ WEEKLY.ZIP",
      "name: critical PAYROLL.ZIP",
      "name: missing NOTICE.TXT",
      "name: not-audited README.DOC",
      kCannotForeseeLine,
      "status: 1 missing=2 critical=1",
  };
  EXPECT_EQ(report.plan, plan);
  EXPECT_EQ(report.problems, std::vector<std::string>{
                                 "problem: Kestrove.Hav line 3: not a "
                                 "name, a stamp and a day, a run drops it"});
}

// One set of files serves all four cases, because a check moves nothing: A.ZIP is in both
// directories, B.ZIP is new, and the other three entries are kinds that a run leaves where they
// are.
TEST_F(CheckTest, ForeseesWhereTheCollectionWouldStopCopyOrLeave) {
  scratch_.Write("in/a.zip", "a");
  scratch_.Write("in/b.zip", "b");
  scratch_.Write("out/a.zip", "old");
  scratch_.MakeDirectory("in/sub");
  scratch_.Write("in/.hidden", "h");
  scratch_.Write("in/long_name.zip", "l");
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::string> files;
    std::string status;
  };
  // Prefixes that begin alike rename, others copy. What no listing yields
  // stays whatever a run does.
  const std::vector<Case> cases = {
      {"rename onto a name in TOSS",
       SoundWith({"FILES ./IN/", "TOSS ./OUT/"}),
       {"file: leave hidden ./IN/.hidden",
        "file: leave not-8.3-name ./IN/long_name.zip",
        "file: leave directory ./IN/sub", "file: stop name-in-toss ./IN/A.ZIP"},
       "status: 5 stops ./IN/A.ZIP: Runtime error 005 at rename ./IN/A.ZIP "
       "to ./OUT/A.ZIP."},
      {"rename into a TOSS that is not there",
       SoundWith({"FILES ./IN/", "TOSS ./NOPE/"}),
       {"file: leave hidden ./IN/.hidden",
        "file: leave not-8.3-name ./IN/long_name.zip",
        "file: leave directory ./IN/sub", "file: stop toss-missing ./IN/A.ZIP"},
       "status: 3 stops ./IN/A.ZIP: Runtime error 003 at rename ./IN/A.ZIP "
       "to ./NOPE/A.ZIP."},
      {"copy onto a name in TOSS",
       kSound,
       {"file: leave hidden IN\\.hidden",
        "file: leave not-8.3-name IN\\long_name.zip",
        "file: leave directory IN\\sub",
        "file: leave name-in-toss IN\\A.ZIP to OUT\\A.ZIP",
        "file: move copy IN\\B.ZIP to OUT\\B.ZIP"},
       "status: 0 missing=0 critical=0"},
      {"copy into a TOSS that is not there",
       SoundWith({"TOSS NOPE\\"}),
       {"file: leave hidden IN\\.hidden",
        "file: leave not-8.3-name IN\\long_name.zip",
        "file: leave directory IN\\sub",
        "file: leave copy-fails IN\\A.ZIP to NOPE\\A.ZIP",
        "file: leave copy-fails IN\\B.ZIP to NOPE\\B.ZIP"},
       "status: 0 missing=0 critical=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckReport report = Check(c.lines);
    std::vector<std::string> files;
    for (const std::string& line : report.plan) {
      // Only the lines about files differ in a way that matters here; the ledger, list and closing
      // lines are left out of the comparison.
      if (line.starts_with("file: ")) files.push_back(line);
    }
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(report.plan.back(), c.status);
  }
}

// A run never audits less than it was asked to: it stops at the 1501st
// missing name, and so does what the check tells.
TEST_F(CheckTest, MoreMissingNamesThanARunTakesIsWhereItStops) {
  // The names run from M0 to M1501. M1499 is the 1500th and the last that fits, M1500 is the one
  // that stops the run, and M1501 lies beyond the stop and must not show up.
  std::vector<std::string> names;
  for (int i = 0; i < 1502; ++i)
    names.push_back('M' + std::to_string(i) + ".ZIP");
  scratch_.Write("EXPECTED.LST", DosLines(names));

  const CheckReport report = Check(kSound);

  const std::string stop = "Runtime error 240 at more than 1500 missing names.";
  EXPECT_EQ(report.problems, std::vector<std::string>{"problem: " + stop +
                                                      " A run stops here."});
  EXPECT_EQ(report.plan.back(), "status: 240 stops EXPECTED.LST: " + stop);
  // The plan ends with the last name, the cannot-foresee line and the status, so the last name
  // told is third from the end.
  EXPECT_EQ(report.plan[report.plan.size() - 3], "name: missing M1499.ZIP");
}

TEST_F(CheckTest, LedgerEntriesPastThoseARunKeepsAreAProblem) {
  const DateTimeParts list = ListDate();
  const DayNumber today = DateToDays(list.year, list.month, list.day);
  std::vector<std::string> lines;
  // All entries are dated today, so none drops out for its age: 1502 current entries less the 1500
  // kept leave the 2 in the problem. The line names no stop, unlike the one for too many missing
  // names.
  for (int i = 0; i < 1502; ++i) {
    lines.push_back('F' + std::to_string(i) + ".ZIP 1 " +
                    std::to_string(today));
  }
  scratch_.Write(kLedgerFile, DosLines(lines));

  const CheckReport report = Check(kSound);

  EXPECT_EQ(report.problems,
            std::vector<std::string>{
                "problem: Kestrove.Hav: 2 current entries past the first 1500 "
                "that a run keeps, they vanish at its save"});
}

TEST_F(CheckTest, WithoutConfigurationItCannotTell) {
  // CheckNow is called directly because Check would write a configuration, and the fixture makes
  // none.
  const CheckReport report = CheckNow();
  EXPECT_EQ(status_, kCheckCouldNotRead);
  // The whole text is compared, which also shows that no setting or plan line is told before the
  // configuration is read. The 3 in the status line is what a run would end with, while status_
  // holds the check's own result.
  EXPECT_EQ(report.Text(),
            "problem: Kestrove.Cfg not found in the current directory\n"
            "status: 3 no-configuration\n");
}

}  // namespace
}  // namespace kestrove
