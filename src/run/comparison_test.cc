/*
 * Runs the audit against real files in a scratch directory and checks the missing names, the
 * HaveList, the exit code and what was logged or shown. Each AuditRun starts with a fixed clock
 * and a list name; a test then adds patterns, directories and a dated list file before it calls
 * AuditUpList. The stamp given to the list file decides, together with the clock, whether its
 * lines are read at all. Loops over cases build a new AuditRun each time, so no names carry over
 * from one case to the next.
 */
#include "run/comparison.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/program_files.h"
#include "support/calendar.h"
#include "support/run_failure.h"
#include "testing/local_time.h"
#include "testing/run_in_scratch.h"

namespace kestrove {
namespace {

constexpr uint16_t kYear = 2024, kMonth = 3, kDay = 15;
constexpr std::string_view kUpList = "UPLIST.TXT";

RunClock ClockAt(uint16_t hour, uint16_t minute) {
  RunClock clock;
  clock.today = DateToDays(kYear, kMonth, kDay);
  clock.now = {.year = kYear,
               .month = kMonth,
               .day = kDay,
               .hour = hour,
               .minute = minute};
  return clock;
}

// A negative offset goes back in time: -2 gives 13 March 2024.
DateTimeParts DaysFromToday(int offset) {
  return DaysToDate(
      static_cast<DayNumber>(DateToDays(kYear, kMonth, kDay) + offset));
}

// One run's context over a scratch directory, with the log open and the
// expected-files list named UPLIST.TXT.
struct AuditRun : RunInScratch {
  explicit AuditRun(RunClock clock = ClockAt(12, 0)) : RunInScratch(clock) {
    run.settings.up_list = kUpList;
  }

