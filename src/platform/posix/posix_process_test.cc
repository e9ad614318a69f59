#include "platform/posix/posix_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "platform/posix/testing/child_run.h"

namespace kestrove {
namespace {

TEST(PosixProcessTest, BreakSignalsEndWith255AndNoReport) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    const ChildRun run = RunInChild([signal_number] {
      PosixProcess process;
      process.InstallBreakHandler();
      raise(signal_number);
      _exit(0);
    });
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error, "");
  }
}

// A closed pipe and the file-size limit come back to the run as failed or
// short writes; neither ends the process.
TEST(PosixProcessTest, ClosedPipeAndFileSizeLimitAreNoBreak) {
  for (int signal_number : {SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(signal_number);
    const ChildRun run = RunInChild([signal_number] {
      PosixProcess process;
      process.InstallBreakHandler();
      raise(signal_number);
      _exit(7);
    });
    EXPECT_EQ(run.exit_status, 7);
  }
}

TEST(PosixProcessTest, ReportLineGoesToStandardOutputAtOnce) {
  const ChildRun run = RunInChild([] {
    PosixProcess process;
    process.WriteReportLine(
        "Runtime error 002 at open for reading Kestrove.Cfg.");
    // Ends without the flushing of a normal exit.
    _exit(2);
  });
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.standard_output,
            "Runtime error 002 at open for reading Kestrove.Cfg.\n");
  EXPECT_EQ(run.standard_error, "");
}

}  // namespace
}  // namespace kestrove
