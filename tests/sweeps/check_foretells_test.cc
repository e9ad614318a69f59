// kestrove --check on each reference run tells what the run then does, on
// the rename path, the copy path and across two file systems, and changes
// nothing on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "check/check.h"
#include "platform/change_refusing_file_system.h"
#include "platform/posix/posix_file_system.h"
#include "platform/testing/fake_clock.h"
#include "run/program_files.h"
#include "sweeps/reference_runs.h"
#include "testing/dos_lines.h"

namespace kestrove {
namespace {

// Checks a scene first and runs the program on it afterwards, because the run uses up the inbound
// files that the check has to find. The check leaves its forecast as text lines in the plan; two
// helpers count lines by prefix or strip it off, and the test compares the results with what the
// run left in the scene.
size_t LinesStartingWith(const CheckReport& report, std::string_view start) {
  return static_cast<size_t>(std::ranges::count_if(
      report.plan,
      [&](const std::string& line) { return line.starts_with(start); }));
}

std::vector<std::string> NamesAfter(const CheckReport& report,
                                    std::string_view start) {
  std::vector<std::string> names;
  for (const std::string& line : report.plan) {
    // "name: missing A.ZIP" yields "A.ZIP", in plan order.
    if (line.starts_with(start)) names.push_back(line.substr(start.size()));
  }
  return names;
}

TEST(CheckForetellsTest, EachReferenceRunDoesWhatTheCheckTold) {
  for (const ReferenceRun& run : ReferenceRuns()) {
    SCOPED_TRACE(run.name);
    // GTEST_SKIP would return from the whole test and drop the runs that follow.
    if (!RunnableHere(run)) continue;
    Scene scene(run);
    PosixFileSystem real;
    ChangeRefusingFileSystem refusing(real);
    FakeClock clock(scene.clock());
    CheckReport report;

    EXPECT_EQ(CheckKestrove(refusing, real, clock, report), kCheckFoundNothing)
        << report.Text();
    EXPECT_EQ(refusing.refused(), std::vector<std::string>{});

    PosixFileSystem files;
    const RunEnd end = scene.Run(files);
    // A failure here ends the test for the later runs too; the status below means something only
    // for a run that returned.
    ASSERT_EQ(end.way, RunEnd::Way::kReturned) << end.report_line;
    EXPECT_EQ(report.plan.back(), "status: " + std::to_string(end.status) +
                                      " missing=1 critical=0");
    const size_t second_deliveries = static_cast<size_t>(std::ranges::count_if(
        scene.deliveries(),
        [](const Delivery& d) { return d.second_delivery; }));
    EXPECT_EQ(LinesStartingWith(report, "file: delete second-delivery "),
              second_deliveries);
    // The file a stopped run moved waits in TOSS already.
    const size_t moved_before = run.after_a_stop ? 1 : 0;
    // With five deliveries, one of them a second delivery, a run after a stop must foretell 5 - 1
    // - 1 = 3 moves.
    EXPECT_EQ(LinesStartingWith(report, "file: move "),
              scene.deliveries().size() - second_deliveries - moved_before);
    for (const Delivery& delivery : scene.deliveries()) {
      EXPECT_EQ(scene.Inbound(delivery.name), std::nullopt) << delivery.name;
    }
    // Order counts in this comparison, and an absent report reads as empty text.
    EXPECT_EQ(NamesAfter(report, "name: missing "),
              SplitDosLines(scene.Here(kMissingReport).value_or("")));
  }
}

}  // namespace
}  // namespace kestrove