  void WriteList(std::string_view bytes,
                 DateTimeParts date = {kYear, kMonth, kDay}) {
    scratch.Write(kUpList, bytes);
    DateTimeParts noon = date;
    // Noon is far from both midnights, so a shift of an hour in local time would still leave the
    // file dated on the wanted day.
    noon.hour = 12;
    SetModified(scratch.path() / kUpList, LocalTimeOf(noon));
  }
  void AddPattern(std::string pattern) {
    // A failed ASSERT_TRUE leaves only this helper, not the test that called it, which goes on
    // without the pattern.
    ASSERT_TRUE(run.settings.audit_list.Append(std::move(pattern)));
  }
  void AddPathDirectory(const std::string& name) {
    scratch.MakeDirectory(name);
    // The slash is needed because SearchPathList joins directory and file name without adding one.
    ASSERT_TRUE(run.settings.path_list.Append(name + "/"));
  }
  std::vector<std::string> Missing() const {
    return {run.outcome.missing_list.begin(), run.outcome.missing_list.end()};
  }
};

TEST(ComparisonTest, ListIsCurrentTodayOrYesterdayBeforeNewDay) {
  struct Case {
    const char* label;
    // Days from the run's date to the list's date; only the hour and minute of the run's clock
    // vary, never its day.
    int list_offset;
    uint16_t hour, minute, new_day_minutes;
    bool current;
  };
  const std::vector<Case> cases = {
      {"today, late", 0, 23, 59, 180, true},
      {"today, NEWDAY 0", 0, 0, 0, 0, true},
      {"yesterday, before NEWDAY", -1, 2, 59, 180, true},
      {"yesterday, at NEWDAY", -1, 3, 0, 180, false},
      {"yesterday, NEWDAY 0", -1, 0, 0, 0, false},
      {"two days back", -2, 0, 0, 180, false},
      {"tomorrow", 1, 12, 0, 180, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AuditRun audit(ClockAt(c.hour, c.minute));
    audit.run.settings.new_day_minutes = c.new_day_minutes;
    audit.WriteList("FOO.ZIP\r\n", DaysFromToday(c.list_offset));
    AuditUpList(audit.run.services, audit.run.clock, audit.run.settings,
                audit.run.have_list, audit.run.outcome);
    EXPECT_EQ(audit.run.outcome.exit_code, c.current ? 0 : 999);
    // The first log line tells which way the audit went: the comparison announces itself before it
    // reads the list, while a list that is not current gets no such line.
    EXPECT_EQ(audit.Log().front().starts_with(" Compare "), c.current);
  }
}

TEST(ComparisonTest, CollectsAuditedNamesThatWereNotReceived) {
  struct Case {
    const char* label;
    std::string list;
    // The expected names in the order of the list, with repeats kept and each name as it is
    // recorded, that is in upper case and cut to 12 characters.
    std::vector<std::string> missing;
  };
  // FOO.ZIP was received (under another stamp, on another day).
  const std::vector<Case> cases = {
      {"received whatever its stamp", "FOO.ZIP\r\n", {}},
      {"trailing blanks dropped", "FOO.ZIP   \r\n", {}},
      {"upper-cased", "foo.zip\r\nbar.zip\r\n", {"BAR.ZIP"}},
      {"leading blank kept", " FOO.ZIP\r\n", {" FOO.ZIP"}},
      {"not audited", "FOO.ARC\r\n", {}},
      {"line without a dot", "ZIP\r\nList of names\r\n\r\n", {}},
      {"listed twice", "BAR.ZIP\r\nBAR.ZIP\r\n", {"BAR.ZIP", "BAR.ZIP"}},
      {"cut to 12", "ABCDEFGHI.ZIP\r\n", {"ABCDEFGHI.ZI"}},
      // Without the cut at 80 the X would make the extension too long.
      {"read to 80", "A.ZIP" + std::string(75, ' ') + "X\r\n", {"A.ZIP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AuditRun audit;
    // The entry's stamp and day differ from the run's, so the cases with FOO.ZIP pass only if the
    // name alone decides that a file was received.
    ASSERT_TRUE(audit.run.have_list.Add(
        {"FOO.ZIP", 0x12345678,
         static_cast<DayNumber>(audit.run.clock.today - 1)}));
    audit.AddPattern("*.ZIP");
    audit.WriteList(c.list);
    AuditUpList(audit.run.services, audit.run.clock, audit.run.settings,
                audit.run.have_list, audit.run.outcome);
    EXPECT_EQ(audit.Missing(), c.missing);
  }
}

// A list saved by a Linux editor is audited line by line like a DOS one,
// never read as one long line that names nothing.
TEST(ComparisonTest, EveryLineEndEndsALine) {
  // "A.ZIP" and 75 blanks fill 80 characters, so the X is the 81st and is dropped. Of the other
  // lines, foo.zip was received, and the empty one and "List of names" have no dot, which leaves
  // three names missing.
  const std::vector<std::string> lines = {
      "foo.zip",       "bar.zip", "", "A.ZIP" + std::string(75, ' ') + "X",
      "List of names", "LAST.ZIP"};
  for (const LineEnds& ends : EveryLineEnd()) {
    SCOPED_TRACE(ends.what);
    AuditRun audit;
    ASSERT_TRUE(audit.run.have_list.Add({"FOO.ZIP", 1, audit.run.clock.today}));
    audit.AddPattern("*.ZIP");
    audit.WriteList(LinesEndingIn(lines, ends.ends));
    AuditUpList(audit.run.services, audit.run.clock, audit.run.settings,
                audit.run.have_list, audit.run.outcome);
    EXPECT_EQ(audit.Missing(),
              (std::vector<std::string>{"BAR.ZIP", "A.ZIP", "LAST.ZIP"}));
  }
}

// FOO.ZIP was not received, yet with no pattern to match it, it is not audited. The exit code
// therefore stays 0.
TEST(ComparisonTest, WithoutPatternsNothingIsMissing) {
  AuditRun audit;
  audit.WriteList("FOO.ZIP\r\n");
  AuditUpList(audit.run.services, audit.run.clock, audit.run.settings,
              audit.run.have_list, audit.run.outcome);
  EXPECT_EQ(audit.Log(),
            (std::vector<std::string>{
                " Compare UPLIST.TXT with Files Received and Audit/Critical "
                "names",
                " No Audit/Critical files missing",
                " All audited Files have been found, ExitCode=0"}));
  EXPECT_EQ(audit.run.outcome.exit_code, 0);
}

TEST(ComparisonTest, NameInSecondPathDirectoryIsReceivedWithItsStamp) {
  AuditRun audit;
  audit.AddPattern("*.ZIP");
  audit.AddPathDirectory("P1");
  audit.AddPathDirectory("P2");
  // P1 holds a file that fits the pattern but has another name, so the search must go on to P2.
  audit.scratch.Write("P1/OTHER.ZIP", "");
  audit.scratch.Write("P2/FOO.ZIP", "x");
  SetModified(audit.scratch.path() / "P2/FOO.ZIP",
              LocalTimeOf({2024, 3, 10, 8, 30, 20}));
  audit.WriteList("FOO.ZIP\r\n");

  AuditUpList(audit.run.services, audit.run.clock, audit.run.settings,
              audit.run.have_list, audit.run.outcome);

  EXPECT_TRUE(audit.Missing().empty());
  // The date fills the upper 16 bits as 44 years since 1980, month 3 and day 10; the time fills
  // the lower 16 as hour 8, minute 30 and 10 steps of two seconds. An odd second could not be
  // kept, so the test's 20 comes through unchanged.
  const PackedStamp stamp = 1483359178;  // 2024-03-10 08:30:20
  ASSERT_EQ(audit.run.have_list.size(), 1u);
  EXPECT_EQ(*audit.run.have_list.begin(),
            (HaveEntry{"FOO.ZIP", stamp, audit.run.clock.today}));
  // The screen is cleared once for the name, then each directory tried gives a cursor move and a
  // line of text. P1 is shown although it lacks the file, as progress comes before the look-up.
  const std::vector<std::string> search = {
      "<clear>", "<at 2,2>", "Searching P1/  for FOO.ZIP", "<at 2,2>",
      "Searching P2/  for FOO.ZIP"};
  // Guards the begin() + 5 below, which would run past the end if fewer events had been recorded.
  ASSERT_GE(audit.console.events.size(), search.size());
  EXPECT_EQ(std::vector<std::string>(audit.console.events.begin(),
                                     audit.console.events.begin() + 5),
            search);
}

TEST(ComparisonTest, NameFoundWithFullHaveListCountsAsFound) {
  AuditRun audit;
  // The loop fills the table whatever its capacity. The names are all different and end in .ARC,
  // so none can be taken for FOO.ZIP.
  for (size_t i = 0; !audit.run.have_list.full(); ++i) {
    ASSERT_TRUE(audit.run.have_list.Add({'H' + std::to_string(i) + ".ARC"}));
  }
  audit.AddPattern("*.ZIP");
  audit.AddPathDirectory("P1");
  audit.scratch.Write("P1/FOO.ZIP", "");
  audit.WriteList("FOO.ZIP\r\n");

  AuditUpList(audit.run.services, audit.run.clock, audit.run.settings,
              audit.run.have_list, audit.run.outcome);

  EXPECT_TRUE(audit.Missing().empty());
  // The record found no room, but the search still returned the directory, which is what keeps the
  // name out of the missing list.
  EXPECT_FALSE(audit.run.have_list.ContainsName("FOO.ZIP"));
}

TEST(ComparisonTest, ListThatIsNotThereOrOldIsNotCurrent) {
  struct Case {
    const char* label;
    std::string up_list;
    std::string date;  // as the log shows it
  };
  const std::vector<Case> cases = {
      {"two days back", std::string(kUpList), "3/13/2024"},
      {"no such file", "NOLIST.TXT", "0/0/0"},
      {"a directory", "LISTDIR", "0/0/0"},
      {"no UPLIST", "", "0/0/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AuditRun audit;
    audit.AddPattern("*.ZIP");
    // Every case writes this old UPLIST.TXT, but only the first one points the settings at it. The
    // others yield no stamp, hence the date 0/0/0.
    audit.WriteList("FOO.ZIP\r\n", DaysFromToday(-2));
    audit.scratch.MakeDirectory("LISTDIR");
    audit.run.settings.up_list = c.up_list;

    AuditUpList(audit.run.services, audit.run.clock, audit.run.settings,
                audit.run.have_list, audit.run.outcome);

    const std::string not_audited = " Todays " + c.up_list +
                                    " was not available and couldn`t be "
                                    "Audited ";
    EXPECT_EQ(audit.Log(), (std::vector<std::string>{
                               " " + c.up_list + " was dated " + c.date,
                               not_audited, " ExitCode=999"}));
    EXPECT_EQ(audit.console.Lines(),
              (std::vector<std::string>{c.up_list + " was dated " + c.date,
                                        not_audited, " ExitCode=999"}));
    EXPECT_EQ(audit.run.outcome.exit_code, 999);
    EXPECT_TRUE(audit.Missing().empty());
    // The pattern would make FOO.ZIP missing if the list were read, so an empty result and no
    // report show that the audit stopped before that.
    EXPECT_FALSE(audit.scratch.Exists(kMissingReport));
  }
}

// 1500 names fill the table exactly and the audit completes; the 1501st cannot be entered, and the
// failure reaches the test as an exception. The longest name, N1500.ZIP, has 9 characters, so none
// is cut.
TEST(ComparisonTest, MoreThan1500MissingNamesEndTheRun) {
  for (const int names : {1500, 1501}) {
    SCOPED_TRACE(names);
    AuditRun audit;
    audit.AddPattern("*.ZIP");
    std::string list;
    for (int i = 0; i < names; ++i) {
      list += 'N' + std::to_string(i) + ".ZIP\r\n";
    }
    audit.WriteList(list);
    // Stays 0 when nothing is thrown, which is the result expected for 1500 names.
    int failure_code = 0;
    try {
      AuditUpList(audit.run.services, audit.run.clock, audit.run.settings,
                  audit.run.have_list, audit.run.outcome);
    } catch (const RunFailure& failure) {
      failure_code = failure.code();
      EXPECT_EQ(failure.place(), "more than 1500 missing names");
    }
    EXPECT_EQ(failure_code, names > 1500 ? kErrorTableFull : 0);
    // Holds for both counts: the outcome belongs to the AuditRun, so the names entered before the
    // failure outlive the throw.
    EXPECT_EQ(audit.Missing().size(), 1500u);
  }
}

}  // namespace
}  // namespace kestrove
