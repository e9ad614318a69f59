/*
 * Checks what follows from a list of missing names and a list of critical patterns: log lines,
 * screen lines, report files and exit code. ReportRun puts both lists straight into the run's
 * context, so no configuration is read and no comparison runs first. The table of cases and the
 * cap test go through both classification and summary; the last test calls classification alone,
 * where its failure must arise.
 */
#include "run/reports.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/run_failure.h"
#include "testing/dos_lines.h"
#include "testing/run_in_scratch.h"

namespace kestrove {
namespace {

// A run's context over a scratch directory with the log open, holding the
// missing names of a finished comparison.
struct ReportRun : RunInScratch {
  ReportRun(const std::vector<std::string>& critical_patterns,
            const std::vector<std::string>& missing) {
    for (const std::string& pattern : critical_patterns) {
      // A refused entry fails the test, which would otherwise check fewer patterns than its case
      // lists.
      EXPECT_TRUE(run.settings.critical_list.Append(pattern));
    }
    for (const std::string& name : missing) {
      EXPECT_TRUE(run.outcome.missing_list.Append(name));
    }
  }
  void Report() {
    // Classification comes first because it fills the critical table that the summary counts.
    ClassifyCritical(run.services, run.settings, run.outcome);
    ReportOutcome(run.services, run.outcome);
  }
  // The bytes of a report file, or nothing when it was not written.
  std::optional<std::string> ReportFile(std::string_view name) const {
    // An absent file stays distinct from an empty one, which would give an empty string and fail
    // against an expected nullopt.
    if (!scratch.Exists(name)) return std::nullopt;
    return scratch.Read(name);
  }
};

TEST(ReportsTest, LogsReportsAndSetsTheExitCode) {
  struct Case {
    const char* label;
    std::vector<std::string> critical_patterns;
    std::vector<std::string> missing;
    std::vector<std::string> log;
    std::vector<std::string> screen;
    std::optional<std::string> missing_report;
    std::optional<std::string> critical_report;
    int exit_code;
  };
  // Names are logged once per pattern tried, up to the first match. A.ARC against *.ZIP, then
  // *.ARC, gives an audit line, then a critical one; B.ARC against *.ZIP and A.* gives two audit
  // lines; without patterns there are none. A name listed twice counts twice.
  const std::vector<Case> cases = {
      {"nothing missing",
       {"*.ZIP"},
       {},
       {" No Audit/Critical files missing",
        " All audited Files have been found, ExitCode=0"},
       {"All audited Files have been found, ExitCode=0"},
       std::nullopt,
       std::nullopt,
       0},
      {"second pattern critical",
       {"*.ZIP", "*.ARC"},
       {"A.ARC"},
       {" Audit Item Missing         A.ARC",
        " Critical Missing File      A.ARC", " 1 File(s) Missing",
        " 1 Critical File(s), ExitCode=1"},
       {"1 File(s) Missing", "1 Critical File(s), ExitCode=1"},
       "A.ARC\r\n",
       "A.ARC\r\n",
       1},
      {"both patterns match, counted once",
       {"*.ZIP", "A.*"},
       {"A.ZIP", "B.ARC"},
       {" Critical Missing File      A.ZIP",
        " Audit Item Missing         B.ARC",
        " Audit Item Missing         B.ARC", " 2 File(s) Missing",
        " 1 Critical File(s), ExitCode=1"},
       {"2 File(s) Missing", "1 Critical File(s), ExitCode=1"},
       "A.ZIP\r\nB.ARC\r\n",
       "A.ZIP\r\n",
       1},
      {"no critical patterns",
       {},
       {"A.ZIP", "B.ZIP", "A.ZIP"},
       {" 3 File(s) Missing, ExitCode=0"},
       {"3 File(s) Missing, ExitCode=0"},
       "A.ZIP\r\nB.ZIP\r\nA.ZIP\r\n",
       std::nullopt,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ReportRun report(c.critical_patterns, c.missing);
    report.Report();
    EXPECT_EQ(report.Log(), c.log);
    EXPECT_EQ(report.console.Lines(), c.screen);
    EXPECT_EQ(report.ReportFile(kMissingReport), c.missing_report);
    EXPECT_EQ(report.ReportFile(kCriticalReport), c.critical_report);
    EXPECT_EQ(report.run.outcome.exit_code, c.exit_code);
  }
}

// Without the cap, 300 would reach a batch file as 300 - 256 = 44.
TEST(ReportsTest, ExitCodeOfManyCriticalNamesIsCapped) {
  std::vector<std::string> missing;
  for (int i = 0; i < 300; ++i) missing.push_back(std::to_string(i) + ".ZIP");
  ReportRun report({"*.ZIP"}, missing);

  report.Report();

  EXPECT_EQ(report.run.outcome.exit_code, 230);
  EXPECT_EQ(report.console.Lines(),
            (std::vector<std::string>{"300 File(s) Missing",
                                      "300 Critical File(s), ExitCode=230"}));
  const std::vector<std::string> log = report.Log();
  // Stops the test before size() - 2 could wrap around on a shorter log.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], " 300 File(s) Missing");
  EXPECT_EQ(log.back(), " 300 Critical File(s), ExitCode=230");
  EXPECT_EQ(SplitDosLines(*report.ReportFile(kCriticalReport)), missing);
}

TEST(ReportsTest, ReportThatCannotBeCreatedEndsTheRun) {
  ReportRun report({}, {"A.ZIP"});
  // A directory holding the report's name makes its creation fail. The missing name is needed too,
  // as a report without lines is never created.
  report.scratch.MakeDirectory(kMissingReport);
  EXPECT_THROW(ClassifyCritical(report.run.services, report.run.settings,
                                report.run.outcome),
               RunFailure);
}

}  // namespace
}  // namespace kestrove
